#include "app/ui/MainWindow.h"

#include "app/SettingsRecord.h"
#include "app/ui/ClickableLabel.h"
#include "app/ui/ConnectWindow.h"
#include "app/ui/ErrorHandler.h"
#include "app/ui/FileLine.h"
#include "app/ui/ImageButton.h"
#include "app/ui/ImageView.h"
#include "app/ui/Monitors.h"
#include "app/ui/OptimalFillLabel.h"
#include "app/ui/ProgressRing.h"
#include "app/ui/SentTimeLine.h"
#include "app/ui/StatusLineLabel.h"
#include "app/ui/TitleStrip.h"
#include "app/ui/WindowChrome.h"
#include "app/ui/WindowLook.h"
#include "assets/Pictures.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"
#include "notify/LinkNotifications.h"
#include "notify/NotificationTexts.h"
#include "notify/Notifier.h"
#include "status/StatusPanel.h"
#include "status/ui/StatusPanelView.h"
#include "tools/ui/QrCodeExport.h"
#include "tools/ui/ToolsPanel.h"
#include "transfer/TransferTexts.h"
#include "transfer/ui/TransferPanel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>

namespace korva {

namespace {

// Pictures of ImageList_Tools_Button: 0..2 with the panel closed, 3..5 with it open.
constexpr ButtonPictures ToolsButtonClosed{1, 0, 2, ButtonPictures::NoChange};
constexpr ButtonPictures ToolsButtonOpen{4, 3, 5, ButtonPictures::NoChange};
constexpr int ToolsClosedHover = 1;
constexpr int ToolsOpenNormal = 3;

constexpr int BlinkMs = 500;

// Told when Disconnect could not save the settings (the save error's text goes between): the file
// still says to connect at start.
constexpr char DisconnectNotSavedPrefix[] = "Disconnected, but the settings could not be saved:\n";
constexpr char DisconnectNotSavedSuffix[] = "\nKORVA Rivo will connect to the controller again at its next start.";
// Pixels between the status line's text and the drop picture below it.
constexpr int StatusLineClearance = 2;

} // namespace

TfrmMain::TfrmMain(SettingsStore& settings, TfrmConnect& connectWindow, QWidget* parent, Notifier* notifier)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), settings_(settings),
      connectWindow_(connectWindow), link_(std::make_unique<LinkShared>()) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(look::WindowTitle));
    look::SetBackgroundColour(this, colour::WindowBackground);
    setAcceptDrops(true);
    setFixedSize(NarrowWidth, DesignHeight);

    CreateControls();
    CreateDutyOwners();
    controller_ = std::make_unique<ConnectionController>(*link_,
                                                         TickDuties{*this, *statusPanel_, *Tools, Transfer->Duty()});
    controller_->SetTransferStopper([transfer = Transfer] { transfer->StopAndWait(); });
    CreateNotifications(notifier);
    ConnectHandlers();
    CreationStep();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
}

