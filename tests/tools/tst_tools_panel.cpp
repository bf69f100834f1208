// The tools panel in the main window: scrolling by dragging on the track, clicking it and turning
// the wheel (pointer events go through the window as the platform delivers them), the thumb and the
// rows for each tool count, the fetch's progress and end, the tools report button and the QR icon.

#include "GoldenReport.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/ProgressRing.h"
#include "link/LinkStatus.h"
#include "support/FocusChecks.h"
#include "support/LoopbackAddresses.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetEvents.h"
#include "tools/ToolListArithmetic.h"
#include "tools/ToolsReport.h"
#include "tools/ui/ToolsPanel.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <mutex>
#include <optional>

using namespace korva;
using namespace korva::test;

namespace {

constexpr int TrackX = 520; // window x inside the track
constexpr int TrackTop = 32;

// The main window, wide, with the tools panel shown on the screen, and a tool table of `toolCount`
// tools named "T1", "T2", ...
struct PanelRig {
    explicit PanelRig(int toolCount = 100)
        : f([](SettingsRecord& r) {
              r.ToolsPanelOpen.Set(true);
              r.MachineName.Assign(QStringLiteral("Router"));
          }),
          w(*f.main), tools(w.Tools()) {
        for (int n = 1; n <= MaxToolNumber; ++n)
            w.Link().Tools()[size_t(n)] = "T" + QByteArray::number(n);
        w.Link().LinkStatus.ToolCount.store(toolCount);
        tools.SetToolCount(toolCount);
        w.show();
        exposed = QTest::qWaitForWindowExposed(&w);
    }

    QWindow* Window() { return w.windowHandle(); }
    int ThumbTop() const { return tools.Img_Tools_Scrollbar()->y(); }

    // The rows show tools first to first + 9, numbers and names.
    bool RowsFrom(int first) const {
        for (int row = 0; row < 10; ++row) {
            if (tools.lbl_Tool_No_Row()[size_t(row)]->text() != QString::number(first + row) ||
                tools.lbl_Tool_Name_Row()[size_t(row)]->text() != QStringLiteral("T%1").arg(first + row))
                return false;
        }
        return true;
    }

    MainWindowFixture f;
    TfrmMain& w;
    ToolsPanel& tools;
    bool exposed = false;
};

// Sends a wheel event to the control under the pointer as the platform does (a spontaneous event,
// which controls that leave it unhandled pass on to the window). Returns whether it was handled.
bool Wheel(TfrmMain& w, QPoint at, QPoint angleDelta) {
    QWidget* target = w.childAt(at);
    if (!target)
        target = &w;
    const QPointF local = target->mapFrom(&w, QPointF(at));
    QWheelEvent event(local, w.mapToGlobal(QPointF(at)), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event); // sendEvent() would make it a synthetic event, which is not passed on
    return event.isAccepted();
}

// Pointer positions outside the window are meant here; QTest warns of them.
void ExpectOutside() {
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside target window")));
}

// Every accessible object below `face`, depth first.
void CollectAccessible(QAccessibleInterface* face, QList<QAccessibleInterface*>& all) {
    for (int i = 0; i < face->childCount(); ++i) {
        if (QAccessibleInterface* child = face->child(i)) {
            all << child;
            CollectAccessible(child, all);
        }
    }
}

QString AccessibleLabel(QAccessibleInterface* face) {
    const QString name = face->object() ? face->object()->objectName() : QString();
    return name.isEmpty() ? face->text(QAccessible::Name) : name;
}

// The objects of the window that assistive tools are told are on the screen (neither invisible nor
// offscreen) while they lie wholly beyond the window's edges, where nobody sees them. (The title
// strip reaches past the right edge; its part inside is seen.)
QStringList ShownBeyondTheWindow(QWidget& window) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window);
    const QRect frame = face->rect();
    QList<QAccessibleInterface*> all;
    CollectAccessible(face, all);
    QStringList beyond;
    for (QAccessibleInterface* child : all) {
        const QAccessible::State state = child->state();
        if (!state.invisible && !state.offscreen && !child->rect().isEmpty() && !frame.intersects(child->rect()))
            beyond << AccessibleLabel(child);
    }
    return beyond;
}

// What an assistive tool finds on one of the tools panel's controls.
struct SeenByAssistiveTools {
    bool shown = false;
    bool pressable = false; // offers the press action
};

