/*
 * Formats a date and time into the report's fixed English text by hand, from a month table and
 * zero-padded numbers, so no locale setting affects it. The QDateTime overload only splits its
 * argument into date and time.
 */
#include "tools/ReportDate.h"

#include <array>

namespace korva {
namespace {

constexpr std::array<const char*, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `value` in decimal with at least `digits` digits, zeros in front.
QByteArray Digits(int value, int digits) {
    // rightJustified only pads and never truncates, so a value longer than `digits` keeps all its
    // digits.
    return QByteArray::number(value).rightJustified(digits, '0');
}

} // namespace

QByteArray ReportDateText(QDate date, QTime time) {
    const int hour = time.hour();
    // 24-hour to 12-hour: 0 gives 12, 12 stays 12, 13 gives 1, 23 gives 11. AM or PM is chosen
    // later from the unconverted hour.
    const int clockHour = hour % 12 == 0 ? 12 : hour % 12;

    QByteArray text;
    text += Digits(date.day(), 2);
    text += ' ';
    text += MonthNames.at(static_cast<std::size_t>(date.month() - 1));
    text += ' ';
    text += Digits(date.year(), 4);
    text += ", at ";
    text += Digits(clockHour, 2);
    text += ':';
    text += Digits(time.minute(), 2);
    text += ':';
    text += Digits(time.second(), 2);
    text += hour < 12 ? " AM" : " PM";
    return text;
}

QByteArray ReportDateText(const QDateTime& localTime) {
    return ReportDateText(localTime.date(), localTime.time());
}

} // namespace korva
