#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace korva {

// One running program per settings folder. The program holds a lock file in its settings folder for
// as long as it runs; a lock left by a program that crashed or was killed is taken over (the lock
// names its process, which is gone). A second start of the same copy finds the lock held and talks to
// the running program over a local socket named from the folder; a copy in another folder has a lock
// and a socket of its own.
inline constexpr char InstanceLockFileName[] = "KORVA_Link.lock";

// The local socket's name for a settings folder: short (socket paths are), the same for every
// spelling of the folder that leads to the same place, and different for another user.
QString HandOverServerName(const QString& settingsFolder);

class InstanceLock {
public:
    enum class Result { Taken, HeldByAnother, Unavailable };

    explicit InstanceLock(const QString& settingsFolder);
    ~InstanceLock(); // releases the lock when held

    // Takes the lock at once or not at all.
    Result TryLock();
    bool IsHeld() const;
    QString FilePath() const { return path_; }
    QString ErrorText() const;

    // Whether a program holds the lock of this folder now (takes the lock and gives it back at once).
    static bool ProgramRuns(const QString& settingsFolder);

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace korva
