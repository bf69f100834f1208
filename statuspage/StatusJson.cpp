/*
 * Turns a StatusSnapshot into the compact status.json text. StatusJson builds one object whose ten
 * keys are inserted on every path, so absent parts (identity, transfer, last outcome, the link's
 * time) appear as JSON null instead of the key being left out. Times go through TimeValue, enum
 * values through the StatusJsonName overloads and colours through StatusJsonColour, so each kind
 * of value has one spelling wherever it appears.
 */
#include "statuspage/StatusJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace korva {

namespace {

// An invalid QDateTime becomes null rather than an empty string; a valid one is turned to UTC
// first, so the text carries "Z" whatever time spec the caller's value had.
QJsonValue TimeValue(const QDateTime& time) {
    if (!time.isValid())
        return QJsonValue::Null;
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

const char* StatusJsonName(StatusSnapshot::Link link) {
    switch (link) {
    case StatusSnapshot::Link::Off:
        return "off";
    case StatusSnapshot::Link::Connecting:
        return "connecting";
    case StatusSnapshot::Link::Connected:
        return "connected";
    case StatusSnapshot::Link::Lost:
        return "lost";
    }
    // Reached only for a value outside the enumerators, such as a cast integer; it gives "off"
    // rather than a null pointer that fromLatin1 would have to take.
    return "off";
}

const char* StatusJsonName(StatusSnapshot::Outcome outcome) {
    switch (outcome) {
    case StatusSnapshot::Outcome::Sent:
        return "sent";
    case StatusSnapshot::Outcome::Failed:
        return "failed";
    case StatusSnapshot::Outcome::Stopped:
        return "stopped";
    }
    // Same fallback as for the link: a value outside the enumerators is reported as "failed".
    return "failed";
}

// The mask drops anything above 24 bits before formatting: 0xFF0A0B0C masks to 0x0A0B0C, formats
// as "a0b0c", pads to "0a0b0c" and ends as "#0A0B0C".
QString StatusJsonColour(std::uint32_t rgb) {
    // Six hexadecimal digits whatever the value's size; QString::number knows no locale.
    return u'#' + QString::number(rgb & 0xFFFFFFu, 16).rightJustified(6, u'0').toUpper();
}

QByteArray StatusJson(const StatusSnapshot& snapshot, const QDateTime& now) {
    QJsonObject json;
    json.insert(QStringLiteral("version"), StatusJsonVersion);
    json.insert(QStringLiteral("now"), TimeValue(now));
    json.insert(QStringLiteral("machineName"), snapshot.machineName);

    if (snapshot.identity) {
        json.insert(QStringLiteral("identity"), QJsonObject{
                                                    {QStringLiteral("model"), snapshot.identity->model},
                                                    {QStringLiteral("serial"), snapshot.identity->serial},
                                                    {QStringLiteral("software"), snapshot.identity->software},
                                                });
    } else {
        json.insert(QStringLiteral("identity"), QJsonValue::Null);
    }

    json.insert(QStringLiteral("link"),
                QJsonObject{
                    {QStringLiteral("state"), QString::fromLatin1(StatusJsonName(snapshot.link))},
                    {QStringLiteral("since"), snapshot.link == StatusSnapshot::Link::Lost
                                                  ? TimeValue(snapshot.lostSince)
                                                  : QJsonValue(QJsonValue::Null)},
                });
    json.insert(QStringLiteral("machining"), snapshot.machining);
    json.insert(QStringLiteral("statusLine"), QJsonObject{
                                                  {QStringLiteral("text"), snapshot.statusText},
                                                  {QStringLiteral("colour"), StatusJsonColour(snapshot.statusColour)},
                                                  {QStringLiteral("blinks"), snapshot.statusBlinks},
                                              });
    json.insert(QStringLiteral("job"), QJsonObject{
                                           {QStringLiteral("progress"), snapshot.jobProgress},
                                           {QStringLiteral("count"), snapshot.jobCount},
                                           {QStringLiteral("timeSeconds"), snapshot.jobTimeSeconds},
                                       });

    if (snapshot.transfer) {
        const StatusSnapshot::Transfer& transfer = *snapshot.transfer;
        json.insert(QStringLiteral("transfer"),
                    QJsonObject{
                        {QStringLiteral("file"), transfer.file},
                        {QStringLiteral("percent"), transfer.percent},
                        {QStringLiteral("remainingSeconds"),
                         transfer.remainingSeconds ? QJsonValue(*transfer.remainingSeconds) : QJsonValue(QJsonValue::Null)},
                    });
    } else {
        json.insert(QStringLiteral("transfer"), QJsonValue::Null);
    }

    if (snapshot.lastOutcome) {
        const StatusSnapshot::LastOutcome& last = *snapshot.lastOutcome;
        json.insert(QStringLiteral("lastOutcome"),
                    QJsonObject{
                        {QStringLiteral("outcome"), QString::fromLatin1(StatusJsonName(last.outcome))},
                        {QStringLiteral("file"), last.file},
                        {QStringLiteral("at"), TimeValue(last.at)},
                        {QStringLiteral("message"), last.message},
                    });
    } else {
        json.insert(QStringLiteral("lastOutcome"), QJsonValue::Null);
    }

    // Compact leaves out all whitespace; the bytes are UTF-8, as QJsonDocument writes them.
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace korva
