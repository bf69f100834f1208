// The shared window chrome: image buttons, optimal-fill labels, the title strip and the close and
// minimise pair.

#include "app/controls/KorvaApplication.h"
#include "app/controls/ClickableLabel.h"
#include "app/controls/ImageButton.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/TitleStrip.h"
#include "app/controls/WindowChrome.h"
#include "app/windows/Accessibility.h"
#include "support/WidgetEvents.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

using namespace korva;
using namespace korva::test;

Q_DECLARE_METATYPE(korva::ButtonPictures)

namespace {

// Makes count plain pictures the size of a tool button, each filled with its own hue (index times
// 40 degrees). Picture i therefore differs from every other picture in the six or fewer the tests
// ask for, so comparing the drawn image with the list tells which index is shown.
QList<QPixmap> NumberedPictures(int count) {
    QList<QPixmap> pictures;
    for (int i = 0; i < count; ++i) {
        QPixmap picture(374, 40);
        picture.fill(QColor::fromHsv(i * 40, 200, 200));
        pictures.append(picture);
    }
    return pictures;
}

// Lays the text out left-aligned in a practically unbounded rectangle and measures it. No wrap
// flag is given, so lines break only at the text's own line breaks. Returns whether the result
// fits the box in both width and height.
bool Fits(const QFont& base, int pixelSize, const QString& text, QSize box) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    const QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, text);
    return r.width() <= box.width() && r.height() <= box.height();
}

} // namespace

class ChromeWidgetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InstallAccessibility(); }
    void buttonShowsThePictureOfEachPointerEvent_data();
    void buttonShowsThePictureOfEachPointerEvent();
    void buttonClicksOnlyOnALeftReleaseInside();
    void pictureOutsideTheListLeavesThePicture();
    void buttonsAndTickBoxDescribeThemselvesToAssistiveTools();
    void optimalFillChoosesTheLargestSizeThatFits_data();
    void optimalFillChoosesTheLargestSizeThatFits();
    void optimalFillRefitsOnNewTextAndSize();
    void clickableLabelClicksAndUnclickableLetsPressesThrough();
    void chromePairLightsUpTogether_data();
    void chromePairLightsUpTogether();
    void titleTextAndIconDoNotStartADragButTheFreeStripDoes();
    void dragMovesTheWindowByThePointerDistance();
};

// Each row gives a picture table, a string of pointer events and the index expected after each
// event. The disconnect row traces how the fields act: enter shows 1, press is NoChange and keeps
// 1, release is NoChange and keeps 1, leave shows 0. The tools row shows 4, 5, 5, 3 because its
// release field is NoChange after press shows 5.
void ChromeWidgetsTest::buttonShowsThePictureOfEachPointerEvent_data() {
    QTest::addColumn<ButtonPictures>("table");
    QTest::addColumn<QString>("events"); // e enter, l leave, p press, r release
    QTest::addColumn<QList<int>>("shown");
    const ButtonPictures ordinary = ButtonPictures::Ordinary();
    const ButtonPictures disconnect{1, 0, ButtonPictures::NoChange, ButtonPictures::NoChange};
    const ButtonPictures toolsOpen{4, 3, 5, ButtonPictures::NoChange};
    QTest::newRow("ordinary hover, press, release, leave") << ordinary << "eprl" << QList<int>{1, 2, 1, 0};
    QTest::newRow("disconnect has no pressed picture") << disconnect << "eprl" << QList<int>{1, 1, 1, 0};
    QTest::newRow("tools while open") << toolsOpen << "eprl" << QList<int>{4, 5, 5, 3};
}

// Starts from picture 0. After every event it checks both the reported index and the pixels drawn,
// so a button that reports one index but paints another fails.
void ChromeWidgetsTest::buttonShowsThePictureOfEachPointerEvent() {
    QFETCH(ButtonPictures, table);
    QFETCH(QString, events);
    QFETCH(QList<int>, shown);
    ImageButton button(QStringLiteral("Tools"));
    button.resize(187, 20);
    button.SetImageList(NumberedPictures(6));
    button.SetPictureTable(table);
    button.ShowPicture(0);
    for (int i = 0; i < events.size(); ++i) {
        switch (events[i].toLatin1()) {
        case 'e':
            Enter(&button);
            break;
        case 'l':
            Leave(&button);
            break;
        case 'p':
            Press(&button);
            break;
        case 'r':
            Release(&button);
            break;
        }
        QCOMPARE(button.ShownPicture(), shown[i]);
        QCOMPARE(button.Picture().toImage(), button.ImageList()[shown[i]].toImage());
    }
}

