#include "app/launch/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korva {

namespace {

// Room left in a socket path (sun_path holds 104 bytes on macOS, 108 on Linux) for the folder.
constexpr qsizetype MaxSocketFolderBytes = 64;

} // namespace

QString HandOverSocketFolder() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The shared temporary folder is everybody's: another user could put a socket of their own under
    // the name before this user's program does. The session's runtime folder is not.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info{};
    if (runtime.startsWith('/') && runtime.size() <= MaxSocketFolderBytes && ::stat(runtime.constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return QDir::cleanPath(QFile::decodeName(runtime));
#endif
    return QDir::tempPath();
}

QString HandOverServerName(const QString& settingsFolder) {
    QString folder = QFileInfo(settingsFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(settingsFolder).absoluteFilePath());
    // The home folder stands for the user: two users' programs for a shared folder never meet.
    const QByteArray key = folder.toUtf8() + '\n' + QDir::homePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QDir(HandOverSocketFolder()).filePath(QStringLiteral("korva-rivo-") + QString::fromLatin1(hash));
}

bool HandOverSocketIsOwn(const QString& serverName, QString* why) {
#if defined(Q_OS_UNIX)
    // Where QLocalSocket looks for a bare name.
    const QString path = QDir::isAbsolutePath(serverName) ? serverName : QDir(QDir::tempPath()).filePath(serverName);
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return true; // nothing there (yet): nobody to talk to, nobody to be fooled by
        if (why)
            *why = QStringLiteral("cannot look at the hand-over socket %1").arg(path);
        return false;
    }
    if (S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid())
        return true;
    if (why)
        *why = S_ISSOCK(info.st_mode) ? QStringLiteral("the hand-over socket %1 belongs to another user").arg(path)
                                      : QStringLiteral("%1 is not a hand-over socket").arg(path);
    return false;
#else
    Q_UNUSED(serverName);
    Q_UNUSED(why);
    return true;
#endif
}

InstanceLock::InstanceLock(const QString& settingsFolder)
    : path_(QDir(settingsFolder).filePath(QString::fromLatin1(InstanceLockFileName))),
      lock_(std::make_unique<QLockFile>(path_)) {
    // Held for the whole run: never counted stale for its age, only when its process is gone.
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default; // QLockFile unlocks

InstanceLock::Result InstanceLock::TryLock() {
    if (lock_->isLocked())
        return Result::Taken;
    if (lock_->tryLock(0))
        return Result::Taken;
    return lock_->error() == QLockFile::LockFailedError ? Result::HeldByAnother : Result::Unavailable;
}

bool InstanceLock::IsHeld() const {
    return lock_->isLocked();
}

QString InstanceLock::ErrorText() const {
    switch (lock_->error()) {
    case QLockFile::NoError:
        return {};
    case QLockFile::LockFailedError:
        return QStringLiteral("another KORVA Rivo holds ") + path_;
    case QLockFile::PermissionError:
        return QStringLiteral("no permission to write ") + path_;
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("cannot write ") + path_;
}

InstanceLock::Result InstanceLock::Probe(const QString& settingsFolder, QString* error) {
    InstanceLock probe(settingsFolder);
    const Result result = probe.TryLock();
    if (result == Result::Unavailable && error)
        *error = probe.ErrorText();
    return result;
}

} // namespace korva
