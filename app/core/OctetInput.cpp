/*
 * Two readers for one address octet, with different rules. ParseOctet() accepts an optional sign
 * and reports a bad value by throwing InputError with one of two messages. ReadOctet() accepts
 * digits only and returns a problem code instead of throwing. OctetProblemText() turns that code
 * into a message that names the box.
 */
#include "app/core/OctetInput.h"

namespace korva {

std::uint8_t ParseOctet(const QString& text) {
    // A decimal integer: an optional sign and at least one digit, nothing else.
    bool ok = false;
    const QStringView digits = QStringView(text);
    int start = 0;
    // A leading sign is allowed, so "+7" gives 7 and "-0" passes the range check as 0.
    if (!digits.isEmpty() && (digits.front() == u'-' || digits.front() == u'+'))
        start = 1;
    // A sign with no digits after it, or empty text, fails the digit check.
    bool allDigits = digits.size() > start;
    for (int i = start; i < digits.size() && allDigits; ++i)
        allDigits = digits[i] >= u'0' && digits[i] <= u'9';
    long long value = 0;
    if (allDigits)
        value = digits.toLongLong(&ok, 10);
    if (!ok) {
        // Only a value beyond the 64-bit range fails after the digit check: still a number.
        if (allDigits)
            throw InputError(QStringLiteral("\"%1\" is not a valid address number").arg(text));
        throw InputError(QStringLiteral("\"%1\" is an invalid integer").arg(text));
    }
    // "-1" and "256" are whole integers but fall outside 0..255.
    if (value < 0 || value > 255)
        throw InputError(QStringLiteral("\"%1\" is not a valid address number").arg(text));
    return static_cast<std::uint8_t>(value);
}

OctetReading ReadOctet(const QString& text) {
    if (text.isEmpty())
        return {OctetProblem::Empty, 0};
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return {OctetProblem::NotANumber, 0};
        // The value never overflows, because the loop returns as soon as it passes 255; leading
        // zeros such as "0007" give 7.
        value = value * 10 + (c.unicode() - u'0');
        // The early return decides the problem from the first 255 overflow: "300abc" reports
        // AboveMax, since the loop stops at "300" before it reaches "a".
        if (value > 255)
            return {OctetProblem::AboveMax, 0};
    }
    return {OctetProblem::None, static_cast<std::uint8_t>(value)};
}

QString OctetProblemText(int boxNumber, const QString& text, OctetProblem problem) {
    const QString box = QStringLiteral("Address box ") + QString::number(boxNumber);
    const QString hint = QStringLiteral("; type a number from 0 to 255");
    switch (problem) {
    case OctetProblem::None:
        return {};
    case OctetProblem::Empty:
        return box + QStringLiteral(" is empty") + hint;
    case OctetProblem::AboveMax:
        return box + QStringLiteral(" holds ") + text + QStringLiteral(", more than 255") + hint;
    case OctetProblem::NotANumber:
        // NotANumber, like any value outside the listed cases, falls through to the message after
        // the switch.
        break;
    }
    return box + QStringLiteral(" holds \"") + text + QStringLiteral("\", which is not a number") + hint;
}

} // namespace korva
