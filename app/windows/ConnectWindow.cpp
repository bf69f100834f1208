/*
 * Builds the frameless connect window at the size of its background picture and wires its controls
 * to handlers that keep the settings record in step with what is shown. The four chained address
 * boxes are hidden while the own-network tick is set, and each tick change or typed machine name
 * is saved at once. The main window must be handed in with SetMainWindow before Connect can show
 * it; FillFromSettings loads the stored state into the controls. Connect reads the boxes, saves
 * the address with AutoConnect, hides this window, shows the main one and emits
 * StartConnectionRequested.
 */
#include "app/windows/ConnectWindow.h"

#include "app/controls/ClickableLabel.h"
#include "app/controls/DesktopOpener.h"
#include "app/controls/ErrorHandler.h"
#include "app/controls/FocusRing.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageLists.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/Monitors.h"
#include "app/controls/OctetBox.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/TitleStrip.h"
#include "app/controls/WindowChrome.h"
#include "app/controls/WindowLook.h"
#include "app/core/OctetInput.h"
#include "app/core/SettingsRecord.h"
#include "assets/Pictures.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>

namespace korva {

namespace {

// Indexes into the tick box's picture list, passed to ShowPicture; the checked state is kept
// separately through SetChecked.
constexpr int TickEmpty = 0;
constexpr int TickTicked = 1;

// Names, styles and places an edit box; the octet loop passes in an OctetBox so that subclass gets
// the same styling as a plain box.
QLineEdit* MakeEditBox(QWidget* parent, const char* name, const QString& accessibleName, QRect place,
                       QLineEdit* edit = nullptr) {
    if (!edit)
        edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessibleName);
    look::StyleEditBox(edit, textsize::Small);
    edit->setGeometry(place);
    return edit;
}

} // namespace

