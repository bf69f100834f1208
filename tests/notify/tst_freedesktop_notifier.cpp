/*
 * Tests FreedesktopNotifier against a fake notification service that is exported on a second,
 * named connection of this same process to the session bus. initTestCase claims the standard
 * service name on that connection and skips unless the bus is private. init exports a fresh
 * FakeNotificationServer at the standard path before each test, and cleanup removes it together
 * with any late service name. The fake records each Notify call, and it can refuse GetCapabilities
 * or leave GetCapabilities or Notify unanswered. The tests use this to check body escaping by
 * capability, a single capability question, non-blocking calls with a capped queue, and that a
 * notification whose call gave up is never sent again.
 */
#include "notify/FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace korva;

// Runs on a private session bus (the test is registered through dbus-run-session). A fake
// notification service lives on a second connection of this process, so every notification makes a
// real trip through the bus daemon.

namespace {

// The object path where the fake is exported; it answers there under either service name the
// connection owns.
const QString ServicePath = QStringLiteral("/org/freedesktop/Notifications");
const QString StandardService = QStringLiteral("org.freedesktop.Notifications");
// A name that no connection owns at first; one test registers it midway to stand for a service
// that starts late.
const QString LateService = QStringLiteral("org.korva.test.LateNotifications");

} // namespace

// ExportAllSlots publishes GetCapabilities and Notify under the interface named by Q_CLASSINFO.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One recorded Notify call, with its arguments in the order the D-Bus method takes them.
    struct Call {
        QString AppName;
        uint ReplacesId = 0;
        QString AppIcon;
        QString Summary;
        QString Body;
        QStringList Actions;
        QVariantMap Hints;
        int ExpireTimeout = 0;
    };

    // The default list lacks "body-markup", so bodies arrive unescaped.
    QStringList capabilities{QStringLiteral("body")};
    bool capabilitiesFail = false; // answers GetCapabilities with an error
    bool holdCapabilities = false; // never answers GetCapabilities
    bool holdNotify = false;       // never answers Notify
    // Counts every GetCapabilities call, including held and refused ones.
    int capabilityQuestions = 0;
    QList<Call> calls;
    // Calls left unanswered, which the test may answer later from the fake's connection.
    QList<QDBusMessage> held;

    QStringList Bodies() const {
        QStringList bodies;
        for (const Call& call : calls)
            bodies << call.Body;
        return bodies;
    }

public Q_SLOTS:
    // The trailing QDBusMessage gives access to the call for a delayed or error reply; with a
    // delayed reply set, Qt ignores the returned list.
    QStringList GetCapabilities(const QDBusMessage& message) {
        ++capabilityQuestions;
        if (holdCapabilities) {
            Hold(message);
        } else if (capabilitiesFail) {
            message.setDelayedReply(true);
            bus().send(message.createErrorReply(QDBusError::NotSupported, QStringLiteral("not here")));
        }
        return capabilities;
    }

    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout,
                const QDBusMessage& message) {
        // The call is recorded before any hold, so a held Notify still counts as having arrived.
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        if (holdNotify)
            Hold(message);
        // The reply id is the call count, so the first call gets 1.
        return static_cast<uint>(calls.size());
    }

public:
    // Looks up the named connection opened in initTestCase, which serves to export objects, send
    // replies and register names.
    static QDBusConnection bus() { return QDBusConnection(QStringLiteral("korva-fake-notification-server")); }

private:
    // A delayed reply that is never sent leaves the caller waiting until its own timeout.
    void Hold(const QDBusMessage& message) {
        message.setDelayedReply(true);
        held.append(message);
    }
};

class TestFreedesktopNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void titleAndBodyArriveOnTheBus_data();
    void titleAndBodyArriveOnTheBus();
    void capabilitiesAreAskedOnce();
    void notifyReturnsAtOnceWhileTheServiceHangs_data();
    void notifyReturnsAtOnceWhileTheServiceHangs();
    void aNotificationIsNeverSentTwice_data();
    void aNotificationIsNeverSentTwice();
    void withoutABusNothingHappens();

private:
    FakeNotificationServer* server_ = nullptr;
};

void TestFreedesktopNotifier::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session D-Bus (run the test under dbus-run-session)");
    QDBusConnection serverBus = QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("korva-fake-notification-server"));
    if (!serverBus.isConnected())
        QSKIP("Cannot open a second connection to the session D-Bus");
    // These flags make the registration fail at once, rather than queue, when a real notification
    // service already owns the name.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owner =
        serverBus.interface()->registerService(StandardService, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
    if (!owner.isValid() || owner.value() != QDBusConnectionInterface::ServiceRegistered)
        QSKIP("The notification service's name is taken: run the test on a private bus (dbus-run-session)");
}

void TestFreedesktopNotifier::init() {
    server_ = new FakeNotificationServer;
    // A fresh server for each test, so flags and recorded calls do not carry over.
    QVERIFY(
        FakeNotificationServer::bus().registerObject(ServicePath, server_, QDBusConnection::ExportAllSlots));
}

