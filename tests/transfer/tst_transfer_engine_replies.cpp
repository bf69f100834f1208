// Which reply answers what, run through the real engine on the test's thread with a fake clock
// (SyncEngine): stale and out-of-range replies, a reply followed at once by another datagram,
// acknowledgements that confirm nothing, and the FileStart request sent again when its reply is lost.
#include "SyncEngine.h"
#include "support/RandomBytes.h"
#include "transfer/TransferEngine.h"

#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

using Replies = QList<QByteArray>;

} // namespace

class TransferEngineRepliesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileStartWaitPassesOtherRepliesBy_data();
    void fileStartWaitPassesOtherRepliesBy();
    void anotherDatagramRightAfterTheFileStartReplyDoesNotHideIt();
    void firstOfTwoFileStartRepliesCounts();
    void acknowledgementOutsideTheFileConfirmsNothing_data();
    void acknowledgementOutsideTheFileConfirmsNothing();
    void shortAcknowledgementReadOverTheEarlierOne_data();
    void shortAcknowledgementReadOverTheEarlierOne();
    void acknowledgementsWithoutProgressEndAfterAMinute_data();
    void acknowledgementsWithoutProgressEndAfterAMinute();
    void fileStartSentAgainWhileItsReplyIsAwaited_data();
    void fileStartSentAgainWhileItsReplyIsAwaited();
    void stopEndsTheFileStartWaitAtOnce();
};

// Datagrams that arrive after the FileStart request and before its reply: late answers to other
// requests are passed by; the first datagram with any other command byte is the reply.
void TransferEngineRepliesTest::fileStartWaitPassesOtherRepliesBy_data() {
    QTest::addColumn<Replies>("before");
    QTest::addColumn<int>("replyCommand");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("outcome");

    const QByteArray staleAck = SyncEngine::Held(1);
    const QByteArray toolName = ToolNameReplyBytes(5, "T5");
    const QByteArray status = StatusReplyBytes(0, 0, 255, 3, 1, 0, "x");
    const QByteArray identity = IdentityReply(7000, 3.1f, "Mill");
    const QByteArray clockAck = MakeReply(LinkCommand::SetClock);
    const QByteArray resetAck = MakeReply(LinkCommand::ResetJobCount);

    QTest::newRow("late acknowledgement, then no USB") << Replies{staleAck} << 10 << 233 << int(TransferNoUsbDrive);
    QTest::newRow("late tool name, then no USB") << Replies{toolName} << 10 << 233 << int(TransferNoUsbDrive);
    QTest::newRow("every other reply, then refused")
        << Replies{status, identity, clockAck, resetAck, toolName, staleAck} << 10 << 7 << int(TransferStartFailed);
    QTest::newRow("late acknowledgement, then ready") << Replies{staleAck, staleAck} << 10 << 0 << int(TransferNone);
    // The reply's own command byte is not fixed: anything that answers no other request.
    QTest::newRow("reply with command byte 0") << Replies{} << 0 << 233 << int(TransferNoUsbDrive);
    QTest::newRow("reply with command byte 99") << Replies{staleAck} << 99 << 0 << int(TransferNone);
}

void TransferEngineRepliesTest::fileStartWaitPassesOtherRepliesBy() {
    QFETCH(Replies, before);
    QFETCH(int, replyCommand);
    QFETCH(int, result);
    QFETCH(int, outcome);
    SyncEngine e;
    e.respond = [&](const SyncEngine::Request& r) {
        QList<SyncEngine::Reply> out;
        if (r.command == LinkCommand::FileStart) {
            e.received.clear();
            for (const QByteArray& d : before)
                out << SyncEngine::Reply{d, 10};
            out << SyncEngine::Reply{SyncEngine::FileStartReply(std::uint8_t(result), std::uint8_t(replyCommand)), 20};
            return out;
        }
        return e.HealthyReplies(r);
    };
    const QByteArray content = RandomBytes(2 * 1422 + 5, 1);

    QCOMPARE(e.Run(content), outcome);
    QCOMPARE(e.Sent(LinkCommand::FileStart).size(), 1);
    if (outcome == TransferNone) {
        QCOMPARE(e.State(), int(LinkFileSent));
        QCOMPARE(e.received, content);
    } else {
        QCOMPARE(e.State(), int(LinkPolling));
        QCOMPARE(e.Sent(LinkCommand::FileData).size(), 0);
    }
}

