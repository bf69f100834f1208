#pragma once

#include "notify/Notifier.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace korva {

// What the pushed notices say and how they are written: the two body formats, the event names, the
// time stamps, the check of the push address and the texts the Status page window shows. Pure
// functions; none of them depends on the user's locale.

// How a notice is written into its POST:
//   Json  a JSON object {"event", "machine", "message", "time", "title"} (application/json)
//   Text  the message alone as the body (text/plain; charset=utf-8) and the machine name in a
//         "Title" header: the form that self-hosted push relays (ntfy and the like) take as it is
enum class PushFormat { Json, Text };

// "json" or "text": the names the settings file and --push-format use.
QString PushFormatName(PushFormat format);

// The format named `name` ("json" or "text", in any case, spaces around it ignored); nothing for any
// other name.
std::optional<PushFormat> PushFormatFromName(QStringView name);

// The stable machine-readable name of a kind of notice: "job-finished", "alarm", "tool-change",
// "connection-lost", "file-sent", "file-not-sent", "file-cut-short" and "test". Receivers filter on
// these, so they never change with the wording of the notices.
QString PushEventName(NoticeEvent event);

// One notice as it is pushed. `machine` is the machine name as the notices' title shows it; `time`
// is when the event was told (local time with its offset from UTC).
struct PushNotice {
    NoticeEvent event = NoticeEvent::Test;
    QString machine;
    QString title;
    QString message;
    QDateTime time;
};

// `time` in ISO 8601 to the second with its offset from UTC, "2026-12-13T10:32:05+01:00" (also
// "+00:00" for UTC, never "Z", so that every stamp has the same shape).
QString PushTimeText(const QDateTime& time);

// `time`'s hour and minute, "10:32" (24 hours).
QString PushClockText(const QDateTime& time);

// The JSON body: one compact UTF-8 object with the five fields.
QByteArray PushJsonBody(const PushNotice& notice);

// The value of the text format's "Title" header for `machine`: the name as it is when it is plain
// printable ASCII, otherwise an RFC 2047 encoded word ("=?UTF-8?B?...?=", which ntfy decodes), since
// an HTTP header carries no UTF-8 of its own. Line breaks and other control characters become
// spaces, so no name can end the header early.
QByteArray PushTitleHeader(const QString& machine);

// The message of the test notice the user sends from the Status page window.
QString TestNoticeMessage();

// Why `address` cannot be the push address, as a sentence for the window or the command line, or
// nothing when it can. Only http:// and https:// addresses with a server name are taken; an empty
// address is taken too and means "push nothing".
std::optional<QString> PushAddressProblem(const QString& address);

// `address` (spaces around it ignored) as the URL the notices are posted to; an empty URL for an
// empty address. Only for addresses PushAddressProblem takes.
QUrl PushAddressUrl(const QString& address);

// "Last push failed at 10:32: HTTP 404": the line the Status page window shows after a notice has
// been given up, with the time it was given up and why its last try failed.
QString PushFailureText(const QDateTime& at, const QString& reason);

// The outcome of the test notice: "Test notice delivered at 10:32." or "Test notice failed at 10:32:
// HTTP 404".
QString TestNoticeDeliveredText(const QDateTime& at);
QString TestNoticeFailedText(const QDateTime& at, const QString& reason);

} // namespace korva
