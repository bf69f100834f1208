#pragma once

#include <QString>
#include <cstdint>

namespace korva {

struct TransferEnd;

// A name in double quotes, as the messages quote a file or folder: "part.nc".
QString Quoted(const QString& name);

// "File size: " + whole KB (1024 bytes, fraction dropped) + " KB".
QString FileSizeText(std::int64_t bytes);

// The estimate line while a file is sent, from the seconds since the controller accepted the file,
// the bytes it has acknowledged and the file size: "Starting..." while no time has passed,
// "Calculating..." until the first chunk is acknowledged, then the remaining time.
QString EstimateText(double elapsedSeconds, std::int32_t sentBytes, std::int32_t totalBytes);

// "Estimated transfer time N min" from one whole minute on (never rounded up), otherwise
// "Estimated transfer time N sec" with the whole seconds.
QString RemainingTimeText(double remainingSeconds);

// The line that tells how long ago the last file was sent ("File sent 1 seconds ago",
// "File sent 2 minutes, 5 seconds ago", "File sent 1 hour, 1 minute ago", ...).
QString FileSentText(std::int32_t secondsSinceSent);

// The message shown for a failed transfer's TransferResult; the codes about the file itself name
// it. Empty for 0 and for unknown codes.
QString TransferOutcomeMessage(int transferResult, const QString& fileName);

// The question before a running transfer is stopped: "part.nc is being sent (15 %). Stop sending?",
// with the transfer's Percent (already rounded halves to even).
QString StopQuestionText(const QString& fileName, std::int32_t percent);

// What a stopped transfer leaves on the controller's drive: "part.nc on the machine is incomplete:
// 156 KB of 980 KB", the bytes the controller acknowledged and the file size. Sizes in KB as the
// size line writes them (FileSizeText: 1024 bytes, fraction dropped); when both would read the same
// number of KB (a file below 1 KB, or a stop within the last KB) they are given in bytes instead
// ("600 bytes of 900 bytes"), so that the text never reads as if the file were whole.
QString IncompleteFileText(const QString& fileName, std::int64_t sentBytes, std::int64_t fileBytes);

// A transfer stopped before its FileStart request left: "part.nc was not sent: sending was stopped".
QString NotSentText(const QString& fileName);

// What a transfer's end says: nothing for a file sent whole; the failure's message
// (TransferOutcomeMessage), followed on a line of its own by the incomplete-file text when the
// controller had acknowledged part of the file; for a stop the incomplete-file text when the
// controller's drive may hold the file cut short, otherwise the not-sent text.
QString TransferEndMessage(const TransferEnd& end);

} // namespace korva
