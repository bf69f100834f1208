#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace korva::test {

// `size` bytes of every value, the same for the same seed.
inline QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

} // namespace korva::test
