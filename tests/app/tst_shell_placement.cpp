// Window placement arithmetic and the address-octet conversion: no window needed.

#include "app/core/OctetInput.h"
#include "app/core/Placement.h"

#include <QTest>
#include <limits>

using namespace korva;

namespace {

// The int limits drive the rows that check that placement sums saturate instead of wrapping round.
constexpr int IntMax = std::numeric_limits<int>::max();
constexpr int IntMin = std::numeric_limits<int>::min();

} // namespace

class ShellPlacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void titleIconIsCentredWithHalvesToEven_data();
    void titleIconIsCentredWithHalvesToEven();
    void splashIsCentredOnTheMonitorHoldingTheStoredCentre_data();
    void splashIsCentredOnTheMonitorHoldingTheStoredCentre();
    void windowKeepsOnlyPositionsOnTheDesktop_data();
    void windowKeepsOnlyPositionsOnTheDesktop();
    void messageIsCentredOverTheMainWindow_data();
    void messageIsCentredOverTheMainWindow();
    void dragKeepsTheGrabPointUnderThePointer();
    void dragStopsAtTheEndsOfTheCoordinates();
    void octetTextConverts_data();
    void octetTextConverts();
    void octetTextThatIsNoAddressNumberIsRefused_data();
    void octetTextThatIsNoAddressNumberIsRefused();
};

void ShellPlacementTest::titleIconIsCentredWithHalvesToEven_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("titleWidth");
    QTest::addColumn<int>("iconLeft");
    // 134 - (59 + 18) / 2 = 95.5 -> 96; 134 - (61 + 18) / 2 = 94.5 -> 94.
    QTest::newRow("half up to even") << 268 << 59 << 96;
    // 134 - 79 / 2 = 94.5, and the even neighbour is 94.
    QTest::newRow("half down to even") << 268 << 61 << 94;
    // 134 - 78 / 2 = 95, with no rounding needed.
    QTest::newRow("whole") << 268 << 60 << 95;
    // Half of 536 is 268, and 268 - 39 = 229.
    QTest::newRow("wide main window") << 536 << 60 << 229;
    // 20 - 59 = -39: the icon may start left of the window, and the result is not clamped to zero.
    QTest::newRow("title wider than window") << 40 << 100 << -39;
    // Halving to even also holds for negatives: -39.5 becomes -40, not -39.
    QTest::newRow("negative half to even") << 40 << 101 << -40; // -39.5
    // 1073741823.5 - (2147483647 + 18) / 2 = -9: no int sum on the way.
    QTest::newRow("widths at the int limit") << IntMax << IntMax << -9;
}

void ShellPlacementTest::titleIconIsCentredWithHalvesToEven() {
    QFETCH(int, windowWidth);
    QFETCH(int, titleWidth);
    QFETCH(int, iconLeft);
    QCOMPARE(placement::TitleIconLeft(windowWidth, titleWidth, 15), iconLeft);
    QCOMPARE(placement::TitleTextLeft(iconLeft, 15), iconLeft + 18);
    // IntMax - 5 + 18 would overflow, so the result stays at IntMax.
    QCOMPARE(placement::TitleTextLeft(IntMax - 5, 15), IntMax); // stops at the end of the range
}

