#pragma once

#include "transfer/CurrentFile.h"

#include <QList>
#include <QUrl>
#include <QWidget>
#include <memory>

class QShortcut;
class QTimer;
class QWheelEvent;

namespace korva {

class ConnectionController;
class FocusRing;
class HistoryWindow;
class RecordRules;
class RecordSink;
class ImageButton;
class ImageView;
class LinkShared;
class NotificationRules;
class Notifier;
class SettingsStore;
class StatusPanelView;
class TfrmConnect;
class ToolsPanel;
class TransferPanel;
class WindowChrome;

// The main window `frmMain`: borderless, 268 x 435 window points, 536 wide while the tools panel is
// open; it accepts dropped files. It places the chrome and three feature panels, each of which
// creates and owns its controls and follows the link's events: the status panel (identity, machine
// name, status line, job count, ring), the transfer panel (file line, sent-time line, folder box,
// Send File) and the tools panel (the toggle, the list, its buttons, the QR icon). The window itself
// handles its state, layout and placement, drops, the file chooser, closing, and the Disconnect
// button.
//
// Besides a drop, a file can be chosen in the file chooser, opened by a click on the drop picture or
// on the file line and by Ctrl+O (Cmd+O on macOS) wherever the window shows the drop picture and
// would take a drop; the chosen file goes the way of a dropped one.
//
// Keyboard: Tab visits the buttons and the folder box in reading order, the narrow part first and
// then, while the window is wide, the tool list and its two buttons; Enter or Space presses the
// focused button as a click does, and the arrow keys, Page Up and Down, Home and End scroll the
// focused tool list. The focused control wears the focus ring. A window just shown marks no control:
// the first Tab does.
//
// The start-up creates it hidden, after the connect window. Its creation step fills the connect
// window from the settings and, when AutoConnect is set, starts connecting at once. It owns the
// program's link state (LinkShared), the connection controller with its two timers
// (`tmr_Get_KORVA_Info`, the UiTick, and `tmr_Connection_Timeout`) and the notification rules, which tell what happens on the link through the Notifier it is given (none:
// nothing is shown). Closing it ends the program; while a file is being sent, closing, quitting and
// Disconnect ask first whether to stop the transfer (FormCloseQuery). Its destruction stops the
// worker threads and, while connected (AutoConnect), stores its position.
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    static constexpr int NarrowWidth = 268;
    static constexpr int WideWidth = 536;
    static constexpr int DesignHeight = 435;
    static constexpr int DesignWidth = NarrowWidth;

    TfrmMain(SettingsStore& settings, TfrmConnect& connectWindow, QWidget* parent = nullptr,
             Notifier* notifier = nullptr, RecordSink* record = nullptr);
    // Runs the destruction step.
    ~TfrmMain() override;

    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    LinkShared& Link() { return *link_; }
    ConnectionController& Controller() { return *controller_; }
    // The chosen file, which the transfer panel's intake owns.
    const NC_File_To_Send_Structure& CurrentFile() const;

    StatusPanelView& Status() const { return *status_; }
    TransferPanel& Transfer() const { return *transfer_; }
    ToolsPanel& Tools() const { return *tools_; }
    WindowChrome& Chrome() const { return *chrome_; }
    ImageView* ImgMain_Window_Normal() const { return ImgMain_Window_Normal_; }
    ImageView* ImgMain_Window_With_Tools() const { return ImgMain_Window_With_Tools_; }
    ImageButton* Img_Button_Disconnect() const { return Img_Button_Disconnect_; }
    FocusRing* Focus_Ring() const { return Focus_Ring_; }
    QShortcut* OpenFileShortcut() const { return openFileShortcut_; }
    // The History icon at the bottom right, and the History window it opens (nullptr before).
    ImageButton* Img_History_ICON() const { return Img_History_ICON_; }
    HistoryWindow* History() const { return history_; }

    // The controls Tab visits, in that order (those of the wide part only while it is shown).
    QList<QWidget*> TabOrder() const;
    QTimer* tmr_Get_KORVA_Info() const { return tmr_Get_KORVA_Info_; }
    QTimer* tmr_Connection_Timeout() const { return tmr_Connection_Timeout_; }

