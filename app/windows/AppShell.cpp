#include "app/windows/AppShell.h"

#include "app/controls/MessageWindow.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/core/AppDataFolder.h"
#include "app/core/SettingsRecord.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/MainWindow.h"
#include "app/windows/SplashWindow.h"
#include "transfer/ui/TransferPanel.h"

#include <QApplication>

namespace korva {

AppShell::AppShell(QString appDataFolder, std::unique_ptr<Notifier> notifier)
    : notifier_(std::move(notifier)) {
    if (appDataFolder.isEmpty())
        appDataFolder = CurrentAppDataFolder();
    settings_ = std::make_unique<SettingsStore>(appDataFolder);
}

AppShell::~AppShell() {
    // The reverse of the creation order; the main and connect windows run their destruction steps.
    delete message_;
    delete main_;
    delete connect_;
    delete splash_;
}

void AppShell::Create() {
    splash_ = new TfrmStartup_Screen(*settings_);
    connect_ = new TfrmConnect(*settings_, splash_->lbl_VersionInfo->text());
    main_ = new TfrmMain(*settings_, *connect_, nullptr, notifier_.get());
    connect_->SetMainWindow(main_);
    splash_->SetHandOverWindows(main_, connect_);
    message_ = new TfrmMessage(settings_->LoadStatus(), main_);
    // A folder dropped on the message window maps it.
    QObject::connect(message_, &TfrmMessage::FilesDropped, &main_->Transfer(),
                     &TransferPanel::frmMessageFormDropFiles);
}

void AppShell::Start() {
    splash_->show();
    splash_->StartHandOver();
    // The message window, when the settings notice is up, stays in front of the splash.
    if (message_->isVisible())
        message_->raise();
}

int AppShell::Run() {
    Create();
    Start();
    return QApplication::exec();
}

} // namespace korva
