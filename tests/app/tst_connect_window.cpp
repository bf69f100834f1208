// The connect window: its controls, the address and name it stores, the own-network tick, its
// placement, the documentation link, the chrome it carries, the keyboard and the refused address.

#include "app/controls/KorvaApplication.h"
#include "app/controls/ClickableLabel.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/TitleStrip.h"
#include "app/controls/WindowChrome.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/SplashWindow.h"
#include "link/LinkStatus.h"
#include "sim/ControllerSimulator.h"
#include "support/AppTestSupport.h"
#include "support/FocusChecks.h"
#include "support/LoopbackAddresses.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace korva;
using namespace korva::test;

namespace {

// Handed to every connect window built here; the version label is expected to show exactly this
// text, line break included.
const QString VersionText = QStringLiteral("KORVA Rivo v2.12\nBuild: 7 March 2024");

// A connect window over fresh settings, with the error box and the browser replaced, and the
// program's message window; the program's accessibility factory is installed.
struct ConnectFixture {
    // Declared first so that it is built before and destroyed after the window, which reads and
    // writes through its store; the window also saves when it is destroyed.
    TempSettings settings;
    // Collects the text of each error box instead of showing it; the tests count its Texts() to
    // tell whether a failed save was reported, and how often.
    ErrorCapture errors;
    // Records each address the program asks to open, in order, so link clicks can be counted
    // without a browser.
    OpenerCapture opened;
    // A plain frameless top-level widget handed to the window as its main window; whether it
    // becomes visible shows whether a connect handed over.
    QWidget mainWindow{nullptr, Qt::Window | Qt::FramelessWindowHint};
    TfrmConnect window{settings.Store(), VersionText};
    // Parented to the main window; the refusal tests read its label and its visibility to see the
    // address message.
    TfrmMessage message{SettingsLoadStatus::Verified, &mainWindow};
    // Built after the window it watches; a count of zero means no connection was started.
    QSignalSpy connects{&window, &TfrmConnect::StartConnectionRequested};

    ConnectFixture() {
        // Installed before any test queries an accessible interface, so the link role, press
        // action and check-box state come from the program's own interfaces.
        InstallAccessibility();
        UseLayoutFont();
        mainWindow.resize(268, 435);
        window.SetMainWindow(&mainWindow);
        // Copies the fresh record into the controls; with nothing stored, each octet box shows
        // "0", as the first data table expects.
        window.FillFromSettings();
    }

    // The in-memory record, as opposed to OnDisk(), which reads what was actually saved; tests
    // compare the two to tell a change kept in memory from one written out.
    SettingsRecord& Record() { return settings.Record(); }

    // setText skips each box's validator, which is how texts such as "256", "1x" or an empty box
    // reach the octet boxes for the refusal tests.
    void SetOctets(const QStringList& texts) {
        const auto boxes = window.OctetBoxes();
        // The list must hold at least as many texts as there are boxes, four here; a shorter list
        // would index past its end.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setText(texts[qsizetype(i)]);
    }
};

// Keys as the user types them: each one goes to whichever control has the focus at that moment.
void TypeKeys(const QString& keys, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focus widget is asked again before every character, so a box that hands the focus on
    // after a third digit or a dot gets no further keys; only Latin-1 keys survive toLatin1, and
    // all typed here are digits, dots and commas.
    for (const QChar c : keys)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1(), modifiers);
}

// Reads the four octet boxes in box order, for comparison with a data row's expected texts.
QStringList OctetTexts(TfrmConnect& window) {
    QStringList texts;
    for (QLineEdit* box : window.OctetBoxes())
        texts << box->text();
    return texts;
}

} // namespace

// Each _data slot fills the table for the slot of the same name, which then runs once per row with
// a fresh fixture.
class ConnectWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlsSitAtTheirPlacesWithTheirLook_data();
    void controlsSitAtTheirPlacesWithTheirLook();
    void editBoxesHaveTheirLook();
    void octetBoxesTakeThreeDigitsAtMost();
    void refusedAddressBoxIsNamedAndFocused_data();
    void refusedAddressBoxIsNamedAndFocused();
    void hiddenEmptyBoxStillStopsTheConnect();
    void typedAddressConnectsOnEnter_data();
    void typedAddressConnectsOnEnter();
    void enterConnectsToTheTypedControllerAddress();
    void enteringAnAddressBoxSelectsItsText_data();
    void enteringAnAddressBoxSelectsItsText();
    void tabVisitsEveryControlInReadingOrderWithAVisibleFocus();
    void spaceTogglesTheTickBoxAndEnterThereConnects();
    void connectStoresTheAddressAndHandsOver();
    void connectThatCannotSaveChangesNothing();
    void ownNetworkTickTogglesTheAddressBoxesAndSaves();
    void settingsFillTheControls();
    void machineNameKeepsItsFirstThirtyBytes();
    void machineNameThatCannotBeSavedShowsTheError();
    void typingWhileSavingKeepsFailingIsReportedOnce();
    void shownWindowStaysAtAStoredPositionOnTheDesktop();
    void shownWindowOffTheDesktopIsCentredOnMonitorZero_data();
    void shownWindowOffTheDesktopIsCentredOnMonitorZero();
    void closingStoresThePositionOnlyWhileNotConnected_data();
    void closingStoresThePositionOnlyWhileNotConnected();
    void docsLinkVersionAndTitleOpenTheDocumentation();
    void docsLinkIsALinkToAssistiveTools();
    void titleGroupIsCentred();
    void chromeSitsInPlace();
    void controlsCarryTheirAccessibleNames();
};

