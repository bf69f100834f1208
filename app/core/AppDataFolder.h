#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace korva {

// The folder that holds the settings file and the tools report: the folder that contains the
// application bundle, three levels above the executable (Folder/Name.app/Contents/MacOS/Exe gives
// "Folder/"). The result is absolute, has "." and ".." resolved and repeated separators collapsed
// (purely on the text; symbolic links are not followed) and always ends in "/". A relative
// executable path is taken relative to the current directory.
QString AppDataFolderFor(const QString& executablePath);

// AppDataFolderFor() of the running executable. Needs the application object to exist.
QString CurrentAppDataFolder();

// The tools report's file in `appDataFolder` (which ends in "/"): "KORVA Tools - ", "K8" or "K7",
// "-" and the serial number in decimal, then " - " and the machine name when it is not empty, then
// ".txt" ("KORVA Tools - K8-7000 - Router.txt"). The machine name is free text; in the file name
// it goes through SafeFileName(), so the report always lands in `appDataFolder` itself.
QString ToolsReportFilePath(const QString& appDataFolder, bool isK8, std::int32_t serialNumber,
                            QByteArrayView machineNameUtf8);

// `name` made fit to stand as one file name: "/", "\", ":" and control characters become "-",
// and a name that would be "." or ".." (which name folders, not files) becomes "-" or "--".
QString SafeFileName(const QString& name);

} // namespace korva
