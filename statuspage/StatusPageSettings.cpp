#include "statuspage/StatusPageSettings.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QSaveFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace korva {

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OthersMayUse = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther;

// The file of `name` in `folder`, which ends in "/" (a folder without one is taken as meant).
QString FileIn(const QString& folder, const char* name) {
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path + QString::fromLatin1(name);
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// `bytes` to `path`, owner-only, through a temporary file beside it that replaces it only once it is
// complete and on disk. The temporary file is made owner-only before anything is written into it, so
// the token is never in a file others may read, not even for a moment. Unbuffered and written in a
// loop: a buffered QSaveFile can miss a write that fails while its buffer is flushed on commit; commit
// does not report a failed sync either, so the data is synced here first.
std::optional<QString> WriteOwnerOnly(const QString& path, const QByteArray& bytes, const QString& what) {
    const auto fail = [&](const QString& reason) {
        return std::optional<QString>(QStringLiteral("Cannot write the %1 \"%2\": %3").arg(what, path, reason));
    };
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        return fail(SystemErrorText(errno));
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            return fail(file.errorString());
        written += count;
    }
    if (::fsync(file.handle()) != 0)
        return fail(SystemErrorText(errno));
    if (!file.commit())
        return fail(file.errorString());
    return std::nullopt;
}

const QString& PushFormatName(StatusPageSettings::PushFormat format) {
    static const QString json = QStringLiteral("json");
    static const QString text = QStringLiteral("text");
    return format == StatusPageSettings::PushFormat::Text ? text : json;
}

bool IsBase64UrlCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

} // namespace