void TfrmMain::CreateControls() {
    ImgMain_Window_Normal =
        MakePicture(this, "ImgMain_Window_Normal", QRect(0, 0, NarrowWidth, DesignHeight));
    ImgMain_Window_Normal->SetStretchToFill(true);
    ImgMain_Window_With_Tools =
        MakePicture(this, "ImgMain_Window_With_Tools", QRect(0, 0, WideWidth, DesignHeight));
    ImgMain_Window_With_Tools->SetStretchToFill(true);
    ImgMain_Window_With_Tools->hide();

    Chrome = new WindowChrome(this, WindowChrome::MinimiseRelease::ReleaseKeepsPictures);
    Img_Close_Window = Chrome->Img_Close_Window;
    Img_Minimize_Window = Chrome->Img_Minimize_Window;
    lbl_Form_Titlebar_Move = Chrome->lbl_Form_Titlebar_Move;
    Img_Titlebar_Icon = Chrome->Img_Titlebar_Icon;
    lbl_Window_Title = Chrome->lbl_Window_Title;

    Img_Settings_ICON =
        MakeIconButton(this, "Img_Settings_ICON", QStringLiteral("Map a folder"), QRect(6, 24, 18, 24));

    // A long machine name gets smaller text, so that it is never cut.
    lbl_Machine_Name =
        MakeFillLabel(this, "lbl_Machine_Name", colour::White, textsize::MachineName, QRect(26, 25, 205, 34));
    lbl_Machine_Name->SetMaxPixelSize(textsize::MachineName);
    lbl_Machine_Name->SetFitWidthOnly(true);
    Img_Button_Disconnect = MakeImageButton(
        this, "Img_Button_Disconnect", QStringLiteral("Disconnect"), "ImageList_Disconnect_Button",
        {1, 0, ButtonPictures::NoChange, ButtonPictures::NoChange}, QRect(41, 72, 187, 20));

    Ring = new ProgressRing(this);
    Img_ProgressBar = Ring->Img_ProgressBar;
    lbl_Progress_Bar_Percentage = Ring->lbl_Progress_Bar_Percentage;

    Img_Drop_NC_File = MakePicture(this, "Img_Drop_NC_File", QRect(115, 193, 39, 40));
    Img_Drop_NC_File->setAccessibleName(QStringLiteral("Drop a G-code file here"));

    // The status line keeps the text size of each look; a text too wide for the box breaks at its
    // spaces, or is shortened where that would make it too tall. Its box reaches over the drop
    // picture, which the text keeps clear of.
    lbl_Machine_Status = new StatusLineLabel(this);
    lbl_Machine_Status->setObjectName(QStringLiteral("lbl_Machine_Status"));
    look::StyleLabel(lbl_Machine_Status, colour::Text, textsize::StatusLineStart);
    lbl_Machine_Status->setGeometry(70, 159, 128, 41);
    lbl_Machine_Status->KeepClearOf(Img_Drop_NC_File, StatusLineClearance);

    FileNameLine = new FileLine(this);
    lbl_NC_File_Name = FileNameLine->lbl_NC_File_Name;
    SentTime = new SentTimeLine(this);
    lbl_NC_File_Sent_Time = SentTime->lbl_NC_File_Sent_Time;

    Img_Editbox_KORVA_Folder_Name =
        MakePicture(this, "Img_Editbox_KORVA_Folder_Name", QRect(40, 283, 187, 20));
    Edit_KORVA_Folder = new QLineEdit(this);
    Edit_KORVA_Folder->setObjectName(QStringLiteral("Edit_KORVA_Folder"));
    Edit_KORVA_Folder->setAccessibleName(QStringLiteral("Folder on the USB drive"));
    look::StyleEditBox(Edit_KORVA_Folder, textsize::Small);
    Edit_KORVA_Folder->setGeometry(44, 285, 155, 16);
    // Files dropped on the box go to the window like anywhere else.
    Edit_KORVA_Folder->setAcceptDrops(false);

    Img_Send_File_Connect =
        MakeImageButton(this, "Img_Send_File_Connect", QStringLiteral("Send File"),
                        "ImageList_Send_File_Button", ButtonPictures::Ordinary(), QRect(41, 309, 187, 20));
    // A small file is sent before the second press of a double click: it must not go out twice.
    Img_Send_File_Connect->SetIgnoresDoubleClick(true);
    Img_Button_Tools = MakeImageButton(this, "Img_Button_Tools", QStringLiteral("Tools"),
                                       "ImageList_Tools_Button", ToolsButtonClosed, QRect(41, 337, 187, 20));

    lbl_Jobs = look::MakeLabel(this, "lbl_Jobs", colour::Text, textsize::Jobs,
                               Qt::AlignLeft | Qt::AlignVCenter, QRect(41, 362, 105, 20));
    lbl_Jobs->setText(QStringLiteral("Jobs:"));
    Img_Button_Parts_Reset =
        MakeImageButton(this, "Img_Button_Parts_Reset", QStringLiteral("Reset"), "ImageList_Reset_Button",
                        ButtonPictures::Ordinary(), QRect(155, 364, 73, 18));
    Img_Button_Parts_Reset->SetIgnoresDoubleClick(true);

    // Its box reaches 6 points past the window's bottom: the text is fitted to the part inside.
    lbl_KORVA_Info =
        MakeFillLabel(this, "lbl_KORVA_Info", colour::Text, textsize::IdentityStart, QRect(30, 392, 209, 49));
    lbl_KORVA_Info->SetFitInsideWindow(true);
    Img_QR_Code_ICON =
        MakeIconButton(this, "Img_QR_Code_ICON", QStringLiteral("Save QR code"), QRect(6, 405, 25, 25));

    Tools = new ToolsPanel(this, *Ring, *link_, settings_);

    // Held only for the QR picture; it lies outside the window's visible area.
    Img_MAKE_WITH_KORVA_LOGO = MakePicture(this, "Img_MAKE_WITH_KORVA_LOGO", QRect(560, 140, 160, 33));

    tmr_Messgae_Blink = new QTimer(this);
    tmr_Messgae_Blink->setObjectName(QStringLiteral("tmr_Messgae_Blink"));
    tmr_Messgae_Blink->setInterval(BlinkMs);
}