TfrmConnect::TfrmConnect(SettingsStore& settings, const QString& versionText, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), settings_(settings) {
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QString::fromLatin1(look::WindowTitle));
    setAccessibleName(QString::fromLatin1(look::ConnectWindowName));
    look::SetBackgroundColour(this, colour::WindowBackground);

    ImgMain_Window = new ImageView(this);
    ImgMain_Window->setObjectName(QStringLiteral("ImgMain_Window"));
    ImgMain_Window->setGeometry(0, 0, DesignWidth, DesignHeight);
    ImgMain_Window->SetPicture(assets::Picture(QStringLiteral("ImgMain_Window")));

    // The window's size is that of its background picture.
    resize(ImgMain_Window->size());

    // The chrome's controls are kept under the window's own names so the handlers and the tab
    // order can reach them directly.
    Chrome = new WindowChrome(this, WindowChrome::MinimiseRelease::ReleaseShowsNormalPair);
    Img_Close_Window = Chrome->Img_Close_Window;
    Img_Minimize_Window = Chrome->Img_Minimize_Window;
    lbl_Form_Titlebar_Move = Chrome->lbl_Form_Titlebar_Move;
    Img_Titlebar_Icon = Chrome->Img_Titlebar_Icon;
    lbl_Window_Title = Chrome->lbl_Window_Title;
    Chrome->SetStripWidth(StripWidth);
    lbl_Window_Title->SetClickable(true);

    Img_My_KORVA_Network_Tick = new ImageButton(QStringLiteral("Connected to My KORVA network"), this);
    Img_My_KORVA_Network_Tick->setObjectName(QStringLiteral("Img_My_KORVA_Network_Tick"));
    Img_My_KORVA_Network_Tick->SetImageList(ImageListPictures(QStringLiteral("ImageList_Tickbox")));
    Img_My_KORVA_Network_Tick->SetCheckable(true);
    // Starts empty; FillFromSettings sets the stored state later.
    Img_My_KORVA_Network_Tick->ShowPicture(TickEmpty);
    Img_My_KORVA_Network_Tick->setGeometry(41, 171, 14, 14);

    // Drawn smaller where the system's sans is wider than the box (no condensed face), never cut.
    auto* connectedLabel = new OptimalFillLabel(this);
    lbl_Connected_To_My_KORVA = connectedLabel;
    lbl_Connected_To_My_KORVA->setObjectName(QStringLiteral("lbl_Connected_To_My_KORVA"));
    look::StyleLabel(lbl_Connected_To_My_KORVA, colour::Text, textsize::Small);
    lbl_Connected_To_My_KORVA->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbl_Connected_To_My_KORVA->setTextFormat(Qt::PlainText);
    connectedLabel->SetMaxPixelSize(textsize::Small);
    connectedLabel->SetFitWidthOnly(true);
    lbl_Connected_To_My_KORVA->setGeometry(60, 171, 169, 13);
    connectedLabel->setText(QStringLiteral("Connected to My KORVA network"));

    Img_IP_Addr_Boxes = new ImageView(this);
    Img_IP_Addr_Boxes->setObjectName(QStringLiteral("Img_IP_Addr_Boxes"));
    Img_IP_Addr_Boxes->SetPicture(assets::Picture(QStringLiteral("Img_IP_Addr_Boxes")));
    Img_IP_Addr_Boxes->setGeometry(55, 194, 159, 20);

    const char* octetNames[4] = {"Edit_IP0", "Edit_IP1", "Edit_IP2", "Edit_IP3"};
    QLineEdit** octetBoxes[4] = {&Edit_IP0, &Edit_IP1, &Edit_IP2, &Edit_IP3};
    // One validator, owned by the window, is shared by all four boxes. It allows zero to three
    // digits so a box can be emptied while typing; values above an address number's range pass
    // here and are refused by ReadOctet on Connect.
    const auto* digitsOnly =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    OctetBox* previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        auto* octet = new OctetBox(this);
        QLineEdit* edit = MakeEditBox(this, octetNames[i], QStringLiteral("Address number %1").arg(i + 1),
                                      QRect(56 + 42 * i, 196, 31, 16), octet);
        // Each box is told the one after it; the last box has no next box.
        if (previous)
            previous->SetNextBox(octet);
        previous = octet;
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(3);
        edit->setValidator(digitsOnly);
        edit->setText(QStringLiteral("0"));
        *octetBoxes[i] = edit;
    }

    Img_Button_Connect =
        MakeImageButton(this, "Img_Button_Connect", QStringLiteral("Connect"), "ImageList_Connect_Button",
                        ButtonPictures::Ordinary(), QRect(41, 224, 187, 20));
    Img_Button_Connect->SetIgnoresDoubleClick(true); // one connection per click

    Edit_Machine_Name =
        MakeEditBox(this, "Edit_Machine_Name", QStringLiteral("Machine name"), QRect(48, 298, 180, 16));
    Edit_Machine_Name->setMaxLength(32767);

    lbl_Machine_Name_Hint = new QLabel(
        QStringLiteral("Give a name of your machine for your reference.\nExample: My Mill - Main Workshop"),
        this);
    lbl_Machine_Name_Hint->setObjectName(QStringLiteral("lbl_Machine_Name_Hint"));
    look::StyleLabel(lbl_Machine_Name_Hint, colour::Text, textsize::Hint);
    lbl_Machine_Name_Hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbl_Machine_Name_Hint->setGeometry(0, 320, 267, 22);

    Label_Docs_Link = new ClickableLabel(this);
    Label_Docs_Link->setObjectName(QStringLiteral("Label_Docs_Link"));
    Label_Docs_Link->setText(QStringLiteral("KORVA Documentation"));
    look::StyleLabel(Label_Docs_Link, colour::Accent, textsize::Small);
    Label_Docs_Link->setAlignment(Qt::AlignCenter);
    Label_Docs_Link->setCursor(Qt::PointingHandCursor);
    Label_Docs_Link->SetLink(true); // a link to assistive tools, pressed as clicked
    Label_Docs_Link->move(62, 367);
    // Sized after the text is set, so the clickable area matches the caption's width.
    Label_Docs_Link->adjustSize();

    // The creation step.
    lbl_VersionInfo = new OptimalFillLabel(this);
    lbl_VersionInfo->setObjectName(QStringLiteral("lbl_VersionInfo"));
    look::StyleLabel(lbl_VersionInfo, colour::Text, textsize::Small);
    lbl_VersionInfo->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbl_VersionInfo->setGeometry(154, 405, 110, 28);
    lbl_VersionInfo->SetClickable(true);
    // At the stored position, unless that is off the desktop (placed as when shown).
    move(monitors::PlaceOnDesktop(QPoint(settings_.Record().WindowLeft, settings_.Record().WindowTop),
                                  size()));
    lbl_VersionInfo->setText(versionText);
    Chrome->ShowNormalPair();
    Chrome->CentreTitle();
    // Kept above the title strip after centring so its clicks reach the label.
    lbl_Window_Title->raise();

    // Keyboard: every control that does something takes the focus, the address first. The version
    // text opens the documentation with the mouse only: the documentation line does it for the
    // keyboard.
    for (QWidget* control : TabOrder())
        control->setFocusPolicy(Qt::StrongFocus);
    lbl_VersionInfo->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget*> order = TabOrder();
    // Chains consecutive pairs: eleven controls give ten links, from the first address box to the
    // close button.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    Focus_Ring = new FocusRing(this);

    connect(Chrome, &WindowChrome::CloseClicked, this, &TfrmConnect::Img_Close_WindowClick);
    connect(Chrome, &WindowChrome::MinimiseClicked, this, &TfrmConnect::Img_Minimize_WindowClick);
    connect(Img_My_KORVA_Network_Tick, &ImageButton::Clicked, this,
            &TfrmConnect::Img_My_KORVA_Network_TickClick);
    connect(Edit_Machine_Name, &QLineEdit::textEdited, this, &TfrmConnect::Edit_Machine_NameChange);
    connect(Img_Button_Connect, &ImageButton::Clicked, this, &TfrmConnect::Img_Button_ConnectClick);
    connect(Label_Docs_Link, &ClickableLabel::Clicked, this, &TfrmConnect::Label_Docs_LinkClick);
    connect(lbl_VersionInfo, &ClickableLabel::Clicked, this, &TfrmConnect::Label_Docs_LinkClick);
    // The docs line, the version text and the window title all open the documentation.
    connect(lbl_Window_Title, &ClickableLabel::Clicked, this, &TfrmConnect::Label_Docs_LinkClick);
}

