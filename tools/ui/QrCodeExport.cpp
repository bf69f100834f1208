/*
 * Copies the chosen file and the mapped folder into a QrExportInput, runs ExportQrPicture with the
 * logo, and hands any error text to the general error handler and any message to the message
 * window.
 */
#include "tools/ui/QrCodeExport.h"

#include "app/controls/ErrorHandler.h"
#include "app/controls/MessageWindow.h"
#include "app/core/SettingsRecord.h"
#include "tools/picture/QrPicture.h"
#include "transfer/CurrentFile.h"

namespace korva {

void ExportQrCodeOfChosenFile(const NC_File_To_Send_Structure& file, const SettingsPath& mappedFolderPath,
                              const QImage& logo) {
    QrExportInput input;
    input.FileValid = file.Valid;
    input.FilePath = file.PathBytes();
    input.FileName = file.Name;
    input.BaseName = file.BaseName;
    input.MappedFolderPath = mappedFolderPath.Utf8();

    // Each text is checked separately, so an error shows before a message; an outcome with both
    // empty, as for no chosen file, shows nothing.
    const QrExportOutcome outcome = ExportQrPicture(input, logo);
    if (!outcome.ErrorText.isEmpty())
        ShowError(outcome.ErrorText);
    if (!outcome.Message.isEmpty())
        ShowMessage(outcome.Message);
}

} // namespace korva