// Each row finds a child by object name; a null rect skips the place check, a colour of 0 skips
// the colour check, a size of 0 or less skips the font check, and alignment 0 accepts any
// alignment on a label.
void ConnectWindowTest::controlsSitAtTheirPlacesWithTheirLook_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("colour");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("alignment");
    // Compared against the horizontal part of the alignment only, so a vertical flag set alongside
    // it does not matter.
    const int centred = Qt::AlignHCenter;
    QTest::newRow("background") << "ImgMain_Window" << QRect(0, 0, 268, 435) << "" << 0u << 0 << 0;
    QTest::newRow("tick") << "Img_My_KORVA_Network_Tick" << QRect(41, 171, 14, 14) << "" << 0u << 0 << 0;
    QTest::newRow("tick label") << "lbl_Connected_To_My_KORVA" << QRect(60, 171, 169, 13)
                                << "Connected to My KORVA network" << 0xFFDBC2C2u << 11 << centred;
    QTest::newRow("address frame") << "Img_IP_Addr_Boxes" << QRect(55, 194, 159, 20) << "" << 0u << 0 << 0;
    QTest::newRow("octet 0") << "Edit_IP0" << QRect(56, 196, 31, 16) << "0" << 0xFFCBB5B6u << 11 << centred;
    QTest::newRow("octet 1") << "Edit_IP1" << QRect(98, 196, 31, 16) << "0" << 0xFFCBB5B6u << 11 << centred;
    QTest::newRow("octet 2") << "Edit_IP2" << QRect(140, 196, 31, 16) << "0" << 0xFFCBB5B6u << 11 << centred;
    QTest::newRow("octet 3") << "Edit_IP3" << QRect(182, 196, 31, 16) << "0" << 0xFFCBB5B6u << 11 << centred;
    QTest::newRow("connect") << "Img_Button_Connect" << QRect(41, 224, 187, 20) << "" << 0u << 0 << 0;
    QTest::newRow("machine name") << "Edit_Machine_Name" << QRect(48, 298, 180, 16) << "" << 0xFFCBB5B6u << 11
                                  << int(Qt::AlignLeft);
    QTest::newRow("hint")
        << "lbl_Machine_Name_Hint" << QRect(0, 320, 267, 22)
        << "Give a name of your machine for your reference.\nExample: My Mill - Main Workshop" << 0xFFDBC2C2u
        << 9 << centred;
    // The size is -1 because this text's size is not fixed here; editBoxesHaveTheirLook only
    // checks a lower bound.
    QTest::newRow("version") << "lbl_VersionInfo" << QRect(154, 405, 110, 28) << VersionText << 0xFFDBC2C2u
                             << -1 << int(Qt::AlignRight);
    // No rect: the title's place depends on the width of its text and is worked out in
    // titleGroupIsCentred.
    QTest::newRow("title") << "lbl_Window_Title" << QRect() << "KORVA Rivo" << 0xFFDBC2C2u << 11 << 0;
}

// The window is always 268 by 435, and every listed control must be a direct child of it, not of
// some inner panel.
void ConnectWindowTest::controlsSitAtTheirPlacesWithTheirLook() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(uint, colour);
    QFETCH(int, pixelSize);
    QFETCH(int, alignment);
    ConnectFixture f;
    QCOMPARE(f.window.size(), QSize(268, 435));
    QWidget* control = f.window.findChild<QWidget*>(name);
    QVERIFY(control);
    // QRect() is null, so the title row, whose place is not fixed, passes this step.
    if (!place.isNull())
        QCOMPARE(control->geometry(), place);
    QCOMPARE(control->parentWidget(), static_cast<QWidget*>(&f.window));
    // For labels an alignment of 0 accepts whatever is set; otherwise the horizontal bits must
    // equal the row's value exactly.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        QVERIFY((label->alignment() & Qt::AlignHorizontal_Mask) == Qt::Alignment(alignment) ||
                alignment == 0);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(edit->text(), text);
        // Line edits get no such allowance: the machine name must be exactly left-aligned, and the
        // octets exactly centred.
        QCOMPARE(int(edit->alignment() & Qt::AlignHorizontal_Mask), alignment);
    }
    if (colour != 0) {
        // A line edit's colour is read from its Text palette role; other controls go through
        // TextColour, which reads how they draw their text.
        const QRgb shown = qobject_cast<QLineEdit*>(control) ? control->palette().color(QPalette::Text).rgb()
                                                             : TextColour(control);
        QCOMPARE(shown, QRgb(colour));
    }
    if (pixelSize > 0)
        QCOMPARE(control->font().pixelSize(), pixelSize);
    // Any image control must have a picture loaded, or it would draw nothing.
    if (auto* image = qobject_cast<ImageView*>(control))
        QVERIFY(!image->Picture().isNull());
}

