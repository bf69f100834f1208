// The main window without a controller: its controls, the creation step, the connecting view, the
// progress ring, the tools panel layout and list, window states, Disconnect and the destruction step.

#include "app/controls/ClickableLabel.h"
#include "app/controls/FocusRing.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/StatusLineLabel.h"
#include "app/controls/StopQuestion.h"
#include "app/controls/TitleStrip.h"
#include "app/controls/WindowChrome.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "record/ui/HistoryWindow.h"
#include "status/StatusTexts.h"
#include "status/ui/StatusPanelView.h"
#include "support/FocusChecks.h"
#include "support/LoopbackAddresses.h"
#include "support/MainWindowFixture.h"
#include "support/WidgetEvents.h"
#include "tools/ui/ToolsPanel.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <limits>

using namespace korva;
using namespace korva::test;

namespace {

// Where the title icon goes in a window of this width (group of icon, 3-point gap and title text
// centred, halves to even).
int CentredIconLeft(const TfrmMain& window) {
    // The title's advance is measured in the title label's own font, so the centring follows
    // whatever font that label carries rather than a fixed width.
    const int titleWidth =
        QFontMetrics(window.Chrome().lbl_Window_Title->font()).horizontalAdvance(QStringLiteral("KORVA Rivo"));
    // The icon (15), the 3-pixel gap and the title are centred as one group. Example: a 268-wide
    // window and a title 71 pixels wide give 134 - (71 + 18) * 0.5 = 89.5, which nearbyint rounds
    // under the default rounding mode to 90, the even neighbour.
    return int(std::nearbyint(window.width() * 0.5 - (titleWidth + 15 + 3) * 0.5));
}

// Checks the chrome in whatever width the window has now, so the same call serves the 268 narrow
// and the 536 wide layout.
void VerifyTitleCentred(const TfrmMain& window) {
    // The icon sits 2 from the top and the title 18 to its right (15 icon plus 3 gap) and 1 lower,
    // at y 3.
    QCOMPARE(window.Chrome().Img_Titlebar_Icon->geometry(), QRect(CentredIconLeft(window), 2, 15, 15));
    QCOMPARE(window.Chrome().lbl_Window_Title->pos(), QPoint(CentredIconLeft(window) + 18, 3));
    // The move strip starts at x 35, clear of the close and minimise buttons, and is as wide as
    // the window, so it runs 35 past the right edge in either width.
    QCOMPARE(window.Chrome().lbl_Form_Titlebar_Move->geometry(), QRect(35, 0, window.width(), 19));
}

// Reads the Name text of the widget's accessibility interface, the string a screen reader speaks
// for it.
QString AccessibleName(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// The part of a label that its text draws on (empty: none): the pixels that differ from the label
// drawn without text.
QRect InkRect(QLabel* label) {
    // A fitted label is given its texts through its own setText.
    auto* fitted = qobject_cast<OptimalFillLabel*>(label);
    // For a fitted label FullText is the whole text even when the shown text is shortened, so
    // restoring it below refits the whole text and leaves the label as it was.
    const QString text = fitted ? fitted->FullText() : label->text();
    // QLabel::setText is not virtual: called through a QLabel pointer it would skip the fitted
    // label's own setText and its refitting, so the call is routed by the label's real type.
    const auto setText = [&](const QString& t) {
        if (fitted)
            fitted->setText(t);
        else
            label->setText(t);
    };
    // First the label as drawn, then the same label with no text; both grabs have the label's
    // unchanged size, so their pixels line up one to one.
    const QImage drawn = label->grab().toImage();
    setText(QString());
    const QImage empty = label->grab().toImage();
    // Put back before the comparison so the caller's label keeps its text whatever the result.
    setText(text);
    // A null QRect united with a 1x1 rect becomes that rect, so ink grows to the bounding box of
    // every changed pixel; if no pixel differs it stays null and isEmpty() is true for the caller.
    QRect ink;
    // Every pixel of the label is compared, so the cost grows with the label's area; the labels
    // checked here are small.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) != empty.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    // In the label's own pixel coordinates: add the label's y to get a row of its parent.
    return ink;
}

// Where monitor 0 centres a window of this size (its own left and top not added).
QPoint CentredOnMonitorZero(QSize size) {
    // Monitor zero is the first entry of Qt's screen list. Example: on a 1920x1080 screen a
    // 268x435 window gives (1652 / 2, 645 / 2) = (826, 322), the integer division dropping the
    // half.
    const QRect m = QGuiApplication::screens().first()->geometry();
    return QPoint((m.width() - size.width()) / 2, (m.height() - size.height()) / 2);
}

// The whole desktop's right edge (last column).
int DesktopRight() {
    // right() of a QRect is its last column, x + width - 1: two 1920-wide screens side by side
    // give 3839, so DesktopRight() + 1 - 268 puts a narrow window's last column on the desktop's
    // last.
    return QGuiApplication::primaryScreen()->virtualGeometry().right();
}

} // namespace

// Each private slot is one test; a slot with a _data partner runs once per row that the partner
// adds, with QFETCH reading that row's columns.
class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void labelsHaveTheirLook_data();
    void labelsHaveTheirLook();
    void pointerReachesEveryControlThroughThePanels_data();
    void pointerReachesEveryControlThroughThePanels();
    void hiddenControlsLetThePointerThrough();
    void creationStepFillsTheWindowAndTheConnectWindow();
    void emptyMachineNameStaysEmptyAtCreation();
    void labelsAndButtonsAreNamedForAssistiveTools();
    void windowsHaveNamesOfTheirOwn();
    void connectingViewShowsTheAddressAndBlinks();
    void statusLineTextIsNeverCut_data();
    void statusLineTextIsNeverCut();
    void statusLineKeepsClearOfTheDropPicture_data();
    void statusLineKeepsClearOfTheDropPicture();
    void longMachineNameShrinksToFitItsBox_data();
    void longMachineNameShrinksToFitItsBox();
    void namesStayLegibleAndShortenInTheMiddle_data();
    void namesStayLegibleAndShortenInTheMiddle();
    void tabVisitsTheButtonsAndTheFolderBoxInReadingOrder_data();
    void tabVisitsTheButtonsAndTheFolderBoxInReadingOrder();
    void enterOrSpacePressesTheFocusedButtonOnce_data();
    void enterOrSpacePressesTheFocusedButtonOnce();
    void ownNetworkIsAimedAtTheControllersAccessPoint();
    void progressRingShowsPictureAndPercentage_data();
    void progressRingShowsPictureAndPercentage();
    void toolsButtonTogglesThePanelAndSaves();
    void toolsPanelOpenAtCreationGivesTheWideWindow();
    void toolsButtonThatCannotSaveChangesNothing();
    void secondPressOfADoubleClickMakesNoClick_data();
    void secondPressOfADoubleClickMakesNoClick();
    void dropsAreRefusedWhenSwitchedOffOrWhileSending();
    void windowOffEveryScreenIsCentredOnMonitorZero_data();
    void windowOffEveryScreenIsCentredOnMonitorZero();
    void connectedViewWideningKeepsTheWindowOnTheDesktop_data();
    void connectedViewWideningKeepsTheWindowOnTheDesktop();
    void windowSystemCannotMaximiseOrMinimise();
    void minimiseButtonMinimises();
    void disconnectStopsTheLinkAndReturnsToTheConnectWindow();
    void disconnectThatCannotSaveStillReturnsToTheConnectWindow();
    void destructionStoresThePositionOnlyWhileConnected_data();
    void destructionStoresThePositionOnlyWhileConnected();
};

