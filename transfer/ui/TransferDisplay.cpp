/*
 * Keeps the sent-time line and its timer in step with a transfer's outcome: success starts
 * tmr_File_Sent_Time and shows the line, a failure hides it, and progress changes nothing here.
 */
#include "transfer/ui/TransferDisplay.h"

#include "app/ui/SentTimeLine.h"
#include "link/TimerSwitch.h"

namespace korva {

TransferDisplay::TransferDisplay(SentTimeLine& sentTimeLine, QTimer& tmr_File_Sent_Time, QObject* parent)
    : QObject(parent), sentTimeLine_(sentTimeLine), tmr_File_Sent_Time_(tmr_File_Sent_Time) {
    setObjectName(QStringLiteral("TransferDisplay"));
}

void TransferDisplay::ShowProgress() {}

void TransferDisplay::ShowSuccess() {
    EnableTimer(tmr_File_Sent_Time_);
    sentTimeLine_.SetVisible(true);
}

void TransferDisplay::ShowFailure(int) {
    sentTimeLine_.SetVisible(false);
}

} // namespace korva
