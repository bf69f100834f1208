/*
 * Tests a push notifier that sends each notice as an HTTP POST, using a small loopback server,
 * PushReceiver, that records every request and answers from a scripted list of statuses or from
 * the silent, held and endless answers. Each test builds a PushNotifier from TestOptions and
 * points it at the receiver with SetAddress. It then raises notices directly or through a
 * PushingNotifier that wraps a RecordingNotifier. It spins the event loop until Waiting() reaches
 * zero or a signal arrives, then compares what the receiver read. The helpers PushTimeText,
 * PushFormatFromName and PushAddressProblem are checked with data rows. The HTTPS test makes a
 * throwaway authority with the openssl tool and trusts it through the default SSL configuration,
 * restoring that configuration afterwards.
 */
#include "RecordingNotifier.h"
#include "notify/PushNotifier.h"
#include "notify/PushTexts.h"
#include "support/LoopbackAddresses.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using namespace korva;
using korva::test::RecordingNotifier;
namespace loopback = korva::test::loopback;

namespace {

// The pusher's time-outs and waits in these tests: short retry waits, so a test with three tries
// takes a fraction of a second, but a generous time-out per try, so that an answer a loaded machine
// is slow to give is never taken for a silent receiver (which would add a try and fail the count).
PushNotifier::Options TestOptions() {
    // The options start from their defaults, so only the fields set here and those a test
    // overrides differ from the pusher's own defaults.
    PushNotifier::Options options;
    options.SecondTryAfterMs = 50;
    options.ThirdTryAfterMs = 200;
    options.TryTimeoutMs = 10000;
    // 10:32:05 in a zone one hour ahead of UTC, whatever the machine's own zone.
    options.Now = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 32, 5), Qt::OffsetFromUTC, 3600); };
    return options;
}

// The stamp every JSON push must carry: the fixed Now above written with its offset, as
// timeStampsCarryTheirOffset checks PushTimeText does.
constexpr char TestTime[] = "2026-12-13T10:32:05+01:00";

// Waits for what a loaded machine may take a while to do.
constexpr int SlowMs = 20000;

// One request as the receiver read it. Header names in lower case.
struct Request {
    // The method and target are the first two space-separated words of the start line; the HTTP
    // version after them is ignored.
    QByteArray method;
    QByteArray path;
    // When a header name repeats, the later line replaces the earlier one, because insert keeps
    // one value per key.
    QHash<QByteArray, QByteArray> headers;
    // Exactly Content-Length bytes after the blank line; any bytes past that in the buffer are
    // dropped.
    QByteArray body;
    // Taken when the body is complete; the retry tests compare the gaps between these stamps with
    // the pusher's waits.
    qint64 arrivedMs = 0; // on the receiver's own clock
};

// The receiver's answer to one request: an HTTP status, or no answer at all.
constexpr int Silent = 0;   // accepts the request and says nothing, ever
// A held socket is kept only through a QPointer, so Release skips a connection that was closed and
// deleted in the meantime instead of writing to it.
constexpr int Held = -1;    // says nothing until Release(), then 200
// The header promises 100000000 bytes but only 1000 are written, so a client that waits for the
// whole body waits until its own time-out.
constexpr int Endless = -2; // 200 and the start of a body that never comes whole

// A push relay on loopback: reads each request's head and Content-Length body by hand and answers the
// requests in turn from a list (200 once the list is used up). Plain HTTP, or HTTPS with a
// certificate given. Every answer closes its connection.
class PushReceiver : public QTcpServer {
public:
    // The clock starts with the receiver, so arrivedMs values compare only within one receiver. An
    // empty list answers every request with 200.
    explicit PushReceiver(QList<int> answers = {}) : answers_(std::move(answers)) { clock_.start(); }

    // Binds to the block's loopback address at blockIndex with port 0, so the system picks a free
    // port; returns false when binding fails.
    bool Listen(int blockIndex) {
        return listen(QHostAddress(QString::fromStdString(loopback::PushReceiver.At(blockIndex))));
    }

    // Built from the bound address and port, so it means something only after Listen succeeded;
    // path is appended as it is and should start with a slash.
    QString Url(const QString& scheme, const QString& path) const {
        return scheme + QStringLiteral("://") + serverAddress().toString() + QLatin1Char(':') +
               QString::number(serverPort()) + path;
    }

    // incomingConnection reads certificate_ for each new connection, so this must come before
    // Listen for the first connection to be TLS.
    void ServeTls(const QSslCertificate& certificate, const QSslKey& key) {
        certificate_ = certificate;
        key_ = key;
    }

    // Answers the held requests with 200.
    void Release() {
        // Takes the whole list out at once, so held_ is empty afterwards and a second Release
        // answers nothing.
        for (const QPointer<QTcpSocket>& socket : std::exchange(held_, {})) {
            if (socket)
                Answer(*socket, 200);
        }
    }