// Each row is a control's object name and its geometry in its parent's coordinates; controls of
// the tools panel lie at x above 268, in the wide part of the window.
void MainWindowTest::controlsSitAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    // lbl_Form_Titlebar_Move is listed at 268 wide because the fixture's window is created narrow;
    // the strip follows the window's width.
    const QList<QPair<const char*, QRect>> places = {
        {"ImgMain_Window_Normal", {0, 0, 268, 435}},
        {"ImgMain_Window_With_Tools", {0, 0, 536, 435}},
        {"Img_Close_Window", {3, 3, 13, 13}},
        {"Img_Minimize_Window", {42, 3, 13, 13}},
        {"lbl_Form_Titlebar_Move", {35, 0, 268, 19}},
        {"Img_Settings_ICON", {6, 24, 18, 24}},
        {"lbl_Machine_Name", {26, 25, 205, 34}},
        {"Img_Button_Disconnect", {41, 72, 187, 20}},
        {"Img_ProgressBar", {63, 100, 142, 142}},
        {"lbl_Progress_Bar_Percentage", {96, 120, 75, 40}},
        {"lbl_Machine_Status", {70, 159, 128, 41}},
        {"Img_Drop_NC_File", {115, 193, 39, 40}},
        {"lbl_NC_File_Sent_Time", {17, 268, 234, 16}},
        {"Img_Editbox_KORVA_Folder_Name", {40, 283, 187, 20}},
        {"Edit_KORVA_Folder", {44, 285, 155, 16}},
        {"Img_Send_File_Connect", {41, 309, 187, 20}},
        {"Img_Button_Tools", {41, 337, 187, 20}},
        {"lbl_Jobs", {41, 362, 105, 20}},
        {"Img_Button_Parts_Reset", {155, 364, 73, 18}},
        {"lbl_KORVA_Info", {30, 392, 209, 49}},
        {"Img_QR_Code_ICON", {6, 405, 25, 25}},
        {"lbl_Tools_Sliderbar_Back", {512, 32, 16, 314}},
        {"Img_Tools_Scrollbar", {516, 34, 8, 30}},
        {"Img_Get_Tools_Data", {277, 360, 226, 27}},
        {"Img_Generate_Text_File", {277, 398, 226, 27}},
    };
    // Each row is named by the control's object name, so a failure names the control.
    for (const auto& [name, place] : places)
        QTest::newRow(name) << QString::fromLatin1(name) << place;
    // The number and name rows are listed separately because they differ: row 9's name starts at
    // 290 while its number starts at 288.
    const int numberTops[] = {59, 87, 116, 145, 174, 203, 232, 260, 288, 319};
    const int nameTops[] = {59, 87, 116, 145, 174, 203, 232, 260, 290, 319};
    for (int row = 1; row <= 10; ++row) {
        const QString number = QStringLiteral("lbl_Tool_No_Row_%1").arg(row);
        const QString name = QStringLiteral("lbl_Tool_Name_Row_%1").arg(row);
        QTest::newRow(qPrintable(number)) << number << QRect(301, numberTops[row - 1], 43, 29);
        // Tool name row 1 is one pixel narrower (141) than the other nine (142).
        QTest::newRow(qPrintable(name)) << name << QRect(352, nameTops[row - 1], row == 1 ? 141 : 142, 26);
    }
}

void MainWindowTest::controlsSitAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    // A fresh fixture for each row, so no earlier row's changes move a control.
    MainWindowFixture f;
    // findChildren searches all descendants, so controls inside layers and panels are found;
    // exactly one match also proves the name is not used twice.
    const QList<QWidget*> found = f.main->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->geometry(), place);
}

// Colours are compared as ARGB with full alpha; the alignment column holds only the horizontal
// flag, as an int so QTest can carry it.
void MainWindowTest::labelsHaveTheirLook_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("horizontal");
    QTest::newRow("machine name") << "lbl_Machine_Name" << QRgb(0xFFFFFFFF) << 30 << int(Qt::AlignHCenter);
    QTest::newRow("percentage") << "lbl_Progress_Bar_Percentage" << QRgb(0xFF65E2FC) << 29
                                << int(Qt::AlignHCenter);
    QTest::newRow("jobs") << "lbl_Jobs" << QRgb(0xFFDBC2C2) << 17 << int(Qt::AlignLeft);
    QTest::newRow("job time") << "lbl_NC_File_Sent_Time" << QRgb(0xFFDBC2C2) << 11 << int(Qt::AlignHCenter);
    QTest::newRow("tool number") << "lbl_Tool_No_Row_3" << QRgb(0xFF65E2FC) << 11 << int(Qt::AlignHCenter);
    QTest::newRow("tool name") << "lbl_Tool_Name_Row_9" << QRgb(0xFFDBC2C2) << 11 << int(Qt::AlignHCenter);
    QTest::newRow("title") << "lbl_Window_Title" << QRgb(0xFFDBC2C2) << 11 << int(Qt::AlignLeft);
}

void MainWindowTest::labelsHaveTheirLook() {
    QFETCH(QString, name);
    QFETCH(QRgb, colour);
    QFETCH(int, pixelSize);
    QFETCH(int, horizontal);
    MainWindowFixture f;
    // findChild searches every level below the window; the QVERIFY ends the row if the name is not
    // found, before it is used.
    auto* label = f.main->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(TextColour(label), colour);
    QCOMPARE(label->font().pixelSize(), pixelSize);
    // The mask drops the vertical flags, so only left, centre or right is compared.
    QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), horizontal);
    // A label that filled its background would paint over the window's pictures behind it.
    QVERIFY(!label->autoFillBackground());
}

// Every control that takes clicks, including the tools panel's, which is why the test opens the
// panel.
void MainWindowTest::pointerReachesEveryControlThroughThePanels_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Img_Close_Window", "Img_Minimize_Window", "Img_Settings_ICON", "Img_Button_Disconnect",
                             "Edit_KORVA_Folder", "Img_Send_File_Connect", "Img_Button_Tools",
                             "Img_Button_Parts_Reset", "Img_QR_Code_ICON", "Img_History_ICON",
                             "lbl_Tools_Sliderbar_Back", "Img_Get_Tools_Data", "Img_Generate_Text_File"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void MainWindowTest::pointerReachesEveryControlThroughThePanels() {
    // Each feature's controls lie in a layer over the whole window: a layer must take the pointer
    // only over its own controls, never over another layer's or the window's.
    QFETCH(QString, name);
    // ToolsPanelOpen makes the window 536 wide, so the panel's controls lie inside it.
    MainWindowFixture f([](SettingsRecord& r) { r.ToolsPanelOpen.Set(true); });
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    // The control's middle in window coordinates, the point a user would click.
    const QPoint middle = control->mapTo(&w, control->rect().center());
    // childAt returns the topmost visible widget at the point; a layer lying over the control
    // there would be returned instead.
    QCOMPARE(w.childAt(middle), control);
}

void MainWindowTest::hiddenControlsLetThePointerThrough() {
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Before the connecting view the reset button is shown and is the widget found at its own
    // middle.
    const QPoint reset = w.Status().Img_Button_Parts_Reset()->geometry().center();
    QCOMPARE(w.childAt(reset), w.Status().Img_Button_Parts_Reset());
    // Emitting Connecting switches the window to the connecting view, which hides the reset
    // button; childAt skips hidden widgets, so the point falls through to the background picture.
    Q_EMIT w.Controller().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
    QCOMPARE(w.childAt(reset), w.ImgMain_Window_Normal());
    // Where no control lies at all, the window's background.
    QCOMPARE(w.childAt(QPoint(250, 150)), w.ImgMain_Window_Normal());
}

