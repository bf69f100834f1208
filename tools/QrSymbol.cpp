/*
 * Wraps libqrencode. The text is copied into a zero-terminated array and encoded in 8-bit mode at
 * level H. The library's byte grid is reduced to one dark flag per module, and QrScale picks the
 * drawing size.
 */
#include "tools/QrSymbol.h"

#include <QByteArray>
#include <memory>
#include <qrencode.h>

namespace korva {

QrSymbol EncodeQrSymbol(QByteArrayView text) {
    // The encoder stops at a zero byte and would silently encode a shorter text, so such text gets
    // a null symbol instead.
    if (text.contains('\0'))
        return {};
    const QByteArray terminated = text.toByteArray(); // the encoder reads up to the zero byte
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(terminated.constData(), 0, QR_ECLEVEL_H, QR_MODE_8, 1), &QRcode_free);
    if (!code || code->width <= 0)
        return {};

    QrSymbol symbol;
    symbol.Modules = code->width;
    const std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    symbol.Dark.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        symbol.Dark[i] = code->data[i] & 1; // bit 0 of each byte: dark module
    return symbol;
}

int QrScale(int modules) {
    if (modules <= 0 || modules > MaxQrSymbolWidth)
        return 1;
    // Integer division rounds down: 33 modules give 260 / 33 = 7, a 231-pixel symbol.
    return MaxQrSymbolWidth / modules;
}

} // namespace korva
