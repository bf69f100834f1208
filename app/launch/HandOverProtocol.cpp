#include "app/launch/HandOverProtocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace korva::handover {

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
    if (line.size() > MaxLineBytes)
        return fail(QStringLiteral("message too long"));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("not a message"));
    const QJsonObject message = document.object();
    const QJsonValue version = message.value(QStringLiteral("v"));
    if (!version.isDouble() || version.toDouble() != ProtocolVersion)
        return fail(QStringLiteral("protocol version %1 is not spoken here (this side speaks %2)")
                        .arg(version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("?"),
                             QString::number(ProtocolVersion)));
    if (!message.value(QStringLiteral("type")).isString())
        return fail(QStringLiteral("message without a type"));
    return message;
}

void LineReader::Append(const QByteArray& bytes) {
    if (overflowed_)
        return;
    buffer_.append(bytes);
    const qsizetype end = buffer_.indexOf('\n');
    if ((end < 0 && buffer_.size() > MaxLineBytes) || end > MaxLineBytes) {
        overflowed_ = true;
        buffer_.clear();
    }
}

std::optional<QByteArray> LineReader::NextLine() {
    const qsizetype end = buffer_.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = buffer_.left(end);
    buffer_.remove(0, end + 1);
    return line;
}

QJsonObject DoneMessage(int code, const QString& text) {
    QJsonObject message{{QStringLiteral("type"), QLatin1String(TypeDone)}, {QStringLiteral("code"), code}};
    if (!text.isEmpty())
        message.insert(QStringLiteral("text"), text);
    return message;
}

} // namespace korva::handover
