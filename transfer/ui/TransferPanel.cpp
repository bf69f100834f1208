#include "transfer/ui/TransferPanel.h"

#include "app/controls/ErrorHandler.h"
#include "app/controls/FileLine.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageLists.h"
#include "app/controls/ImageView.h"
#include "app/controls/MessageWindow.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/ProgressRing.h"
#include "app/controls/SentTimeLine.h"
#include "app/controls/StopQuestion.h"
#include "app/controls/WindowLook.h"
#include "link/ConnectionController.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"
#include "status/ui/StatusPanelView.h"
#include "transfer/FileIntakeControl.h"
#include "transfer/FolderMapping.h"
#include "transfer/TransferDisplay.h"
#include "transfer/TransferRunner.h"
#include "transfer/TransferTexts.h"

#include "transfer/FileIntake.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>
#include <algorithm>

namespace korva {
namespace {

// Shown on the line under the file line when the folder box refuses a key or a paste.
constexpr char FolderNameTooLong[] = "A folder name on the drive takes at most 30 bytes";

// The folder box refuses an edit (a key, a paste) that would make the name longer than the
// controller takes, and keeps its text: what it shows is what is sent.
class FolderNameValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override { return FolderNameFits(input) ? Acceptable : Invalid; }
};

} // namespace

TransferPanel::TransferPanel(QWidget* window, ConnectionController& controller, StatusPanelView& status,
                             SettingsStore& settings, double screenDpi)
    : FeaturePanel(window), controller_(controller), status_(status) {
    setObjectName(QStringLiteral("TransferPanel"));

    Img_Settings_ICON_ =
        MakeIconButton(this, "Img_Settings_ICON", QStringLiteral("Map a folder"), QRect(6, 24, 18, 24));
    // The drop picture also opens the file chooser, as does the file line.
    Img_Drop_NC_File_ = MakeIconButton(
        this, "Img_Drop_NC_File", QStringLiteral("Choose a G-code file to send"), QRect(115, 193, 39, 40));
    Img_Drop_NC_File_->setCursor(Qt::PointingHandCursor);
    fileLine_ = new FileLine(this);
    look::SetPixelFont(fileLine_->lbl_NC_File_Name, textsize::FileLineStart);
    fileLine_->lbl_NC_File_Name->SetClickable(true);
    sentTime_ = new SentTimeLine(this);
    Img_Editbox_KORVA_Folder_Name_ = MakePicture(this, "Img_Editbox_KORVA_Folder_Name", QRect(40, 283, 187, 20));
    Edit_KORVA_Folder_ = new QLineEdit(this);
    Edit_KORVA_Folder_->setObjectName(QStringLiteral("Edit_KORVA_Folder"));
    Edit_KORVA_Folder_->setAccessibleName(QStringLiteral("Folder on the USB drive"));
    look::StyleEditBox(Edit_KORVA_Folder_, textsize::Small);
    Edit_KORVA_Folder_->setGeometry(44, 285, 155, 16);
    // Files dropped on the box go to the window like anywhere else.
    Edit_KORVA_Folder_->setAcceptDrops(false);
    Img_Send_File_Connect_ =
        MakeImageButton(this, "Img_Send_File_Connect", QStringLiteral("Send File"), "ImageList_Send_File_Button",
                        ButtonPictures::Ordinary(), QRect(41, 309, 187, 20));
    // A small file is sent before the second press of a double click: it must not go out twice.
    Img_Send_File_Connect_->SetIgnoresDoubleClick(true);
    status_.KeepStatusLineClearOf(Img_Drop_NC_File_);

    runner_ = std::make_unique<TransferRunner>(controller.Link(), shared_);
    tmr_File_Sent_Time_ = new QTimer(this);
    tmr_File_Sent_Time_->setObjectName(QStringLiteral("tmr_File_Sent_Time"));
    display_ = std::make_unique<TransferDisplay>(controller.Link(), shared_, *this, *tmr_File_Sent_Time_);
    intake_ = std::make_unique<FileIntakeControl>(controller.Link(), settings, *display_, *runner_, *this, screenDpi);
    statusLines_ = std::make_unique<MachineStatusLines>(*this, intake_->CurrentFile(), screenDpi);
    folderMapping_ = std::make_unique<FolderMapping>(settings, [this](const QString& text) { ShowMessage(text); });

    connect(Img_Send_File_Connect_, &ImageButton::Clicked, this, &TransferPanel::Img_Send_File_ConnectClick);
    connect(Edit_KORVA_Folder_, &QLineEdit::textEdited, this, &TransferPanel::Edit_KORVA_FolderChange);
    Edit_KORVA_Folder_->setValidator(new FolderNameValidator(Edit_KORVA_Folder_));
    // The refusal shows for a while on the line under the file line, in the refusal colour: not as a
    // tooltip, which would lie over Send File and take the next click on it.
    connect(Edit_KORVA_Folder_, &QLineEdit::inputRejected, this, [this] {
        sentTime_->ShowNotice(QString::fromLatin1(FolderNameTooLong), IntakeLook::RefusedColour);
    });
    connect(Img_Settings_ICON_, &ImageButton::Clicked, this, &TransferPanel::Img_Settings_ICONClick);
    connect(Img_Drop_NC_File_, &ImageButton::Clicked, this, &TransferPanel::ChooseFileRequested);
    connect(fileLine_->lbl_NC_File_Name, &ClickableLabel::Clicked, this, &TransferPanel::ChooseFileRequested);
    connect(tmr_File_Sent_Time_, &QTimer::timeout, this, &TransferPanel::tmr_File_Sent_TimeTimer);

    // The engine's texts reach the sent-time line on this thread, posted, never waited for.
    connect(runner_.get(), &TransferRunner::FileLineText, display_.get(), &TransferDisplay::ShowEngineText);

    // Send File becomes Stop Sending while the file goes out, and Send File again with the report of
    // its end, which shows the outcome.
    question_ = std::make_unique<TfrmStopQuestion>();
    connect(runner_.get(), &TransferRunner::Started, this, [this] { ShowSendButtonAsStop(true); });
    connect(&controller, &ConnectionController::TransferEnded, this, &TransferPanel::ShowTransferEnd);
    // An open question follows the percentage.
    connect(&controller, &ConnectionController::TransferRunning, this, [this] {
        if (question_->IsAsking() && Sending())
            question_->SetText(StopQuestionNow());
    });

    using C = ConnectionController;
    TransferDisplay* display = display_.get();
    connect(&controller, &C::Connecting, this, [this](const QString& address) { ShowConnecting(address); });
    // The intake's gate follows the link: every way a file is handed over is refused alike.
    FileIntakeControl* intake = intake_.get();
    connect(&controller, &C::Connecting, this, [intake] { intake->LinkConnecting(); });
    connect(&controller, &C::Identified, this, [intake] { intake->LinkConnected(); });
    connect(&controller, &C::Disconnecting, this, [intake] { intake->LinkDisconnected(); });
    connect(&controller, &C::StatusReceived, this, [intake](const DecodedStatus& status) { intake->StatusReceived(status); });
    // What this panel shows of the machine's status, drawn at the polls as the status line is.
    MachineStatusLines* lines = statusLines_.get();
    connect(&controller, &C::Connecting, this, [lines] { lines->RedrawNext(); });
    connect(&controller, &C::StatusPolled, this, [lines](const DecodedStatus& status) { lines->Refresh(status); });
    connect(&controller, &C::ToolFetchStarted, this, [lines] { lines->ShowToolFetchStart(); });
    connect(&controller, &C::ToolFetchEnded, this, [lines] { lines->RedrawNext(); });
    connect(&controller, &C::Identified, this, &TransferPanel::ShowConnected);
    connect(&controller, &C::TransferRunning, display, &TransferDisplay::ShowProgress);
}

