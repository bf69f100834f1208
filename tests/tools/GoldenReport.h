#pragma once

#include <QByteArray>
#include <QFile>

// The golden tools report: a K8 controller with serial number 7000, 118 tools and the machine name
// Router, made on 09 Dec 2025 at 20:05:03. The file lies in KORVA_TOOLS_GOLDEN_DIR.
namespace korva::test {

// The tool names of the golden report: a repeating set (with non-ASCII names and one never fetched,
// "-") and a 30-byte name for tool 118.
inline QByteArray GoldenToolName(int n) {
    static const QByteArray kinds[] = {"6mm Flat End Mill",
                                       "3mm Ball Nose",
                                       "V-Bit 90\xC2\xB0",
                                       "Drill 4.2 mm",
                                       "Fr\xC3\xA4ser 8 mm Schrupp",
                                       "-",
                                       "Chamfer 45 deg",
                                       "Face Mill 50mm"};
    if (n == 118)
        return "Engraving Cutter 0.2mm 30 deg.";
    return kinds[(n - 1) % 8];
}

inline QByteArray GoldenReportBytes() {
    QFile file(QStringLiteral(KORVA_TOOLS_GOLDEN_DIR "/tools_report_k8_118.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace korva::test
