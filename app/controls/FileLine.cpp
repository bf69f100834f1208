/*
 * Creates the main window's file-name label in a fixed box and gives the views narrow setters for
 * its text, colour and height. ShowTwoLines applies them in the order show, colour, height, text.
 */
#include "app/controls/FileLine.h"

#include "app/controls/OptimalFillLabel.h"
#include "app/controls/WindowLook.h"
#include "look/Colours.h"
#include "look/TextSizes.h"

namespace korva {

FileLine::FileLine(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("FileLine"));
    lbl_NC_File_Name = MakeFillLabel(window, "lbl_NC_File_Name", colour::Accent, textsize::FileLineStart,
                                     QRect(Left, Top, Width, TwoLineHeight));
    // The fitted text size does not go below textsize::LegibleName.
    lbl_NC_File_Name->SetMinPixelSize(textsize::LegibleName);
}

void FileLine::ShowTwoLines(const QString& text, std::uint32_t rgb) {
    lbl_NC_File_Name->show();
    SetColour(rgb);
    SetHeight(TwoLineHeight);
    SetText(text);
}

void FileLine::Show() {
    lbl_NC_File_Name->show();
}

void FileLine::SetText(const QString& text) {
    lbl_NC_File_Name->setText(text);
}

void FileLine::SetColour(std::uint32_t rgb) {
    look::SetTextColour(lbl_NC_File_Name, rgb);
}

void FileLine::SetHeight(int pixels) {
    // Only the height changes; resize() keeps the position and the width.
    lbl_NC_File_Name->resize(lbl_NC_File_Name->width(), pixels);
}

} // namespace korva