void TfrmMain::CreateDutyOwners() {
    Status = new StatusPanelView({this, lbl_Machine_Status, tmr_Messgae_Blink, lbl_Jobs, lbl_KORVA_Info,
                                  Img_Send_File_Connect, Img_Drop_NC_File, Ring, FileNameLine, SentTime});
    statusPanel_ = std::make_unique<StatusPanel>(*Status, CurrentFile);
    Transfer = new TransferPanel({this, lbl_Machine_Status, tmr_Messgae_Blink, Ring, FileNameLine, SentTime},
                                 *link_, CurrentFile, settings_, *statusPanel_);
    tmr_File_Sent_Time = Transfer->tmr_File_Sent_Time;
}

void TfrmMain::CreateNotifications(Notifier* notifier) {
    if (!notifier) {
        silentNotifier_ = std::make_unique<SilentNotifier>();
        notifier = silentNotifier_.get();
    }
    // Drops are refused while a file is sent, so the chosen file is the one the transfer sent.
    LinkNotifications::TransferTexts texts{
        [this] { return CurrentFile.Name; },
        [this](int transferResult) { return TransferOutcomeMessage(transferResult, CurrentFile.Name); },
    };
    notifications_ = std::make_unique<LinkNotifications>(*notifier, std::move(texts));
    controller_->SetNotifications(notifications_.get());
}

void TfrmMain::ConnectHandlers() {
    connect(Chrome, &WindowChrome::CloseClicked, this, &TfrmMain::Img_Close_WindowClick);
    connect(Chrome, &WindowChrome::MinimiseClicked, this, &TfrmMain::Img_Minimize_WindowClick);
    connect(Img_Button_Disconnect, &ImageButton::Clicked, this, &TfrmMain::Img_Button_DisconnectClick);
    connect(Img_Button_Parts_Reset, &ImageButton::Clicked, this, &TfrmMain::Img_Button_Parts_ResetClick);
    connect(Tools->Img_Get_Tools_Data, &ImageButton::Clicked, this, &TfrmMain::Img_Get_Tools_DataClick);
    connect(Img_Button_Tools, &ImageButton::Clicked, this, &TfrmMain::Img_Button_ToolsClick);
    connect(Img_QR_Code_ICON, &ImageButton::Clicked, this, &TfrmMain::Img_QR_Code_ICONClick);
    connect(tmr_Messgae_Blink, &QTimer::timeout, this, &TfrmMain::tmr_Messgae_BlinkTimer);
    connect(Img_Send_File_Connect, &ImageButton::Clicked, Transfer, &TransferPanel::Img_Send_File_ConnectClick);
    connect(Edit_KORVA_Folder, &QLineEdit::textEdited, Transfer, &TransferPanel::Edit_KORVA_FolderChange);
    connect(Img_Settings_ICON, &ImageButton::Clicked, Transfer, &TransferPanel::Img_Settings_ICONClick);
    connect(&connectWindow_, &TfrmConnect::StartConnectionRequested, this, &TfrmMain::StartConnection);
}

