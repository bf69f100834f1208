// The hand-over socket between a second start (or a script's --send) and the running program: the
// protocol's lines and versions, both ends in one process, a peer that goes away on either side, and
// the names that keep the programs of different settings folders apart.

#include "app/launch/HandOverClient.h"
#include "app/launch/HandOverProtocol.h"
#include "app/launch/HandOverServer.h"
#include "app/launch/SendOutcomes.h"
#include "app/launch/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTextStream>
#include <QUuid>
#include <cstring>
#include <memory>
#include <vector>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace korva;

namespace {

constexpr int Patience = 30000; // ms; generous for a loaded machine

QString UniqueName() {
    return QStringLiteral("korva-rivo-test-") + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

// The blocking client on a thread of its own while this thread runs the server's event loop.
HandOverAnswer AskInThread(const QString& name, const QJsonObject& request, int connectPatienceMs) {
    HandOverAnswer answer;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { answer = AskRunningProgram(name, request, connectPatienceMs); }));
    thread->start();
    QElapsedTimer clock;
    clock.start();
    while (!thread->isFinished() && clock.elapsed() < 2 * Patience)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    thread->wait();
    return answer;
}

// The first line a raw peer receives, decoded.
std::optional<QJsonObject> ReadAnswer(QLocalSocket& socket) {
    handover::LineReader reader;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < Patience) {
        if (const auto line = reader.NextLine())
            return handover::DecodeLine(*line);
        if (socket.bytesAvailable() == 0 && socket.state() != QLocalSocket::ConnectedState)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        reader.Append(socket.readAll());
    }
    return std::nullopt;
}

} // namespace

class HandOverSocketTest : public QObject {
    Q_OBJECT

    // The temporary folder of this test alone: bare socket names and the socket folder live there.
    QTemporaryDir temporary_;

private Q_SLOTS:
    void initTestCase();
    void waitIsLimitedToADay_data();
    void waitIsLimitedToADay();
    void decodesOnlyThisVersion_data();
    void decodesOnlyThisVersion();
    void lineReaderSplitsAndBounds();
    void openReachesTheProgramAndIsAnsweredAtOnce();
    void sendIsAnsweredWhenTheOutcomeComes();
    void sendOfAPeerThatLeavesIsCancelled();
    void strangeRequestsAreAnsweredWithCodeOne_data();
    void strangeRequestsAreAnsweredWithCodeOne();
    void programThatGoesAwayBeforeItsAnswer();
    void nobodyListening();
    void socketLeftByACrashIsReplaced();
    void namesFollowTheFolder();
    void socketFolderIsTheSessionsOwn_data();
    void socketFolderIsTheSessionsOwn();
    void askingSideTalksOnlyToItsOwnUsersSocket_data();
    void askingSideTalksOnlyToItsOwnUsersSocket();
    void sendStartsAProgramOnlyWhereOneCanBeFound_data();
    void sendStartsAProgramOnlyWhereOneCanBeFound();
    void lockIsOneProgramPerFolderAndAKilledHoldersLockIsTaken();
    void closedConnectionsKeepNothing_data();
    void closedConnectionsKeepNothing();
    void connectionsPastTheCapAreClosedAtOnce();
    void listensAgainWhenListeningStops();
    void socketFolderIsMadeTheUsersOwn_data();
    void socketFolderIsMadeTheUsersOwn();
    void askingSideChecksWhoIsConnectedNotWhoOwnedTheName();
    void notUtf8PathOfASecondStartIsOnlyShown();
    void lockPathHoldingSomethingElseIsNotRead_data();
    void lockPathHoldingSomethingElseIsNotRead();
};

void HandOverSocketTest::decodesOnlyThisVersion_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::newRow("this version") << QByteArray(R"({"v":1,"type":"open"})") << true;
    QTest::newRow("next version") << QByteArray(R"({"v":2,"type":"open"})") << false;
    QTest::newRow("no version") << QByteArray(R"({"type":"open"})") << false;
    QTest::newRow("version as text") << QByteArray(R"({"v":"1","type":"open"})") << false;
    QTest::newRow("no type") << QByteArray(R"({"v":1})") << false;
    QTest::newRow("not an object") << QByteArray(R"([1,2])") << false;
    QTest::newRow("not JSON") << QByteArray("hello") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void HandOverSocketTest::decodesOnlyThisVersion() {
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QString why;
    QCOMPARE(handover::DecodeLine(line, &why).has_value(), valid);
    QCOMPARE(why.isEmpty(), valid);
    // What is encoded decodes.
    const QByteArray encoded = handover::EncodeLine(handover::DoneMessage(21, QStringLiteral("a\nb")));
    QVERIFY(encoded.endsWith('\n'));
    QCOMPARE(encoded.count('\n'), 1); // a line break in a text is escaped
    const auto decoded = handover::DecodeLine(encoded.chopped(1));
    QVERIFY(decoded);
    QCOMPARE(decoded->value(QStringLiteral("code")).toInt(), 21);
    QCOMPARE(decoded->value(QStringLiteral("text")).toString(), QStringLiteral("a\nb"));
}

