/*
 * Palette and font helpers for Qt widgets. Each helper reads the widget's current palette or font,
 * changes only the roles it names and writes the result back, so roles set earlier survive.
 * StyleEditBox() and StyleLabel() are built from the three base helpers, and MakeLabel() creates a
 * label and styles it in one call.
 */
#include "app/controls/WindowLook.h"

#include "assets/Palette.h"
#include "look/Colours.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace korva::look {

using assets::palette::FromRgb;

void SetPixelFont(QWidget* widget, int pixelSize) {
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

void SetTextColour(QWidget* widget, std::uint32_t rgb) {
    QPalette palette = widget->palette();
    const QColor c = FromRgb(rgb);
    // All three text roles are set because different widget kinds draw their text with different
    // roles: labels WindowText, edit boxes Text, buttons ButtonText.
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
    widget->setPalette(palette);
}

void SetBackgroundColour(QWidget* widget, std::uint32_t rgb) {
    QPalette palette = widget->palette();
    const QColor c = FromRgb(rgb);
    palette.setColor(QPalette::Window, c);
    palette.setColor(QPalette::Base, c);
    widget->setPalette(palette);
    // Without auto-fill, the Window colour is not painted behind the widget.
    widget->setAutoFillBackground(true);
}

void StyleEditBox(QLineEdit* edit, int pixelSize) {
    edit->setFrame(false);
    SetBackgroundColour(edit, colour::EditBackground);
    SetTextColour(edit, colour::EditText);
    // The palette is read again after the two calls above, or writing it back would undo their
    // colours.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Highlight, FromRgb(colour::Accent));
    // Selected text is drawn in the edit background colour on the accent colour.
    palette.setColor(QPalette::HighlightedText, FromRgb(colour::EditBackground));
    edit->setPalette(palette);
    edit->setTextMargins(0, 0, 0, 0);
    SetPixelFont(edit, pixelSize);
}

void StyleLabel(QLabel* label, std::uint32_t rgb, int pixelSize) {
    SetTextColour(label, rgb);
    SetPixelFont(label, pixelSize);
    // The label stays see-through, unlike a widget passed to SetBackgroundColour().
    label->setAutoFillBackground(false);
    label->setMargin(0);
    label->setIndent(0);
}

QLabel* MakeLabel(QWidget* window, const char* name, std::uint32_t rgb, int pixelSize,
                  Qt::Alignment alignment, QRect place) {
    auto* label = new QLabel(window);
    label->setObjectName(QLatin1String(name));
    StyleLabel(label, rgb, pixelSize);
    label->setAlignment(alignment);
    // Plain text, so a name containing markup-like characters is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

} // namespace korva::look
