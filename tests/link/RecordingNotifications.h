#pragma once

#include "link/NotificationDuty.h"

#include <QString>
#include <QStringList>

namespace korva::test {

// What the connection controller reports for the machinist's notifications, one line per call in
// order; a status shows its machine state, alarm, job count and reply count.
class RecordingNotifications final : public NotificationDuty {
public:
    void ConnectionStarted(const QString& machineName) override {
        log << QStringLiteral("ConnectionStarted ") + machineName;
    }
    void ConnectedViewShown() override { log << QStringLiteral("ConnectedViewShown"); }
    void ConnectionLost() override { log << QStringLiteral("ConnectionLost"); }
    void DisconnectStarted() override { log << QStringLiteral("DisconnectStarted"); }
    void StatusReceived(const DecodedStatus& status) override {
        log << QStringLiteral("StatusReceived %1 %2 %3 #%4")
                   .arg(status.MachineState)
                   .arg(status.AlarmCode)
                   .arg(status.JobCount)
                   .arg(status.StatusReplies);
    }
    void TransferSucceeded() override { log << QStringLiteral("TransferSucceeded"); }
    void TransferFailed(int transferResult) override {
        log << QStringLiteral("TransferFailed %1").arg(transferResult);
    }

    QStringList TakeLog() {
        QStringList taken = log;
        log.clear();
        return taken;
    }

    QStringList log;
};

} // namespace korva::test
