#include "app/launch/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace korva {

QString HandOverServerName(const QString& settingsFolder) {
    QString folder = QFileInfo(settingsFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QFileInfo(settingsFolder).absoluteFilePath());
    // The home folder stands for the user: two users' programs for a shared folder never meet.
    const QByteArray key = folder.toUtf8() + '\n' + QDir::homePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("korva-rivo-") + QString::fromLatin1(hash);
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

bool InstanceLock::ProgramRuns(const QString& settingsFolder) {
    InstanceLock probe(settingsFolder);
    return probe.TryLock() == Result::HeldByAnother;
}

} // namespace korva
