// Start-up: the four windows in their order, the splash and its hand-over after three seconds.

#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/TitleStrip.h"
#include "app/controls/WindowChrome.h"
#include "app/windows/AppShell.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/MainWindow.h"
#include "app/windows/SplashWindow.h"
#include "record/RecordWriter.h"
#include "support/AppTestSupport.h"
#include "support/LoopbackAddresses.h"
#include "support/WidgetEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <limits>

using namespace korva;
using namespace korva::test;

namespace {

// Counts the times a window is shown.
class ShowCounter : public QObject {
public:
    // Filtering starts here, so only shows after construction are counted; the counter has no
    // parent and is destroyed with the scope that holds it.
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int shows = 0;

protected:
    // Returning false lets every event go on to the watched widget, so counting never changes how
    // it behaves.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// Example: a 1920x1080 primary screen at (0, 0) and a 439x95 window give (0 + 1481 / 2, 0 + 985 /
// 2) = (740, 492), with integer division dropping the half pixel.
QPoint CentredOnPrimary(QSize size) {
    const QRect m = QGuiApplication::primaryScreen()->geometry();
    return QPoint(m.left() + (m.width() - size.width()) / 2, m.top() + (m.height() - size.height()) / 2);
}

} // namespace

// Each private slot is run as a test case by QtTest, and a slot ending in _data fills the rows for
// the slot of the same name without that suffix.
class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splashShowsTheVersionAndWaitsThreeSeconds();
    void versionTextWithoutAProductVersion();
    void splashUndoesWindowStateChanges();
    void firstStartReportsTheMissingFileAndHandsOverToTheConnectWindow();
    void autoConnectHandsOverToTheMainWindowOnly();
    void corruptedFileIsReportedAtStart();
    void unwritableSettingsFolderIsReportedAndStartUpGoesOn();
    void damagedHistoryIsToldAfterTheSettingsNotice();
    void errorReportAnsweredAfterTheHandOverTimeStillHandsOver_data();
    void errorReportAnsweredAfterTheHandOverTimeStillHandsOver();
    void positionsAtTheIntLimitsStartOnTheScreen_data();
    void positionsAtTheIntLimitsStartOnTheScreen();
};

// Builds the splash alone on a throw-away settings store, so its look and its timer can be checked
// without the rest of the program.
void StartupTest::splashShowsTheVersionAndWaitsThreeSeconds() {
    TempSettings settings;
    TfrmStartup_Screen splash(settings.Store());
    QCOMPARE(splash.lbl_VersionInfo->text(), QStringLiteral("KORVA Rivo v2.12\nBuild: 7 March 2024"));
    QCOMPARE(splash.lbl_VersionInfo->geometry(), QRect(310, 61, 122, 30));
    QCOMPARE(splash.lbl_VersionInfo->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(splash.lbl_VersionInfo->palette().color(QPalette::WindowText).rgb(), QRgb(0xFFDBC2C2));
    QCOMPARE(QAccessible::queryAccessibleInterface(splash.lbl_VersionInfo)->text(QAccessible::Name),
             QStringLiteral("KORVA Rivo v2.12\nBuild: 7 March 2024"));
    QCOMPARE(splash.imgStartup->geometry(), QRect(0, 0, 439, 95));
    QVERIFY(!splash.imgStartup->Picture().isNull());
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!splash.tmrStartup_Time->isActive()); // counted from when the program can go on
    // The timer is armed only here, so the three seconds start when the caller says so rather than
    // when the splash is built.
    splash.StartHandOver();
    QVERIFY(splash.tmrStartup_Time->isActive());
    QVERIFY(splash.tmrStartup_Time->isSingleShot());
    QCOMPARE(splash.tmrStartup_Time->interval(), 3000);
}

// An empty product version still leaves the "v" and the build line in place.
void StartupTest::versionTextWithoutAProductVersion() {
    QCOMPARE(TfrmStartup_Screen::VersionText(QString()), QStringLiteral("KORVA Rivo v\nBuild: 7 March 2024"));
}

// QTRY_COMPARE polls because the splash puts its state back through the event loop, not within
// setWindowState itself.
void StartupTest::splashUndoesWindowStateChanges() {
    TempSettings settings;
    TfrmStartup_Screen splash(settings.Store());
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    splash.setWindowState(Qt::WindowMinimized);
    QTRY_COMPARE(splash.windowState(), Qt::WindowNoState);
    splash.setWindowState(Qt::WindowMaximized);
    QTRY_COMPARE(splash.windowState(), Qt::WindowNoState);
    // A maximize that had stuck would have grown the window, so its size must still be 439x95.
    QCOMPARE(splash.size(), QSize(439, 95));
}