// The FileStart reply and a status reply arrive together, before the engine looks: the reply is
// kept in a slot of its own, so the status reply that came after it does not hide it.
void TransferEngineRepliesTest::anotherDatagramRightAfterTheFileStartReplyDoesNotHideIt() {
    SyncEngine e;
    e.respond = [&](const SyncEngine::Request& r) -> QList<SyncEngine::Reply> {
        if (r.command == LinkCommand::FileStart) {
            e.received.clear();
            return {{SyncEngine::FileStartReply(0), 0}, {StatusReplyBytes(100, 0, 255, 3, 1, 0, "x"), 0}};
        }
        return e.HealthyReplies(r);
    };
    const QByteArray content = RandomBytes(3000, 2);

    QCOMPARE(e.Run(content), int(TransferNone));
    QCOMPARE(e.State(), int(LinkFileSent));
    QCOMPARE(e.received, content);
    QCOMPARE(e.Sent(LinkCommand::FileStart).size(), 1);
    QVERIFY(e.endMs < 100); // no waiting for a reply that had already come
}

// Two FileStart replies arrive before the engine looks (a copy of the request was answered too):
// the first one counts.
void TransferEngineRepliesTest::firstOfTwoFileStartRepliesCounts() {
    SyncEngine e;
    e.respond = [&](const SyncEngine::Request& r) -> QList<SyncEngine::Reply> {
        if (r.command == LinkCommand::FileStart)
            return {{SyncEngine::FileStartReply(233), 0}, {SyncEngine::FileStartReply(0), 0}};
        return e.HealthyReplies(r);
    };

    QCOMPARE(e.Run("G1 X1\n"), int(TransferNoUsbDrive));
    QCOMPARE(e.Sent(LinkCommand::FileData).size(), 0);
}

// An acknowledgement whose count lies outside 1..chunks (an earlier file's, or a cancel status
// whose bytes are no count) confirms nothing: the chunk goes out again at once.
void TransferEngineRepliesTest::acknowledgementOutsideTheFileConfirmsNothing_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("count one above the chunks") << SyncEngine::Held(4);
    QTest::newRow("an earlier file's count") << SyncEngine::Held(1000);
    QTest::newRow("negative count") << SyncEngine::Held(-1);
    QTest::newRow("status 2 without USER") << MakeReply(LinkCommand::FileData, QByteArray("\x02" "ABCD", 5));
    QTest::newRow("count zero") << SyncEngine::Held(0);
}

void TransferEngineRepliesTest::acknowledgementOutsideTheFileConfirmsNothing() {
    QFETCH(QByteArray, reply);
    SyncEngine e;
    e.respond = [&](const SyncEngine::Request& r) -> QList<SyncEngine::Reply> {
        if (r.command == LinkCommand::FileData && r.sending == 1)
            return {{reply, 0}}; // the controller does not take the chunk's first sending
        return e.HealthyReplies(r);
    };
    const QByteArray content = RandomBytes(3 * 1422, 3); // three chunks

    QCOMPARE(e.Run(content), int(TransferNone));
    QCOMPARE(e.State(), int(LinkFileSent));
    QCOMPARE(e.received, content);
    for (int chunk = 0; chunk < 3; ++chunk) {
        QCOMPARE(e.Sendings(chunk), 2);
        const QList<SyncEngine::Request> sent = e.Sent(LinkCommand::FileData);
        // Sent again at once, not after 100 ms of silence.
        QCOMPARE(sent[2 * chunk + 1].atMs, sent[2 * chunk].atMs + 1);
    }
}