// The lambda fills the settings record before the window is created, so everything below is the
// creation step's work.
void MainWindowTest::creationStepFillsTheWindowAndTheConnectWindow() {
    MainWindowFixture f([](SettingsRecord& r) {
        r.UseOwnNetwork.Set(true);
        r.ControllerIp = {192, 168, 1, 20};
        r.MachineName.Assign(QStringLiteral("My Mill"));
        r.MappedFolder.Assign(QStringLiteral("JOBS"));
    });
    TfrmMain& w = *f.main;
    TfrmConnect& c = *f.connectWindow;

    // The connect window, from the settings.
    QCOMPARE(c.Img_My_KORVA_Network_Tick->ShownPicture(), 1);
    // With the own network chosen the address boxes are hidden, yet the octets below are still
    // filled from the stored address.
    QVERIFY(c.Img_IP_Addr_Boxes->isHidden());
    for (QLineEdit* box : c.OctetBoxes())
        QVERIFY(box->isHidden());
    QStringList octets;
    for (QLineEdit* box : c.OctetBoxes())
        octets << box->text();
    // Each octet box holds its number as text, in the stored order.
    QCOMPARE(octets, (QStringList{"192", "168", "1", "20"}));
    QCOMPARE(c.Edit_Machine_Name->text(), QStringLiteral("My Mill"));

    // The main window.
    QCOMPARE(w.objectName(), QStringLiteral("frmMain"));
    // Frameless: the window draws its own title bar, close and minimise buttons, checked through
    // Chrome().
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    // Qt::Window rather than a dialog or tool type, so it stands alone and is not tied to another
    // window.
    QCOMPARE(w.windowType(), Qt::Window); // a window of its own, with a task-bar button
    QVERIFY(w.acceptDrops());
    // ToolsPanelOpen is clear in this record, so the narrow size.
    QCOMPARE(w.size(), QSize(268, 435));
    QVERIFY(w.ImgMain_Window_With_Tools()->isHidden());
    VerifyTitleCentred(w);
    QCOMPARE(w.Chrome().lbl_Window_Title->text(), QStringLiteral("KORVA Rivo"));
    // At rest the close button shows picture 2 and minimise picture 3; under the pointer they
    // become 3 and 4, as minimiseButtonMinimises checks.
    QCOMPARE(w.Chrome().Img_Close_Window->ShownPicture(), 2);
    QCOMPARE(w.Chrome().Img_Minimize_Window->ShownPicture(), 3);
    QCOMPARE(w.Status().lbl_Machine_Name()->text(), QStringLiteral("My Mill"));
    QCOMPARE(w.Transfer().Edit_KORVA_Folder()->text(), QStringLiteral("JOBS"));
    QCOMPARE(w.Transfer().lbl_NC_File_Sent_Time()->text(), QString());
    // Before any count arrives the jobs line shows the caption alone.
    QCOMPARE(w.Status().lbl_Jobs()->text(), QStringLiteral("Jobs:"));
    // Before a controller reports progress the ring is full, picture 100 with "100%".
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("100%"));
    QCOMPARE(w.Status().Ring().ShownPicture(), 100);
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 0);
    QCOMPARE(w.Tools().lbl_Tools_Sliderbar_Back()->text(), QString());

    // The tool list: 100 tools, ten rows of "-".
    QCOMPARE(w.Tools().ListToolCount, 100);
    // 100 tools with 10 rows shown give a 30-pixel thumb; the link test sees the thumb reach 100
    // when the controller reports 32 tools.
    QCOMPARE(w.Tools().ListVisibleRows, 10);
    QCOMPARE(w.Tools().Img_Tools_Scrollbar()->height(), 30);
    // Every tool number from 1 up to MaxToolNumber starts with the placeholder name "-".
    for (int n = 1; n <= MaxToolNumber; ++n)
        QCOMPARE(w.Link().ToolName(n), QByteArray("-"));
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(w.Tools().lbl_Tool_No_Row()[size_t(row)]->text(), QString::number(row + 1));
        QCOMPARE(w.Tools().lbl_Tool_Name_Row()[size_t(row)]->text(), QStringLiteral("-"));
    }
    // The track lies above the thumb (both in the tools panel).
    QWidgetList children;
    // children() lists widgets in stacking order, later ones drawn above earlier siblings, so a
    // higher index means higher in the stack.
    for (QObject* child : w.Tools().children())
        if (child->isWidgetType())
            children << static_cast<QWidget*>(child);
    // The track being above the thumb means a point on the thumb finds the track, which then takes
    // the pointer for the list.
    QVERIFY(children.indexOf(w.Tools().lbl_Tools_Sliderbar_Back()) >
            children.indexOf(w.Tools().Img_Tools_Scrollbar()));

    // AutoConnect is clear: nothing is started, nothing is sent.
    QVERIFY(!w.Controller().Receiver());
    // AutoConnect is clear, so neither the polling timer nor the connection timeout runs after
    // creation.
    QVERIFY(!w.tmr_Get_KORVA_Info()->isActive());
    QVERIFY(!w.tmr_Connection_Timeout()->isActive());
    QVERIFY(!w.Status().tmr_Messgae_Blink()->isActive());
    // The blink interval is set at creation even though the blink timer has not started.
    QCOMPARE(w.Status().tmr_Messgae_Blink()->interval(), 500);
    QCOMPARE(w.Link().LinkStatus.LinkState.load(), int(LinkNeverConnected));
    // The fixture collects every error text the window would show; an empty list means no message
    // appeared.
    QVERIFY(f.errors.Texts().isEmpty());
}

// With no machine name stored the label stays empty rather than falling back to a caption.
void MainWindowTest::emptyMachineNameStaysEmptyAtCreation() {
    MainWindowFixture f;
    QCOMPARE(f.main->Status().lbl_Machine_Name()->text(), QString());
}

void MainWindowTest::labelsAndButtonsAreNamedForAssistiveTools() {
    MainWindowFixture f([](SettingsRecord& r) { r.MachineName.Assign(QStringLiteral("Router 2")); });
    TfrmMain& w = *f.main;
    QCOMPARE(AccessibleName(w.Status().lbl_Machine_Name()), QStringLiteral("Router 2"));
    // The accessible name follows each new text, not only the text at creation.
    w.Status().SetJobsText(QStringLiteral("Jobs: 3"));
    QCOMPARE(AccessibleName(w.Status().lbl_Jobs()), QStringLiteral("Jobs: 3"));
    w.Status().SetIdentityText(QStringLiteral("Serial No: K8-7000\nMill\nCore Version: 3.10"));
    QCOMPARE(AccessibleName(w.Status().lbl_KORVA_Info()),
             QStringLiteral("Serial No: K8-7000\nMill\nCore Version: 3.10"));
    QCOMPARE(AccessibleName(w.Img_Button_Disconnect()), QStringLiteral("Disconnect"));
    QCOMPARE(AccessibleName(w.Status().Img_Button_Parts_Reset()), QStringLiteral("Reset"));
    QCOMPARE(AccessibleName(w.Tools().Img_Button_Tools()), QStringLiteral("Tools"));
    QCOMPARE(AccessibleName(w.Transfer().Img_Send_File_Connect()), QStringLiteral("Send File"));
    QCOMPARE(AccessibleName(w.Tools().Img_Get_Tools_Data()), QStringLiteral("Get Tools Data"));
    QCOMPARE(AccessibleName(w.Tools().Img_Generate_Text_File()), QStringLiteral("Generate Text File"));
    // Texts from outside are shown as plain text, never as markup.
    w.Status().SetStatusText(QStringLiteral("<b>x</b>"));
    // Checked on the three labels that show texts coming from the controller or a file name.
    QCOMPARE(w.Status().lbl_Machine_Status()->textFormat(), Qt::PlainText);
    QCOMPARE(w.Tools().lbl_Tool_Name_Row()[0]->textFormat(), Qt::PlainText);
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->textFormat(), Qt::PlainText);
}

// Every window shows the caption "KORVA Rivo"; to a screen reader each has a name that tells which
// window it is and the role of what it is; the two notice windows are described by their text.
void MainWindowTest::windowsHaveNamesOfTheirOwn() {
    MainWindowFixture f;
    // A message window parented to the main window; its text is what a screen reader gets as the
    // description.
    TfrmMessage message(SettingsLoadStatus::Verified, f.main.get());
    message.ShowMessage(QStringLiteral("Mapped folder\n/home/cnc/JOBS"));
    TfrmStopQuestion question;
    question.SetText(QStringLiteral("part.nc is being sent (15 %). Stop sending?"));
    // One row per window: the name, role and description a screen reader gets.
    struct Case {
        QWidget* window;
        QString name;
        QAccessible::Role role;
        QString description;
    };
    const Case cases[] = {
        {f.main.get(), QStringLiteral("KORVA Rivo"), QAccessible::Window, QString()},
        {f.connectWindow.get(), QStringLiteral("Connect to KORVA"), QAccessible::Window, QString()},
        {&message, QStringLiteral("Message"), QAccessible::AlertMessage, QStringLiteral("Mapped folder\n/home/cnc/JOBS")},
        {&question, QStringLiteral("Stop sending?"), QAccessible::Dialog,
         QStringLiteral("part.nc is being sent (15 %). Stop sending?")},
    };
    // All four share the window title, so each accessible name must come from somewhere other than
    // the title.
    for (const Case& c : cases) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.window);
        QCOMPARE(face->text(QAccessible::Name), c.name);
        QCOMPARE(face->role(), c.role);
        QCOMPARE(face->text(QAccessible::Description), c.description);
        QCOMPARE(c.window->windowTitle(), QStringLiteral("KORVA Rivo"));
    }
}

void MainWindowTest::connectingViewShowsTheAddressAndBlinks() {
    // Nothing answers on the test's address: the window stays connecting. The panel's saved state is
    // open, yet the connecting view is narrow.
    MainWindowFixture f([](SettingsRecord& r) {
        // AutoConnect makes the creation step start connecting at once, to a test loopback address
        // where nothing answers.
        r.AutoConnect.Set(true);
        r.ControllerIp = loopback::MainWindow.OctetsAt(0);
        r.ToolsPanelOpen.Set(true);
        r.WindowLeft = 40;
        r.WindowTop = 50;
    });
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window opens at the stored WindowLeft and WindowTop.
    QCOMPARE(w.pos(), QPoint(40, 50));

    // Right after the show the link is connecting, since no reply can arrive.
    QCOMPARE(w.Link().LinkStatus.LinkState.load(), int(LinkConnecting));
    // The polling timer runs while connecting; the connection timeout only runs once connected, as
    // the link test checks after "Machine Stopped".
    QVERIFY(w.tmr_Get_KORVA_Info()->isActive());
    QVERIFY(!w.tmr_Connection_Timeout()->isActive());
    for (QWidget* control : HiddenWhileConnecting(w))
        QVERIFY2(!Shown(control), qPrintable(control->objectName()));
    // Narrow while connecting even though the saved panel state is open.
    QCOMPARE(w.width(), 268);
    QVERIFY(w.ImgMain_Window_With_Tools()->isHidden());
    VerifyTitleCentred(w);

    QCOMPARE(w.Status().lbl_Machine_Status()->text(), QStringLiteral("Connecting..."));
    // 16 pixels: 12 points at 96 per 72.
    QCOMPARE(w.Status().lbl_Machine_Status()->font().pixelSize(), 16);
    QCOMPARE(TextColour(w.Status().lbl_Machine_Status()), QRgb(0xFF64E168));
    QVERIFY(Shown(w.Transfer().lbl_NC_File_Name()));
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QStringLiteral("Trying to connect to\nIP: ") +
                                             QString::fromStdString(loopback::MainWindow.At(0)));
    QCOMPARE(TextColour(w.Transfer().lbl_NC_File_Name()), QRgb(0xFF65E2FC));
    // With no machine name stored, the connecting view's caption is "KORVA".
    QCOMPARE(w.Status().lbl_Machine_Name()->text(), QStringLiteral("KORVA"));
    // The ring stays full, picture 100, while connecting.
    QCOMPARE(w.Status().Ring().ShownPicture(), 100);
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), QStringLiteral("100%"));

    // "Connecting..." blinks: the line goes off and on again every 500 ms.
    QVERIFY(w.Status().tmr_Messgae_Blink()->isActive());
    // The blink may have hidden the line already, so the first state is read and both changes from
    // it are awaited.
    const bool before = Shown(w.Status().lbl_Machine_Status());
    QTRY_COMPARE_WITH_TIMEOUT(Shown(w.Status().lbl_Machine_Status()), !before, 5000);
    // Coming back to the first state proves the timer keeps toggling, not a single hide.
    QTRY_COMPARE_WITH_TIMEOUT(Shown(w.Status().lbl_Machine_Status()), before, 5000);
    // After a whole blink cycle the window is still connecting.
    QCOMPARE(w.Link().LinkStatus.LinkState.load(), int(LinkConnecting));
}

