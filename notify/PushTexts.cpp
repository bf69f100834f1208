/*
 * Builds the strings a push notice is made of and the texts shown around it: format and event
 * names, fixed-shape time stamps assembled digit by digit through Padded, the JSON body, the text
 * format's Title header, the push address check and the status lines. PushJsonBody draws on
 * PushEventName and PushTimeText, and the three status lines share PushClockText. No function
 * keeps state, so they can be called in any order and from any thread.
 */
#include "notify/PushTexts.h"

#include "notify/NotificationTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

namespace korva {
namespace {

// `value` in decimal with leading zeros to `width` digits.
QString Padded(int value, int width) {
    // rightJustified pads but never truncates, so a year such as 12345 stays five digits wide.
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// True only when every character lies in 0x20..0x7e, space through tilde; an empty text is true.
bool PrintableAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

} // namespace

QString PushFormatName(PushFormat format) {
    return format == PushFormat::Text ? QStringLiteral("text") : QStringLiteral("json");
}

std::optional<PushFormat> PushFormatFromName(QStringView name) {
    const QStringView trimmed = name.trimmed();
    // Each format's own name is tried, so the accepted spellings always match what PushFormatName
    // writes; "  JSON " gives Json.
    for (const PushFormat format : {PushFormat::Json, PushFormat::Text}) {
        if (trimmed.compare(PushFormatName(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    return std::nullopt;
}

QString PushEventName(NoticeEvent event) {
    switch (event) {
    case NoticeEvent::JobFinished:
        return QStringLiteral("job-finished");
    case NoticeEvent::Alarm:
        return QStringLiteral("alarm");
    case NoticeEvent::ToolChange:
        return QStringLiteral("tool-change");
    case NoticeEvent::ConnectionLost:
        return QStringLiteral("connection-lost");
    case NoticeEvent::FileSent:
        return QStringLiteral("file-sent");
    case NoticeEvent::FileNotSent:
        return QStringLiteral("file-not-sent");
    case NoticeEvent::FileCutShort:
        return QStringLiteral("file-cut-short");
    case NoticeEvent::Test:
        break;
    }
    // Test falls through to here, and so does any value outside the listed cases.
    return QStringLiteral("test");
}

QString PushTimeText(const QDateTime& time) {
    const QDate date = time.date();
    const QTime clock = time.time();
    // Offsets of whole seconds (local mean times of the 19th century) are cut to the minute.
    const int offsetMinutes = time.offsetFromUtc() / 60;
    // Sign and size are split so that neither hours nor minutes come out negative: an offset of
    // -12600 s gives -210, then 210 gives "-03:30".
    const int absMinutes = std::abs(offsetMinutes);
    return Padded(date.year(), 4) + QLatin1Char('-') + Padded(date.month(), 2) + QLatin1Char('-') +
           Padded(date.day(), 2) + QLatin1Char('T') + Padded(clock.hour(), 2) + QLatin1Char(':') +
           Padded(clock.minute(), 2) + QLatin1Char(':') + Padded(clock.second(), 2) +
           QLatin1Char(offsetMinutes < 0 ? '-' : '+') + Padded(absMinutes / 60, 2) + QLatin1Char(':') +
           Padded(absMinutes % 60, 2);
}

QString PushClockText(const QDateTime& time) {
    const QTime clock = time.time();
    return Padded(clock.hour(), 2) + QLatin1Char(':') + Padded(clock.minute(), 2);
}

QByteArray PushJsonBody(const PushNotice& notice) {
    // QJsonObject keeps its keys sorted, so the written order is event, machine, message, time,
    // title whatever order is listed here.
    const QJsonObject object{
        {QStringLiteral("machine"), notice.machine},
        {QStringLiteral("event"), PushEventName(notice.event)},
        {QStringLiteral("title"), notice.title},
        {QStringLiteral("message"), notice.message},
        {QStringLiteral("time"), PushTimeText(notice.time)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray PushTitleHeader(const QString& machine) {
    QString name = machine;
    // Controls 0x00..0x1f and DEL are replaced before the ASCII check, so a name holding only a
    // tab still goes out plain.
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    // A name already holding "=?" is encoded as well, so a relay cannot take part of it for an
    // encoded word and decode it.
    if (PrintableAscii(name) && !name.contains(QLatin1String("=?")))
        return name.toLatin1();
    // One encoded word however long the name: RFC 2047 asks for words of at most 75 characters, but
    // that limit is for mail lines; the relays decode a longer word all the same, and splitting the
    // UTF-8 bytes between words could cut a character in two.
    return QByteArrayLiteral("=?UTF-8?B?") + name.toUtf8().toBase64() + QByteArrayLiteral("?=");
}

QString TestNoticeMessage() {
    return QStringLiteral("Test notice from ") + QLatin1String(NotificationAppName);
}

std::optional<QString> PushAddressProblem(const QString& address) {
    // Spaces around the address are dropped here and in PushAddressUrl alike, so both judge the
    // same text.
    const QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // StrictMode makes QUrl refuse what tolerant parsing would quietly repair, so such an address
    // is reported instead of changed.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("The push address is not a valid web address: ") + text;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("The push address must begin with http:// or https://: ") + text;
    // A valid URL with the right scheme can still have no host part.
    if (url.host().isEmpty())
        return QStringLiteral("The push address names no server: ") + text;
    return std::nullopt;
}

QUrl PushAddressUrl(const QString& address) {
    const QString text = address.trimmed();
    // An empty QUrl lets callers tell "push nothing" from a real address with isEmpty().
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode);
}

QString PushFailureText(const QDateTime& at, const QString& reason) {
    // Like the two test texts below, this shows the hour and minute of `at` in its own time zone,
    // through PushClockText.
    return QStringLiteral("Last push failed at ") + PushClockText(at) + QStringLiteral(": ") + reason;
}

QString TestNoticeDeliveredText(const QDateTime& at) {
    return QStringLiteral("Test notice delivered at ") + PushClockText(at) + QLatin1Char('.');
}

QString TestNoticeFailedText(const QDateTime& at, const QString& reason) {
    return QStringLiteral("Test notice failed at ") + PushClockText(at) + QStringLiteral(": ") + reason;
}

} // namespace korva