// An acknowledgement that ends after its status byte, right after a full one: its status is its
// own, but the bytes beyond its end are read as the full one left them (cancel text or count).
void TransferEngineRepliesTest::shortAcknowledgementReadOverTheEarlierOne_data() {
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<int>("shortStatus");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("sendings");
    const QByteArray userText = MakeReply(LinkCommand::FileData, QByteArray("\x38" "USER", 5)); // status 56
    QTest::newRow("status 2 over USER: cancelled") << userText << 2 << int(TransferCanceledOnController) << 1;
    QTest::newRow("status 2 over a count of 1: confirmed") << SyncEngine::Held(1) << 2 << int(TransferNone) << 1;
    // "USER" is no count within the file: the chunk goes out again and the healthy answer confirms it.
    QTest::newRow("status 0 over USER: sent again") << userText << 0 << int(TransferNone) << 2;
    QTest::newRow("status 1 over a count of 1: write failed") << SyncEngine::Held(1) << 1 << int(TransferWriteFailed)
                                                               << 1;
}

void TransferEngineRepliesTest::shortAcknowledgementReadOverTheEarlierOne() {
    QFETCH(QByteArray, earlier);
    QFETCH(int, shortStatus);
    QFETCH(int, outcome);
    QFETCH(int, sendings);
    SyncEngine e;
    const QByteArray shortAck = MakeReply(LinkCommand::FileData, QByteArray(1, char(shortStatus)));
    e.respond = [&](const SyncEngine::Request& r) -> QList<SyncEngine::Reply> {
        if (r.command == LinkCommand::FileData && r.sending == 1)
            return {{earlier, 0}, {shortAck, 0}}; // both arrive before the engine looks
        return e.HealthyReplies(r);
    };

    QCOMPARE(e.Run(RandomBytes(1422, 4)), outcome); // one chunk
    QCOMPARE(e.Sendings(0), sendings);
    QCOMPARE(e.State(), int(outcome == TransferNone ? LinkFileSent : LinkPolling));
}

// Acknowledgements keep coming but none confirms the chunk: the transfer ends with "No response"
// one minute after the chunk first went out, although each reply restarts the 15 s give-up.
void TransferEngineRepliesTest::acknowledgementsWithoutProgressEndAfterAMinute_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("everyMs");
    QTest::newRow("old count, at once") << SyncEngine::Held(1) << 0;
    QTest::newRow("old count, every 5 s") << SyncEngine::Held(1) << 5000;
    QTest::newRow("out of range, every 10 s") << SyncEngine::Held(9) << 10000;
}

void TransferEngineRepliesTest::acknowledgementsWithoutProgressEndAfterAMinute() {
    QFETCH(QByteArray, reply);
    QFETCH(int, everyMs);
    SyncEngine e;
    std::int64_t nextAnswerMs = -1;
    e.respond = [&](const SyncEngine::Request& r) -> QList<SyncEngine::Reply> {
        if (r.command != LinkCommand::FileData || r.chunk != 1)
            return e.HealthyReplies(r);
        if (r.atMs < nextAnswerMs)
            return {}; // silent between two answers: the chunk is resent every 101 ms
        nextAnswerMs = r.atMs + everyMs;
        return {{reply, everyMs == 0 ? 0 : 1}};
    };
    const QByteArray content = RandomBytes(3 * 1422, 4);

    QCOMPARE(e.Run(content), int(TransferNoResponse));
    QVERIFY(!e.stoppedByGuard);
    QCOMPARE(e.State(), int(LinkPolling));
    const std::int64_t chunk1First = e.Sent(LinkCommand::FileData)[1].atMs;
    QVERIFY2(e.endMs >= chunk1First + TransferTiming::NoProgressMs, QByteArray::number(e.endMs));
    QVERIFY2(e.endMs <= chunk1First + TransferTiming::NoProgressMs + 110, QByteArray::number(e.endMs));
    QCOMPARE(e.Sendings(2), 0);
}