namespace {

// Every text of the status line with its size in pixels: the look's points x 96 / 72.
void StatusLineTexts() {
    // Adds its columns and rows to whichever _data function calls it, since QTest adds them to the
    // current test's table; both status-line tests share the list.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    // The pixel sizes come from the looks' points: 12 points give 16 pixels, 18 give 24.
    QTest::newRow("connecting") << "Connecting..." << 16;
    QTest::newRow("getting tools") << "Getting Tools\nData" << 16;
    QTest::newRow("machining") << "Machining" << 24;
    QTest::newRow("stopped") << "Machine Stopped" << 16;
    QTest::newRow("change tool") << "Change Tool" << 21;
    // Every code from 0 to 254 is asked, and only those with an alarm text give a row, named after
    // the code; 255 is the value the link test sends to clear the alarm.
    for (int code = 0; code < 255; ++code)
        if (const std::optional<QString> alarm = AlarmText(std::uint8_t(code)))
            QTest::newRow(qPrintable(QStringLiteral("alarm %1").arg(code))) << *alarm << 15;
}

} // namespace

// Adds one text far wider than the box, which only has to fit, not stay whole.
void MainWindowTest::statusLineTextIsNeverCut_data() {
    StatusLineTexts();
    QTest::newRow("a line far too long")
        << "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ\nALARM" << 15;
}