void TfrmMain::CreationStep() {
    const SettingsRecord& record = settings_.Record();

    // Starting fonts of the two fitted labels; both fit their text to their boxes from here on.
    look::SetPixelFont(lbl_KORVA_Info, textsize::IdentityStart);
    look::SetPixelFont(lbl_NC_File_Name, textsize::FileLineStart);

    // Close and minimise show the connect window's normal pair; the strip and the title.
    Chrome->ShowNormalPair();
    Img_Close_Window->move(3, 3);
    Img_Minimize_Window->move(42, 3);
    lbl_Form_Titlebar_Move->move(WindowChrome::StripLeft, 0);
    lbl_Form_Titlebar_Move->setText(QString());
    look::SetBackgroundColour(lbl_Form_Titlebar_Move, colour::TitleStrip);
    lbl_Window_Title->setText(QString::fromLatin1(look::WindowTitle));
    lbl_Window_Title->raise();

    Tools->ListToolCount = 100;
    Tools->ListVisibleRows = toollist::VisibleRows;
    Tools->ChooseToolThumb();

    link_->SetAllToolNames("-");

    ShowToolsButtonPictures();
    ApplyToolsPanelLayout();

    Tools->lbl_Tools_Sliderbar_Back->setText(QString());
    Tools->lbl_Tools_Sliderbar_Back->setAutoFillBackground(false);

    Edit_KORVA_Folder->setText(record.MappedFolder.Text());

    connectWindow_.FillFromSettings();
    lbl_Machine_Name->setText(record.MachineName.Text());

    SentTime->SetText(QString());

    // Start where the window will be shown, so that a notice at start-up is centred over the place
    // the user works in rather than over the screen's corner.
    PlaceOnDesktop(QPoint(record.WindowLeft, record.WindowTop));

    if (record.AutoConnect.IsSet())
        StartConnection();
}

void TfrmMain::StartConnection() {
    const SettingsRecord& record = settings_.Record();
    controller_->StartConnection(record.UseOwnNetwork.IsSet(), record.ControllerIp,
                                 record.MachineName.Text());
}

// ---- Lifecycle

void TfrmMain::FormShow() {
    ImgMain_Window_With_Tools->update();
    const SettingsRecord& record = settings_.Record();
    PlaceOnDesktop(QPoint(record.WindowLeft, record.WindowTop));
}

void TfrmMain::PlaceOnDesktop(QPoint position) {
    move(monitors::PlaceOnDesktop(position, size()));
}

void TfrmMain::FormWindowStateChange() {
    const Qt::WindowStates sizeStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    const Qt::WindowStates state = windowState() & sizeStates;
    if (state == Qt::WindowNoState) {
        minimisedByButton_ = false;
        return;
    }
    // The minimise button's own minimising stays until the user restores the window.
    if (state == Qt::WindowMinimized && minimisedByButton_)
        return;
    minimisedByButton_ = false;
    setWindowState(windowState() & ~sizeStates);
}

void TfrmMain::FormClose() {
    QCoreApplication::exit(0);
}

void TfrmMain::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    tmr_Messgae_Blink->stop();
    tmr_File_Sent_Time->stop();
    controller_->Shutdown();
    Guarded([this] {
        SettingsRecord& record = settings_.Record();
        if (!record.AutoConnect.IsSet())
            return; // the connect window stores its own position
        record.WindowLeft = x();
        record.WindowTop = y();
        settings_.SaveSettings();
    });
}

void TfrmMain::Img_Close_WindowClick() {
    FormClose();
}

void TfrmMain::Img_Minimize_WindowClick() {
    minimisedByButton_ = true;
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormWindowStateChange();
}