void ConnectWindowTest::editBoxesHaveTheirLook() {
    ConnectFixture f;
    QList<QLineEdit*> boxes{f.window.Edit_IP0, f.window.Edit_IP1, f.window.Edit_IP2, f.window.Edit_IP3,
                            f.window.Edit_Machine_Name};
    for (QLineEdit* box : boxes) {
        QVERIFY(!box->hasFrame());
        // All five edits share one dark background and draw no frame of their own, sitting on the
        // window's pictures.
        QCOMPARE(box->palette().color(QPalette::Base).rgb(), QRgb(0xFF131E24));
    }
    // The docs link: accent colour, 11 px, sized to its text, hand cursor.
    ClickableLabel* link = f.window.Label_Docs_Link;
    QCOMPARE(link->text(), QStringLiteral("KORVA Documentation"));
    QCOMPARE(link->pos(), QPoint(62, 367));
    QCOMPARE(TextColour(link), QRgb(0xFF65E2FC));
    QCOMPARE(link->font().pixelSize(), 11);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // Together with the next check, the link's width must cover its text and exceed it by no more
    // than 4 px.
    QVERIFY(link->width() >= QFontMetrics(link->font()).horizontalAdvance(link->text()));
    QVERIFY(link->width() <= QFontMetrics(link->font()).horizontalAdvance(link->text()) + 4);
    // The version text fills its box.
    QVERIFY(f.window.lbl_VersionInfo->font().pixelSize() >= 9);
}

// Each key is sent to this box even after it fills, so the trace is: 1 kept, a refused, 2 kept,
// dot and minus refused, 3 kept, 4 dropped by the three-character limit.
void ConnectWindowTest::octetBoxesTakeThreeDigitsAtMost() {
    ConnectFixture f;
    QLineEdit* box = f.window.Edit_IP1;
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("1a2.-34"));
    QCOMPARE(box->text(), QStringLiteral("123"));
    QCOMPARE(box->maxLength(), 3);
}

// The box column counts from 0 and the message counts from 1, so box index 1 is named as "Address
// box 2".
void ConnectWindowTest::refusedAddressBoxIsNamedAndFocused_data() {
    QTest::addColumn<QStringList>("octets");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty box 2") << QStringList{"192", "", "1", "20"} << 1
                                 << "Address box 2 is empty; type a number from 0 to 255";
    QTest::newRow("256 in box 3") << QStringList{"127", "0", "256", "20"} << 2
                                  << "Address box 3 holds 256, more than 255; type a number from 0 to 255";
    QTest::newRow("not a number in box 4")
        << QStringList{"127", "0", "0", "1x"} << 3
        << "Address box 4 holds \"1x\", which is not a number; type a number from 0 to 255";
    // Box 1 is empty and box 3 holds 999, yet only box 1 is named: the message stops at the first
    // bad box.
    QTest::newRow("the first bad box is named")
        << QStringList{"", "0", "999", "1"} << 0 << "Address box 1 is empty; type a number from 0 to 255";
}

void ConnectWindowTest::refusedAddressBoxIsNamedAndFocused() {
    QFETCH(QStringList, octets);
    QFETCH(int, box);
    QFETCH(QString, message);
    ConnectFixture f;
    // A known stored address, so that after the refusal the record can be shown to still hold
    // 10.0.0.9.
    f.Record().ControllerIp = {10, 0, 0, 9};
    f.SetOctets(octets);
    QVERIFY(ShowActive(f.window));
    // Enter is pressed away from the address boxes, so the focus has to move to the refused box
    // for the later checks to pass.
    f.window.Edit_Machine_Name->setFocus();
    PressKey(Qt::Key_Return);

    // Told in the program's own message window, not in an error box.
    QVERIFY(f.errors.Texts().isEmpty());
    QVERIFY(f.message.isVisible());
    QCOMPARE(f.message.lbl_Message->text(), message);
    // Nothing stored, nothing connected.
    QCOMPARE(f.connects.count(), 0);
    QVERIFY(f.window.isVisible());
    QVERIFY(!f.mainWindow.isVisible());
    QVERIFY(!f.Record().AutoConnect.IsSet());
    QCOMPARE(f.Record().ControllerIp, (std::array<std::uint8_t, 4>{10, 0, 0, 9}));
    QVERIFY(!f.settings.OnDisk().AutoConnect.IsSet());
    // The box is where the keys go once the message is dismissed, its text ready to be replaced.
    QLineEdit* refused = f.window.OctetBoxes()[size_t(box)];
    QCOMPARE(f.window.focusWidget(), static_cast<QWidget*>(refused));
    // The whole text is selected, so the next key replaces it rather than adding to it.
    QCOMPARE(refused->selectedText(), refused->text());
    // The message must be the active window before Return is sent, or the key would reach the
    // connect window instead.
    QVERIFY(QTest::qWaitForWindowActive(&f.message));
    PressKey(Qt::Key_Return);
    QVERIFY(!f.message.isVisible());
    // Polled, since the focus comes back to the refused box only after the message has closed and
    // the connect window is active again.
    QTRY_VERIFY(refused->hasFocus());
    // Whatever the box held, empty, "256" or "1x", the single typed digit replaces it.
    TypeKeys(QStringLiteral("7"));
    QCOMPARE(refused->text(), QStringLiteral("7"));
}

