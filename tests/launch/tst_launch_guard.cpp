// The hand-over and the lock against what a script of the same user, another local program or a
// prank can do to them, with the built program as real processes (copies in temporary bundles, each
// folder its own settings folder, offscreen): paths that are not UTF-8, something else than a lock
// file at the lock's path, a flood of connections under a small descriptor limit, and a socket folder
// that is not the user's own.

#include "app/launch/HandOverClient.h"
#include "app/launch/LaunchCommandLine.h"
#include "app/launch/SendOutcomes.h"
#include "app/launch/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace korva;

namespace {

constexpr int Patience = 60000; // ms; a program start on a loaded 2-core machine

QProcessEnvironment OffscreenEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

struct CommandResult {
    int exitCode = -1; // -1: did not end within the patience
    QString output;
    QString errors;
};

// Writes a file under a name given as bytes (which need not be UTF-8).
bool WriteRaw(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

// One copy of the program in a bundle of its own, so its folder is its settings folder.
class ProgramCopy {
public:
    ProgramCopy() {
        const QString macos = folder_.filePath(QStringLiteral("KORVA Rivo.app/Contents/MacOS"));
        executable_ = macos + QStringLiteral("/KORVA Rivo");
        ok_ = folder_.isValid() && QDir().mkpath(macos) &&
              QFile::copy(QString::fromUtf8(KORVA_RIVO_EXECUTABLE), executable_);
        settingsFolder_ = QFileInfo(folder_.path()).canonicalFilePath() + u'/';
    }
    ~ProgramCopy() {
        if (child_) {
            child_->kill();
            child_->waitForFinished(Patience);
        }
        const qint64 pid = LockHolder();
        if (pid > 0 && pid != QCoreApplication::applicationPid() && InstanceLock::ProgramRuns(settingsFolder_))
            ::kill(pid_t(pid), SIGKILL);
        QLocalServer::removeServer(ServerName());
    }

    bool Ok() const { return ok_; }
    QString Folder() const { return settingsFolder_; }
    QString LockPath() const { return settingsFolder_ + QString::fromLatin1(InstanceLockFileName); }
    QString ServerName() const { return HandOverServerName(settingsFolder_); }

    // Runs the program to its end through the shell, so that arguments can be bytes that are not
    // UTF-8: `script` runs with $0 the program and $1.. `arguments`.
    CommandResult RunShell(const QString& script, const QStringList& arguments = {},
                           const QProcessEnvironment& env = OffscreenEnvironment()) {
        return Run(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, executable_} + arguments, env);
    }
    CommandResult RunProgram(const QStringList& arguments, const QProcessEnvironment& env = OffscreenEnvironment()) {
        return Run(executable_, arguments, env);
    }

    // Starts the program as a child of the test, through the shell like RunShell.
    QProcess& StartShell(const QString& script, const QStringList& arguments = {},
                         const QProcessEnvironment& env = OffscreenEnvironment(),
                         std::function<void()> inChild = {}) {
        child_ = std::make_unique<QProcess>();
        child_->setProcessEnvironment(env);
        child_->setStandardOutputFile(QProcess::nullDevice());
        if (inChild)
            child_->setChildProcessModifier(inChild);
        child_->start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, executable_} + arguments);
        return *child_;
    }
    QProcess* Child() { return child_.get(); }

    QMap<QString, QString> State() const {
        QMap<QString, QString> state;
        const HandOverAnswer answer = AskRunningProgram(ServerName(), StateRequest(), 2000);
        if (answer.kind != HandOverAnswer::Kind::Done)
            return state;
        for (const QString& line : answer.text.split(u'\n', Qt::SkipEmptyParts))
            state.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        return state;
    }
    bool WaitForState(const QString& key, const QString& value) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Patience) {
            if (State().value(key) == value)
                return true;
            QTest::qWait(100);
        }
        qWarning("state %s never became \"%s\"; it is \"%s\"", qPrintable(key), qPrintable(value),
                 qPrintable(State().value(key)));
        return false;
    }
    qint64 LockHolder() const {
        QLockFile lock(LockPath());
        qint64 pid = 0;
        QString host;
        QString app;
        struct stat info{};
        if (::lstat(QFile::encodeName(LockPath()).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return 0;
        return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
    }

private:
    CommandResult Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        CommandResult result;
        if (!process.waitForFinished(Patience)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QTemporaryDir folder_;
    QString executable_;
    QString settingsFolder_;
    bool ok_ = false;
    std::unique_ptr<QProcess> child_;
};

} // namespace

class LaunchGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pathsThatAreNotUtf8_data();
    void pathsThatAreNotUtf8();
    void lockPathHoldingSomethingElse_data();
    void lockPathHoldingSomethingElse();
    void floodOfConnections_data();
    void floodOfConnections();
    void socketFolderThatIsNotTheUsersOwn();
};