SeenByAssistiveTools Seen(QWidget* control) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    SeenByAssistiveTools seen;
    seen.shown = !face->state().invisible;
    if (QAccessibleActionInterface* actions = face->actionInterface())
        seen.pressable = actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    return seen;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ToolsPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dragToTheBottomShowsTheLastPage_data();
    void dragToTheBottomShowsTheLastPage();
    void trackKeepsThePointerWhileTheButtonIsHeld();
    void trackClickAtEitherEndClamps_data();
    void trackClickAtEitherEndClamps();
    void wheelOverTheListMovesFivePoints_data();
    void wheelOverTheListMovesFivePoints();
    void thumbFollowsTheToolCount_data();
    void thumbFollowsTheToolCount();
    void toolListRowsFollowTheThumb();
    void toolListTrackTakesBothPressesOfADoubleClick();
    void listKeysScrollTheList_data();
    void listKeysScrollTheList();
    void arrowKeysStepThroughEveryRow_data();
    void arrowKeysStepThroughEveryRow();
    void fetchProgressGoesOnTheRing();
    void fetchEndShowsTheFirstTenTools();
    void closedPanelIsNeitherShownNorPressable();
    void toolListReadsEveryTool_data();
    void toolListReadsEveryTool();
    void focusedListTellsTheToolItsKeysBringUp();

    void generateWritesTheReportAndAsksToOpenIt();
    void reportThatCannotBeWrittenIsReportedAndNotOpened();
    void reportNoApplicationOpensSaysWhereItIs_data();
    void reportNoApplicationOpensSaysWhereItIs();

    void qrIconSavesThePictureBesideTheFile();
    void qrIconForAFileOutsideTheMappedFolderTellsSo();
    void qrIconWithoutAChosenFileDoesNothing();
    void qrPictureThatCannotBeSavedIsReported();
};

void ToolsPanelTest::dragToTheBottomShowsTheLastPage_data() {
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("bottomTop"); // the thumb's lowest top
    QTest::addColumn<int>("firstTool");
    QTest::newRow("100 tools") << 100 << 315 << 91;
    QTest::newRow("118 tools") << 118 << 315 << 109;
    QTest::newRow("32 tools") << 32 << 245 << 23;
}

void ToolsPanelTest::dragToTheBottomShowsTheLastPage() {
    QFETCH(int, toolCount);
    QFETCH(int, bottomTop);
    QFETCH(int, firstTool);
    PanelRig rig(toolCount);
    QVERIFY(rig.exposed);
    QCOMPARE(rig.w.childAt(TrackX, 100), rig.tools.lbl_Tools_Sliderbar_Back()); // the track lies on top

    QTest::mousePress(rig.Window(), Qt::LeftButton, {}, QPoint(TrackX, TrackTop + 60));
    QVERIFY(rig.tools.ThumbDragging);
    const int pressedTop = rig.ThumbTop();
    QCOMPARE(pressedTop, TrackTop + 60 - rig.tools.Img_Tools_Scrollbar()->height() / 2);
    QTest::mouseMove(rig.Window(), QPoint(TrackX, TrackTop + 200));
    QVERIFY(rig.ThumbTop() > pressedTop);
    QTest::mouseMove(rig.Window(), QPoint(TrackX, TrackTop + 313));
    QCOMPARE(rig.ThumbTop(), bottomTop);
    QCOMPARE(rig.tools.FirstShownTool(), firstTool);
    QVERIFY(rig.RowsFrom(firstTool));
    QTest::mouseRelease(rig.Window(), Qt::LeftButton, {}, QPoint(TrackX, TrackTop + 313));
    QVERIFY(!rig.tools.ThumbDragging);
    QCOMPARE(rig.ThumbTop(), bottomTop);
    QVERIFY(rig.RowsFrom(firstTool));
}

void ToolsPanelTest::trackKeepsThePointerWhileTheButtonIsHeld() {
    PanelRig rig(100);
    QVERIFY(rig.exposed);
    QTest::mousePress(rig.Window(), Qt::LeftButton, {}, QPoint(TrackX, TrackTop + 100));
    // Over the rows, left of the track: the thumb follows the pointer's height.
    QTest::mouseMove(rig.Window(), QPoint(300, TrackTop + 150));
    QCOMPARE(rig.ThumbTop(), TrackTop + 150 - 15);
    // Below the window: the thumb stays at the bottom of the track.
    ExpectOutside();
    QTest::mouseMove(rig.Window(), QPoint(300, 600));
    QCOMPARE(rig.ThumbTop(), 315);
    QCOMPARE(rig.tools.FirstShownTool(), 91);
    // Above and right of the window: at the top.
    ExpectOutside();
    QTest::mouseMove(rig.Window(), QPoint(600, -80));
    QCOMPARE(rig.ThumbTop(), 34);
    QVERIFY(rig.RowsFrom(1));
    // The release outside the track still ends the drag; later moves over the track do nothing.
    ExpectOutside();
    QTest::mouseRelease(rig.Window(), Qt::LeftButton, {}, QPoint(600, -80));
    QVERIFY(!rig.tools.ThumbDragging);
    QTest::mouseMove(rig.Window(), QPoint(TrackX, TrackTop + 200));
    SendMouse(rig.tools.lbl_Tools_Sliderbar_Back(), QEvent::MouseMove, QPointF(4, 200), Qt::NoButton);
    QCOMPARE(rig.ThumbTop(), 34);
    QVERIFY(rig.RowsFrom(1));
}

