#pragma once

#include "app/controls/FeaturePanel.h"
#include "transfer/IntakeView.h"
#include "transfer/MachineStatusLines.h"
#include "transfer/TransferProgress.h"
#include "transfer/TransferView.h"

#include <QList>
#include <QUrl>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;

namespace korva {

class ConnectionController;
class FileIntakeControl;
class FolderMapping;
class FileLine;
class ImageButton;
class ImageView;
class LinkShared;
class OptimalFillLabel;
class SentTimeLine;
class SettingsStore;
class StatusPanelView;
class TfrmStopQuestion;
class TransferDisplay;
class TransferRunner;
struct TransferEnd;

// The file transfer's panel of the main window: sending a file from the drop to the outcome. It
// creates and owns the drop picture `Img_Drop_NC_File`, the file line `lbl_NC_File_Name`, the line
// under it `lbl_NC_File_Sent_Time` with `tmr_File_Sent_Time`, the folder box `Edit_KORVA_Folder` on
// its picture `Img_Editbox_KORVA_Folder_Name`, the send button `Img_Send_File_Connect` and the settings
// icon `Img_Settings_ICON`, and the widget-free parts behind them: the file intake, the engine's owner
// and the transfer display. It follows the connection controller's events (the views, a transfer's
// progress and its end).
//
// A click on the drop picture or on the file line asks the window for the file chooser
// (ChooseFileRequested); the window decides whether a file may be chosen now and hands the chosen
// file to TakeDroppedFiles like a drop.
//
// The ring and the status line are the status panel's, which this panel asks. What it shows of the
// machine's status (the file line, the job time, Send File and the drop picture) it decides itself
// from the polls (MachineStatusLines), and the intake's gate follows the link's events and statuses.
// Every call comes on the UI thread.
class TransferPanel : public FeaturePanel, public IntakeView, public TransferView, public MachineStatusView {
    Q_OBJECT

public:
    // screenDpi: the density the file line's height is scaled to (window points are already
    // independent of the display's density, so 96).
    TransferPanel(QWidget* window, ConnectionController& controller, StatusPanelView& status,
                  SettingsStore& settings, double screenDpi = 96.0);
    ~TransferPanel() override; // stops and joins a running engine

    ImageButton* Img_Settings_ICON() const { return Img_Settings_ICON_; }
    ImageButton* Img_Drop_NC_File() const { return Img_Drop_NC_File_; }
    OptimalFillLabel* lbl_NC_File_Name() const;
    QLabel* lbl_NC_File_Sent_Time() const;
    ImageView* Img_Editbox_KORVA_Folder_Name() const { return Img_Editbox_KORVA_Folder_Name_; }
    QLineEdit* Edit_KORVA_Folder() const { return Edit_KORVA_Folder_; }
    ImageButton* Img_Send_File_Connect() const { return Img_Send_File_Connect_; }
    QTimer* tmr_File_Sent_Time() const { return tmr_File_Sent_Time_; }
    TransferDisplay& Display() { return *display_; }
    TransferRunner& Runner() { return *runner_; }
    TransferShared& Shared() { return shared_; }
    // The intake every way of handing over a file goes through, with its gate.
    FileIntakeControl& Intake() { return *intake_; }

    // The folder box shows this text (MappedFolder at the window's creation).
    void ShowMappedFolder(const QString& folder);

    // Handlers. The two that save run under the general error handler (the folder box's under its
    // keystroke form, which reports a save that keeps failing once).
    void Img_Send_File_ConnectClick();
    void Edit_KORVA_FolderChange(const QString& text);
    void Img_Settings_ICONClick();
    // Items dropped on the message window: a folder is mapped; a file, unless the window asks for a
    // folder to map, is taken as a drop on the main window (through the intake's gate) and the
    // message is put away (RouteOfMessageDrop).
    void frmMessageFormDropFiles(const QList<QUrl>& urls);
    void tmr_File_Sent_TimeTimer();

    // Whether a file is being sent: an engine has started and not yet ended.
    bool Sending() const;

    // Before Disconnect, closing the window or quitting, and on the Stop Sending button: while a file
    // is being sent, asks "part.nc is being sent (15 %). Stop sending?" (StopQuestion()) and waits
    // for the answer; the transfer goes on meanwhile. True when no file is being sent or the answer
    // is Stop; false for Keep sending, which leaves everything as it was. Stops nothing itself.
    bool AskToStopSending();

    // Stops a running engine, waits for its end and reports it (Disconnect, closing, the Stop Sending
    // button): the connection controller's TransferEnded, as for any end of a transfer. When the stop
    // cut the file short, the message window tells what the controller's drive now holds ("part.nc
    // on the machine is incomplete: 156 KB of 980 KB"); an outcome the engine had reached by itself
    // just before the stop is shown as such. Returns whether the message window now tells of the
    // end (a file cut short, a failure). The link is left polling (LinkPolling, TransferResult 0).
    bool StopSending();

    // The window's destruction: stops and joins a running engine, reporting nothing.
    void Shutdown();

    // The question AskToStopSending() shows.
    TfrmStopQuestion& StopQuestion() const { return *question_; }


    // The controls Tab visits, in reading order: the drop picture, the folder box, Send File.
    QList<QWidget*> TabOrder() const;

    // ---- IntakeView
    void ShowFileLine(const QString& text, std::uint32_t rgb, int heightPixels) override;
    void SetStatusLook(const QString& text, int pixels, std::uint32_t rgb) override;
    void StopBlinkAndShowStatus() override;
    void ShowMessage(const QString& text) override;

    // ---- MachineStatusView
    void SetSendAndDropVisible(bool visible) override;
    void SetJobTimeText(const QString& text) override;

    // ---- TransferView
    void ShowProgressRing(int percent) override;
    void SetSentTimeText(const QString& text) override;
    void SetSentTimeVisible(bool visible) override;

Q_SIGNALS:
    // A click on the drop picture or the file line: the user wants to choose a file to send.
    void ChooseFileRequested();
    // Send File and the drop picture have been shown (true: the window takes file drops) or hidden.
    void DropsWelcome(bool welcome);

private:
    // The send button reads "Stop Sending" while a file is being sent, "Send File" otherwise.
    void ShowSendButtonAsStop(bool stop);
    QString StopQuestionNow() const;
    // The transfer's end, as the connection controller reports it: Send File again, the status line
    // and ring drawn again at the next refresh, and the outcome shown.
    void ShowTransferEnd(const TransferEnd& end);

    void ShowConnecting(const QString& controllerAddress);
    void ShowConnected();
    // The controls the connecting view hides and the connected view shows again.
    QList<QWidget*> ConnectedControls() const;

    ConnectionController& controller_;
    StatusPanelView& status_;
    ImageButton* Img_Settings_ICON_;
    ImageButton* Img_Drop_NC_File_;
    FileLine* fileLine_;
    SentTimeLine* sentTime_;
    ImageView* Img_Editbox_KORVA_Folder_Name_;
    QLineEdit* Edit_KORVA_Folder_;
    ImageButton* Img_Send_File_Connect_;
    QTimer* tmr_File_Sent_Time_;
    TransferShared shared_;
    std::unique_ptr<TransferRunner> runner_;
    std::unique_ptr<TransferDisplay> display_;
    std::unique_ptr<FileIntakeControl> intake_;
    std::unique_ptr<MachineStatusLines> statusLines_;
    std::unique_ptr<FolderMapping> folderMapping_;
    std::unique_ptr<TfrmStopQuestion> question_;
    bool sendButtonStops_ = false;
    quint64 messagesShown_ = 0; // how many messages this panel has shown
};

} // namespace korva