void LaunchGuardTest::pathsThatAreNotUtf8_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("script"); // $1: the files' folder
    QTest::addColumn<QString>("shown");  // the path as the program names it, under the files' folder
    QTest::addColumn<int>("exitCode");

    QTest::newRow("--send of a Latin-1 name") << "send" << R"sh(exec "$0" --send "$1/$(printf 'c\377.nc')" --wait 5)sh"
                                             << "c\\xff.nc" << int(SendRefused);
    QTest::newRow("--send of a relative name in a Latin-1 folder")
        << "send" << R"sh(cd "$1/$(printf 'd\376')" && exec "$0" --send c.nc --wait 5)sh" << "d\\xfe/c.nc"
        << int(SendRefused);
    QTest::newRow("the command line's file") << "start" << R"sh(exec "$0" "$1/$(printf 'c\377.nc')")sh" << "c\\xff.nc"
                                             << -1;
    QTest::newRow("a second start's file") << "second start" << R"sh(exec "$0" "$1/$(printf 'c\377.nc')")sh"
                                           << "c\\xff.nc" << 0;
}

// A name that is not UTF-8 was decoded into another one, and the file of that other name, lying
// beside it, was opened and sent under it. Now every route refuses such a path, naming it with its
// odd bytes escaped, and opens nothing.
void LaunchGuardTest::pathsThatAreNotUtf8() {
    QFETCH(QString, route);
    QFETCH(QString, script);
    QFETCH(QString, shown);
    QFETCH(int, exitCode);
    ProgramCopy copy;
    QTemporaryDir files;
    QVERIFY(copy.Ok() && files.isValid());
    // QTemporaryDir cannot name what is not UTF-8 to remove it.
    const auto removeFiles = qScopeGuard([&] { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), files.path()}); });
    const QByteArray dir = QFile::encodeName(files.path());
    // The Latin-1 names, and what a lossy decoding makes of them, lying beside them.
    QVERIFY(WriteRaw(dir + "/c\xff.nc", "G0 X1\n"));
    QVERIFY(WriteRaw(dir + "/c\xef\xbf\xbd.nc", "G0 X2\n"));
    QCOMPARE(::mkdir(dir + "/d\xfe", 0700), 0);
    QCOMPARE(::mkdir(dir + "/d\xef\xbf\xbd", 0700), 0);
    QVERIFY(WriteRaw(dir + "/d\xfe/c.nc", "G0 X3\n"));
    QVERIFY(WriteRaw(dir + "/d\xef\xbf\xbd/c.nc", "G0 X4\n"));
    const QString path = files.path() + u'/' + shown;
    const QString message = HandOverText::NotUtf8Message(path).replace(u'\n', QStringLiteral("\\n"));

    if (route == QLatin1String("send")) {
        const CommandResult result = copy.RunShell(script, {files.path()});
        QCOMPARE(result.output, QStringLiteral("Not a UTF-8 path: ") + path + u'\n');
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(!InstanceLock::ProgramRuns(copy.Folder())); // nothing started for it
        return;
    }
    if (route == QLatin1String("start")) {
        copy.StartShell(script, {files.path()});
        QVERIFY(copy.WaitForState(QStringLiteral("message"), message));
    } else {
        copy.StartShell(QStringLiteral(R"sh(exec "$0")sh"));
        QVERIFY(copy.WaitForState(QStringLiteral("window"), QStringLiteral("connect")));
        QCOMPARE(copy.RunShell(script, {files.path()}).exitCode, exitCode);
        QVERIFY(copy.WaitForState(QStringLiteral("message"), message));
    }
    // Nothing waits to be taken, nothing was chosen.
    QCOMPARE(copy.State().value(QStringLiteral("held")), QStringLiteral("0"));
    QCOMPARE(copy.State().value(QStringLiteral("file")), QString());
}

