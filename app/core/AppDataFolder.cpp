/*
 * Path helpers that decide where the settings file and the tools reports go. AppDataFolderFor()
 * derives a folder from the executable path by text alone. SettingsFolderFor() and
 * ReportsFolderFor() switch on whether a marker file sits in that folder. The Current* variants
 * feed in the running executable and Qt's standard locations. Every folder returned ends in "/",
 * so callers append a file name directly.
 */
#include "app/core/AppDataFolder.h"

#include "app/core/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korva {

QString AppDataFolderFor(const QString& executablePath) {
    const QString executableFolder = QFileInfo(executablePath).absolutePath();
    // For /Apps/K.app/Contents/MacOS/Exe the executable folder is /Apps/K.app/Contents/MacOS, and
    // three levels up gives /Apps.
    QString folder = QDir::cleanPath(executableFolder + QStringLiteral("/../../.."));

    // cleanPath keeps ".." that climbs above the root ("/.."); the root's parent is the root.
    while (folder.startsWith(QStringLiteral("/..")) && (folder.size() == 3 || folder.at(3) == u'/'))
        folder.remove(0, 3);
    // "/.." loses all three characters and becomes empty, which stands for the root; "/../x"
    // becomes "/x".
    if (folder.isEmpty())
        folder = QStringLiteral("/");

    // The root already ends in "/", so it is not doubled.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString SettingsFolderFor(const QString& executablePath, const QString& userConfigFolder) {
    const QString besideBundle = AppDataFolderFor(executablePath);
    // The marker is looked for beside the bundle, not in the user's folder.
    if (!QFileInfo::exists(besideBundle + QString::fromLatin1(version::SystemWideMarker)))
        return besideBundle;
    // A relative configuration folder is resolved against the current directory.
    QString folder = QDir::cleanPath(QDir(userConfigFolder).absolutePath());
    // A folder that cannot be made shows up at the first save, as any other settings file failure.
    QDir().mkpath(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString ReportsFolderFor(const QString& executablePath, const QString& settingsFolder,
                         const QString& documentsFolder) {
#if defined(Q_OS_MACOS)
    Q_UNUSED(executablePath);
    Q_UNUSED(documentsFolder);
    // On macOS reports always go with the settings, whatever the marker says.
    return settingsFolder;
#else
    const bool systemWide =
        QFileInfo::exists(AppDataFolderFor(executablePath) + QString::fromLatin1(version::SystemWideMarker));
    // An empty documents folder means Qt knows none, so reports fall back to the settings folder.
    if (!systemWide || documentsFolder.isEmpty())
        return settingsFolder;
    const QString folder =
        QDir::cleanPath(QDir(documentsFolder).absolutePath()) + u'/' + QString::fromUtf8(version::ProductName);
    // A folder that cannot be made shows up when a report is written, naming the file.
    QDir().mkpath(folder);
    return folder + u'/';
#endif
}

QString CurrentReportsFolder(const QString& settingsFolder) {
    return ReportsFolderFor(QCoreApplication::applicationFilePath(), settingsFolder,
                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void SetProgramName() {
    QCoreApplication::setApplicationName(QString::fromUtf8(version::ProductName));
}

QString CurrentAppDataFolder() {
    return SettingsFolderFor(QCoreApplication::applicationFilePath(),
                             QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString SafeFileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        // Replaces path separators, the colon, the C0 controls, DEL and the C1 controls (0x80 to
        // 0x9F).
        if (u == u'/' || u == u'\\' || u == u':' || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = u'-';
    }
    if (safe == QStringLiteral(".") || safe == QStringLiteral(".."))
        safe.fill(u'-');
    return safe;
}

QString ToolsReportFilePath(const QString& appDataFolder, bool isK8, std::int32_t serialNumber,
                            QByteArrayView machineNameUtf8) {
    QString name = QStringLiteral("KORVA Tools - ");
    name += isK8 ? QStringLiteral("K8") : QStringLiteral("K7");
    name += u'-';
    // A negative serial keeps its sign, so -5 gives "K8--5".
    name += QString::number(serialNumber);
    if (!machineNameUtf8.isEmpty())
        name += QStringLiteral(" - ") + QString::fromUtf8(machineNameUtf8);
    name += QStringLiteral(".txt");
    // Only the file name is cleaned; the folder is joined as given.
    return appDataFolder + SafeFileName(name);
}

} // namespace korva
