/*
 * Builds the notices' titles and bodies from the status panel's formatters and texts. Any text
 * from elsewhere that may hold line breaks, such as an alarm text or a transfer message, goes
 * through OneLine.
 */
#include "notify/NotificationTexts.h"

#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "look/Texts.h"
#include "status/StatusTexts.h"

namespace korva {

QString NotificationTitle(const QString& machineName) {
    return MachineNameCaption(machineName);
}

QString OneLine(const QString& text) {
    QString line = text;
    // "\r\n" is replaced before the single characters, so one Windows line break becomes one
    // space, not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

QString JobFinishedBody(std::int32_t jobCount, std::int32_t jobTimeSeconds) {
    return QStringLiteral("Job finished (") + JobsText(jobCount) + QStringLiteral(", ") +
           JobTimeText(jobTimeSeconds) + QLatin1Char(')');
}

QString AlarmBody(std::uint8_t alarmCode) {
    const std::optional<QString> text = AlarmText(alarmCode);
    // A code with no status-line text falls back to its number.
    return QStringLiteral("Alarm: ") +
           (text ? OneLine(*text) : QStringLiteral("code ") + QString::number(alarmCode));
}

QString ToolChangeBody() {
    return QString::fromLatin1(look::ChangeTool.text);
}

QString ConnectionLostBody() {
    return QStringLiteral("Connection lost");
}

QString FileSentBody(const QString& fileName) {
    return QStringLiteral("File sent: ") + fileName;
}

QString FileNotSentBody(const QString& outcomeMessage) {
    return OneLine(outcomeMessage);
}

} // namespace korva
