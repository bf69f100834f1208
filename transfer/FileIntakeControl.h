#pragma once

#include "link/LinkStatus.h"
#include "transfer/CurrentFile.h"
#include "transfer/FileIntake.h"
#include "transfer/IntakeView.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace korva {

class SettingsStore;
class TransferDisplay;
class TransferRunner;

// Whether the intake takes a file now, and if not, why. Every way a file reaches the program (a drop,
// the command line, a second start, the desktop's "Open With", a script's send) asks the same gate.
enum class IntakeGate {
    Open,
    NotConnected,  // connecting, connecting again after a lost link, or disconnected
    Machining,     // the machine runs a job
    FetchingTools, // a tool fetch runs
    Sending,       // a file is being sent, or its end waits for the next tick
};

// The message-window text after a hand-over of several files, of which the first was looked at:
// how many more were not taken.
QString RestNotTakenMessage(qsizetype notTaken);

// The file intake, without widgets: every file handed to the program (a drop, the file chooser, the
// command line, a hand-over, a script's send) comes in here through Take(), behind one gate; sending
// the chosen file, and the folder on the drive. It owns the chosen file (CurrentFile), which others
// only read, keeps MappedFolder in the settings, starts a transfer
// through the runner and tells the transfer display about a new file and a starting transfer; what it
// shows goes through an IntakeView. Everything runs on the UI thread.
//
// Settings saves are not caught here: a failing save throws SettingsError out of the handler, and the
// window side runs the handler under the general error handler.
class FileIntakeControl {
public:
    // screenDpi: the density of the screen the file line is shown on (its height follows it).
    FileIntakeControl(LinkShared& link, SettingsStore& settings, TransferDisplay& display, TransferRunner& runner,
                      IntakeView& view, double screenDpi = 96.0);

    // The gate's inputs, from the link's events (the transfer panel wires them): a connection looks
    // for the controller (also again after a lost link), the controller has identified itself, the
    // user disconnects, and a status of this connection says whether the machine machines.
    // Before the first connection starts nothing is refused for want of a connection: the main window
    // is not shown then, and the hand-over routes wait for the first connection themselves.
    void LinkConnecting();
    void LinkConnected();
    void LinkDisconnected();
    void StatusReceived(const DecodedStatus& status);

    // Whether a file would be taken now; sending and fetching come from LinkState.
    IntakeGate Gate() const;
    // The controller of the current connection has identified itself (and no Disconnect came since).
    bool IsConnected() const { return phase_ == Phase::Connected; }

    // Files handed to the program, by whatever route: ignored (false) while the gate is shut;
    // otherwise the first path replaces the chosen file (an empty list is refused like a file without
    // an accepted extension) and, when there were more, the message window says how many were not
    // taken. Only a path with a G-code extension is accepted; an accepted file hides the "File sent"
    // line and stops its timer. Returns whether the gate was open.
    bool Take(const FileOffer& offer);

    // The chosen file (accepted or refused by the last Take), and the way it came.
    const NC_File_To_Send_Structure& CurrentFile() const { return currentFile_; }
    FileRoute ChosenRoute() const { return chosenRoute_; }

    // Sends the chosen file: "Drop gcode file first" without an accepted file; ignored while a file is
    // sent and while a sent file's outcome waits for the next tick; otherwise the status line, the
    // sent-time line and the ring are set for the transfer and one engine starts. LinkState is
    // LinkSendingFile when this returns.
    // folderOverride, when given, is the folder on the drive for this send only (in place of
    // MappedFolder, which is neither changed nor saved); it must fit (FolderNameFits). Returns whether
    // an engine was started (a small file may be sent already when this returns).
    bool SendChosenFile(const std::optional<QByteArray>& folderOverride = std::nullopt);

    // MappedFolder := the first 30 bytes of the text (never half a character), saved. The folder box
    // keeps showing what was typed.
    void SetMappedFolder(const QString& text);

    // The runner the sends go through (for those who follow how a transfer ends).
    TransferRunner& Runner() { return runner_; }

private:
    enum class Phase { NeverConnected, Connecting, Connected, Disconnected };

    void ShowFileLine(const QString& text, std::uint32_t rgb);

    LinkShared& link_;
    NC_File_To_Send_Structure currentFile_;
    FileRoute chosenRoute_ = FileRoute::Drop;
    SettingsStore& settings_;
    TransferDisplay& display_;
    TransferRunner& runner_;
    IntakeView& view_;
    double screenDpi_;
    Phase phase_ = Phase::NeverConnected;
    bool machining_ = false;
};

} // namespace korva
