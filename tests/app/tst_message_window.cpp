// The message window: the start-up notices, placement over the main window, replacing texts, OK and
// the keys that mean OK.

#include "app/controls/KorvaApplication.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/StopQuestion.h"
#include "app/windows/Accessibility.h"
#include "support/AppTestSupport.h"
#include "support/WidgetEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace korva;
using namespace korva::test;

// Registers SettingsLoadStatus with the meta-type system so that QTest::addColumn and QFETCH can
// carry it in data rows.
Q_DECLARE_METATYPE(korva::SettingsLoadStatus)

class MessageWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls initTestCase once before the first test, so InstallAccessibility has run before
    // any QAccessible::queryAccessibleInterface call below.
    void initTestCase() { InstallAccessibility(); }
    void creationShowsTheSettingsNotice_data();
    void creationShowsTheSettingsNotice();
    void controlsSitAtTheirPlacesWithTheirLook();
    void shownCentredOverTheMainWindow();
    void secondMessageReplacesTheTextWithoutMoving();
    void okHidesAndTheNextMessageCentresAgain();
    void textFitsTheBox_data();
    void textFitsTheBox();
    void droppedItemsAreHandedOn();
    void keysMeanOk_data();
    void keysMeanOk();
    void stopQuestionAnswers_data();
    void stopQuestionAnswers();
};

// Only NotFound and Corrupted expect a notice. Verified and Unverified expect empty text, so the
// test also expects the window to stay hidden for them.
void MessageWindowTest::creationShowsTheSettingsNotice_data() {
    QTest::addColumn<SettingsLoadStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("not found") << SettingsLoadStatus::NotFound
                               << "Settings data file not found.\nResetting to defaults";
    QTest::newRow("corrupted") << SettingsLoadStatus::Corrupted
                               << "Corrupted settings data file.\nResetting to defaults";
    QTest::newRow("verified") << SettingsLoadStatus::Verified << "";
    QTest::newRow("unverified") << SettingsLoadStatus::Unverified << "";
}

// The window shows itself from its constructor whenever the status has a notice. The expected
// place is (82, 246): x = 100 + (268 - 303) / 2 = 100 - 17.5, halved to even as -18; y = 100 +
// (435 - 143) / 2 = 246.
void MessageWindowTest::creationShowsTheSettingsNotice() {
    QFETCH(SettingsLoadStatus, status);
    QFETCH(QString, text);
    QWidget main;
    main.setGeometry(100, 100, 268, 435);
    TfrmMessage window(status, &main);
    QCOMPARE(window.isVisible(), !text.isEmpty());
    QCOMPARE(window.lbl_Message->text(), text);
    // Instance() must point at the window constructed here, even when nothing is shown.
    QCOMPARE(TfrmMessage::Instance(), &window);
    // The place is checked only for shown notices.
    if (!text.isEmpty())
        QCOMPARE(window.pos(), QPoint(82, 246));
}

void MessageWindowTest::controlsSitAtTheirPlacesWithTheirLook() {
    // Verified with no parent keeps the window hidden, so only its layout is checked.
    TfrmMessage window(SettingsLoadStatus::Verified, nullptr);
    QCOMPARE(window.size(), QSize(303, 143));
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.acceptDrops());
    QCOMPARE(window.Img_Message_Window->geometry(), QRect(0, 0, 303, 143));
    QVERIFY(!window.Img_Message_Window->Picture().isNull());
    QCOMPARE(window.lbl_Message->geometry(), QRect(11, 40, 280, 64));
    QVERIFY(window.lbl_Message->wordWrap());
    QCOMPARE(window.lbl_Message->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    // QColor::rgb() always reports an opaque alpha, which is why the expected value starts with
    // FF.
    QCOMPARE(window.lbl_Message->palette().color(QPalette::WindowText).rgb(), QRgb(0xFF65E2FC));
    QCOMPARE(window.lbl_Message->font().pixelSize(), 15);
    QCOMPARE(window.Img_Button_OK->geometry(), QRect(115, 112, 73, 18));
    // Picture index 0 is the button at rest; okHidesAndTheNextMessageCentresAgain expects index 2
    // while it is pressed.
    QCOMPARE(window.Img_Button_OK->ShownPicture(), 0);
    QCOMPARE(QAccessible::queryAccessibleInterface(window.Img_Button_OK)->text(QAccessible::Name),
             QStringLiteral("OK"));
    // The label's accessible name must follow each new text, not only the text given at
    // construction.
    window.ShowMessage(QStringLiteral("Drag and drop the folder to map"));
    QCOMPARE(QAccessible::queryAccessibleInterface(window.lbl_Message)->text(QAccessible::Name),
             QStringLiteral("Drag and drop the folder to map"));
}

