#pragma once

#include "notify/Notifier.h"

#include <QStringList>

namespace korva::test {

// Keeps every notification as "title|body", in order.
class RecordingNotifier final : public Notifier {
public:
    void Notify(const QString& title, const QString& body) override {
        shown << title + QLatin1Char('|') + body;
    }
    QStringList shown;
};

} // namespace korva::test
