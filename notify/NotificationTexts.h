#pragma once

#include <QString>
#include <cstdint>

namespace korva {

// The texts of the desktop notifications. Numbers and job times use the status panel's own
// formats; none of them depends on the user's locale.

// The program's name as the notification service lists it.
inline constexpr char NotificationAppName[] = "KORVA Rivo";

// Title: the machine name as the main window shows it ("KORVA" when it is empty).
QString NotificationTitle(const QString& machineName);

// The text with every line break ("\r\n", "\n" or "\r") replaced by one space.
QString OneLine(const QString& text);

// "Job finished (Jobs: 5, Job Time: 1:5:9)".
QString JobFinishedBody(std::int32_t jobCount, std::int32_t jobTimeSeconds);

// "Alarm: " and the status line's text of the alarm on one line ("Alarm: X HARD LIMIT ALARM"). The
// status line has no text for some codes; those read "Alarm: code 6".
QString AlarmBody(std::uint8_t alarmCode);

// "Change Tool".
QString ToolChangeBody();

// "Connection lost".
QString ConnectionLostBody();

// "File sent: " and the file's name.
QString FileSentBody(const QString& fileName);

// The transfer's outcome message on one line.
QString FileNotSentBody(const QString& outcomeMessage);

} // namespace korva
