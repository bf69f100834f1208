#include "tools/SavedFile.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korva {

QString FileSaveErrorText(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write the %1 \"%2\": %3").arg(what, path, reason);
}

FileSaveResult SaveWholeFile(const QString& path, QByteArrayView bytes, const QString& what) {
    FileSaveResult result{path, {}};
    const auto fail = [&](const QString& reason) {
        result.ErrorText = FileSaveErrorText(what, path, reason);
        return result;
    };

    // Unbuffered and written in a loop: a buffered QSaveFile can miss a write that fails while its
    // buffer is flushed on commit and put a cut-off file in place. Commit does not report a failed
    // sync either, so the data is synced here first.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            return fail(file.errorString());
        written += count;
    }
    if (::fsync(file.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit())
        return fail(file.errorString());
    return result;
}

} // namespace korva
