// How long the engine polls for a reply, learned from the round trips of a transfer.
#include "transfer/ReplySpinBudget.h"

#include <QTest>

using namespace korva;
using us = std::chrono::microseconds;

// Checks how ReplySpinBudget turns the round trips it is told about into a polling window.
class ReplySpinBudgetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowFollowsTheRoundTrip_data();
    void windowFollowsTheRoundTrip();
    void aFasterLinkBringsPollingBack();
};

// After 50 equal round trips the window settles between Floor (100 µs) and Cap (400 µs), and
// becomes zero once the round trip is far beyond the cap.
void ReplySpinBudgetTest::windowFollowsTheRoundTrip_data() {
    QTest::addColumn<int>("roundTripUs");
    QTest::addColumn<int>("windowUs");
    QTest::newRow("loopback: the floor") << 30 << 100;
    QTest::newRow("fast local network") << 80 << 140;
    QTest::newRow("wired network") << 250 << 395;
    QTest::newRow("wired network with a slow controller") << 300 << 400; // capped
    QTest::newRow("just within the cap") << 400 << 400;
    QTest::newRow("Wi-Fi: polling could not catch it") << 2000 << 0;
}

// Window starts at Initial before any round trip is noted, and it never exceeds Cap.
void ReplySpinBudgetTest::windowFollowsTheRoundTrip() {
    QFETCH(int, roundTripUs);
    QFETCH(int, windowUs);
    ReplySpinBudget budget;
    QCOMPARE(budget.Window(), ReplySpinBudget::Initial);
    for (int i = 0; i < 50; ++i)
        budget.NoteRoundTrip(us(roundTripUs));
    QCOMPARE(budget.Window().count(), windowUs);
    QVERIFY(budget.Window() <= ReplySpinBudget::Cap);
}

// The estimate is smoothed over replies: after slow replies the window is zero, and many fast ones
// bring it back to Floor.
void ReplySpinBudgetTest::aFasterLinkBringsPollingBack() {
    ReplySpinBudget budget;
    budget.NoteRoundTrip(us(5000));
    QCOMPARE(budget.Window().count(), 0);
    budget.NoteRoundTrip(us(3000)); // one fast reply does not yet move a slow estimate below the cap
    QCOMPARE(budget.Window().count(), 0);
    for (int i = 0; i < 60; ++i)
        budget.NoteRoundTrip(us(40));
    QVERIFY(budget.Window().count() > 0);
    QCOMPARE(budget.Window(), ReplySpinBudget::Floor);
}

QTEST_GUILESS_MAIN(ReplySpinBudgetTest)
#include "tst_reply_spin_budget.moc"
