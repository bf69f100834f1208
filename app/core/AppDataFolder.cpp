#include "app/core/AppDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korva {

QString AppDataFolderFor(const QString& executablePath) {
    const QString executableFolder = QFileInfo(executablePath).absolutePath();
    QString folder = QDir::cleanPath(executableFolder + QStringLiteral("/../../.."));

    // cleanPath keeps ".." that climbs above the root ("/.."); the root's parent is the root.
    while (folder.startsWith(QStringLiteral("/..")) && (folder.size() == 3 || folder.at(3) == u'/'))
        folder.remove(0, 3);
    if (folder.isEmpty())
        folder = QStringLiteral("/");

    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString CurrentAppDataFolder() {
    return AppDataFolderFor(QCoreApplication::applicationFilePath());
}

QString SafeFileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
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
    name += QString::number(serialNumber);
    if (!machineNameUtf8.isEmpty())
        name += QStringLiteral(" - ") + QString::fromUtf8(machineNameUtf8);
    name += QStringLiteral(".txt");
    return appDataFolder + SafeFileName(name);
}

} // namespace korva
