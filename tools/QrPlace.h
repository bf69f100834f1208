#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace korva {

// The place of the chosen G-code file inside the folder that the controller's USB drive mirrors,
// and the QR text that names it.
struct QrPlace {
    enum class Outcome {
        Inside,    // the file lies in the mapped folder: RelativePlace and QrText are set
        NotInside, // the file's path does not begin with the mapped folder's path
        TooLong,   // the relative place is longer than MaxBytes
    };

    static constexpr qsizetype MaxBytes = 255;

    Outcome Result = Outcome::NotInside;
    QByteArray RelativePlace; // the path after the mapped folder, with "\" for every "/"
    QByteArray QrText;        // "^CSLG", the relative place, "^CE"
    QString Message;          // for NotInside and TooLong: the text for the message window

    bool IsInside() const { return Result == Outcome::Inside; }
};

// Finds the file's place. The file is inside when its path begins with the bytes of the mapped
// folder's path, compared exactly (letter case counts, and no separator is needed after the match:
// /a/CNC also matches /a/CNC2/x.nc); an empty mapped folder matches every file. Both paths are the
// stored bytes up to their first zero byte. A place longer than 255 bytes is refused, because a
// shortened one would name another file. `fileName` (the file's name without folders) goes into
// the messages.
QrPlace FindQrPlace(QByteArrayView filePath, QByteArrayView mappedFolderPath, const QString& fileName);

// "\"part.nc\"\nis not inside the mapped folder"
QString NotInsideMappedFolderMessage(const QString& fileName);
// "\"part.nc\"\nhas too long a path for a QR code"
QString PlaceTooLongMessage(const QString& fileName);

// The picture's file beside the G-code file: the path's folder part (up to and including its last
// "/"), the base name, " - KORVA QR.bmp".
QString QrPictureFilePath(QByteArrayView filePath, const QString& baseName);

// "QR Code saved to\n\"part - KORVA QR.bmp\""
QString QrSavedMessage(const QString& baseName);

} // namespace korva
