// Fuzz target: the running program's reading of one hand-over connection (what a second start or a
// script sends, or anything else a local process writes to the socket), apart from the socket, with
// the bytes split into reads at any points.
//
// Input: a count k (0 to 15, the first byte's low four bits), k read sizes of two bytes each (1 to
// 65536), then the bytes the peer writes; past the k sizes the rest comes in one read. A seed is
// therefore "\x00" and the bytes themselves.
//
// Checked: the reader never holds more than a line's cap, and nothing once it has its request; it
// yields at most one request, the same one however the bytes are split (fed all at once too); a
// request names only non-empty paths of whole Unicode, a wait of 0 to a day and a waited time within
// it; a refusal has a code of 1 (not this protocol), 2 (a wait past a day) or 3 (a path refused) and
// says why.
#include "app/launch/HandOverProtocol.h"
#include "app/launch/LaunchCommandLine.h"
#include "app/launch/SendOutcomes.h"

#include "FuzzInput.h"

#include <QtGlobal>
#include <optional>
#include <vector>

using namespace korva;
using korva::handover::Request;

namespace {

bool Same(const Request& a, const Request& b) {
    return a.kind == b.kind && a.type == b.type && a.files == b.files && a.activation == b.activation &&
           a.notUtf8 == b.notUtf8 && a.file == b.file && a.folder == b.folder && a.waitSeconds == b.waitSeconds &&
           a.waitedMs == b.waitedMs && a.code == b.code && a.text == b.text;
}

void CheckRequest(const Request& r) {
    const auto usable = [](const QString& path) { return !path.isEmpty() && QStringView(path).isValidUtf16(); };
    switch (r.kind) {
    case Request::Kind::Open:
        for (const QString& file : r.files)
            FUZZ_CHECK(usable(file));
        FUZZ_CHECK(r.notUtf8.isEmpty() || r.files.isEmpty()); // a refused path stands alone
        FUZZ_CHECK(QStringView(r.notUtf8).isValidUtf16());
        break;
    case Request::Kind::Send:
        FUZZ_CHECK(usable(r.file));
        FUZZ_CHECK(!r.folder || QStringView(*r.folder).isValidUtf16());
        FUZZ_CHECK(r.waitSeconds >= 0 && r.waitSeconds <= LaunchCommand::MaxWaitSeconds);
        FUZZ_CHECK(r.waitedMs >= 0 && r.waitedMs <= qint64(LaunchCommand::MaxWaitSeconds) * 1000);
        break;
    case Request::Kind::State:
        break;
    case Request::Kind::Refused:
        FUZZ_CHECK(r.code == 1 || r.code == SendUsage || r.code == SendRefused);
        FUZZ_CHECK(!r.text.isEmpty());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4 * handover::MaxLineBytes)
        return -1; // twice past the cap shows nothing more; not kept
    fuzz::InputReader input(data, size);
    const int splits = input.Byte() & 0x0f;
    std::vector<std::size_t> sizes;
    for (int i = 0; i < splits; ++i)
        sizes.push_back(std::size_t(input.Word()) + 1);
    const std::vector<std::uint8_t> stream = input.Bytes(input.Left());
    const QByteArrayView bytes(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size()));

    // In the reads the input asks for.
    handover::RequestReader split;
    std::optional<Request> splitRequest;
    int requests = 0;
    qsizetype at = 0;
    std::size_t next = 0;
    while (at < bytes.size()) {
        const qsizetype length =
            next < sizes.size() ? std::min<qsizetype>(qsizetype(sizes[next++]), bytes.size() - at) : bytes.size() - at;
        if (std::optional<Request> request = split.Feed(bytes.sliced(at, length))) {
            ++requests;
            splitRequest = std::move(request);
        }
        at += length;
        FUZZ_CHECK(split.BufferedBytes() <= handover::MaxLineBytes);
        FUZZ_CHECK(!split.Done() || split.BufferedBytes() == 0);
        FUZZ_CHECK(split.Done() == (requests == 1));
    }
    FUZZ_CHECK(requests <= 1);

    // All at once, and byte by byte at the start (the smallest reads there are).
    handover::RequestReader whole;
    const std::optional<Request> wholeRequest = whole.Feed(bytes);
    FUZZ_CHECK(splitRequest.has_value() == wholeRequest.has_value());
    if (wholeRequest) {
        FUZZ_CHECK(Same(*splitRequest, *wholeRequest));
        CheckRequest(*wholeRequest);
        FUZZ_CHECK(whole.BufferedBytes() == 0);
        FUZZ_CHECK(!whole.Feed(bytes)); // one request per connection
    }
    handover::RequestReader bytewise;
    std::optional<Request> bytewiseRequest;
    const qsizetype prefix = std::min<qsizetype>(bytes.size(), 512);
    for (qsizetype i = 0; i < prefix && !bytewiseRequest; ++i)
        bytewiseRequest = bytewise.Feed(bytes.sliced(i, 1));
    if (!bytewiseRequest && prefix < bytes.size())
        bytewiseRequest = bytewise.Feed(bytes.sliced(prefix));
    FUZZ_CHECK(bytewiseRequest.has_value() == wholeRequest.has_value());
    if (wholeRequest)
        FUZZ_CHECK(Same(*bytewiseRequest, *wholeRequest));
    return 0;
}