void MessageWindowTest::shownCentredOverTheMainWindow() {
    QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
    main.setGeometry(100, 100, 268, 435);
    TfrmMessage window(SettingsLoadStatus::Verified, &main);
    QVERIFY(!window.isVisible());
    // The free ShowMessage, not the member, is expected to reach this window, the one Instance()
    // points at.
    ShowMessage(QStringLiteral("Drag and drop the folder to map"));
    QVERIFY(window.isVisible());
    QCOMPARE(window.pos(), QPoint(82, 246));
    QCOMPARE(window.lbl_Message->text(), QStringLiteral("Drag and drop the folder to map"));
}

void MessageWindowTest::secondMessageReplacesTheTextWithoutMoving() {
    QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
    main.setGeometry(100, 100, 268, 435);
    TfrmMessage window(SettingsLoadStatus::Verified, &main);
    window.ShowMessage(QStringLiteral("first"));
    main.move(400, 300); // the main window moves while the message is up
    window.ShowMessage(QStringLiteral("Mapped folder\n/home/user/parts"));
    // The position is still the first placement over (100, 100), not one over (400, 300): a shown
    // window keeps its place and only its text changes.
    QCOMPARE(window.pos(), QPoint(82, 246));
    QCOMPARE(window.lbl_Message->text(), QStringLiteral("Mapped folder\n/home/user/parts"));
}

// Press alone does not hide the window; the release over the button does. After hiding, the next
// message is placed anew.
void MessageWindowTest::okHidesAndTheNextMessageCentresAgain() {
    QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
    main.setGeometry(100, 100, 268, 435);
    TfrmMessage window(SettingsLoadStatus::NotFound, &main);
    QVERIFY(window.isVisible());
    Enter(window.Img_Button_OK);
    Press(window.Img_Button_OK);
    QCOMPARE(window.Img_Button_OK->ShownPicture(), 2);
    Release(window.Img_Button_OK);
    QVERIFY(!window.isVisible());

    // x = 300 + (536 - 303) / 2 = 300 + 116.5, halved to even as 116; y = 50 + (435 - 143) / 2 =
    // 50 + 146.
    main.setGeometry(300, 50, 536, 435);
    ShowMessage(QStringLiteral("again"));
    QCOMPARE(window.pos(), QPoint(300 + 116, 50 + 146));
}