    QList<Request> requests;

protected:
    // Each accepted descriptor gets a socket parented to the receiver, so sockets still open when
    // the receiver is destroyed go with it. With a certificate, the server side of the handshake
    // starts at once; readyRead then delivers decrypted bytes, and a failed handshake yields no
    // request.
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = nullptr;
        if (certificate_.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(certificate_);
            tls->setPrivateKey(key_);
            tls->startServerEncryption();
            socket = tls;
        }
        // The lambda holds the raw pointer; the disconnected handler below deletes the socket
        // later, which also removes both connections.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(*socket); });
        // Dropping the buffer keeps a half-read request from being joined to a later socket that
        // Qt happens to allocate at the same address.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }

private:
    // Reads in pieces: bytes are appended to the socket's buffer until the head and the whole body
    // are there, and only then is one request recorded and answered. Only one request per
    // connection is parsed, which fits answers that close their connection.
    void Read(QTcpSocket& socket) {
        QByteArray& buffer = buffers_[&socket];
        buffer += socket.readAll();
        // Until the blank line after the head arrives nothing is parsed; the partial bytes stay in
        // the buffer for the next readyRead.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting on '\n' leaves a trailing '\r' on each line; the trimmed calls below remove
        // it.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> startLine = lines.value(0).trimmed().split(' ');
        request.method = startLine.value(0);
        request.path = startLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // colon > 0 skips lines with no colon and lines with an empty name.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or unreadable Content-Length counts as 0, so a request without a body is
        // complete as soon as its head is.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // For example, with headEnd 120 and Content-Length 35 the request is complete at 159
        // bytes: 120 of head, 4 for the blank line and 35 of body.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        request.arrivedMs = clock_.elapsed();
        // Forgetting the buffer means any further bytes on this connection start a new request.
        buffers_.remove(&socket);
        requests << request;

        // Answers are used in arrival order across all connections, so the retries of one notice
        // and the next notice draw from the same list. {500, 200} answers the first try 500, its
        // retry 200, and everything after that 200.
        const int answer = answers_.isEmpty() ? 200 : answers_.takeFirst();
        if (answer == Held)
            held_ << QPointer<QTcpSocket>(&socket);
        else if (answer == Endless)
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + QByteArray(1000, 'x'));
        else if (answer != Silent)
            Answer(socket, answer);
    }

    // Writes a complete answer with a two-byte JSON body and closes. Statuses 300 to 399 also get
    // a Location header, so a client that followed redirects would come back with another request.
    static void Answer(QTcpSocket& socket, int status) {
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n";
        if (status >= 300 && status < 400)
            answer += "Location: /elsewhere\r\n";
        answer += "Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        socket.write(answer);
        // disconnectFromHost waits for the written bytes to go out before closing, which ends each
        // connection after its one answer.
        socket.disconnectFromHost();
    }

    // Consumed from the front, one entry per complete request.
    QList<int> answers_;
    // Partial input per open socket; an entry is removed when its request is complete or the
    // socket disconnects.
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> held_;
    // A null certificate means plain HTTP connections.
    QSslCertificate certificate_;
    QSslKey key_;
    // Started in the constructor; only differences between its readings are used.
    QElapsedTimer clock_;
};

// The Title header as a relay reads it: an RFC 2047 encoded word decoded, anything else as it is.
QString DecodedTitle(const QByteArray& value) {
    // Only a value that is entirely one Base64 encoded word is decoded: the 10-byte prefix and the
    // 2-byte "?=" are cut off before decoding. A Q-encoded word or anything else comes back
    // unchanged as Latin-1 text.
    const QByteArray prefix = "=?UTF-8?B?";
    if (value.startsWith(prefix) && value.endsWith("?="))
        return QString::fromUtf8(
            QByteArray::fromBase64(value.mid(prefix.size(), value.size() - prefix.size() - 2)));
    return QString::fromLatin1(value);
}

// The messages of the requests, in order (the JSON's "message" or the text body).
QStringList Messages(const QList<Request>& requests) {
    QStringList messages;
    for (const Request& request : requests) {
        // A body that is not a JSON object parses to an empty object, so text pushes fall through
        // to the raw body. A JSON object without a message key gives an empty string.
        const QJsonObject json = QJsonDocument::fromJson(request.body).object();
        messages << (json.isEmpty() ? QString::fromUtf8(request.body)
                                    : json.value(QStringLiteral("message")).toString());
    }
    return messages;
}

// A test authority and a server certificate it signed for `ip`, made with the openssl tool in
// `folder`; nothing (and `error` says why) when it could not be made.
struct TestCertificates {
    // The authority is only for trusting; the server certificate and key are what the receiver
    // presents.
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey key;
};

