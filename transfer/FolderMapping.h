#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

namespace korva {

class SettingsStore;

// Texts of the folder mapping shown in the message window.
namespace FolderMessage {
inline constexpr char MapFolderHint[] = "Drag and drop the folder to map";
inline constexpr char MappedFolderPrefix[] = "Mapped folder\n";
inline constexpr char MapPathTooLong[] = "Folder path too long to map\n(more than 4095 bytes)";
inline constexpr char MapPathNotUsable[] = "Folder path not usable:\nit holds a zero byte";
inline constexpr char MapNotLocal[] = "Only a folder on this computer\ncan be mapped";
inline constexpr char MapNeedsFolder[] = "Drop a folder to map";
} // namespace FolderMessage

// Where items dropped on the message window go. The message window lies over the main window's drop
// picture, so a file dropped on it was mostly meant for the main window.
enum class MessageDropRoute {
    MapFolder,     // the folder mapping (MapDroppedFolder) answers
    MainWindowDrop // a file for the intake, as if dropped on the main window
};

// While the message window asks for a folder to map (the prompt, or the mapping's own refusals), a
// drop is always for the mapping. Otherwise a first item that is a file on this computer goes to the
// main window; a folder, and anything that is no file here, is for the mapping as before.
// shownMessage: the text the message window shows (empty while it is hidden).
MessageDropRoute RouteOfMessageDrop(const QList<QUrl>& urls, const QString& shownMessage);

// The local folder that mirrors the controller's drive (MappedFolderPath), without widgets: the
// settings icon asks for it, and a folder dropped on the message window becomes it. What it says goes
// to the message window. Settings saves are not caught here: the window side runs it under the
// general error handler. Everything runs on the UI thread.
class FolderMapping {
public:
    using ShowMessage = std::function<void(const QString& text)>;

    FolderMapping(SettingsStore& settings, ShowMessage showMessage);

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
    SettingsStore& settings_;
    ShowMessage showMessage_;
};

} // namespace korva
