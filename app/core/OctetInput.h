#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace korva {

// A value typed into an input box that cannot be used; its text is shown to the user as it stands.
class InputError : public std::runtime_error {
public:
    explicit InputError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// One octet of the controller's address, from the text of its box: a decimal integer ("007" is 7).
// Text that is no integer throws InputError "\"<text>\" is an invalid integer"; an integer outside
// 0..255 throws InputError "\"<text>\" is not a valid address number".
std::uint8_t ParseOctet(const QString& text);

// What an address box holds, as the Connect button reads it: digits only ("007" is 7), 0 to 255.
enum class OctetProblem { None, Empty, NotANumber, AboveMax };
struct OctetReading {
    OctetProblem problem = OctetProblem::None;
    std::uint8_t value = 0; // when there is no problem
};
OctetReading ReadOctet(const QString& text);

// The message for a box that holds no address number, naming the box by its place (1 to 4, left to
// right): "Address box 2 is empty; type a number from 0 to 255" and the like.
QString OctetProblemText(int boxNumber, const QString& text, OctetProblem problem);

} // namespace korva