// Runs openssl three times in folder: a self-signed authority, then a server key and signing
// request, then the authority's signature on that request with the extensions from server.ext. Any
// failed step sets error and returns nothing. The PEM files are read back and checked before they
// are returned.
std::optional<TestCertificates> MakeCertificates(const QString& folder, const QString& ip, QString& error) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        error = QStringLiteral("no openssl tool to make the test certificates with");
        return std::nullopt;
    }
    // Each step may take up to 60 seconds. A time-out, a crash or a non-zero exit counts as
    // failure, and openssl's merged output goes into error so the skip message shows it.
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                    QString::fromLocal8Bit(process.readAll());
            return false;
        }
        return true;
    };
    // Each request makes a new P-256 key, unencrypted through -nodes so QSslKey can read it
    // without a pass phrase.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + extensions.fileName();
        return std::nullopt;
    }
    // The server certificate names the receiver's IP and localhost as subject alternative names,
    // which is what hostname checks compare against when the URL holds the IP.
    extensions.write("subjectAltName=IP:" + ip.toLatin1() +
                     ",DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\n");
    extensions.close();
    // The && chain stops at the first failed step, leaving that step's message in error.
    const bool made =
        run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                        QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Push test authority"),
                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
        run(QStringList{QStringLiteral("req")} + ecKey +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                        QStringLiteral("server.csr"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=localhost")}) &&
        run(QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                        QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                        QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                        QStringLiteral("server.pem")});
    if (!made)
        return std::nullopt;
    // An unreadable file reads as empty, which gives a null certificate or key and is caught by
    // the check below.
    const auto read = [&](const QString& name) {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The key type is given as Ec to match the keys made above; QSslKey otherwise assumes RSA.
    TestCertificates certificates{QSslCertificate(read(QStringLiteral("ca.pem"))),
                                  QSslCertificate(read(QStringLiteral("server.pem"))),
                                  QSslKey(read(QStringLiteral("server.key")), QSsl::Ec)};
    if (certificates.authority.isNull() || certificates.server.isNull() || certificates.key.isNull()) {
        error = QStringLiteral("openssl made certificates Qt cannot read");
        return std::nullopt;
    }
    return certificates;
}

} // namespace

// QtTest runs these slots in declaration order, starting with initTestCase. Each test builds its
// own receiver and pusher.
class TestPushNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void timeStampsCarryTheirOffset_data();
    void timeStampsCarryTheirOffset();
    void formatNames_data();
    void formatNames();
    void onlyHttpAddressesAreTaken_data();
    void onlyHttpAddressesAreTaken();
    void eachNoticeArrivesOnceInOrder_data();
    void eachNoticeArrivesOnceInOrder();
    void failedTriesAreRetried_data();
    void failedTriesAreRetried();
    void unreachableAddressIsGivenUp();
    void answersBodyIsNotWaitedFor();
    void silentReceiverCostsNoTick();
    void waitingNoticesAreBounded();
    void clearedAddressDropsTheQueue();
    void testNoticeTellsItsOutcome_data();
    void testNoticeTellsItsOutcome();
    void pushesOverHttps();
};

// Runs once, before every other slot.
void TestPushNotifier::initTestCase() {
    // Loopback only, never through a proxy the environment may name.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

// Each row pairs a moment with the stamp PushTimeText must write: the offset as a sign with hh:mm
// even for UTC, and no fraction of a second.
void TestPushNotifier::timeStampsCarryTheirOffset_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    const QDate day(2026, 12, 13);
    QTest::newRow("an hour ahead") << QDateTime(day, QTime(10, 32, 5), Qt::OffsetFromUTC, 3600)
                                   << "2026-12-13T10:32:05+01:00";
    // -(3 * 3600 + 1800) is -12600 seconds, which must read -03:30.
    QTest::newRow("behind, half hour")
        << QDateTime(day, QTime(23, 59, 59), Qt::OffsetFromUTC, -(3 * 3600 + 1800))
        << "2026-12-13T23:59:59-03:30";
    // 5 * 3600 + 2700 is 20700 seconds, which must read +05:45.
    QTest::newRow("quarter hour") << QDateTime(QDate(2027, 1, 2), QTime(0, 0, 0), Qt::OffsetFromUTC,
                                               5 * 3600 + 2700)
                                  << "2027-01-02T00:00:00+05:45";
    QTest::newRow("UTC reads +00:00")
        << QDateTime(day, QTime(7, 8, 9), Qt::UTC) << "2026-12-13T07:08:09+00:00";
    QTest::newRow("milliseconds dropped")
        << QDateTime(day, QTime(7, 8, 9, 999), Qt::OffsetFromUTC, 0) << "2026-12-13T07:08:09+00:00";
}