void TestFreedesktopNotifier::cleanup() {
    FakeNotificationServer::bus().unregisterObject(ServicePath);
    // Releases LateService if the test registered it.
    FakeNotificationServer::bus().interface()->unregisterService(LateService);
    delete server_;
    server_ = nullptr;
}

void TestFreedesktopNotifier::cleanupTestCase() {
    // Closing the named connection also gives up the standard service name it held.
    QDBusConnection::disconnectFromBus(QStringLiteral("korva-fake-notification-server"));
}

void TestFreedesktopNotifier::titleAndBodyArriveOnTheBus_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("capabilitiesFail");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // The body as the service must receive it.
    QTest::addColumn<QString>("bodyOnTheBus");

    const QStringList plain{QStringLiteral("body"), QStringLiteral("persistence")};
    const QStringList markup{QStringLiteral("body"), QStringLiteral("body-markup"),
                             QStringLiteral("actions")};
    QTest::newRow("job finished") << plain << false << "Mill 3"
                                  << "Job finished (Jobs: 5, Job Time: 1:5:9)"
                                  << "Job finished (Jobs: 5, Job Time: 1:5:9)";
    QTest::newRow("plain-text service gets the name as it is") << plain << false << "KORVA"
                                                               << "File sent: a&b <1>.nc"
                                                               << "File sent: a&b <1>.nc";
    // The "body-markup" capability makes the notifier escape &, < and > in the body.
    QTest::newRow("markup service gets the name escaped") << markup << false << "KORVA"
                                                          << "File sent: a&b <1>.nc"
                                                          << "File sent: a&amp;b &lt;1&gt;.nc";
    // When GetCapabilities fails, the body is escaped as for a markup service.
    QTest::newRow("service that does not list its capabilities") << plain << true << "KORVA"
                                                                 << "File sent: a&b.nc"
                                                                 << "File sent: a&amp;b.nc";
    // The title goes out as it is, even to a markup service.
    QTest::newRow("title is never escaped") << markup << false << "<b>Mill</b> & Co"
                                            << "Change Tool"
                                            << "Change Tool";
    QTest::newRow("non-ASCII text") << plain << false << QStringLiteral("Fr\u00e4se")
                                    << QStringLiteral("File sent: \u00fcber.nc")
                                    << QStringLiteral("File sent: \u00fcber.nc");
}

void TestFreedesktopNotifier::titleAndBodyArriveOnTheBus() {
    QFETCH(QStringList, capabilities);
    QFETCH(bool, capabilitiesFail);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, bodyOnTheBus);
    server_->capabilities = capabilities;
    server_->capabilitiesFail = capabilitiesFail;

    // The notifier uses the default session connection, so its calls cross the bus to the fake's
    // separate connection.
    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    notifier.Notify(title, body);
    // Notify returns before the call arrives, so QTRY_COMPARE runs the event loop until it does.
    QTRY_COMPARE(server_->calls.size(), 1);
    const FakeNotificationServer::Call& call = server_->calls.first();
    QCOMPARE(call.AppName, QStringLiteral("KORVA Rivo"));
    QCOMPARE(call.ReplacesId, 0u);
    // The desktop entry (example.korva.rivo.desktop) by its id, and its icon by the theme name.
    QCOMPARE(call.AppIcon, QStringLiteral("example.korva.rivo"));
    QCOMPARE(call.Summary, title);
    QCOMPARE(call.Body, bodyOnTheBus);
    QCOMPARE(call.Actions, QStringList());
    QCOMPARE(call.Hints.keys(), QStringList{QStringLiteral("desktop-entry")});
    QCOMPARE(call.Hints.value(QStringLiteral("desktop-entry")).typeId(), QMetaType::QString);
    QCOMPARE(call.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("example.korva.rivo"));
    // -1 leaves the expiry to the server, as the notification specification defines.
    QCOMPARE(call.ExpireTimeout, -1);
    // Waiting drops back to 0 once the reply to Notify has come in.
    QTRY_COMPARE(notifier.Waiting(), 0);
}

void TestFreedesktopNotifier::capabilitiesAreAskedOnce() {
    FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    // Both wait for the one answer, then go out in order.
    notifier.Notify(QStringLiteral("Mill"), QStringLiteral("first"));
    notifier.Notify(QStringLiteral("Mill"), QStringLiteral("second"));
    QTRY_COMPARE(server_->calls.size(), 2);
    notifier.Notify(QStringLiteral("Mill"), QStringLiteral("third"));
    QTRY_COMPARE(server_->calls.size(), 3);
    QCOMPARE(server_->Bodies(), (QStringList{"first", "second", "third"}));
    // Three notifications asked the service only once; the third used the stored answer.
    QCOMPARE(server_->capabilityQuestions, 1);
}

void TestFreedesktopNotifier::notifyReturnsAtOnceWhileTheServiceHangs_data() {
    QTest::addColumn<bool>("holdCapabilities");
    QTest::newRow("service never answers the capability question") << true;
    QTest::newRow("service never answers Notify") << false;
}