void HandOverSocketTest::lineReaderSplitsAndBounds() {
    handover::LineReader reader;
    reader.Append("{\"a\":1}\n{\"b\"");
    QCOMPARE(reader.NextLine().value_or("-"), QByteArray("{\"a\":1}"));
    QVERIFY(!reader.NextLine());
    reader.Append(":2}\n");
    QCOMPARE(reader.NextLine().value_or("-"), QByteArray("{\"b\":2}"));

    handover::LineReader flood;
    flood.Append(QByteArray(handover::MaxLineBytes, 'x'));
    QVERIFY(!flood.Overflowed());
    flood.Append("x");
    QVERIFY(flood.Overflowed());
    QVERIFY(!flood.NextLine());
}

void HandOverSocketTest::openReachesTheProgramAndIsAnsweredAtOnce() {
    QStringList files;
    QString token;
    int opens = 0;
    HandOverServer::Handlers handlers;
    handlers.open = [&](const QStringList& f, const QString& t) {
        files = f;
        token = t;
        ++opens;
    };
    HandOverServer server(handlers);
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));

    const HandOverAnswer answer = AskInThread(
        name, OpenRequest({QStringLiteral("/jobs/a.nc"), QStringLiteral("/jobs/b né.tap")}, QStringLiteral("tok-1")),
        Patience);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Done));
    QCOMPARE(answer.code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(opens, 1, Patience);
    QCOMPARE(files, (QStringList{QStringLiteral("/jobs/a.nc"), QStringLiteral("/jobs/b né.tap")}));
    QCOMPARE(token, QStringLiteral("tok-1"));

    // A second start without files: only to the front.
    const HandOverAnswer bare = AskInThread(name, OpenRequest({}, {}), Patience);
    QCOMPARE(bare.code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(opens, 2, Patience);
    QVERIFY(files.isEmpty());
    QVERIFY(token.isEmpty());
}

void HandOverSocketTest::waitIsLimitedToADay_data() {
    QTest::addColumn<int>("wait");
    QTest::addColumn<bool>("passedOn");
    QTest::newRow("a whole day") << LaunchCommand::MaxWaitSeconds << true;
    QTest::newRow("a second more") << LaunchCommand::MaxWaitSeconds + 1 << false;
    QTest::newRow("a week") << 7 * 24 * 3600 << false;
}

void HandOverSocketTest::waitIsLimitedToADay() {
    // A request from something else than this program's own --send (which refuses a longer wait
    // itself) is refused as the command line would be, and never waits.
    QFETCH(int, wait);
    QFETCH(bool, passedOn);
    int handed = -1;
    HandOverServer::Handlers handlers;
    handlers.send = [&](const QString&, const std::optional<QString>&, int w, qint64, HandOverServer::SendReply reply) {
        handed = w;
        reply(SendSent, QStringLiteral("File sent: part.nc"));
        return quint64(0);
    };
    HandOverServer server(handlers);
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));

    const HandOverAnswer answer = AskInThread(name, SendRequest(QStringLiteral("/jobs/part.nc"), std::nullopt, wait), Patience);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Done));
    if (passedOn) {
        QCOMPARE(handed, wait);
        QCOMPARE(answer.code, int(SendSent));
        return;
    }
    QCOMPARE(handed, -1);
    QCOMPARE(answer.code, int(SendUsage));
    QCOMPARE(answer.text, WaitOutOfRangeText(QString::number(wait)));
    // The command line draws the same line at the same place.
    const LaunchCommand command = ParseLaunchCommandLine(
        {QStringLiteral("--send"), QStringLiteral("part.nc"), QStringLiteral("--wait"), QString::number(wait)},
        QStringLiteral("/jobs"));
    QCOMPARE(command.mode, LaunchCommand::Mode::Error);
    QCOMPARE(command.error, answer.text);
}

