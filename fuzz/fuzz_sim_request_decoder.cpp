// Fuzz target: the controller simulator's request decoder, given any datagram (the simulator checks
// the CRC before it decodes, so the input is the datagram as it is).
//
// Checked: a request is decoded only from a datagram that is long enough for its command, whose
// length after the CRC is a multiple of 4 and whose header is 3 0; its fields lie inside the datagram
// (file names without zero bytes, the chunk's data within the datagram, chunk lengths 1 to 1422);
// a refused datagram comes with a reason.
#include "link/LinkPacket.h"
#include "sim/RequestDecoder.h"

#include "FuzzInput.h"

#include <QtGlobal>

using namespace korva;
using namespace korva::sim;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return -1; // far beyond any datagram the simulator accepts (1502 bytes); not kept
    const int length = static_cast<int>(size);
    const RequestDecoding decoding = DecodeRequest(data, length);
    if (!decoding.request) {
        FUZZ_CHECK(!decoding.problem.isEmpty());
        return 0;
    }
    FUZZ_CHECK(decoding.problem.isEmpty());
    const DecodedRequest& r = *decoding.request;
    FUZZ_CHECK(length > LinkPacket::CommandPos);
    FUZZ_CHECK((length - 2) % 4 == 0);
    FUZZ_CHECK(data[LinkPacket::HeaderPos] == LinkPacket::Header0);
    FUZZ_CHECK(data[LinkPacket::HeaderPos + 1] == LinkPacket::Header1);
    FUZZ_CHECK(static_cast<std::uint8_t>(r.command) == data[LinkPacket::CommandPos]);
    FUZZ_CHECK(!CommandName(data[LinkPacket::CommandPos]).isEmpty());

    switch (r.command) {
    case LinkCommand::Status:
        FUZZ_CHECK(length >= DatagramLength(5));
        break;
    case LinkCommand::Identify:
        FUZZ_CHECK(length >= DatagramLength(8));
        FUZZ_CHECK(r.localPort == ReadInt32(data, 5));
        break;
    case LinkCommand::SetClock:
        FUZZ_CHECK(length >= DatagramLength(10));
        FUZZ_CHECK(r.clock.year >= 2000 && r.clock.year <= 2255);
        break;
    case LinkCommand::ResetJobCount:
        FUZZ_CHECK(length >= DatagramLength(1));
        break;
    case LinkCommand::ToolName:
        FUZZ_CHECK(length >= DatagramLength(8));
        FUZZ_CHECK(r.toolNumber == data[5]);
        break;
    case LinkCommand::FileStart: {
        FUZZ_CHECK(r.folderName.size() == data[11]);
        FUZZ_CHECK(!r.folderName.contains('\0') && !r.fileName.contains('\0'));
        const int nameFirst = 12 + int(r.folderName.size()) + 1;
        // Both names and both terminators lie inside the datagram, padding included.
        FUZZ_CHECK(nameFirst + r.fileName.size() < length);
        FUZZ_CHECK(data[nameFirst - 1] == 0 && data[nameFirst + r.fileName.size()] == 0);
        FUZZ_CHECK(length >= DatagramLength(int(r.folderName.size() + r.fileName.size()) + 15));
        FUZZ_CHECK(r.fileName ==
                   QByteArray(reinterpret_cast<const char*>(data + nameFirst), int(r.fileName.size())));
        break;
    }
    case LinkCommand::FileData:
        FUZZ_CHECK(r.chunkNumber >= 0);
        FUZZ_CHECK(r.chunkLength >= 1 && r.chunkLength <= LinkPacket::ChunkSize);
        FUZZ_CHECK(r.chunkData == data + 13);
        FUZZ_CHECK(13 + r.chunkLength <= length);
        FUZZ_CHECK(length >= DatagramLength(r.chunkLength + 13));
        break;
    default:
        ::korva::fuzz::Fail("a request with an unknown command was decoded", __FILE__, __LINE__);
    }
    return 0;
}