void ShellPlacementTest::splashIsCentredOnTheMonitorHoldingTheStoredCentre_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QPoint>("placed");
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 2560, 1440);
    // Centre = stored + (219, 47).
    QTest::newRow("primary") << QPoint(692, 105) << QList<QRect>{left, right} << QPoint(740, 492);
    QTest::newRow("second monitor") << QPoint(2500, 300) << QList<QRect>{left, right}
                                    << QPoint(1920 + 1060, 672);
    // The stored left edge 1800 is on the left monitor, but the centre 2019 is on the right one,
    // and the centre decides.
    QTest::newRow("centre decides, not the left edge")
        << QPoint(1800, 10) << QList<QRect>{left, right} << QPoint(1920 + 1060, 672);
    QTest::newRow("gone monitor: nearest")
        << QPoint(5000, 200) << QList<QRect>{left, right} << QPoint(1920 + 1060, 672);
    // The list order is reversed here, so the result comes from the nearer monitor, not the first
    // one listed.
    QTest::newRow("far above and left: nearest")
        << QPoint(-3000, -3000) << QList<QRect>{right, left} << QPoint(740, 492);
    // (1280 - 439) / 2 = 420 and (1024 - 95) / 2 = 464, both taken from the lower monitor's own
    // top and left.
    QTest::newRow("monitor below the primary")
        << QPoint(100, 1200) << QList<QRect>{left, QRect(0, 1080, 1280, 1024)} << QPoint(420, 1080 + 464);
    // (1366 - 439) / 2 = 463.5 gives 463, not the even 464. Splash centring truncates and does not
    // halve to even.
    QTest::newRow("odd monitor size drops the remainder")
        << QPoint(0, 0) << QList<QRect>{QRect(0, 0, 1366, 767)} << QPoint(463, 336);
    // Stored positions at the ends of the int range: the centre lies past the end and is taken
    // there; the nearest monitor still decides.
    QTest::newRow("int max") << QPoint(IntMax, IntMax) << QList<QRect>{left, right}
                             << QPoint(1920 + 1060, 672);
    QTest::newRow("within a window of int max")
        << QPoint(IntMax - 100, IntMax - 20) << QList<QRect>{left, right} << QPoint(1920 + 1060, 672);
    QTest::newRow("int min") << QPoint(IntMin, IntMin) << QList<QRect>{right, left} << QPoint(740, 492);
    QTest::newRow("int max left, int min top")
        << QPoint(IntMax, IntMin) << QList<QRect>{left, right} << QPoint(1920 + 1060, 672);
}

void ShellPlacementTest::splashIsCentredOnTheMonitorHoldingTheStoredCentre() {
    QFETCH(QPoint, stored);
    QFETCH(QList<QRect>, monitors);
    QFETCH(QPoint, placed);
    // 439 by 95 is the splash size that the "+ (219, 47)" centre offset in the data comes from.
    QCOMPARE(placement::SplashPlacement(stored, QSize(439, 95), monitors), placed);
}