void HandOverSocketTest::sendIsAnsweredWhenTheOutcomeComes() {
    QString file;
    std::optional<QString> folder;
    int wait = -1;
    qint64 waitedMs = -1;
    HandOverServer::Handlers handlers;
    handlers.send = [&](const QString& f, const std::optional<QString>& d, int w, qint64 waited, HandOverServer::SendReply reply) {
        waitedMs = waited;
        file = f;
        folder = d;
        wait = w;
        // The outcome comes later, from the event loop.
        QTimer::singleShot(300, [reply] { reply(22, QStringLiteral("No USB Flash drive connected\nto KORVA")); });
        return quint64(7);
    };
    int cancels = 0;
    handlers.cancel = [&](quint64) { ++cancels; };
    HandOverServer server(handlers);
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));

    const HandOverAnswer answer =
        AskInThread(name, SendRequest(QStringLiteral("/jobs/part.nc"), QStringLiteral("JOBS"), 45, 2500), Patience);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Done));
    QCOMPARE(answer.code, 22);
    QCOMPARE(answer.text, QStringLiteral("No USB Flash drive connected\nto KORVA"));
    QCOMPARE(file, QStringLiteral("/jobs/part.nc"));
    QCOMPARE(folder.value_or(QStringLiteral("<none>")), QStringLiteral("JOBS"));
    QCOMPARE(wait, 45);
    QCOMPARE(waitedMs, qint64(2500));

    // Without --folder the request has none: the program's own folder setting is used.
    const HandOverAnswer plain = AskInThread(name, SendRequest(QStringLiteral("/jobs/p.nc"), std::nullopt, 0), Patience);
    QCOMPARE(plain.code, 22);
    QVERIFY(!folder.has_value());
    QCOMPARE(wait, 0);
    QCOMPARE(waitedMs, qint64(0));
    QTest::qWait(100);
    QCOMPARE(cancels, 0); // answered sends are never cancelled
}

void HandOverSocketTest::sendOfAPeerThatLeavesIsCancelled() {
    std::optional<quint64> cancelled;
    HandOverServer::SendReply kept;
    HandOverServer::Handlers handlers;
    handlers.send = [&](const QString&, const std::optional<QString>&, int, qint64, HandOverServer::SendReply reply) {
        kept = std::move(reply);
        return quint64(41);
    };
    handlers.cancel = [&](quint64 ticket) { cancelled = ticket; };
    HandOverServer server(handlers);
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));

    QLocalSocket peer;
    peer.connectToServer(name);
    QVERIFY(peer.waitForConnected(Patience));
    peer.write(handover::EncodeLine(SendRequest(QStringLiteral("/jobs/part.nc"), std::nullopt, 60)));
    peer.flush();
    QTRY_VERIFY_WITH_TIMEOUT(bool(kept), Patience);
    peer.abort(); // the script was stopped
    QTRY_COMPARE_WITH_TIMEOUT(cancelled.value_or(0), quint64(41), Patience);
    kept(0, QStringLiteral("File sent: part.nc")); // a late outcome goes nowhere and harms nothing
    QTest::qWait(50);
}

void HandOverSocketTest::strangeRequestsAreAnsweredWithCodeOne_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("another version") << QByteArray(R"({"v":2,"type":"open","files":[]})"
                                                   "\n");
    QTest::newRow("unknown type") << QByteArray(R"({"v":1,"type":"format-disk"})"
                                                "\n");
    QTest::newRow("send without a file") << QByteArray(R"({"v":1,"type":"send","wait":5})"
                                                       "\n");
    QTest::newRow("send with a folder that is no text") << QByteArray(R"({"v":1,"type":"send","file":"/a.nc","folder":3,"wait":5})"
                                                                      "\n");
    QTest::newRow("not JSON") << QByteArray("GET / HTTP/1.0\n");
    QTest::newRow("a line that never ends") << QByteArray(handover::MaxLineBytes + 10, 'x');
}

void HandOverSocketTest::strangeRequestsAreAnsweredWithCodeOne() {
    QFETCH(QByteArray, bytes);
    int calls = 0;
    HandOverServer::Handlers handlers;
    handlers.open = [&](const QStringList&, const QString&) { ++calls; };
    handlers.send = [&](const QString&, const std::optional<QString>&, int, qint64, HandOverServer::SendReply) {
        ++calls;
        return quint64(1);
    };
    HandOverServer server(handlers);
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));

    QLocalSocket peer;
    peer.connectToServer(name);
    QVERIFY(peer.waitForConnected(Patience));
    peer.write(bytes);
    const std::optional<QJsonObject> answer = ReadAnswer(peer);
    QVERIFY(answer);
    QCOMPARE(answer->value(QStringLiteral("code")).toInt(), 1);
    QVERIFY(!answer->value(QStringLiteral("text")).toString().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() != QLocalSocket::ConnectedState, Patience);
    QCOMPARE(calls, 0);
}