// A fresh window per text, the line made visible before its text and size are set.
void MainWindowTest::statusLineTextIsNeverCut() {
    QFETCH(QString, text);
    QFETCH(int, pixels);
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    // The line is shown first so that what it draws is for the visible state.
    w.Status().SetStatusVisible(true);
    w.Status().SetStatusText(text);
    w.Status().SetStatusFontSize(pixels);
    // The colour is passed as plain RGB without an alpha byte, unlike the ARGB values compared
    // elsewhere.
    w.Status().SetStatusColour(0xF43D42);
    StatusLineLabel* line = w.Status().lbl_Machine_Status();
    // 128 by 41, the box from the placement table; the line fits its text to the box, never the
    // box to its text.
    QCOMPARE(line->size(), QSize(128, 41)); // the box keeps its size
    // In pixels, whatever logical density the platform counts.
    QCOMPARE(line->font().pixelSize(), pixels);
    // A font set by pixel size reports -1 as its point size.
    QCOMPARE(line->font().pointSize(), -1);
    QCOMPARE(line->text(), text);
    QCOMPARE(AccessibleName(line), text);
    // Drawn() reports what the line really paints: the font, the text, whether it wraps, and how
    // far it is raised.
    const StatusLineLabel::Drawing drawing = line->Drawn();
    QCOMPARE(drawing.font.pixelSize(), pixels); // narrower perhaps, never smaller
    // The same flags the line draws with: centred, and word wrap only when the drawing wraps.
    const int flags = Qt::AlignCenter | (drawing.wrapped ? Qt::TextWordWrap : 0);
    // The space the drawn text needs inside a box of the line's size, measured in the drawn font.
    const QRect needed =
        QFontMetrics(drawing.font).boundingRect(QRect(QPoint(0, 0), line->size()), flags, drawing.text);
    // The failure message gives the text, the wrap, the stretch and the size needed, to tell which
    // way the fitting went wrong.
    QVERIFY2(needed.width() <= 128 && needed.height() <= 41,
             qPrintable(QStringLiteral("%1 wrapped %2 stretch %3 needed %4x%5")
                            .arg(drawing.text)
                            .arg(drawing.wrapped)
                            .arg(drawing.font.stretch())
                            .arg(needed.width())
                            .arg(needed.height())));
    // Only logged: narrower letters are allowed, so a narrowed text does not fail the row.
    if (drawing.font.stretch() != QFont::AnyStretch && drawing.font.stretch() != QFont::Unstretched)
        qInfo("drawn narrower: \"%s\"",
              qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    if (drawing.text != text)
        qInfo("shortened: \"%s\"",
              qPrintable(QString(drawing.text).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    // Only the overlong row may be shortened; every text the program shows must be drawn whole.
    if (!text.startsWith(QLatin1String("ABC")))
        QCOMPARE(drawing.text, text); // every text of the program is drawn whole with this machine's fonts
}

// Uses the same status-line texts, without the overlong row.
void MainWindowTest::statusLineKeepsClearOfTheDropPicture_data() {
    StatusLineTexts();
}

void MainWindowTest::statusLineKeepsClearOfTheDropPicture() {
    QFETCH(QString, text);
    QFETCH(int, pixels);
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    // With the send and drop pictures shown, as when stopped, the drop picture lies under the
    // line's box.
    w.Transfer().SetSendAndDropVisible(true);
    w.Status().SetStatusVisible(true);
    w.Status().SetStatusText(text);
    w.Status().SetStatusFontSize(pixels);
    StatusLineLabel* line = w.Status().lbl_Machine_Status();
    // The line's box reaches over the drop picture; its text does not, with a clear row between.
    QVERIFY(line->geometry().bottom() >= w.Transfer().Img_Drop_NC_File()->y());
    const QRect ink = InkRect(line);
    QVERIFY(!ink.isEmpty());
    // With the line at 159 and the picture at 193, ink may end at row 32 of the label at most: 159
    // + 32 + 1 = 192, below 193, leaving row 192 clear.
    QVERIFY2(line->y() + ink.bottom() + 1 < w.Transfer().Img_Drop_NC_File()->y(),
             qPrintable(QStringLiteral("text reaches row %1, picture starts at %2")
                            .arg(line->y() + ink.bottom())
                            .arg(w.Transfer().Img_Drop_NC_File()->y())));
    // Lifted clear of the picture, yet no row of the text is cut at the box's top.
    QVERIFY(ink.top() > 0); // and nothing is lost at the top of the box

    // Without the drop picture (while machining) the text sits in the middle of its box again.
    w.Transfer().SetSendAndDropVisible(false);
    // Hiding the drop picture brings the raise back to zero.
    QCOMPARE(line->Drawn().raise, 0);
}

void MainWindowTest::longMachineNameShrinksToFitItsBox_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("smaller"); // smaller than the 30-pixel text
    QTest::newRow("short") << "Mill" << false;
    QTest::newRow("the hint's example") << "My Mill - Main Workshop" << true;
    // Narrow letters: 29 of them still make the name smaller than 30 pixels.
    QTest::newRow("29 narrow letters") << QString(29, QLatin1Char('i')) << true;
    QTest::newRow("accented") << QStringLiteral("Fräsmaschine Süd – Halle 2") << true;
}

void MainWindowTest::longMachineNameShrinksToFitItsBox() {
    QFETCH(QString, name);
    QFETCH(bool, smaller);
    // The lambda takes the row's name by reference; the fixture calls it before creating the
    // window.
    MainWindowFixture f([&](SettingsRecord& r) { r.MachineName.Assign(name); });
    TfrmMain& w = *f.main;
    // Checks a shown name against the row: same box, at most 30 pixels, smaller exactly when the
    // row says, and drawn whole.
    const auto verifyWhole = [&](const QString& shown) {
        QCOMPARE(w.Status().lbl_Machine_Name()->text(), shown);
        // The box keeps its size and place whatever the name's length.
        QCOMPARE(w.Status().lbl_Machine_Name()->geometry(), QRect(26, 25, 205, 34)); // the box stays
        const QFont font = w.Status().lbl_Machine_Name()->font();
        QVERIFY(font.pixelSize() <= 30);
        QCOMPARE(font.pixelSize() < 30, smaller);
        // Measured as one line: the name has to fit the 205-pixel width without wrapping.
        const QRect needed = QFontMetrics(font).boundingRect(shown);
        QVERIFY2(needed.width() <= 205, qPrintable(QString::number(needed.width())));
        // Drawn whole: the text's pixels end inside the box on every side.
        const QRect ink = InkRect(w.Status().lbl_Machine_Name());
        QVERIFY(!ink.isEmpty());
        // Last column 204, last row 33: ink ending before them and starting after 0 leaves at
        // least one blank pixel on every side.
        QVERIFY2(ink.left() > 0 && ink.right() < 204 && ink.top() > 0 && ink.bottom() < 33,
                 qPrintable(QStringLiteral("%1,%2 to %3,%4")
                                .arg(ink.left())
                                .arg(ink.top())
                                .arg(ink.right())
                                .arg(ink.bottom())));
    };
    // At creation, and as the connecting view's caption.
    verifyWhole(name);
    // The connecting view shows the name as its caption, fitted the same way.
    Q_EMIT w.Controller().Connecting(QStringLiteral("127.0.0.1"), name);
    verifyWhole(name);
    // A short name afterwards is large again.
    Q_EMIT w.Controller().Connecting(QStringLiteral("127.0.0.1"), QStringLiteral("KORVA"));
    // The font is fitted anew for each text: after a long name a short one is back at the full 30.
    QCOMPARE(w.Status().lbl_Machine_Name()->font().pixelSize(), 30);
}

void MainWindowTest::namesStayLegibleAndShortenInTheMiddle_data() {
    QTest::addColumn<QString>("label"); // "file" (the file line) or "machine" (the machine name)
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");
    // The second file row fills the line without needing to be shortened; the long rows do not fit
    // at 11 pixels.
    QTest::newRow("short file name") << "file" << "part.nc" << false;
    QTest::newRow("file name filling the line") << "file" << "bracket_left_side_v2_rev7.nc" << false;
    QTest::newRow("long file name")
        << "file" << "customer_acme_corp_bracket_left_side_panel_revision_7_final_2024_03_14.gcode" << true;
    // One unbroken run of 70 W, so no word break can help.
    QTest::newRow("long file name without a break")
        << "file" << QString(70, QLatin1Char('W')) + QStringLiteral(".nc") << true;
    QTest::newRow("machine name of 30 wide letters") << "machine" << QString(30, QLatin1Char('W')) << true;
    // Accented letters and a dash: shrunk, as the machine name test shows, but not shortened.
    QTest::newRow("accented machine name") << "machine" << QStringLiteral("Fräsmaschine Süd – Halle 2") << false;
}

// File and machine names are never drawn below 11 pixels: a name that does not fit there is drawn at
// 11 and shortened in its middle, and the whole name is the tooltip and the name assistive tools
// read. Above 11 the text still fills its box.
void MainWindowTest::namesStayLegibleAndShortenInTheMiddle() {
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(bool, shortened);
    // Machine names reach the window through the settings, file names through a drop.
    const bool machine = label == QLatin1String("machine");
    MainWindowFixture f([&](SettingsRecord& r) {
        if (machine)
            r.MachineName.Assign(name);
    });
    TfrmMain& w = *f.main;
    // Both rows are fitted labels; the row picks which one.
    OptimalFillLabel* shown = machine ? w.Status().lbl_Machine_Name() : w.Transfer().lbl_NC_File_Name();
    // QCOMPARE and QVERIFY inside this lambda return only from the lambda, so the caller checks
    // currentTestFailed after each call.
    const auto verify = [&] {
        // FullText keeps the whole name even when the shown text is shortened.
        QCOMPARE(shown->FullText(), name);
        const QFont font = shown->font();
        QVERIFY2(font.pixelSize() >= 11, qPrintable(QString::number(font.pixelSize())));
        QCOMPARE(AccessibleName(shown), name);
        const QFontMetrics metrics(font);
        // The shown text, shortened or not, fits the label's width in the label's font.
        QVERIFY2(metrics.horizontalAdvance(shown->text()) <= shown->width(), qPrintable(shown->text()));
        if (shortened) {
            QCOMPARE(font.pixelSize(), 11);
            QVERIFY(shown->IsShortened());
            // U+2026 is the one-character ellipsis that replaces the middle.
            QVERIFY2(shown->text().contains(QChar(0x2026)), qPrintable(shown->text()));
            // The first and last four characters stay, so a name keeps its start and, for a file,
            // its extension.
            QVERIFY(shown->text().startsWith(name.left(4)));
            QVERIFY(shown->text().endsWith(name.right(4)));
            // The whole name appears as the tooltip only when shortened.
            QCOMPARE(shown->toolTip(), name);
        } else {
            QCOMPARE(shown->text(), name);
            QVERIFY(!shown->IsShortened());
            QVERIFY(shown->toolTip().isEmpty());
            // Fitted as before: as large as the box allows.
            const QSize box = machine ? QSize(shown->width(), 1 << 20) : shown->size();
            // The machine name is fitted to its width alone (1 << 20 leaves its height open) with
            // 30, its largest size in the test above; the file line to its whole box with 0.
            QCOMPARE(font.pixelSize(), OptimalFillPixelSize(font, name, box, machine ? 30 : 0));
        }
    };
    if (machine) {
        verify(); // at creation
        if (QTest::currentTestFailed())
            return;
        // The connecting view's caption must be fitted the same way as the name at creation.
        Q_EMIT w.Controller().Connecting(QStringLiteral("127.0.0.1"), name); // the connecting view's caption
    } else {
        // A drop of a local file; the window keeps only its name, without the folder.
        w.FormDropFiles({QUrl::fromLocalFile(QStringLiteral("/jobs/") + name)});
        QCOMPARE(w.CurrentFile().Name, name);
    }
    verify();
    if (QTest::currentTestFailed())
        return;
    // A short text afterwards is whole and large again, without a tooltip.
    shown->setText(QStringLiteral("Mill"));
    QCOMPARE(shown->text(), QStringLiteral("Mill"));
    // Above the 11-pixel floor, so the short text is fitted again rather than kept at 11.
    QVERIFY(shown->font().pixelSize() > 11);
    QVERIFY(shown->toolTip().isEmpty());
    QCOMPARE(AccessibleName(shown), QStringLiteral("Mill"));
}

void MainWindowTest::tabVisitsTheButtonsAndTheFolderBoxInReadingOrder_data() {
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QStringList>("order");
    // Reading order: the title bar, then the controls top to bottom, then the two icons at the
    // foot.
    const QStringList narrow{"Img_Close_Window",      "Img_Minimize_Window", "Img_Settings_ICON",
                             "Img_Button_Disconnect", "Img_Drop_NC_File",    "Edit_KORVA_Folder",
                             "Img_Send_File_Connect", "Img_Button_Tools",    "Img_Button_Parts_Reset",
                             "Img_QR_Code_ICON",      "Img_History_ICON"};
    QTest::newRow("narrow") << false << narrow;
    // The wide window adds the tool list and its two buttons after the narrow order.
    QTest::newRow("wide: then the tool list and its buttons")
        << true << narrow + QStringList{"lbl_Tools_Sliderbar_Back", "Img_Get_Tools_Data", "Img_Generate_Text_File"};
}

void MainWindowTest::tabVisitsTheButtonsAndTheFolderBoxInReadingOrder() {
    QFETCH(bool, wide);
    QFETCH(QStringList, order);
    MainWindowFixture f([&](SettingsRecord& r) {
        // An address is stored, but without AutoConnect no connection starts.
        r.ToolsPanelOpen.Set(wide);
        r.ControllerIp = loopback::MainWindow.OctetsAt(0);
    });
    TfrmMain& w = *f.main;
    // ShowActive shows the window and makes it active, so key presses reach it.
    QVERIFY(ShowActive(w));
    // Just shown, no control is marked.
    QCOMPARE(QApplication::focusWidget(), &w);
    QVERIFY(!w.Focus_Ring()->isVisible());

    QStringList visited;
    // One more press than there are controls, so the last Tab must wrap round to the first.
    for (int i = 0; i <= order.size(); ++i) {
        PressKey(Qt::Key_Tab);
        visited << FocusedName();
        // The focus ring must move with every Tab; its checks return only from the helper, so the
        // loop stops on a failure.
        VerifyFocusRingAround(w, QApplication::focusWidget());
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(visited, order + QStringList{order.first()}); // and round again
    // Shift+Tab from the first control goes back to the last.
    PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FocusedName(), order.last());

    // The folder box takes typing; a mouse click on a button leaves the focus in it.
    w.Transfer().Edit_KORVA_Folder()->setFocus(Qt::TabFocusReason);
    // The keys go to the focused widget, the folder box.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("JOBS"));
    // The typed text reaches the settings record without any other step.
    QCOMPARE(f.Record().MappedFolder.Text(), QStringLiteral("JOBS"));
    // With no file chosen, clicking Send File shows "Drop gcode file first" in the file line.
    QTest::mouseClick(w.Transfer().Img_Send_File_Connect(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QStringLiteral("Drop gcode file first")); // clicked
    // The click does not take the focus: it stays in the folder box with its ring.
    QCOMPARE(FocusedName(), QStringLiteral("Edit_KORVA_Folder"));
    VerifyFocusRingAround(w, w.Transfer().Edit_KORVA_Folder());
    QVERIFY(f.errors.Texts().isEmpty());
}

void MainWindowTest::enterOrSpacePressesTheFocusedButtonOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Return, keypad Enter and Space all count as a press.
    QTest::newRow("Send File, Return") << "Img_Send_File_Connect" << int(Qt::Key_Return);
    QTest::newRow("Send File, Space") << "Img_Send_File_Connect" << int(Qt::Key_Space);
    QTest::newRow("Tools, keypad Enter") << "Img_Button_Tools" << int(Qt::Key_Enter);
    QTest::newRow("Tools, Space") << "Img_Button_Tools" << int(Qt::Key_Space);
    QTest::newRow("drop picture, Return") << "Img_Drop_NC_File" << int(Qt::Key_Return);
    QTest::newRow("settings icon, Space") << "Img_Settings_ICON" << int(Qt::Key_Space);
    QTest::newRow("QR icon, Return") << "Img_QR_Code_ICON" << int(Qt::Key_Return);
    QTest::newRow("History icon, Space") << "Img_History_ICON" << int(Qt::Key_Space);
}

// Enter or Space on the focused button is one click, by the way a mouse click goes; a key held down
// does not click again.
void MainWindowTest::enterOrSpacePressesTheFocusedButtonOnce() {
    QFETCH(QString, button);
    QFETCH(int, key);
    MainWindowFixture f([](SettingsRecord& r) { r.ControllerIp = loopback::MainWindow.OctetsAt(0); });
    // Counts file choosers opened and answers each with a cancel, so no chooser waits for a user.
    ChooserCapture chooser; // the user cancels
    TfrmMain& w = *f.main;
    QVERIFY(ShowActive(w));
    auto* b = w.findChild<ImageButton*>(button);
    QVERIFY(b);
    // Reached with Tab, as the user does.
    for (int tabs = 0; tabs < 20 && QApplication::focusWidget() != b; ++tabs)
        PressKey(Qt::Key_Tab);
    // Reached by Tab within twenty presses, or the row fails here.
    QCOMPARE(FocusedName(), button);
    QSignalSpy clicks(b, &ImageButton::Clicked);

    // PressKey sends a press and its release: one click.
    PressKey(Qt::Key(key));
    // The last argument marks the press as an auto-repeat, as a key held down sends; it is sent
    // straight to the button.
    QKeyEvent held(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(b, &held);
    // The repeated press makes no second click.
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(FocusedName(), button);

    // What the click did, once.
    if (button == QLatin1String("Img_Send_File_Connect")) {
        // Each button's own effect seen once; the settings and QR rows check only the click count
        // and errors.
        QCOMPARE(w.Transfer().lbl_NC_File_Name()->text(), QStringLiteral("Drop gcode file first"));
    } else if (button == QLatin1String("Img_Button_Tools")) {
        // The Tools button saves the open panel at once and widens the window.
        QVERIFY(f.settings.OnDisk().ToolsPanelOpen.IsSet());
        QCOMPARE(w.width(), 536);
    } else if (button == QLatin1String("Img_Drop_NC_File")) {
        // The drop picture opens a file chooser, which was cancelled.
        QCOMPARE(chooser.Count(), 1);
    } else if (button == QLatin1String("Img_History_ICON")) {
        QVERIFY(w.History() && w.History()->isVisible());
    }
    QVERIFY(f.errors.Texts().isEmpty());
}

void MainWindowTest::ownNetworkIsAimedAtTheControllersAccessPoint() {
    // Only the address text is looked at: nothing is ever sent to the access point from a test.
    QCOMPARE(ControllerAddressText(true, loopback::MainWindow.OctetsAt(0)), QStringLiteral("192.168.4.1"));
    // Without it the stored octets are the address, written as dotted text.
    QCOMPARE(ControllerAddressText(false, loopback::MainWindow.OctetsAt(0)),
             QString::fromStdString(loopback::MainWindow.At(0)));
}

// first is shown before n. Values outside 0 to 100 leave the earlier picture in place while the
// text shows the raw number.
void MainWindowTest::progressRingShowsPictureAndPercentage_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("picture");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << 50 << 0 << 0 << "0%";
    QTest::newRow("full") << 50 << 100 << 100 << "100%";
    QTest::newRow("part") << 0 << 37 << 37 << "37%";
    QTest::newRow("same again") << 37 << 37 << 37 << "37%";
    QTest::newRow("above 100 keeps the picture") << 65 << 150 << 65 << "150%";
    QTest::newRow("negative keeps the picture") << 12 << -5 << 12 << "-5%";
    QTest::newRow("255 keeps the picture") << 3 << 255 << 3 << "255%";
}

void MainWindowTest::progressRingShowsPictureAndPercentage() {
    QFETCH(int, first);
    QFETCH(int, n);
    QFETCH(int, picture);
    QFETCH(QString, text);
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    w.Status().Ring().ShowProgressRing(first);
    // A copy of the first picture, to tell whether the second call redrew it.
    const QImage firstPicture = w.Status().Ring().Img_ProgressBar->Picture().toImage();
    w.Status().Ring().ShowProgressRing(n);
    // Example: 65 then 150 leaves picture 65 while the text reads "150%".
    QCOMPARE(w.Status().Ring().ShownPicture(), picture);
    QCOMPARE(w.Status().lbl_Progress_Bar_Percentage()->text(), text);
    // To a screen reader the ring is a progress bar whose value is the percentage shown.
    QAccessibleInterface* ring = QAccessible::queryAccessibleInterface(w.Status().Ring().Img_ProgressBar);
    QCOMPARE(ring->role(), QAccessible::ProgressBar);
    QCOMPARE(ring->text(QAccessible::Name), QStringLiteral("Progress"));
    QAccessibleValueInterface* value = ring->valueInterface();
    QVERIFY(value);
    // The value is n as passed, even outside 0 to 100, while the range stays 0 to 100.
    QCOMPARE(value->currentValue().toInt(), n);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(ring->text(QAccessible::Value), text);
    // The picture changes exactly when the shown picture number changes; "same again", 37 then 37,
    // must leave it untouched.
    if (picture == first)
        QCOMPARE(w.Status().Ring().Img_ProgressBar->Picture().toImage(), firstPicture);
    else
        QVERIFY(w.Status().Ring().Img_ProgressBar->Picture().toImage() != firstPicture);
}

void MainWindowTest::toolsButtonTogglesThePanelAndSaves() {
    MainWindowFixture f([](SettingsRecord& r) {
        r.WindowLeft = 100;
        r.WindowTop = 120;
    });
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The widening and narrowing below must leave the window where it is.
    const QPoint place = w.pos();

    // Closed set: 0 at rest, 1 under the pointer, 2 pressed.
    Enter(w.Tools().Img_Button_Tools());
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 1);
    Press(w.Tools().Img_Button_Tools());
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 2);
    Release(w.Tools().Img_Button_Tools());
    QVERIFY(f.errors.Texts().isEmpty());
    // After the release the panel is open and the button shows the open set's resting picture, 3.
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 3);
    // The window grows to the right from the same position.
    QCOMPARE(w.size(), QSize(536, 435));
    QCOMPARE(w.pos(), place);
    QVERIFY(Shown(w.ImgMain_Window_With_Tools()));
    VerifyTitleCentred(w);
    // The open panel is already on disk, not just in the record.
    QVERIFY(f.settings.OnDisk().ToolsPanelOpen.IsSet());

    // While open the button uses its second set of pictures.
    Leave(w.Tools().Img_Button_Tools());
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 3);
    Enter(w.Tools().Img_Button_Tools());
    // Open set: 3 at rest, 4 under the pointer, 5 pressed.
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 4);
    Press(w.Tools().Img_Button_Tools());
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 5);
    Release(w.Tools().Img_Button_Tools());
    // The release closes the panel; the pointer is still over the button, so the closed set's
    // hover picture, 1.
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 1);
    QCOMPARE(w.size(), QSize(268, 435));
    QCOMPARE(w.pos(), place);
    QVERIFY(w.ImgMain_Window_With_Tools()->isHidden());
    VerifyTitleCentred(w);
    QVERIFY(!f.settings.OnDisk().ToolsPanelOpen.IsSet());
    Leave(w.Tools().Img_Button_Tools());
    // Leaving shows the closed set's resting picture.
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 0);
}

