#include "app/core/SettingsRecord.h"

#include "app/core/SettingsError.h"
#include "app/core/Version.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace korva {

namespace {

// How many leading bytes of a UTF-8 text fit into maxBytes without cutting a character in two.
qsizetype Utf8PrefixLength(QByteArrayView text, qsizetype maxBytes) {
    if (text.size() <= maxBytes)
        return text.size();
    auto isContinuation = [&](qsizetype i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // The byte just past the cut continues a character: drop that character's bytes before the cut.
    // A UTF-8 character has at most three continuation bytes; longer runs are not UTF-8, cut plainly.
    qsizetype cut = maxBytes;
    while (cut > 0 && maxBytes - cut < 3 && isContinuation(cut))
        --cut;
    return isContinuation(cut) ? maxBytes : cut;
}

QString ReadErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read the settings file %1: %2").arg(path, reason);
}

QString WriteErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write the settings file %1: %2").arg(path, reason);
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

const QString NotRegularFileText = QStringLiteral("Not a regular file");

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens path without ever blocking (a named pipe with no writer would block a plain open for
// good) and checks that it is a regular file. Returns the descriptor, or -1 with `reason` set.
int OpenRegularFile(const QString& path, int flags, QString& reason) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemErrorText(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? SystemErrorText(EISDIR) : NotRegularFileText;
        ::close(fd);
        return -1;
    }
    // The descriptor is used for plain blocking reads and writes of a regular file from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Whether something other than a regular file (a folder, a pipe, a device) is at path.
bool IsSomethingElse(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace

void SettingsText::AssignUtf8(QByteArrayView utf8) {
    const qsizetype size = Utf8PrefixLength(utf8, Capacity);
    Length = static_cast<std::uint8_t>(size);
    std::copy_n(utf8.data(), size, Bytes.data());
}

QByteArray SettingsPath::Utf8() const {
    return QByteArray(Bytes.data(), static_cast<qsizetype>(qstrnlen(Bytes.data(), Capacity)));
}

void SettingsPath::AssignUtf8(QByteArrayView utf8) {
    const qsizetype size = Utf8PrefixLength(utf8, Capacity);
    std::copy_n(utf8.data(), size, Bytes.data());
    std::fill(Bytes.begin() + size, Bytes.end(), '\0');
}

SettingsRecord DefaultSettingsRecord(QSize primaryMonitorSize) {
    SettingsRecord record{};
    record.WindowLeft = primaryMonitorSize.width() / 2 - DefaultWindowWidth / 2;
    record.WindowTop = primaryMonitorSize.height() / 2 - DefaultWindowHeight / 2;
    return record;
}

std::uint32_t SettingsChecksum(const SettingsRecord& record) {
    SettingsRecord copy = record;
    copy.Checksum = 0;
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(&copy), static_cast<uInt>(SettingsRecord::FileSize)));
}

QByteArray SettingsRecordBytes(const SettingsRecord& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), SettingsRecord::FileSize);
}

SettingsRecord SettingsRecordFromBytes(QByteArrayView bytes) {
    SettingsRecord record{};
    std::memcpy(&record, bytes.data(), static_cast<size_t>(std::min<qsizetype>(bytes.size(), SettingsRecord::FileSize)));
    return record;
}

SettingsStore::SettingsStore(QString appDataFolder) : folder_(std::move(appDataFolder)) {}

void SettingsStore::LoadSettings(QSize primaryMonitorSize) {
    const QString path = FilePath();
    if (!QFileInfo::exists(path)) {
        ResetSettings(primaryMonitorSize);
        loadStatus_ = SettingsLoadStatus::NotFound;
    } else {
        loadStatus_ = SettingsLoadStatus::Unverified;
    }

    QByteArray bytes(SettingsRecord::FileSize, Qt::Uninitialized);
    qsizetype filled = 0;
    {
        QString reason;
        Descriptor file{OpenRegularFile(path, O_RDONLY, reason)};
        if (file.fd < 0)
            throw SettingsError(ReadErrorText(path, reason));
        while (filled < bytes.size()) {
            const ssize_t count = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw SettingsError(ReadErrorText(path, SystemErrorText(errno)));
            if (count == 0)
                break;
            filled += count;
        }
    }
    bytes.truncate(filled);

    // A short file cannot hold a valid record: it is handled like a damaged one.
    if (bytes.size() < SettingsRecord::FileSize) {
        loadStatus_ = SettingsLoadStatus::Corrupted;
        ResetSettings(primaryMonitorSize);
        return;
    }

    SettingsRecord loaded = SettingsRecordFromBytes(bytes);
    const std::uint32_t stored = loaded.Checksum;
    loaded.Checksum = SettingsChecksum(loaded);
    if (loaded.Checksum != stored) {
        loadStatus_ = SettingsLoadStatus::Corrupted;
        ResetSettings(primaryMonitorSize);
        return;
    }

    record_ = loaded;
    if (loadStatus_ == SettingsLoadStatus::Unverified)
        loadStatus_ = SettingsLoadStatus::Verified;
}

