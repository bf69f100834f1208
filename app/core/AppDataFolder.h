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

// The folder a copy keeps its settings file and tools reports in. A copy installed system-wide has
// the marker file version::SystemWideMarker beside its bundle (written by `cmake --install`; a write
// test would answer differently for root and for users): it uses `userConfigFolder`, the user's
// configuration folder for the program, which is created when missing, and the result ends in "/".
// Every other copy uses AppDataFolderFor(executablePath), the folder beside its bundle.
QString SettingsFolderFor(const QString& executablePath, const QString& userConfigFolder);

// The folder a copy writes its tools reports into. On Linux a copy installed system-wide writes them
// into the user's documents folder, in a "KORVA Rivo" folder made when missing (beside the settings
// in the configuration folder they would be hidden, and go with it when the settings are reset);
// with no documents folder known, and on macOS (whose documents folder asks the user for leave)
// and for every other copy, they go where the settings file is. Ends in "/".
QString ReportsFolderFor(const QString& executablePath, const QString& settingsFolder,
                         const QString& documentsFolder);

// ReportsFolderFor() of the running executable, with its settings folder and
// QStandardPaths::DocumentsLocation.
QString CurrentReportsFolder(const QString& settingsFolder);

// Names the program "KORVA Rivo" for Qt's standard folders. The application object does this; a
// bare QCoreApplication made before it (the start-up decision) must too, before it asks for a folder.
void SetProgramName();

// SettingsFolderFor() of the running executable, with QStandardPaths::AppConfigLocation as the user's
// folder. Needs the application object to exist (its name names the user's folder).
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