namespace {

// Whether the box shows all of its text: every line (wrapped at words) within its width, all of
// them within its height, as the label lays them out at its font.
bool ShowsAll(const QLabel* box) {
    // The height of 1 << 20 is so large that it never limits the layout, so the rectangle is the
    // full height the wrapped text needs at the box's width.
    const QRect needed = QFontMetrics(box->font()).boundingRect(
        QRect(0, 0, box->width(), 1 << 20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, box->text());
    // The label's own heightForWidth is checked as well, so the test fails if either measure needs
    // more room than the 64 pixels the box has.
    return needed.width() <= box->width() && needed.height() <= box->height() &&
           box->heightForWidth(box->width()) <= box->height();
}

} // namespace

// fullSize true means the font stays at 15 pixels; false means the text only fits once the font is
// made smaller.
void MessageWindowTest::textFitsTheBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fullSize"); // at the message size of 15 pixels
    // 60 bytes: the longest name the messages are made to show whole.
    const QString longName = QStringLiteral("Left_spindle_housing_roughing_pass_with_6mm_end_mill_v12.ngc");
    // The name is all ASCII, so its 60 UTF-8 bytes are also 60 characters.
    QCOMPARE(longName.toUtf8().size(), 60);
    QTest::newRow("short") << QStringLiteral("No USB Flash drive connected\nto KORVA") << true;
    QTest::newRow("incomplete, short name")
        << QStringLiteral("Unable to write file to USB\npart.nc on the machine is incomplete: 240 KB of 1000 KB")
        << true;
    // This row has no line break at all; only word wrapping at a smaller font keeps it inside the
    // box.
    QTest::newRow("long sentence")
        << QStringLiteral("A rather long message that does not fit on one line of the message box "
                          "and goes on and on until it runs out of the box at the bottom")
        << false;
    QTest::newRow("write failure, 60-byte name")
        << QStringLiteral("Unable to write file to USB\n") + longName +
               QStringLiteral(" on the machine is incomplete: 240 KB of 1000 KB")
        << false;
    QTest::newRow("canceled on the controller, 60-byte name")
        << QStringLiteral("File transfer canceled by\nuser on KORVA\n") + longName +
               QStringLiteral(" on the machine is incomplete: 1003520 bytes of 1003600 bytes")
        << false;
    QTest::newRow("stop question, 60-byte name")
        << longName + QStringLiteral(" is being sent (15 %). Stop sending?") << false;
}

// Each row checks three things. The text is kept as given. The box keeps its 280 by 64 size. The
// font may shrink to fit, but never below MessageMinPixelSize.
void MessageWindowTest::textFitsTheBox() {
    QFETCH(QString, text);
    QFETCH(bool, fullSize);
    TfrmMessage window(SettingsLoadStatus::Verified, nullptr);
    window.ShowMessage(text);
    QCOMPARE(window.lbl_Message->text(), text);
    QCOMPARE(window.lbl_Message->size(), QSize(280, 64)); // the box does not grow
    // On failure, the message gives the pixel size that was chosen.
    QVERIFY2(ShowsAll(window.lbl_Message), qPrintable(QString::number(window.lbl_Message->font().pixelSize())));
    QCOMPARE(window.lbl_Message->font().pixelSize() == 15, fullSize);
    QVERIFY(window.lbl_Message->font().pixelSize() >= MessageMinPixelSize);

    // A short message after it is at the message size again.
    window.ShowMessage(QStringLiteral("Mapped folder"));
    // The size is chosen again for every message, so a shrunken font does not carry over to the
    // next text.
    QCOMPARE(window.lbl_Message->font().pixelSize(), 15);

    // The stop question's box is the message's, and fits alike.
    TfrmStopQuestion question;
    // The same text must fit the question's label under the same 280 by 64 rule.
    question.SetText(text);
    QCOMPARE(question.lbl_Question->size(), QSize(280, 64));
    QVERIFY(ShowsAll(question.lbl_Question));
}

void MessageWindowTest::droppedItemsAreHandedOn() {
    TfrmMessage window(SettingsLoadStatus::Verified, nullptr);
    // The window is shown so that the simulated drag can enter it.
    window.show();
    QSignalSpy drops(&window, &TfrmMessage::FilesDropped);
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/user/parts"));
    // Drop is expected to report both whether the drag was accepted on entering and whether the
    // drop was accepted.
    const DropAnswer answer = Drop(&window, {folder}, QPoint(50, 50));
    QVERIFY(answer.entered);
    QVERIFY(answer.dropped);
    QCOMPARE(drops.count(), 1);
    // The first emission's first argument holds the dropped URLs as a QList<QUrl>.
    QCOMPARE(drops.first().first().value<QList<QUrl>>(), QList<QUrl>{folder});
}

// Only Return, Enter, Escape and Space hide the window; an ordinary letter leaves it up.
void MessageWindowTest::keysMeanOk_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("hides");
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
    QTest::newRow("Space on the focused OK") << int(Qt::Key_Space) << true;
    QTest::newRow("any other key") << int(Qt::Key_A) << false;
}

