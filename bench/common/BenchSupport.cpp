/*
 * Shared helpers for the benches: printing a line to standard output with an immediate flush,
 * formatting numbers with fixed decimals, taking a median and making a seeded random payload.
 */
#include "bench/common/BenchSupport.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace korva::bench {

void Print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString Fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An odd count takes the middle value; an even count averages the two middle ones, so {1, 3,
    // 4, 9} gives (3 + 4) / 2 = 3.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QByteArray RandomPayload(qsizetype size, quint32 seed) {
    QByteArray payload(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : payload)
        c = static_cast<char>(random.bounded(256));
    return payload;
}

} // namespace korva::bench
