#pragma once

#include "look/Colours.h"

#include <QColor>

// The colours of the program's dark theme for every picture that is drawn in code: the program's
// colours (look/Colours.h) and the shades the artwork derives from them. The SVG sources under
// assets/art use the same values.
namespace korva::assets::palette {

inline QColor FromRgb(std::uint32_t rgb) {
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

// Colours the windows and labels use as well.
inline const QColor kWindow = FromRgb(colour::WindowBackground);
inline const QColor kTitleStrip = FromRgb(colour::TitleStrip);
inline const QColor kEditBox = FromRgb(colour::EditBackground);
inline const QColor kEditText = FromRgb(colour::EditText);
inline const QColor kText = FromRgb(colour::Text);
inline const QColor kAccent = FromRgb(colour::Accent);
inline const QColor kGreen = FromRgb(colour::Green);
inline const QColor kRed = FromRgb(colour::Red);
inline const QColor kWhite = FromRgb(colour::White);

// Shades derived from them for the artwork.
inline const QColor kInk{0x0E, 0x22, 0x29};          // dark text on accent surfaces
inline const QColor kPanel{0x1F, 0x32, 0x3C};        // raised panels
inline const QColor kPanelEdge{0x2A, 0x46, 0x53};    // panel outlines
inline const QColor kFrameEdge{0x35, 0x59, 0x6A};    // edit-box frames
inline const QColor kAccentDeep{0x2B, 0xA3, 0xC0};   // shaded accent
inline const QColor kAccentBright{0xA6, 0xF1, 0xFF}; // lit accent
inline const QColor kRingTrack{0x22, 0x38, 0x42};    // unfilled part of the progress ring
inline const QColor kStripLit{0x2A, 0x68, 0x78};     // chrome buttons at rest on the title strip

} // namespace korva::assets::palette
