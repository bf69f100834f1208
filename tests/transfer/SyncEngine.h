#pragma once

// The transfer engine run to its end on the test's own thread, with a fake clock and no socket.
// Every pass of one of the engine's waits moves the clock on by one millisecond and delivers the
// replies that are due, through the receiver's own handling of a datagram (TakeDatagram on a
// receiver thread object that never runs). What the engine sends is seen through the send path's
// tap. So every run is exact and repeatable: the order of requests and replies is the script's.
// Every pass also holds the engine to its word on when its wait acts by itself (NextDueMs): not
// before, and not later, which is what lets a fake clock jump straight there.

#include "link/LinkPacket.h"
#include "link/ReceiverThread.h"
#include "link/ScriptedController.h"
#include "sim/RequestDecoder.h"
#include "support/FakeClock.h"
#include "transfer/TransferEngine.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace korva::test {

class SyncEngine {
public:
    // One request the engine sent.
    struct Request {
        std::int64_t atMs = 0; // on the fake clock, relative to the start of the run
        LinkCommand command = LinkCommand::Status;
        std::int32_t chunk = -1; // FileData: the chunk number
        int sending = 0;         // FileStart: the n-th FileStart; FileData: the n-th sending of this chunk
        QByteArray chunkData;
    };
    // A reply and how long after the request it arrives.
    struct Reply {
        QByteArray datagram;
        std::int64_t delayMs = 0;
    };
    // Answers one request; the default is a healthy controller (HealthyReplies).
    using Responder = std::function<QList<Reply>(const Request&)>;

    static constexpr std::int64_t GuardMs = 10 * 60 * 1000; // a run that lasts longer is stopped

    static QByteArray FileStartReply(std::uint8_t result, std::uint8_t command = 10) {
        return MakeReply(LinkCommand(command), QByteArray(1, char(result)));
    }
    static QByteArray Held(std::int32_t count, std::uint8_t status = 0) {
        return MakeReply(LinkCommand::FileData, QByteArray(1, char(status)) + Int32Bytes(count));
    }

    SyncEngine() : receiver_(std::make_unique<UDP_Server_Thread_Class>(link)) {
        link.Sender.SetTap([this](const std::uint8_t* d, int length) {
            sent_.append(QByteArray(reinterpret_cast<const char*>(d), length));
        });
        respond = [this](const Request& r) { return HealthyReplies(r); };
    }

    // A controller with a USB drive: opens the file on every FileStart, keeps chunks in order and
    // acknowledges with the number of chunks it holds.
    QList<Reply> HealthyReplies(const Request& r) {
        if (r.command == LinkCommand::FileStart) {
            received.clear();
            held_ = 0;
            return {{FileStartReply(0), 0}};
        }
        if (r.command != LinkCommand::FileData)
            return {};
        if (r.chunk == held_) {
            received += r.chunkData;
            ++held_;
        }
        return {{Held(held_), 0}};
    }

    // Runs one transfer of `content`; returns the TransferResult code.
    int Run(const QByteArray& content, bool isK8 = true) {
        QFile file(files_.filePath(QStringLiteral("part.nc")));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return -1;
        file.close();
        {
            std::lock_guard lock(link.DataLock());
            link.LinkStatus.Decoded.IsK8 = isK8;
        }
        TransferJob job;
        job.nativePath = QFile::encodeName(file.fileName());
        job.fileName = "part.nc";
        startMs_ = clock.NowMs();
        engine_ = std::make_unique<Send_NC_File_Thread_Class>(link, shared, job, TransferEngineCallbacks{}, clock);
        engine_->SetWaitHook([this] { Pass(); });
        link.LinkStatus.LinkState.store(LinkSendingFile);
        engine_->RunHere();
        TakeSent(); // the last requests, sent after the last pass
        endMs = clock.NowMs() - startMs_;
        return link.LinkStatus.TransferResult.load();
    }