void StartupTest::firstStartReportsTheMissingFileAndHandsOverToTheConnectWindow() {
    QTemporaryDir dir;
    // The folder string ends in a separator because file names are appended straight to it, as the
    // data file checked below shows.
    AppShell shell(dir.path() + QLatin1Char('/'));
    QElapsedTimer clock; // the hand-over timer starts after this
    clock.start();
    // Create builds all windows and loads the settings; with no data file it writes one and shows
    // the notice already, before Start.
    shell.Create();
    QVERIFY(QFile::exists(dir.path() + QStringLiteral("/KORVA_Link.dat")));
    QCOMPARE(shell.Settings().LoadStatus(), SettingsLoadStatus::NotFound);
    QCOMPARE(shell.frmConnect()->lbl_VersionInfo->text(), shell.frmStartup_Screen()->lbl_VersionInfo->text());
    QCOMPARE(TfrmMessage::Instance(), shell.frmMessage());
    QVERIFY(shell.frmMessage()->isVisible());
    QCOMPARE(shell.frmMessage()->lbl_Message->text(),
             QStringLiteral("Settings data file not found.\nResetting to defaults"));

    shell.Start();
    TfrmStartup_Screen* splash = shell.frmStartup_Screen();
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->pos(), CentredOnPrimary(QSize(439, 95)));
    QVERIFY(!shell.frmConnect()->isVisible());
    QVERIFY(!shell.frmMain()->isVisible());

    // 15000 ms is far beyond the 3000 ms hand-over, so only a hand-over that never happens fails
    // here.
    QTRY_VERIFY_WITH_TIMEOUT(shell.frmConnect()->isVisible(), 15000);
    QVERIFY2(clock.elapsed() >= 2800, qPrintable(QString::number(clock.elapsed()))); // coarse timer: 5% early
    QVERIFY(!splash->isVisible());
    QVERIFY(!shell.frmMain()->isVisible());
    // The timer is single-shot, so after it fires it stays inactive.
    QVERIFY(!splash->tmrStartup_Time->isActive());
    QVERIFY(shell.frmMessage()->isVisible()); // stays until OK

    // OK hands the keyboard to the connect window, ready for the address.
    Click(shell.frmMessage()->Img_Button_OK);
    QVERIFY(!shell.frmMessage()->isVisible());
    // Activation goes through the window system, so it is polled; the cast is needed because
    // QCOMPARE wants both sides as the same type.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(shell.frmConnect()));
    QCOMPARE(QApplication::focusWidget(), shell.frmConnect()->Edit_IP0);
}

void StartupTest::autoConnectHandsOverToTheMainWindowOnly() {
    QTemporaryDir dir;
    {
        // The store lives in its own scope, so it is gone before AppShell opens the same folder.
        SettingsStore store(dir.path() + QLatin1Char('/'));
        store.LoadSettings(QSize(1920, 1080));
        store.Record().AutoConnect.Set(true);
        store.Record().ControllerIp = loopback::Startup.OctetsAt(0); // this test's own loopback address
        store.Record().WindowLeft = 30;
        store.Record().WindowTop = 40;
        store.SaveSettings();
    }
    AppShell shell(dir.path() + QLatin1Char('/'));
    shell.Create();
    QCOMPARE(shell.Settings().LoadStatus(), SettingsLoadStatus::Verified);
    QVERIFY(!shell.frmMessage()->isVisible());
    // Installed before Start, so even a show that is hidden again at once would be counted, which
    // a visibility check afterwards would miss.
    ShowCounter connectShows(shell.frmConnect());
    shell.Start();
    QTRY_VERIFY_WITH_TIMEOUT(shell.frmMain()->isVisible(), 15000);
    QVERIFY(!shell.frmStartup_Screen()->isVisible());
    QCOMPARE(shell.frmMain()->pos(), QPoint(30, 40));
    // The extra 200 ms gives a late show of the connect window time to arrive and be counted.
    QTest::qWait(200);
    QCOMPARE(connectShows.shows, 0);
}

