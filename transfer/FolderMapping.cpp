/*
 * Routes drops on the message window and turns a dropped local folder into the saved
 * MappedFolderPath. RouteOfMessageDrop picks between this mapping and the main window's intake;
 * MapDroppedFolder checks the first URL, stores its UTF-8 path and saves, reporting each outcome
 * through the showMessage callback.
 */
#include "transfer/FolderMapping.h"

#include "app/core/SettingsRecord.h"

#include <QFileInfo>

#include <utility>

namespace korva {

MessageDropRoute RouteOfMessageDrop(const QList<QUrl>& urls, const QString& shownMessage) {
    // While any of these asking texts is shown, a drop goes to the mapping, even a file.
    for (const char* asking : {FolderMessage::MapFolderHint, FolderMessage::MapNeedsFolder, FolderMessage::MapNotLocal,
                               FolderMessage::MapPathTooLong, FolderMessage::MapPathNotUsable}) {
        if (shownMessage == QLatin1String(asking))
            return MessageDropRoute::MapFolder;
    }
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return MessageDropRoute::MapFolder;
    // isFile is false for a folder and for a path that does not exist, so both go to the mapping.
    return QFileInfo(urls.first().toLocalFile()).isFile() ? MessageDropRoute::MainWindowDrop
                                                          : MessageDropRoute::MapFolder;
}

FolderMapping::FolderMapping(SettingsStore& settings, ShowMessage showMessage)
    : settings_(settings), showMessage_(std::move(showMessage)) {}

void FolderMapping::AskForFolderToMap() {
    showMessage_(QString::fromLatin1(FolderMessage::MapFolderHint));
}

void FolderMapping::MapDroppedFolder(const QList<QUrl>& urls) {
    // An empty drop changes nothing and shows no message.
    if (urls.isEmpty())
        return;
    const QUrl& url = urls.first();
    if (!url.isLocalFile()) {
        showMessage_(QString::fromLatin1(FolderMessage::MapNotLocal));
        return;
    }
    const QString path = url.toLocalFile();
    const QByteArray bytes = path.toUtf8();
    // A cut path names another folder, and a zero byte would end the stored path early.
    if (bytes.contains('\0')) {
        showMessage_(QString::fromLatin1(FolderMessage::MapPathNotUsable));
        return;
    }
    if (bytes.size() > SettingsPath::Capacity) {
        showMessage_(QString::fromLatin1(FolderMessage::MapPathTooLong));
        return;
    }
    if (!QFileInfo(path).isDir()) {
        showMessage_(QString::fromLatin1(FolderMessage::MapNeedsFolder));
        return;
    }
    SettingsPath& stored = settings_.Record().MappedFolderPath;
    // The copy lets a failing save restore the record before the exception goes on to the caller.
    const SettingsPath before = stored;
    stored.AssignUtf8(bytes);
    try {
        settings_.SaveSettings();
    } catch (...) {
        stored = before; // not saved: the record keeps the folder the file keeps
        throw;
    }
    showMessage_(QString::fromLatin1(FolderMessage::MappedFolderPrefix) + stored.Text());
}

} // namespace korva
