/*
 * Stands in for the window behind a tick's four duty interfaces at once, so the log interleaves
 * the calls to all four in the order the tick makes them. A test steers what RefreshStatus answers
 * with knownAlarmShown, reads the snapshot the refresh was handed from lastRefreshed, and drains
 * the log with TakeLog or counts lines with Count.
 */
#pragma once

#include "link/ConnectionController.h"

#include <QString>
#include <QStringList>

namespace korva::test {

// The main window's views and the three duties of the tick in one recorder: every call is logged in
// order, one line per call, so a test sees what one tick asked of whom.
class RecordingDuties : public ConnectionView,
                        public StatusDuty,
                        public ToolListDuty,
                        public TransferDisplayDuty {
public:
    // Passes this one recorder in every slot of the tick's duties, which is why a single log can
    // show the order across views, status, tool list and transfer display.
    TickDuties Duties() { return {*this, *this, *this, *this}; }

    // ConnectionView
    void ShowConnectingView(const QString& controllerAddress, const QString& machineNameCaption) override {
        log << QStringLiteral("ShowConnectingView %1 %2").arg(controllerAddress, machineNameCaption);
    }
    void ShowConnectedView() override { log << QStringLiteral("ShowConnectedView"); }

    // StatusDuty
    void ShowIdentity(const DecodedStatus& identity) override {
        log << QStringLiteral("ShowIdentity %1 %2")
                   .arg(identity.SerialNumber)
                   .arg(QString::fromLatin1(identity.SoftwareName));
    }
    // The answer is chosen by the test through knownAlarmShown, so a test can make the refresh end
    // the tick early; the decoded status is kept whole so its fields can be checked afterwards.
    RefreshOutcome RefreshStatus(const DecodedStatus& decoded) override {
        log << QStringLiteral("RefreshStatus");
        lastRefreshed = decoded;
        return knownAlarmShown ? RefreshOutcome::EndedOnKnownAlarm : RefreshOutcome::Completed;
    }
    void RedrawAfterConnecting() override { log << QStringLiteral("RedrawAfterConnecting"); }
    void RedrawStateAndRing() override { log << QStringLiteral("RedrawStateAndRing"); }
    void ShowConnecting() override { log << QStringLiteral("ShowConnecting"); }
    void ShowToolFetchStart() override { log << QStringLiteral("ShowToolFetchStart"); }

    // ToolListDuty
    void SetToolCount(int toolCount) override { log << QStringLiteral("SetToolCount %1").arg(toolCount); }
    void ShowFetchProgress(int requestedTool, int toolCount) override {
        log << QStringLiteral("ShowFetchProgress %1 %2").arg(requestedTool).arg(toolCount);
    }
    void ShowFetchEnd() override { log << QStringLiteral("ShowFetchEnd"); }

    // TransferDisplayDuty
    void ShowProgress() override { log << QStringLiteral("ShowTransferProgress"); }
    // The transfer lines carry a Transfer word the method names lack, so a prefix such as
    // ShowTransfer counts this duty's calls without also catching ShowFetchProgress or
    // ShowFetchEnd.
    void ShowSuccess() override { log << QStringLiteral("ShowTransferSuccess"); }
    void ShowFailure(int transferResult) override {
        log << QStringLiteral("ShowTransferFailure %1").arg(transferResult);
    }

    // Calls whose line starts with the given text.
    int Count(const QString& prefix) const {
        // Matches by prefix, so "ShowFetch" counts both ShowFetchProgress and ShowFetchEnd lines,
        // and an empty prefix counts every line.
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QStringList TakeLog() {
        // Copies before clearing, so the caller gets the calls made so far and the next tick is
        // recorded from an empty log.
        QStringList taken = log;
        log.clear();
        return taken;
    }

    QStringList log;
    // False by default, so RefreshStatus answers Completed unless a test sets it.
    bool knownAlarmShown = false;
    DecodedStatus lastRefreshed;
};

} // namespace korva::test