// The connect window (268 wide) and the main window (268, or 536 with the tools panel).
void ShellPlacementTest::windowKeepsOnlyPositionsOnTheDesktop_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QRect>("monitor0");
    QTest::addColumn<QPoint>("placed");
    const QRect fullHd(0, 0, 1920, 1080);
    const QPoint centred((1920 - 268) / 2, (1080 - 435) / 2); // 826, 322
    // (1920 - 536) / 2 = 692 and (1080 - 435) / 2 = 322.
    const QPoint centredWide((1920 - 536) / 2, (1080 - 435) / 2);
    QTest::newRow("inside") << QPoint(692, 105) << 268 << fullHd << fullHd << QPoint(692, 105);
    // 1652 + 268 = 1920 and 645 + 435 = 1080, so the last pixels land on 1919 and 1079, which is
    // still on the desktop.
    QTest::newRow("touching right and bottom")
        << QPoint(1652, 645) << 268 << fullHd << fullHd << QPoint(1652, 645);
    QTest::newRow("one past the right") << QPoint(1653, 100) << 268 << fullHd << fullHd << centred;
    QTest::newRow("one past the bottom") << QPoint(100, 646) << 268 << fullHd << fullHd << centred;
    QTest::newRow("left of the desktop") << QPoint(-1, 100) << 268 << fullHd << fullHd << centred;
    QTest::newRow("above the desktop") << QPoint(100, -1) << 268 << fullHd << fullHd << centred;
    QTest::newRow("far off") << QPoint(100000, -100000) << 268 << fullHd << fullHd << centred;
    QTest::newRow("a monitor that is gone") << QPoint(3000, 2000) << 268 << fullHd << fullHd << centred;
    // The wide main window: the same place fits narrow but reaches off the right edge wide.
    QTest::newRow("narrow at the right edge")
        << QPoint(1600, 100) << 268 << fullHd << fullHd << QPoint(1600, 100);
    // 1600 + 536 = 2136 reaches past 1920, so the wide window is centred instead.
    QTest::newRow("wide at the right edge") << QPoint(1600, 100) << 536 << fullHd << fullHd << centredWide;
    // 1384 + 536 = 1920, so the wide window ends exactly on the last column.
    QTest::newRow("wide touching the right edge")
        << QPoint(1384, 100) << 536 << fullHd << fullHd << QPoint(1384, 100);
    QTest::newRow("wide off every screen") << QPoint(3000, 2000) << 536 << fullHd << fullHd << centredWide;
    // A desktop that reaches left of the primary monitor: its right edge is at 1919, not at its width.
    const QRect wide(-1920, 0, 3840, 1080);
    // -1500 lies inside the desktop's span from -1920 to 1919, so the position is kept.
    QTest::newRow("left monitor kept") << QPoint(-1500, 100) << 268 << wide << fullHd << QPoint(-1500, 100);
    QTest::newRow("beyond the right edge of an offset desktop")
        << QPoint(3000, 100) << 268 << wide << fullHd << centred;
    // Monitor 0's own left and top are not added.
    QTest::newRow("monitor 0 not at the origin")
        << QPoint(5000, 5000) << 268 << QRect(0, 0, 3200, 1200) << QRect(1920, 0, 1280, 1024)
        << QPoint((1280 - 268) / 2, (1024 - 435) / 2);
    // Positions within a window's width of the int limits are off the desktop; the sums that test
    // them must not wrap round onto it.
    QTest::newRow("int max") << QPoint(IntMax, IntMax) << 268 << fullHd << fullHd << centred;
    QTest::newRow("left within a window of int max")
        << QPoint(IntMax - 100, 100) << 268 << fullHd << fullHd << centred;
    QTest::newRow("top within a window of int max")
        << QPoint(100, IntMax - 400) << 268 << fullHd << fullHd << centred;
    QTest::newRow("wide within a window of int max")
        << QPoint(IntMax - 500, IntMax - 400) << 536 << fullHd << fullHd << centredWide;
    QTest::newRow("int min") << QPoint(IntMin, IntMin) << 268 << fullHd << fullHd << centred;
    QTest::newRow("int min left, int max top")
        << QPoint(IntMin, IntMax) << 536 << fullHd << fullHd << centredWide;
    // A desktop reaching to the end of the range: a window ending on its last pixel is kept, one a
    // pixel further is not, and the centring works with the desktop's full size.
    const QRect toTheEnd(QPoint(0, 0), QPoint(IntMax, IntMax));
    // IntMax - 267 + 268 - 1 = IntMax, so the window's last pixel is the last int. The same holds
    // for the height of 435.
    QTest::newRow("ending on the last int") << QPoint(IntMax - 267, IntMax - 434) << 268 << toTheEnd
                                            << toTheEnd << QPoint(IntMax - 267, IntMax - 434);
    // The last pixel would be IntMax + 1, so the window is centred. The desktop's size, IntMax +
    // 1, is only held in 64 bits, as the expected value shows.
    QTest::newRow("one past the last int")
        << QPoint(IntMax - 266, 0) << 268 << toTheEnd << toTheEnd
        << QPoint(int((qint64(IntMax) + 1 - 268) / 2), int((qint64(IntMax) + 1 - 435) / 2));
}

void ShellPlacementTest::windowKeepsOnlyPositionsOnTheDesktop() {
    QFETCH(QPoint, stored);
    QFETCH(int, width);
    QFETCH(QRect, desktop);
    QFETCH(QRect, monitor0);
    QFETCH(QPoint, placed);
    const QSize size(width, 435);
    const QPoint result = placement::OnDesktopPlacement(stored, size, desktop, monitor0);
    QCOMPARE(result, placed);
    // Every accepted or centred place must also leave the window's whole rectangle within int
    // coordinates.
    QVERIFY(placement::FitsInCoordinates(result, size));
}

void ShellPlacementTest::messageIsCentredOverTheMainWindow_data() {
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QPoint>("placed");
    // -17.5 rounds to -18, 146 stays.
    QTest::newRow("narrow main") << QRect(100, 100, 268, 435) << QPoint(82, 246);
    // At the ends of the int range the message stays where its own rectangle can be written.
    QTest::newRow("main ending at int max")
        << QRect(QPoint(IntMax - 267, IntMax - 434), QPoint(IntMax, IntMax))
        << QPoint(IntMax - 302, IntMax - 288);
    // IntMin - 18 would wrap round, so x stays at IntMin, while y adds 146 as usual.
    QTest::newRow("main at int min") << QRect(IntMin, IntMin, 268, 435) << QPoint(IntMin, IntMin + 146);
    // 268 - 151.5 = 116.5 -> 116.
    QTest::newRow("main with tools") << QRect(100, 100, 536, 435) << QPoint(216, 246);
    // -500 - 18 = -518 and -20 + 146 = 126: negative places are halved and offset the same way.
    QTest::newRow("negative position") << QRect(-500, -20, 268, 435) << QPoint(-518, 126);
    // (300 - 303) / 2 = -1.5 -> -2; (144 - 143) / 2 = 0.5 -> 0.
    QTest::newRow("halves to even both ways") << QRect(0, 0, 300, 144) << QPoint(-2, 0);
}

