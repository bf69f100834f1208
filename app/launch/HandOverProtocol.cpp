/*
 * Encodes and decodes the hand-over protocol's one-line JSON messages and turns a request line
 * into a checked Request. DecodeLine checks length, JSON object form, version and a string "type"
 * in that order, so ParseRequest only sees messages of this version. LineReader limits each
 * unfinished line to MaxLineBytes before keeping any of its bytes. RequestReader feeds a
 * LineReader and, on the first whole line or on overflow, marks itself done and yields
 * ParseRequest's result or a refusal. Refusals carry code 1, except the send checks that answer
 * with SendRefused or SendUsage.
 */
#include "app/launch/HandOverProtocol.h"

#include "app/launch/LaunchCommandLine.h"
#include "app/launch/SendOutcomes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

namespace korva::handover {

// Taken by value, so setting "v" leaves the caller's object alone; any "v" the caller put in is
// overwritten.
QByteArray EncodeLine(QJsonObject message) {
    message.insert(QStringLiteral("v"), ProtocolVersion);
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

std::optional<QJsonObject> DecodeLine(const QByteArray& line, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<QJsonObject> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Checked before parsing, so an oversized line never reaches the JSON parser; a line of
    // exactly MaxLineBytes still passes.
    if (line.size() > MaxLineBytes)
        return fail(QStringLiteral("message too long"));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("not a message"));
    const QJsonObject message = document.object();
    const QJsonValue version = message.value(QStringLiteral("v"));
    // "v" must be a JSON number equal to ProtocolVersion: 1.0 passes, while the string "1" fails
    // and is reported as "?".
    if (!version.isDouble() || version.toDouble() != ProtocolVersion)
        return fail(QStringLiteral("protocol version %1 is not spoken here (this side speaks %2)")
                        .arg(version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("?"),
                             QString::number(ProtocolVersion)));
    if (!message.value(QStringLiteral("type")).isString())
        return fail(QStringLiteral("message without a type"));
    return message;
}

void LineReader::Append(QByteArrayView bytes) {
    if (overflowed_)
        return;
    // Each line, the one still open in the buffer first, is looked at before a byte of it is kept.
    qsizetype open = buffer_.size() - (buffer_.lastIndexOf('\n') + 1);
    // open counts the bytes of the line still unfinished in the buffer: for "ab\ncd" the last '\n'
    // is at 2, so open = 5 - 3 = 2; with no '\n' at all, lastIndexOf gives -1 and open is the
    // whole buffer.
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype length = (end < 0 ? bytes.size() : end) - from;
        // Each piece of the new bytes is added to the length of its line before anything is
        // stored. With 65530 bytes open and 10 more arriving without a '\n', the total is 65540 >
        // 65536, so the reader overflows. Clear then drops complete lines that were waiting as
        // well.
        if (open + length > MaxLineBytes) {
            overflowed_ = true;
            Clear();
            return;
        }
        if (end < 0)
            break;
        // After a '\n' the next piece starts a fresh line, so only the first piece adds to what
        // was already open.
        open = 0;
        from = end + 1;
    }
    // Appended only once every piece has passed the limit.
    buffer_.append(bytes.data(), bytes.size());
}

std::optional<QByteArray> LineReader::NextLine() {
    const qsizetype end = buffer_.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    // Lines come out in the order they arrived, without their '\n'.
    QByteArray line = buffer_.left(end);
    buffer_.remove(0, end + 1);
    if (buffer_.isEmpty())
        buffer_ = QByteArray(); // the capacity goes too
    return line;
}

void LineReader::Clear() {
    buffer_ = QByteArray();
}

QJsonObject DoneMessage(int code, const QString& text) {
    QJsonObject message{{QStringLiteral("type"), QLatin1String(TypeDone)}, {QStringLiteral("code"), code}};
    if (!text.isEmpty())
        message.insert(QStringLiteral("text"), text);
    return message;
}

namespace {

// type stays empty when the line could not be decoded, so the peer's type is unknown.
Request Refusal(int code, const QString& text, const QString& type = {}) {
    Request request;
    request.kind = Request::Kind::Refused;
    request.type = type;
    request.code = code;
    request.text = text;
    return request;
}

// A path from a peer: text that is whole Unicode (a lone surrogate would turn into another name on
// its way to the file system).
bool UsablePath(const QString& path) {
    return !path.isEmpty() && QStringView(path).isValidUtf16();
}

} // namespace

