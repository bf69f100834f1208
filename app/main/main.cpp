// KORVA Rivo: desktop companion for the KORVA CNC motion controller.

#include "app/controls/ErrorHandler.h"
#include "app/controls/KorvaApplication.h"
#include "app/controls/MessageWindow.h"
#include "app/core/AppDataFolder.h"
#include "app/core/Version.h"
#include "app/launch/FileHandOver.h"
#include "app/launch/HandOverClient.h"
#include "app/launch/HandOverServer.h"
#include "app/launch/LaunchCommandLine.h"
#include "app/launch/SendOutcomes.h"
#include "app/launch/SingleInstance.h"
#include "app/windows/AppShell.h"
#include "notify/DesktopNotifier.h"
#include "record/HistoryCsv.h"
#include "record/RecordSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using namespace korva;

// Starts this executable again, detached, as the program a script's --send hands its file to. Its
// standard streams go nowhere, so a script that reads the command's output is not kept waiting by it.
bool StartDetachedProgram(const QStringList& qtArguments, QString* error) {
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(qtArguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    *error = process.errorString();
    return false;
}

// What a start decides before any window exists: print and exit, hand over to the program that runs
// for this settings folder and exit, or go on as that program (with the folder's lock held).
struct Decision {
    std::optional<int> exitCode;
    std::unique_ptr<InstanceLock> lock;
    QString settingsFolder;
    QString serverName;
};

// The working directory as the system names it, bytes and all.
QByteArray WorkingDirectoryBytes() {
    QByteArray buffer(4096, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1 << 20))
            return QFile::encodeName(QDir::currentPath());
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.constData());
}

Decision Decide(int argc, char** argv, const LaunchCommand& command) {
    Decision decision;
    QCoreApplication core(argc, argv);
    SetProgramName(); // the user's configuration folder is named after it
    QTextStream out(stdout);
    QTextStream err(stderr);

    decision.settingsFolder = CurrentAppDataFolder();
    decision.serverName = HandOverServerName(decision.settingsFolder);

    if (command.mode == LaunchCommand::Mode::Send) {
        SendCommandContext context;
        context.settingsFolder = decision.settingsFolder;
        context.serverName = decision.serverName;
        context.startProgram = [&command](QString* error) { return StartDetachedProgram(command.qtArguments, error); };
        context.displayAvailable = [&command] { return DisplayAvailable(command.qtArguments); };
        decision.exitCode = RunSendCommand(command, context, out);
        return decision;
    }

    decision.lock = std::make_unique<InstanceLock>(decision.settingsFolder);
    switch (decision.lock->TryLock()) {
    case InstanceLock::Result::Taken:
        return decision;
    case InstanceLock::Result::NotAFile:
        // A named pipe or a folder where the lock goes: not read (a pipe would block the start for
        // good), not run without it either.
        err << "KORVA Rivo: the settings folder " << QDir::toNativeSeparators(decision.settingsFolder)
            << " holds something else than a lock file at " << InstanceLockFileName
            << "; remove it and start again\n";
        decision.lock.reset();
        decision.exitCode = 1;
        return decision;
    case InstanceLock::Result::Unavailable:
        // A folder this user cannot write: run all the same, without the one-program rule.
        err << "KORVA Rivo: " << decision.lock->ErrorText() << "; a second start will not find this one\n";
        decision.lock.reset();
        return decision;
    case InstanceLock::Result::HeldByAnother:
        break;
    }

    // A second start: the running program takes the files and comes to the front; this one ends.
    const HandOverAnswer answer = AskRunningProgram(
        decision.serverName, OpenRequest(command.files, ActivationTokenFromEnvironment(), command.notUtf8), 15000);
    if (answer.kind == HandOverAnswer::Kind::Done && answer.code == 0) {
        decision.exitCode = 0;
    } else {
        err << "KORVA Rivo already runs for " << QDir::toNativeSeparators(decision.settingsFolder)
            << " but did not answer" << (answer.text.isEmpty() ? QString() : QStringLiteral(": ") + answer.text)
            << '\n';
        decision.exitCode = 1;
    }
    return decision;
}

