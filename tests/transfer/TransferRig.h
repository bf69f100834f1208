#pragma once

// A transfer engine with a real receiver thread and send path, talking to a controller on a
// loopback address: the simulator or a scripted controller. The engine runs exactly as in the
// program; the test plays the UI thread's part (setting LinkSendingFile, recording what the engine hands
// over).

#include "link/LinkPacket.h"
#include "link/ReceiverThread.h"
#include "transfer/TransferEngine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <memory>
#include <mutex>
#include <string>

namespace korva::test {

// What the engine handed to the UI thread, in order.
struct EngineMail {
    std::mutex lock;
    QStringList lines; // texts for lbl_NC_File_Sent_Time

    QStringList Lines() {
        std::lock_guard guard(lock);
        return lines;
    }
    TransferEngineCallbacks Callbacks() {
        TransferEngineCallbacks callbacks;
        callbacks.showFileLine = [this](const QString& text) {
            std::lock_guard guard(lock);
            lines << text;
        };
        return callbacks;
    }
};

class TransferRig {
public:
    // `controllerPort`: where requests go (the simulator's bound port, or 65535).
    TransferRig(const std::string& address, int controllerPort) {
        link.Network.ControllerAddress = address;
        link.Sender.OpenTxSocket(address, controllerPort);
        receiver = std::make_unique<UDP_Server_Thread_Class>(link);
        receiver->start();
    }
    ~TransferRig() {
        engine.reset();
        receiver->requestInterruption();
        receiver->wait();
    }

    bool WaitUntilReceiving() {
        QElapsedTimer t;
        t.start();
        while (!link.ReceiverRunning.load() && t.elapsed() < 10000)
            QTest::qWait(2);
        return link.ReceiverRunning.load();
    }

    // One Identify request; true once the identity reply has moved LinkState to 2.
    bool Identify() {
        // An identity reply moves the link on only while it is connecting (or polling).
        link.LinkStatus.LinkState.store(LinkConnecting);
        const std::int32_t port = link.Network.LocalPort.load();
        link.Sender.Send([port](RequestBuffer& b) { return BuildIdentify(b, port); });
        QElapsedTimer t;
        t.start();
        while (link.LinkStatus.LinkState.load() != LinkIdentified && t.elapsed() < 10000)
            QTest::qWait(2);
        return link.LinkStatus.LinkState.load() == LinkIdentified;
    }

    // What the send click does before the engine runs, then the engine's start.
    void Start(TransferJob job, const MonotonicClock& clock = SteadyClock()) {
        shared.TransferProgress.Percent.store(0);
        shared.TransferProgress.SentBytes.store(0);
        link.LinkStatus.LinkState.store(LinkSendingFile);
        engine = std::make_unique<Send_NC_File_Thread_Class>(link, shared, std::move(job), mail.Callbacks(),
                                                             clock);
        engine->start();
    }

    bool WaitEnded(int timeoutMs = 60000) {
        QElapsedTimer t;
        t.start();
        while (!engine->HasEnded() && t.elapsed() < timeoutMs)
            QTest::qWait(2);
        if (!engine->HasEnded())
            return false;
        engine->wait();
        return true;
    }

    std::int32_t State() const { return link.LinkStatus.LinkState.load(); }
    std::int32_t Result() const { return link.LinkStatus.TransferResult.load(); }
    // The engine left exactly one end in the link, of this kind and result (taken as the tick takes
    // it).
    bool LeftOneEnd(TransferEnd::Kind kind, std::int32_t result = TransferNone) {
        const std::optional<TransferEnd> end = link.TakeTransferEnd();
        return end && end->kind == kind && end->result == result && !link.TakeTransferEnd();
    }

    LinkShared link;
    TransferShared shared;
    EngineMail mail;
    std::unique_ptr<UDP_Server_Thread_Class> receiver;
    std::unique_ptr<Send_NC_File_Thread_Class> engine;
};

inline TransferJob JobFor(const QString& path, const QByteArray& mappedFolder = {}) {
    TransferJob job;
    job.nativePath = QFile::encodeName(path);
    job.fileName = QFile::encodeName(QFileInfo(path).fileName());
    job.mappedFolder = mappedFolder;
    return job;
}

} // namespace korva::test