// Both sides are compared in whole seconds, so the dropped 999 ms of the last row do not count as
// a different moment.
void TestPushNotifier::timeStampsCarryTheirOffset() {
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    QCOMPARE(PushTimeText(time), expected);
    // Read back as an ISO 8601 time, the stamp is the same moment.
    QCOMPARE(QDateTime::fromString(expected, Qt::ISODate).toMSecsSinceEpoch() / 1000,
             time.toMSecsSinceEpoch() / 1000);
}

// A name must match whole, ignoring case and surrounding spaces, so a bare prefix is refused.
void TestPushNotifier::formatNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected"); // -1: no format
    QTest::newRow("json") << "json" << int(PushFormat::Json);
    QTest::newRow("text") << "text" << int(PushFormat::Text);
    QTest::newRow("any case") << "TEXT" << int(PushFormat::Text);
    QTest::newRow("spaces around") << " json " << int(PushFormat::Json);
    QTest::newRow("unknown") << "xml" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("prefix only") << "js" << -1;
}

// A format that is found must also survive a round trip through PushFormatName, so any name the
// pusher writes out is one it reads back.
void TestPushNotifier::formatNames() {
    QFETCH(QString, name);
    QFETCH(int, expected);
    const std::optional<PushFormat> format = PushFormatFromName(name);
    QCOMPARE(format ? int(*format) : -1, expected);
    if (format)
        QCOMPARE(PushFormatFromName(PushFormatName(*format)), format);
}

// An empty problem means the address is taken; the empty address is taken too, and turns pushes
// off. Refusals quote the address exactly as given.
void TestPushNotifier::onlyHttpAddressesAreTaken_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("problem"); // empty: taken
    QTest::newRow("http") << "http://127.0.0.1:8080/shop"
                          << "";
    QTest::newRow("https with a path") << "https://ntfy.example/shop-router"
                                       << "";
    QTest::newRow("scheme in capitals") << "HTTPS://ntfy.example/x"
                                        << "";
    QTest::newRow("empty: pushes off") << ""
                                       << "";
    QTest::newRow("spaces around") << "  https://ntfy.example/x "
                                   << "";
    QTest::newRow("ftp") << "ftp://files.example/x"
                         << "The push address must begin with http:// or https://: ftp://files.example/x";
    QTest::newRow("file") << "file:///tmp/x"
                          << "The push address must begin with http:// or https://: file:///tmp/x";
    QTest::newRow("mail") << "mailto:shop@example.org"
                          << "The push address must begin with http:// or https://: mailto:shop@example.org";
    QTest::newRow("no scheme") << "ntfy.example/topic"
                               << "The push address must begin with http:// or https://: ntfy.example/topic";
    QTest::newRow("no server") << "http:///topic"
                               << "The push address names no server: http:///topic";
    QTest::newRow("not an address") << "http://exa mple.org/"
                                    << "The push address is not a valid web address: http://exa mple.org/";
}

// Nothing is pushed here, so the port-1 address set first is never contacted; it serves only to
// show what a refusal leaves behind.
void TestPushNotifier::onlyHttpAddressesAreTaken() {
    QFETCH(QString, address);
    QFETCH(QString, problem);
    QCOMPARE(PushAddressProblem(address).value_or(QString()), problem);

    // The pusher takes what the check takes; a refused address leaves the one before in place.
    PushNotifier pusher(TestOptions());
    const QString before = QStringLiteral("http://127.0.0.1:1/before");
    QCOMPARE(pusher.SetAddress(before), std::nullopt);
    QCOMPARE(pusher.SetAddress(address).value_or(QString()), problem);
    QCOMPARE(pusher.Address(), problem.isEmpty() ? PushAddressUrl(address) : QUrl(before));
}

// The events in the order they are raised: kind, title, message.
struct NoticeCase {
    NoticeEvent event;
    QString eventName;
    QString title;
    QString message;
};

// Both formats push the same notices, so the two runs differ only in how each request is laid out.
void TestPushNotifier::eachNoticeArrivesOnceInOrder_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("json") << int(PushFormat::Json);
    QTest::newRow("text") << int(PushFormat::Text);
}

