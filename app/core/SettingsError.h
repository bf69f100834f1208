#pragma once

#include <QString>
#include <stdexcept>

namespace korva {

// An input/output failure of the settings file. It is not handled where it happens: the action
// that caused it stops and the application's general error handler shows Text() in an error box.
// what() carries the same text in UTF-8 for handlers that only know std::exception.
class SettingsError : public std::runtime_error {
public:
    // repeated: a save that failed right after another failed save (nothing was saved in between).
    explicit SettingsError(const QString& text, bool repeated = false)
        : std::runtime_error(text.toStdString()), text_(text), repeated_(repeated) {}

    const QString& Text() const { return text_; }

    // Whether this is a save failure that follows another one with no successful save between them.
    // Typing into a box saves on every keystroke; where saving keeps failing (a read-only volume)
    // the user has been told already and need not be told on every key.
    bool Repeated() const { return repeated_; }

private:
    QString text_;
    bool repeated_ = false;
};

} // namespace korva
