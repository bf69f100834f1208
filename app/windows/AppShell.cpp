#include "app/windows/AppShell.h"

#include "app/controls/MessageWindow.h"
#include "transfer/FileIntakeControl.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/core/AppDataFolder.h"
#include "app/core/SettingsRecord.h"
#include "app/launch/FileHandOver.h"
#include "app/windows/Accessibility.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/MainWindow.h"
#include "app/windows/SplashWindow.h"
#include "record/RecordSchema.h"
#include "record/RecordWriter.h"
#include "transfer/ui/TransferPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace korva {

namespace {

// Tells the hand-over desk when the main window is shown and hidden.
class MainWindowWatcher final : public QObject {
public:
    MainWindowWatcher(QWidget* window, FileHandOver& handOver) : window_(window), handOver_(handOver) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A minimised window is still up (its hide event is spontaneous; isVisible() stays true).
        if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            handOver_.SetWindowUp(window_->isVisible());
        return false;
    }

private:
    QWidget* window_;
    FileHandOver& handOver_;
};

} // namespace

AppShell::AppShell(QString appDataFolder, std::unique_ptr<Notifier> notifier)
    : notifier_(std::move(notifier)) {
    if (appDataFolder.isEmpty())
        appDataFolder = CurrentAppDataFolder();
    settings_ = std::make_unique<SettingsStore>(appDataFolder);
    settings_->SetReportsFolder(CurrentReportsFolder(appDataFolder));
    settings_->SetFolderIsTheCopys(appDataFolder == AppDataFolderFor(QCoreApplication::applicationFilePath()));
}

AppShell::~AppShell() {
    // A script's send still waiting is told that the program closes, before the windows go.
    mainWindowWatcher_.reset();
    handOver_.reset();
    // The reverse of the creation order; the main and connect windows run their destruction steps.
    delete message_;
    delete main_;
    delete connect_;
    delete splash_;
    // After the main window: its rules have added the last rows (an open machining interval).
    if (record_)
        record_->Finish();
}

void AppShell::Create() {
    InstallAccessibility();
    record_ = std::make_unique<RecordWriter>(settings_->Folder() + RecordFileName);
    splash_ = new TfrmStartup_Screen(*settings_);
    connect_ = new TfrmConnect(*settings_, splash_->lbl_VersionInfo->text());
    main_ = new TfrmMain(*settings_, *connect_, nullptr, notifier_.get(), record_.get());
    connect_->SetMainWindow(main_);
    splash_->SetHandOverWindows(main_, connect_);
    message_ = new TfrmMessage(settings_->LoadStatus(), main_);
    // Items dropped on the message window: a folder maps it, a file goes to the main window's intake.
    QObject::connect(message_, &TfrmMessage::FilesDropped, &main_->Transfer(),
                     &TransferPanel::frmMessageFormDropFiles);
    handOver_ = std::make_unique<FileHandOver>(main_->Controller(), main_->Transfer().Intake(), main_->Transfer());
    mainWindowWatcher_ = std::make_unique<MainWindowWatcher>(main_, *handOver_);

    QObject::connect(record_.get(), &RecordWriter::Problem, message_,
                     [this](const QString& text) { TellRecordProblem(text); });
    QObject::connect(message_, &TfrmMessage::Dismissed, message_, [this] { TellNextRecordProblem(); });
    record_->Start();
}

void AppShell::TellRecordProblem(const QString& text) {
    // The message window holds one message: one already shown (the settings notice at start) is
    // read first.
    recordProblems_.append(text);
    if (ShownMessage().isEmpty())
        TellNextRecordProblem();
}

void AppShell::TellNextRecordProblem() {
    if (!recordProblems_.isEmpty())
        message_->ShowMessage(recordProblems_.takeFirst());
}

QString AppShell::StateText() const {
    QString window = QStringLiteral("none");
    if (main_ && main_->isVisible())
        window = QStringLiteral("main");
    else if (connect_ && connect_->isVisible())
        window = QStringLiteral("connect");
    else if (splash_ && splash_->isVisible())
        window = QStringLiteral("splash");
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    QString message;
    if (message_ && message_->isVisible())
        message = message_->lbl_Message->text();
    message.replace(u'\n', QStringLiteral("\\n"));
    QString text;
    text += QStringLiteral("window=") + window + u'\n';
    text += QStringLiteral("connected=") + flag(main_ && main_->Transfer().Intake().IsConnected()) + u'\n';
    text += QStringLiteral("gate=") + QString::number(main_ ? int(main_->Transfer().Intake().Gate()) : -1) + u'\n';
    text += QStringLiteral("file=") + (main_ && main_->CurrentFile().Valid ? main_->CurrentFile().PathText() : QString()) +
            u'\n';
    text += QStringLiteral("send=") +
            (handOver_ && handOver_->SendRunning()   ? QStringLiteral("running")
             : handOver_ && handOver_->SendWaiting() ? QStringLiteral("waiting")
                                                     : QStringLiteral("none")) +
            u'\n';
    text += QStringLiteral("held=") + flag(handOver_ && handOver_->FilesHeld()) + u'\n';
    text += QStringLiteral("message=") + message + u'\n';
    return text;
}

void AppShell::BringToFront(const QString& activationToken) {
    // Wayland lets a window come to the front only with the token of the start that asked for it;
    // the platform plugin takes it from the environment when the window asks to be activated.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        qputenv("DESKTOP_STARTUP_ID", activationToken.toUtf8());
    }
    QWidget* window = nullptr;
    for (QWidget* candidate : {static_cast<QWidget*>(main_), static_cast<QWidget*>(connect_),
                               static_cast<QWidget*>(splash_)}) {
        if (candidate && candidate->isVisible()) {
            window = candidate;
            break;
        }
    }
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void AppShell::Start() {
    splash_->show();
    splash_->StartHandOver();
    // The message window, when the settings notice is up, stays in front of the splash.
    if (message_->isVisible())
        message_->raise();
}

} // namespace korva