    // Starts a connection to the controller the settings name (the connect window's Connect button
    // and, with AutoConnect, the creation step).
    void StartConnection();

    // Handlers.
    void FormShow();
    void FormWindowStateChange();
    // Whether the window may close now. While a file is being sent it asks first (Stop / Keep
    // sending): Keep sending refuses; Stop stops the transfer, and when that left a file cut short on
    // the controller's drive the message window says so and the program ends once it is dismissed
    // (refused now). Asked by the close button, by the window system's close and by a quit (the
    // application's quit closes the windows first; on macOS the menu's and the Dock's quit too).
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void Img_Close_WindowClick();
    void Img_Minimize_WindowClick();
    void Img_Button_DisconnectClick();
    void tmr_Get_KORVA_InfoTimer();
    void tmr_Connection_TimeoutTimer();
    // Wheel events over the window, and those its controls leave unhandled; the tool list takes
    // those over its area.
    void FormMouseWheel(QWheelEvent* event);
    // Files dropped on the window, handed to the intake as paths; returns whether its gate was open.
    bool FormDropFiles(const QList<QUrl>& urls);
    // The drop picture's or the file line's click, or Ctrl+O: asks for a file in the file chooser
    // and takes it as if it had been dropped.
    void ChooseFileClick();
    // The History icon's click: shows the History window (made at the first click), read afresh.
    void Img_History_ICONClick();

    // Keeps the machine's record in `sink` (the constructor's `record`, before the creation step may
    // connect): the record's rules follow the link's events and the tools panel's reports, and add
    // the last rows (an open machining interval, a clear still within its hold time) when the window
    // is destroyed. The sink must outlive this window.
    void KeepRecord(RecordSink& sink);

    // Whether a drop now would be looked at: the intake's gate is open (connected, not machining, no
    // tool fetch, no file being sent).
    bool FileDropsAllowed() const;
    // Whether the file chooser opens now: drops are looked at and the drop picture is shown.
    bool FileChoiceAllowed() const;

    // Lays the window out for the tools panel's saved state (ToolsPanelOpen), or without the panel.
    void ApplyToolsPanelLayout();
    void ApplyNarrowLayout();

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
    void CreationStep();
    void CentreTitleAndStrip();
    void SetUpKeyboard();
    // Moves the window to `position`, or centres it on monitor 0 when the window at its present
    // size would not lie wholly on the desktop there.
    void PlaceOnDesktop(QPoint position);

    SettingsStore& settings_;
    TfrmConnect& connectWindow_;
    std::unique_ptr<LinkShared> link_;
    ImageView* ImgMain_Window_Normal_;
    ImageView* ImgMain_Window_With_Tools_;
    WindowChrome* chrome_;
    ImageButton* Img_Button_Disconnect_;
    QTimer* tmr_Get_KORVA_Info_;
    QTimer* tmr_Connection_Timeout_;
    std::unique_ptr<ConnectionController> controller_;
    StatusPanelView* status_;
    TransferPanel* transfer_;
    ToolsPanel* tools_;
    FocusRing* Focus_Ring_;
    QShortcut* openFileShortcut_;
    ImageButton* Img_History_ICON_ = nullptr;
    HistoryWindow* history_ = nullptr; // a window of its own, a child of this one
    QString chooserFolder_; // where the file chooser opens: the chosen file's folder, or the last one
    std::unique_ptr<Notifier> silentNotifier_; // when no notifier is given
    std::unique_ptr<NotificationRules> notifications_;
    std::unique_ptr<RecordRules> record_; // when the record is kept
    bool minimisedByButton_ = false;
    bool destroyed_ = false;
    // A close that stopped a transfer ends the program once the message about the file cut short has
    // been read; a Disconnect meanwhile puts that message away and calls the close off, as does a
    // file dropped on the message, which puts it away unanswered (closeCalledOff_).
    QMetaObject::Connection closeWhenMessageRead_;
    QMetaObject::Connection closeCalledOff_;
};

} // namespace korva