void ToolsPanelTest::trackClickAtEitherEndClamps_data() {
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("y"); // relative to the track's top
    QTest::addColumn<int>("thumbTop");
    QTest::addColumn<int>("firstTool");
    QTest::newRow("100 tools, very top") << 100 << 0 << 34 << 1;
    QTest::newRow("100 tools, very bottom") << 100 << 313 << 315 << 91;
    QTest::newRow("118 tools, very bottom") << 118 << 313 << 315 << 109;
    QTest::newRow("32 tools, very top") << 32 << 0 << 34 << 1;
    QTest::newRow("32 tools, very bottom") << 32 << 313 << 245 << 23;
}

void ToolsPanelTest::trackClickAtEitherEndClamps() {
    QFETCH(int, toolCount);
    QFETCH(int, y);
    QFETCH(int, thumbTop);
    QFETCH(int, firstTool);
    PanelRig rig(toolCount);
    QVERIFY(rig.exposed);
    rig.tools.PositionToolList(150); // start in the middle
    QTest::mouseClick(rig.Window(), Qt::LeftButton, {}, QPoint(TrackX, TrackTop + y));
    QCOMPARE(rig.ThumbTop(), thumbTop);
    const QRect track = rig.tools.lbl_Tools_Sliderbar_Back()->geometry();
    QVERIFY(track.contains(rig.tools.Img_Tools_Scrollbar()->geometry()));
    QCOMPARE(rig.tools.FirstShownTool(), firstTool);
    QVERIFY(rig.RowsFrom(firstTool));
    QVERIFY(!rig.tools.ThumbDragging);
}

void ToolsPanelTest::wheelOverTheListMovesFivePoints_data() {
    QTest::addColumn<int>("startTop");
    QTest::addColumn<QPoint>("at");         // client coordinates
    QTest::addColumn<QPoint>("angleDelta"); // x: sideways, y: vertical (positive: rolled away)
    QTest::addColumn<int>("thumbTop");
    QTest::addColumn<bool>("handled");

    const QPoint list(400, 200);
    QTest::newRow("towards the user: down") << 100 << list << QPoint(0, -120) << 105 << true;
    QTest::newRow("away: up") << 100 << list << QPoint(0, 120) << 95 << true;
    QTest::newRow("a fine step moves as much") << 100 << list << QPoint(0, -1) << 105 << true;
    QTest::newRow("a big turn moves as much") << 100 << list << QPoint(0, -960) << 105 << true;
    QTest::newRow("at the bottom, down") << 315 << list << QPoint(0, -120) << 315 << true;
    QTest::newRow("3 above the bottom, down") << 312 << list << QPoint(0, -120) << 315 << true;
    QTest::newRow("at the top, up") << 34 << list << QPoint(0, 120) << 34 << true;
    QTest::newRow("over the status panel (x 279)")
        << 100 << QPoint(279, 200) << QPoint(0, -120) << 100 << false;
    QTest::newRow("x 280") << 100 << QPoint(280, 200) << QPoint(0, -120) << 105 << true;
    QTest::newRow("x 528, over the track") << 100 << QPoint(528, 200) << QPoint(0, -120) << 105 << true;
    QTest::newRow("x 529") << 100 << QPoint(529, 200) << QPoint(0, -120) << 100 << false;
    QTest::newRow("y 34") << 100 << QPoint(400, 34) << QPoint(0, -120) << 100 << false;
    QTest::newRow("y 35") << 100 << QPoint(400, 35) << QPoint(0, -120) << 105 << true;
    QTest::newRow("y 350") << 100 << QPoint(400, 350) << QPoint(0, -120) << 105 << true;
    QTest::newRow("y 351") << 100 << QPoint(400, 351) << QPoint(0, -120) << 100 << false;
    QTest::newRow("sideways scroll") << 100 << list << QPoint(-120, 0) << 100 << false;
    QTest::newRow("no delta (gesture start or end)") << 100 << list << QPoint(0, 0) << 100 << false;
}

void ToolsPanelTest::wheelOverTheListMovesFivePoints() {
    QFETCH(int, startTop);
    QFETCH(QPoint, at);
    QFETCH(QPoint, angleDelta);
    QFETCH(int, thumbTop);
    QFETCH(bool, handled);
    PanelRig rig(100);
    QVERIFY(rig.exposed);
    rig.tools.PositionToolList(startTop - TrackTop + 15);
    QCOMPARE(rig.ThumbTop(), startTop);
    const int firstBefore = rig.tools.FirstShownTool();

    QCOMPARE(Wheel(rig.w, at, angleDelta), handled);
    QCOMPARE(rig.ThumbTop(), thumbTop);
    if (thumbTop == startTop)
        QCOMPARE(rig.tools.FirstShownTool(), firstBefore);
    QVERIFY(rig.RowsFrom(rig.tools.FirstShownTool()));
}

