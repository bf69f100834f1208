/*
 * Tests the status page's settings file, its access token, its address and URL file, and the
 * status.json it serves. init() gives each test a fresh temporary folder, and the tests call the
 * save, load and write functions on it, then check the returned message, the bytes and the file's
 * mode bits. A save or write reports success by returning nothing, so the tests check it with "!".
 * A load returns settings together with an optional message, and a message appears only when the
 * file could not be used as it stood. status.json is checked field by field, and its field names
 * are checked against the table in the document KORVA_STATUS_PAGE_DOC names.
 */
#include "statuspage/StatusJson.h"
#include "statuspage/StatusPageSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QRegularExpression>
#include <functional>
#include <sys/stat.h>

using namespace korva;

namespace {

// The file's mode bits (what others may do), from the system itself.
unsigned ModeOf(const QString& path) {
    struct stat info {};
    // On failure it returns 0xFFFF, which equals neither 0600 nor 0644, so a missing file fails
    // every mode comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0xFFFF;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so a regular file with owner read and write only gives 0600.
    return unsigned(info.st_mode) & 07777u;
}

// Any open failure gives an empty array, which cannot equal the nonempty bytes the tests expect.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// If a check fails here, QVERIFY and QCOMPARE record the failure and return from this helper only.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every field the tests check differs from the defaults: page on, port 9000 rather than 8737, a
// push address and format. Each call draws a new token, so two calls never give equal settings.
StatusPageSettings Sample() {
    StatusPageSettings s;
    s.enabled = true;
    s.port = 9000;
    s.token = NewStatusPageToken();
    s.pushAddress = QStringLiteral("https://ntfy.example/shop-router");
    s.pushFormat = StatusPageSettings::PushFormat::Text;
    return s;
}

} // namespace