Request ParseRequest(const QByteArray& line) {
    QString why;
    const std::optional<QJsonObject> message = DecodeLine(line, &why);
    if (!message)
        return Refusal(1, why);
    const QString type = message->value(QStringLiteral("type")).toString();

    if (type == QLatin1String(TypeOpen)) {
        Request request;
        request.kind = Request::Kind::Open;
        request.type = type;
        // Entries that are not strings, or are empty, are skipped. A string that is not whole
        // Unicode refuses the whole request. A missing "files" reads as an empty array.
        for (const QJsonValue& file : message->value(QStringLiteral("files")).toArray()) {
            if (!file.isString() || file.toString().isEmpty())
                continue;
            if (!UsablePath(file.toString()))
                return Refusal(1, QStringLiteral("malformed open request"), type);
            request.files.append(file.toString());
        }
        // A missing "activation" or "notUtf8" reads as an empty string.
        request.activation = message->value(QStringLiteral("activation")).toString();
        request.notUtf8 = message->value(QStringLiteral("notUtf8")).toString();
        if (!request.notUtf8.isEmpty()) {
            // Only shown, never opened: nothing else of this request is taken.
            request.files.clear();
            if (!QStringView(request.notUtf8).isValidUtf16())
                return Refusal(1, QStringLiteral("malformed open request"), type);
        }
        return request;
    }

    if (type == QLatin1String(TypeSend)) {
        const QJsonValue fileValue = message->value(QStringLiteral("file"));
        const QJsonValue folderValue = message->value(QStringLiteral("folder"));
        const QJsonValue waitValue = message->value(QStringLiteral("wait"));
        // "folder" may be absent, but not null or any other type; "wait" must be a number.
        if (!fileValue.isString() || fileValue.toString().isEmpty() ||
            (!folderValue.isUndefined() && !folderValue.isString()) || !waitValue.isDouble())
            return Refusal(1, QStringLiteral("malformed send request"), type);
        const QString file = fileValue.toString();
        if (!UsablePath(file))
            return Refusal(SendRefused, HandOverText::NotUtf8(EscapedText(file.toUtf8())), type);
        if (folderValue.isString() && !QStringView(folderValue.toString()).isValidUtf16())
            return Refusal(1, QStringLiteral("malformed send request"), type);
        // The command line's limit holds here too: a longer wait is refused as --wait would be.
        constexpr double MaxWait = LaunchCommand::MaxWaitSeconds;
        if (waitValue.toDouble() > MaxWait)
            return Refusal(SendUsage, WaitOutOfRangeText(QString::number(waitValue.toDouble())), type);
        Request request;
        request.kind = Request::Kind::Send;
        request.type = type;
        request.file = file;
        if (folderValue.isString())
            request.folder = folderValue.toString();
        // A negative wait passes the check above and is raised to 0 here; a fraction is cut off,
        // so 2.7 becomes 2.
        request.waitSeconds = int(std::max(waitValue.toDouble(), 0.0));
        // A missing or non-number "waited" counts as 0. It is clamped to the range from 0 to
        // MaxWaitSeconds in milliseconds.
        request.waitedMs =
            qint64(std::clamp(message->value(QStringLiteral("waited")).toDouble(0), 0.0, MaxWait * 1000));
        return request;
    }

    if (type == QLatin1String(TypeState)) {
        Request request;
        request.kind = Request::Kind::State;
        request.type = type;
        return request;
    }
    // Any other type is refused, and the reply names it.
    return Refusal(1, QStringLiteral("unknown request \"") + type + u'"', type);
}

std::optional<Request> RequestReader::Feed(QByteArrayView bytes) {
    if (done_)
        return std::nullopt; // one request per connection; anything more is dropped, not kept
    reader_.Append(bytes);
    if (reader_.Overflowed()) {
        // done_ is set on overflow too, so the refusal is given only once and later bytes are
        // ignored.
        done_ = true;
        return Refusal(1, QStringLiteral("request too long"));
    }
    std::optional<QByteArray> line = reader_.NextLine();
    if (!line)
        return std::nullopt;
    done_ = true;
    // Frees whatever followed the request's line in the same chunk.
    reader_.Clear();
    return ParseRequest(*line);
}

} // namespace korva::handover