void ToolsPanelTest::thumbFollowsTheToolCount_data() {
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("listCount");
    QTest::addColumn<int>("thumbHeight");
    QTest::newRow("K7, 32 tools") << 32 << 32 << 100;
    QTest::newRow("K8, 100 tools") << 100 << 100 << 30;
    QTest::newRow("K8 lathe, 118 tools") << 118 << 118 << 30;
    QTest::newRow("unknown count is not taken") << 0 << 100 << 30;
}

void ToolsPanelTest::thumbFollowsTheToolCount() {
    QFETCH(int, toolCount);
    QFETCH(int, listCount);
    QFETCH(int, thumbHeight);
    MainWindowFixture f;
    ToolsPanel& tools = f.main->Tools();
    tools.PositionToolList(60);
    const int top = tools.Img_Tools_Scrollbar()->y();
    const QString firstName = tools.lbl_Tool_No_Row()[0]->text();
    f.main->Tools().SetToolCount(toolCount);
    QCOMPARE(tools.ListToolCount, listCount);
    QCOMPARE(tools.Img_Tools_Scrollbar()->height(), thumbHeight);
    QCOMPARE(tools.Img_Tools_Scrollbar()->width(), 8);
    // Neither the thumb's top nor the rows move until the next positioning.
    QCOMPARE(tools.Img_Tools_Scrollbar()->y(), top);
    QCOMPARE(tools.lbl_Tool_No_Row()[0]->text(), firstName);
}

void ToolsPanelTest::toolListRowsFollowTheThumb() {
    // The arithmetic is tested without a window; here the panel's controls follow it.
    struct Case {
        int toolCount;
        int y;
        int thumbTop;
        int firstTool;
    };
    const Case cases[] = {{100, 160, 177, 47}, {118, 314, 315, 109}, {32, 314, 245, 23}, {32, -50, 34, 1}};
    MainWindowFixture f;
    for (int n = 1; n <= MaxToolNumber; ++n)
        f.main->Link().Tools()[size_t(n)] = "T" + QByteArray::number(n);
    ToolsPanel& tools = f.main->Tools();
    for (const Case& c : cases) {
        tools.SetToolCount(c.toolCount);
        tools.PositionToolList(c.y);
        QCOMPARE(tools.Img_Tools_Scrollbar()->y(), c.thumbTop);
        QCOMPARE(tools.FirstShownTool(), c.firstTool);
        for (int row = 0; row < 10; ++row) {
            QCOMPARE(tools.lbl_Tool_No_Row()[size_t(row)]->text(), QString::number(c.firstTool + row));
            QCOMPARE(tools.lbl_Tool_Name_Row()[size_t(row)]->text(),
                     QStringLiteral("T%1").arg(c.firstTool + row));
        }
    }
}

void ToolsPanelTest::toolListTrackTakesBothPressesOfADoubleClick() {
    // Scrolling counts every press: the second press of a double click places the thumb again.
    MainWindowFixture f;
    ToolsPanel& tools = f.main->Tools();
    tools.SetToolCount(100);
    DoubleClick(tools.lbl_Tools_Sliderbar_Back(), {8, 160}, {8, 314});
    QCOMPARE(tools.Img_Tools_Scrollbar()->y(), 315); // the bottom, where the second press was
    QCOMPARE(tools.FirstShownTool(), 91);
    QVERIFY(!tools.ThumbDragging);
}

void ToolsPanelTest::listKeysScrollTheList_data() {
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("startTool"); // in the first row before the key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("firstTool"); // in the first row after it
    QTest::addColumn<int>("thumbTop");  // -1: wherever the row puts it
    QTest::newRow("Down: one tool") << 100 << 1 << int(Qt::Key_Down) << 2 << -1;
    QTest::newRow("Up: one tool") << 100 << 50 << int(Qt::Key_Up) << 49 << -1;
    QTest::newRow("Up at the top stays") << 100 << 1 << int(Qt::Key_Up) << 1 << 34;
    QTest::newRow("Page Down: ten tools") << 100 << 1 << int(Qt::Key_PageDown) << 11 << -1;
    QTest::newRow("Page Down near the end: the last page") << 100 << 85 << int(Qt::Key_PageDown) << 91 << 315;
    QTest::newRow("Page Up: ten tools") << 118 << 109 << int(Qt::Key_PageUp) << 99 << -1;
    QTest::newRow("Page Up near the top: the first page") << 100 << 5 << int(Qt::Key_PageUp) << 1 << 34;
    QTest::newRow("Home") << 100 << 50 << int(Qt::Key_Home) << 1 << 34;
    QTest::newRow("End, 100 tools") << 100 << 1 << int(Qt::Key_End) << 91 << 315;
    QTest::newRow("End, 118 tools") << 118 << 1 << int(Qt::Key_End) << 109 << 315;
    QTest::newRow("End, 32 tools") << 32 << 1 << int(Qt::Key_End) << 23 << 245;
    QTest::newRow("Down at the bottom stays") << 32 << 23 << int(Qt::Key_Down) << 23 << 245;
    QTest::newRow("another key moves nothing") << 100 << 50 << int(Qt::Key_Right) << 50 << -1;
}

