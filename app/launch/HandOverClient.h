#pragma once

#include "app/launch/LaunchCommandLine.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTextStream;

namespace korva {

// The asking side of the hand-over socket, for a second start and for --send. Blocking: it runs
// before any window exists, with a QCoreApplication only.
struct HandOverAnswer {
    enum class Kind {
        Done,        // the program answered: code and text
        Unreachable, // nobody listened within the patience
        Gone,        // the program went away before it answered
        Garbled,     // the answer was not of this protocol (version, form)
        Foreign,     // what lies at the socket's place is not this user's socket: not asked (text: what)
    };
    Kind kind = Kind::Unreachable;
    int code = 1;
    QString text;
};

// Connects to `serverName`, trying again until connectPatienceMs have passed, sends the request and
// waits for the one answer (as long as it takes while the connection stands).
HandOverAnswer AskRunningProgram(const QString& serverName, const QJsonObject& request, int connectPatienceMs);

// The open request of a second start. notUtf8: a path of its command line that is not UTF-8 (shown with
// its odd bytes escaped), which the program only names in its message window; then no file is sent.
QJsonObject OpenRequest(const QStringList& files, const QString& activationToken, const QString& notUtf8 = {});
// The state request: what the running program shows.
QJsonObject StateRequest();
// The send request of --send.
QJsonObject SendRequest(const QString& file, const std::optional<QString>& folder, int waitSeconds,
                        qint64 waitedMs = 0);

// The desktop's activation token for the program's window: XDG_ACTIVATION_TOKEN (Wayland) or
// DESKTOP_STARTUP_ID (X11 startup notification), empty when neither is set.
QString ActivationTokenFromEnvironment();

// Whether a window could be shown from this process's environment: a macOS or Windows session, a
// Qt platform that needs no display server (offscreen, ...), or an X11 or Wayland display.
bool DisplayAvailable(const QStringList& qtArguments);

// --send, on the asking side: hands the file to the program that runs for the settings folder, starting
// it (startProgram) when none does, and waits for the outcome. Prints the outcome's text on `out` and
// returns its exit code (SendExitCode). How long the program may take to come up after a start.
struct SendCommandContext {
    QString settingsFolder;
    QString serverName;
    std::function<bool(QString* error)> startProgram;
    std::function<bool()> displayAvailable;
    int startPatienceMs = 30000;
};
int RunSendCommand(const LaunchCommand& command, const SendCommandContext& context, QTextStream& out);

} // namespace korva
