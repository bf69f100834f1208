#pragma once

#include "link/LinkStatus.h"
#include "transfer/CurrentFile.h"

#include <QList>
#include <QUrl>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;
class QWheelEvent;

namespace korva {

class ClickableLabel;
class ConnectionController;
class FileLine;
class ImageButton;
class ImageView;
class LinkShared;
class NotificationRules;
class Notifier;
class OptimalFillLabel;
class ProgressRing;
class SentTimeLine;
class SettingsStore;
class StatusLineLabel;
class StatusPanel;
class StatusPanelView;
class TfrmConnect;
class TitleStrip;
class ToolsPanel;
class TransferPanel;
class WindowChrome;

// The main window `frmMain`: borderless, 268 x 435 window points, 536 wide while the tools panel is
// open. It shows the connected controller (identity, status line, job counter and time, progress
// ring), the file line, and the tools panel; it accepts dropped files.
//
// The start-up creates it hidden, after the connect window. Its creation step fills the connect
// window from the settings and, when AutoConnect is set, starts connecting at once. It owns the
// program's link state (LinkShared), the connection controller that runs the link from its timers,
// and the chosen file (CurrentFile). The window holds the controls, lays them out, switches between
// the connecting and connected views and forwards events; what the link reports is shown by the parts
// that own it: the status panel, the tool list (Tools) and the transfer display. Closing it ends the program; its destruction stops the worker threads and, while connected
// (AutoConnect), stores its position. What happens on the link is also told to the machinist as a
// desktop notification through the Notifier it is given (none: nothing is shown).
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    static constexpr int NarrowWidth = 268;
    static constexpr int WideWidth = 536;
    static constexpr int DesignHeight = 435;
    static constexpr int DesignWidth = NarrowWidth;

    TfrmMain(SettingsStore& settings, TfrmConnect& connectWindow, QWidget* parent = nullptr,
             Notifier* notifier = nullptr);
    // Runs the destruction step.
    ~TfrmMain() override;

    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    LinkShared& Link() { return *link_; }
    ConnectionController& Controller() { return *controller_; }
    NC_File_To_Send_Structure CurrentFile;

    // Controls, under the program's names (the tool rows are in Tools).
    ImageView* ImgMain_Window_Normal;
    ImageView* ImgMain_Window_With_Tools;
    WindowChrome* Chrome;
    ImageButton* Img_Close_Window;
    ImageButton* Img_Minimize_Window;
    TitleStrip* lbl_Form_Titlebar_Move;
    ImageView* Img_Titlebar_Icon;
    ClickableLabel* lbl_Window_Title;
    ImageButton* Img_Settings_ICON;
    OptimalFillLabel* lbl_Machine_Name;
    ImageButton* Img_Button_Disconnect;
    ProgressRing* Ring;
    ImageView* Img_ProgressBar;
    QLabel* lbl_Progress_Bar_Percentage;
    StatusLineLabel* lbl_Machine_Status;
    ImageView* Img_Drop_NC_File;
    FileLine* FileNameLine;
    OptimalFillLabel* lbl_NC_File_Name;
    SentTimeLine* SentTime;
    QLabel* lbl_NC_File_Sent_Time;
    ImageView* Img_Editbox_KORVA_Folder_Name;
    QLineEdit* Edit_KORVA_Folder;
    ImageButton* Img_Send_File_Connect;
    ImageButton* Img_Button_Tools;
    QLabel* lbl_Jobs;
    ImageButton* Img_Button_Parts_Reset;
    OptimalFillLabel* lbl_KORVA_Info;
    ImageButton* Img_QR_Code_ICON;
    ImageView* Img_MAKE_WITH_KORVA_LOGO;
    ToolsPanel* Tools;
    QTimer* tmr_Messgae_Blink;
    QTimer* tmr_File_Sent_Time;
    QTimer* tmr_Get_KORVA_Info;     // the UiTick: the controller's Tick
    QTimer* tmr_Connection_Timeout; // the controller's WatchdogTick

    // The owners of the tick's duties on the window side.
    StatusPanelView* Status;
    TransferPanel* Transfer; // sending a file: intake, engine, progress and outcome

    // Starts a connection to the controller the settings name (the connect window's Connect button
    // and, with AutoConnect, the creation step).
    void StartConnection();

    // Handlers.
    void FormShow();
    void FormWindowStateChange();
    void FormClose();
    void FormDestroy();
    void Img_Close_WindowClick();
    void Img_Minimize_WindowClick();
    void Img_Button_DisconnectClick();
    void Img_Button_Parts_ResetClick();
    void Img_Get_Tools_DataClick();
    void Img_Button_ToolsClick();
    void Img_QR_Code_ICONClick();
    // Wheel events over the window, and those its controls leave unhandled; the tool list takes
    // those over its area.
    void FormMouseWheel(QWheelEvent* event);
    void tmr_Messgae_BlinkTimer();
    void FormDropFiles(const QList<QUrl>& urls);
    void tmr_Get_KORVA_InfoTimer();
    void tmr_Connection_TimeoutTimer();

    // Whether a drop now would be looked at: drops are switched on and no file is being sent.
    bool FileDropsAllowed() const;

    // Lays the window out for the tools panel's saved state (ToolsPanelOpen), or without the panel.
    void ApplyToolsPanelLayout();
    void ApplyNarrowLayout();

    // The "Connecting..." view: hides the connected view's controls, shows "Trying to connect to\nIP: "
    // and the controller's address on the file line, lays the window out without the tools panel,
    // shows the full progress ring and the machine name caption.
    void ShowConnectingView(const QString& controllerAddress, const QString& machineNameCaption);
    // The connected view: shows those controls and the file line again, empties the file line and
    // lays the window out for the tools panel's saved state (ToolsPanelOpen).
    void ShowConnectedView();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreateDutyOwners();
    void CreateNotifications(Notifier* notifier);
    void FollowTheLink();
    void CreationStep();
    void ConnectHandlers();
    void ShowToolsButtonPictures();
    void CentreTitleAndStrip();
    // Moves the window to `position`, or centres it on monitor 0 when the window at its present
    // size would not lie wholly on the desktop there.
    void PlaceOnDesktop(QPoint position);
    // The controls the connected view shows and the connecting view hides (the file line stays).
    QList<QWidget*> ConnectedControls() const;

    SettingsStore& settings_;
    TfrmConnect& connectWindow_;
    std::unique_ptr<LinkShared> link_;
    std::unique_ptr<StatusPanel> statusPanel_;
    std::unique_ptr<Notifier> silentNotifier_; // when no notifier is given
    std::unique_ptr<NotificationRules> notifications_;
    std::unique_ptr<ConnectionController> controller_;
    bool minimisedByButton_ = false;
    bool destroyed_ = false;
};

} // namespace korva