void ConnectWindowTest::hiddenEmptyBoxStillStopsTheConnect() {
    ConnectFixture f;
    f.SetOctets({"192", "168", "1", ""});
    // The own-network tick hides the address boxes, but their texts are still checked when
    // connecting.
    f.window.Img_My_KORVA_Network_TickClick();
    QVERIFY(f.window.Edit_IP3->isHidden());
    QVERIFY(ShowActive(f.window));
    f.window.Img_Button_ConnectClick();
    QCOMPARE(f.message.lbl_Message->text(),
             QStringLiteral("Address box 4 is empty; type a number from 0 to 255"));
    QVERIFY(f.errors.Texts().isEmpty());
    QCOMPARE(f.connects.count(), 0);
    // The box cannot take the focus: the tick box that shows it again does.
    QCOMPARE(f.window.focusWidget(), static_cast<QWidget*>(f.window.Img_My_KORVA_Network_Tick));
}

void ConnectWindowTest::connectStoresTheAddressAndHandsOver() {
    ConnectFixture f;
    // "007" in box 2 checks that leading zeros are stored as the number 7.
    f.SetOctets({"192", "007", "1", "20"});
    f.window.show();
    // Moved after showing, so the position checked on disk is the one the window has when Connect
    // is clicked.
    f.window.move(120, 140);
    bool mainShownFirst = false;
    // Runs when the signal is emitted and records the visibility at that moment: the main window
    // must already be shown and this one hidden.
    QObject::connect(&f.window, &TfrmConnect::StartConnectionRequested, &f.window,
                     [&] { mainShownFirst = f.mainWindow.isVisible() && !f.window.isVisible(); });

    f.window.Img_Button_ConnectClick();

    QVERIFY(f.errors.Texts().isEmpty());
    QCOMPARE(f.connects.count(), 1);
    QVERIFY(mainShownFirst);
    const SettingsRecord disk = f.settings.OnDisk();
    QCOMPARE(disk.ControllerIp, (std::array<std::uint8_t, 4>{192, 7, 1, 20}));
    QVERIFY(disk.AutoConnect.IsSet());
    QCOMPARE(QPoint(disk.WindowLeft, disk.WindowTop), QPoint(120, 140));
    // The saved checksum must match one worked out again from the saved fields, so the whole
    // record was written consistently.
    QCOMPARE(disk.Checksum, SettingsChecksum(disk));
}