void StartupTest::corruptedFileIsReportedAtStart() {
    QTemporaryDir dir;
    {
        SettingsStore store(dir.path() + QLatin1Char('/'));
        store.LoadSettings(QSize(1920, 1080));
    }
    QFile file(dir.path() + QStringLiteral("/KORVA_Link.dat"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // One byte changed inside the file that LoadSettings wrote above is enough for Create to
    // report corruption rather than a missing file.
    file.seek(5);
    file.write("\x01", 1);
    file.close();
    AppShell shell(dir.path() + QLatin1Char('/'));
    shell.Create();
    QVERIFY(shell.frmMessage()->isVisible());
    QCOMPARE(shell.frmMessage()->lbl_Message->text(),
             QStringLiteral("Corrupted settings data file.\nResetting to defaults"));
}

void StartupTest::unwritableSettingsFolderIsReportedAndStartUpGoesOn() {
    ErrorCapture errors;
    QTemporaryDir dir;
    // Two folder levels that do not exist, so nothing can be written there.
    AppShell shell(dir.path() + QStringLiteral("/missing/folder/"));
    shell.Create();
    // Exactly one report is expected, and start-up must still build every window.
    QCOMPARE(errors.Texts().size(), 1);
    QVERIFY(!errors.Texts().first().isEmpty());
    QCOMPARE(shell.frmStartup_Screen()->lbl_VersionInfo->text(),
             QStringLiteral("KORVA Rivo v2.12\nBuild: 7 March 2024"));
    QVERIFY(shell.frmConnect());
    QVERIFY(shell.frmMain());
    QVERIFY(shell.frmMessage());
    shell.Start();
    // Calling the timer's handler directly runs the hand-over now instead of waiting three
    // seconds.
    shell.frmStartup_Screen()->tmrStartup_TimeTimer();
    QVERIFY(shell.frmConnect()->isVisible());
}

void StartupTest::damagedHistoryIsToldAfterTheSettingsNotice() {
    // A first start (no settings) beside a history file that is no database: both are told, one after
    // the other, and the damaged file is kept under a dated name.
    QTemporaryDir dir;
    {
        QFile history(dir.path() + QStringLiteral("/KORVA_History.sqlite"));
        QVERIFY(history.open(QIODevice::WriteOnly));
        // 8192 bytes of one repeated value, and the same size is checked on the kept file to show
        // it was moved whole.
        history.write(QByteArray(8192, '\x07'));
    }
    AppShell shell(dir.path() + QLatin1Char('/'));
    shell.Create();
    QVERIFY(shell.Record().Flush());
    QTest::qWait(50); // the writer's report crosses to this thread
    QCOMPARE(shell.frmMessage()->lbl_Message->text(),
             QStringLiteral("Settings data file not found.\nResetting to defaults"));

    Click(shell.frmMessage()->Img_Button_OK);
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("KORVA_History.damaged-*.sqlite")});
    // Exactly one file matches the pattern, so the damaged history was renamed once.
    QCOMPARE(kept.size(), 1);
    // The second message comes up only after the first is dismissed, so it is polled.
    QTRY_VERIFY(shell.frmMessage()->isVisible());
    QCOMPARE(shell.frmMessage()->lbl_Message->text(), RecordDamagedText(kept.first()));
    QCOMPARE(QFileInfo(dir.filePath(kept.first())).size(), 8192);

    Click(shell.frmMessage()->Img_Button_OK);
    QTest::qWait(50);
    QVERIFY(!shell.frmMessage()->isVisible()); // told once
}

void StartupTest::errorReportAnsweredAfterTheHandOverTimeStillHandsOver_data() {
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("settings file that cannot be read") << true;
    QTest::newRow("settings folder that cannot be written") << false;
}

void StartupTest::errorReportAnsweredAfterTheHandOverTimeStillHandsOver() {
    QFETCH(bool, unreadable);
    QTemporaryDir dir;
    QString folder = dir.path() + QLatin1Char('/');
    if (unreadable)
        QVERIFY(QDir().mkdir(folder + QStringLiteral("KORVA_Link.dat"))); // a folder in its place
    else
        folder += QStringLiteral("missing/"); // nothing can be created there

    // The error box stays up longer than the hand-over time; its event loop keeps the timers going.
    int reports = 0;
    // SetErrorPresenter hands back the presenter it replaces; only the first report blocks, and
    // qWait keeps the event loop and the hand-over timer running meanwhile.
    const ErrorPresenter previous = SetErrorPresenter([&](const QString&) {
        if (++reports == 1)
            QTest::qWait(TfrmStartup_Screen::HandOverMs + 500);
    });
    // The guard puts the old presenter back even when a QVERIFY leaves the function early.
    const auto restore = qScopeGuard([&] { SetErrorPresenter(previous); });
    AppShell shell(folder);
    shell.Create();
    QVERIFY(reports >= 1);
    shell.Start();
    QVERIFY(shell.frmStartup_Screen()->isVisible());
    // Either window counts here; the test is about the splash leaving, not about which window
    // follows it.
    QTRY_VERIFY_WITH_TIMEOUT(shell.frmConnect()->isVisible() || shell.frmMain()->isVisible(), 15000);
    QVERIFY(!shell.frmStartup_Screen()->isVisible());
}