// The FileStart request is sent again after 1000 ms without its reply, and then every 1000 ms,
// within the 5000 ms limit; the first reply that arrives counts.
void TransferEngineRepliesTest::fileStartSentAgainWhileItsReplyIsAwaited_data() {
    QTest::addColumn<int>("lostRequests");  // the first n requests never reach the controller
    QTest::addColumn<int>("lostReplies");   // the replies to the first n requests never come back
    QTest::addColumn<int>("replyDelayMs");  // every reply this long after its request
    QTest::addColumn<QList<qint64>>("sentAt");
    QTest::addColumn<int>("outcome");

    QTest::newRow("first request lost") << 1 << 0 << 0 << QList<qint64>{0, 1000} << int(TransferNone);
    QTest::newRow("first reply lost") << 0 << 1 << 0 << QList<qint64>{0, 1000} << int(TransferNone);
    QTest::newRow("three lost") << 2 << 3 << 0 << QList<qint64>{0, 1000, 2000, 3000} << int(TransferNone);
    QTest::newRow("controller answers after 1.5 s") << 0 << 0 << 1500 << QList<qint64>{0, 1000} << int(TransferNone);
    QTest::newRow("every request lost")
        << 99 << 0 << 0 << QList<qint64>{0, 1000, 2000, 3000, 4000} << int(TransferNoResponse);
}

void TransferEngineRepliesTest::fileStartSentAgainWhileItsReplyIsAwaited() {
    QFETCH(int, lostRequests);
    QFETCH(int, lostReplies);
    QFETCH(int, replyDelayMs);
    QFETCH(QList<qint64>, sentAt);
    QFETCH(int, outcome);
    SyncEngine e;
    e.respond = [&](const SyncEngine::Request& r) -> QList<SyncEngine::Reply> {
        if (r.command == LinkCommand::FileStart) {
            if (r.sending <= lostRequests)
                return {};
            e.received.clear(); // the controller opens the file (again)
            if (r.sending <= lostReplies)
                return {};
            return {{SyncEngine::FileStartReply(0), replyDelayMs}};
        }
        return e.HealthyReplies(r);
    };
    const QByteArray content = RandomBytes(2 * 1422, 5);

    QCOMPARE(e.Run(content), outcome);
    QList<qint64> at;
    for (const SyncEngine::Request& r : e.Sent(LinkCommand::FileStart))
        at << r.atMs;
    QCOMPARE(at, sentAt);
    if (outcome == TransferNone) {
        QCOMPARE(e.State(), int(LinkFileSent));
        QCOMPARE(e.received, content);
        // No chunk before the first reply, so a controller that opens the file again on each copy
        // still has an empty file when chunk 0 arrives.
        QVERIFY(e.Sent(LinkCommand::FileData).first().atMs >= sentAt.first() + replyDelayMs);
    } else {
        QCOMPARE(e.State(), int(LinkPolling));
        QCOMPARE(e.endMs, std::int64_t(TransferTiming::FileStartReplyMs + 1)); // "more than 5000 ms"
        QCOMPARE(e.Sent(LinkCommand::FileData).size(), 0);
    }
}

// A stop (Disconnect, closing the window) ends the wait for the FileStart reply at once.
void TransferEngineRepliesTest::stopEndsTheFileStartWaitAtOnce() {
    SyncEngine e;
    e.respond = [](const SyncEngine::Request&) { return QList<SyncEngine::Reply>{}; };
    e.onPass = [&](std::int64_t nowMs) {
        if (nowMs == 1500)
            e.RequestStop();
    };

    QCOMPARE(e.Run("G1 X1\n"), int(TransferNone));
    QCOMPARE(e.State(), int(LinkPolling));
    QVERIFY2(e.endMs <= 1502, QByteArray::number(e.endMs));
    QCOMPARE(e.Sent(LinkCommand::FileStart).size(), 2);
}

QTEST_GUILESS_MAIN(TransferEngineRepliesTest)
#include "tst_transfer_engine_replies.moc"
