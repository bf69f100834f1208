#include "app/launch/LaunchCommandLine.h"

#include <QDir>

namespace korva {

namespace {

// Options the application object reads itself (Qt's QGuiApplication and QApplication), with and
// without a value. A session manager restoring the program passes -session, for instance.
bool IsQtOptionWithValue(const QString& a) {
    static const QStringList options = {
        QStringLiteral("-platform"),   QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),     QStringLiteral("-qwindowgeometry"),    QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"), QStringLiteral("-display"),           QStringLiteral("-geometry"),
        QStringLiteral("-style"),      QStringLiteral("-stylesheet"),         QStringLiteral("-session"),
        QStringLiteral("-name"),       QStringLiteral("-title"),
    };
    return options.contains(a);
}

bool IsQtFlag(const QString& a) {
    static const QStringList flags = {QStringLiteral("-reverse"), QStringLiteral("-nograb"),
                                      QStringLiteral("-dograb"), QStringLiteral("-sync"),
                                      QStringLiteral("-widgetcount")};
    return flags.contains(a) || a.startsWith(QStringLiteral("-style=")) ||
           a.startsWith(QStringLiteral("-stylesheet=")) || a.startsWith(QStringLiteral("-qmljsdebugger="));
}

LaunchCommand Error(const QString& text) {
    LaunchCommand command;
    command.mode = LaunchCommand::Mode::Error;
    command.error = text;
    return command;
}

QString Absolute(const QString& path, const QString& workingDirectory) {
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
}

} // namespace

LaunchCommand ParseLaunchCommandLine(const QStringList& arguments, const QString& workingDirectory) {
    LaunchCommand command;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::optional<QString> send;
    std::optional<QString> wait;
    QStringList files;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (optionsEnded || !a.startsWith(u'-') || a == QStringLiteral("-")) {
            files.append(a);
            continue;
        }
        if (a.startsWith(QStringLiteral("-psn_")))
            continue; // the process serial number some macOS versions add; nothing to take
        if (a == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (IsQtFlag(a)) {
            command.qtArguments.append(a);
            continue;
        }
        if (IsQtOptionWithValue(a)) {
            if (i + 1 >= arguments.size())
                return Error(a + QStringLiteral(" needs a value"));
            command.qtArguments << a << arguments.at(i + 1);
            ++i;
            continue;
        }
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            help = true;
            continue;
        }
        if (a == QStringLiteral("--version") || a == QStringLiteral("-v")) {
            version = true;
            continue;
        }

        // --name value and --name=value.
        QString name = a;
        std::optional<QString> value;
        if (const qsizetype eq = a.indexOf(u'='); a.startsWith(QStringLiteral("--")) && eq > 2) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (value)
                return value;
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };
        if (name == QStringLiteral("--send") || name == QStringLiteral("--folder") ||
            name == QStringLiteral("--wait")) {
            const std::optional<QString> v = takeValue();
            if (!v)
                return Error(name + QStringLiteral(" needs a value"));
            std::optional<QString>& slot = name == QStringLiteral("--send")     ? send
                                           : name == QStringLiteral("--folder") ? command.folder
                                                                                 : wait;
            if (slot)
                return Error(name + QStringLiteral(" is given twice"));
            slot = *v;
            continue;
        }
        return Error(QStringLiteral("Unknown option ") + a);
    }

    if (help) {
        command.mode = LaunchCommand::Mode::Help;
        return command;
    }
    if (version) {
        command.mode = LaunchCommand::Mode::Version;
        return command;
    }
    if (!send) {
        if (command.folder || wait)
            return Error(QStringLiteral("--folder and --wait go with --send"));
        for (const QString& file : files)
            command.files.append(Absolute(file, workingDirectory));
        return command;
    }

    if (!files.isEmpty())
        return Error(QStringLiteral("--send takes one file; also given: ") + files.first());
    if (send->isEmpty())
        return Error(QStringLiteral("--send needs a file"));
    if (wait) {
        bool ok = false;
        const int seconds = wait->toInt(&ok);
        if (!ok || seconds < 0 || seconds > LaunchCommand::MaxWaitSeconds)
            return Error(QStringLiteral("--wait takes whole seconds from 0 to ") +
                         QString::number(LaunchCommand::MaxWaitSeconds) + QStringLiteral(", not \"") + *wait +
                         u'"');
        command.waitSeconds = seconds;
    }
    command.mode = LaunchCommand::Mode::Send;
    command.sendFile = Absolute(*send, workingDirectory);
    return command;
}

QString LaunchUsageText() {
    return QStringLiteral(
        "Usage: KORVA Rivo [FILE...]\n"
        "       KORVA Rivo --send FILE [--folder NAME] [--wait SECONDS]\n"
        "       KORVA Rivo --help | --version\n"
        "\n"
        "Opens FILE, a G-code file, in the KORVA Rivo that runs for this copy's settings\n"
        "folder, and starts it when none runs. Of several files the first is taken.\n"
        "\n"
        "  --send FILE       send FILE to the USB drive in the controller as soon as KORVA is\n"
        "                    connected and stopped, exactly as Send File would, and tell how it\n"
        "                    went; starts KORVA Rivo when it does not run\n"
        "  --folder NAME     the folder on the drive for this send only (at most 30 bytes of\n"
        "                    UTF-8); the folder box and the settings keep theirs\n"
        "  --wait SECONDS    how long to wait for KORVA to be connected and stopped (default 60)\n"
        "  --help            this text\n"
        "  --version         the version\n"
        "\n"
        "Exit codes of --send:\n"
        "   0  the file was sent\n"
        "   1  the running program could not be reached or started\n"
        "   2  the command line is wrong\n"
        "   3  refused: not a G-code file, a path that cannot be sent, a folder name too long\n"
        "   4  KORVA was not connected within the wait\n"
        "   5  the machine was still machining when the wait ended\n"
        "   6  another send was already waiting or running\n"
        "   7  the tools were still being fetched when the wait ended\n"
        "   8  no display to start KORVA Rivo on\n"
        "  10  KORVA Rivo was closed, or disconnected, before the file was sent\n"
        "  11  sending was stopped in the window; the output says what the drive holds\n"
        "  21  no response from KORVA          26  the file could not be read\n"
        "  22  no USB flash drive in KORVA     27  the file changed while it was sent\n"
        "  23  KORVA refused the file start    28  the file is too large (2 GB or more)\n"
        "  24  canceled on KORVA               29  folder and file name too long to send\n"
        "  25  unable to write to USB\n");
}

} // namespace korva