// A click needs a left press followed by a left release inside the button. A press with another
// button, a release outside, or a release with no press before it changes only the picture.
void ChromeWidgetsTest::buttonClicksOnlyOnALeftReleaseInside() {
    ImageButton button(QStringLiteral("OK"));
    button.resize(73, 18);
    button.SetImageList(NumberedPictures(3));
    button.SetPictureTable(ButtonPictures::Ordinary());
    QSignalSpy clicks(&button, &ImageButton::Clicked);

    Click(&button, {10, 10});
    QCOMPARE(clicks.count(), 1);

    Press(&button, {10, 10});
    Release(&button, {200, 10}); // dragged off before releasing
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(button.ShownPicture(), 1); // the release picture is drawn anyway

    Press(&button, {10, 10}, Qt::RightButton);
    QCOMPARE(button.ShownPicture(), 2); // any button shows the pressed look
    Release(&button, {10, 10}, Qt::RightButton);
    QCOMPARE(clicks.count(), 1);

    Release(&button, {10, 10}); // a release without a press
    QCOMPARE(clicks.count(), 1);
}

// Asks for index 3 and then -1 on a three-picture list. Both are ignored, so index 2 stays
// reported and painted.
void ChromeWidgetsTest::pictureOutsideTheListLeavesThePicture() {
    ImageButton button(QStringLiteral("Connect"));
    button.SetImageList(NumberedPictures(3));
    button.ShowPicture(2);
    button.ShowPicture(3);
    button.ShowPicture(-1);
    QCOMPARE(button.ShownPicture(), 2);
    QCOMPARE(button.Picture().toImage(), button.ImageList()[2].toImage());
}

// The accessible name is the caption and the role follows checkability: Button normally, CheckBox
// once SetCheckable(true) is set. The checked state follows SetChecked.
void ChromeWidgetsTest::buttonsAndTickBoxDescribeThemselvesToAssistiveTools() {
    ImageButton button(QStringLiteral("Send File"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Send File"));
    QCOMPARE(face->role(), QAccessible::Button);
    QSignalSpy clicks(&button, &ImageButton::Clicked);
    // Shown before the press action is asked for, because a hidden button offers no action, as
    // checked further down.
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(face->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), 1);
    // A button out of sight cannot be pressed: it offers no action and ignores one asked for.
    button.hide();
    QVERIFY(face->state().invisible);
    QVERIFY(face->actionInterface()->actionNames().isEmpty());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.count(), 1);

    ImageButton tick(QStringLiteral("Connected to My KORVA network"));
    tick.SetCheckable(true);
    QAccessibleInterface* tickFace = QAccessible::queryAccessibleInterface(&tick);
    QCOMPARE(tickFace->role(), QAccessible::CheckBox);
    QCOMPARE(tickFace->text(QAccessible::Name), QStringLiteral("Connected to My KORVA network"));
    QVERIFY(!tickFace->state().checked);
    tick.SetChecked(true);
    QVERIFY(tickFace->state().checked);
}

// The two version rows put the same two-line text into the boxes the splash and connect windows
// use. The one-line rows each hit a different limit, width or height, and the last row stacks
// three lines.
void ChromeWidgetsTest::optimalFillChoosesTheLargestSizeThatFits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("box");
    QTest::newRow("splash version") << "KORVA Rivo v2.12\nBuild: 7 March 2024" << QSize(122, 30);
    QTest::newRow("connect version") << "KORVA Rivo v2.12\nBuild: 7 March 2024" << QSize(110, 28);
    QTest::newRow("one line, width bound") << "A long single line of text for a small box" << QSize(120, 40);
    QTest::newRow("one line, height bound") << "Hi" << QSize(200, 20);
    QTest::newRow("three lines") << "one\ntwo\nthree" << QSize(200, 45);
}

// The label chooses its pixel size from resize and setText. The test requires that size to fit. It
// also requires the next size up either to fail Fits or to exceed the box height, so a larger size
// that the metrics alone would squeeze in still counts as too big.
void ChromeWidgetsTest::optimalFillChoosesTheLargestSizeThatFits() {
    QFETCH(QString, text);
    QFETCH(QSize, box);
    OptimalFillLabel label;
    label.resize(box);
    label.setText(text);
    const int size = label.font().pixelSize();
    QVERIFY2(size >= 1, qPrintable(QString::number(size)));
    QVERIFY(Fits(label.font(), size, text, box));
    QVERIFY(!Fits(label.font(), size + 1, text, box) || size + 1 > box.height());
}

