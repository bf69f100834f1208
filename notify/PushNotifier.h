#pragma once

#include "notify/Notifier.h"
#include "notify/PushTexts.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace korva {

// Pushes notices to an address of the user's (a self-hosted relay such as ntfy, or a script of their
// own) as HTTP POSTs, in the format chosen (PushFormat), over HTTP or HTTPS (Qt Network's TLS with
// the system's certificates).
//
// Nothing here ever waits: Push only queues the notice and returns, and the POSTs go out later from
// the event loop of the thread the pusher lives on (the UI thread), through a QNetworkAccessManager
// that does its own waiting. So a relay that is slow, unreachable or silent never holds up a tick or a
// click.
//
// The notices keep their order. One is in flight at a time; the next waits until it has been
// delivered or given up. A notice gets at most MaxTries tries: the second SecondTryAfterMs after the
// first failed, the third ThirdTryAfterMs after the second; each try ends after TryTimeoutMs without
// an answer. A try has failed when no HTTP answer came (refused, no such server, TLS, time-out) or
// the answer is not a 2xx. An answer that trying again cannot change (a 3xx or 4xx other than 408 and
// 429: a wrong address, a topic that needs a login) gives the notice up at once, so that a mistyped
// address does not hold every later notice back for the whole retry schedule. A notice given up sets
// LastFailure ("Last push failed at 10:32: HTTP 404") and raises PushFailed once; no message window.
//
// At most MaxWaiting notices wait behind the one in flight: beyond that the oldest waiting one is
// dropped and counted (Dropped), so an address that never answers cannot make the queue grow.
//
// Only the answer's status line is looked at; its body is never read. A 2xx settles the try as soon
// as its headers are in, so a relay that keeps sending after them does not hold the queue.
class PushNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxTries = 3;

    struct Options {
        int SecondTryAfterMs = 2000;
        int ThirdTryAfterMs = 10000;
        int TryTimeoutMs = 5000;
        int MaxWaiting = 100;
        // The wall clock: the notices' time stamps and the times in the failure texts.
        std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    };

    explicit PushNotifier(Options options, QObject* parent = nullptr);
    explicit PushNotifier(QObject* parent = nullptr) : PushNotifier(Options(), parent) {}
    ~PushNotifier() override;

    // Sets the push address (PushAddressProblem tells which are taken). An empty address turns the
    // pushes off: the notices waiting and the one in flight are dropped (not counted as Dropped).
    // Another address applies from the next try on; the notices waiting go there. Returns why an
    // address is refused; a refused address changes nothing.
    std::optional<QString> SetAddress(const QString& address);
    QUrl Address() const { return address_; }

    // The format of the next tries.
    void SetFormat(PushFormat format) { format_ = format; }
    PushFormat Format() const { return format_; }

    // Queues one notice and returns at once. Titled `title` (the machine name as the desktop notice's
    // title shows it, which is also the "machine" field and the text format's Title header), saying
    // `message`, stamped with the time now. Nothing is queued while no address is set.
    void Push(NoticeEvent event, const QString& title, const QString& message);

    // Queues the test notice (event "test", TestNoticeMessage) behind the others. TestNoticeDone tells
    // its outcome, also when no address is set (at once, from the event loop).
    void SendTestNotice(const QString& title);

    // The line for the Status page window about the last notice given up; empty until one is.
    QString LastFailure() const { return lastFailure_; }

    // The notices not yet delivered or given up, the one in flight included.
    int Waiting() const { return static_cast<int>(queue_.size()); }

    // How many waiting notices have been dropped because too many were waiting.
    qint64 Dropped() const { return dropped_; }

Q_SIGNALS:
    // A notice has been given up: `text` is LastFailure's new value.
    void PushFailed(const QString& text);
    // The test notice was delivered (TestNoticeDeliveredText) or not (TestNoticeFailedText, or why it
    // was not sent at all).
    void TestNoticeDone(bool delivered, const QString& text);
    // Waiting notices were dropped; `total` is Dropped's new value.
    void NoticesDropped(qint64 total);

private:
    struct Pending {
        PushNotice Notice;
        bool IsTest = false;
    };
    struct Outcome {
        bool Delivered = false;
        bool Final = false; // trying again cannot help
        QString Reason;     // why the try failed
    };

    void Enqueue(Pending pending);
    void DropOverflow();
    void SchedulePump();
    void Pump();
    void StartTry();
    void Settle(QNetworkReply* reply);
    Outcome OutcomeOf(QNetworkReply* reply) const;
    void Finish(const Outcome& outcome);
    void AbortTry();
    void ReportUnsent(const Pending& pending, const QString& why);

    Options options_;
    QNetworkAccessManager* network_;
    QUrl address_;
    PushFormat format_ = PushFormat::Json;

    std::deque<Pending> queue_; // the front is in flight while inFlight_
    bool inFlight_ = false;     // the front is being tried or waits for its next try
    int tries_ = 0;             // tries of the front so far
    QNetworkReply* reply_ = nullptr;
    QTimer retryTimer_;
    bool pumpQueued_ = false;

    QString lastFailure_;
    qint64 dropped_ = 0;
};

// Passes every notice to the desktop and to the pusher. It stands where the desktop notifier stood,
// so the notification rules raise each notice once and both get it. A notice without a kind (plain
// Notify; the rules never raise one) goes to the desktop only: the pushed notices always name their
// event. Both must outlive it.
class PushingNotifier final : public Notifier {
public:
    PushingNotifier(Notifier& desktop, PushNotifier& pusher) : desktop_(desktop), pusher_(pusher) {}

    void Notify(const QString& title, const QString& body) override { desktop_.Notify(title, body); }
    void NotifyEvent(NoticeEvent event, const QString& title, const QString& body) override {
        desktop_.NotifyEvent(event, title, body);
        pusher_.Push(event, title, body);
    }

private:
    Notifier& desktop_;
    PushNotifier& pusher_;
};

} // namespace korva
