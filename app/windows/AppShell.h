#pragma once

#include "notify/Notifier.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace korva {

class FileHandOver;
class RecordWriter;
class SettingsStore;
class TfrmConnect;
class TfrmMain;
class TfrmMessage;
class TfrmStartup_Screen;

// Start-up and end of the program's windows.
//
// Create() makes the four windows in their fixed order: the splash (which loads the settings), the
// connect window, the main window (which fills the connect window and connects at once when
// AutoConnect is set) and the message window (which reports a missing or damaged settings file).
// Start() shows the splash; three seconds later it hands over to the main or the connect window.
// The destructor destroys the windows in the reverse order, running their destruction steps.
//
// The machine's record is written by a writer of its own in the settings folder, started in Create()
// and stopped after the main window (whose rules add its last rows) has gone. Its problems (a damaged
// file moved aside, a newer program's file, a full disk) go to the message window, after a message
// already shown there has been dismissed.
//
// Files that reach the program other than by a drop (the command line, a second start, the desktop's
// open requests, a script's send) go to the hand-over desk, which takes them through the main
// window's intake once the main window is up and connected.
class AppShell {
public:
    // appDataFolder: where the settings file lives, ending in "/"; empty means the folder that
    // contains the application bundle. notifier: where the main window's desktop notifications go
    // (the program gives the platform's service); none shows nothing.
    explicit AppShell(QString appDataFolder = {}, std::unique_ptr<Notifier> notifier = {});
    ~AppShell();

    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    void Create();
    void Start();

    // The desk for handed-over files (after Create).
    FileHandOver& HandOver() { return *handOver_; }
    // Brings the window in use to the front, for a second start; activationToken is the desktop's
    // token for it (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID of the second start), possibly empty.
    void BringToFront(const QString& activationToken);

    // What the program shows, as "key=value" lines: the window in use (main, connect, splash or
    // none), whether the controller is connected, the chosen file (empty when none is accepted), the
    // message window's text (empty when it is hidden, line breaks as "\n"), whether a script's send
    // waits or runs, whether a handed-over file waits for the first connection.
    QString StateText() const;

    SettingsStore& Settings() { return *settings_; }
    // The record's writer (after Create).
    RecordWriter& Record() { return *record_; }
    TfrmStartup_Screen* frmStartup_Screen() const { return splash_; }
    TfrmConnect* frmConnect() const { return connect_; }
    TfrmMain* frmMain() const { return main_; }
    TfrmMessage* frmMessage() const { return message_; }

private:
    void TellRecordProblem(const QString& text);
    void TellNextRecordProblem();

    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<Notifier> notifier_; // outlives the windows
    TfrmStartup_Screen* splash_ = nullptr;
    TfrmConnect* connect_ = nullptr;
    TfrmMain* main_ = nullptr;
    TfrmMessage* message_ = nullptr;
    std::unique_ptr<FileHandOver> handOver_;
    std::unique_ptr<QObject> mainWindowWatcher_;
    std::unique_ptr<RecordWriter> record_;
    QStringList recordProblems_; // waiting for the message window to be free
};

} // namespace korva