void ShellPlacementTest::messageIsCentredOverTheMainWindow() {
    QFETCH(QRect, main);
    QFETCH(QPoint, placed);
    // 303 by 143 is the message window's size, as checked in the message window test.
    QCOMPARE(placement::MessagePlacement(main, QSize(303, 143)), placed);
    QVERIFY(placement::FitsInCoordinates(placed, QSize(303, 143)));
}

void ShellPlacementTest::dragKeepsTheGrabPointUnderThePointer() {
    // Grabbed at (100, 5) of the strip; the pointer moves 50 right and 20 down.
    const QPoint window(300, 200);
    const QSize size(268, 435);
    // The new place is window + pointer - grab: (300 + 150 - 100, 200 + 25 - 5).
    const QPoint moved = placement::DragPosition(window, QPoint(150, 25), QPoint(100, 5), size);
    QCOMPARE(moved, QPoint(350, 220));
    // After the move the pointer is over the grab point again: no further movement.
    QCOMPARE(placement::DragPosition(moved, QPoint(100, 5), QPoint(100, 5), size), moved);
}

void ShellPlacementTest::dragStopsAtTheEndsOfTheCoordinates() {
    const QSize size(268, 435);
    // The move of 500 would pass the end of the range, so the window stops where its last pixel is
    // IntMax.
    const QPoint farRight =
        placement::DragPosition(QPoint(IntMax - 300, IntMax - 440), QPoint(500, 500), QPoint(0, 0), size);
    QCOMPARE(farRight, QPoint(IntMax - 267, IntMax - 434));
    // Moving 500 back from IntMin + 10, and from IntMin, stops at IntMin instead of wrapping
    // round.
    const QPoint farLeft =
        placement::DragPosition(QPoint(IntMin + 10, IntMin), QPoint(0, 0), QPoint(500, 500), size);
    QCOMPARE(farLeft, QPoint(IntMin, IntMin));
}

void ShellPlacementTest::octetTextConverts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("octet");
    // Leading zeros and a plus sign are accepted, and the value is read as decimal.
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("255") << "255" << 255;
    QTest::newRow("192") << "192" << 192;
    QTest::newRow("plus sign") << "+12" << 12;
}

void ShellPlacementTest::octetTextConverts() {
    QFETCH(QString, text);
    QFETCH(int, octet);
    QCOMPARE(int(ParseOctet(text)), octet);
}

// Text that is not a plain decimal integer gets the "invalid integer" message. A number outside 0
// to 255, even one too large for any int type, gets the "not a valid address number" message.
void ShellPlacementTest::octetTextThatIsNoAddressNumberIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << ""
                           << R"("" is an invalid integer)";
    QTest::newRow("letters") << "abc"
                             << R"("abc" is an invalid integer)";
    // A leading space is refused, not trimmed.
    QTest::newRow("space") << " 5"
                           << R"(" 5" is an invalid integer)";
    QTest::newRow("sign only") << "-"
                               << R"("-" is an invalid integer)";
    QTest::newRow("hex") << "0x1F"
                         << R"("0x1F" is an invalid integer)";
    QTest::newRow("300") << "300"
                         << R"("300" is not a valid address number)";
    QTest::newRow("256") << "256"
                         << R"("256" is not a valid address number)";
    QTest::newRow("negative") << "-1"
                              << R"("-1" is not a valid address number)";
    QTest::newRow("huge") << "99999999999999999999999"
                          << R"("99999999999999999999999" is not a valid address number)";
}

void ShellPlacementTest::octetTextThatIsNoAddressNumberIsRefused() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    try {
        // ParseOctet is expected to throw InputError; returning normally fails the row.
        ParseOctet(text);
        QFAIL("no error");
    } catch (const InputError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

// QTEST_APPLESS_MAIN creates no QApplication, since these tests only do arithmetic and parse text.
QTEST_APPLESS_MAIN(ShellPlacementTest)
#include "tst_shell_placement.moc"