// The keys reach the list through its focused track, as the user presses them.
void ToolsPanelTest::listKeysScrollTheList() {
    QFETCH(int, toolCount);
    QFETCH(int, startTool);
    QFETCH(int, key);
    QFETCH(int, firstTool);
    QFETCH(int, thumbTop);
    PanelRig rig(toolCount);
    QVERIFY(rig.exposed);
    QVERIFY(ShowActive(rig.w));
    rig.tools.ScrollToFirstRow(startTool - 1);
    QCOMPARE(rig.tools.FirstShownTool(), startTool);
    QLabel* track = rig.tools.lbl_Tools_Sliderbar_Back();
    track->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), track);
    VerifyFocusRingAround(rig.w, track);

    PressKey(Qt::Key(key));
    QCOMPARE(rig.tools.FirstShownTool(), firstTool);
    QVERIFY(rig.RowsFrom(firstTool));
    if (thumbTop >= 0)
        QCOMPARE(rig.ThumbTop(), thumbTop);
    // The thumb lies where a drag would show the same rows.
    const int thumbHeight = rig.tools.Img_Tools_Scrollbar()->height();
    QCOMPARE(toollist::FirstRow(rig.ThumbTop(), thumbHeight, TrackTop, 314, toolCount) + 1, firstTool);
    QCOMPARE(QApplication::focusWidget(), track);
}

void ToolsPanelTest::arrowKeysStepThroughEveryRow_data() {
    QTest::addColumn<int>("toolCount");
    QTest::newRow("32") << 32;
    QTest::newRow("100") << 100;
    QTest::newRow("118") << 118;
}

// Down walks the list one tool at a time to the last page and Up walks it back, every row on the way.
void ToolsPanelTest::arrowKeysStepThroughEveryRow() {
    QFETCH(int, toolCount);
    PanelRig rig(toolCount);
    QVERIFY(rig.exposed);
    QVERIFY(ShowActive(rig.w));
    rig.tools.lbl_Tools_Sliderbar_Back()->setFocus(Qt::TabFocusReason);
    PressKey(Qt::Key_Home);
    QCOMPARE(rig.tools.FirstShownTool(), 1);
    const int lastFirst = toolCount - 9;
    int previousTop = rig.ThumbTop();
    for (int expected = 2; expected <= lastFirst; ++expected) {
        PressKey(Qt::Key_Down);
        QCOMPARE(rig.tools.FirstShownTool(), expected);
        QVERIFY(rig.ThumbTop() > previousTop);
        previousTop = rig.ThumbTop();
    }
    for (int expected = lastFirst - 1; expected >= 1; --expected) {
        PressKey(Qt::Key_Up);
        QCOMPARE(rig.tools.FirstShownTool(), expected);
    }
    QVERIFY(rig.RowsFrom(1));
}

void ToolsPanelTest::fetchProgressGoesOnTheRing() {
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    w.Tools().ShowFetchProgress(4, 32); // 12.5 %, half to even
    QCOMPARE(w.Status().Ring().ShownPicture(), 12);
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("12%"));
    w.Tools().ShowFetchProgress(1, 0); // no identity seen yet
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("0%"));
}

void ToolsPanelTest::fetchEndShowsTheFirstTenTools() {
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    for (int n = 1; n <= MaxToolNumber; ++n)
        w.Link().Tools()[size_t(n)] = "Cutter " + QByteArray::number(n);
    w.Link().Tools()[3] = "";
    w.Tools().PositionToolList(200);
    QVERIFY(w.Tools().FirstShownTool() > 1);
    w.Tools().ShowFetchEnd();
    QCOMPARE(w.Tools().Img_Tools_Scrollbar()->y(), 34);
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(w.Tools().lbl_Tool_No_Row()[size_t(row)]->text(), QString::number(row + 1));
        QCOMPARE(w.Tools().lbl_Tool_Name_Row()[size_t(row)]->text(),
                 row == 2 ? QString() : QStringLiteral("Cutter %1").arg(row + 1));
    }
}

