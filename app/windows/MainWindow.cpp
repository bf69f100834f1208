#include "app/windows/MainWindow.h"

#include "app/controls/ErrorHandler.h"
#include "app/controls/FileChooser.h"
#include "app/controls/FocusRing.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/Monitors.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/WindowChrome.h"
#include "app/controls/WindowLook.h"
#include "app/core/SettingsRecord.h"
#include "app/windows/ConnectWindow.h"
#include "link/ConnectionController.h"
#include "link/LinkStatus.h"
#include "look/Colours.h"
#include "look/Texts.h"
#include "notify/NotificationRules.h"
#include "notify/Notifier.h"
#include "record/RecordRules.h"
#include "record/RecordSchema.h"
#include "record/ui/HistoryWindow.h"
#include "status/ui/StatusPanelView.h"
#include "tools/ui/ToolsPanel.h"
#include "transfer/FileIntake.h"
#include "transfer/FileIntakeControl.h"
#include "transfer/ui/TransferPanel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace korva {

namespace {

// Told when Disconnect could not save the settings (the save error's text goes between): the file
// still says to connect at start.
constexpr char DisconnectNotSavedPrefix[] = "Disconnected, but the settings could not be saved:\n";
constexpr char DisconnectNotSavedSuffix[] = "\nKORVA Rivo will connect to the controller again at its next start.";

// The file chooser's title.
constexpr char ChooseFileTitle[] = "Choose a G-code file to send";

} // namespace

TfrmMain::TfrmMain(SettingsStore& settings, TfrmConnect& connectWindow, QWidget* parent, Notifier* notifier,
                   RecordSink* record)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), settings_(settings),
      connectWindow_(connectWindow), link_(std::make_unique<LinkShared>()) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(look::WindowTitle));
    setAccessibleName(QString::fromLatin1(look::MainWindowName));
    look::SetBackgroundColour(this, colour::WindowBackground);
    setAcceptDrops(true);
    setFixedSize(NarrowWidth, DesignHeight);
    CreateControls();

    // The panels, bottom to top; each follows the link's events by itself.
    status_ = new StatusPanelView(this, *controller_);
    transfer_ = new TransferPanel(this, *controller_, *status_, settings_);
    tools_ = new ToolsPanel(this, *controller_, status_->Ring(), transfer_->Intake().CurrentFile(), settings_);
    connect(transfer_, &TransferPanel::DropsWelcome, this, &QWidget::setAcceptDrops);
    connect(tools_, &ToolsPanel::LayoutChanged, this, &TfrmMain::ApplyToolsPanelLayout);
    connect(controller_.get(), &ConnectionController::Connecting, this, &TfrmMain::ApplyNarrowLayout);
    connect(controller_.get(), &ConnectionController::Identified, this, &TfrmMain::ApplyToolsPanelLayout);
    connect(transfer_, &TransferPanel::ChooseFileRequested, this, &TfrmMain::ChooseFileClick);
    // The History icon at the bottom right, across from the QR icon and over the panels' controls;
    // the top-right corner is kept free for the icon that mirrors the settings icon.
    Img_History_ICON_ = MakeIconButton(this, "Img_History_ICON", QStringLiteral("History"), QRect(243, 407, 19, 20));
    connect(Img_History_ICON_, &ImageButton::Clicked, this, &TfrmMain::Img_History_ICONClick);
    SetUpKeyboard();

    if (!notifier) {
        silentNotifier_ = std::make_unique<SilentNotifier>();
        notifier = silentNotifier_.get();
    }
    notifications_ = std::make_unique<NotificationRules>(*notifier);
    notifications_->Follow(*controller_);
    if (record)
        KeepRecord(*record); // before the creation step, which may connect at once
    CreationStep();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
}

const NC_File_To_Send_Structure& TfrmMain::CurrentFile() const {
    return transfer_->Intake().CurrentFile();
}

void TfrmMain::CreateControls() {
    ImgMain_Window_Normal_ = MakePicture(this, "ImgMain_Window_Normal", QRect(0, 0, NarrowWidth, DesignHeight));
    ImgMain_Window_Normal_->SetStretchToFill(true);
    ImgMain_Window_With_Tools_ = MakePicture(this, "ImgMain_Window_With_Tools", QRect(0, 0, WideWidth, DesignHeight));
    ImgMain_Window_With_Tools_->SetStretchToFill(true);
    ImgMain_Window_With_Tools_->hide();
    chrome_ = new WindowChrome(this, WindowChrome::MinimiseRelease::ReleaseKeepsPictures);
    Img_Button_Disconnect_ = MakeImageButton(this, "Img_Button_Disconnect", QStringLiteral("Disconnect"),
                                             "ImageList_Disconnect_Button",
                                             {1, 0, ButtonPictures::NoChange, ButtonPictures::NoChange},
                                             QRect(41, 72, 187, 20));

    tmr_Get_KORVA_Info_ = new QTimer(this);
    tmr_Get_KORVA_Info_->setObjectName(QStringLiteral("tmr_Get_KORVA_Info"));
    tmr_Connection_Timeout_ = new QTimer(this);
    tmr_Connection_Timeout_->setObjectName(QStringLiteral("tmr_Connection_Timeout"));
    controller_ = std::make_unique<ConnectionController>(*link_, *tmr_Get_KORVA_Info_, *tmr_Connection_Timeout_);

    connect(chrome_, &WindowChrome::CloseClicked, this, &TfrmMain::Img_Close_WindowClick);
    connect(chrome_, &WindowChrome::MinimiseClicked, this, &TfrmMain::Img_Minimize_WindowClick);
    connect(Img_Button_Disconnect_, &ImageButton::Clicked, this, &TfrmMain::Img_Button_DisconnectClick);
    connect(tmr_Get_KORVA_Info_, &QTimer::timeout, this, &TfrmMain::tmr_Get_KORVA_InfoTimer);
    connect(tmr_Connection_Timeout_, &QTimer::timeout, this, &TfrmMain::tmr_Connection_TimeoutTimer);
    connect(&connectWindow_, &TfrmConnect::StartConnectionRequested, this, &TfrmMain::StartConnection);
}