void MainWindowTest::toolsPanelOpenAtCreationGivesTheWideWindow() {
    MainWindowFixture f([](SettingsRecord& r) { r.ToolsPanelOpen.Set(true); });
    TfrmMain& w = *f.main;
    QCOMPARE(w.size(), QSize(536, 435));
    // Created open: the open set's resting picture.
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 3);
    QVERIFY(Shown(w.ImgMain_Window_With_Tools()));
    VerifyTitleCentred(w);
    // The connecting view narrows it, the connected view widens it again.
    w.ApplyNarrowLayout();
    QCOMPARE(w.width(), 268);
    VerifyTitleCentred(w);
    w.ApplyToolsPanelLayout();
    QCOMPARE(w.width(), 536);
}

void MainWindowTest::toolsButtonThatCannotSaveChangesNothing() {
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    // Saving the settings fails from here on.
    f.settings.BreakFolder();
    Click(w.Tools().Img_Button_Tools());
    // One error text, and the record, the width and the button's pictures all stay closed: the
    // toggle applies only after a save succeeds.
    QCOMPARE(f.errors.Texts().size(), 1);
    QVERIFY(!f.Record().ToolsPanelOpen.IsSet());
    QCOMPARE(w.width(), 268);
    Enter(w.Tools().Img_Button_Tools());
    // Picture 1 is the closed set's hover picture; the open set would show 4.
    QCOMPARE(w.Tools().Img_Button_Tools()->ShownPicture(), 1); // still the closed set
}