// With the panel closed its controls lie beyond the narrow window's right edge: assistive tools must
// neither be told they are showing nor be able to press them. Opening the panel shows them inside the
// window; closing it hides them again.
void ToolsPanelTest::closedPanelIsNeitherShownNorPressable() {
    // A press that reached Get Tools would start a fetch (aimed at a loopback address nobody answers).
    MainWindowFixture f([](SettingsRecord& r) { r.ControllerIp = loopback::ToolsPanel.OctetsAt(0); });
    TfrmMain& w = *f.main;
    ToolsPanel& tools = w.Tools();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy fetchClicks(tools.Img_Get_Tools_Data(), &ImageButton::Clicked);
    QSignalSpy reportClicks(tools.Img_Generate_Text_File(), &ImageButton::Clicked);

    const auto verifyClosed = [&] {
        QCOMPARE(w.width(), TfrmMain::NarrowWidth);
        QCOMPARE(ShownBeyondTheWindow(w), QStringList());
        for (QWidget* control : tools.WidePart())
            QVERIFY2(!Seen(control).shown, qPrintable(control->objectName()));
        for (ImageButton* button : {tools.Img_Get_Tools_Data(), tools.Img_Generate_Text_File()}) {
            QVERIFY2(!Seen(button).pressable, qPrintable(button->objectName()));
            // Asked all the same, the press does nothing.
            QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
        }
        QCOMPARE(fetchClicks.size(), 0);
        QCOMPARE(reportClicks.size(), 0);
        QCOMPARE(w.Link().LinkStatus.LinkState.load(), int(LinkNeverConnected));
    };
    verifyClosed();
    if (QTest::currentTestFailed())
        return;

    Click(tools.Img_Button_Tools());
    QCOMPARE(w.width(), TfrmMain::WideWidth);
    QCOMPARE(ShownBeyondTheWindow(w), QStringList());
    for (QWidget* control : tools.WidePart())
        QVERIFY2(Seen(control).shown, qPrintable(control->objectName()));
    QVERIFY(Seen(tools.Img_Get_Tools_Data()).pressable);
    QVERIFY(Seen(tools.Img_Generate_Text_File()).pressable);

    // Closed again as a screen reader closes it, by pressing Tools.
    QAccessible::queryAccessibleInterface(tools.Img_Button_Tools())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    verifyClosed();
    QVERIFY(f.errors.Texts().isEmpty());
}

void ToolsPanelTest::toolListReadsEveryTool_data() {
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("firstTool"); // in the first row
    QTest::newRow("32 tools, at the top") << 32 << 1;
    QTest::newRow("100 tools, scrolled") << 100 << 47;
    QTest::newRow("118 tools, the last page") << 118 << 109;
}

// To a screen reader the list holds every tool the list scrolls over, not only the ten rows shown:
// those lie where their rows are, the others are offscreen.
void ToolsPanelTest::toolListReadsEveryTool() {
    QFETCH(int, toolCount);
    QFETCH(int, firstTool);
    PanelRig rig(toolCount);
    QVERIFY(rig.exposed);
    rig.w.Link().Tools()[7] = "6 mm end mill";
    rig.w.Link().Tools()[8] = "-";
    rig.tools.ScrollToFirstRow(firstTool - 1);
    QCOMPARE(rig.tools.FirstShownTool(), firstTool);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rig.tools.lbl_Tools_Sliderbar_Back());
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Tool list"));
    QVERIFY(list->state().focusable);
    QCOMPARE(list->childCount(), toolCount);
    QVERIFY(!list->child(toolCount));
    for (int index = 0; index < toolCount; ++index) {
        const int tool = index + 1;
        QAccessibleInterface* item = list->child(index);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->parent(), list);
        QCOMPARE(list->indexOfChild(item), index);
        const QString name = tool == 7 ? QStringLiteral("6 mm end mill")
                             : tool == 8 ? QStringLiteral("no name")
                                         : QStringLiteral("T%1").arg(tool);
        QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Tool %1: %2").arg(tool).arg(name));
        QVERIFY(!item->state().invisible);
        const int row = tool - firstTool;
        const bool shown = row >= 0 && row < 10;
        QVERIFY2(item->state().offscreen == !shown, qPrintable(item->text(QAccessible::Name)));
        if (!shown)
            continue;
        QLabel* number = rig.tools.lbl_Tool_No_Row()[size_t(row)];
        QLabel* label = rig.tools.lbl_Tool_Name_Row()[size_t(row)];
        const QRect place = QRect(number->mapToGlobal(QPoint(0, 0)), number->size())
                                .united(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()));
        QCOMPARE(item->rect(), place);
        QCOMPARE(list->childAt(place.center().x(), place.center().y()), item);
    }
}

// The focused list scrolled by a key: the item of the tool now in the first row is the focused one,
// the one a screen reader reads.
void ToolsPanelTest::focusedListTellsTheToolItsKeysBringUp() {
    PanelRig rig(100);
    QVERIFY(rig.exposed);
    QVERIFY(ShowActive(rig.w));
    QLabel* track = rig.tools.lbl_Tools_Sliderbar_Back();
    track->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(track);
    QCOMPARE(list->focusChild(), list->child(0));
    QVERIFY(list->child(0)->state().focused);

    PressKey(Qt::Key_PageDown);
    QCOMPARE(rig.tools.FirstShownTool(), 11);
    QCOMPARE(list->focusChild(), list->child(10));
    QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("Tool 11: T11"));
    QVERIFY(list->child(10)->state().focused);
    QVERIFY(!list->child(0)->state().focused);

    // Not focused, the list has no focused item.
    rig.w.Tools().Img_Button_Tools()->setFocus(Qt::TabFocusReason);
    rig.tools.ScrollToFirstRow(30);
    QVERIFY(!list->focusChild());
    QVERIFY(!list->child(30)->state().focused);
}