// Refitting happens both when the text changes and when the size changes. A second line must lower
// the size, and doubling the box from 122 by 30 to 244 by 60 must raise it again.
void ChromeWidgetsTest::optimalFillRefitsOnNewTextAndSize() {
    OptimalFillLabel label;
    label.resize(122, 30);
    label.setText(QStringLiteral("One line"));
    const int oneLine = label.font().pixelSize();
    label.setText(QStringLiteral("One line\nand a second"));
    const int twoLines = label.font().pixelSize();
    QVERIFY2(twoLines < oneLine, qPrintable(QStringLiteral("%1 %2").arg(oneLine).arg(twoLines)));
    // Shown first, so that the later resize is delivered as an event at once instead of being held
    // until the label is shown.
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    label.resize(244, 60);
    QVERIFY(label.font().pixelSize() > twoLines);
}

// The accessible name tracks setText, and a click on a clickable label emits Clicked. After
// SetClickable(false), a press is left unaccepted so it reaches the parent window, and the release
// that follows emits nothing.
void ChromeWidgetsTest::clickableLabelClicksAndUnclickableLetsPressesThrough() {
    QWidget window;
    ClickableLabel label(&window);
    label.setText(QStringLiteral("KORVA Documentation"));
    label.resize(120, 14);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&label);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("KORVA Documentation"));
    label.setText(QStringLiteral("Machine Stopped"));
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Machine Stopped"));

    QSignalSpy clicks(&label, &ClickableLabel::Clicked);
    Click(&label);
    QCOMPARE(clicks.count(), 1);

    label.SetClickable(false);
    // Built by hand rather than with the Press helper, so the event's accepted flag can be read
    // after it is sent.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label.mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    QVERIFY(!press.isAccepted());
    Release(&label);
    QCOMPARE(clicks.count(), 1);
}

// afterRelease holds the close and minimise indices after minimise is released. Under the connect
// window's rule the normal pair 2, 3 comes back at once. Under the main window's rule the hover
// pair 3, 4 stays until the pointer leaves.
void ChromeWidgetsTest::chromePairLightsUpTogether_data() {
    QTest::addColumn<bool>("connectWindowRule");
    QTest::addColumn<QList<int>>("afterRelease"); // close, minimise
    QTest::newRow("connect window: release shows the normal pair") << true << QList<int>{2, 3};
    QTest::newRow("main window: release keeps the hover pair") << false << QList<int>{3, 4};
}

// Close and minimise act as one control for pictures: entering either lights both from 2, 3 to 3,
// 4, and only leaving both restores 2, 3. The clicks go out through the chrome's own CloseClicked
// and MinimiseClicked signals, not the buttons' signals.
void ChromeWidgetsTest::chromePairLightsUpTogether() {
    QFETCH(bool, connectWindowRule);
    QFETCH(QList<int>, afterRelease);
    QWidget window;
    window.resize(268, 435);
    WindowChrome chrome(&window, connectWindowRule ? WindowChrome::MinimiseRelease::ReleaseShowsNormalPair
                                                   : WindowChrome::MinimiseRelease::ReleaseKeepsPictures);
    ImageButton* close = chrome.Img_Close_Window;
    ImageButton* minimise = chrome.Img_Minimize_Window;
    auto pair = [&] { return QList<int>{close->ShownPicture(), minimise->ShownPicture()}; };

    QCOMPARE(pair(), (QList<int>{2, 3}));
    Enter(close);
    QCOMPARE(pair(), (QList<int>{3, 4}));
    // Straight from close onto minimise: both stay lit.
    Leave(close);
    Enter(minimise);
    QCOMPARE(pair(), (QList<int>{3, 4}));
    Press(minimise);
    QCOMPARE(pair(), (QList<int>{3, 4}));
    QSignalSpy minimiseClicks(&chrome, &WindowChrome::MinimiseClicked);
    Release(minimise);
    QCOMPARE(pair(), afterRelease);
    QCOMPARE(minimiseClicks.count(), 1);
    Leave(minimise);
    QCOMPARE(pair(), (QList<int>{2, 3}));

    QSignalSpy closeClicks(&chrome, &WindowChrome::CloseClicked);
    Click(close);
    QCOMPARE(closeClicks.count(), 1);
    QCOMPARE(close->Caption(), QStringLiteral("Close"));
    QCOMPARE(minimise->Caption(), QStringLiteral("Minimise"));
}