TfrmConnect::~TfrmConnect() {
    // FormDestroy's own flag makes this call a no-op if the destruction step already ran.
    FormDestroy();
}

QList<QWidget*> TfrmConnect::TabOrder() const {
    // What the window is for first: the address, the machine's name, the own network, Connect; then
    // the documentation and the window's own buttons.
    return {Edit_IP0,           Edit_IP1,        Edit_IP2,         Edit_IP3,
            Edit_Machine_Name,  Img_My_KORVA_Network_Tick,
            Img_Button_Connect, Label_Docs_Link, lbl_Window_Title, Img_Minimize_Window,
            Img_Close_Window};
}

void TfrmConnect::SetMainWindow(QWidget* mainWindow) {
    // May stay null; Connect then only hides this window.
    mainWindow_ = mainWindow;
}

void TfrmConnect::ShowOwnNetwork(bool on) {
    // Picture, checked state and the boxes' visibility change together so the window never shows
    // the tick without hiding the address.
    Img_My_KORVA_Network_Tick->ShowPicture(on ? TickTicked : TickEmpty);
    Img_My_KORVA_Network_Tick->SetChecked(on);
    Img_IP_Addr_Boxes->setVisible(!on);
    for (QLineEdit* box : OctetBoxes())
        box->setVisible(!on);
}

void TfrmConnect::FillFromSettings() {
    const SettingsRecord& record = settings_.Record();
    ShowOwnNetwork(record.UseOwnNetwork.IsSet());
    Edit_Machine_Name->setText(record.MachineName.Text());
    const auto boxes = OctetBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setText(QString::number(record.ControllerIp[i]));
}

void TfrmConnect::FormShow() {
    ImgMain_Window->update();
    const SettingsRecord& record = settings_.Record();
    // Placed again on every show, since the stored position may have changed since construction.
    move(monitors::PlaceOnDesktop(QPoint(record.WindowLeft, record.WindowTop), size()));
}

void TfrmConnect::FormClose() {
    // Closing the connect window ends the program's event loop rather than just hiding it.
    QCoreApplication::exit(0);
}

void TfrmConnect::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    Guarded([this] {
        SettingsRecord& record = settings_.Record();
        // While AutoConnect is set the position is left to the main window, whose destruction step
        // stores it.
        if (record.AutoConnect.IsSet())
            return;
        record.WindowLeft = x();
        record.WindowTop = y();
        settings_.SaveSettings();
    });
}

