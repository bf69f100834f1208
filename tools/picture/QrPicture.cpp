/*
 * Draws the QR picture and exports it as a BMP file beside the G-code file. ExportQrPicture runs
 * the steps in order. FindQrPlace checks the file's place, and EncodeQrSymbol makes the symbol
 * from the QR text. ComposeQrPicture paints the frame, logo, scaled symbol and caption onto a
 * fixed white image. SaveQrPicture encodes the BMP and writes it whole. A failing step ends the
 * export with either a message or an error text in the outcome.
 */
#include "tools/picture/QrPicture.h"

#include <QBuffer>
#include <QPainter>
#include <QRectF>
#include <QTextOption>

namespace korva {

namespace qrpicture {

QPoint LogoPosition(int logoWidth) {
    // trunc(150 - w / 2): for an odd width the half pixel is dropped toward zero
    return {static_cast<int>(Width / 2.0 - logoWidth / 2.0), LogoTop};
}

QPoint SymbolPosition(int symbolWidth) {
    return {(Width - symbolWidth) / 2, SymbolTop};
}

} // namespace qrpicture

QFont QrCaptionFont() {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QImage ComposeQrPicture(const QrSymbol& symbol, const QImage& logo, const QString& caption,
                        const QFont& captionFont) {
    using namespace qrpicture;

    QImage picture(Width, Height, QImage::Format_RGB32);
    picture.setDotsPerMeterX(DotsPerMetre);
    picture.setDotsPerMeterY(DotsPerMetre);
    picture.fill(Qt::white);

    QPainter painter(&picture);

    // The 3-pixel pen is centred on the box's edge pixels: along the straight edges the outline
    // covers the columns 9 to 11 and 289 to 291 and the rows 9 to 11 and 439 to 441.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(FrameColour, FramePenWidth));
    painter.setBrush(Qt::NoBrush);
    const QRectF frame = QRectF(FrameBox).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corner radius is half of FrameCorner, in pixels because of AbsoluteSize rather than as a
    // percentage of the box.
    painter.drawRoundedRect(frame, FrameCorner / 2.0, FrameCorner / 2.0, Qt::AbsoluteSize);
    // Antialiasing is switched off again so the logo and the module squares keep hard pixel edges.
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (!logo.isNull()) // pixel for pixel, whatever device pixel ratio the logo carries
        painter.drawImage(QRect(LogoPosition(logo.width()), logo.size()), logo);

    if (!symbol.IsNull()) {
        // A 33-module symbol gets scale 7, so it is 231 pixels wide, and SymbolPosition centres
        // that width.
        const int scale = QrScale(symbol.Modules);
        const QPoint origin = SymbolPosition(symbol.Modules * scale);
        for (int y = 0; y < symbol.Modules; ++y) {
            for (int x = 0; x < symbol.Modules; ++x) {
                if (symbol.IsDark(x, y))
                    painter.fillRect(origin.x() + x * scale, origin.y() + y * scale, scale, scale, Qt::black);
            }
        }
    }

    QFont font = captionFont;
    font.setPointSize(CaptionPointSize); // 11 points at the picture's 96 dots per inch
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // A long place without spaces still wraps, breaking anywhere once no word boundary fits the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Caption lines that do not fit are cut off at the box's edge rather than drawn below it.
    painter.setClipRect(CaptionBox);
    painter.drawText(QRectF(CaptionBox), caption, option);
    // Ending the painter finishes all drawing before the image is returned.
    painter.end();
    return picture;
}

QByteArray QrPictureBmp(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An encoder failure returns empty bytes, which SaveQrPicture reports as an error text.
    if (!picture.save(&buffer, "BMP"))
        return {};
    return bytes;
}

FileSaveResult SaveQrPicture(const QImage& picture, const QString& filePath) {
    const QString what = QStringLiteral("QR picture");
    const QByteArray bmp = QrPictureBmp(picture);
    if (bmp.isEmpty())
        return {filePath,
                FileSaveErrorText(what, filePath, QStringLiteral("the picture could not be encoded"))};
    return SaveWholeFile(filePath, bmp, what);
}

QrExportOutcome ExportQrPicture(const QrExportInput& input, const QImage& logo, const QFont& captionFont) {
    QrExportOutcome outcome;
    // For an invalid file the outcome comes back with no message, path or error text set.
    if (!input.FileValid)
        return outcome;

    const QrPlace place = FindQrPlace(input.FilePath, input.MappedFolderPath, input.FileName);
    if (!place.IsInside()) {
        outcome.Message = place.Message;
        return outcome;
    }

    // The path is set before encoding, so both later error texts can name the file.
    outcome.FilePath = QrPictureFilePath(input.FilePath, input.BaseName);
    const QrSymbol symbol = EncodeQrSymbol(place.QrText);
    if (symbol.IsNull()) {
        outcome.ErrorText = FileSaveErrorText(QStringLiteral("QR picture"), outcome.FilePath,
                                              QStringLiteral("no QR code could be made of the file's place"));
        return outcome;
    }

    const QImage picture =
        ComposeQrPicture(symbol, logo, QString::fromUtf8(place.RelativePlace), captionFont);
    const FileSaveResult saved = SaveQrPicture(picture, outcome.FilePath);
    if (!saved.Ok()) {
        outcome.ErrorText = saved.ErrorText;
        return outcome;
    }
    // The success message names only the picture's file, not its folder.
    outcome.Message = QrSavedMessage(input.BaseName);
    return outcome;
}

} // namespace korva
