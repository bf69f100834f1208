#pragma once

#include <QRect>
#include <Qt>
#include <cstdint>

class QLabel;
class QLineEdit;
class QWidget;

// Applies the program's looks (look/Colours.h, look/TextSizes.h) to controls. Colours are 0xRRGGBB.
namespace korva::look {

// The text size of a control in pixels (window points), in the default user-interface font.
void SetPixelFont(QWidget* widget, int pixelSize);

// The text colour of a label, edit box or other control.
void SetTextColour(QWidget* widget, std::uint32_t rgb);

// Fills the control's (or window's) background with the colour.
void SetBackgroundColour(QWidget* widget, std::uint32_t rgb);

// A borderless edit box: background #131E24, text #CBB5B6, the given text size.
void StyleEditBox(QLineEdit* edit, int pixelSize);

// A label's look: text colour and size; transparent background.
void StyleLabel(QLabel* label, std::uint32_t rgb, int pixelSize);

// Makes a plain-text label in the window in that look (object name `name`), aligned and placed.
QLabel* MakeLabel(QWidget* window, const char* name, std::uint32_t rgb, int pixelSize,
                  Qt::Alignment alignment, QRect place);

} // namespace korva::look