void TfrmMain::wheelEvent(QWheelEvent* event) {
    FormMouseWheel(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    FormClose();
}

// ---- Clicks

void TfrmMain::Img_Button_DisconnectClick() {
    // The link, its threads and its timers are stopped first; from here on the connect window comes
    // back whatever happens to the settings, or the user would be left in a window that shows
    // nothing live and cannot connect again.
    controller_->Img_Button_DisconnectClick();
    QString saveError;
    SettingsRecord& record = settings_.Record();
    const SettingsRecord before = record;
    record.AutoConnect.Set(false);
    record.WindowLeft = x();
    record.WindowTop = y();
    try {
        settings_.SaveSettings();
    } catch (const std::exception& error) {
        saveError = ErrorText(error);
    } catch (...) {
        saveError = QStringLiteral("Unknown error");
    }
    if (!saveError.isNull()) {
        // Not saved: the record keeps what the file keeps, so that a later save does not undo
        // what the message below tells.
        record.AutoConnect = before.AutoConnect;
        record.WindowLeft = before.WindowLeft;
        record.WindowTop = before.WindowTop;
    }
    // The next show starts connecting, in the narrow window: placed for that width.
    ApplyNarrowLayout();
    connectWindow_.show();
    hide();
    if (!saveError.isNull())
        ShowError(QString::fromLatin1(DisconnectNotSavedPrefix) + saveError +
                  QString::fromLatin1(DisconnectNotSavedSuffix));
}

void TfrmMain::Img_Button_Parts_ResetClick() {
    controller_->Img_Button_Parts_ResetClick();
}

void TfrmMain::Img_Get_Tools_DataClick() {
    controller_->Img_Get_Tools_DataClick();
}

void TfrmMain::Img_Button_ToolsClick() {
    Guarded([this] {
        SettingsFlag& panelOpen = settings_.Record().ToolsPanelOpen;
        const bool open = !panelOpen.IsSet();
        panelOpen.Set(open);
        try {
            settings_.SaveSettings();
        } catch (...) {
            // Not saved: the panel stays as it was, in the window and in the record.
            panelOpen.Set(!open);
            throw;
        }
        Img_Button_Tools->ShowPicture(open ? ToolsOpenNormal : ToolsClosedHover);
        ShowToolsButtonPictures();
        ApplyToolsPanelLayout();
    });
}

void TfrmMain::Img_QR_Code_ICONClick() {
    ExportQrCodeOfChosenFile(CurrentFile, settings_.Record().MappedFolderPath,
                             Img_MAKE_WITH_KORVA_LOGO->Picture().toImage());
}

void TfrmMain::FormMouseWheel(QWheelEvent* event) {
    const QPoint at(static_cast<int>(std::floor(event->position().x())),
                    static_cast<int>(std::floor(event->position().y())));
    event->setAccepted(Tools->FormMouseWheel(at, event->angleDelta().y()));
}

void TfrmMain::tmr_Messgae_BlinkTimer() {
    Status->ToggleStatusLine();
}

void TfrmMain::ShowToolsButtonPictures() {
    Img_Button_Tools->SetPictureTable(settings_.Record().ToolsPanelOpen.IsSet() ? ToolsButtonOpen
                                                                                : ToolsButtonClosed);
}

// ---- Views

QList<QWidget*> TfrmMain::ConnectedControls() const {
    return {lbl_Progress_Bar_Percentage,   Img_Drop_NC_File,  lbl_NC_File_Sent_Time,
            Img_Send_File_Connect,         Img_Button_Tools,  lbl_Jobs,
            Img_Button_Parts_Reset,        lbl_KORVA_Info,    Tools->Img_Get_Tools_Data,
            Tools->Img_Generate_Text_File, Edit_KORVA_Folder, Img_Editbox_KORVA_Folder_Name};
}

void TfrmMain::ShowConnectingView(const QString& controllerAddress, const QString& machineNameCaption) {
    for (QWidget* control : ConnectedControls())
        control->hide();
    FileNameLine->ShowTwoLines(QString::fromLatin1(look::TryingToConnectPrefix) + controllerAddress,
                               colour::Accent);
    ApplyNarrowLayout();
    Ring->ShowProgressRing(ProgressRing::FullPicture);
    lbl_Machine_Name->setText(machineNameCaption);
}

void TfrmMain::ShowConnectedView() {
    for (QWidget* control : ConnectedControls())
        control->show();
    FileNameLine->Show();
    FileNameLine->SetText(QString());
    ApplyToolsPanelLayout();
}

// ---- Layout

void TfrmMain::ApplyToolsPanelLayout() {
    if (!settings_.Record().ToolsPanelOpen.IsSet()) {
        ApplyNarrowLayout();
        return;
    }
    Img_Button_Tools->ShowPicture(ToolsOpenNormal);
    ImgMain_Window_With_Tools->show();
    setFixedSize(ImgMain_Window_With_Tools->size());
    CentreTitleAndStrip();
    // Wider now: placed again when the wide window would reach off the desktop.
    PlaceOnDesktop(pos());
}

void TfrmMain::ApplyNarrowLayout() {
    ImgMain_Window_With_Tools->hide();
    setFixedSize(ImgMain_Window_Normal->size());
    CentreTitleAndStrip();
}

void TfrmMain::CentreTitleAndStrip() {
    Chrome->CentreTitle();
    Chrome->SetStripWidth(width());
}

// ---- File drops

bool TfrmMain::FileDropsAllowed() const {
    return acceptDrops() && link_->LinkStatus.LinkState.load() != LinkSendingFile;
}

void TfrmMain::FormDropFiles(const QList<QUrl>& urls) {
    Transfer->FormDropFiles(urls);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (FileDropsAllowed() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (FileDropsAllowed() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!FileDropsAllowed() || urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    FormDropFiles(urls);
}

} // namespace korva