void TestFreedesktopNotifier::notifyReturnsAtOnceWhileTheServiceHangs() {
    QFETCH(bool, holdCapabilities);
    server_->holdCapabilities = holdCapabilities;
    // Notify is always held; the row decides whether the capability question is held too.
    server_->holdNotify = true;

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // The ticks count turns of the event loop, showing that it keeps running while calls are
    // pending.
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start();

    {
        // A call that waited for its answer would take the full minute.
        FreedesktopNotifier::Options options;
        options.CallTimeoutMs = 60000;
        FreedesktopNotifier notifier(QDBusConnection::sessionBus(), options);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 3; ++i)
            notifier.Notify(QStringLiteral("Mill"), QStringLiteral("Alarm: SPINDLE ALARM"));
        // Three calls return well within the 60 s timeout, so none of them waited for an answer.
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));

        // The calls reach the service and the event loop goes on meanwhile.
        if (holdCapabilities)
            QTRY_COMPARE(server_->capabilityQuestions, 1);
        else
            QTRY_COMPARE(server_->calls.size(), 3);
        const int ticksBefore = ticks;
        // Five more ticks show that the event loop goes on while the calls hang.
        QTRY_VERIFY(ticks >= ticksBefore + 5);
        QCOMPARE(notifier.Waiting(), 3);

        // A hung service does not collect an endless queue of calls.
        for (int i = 0; i < 20; ++i)
            notifier.Notify(QStringLiteral("Mill"), QStringLiteral("Change Tool"));
        // Twenty more notifications leave Waiting capped at MaxWaiting.
        QCOMPARE(notifier.Waiting(), FreedesktopNotifier::MaxWaiting);
        if (!holdCapabilities) {
            // Once capabilities are answered, exactly MaxWaiting calls reach the service; the 100
            // ms wait confirms that the dropped ones are not sent afterwards.
            QTRY_COMPARE(server_->calls.size(), FreedesktopNotifier::MaxWaiting);
            QTest::qWait(100);
            QCOMPARE(server_->calls.size(), FreedesktopNotifier::MaxWaiting);
        }
        // Going away with calls unanswered is fine.
    }
    // Late answers to a notifier that is gone change nothing.
    for (const QDBusMessage& message : std::as_const(server_->held))
        FakeNotificationServer::bus().send(
            message.createReply(holdCapabilities ? QVariant(QStringList()) : QVariant(1u)));
    // Gives the late replies time to be delivered after the notifier has gone.
    QTest::qWait(50);
}

void TestFreedesktopNotifier::aNotificationIsNeverSentTwice_data() {
    QTest::addColumn<QString>("hang");
    QTest::newRow("service never answers the capability question") << "capabilities";
    QTest::newRow("service never answers Notify") << "notify";
    QTest::newRow("no service yet") << "none";
}

void TestFreedesktopNotifier::aNotificationIsNeverSentTwice() {
    QFETCH(QString, hang);
    server_->holdCapabilities = hang == QLatin1String("capabilities");
    server_->holdNotify = hang == QLatin1String("notify");

    FreedesktopNotifier::Options options;
    // A 300 ms timeout makes the first notification give up quickly.
    options.CallTimeoutMs = 300;
    if (hang == QLatin1String("none"))
        options.Service = LateService;
    FreedesktopNotifier notifier(QDBusConnection::sessionBus(), options);

    notifier.Notify(QStringLiteral("Mill"), QStringLiteral("first"));
    // Waiting returns to 0 once the first call has timed out or failed.
    QTRY_COMPARE_WITH_TIMEOUT(notifier.Waiting(), 0, 10000);
    QTest::qWait(700); // well past the call timeout: a resend would have gone out by now

    // The service works again (or has started): the next notification is shown, the first never again.
    server_->holdCapabilities = false;
    server_->holdNotify = false;
    if (hang == QLatin1String("none")) {
        // Registering LateService now makes the service appear after the first notification has
        // given up.
        const auto owner = FakeNotificationServer::bus().interface()->registerService(LateService);
        QVERIFY(owner.isValid() && owner.value() == QDBusConnectionInterface::ServiceRegistered);
    }
    notifier.Notify(QStringLiteral("Mill"), QStringLiteral("second"));
    QTRY_VERIFY(server_->Bodies().contains(QStringLiteral("second")));
    QTRY_COMPARE(notifier.Waiting(), 0);
    QTest::qWait(100);
    // Only in the "notify" row did the first call reach the service before it timed out; in the
    // other rows it never arrived and must not be sent now that the service answers.
    const QStringList expected =
        hang == QLatin1String("notify") ? QStringList{"first", "second"} : QStringList{"second"};
    QCOMPARE(server_->Bodies(), expected);
}

void TestFreedesktopNotifier::withoutABusNothingHappens() {
    // The named connection was never opened, so Notify neither queues a call nor sends one.
    FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("korva-no-such-connection")));
    notifier.Notify(QStringLiteral("Mill"), QStringLiteral("Connection lost"));
    QCOMPARE(notifier.Waiting(), 0);
    QTest::qWait(50);
    QVERIFY(server_->calls.isEmpty());
}

QTEST_GUILESS_MAIN(TestFreedesktopNotifier)
#include "tst_freedesktop_notifier.moc"