    int State() const { return link.LinkStatus.LinkState.load(); }
    QList<Request> Sent(LinkCommand command) const {
        QList<Request> out;
        for (const Request& r : requests)
            if (r.command == command)
                out << r;
        return out;
    }
    int Sendings(std::int32_t chunk) const { return chunkSendings_.value(chunk); }
    // Called at each pass before anything else (a test's own script, for example a change of
    // LinkState at a given time); may be empty.
    std::function<void(std::int64_t nowMs)> onPass;
    // Delivers a datagram at once, as if it had just arrived.
    void Deliver(const QByteArray& d) {
        delivered_ = true;
        receiver_->TakeDatagram(reinterpret_cast<const std::uint8_t*>(d.constData()), int(d.size()));
    }
    void RequestStop() { engine_->RequestStop(); }

    LinkShared link;
    TransferShared shared;
    FakeClock clock;
    Responder respond;
    QList<Request> requests;
    QByteArray received; // what the healthy controller holds
    std::int64_t endMs = 0;
    bool stoppedByGuard = false;

private:
    void TakeSent() {
        const QList<QByteArray> sent = std::exchange(sent_, {});
        for (const QByteArray& d : sent) {
            const sim::RequestDecoding decoding =
                sim::DecodeRequest(reinterpret_cast<const std::uint8_t*>(d.constData()), int(d.size()));
            if (!decoding.request)
                continue;
            Request r;
            r.atMs = clock.NowMs() - startMs_;
            r.command = decoding.request->command;
            if (r.command == LinkCommand::FileData) {
                r.chunk = decoding.request->chunkNumber;
                r.chunkData = QByteArray(reinterpret_cast<const char*>(decoding.request->chunkData),
                                         decoding.request->chunkLength);
                r.sending = ++chunkSendings_[r.chunk];
            } else {
                r.sending = ++commandSendings_[std::uint8_t(r.command)];
            }
            requests << r;
            for (const Reply& reply : respond(r))
                due_.emplace(clock.NowMs() + reply.delayMs, reply.datagram);
        }
    }

    void Pass() {
        const std::int64_t now = clock.NowMs();
        // Since the last pass nothing arrived: the engine sent only if its wait was due.
        if (!delivered_ && dueMs_ >= 0 && !dueBroken_) {
            const bool sent = !sent_.isEmpty();
            if (sent != (now >= dueMs_)) {
                dueBroken_ = true;
                const QByteArray what = (sent ? "the engine sent at " : "the engine did nothing at ") +
                                        QByteArray::number(now - startMs_) + " ms, its wait was due at " +
                                        QByteArray::number(dueMs_ - startMs_) + " ms";
                QTest::qVerify(false, "NextDueMs", what.constData(), __FILE__, __LINE__);
            }
        }
        delivered_ = false;
        if (onPass)
            onPass(now - startMs_);
        TakeSent();
        while (!due_.empty() && due_.begin()->first <= now) {
            const QByteArray d = due_.begin()->second;
            due_.erase(due_.begin());
            Deliver(d);
        }
        dueMs_ = engine_->NextDueMs();
        if (dueMs_ <= now && !dueBroken_) {
            dueBroken_ = true;
            QTest::qVerify(false, "NextDueMs() > now", "the engine waits for a moment already past", __FILE__,
                           __LINE__);
        }
        clock.Advance(1);
        if (now - startMs_ > GuardMs && !stoppedByGuard) {
            stoppedByGuard = true;
            engine_->RequestStop();
        }
    }

    QTemporaryDir files_;
    std::unique_ptr<UDP_Server_Thread_Class> receiver_;
    std::unique_ptr<Send_NC_File_Thread_Class> engine_;
    QList<QByteArray> sent_;
    QHash<std::int32_t, int> chunkSendings_;
    QHash<std::uint8_t, int> commandSendings_;
    std::multimap<std::int64_t, QByteArray> due_;
    std::int64_t startMs_ = 0;
    std::int32_t held_ = 0;
    std::int64_t dueMs_ = -1;  // the engine's next due moment at the last pass
    bool delivered_ = true;    // a datagram went to the receiver since the last pass's check
    bool dueBroken_ = false;   // reported once
};

} // namespace korva::test
