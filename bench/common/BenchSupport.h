#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace korva::bench {

// One line on standard output, flushed at once.
void Print(const QString& line);

// A number with a fixed count of decimals, independent of the user's locale.
QString Fixed(double value, int decimals);

double Median(std::vector<double> values);

// Bytes from a seeded generator, the same for the same seed.
QByteArray RandomPayload(qsizetype size, quint32 seed);

} // namespace korva::bench