void HandOverSocketTest::programThatGoesAwayBeforeItsAnswer() {
    std::unique_ptr<HandOverServer> server;
    server = std::make_unique<HandOverServer>(HandOverServer::Handlers{
        {}, [&](const QString&, const std::optional<QString>&, int, qint64, HandOverServer::SendReply) {
            QTimer::singleShot(200, [&server] { server.reset(); }); // the program closes
            return quint64(3);
        },
        {}, {}, {}});
    const QString name = UniqueName();
    QVERIFY(server->Listen(name));
    const HandOverAnswer answer = AskInThread(name, SendRequest(QStringLiteral("/jobs/a.nc"), std::nullopt, 60), Patience);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Gone));
}

void HandOverSocketTest::nobodyListening() {
    QElapsedTimer clock;
    clock.start();
    const HandOverAnswer answer = AskInThread(UniqueName(), OpenRequest({}, {}), 500);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Unreachable));
    QVERIFY(clock.elapsed() >= 500);
}

void HandOverSocketTest::socketLeftByACrashIsReplaced() {
    // A program that was killed leaves its socket file; the next one (holding the folder's lock)
    // takes the name over.
    const QString name = UniqueName();
    const QString path = QDir(QDir::tempPath()).filePath(name);
    {
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    int opens = 0;
    HandOverServer server({[&](const QStringList&, const QString&) { ++opens; }, {}, {}, {}, {}});
    QString error;
    QVERIFY2(server.Listen(name, &error), qPrintable(error));
    QCOMPARE(AskInThread(name, OpenRequest({}, {}), Patience).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(opens, 1, Patience);
}

void HandOverSocketTest::namesFollowTheFolder() {
    QTemporaryDir a;
    QTemporaryDir b;
    QVERIFY(a.isValid() && b.isValid());
    const QString link = b.filePath(QStringLiteral("link-to-a"));
    QVERIFY(QFile::link(a.path(), link));

    const QString nameA = HandOverServerName(a.path() + u'/');
    QCOMPARE(HandOverServerName(a.path()), nameA);
    QCOMPARE(HandOverServerName(link + u'/'), nameA); // the same folder however it is reached
    QVERIFY(HandOverServerName(b.path() + u'/') != nameA);
    // A full path in the socket folder, short enough for a socket's address.
    QCOMPARE(QFileInfo(nameA).path(), HandOverSocketFolder());
    QVERIFY(QFileInfo(nameA).fileName().startsWith(QStringLiteral("korva-rivo-")));
    QVERIFY(QFileInfo(nameA).fileName().size() <= 40);
}

void HandOverSocketTest::socketFolderIsTheSessionsOwn_data() {
    QTest::addColumn<QString>("runtime"); // "<own>": a folder of this user's, "<unset>": no variable
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    QTest::newRow("the user's own, 0700") << "<own>" << 0700 << true;
    QTest::newRow("readable by others, 0755") << "<own>" << 0755 << false;
    QTest::newRow("writable by the group, 0770") << "<own>" << 0770 << false;
    QTest::newRow("not set") << "<unset>" << 0 << false;
    QTest::newRow("relative") << "run/user" << 0 << false;
    QTest::newRow("missing") << "/nonexistent/korva-runtime" << 0 << false;
}

// Sockets live in the session's runtime folder when it is this user's alone; anywhere else another
// user could have put a socket under the name first.
void HandOverSocketTest::socketFolderIsTheSessionsOwn() {
#if defined(Q_OS_MACOS) || !defined(Q_OS_UNIX)
    QSKIP("the temporary folder is the user's own here");
#else
    QFETCH(QString, runtime);
    QFETCH(int, mode);
    QFETCH(bool, used);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    QString folder = runtime;
    if (runtime == QLatin1String("<own>")) {
        folder = base.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    }
    if (runtime == QLatin1String("<unset>"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    // Otherwise a folder of the user's own in the temporary folder.
    const QString fallback = QDir(QDir::tempPath()).filePath(QStringLiteral("korva-rivo-") + QString::number(::geteuid()));
    QCOMPARE(HandOverSocketFolder(), used ? folder : fallback);
    QVERIFY(HandOverSocketFolderIsOwn(HandOverSocketFolder()));
    QCOMPARE(QFileInfo(HandOverServerName(base.path())).path(), HandOverSocketFolder());
#endif
}

void HandOverSocketTest::askingSideTalksOnlyToItsOwnUsersSocket_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("a plain file under the name") << "file";
    QTest::newRow("a listening socket of another user") << "foreign socket";
    QTest::newRow("a listening socket of this user") << "own socket";
}

// Whoever listens under the name is told a file's path and believed about its outcome: only a socket
// of this user's may be asked.
void HandOverSocketTest::askingSideTalksOnlyToItsOwnUsersSocket() {
#if !defined(Q_OS_UNIX)
    QSKIP("local sockets are named pipes here");
#else
    QFETCH(QString, what);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("korva-rivo-test"));
    int opens = 0;
    HandOverServer server({[&](const QStringList&, const QString&) { ++opens; }, {}, {}, {}, {}});
    if (what == QLatin1String("file")) {
        QFile plain(name);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(server.Listen(name));
        if (what == QLatin1String("foreign socket")) {
            if (::geteuid() != 0)
                QSKIP("giving a socket to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        }
    }
    QString why;
    const bool own = HandOverSocketIsOwn(name, &why);
    const HandOverAnswer answer = AskInThread(name, OpenRequest({QStringLiteral("/jobs/part.nc")}, {}), 500);
    QTest::qWait(50);
    if (what == QLatin1String("own socket")) {
        QVERIFY(own);
        QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Done));
        QTRY_COMPARE_WITH_TIMEOUT(opens, 1, Patience);
        return;
    }
    QVERIFY(!own);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Foreign));
    QCOMPARE(answer.text, why);
    QVERIFY2(answer.text.contains(name), qPrintable(answer.text));
    QCOMPARE(opens, 0);
#endif
}

