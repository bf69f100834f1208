/*
 * Stands in for the transfer view in tests: each override turns its call and argument into a short
 * text in log, such as "ring 40" or "line hidden", for comparing against an expected list.
 */
#pragma once

#include "transfer/TransferView.h"

#include <QStringList>

namespace korva::test {

// A TransferView that logs every call in order, one line per call.
class RecordingTransferView : public TransferView {
public:
    void ShowProgressRing(int percent) override { log << QStringLiteral("ring %1").arg(percent); }
    void SetSentTimeText(const QString& text) override { log << QStringLiteral("line ") + text; }
    void SetSentTimeVisible(bool visible) override {
        log << (visible ? QStringLiteral("line shown") : QStringLiteral("line hidden"));
    }
    void ShowMessage(const QString& text) override { log << QStringLiteral("message ") + text; }

    // Hands back the lines so far and leaves log empty, so each check sees only later calls.
    QStringList Take() {
        QStringList taken;
        taken.swap(log);
        return taken;
    }

    QStringList log;
};

} // namespace korva::test