void MainWindowTest::secondPressOfADoubleClickMakesNoClick_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Send File") << "Img_Send_File_Connect";
    QTest::newRow("Get Tools Data") << "Img_Get_Tools_Data";
    QTest::newRow("Reset") << "Img_Button_Parts_Reset";
    // Connect lives on the connect window, searched below when the main window has no such button.
    QTest::newRow("Connect") << "Img_Button_Connect";
}

void MainWindowTest::secondPressOfADoubleClickMakesNoClick() {
    // Buttons that start something: one double click, one action.
    QFETCH(QString, button);
    MainWindowFixture f([](SettingsRecord& r) { r.ControllerIp = loopback::MainWindow.OctetsAt(0); });
    // The main window is searched first, then the connect window.
    auto* b = f.main->findChild<ImageButton*>(button);
    if (!b)
        b = f.connectWindow->findChild<ImageButton*>(button);
    QVERIFY(b);
    QSignalSpy clicks(b, &ImageButton::Clicked);

    Press(b);
    Release(b);
    // A press and release make one click.
    QCOMPARE(clicks.size(), 1);
    // A double click reaches a widget as press, release, double-click event, release; the
    // double-click event stands in for the second press.
    SendMouse(b, QEvent::MouseButtonDblClick, {2, 2});
    // The button shows its pressed picture for the second press.
    QCOMPARE(b->ShownPicture(), 2); // looks pressed all the same
    Release(b);
    // Released, it shows picture 1, the hover picture.
    QCOMPARE(b->ShownPicture(), 1);
    // Still one click for the whole double click.
    QCOMPARE(clicks.size(), 1);

    // The next single click after it is a click again.
    Click(b);
    // A single click after the double click counts again.
    QCOMPARE(clicks.size(), 2);
}

void MainWindowTest::dropsAreRefusedWhenSwitchedOffOrWhileSending() {
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QUrl> part{QUrl::fromLocalFile(QStringLiteral("/tmp/part.nc"))};
    // DragEnter sends a drag of the one file to the window and reports whether it was accepted.
    const auto dragEnterAccepted = [&] { return DragEnter(&w, part); };
    QVERIFY(w.FileDropsAllowed());
    QVERIFY(dragEnterAccepted());

    // Machining turns drops off on the window itself.
    ReportMachineState(w, LinkPacket::MachineStateMachining);
    QVERIFY(!w.acceptDrops());
    QVERIFY(!w.FileDropsAllowed());
    QVERIFY(!dragEnterAccepted());

    // State 0 turns them on again.
    ReportMachineState(w, 0);
    QVERIFY(w.acceptDrops());
    // A tool fetch set in the link state refuses drags while acceptDrops stays on, so the state is
    // read at drag time.
    w.Link().LinkStatus.LinkState.store(LinkFetchingTools); // a tool fetch
    QVERIFY(!w.FileDropsAllowed());
    QVERIFY(!dragEnterAccepted());
    // Back to polling between the two, as the link passes through it.
    w.Link().LinkStatus.LinkState.store(LinkPolling);
    w.Link().LinkStatus.LinkState.store(LinkSendingFile);
    QVERIFY(!w.FileDropsAllowed());
    QVERIFY(!dragEnterAccepted());
    w.Link().LinkStatus.LinkState.store(LinkPolling);
    // Polling again: drags are accepted.
    QVERIFY(dragEnterAccepted());
    // Qt hands a drop to the nearest ancestor that accepts drops; the folder box refuses, so the
    // window gets it.
    QVERIFY(!w.Transfer().Edit_KORVA_Folder()->acceptDrops()); // a drop on the folder box is the window's
}

void MainWindowTest::windowOffEveryScreenIsCentredOnMonitorZero_data() {
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<bool>("toolsPanelOpen"); // shown wide: the panel is open and not connecting
    QTest::addColumn<bool>("kept");
    // Extreme stored positions: adding the window's size to them goes past the range of int.
    constexpr int IntMax = std::numeric_limits<int>::max();
    constexpr int IntMin = std::numeric_limits<int>::min();
    // A narrow window here has its last column on the desktop's last; the wide one, 268 wider,
    // reaches off the desktop.
    const int narrowAtTheRightEdge = DesktopRight() + 1 - 268;
    QTest::newRow("on the desktop") << QPoint(40, 50) << false << true;
    QTest::newRow("on the desktop, wide") << QPoint(40, 50) << true << true;
    // A position the rows expect to lie on no screen of the test machine.
    QTest::newRow("a monitor that is gone") << QPoint(3000, 2000) << false << false;
    QTest::newRow("a monitor that is gone, wide") << QPoint(3000, 2000) << true << false;
    QTest::newRow("right edge, narrow") << QPoint(narrowAtTheRightEdge, 10) << false << true;
    QTest::newRow("right edge, wide") << QPoint(narrowAtTheRightEdge, 10) << true << false;
    QTest::newRow("left of the desktop") << QPoint(-300, 10) << false << false;
    QTest::newRow("int max") << QPoint(IntMax, IntMax) << false << false;
    // 300 below int max: a 536-wide window from here would pass int max.
    QTest::newRow("within a window of int max, wide") << QPoint(IntMax - 300, IntMax - 300) << true << false;
    QTest::newRow("int min") << QPoint(IntMin, IntMin) << false << false;
}

void MainWindowTest::windowOffEveryScreenIsCentredOnMonitorZero() {
    QFETCH(QPoint, stored);
    QFETCH(bool, toolsPanelOpen);
    QFETCH(bool, kept);
    MainWindowFixture f([&](SettingsRecord& r) {
        r.WindowLeft = stored.x();
        r.WindowTop = stored.y();
        r.ToolsPanelOpen.Set(toolsPanelOpen);
    });
    TfrmMain& w = *f.main;
    // Wide when the panel is open, since no connection is being made.
    const QSize size(toolsPanelOpen ? 536 : 268, 435);
    QCOMPARE(w.size(), size);
    // A kept position is the stored one; any other is centred on monitor zero for the size the
    // window has.
    const QPoint expected = kept ? stored : CentredOnMonitorZero(size);
    // Already at creation, so that a start-up notice is centred over the right place.
    QCOMPARE(w.pos(), expected);
    // The show must not move the window from where the creation step put it.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.pos(), expected);
    // Shown again: placed again from the stored position.
    w.hide();
    // A move while hidden does not count: the next show places the window again from the stored
    // position.
    w.move(5, 5);
    w.show();
    QCOMPARE(w.pos(), expected);
    QVERIFY(f.errors.Texts().isEmpty());
}

void MainWindowTest::connectedViewWideningKeepsTheWindowOnTheDesktop_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("kept");
    // The narrow window fits at the right edge; widening it would reach 268 past the desktop.
    QTest::newRow("narrow at the right edge: wide reaches off") << DesktopRight() + 1 - 268 << false;
    // Far enough left that even the wide window fits.
    QTest::newRow("wide still fits") << DesktopRight() + 1 - 536 << true;
}

