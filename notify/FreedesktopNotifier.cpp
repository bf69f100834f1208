#include "notify/FreedesktopNotifier.h"

#include "app/core/Version.h"
#include "notify/NotificationTexts.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace korva {
namespace {

const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// Errors after which the service cannot be reached at all (as opposed to a service that is there and
// refuses one request).
bool ServiceUnreachable(QDBusError::ErrorType type) {
    switch (type) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoNetwork:
    case QDBusError::AccessDenied:
        return true;
    default:
        return false;
    }
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus, Options options, QObject* parent)
    : QObject(parent), bus_(bus), options_(std::move(options)) {}

void FreedesktopNotifier::Notify(const QString& title, const QString& body) {
    if (!bus_.isConnected() || Waiting() >= MaxWaiting)
        return;
    const Pending notification{title, body};
    if (capabilities_ == Capabilities::Known) {
        Send(notification);
        return;
    }
    queued_.append(notification);
    if (capabilities_ == Capabilities::Unknown)
        AskCapabilities();
}

void FreedesktopNotifier::AskCapabilities() {
    capabilities_ = Capabilities::Asking;
    const QDBusMessage message = QDBusMessage::createMethodCall(options_.Service, ObjectPath, Interface,
                                                                QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, options_.CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isValid()) {
            CapabilitiesAnswered(true, reply.value());
            return;
        }
        // A service that is there but does not list its capabilities still gets the notifications,
        // with markup characters escaped as most services read markup.
        CapabilitiesAnswered(!ServiceUnreachable(reply.error().type()), std::nullopt);
    });
}

void FreedesktopNotifier::CapabilitiesAnswered(bool answered,
                                               const std::optional<QStringList>& capabilities) {
    QList<Pending> queued;
    queued.swap(queued_);
    if (!answered) {
        // Nobody is there (or nobody answers): what waited is dropped, and the next notification asks
        // again, so a service that starts later is found.
        capabilities_ = Capabilities::Unknown;
        return;
    }
    capabilities_ = Capabilities::Known;
    bodyMarkup_ = !capabilities || capabilities->contains(QStringLiteral("body-markup"));
    for (const Pending& notification : queued)
        Send(notification);
}

void FreedesktopNotifier::Send(const Pending& notification) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(options_.Service, ObjectPath, Interface, QStringLiteral("Notify"));
    // The body may be read as markup; names and messages from outside are meant as plain text. The
    // summary is always plain text.
    const QString body = bodyMarkup_ ? notification.Body.toHtmlEscaped() : notification.Body;
    // The desktop entry's id (its file name without ".desktop") names the program, so the desktop
    // groups the notices under it and applies the user's settings for it; the icon is the entry's
    // icon, found by its name in the icon theme.
    const QString appId = QString::fromLatin1(version::AppId);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    message << QString::fromLatin1(NotificationAppName) // app_name
            << 0u                                       // replaces_id: a new notification
            << appId                                    // app_icon: the theme icon's name
            << notification.Title                       // summary
            << body                                     // body
            << QStringList()                            // actions
            << hints                                    // hints
            << -1;                                      // expire_timeout: the service's default
    ++notifyCalls_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, options_.CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        --notifyCalls_;
        // Never sent again. When the service has gone away, ask the next one what it reads.
        if (call->isError() && ServiceUnreachable(call->error().type()) &&
            capabilities_ == Capabilities::Known)
            capabilities_ = Capabilities::Unknown;
    });
}

} // namespace korva
