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

// The folder the hand-over sockets live in: the desktop session's runtime folder (XDG_RUNTIME_DIR)
// when it is this user's alone, as it should be, otherwise a folder of the user's own in the temporary
// folder, korva-rivo-<uid> (made with mode 0700 when missing; /tmp instead of a temporary folder whose
// path leaves no room in a socket's address, as macOS's may). Whether it may be used is
// HandOverSocketFolderIsOwn's to say.
QString HandOverSocketFolder();

// Whether `folder` is a folder of this user's alone: a real folder (not a link), owned by this user,
// with no access for the group or others. A folder of this user's with a looser mode is given mode
// 0700 first. `why` says what is wrong otherwise.
bool HandOverSocketFolderIsOwn(const QString& folder, QString* why = nullptr);

// Whether the process at the other end of the connected local socket `descriptor` runs as this user
// (SO_PEERCRED on Linux, getpeereid on macOS). `why` says what is wrong otherwise.
bool PeerIsThisUser(qintptr descriptor, const QString& serverName, QString* why = nullptr);

// Raises the soft limit of open descriptors to the hard limit (on macOS at most OPEN_MAX), so that a
// flood of connections cannot take the last descriptors the program needs.
void RaiseDescriptorLimit();

// The local socket for a settings folder, as a full path inside HandOverSocketFolder(): short (socket
// paths are), the same for every spelling of the folder that leads to the same place, and different
// for another user.
QString HandOverServerName(const QString& settingsFolder);

// Whether the asking side may talk to what lies at the socket `serverName` (a full path, or a bare
// name in the temporary folder, as QLocalSocket takes it): nothing there yet, or a socket that belongs
// to this user. Anything else (a socket another user put there first, a plain file) may not be
// trusted with a file's path nor believed about its outcome; `why` then says what was found.
bool HandOverSocketIsOwn(const QString& serverName, QString* why = nullptr);

class InstanceLock {
public:
    // NotAFile: something else than a lock file lies at the lock's path (a named pipe, a folder, a
    // link), which is left untouched; nothing reads it, so nothing blocks on it.
    enum class Result { Taken, HeldByAnother, Unavailable, NotAFile };

    explicit InstanceLock(const QString& settingsFolder);
    ~InstanceLock(); // releases the lock when held

    // Takes the lock at once or not at all.
    Result TryLock();
    bool IsHeld() const;
    QString FilePath() const { return path_; }
    QString ErrorText() const;

    // Whether a program holds the lock of this folder now (takes the lock and gives it back at once):
    // HeldByAnother when one does, Taken when none does, Unavailable when the folder's lock cannot be
    // written at all (then `error` says why), in which case no program there can be found either;
    // NotAFile when something else lies at the lock's path.
    static Result Probe(const QString& settingsFolder, QString* error = nullptr);
    static bool ProgramRuns(const QString& settingsFolder) { return Probe(settingsFolder) == Result::HeldByAnother; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool notAFile_ = false;
};

} // namespace korva