// Raises every event kind through PushingNotifier, except the test notice, which goes straight to
// the pusher and is not shown on the desktop. The titles include non-ASCII letters and one that
// only looks like an encoded word, so the text format's Title header must carry them in a form
// DecodedTitle reads back unchanged.
void TestPushNotifier::eachNoticeArrivesOnceInOrder() {
    QFETCH(int, format);
    const QList<NoticeCase> notices{
        {NoticeEvent::JobFinished, "job-finished", "Mill 3", "Job finished (Jobs: 5, Job Time: 1:5:9)"},
        {NoticeEvent::Alarm, "alarm", "Mill 3", "Alarm: X HARD LIMIT ALARM"},
        {NoticeEvent::ToolChange, "tool-change", "Mill 3", "Change Tool"},
        {NoticeEvent::ConnectionLost, "connection-lost", QStringLiteral("Fr\u00e4se S\u00fcd"),
         "Connection lost"},
        {NoticeEvent::FileSent, "file-sent", QStringLiteral("Fr\u00e4se S\u00fcd"),
         QStringLiteral("File sent: Teil \"A\" & B \u2013 \u00fcber.nc")},
        {NoticeEvent::FileNotSent, "file-not-sent", "KORVA", "ERROR: No response from KORVA"},
        {NoticeEvent::FileCutShort, "file-cut-short",
         "Mill =?3?=", "File transfer canceled by user on KORVA: part.nc is incomplete"},
        {NoticeEvent::Test, "test", "Mill 3", TestNoticeMessage()},
    };

    PushReceiver receiver;
    QVERIFY(receiver.Listen(0));
    PushNotifier pusher(TestOptions());
    QCOMPARE(pusher.SetAddress(receiver.Url(QStringLiteral("http"), QStringLiteral("/shop/mill"))),
             std::nullopt);
    pusher.SetFormat(PushFormat(format));
    RecordingNotifier desktop;
    PushingNotifier notifier(desktop, pusher);
    QStringList shown;
    // The loop runs without waiting, so every notice is queued before the first push has been
    // answered.
    for (const NoticeCase& notice : notices) {
        if (notice.event == NoticeEvent::Test)
            pusher.SendTestNotice(notice.title);
        else
            notifier.NotifyEvent(notice.event, notice.title, notice.message);
        if (notice.event != NoticeEvent::Test)
            shown << notice.title + QLatin1Char('|') + notice.message;
    }
    // The desktop has them at once; the pushes go out later.
    QCOMPARE(desktop.shown, shown);

    // All eight requests, the test notice included, must reach the receiver within SlowMs.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), notices.size(), SlowMs);
    // And each only once: nothing more comes.
    QTest::qWait(300);
    QCOMPARE(receiver.requests.size(), notices.size());
    // QVERIFY2 prints the failure text, if there is one, when the check fails.
    QVERIFY2(pusher.LastFailure().isEmpty(), qPrintable(pusher.LastFailure()));
    QCOMPARE(pusher.Waiting(), 0);

    for (qsizetype i = 0; i < notices.size(); ++i) {
        const NoticeCase& notice = notices[i];
        const Request& request = receiver.requests[i];
        // The event name labels each check, so a failure names the notice at fault.
        const QByteArray row = notice.eventName.toUtf8();
        QVERIFY2(request.method == "POST", row);
        QVERIFY2(request.path == "/shop/mill", row);
        if (PushFormat(format) == PushFormat::Json) {
            QVERIFY2(request.headers.value("content-type") == "application/json", row);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), row);
            const QJsonObject json = document.object();
            // QJsonObject keeps its keys sorted, so this list is alphabetical and any extra field
            // fails the comparison.
            QCOMPARE(json.keys(), (QStringList{"event", "machine", "message", "time", "title"}));
            QCOMPARE(json.value(QStringLiteral("event")).toString(), notice.eventName);
            QCOMPARE(json.value(QStringLiteral("machine")).toString(), notice.title);
            // The title is sent twice, as machine and as title.
            QCOMPARE(json.value(QStringLiteral("title")).toString(), notice.title);
            QCOMPARE(json.value(QStringLiteral("message")).toString(), notice.message);
            QCOMPARE(json.value(QStringLiteral("time")).toString(), QString::fromLatin1(TestTime));
        } else {
            QVERIFY2(request.headers.value("content-type") == "text/plain; charset=utf-8", row);
            // Text pushes carry the title in a Title header and the message as the whole UTF-8
            // body.
            QCOMPARE(DecodedTitle(request.headers.value("title")), notice.title);
            QCOMPARE(QString::fromUtf8(request.body), notice.message);
        }
    }
}

// Each row gives the receiver's answers to successive requests and the messages it must have read,
// in order. With {503, 502, 200} the first notice arrives three times and the second once,
// answered 200 because the list is used up. 5xx and 429 lead to another try; 404 and 301 end the
// notice at once.
void TestPushNotifier::failedTriesAreRetried_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("arrived");
    QTest::addColumn<QString>("failure");

    const QString first = QStringLiteral("first");
    const QString second = QStringLiteral("second");
    QTest::newRow("500, then 200") << QList<int>{500, 200} << QStringList{first, first, second} << "";
    QTest::newRow("delivered on the third try")
        << QList<int>{503, 502, 200} << QStringList{first, first, first, second} << "";
    QTest::newRow("500 three times: given up")
        << QList<int>{500, 500, 500} << QStringList{first, first, first, second}
        << "Last push failed at 10:32: HTTP 500";
    QTest::newRow("too many requests: tried again")
        << QList<int>{429, 200} << QStringList{first, first, second} << "";
    QTest::newRow("not found: given up at once")
        << QList<int>{404} << QStringList{first, second} << "Last push failed at 10:32: HTTP 404";
    // Followed, the redirect would reach the receiver again as a GET of /elsewhere.
    QTest::newRow("redirect: not followed")
        << QList<int>{301} << QStringList{first, second} << "Last push failed at 10:32: HTTP 301";
}

