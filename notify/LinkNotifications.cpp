/*
 * Hands each link event unchanged to the NotificationRules it owns, which sends through the given
 * notifier and clock. Only the two transfer outcomes need more: their text comes from the owner's
 * callbacks.
 */
#include "notify/LinkNotifications.h"

namespace korva {

LinkNotifications::LinkNotifications(Notifier& notifier, TransferTexts texts, const MonotonicClock& clock)
    : rules_(notifier, clock), texts_(std::move(texts)) {}

void LinkNotifications::ConnectionStarted(const QString& machineName) {
    rules_.ConnectionStarted(machineName);
}

void LinkNotifications::ConnectedViewShown() {
    rules_.ConnectedViewShown();
}

void LinkNotifications::ConnectionLost() {
    rules_.ConnectionLost();
}

void LinkNotifications::DisconnectStarted() {
    rules_.DisconnectStarted();
}

void LinkNotifications::StatusReceived(const DecodedStatus& status) {
    rules_.StatusReceived(status);
}

void LinkNotifications::TransferSucceeded() {
    // Without a callback the name is empty, and the notice reads "File sent: " with nothing after
    // it.
    rules_.TransferSucceeded(texts_.sentFileName ? texts_.sentFileName() : QString());
}

void LinkNotifications::TransferFailed(int transferResult) {
    // Without a callback the message is empty, and the rules raise nothing for an empty message.
    rules_.TransferFailed(texts_.outcomeMessage ? texts_.outcomeMessage(transferResult) : QString());
}

} // namespace korva