// --export-history: the record's rows as CSV, for scripts. No display, no lock and no hand-over: the
// record is read through a read-only connection of its own, so this runs beside the program (which
// goes on writing) as well as without it.
int ExportHistory(int argc, char** argv, const LaunchCommand& command) {
    QCoreApplication core(argc, argv);
    SetProgramName(); // the user's configuration folder is named after it
    const QString database = CurrentAppDataFolder() + RecordFileName;
    RecordFilter filter;
    filter.since = command.since;
    const HistoryExport done = ExportHistoryCsv(database, filter, command.exportFile);
    switch (done.result) {
    case HistoryExport::Result::Written:
        return ExportHistoryWritten;
    case HistoryExport::Result::CannotWrite:
        std::fprintf(stderr, "KORVA Rivo: %s\n", done.error.toLocal8Bit().constData());
        return ExportHistoryCannotWrite;
    case HistoryExport::Result::NoRecord:
        break;
    }
    std::fprintf(stderr, "KORVA Rivo: no record to export from %s: %s\n",
                 QDir::toNativeSeparators(database).toLocal8Bit().constData(), done.error.toLocal8Bit().constData());
    return ExportHistoryNoRecord;
}

} // namespace

int main(int argc, char** argv) {
    // A flood of connections to the hand-over must not take the last descriptors.
    RaiseDescriptorLimit();
    // Taken as the bytes they are: a name that is not UTF-8 is never decoded into another one.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const LaunchCommand command = ParseLaunchCommandLine(arguments, WorkingDirectoryBytes());

    // Named as the user typed it: "korva-rivo" for the command on the PATH.
    const QString commandName = CommandNameOf(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    switch (command.mode) {
    case LaunchCommand::Mode::Help:
        std::fputs(LaunchUsageText(commandName).toLocal8Bit().constData(), stdout);
        return 0;
    case LaunchCommand::Mode::Version:
        std::printf("%s %s\n", version::ProductName, version::ProductVersion);
        return 0;
    case LaunchCommand::Mode::Error:
        std::fprintf(stderr, "%s: %s\nTry %s --help.\n", commandName.toLocal8Bit().constData(),
                     command.error.toLocal8Bit().constData(), commandName.toLocal8Bit().constData());
        return SendUsage;
    case LaunchCommand::Mode::ExportHistory:
        return ExportHistory(argc, argv, command);
    case LaunchCommand::Mode::Run:
    case LaunchCommand::Mode::Send:
        break;
    }

    Decision decision = Decide(argc, argv, command);
    if (decision.exitCode)
        return *decision.exitCode;

    korva::KorvaApplication app(argc, argv);
    // Notifications go to the platform's own service: Notification Center on macOS, the freedesktop
    // notification service on the session D-Bus elsewhere.
    korva::AppShell shell(decision.settingsFolder, korva::MakeDesktopNotifier());
    shell.Create();
    FileHandOver& handOver = shell.HandOver();

    HandOverServer::Handlers handlers;
    handlers.open = [&shell, &handOver](const QStringList& files, const QString& activationToken) {
        shell.BringToFront(activationToken);
        handOver.OfferFiles(files);
    };
    handlers.send = [&handOver](const QString& file, const std::optional<QString>& folder, int waitSeconds,
                                qint64 waitedMs, HandOverServer::SendReply reply) {
        return handOver.RequestSend(file, folder, waitSeconds, std::move(reply), waitedMs);
    };
    handlers.cancel = [&handOver](quint64 ticket) { handOver.CancelSend(ticket); };
    handlers.state = [&shell] { return shell.StateText(); };
    handlers.notUtf8 = [&handOver](const QString& shownPath) { handOver.RefuseNotUtf8(shownPath); };
    HandOverServer server(std::move(handlers));
    if (decision.lock) {
        QString error;
        if (!server.Listen(decision.serverName, &error)) {
            // Someone else holds the name, or its folder: the program runs on, and says so.
            std::fprintf(stderr, "KORVA Rivo: cannot listen for a second start: %s\n", error.toLocal8Bit().constData());
            ShowMessage(HandOverText::NotListening(error));
        }
    }

    QObject::connect(&app, &KorvaApplication::FilesOpened, &handOver,
                     [&handOver](const QStringList& files) { handOver.OfferFiles(files, FileRoute::HandOver); });
    app.HoldOpenedFiles(false);
    handOver.OfferFiles(command.files, FileRoute::CommandLine);
    if (!command.notUtf8.isEmpty())
        handOver.RefuseNotUtf8(command.notUtf8);
    shell.Start();
    // The server goes first: a script whose send still waits hears that the program has closed.
    return QApplication::exec();
}
