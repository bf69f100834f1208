#pragma once

#include "link/TransferDisplayDuty.h"

#include <QObject>

class QTimer;

namespace korva {

class SentTimeLine;

// The transfer's display on the main window: the transfer percentage on the progress ring and the
// remaining time, "File sent" and the failure messages on the sent-time line and in the message
// window. It drives tmr_File_Sent_Time (the window makes it with its other controls); the ring and
// the sent-time line it writes through their owners. Every call comes on the UI thread.
//
// The remaining time, the "File sent" line and the outcome messages come with the transfer engine;
// until then the display keeps the sent-time line and its timer in the states the tick expects.
class TransferDisplay : public QObject, public TransferDisplayDuty {
    Q_OBJECT

public:
    TransferDisplay(SentTimeLine& sentTimeLine, QTimer& tmr_File_Sent_Time, QObject* parent = nullptr);

    void ShowProgress() override;
    void ShowSuccess() override;
    void ShowFailure(int transferResult) override;

private:
    SentTimeLine& sentTimeLine_;
    QTimer& tmr_File_Sent_Time_;
};

} // namespace korva
