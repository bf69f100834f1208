#pragma once

#include <QImage>

namespace korva {

struct NC_File_To_Send_Structure;
struct SettingsPath;

// The QR icon's click: saves the picture of the chosen file's place inside the mapped folder beside
// the file. Nothing happens without a chosen file. A file outside the mapped folder, a place too long
// for the QR text and a saved picture are told in the message window; a picture that cannot be made
// or saved is reported through the general error handler, naming its file, and the program carries
// on. `logo` is drawn pixel for pixel.
void ExportQrCodeOfChosenFile(const NC_File_To_Send_Structure& file, const SettingsPath& mappedFolderPath,
                              const QImage& logo);

} // namespace korva