void TfrmConnect::Img_Close_WindowClick() {
    FormClose();
}

void TfrmConnect::Img_Minimize_WindowClick() {
    // WindowActive is cleared along with adding WindowMinimized.
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TfrmConnect::Img_My_KORVA_Network_TickClick() {
    Guarded([this] {
        SettingsRecord& record = settings_.Record();
        // The new state is derived from the stored flag, not the button's own state, so display
        // and settings cannot drift apart.
        const bool on = !record.UseOwnNetwork.IsSet();
        ShowOwnNetwork(on);
        record.UseOwnNetwork.Set(on);
        settings_.SaveSettings();
    });
}

void TfrmConnect::Edit_Machine_NameChange() {
    // textEdited fires only for user edits, so the setText in FillFromSettings does not trigger a
    // save.
    GuardedKeystroke([this] {
        settings_.Record().MachineName.Assign(Edit_Machine_Name->text());
        settings_.SaveSettings();
    });
}

void TfrmConnect::Img_Button_ConnectClick() {
    // Every box is read, shown or hidden; the first that holds no address number stops the action
    // before anything is changed, and the user is told which box it is.
    std::array<std::uint8_t, 4> octets{};
    const auto boxes = OctetBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Boxes are read in order; if box 2 fails, boxes 3 and 4 are not read and no setting
        // changes.
        const OctetReading reading = ReadOctet(boxes[i]->text());
        if (reading.problem != OctetProblem::None) {
            RefuseOctet(static_cast<int>(i), reading.problem);
            return;
        }
        octets[i] = reading.value;
    }
    const bool connected = Guarded([this, &octets] {
        SettingsRecord& record = settings_.Record();
        // Snapshot for rolling back the fields changed below if the save throws.
        const SettingsRecord before = record;
        record.ControllerIp = octets;
        // Set so the next start connects without showing this window.
        record.AutoConnect.Set(true);
        record.WindowLeft = x();
        record.WindowTop = y();
        try {
            settings_.SaveSettings();
        } catch (...) {
            // Not connected after all: a later save must not store AutoConnect or this address.
            record.ControllerIp = before.ControllerIp;
            record.AutoConnect = before.AutoConnect;
            record.WindowLeft = before.WindowLeft;
            record.WindowTop = before.WindowTop;
            throw;
        }
    });
    // Guarded reported failure: the window stays up and no connection starts.
    if (!connected)
        return;
    hide();
    // Hidden before the main window appears, then the request is emitted so the main window starts
    // connecting already visible.
    if (mainWindow_)
        mainWindow_->show();
    Guarded([this] { Q_EMIT StartConnectionRequested(); });
}

void TfrmConnect::RefuseOctet(int index, OctetProblem problem) {
    QLineEdit* box = OctetBoxes()[std::size_t(index)];
    // The message numbers boxes from 1, so index 2 is reported as box 3.
    const QString text = OctetProblemText(index + 1, box->text(), problem);
    // The focus first: the box is this window's focus control when the message is dismissed.
    if (box->isVisibleTo(this)) {
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
    } else {
        // With the own-network tick set the boxes are hidden: the tick box brings them back.
        Img_My_KORVA_Network_Tick->setFocus(Qt::OtherFocusReason);
    }
    // Uses the shared message window when one exists, otherwise the error path.
    if (TfrmMessage::Instance())
        ShowMessage(text);
    else
        ShowError(text);
}

void TfrmConnect::Label_Docs_LinkClick() {
    OpenDocumentation();
}

void TfrmConnect::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows, such as a restore from minimised, neither re-place the window nor move
    // the focus.
    if (!event->spontaneous()) {
        FormShow();
        // Ready to type the address (its first number selected), or to connect on the own network.
        if (Edit_IP0->isVisibleTo(this))
            Edit_IP0->setFocus(Qt::OtherFocusReason);
        else
            Img_Button_Connect->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmConnect::keyPressEvent(QKeyEvent* event) {
    // Reaches the window when the focused control leaves the key alone: an edit box or the tick box.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        Img_Button_ConnectClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmConnect::closeEvent(QCloseEvent* event) {
    // Accepted before exiting so Qt does not handle the close a second time.
    event->accept();
    FormClose();
}

} // namespace korva