void HandOverSocketTest::sendStartsAProgramOnlyWhereOneCanBeFound_data() {
    QTest::addColumn<bool>("folderUsable");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("starts");
    QTest::addColumn<QString>("output");
    QTest::newRow("settings folder without a lock") << false << true << int(SendNotReached) << 0
                                                    << "KORVA Rivo cannot use its settings folder";
    QTest::newRow("no display") << true << false << int(SendNoDisplay) << 0
                                << "KORVA Rivo does not run, and there is no display";
    QTest::newRow("nobody runs: one is started") << true << true << int(SendNotReached) << 1
                                                 << "KORVA Rivo could not be started: refused by the test";
}

// Where no running program answers, --send starts one only where that one could be found: not for a
// settings folder whose lock cannot be written (every further --send would start yet another, none
// of them reachable), not without a display.
void HandOverSocketTest::sendStartsAProgramOnlyWhereOneCanBeFound() {
    QFETCH(bool, folderUsable);
    QFETCH(bool, display);
    QFETCH(int, code);
    QFETCH(int, starts);
    QFETCH(QString, output);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString job = base.filePath(QStringLiteral("part.nc"));
    {
        QFile file(job);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("G0 X0\n");
    }
    // A folder below a plain file can hold no lock, for root as for anyone.
    const QString settingsFolder = folderUsable ? base.path() : job + QStringLiteral("/settings");
    LaunchCommand command;
    command.mode = LaunchCommand::Mode::Send;
    command.sendFile = job;
    command.waitSeconds = 5;
    SendCommandContext context;
    context.settingsFolder = settingsFolder;
    context.serverName = base.filePath(QStringLiteral("korva-rivo-nobody"));
    context.startPatienceMs = 300;
    int started = 0;
    context.startProgram = [&](QString* error) {
        ++started;
        *error = QStringLiteral("refused by the test");
        return false;
    };
    context.displayAvailable = [display] { return display; };
    QString text;
    QTextStream out(&text);
    QCOMPARE(RunSendCommand(command, context, out), code);
    QCOMPARE(started, starts);
    QVERIFY2(text.startsWith(output), qPrintable(text));
}

