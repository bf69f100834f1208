#include "app/launch/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <climits>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace korva {

namespace {

// Room left in a socket path (sun_path holds 104 bytes on macOS, 108 on Linux) for the folder.
constexpr qsizetype MaxSocketFolderBytes = 64;

} // namespace

QString HandOverSocketFolder() {
#if defined(Q_OS_UNIX)
#if !defined(Q_OS_MACOS)
    // The shared temporary folder is everybody's: another user could put a socket of their own under
    // the name before this user's program does. The session's runtime folder is not.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info{};
    if (runtime.startsWith('/') && runtime.size() <= MaxSocketFolderBytes && ::stat(runtime.constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return QDir::cleanPath(QFile::decodeName(runtime));
#endif
    // A folder of the user's own in the temporary folder, so that nobody else can put anything under
    // the socket's name.
    const QString own = QStringLiteral("korva-rivo-") + QString::number(::geteuid());
    QString base = QDir::tempPath();
    if (QFile::encodeName(base).size() + 1 + own.size() > MaxSocketFolderBytes)
        base = QStringLiteral("/tmp");
    const QString folder = QDir(base).filePath(own);
    // Made private from the start; if it is there already it is looked at where it is used.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
#else
    return QDir::tempPath();
#endif
}

bool HandOverSocketFolderIsOwn(const QString& folder, QString* why) {
#if defined(Q_OS_UNIX)
    const QByteArray path = QFile::encodeName(folder);
    const auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0)
        return fail(QStringLiteral("cannot look at the socket folder %1").arg(folder));
    if (S_ISLNK(info.st_mode))
        return fail(QStringLiteral("the socket folder %1 is a link").arg(folder));
    if (!S_ISDIR(info.st_mode))
        return fail(QStringLiteral("the socket folder %1 is not a folder").arg(folder));
    if (info.st_uid != ::geteuid())
        return fail(QStringLiteral("the socket folder %1 belongs to another user").arg(folder));
    if ((info.st_mode & 077) != 0) {
        // Ours, only too open: closed, then looked at again.
        if (::chmod(path.constData(), 0700) != 0 || ::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
            return fail(QStringLiteral("the socket folder %1 is open to other users").arg(folder));
    }
    return true;
#else
    Q_UNUSED(folder);
    Q_UNUSED(why);
    return true;
#endif
}

bool PeerIsThisUser(qintptr descriptor, const QString& serverName, QString* why) {
#if defined(Q_OS_LINUX)
    struct ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer;
    const uid_t uid = peer.uid;
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    const bool known = ::getpeereid(int(descriptor), &uid, &gid) == 0;
#endif
#if defined(Q_OS_UNIX)
    if (known && uid == ::geteuid())
        return true;
    if (why)
        *why = known ? QStringLiteral("the hand-over socket %1 is held by another user").arg(serverName)
                     : QStringLiteral("cannot tell who holds the hand-over socket %1").arg(serverName);
    return false;
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(serverName);
    Q_UNUSED(why);
    return true;
#endif
}

void RaiseDescriptorLimit() {
#if defined(Q_OS_UNIX)
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    rlim_t wanted = limit.rlim_max;
#if defined(Q_OS_MACOS)
    // The hard limit may read unlimited, which setrlimit refuses for descriptors there.
    if (wanted == RLIM_INFINITY || wanted > rlim_t(OPEN_MAX))
        wanted = OPEN_MAX;
#endif
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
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

namespace {

// Whether the lock's path holds nothing or a regular file: QLockFile opens and reads what lies there,
// which blocks for good on a named pipe. Looked at without opening it.
bool LockPathUsable(const QString& path) {
#if defined(Q_OS_UNIX)
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return true; // nothing there, or nothing to be seen: the lock says what is wrong
    return S_ISREG(info.st_mode);
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace

InstanceLock::Result InstanceLock::TryLock() {
    if (lock_->isLocked())
        return Result::Taken;
    notAFile_ = !LockPathUsable(path_);
    if (notAFile_)
        return Result::NotAFile;
    if (lock_->tryLock(0))
        return Result::Taken;
    return lock_->error() == QLockFile::LockFailedError ? Result::HeldByAnother : Result::Unavailable;
}

bool InstanceLock::IsHeld() const {
    return lock_->isLocked();
}

QString InstanceLock::ErrorText() const {
    if (notAFile_)
        return QStringLiteral("something else than a lock file lies at ") + path_;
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
    if ((result == Result::Unavailable || result == Result::NotAFile) && error)
        *error = probe.ErrorText();
    return result;
}

} // namespace korva