// Pushes two notices back to back; the second goes out only once the first is delivered or given
// up, which the order in arrived checks.
void TestPushNotifier::failedTriesAreRetried() {
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, arrived);
    QFETCH(QString, failure);

    PushReceiver receiver(answers);
    QVERIFY(receiver.Listen(0));
    PushNotifier pusher(TestOptions());
    QCOMPARE(pusher.SetAddress(receiver.Url(QStringLiteral("http"), QStringLiteral("/push"))), std::nullopt);
    // QSignalSpy records each PushFailed emission with its arguments.
    QSignalSpy failed(&pusher, &PushNotifier::PushFailed);
    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("first"));
    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("second"));

    // An empty queue means both notices are done; the wait after it gives any stray extra try time
    // to show up before the count is read.
    QTRY_COMPARE_WITH_TIMEOUT(pusher.Waiting(), 0, SlowMs);
    QTest::qWait(300);
    QCOMPARE(Messages(receiver.requests), arrived);
    for (const Request& request : std::as_const(receiver.requests))
        QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(pusher.LastFailure(), failure);
    // One signal for a notice given up, none when every notice got through.
    QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QCOMPARE(failed.at(0).at(0).toString(), failure);

    // The waits between the tries of the first notice: at least the schedule's, the longer one second.
    const qsizetype firstTries = arrived.count(QStringLiteral("first"));
    // The bounds sit 5 and 10 ms below the 50 and 200 ms waits of TestOptions, leaving room for
    // coarse timers.
    if (firstTries >= 2)
        QVERIFY(receiver.requests[1].arrivedMs - receiver.requests[0].arrivedMs >= 45);
    if (firstTries >= 3)
        QVERIFY(receiver.requests[2].arrivedMs - receiver.requests[1].arrivedMs >= 190);
}

void TestPushNotifier::unreachableAddressIsGivenUp() {
    // A port nobody listens on: bound once to learn a free one, then closed.
    QTcpServer gone;
    // Index 1 of the block, which no PushReceiver in this file binds.
    QVERIFY(gone.listen(QHostAddress(QString::fromStdString(loopback::PushReceiver.At(1)))));
    const QString address = QStringLiteral("http://") + gone.serverAddress().toString() + QLatin1Char(':') +
                            QString::number(gone.serverPort()) + QStringLiteral("/push");
    // Once the server is closed, connecting to that port is refused; the test expects exactly one
    // PushFailed and an empty queue.
    gone.close();

    PushNotifier pusher(TestOptions());
    QCOMPARE(pusher.SetAddress(address), std::nullopt);
    QSignalSpy failed(&pusher, &PushNotifier::PushFailed);
    pusher.Push(NoticeEvent::ConnectionLost, QStringLiteral("Mill 3"), QStringLiteral("Connection lost"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, SlowMs);
    QCOMPARE(pusher.LastFailure(), QStringLiteral("Last push failed at 10:32: connection refused"));
    QCOMPARE(pusher.Waiting(), 0);
}

// The first request gets 200 with a body that never arrives whole. With a 60000 ms try time-out,
// far above SlowMs, both notices can arrive in time only if the status line alone ends the try.
void TestPushNotifier::answersBodyIsNotWaitedFor() {
    PushReceiver receiver({Endless});
    QVERIFY(receiver.Listen(0));
    PushNotifier::Options options = TestOptions();
    options.TryTimeoutMs = 60000;
    PushNotifier pusher(options);
    QCOMPARE(pusher.SetAddress(receiver.Url(QStringLiteral("http"), QStringLiteral("/push"))), std::nullopt);
    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("first"));
    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("second"));
    // Delivered with its status line: the next goes out long before the try's time-out.
    QTRY_COMPARE_WITH_TIMEOUT(pusher.Waiting(), 0, SlowMs);
    QCOMPARE(Messages(receiver.requests), (QStringList{"first", "second"}));
    QVERIFY(pusher.LastFailure().isEmpty());
}