void ConnectWindowTest::connectThatCannotSaveChangesNothing() {
    ConnectFixture f;
    f.SetOctets({"10", "1", "2", "3"});
    f.window.show();
    // Makes saving fail from here on, so the connect's save cannot succeed.
    f.settings.BreakFolder();
    f.window.Img_Button_ConnectClick();

    QCOMPARE(f.errors.Texts().size(), 1);
    QVERIFY(!f.errors.Texts().first().isEmpty());
    QCOMPARE(f.connects.count(), 0);
    QVERIFY(f.window.isVisible());
    QVERIFY(!f.mainWindow.isVisible());
    // A later save (a name typed once the folder is back) must not store a connection that never was.
    QVERIFY(!f.Record().AutoConnect.IsSet());
    QCOMPARE(f.Record().ControllerIp, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

void ConnectWindowTest::ownNetworkTickTogglesTheAddressBoxesAndSaves() {
    ConnectFixture f;
    f.window.show();
    ImageButton* tick = f.window.Img_My_KORVA_Network_Tick;
    QList<QWidget*> addressControls{f.window.Img_IP_Addr_Boxes, f.window.Edit_IP0, f.window.Edit_IP1,
                                    f.window.Edit_IP2, f.window.Edit_IP3};
    // Picture 0 shows the unticked box and picture 1 the ticked one.
    QCOMPARE(tick->ShownPicture(), 0);

    Click(tick);
    QCOMPARE(tick->ShownPicture(), 1);
    QVERIFY(tick->IsChecked());
    // The window is shown, so isVisible reflects the hide, not just a missing parent.
    for (QWidget* w : addressControls)
        QVERIFY(!w->isVisible());
    QVERIFY(f.window.lbl_Connected_To_My_KORVA->isVisible());
    QVERIFY(f.window.Edit_Machine_Name->isVisible());
    // Each click saves at once; no connect is needed to store the own-network choice.
    QVERIFY(f.settings.OnDisk().UseOwnNetwork.IsSet());

    Click(tick);
    QCOMPARE(tick->ShownPicture(), 0);
    QVERIFY(!tick->IsChecked());
    for (QWidget* w : addressControls)
        QVERIFY(w->isVisible());
    QVERIFY(!f.settings.OnDisk().UseOwnNetwork.IsSet());
    QVERIFY(f.errors.Texts().isEmpty());
}

void ConnectWindowTest::settingsFillTheControls() {
    TempSettings settings;
    SettingsRecord& record = settings.Record();
    record.UseOwnNetwork.Set(true);
    record.ControllerIp = {192, 168, 1, 20};
    record.MachineName.Assign(QStringLiteral("My Mill"));
    // Saved before the window is built, so the window reads these values from the store rather
    // than from a shared record.
    settings.Store().SaveSettings();
    TfrmConnect window(settings.Store(), VersionText);
    window.FillFromSettings();
    window.show();
    QCOMPARE(window.Img_My_KORVA_Network_Tick->ShownPicture(), 1);
    // With the tick set, the address boxes are hidden, yet they are still filled from the stored
    // address.
    QVERIFY(!window.Img_IP_Addr_Boxes->isVisible());
    QVERIFY(!window.Edit_IP0->isVisible());
    QStringList texts;
    for (QLineEdit* box : window.OctetBoxes())
        texts << box->text();
    QCOMPARE(texts, (QStringList{"192", "168", "1", "20"}));
    QCOMPARE(window.Edit_Machine_Name->text(), QStringLiteral("My Mill"));
}

void ConnectWindowTest::machineNameKeepsItsFirstThirtyBytes() {
    ConnectFixture f;
    f.window.show();
    const QString name = QStringLiteral("Mill in the north-east workshop"); // 31 characters
    QCOMPARE(name.size(), 31);
    f.window.Edit_Machine_Name->setFocus();
    // keyClicks types each character, so the name is saved after every key, and the last save sees
    // all 31 characters.
    QTest::keyClicks(f.window.Edit_Machine_Name, name);
    QCOMPARE(f.window.Edit_Machine_Name->text(), name);
    const SettingsRecord disk = f.settings.OnDisk();
    // The name is plain ASCII, 31 bytes in UTF-8; only the first 30 are stored, dropping the final
    // "p", while the edit keeps all 31.
    QCOMPARE(disk.MachineName.Utf8(), name.toUtf8().left(30));
    QCOMPARE(int(disk.MachineName.Length), 30);
    QVERIFY(f.errors.Texts().isEmpty());
}

void ConnectWindowTest::machineNameThatCannotBeSavedShowsTheError() {
    ConnectFixture f;
    f.settings.BreakFolder();
    f.window.Edit_Machine_Name->setText(QStringLiteral("Lathe"));
    // The change handler is called directly; one failed save gives exactly one error box.
    f.window.Edit_Machine_NameChange();
    QCOMPARE(f.errors.Texts().size(), 1);
    QCOMPARE(f.Record().MachineName.Text(), QStringLiteral("Lathe")); // kept in memory
}

void ConnectWindowTest::typingWhileSavingKeepsFailingIsReportedOnce() {
    ConnectFixture f;
    f.window.show();
    f.settings.BreakFolder();
    f.window.Edit_Machine_Name->setFocus();
    // Five keys, five failed saves, but only the first is reported; the name is still kept in
    // memory.
    QTest::keyClicks(f.window.Edit_Machine_Name, QStringLiteral("Lathe"));
    QCOMPARE(f.errors.Texts().size(), 1);
    QCOMPARE(f.Record().MachineName.Text(), QStringLiteral("Lathe"));

    // Saving works again, then fails again: that failure is news and is reported.
    QVERIFY(QDir().mkpath(f.settings.Folder()));
    // These saves succeed, so no new error appears and the disk holds "Lathe 2".
    QTest::keyClicks(f.window.Edit_Machine_Name, QStringLiteral(" 2"));
    QCOMPARE(f.errors.Texts().size(), 1);
    QCOMPARE(f.settings.OnDisk().MachineName.Text(), QStringLiteral("Lathe 2"));
    f.settings.BreakFolder();
    // The "x" save fails after a success and is reported (count 2); the "y" save fails again right
    // after and is not (count stays 2).
    QTest::keyClicks(f.window.Edit_Machine_Name, QStringLiteral("x"));
    QTest::keyClicks(f.window.Edit_Machine_Name, QStringLiteral("y"));
    QCOMPARE(f.errors.Texts().size(), 2);
}

void ConnectWindowTest::shownWindowStaysAtAStoredPositionOnTheDesktop() {
    ConnectFixture f;
    f.Record().WindowLeft = 40;
    f.Record().WindowTop = 30;
    // Moved away first, so the final position can only come from the stored one being applied on
    // show.
    f.window.move(0, 0);
    f.window.show();
    QCOMPARE(f.window.pos(), QPoint(40, 30));
}

void ConnectWindowTest::shownWindowOffTheDesktopIsCentredOnMonitorZero_data() {
    QTest::addColumn<QPoint>("stored");
    // The rows are built from the whole virtual desktop, so they hold whatever monitors the test
    // runs on.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // With the window 268 wide, a left edge 100 px short of the desktop's right edge leaves most
    // of it off the desktop; the next two rows do the same downwards and to the left.
    QTest::newRow("beyond the right edge") << QPoint(desktop.right() - 100, 10);
    QTest::newRow("below the bottom") << QPoint(10, desktop.bottom() - 100);
    QTest::newRow("left of the desktop") << QPoint(desktop.left() - 5, 10);
    QTest::newRow("far away") << QPoint(-70000, 90000);
}

void ConnectWindowTest::shownWindowOffTheDesktopIsCentredOnMonitorZero() {
    QFETCH(QPoint, stored);
    ConnectFixture f;
    f.Record().WindowLeft = stored.x();
    f.Record().WindowTop = stored.y();
    f.window.show();
    const QRect monitor0 = QGuiApplication::screens().first()->geometry();
    // Worked from monitor zero's size alone with integer halves: on a 1920 by 1080 monitor the
    // window lands at (826, 322).
    QCOMPARE(f.window.pos(), QPoint((monitor0.width() - 268) / 2, (monitor0.height() - 435) / 2));
    // Hidden and shown again: placed again from the stored position.
    f.window.hide();
    f.window.move(5, 5);
    f.window.show();
    QCOMPARE(f.window.pos(), QPoint((monitor0.width() - 268) / 2, (monitor0.height() - 435) / 2));
}

void ConnectWindowTest::closingStoresThePositionOnlyWhileNotConnected_data() {
    QTest::addColumn<bool>("autoConnect");
    QTest::newRow("not connected: stored") << false;
    QTest::newRow("connected: main window's business") << true;
}

void ConnectWindowTest::closingStoresThePositionOnlyWhileNotConnected() {
    QFETCH(bool, autoConnect);
    TempSettings settings;
    settings.Record().WindowLeft = 11;
    settings.Record().WindowTop = 12;
    // AutoConnect set means the main window has taken over, so the connect window must leave the
    // stored place alone.
    settings.Record().AutoConnect.Set(autoConnect);
    settings.Store().SaveSettings();
    {
        auto* window = new TfrmConnect(settings.Store(), VersionText);
        window->show();
        window->move(77, 88);
        // Deleting the window is the closing that stores the position; the row decides whether
        // 77,88 replaces 11,12 on disk.
        delete window;
    }
    const SettingsRecord disk = settings.OnDisk();
    QCOMPARE(QPoint(disk.WindowLeft, disk.WindowTop), autoConnect ? QPoint(11, 12) : QPoint(77, 88));
}

void ConnectWindowTest::docsLinkVersionAndTitleOpenTheDocumentation() {
    ConnectFixture f;
    f.window.show();
    Click(f.window.Label_Docs_Link);
    Click(f.window.lbl_VersionInfo);
    Click(f.window.lbl_Window_Title);
    const QUrl docs(QStringLiteral("https://docs.korva.example/rivo"));
    // Each click opens the documentation once, in click order, so three clicks give three
    // identical entries.
    QCOMPARE(f.opened.Urls(), (QList<QUrl>{docs, docs, docs}));
    // The hint and the tick label are not links.
    Click(f.window.lbl_Machine_Name_Hint);
    Click(f.window.lbl_Connected_To_My_KORVA);
    QCOMPARE(f.opened.Urls().size(), 3);
}

// A screen reader finds the documentation line as a link and opens it as a click does; out of sight
// (the window hidden) it cannot be pressed.
void ConnectWindowTest::docsLinkIsALinkToAssistiveTools() {
    ConnectFixture f;
    f.window.show();
    // Waiting for the window to be exposed ensures the link counts as shown when its actions are
    // listed.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(f.window.Label_Docs_Link);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("KORVA Documentation"));
    // The linked state, not just the Link role, marks it as a link for assistive tools.
    QVERIFY(link->state().linked);
    QAccessibleActionInterface* actions = link->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.opened.Urls(), (QList<QUrl>{QUrl(QStringLiteral("https://docs.korva.example/rivo"))}));

    f.window.hide();
    // Once the window is hidden the press action is no longer offered, and calling it anyway opens
    // nothing: the count stays at 1.
    QVERIFY(!actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.opened.Urls().size(), 1);
    // The other labels stay labels.
    QCOMPARE(QAccessible::queryAccessibleInterface(f.window.lbl_Machine_Name_Hint)->role(),
             QAccessible::StaticText);
}

void ConnectWindowTest::titleGroupIsCentred() {
    ConnectFixture f;
    ClickableLabel* title = f.window.lbl_Window_Title;
    ImageView* icon = f.window.Img_Titlebar_Icon;
    // The title's width is exactly its text's advance, with no padding.
    const int titleWidth = QFontMetrics(title->font()).horizontalAdvance(QStringLiteral("KORVA Rivo"));
    QCOMPARE(title->width(), titleWidth);
    // The 15 px icon, a 3 px gap and the title form one group centred in 268 px: with a 62 px
    // title, 134 - (62 + 18) / 2 = 94 for the icon and 112 for the title.
    const int iconLeft = static_cast<int>(std::nearbyint(268 * 0.5 - (titleWidth + 15 + 3) * 0.5));
    QCOMPARE(icon->geometry(), QRect(iconLeft, 2, 15, 15));
    QCOMPARE(title->pos(), QPoint(iconLeft + 18, 3));
}

void ConnectWindowTest::chromeSitsInPlace() {
    ConnectFixture f;
    QCOMPARE(f.window.Img_Close_Window->geometry(), QRect(3, 3, 13, 13));
    QCOMPARE(f.window.Img_Minimize_Window->geometry(), QRect(42, 3, 13, 13));
    // The drag strip spans the title bar from x 35 to the right edge, 268 - 35 = 233 wide, right
    // of the close and minimise buttons.
    QCOMPARE(f.window.lbl_Form_Titlebar_Move->geometry(), QRect(35, 0, 233, 19));
    QCOMPARE(f.window.lbl_Form_Titlebar_Move->text(), QString());
    QCOMPARE(f.window.lbl_Form_Titlebar_Move->palette().color(QPalette::Window).rgb(), QRgb(0xFF184E5C));
    // Without auto-fill the strip's palette colour would not be painted, and the strip would show
    // through to the window behind it.
    QVERIFY(f.window.lbl_Form_Titlebar_Move->autoFillBackground());
    // Pictures 2 and 3 are the two buttons' normal looks; picture 0 is Connect's.
    QCOMPARE(f.window.Img_Close_Window->ShownPicture(), 2);
    QCOMPARE(f.window.Img_Minimize_Window->ShownPicture(), 3);
    QCOMPARE(f.window.Img_Button_Connect->ShownPicture(), 0);
    QVERIFY(f.window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(f.window.palette().color(QPalette::Window).rgb(), QRgb(0xFF1B2A32));

    // Releasing on the connect window's minimise button shows the normal pair again.
    Enter(f.window.Img_Minimize_Window);
    // Hovering the minimise button changes the close button's picture too: the two are drawn as a
    // pair.
    QCOMPARE(f.window.Img_Close_Window->ShownPicture(), 3);
    Press(f.window.Img_Minimize_Window);
    Release(f.window.Img_Minimize_Window);
    QCOMPARE(f.window.Img_Close_Window->ShownPicture(), 2);
    QCOMPARE(f.window.Img_Minimize_Window->ShownPicture(), 3);
}

void ConnectWindowTest::controlsCarryTheirAccessibleNames() {
    ConnectFixture f;
    auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(name(f.window.Img_Button_Connect), QStringLiteral("Connect"));
    QCOMPARE(name(f.window.Img_Close_Window), QStringLiteral("Close"));
    QCOMPARE(name(f.window.Img_Minimize_Window), QStringLiteral("Minimise"));
    QCOMPARE(name(f.window.Img_My_KORVA_Network_Tick), QStringLiteral("Connected to My KORVA network"));
    QCOMPARE(name(f.window.Label_Docs_Link), QStringLiteral("KORVA Documentation"));
    QCOMPARE(name(f.window.lbl_Window_Title), QStringLiteral("KORVA Rivo"));
    QAccessibleInterface* tick = QAccessible::queryAccessibleInterface(f.window.Img_My_KORVA_Network_Tick);
    QCOMPARE(tick->role(), QAccessible::CheckBox);
    // The interface reads the tick's state each time it is asked, so the click handler's change
    // shows up without querying again.
    QVERIFY(!tick->state().checked);
    f.window.Img_My_KORVA_Network_TickClick();
    QVERIFY(tick->state().checked);
}

void ConnectWindowTest::typedAddressConnectsOnEnter_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QStringList>("octets");
    QTest::newRow("dots between the numbers") << "127.0.0.57" << false << QStringList{"127", "0", "0", "57"};
    // A third digit moves the focus on, so twelve digits fill the four boxes three at a time,
    // keeping leading zeros in the text.
    QTest::newRow("a third digit moves on")
        << "127001002057" << false << QStringList{"127", "001", "002", "057"};
    // After 127 the focus is already in box 2, so the dot typed there does not skip box 2 as well;
    // a dot after a shorter number does move on.
    QTest::newRow("a dot after a third digit is not a second move")
        << "127.001.2.3" << false << QStringList{"127", "001", "2", "3"};
    QTest::newRow("short numbers") << "127.1.20.3" << false << QStringList{"127", "1", "20", "3"};
    // With the keypad flag, a comma from a keypad that uses a decimal comma acts like the dot.
    QTest::newRow("keypad with a decimal comma")
        << "127,0,0,57" << true << QStringList{"127", "0", "0", "57"};
}

void ConnectWindowTest::typedAddressConnectsOnEnter() {
    QFETCH(QString, keys);
    QFETCH(bool, keypad);
    QFETCH(QStringList, octets);
    ConnectFixture f;
    // Old texts in every box; each box's text is selected when it gets the focus, so the first key
    // typed there replaces it.
    f.SetOctets({"192", "168", "4", "1"});
    QVERIFY(ShowActive(f.window));
    // Shown ready to type: the first box has the focus and its text is selected.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.window.Edit_IP0));
    QCOMPARE(f.window.Edit_IP0->selectedText(), QStringLiteral("192"));

    // The keypad flag goes with every key in the row, digits included.
    TypeKeys(keys, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(OctetTexts(f.window), octets);
    PressKey(Qt::Key_Return);

    // Exactly what a click on Connect does.
    QVERIFY(f.errors.Texts().isEmpty());
    QVERIFY(!f.message.isVisible());
    QCOMPARE(f.connects.count(), 1);
    QVERIFY(!f.window.isVisible());
    QVERIFY(f.mainWindow.isVisible());
    std::array<std::uint8_t, 4> expected{};
    for (int i = 0; i < 4; ++i)
        expected[size_t(i)] = std::uint8_t(octets[i].toInt());
    const SettingsRecord disk = f.settings.OnDisk();
    QCOMPARE(disk.ControllerIp, expected);
    QVERIFY(disk.AutoConnect.IsSet());
}

void ConnectWindowTest::enterConnectsToTheTypedControllerAddress() {
    // The whole way: keys in the connect window, Enter, and the controller at that address is asked
    // who it is and answers.
    sim::SimulatorOptions options;
    // The simulator listens at the very address that is typed below, so a successful link proves
    // the typed text reached the connection.
    options.address = loopback::ConnectWindow.At(0);
    sim::ControllerSimulator simulator(options);
    QString error;
    // If the simulator cannot start, the test fails with its error text.
    QVERIFY2(simulator.Start(&error), qPrintable(error));
    MainWindowFixture windows;
    TfrmConnect& c = *windows.connectWindow;
    QVERIFY(ShowActive(c));
    const QString typed = QString::fromStdString(loopback::ConnectWindow.At(0)); // 127.0.0.187
    TypeKeys(typed);
    PressKey(Qt::Key_Return);

    QCOMPARE(windows.Record().ControllerIp, loopback::ConnectWindow.OctetsAt(0));
    // Up to 30 s for the link to reach the controller and ask it to identify itself.
    QTRY_VERIFY_WITH_TIMEOUT(simulator.RequestCount(LinkCommand::Identify) > 0, 30000);
    // The link must then settle in the polling state, showing the controller's answer was taken.
    QTRY_COMPARE_WITH_TIMEOUT(windows.main->Link().LinkStatus.LinkState.load(), int(LinkPolling), 30000);
    QVERIFY(windows.errors.Texts().isEmpty());
}

void ConnectWindowTest::enteringAnAddressBoxSelectsItsText_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Tab") << "tab" << 0 << 1;
    QTest::newRow("Shift+Tab") << "backtab" << 3 << 2;
    // The click lands near the box's right edge, where a click would place the cursor; the whole
    // text must still end up selected.
    QTest::newRow("click") << "click" << 0 << 3;
    QTest::newRow("focus set by the program") << "focus" << 0 << 2;
}

void ConnectWindowTest::enteringAnAddressBoxSelectsItsText() {
    QFETCH(QString, how);
    QFETCH(int, from);
    QFETCH(int, to);
    ConnectFixture f;
    f.SetOctets({"127", "16", "254", "9"});
    QVERIFY(ShowActive(f.window));
    const auto boxes = f.window.OctetBoxes();
    boxes[size_t(from)]->setFocus();
    QLineEdit* box = boxes[size_t(to)];
    if (how == QLatin1String("tab"))
        PressKey(Qt::Key_Tab);
    else if (how == QLatin1String("backtab"))
        PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    else if (how == QLatin1String("click"))
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 3, box->height() / 2));
    else
        box->setFocus();
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), box->text());
    // The selection means the typed digit replaces the whole old text, giving "5".
    TypeKeys(QStringLiteral("5"));
    QCOMPARE(box->text(), QStringLiteral("5"));
}

