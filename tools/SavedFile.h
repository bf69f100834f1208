#pragma once

#include <QByteArrayView>
#include <QString>

namespace korva {

// Outcome of writing one of the files the user asks for (the tools report, the QR picture).
struct FileSaveResult {
    QString FilePath;  // the file that was to be written
    QString ErrorText; // empty when the file was written whole; otherwise a text naming the file

    bool Ok() const { return ErrorText.isEmpty(); }
};

// The error text for a file that could not be written: Cannot write the <what> "<path>": <reason>
QString FileSaveErrorText(const QString& what, const QString& path, const QString& reason);

// Writes `bytes` as the whole new content of the file `path`, replacing an old file of that name.
// The bytes go to a temporary file beside it, which is synced and then renamed over the old file:
// either the complete new file is in place afterwards, or the old one (or none) and an error text
// that names `what` ("tools report") and the path. An unfinished temporary file is removed.
FileSaveResult SaveWholeFile(const QString& path, QByteArrayView bytes, const QString& what);

} // namespace korva