// Three silent answers take all three tries of the first notice, each ended by the 500 ms time-out
// set below.
void TestPushNotifier::silentReceiverCostsNoTick() {
    PushReceiver receiver({Silent, Silent, Silent});
    QVERIFY(receiver.Listen(0));
    PushNotifier::Options options = TestOptions();
    options.TryTimeoutMs = 500;
    PushNotifier pusher(options);
    QCOMPARE(pusher.SetAddress(receiver.Url(QStringLiteral("http"), QStringLiteral("/push"))), std::nullopt);
    RecordingNotifier desktop;
    PushingNotifier notifier(desktop, pusher);
    QSignalSpy failed(&pusher, &PushNotifier::PushFailed);

    // A tick that raises a notice only queues it, also while the one before hangs. The bound is far
    // above what queuing costs and far below what a waited-for try would.
    QElapsedTimer call;
    call.start();
    notifier.NotifyEvent(NoticeEvent::JobFinished, QStringLiteral("Mill 3"), QStringLiteral("first"));
    QVERIFY(call.elapsed() < 50);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 1, SlowMs);
    call.restart();
    notifier.NotifyEvent(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("second"));
    QVERIFY(call.elapsed() < 50);
    QCOMPARE(desktop.shown.size(), 2);

    // The time-out ends each try; after the third the notice is given up and the next goes out.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 4, SlowMs);
    QCOMPARE(Messages(receiver.requests), (QStringList{"first", "first", "first", "second"}));
    // The first try waits out its 500 ms time-out and then the 50 ms retry wait, so the gap is
    // about 550 ms; 300 is a loose bound that still tells a waited-out try from one cut short.
    QVERIFY(receiver.requests[1].arrivedMs - receiver.requests[0].arrivedMs >= 300);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(pusher.LastFailure(), QStringLiteral("Last push failed at 10:32: no answer within 500 ms"));
    QTRY_COMPARE_WITH_TIMEOUT(pusher.Waiting(), 0, SlowMs);
}

// The first notice is held in flight; while it hangs, n2 to n7 arrive with room for only three, so
// n2, n3 and n4 are dropped and the last NoticesDropped carries the total of 3.
void TestPushNotifier::waitingNoticesAreBounded() {
    PushReceiver receiver({Held});
    QVERIFY(receiver.Listen(0));
    PushNotifier::Options options = TestOptions();
    options.MaxWaiting = 3;
    PushNotifier pusher(options);
    QCOMPARE(pusher.SetAddress(receiver.Url(QStringLiteral("http"), QStringLiteral("/push"))), std::nullopt);
    QSignalSpy dropped(&pusher, &PushNotifier::NoticesDropped);

    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("n1"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 1, SlowMs);
    for (int i = 2; i <= 7; ++i)
        pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("n") + QString::number(i));
    // The one in flight and the three newest wait; the three oldest waiting ones are gone.
    QCOMPARE(pusher.Waiting(), 4);
    QCOMPARE(pusher.Dropped(), 3);
    QVERIFY(!dropped.isEmpty());
    QCOMPARE(dropped.last().at(0).toLongLong(), 3);

    // Answers n1 with 200; n5 to n7 then go out and get 200 because the answer list is used up.
    receiver.Release();
    QTRY_COMPARE_WITH_TIMEOUT(pusher.Waiting(), 0, SlowMs);
    QCOMPARE(Messages(receiver.requests), (QStringList{"n1", "n5", "n6", "n7"}));
    QVERIFY(pusher.LastFailure().isEmpty());
}

// Clears the address while one push hangs in flight and a notice and a test notice wait behind it.
void TestPushNotifier::clearedAddressDropsTheQueue() {
    PushReceiver receiver({Held});
    QVERIFY(receiver.Listen(0));
    PushNotifier pusher(TestOptions());
    QCOMPARE(pusher.SetAddress(receiver.Url(QStringLiteral("http"), QStringLiteral("/push"))), std::nullopt);
    QSignalSpy testDone(&pusher, &PushNotifier::TestNoticeDone);
    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("n1"));
    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("n2"));
    pusher.SendTestNotice(QStringLiteral("Mill 3"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 1, SlowMs);

    // Clearing is taken as turning pushes off. The test expects the queue to be emptied at once
    // and the waiting test notice to be reported as not sent through a single TestNoticeDone.
    QCOMPARE(pusher.SetAddress(QString()), std::nullopt);
    QCOMPARE(pusher.Waiting(), 0);
    QCOMPARE(testDone.size(), 1);
    QCOMPARE(testDone.at(0).at(0).toBool(), false);
    QCOMPARE(testDone.at(0).at(1).toString(),
             QStringLiteral("Test notice not sent: the push address was cleared"));
    // Pushed while off: nothing is queued.
    pusher.Push(NoticeEvent::Alarm, QStringLiteral("Mill 3"), QStringLiteral("n3"));
    QCOMPARE(pusher.Waiting(), 0);
    // Answering the held request afterwards must not bring a failure or a resend: the receiver
    // still has only n1.
    receiver.Release();
    QTest::qWait(300);
    QCOMPARE(Messages(receiver.requests), QStringList{"n1"});
    QVERIFY(pusher.LastFailure().isEmpty());
}