void ToolsPanelTest::generateWritesTheReportAndAsksToOpenIt() {
    PanelRig rig(118);
    QVERIFY(rig.exposed);
    {
        std::lock_guard lock(rig.w.Link().DataLock());
        rig.w.Link().LinkStatus.Decoded.IsK8 = true;
        rig.w.Link().LinkStatus.Decoded.SerialNumber = 7000;
        for (int n = 1; n <= MaxToolNumber; ++n)
            rig.w.Link().Tools()[size_t(n)] = GoldenToolName(n);
    }
    OpenerCapture opened;
    Click(rig.tools.Img_Generate_Text_File());

    const QString path = rig.f.settings.Folder() + QStringLiteral("KORVA Tools - K8-7000 - Router.txt");
    QVERIFY(rig.f.errors.Texts().isEmpty());
    QCOMPARE(opened.Urls(), QList<QUrl>{QUrl::fromLocalFile(path)});

    // The golden layout; only the date line differs, made from the time of the click.
    QList<QByteArray> written = ReadAll(path).split('\n');
    QList<QByteArray> golden = GoldenReportBytes().split('\n');
    QCOMPARE(written.size(), golden.size());
    const QByteArray dateLine = written.takeAt(3);
    golden.removeAt(3);
    QCOMPARE(written, golden);
    static const QRegularExpression date(
        QStringLiteral("^Created on: \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4}, at "
                       "(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d (AM|PM)$"));
    const QByteArray dateText = dateLine.trimmed();
    QVERIFY2(date.match(QString::fromLatin1(dateText)).hasMatch(), dateLine.constData());
    QCOMPARE(dateLine, CentredReportLine(dateText));
}

void ToolsPanelTest::reportThatCannotBeWrittenIsReportedAndNotOpened() {
    PanelRig rig(32);
    QVERIFY(rig.exposed);
    // A folder where the report's file would go: no file can replace it, whoever runs the test.
    const QString path = rig.f.settings.Folder() + QStringLiteral("KORVA Tools - K7-0 - Router.txt");
    QVERIFY(QDir().mkpath(path));
    OpenerCapture opened;
    Click(rig.tools.Img_Generate_Text_File());
    QCOMPARE(rig.f.errors.Texts().size(), 1);
    QVERIFY2(rig.f.errors.Texts().first().contains(path), qPrintable(rig.f.errors.Texts().first()));
    QVERIFY(opened.Urls().isEmpty());
    QVERIFY(QFileInfo(path).isDir());
}

void ToolsPanelTest::reportNoApplicationOpensSaysWhereItIs_data() {
    QTest::addColumn<QString>("opener"); // "yes"/"no": a stand-in; otherwise xdg-open's exit status
    QTest::addColumn<bool>("saysWhere");
    QTest::newRow("an application opens it") << "yes" << false;
    QTest::newRow("none opens it") << "no" << true;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's own opener, as a bare machine has it: xdg-open that fails, or none at all.
    QTest::newRow("xdg-open succeeds") << "exit 0" << false;
    QTest::newRow("xdg-open finds no application") << "exit 3" << true;
    QTest::newRow("no xdg-open") << "missing" << true;
#endif
}

