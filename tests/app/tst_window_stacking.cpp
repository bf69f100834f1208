// Which window the X server puts on top when a message or the stop question comes up over the main
// window, on an X screen of its own with no window manager: nothing but the program itself keeps the
// message above the main window there. The stacking order is the server's, read with xwininfo. And
// which window has the keyboard once a message is read, which there too only the program decides.
//
// Registered to run under xvfb-run with the xcb platform; anywhere else (no xvfb-run, another
// platform) it skips.

#include "app/controls/ImageButton.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/StopQuestion.h"
#include "app/windows/ConnectWindow.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetEvents.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int Patience = 20000; // ms; generous for a loaded machine

QString Xwininfo() {
    return QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
}

// The root window's children as the X server stacks them, top-most first (xwininfo lists them so).
QList<WId> StackTopFirst() {
    QProcess tool;
    tool.start(Xwininfo(), {QStringLiteral("-root"), QStringLiteral("-children")});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    static const QRegularExpression child(QStringLiteral("^\\s+0x([0-9a-fA-F]+)\\s"));
    QList<WId> windows;
    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = child.match(QString::fromLatin1(line));
        if (match.hasMatch())
            windows.append(WId(match.captured(1).toULongLong(nullptr, 16)));
    }
    return windows;
}

// Whether the server has `upper` above `lower` (both are top-level windows of the program; with no
// window manager they are children of the root window, not reparented into frames).
bool Above(const QWidget& upper, const QWidget& lower) {
    const QList<WId> stack = StackTopFirst();
    const qsizetype up = stack.indexOf(upper.winId());
    const qsizetype low = stack.indexOf(lower.winId());
    return up >= 0 && low >= 0 && up < low;
}

// Runs the event loop until `condition` holds or the patience runs out; returns whether it held.
// X requests reach the server when the event loop flushes them, so the order is polled, not awaited.
bool Eventually(const std::function<bool()>& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > Patience)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class WindowStackingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void messageComesUpOverTheMainWindow_data();
    void messageComesUpOverTheMainWindow();
    void stopQuestionComesUpOverTheMainWindow();
    void dismissedNoticeHandsTheKeyboardToTheConnectWindow();
};

void WindowStackingTest::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X screen (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (Xwininfo().isEmpty())
        QSKIP("needs xwininfo (x11-utils) to read the stacking order");
    // No window manager may hold the windows in frames of its own (or keep them above for us).
    QVERIFY2(!StackTopFirst().isEmpty(), "xwininfo reads no stacking order");
}

void WindowStackingTest::messageComesUpOverTheMainWindow_data() {
    // How the main window came to lie above the message window's window before the message.
    QTest::addColumn<QString>("before");
    QTest::newRow("the settings notice came before the main window and was read") << "notice";
    QTest::newRow("a message was read, then the main window was raised") << "raised";
    QTest::newRow("the main window was raised over a message still shown") << "raised over shown";
}

void WindowStackingTest::messageComesUpOverTheMainWindow() {
    QFETCH(QString, before);
    MainWindowFixture f;
    TfrmMain& main = *f.main;
    // The settings notice shows the message window at its creation, before the main window exists
    // on the screen: its window is older than the main window's.
    TfrmMessage message(before == QLatin1String("notice") ? SettingsLoadStatus::NotFound : SettingsLoadStatus::Verified,
                        &main);
    if (before == QLatin1String("notice")) {
        QVERIFY(QTest::qWaitForWindowExposed(&message));
        Click(message.Img_Button_OK);
        QVERIFY(!message.isVisible());
    }
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (before != QLatin1String("notice")) {
        message.ShowMessage(QStringLiteral("No USB Flash drive"));
        QVERIFY(QTest::qWaitForWindowExposed(&message));
        if (before == QLatin1String("raised"))
            Click(message.Img_Button_OK);
        main.raise(); // as a second start brings the program's window to the front
    }
    QVERIFY2(Eventually([&] { return Above(main, message); }), "the main window never lay above the message");

    message.ShowMessage(QStringLiteral("part.nc on the machine is incomplete: 1323 KB of 1583 KB"));
    QVERIFY(message.isVisible());
    QVERIFY2(Eventually([&] { return Above(message, main); }), "the message stays under the main window");

    // KORVA_SCREEN_PICTURES=<folder>: the screen as the X server shows it now, for people to look at.
    const QString pictures = qEnvironmentVariable("KORVA_SCREEN_PICTURES");
    if (!pictures.isEmpty() && before == QLatin1String("notice")) {
        QTest::qWait(200);
        const QRect area = main.frameGeometry().united(message.frameGeometry()).adjusted(-20, -20, 20, 20);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                            area.height());
        QVERIFY(screen.save(QDir(pictures).filePath(QStringLiteral("message_over_main_no_wm.png"))));
    }
}

void WindowStackingTest::stopQuestionComesUpOverTheMainWindow() {
    MainWindowFixture f;
    TfrmMain& main = *f.main;
    TfrmStopQuestion question;
    const QString text = QStringLiteral("part.nc is being sent (15 %). Stop sending?");
    // A question answered before the main window was shown: its window is older than the main
    // window's, which the server puts above it.
    QTimer::singleShot(0, &question, [&] { Click(question.Img_Button_Keep_Sending); });
    question.Ask(text, nullptr);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY2(Eventually([&] { return Above(main, question); }), "the main window never lay above the question");

    // The question waits in an event loop of its own: a timer looks at the stack meanwhile and answers
    // once the question is on top, or when the patience runs out.
    bool onTop = false;
    bool answered = false;
    QElapsedTimer t;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &question, [&] {
        if (!question.IsAsking() || answered)
            return;
        if (!t.isValid())
            t.start();
        onTop = question.isVisible() && Above(question, main);
        if (onTop || t.elapsed() > Patience) {
            answered = true;
            Click(question.Img_Button_Keep_Sending);
        }
    });
    poll.start();
    const TfrmStopQuestion::Answer answer = question.Ask(text, &main);
    poll.stop();
    QVERIFY(answered);
    QVERIFY(answer == TfrmStopQuestion::Answer::KeepSending);
    QVERIFY2(onTop, "the stop question stayed under the main window");
}

// The first start's notice comes up before any window of the program is active; once it is read,
// the keyboard belongs to the connect window that showed meanwhile, in its first address box. With
// no window manager nobody but the program gives a window the keyboard.
void WindowStackingTest::dismissedNoticeHandsTheKeyboardToTheConnectWindow() {
    MainWindowFixture f;
    TfrmMessage notice(SettingsLoadStatus::NotFound, f.main.get());
    QVERIFY(QTest::qWaitForWindowExposed(&notice));
    TfrmConnect& connect = *f.connectWindow;
    connect.show();
    QVERIFY(QTest::qWaitForWindowExposed(&connect));
    QVERIFY(notice.isVisible());
    Click(notice.Img_Button_OK);
    QVERIFY(!notice.isVisible());
    QVERIFY2(Eventually([&] { return QApplication::activeWindow() == &connect; }),
             "the connect window never got the keyboard");
    QCOMPARE(QApplication::focusWidget(), connect.Edit_IP0);
}

QTEST_MAIN(WindowStackingTest)
#include "tst_window_stacking.moc"
