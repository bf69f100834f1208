// The closed tools panel as a screen reader finds it through AT-SPI: the main window, connected to the
// controller simulator on loopback, on a virtual screen (Xvfb) with a session bus of its own
// (dbus-run-session) and Qt's AT-SPI bridge switched on; a checker in Python (GObject introspection's
// Atspi, atspi_tools_panel.py) reads the window's objects over the accessibility bus and presses Tools
// as a screen reader does. CTest runs it under dbus-run-session and xvfb-run; without them, without
// the accessibility bus or without Python's Atspi it skips.

#include "app/controls/KorvaApplication.h"
#include "app/controls/StatusLineLabel.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "sim/ControllerSimulator.h"
#include "support/LoopbackAddresses.h"
#include "support/MainWindowFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int Patience = 60000;         // ms; generous for a loaded machine
constexpr int CheckerPatience = 400000; // ms; the checker's own waits are 90 s each

// A Python that has GObject introspection's Atspi, or an empty string.
QString PythonWithAtspi() {
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString& python : candidates) {
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"),
                             QStringLiteral("import gi; gi.require_version('Atspi', '2.0'); "
                                            "from gi.repository import Atspi")});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    return {};
}

} // namespace

class AtspiToolsPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void closedPanelIsNeitherShownNorPressedThroughAtspi();

private:
    QString python_;
};

void AtspiToolsPanelTest::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (xvfb-run) for Qt's AT-SPI bridge");
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus (dbus-run-session)");
    const QStringList services = QDBusConnection::sessionBus().interface()->activatableServiceNames();
    if (!services.contains(QStringLiteral("org.a11y.Bus")))
        QSKIP("needs the accessibility bus (package at-spi2-core)");
    python_ = PythonWithAtspi();
    if (python_.isEmpty())
        QSKIP("needs Python with GObject introspection's Atspi (packages python3-gi, gir1.2-atspi-2.0)");
    InstallAccessibility();
    UseLayoutFont();
}

void AtspiToolsPanelTest::closedPanelIsNeitherShownNorPressedThroughAtspi() {
    sim::SimulatorOptions options;
    options.address = loopback::AssistiveTools.At(0);
    sim::ControllerSimulator simulator(options);
    QString error;
    QVERIFY2(simulator.Start(&error), qPrintable(error));
    MainWindowFixture f([](SettingsRecord& r) {
        r.ControllerIp = loopback::AssistiveTools.OctetsAt(0);
        r.AutoConnect.Set(true);
        r.ToolsPanelOpen.Set(false);
        r.MachineName.Assign(QStringLiteral("Screen Reader Mill"));
    });
    TfrmMain& w = *f.main;
    QSignalSpy fetches(&w.Controller(), &ConnectionController::ToolFetchStarted);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Machine Stopped"), Patience);
    QCOMPARE(w.width(), TfrmMain::NarrowWidth);

    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(python_, {QStringLiteral(KORVA_ATSPI_CHECKER),
                            QString::number(QCoreApplication::applicationPid())});
    QVERIFY2(checker.waitForStarted(30000), qPrintable(checker.errorString()));
    // The program answers the checker's questions from its event loop, which runs while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(checker.state() == QProcess::NotRunning, CheckerPatience);
    const QString said = QString::fromUtf8(checker.readAll());
    qInfo().noquote() << said;
    QCOMPARE(checker.exitStatus(), QProcess::NormalExit);
    QVERIFY2(checker.exitCode() == 0, qPrintable(said));

    // Opened and closed again by the checker's presses; the hidden Get Tools Data fetched nothing.
    QCOMPARE(w.width(), TfrmMain::NarrowWidth);
    QCOMPARE(fetches.size(), 0);
    QVERIFY(w.Link().LinkStatus.LinkState.load() != LinkFetchingTools);
    QVERIFY(f.settings.OnDisk().ToolsPanelOpen.IsSet() == false);
    QVERIFY(f.errors.Texts().isEmpty());
}

QTEST_MAIN(AtspiToolsPanelTest)
#include "tst_atspi_tools_panel.moc"
