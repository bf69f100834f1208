#pragma once

#include <QUrl>
#include <functional>

namespace korva {

// The documentation web site opened from the connect window.
inline constexpr const char DocumentationAddress[] = "https://docs.korva.example/rivo";

// Opens a web address or a local file with the user's default application. Replaceable so that
// tests never start a browser or a viewer; SetDesktopOpener returns the opener it replaced, and an
// empty function restores the desktop's own.
using DesktopOpener = std::function<bool(const QUrl& url)>;
DesktopOpener SetDesktopOpener(DesktopOpener opener);

// Whether a viewer took the address; told on the calling thread, at once or when the desktop's
// opener has finished.
using OpenOutcome = std::function<void(bool opened)>;

// On Linux the desktop's opener is xdg-open, run as a process whose exit status says whether an
// application took the address (the desktop services' own call does not tell: it only starts
// it); a missing xdg-open counts as not opened. Elsewhere the desktop services answer at once.
// Never waits for the opener.
void OpenWithDesktop(const QUrl& url, OpenOutcome outcome = {});

// Opens the documentation web site; failure is ignored.
void OpenDocumentation();

} // namespace korva