void LaunchGuardTest::lockPathHoldingSomethingElse_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("send");
    QTest::newRow("a named pipe, a plain start") << "fifo" << false;
    QTest::newRow("a named pipe, --send") << "fifo" << true;
    QTest::newRow("a folder, a plain start") << "folder" << false;
    QTest::newRow("a folder, --send") << "folder" << true;
}

// A named pipe at the lock's path held a plain start and --send for good, before any window. Now both
// end at once, saying what lies there, and leave it as it is.
void LaunchGuardTest::lockPathHoldingSomethingElse() {
    QFETCH(QString, what);
    QFETCH(bool, send);
    ProgramCopy copy;
    QTemporaryDir files;
    QVERIFY(copy.Ok() && files.isValid());
    const QByteArray lock = QFile::encodeName(copy.LockPath());
    if (what == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    else
        QCOMPARE(::mkdir(lock.constData(), 0700), 0);
    const QString part = files.filePath(QStringLiteral("part.nc"));
    QVERIFY(WriteRaw(QFile::encodeName(part), "G0\n"));

    const CommandResult result = send ? copy.RunProgram({QStringLiteral("--send"), part, QStringLiteral("--wait"), QStringLiteral("5")})
                                      : copy.RunProgram({part});
    QCOMPARE(result.exitCode, 1); // -1 would be a start that never ended
    if (send) {
        QCOMPARE(result.output, QStringLiteral("KORVA Rivo cannot use its settings folder (something else than a lock "
                                               "file lies at ") +
                                    copy.LockPath() +
                                    QStringLiteral("), so no running program can be found: part.nc was not sent\n"));
    } else {
        QCOMPARE(result.errors, QStringLiteral("KORVA Rivo: the settings folder ") + copy.Folder() +
                                    QStringLiteral(" holds something else than a lock file at KORVA_Link.lock; "
                                                   "remove it and start again\n"));
    }
    struct stat info{};
    QCOMPARE(::lstat(lock.constData(), &info), 0);
    QCOMPARE(S_ISFIFO(info.st_mode), what == QLatin1String("fifo")); // left as it was
    QCOMPARE(S_ISDIR(info.st_mode), what == QLatin1String("folder"));
}

void LaunchGuardTest::floodOfConnections_data() {
    QTest::addColumn<int>("soft"); // the descriptor limits the program starts with
    QTest::addColumn<int>("hard");
    QTest::addColumn<int>("flood"); // connections opened and held at once
    QTest::newRow("soft and hard limit 96, 400 connections") << 96 << 96 << 400;
    QTest::newRow("soft limit 96 under a hard 4096, 400 connections") << 96 << 4096 << 400;
}

// A script that opened more connections than the program may hold descriptors made accepting fail;
// Qt's local server then closed for good and every later second start failed. Now the program holds
// a few connections at most, raises its descriptor limit and listens again if it ever stops.
void LaunchGuardTest::floodOfConnections() {
    QFETCH(int, soft);
    QFETCH(int, hard);
    QFETCH(int, flood);
    ProgramCopy copy;
    QTemporaryDir files;
    QVERIFY(copy.Ok() && files.isValid());
    const QString part = files.filePath(QStringLiteral("part.nc"));
    QVERIFY(WriteRaw(QFile::encodeName(part), "G0\n"));

    QProcess& program = copy.StartShell(QStringLiteral(R"sh(exec "$0")sh"), {}, OffscreenEnvironment(), [soft, hard] {
        // In the child, before the program starts: only a system call.
        struct rlimit limit{rlim_t(soft), rlim_t(hard)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    QVERIFY(copy.WaitForState(QStringLiteral("window"), QStringLiteral("connect")));

    const QByteArray name = QFile::encodeName(copy.ServerName());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(name.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    std::vector<int> held;
    QElapsedTimer clock;
    clock.start();
    while (int(held.size()) < flood && clock.elapsed() < Patience) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            held.push_back(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN)
            break; // nobody listens any more
        QTest::qWait(20); // the backlog is full: the program has not come round yet
    }
    QVERIFY2(held.size() > size_t(soft), qPrintable(QString::number(held.size())));
    QTest::qWait(1000);
    for (int fd : held)
        ::close(fd);

    // The flood has gone: a second start is heard and its file waits for the connection.
    const CommandResult second = copy.RunProgram({part});
    QCOMPARE(second.exitCode, 0);
    QVERIFY(copy.WaitForState(QStringLiteral("held"), QStringLiteral("1")));
    QCOMPARE(program.state(), QProcess::Running);
}

// Without a runtime folder of the session the socket goes into korva-rivo-<uid> in the temporary
// folder. Here that is a link someone put there: the program does not listen in it, says so and runs
// on, and --send does not ask there.
void LaunchGuardTest::socketFolderThatIsNotTheUsersOwn() {
    ProgramCopy copy;
    QTemporaryDir temporary;
    QTemporaryDir files;
    QVERIFY(copy.Ok() && temporary.isValid() && files.isValid());
    const QString socketFolder =
        QDir(temporary.path()).filePath(QStringLiteral("korva-rivo-") + QString::number(::geteuid()));
    QVERIFY(QDir().mkdir(temporary.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QFile::link(temporary.filePath(QStringLiteral("elsewhere")), socketFolder));
    QProcessEnvironment env = OffscreenEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    const QString part = files.filePath(QStringLiteral("part.nc"));
    QVERIFY(WriteRaw(QFile::encodeName(part), "G0\n"));

    QProcess& program = copy.StartShell(QStringLiteral(R"sh(exec "$0")sh"), {}, env);
    QVERIFY(program.waitForStarted(Patience));
    program.setReadChannel(QProcess::StandardError);
    const QString why = QStringLiteral("the socket folder %1 is a link").arg(socketFolder);
    const QString line = QStringLiteral("KORVA Rivo: cannot listen for a second start: ") + why + u'\n';
    QString errors; // Qt may have its own say first (no runtime folder)
    QElapsedTimer clock;
    clock.start();
    while (!errors.contains(line) && clock.elapsed() < Patience && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        errors += QString::fromUtf8(program.readAllStandardError());
    }
    QVERIFY2(errors.contains(line), qPrintable(errors));
    QCOMPARE(copy.LockHolder(), program.processId());

    const CommandResult send = copy.RunProgram({QStringLiteral("--send"), part, QStringLiteral("--wait"), QStringLiteral("5")}, env);
    QCOMPARE(send.exitCode, int(SendNotReached));
    QCOMPARE(send.output, QStringLiteral("KORVA Rivo was not asked: ") + why + QStringLiteral(": part.nc was not sent\n"));
    QCOMPARE(program.state(), QProcess::Running); // runs on
    QVERIFY(QDir(temporary.filePath(QStringLiteral("elsewhere"))).isEmpty()); // nothing was put there
}

QTEST_GUILESS_MAIN(LaunchGuardTest)
#include "tst_launch_guard.moc"
