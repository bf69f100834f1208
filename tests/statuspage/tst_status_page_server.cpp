#include "statuspage/StatusBoard.h"
#include "statuspage/StatusJson.h"
#include "statuspage/StatusPageServer.h"
#include "statuspage/StatusPageSettings.h"
#include "support/LoopbackAddresses.h"

#include "RawHttpClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace korva;
using korva::test::ParsedResponse;
using korva::test::RawHttpClient;
namespace loopback = korva::test::loopback;

namespace {

// The server's addresses: the first serves most tests, the second is held by another listener for
// the port-in-use case, the third serves the bounds tests with their own limits.
const std::string ServerAddress = loopback::StatusPageServer.At(0);
const std::string OtherAddress = loopback::StatusPageServer.At(1);
const std::string BoundsAddress = loopback::StatusPageServer.At(2);

// Generous waits: the tests must pass on a loaded two-core machine.
constexpr int ReplyWaitMs = 20000;

const QString MachineName = QStringLiteral("Router Bay 3");

StatusSnapshot SampleSnapshot() {
    StatusSnapshot s;
    s.machineName = MachineName;
    s.identity = StatusSnapshot::Identity{QStringLiteral("K8"), QStringLiteral("K8-7000"), QStringLiteral("Mill 5.2")};
    s.link = StatusSnapshot::Link::Connected;
    s.machining = true;
    s.statusText = QStringLiteral("Machining");
    s.statusColour = 0x64E168;
    s.jobProgress = 42;
    s.jobCount = 12;
    s.jobTimeSeconds = 3725;
    return s;
}

QByteArray Get(const QByteArray& path, const QByteArray& method = "GET") {
    return method + ' ' + path + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
}

// One request on a fresh connection, read until the server closes it.
ParsedResponse Exchange(const std::string& address, quint16 port, const QByteArray& request) {
    RawHttpClient client;
    if (!client.Connect(address, port))
        return {};
    client.Send(request); // the server may close early (a head too large): its answer is read anyway
    return ParsedResponse::From(client.ReadUntilClosed(ReplyWaitMs));
}

// A listening IPv4 socket held by "another program".
class Listener {
public:
    Listener(const std::string& address, quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd_, 4) == 0;
        socklen_t length = sizeof(a);
        if (ok_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return ok_; }
    quint16 Port() const { return port_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    quint16 port_ = 0;
};

bool HasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

class TestStatusPageServer : public QObject {
    Q_OBJECT

private:
    StatusBoard board_;
    std::unique_ptr<StatusPageServer> server_;
    QString token_;
    QString previousToken_;
    quint16 port_ = 0;

    QByteArray PagePath(const QString& token, const char* name = "") const {
        return "/k/" + token.toLatin1() + '/' + name;
    }

    // Every answer, of every status: the four headers that keep a browser from caching it, passing
    // its address on, guessing its type or loading anything from elsewhere, and nothing that names
    // the server.
    static void CheckSecurityHeaders(const ParsedResponse& response) {
        QCOMPARE(response.Field("cache-control"), QByteArray("no-store"));
        QCOMPARE(response.Field("referrer-policy"), QByteArray("no-referrer"));
        QCOMPARE(response.Field("x-content-type-options"), QByteArray("nosniff"));
        const QByteArray policy = response.Field("content-security-policy");
        QVERIFY2(policy.contains("default-src 'none'"), policy.constData());
        QVERIFY2(policy.contains("script-src 'self'"), policy.constData());
        QVERIFY2(policy.contains("connect-src 'self'"), policy.constData());
        QVERIFY2(policy.contains("frame-ancestors 'none'"), policy.constData());
        QVERIFY2(!policy.contains("unsafe"), policy.constData());
        QVERIFY(!response.Has("server"));
        QVERIFY(!response.Has("x-powered-by"));
    }

private Q_SLOTS:
    void init() {
        board_.Publish(SampleSnapshot());
        server_ = std::make_unique<StatusPageServer>(board_);
        // Started with one token and moved to another: the first stands for an address the user has
        // replaced with "New address".
        previousToken_ = NewStatusPageToken();
        const std::optional<QString> error = server_->Start(QString::fromStdString(ServerAddress), 0, previousToken_);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        token_ = NewStatusPageToken();
        server_->SetToken(token_);
        port_ = server_->Port();
        QVERIFY(port_ != 0);
    }

    void cleanup() {
        server_.reset();
    }

