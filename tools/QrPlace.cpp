/*
 * Decides whether a G-code file lies under the mapped folder by a plain byte-prefix test. It turns
 * the remaining path into the controller's form with backslashes and wraps it in the QR command
 * text. It also builds the picture's path beside the file and the message texts. FindQrPlace fills
 * one QrPlace and returns at the first refusal, so QrText and RelativePlace are set only for
 * Inside.
 */
#include "tools/QrPlace.h"

namespace korva {
namespace {

const QString PictureSuffix = QStringLiteral(" - KORVA QR.bmp");

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

} // namespace

QString NotInsideMappedFolderMessage(const QString& fileName) {
    return Quoted(fileName) + QStringLiteral("\nis not inside the mapped folder");
}

QString PlaceTooLongMessage(const QString& fileName) {
    return Quoted(fileName) + QStringLiteral("\nhas too long a path for a QR code");
}

QrPlace FindQrPlace(QByteArrayView filePath, QByteArrayView mappedFolderPath, const QString& fileName) {
    QrPlace place;
    if (!filePath.startsWith(mappedFolderPath)) {
        place.Result = QrPlace::Outcome::NotInside;
        place.Message = NotInsideMappedFolderMessage(fileName);
        return place;
    }

    // The remainder keeps whatever follows the prefix, including a leading "/": with /a/CNC and
    // /a/CNC/p/x.nc it is "/p/x.nc", 7 bytes.
    QByteArray relative = filePath.sliced(mappedFolderPath.size()).toByteArray();
    if (relative.size() > QrPlace::MaxBytes) {
        place.Result = QrPlace::Outcome::TooLong;
        place.Message = PlaceTooLongMessage(fileName);
        return place;
    }

    // Replacing after the length test keeps the byte count unchanged; the example above becomes
    // \p\x.nc and the QR text ^CSLG\p\x.nc^CE.
    relative.replace('/', '\\');
    place.Result = QrPlace::Outcome::Inside;
    place.QrText = QByteArray("^CSLG") + relative + QByteArray("^CE");
    place.RelativePlace = std::move(relative);
    return place;
}

QString QrPictureFilePath(QByteArrayView filePath, const QString& baseName) {
    // On the desktops this program runs on "/" is the only separator; "\" is an ordinary
    // character of a file name there.
    const qsizetype slash = filePath.lastIndexOf('/');
    // A path with no "/" gives -1 here, so first(0) yields an empty folder and the picture path is
    // the base name and suffix alone.
    const QByteArrayView folder = filePath.first(slash + 1);
    return QString::fromUtf8(folder) + baseName + PictureSuffix;
}

QString QrSavedMessage(const QString& baseName) {
    return QStringLiteral("QR Code saved to\n") + Quoted(baseName + PictureSuffix);
}

} // namespace korva
