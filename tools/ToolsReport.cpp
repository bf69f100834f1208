/*
 * Builds the plain-text tools report and writes it to the application data folder.
 * ToolsReportInputFrom snapshots the link's decoded status and the tool names under the data lock.
 * ToolsReportText lays that input out line by line with fixed columns and centred titles.
 * MakeToolsReport saves the text whole and opens it only on success. Text building and saving read
 * only the copied input, not the link.
 */
#include "tools/ToolsReport.h"

#include "app/core/AppDataFolder.h"
#include "link/LinkStatus.h"
#include "tools/ReportDate.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace korva {
namespace {

const QByteArray Rule = QByteArray(76, '-');
const QByteArray OneSpace = " ";
const QByteArray UnnamedTitle = QByteArray(31, ' ') + "TOOLS DATA";
const QByteArray Headings = "TOOL NO.     TOOL NAME";
// Widths match the headings: 8 "=" under "TOOL NO.", 5 spaces, then 30 under the name, which
// starts at column 14.
const QByteArray Underline = QByteArray(8, '=') + QByteArray(5, ' ') + QByteArray(30, '=');
const QByteArray Footer = QByteArray(25, ' ') + "-- MAKE WITH KORVA --";

// Spaces between a tool number and its name, so that every name starts at column 14.
int GapAfterToolNumber(int toolNumber) {
    // Every number plus its gap fills 13 columns: tool 7 is 3 + 1 + 9, tool 42 is 3 + 2 + 8, tool
    // 100 and above 3 + 3 + 7.
    if (toolNumber < 10)
        return 9;
    if (toolNumber < 100)
        return 8;
    return 7;
}

} // namespace

ToolsReportInput ToolsReportInputFrom(const LinkShared& link, QByteArrayView machineNameUtf8,
                                      const QDateTime& localTime) {
    const DecodedStatus decoded = link.DecodedSnapshot();
    ToolsReportInput input;
    input.IsK8 = decoded.IsK8;
    input.SerialNumber = decoded.SerialNumber;
    input.MachineName = machineNameUtf8.toByteArray();
    // The atomic count is clamped to 0 .. MaxToolNumber before it becomes the loop's upper index
    // into the table.
    const int toolCount = std::clamp<int>(link.LinkStatus.ToolCount.load(), 0, MaxToolNumber);
    input.ToolNames.reserve(toolCount);
    {
        // Copies of the bytes, not shared copies of the receiver's texts, so that no text's
        // reference count is shared between the two threads.
        std::lock_guard lock(link.DataLock());
        const ToolTable& tools = link.Tools();
        for (int n = 1; n <= toolCount; ++n) {
            // The table is indexed by tool number from 1; slot 0 is not read.
            const QByteArray& name = tools[static_cast<std::size_t>(n)];
            input.ToolNames.append(QByteArray(name.constData(), name.size()));
        }
    }
    input.DateText = ReportDateText(localTime);
    return input;
}

QByteArray CentredReportLine(QByteArrayView text) {
    const double half = (69.0 - static_cast<double>(text.size())) / 2.0;
    const double c = std::nearbyint(half); // halves to the even neighbour
    // For 70 bytes, half is -0.5, which rounds to -0.0; that compares as not below zero, so the
    // text still gets 2 spaces.
    const qsizetype spaces = c >= 0 ? static_cast<qsizetype>(c) + 2 : 1;
    return QByteArray(spaces, ' ') + text.toByteArray();
}

QString ToolsReportSavedText(const QString& filePath) {
    return QStringLiteral("Tools report saved to ") + QDir::toNativeSeparators(filePath);
}

QByteArray ToolsReportText(const ToolsReportInput& input) {
    const QByteArray generation = input.IsK8 ? "K8-" : "K7-";

    QByteArray report;
    const auto line = [&report](QByteArrayView bytes) {
        report += bytes;
        report += '\n';
    };

    line(Rule);
    if (input.MachineName.isEmpty())
        line(UnnamedTitle);
    else
        line(CentredReportLine(QByteArray("Tools Data for Machine: ") + input.MachineName));
    line(CentredReportLine(QByteArray("KORVA Serial No: ") + generation +
                           QByteArray::number(input.SerialNumber)));
    line(CentredReportLine(QByteArray("Created on: ") + input.DateText));
    line(Rule);
    line(OneSpace);
    line(Headings);
    line(Underline);
    for (qsizetype i = 0; i < input.ToolNames.size(); ++i) {
        const QByteArray& name = input.ToolNames.at(i);
        // Numbering comes from the list index, so skipping an unnamed tool leaves later tools with
        // their own numbers.
        if (name.isEmpty())
            continue;
        const int toolNumber = static_cast<int>(i) + 1;
        line(QByteArray(3, ' ') + QByteArray::number(toolNumber) +
             QByteArray(GapAfterToolNumber(toolNumber), ' ') + name);
    }
    line(OneSpace);
    line(OneSpace);
    line(Footer);
    return report;
}

FileSaveResult MakeToolsReport(const QString& appDataFolder, const ToolsReportInput& input,
                               const DocumentOpener& openDocument) {
    const QString path =
        ToolsReportFilePath(appDataFolder, input.IsK8, input.SerialNumber, input.MachineName);
    FileSaveResult result = SaveWholeFile(path, ToolsReportText(input), QStringLiteral("tools report"));
    // An empty opener is allowed; the report is then only written.
    if (result.Ok() && openDocument)
        openDocument(path);
    return result;
}

} // namespace korva
