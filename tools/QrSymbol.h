#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace korva {

// A QR code symbol as a square of modules, without a quiet zone.
struct QrSymbol {
    int Modules = 0;                // modules along each side; 0 when no symbol could be made
    std::vector<std::uint8_t> Dark; // Modules x Modules, row by row: 1 for a dark module

    bool IsNull() const { return Modules == 0; }
    bool IsDark(int x, int y) const { return Dark[static_cast<std::size_t>(y * Modules + x)] != 0; }
};

// The symbol of `text` at error-correction level H, in the smallest version that holds it
// (libqrencode chooses the version and the encoding modes). A null symbol when the text cannot be
// encoded (it is too long for any version, or it holds a zero byte).
QrSymbol EncodeQrSymbol(QByteArrayView text);

// The widest symbol that still fits the picture.
inline constexpr int MaxQrSymbolWidth = 260;

// Pixels per module: the largest scale at which the symbol is at most 260 pixels wide (a 25-module
// symbol gets 10, a 37-module one 7); at least 1.
int QrScale(int modules);

} // namespace korva