    // The token, the paths and the methods: what is served, what is refused and how.
    void requests_data() {
        QTest::addColumn<QByteArray>("request"); // {T}: the token, {P}: the previous token
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");

        const auto get = [](const QByteArray& path) { return Get(path); };
        QTest::newRow("page") << get("/k/{T}/") << 200 << QByteArray("text/html; charset=utf-8");
        QTest::newRow("page by name") << get("/k/{T}/index.html") << 200 << QByteArray("text/html; charset=utf-8");
        QTest::newRow("script") << get("/k/{T}/page.js") << 200 << QByteArray("text/javascript; charset=utf-8");
        QTest::newRow("style") << get("/k/{T}/page.css") << 200 << QByteArray("text/css; charset=utf-8");
        QTest::newRow("icon") << get("/k/{T}/icon.svg") << 200 << QByteArray("image/svg+xml");
        QTest::newRow("status") << get("/k/{T}/status.json") << 200 << QByteArray("application/json");
        QTest::newRow("status with a query") << get("/k/{T}/status.json?t=17") << 200 << QByteArray("application/json");
        QTest::newRow("HTTP/1.0") << QByteArray("GET /k/{T}/status.json HTTP/1.0\r\n\r\n") << 200
                                  << QByteArray("application/json");

        const QByteArray text = "text/plain; charset=utf-8";
        QTest::newRow("no token") << get("/") << 404 << text;
        QTest::newRow("empty token") << get("/k//") << 404 << text;
        QTest::newRow("token without slash") << get("/k/{T}") << 404 << text;
        QTest::newRow("wrong token") << get("/k/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/") << 404 << text;
        QTest::newRow("token cut short") << get("/k/{T-}/") << 404 << text;
        QTest::newRow("token too long") << get("/k/{T}x/") << 404 << text;
        QTest::newRow("token of the previous address") << get("/k/{P}/") << 404 << text;
        QTest::newRow("status with the previous token") << get("/k/{P}/status.json") << 404 << text;
        QTest::newRow("token elsewhere") << get("/{T}/status.json") << 404 << text;
        QTest::newRow("unknown file") << get("/k/{T}/secret.txt") << 404 << text;
        QTest::newRow("climbing out") << get("/k/{T}/../../etc/passwd") << 404 << text;
        QTest::newRow("a folder below") << get("/k/{T}/page/") << 404 << text;

        const auto method = [](const QByteArray& verb) { return Get("/k/{T}/status.json", verb); };
        QTest::newRow("POST") << method("POST") << 405 << text;
        QTest::newRow("PUT") << method("PUT") << 405 << text;
        QTest::newRow("DELETE") << method("DELETE") << 405 << text;
        QTest::newRow("PATCH") << method("PATCH") << 405 << text;
        QTest::newRow("OPTIONS") << method("OPTIONS") << 405 << text;
        QTest::newRow("POST with a body")
            << QByteArray("POST /k/{T}/ HTTP/1.1\r\nHost: t\r\nContent-Length: 11\r\n\r\nhello world") << 405 << text;
        QTest::newRow("POST with the wrong token") << Get("/k/wrong/", "POST") << 405 << text;
        QTest::newRow("GET with a body")
            << QByteArray("GET /k/{T}/status.json HTTP/1.1\r\nHost: t\r\nContent-Length: 5000\r\n\r\n" +
                          QByteArray(5000, 'x'))
            << 200 << QByteArray("application/json");

        QTest::newRow("9 KiB head") << QByteArray("GET /k/{T}/ HTTP/1.1\r\nHost: t\r\nX-Fill: " + QByteArray(9 * 1024, 'a') +
                                                  "\r\n\r\n")
                                    << 431 << text;
        QTest::newRow("9 KiB path") << get("/k/{T}/" + QByteArray(9 * 1024, 'a')) << 431 << text;
        QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n") << 400 << text;
        QTest::newRow("broken header line") << QByteArray("GET /k/{T}/ HTTP/1.1\r\nno colon here\r\n\r\n") << 400 << text;
    }

    void requests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        request.replace("{T-}", token_.chopped(1).toLatin1());
        request.replace("{T}", token_.toLatin1());
        request.replace("{P}", previousToken_.toLatin1());

        const ParsedResponse response = Exchange(ServerAddress, port_, request);
        QCOMPARE(response.status, status);
        CheckSecurityHeaders(response);
        QCOMPARE(response.Field("content-type"), contentType);
        QCOMPARE(response.Field("content-length").toLongLong(), response.body.size());
        if (status == 405)
            QCOMPARE(response.Field("allow"), QByteArray("GET, HEAD"));
        if (status != 200) {
            // A refusal says nothing of what answers it: not the program, not the machine.
            const QByteArray all = (response.head + response.body).toLower();
            QVERIFY2(!all.contains("korva"), all.constData());
            QVERIFY2(!all.contains("rivo"), all.constData());
            QVERIFY2(!all.contains(MachineName.toLower().toUtf8()), all.constData());
            QVERIFY2(!all.contains("boost") && !all.contains("beast"), all.constData());
            QVERIFY(response.body.size() < 64);
        }
    }

