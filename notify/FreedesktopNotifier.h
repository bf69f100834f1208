#pragma once

#include "notify/Notifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace korva {

// Desktop notifications through the freedesktop notification service on the session D-Bus
// (org.freedesktop.Notifications). Every call is asynchronous: Notify returns at once and the answer,
// if one comes, arrives later on this object's thread. Nothing is ever sent again: a notification the
// service does not take in time is dropped. Before the first notification the service is asked once
// whether it reads markup in the body, so that file names and messages are shown as plain text either
// way.
class FreedesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    static constexpr int DefaultCallTimeoutMs = 10000;
    // At most this many notifications wait for the service or for its answer; more are dropped, so a
    // service that has stopped answering does not pile up calls.
    static constexpr int MaxWaiting = 8;

    struct Options {
        QString Service = QStringLiteral("org.freedesktop.Notifications");
        int CallTimeoutMs = DefaultCallTimeoutMs;
    };

    explicit FreedesktopNotifier(const QDBusConnection& bus, Options options, QObject* parent = nullptr);
    explicit FreedesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr)
        : FreedesktopNotifier(bus, Options(), parent) {}

    void Notify(const QString& title, const QString& body) override;

    // Notifications queued for the capability answer plus calls not yet answered.
    int Waiting() const { return static_cast<int>(queued_.size()) + notifyCalls_; }

private:
    enum class Capabilities { Unknown, Asking, Known };
    struct Pending {
        QString Title;
        QString Body;
    };

    void AskCapabilities();
    void CapabilitiesAnswered(bool answered, const std::optional<QStringList>& capabilities);
    void Send(const Pending& notification);

    QDBusConnection bus_;
    Options options_;
    Capabilities capabilities_ = Capabilities::Unknown;
    bool bodyMarkup_ = false;
    QList<Pending> queued_;
    int notifyCalls_ = 0;
};

} // namespace korva