void ConnectWindowTest::tabVisitsEveryControlInReadingOrderWithAVisibleFocus() {
    ConnectFixture f;
    QVERIFY(ShowActive(f.window));
    // The address, the machine's name, the own network and Connect; then the documentation line and
    // the window's own buttons. The version text takes no focus.
    const QStringList readingOrder{"Edit_IP0",
                                   "Edit_IP1",
                                   "Edit_IP2",
                                   "Edit_IP3",
                                   "Edit_Machine_Name",
                                   "Img_My_KORVA_Network_Tick",
                                   "Img_Button_Connect",
                                   "Label_Docs_Link",
                                   "lbl_Window_Title",
                                   "Img_Minimize_Window",
                                   "Img_Close_Window"};
    // Where the window starts: the first address box.
    QCOMPARE(QApplication::focusWidget(), f.window.Edit_IP0);
    // The list starts with the focus as shown, so it ends up holding one more name than the number
    // of Tab presses.
    QStringList visited{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    // Eleven Tab presses for eleven controls: the last one must wrap round to the first address
    // box.
    for (int i = 0; i < readingOrder.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        VerifyFocusRingAround(f.window, focused);
        // A failing check inside the helper returns only from the helper, so the test has to stop
        // here itself.
        if (QTest::currentTestFailed())
            return;
        PressKey(Qt::Key_Tab);
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    QCOMPARE(visited, readingOrder + QStringList{readingOrder.first()}); // and round again
    QVERIFY(f.errors.Texts().isEmpty());
    QCOMPARE(f.connects.count(), 0);
}

void ConnectWindowTest::spaceTogglesTheTickBoxAndEnterThereConnects() {
    ConnectFixture f;
    QVERIFY(ShowActive(f.window));
    ImageButton* tick = f.window.Img_My_KORVA_Network_Tick;
    tick->setFocus(Qt::TabFocusReason);
    // Space toggles the tick and saves the choice at once, just as a click does.
    PressKey(Qt::Key_Space);
    QCOMPARE(tick->ShownPicture(), 1);
    QVERIFY(f.settings.OnDisk().UseOwnNetwork.IsSet());
    QVERIFY(!f.window.Edit_IP0->isVisible());
    PressKey(Qt::Key_Space);
    QCOMPARE(tick->ShownPicture(), 0);
    QVERIFY(!f.settings.OnDisk().UseOwnNetwork.IsSet());
    QVERIFY(f.window.Edit_IP0->isVisible());
    QCOMPARE(f.connects.count(), 0);

    // Enter on the tick box connects, as everywhere but on another button.
    PressKey(Qt::Key_Return);
    QCOMPARE(tick->ShownPicture(), 0);
    QCOMPARE(f.connects.count(), 1);
    QVERIFY(f.settings.OnDisk().AutoConnect.IsSet());
}

// Creates the application and runs every private slot in declaration order, each data-driven slot
// once per row.
QTEST_MAIN(ConnectWindowTest)
#include "tst_connect_window.moc"