class TestStatusPageSettings : public QObject {
    Q_OBJECT

private:
    // A pointer, so that init() can put a new folder in place before each test. The folder it
    // replaces is then destroyed, and QTemporaryDir removes its contents by default.
    std::unique_ptr<QTemporaryDir> folder_;
    // The functions under test take a folder path that ends in '/', and file names are appended to
    // it directly.
    QString Folder() const { return folder_->path() + u'/'; }
    QString SettingsPath() const { return Folder() + QString::fromLatin1(StatusPageSettingsFileName); }

private Q_SLOTS:
    // Qt Test runs init() before every test function, so each one starts with an empty folder of
    // its own.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
    }

    void roundTrip() {
        const StatusPageSettings saved = Sample();
        QVERIFY(!SaveStatusPageSettings(Folder(), saved));
        // The file must be owner-only from its first write, not only after a later load.
        QCOMPARE(ModeOf(SettingsPath()), 0600u);
        const StatusPageSettingsLoad load = LoadStatusPageSettings(Folder());
        QVERIFY(!load.message);
        // Equality covers every field, so the token and push settings must survive the round trip
        // unchanged.
        QVERIFY(load.settings == saved);
        // Nothing but the file is left in the folder (no temporary file).
        QCOMPARE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(StatusPageSettingsFileName)});

        // Saved again over an existing file: still owner-only.
        StatusPageSettings changed = saved;
        // Two fields are changed, so a reread that still held the first save would fail the
        // comparison.
        changed.enabled = false;
        changed.pushFormat = StatusPageSettings::PushFormat::Json;
        QVERIFY(!SaveStatusPageSettings(Folder(), changed));
        QCOMPARE(ModeOf(SettingsPath()), 0600u);
        QVERIFY(LoadStatusPageSettings(Folder()).settings == changed);
    }

    // No file yet: the defaults, without a word and without writing anything.
    void noFile() {
        const StatusPageSettingsLoad load = LoadStatusPageSettings(Folder());
        QVERIFY(!load.message);
        QVERIFY(!load.settings.enabled);
        // 8737 is the default port. The token is generated on the spot, so it is valid even with
        // no file.
        QCOMPARE(load.settings.port, quint16(8737));
        QVERIFY(IsStatusPageToken(load.settings.token));
        QVERIFY(load.settings.pushAddress.isEmpty());
        // Loading with no file must not create one.
        QVERIFY(!QFileInfo::exists(SettingsPath()));
    }

    // A damaged file: the defaults (page off), a message this once, and the file replaced by them, so
    // that the next load is silent and gives the same settings.
    void damagedFile_data() {
        QTest::addColumn<QByteArray>("contents");
        // Built once, so every edited row below carries the same valid token and differs from it
        // in one key only.
        const QByteArray good = StatusPageSettingsBytes(Sample());
        // Removes `key` when `value` is undefined and otherwise replaces it. For example, ("port",
        // 0) gives the good file with "port": 0.
        const auto edited = [&good](const QString& key, const QJsonValue& value) {
            QJsonObject json = QJsonDocument::fromJson(good).object();
            if (value.isUndefined())
                json.remove(key);
            else
                json.insert(key, value);
            return QJsonDocument(json).toJson();
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("enabled=1\nport=8737\n");
        // Half of a valid document, so parsing fails part-way through.
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("an array") << QByteArray("[1, 2, 3]");
        // The length is given explicitly because the literal starts with a NUL. The bytes are not
        // valid UTF-8.
        QTest::newRow("binary") << QByteArray("\x00\xff\x10\x80", 4);
        QTest::newRow("no version") << edited(QStringLiteral("version"), QJsonValue::Undefined);
        QTest::newRow("no token") << edited(QStringLiteral("token"), QJsonValue::Undefined);
        // Three characters are far under the shortest length accepted (22, see tokens()).
        QTest::newRow("token too short") << edited(QStringLiteral("token"), QStringLiteral("abc"));
        // A slash is outside the URL-safe base64 alphabet, although the length would do.
        QTest::newRow("token with a slash") << edited(QStringLiteral("token"), QStringLiteral("AAAAAAAAAAAA/AAAAAAAAAAAAAA"));
        // The port must be a whole number from 1 to 65535: 0 and 70000 fall outside, and 80.5 is
        // not whole.
        QTest::newRow("port 0") << edited(QStringLiteral("port"), 0);
        QTest::newRow("port 70000") << edited(QStringLiteral("port"), 70000);
        QTest::newRow("port 80.5") << edited(QStringLiteral("port"), 80.5);
        // The types must match too: a number written as text is rejected, not converted.
        QTest::newRow("port as text") << edited(QStringLiteral("port"), QStringLiteral("8737"));
        QTest::newRow("enabled as text") << edited(QStringLiteral("enabled"), QStringLiteral("yes"));
        QTest::newRow("unknown push format") << edited(QStringLiteral("pushFormat"), QStringLiteral("xml"));
    }

    void damagedFile() {
        QFETCH(QByteArray, contents);
        WriteAll(SettingsPath(), contents);

        const StatusPageSettingsLoad first = LoadStatusPageSettings(Folder());
        QVERIFY(first.message);
        // The message must name the file's full path and say that the page is off.
        QVERIFY2(first.message->contains(SettingsPath()), qPrintable(*first.message));
        QVERIFY2(first.message->contains(QStringLiteral("off")), qPrintable(*first.message));
        QVERIFY(!first.settings.enabled);
        QCOMPARE(first.settings.port, quint16(8737));
        QVERIFY(IsStatusPageToken(first.settings.token));
        // The damaged file has been rewritten with the defaults, owner-only.
        QCOMPARE(ModeOf(SettingsPath()), 0600u);

        const StatusPageSettingsLoad second = LoadStatusPageSettings(Folder());
        QVERIFY(!second.message);
        // The second load is silent and equal to the first, so the token written in the
        // replacement is the one the first load returned.
        QVERIFY(second.settings == first.settings);
    }

    // A later version's file is not this version's to judge or replace: left as it is, the page off.
    void laterVersion() {
        QJsonObject json = QJsonDocument::fromJson(StatusPageSettingsBytes(Sample())).object();
        // Version 2 plus a key this version does not know.
        json.insert(QStringLiteral("version"), 2);
        json.insert(QStringLiteral("somethingNew"), true);
        const QByteArray bytes = QJsonDocument(json).toJson();
        WriteAll(SettingsPath(), bytes);
        const StatusPageSettingsLoad load = LoadStatusPageSettings(Folder());
        QVERIFY(load.message);
        QVERIFY(!load.settings.enabled);
        // Byte for byte unchanged, unlike a damaged file, which is replaced.
        QCOMPARE(ReadAll(SettingsPath()), bytes);
    }

    // A file others may read (copied in, restored from a backup) is made the owner's alone.
    void looseFileIsTightened() {
        QVERIFY(!SaveStatusPageSettings(Folder(), Sample()));
        // These flags give 0644: read and write for the owner, read for the group and for others.
        QVERIFY(QFile::setPermissions(SettingsPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                          QFile::ReadOther));
        QCOMPARE(ModeOf(SettingsPath()), 0644u);
        const StatusPageSettingsLoad load = LoadStatusPageSettings(Folder());
        // The file is tightened silently, and its settings are kept: `enabled` comes from
        // Sample().
        QVERIFY(!load.message);
        QVERIFY(load.settings.enabled);
        QCOMPARE(ModeOf(SettingsPath()), 0600u);
    }

    // A folder where the file should be: reported, with the save's own failure, and left alone.
    void folderInPlaceOfTheFile() {
        // mkpath makes a directory at the very path of the settings file.
        QVERIFY(QDir().mkpath(SettingsPath()));
        const StatusPageSettingsLoad load = LoadStatusPageSettings(Folder());
        QVERIFY(load.message);
        QVERIFY(!load.settings.enabled);
        QVERIFY(QFileInfo(SettingsPath()).isDir());
        // A save reports a failure here, because a file cannot replace the directory.
        QVERIFY(SaveStatusPageSettings(Folder(), Sample()));
    }

    // 192 bits from the system's random source, fit for a path as they are, never the same twice.
    void tokens() {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString token = NewStatusPageToken();
            // 24 random bytes are 192 bits, and 192 / 6 gives 32 base64 characters with no
            // padding.
            QCOMPARE(token.size(), 32);
            QVERIFY(IsStatusPageToken(token));
            QCOMPARE(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 24);
            // Percent-encoding leaves the token as it is, so it uses only characters that need no
            // escaping in a URL path.
            QCOMPARE(QString::fromLatin1(QUrl::toPercentEncoding(token)), token);
            seen.insert(token);
        }
        // All 200 are distinct.
        QCOMPARE(seen.size(), 200);
        QVERIFY(!IsStatusPageToken(QString()));
        QVERIFY(!IsStatusPageToken(QStringLiteral("AAAAAAAAAAAAAAAAAAAAA"))); // 21: under 128 bits
        // 22 characters carry 132 bits, the shortest length accepted.
        QVERIFY(IsStatusPageToken(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA")));
        // '%' and a non-ASCII letter are outside the alphabet, whatever the length.
        QVERIFY(!IsStatusPageToken(QStringLiteral("AAAAAAAAAAAAAAAAAAAAA%")));
        QVERIFY(!IsStatusPageToken(QStringLiteral("AAAAAAAAAAAAAAAAAAAAA\u00e9")));
    }

    void urls_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("IPv4") << QStringLiteral("192.168.1.20") << QStringLiteral("http://192.168.1.20:8737/k/TOKEN/");
        // An IPv6 host is wrapped in brackets. One that already has them, as in the next row, is
        // not wrapped twice.
        QTest::newRow("IPv6") << QStringLiteral("fe80::1") << QStringLiteral("http://[fe80::1]:8737/k/TOKEN/");
        QTest::newRow("IPv6 in brackets") << QStringLiteral("[::1]") << QStringLiteral("http://[::1]:8737/k/TOKEN/");
        QTest::newRow("name") << QStringLiteral("shop-pc.local") << QStringLiteral("http://shop-pc.local:8737/k/TOKEN/");
    }

    void urls() {
        QFETCH(QString, host);
        QFETCH(QString, url);
        QCOMPARE(StatusPageUrl(host, 8737, QStringLiteral("TOKEN")), url);
    }

    // status-page.url: one line, owner-only, replaced by a new address, gone when the page stops.
    void urlFile() {
        const QString path = Folder() + QString::fromLatin1(StatusPageUrlFileName);
        // A new token each time makes the two addresses differ.
        const QString first = StatusPageUrl(QStringLiteral("127.0.0.1"), 8737, NewStatusPageToken());
        QVERIFY(!WriteStatusPageUrlFile(Folder(), first));
        // The file holds the address followed by one newline.
        QCOMPARE(ReadAll(path), first.toUtf8() + '\n');
        QCOMPARE(ModeOf(path), 0600u);

        const QString second = StatusPageUrl(QStringLiteral("127.0.0.1"), 8737, NewStatusPageToken());
        QVERIFY(!WriteStatusPageUrlFile(Folder(), second));
        // A second write replaces the contents and keeps the owner-only mode.
        QCOMPARE(ReadAll(path), second.toUtf8() + '\n');
        QCOMPARE(ModeOf(path), 0600u);

        RemoveStatusPageUrlFile(Folder());
        QVERIFY(!QFileInfo::exists(path));
        // Removing when no file exists must not fail the test.
        RemoveStatusPageUrlFile(Folder()); // nothing there: fine
    }

    void urlFileInAFolderThatCannotBeWritten() {
        // This folder does not exist, so the write fails.
        const QString missing = Folder() + QStringLiteral("no such folder/");
        const std::optional<QString> error = WriteStatusPageUrlFile(missing, QStringLiteral("http://x/k/t/"));
        QVERIFY(error);
        // The error text names the URL file.
        QVERIFY2(error->contains(QString::fromLatin1(StatusPageUrlFileName)), qPrintable(*error));
    }

    // status.json: every field, with the values as given, nulls where nothing is known, and nothing
    // that follows the user's locale.
    void statusJsonFields() {
        StatusSnapshot s;
        // The quotes and the umlaut check the JSON escaping and UTF-8 encoding in the round trip.
        s.machineName = QStringLiteral("Fräse \"Nord\"");
        s.identity = StatusSnapshot::Identity{QStringLiteral("K8"), QStringLiteral("K8-7000"), QStringLiteral("Mill 5.2")};
        s.link = StatusSnapshot::Link::Lost;
        // The 120 ms must come out as ".120Z".
        s.lostSince = QDateTime(QDate(2026, 3, 7), QTime(10, 32, 5, 120), Qt::UTC);
        s.machining = false;
        s.statusText = QStringLiteral("Getting Tools\nData");
        // It becomes "#0000FF": six upper-case hex digits after '#'.
        s.statusColour = 0x0000FF;
        s.statusBlinks = true;
        s.jobProgress = 100;
        // A German locale would show 1234567 as "1.234.567" if it were formatted by locale. The
        // comparison at 266 rules that out.
        s.jobCount = 1234567;
        // 90061 s is 1 day, 1 h, 1 min and 1 s, and it stays raw seconds.
        s.jobTimeSeconds = 90061;
        s.transfer = StatusSnapshot::Transfer{QStringLiteral("part.nc"), 37, 125};
        s.lastOutcome = StatusSnapshot::LastOutcome{StatusSnapshot::Outcome::Failed, QStringLiteral("old.nc"),
                                                    QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC),
                                                    QStringLiteral("The controller refused the file.")};
        // A fixed `now` makes the output repeatable, so the two outputs can be compared byte for
        // byte.
        const QDateTime now(QDate(2026, 3, 7), QTime(10, 35), Qt::UTC);

        const QByteArray bytes = StatusJson(s, now);
        // The same bytes under a German locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QByteArray german = StatusJson(s, now);
        // The process-wide default locale is reset before the comparison, so later tests see the C
        // locale.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(german, bytes);

        const QJsonObject json = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(json.value(QStringLiteral("version")).toInt(), 1);
        // UTC in ISO 8601, with milliseconds and a 'Z'.
        QCOMPARE(json.value(QStringLiteral("now")).toString(), QStringLiteral("2026-03-07T10:35:00.000Z"));
        QCOMPARE(json.value(QStringLiteral("machineName")).toString(), s.machineName);
        const QJsonObject identity = json.value(QStringLiteral("identity")).toObject();
        QCOMPARE(identity.value(QStringLiteral("model")).toString(), QStringLiteral("K8"));
        QCOMPARE(identity.value(QStringLiteral("serial")).toString(), QStringLiteral("K8-7000"));
        QCOMPARE(identity.value(QStringLiteral("software")).toString(), QStringLiteral("Mill 5.2"));
        const QJsonObject link = json.value(QStringLiteral("link")).toObject();
        QCOMPARE(link.value(QStringLiteral("state")).toString(), QStringLiteral("lost"));
        QCOMPARE(link.value(QStringLiteral("since")).toString(), QStringLiteral("2026-03-07T10:32:05.120Z"));
        QCOMPARE(json.value(QStringLiteral("machining")).toBool(), false);
        const QJsonObject line = json.value(QStringLiteral("statusLine")).toObject();
        QCOMPARE(line.value(QStringLiteral("text")).toString(), QStringLiteral("Getting Tools\nData"));
        QCOMPARE(line.value(QStringLiteral("colour")).toString(), QStringLiteral("#0000FF"));
        QCOMPARE(line.value(QStringLiteral("blinks")).toBool(), true);
        const QJsonObject job = json.value(QStringLiteral("job")).toObject();
        QCOMPARE(job.value(QStringLiteral("progress")).toInt(), 100);
        QCOMPARE(job.value(QStringLiteral("count")).toInt(), 1234567);
        QCOMPARE(job.value(QStringLiteral("timeSeconds")).toInt(), 90061);
        const QJsonObject transfer = json.value(QStringLiteral("transfer")).toObject();
        QCOMPARE(transfer.value(QStringLiteral("file")).toString(), QStringLiteral("part.nc"));
        QCOMPARE(transfer.value(QStringLiteral("percent")).toInt(), 37);
        QCOMPARE(transfer.value(QStringLiteral("remainingSeconds")).toInt(), 125);
        const QJsonObject last = json.value(QStringLiteral("lastOutcome")).toObject();
        QCOMPARE(last.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
        QCOMPARE(last.value(QStringLiteral("file")).toString(), QStringLiteral("old.nc"));
        QCOMPARE(last.value(QStringLiteral("at")).toString(), QStringLiteral("2026-03-07T10:00:00.000Z"));
        QCOMPARE(last.value(QStringLiteral("message")).toString(), QStringLiteral("The controller refused the file."));

        // The documented table names every field status.json has, and none it does not have: every
        // leaf is a row, and every row is a leaf or an object that can be null.
        QSet<QString> fields;
        // A std::function lets the lambda call itself. Nested keys get dotted names, such as
        // "link.state".
        const std::function<void(const QJsonObject&, const QString&)> collect = [&](const QJsonObject& object,
                                                                                    const QString& prefix) {
            for (auto it = object.begin(); it != object.end(); ++it) {
                const QString name = prefix + it.key();
                if (it.value().isObject())
                    collect(it.value().toObject(), name + u'.');
                else
                    fields.insert(name);
            }
        };
        collect(json, QString());
        QFile table(QStringLiteral(KORVA_STATUS_PAGE_DOC));
        QVERIFY(table.open(QIODevice::ReadOnly));
        QSet<QString> documented;
        // Matches a table row starting with "| `name` |". For example, "| `job.count` |" captures
        // "job.count".
        const QRegularExpression row(QStringLiteral("^\\| `([A-Za-z.]+)` \\|"));
        for (const QByteArray& tableLine : table.readAll().split('\n')) {
            const QRegularExpressionMatch match = row.match(QString::fromUtf8(tableLine));
            if (match.hasMatch())
                documented.insert(match.captured(1));
        }
        // Every leaf in status.json must be documented.
        for (const QString& field : fields)
            QVERIFY2(documented.contains(field), qPrintable(field + QStringLiteral(" is not in the table")));
        for (const QString& name : documented) {
            // json.value looks up a literal top-level key, so only top-level objects such as
            // "identity" pass as objects. A dotted row must be a leaf.
            const bool isObject = json.value(name).isObject();
            QVERIFY2(fields.contains(name) || isObject, qPrintable(name + QStringLiteral(" is not in status.json")));
        }
    }

    // Before anything is known: nulls, not empty objects, and no time for a link that is not lost.
    void statusJsonUnknowns() {
        StatusSnapshot s;
        s.link = StatusSnapshot::Link::Connecting;
        // A time left from an earlier loss must not show while the link is connecting.
        s.lostSince = QDateTime::currentDateTimeUtc(); // left from an earlier loss: not shown
        // An unknown remaining time must come out as null.
        s.transfer = StatusSnapshot::Transfer{QStringLiteral("a.nc"), 0, std::nullopt};
        const QJsonObject json = QJsonDocument::fromJson(StatusJson(s, QDateTime::currentDateTimeUtc())).object();
        // An unknown identity is null, not an empty object.
        QVERIFY(json.value(QStringLiteral("identity")).isNull());
        QVERIFY(json.value(QStringLiteral("lastOutcome")).isNull());
        QCOMPARE(json.value(QStringLiteral("link")).toObject().value(QStringLiteral("state")).toString(),
                 QStringLiteral("connecting"));
        QVERIFY(json.value(QStringLiteral("link")).toObject().value(QStringLiteral("since")).isNull());
        QVERIFY(json.value(QStringLiteral("transfer")).toObject().value(QStringLiteral("remainingSeconds")).isNull());
    }
};

// Builds main() on QCoreApplication, with no GUI. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestStatusPageSettings)
#include "tst_status_page_settings.moc"