void ToolsPanelTest::reportNoApplicationOpensSaysWhereItIs() {
    QFETCH(QString, opener);
    QFETCH(bool, saysWhere);
    PanelRig rig(32);
    QVERIFY(rig.exposed);
    TfrmMessage message(SettingsLoadStatus::Verified, rig.f.main.get());
    const QString path = rig.f.settings.Folder() + QStringLiteral("KORVA Tools - K7-0 - Router.txt");

    std::optional<OpenerCapture> standIn;
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    QString argumentsFile = bin.filePath(QStringLiteral("arguments"));
    if (opener == QLatin1String("yes") || opener == QLatin1String("no")) {
        standIn.emplace();
        standIn->SetOpens(opener == QLatin1String("yes"));
    } else {
        // Only this folder on the search path: the real xdg-open is never started.
        QVERIFY(bin.isValid());
        if (opener != QLatin1String("missing")) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + argumentsFile.toUtf8() + "'\n" + opener.toUtf8() + "\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        qputenv("PATH", QFile::encodeName(bin.path()));
    }

    Click(rig.tools.Img_Generate_Text_File());
    QVERIFY(QFile::exists(path));
    QVERIFY(rig.f.errors.Texts().isEmpty());
    if (standIn)
        QCOMPARE(standIn->Urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    if (saysWhere) {
        QTRY_VERIFY_WITH_TIMEOUT(message.isVisible(), 10000);
        QCOMPARE(message.lbl_Message->text(), QStringLiteral("Tools report saved to ") + path);
    } else {
        if (!standIn) // the opener has run, and was given the report
            QTRY_COMPARE_WITH_TIMEOUT(ReadAll(argumentsFile), path.toUtf8(), 10000);
        QTest::qWait(100);
        QVERIFY(!message.isVisible());
    }
}

namespace {

// A chosen file in a temporary folder, with the message window of the program.
struct QrRig {
    QrRig() : message(SettingsLoadStatus::Verified, rig.f.main.get()) {
        QVERIFY(QDir().mkpath(Mapped() + QStringLiteral("/jobs")));
        QFile file(FilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("G0 X0 Y0\n");
    }

    QString Mapped() const { return dir.path() + QStringLiteral("/CNC"); }
    QString FilePath() const { return Mapped() + QStringLiteral("/jobs/part.nc"); }
    QString PicturePath() const { return Mapped() + QStringLiteral("/jobs/part - KORVA QR.bmp"); }

    void Choose(const QString& mappedFolder) {
        // Chosen as a drop chooses it (before any connection the intake takes files).
        QVERIFY(rig.w.FormDropFiles({QUrl::fromLocalFile(FilePath())}));
        QVERIFY(rig.w.CurrentFile().Valid);
        QCOMPARE(rig.w.CurrentFile().BaseName, QStringLiteral("part"));
        rig.f.Record().MappedFolderPath.Assign(mappedFolder);
    }

    PanelRig rig;
    QTemporaryDir dir;
    TfrmMessage message;
};

} // namespace

void ToolsPanelTest::qrIconSavesThePictureBesideTheFile() {
    QrRig qr;
    qr.Choose(qr.Mapped());
    Click(qr.rig.w.Tools().Img_QR_Code_ICON());
    QVERIFY2(qr.rig.f.errors.Texts().isEmpty(), qPrintable(qr.rig.f.errors.Texts().join('\n')));
    QVERIFY(qr.message.isVisible());
    QCOMPARE(qr.message.lbl_Message->text(), QStringLiteral("QR Code saved to\n\"part - KORVA QR.bmp\""));

    const QImage picture(qr.PicturePath(), "BMP");
    QCOMPARE(picture.size(), QSize(300, 450));
    // The logo is the window's own picture, drawn pixel for pixel at (70, 25).
    const QImage logo =
        qr.rig.w.Tools().Img_MAKE_WITH_KORVA_LOGO()->Picture().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(logo.size(), QSize(160, 33));
    int opaque = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            if (qAlpha(logo.pixel(x, y)) != 255)
                continue;
            ++opaque;
            QCOMPARE(picture.pixel(70 + x, 25 + y) & 0xFFFFFF, logo.pixel(x, y) & 0xFFFFFF);
        }
    }
    QVERIFY(opaque > 0);
}

void ToolsPanelTest::qrIconForAFileOutsideTheMappedFolderTellsSo() {
    QrRig qr;
    qr.Choose(qr.dir.path() + QStringLiteral("/cnc")); // differs in letter case only
    Click(qr.rig.w.Tools().Img_QR_Code_ICON());
    QVERIFY(qr.message.isVisible());
    QCOMPARE(qr.message.lbl_Message->text(), QStringLiteral("\"part.nc\"\nis not inside the mapped folder"));
    QVERIFY(!QFile::exists(qr.PicturePath()));
    QVERIFY(qr.rig.f.errors.Texts().isEmpty());
}

void ToolsPanelTest::qrIconWithoutAChosenFileDoesNothing() {
    QrRig qr;
    qr.Choose(qr.Mapped());
    QVERIFY(qr.rig.w.FormDropFiles({QUrl::fromLocalFile(qr.Mapped() + QStringLiteral("/jobs/photo.jpg"))}));
    QVERIFY(!qr.rig.w.CurrentFile().Valid);
    Click(qr.rig.w.Tools().Img_QR_Code_ICON());
    QVERIFY(!qr.message.isVisible());
    QVERIFY(!QFile::exists(qr.PicturePath()));
    QVERIFY(qr.rig.f.errors.Texts().isEmpty());
}

void ToolsPanelTest::qrPictureThatCannotBeSavedIsReported() {
    QrRig qr;
    qr.Choose(qr.Mapped());
    QVERIFY(QDir().mkpath(qr.PicturePath())); // a folder of the picture's name cannot be replaced
    Click(qr.rig.w.Tools().Img_QR_Code_ICON());
    QCOMPARE(qr.rig.f.errors.Texts().size(), 1);
    QVERIFY2(qr.rig.f.errors.Texts().first().contains(qr.PicturePath()),
             qPrintable(qr.rig.f.errors.Texts().first()));
    QVERIFY(!qr.message.isVisible());
    QVERIFY(QFileInfo(qr.PicturePath()).isDir());
    // The program carries on: the next click, once the way is clear, saves the picture.
    QVERIFY(QDir(qr.PicturePath()).removeRecursively());
    Click(qr.rig.w.Tools().Img_QR_Code_ICON());
    QVERIFY(qr.message.isVisible());
    QVERIFY(QFileInfo(qr.PicturePath()).isFile());
}

QTEST_MAIN(ToolsPanelTest)
#include "tst_tools_panel.moc"