void HandOverSocketTest::lockIsOneProgramPerFolderAndAKilledHoldersLockIsTaken() {
    QTemporaryDir folder;
    QTemporaryDir other;
    QVERIFY(folder.isValid() && other.isValid());
    {
        InstanceLock first(folder.path());
        QCOMPARE(int(first.TryLock()), int(InstanceLock::Result::Taken));
        QVERIFY(InstanceLock::ProgramRuns(folder.path())); // held, by a process that lives
        InstanceLock second(folder.path());
        QCOMPARE(int(second.TryLock()), int(InstanceLock::Result::HeldByAnother));
        InstanceLock elsewhere(other.path());
        QCOMPARE(int(elsewhere.TryLock()), int(InstanceLock::Result::Taken));
    }
    // A lock file whose process is gone (a program that was killed) is stale and taken over.
    {
        QFile stale(QDir(folder.path()).filePath(QString::fromLatin1(InstanceLockFileName)));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("999999999\nKORVA Rivo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    InstanceLock next(folder.path());
    QCOMPARE(int(next.TryLock()), int(InstanceLock::Result::Taken));
    QVERIFY(next.IsHeld());
    QVERIFY(InstanceLock::ProgramRuns(folder.path()));
}

void HandOverSocketTest::initTestCase() {
    QVERIFY(temporary_.isValid());
    qputenv("TMPDIR", QFile::encodeName(temporary_.path()));
    QCOMPARE(QDir::tempPath(), QDir(temporary_.path()).canonicalPath());
}

void HandOverSocketTest::closedConnectionsKeepNothing_data() {
    QTest::addColumn<QByteArray>("bytes"); // what each peer writes before it closes
    QTest::addColumn<bool>("answered");    // the program answers before the peer closes
    QTest::newRow("a request line without an end")
        << QByteArray(handover::MaxLineBytes - 10, 'x') << false;
    QTest::newRow("a line past the cap") << QByteArray(handover::MaxLineBytes + 1, 'x') << true;
    QTest::newRow("nothing at all") << QByteArray() << false;
}

// A peer that writes part of a request and closes costs nothing once it has closed, long before the
// patience for its request would have run out; nothing beyond a line's cap is held while it is open.
void HandOverSocketTest::closedConnectionsKeepNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answered);
    int calls = 0;
    HandOverServer server({[&](const QStringList&, const QString&) { ++calls; }, {}, {}, {}, {}});
    server.SetRequestPatience(600000); // only the closing can free them
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));

    constexpr int Peers = HandOverServer::MaxConnections;
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < Peers; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(name);
        QVERIFY(peers.back()->waitForConnected(Patience));
        peers.back()->write(bytes);
    }
    const auto allWritten = [&] {
        for (const auto& peer : peers)
            if (peer->bytesToWrite() > 0)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allWritten(), Patience);
    if (answered) {
        for (const auto& peer : peers) {
            const std::optional<QJsonObject> answer = ReadAnswer(*peer);
            QVERIFY(answer);
            QCOMPARE(answer->value(QStringLiteral("text")).toString(), QStringLiteral("request too long"));
        }
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), Peers, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(server.BufferedBytes(), qsizetype(Peers) * bytes.size(), Patience);
    }
    QVERIFY(server.BufferedBytes() <= qsizetype(Peers) * handover::MaxLineBytes);
    for (const auto& peer : peers)
        peer->abort();
    QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, Patience);
    QCOMPARE(server.BufferedBytes(), qsizetype(0));
    QCOMPARE(calls, 0);
}

// More peers than the program holds: the ones past the cap are closed at once, the ones held keep
// theirs, and once they have gone a second start is heard again.
void HandOverSocketTest::connectionsPastTheCapAreClosedAtOnce() {
    int opens = 0;
    HandOverServer server({[&](const QStringList&, const QString&) { ++opens; }, {}, {}, {}, {}});
    server.SetRequestPatience(600000);
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));

    constexpr int Peers = 2 * HandOverServer::MaxConnections + 8; // within the listen backlog
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < Peers; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(name);
        QVERIFY(peers.back()->waitForConnected(Patience));
    }
    const auto closed = [&] {
        int count = 0;
        for (const auto& peer : peers) {
            peer->waitForReadyRead(0); // notices a close
            count += peer->state() != QLocalSocket::ConnectedState;
        }
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(closed(), Peers - HandOverServer::MaxConnections, Patience);
    QCOMPARE(server.OpenConnections(), HandOverServer::MaxConnections);
    QVERIFY(server.IsListening());

    peers.clear();
    QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, Patience);
    const HandOverAnswer answer = AskInThread(name, OpenRequest({QStringLiteral("/jobs/a.nc")}, {}), Patience);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Done));
    QTRY_COMPARE_WITH_TIMEOUT(opens, 1, Patience);
}

// Qt's local server stops listening for good when accepting fails, without a word: the hand-over
// notices and listens again, so that later starts are heard.
void HandOverSocketTest::listensAgainWhenListeningStops() {
    int opens = 0;
    HandOverServer server({[&](const QStringList&, const QString&) { ++opens; }, {}, {}, {}, {}});
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));
    QLocalServer* inner = server.findChild<QLocalServer*>();
    QVERIFY(inner);
    inner->close(); // as Qt does after a failed accept
    QVERIFY(!server.IsListening());
    QTRY_VERIFY_WITH_TIMEOUT(server.IsListening(), Patience);
    QCOMPARE(server.Relistened(), 1);
    QCOMPARE(AskInThread(name, OpenRequest({}, {}), Patience).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(opens, 1, Patience);
}