    // HEAD: the headers GET gives, the same length announced, and no body.
    void headRequests_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("page") << QByteArray("");
        QTest::newRow("status") << QByteArray("status.json");
        QTest::newRow("script") << QByteArray("page.js");
        QTest::newRow("not found") << QByteArray("nothing.here");
    }

    void headRequests() {
        QFETCH(QByteArray, name);
        const QByteArray path = PagePath(token_, name.constData());
        const ParsedResponse get = Exchange(ServerAddress, port_, Get(path));
        const ParsedResponse head = Exchange(ServerAddress, port_, Get(path, "HEAD"));
        QVERIFY(get.status != 0);
        QCOMPARE(head.status, get.status);
        CheckSecurityHeaders(head);
        QCOMPARE(head.Field("content-type"), get.Field("content-type"));
        QVERIFY(get.body.size() > 0);
        QCOMPARE(head.Field("content-length").toLongLong(), get.body.size());
        QCOMPARE(head.body, QByteArray());
    }

    // status.json is the published snapshot, as StatusJson makes it; a newer snapshot is served as
    // soon as it is published.
    void statusJsonFollowsTheBoard() {
        const QByteArray path = PagePath(token_, "status.json");
        ParsedResponse response = Exchange(ServerAddress, port_, Get(path));
        QCOMPARE(response.status, 200);
        QJsonObject served = QJsonDocument::fromJson(response.body).object();
        QJsonObject expected = QJsonDocument::fromJson(StatusJson(SampleSnapshot(), QDateTime::currentDateTimeUtc())).object();
        QVERIFY(served.value(QStringLiteral("now")).isString());
        served.remove(QStringLiteral("now"));
        expected.remove(QStringLiteral("now"));
        QCOMPARE(served, expected);
        QCOMPARE(served.value(QStringLiteral("version")).toInt(), 1);
        QCOMPARE(served.value(QStringLiteral("machineName")).toString(), MachineName);

        StatusSnapshot next = SampleSnapshot();
        next.statusText = QStringLiteral("Change Tool");
        next.statusColour = 0xF43D42;
        next.jobCount = 13;
        board_.Publish(next);
        response = Exchange(ServerAddress, port_, Get(path));
        served = QJsonDocument::fromJson(response.body).object();
        QCOMPARE(served.value(QStringLiteral("statusLine")).toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Change Tool"));
        QCOMPARE(served.value(QStringLiteral("statusLine")).toObject().value(QStringLiteral("colour")).toString(),
                 QStringLiteral("#F43D42"));
        QCOMPARE(served.value(QStringLiteral("job")).toObject().value(QStringLiteral("count")).toInt(), 13);
    }

    // The tick publishes while phones read: every answer is one whole snapshot, never a mixture (and
    // ThreadSanitizer watches the hand-over).
    void publishingWhileServing() {
        std::atomic<bool> done{false};
        std::atomic<int> answers{0};
        std::atomic<int> mixed{0};
        const QByteArray request = "GET " + PagePath(token_, "status.json") + " HTTP/1.1\r\nHost: t\r\n\r\n";
        StatusSnapshot first = SampleSnapshot();
        first.jobCount = first.jobProgress;
        board_.Publish(first);
        std::thread reader([&] {
            RawHttpClient client;
            if (!client.Connect(ServerAddress, port_))
                return;
            // One kept-open connection, as a browser polling would use.
            while (!done.load() && client.Send(request)) {
                const ParsedResponse r = ParsedResponse::From(client.ReadResponse(ReplyWaitMs));
                if (r.status != 200)
                    break;
                const QJsonObject job = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("job")).toObject();
                // Each snapshot has count == progress: a mixture of two would not.
                if (job.value(QStringLiteral("count")).toInt() != job.value(QStringLiteral("progress")).toInt())
                    mixed.fetch_add(1);
                answers.fetch_add(1);
            }
        });
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; answers.load() < 50 && clock.elapsed() < 60000; ++i) {
            StatusSnapshot s = SampleSnapshot();
            s.jobCount = i % 100;
            s.jobProgress = i % 100;
            board_.Publish(s);
            QThread::usleep(500);
        }
        done.store(true);
        reader.join();
        QVERIFY2(answers.load() >= 50, qPrintable(QString::number(answers.load())));
        QCOMPARE(mixed.load(), 0);
    }

    // "New address": the old token is refused at once, also on a connection that stays open, and the
    // new one is served on that same connection.
    void newTokenTakesEffectAtOnce() {
        RawHttpClient client;
        QVERIFY(client.Connect(ServerAddress, port_));
        const auto ask = [&](const QString& token) {
            const QByteArray request = "GET " + PagePath(token, "status.json") + " HTTP/1.1\r\nHost: t\r\n\r\n";
            if (!client.Send(request))
                return 0;
            return ParsedResponse::From(client.ReadResponse(ReplyWaitMs)).status;
        };
        QCOMPARE(ask(token_), 200);
        const QString newer = NewStatusPageToken();
        server_->SetToken(newer);
        QCOMPARE(server_->Token(), newer);
        QCOMPARE(ask(token_), 404);
        QCOMPARE(ask(newer), 200);
    }

    // The connections beyond the 32 held are closed as soon as they are accepted; the held ones are
    // served, and once they are gone the server takes new ones again.
    void connectionCap() {
        StatusPageLimits limits;
        limits.headDeadline = std::chrono::seconds(120); // the held connections are not timed out here
        StatusPageServer server(board_, limits);
        const QString token = NewStatusPageToken();
        QVERIFY(!server.Start(QString::fromStdString(BoundsAddress), 0, token));
        const quint16 port = server.Port();

        constexpr int Tried = 40;
        std::vector<std::unique_ptr<RawHttpClient>> clients;
        for (int i = 0; i < Tried; ++i) {
            clients.push_back(std::make_unique<RawHttpClient>());
            QVERIFY(clients.back()->Connect(BoundsAddress, port));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), StatusPageLimits::MaxConnections, ReplyWaitMs);

        // The ones closed see the end of the stream: looked at all together, round after round, until
        // as many as were too many have been closed (or a generous time has passed).
        std::vector<bool> closedAt(Tried, false);
        int closed = 0;
        QElapsedTimer clock;
        clock.start();
        while (closed < Tried - StatusPageLimits::MaxConnections && clock.elapsed() < ReplyWaitMs) {
            for (int i = 0; i < Tried; ++i) {
                QByteArray ignored;
                if (!closedAt[size_t(i)] && clients[size_t(i)]->ReadSome(ignored, 0) == RawHttpClient::Read::Closed) {
                    closedAt[size_t(i)] = true;
                    ++closed;
                }
            }
            QThread::msleep(20);
        }
        // And no more than those.
        QThread::msleep(200);
        std::vector<RawHttpClient*> held;
        for (int i = 0; i < Tried; ++i) {
            QByteArray ignored;
            if (!closedAt[size_t(i)] && clients[size_t(i)]->ReadSome(ignored, 0) == RawHttpClient::Read::Closed) {
                closedAt[size_t(i)] = true;
                ++closed;
            }
            if (!closedAt[size_t(i)])
                held.push_back(clients[size_t(i)].get());
        }
        QCOMPARE(closed, Tried - StatusPageLimits::MaxConnections);
        QCOMPARE(int(held.size()), StatusPageLimits::MaxConnections);
        QCOMPARE(server.OpenConnections(), StatusPageLimits::MaxConnections);

        // A held one is served.
        QVERIFY(held.front()->Send(Get("/k/" + token.toLatin1() + "/status.json")));
        QCOMPARE(ParsedResponse::From(held.front()->ReadUntilClosed(ReplyWaitMs)).status, 200);

        // All gone: new connections are served again.
        clients.clear();
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, ReplyWaitMs);
        const ParsedResponse after = Exchange(BoundsAddress, port, Get("/k/" + token.toLatin1() + "/"));
        QCOMPARE(after.status, 200);
    }

    // A client must deliver its whole head within the deadline: one that sends nothing and one that
    // trickles its head slowly are both closed without an answer. The trickle sends a byte far more
    // often than the deadline, so a deadline set anew for each read would never close it: only one
    // that counts the whole head does.
    void headDeadline_data() {
        QTest::addColumn<bool>("answeredFirst"); // a kept-open connection after one answer
        QTest::addColumn<int>("byteEveryMs");
        QTest::newRow("silent") << false << 0;
        QTest::newRow("a byte every 300 ms") << false << 300;
        QTest::newRow("silent after an answer") << true << 0;
        QTest::newRow("a byte every 300 ms after an answer") << true << 300;
    }

    void headDeadline() {
        QFETCH(bool, answeredFirst);
        QFETCH(int, byteEveryMs);
        StatusPageLimits limits;
        limits.headDeadline = std::chrono::milliseconds(2000);
        StatusPageServer server(board_, limits);
        const QString token = NewStatusPageToken();
        QVERIFY(!server.Start(QString::fromStdString(BoundsAddress), 0, token));

        // About 60 bytes: at a byte every 300 ms the head would be whole only after some 18 s.
        const QByteArray head = Get("/k/" + token.toLatin1() + "/");
        RawHttpClient client;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(client.Connect(BoundsAddress, server.Port()));
        if (answeredFirst) {
            QVERIFY(client.Send("GET /k/" + token.toLatin1() + "/status.json HTTP/1.1\r\nHost: t\r\n\r\n"));
            QCOMPARE(ParsedResponse::From(client.ReadResponse(ReplyWaitMs)).status, 200);
            clock.restart();
        }

        QByteArray received;
        bool closed = false;
        for (qsizetype sent = 0; !closed && clock.elapsed() < 60000;) {
            const int wait = byteEveryMs > 0 ? byteEveryMs : 1000;
            const RawHttpClient::Read read = client.ReadSome(received, wait);
            if (read == RawHttpClient::Read::Closed) {
                closed = true;
                break;
            }
            if (byteEveryMs > 0 && sent < head.size() - 1) {
                if (!client.Send(head.mid(sent, 1)))
                    closed = true;
                ++sent;
            }
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(closed, "the connection was left open");
        QCOMPARE(received, QByteArray()); // closed without an answer
        // Never before the deadline (a timer does not fire early); the upper bound is far away so
        // that a loaded machine does not fail it, and still well before the trickle would have ended.
        QVERIFY2(elapsed >= 1900, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, ReplyWaitMs);
    }

    // A port another program listens on is reported, and nothing else is disturbed: the server that
    // is already serving goes on serving.
    void portInUse() {
        Listener other(OtherAddress, 0);
        QVERIFY(other.Ok());
        StatusPageServer second(board_);
        const std::optional<QString> error = second.Start(QString::fromStdString(OtherAddress), other.Port(), token_);
        QVERIFY(error);
        QVERIFY2(error->contains(QStringLiteral("in use")), qPrintable(*error));
        QVERIFY2(error->contains(QString::number(other.Port())), qPrintable(*error));
        QVERIFY(!second.IsServing());
        QCOMPARE(second.Port(), quint16(0));

        QCOMPARE(Exchange(ServerAddress, port_, Get(PagePath(token_, "status.json"))).status, 200);
        // The same server object serves once the port is free.
        QVERIFY(!second.Start(QString::fromStdString(OtherAddress), 0, token_));
        QCOMPARE(Exchange(OtherAddress, second.Port(), Get(PagePath(token_))).status, 200);
    }

    void badBindAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("not an address") << QStringLiteral("phone.local");
        QTest::newRow("not this computer's") << QStringLiteral("192.0.2.1");
    }

    void badBindAddress() {
        QFETCH(QString, address);
        StatusPageServer server(board_);
        const std::optional<QString> error = server.Start(address, 0, token_);
        QVERIFY(error);
        QVERIFY2(error->contains(address), qPrintable(*error));
        QVERIFY(!server.IsServing());
    }

    // IPv6's loopback, written plain or in brackets as in an address.
    void ipv6Loopback_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << QStringLiteral("::1");
        QTest::newRow("brackets") << QStringLiteral("[::1]");
    }

    void ipv6Loopback() {
        QFETCH(QString, address);
        if (!HasIpv6Loopback())
            QSKIP("this system has no IPv6 loopback");
        StatusPageServer server(board_);
        const std::optional<QString> error = server.Start(address, 0, token_);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(Exchange("::1", server.Port(), Get(PagePath(token_, "status.json"))).status, 200);
    }

    // Stop closes the held connections and the port, and the port can be served again at once.
    void stopClosesEverything() {
        RawHttpClient held;
        QVERIFY(held.Connect(ServerAddress, port_));
        QTRY_COMPARE_WITH_TIMEOUT(server_->OpenConnections(), 1, ReplyWaitMs);
        server_->Stop();
        QVERIFY(!server_->IsServing());
        bool closed = false;
        held.ReadUntilClosed(ReplyWaitMs, &closed);
        QVERIFY(closed);
        RawHttpClient refused;
        QVERIFY(!refused.Connect(ServerAddress, port_));
        server_->Stop(); // twice is fine

        QVERIFY(!server_->Start(QString::fromStdString(ServerAddress), port_, token_));
        QCOMPARE(server_->Port(), port_);
        QCOMPARE(Exchange(ServerAddress, port_, Get(PagePath(token_))).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestStatusPageServer)
#include "tst_status_page_server.moc"