// The title is centred on a strip 536 wide. For the title text, the icon and the minimise button,
// childAt must find that widget at its centre, so a press lands on it and the strip does not start
// dragging. At 520, 10 only the strip is found, and any mouse button starts a drag there until its
// release.
void ChromeWidgetsTest::titleTextAndIconDoNotStartADragButTheFreeStripDoes() {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(536, 435);
    WindowChrome chrome(&window, WindowChrome::MinimiseRelease::ReleaseKeepsPictures);
    chrome.SetStripWidth(536);
    chrome.CentreTitle();
    TitleStrip* strip = chrome.lbl_Form_Titlebar_Move;

    const QWidget* widgets[] = {chrome.lbl_Window_Title, chrome.Img_Titlebar_Icon,
                                chrome.Img_Minimize_Window};
    for (const QWidget* covering : widgets) {
        const QPoint point = covering->geometry().center();
        QWidget* hit = window.childAt(point);
        QCOMPARE(hit, covering);
        // Points are in window coordinates, mapped into the hit widget's own before each press and
        // release.
        Press(hit, hit->mapFrom(&window, point));
        QVERIFY(!strip->IsDragging());
        Release(hit, hit->mapFrom(&window, point));
    }
    const QPoint free(520, 10);
    QWidget* hit = window.childAt(free);
    QCOMPARE(hit, static_cast<QWidget*>(strip));
    Press(hit, hit->mapFrom(&window, free), Qt::RightButton); // any button
    QVERIFY(strip->IsDragging());
    Release(hit, hit->mapFrom(&window, free), Qt::RightButton);
    QVERIFY(!strip->IsDragging());
}

// The window is placed at 300, 200 and shown so that mapToGlobal gives real screen positions. The
// press grabs strip point 200, 5, and the moves go to offsets 30, 5 and then 50, 20. The window
// must end at start plus 50, 20. This shows it follows the total distance from the grab rather
// than adding the steps, which would give 80, 25.
void ChromeWidgetsTest::dragMovesTheWindowByThePointerDistance() {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(268, 435);
    WindowChrome chrome(&window, WindowChrome::MinimiseRelease::ReleaseShowsNormalPair);
    window.move(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TitleStrip* strip = chrome.lbl_Form_Titlebar_Move;
    const QPoint start = window.pos();

    // The pointer in screen coordinates; each event carries its position within the strip as it
    // lies at that moment.
    const QPointF grabGlobal = strip->mapToGlobal(QPointF(200, 5));
    // The release carries no held buttons, as a real release does, while the press and moves carry
    // the left button.
    auto sendAt = [&](QEvent::Type type, QPointF global) {
        const QPointF local = global - QPointF(strip->mapToGlobal(QPoint(0, 0)));
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    };
    sendAt(QEvent::MouseButtonPress, grabGlobal);
    sendAt(QEvent::MouseMove, grabGlobal + QPointF(30, 5));
    sendAt(QEvent::MouseMove, grabGlobal + QPointF(50, 20));
    QCOMPARE(window.pos(), start + QPoint(50, 20));
    // The grab point is under the pointer again: a repeated event at the same place does not move.
    sendAt(QEvent::MouseMove, grabGlobal + QPointF(50, 20));
    QCOMPARE(window.pos(), start + QPoint(50, 20));
    // After the drag, the grabbed strip point maps to the pointer's final position.
    QCOMPARE(strip->mapToGlobal(QPointF(200, 5)), grabGlobal + QPointF(50, 20));
    sendAt(QEvent::MouseButtonRelease, grabGlobal + QPointF(50, 20));
    // A move after the release leaves the window where it is, because the drag ends with the
    // release.
    sendAt(QEvent::MouseMove, grabGlobal + QPointF(90, 90));
    QCOMPARE(window.pos(), start + QPoint(50, 20));
}

// Creates the application object the widgets need and runs the private slots in the order they are
// declared, each data-driven test once per row.
QTEST_MAIN(ChromeWidgetsTest)
#include "tst_chrome_widgets.moc"
