#pragma once

#include "notify/Notifier.h"

#include <QList>
#include <QStringList>

namespace korva::test {

// Keeps every notification as "title|body", in order, and the kind of each one raised with its kind
// (NotifyEvent, as the notification rules raise them).
class RecordingNotifier final : public Notifier {
public:
    void Notify(const QString& title, const QString& body) override {
        shown << title + QLatin1Char('|') + body;
    }
    void NotifyEvent(NoticeEvent event, const QString& title, const QString& body) override {
        events << event;
        Notify(title, body);
    }
    QStringList shown;
    QList<NoticeEvent> events;
};

} // namespace korva::test
