#pragma once

#include "link/LinkStatus.h"
#include "transfer/CurrentFile.h"
#include "transfer/IntakeView.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace korva {

class SettingsStore;
class TransferDisplay;
class TransferRunner;

// Texts of the file intake shown in the message window.
namespace IntakeMessage {
inline constexpr char MapFolderHint[] = "Drag and drop the folder to map";
inline constexpr char MappedFolderPrefix[] = "Mapped folder\n";
inline constexpr char MapPathTooLong[] = "Folder path too long to map\n(more than 4095 bytes)";
inline constexpr char MapPathNotUsable[] = "Folder path not usable:\nit holds a zero byte";
inline constexpr char MapNotLocal[] = "Only a folder on this computer\ncan be mapped";
inline constexpr char MapNeedsFolder[] = "Drop a folder to map";
} // namespace IntakeMessage

// The file intake, without widgets: a file dropped on the main window, sending the chosen file, the
// folder on the drive, and the local folder that mirrors it (a folder dropped on the message window).
// It fills CurrentFile, keeps MappedFolder and MappedFolderPath in the settings, starts a transfer
// through the runner and tells the transfer display about a new file and a starting transfer; what it
// shows goes through an IntakeView. Everything runs on the UI thread.
//
// Settings saves are not caught here: a failing save throws SettingsError out of the handler, and the
// window side runs the handler under the general error handler.
class FileIntakeControl {
public:
    // screenDpi: the density of the screen the file line is shown on (its height follows it).
    FileIntakeControl(LinkShared& link, NC_File_To_Send_Structure& currentFile, SettingsStore& settings,
                      TransferDisplay& display, TransferRunner& runner, IntakeView& view, double screenDpi = 96.0);

    // Files dropped on the main window: ignored while a file is sent; otherwise the first item
    // replaces the chosen file. Only a local file with a G-code extension is accepted; an accepted
    // file hides the "File sent" line and stops its timer.
    void TakeDroppedFiles(const QList<QUrl>& urls);

    // Sends the chosen file: "Drop gcode file first" without an accepted file; ignored while a file is
    // sent and while a sent file's outcome waits for the next tick; otherwise the status line, the
    // sent-time line and the ring are set for the transfer and one engine starts. LinkState is
    // LinkSendingFile when this returns.
    void SendChosenFile();

    // MappedFolder := the first 30 bytes of the text (never half a character), saved. The folder box
    // keeps showing what was typed.
    void SetMappedFolder(const QString& text);

    // Asks for the folder to map in the message window.
    void AskForFolderToMap();

    // Items dropped on the message window: when the first one is a folder on this computer, its path
    // becomes MappedFolderPath, saved, and the message window says so. Anything else is refused with
    // a message and changes nothing: a first item that is not on this computer, a path that does not
    // fit the 4095-byte field or holds a zero byte, and a first item that is no folder (a G-code file
    // meant for the main window must not become the mapped folder). When the save fails the old path
    // is kept.
    void MapDroppedFolder(const QList<QUrl>& urls);

private:
    void ShowFileLine(const QString& text, std::uint32_t rgb);

    LinkShared& link_;
    NC_File_To_Send_Structure& currentFile_;
    SettingsStore& settings_;
    TransferDisplay& display_;
    TransferRunner& runner_;
    IntakeView& view_;
    double screenDpi_;
};

} // namespace korva