void MessageWindowTest::keysMeanOk() {
    QFETCH(int, key);
    QFETCH(bool, hides);
    QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
    main.setGeometry(100, 100, 268, 435);
    // The main window is made active first so that the end of the test can check that activation
    // returns to it.
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    TfrmMessage window(SettingsLoadStatus::Verified, &main);
    window.ShowMessage(QStringLiteral("Drop a folder to map"));
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The OK button holds the focus, and shows it: the accent ring around it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.Img_Button_OK));
    auto* ring = window.findChild<QWidget*>(QStringLiteral("FocusRing"));
    QVERIFY(ring && ring->isVisible());
    QVERIFY(ring->geometry().contains(window.Img_Button_OK->geometry()));
    const QImage shown = window.grab().toImage();
    // The point is the middle of the ring's top edge, scaled by devicePixelRatio because grab()
    // yields an image in device pixels. OR-ing in 0xFF000000 makes the alpha opaque, so only the
    // colour is compared, the same one the label text uses.
    QCOMPARE(shown.pixel(QPoint(ring->x() + ring->width() / 2, ring->y()) * shown.devicePixelRatio()) |
                 0xFF000000u,
             0xFF65E2FCu);

    // The key goes to whatever holds the focus, which was just shown to be the OK button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(window.isVisible(), !hides);
    if (hides) // the keys go back to the window they came from
        QTRY_VERIFY(main.isActiveWindow());
}

void MessageWindowTest::stopQuestionAnswers_data() {
    // What happens while the question waits: keys to the focused button (Tab moves the focus on),
    // a click, or the window closed by the window system.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("stop");
    // Keep sending starts with the focus. Tab moves it to Stop, and only Enter, Space or a click
    // there answers Stop.
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("Enter on Keep sending, which has the focus") << "enter" << false;
    QTest::newRow("Tab to Stop, Enter") << "tab enter" << true;
    QTest::newRow("Tab to Stop, Space") << "tab space" << true;
    QTest::newRow("Tab to Stop, Escape") << "tab escape" << false;
    QTest::newRow("click on Stop") << "click stop" << true;
    QTest::newRow("click on Keep sending") << "click keep" << false;
    QTest::newRow("closed") << "close" << false;
}

void MessageWindowTest::stopQuestionAnswers() {
    QFETCH(QString, action);
    QFETCH(bool, stop);
    QWidget over;
    over.setGeometry(100, 100, 268, 435);
    TfrmStopQuestion question;
    bool acted = false;
    // The lambda runs on the first pass of the event loop, which happens inside Ask. Having the
    // question as the timer's context drops the call if the question is destroyed first.
    QTimer::singleShot(0, &question, [&] {
        acted = true;
        QVERIFY(question.isVisible());
        QCOMPARE(question.lbl_Question->text(), QStringLiteral("part.nc is being sent (15 %). Stop sending?"));
        QCOMPARE(question.pos(), QPoint(82, 246)); // centred over the window, halves to even
        const auto key = [&](Qt::Key k) { QTest::keyClick(question.focusWidget(), k); };
        // The steps run in order, so "tab enter" moves the focus before Return is sent.
        for (const QString& step : action.split(QLatin1Char(' '))) {
            if (step == QLatin1String("escape"))
                key(Qt::Key_Escape);
            else if (step == QLatin1String("enter"))
                key(Qt::Key_Return);
            else if (step == QLatin1String("space"))
                key(Qt::Key_Space);
            else if (step == QLatin1String("tab"))
                key(Qt::Key_Tab);
            else if (step == QLatin1String("stop"))
                Click(question.Img_Button_Stop);
            else if (step == QLatin1String("keep"))
                Click(question.Img_Button_Keep_Sending);
            else if (step == QLatin1String("close"))
                question.close();
        }
    });
    const TfrmStopQuestion::Answer answer =
        question.Ask(QStringLiteral("part.nc is being sent (15 %). Stop sending?"), &over);
    QVERIFY(acted);
    QCOMPARE(answer == TfrmStopQuestion::Answer::Stop, stop);
    // After any answer, including a close by the window system, the question is hidden and no
    // longer reports itself as asking.
    QVERIFY(!question.isVisible());
    QVERIFY(!question.IsAsking());
}

// QTEST_MAIN creates the QApplication that these widget tests need.
QTEST_MAIN(MessageWindowTest)
#include "tst_message_window.moc"
