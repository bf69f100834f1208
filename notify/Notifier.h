#pragma once

#include <QString>

namespace korva {

// The kind of event a notice tells of. The desktop shows only the title and the body; the pushed
// notices also name the kind (PushEventName), so that whatever receives them can sort or filter
// without reading the text. Test is the notice the user asks for to try the push address.
enum class NoticeEvent {
    JobFinished,
    Alarm,
    ToolChange,
    ConnectionLost,
    FileSent,
    FileNotSent,
    FileCutShort,
    Test,
};

// Shows one desktop notification. Implementations hand it to the platform's notification service
// and return at once: they never wait for the service, never show a notification twice and never
// fail loudly (a desktop without a service simply shows nothing). Called on the UI thread.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(const QString& title, const QString& body) = 0;

    // The same notice with the kind of event that raised it; the notification rules call this one.
    // A desktop notification has no use for the kind, so by default it is dropped and the notice
    // shown as Notify shows it. Notifiers that pass notices on (the pushed notices) override it.
    virtual void NotifyEvent(NoticeEvent event, const QString& title, const QString& body) {
        static_cast<void>(event);
        Notify(title, body);
    }
};

// For platforms without a notification service: shows nothing.
class SilentNotifier final : public Notifier {
public:
    void Notify(const QString&, const QString&) override {}
};

} // namespace korva
