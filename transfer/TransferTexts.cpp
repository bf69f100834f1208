/*
 * Builds the texts the transfer shows to the user, as pure functions of numbers and names.
 * TransferEndMessage picks between a failure's TransferOutcomeMessage, IncompleteFileText and
 * NotSentText, and EstimateText works out a remaining time that RemainingTimeText words through
 * WholePart.
 */
#include "transfer/TransferTexts.h"

#include "link/LinkStatus.h"

#include <algorithm>
#include <cmath>

namespace korva {
namespace {

// Whole part of a non-negative time, bounded so that it always fits the integer.
std::int64_t WholePart(double seconds) {
    // Zero, negative and NaN seconds all give 0, since every comparison with NaN is false.
    if (!(seconds > 0)) // also NaN
        return 0;
    // The cap keeps the cast defined: 1e20 seconds becomes 1e15, which fits the 64-bit integer.
    return static_cast<std::int64_t>(std::trunc(std::min(seconds, 1e15)));
}

} // namespace

QString Quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString FileSizeText(std::int64_t bytes) {
    // Integer division drops the fraction: 1023 bytes reads "0 KB" and 2047 bytes reads "1 KB".
    return QStringLiteral("File size: ") + QString::number(bytes / 1024) + QStringLiteral(" KB");
}

QString StopQuestionText(const QString& fileName, std::int32_t percent) {
    return fileName + QStringLiteral(" is being sent (") + QString::number(percent) +
           QStringLiteral(" %). Stop sending?");
}

QString IncompleteFileText(const QString& fileName, std::int64_t sentBytes, std::int64_t fileBytes) {
    const QString prefix = fileName + QStringLiteral(" on the machine is incomplete: ");
    // KB as everywhere in the program: 1024 bytes, the fraction dropped.
    const std::int64_t sentKb = sentBytes / 1024;
    const std::int64_t fileKb = fileBytes / 1024;
    // With 600 of 900 bytes both round down to 0 KB, so bytes are shown; 160000 of 1003520 bytes
    // reads "156 KB of 980 KB".
    if (sentKb == fileKb)
        return prefix + QString::number(sentBytes) + QStringLiteral(" bytes of ") + QString::number(fileBytes) +
               QStringLiteral(" bytes");
    return prefix + QString::number(sentKb) + QStringLiteral(" KB of ") + QString::number(fileKb) +
           QStringLiteral(" KB");
}

QString NotSentText(const QString& fileName) {
    return fileName + QStringLiteral(" was not sent: sending was stopped");
}

QString TransferEndMessage(const TransferEnd& end) {
    const QString fileName = QString::fromUtf8(end.fileName);
    switch (end.kind) {
    case TransferEnd::Kind::Sent:
        return {};
    case TransferEnd::Kind::Failed: {
        // A failure after the controller had taken some of the file leaves it cut short under its
        // real name on the drive, as a stop does, and the machinist may run it. When every byte was
        // taken (the file changed on the disk at the very end) the failure's own text says it.
        QString message = TransferOutcomeMessage(end.result, fileName);
        // An empty message (result 0 or an unknown code) stays empty, and when every byte was
        // acknowledged nothing is added.
        if (!message.isEmpty() && end.sentBytes > 0 && end.sentBytes < end.fileBytes)
            message += QLatin1Char('\n') + IncompleteFileText(fileName, end.sentBytes, end.fileBytes);
        return message;
    }
    case TransferEnd::Kind::Stopped:
        // cutShort decides whether the drive may hold part of the file.
        return end.cutShort ? IncompleteFileText(fileName, end.sentBytes, end.fileBytes) : NotSentText(fileName);
    }
    // Reached only for a kind value outside the listed ones.
    return {};
}

QString EstimateText(double elapsedSeconds, std::int32_t sentBytes, std::int32_t totalBytes) {
    // Zero, negative or NaN elapsed time.
    if (!(elapsedSeconds > 0))
        return QStringLiteral("Starting...");
    const double rate = static_cast<double>(sentBytes) / elapsedSeconds;
    // The rate is 0 until the first chunk is acknowledged.
    if (!(rate > 0))
        return QStringLiteral("Calculating...");
    // The subtraction is done in 64 bits; 250000 of 1000000 bytes in 10 s gives 25000 bytes/s, so
    // 30 s remain.
    const double remaining = static_cast<double>(totalBytes - static_cast<std::int64_t>(sentBytes)) / rate;
    return RemainingTimeText(remaining);
}

QString RemainingTimeText(double remainingSeconds) {
    // 90 s gives 1 min; 59.9 s gives 0 min and falls through to "59 sec".
    const std::int64_t minutes = WholePart(remainingSeconds / 60.0);
    if (minutes >= 1)
        return QStringLiteral("Estimated transfer time ") + QString::number(minutes) + QStringLiteral(" min");
    return QStringLiteral("Estimated transfer time ") + QString::number(WholePart(remainingSeconds) % 60) +
           QStringLiteral(" sec");
}

QString FileSentText(std::int32_t secondsSinceSent) {
    const std::int32_t s = secondsSinceSent;
    // 3725 s splits into h = 1, m = 2, sec = 5, and reads "File sent 1 hour, 2 minutes ago":
    // seconds are dropped once hours show.
    const std::int32_t h = s / 3600;
    const std::int32_t m = (s - 3600 * h) / 60;
    const std::int32_t sec = s - 3600 * h - 60 * m;
    const QString prefix = QStringLiteral("File sent ");
    if (h == 0) {
        if (m == 0)
            return prefix + QString::number(sec) + QStringLiteral(" seconds ago");
        return prefix + QString::number(m) +
               (m == 1 ? QStringLiteral(" minute, ") : QStringLiteral(" minutes, ")) + QString::number(sec) +
               QStringLiteral(" seconds ago");
    }
    return prefix + QString::number(h) + (h == 1 ? QStringLiteral(" hour, ") : QStringLiteral(" hours, ")) +
           QString::number(m) + (m == 1 ? QStringLiteral(" minute ago") : QStringLiteral(" minutes ago"));
}

QString TransferOutcomeMessage(int transferResult, const QString& fileName) {
    switch (transferResult) {
    case TransferNoResponse:
        return QStringLiteral("ERROR: No response from KORVA");
    case TransferNoUsbDrive:
        return QStringLiteral("No USB Flash drive connected\nto KORVA");
    case TransferStartFailed:
        return QStringLiteral("An error occurred while\ntransferring file");
    case TransferCanceledOnController:
        return QStringLiteral("File transfer canceled by\nuser on KORVA");
    case TransferWriteFailed:
        return QStringLiteral("Unable to write file to USB");
    case TransferFileUnreadable:
        return QStringLiteral("Unable to read ") + Quoted(fileName);
    case TransferFileChanged:
        return Quoted(fileName) + QStringLiteral(" changed while it was sent");
    case TransferFileTooLarge:
        return Quoted(fileName) + QStringLiteral(" is too large to send (2 GB or more)");
    case TransferNamesTooLong:
        return QStringLiteral("Folder and file name too long to send ") + Quoted(fileName);
    default:
        return {};
    }
}

} // namespace korva