void SettingsStore::SaveSettings() {
    record_.Checksum = SettingsChecksum(record_);
    const QByteArray bytes = SettingsRecordBytes(record_);
    const QString path = FilePath();

    // Only a regular file is ever replaced or written: a folder, a pipe or a device in its place
    // fails the save like any file that cannot be written.
    if (IsSomethingElse(path))
        FailSave(WriteErrorText(path, NotRegularFileText));

    // The new record goes to a temporary file beside the old one, which it replaces only once it
    // is complete and on disk: a crash, a kill or a full disk leaves the old file or the new one.
    // An unfinished temporary file is removed when `file` goes out of scope, also when a failure
    // below leaves this function.
    //
    // The file is unbuffered and written in a loop, because a buffered QSaveFile does not notice
    // a write that fails while the buffer is flushed on commit and would put a cut-off file in
    // place; a partial write reports no error until the next write is tried. Commit does not
    // report a failed sync either, so the data is synced here first.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    const bool opened = openTemporary_ ? openTemporary_(file) : file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!opened) {
        // No temporary file can be made beside the settings file (a folder the user may not write
        // into, such as a program run from a disk image copied without its folder rights). An
        // existing settings file that may be written is then written in place.
        const QString temporaryFileError = file.errorString();
        if (QFileInfo::exists(path)) {
            WriteInPlace(bytes, temporaryFileError);
            lastSaveFailed_ = false;
            return;
        }
        FailSave(FolderRefusedText(temporaryFileError));
    }
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            FailSave(WriteErrorText(path, file.errorString()));
        written += count;
    }
    if (::fsync(file.handle()) != 0)
        FailSave(WriteErrorText(path, SystemErrorText(errno)));
    if (!file.commit())
        FailSave(WriteErrorText(path, file.errorString()));
    lastSaveFailed_ = false;
}

void SettingsStore::WriteInPlace(const QByteArray& bytes, const QString& temporaryFileError) {
    const QString path = FilePath();
    QString reason;
    Descriptor file{OpenRegularFile(path, O_WRONLY, reason)};
    if (file.fd < 0)
        FailSave(FolderRefusedText(temporaryFileError));
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::pwrite(file.fd, bytes.constData() + written, size_t(bytes.size() - written), written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            FailSave(WriteErrorText(path, SystemErrorText(count < 0 ? errno : ENOSPC)));
        written += count;
    }
    // A longer file keeps only the record.
    if (::ftruncate(file.fd, bytes.size()) != 0 || ::fsync(file.fd) != 0)
        FailSave(WriteErrorText(path, SystemErrorText(errno)));
}

QString SettingsStore::FolderRefusedText(const QString& reason) const {
    QString text = WriteErrorText(FilePath(), reason);
    // A portable copy unpacked where the user may not write (into /opt by root, say).
    if (folderIsTheCopys_)
        text += QStringLiteral("\nThis copy keeps its settings in its own folder, which cannot be written. "
                               "Unpack it into a folder of your own, or have its owner put an empty file named ") +
                QString::fromLatin1(version::SystemWideMarker) +
                QStringLiteral(" into that folder: the copy then keeps each user's settings in the user's own "
                               "configuration folder.");
    return text;
}

void SettingsStore::FailSave(const QString& text) {
    const bool repeated = lastSaveFailed_;
    lastSaveFailed_ = true;
    throw SettingsError(text, repeated);
}

void SettingsStore::ResetSettings(QSize primaryMonitorSize) {
    record_ = DefaultSettingsRecord(primaryMonitorSize);
    SaveSettings();
}

} // namespace korva
