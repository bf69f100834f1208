#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace korva {

// The date text of the tools report, the same on every desktop whatever its language:
// "09 Dec 2025, at 08:05:03 PM" — day and year in digits, the English month abbreviation, the hour
// on a 12-hour clock (12 for the hours 0 and 12), AM for the hours 0 to 11 and PM for 12 to 23.
// The date and time are taken as given (the local time when the report is made).
QByteArray ReportDateText(QDate date, QTime time);
QByteArray ReportDateText(const QDateTime& localTime);

} // namespace korva