QString NewStatusPageToken() {
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool IsStatusPageToken(const QString& token) {
    // 22 base64url characters carry 132 bits; fewer would carry less than 128. Longer than this
    // program makes is allowed (a hand-made one), up to a sane length.
    if (token.size() < 22 || token.size() > 256)
        return false;
    for (const QChar c : token) {
        if (!IsBase64UrlCharacter(c))
            return false;
    }
    return true;
}

StatusPageSettings DefaultStatusPageSettings() {
    StatusPageSettings settings;
    settings.token = NewStatusPageToken();
    return settings;
}

QByteArray StatusPageSettingsBytes(const StatusPageSettings& settings) {
    const QJsonObject json{
        {QStringLiteral("version"), StatusPageSettingsVersion},
        {QStringLiteral("enabled"), settings.enabled},
        {QStringLiteral("port"), int(settings.port)},
        {QStringLiteral("token"), settings.token},
        {QStringLiteral("pushAddress"), settings.pushAddress},
        {QStringLiteral("pushFormat"), PushFormatName(settings.pushFormat)},
    };
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

std::optional<StatusPageSettings> StatusPageSettingsFromBytes(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject json = document.object();

    // Every field must be there with its type: a file cut short or edited into something else is
    // damaged as a whole, rather than half-read with defaults filled in unseen.
    const QJsonValue version = json.value(QStringLiteral("version"));
    const QJsonValue enabled = json.value(QStringLiteral("enabled"));
    const QJsonValue port = json.value(QStringLiteral("port"));
    const QJsonValue token = json.value(QStringLiteral("token"));
    const QJsonValue pushAddress = json.value(QStringLiteral("pushAddress"));
    const QJsonValue pushFormat = json.value(QStringLiteral("pushFormat"));
    if (!version.isDouble() || version.toDouble() != double(StatusPageSettingsVersion) || !enabled.isBool() ||
        !port.isDouble() || !token.isString() || !pushAddress.isString() || !pushFormat.isString())
        return std::nullopt;

    const double portNumber = port.toDouble();
    if (!(portNumber >= 1 && portNumber <= 65535) || portNumber != double(int(portNumber)))
        return std::nullopt;
    if (!IsStatusPageToken(token.toString()))
        return std::nullopt;

    StatusPageSettings settings;
    if (pushFormat.toString() == PushFormatName(StatusPageSettings::PushFormat::Json))
        settings.pushFormat = StatusPageSettings::PushFormat::Json;
    else if (pushFormat.toString() == PushFormatName(StatusPageSettings::PushFormat::Text))
        settings.pushFormat = StatusPageSettings::PushFormat::Text;
    else
        return std::nullopt;
    settings.enabled = enabled.toBool();
    settings.port = quint16(int(portNumber));
    settings.token = token.toString();
    settings.pushAddress = pushAddress.toString();
    return settings;
}

StatusPageSettingsLoad LoadStatusPageSettings(const QString& settingsFolder) {
    const QString path = FileIn(settingsFolder, StatusPageSettingsFileName);
    StatusPageSettingsLoad load;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        load.settings = DefaultStatusPageSettings();
        return load;
    }

    // Only a regular file of a sane size is read: a folder, a pipe or a device in its place, or a
    // file far larger than any this program writes, counts as damaged.
    QByteArray bytes;
    bool readable = false;
    QString reason;
    if (info.isFile() && info.size() <= 64 * 1024) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.read(64 * 1024 + 1);
            readable = bytes.size() <= 64 * 1024;
        } else {
            reason = file.errorString();
        }
    }

    // A later version's file keeps its settings for that version: used neither way, left alone.
    if (readable) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const QJsonValue version = document.object().value(QStringLiteral("version"));
        if (version.isDouble() && version.toDouble() > double(StatusPageSettingsVersion)) {
            load.settings = DefaultStatusPageSettings();
            load.message = QStringLiteral("The status page's settings file \"%1\" was written by a later version of "
                                          "this program and is left as it is. The status page is off.")
                               .arg(path);
            return load;
        }
    }

    if (readable) {
        if (std::optional<StatusPageSettings> settings = StatusPageSettingsFromBytes(bytes)) {
            load.settings = *settings;
            // The token is the page's key: a file others may read (copied in, or restored from a
            // backup) is made the owner's alone.
            if (info.permissions().testAnyFlags(OthersMayUse))
                QFile::setPermissions(path, OwnerOnly);
            return load;
        }
    }

    load.settings = DefaultStatusPageSettings();
    QString text = reason.isEmpty()
                       ? QStringLiteral("The status page's settings file \"%1\" was damaged and has been replaced by "
                                        "the defaults. The status page is off; its address has changed.")
                             .arg(path)
                       : QStringLiteral("The status page's settings file \"%1\" could not be read (%2) and has been "
                                        "replaced by the defaults. The status page is off; its address has changed.")
                             .arg(path, reason);
    // Replaced now, so that the next start finds a good file and says nothing. Something that is not
    // a regular file is not replaced (the save fails and says so).
    if (const std::optional<QString> error = SaveStatusPageSettings(settingsFolder, load.settings))
        text += u'\n' + *error;
    load.message = text;
    return load;
}

std::optional<QString> SaveStatusPageSettings(const QString& settingsFolder, const StatusPageSettings& settings) {
    return WriteOwnerOnly(FileIn(settingsFolder, StatusPageSettingsFileName), StatusPageSettingsBytes(settings),
                          QStringLiteral("status page's settings file"));
}

QString StatusPageUrl(const QString& host, quint16 port, const QString& token) {
    const QString shownHost = host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host;
    return QStringLiteral("http://") + shownHost + u':' + QString::number(port) + QStringLiteral("/k/") + token + u'/';
}

std::optional<QString> WriteStatusPageUrlFile(const QString& settingsFolder, const QString& url) {
    return WriteOwnerOnly(FileIn(settingsFolder, StatusPageUrlFileName), url.toUtf8() + '\n',
                          QStringLiteral("status page's address file"));
}

void RemoveStatusPageUrlFile(const QString& settingsFolder) {
    QFile::remove(FileIn(settingsFolder, StatusPageUrlFileName));
}

} // namespace korva
