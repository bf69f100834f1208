#pragma once

#include <QString>

namespace korva {

// Shows one desktop notification. Implementations hand it to the platform's notification service
// and return at once: they never wait for the service, never show a notification twice and never
// fail loudly (a desktop without a service simply shows nothing). Called on the UI thread.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(const QString& title, const QString& body) = 0;
};

// For platforms without a notification service: shows nothing.
class SilentNotifier final : public Notifier {
public:
    void Notify(const QString&, const QString&) override {}
};

} // namespace korva