// Each of the four positions gets two rows: connect window with auto-connect and tools panel off,
// and main window with both on.
void StartupTest::positionsAtTheIntLimitsStartOnTheScreen_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<bool>("autoConnect");
    QTest::addColumn<bool>("toolsPanelOpen");
    constexpr int IntMax = std::numeric_limits<int>::max();
    constexpr int IntMin = std::numeric_limits<int>::min();
    const QList<QPair<const char*, QPoint>> positions = {
        {"int max", QPoint(IntMax, IntMax)},
        {"within a window of int max", QPoint(IntMax - 200, IntMax - 100)},
        {"int min", QPoint(IntMin, IntMin)},
        {"int min left, int max top", QPoint(IntMin, IntMax)},
    };
    for (const auto& [name, position] : positions) {
        QTest::newRow(qPrintable(QStringLiteral("%1, connect window").arg(QLatin1String(name))))
            << position << false << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, main window").arg(QLatin1String(name))))
            << position << true << true;
    }
}

// A settings file whose window position lies at the ends of the int range: every window is placed
// on the screen, and nothing on the way overflows (the sanitizer build stops at any signed overflow).
void StartupTest::positionsAtTheIntLimitsStartOnTheScreen() {
    QFETCH(QPoint, stored);
    QFETCH(bool, autoConnect);
    QFETCH(bool, toolsPanelOpen);
    QTemporaryDir dir;
    {
        SettingsStore store(dir.path() + QLatin1Char('/'));
        store.LoadSettings(QSize(1920, 1080));
        store.Record().AutoConnect.Set(autoConnect);
        store.Record().ControllerIp = loopback::Startup.OctetsAt(0); // nothing answers there
        store.Record().ToolsPanelOpen.Set(toolsPanelOpen);
        store.Record().WindowLeft = stored.x();
        store.Record().WindowTop = stored.y();
        store.SaveSettings();
    }
    ErrorCapture errors;
    AppShell shell(dir.path() + QLatin1Char('/'));
    shell.Create();
    shell.Start();
    // The splash: centred on the monitor nearest to the stored place.
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* nearest = screens.first();
    // The last screen that holds the splash's centre wins, and the first screen is used when none
    // holds it.
    for (QScreen* screen : screens)
        if (screen->geometry().contains(shell.frmStartup_Screen()->geometry().center()))
            nearest = screen;
    const QRect n = nearest->geometry();
    // Example: the nearest screen 1920x1080 at (0, 0) gives (740, 492), as CentredOnPrimary would.
    QCOMPARE(shell.frmStartup_Screen()->pos(),
             QPoint(n.left() + (n.width() - 439) / 2, n.top() + (n.height() - 95) / 2));

    shell.frmStartup_Screen()->tmrStartup_TimeTimer();
    // Auto-connect leads to the main window, otherwise to the connect window, as in the earlier
    // hand-over tests.
    QWidget* shown = autoConnect ? static_cast<QWidget*>(shell.frmMain()) : shell.frmConnect();
    QVERIFY(shown->isVisible());
    QVERIFY(!shell.frmStartup_Screen()->isVisible());
    // Off the desktop: centred on monitor 0.
    const QRect m0 = screens.first()->geometry();
    // Only monitor 0's width and height enter here; for example, an 800x600 window on 1920x1080 is
    // expected at (560, 240).
    QCOMPARE(shown->pos(), QPoint((m0.width() - shown->width()) / 2, (m0.height() - shown->height()) / 2));

    // A message is centred over the main window wherever that is.
    shell.frmMessage()->ShowMessage(QStringLiteral("Mapped folder\n/tmp"));
    const QRect main = shell.frmMain()->geometry();
    QCOMPARE(shell.frmMessage()->pos(),
             QPoint(main.left() + int(std::nearbyint(main.width() * 0.5 - 303 * 0.5)),
                    main.top() + int(std::nearbyint(main.height() * 0.5 - 143 * 0.5))));

    // Dragged by its title strip towards the end of the range, the window stays where it can be.
    TitleStrip* strip =
        autoConnect ? shell.frmMain()->Chrome().lbl_Form_Titlebar_Move : shell.frmConnect()->lbl_Form_Titlebar_Move;
    strip->lbl_Form_Titlebar_MoveMouseDown(QPoint(0, 0));
    // Dragging by int max pushes the wanted x far past the end of the range.
    strip->lbl_Form_Titlebar_MoveMouseMove(QPoint(std::numeric_limits<int>::max(), 5));
    strip->lbl_Form_Titlebar_MoveMouseUp();
    // The window's rightmost pixel x + width - 1 lands exactly on int max; with width 800 that is
    // x = 2147482848.
    QCOMPARE(shown->x(), std::numeric_limits<int>::max() - shown->width() + 1);
    // No error report may have been raised anywhere along the way, including from the placements
    // above.
    QVERIFY(errors.Texts().isEmpty());
}

// QTEST_MAIN creates the application object and runs every slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
