#include "notify/PushNotifier.h"

#include "notify/NotificationTexts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <utility>

namespace korva {
namespace {

// "5 s", or "300 ms" for a time-out that is not whole seconds (the tests' short ones).
QString DurationText(int ms) {
    return ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" s")
                          : QString::number(ms) + QStringLiteral(" ms");
}

// Why a try that got no HTTP answer failed, short enough for the Status page window's one line.
QString NetworkFailureText(const QNetworkReply& reply, int tryTimeoutMs) {
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // The pusher aborts a try only after it has stopped listening to it, so a cancelled reply is
        // one the transfer time-out ended.
        return QStringLiteral("no answer within ") + DurationText(tryTimeoutMs);
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("server not found");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS: ") + reply.errorString();
    default:
        return reply.errorString();
    }
}

QString UnsentText(const QString& why) {
    return QStringLiteral("Test notice not sent: ") + why;
}

} // namespace

PushNotifier::PushNotifier(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
    retryTimer_.setSingleShot(true);
    // A precise timer: a coarse one may fire a little early, and the schedule is a promise of at least
    // this long between tries.
    retryTimer_.setTimerType(Qt::PreciseTimer);
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        if (inFlight_ && !queue_.empty())
            StartTry();
    });
}

PushNotifier::~PushNotifier() {
    // The try in flight is dropped without a word: its reply must not call back into a pusher that is
    // half gone (the network manager, a child, would abort it and signal from QObject's destructor).
    AbortTry();
}

std::optional<QString> PushNotifier::SetAddress(const QString& address) {
    if (std::optional<QString> problem = PushAddressProblem(address))
        return problem;
    const QUrl url = PushAddressUrl(address);
    if (url == address_)
        return std::nullopt;
    address_ = url;
    if (address_.isEmpty()) {
        AbortTry();
        retryTimer_.stop();
        std::deque<Pending> dropped;
        dropped.swap(queue_);
        inFlight_ = false;
        tries_ = 0;
        for (const Pending& pending : dropped)
            ReportUnsent(pending, QStringLiteral("the push address was cleared"));
    }
    return std::nullopt;
}

void PushNotifier::Push(NoticeEvent event, const QString& title, const QString& message) {
    if (address_.isEmpty())
        return;
    Enqueue({PushNotice{event, title, title, message, options_.Now()}, false});
}

void PushNotifier::SendTestNotice(const QString& title) {
    if (address_.isEmpty()) {
        // Told from the event loop, as every other outcome, so the window hears it after this call
        // whether it is connected before or after it.
        QMetaObject::invokeMethod(
            this,
            [this] { Q_EMIT TestNoticeDone(false, UnsentText(QStringLiteral("no push address is set"))); },
            Qt::QueuedConnection);
        return;
    }
    Enqueue({PushNotice{NoticeEvent::Test, title, title, TestNoticeMessage(), options_.Now()}, true});
}

void PushNotifier::Enqueue(Pending pending) {
    queue_.push_back(std::move(pending));
    DropOverflow();
    SchedulePump();
}

void PushNotifier::DropOverflow() {
    const std::size_t inFlight = inFlight_ ? 1 : 0;
    const std::size_t maxWaiting = static_cast<std::size_t>(std::max(options_.MaxWaiting, 0));
    if (queue_.size() - inFlight <= maxWaiting)
        return;
    std::deque<Pending> dropped;
    while (queue_.size() - inFlight > maxWaiting) {
        const auto oldestWaiting = queue_.begin() + static_cast<std::ptrdiff_t>(inFlight);
        dropped.push_back(std::move(*oldestWaiting));
        queue_.erase(oldestWaiting);
        ++dropped_;
    }
    // The state is whole again before anyone hears of it: a slot may push or clear the address.
    for (const Pending& pending : dropped)
        ReportUnsent(pending, QStringLiteral("too many notices were waiting"));
    Q_EMIT NoticesDropped(dropped_);
}

void PushNotifier::SchedulePump() {
    // The POST starts from the event loop, not inside Push: the caller (a tick) only queues, and the
    // notices a single tick raises are all queued before the first goes out.
    if (pumpQueued_)
        return;
    pumpQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pumpQueued_ = false;
            Pump();
        },
        Qt::QueuedConnection);
}

void PushNotifier::Pump() {
    if (inFlight_ || queue_.empty() || address_.isEmpty())
        return;
    inFlight_ = true;
    tries_ = 0;
    StartTry();
}

void PushNotifier::StartTry() {
    const PushNotice& notice = queue_.front().Notice;
    ++tries_;

    QNetworkRequest request(address_);
    request.setTransferTimeout(options_.TryTimeoutMs);
    // A redirect is a failure to see, not a detour to take: followed, a POST may turn into a GET and
    // lose its body while the relay answers 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(NotificationAppName));
    QByteArray body;
    if (format_ == PushFormat::Json) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        body = PushJsonBody(notice);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
        request.setRawHeader(QByteArrayLiteral("Title"), PushTitleHeader(notice.machine));
        body = notice.message.toUtf8();
    }

    QNetworkReply* reply = network_->post(request, body);
    reply_ = reply;
    // The answer's body is never read: once this much of it waits, Qt stops reading from the socket
    // and the transfer time-out ends the try, so a relay that sends without end neither fills memory
    // nor holds the queue for longer than a time-out.
    reply->setReadBufferSize(16 * 1024);
    // A 2xx settles the try as soon as its status line and headers are in, whatever body follows.
    // Other answers are left to finish: Qt reports their error after the headers, and an abort in
    // between would have it report two.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2)
            Settle(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Settle(reply); });
    // A reply Qt could refuse without a word on the wire may be finished already.
    if (reply->isFinished())
        Settle(reply);
}

void PushNotifier::Settle(QNetworkReply* reply) {
    if (reply != reply_)
        return;
    const Outcome outcome = OutcomeOf(reply);
    AbortTry();
    Finish(outcome);
}

PushNotifier::Outcome PushNotifier::OutcomeOf(QNetworkReply* reply) const {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return {false, false, NetworkFailureText(*reply, options_.TryTimeoutMs)};
    const int code = status.toInt();
    if (code >= 200 && code < 300)
        return {true, true, QString()};
    const bool hopeless = code >= 300 && code < 500 && code != 408 && code != 429;
    return {false, hopeless, QStringLiteral("HTTP ") + QString::number(code)};
}

void PushNotifier::Finish(const Outcome& outcome) {
    if (!outcome.Delivered && !outcome.Final && tries_ < MaxTries) {
        retryTimer_.start(tries_ == 1 ? options_.SecondTryAfterMs : options_.ThirdTryAfterMs);
        return;
    }
    const Pending done = std::move(queue_.front());
    queue_.pop_front();
    inFlight_ = false;
    tries_ = 0;
    SchedulePump();

    const QDateTime now = options_.Now();
    if (!outcome.Delivered) {
        lastFailure_ = PushFailureText(now, outcome.Reason);
        Q_EMIT PushFailed(lastFailure_);
    }
    if (done.IsTest) {
        Q_EMIT TestNoticeDone(outcome.Delivered, outcome.Delivered
                                                     ? TestNoticeDeliveredText(now)
                                                     : TestNoticeFailedText(now, outcome.Reason));
    }
}

void PushNotifier::AbortTry() {
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

void PushNotifier::ReportUnsent(const Pending& pending, const QString& why) {
    if (pending.IsTest)
        Q_EMIT TestNoticeDone(false, UnsentText(why));
}

} // namespace korva