// The runner, released last, joins a running engine without delivering anything more: the window
// around this panel is going away. (The window's destruction step has stopped it already.)
TransferPanel::~TransferPanel() = default;

OptimalFillLabel* TransferPanel::lbl_NC_File_Name() const {
    return fileLine_->lbl_NC_File_Name;
}

QLabel* TransferPanel::lbl_NC_File_Sent_Time() const {
    return sentTime_->lbl_NC_File_Sent_Time;
}

QList<QWidget*> TransferPanel::ConnectedControls() const {
    return {Img_Drop_NC_File_, sentTime_->lbl_NC_File_Sent_Time, Img_Send_File_Connect_, Edit_KORVA_Folder_,
            Img_Editbox_KORVA_Folder_Name_};
}

QList<QWidget*> TransferPanel::TabOrder() const {
    return {Img_Drop_NC_File_, Edit_KORVA_Folder_, Img_Send_File_Connect_};
}

void TransferPanel::ShowConnecting(const QString& controllerAddress) {
    sentTime_->EndNotice();
    for (QWidget* control : ConnectedControls())
        control->hide();
    fileLine_->ShowTwoLines(QString::fromLatin1(look::TryingToConnectPrefix) + controllerAddress, colour::Accent);
}

void TransferPanel::ShowConnected() {
    for (QWidget* control : ConnectedControls())
        control->show();
    fileLine_->Show();
    fileLine_->SetText(QString());
}

void TransferPanel::ShowMappedFolder(const QString& folder) {
    Edit_KORVA_Folder_->setText(folder);
}

void TransferPanel::Img_Send_File_ConnectClick() {
    // The button does what it reads: a click on Stop Sending never starts a transfer. When the file
    // has gone out whole (or failed) just before it, the click brings that outcome now instead of
    // asking: the button reads Send File again with it.
    if (sendButtonStops_) {
        if (AskToStopSending())
            StopSending();
        return;
    }
    intake_->SendChosenFile();
}

