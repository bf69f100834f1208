// The tool list's arithmetic without a window: the thumb's place on the track, the first row it
// shows, and the fetch percentage.
#include "tools/ToolListArithmetic.h"

#include <QTest>

using namespace korva;

namespace {

// The main window's track: top 32, 314 high; thumbs 30 high (100 and 118 tools) or 100 (32 tools).
constexpr int TrackTop = 32;
constexpr int TrackHeight = 314;

int ThumbHeightFor(int toolCount) {
    return toolCount == 32 ? 100 : 30;
}

} // namespace

class ToolListArithmeticTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thumbAndFirstRow_data();
    void thumbAndFirstRow();
    void everyThumbPlaceShowsTenToolsOfTheList_data();
    void everyThumbPlaceShowsTenToolsOfTheList();
    void everyFirstRowHasAThumbPlace_data() { everyThumbPlaceShowsTenToolsOfTheList_data(); }
    void everyFirstRowHasAThumbPlace();
    void trackWithoutTravelShowsTheFirstRow();
    void fetchPercent_data();
    void fetchPercent();
};

void ToolListArithmeticTest::thumbAndFirstRow_data() {
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("thumbTop");
    QTest::addColumn<int>("firstTool");
    QTest::newRow("100: top of the track") << 100 << 0 << 34 << 1;
    QTest::newRow("100: bottom of the track") << 100 << 314 << 315 << 91;
    QTest::newRow("100: far below") << 100 << 5000 << 315 << 91;
    QTest::newRow("100: far above") << 100 << -5000 << 34 << 1;
    QTest::newRow("100: middle") << 100 << 160 << 177 << 47;
    QTest::newRow("100: one step below the top") << 100 << 18 << 35 << 1;
    QTest::newRow("118: bottom") << 118 << 314 << 315 << 109;
    QTest::newRow("118: middle") << 118 << 160 << 177 << 56;
    QTest::newRow("32: bottom") << 32 << 314 << 245 << 23;
    QTest::newRow("32: top") << 32 << -50 << 34 << 1;
    QTest::newRow("32: middle") << 32 << 150 << 132 << 11;
}

void ToolListArithmeticTest::thumbAndFirstRow() {
    QFETCH(int, toolCount);
    QFETCH(int, y);
    QFETCH(int, thumbTop);
    QFETCH(int, firstTool);
    const int thumb = ThumbHeightFor(toolCount);
    const int top = toollist::ThumbTop(y, thumb, TrackTop, TrackHeight);
    QCOMPARE(top, thumbTop);
    QCOMPARE(toollist::FirstRow(top, thumb, TrackTop, TrackHeight, toolCount) + 1, firstTool);
}

void ToolListArithmeticTest::everyThumbPlaceShowsTenToolsOfTheList_data() {
    QTest::addColumn<int>("toolCount");
    QTest::newRow("32") << 32;
    QTest::newRow("100") << 100;
    QTest::newRow("118") << 118;
}

void ToolListArithmeticTest::everyThumbPlaceShowsTenToolsOfTheList() {
    QFETCH(int, toolCount);
    const int thumb = ThumbHeightFor(toolCount);
    int previousTop = 0;
    int previousFirst = 0;
    for (int y = -100; y <= TrackHeight + 100; ++y) {
        const int top = toollist::ThumbTop(y, thumb, TrackTop, TrackHeight);
        const int first = toollist::FirstRow(top, thumb, TrackTop, TrackHeight, toolCount);
        // The thumb stays inside the track, two points below its top and one above its bottom.
        QVERIFY(top >= TrackTop + 2);
        QVERIFY(top + thumb <= TrackTop + TrackHeight - 1);
        // The rows show tools of the list only, and move down with the thumb.
        QVERIFY(first >= 0);
        QVERIFY(first + toollist::VisibleRows <= toolCount);
        QVERIFY(top >= previousTop && first >= previousFirst);
        previousTop = top;
        previousFirst = first;
    }
    // The extremes reach the first and the last page.
    QCOMPARE(toollist::FirstRow(TrackTop + 2, thumb, TrackTop, TrackHeight, toolCount), 0);
    QCOMPARE(previousFirst, toolCount - toollist::VisibleRows);
}

// Where the keyboard puts the thumb for each first row shows that row; the first and the last page
// lie at the track's ends, and rows outside the list are kept to it.
void ToolListArithmeticTest::everyFirstRowHasAThumbPlace() {
    QFETCH(int, toolCount);
    const int thumb = ThumbHeightFor(toolCount);
    const int lastFirst = toolCount - toollist::VisibleRows;
    int previousTop = 0;
    for (int first = 0; first <= lastFirst; ++first) {
        const int top = toollist::ThumbTopForFirstRow(first, thumb, TrackTop, TrackHeight, toolCount);
        QCOMPARE(toollist::FirstRow(top, thumb, TrackTop, TrackHeight, toolCount), first);
        QVERIFY(top > previousTop);
        previousTop = top;
    }
    QCOMPARE(toollist::ThumbTopForFirstRow(0, thumb, TrackTop, TrackHeight, toolCount), TrackTop + 2);
    QCOMPARE(toollist::ThumbTopForFirstRow(lastFirst, thumb, TrackTop, TrackHeight, toolCount),
             TrackTop + TrackHeight - thumb - 1);
    QCOMPARE(toollist::ThumbTopForFirstRow(-5, thumb, TrackTop, TrackHeight, toolCount), TrackTop + 2);
    QCOMPARE(toollist::ThumbTopForFirstRow(lastFirst + 7, thumb, TrackTop, TrackHeight, toolCount),
             TrackTop + TrackHeight - thumb - 1);
}

void ToolListArithmeticTest::trackWithoutTravelShowsTheFirstRow() {
    // A thumb as long as the track cannot move: the list stays at its first row.
    QCOMPARE(toollist::FirstRow(34, TrackHeight, TrackTop, TrackHeight, 100), 0);
    QCOMPARE(toollist::FirstRow(34, TrackHeight - 2, TrackTop, TrackHeight, 100), 0);
}

void ToolListArithmeticTest::fetchPercent_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("toolCount");
    QTest::addColumn<int>("percent");
    QTest::newRow("first of 32") << 1 << 32 << 3;
    QTest::newRow("4 of 32, half to even") << 4 << 32 << 12;
    QTest::newRow("12 of 32, half to even") << 12 << 32 << 38;
    QTest::newRow("last of 32") << 32 << 32 << 100;
    QTest::newRow("first of 100") << 1 << 100 << 1;
    QTest::newRow("first of 118") << 1 << 118 << 1;
    QTest::newRow("last of 118") << 118 << 118 << 100;
    QTest::newRow("count not known") << 1 << 0 << 0;
    // A controller with fewer tools identified itself during the fetch: never above the last tool.
    QTest::newRow("one past the last of 32") << 33 << 32 << 100;
    QTest::newRow("far past the last of 32") << 100 << 32 << 100;
}

void ToolListArithmeticTest::fetchPercent() {
    QFETCH(int, requested);
    QFETCH(int, toolCount);
    QFETCH(int, percent);
    QCOMPARE(toollist::FetchPercent(requested, toolCount), percent);
}

QTEST_GUILESS_MAIN(ToolListArithmeticTest)
#include "tst_tool_list_arithmetic.moc"
