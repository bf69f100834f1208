#pragma once

#include "link/LinkPacket.h"
#include "sim/DefaultToolNames.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

namespace korva::sim {

// Everything a simulated controller is started with.
struct SimulatorOptions {
    std::string address = "127.0.0.1";     // loopback address to bind; any address outside 127.x is refused
    int port = LinkPacket::ControllerPort; // 0: any free port (ControllerSimulator::Port tells which)

    // Identity; the defaults describe a later-generation controller (serial above 5000).
    std::int32_t serialNumber = 7000;
    float coreVersion = 3.1f;
    QByteArray softwareName = "Mill 5-Axis";

    QString usbFolder;       // where received files are written; empty: no USB drive (FileStart answers 233)
    bool runJob = false;     // job mode: machining, progress 0..100, job time counting, count + 1 at the end
    int jobSeconds = 20;     // length of one simulated job
    int jobPauseSeconds = 5; // stopped time between two jobs
    ToolNames toolNames = DefaultToolNames(); // index 1..118

    // Machine state at the start.
    std::uint8_t alarmCode = LinkPacket::NoAlarm;
    bool toolChangeRequest = false;
    double alarmAfterSeconds = 0; // above 0: alarmCode comes only this long after the start, so that a
                                  // program already connected sees it arrive
    // Both above 0 (length shorter than period): alarmCode is raised for alarmForSeconds every
    // alarmEverySeconds, the first time one period after the start, and cleared in between.
    double alarmEverySeconds = 0;
    double alarmForSeconds = 0;

    // Faults.
    std::uint32_t seed = 1;        // of the random loss decisions, so that a run can be repeated
    double requestLoss = 0;        // probability that a request is lost before the controller reads it
    double replyLoss = 0;          // probability that a reply is lost on its way back
    bool duplicateReplies = false; // every reply is sent twice
    int silenceAfterRequests = -1; // answer this many requests, then none (-1: never fall silent)
    // Both above 0 (length shorter than period): nothing is answered for silenceForSeconds every
    // silenceEverySeconds, the first time one period after the start; replies already on their way
    // still leave.
    double silenceEverySeconds = 0;
    double silenceForSeconds = 0;
    int writeFailAtChunk = -1;     // FileData status 1 (write failure) when this chunk is due
    int cancelAtChunk = -1; // FileData status 2 "USER" (cancelled on the controller) when this chunk is due
    int replyDelayMs = 0;   // every reply leaves this long after its request arrived
    // The reply to a ToolName request for every k-th tool number (1: every tool) is held back until
    // the same request comes again, and then leaves just before the reply to the repeat: a reply
    // slower than the program's resend. 0: off.
    int lateToolReplyEvery = 0;
    int replyDelayUs = 0;   // added to replyDelayMs: delays below a millisecond (a wired network's round trip)
    bool lossOnlyFileData = false; // the two losses hit only FileData requests and their replies
    int fileStartResult = -1;      // 0 to 255: every FileStart is answered with this result, no file started
    bool ignoreFileStart = false;  // FileStart requests are never answered
    int loseFileStartRequests = 0; // the first this many FileStart requests are lost on their way in
    int loseFileStartReplies = 0;  // the replies to the first this many FileStart requests are lost
    bool statusBeforeFileStartReply = false; // a Status reply goes out at once, before every FileStart reply
    double stopAfterSeconds = 0; // the simulator stops by itself after this long; 0: runs until stopped
};

} // namespace korva::sim