bool TransferPanel::Sending() const {
    // An engine whose end already waits in the link has nothing left to stop.
    return !controller_.Link().TransferEndWaiting() && runner_->IsRunning();
}

QString TransferPanel::StopQuestionNow() const {
    return StopQuestionText(runner_->FileName(), shared_.TransferProgress.Percent.load());
}

bool TransferPanel::AskToStopSending() {
    if (!Sending())
        return true;
    return question_->Ask(StopQuestionNow(), window()) == TfrmStopQuestion::Answer::Stop;
}

bool TransferPanel::StopSending() {
    runner_->StopAndWait();
    // The end the stop brought (or the outcome the engine had reached by itself just before) is
    // told now, before whatever the stop is part of goes on.
    const std::optional<TransferEnd> end = controller_.ReportTransferEnd();
    if (!end)
        return false;
    switch (end->kind) {
    case TransferEnd::Kind::Sent:
        return false;
    case TransferEnd::Kind::Failed:
        return !TransferEndMessage(*end).isEmpty();
    case TransferEnd::Kind::Stopped:
        return end->cutShort;
    }
    return false;
}

void TransferPanel::Shutdown() {
    runner_->StopAndWait();
}

void TransferPanel::ShowTransferEnd(const TransferEnd& end) {
    ShowSendButtonAsStop(false);
    // The transfer used the status line and the ring: the next refresh draws them again, and this
    // panel's part with them.
    status_.RedrawStateAndRing();
    statusLines_->RedrawNext();
    display_->ShowEnd(end);
}

void TransferPanel::ShowSendButtonAsStop(bool stop) {
    if (stop == sendButtonStops_)
        return;
    sendButtonStops_ = stop;
    Img_Send_File_Connect_->SetImageList(ImageListPictures(
        stop ? QStringLiteral("ImageList_Stop_Sending_Button") : QStringLiteral("ImageList_Send_File_Button")));
    Img_Send_File_Connect_->ShowPicture(std::max(0, Img_Send_File_Connect_->ShownPicture()));
    Img_Send_File_Connect_->setAccessibleName(stop ? QStringLiteral("Stop Sending") : QStringLiteral("Send File"));
}

void TransferPanel::Edit_KORVA_FolderChange(const QString& text) {
    GuardedKeystroke([this, &text] { intake_->SetMappedFolder(text); });
}

void TransferPanel::Img_Settings_ICONClick() {
    folderMapping_->AskForFolderToMap();
}

void TransferPanel::frmMessageFormDropFiles(const QList<QUrl>& urls) {
    if (RouteOfMessageDrop(urls, ShownMessage()) == MessageDropRoute::MapFolder) {
        Guarded([this, &urls] { folderMapping_->MapDroppedFolder(urls); });
        return;
    }
    // A file for the main window, which the message lay over: taken as a drop there, and the message
    // is put away once the intake has looked at it (not while its gate is shut), unless the intake
    // has just said something of its own in it (files not taken).
    const quint64 said = messagesShown_;
    if (intake_->Take({PathsOfUrls(urls), FileRoute::Drop}) && messagesShown_ == said)
        PutAwayMessage();
}

void TransferPanel::tmr_File_Sent_TimeTimer() {
    display_->CountSentSecond();
}

// ---- MachineStatusView

void TransferPanel::SetSendAndDropVisible(bool visible) {
    Img_Send_File_Connect_->setVisible(visible);
    Img_Drop_NC_File_->setVisible(visible);
    Q_EMIT DropsWelcome(visible);
}

void TransferPanel::SetJobTimeText(const QString& text) {
    sentTime_->SetText(text);
}

// ---- IntakeView

void TransferPanel::ShowFileLine(const QString& text, std::uint32_t rgb, int heightPixels) {
    fileLine_->SetColour(rgb);
    fileLine_->SetHeight(heightPixels);
    fileLine_->SetText(text);
}

void TransferPanel::SetStatusLook(const QString& text, int pixels, std::uint32_t rgb) {
    status_.ShowStatusLook(text, pixels, rgb);
}

void TransferPanel::StopBlinkAndShowStatus() {
    status_.StopBlinkAndShowStatus();
}

void TransferPanel::ShowMessage(const QString& text) {
    ++messagesShown_;
    korva::ShowMessage(text);
}

// ---- TransferView

void TransferPanel::ShowProgressRing(int percent) {
    status_.Ring().ShowProgressRing(percent);
}

void TransferPanel::SetSentTimeText(const QString& text) {
    sentTime_->SetText(text);
}

void TransferPanel::SetSentTimeVisible(bool visible) {
    sentTime_->SetVisible(visible);
}

} // namespace korva
