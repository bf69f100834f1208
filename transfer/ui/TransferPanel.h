#pragma once

#include "transfer/IntakeView.h"
#include "transfer/TransferProgress.h"
#include "transfer/TransferView.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>

class QTimer;
class QWidget;

namespace korva {

class FileIntakeControl;
class FileLine;
class LinkShared;
class ProgressRing;
class SentTimeLine;
class SettingsStore;
class StatusLineLabel;
class TransferDisplay;
class TransferRunner;
struct NC_File_To_Send_Structure;

// The file transfer's window side on the main window: sending a file from the drop to the outcome.
// It makes the widget-free parts (the file intake's handlers, the engine's owner, the transfer
// display with tmr_File_Sent_Time) and draws what they decide into the window's controls (IntakeView,
// TransferView). The window forwards its events to the handlers here and connects the connection
// controller's transfer events to the display. The controls are the window's; every call comes on
// the UI thread.
class TransferPanel : public QObject, public IntakeView, public TransferView {
    Q_OBJECT

public:
    struct Controls {
        QWidget* window;
        StatusLineLabel* lbl_Machine_Status;
        QTimer* tmr_Messgae_Blink;
        ProgressRing* ring;
        FileLine* fileLine;
        SentTimeLine* sentTimeLine;
    };

    TransferPanel(const Controls& controls, LinkShared& link, NC_File_To_Send_Structure& currentFile,
                  SettingsStore& settings);
    ~TransferPanel() override; // stops and joins a running engine

    TransferDisplay& Display() { return *display_; }
    TransferRunner& Runner() { return *runner_; }
    TransferShared& Shared() { return shared_; }
    QTimer* tmr_File_Sent_Time;

    // Handlers the windows forward. The two that save run under the general error handler (the
    // folder box's under its keystroke form, which reports a save that keeps failing once).
    void FormDropFiles(const QList<QUrl>& urls);
    void Img_Send_File_ConnectClick();
    void Edit_KORVA_FolderChange(const QString& text);
    void Img_Settings_ICONClick();
    void frmMessageFormDropFiles(const QList<QUrl>& urls);

    // Disconnect and the window's destruction: stops a running engine and waits for its end.
    void StopAndWait();

    // ---- IntakeView
    void SetFileLineColour(std::uint32_t rgb) override;
    void SetFileLineHeight(int pixels) override;
    void SetFileLineText(const QString& text) override;
    // Window points are independent of the display's density: the toolkit scales them to the
    // screen, so a point counts as a pixel at 96 per inch.
    double ScreenDpi() const override;
    void SetStatusLook(const QString& text, int pixels, std::uint32_t rgb) override;
    void StopBlinkAndShowStatus() override;
    void ShowMessage(const QString& text) override;

    // ---- TransferView
    void ShowProgressRing(int percent) override;
    void SetSentTimeText(const QString& text) override;
    void SetSentTimeVisible(bool visible) override;

private:
    Controls c_;
    TransferShared shared_;
    std::unique_ptr<TransferRunner> runner_;
    std::unique_ptr<TransferDisplay> display_;
    std::unique_ptr<FileIntakeControl> intake_;
};

} // namespace korva