void MainWindowTest::connectedViewWideningKeepsTheWindowOnTheDesktop() {
    QFETCH(int, left);
    QFETCH(bool, kept);
    // Connecting (nothing answers on the address) with the tools panel open: narrow until connected.
    MainWindowFixture f([&](SettingsRecord& r) {
        r.AutoConnect.Set(true);
        r.ControllerIp = loopback::MainWindow.OctetsAt(0);
        r.ToolsPanelOpen.Set(true);
        r.WindowLeft = left;
        r.WindowTop = 20;
    });
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Narrow while connecting, at the stored place.
    QCOMPARE(w.width(), 268);
    QCOMPARE(w.pos(), QPoint(left, 20));

    // As when the controller has identified itself.
    Q_EMIT w.Controller().Identified(w.Link().DecodedSnapshot(), 100);
    // The identity widens the window for the open panel.
    QCOMPARE(w.width(), 536);
    // If the wide window would reach off the desktop it is centred on monitor zero instead.
    QCOMPARE(w.pos(), kept ? QPoint(left, 20) : CentredOnMonitorZero(QSize(536, 435)));

    // Disconnect at the centre, Connect from the right edge: the main window opens narrow where the
    // connect window was, not centred for the width it had when it was hidden.
    Click(w.Img_Button_Disconnect());
    // Disconnect hides the main window and shows the connect window.
    QVERIFY(f.connectWindow->isVisible());
    // The connect window is put where only a narrow window fits.
    f.connectWindow->move(DesktopRight() + 1 - 268, 30);
    // Connect again; nothing answers, so the main window opens in the connecting view.
    Click(f.connectWindow->Img_Button_Connect);
    QVERIFY(w.isVisible());
    QCOMPARE(w.width(), 268);
    // Narrow, at the connect window's place, not centred for the width it had before.
    QCOMPARE(w.pos(), QPoint(DesktopRight() + 1 - 268, 30));
    QVERIFY(f.errors.Texts().isEmpty());
}

void MainWindowTest::windowSystemCannotMaximiseOrMinimise() {
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The request is undone; WindowActive is masked out since the window may also be active.
    w.setWindowState(Qt::WindowMaximized);
    QTRY_COMPARE(w.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    // The size stays that of the narrow window.
    QCOMPARE(w.size(), QSize(268, 435));
    w.setWindowState(Qt::WindowFullScreen);
    QTRY_COMPARE(w.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    // A minimise from the window system is undone as well.
    w.setWindowState(Qt::WindowMinimized);
    QTRY_COMPARE(w.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    QCOMPARE(w.size(), QSize(268, 435));
}

void MainWindowTest::minimiseButtonMinimises() {
    MainWindowFixture f;
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The pointer over the minimise button gives both chrome buttons their hover pictures, 3 and
    // 4.
    Enter(w.Chrome().Img_Minimize_Window);
    QCOMPARE(w.Chrome().Img_Close_Window->ShownPicture(), 3);
    QCOMPARE(w.Chrome().Img_Minimize_Window->ShownPicture(), 4);
    Click(w.Chrome().Img_Minimize_Window);
    // The window system changes the state asynchronously, so a short wait.
    QTest::qWait(50);
    QVERIFY(w.windowState() & Qt::WindowMinimized);
    // The main window keeps the hover pair after the release.
    QCOMPARE(w.Chrome().Img_Close_Window->ShownPicture(), 3);
    QCOMPARE(w.Chrome().Img_Minimize_Window->ShownPicture(), 4);
    // Restored from the task bar: normal again, and a later minimise by the system is undone.
    w.setWindowState(Qt::WindowNoState);
    // Restored from the task bar, the window is normal again.
    QTRY_COMPARE(w.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    // After the restore a system minimise is undone again: only the minimise button minimises.
    w.setWindowState(Qt::WindowMinimized);
    QTRY_COMPARE(w.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
}

void MainWindowTest::disconnectStopsTheLinkAndReturnsToTheConnectWindow() {
    MainWindowFixture f([](SettingsRecord& r) {
        r.AutoConnect.Set(true);
        // A loopback address where nothing answers; the receiver runs all the same.
        r.ControllerIp = loopback::MainWindow.OctetsAt(1);
    });
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.move(70, 80);
    // The receiver starts after the show; waiting for it makes the stop below a real stop.
    QTRY_VERIFY(w.Link().ReceiverRunning.load());

    Enter(w.Img_Button_Disconnect());
    // Picture 1 under the pointer.
    QCOMPARE(w.Img_Button_Disconnect()->ShownPicture(), 1);
    Press(w.Img_Button_Disconnect());
    QCOMPARE(w.Img_Button_Disconnect()->ShownPicture(), 1); // no pressed picture
    // The release is the click that disconnects.
    Release(w.Img_Button_Disconnect());

    QVERIFY(f.errors.Texts().isEmpty());
    // The receiver is gone and its running flag cleared.
    QVERIFY(!w.Controller().Receiver());
    QVERIFY(!w.Link().ReceiverRunning.load());
    QVERIFY(!w.tmr_Get_KORVA_Info()->isActive());
    QVERIFY(!w.tmr_Connection_Timeout()->isActive());
    QVERIFY(!w.isVisible());
    QVERIFY(f.connectWindow->isVisible());
    // The settings on disk no longer connect at start and hold the window's last position.
    const SettingsRecord disk = f.settings.OnDisk();
    QVERIFY(!disk.AutoConnect.IsSet());
    QCOMPARE(QPoint(disk.WindowLeft, disk.WindowTop), QPoint(70, 80));
    // The connect window opens where the main window was.
    QCOMPARE(f.connectWindow->pos(), QPoint(70, 80));
}

void MainWindowTest::disconnectThatCannotSaveStillReturnsToTheConnectWindow() {
    MainWindowFixture f([](SettingsRecord& r) {
        r.AutoConnect.Set(true);
        r.ControllerIp = loopback::MainWindow.OctetsAt(2);
        r.WindowLeft = 11;
        r.WindowTop = 12;
    });
    TfrmMain& w = *f.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.move(70, 80);
    QTRY_VERIFY(w.Link().ReceiverRunning.load());
    {
        // FullDisk makes file writes fail only inside this block; Active() shows it took effect
        // before the click.
        FullDisk full;
        QVERIFY(full.Active());
        Click(w.Img_Button_Disconnect());
    }

    // The link is stopped and the connect window is back, where the connect can be made again.
    QVERIFY(!w.Controller().Receiver());
    // The link is stopped and the timers are off even though the save failed.
    QVERIFY(!w.tmr_Get_KORVA_Info()->isActive());
    QVERIFY(!w.tmr_Connection_Timeout()->isActive());
    QVERIFY(!w.isVisible());
    QVERIFY(f.connectWindow->isVisible());
    // Told once, with the save's error, and what the next start will do.
    QCOMPARE(f.errors.Texts(),
             QStringList{QStringLiteral("Disconnected, but the settings could not be saved:\n"
                                        "Cannot write the settings file ") +
                         f.settings.Store().FilePath() +
                         QStringLiteral(": File too large\n"
                                        "KORVA Rivo will connect to the controller again at its next start.")});
    // The file still says to connect at start, and so does the record a later save writes.
    const SettingsRecord disk = f.settings.OnDisk();
    // The file still holds the old values, including the position 11, 12 from the creation step.
    QVERIFY(disk.AutoConnect.IsSet());
    QCOMPARE(QPoint(disk.WindowLeft, disk.WindowTop), QPoint(11, 12));
    // The record in memory keeps them too, so a later save writes the same thing the file already
    // says.
    QVERIFY(f.Record().AutoConnect.IsSet());
    QCOMPARE(QPoint(f.Record().WindowLeft, f.Record().WindowTop), QPoint(11, 12));
}

void MainWindowTest::destructionStoresThePositionOnlyWhileConnected_data() {
    QTest::addColumn<bool>("autoConnect");
    QTest::newRow("connected: stored") << true;
    // Without AutoConnect the main window is not connected, and its position is left to the
    // connect window.
    QTest::newRow("not connected: the connect window's business") << false;
}

void MainWindowTest::destructionStoresThePositionOnlyWhileConnected() {
    QFETCH(bool, autoConnect);
    MainWindowFixture f([&](SettingsRecord& r) {
        r.AutoConnect.Set(autoConnect);
        r.ControllerIp = loopback::MainWindow.OctetsAt(3);
        r.WindowLeft = 11;
        r.WindowTop = 12;
    });
    // The window is shown and moved, so its position differs from the stored one.
    f.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
    f.main->move(150, 160);
    // Destroys the main window while the fixture's settings live on to be read.
    f.main.reset();
    const SettingsRecord disk = f.settings.OnDisk();
    // Only a connected window's destruction writes its position; otherwise 11, 12 from creation
    // remain.
    QCOMPARE(QPoint(disk.WindowLeft, disk.WindowTop), autoConnect ? QPoint(150, 160) : QPoint(11, 12));
    // AutoConnect on disk is unchanged by the destruction in both rows.
    QCOMPARE(disk.AutoConnect.IsSet(), autoConnect);
    QVERIFY(f.errors.Texts().isEmpty());
}

// QTEST_MAIN creates the application and runs every slot; the moc include provides the Q_OBJECT
// code for a class declared in this file.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
