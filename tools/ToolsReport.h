#pragma once

#include "tools/SavedFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace korva {

class LinkShared;

// What the tools report is made from, taken at the moment the user asks for it.
struct ToolsReportInput {
    bool IsK8 = false;
    std::int32_t SerialNumber = 0;
    QByteArray MachineName;      // the machine name's bytes as stored (UTF-8, at most 30 bytes)
    QList<QByteArray> ToolNames; // the names of tools 1 to the tool count: index 0 holds tool 1
    QByteArray DateText;         // ReportDateText() of the local time
};

// The report's inputs from the link's shared record: generation and serial number, and the names
// of tools 1 to ToolCount, each read whole under the data lock (during a fetch each tool gives
// either its old or its new name). The date text is made from `localTime`.
ToolsReportInput ToolsReportInputFrom(const LinkShared& link, QByteArrayView machineNameUtf8,
                                      const QDateTime& localTime);

// A centred title line, without its line feed: with L the text's length in bytes and c = (69 - L) / 2
// rounded half to even, c + 2 spaces and the text when c is 0 or more, else one space and the text
// (a 24-byte text gets 24 spaces, 40 bytes 16, 69 or 70 bytes 2, 71 bytes or more 1).
QByteArray CentredReportLine(QByteArrayView text);

// The report's bytes: a 76-hyphen rule; the machine line ("Tools Data for Machine: <name>" centred,
// or 31 spaces and "TOOLS DATA" without a name); the serial number and "Created on:" lines,
// centred; the rule again; a one-space line; the column headings; one line per tool whose name is
// not empty (three spaces, the number, a gap that puts the name at column 14, the name); two
// one-space lines; the footer. Every line ends with a line feed; texts are copied as their bytes,
// with no byte-order mark and no character-set conversion.
QByteArray ToolsReportText(const ToolsReportInput& input);

// What the message window says when no application opened the written report:
// "Tools report saved to <path>", the path as the system writes it.
QString ToolsReportSavedText(const QString& filePath);

// The desktop's "open this document with its default application"; the windows supply it.
using DocumentOpener = std::function<void(const QString& filePath)>;

// Writes the report to its file in `appDataFolder` (ToolsReportFilePath), replacing an old one as
// a whole (SaveWholeFile), and asks `openDocument` to open it only when it was written completely.
// A report that cannot be written gives a result with an error text naming the file, and no open
// request.
FileSaveResult MakeToolsReport(const QString& appDataFolder, const ToolsReportInput& input,
                               const DocumentOpener& openDocument);

} // namespace korva
