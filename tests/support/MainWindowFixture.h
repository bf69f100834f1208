#pragma once

#include "app/controls/KorvaApplication.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/Accessibility.h"
#include "app/windows/MainWindow.h"
#include "link/ConnectionController.h"
#include "link/LinkPacket.h"
#include "notify/RecordingNotifier.h"
#include "status/ui/StatusPanelView.h"
#include "support/AppTestSupport.h"
#include "tools/ui/ToolsPanel.h"
#include "transfer/ui/TransferPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPalette>
#include <functional>
#include <memory>

namespace korva::test {

// A connect window and a main window over fresh settings, with the error box replaced, the desktop
// notifications recorded and the program's accessibility factory installed. The settings can be
// prepared before the main window's creation step reads them.
struct MainWindowFixture {
    explicit MainWindowFixture(const std::function<void(SettingsRecord&)>& prepare = {}) {
        InstallAccessibility();
        UseLayoutFont();
        if (prepare) {
            prepare(settings.Record());
            settings.Store().SaveSettings();
        }
        connectWindow = std::make_unique<TfrmConnect>(settings.Store(), QStringLiteral("KORVA Rivo v2.12"));
        main = std::make_unique<TfrmMain>(settings.Store(), *connectWindow, nullptr, &notices);
        connectWindow->SetMainWindow(main.get());
    }

    SettingsRecord& Record() { return settings.Record(); }

    TempSettings settings;
    ErrorCapture errors;
    RecordingNotifier notices;
    std::unique_ptr<TfrmConnect> connectWindow;
    std::unique_ptr<TfrmMain> main; // destroyed first
};

// The controls of the connected view, in one list for every test: those of the narrow window and,
// while the window is wide (the tools panel open), the panel's two buttons. The connecting view hides
// all of them except the file line (lbl_NC_File_Name), which tells the address it is trying.
inline QList<QWidget*> ConnectedViewControls(TfrmMain& w) {
    QList<QWidget*> controls{w.Status().lbl_Progress_Bar_Percentage(),
                             w.Transfer().Img_Drop_NC_File(),
                             w.Transfer().lbl_NC_File_Name(),
                             w.Transfer().lbl_NC_File_Sent_Time(),
                             w.Transfer().Img_Send_File_Connect(),
                             w.Tools().Img_Button_Tools(),
                             w.Status().lbl_Jobs(),
                             w.Status().Img_Button_Parts_Reset(),
                             w.Status().lbl_KORVA_Info(),
                             w.Transfer().Edit_KORVA_Folder(),
                             w.Transfer().Img_Editbox_KORVA_Folder_Name()};
    if (w.width() == TfrmMain::WideWidth)
        controls << w.Tools().Img_Get_Tools_Data() << w.Tools().Img_Generate_Text_File();
    return controls;
}

// The connected view's controls that the connecting view hides, and the whole of the tools panel's
// wide part (the connecting window is narrow).
inline QList<QWidget*> HiddenWhileConnecting(TfrmMain& w) {
    QList<QWidget*> controls = ConnectedViewControls(w);
    controls.removeOne(w.Transfer().lbl_NC_File_Name());
    for (QWidget* control : w.Tools().WidePart())
        if (!controls.contains(control))
            controls << control;
    return controls;
}

// The link reports a status of this connection saying the machine machines (or is stopped), as a
// polling tick does: the intake's gate and the panels follow it.
inline void ReportMachineState(TfrmMain& w, std::uint8_t machineState, const QByteArray& controllerFile = {}) {
    DecodedStatus status = w.Link().DecodedSnapshot();
    status.MachineState = machineState;
    status.ControllerFileName = controllerFile;
    ConnectionController& c = w.Controller();
    Q_EMIT c.StatusPolled(status);
    Q_EMIT c.StatusReceived(status);
}

inline QRgb TextColour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText).rgb();
}

// Shown in the window (whether or not the window itself is on screen).
inline bool Shown(const QWidget* widget) {
    return !widget->isHidden();
}

} // namespace korva::test