void TfrmMain::Img_History_ICONClick() {
    if (!history_) {
        history_ = new HistoryWindow(settings_.Folder() + RecordFileName, this);
        history_->move(geometry().center() - QPoint(HistoryWindow::DesignWidth / 2, HistoryWindow::DesignHeight / 2));
    }
    if (history_->isVisible())
        history_->Refresh(); // a first show reads the record by itself

    history_->showNormal();
    history_->raise();
    history_->activateWindow();
}

void TfrmMain::KeepRecord(RecordSink& sink) {
    record_ = std::make_unique<RecordRules>(sink);
    record_->Follow(*controller_);
    connect(tools_, &ToolsPanel::ToolsReportWritten, record_.get(), &RecordRules::ToolsReportWritten);
}

QList<QWidget*> TfrmMain::TabOrder() const {
    QList<QWidget*> order{chrome_->Img_Close_Window, chrome_->Img_Minimize_Window,
                          transfer_->Img_Settings_ICON(), Img_Button_Disconnect_};
    order << transfer_->TabOrder();
    order << tools_->Img_Button_Tools() << status_->Img_Button_Parts_Reset() << tools_->Img_QR_Code_ICON()
          << Img_History_ICON_;
    order << tools_->WidePartControls();
    return order;
}

void TfrmMain::SetUpKeyboard() {
    const QList<QWidget*> order = TabOrder();
    for (QWidget* control : order) {
        // Buttons are reached with Tab and pressed with Enter or Space; a mouse click leaves the
        // focus where it was. The folder box takes it from a click too, to be typed in.
        if (!qobject_cast<QLineEdit*>(control))
            control->setFocusPolicy(Qt::TabFocus);
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    Focus_Ring_ = new FocusRing(this);
    openFileShortcut_ = new QShortcut(QKeySequence::Open, this);
    openFileShortcut_->setObjectName(QStringLiteral("OpenFileShortcut"));
    connect(openFileShortcut_, &QShortcut::activated, this, &TfrmMain::ChooseFileClick);
}

void TfrmMain::CreationStep() {
    const SettingsRecord& record = settings_.Record();
    // Close and minimise show the connect window's normal pair; the chrome placed its controls, the
    // strip and the title.
    chrome_->ShowNormalPair();
    chrome_->lbl_Window_Title->raise();

    link_->SetAllToolNames("-");
    ApplyToolsPanelLayout();
    transfer_->ShowMappedFolder(record.MappedFolder.Text());
    connectWindow_.FillFromSettings();
    status_->lbl_Machine_Name()->setText(record.MachineName.Text());

    // Start where the window will be shown, so that a notice at start-up is centred over the place
    // the user works in rather than over the screen's corner.
    PlaceOnDesktop(QPoint(record.WindowLeft, record.WindowTop));
    if (record.AutoConnect.IsSet())
        StartConnection();
}

void TfrmMain::StartConnection() {
    const SettingsRecord& record = settings_.Record();
    controller_->StartConnection(record.UseOwnNetwork.IsSet(), record.ControllerIp, record.MachineName.Text());
}

// ---- Lifecycle

void TfrmMain::FormShow() {
    ImgMain_Window_With_Tools_->update();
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

bool TfrmMain::FormCloseQuery() {
    if (!transfer_->AskToStopSending())
        return false;
    if (!transfer_->StopSending())
        return true;
    // The program ends once the machinist has read what the stop left on the drive (asking again
    // should another file have been sent meanwhile).
    if (TfrmMessage* message = TfrmMessage::Instance(); message && message->isVisible()) {
        disconnect(closeWhenMessageRead_);
        disconnect(closeCalledOff_);
        closeWhenMessageRead_ = connect(
            message, &TfrmMessage::Dismissed, this,
            [this] {
                disconnect(closeCalledOff_);
                if (FormCloseQuery())
                    FormClose();
            },
            Qt::SingleShotConnection);
        // A message put away unanswered (a file dropped on it came to this window) calls the close
        // off: the user went on working here.
        closeCalledOff_ = connect(
            message, &TfrmMessage::PutAside, this, [this] { disconnect(closeWhenMessageRead_); },
            Qt::SingleShotConnection);
        return false;
    }
    return true;
}

void TfrmMain::FormClose() {
    QCoreApplication::exit(0);
}

void TfrmMain::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    status_->tmr_Messgae_Blink()->stop();
    transfer_->tmr_File_Sent_Time()->stop();
    transfer_->Shutdown();
    controller_->Shutdown();
    if (record_)
        record_->Finish(); // the program's end closes what the record has open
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
    if (FormCloseQuery())
        FormClose();
}

void TfrmMain::Img_Minimize_WindowClick() {
    minimisedByButton_ = true;
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TfrmMain::Img_Button_DisconnectClick() {
    // A file being sent is stopped only when the user says so; Keep sending changes nothing.
    if (!transfer_->AskToStopSending())
        return;
    // A message still up concerns this window's connection, which ends here: it goes. What the stop
    // itself tells (a file cut short) comes after, and stays.
    TfrmMessage* message = TfrmMessage::Instance();
    if (message)
        message->hide();
    // A close that waited for that message to be read is called off with it: the user chose to go
    // back to the connect window, not to end the program at some later OK.
    disconnect(closeWhenMessageRead_);
    disconnect(closeCalledOff_);
    transfer_->StopSending();
    // The link, its threads and its timers are stopped first; from here on the connect window comes
    // back whatever happens to the settings, or the user would be left in a window that shows
    // nothing live and cannot connect again.
    controller_->Disconnect();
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
    // A message the stop left is read over the window now shown.
    if (message)
        message->CentreOver(&connectWindow_);
    if (!saveError.isNull())
        ShowError(QString::fromLatin1(DisconnectNotSavedPrefix) + saveError +
                  QString::fromLatin1(DisconnectNotSavedSuffix));
}

void TfrmMain::tmr_Get_KORVA_InfoTimer() {
    controller_->Tick();
}

void TfrmMain::tmr_Connection_TimeoutTimer() {
    controller_->WatchdogTick();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
        // The window itself holds the focus (it takes none from the user): no control is marked
        // until the first Tab.
        setFocus(Qt::OtherFocusReason);
    }
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormWindowStateChange();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TfrmMain::wheelEvent(QWheelEvent* event) {
    FormMouseWheel(event);
}

void TfrmMain::FormMouseWheel(QWheelEvent* event) {
    const QPoint at(static_cast<int>(std::floor(event->position().x())),
                    static_cast<int>(std::floor(event->position().y())));
    event->setAccepted(tools_->FormMouseWheel(at, event->angleDelta().y()));
}

// ---- Layout

void TfrmMain::ApplyToolsPanelLayout() {
    if (!settings_.Record().ToolsPanelOpen.IsSet()) {
        ApplyNarrowLayout();
        return;
    }
    tools_->ShowOpenPanelPicture();
    ImgMain_Window_With_Tools_->show();
    tools_->ShowWidePart(true);
    setFixedSize(ImgMain_Window_With_Tools_->size());
    CentreTitleAndStrip();
    // Wider now: placed again when the wide window would reach off the desktop.
    PlaceOnDesktop(pos());
}

void TfrmMain::ApplyNarrowLayout() {
    // The focus leaves the part that is going out of sight for the Tools button that hides it.
    if (tools_->WidePartControls().contains(focusWidget())) {
        if (tools_->Img_Button_Tools()->isVisibleTo(this))
            tools_->Img_Button_Tools()->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    tools_->ShowWidePart(false);
    ImgMain_Window_With_Tools_->hide();
    setFixedSize(ImgMain_Window_Normal_->size());
    CentreTitleAndStrip();
}

void TfrmMain::CentreTitleAndStrip() {
    chrome_->CentreTitle();
    chrome_->SetStripWidth(width());
}

// ---- File drops

bool TfrmMain::FileDropsAllowed() const {
    return transfer_->Intake().Gate() == IntakeGate::Open;
}

bool TfrmMain::FormDropFiles(const QList<QUrl>& urls) {
    return transfer_->Intake().Take({PathsOfUrls(urls), FileRoute::Drop});
}

bool TfrmMain::FileChoiceAllowed() const {
    return FileDropsAllowed() && transfer_->Img_Drop_NC_File()->isVisibleTo(this);
}

void TfrmMain::ChooseFileClick() {
    if (!FileChoiceAllowed())
        return;
    // Opens where the chosen file lies (dropped or chosen), else where a file was chosen last.
    if (CurrentFile().Valid)
        chooserFolder_ = QFileInfo(CurrentFile().PathText()).absolutePath();
    const QString path =
        ChooseFile(this, FileChoice{QString::fromLatin1(ChooseFileTitle), GcodeFileFilter(), chooserFolder_});
    if (path.isEmpty())
        return;
    chooserFolder_ = QFileInfo(path).absolutePath();
    // Through the intake's gate as it stands now: the machine may have started, or a file be on its
    // way, while the chooser was open.
    transfer_->Intake().Take({{path}, FileRoute::Chooser});
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (FileDropsAllowed() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && FormDropFiles(urls))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace korva