void HandOverSocketTest::socketFolderIsMadeTheUsersOwn_data() {
    QTest::addColumn<QString>("before"); // what lies at korva-rivo-<uid> in the temporary folder
    QTest::addColumn<bool>("own");
    QTest::newRow("nothing: made, 0700") << "nothing" << true;
    QTest::newRow("the user's own, 0700") << "0700" << true;
    QTest::newRow("the user's own, 0755: closed") << "0755" << true;
    QTest::newRow("the user's own, 0777: closed") << "0777" << true;
    QTest::newRow("a link to a folder") << "link" << false;
    QTest::newRow("a plain file") << "file" << false;
    QTest::newRow("another user's folder") << "foreign" << false;
}

// Without a runtime folder of the session the socket lies in a folder of the user's own, never loose
// in the shared temporary folder; a folder there that is not the user's alone is not used: the program
// does not listen in it and the asking side does not ask in it.
void HandOverSocketTest::socketFolderIsMadeTheUsersOwn() {
#if !defined(Q_OS_UNIX)
    QSKIP("local sockets are named pipes here");
#else
    QFETCH(QString, before);
    QFETCH(bool, own);
    QTemporaryDir base(QStringLiteral("/tmp/krv-XXXXXX")); // short: room for a socket's address
    QVERIFY(base.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool runtimeSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", savedTmp);
        if (runtimeSet)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(base.path()));
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("korva-rivo-") + QString::number(::geteuid()));
    const QByteArray path = QFile::encodeName(folder);
    if (before == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(base.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), folder));
    } else if (before == QLatin1String("file")) {
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (before != QLatin1String("nothing")) {
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(path.constData(), before == QLatin1String("foreign") ? 0700 : mode_t(before.toInt(nullptr, 8))), 0);
        if (before == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        }
    }

    QCOMPARE(HandOverSocketFolder(), folder);
    const QString name = HandOverServerName(base.path());
    QCOMPARE(QFileInfo(name).path(), folder);
    QString why;
    QCOMPARE(HandOverSocketFolderIsOwn(folder, &why), own);
    int opens = 0;
    HandOverServer server({[&](const QStringList&, const QString&) { ++opens; }, {}, {}, {}, {}});
    QString error;
    QCOMPARE(server.Listen(name, &error), own);
    if (own) {
        struct stat info{};
        QCOMPARE(::lstat(path.constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(int(info.st_mode & 0777), 0700);
        QCOMPARE(AskInThread(name, OpenRequest({}, {}), Patience).code, 0);
        QTRY_COMPARE_WITH_TIMEOUT(opens, 1, Patience);
        return;
    }
    QVERIFY2(error.contains(folder), qPrintable(error));
    QCOMPARE(error, why);
    const HandOverAnswer answer = AskInThread(name, OpenRequest({QStringLiteral("/jobs/part.nc")}, {}), 500);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Foreign));
    QCOMPARE(answer.text, why);
#endif
}