// Without an address the outcome must come without any request being made.
void TestPushNotifier::testNoticeTellsItsOutcome_data() {
    QTest::addColumn<bool>("withAddress");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QString>("text");
    QTest::newRow("delivered") << true << QList<int>{200} << true << "Test notice delivered at 10:32.";
    QTest::newRow("delivered on the second try")
        << true << QList<int>{500, 204} << true << "Test notice delivered at 10:32.";
    QTest::newRow("not found") << true << QList<int>{404} << false << "Test notice failed at 10:32: HTTP 404";
    QTest::newRow("no address") << false << QList<int>{} << false
                                << "Test notice not sent: no push address is set";
}

// Waits for the single outcome, then the short wait checks that no second TestNoticeDone follows.
void TestPushNotifier::testNoticeTellsItsOutcome() {
    QFETCH(bool, withAddress);
    QFETCH(QList<int>, answers);
    QFETCH(bool, delivered);
    QFETCH(QString, text);

    // The receiver listens even in the no-address row, so every row has the same setup.
    PushReceiver receiver(answers);
    QVERIFY(receiver.Listen(0));
    PushNotifier pusher(TestOptions());
    if (withAddress)
        QCOMPARE(pusher.SetAddress(receiver.Url(QStringLiteral("http"), QStringLiteral("/push"))),
                 std::nullopt);
    QSignalSpy done(&pusher, &PushNotifier::TestNoticeDone);
    pusher.SendTestNotice(QStringLiteral("Mill 3"));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, SlowMs);
    QCOMPARE(done.at(0).at(0).toBool(), delivered);
    QCOMPARE(done.at(0).at(1).toString(), text);
    QTest::qWait(100);
    QCOMPARE(done.size(), 1);
}

// Two pushes to one TLS receiver: first with the test authority untrusted, then with it trusted.
void TestPushNotifier::pushesOverHttps() {
    if (!QSslSocket::supportsSsl())
        QSKIP("This Qt build has no TLS backend: HTTPS pushes cannot be tried");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Index 2 of the block, apart from the addresses used by the other tests.
    const QString ip = QString::fromStdString(loopback::PushReceiver.At(2));
    QString error;
    const std::optional<TestCertificates> certificates = MakeCertificates(folder.path(), ip, error);
    if (!certificates)
        QSKIP(qPrintable(QStringLiteral("No test certificates: ") + error));

    PushReceiver receiver;
    receiver.ServeTls(certificates->server, certificates->key);
    // ServeTls comes before Listen so that the first connection is already TLS.
    QVERIFY(receiver.Listen(2));
    const QString address = receiver.Url(QStringLiteral("https"), QStringLiteral("/shop"));

    // Not trusted yet: the handshake fails and no request is read.
    {
        // Kept in a scope so this pusher is destroyed before the trust is changed.
        PushNotifier pusher(TestOptions());
        QCOMPARE(pusher.SetAddress(address), std::nullopt);
        QSignalSpy failed(&pusher, &PushNotifier::PushFailed);
        pusher.Push(NoticeEvent::FileSent, QStringLiteral("Mill 3"), QStringLiteral("File sent: a.nc"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, SlowMs);
        QVERIFY2(pusher.LastFailure().startsWith(QLatin1String("Last push failed at 10:32: TLS: ")),
                 qPrintable(pusher.LastFailure()));
        // A failed handshake delivers no plaintext, so the receiver reads no request.
        QCOMPARE(receiver.requests.size(), 0);
    }

    // The test authority trusted as the system's authorities are.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates({certificates->authority});
    // The default configuration applies to sockets made after it is set, which is why the second
    // pusher is created only now.
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });

    PushNotifier pusher(TestOptions());
    QCOMPARE(pusher.SetAddress(address), std::nullopt);
    pusher.Push(NoticeEvent::FileSent, QStringLiteral("Mill 3"), QStringLiteral("File sent: a.nc"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.requests.size(), 1, SlowMs);
    // The first wait is for the receiver to read the request, the second for the pusher to take
    // the answer and empty its queue.
    QTRY_COMPARE_WITH_TIMEOUT(pusher.Waiting(), 0, SlowMs);
    QVERIFY2(pusher.LastFailure().isEmpty(), qPrintable(pusher.LastFailure()));
    const Request& request = receiver.requests[0];
    QCOMPARE(request.path, QByteArray("/shop"));
    const QJsonObject json = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(json.value(QStringLiteral("event")).toString(), QStringLiteral("file-sent"));
    QCOMPARE(json.value(QStringLiteral("message")).toString(), QStringLiteral("File sent: a.nc"));
}

// Provides main with a QCoreApplication and no GUI; its event loop drives the sockets and timers
// the tests wait on.
QTEST_GUILESS_MAIN(TestPushNotifier)
#include "tst_push_notifier.moc"
