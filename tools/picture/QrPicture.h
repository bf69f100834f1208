#pragma once

#include "tools/QrPlace.h"
#include "tools/QrSymbol.h"
#include "tools/SavedFile.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

namespace korva {

// The QR picture saved beside a G-code file: a white 300 x 450 card with an orange rounded frame,
// the "MADE WITH KORVA" logo, the QR symbol and, below it, the file's place as text.
namespace qrpicture {

inline constexpr int Width = 300;
inline constexpr int Height = 450;
inline constexpr int DotsPerMetre = 3780; // 96 dots per inch, so the caption has the same size everywhere
inline const QColor FrameColour{0xF0, 0x7C, 0x00};
inline constexpr int FramePenWidth = 3;
inline constexpr int FrameCorner = 20;                         // the corner ellipse is 20 x 20
inline const QRect FrameBox{QPoint(10, 10), QPoint(290, 440)}; // the frame's outline runs along this box
inline constexpr int LogoTop = 25;
inline constexpr int SymbolTop = 70;
inline const QRect CaptionBox{30, 330, 240, 100}; // from (30, 330) to (270, 430)
inline constexpr int CaptionPointSize = 11;

// Top left of a picture of `logoWidth` pixels centred on the card: (trunc(150 - w / 2), 25).
QPoint LogoPosition(int logoWidth);
// Top left of a symbol `symbolWidth` pixels wide: ((300 - W) div 2, 70).
QPoint SymbolPosition(int symbolWidth);

} // namespace qrpicture

// The caption's font face: the desktop's sans-serif font. Its size is set by ComposeQrPicture.
QFont QrCaptionFont();

// Draws the card: white ground; the frame (pen #F07C00, 3 pixels, corners 20 x 20); `logo` at its
// own size with its top left at LogoPosition; the symbol, QrScale(modules) pixels per module,
// black on white, at SymbolPosition; the caption in CaptionBox, black, 11 points, left and top
// aligned, broken at word boundaries and, where one word is wider than the box, inside the word,
// and cut off at the box's bottom. The picture is 96 dots per inch.
QImage ComposeQrPicture(const QrSymbol& symbol, const QImage& logo, const QString& caption,
                        const QFont& captionFont = QrCaptionFont());

// The picture as a BMP file's bytes (24 bits per pixel, with its resolution).
QByteArray QrPictureBmp(const QImage& picture);

// Saves the picture as BMP to `filePath`, replacing an old file as a whole (SaveWholeFile).
FileSaveResult SaveQrPicture(const QImage& picture, const QString& filePath);

// What the QR icon's click works on: the chosen file and the mapped folder.
struct QrExportInput {
    bool FileValid = false;      // a file has been chosen and accepted
    QByteArray FilePath;         // its full path's bytes, up to the first zero byte
    QString FileName;            // its name without folders
    QString BaseName;            // the name without its extension
    QByteArray MappedFolderPath; // the mapped folder's path's bytes, up to the first zero byte
};

// What the click leads to. Nothing to show when no file is chosen; the message window's text for a
// file outside the mapped folder, a place too long for the QR text, or a saved picture; an error
// text (for the general error handler) naming the picture's file when it could not be made or saved.
struct QrExportOutcome {
    QString Message;   // for the message window; empty: no message
    QString ErrorText; // for the error box; empty: no error
    QString FilePath;  // the picture's file, when it came to writing one
};

// The whole click: finds the place, makes the picture with `logo` and saves it beside the file.
QrExportOutcome ExportQrPicture(const QrExportInput& input, const QImage& logo,
                                const QFont& captionFont = QrCaptionFont());

} // namespace korva