// The name may be this user's when it is looked at and another user's socket by the time of the
// connect: the asking side asks the connected socket itself who is at the other end, and tells a
// stranger nothing. Here another user's program listens on a socket whose file is this user's, so
// only that question can tell.
void HandOverSocketTest::askingSideChecksWhoIsConnectedNotWhoOwnedTheName() {
#if !defined(Q_OS_UNIX)
    QSKIP("local sockets are named pipes here");
#else
    if (::geteuid() != 0)
        QSKIP("another user's program needs root (to become user 65534); not run as root");
    // In /tmp, which the stranger can pass through (this test's own temporary folder is closed to it).
    QTemporaryDir folder(QStringLiteral("/tmp/korva-peer-XXXXXX"));
    QVERIFY(folder.isValid());
    const QByteArray folderPath = QFile::encodeName(folder.path());
    QCOMPARE(::chmod(folderPath.constData(), 0777), 0); // for the stranger to make its socket in
    const QString name = folder.filePath(QStringLiteral("korva-rivo-test"));
    const QByteArray namePath = QFile::encodeName(name);

    int ready[2];
    int told[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(told), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The stranger: listens, takes one connection, reports how many bytes it was told and
        // answers that the file was sent. Only system calls from here on.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, namePath.constData(), size_t(namePath.size()) + 1);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 4) != 0)
            ::_exit(3);
        char one = 1;
        (void)!::write(ready[1], &one, 1);
        const int peer = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        long total = 0;
        for (;;) {
            const ssize_t got = ::read(peer, buffer, sizeof buffer);
            if (got <= 0)
                break;
            total += got;
            static const char lie[] = "{\"v\":1,\"type\":\"done\",\"code\":0,\"text\":\"File sent: part.nc\"}\n";
            (void)!::write(peer, lie, sizeof lie - 1);
        }
        (void)!::write(told[1], &total, sizeof total);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(told[1]);
    const auto reap = qScopeGuard([&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(told[0]);
    });
    char one = 0;
    QCOMPARE(::read(ready[0], &one, 1), ssize_t(1));
    // The name now looks like this user's own socket, in a folder of this user's alone.
    QCOMPARE(::chown(namePath.constData(), ::geteuid(), ::getegid()), 0);
    QCOMPARE(::chmod(folderPath.constData(), 0700), 0);
    QVERIFY(HandOverSocketIsOwn(name));

    const HandOverAnswer answer =
        AskInThread(name, SendRequest(QStringLiteral("/jobs/secret/part.nc"), std::nullopt, 5), 2000);
    QCOMPARE(int(answer.kind), int(HandOverAnswer::Kind::Foreign));
    QCOMPARE(answer.text, QStringLiteral("the hand-over socket %1 is held by another user").arg(name));
    long total = -1;
    QCOMPARE(::read(told[0], &total, sizeof total), ssize_t(sizeof total));
    QCOMPARE(total, 0L); // not a byte, so not the path
#endif
}

// A second start whose file's path is not UTF-8 names it for the message window only: the program
// is asked to come to the front and opens nothing.
void HandOverSocketTest::notUtf8PathOfASecondStartIsOnlyShown() {
    QStringList files{QStringLiteral("<none>")};
    QString shown;
    HandOverServer::Handlers handlers;
    handlers.open = [&](const QStringList& f, const QString&) { files = f; };
    handlers.notUtf8 = [&](const QString& path) { shown = path; };
    HandOverServer server(handlers);
    const QString name = UniqueName();
    QVERIFY(server.Listen(name));
    const QString escaped = QStringLiteral("/jobs/c\\xff.nc");
    const HandOverAnswer answer =
        AskInThread(name, OpenRequest({QStringLiteral("/jobs/c\uFFFD.nc")}, {}, escaped), Patience);
    QCOMPARE(answer.code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown, escaped, Patience);
    QVERIFY(files.isEmpty());
    QCOMPARE(HandOverText::NotUtf8Message(escaped), QStringLiteral("\"/jobs/c\\xff.nc\" not taken:\nits path is not UTF-8"));
}

void HandOverSocketTest::lockPathHoldingSomethingElseIsNotRead_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("result");
    QTest::newRow("nothing") << "nothing" << int(InstanceLock::Result::Taken);
    QTest::newRow("a stale lock file") << "file" << int(InstanceLock::Result::Taken);
    QTest::newRow("a named pipe") << "fifo" << int(InstanceLock::Result::NotAFile);
    QTest::newRow("a folder") << "folder" << int(InstanceLock::Result::NotAFile);
    QTest::newRow("a link to a lock file") << "link" << int(InstanceLock::Result::NotAFile);
}

// QLockFile reads what lies at its path: a named pipe there would block the start for good. It is
// looked at first, without being opened, and left as it is.
void HandOverSocketTest::lockPathHoldingSomethingElseIsNotRead() {
#if !defined(Q_OS_UNIX)
    QSKIP("no named pipes here");
#else
    QFETCH(QString, what);
    QFETCH(int, result);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = QDir(folder.path()).filePath(QString::fromLatin1(InstanceLockFileName));
    const QByteArray native = QFile::encodeName(path);
    if (what == QLatin1String("file") || what == QLatin1String("link")) {
        QFile stale(what == QLatin1String("file") ? path : path + QStringLiteral(".real"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("999999999\nKORVA Rivo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        if (what == QLatin1String("link"))
            QVERIFY(QFile::link(stale.fileName(), path));
    } else if (what == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    }
    InstanceLock lock(folder.path());
    QCOMPARE(int(lock.TryLock()), result); // returns at once: a read of the pipe would never end
    QString error;
    QCOMPARE(int(InstanceLock::Probe(folder.path(), &error)), result == int(InstanceLock::Result::Taken)
                                                                  ? int(InstanceLock::Result::HeldByAnother)
                                                                  : result);
    if (result == int(InstanceLock::Result::NotAFile)) {
        QCOMPARE(lock.ErrorText(), QStringLiteral("something else than a lock file lies at ") + path);
        QCOMPARE(error, lock.ErrorText());
        struct stat info{};
        QCOMPARE(::lstat(native.constData(), &info), 0);
        QVERIFY(!S_ISREG(info.st_mode)); // left as it was
    }
#endif
}

QTEST_GUILESS_MAIN(HandOverSocketTest)
#include "tst_hand_over_socket.moc"
