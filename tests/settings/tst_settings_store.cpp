// The settings file: loading, saving, replacing a missing or damaged file, and failures.

#include "app/core/SettingsError.h"
#include "app/core/SettingsRecord.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace korva;
using namespace korva::test;

namespace {

// Checks the settings store against real files in a fresh temporary folder. Each test writes or
// damages the file, drives SettingsStore through LoadSettings and SaveSettings, then compares
// LoadStatus, the in-memory record and the bytes on disk. The expected bytes are built here
// independently: the record's bytes with a little-endian zlib CRC-32 in the first four. Failures
// come from folder permissions, a file-size limit, a refusing temporary-file opener and
// non-regular files, and settingsErrorOf collects their SettingsError text. Monitor is the screen
// size given to every load, from which DefaultSettingsRecord derives the expected defaults.
const QSize Monitor(1920, 1080);
// Every save error checked here starts with this text, then the store's FilePath(), then ": " and
// a reason; ReadErrorPrefix plays the same part for load errors.
const QString WriteErrorPrefix = QStringLiteral("Cannot write the settings file ");
const QString ReadErrorPrefix = QStringLiteral("Cannot read the settings file ");

// One empty folder per test, standing in for the application data folder.
struct Folder {
    // Removed with its contents when the Folder goes out of scope, so no test sees another test's
    // file.
    QTemporaryDir dir;
    // The trailing slash matters: stores are constructed with this path, and file() appends the
    // name directly to it.
    QString path() const { return dir.path() + u'/'; }
    // The file the store is expected to use; tests read, damage or replace this path directly.
    QString file() const { return path() + QStringLiteral("KORVA_Link.dat"); }
};

// A file that cannot be opened yields empty bytes, so comparing a missing file with any non-empty
// expectation fails instead of throwing.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only when the open succeeds and every byte is written; Truncate drops any earlier,
    // longer content.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The record's bytes with a correct checksum, computed here with zlib straight from the bytes.
QByteArray withChecksum(const SettingsRecord& record) {
    // Starts from the store's own serialization, so the layout comes from SettingsRecordBytes and
    // only the checksum is recomputed here.
    QByteArray bytes = SettingsRecordBytes(record);
    // The checksum field counts as zero while the CRC is taken, so the result does not depend on
    // whatever checksum the record held before.
    std::memset(bytes.data(), 0, 4);
    // Covers the whole record, with the checksum bytes as zeros; a starting value of 0 is zlib's
    // usual initial CRC.
    const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    // Stored lowest byte first: a CRC of 0x0A0B0C0D becomes the bytes 0D 0C 0B 0A at offsets 0 to
    // 3.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(crc >> (8 * i));
    return bytes;
}

QByteArray defaultFile() {
    // The exact bytes a store writes when it replaces a missing or damaged file for this Monitor
    // size.
    return withChecksum(DefaultSettingsRecord(Monitor));
}

// A record with every field away from its default.
SettingsRecord sampleRecord() {
    // Value-initialized, so any field not set below starts at zero.
    SettingsRecord record{};
    record.Reserved = {0x11, 0x22, 0x33, 0x44};
    record.WindowLeft = -1234;
    record.WindowTop = 56789;
    // Non-ASCII characters make the stored text several bytes longer than its character count, so
    // a length kept in characters instead of bytes would show.
    record.MachineName.Assign(QStringLiteral("Fräse – Werkstatt"));
    record.AutoConnect.Set(true);
    record.UseOwnNetwork.Set(true);
    record.ControllerIp = {192, 168, 1, 20};
    record.MappedFolder.Assign(QStringLiteral("JOBS"));
    record.MappedFolderPath.Assign(QStringLiteral("/Users/anna/CNC Jobs/Gehäuse"));
    record.ToolsPanelOpen.Set(true);
    return record;
}

// Runs `action`, which must throw SettingsError, and returns the error's text.
template <typename Action> std::optional<QString> settingsErrorOf(Action action) {
    try {
        // Any exception other than SettingsError passes through and fails the test as an
        // unexpected exception.
        action();
    } catch (const SettingsError& error) {
        // A mismatch is returned as text that no caller expects, so the comparison that follows
        // fails and names the problem.
        if (QString::fromUtf8(error.what()) != error.Text())
            return QStringLiteral("what() differs from Text()");
        return error.Text();
    }
    // No exception: callers check has_value() and report that the call did not raise.
    return std::nullopt;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name.
class SettingsStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyFieldSurvivesSaveAndLoad();
    void missingFileIsCreatedWithDefaultsAndThenLoadsClean();
    void anyChangedByteIsReportedAndReplacedByDefaults_data();
    void anyChangedByteIsReportedAndReplacedByDefaults();
    void shortFileIsReportedAndReplacedByDefaults_data();
    void shortFileIsReportedAndReplacedByDefaults();
    void longerFileCountsItsFirstRecordAndTheNextSaveCutsIt();
    void shortenedNameKeepsTheOldTailInTheFile();
    void fullLengthPathSurvivesTheFile();
    void saveFailureRaisesAReadableErrorAndKeepsTheValues_data();
    void saveFailureRaisesAReadableErrorAndKeepsTheValues();
    void unreadableFileRaisesAReadableError();
    void fullDiskDuringSaveKeepsTheOldFile();
    void withoutATemporaryFileTheFileIsWrittenInPlace();
    void withoutATemporaryFileANewFileCannotBeMade();
    void unwritableFolderOfTheCopySaysWhatToDo_data();
    void unwritableFolderOfTheCopySaysWhatToDo();
    void aFailedSaveLeavesNoStrayFile();
    void onlyTheFirstOfConsecutiveFailuresIsNew();
    void somethingOtherThanARegularFileNeverBlocks_data();
    void somethingOtherThanARegularFileNeverBlocks();
    void killDuringSaveLeavesTheOldOrTheNewFile();
};

void SettingsStoreTest::everyFieldSurvivesSaveAndLoad() {
    Folder folder;
    SettingsStore writer(folder.path());
    writer.Record() = sampleRecord();
    writer.SaveSettings();

    // The file is the record's bytes with the zlib CRC-32 in front; the record keeps the checksum.
    const QByteArray file = readFile(folder.file());
    QCOMPARE(file, withChecksum(sampleRecord()));
    QCOMPARE(SettingsRecordBytes(writer.Record()), file);
    // Nothing else is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("KORVA_Link.dat")});

    // A second store reads the file, so the checks below come from disk and not from the writer's
    // memory.
    SettingsStore reader(folder.path());
    reader.LoadSettings(Monitor);
    QCOMPARE(reader.LoadStatus(), SettingsLoadStatus::Verified);
    QCOMPARE(SettingsRecordBytes(reader.Record()), file);

    const SettingsRecord& record = reader.Record();
    // The reserved bytes round-trip too, so the store neither clears nor rewrites them.
    QCOMPARE(record.Reserved, (std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
    QCOMPARE(int(record.WindowLeft), -1234);
    QCOMPARE(int(record.WindowTop), 56789);
    QCOMPARE(record.MachineName.Text(), QStringLiteral("Fräse – Werkstatt"));
    QVERIFY(record.AutoConnect.IsSet());
    QVERIFY(record.UseOwnNetwork.IsSet());
    QCOMPARE(record.ControllerIp, (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
    QCOMPARE(record.MappedFolder.Text(), QStringLiteral("JOBS"));
    QCOMPARE(record.MappedFolderPath.Text(), QStringLiteral("/Users/anna/CNC Jobs/Gehäuse"));
    QVERIFY(record.ToolsPanelOpen.IsSet());
}

void SettingsStoreTest::missingFileIsCreatedWithDefaultsAndThenLoadsClean() {
    Folder folder;
    SettingsStore first(folder.path());
    // On an empty folder the status already reads NotFound before anything is loaded.
    QCOMPARE(first.LoadStatus(), SettingsLoadStatus::NotFound);
    first.LoadSettings(Monitor);

    // Writing the default file does not turn the status into Verified; only the second store,
    // which finds the file, reports that.
    QCOMPARE(first.LoadStatus(), SettingsLoadStatus::NotFound);
    QCOMPARE(readFile(folder.file()), defaultFile());
    QCOMPARE(SettingsRecordBytes(first.Record()), defaultFile());
    // The default window position for the 1920 by 1080 Monitor, taken from DefaultSettingsRecord
    // through defaultFile().
    QCOMPARE(int(first.Record().WindowLeft), 692);
    QCOMPARE(int(first.Record().WindowTop), 105);

    SettingsStore second(folder.path());
    second.LoadSettings(Monitor);
    QCOMPARE(second.LoadStatus(), SettingsLoadStatus::Verified);
    QCOMPARE(SettingsRecordBytes(second.Record()), defaultFile());
}

void SettingsStoreTest::anyChangedByteIsReportedAndReplacedByDefaults_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint8>("mask");

    // The name "Mill" ends at byte 20; bytes 21..46 still hold the tail of the longer sample name.
    const struct {
        const char* name;
        int offset;
    } places[] = {
        {"checksum first byte", 0}, {"checksum last byte", 3},     {"reserved byte 5", 5},
        {"window left", 8},         {"window top high byte", 15},  {"name length", 16},
        {"name text", 18},          {"after the name's text", 22}, {"end of the name field", 46},
        {"auto connect", 47},       {"own network", 48},           {"address octet", 51},
        {"folder text", 55},        {"path first byte", 84},       {"path zero padding", 2500},
        {"path last byte", 4178},   {"last byte", 4179},
    };
    for (const auto& place : places) {
        // 0x01 changes a single bit and 0xFF inverts the whole byte, so the smallest and the
        // largest change at each of the 17 places give 34 rows.
        QTest::addRow("%s, one bit", place.name) << place.offset << quint8(0x01);
        QTest::addRow("%s, every bit", place.name) << place.offset << quint8(0xFF);
    }
}

void SettingsStoreTest::anyChangedByteIsReportedAndReplacedByDefaults() {
    QFETCH(int, offset);
    QFETCH(quint8, mask);

    Folder folder;
    SettingsRecord record = sampleRecord();
    // A name shorter than the sample's leaves the old tail in the bytes after it, which the
    // checksum must still cover.
    record.MachineName.Assign(QStringLiteral("Mill"));
    QByteArray file = withChecksum(record);
    // XOR with the mask flips exactly the chosen bits of one byte; the checksum is not recomputed
    // afterwards.
    file[offset] = char(quint8(file[offset]) ^ mask);
    QVERIFY(writeFile(folder.file(), file));

    SettingsStore store(folder.path());
    store.LoadSettings(Monitor);
    // Any flip, in padding or behind the name's text included, breaks the checksum and gives
    // Corrupted.
    QCOMPARE(store.LoadStatus(), SettingsLoadStatus::Corrupted);
    QCOMPARE(SettingsRecordBytes(store.Record()), defaultFile());
    // The damaged file is overwritten with the defaults, not kept.
    QCOMPARE(readFile(folder.file()), defaultFile());
}

void SettingsStoreTest::shortFileIsReportedAndReplacedByDefaults_data() {
    QTest::addColumn<int>("size");
    // From nothing, through the checksum alone and a cut in the middle, to 4179 bytes, one short
    // of the 4180-byte record.
    QTest::newRow("empty") << 0;
    QTest::newRow("checksum only") << 4;
    QTest::newRow("up to the path") << 84;
    QTest::newRow("one byte short") << 4179;
}

void SettingsStoreTest::shortFileIsReportedAndReplacedByDefaults() {
    QFETCH(int, size);

    Folder folder;
    // A correct record cut to `size`, so only the length is wrong.
    QVERIFY(writeFile(folder.file(), withChecksum(sampleRecord()).left(size)));

    SettingsStore store(folder.path());
    store.LoadSettings(Monitor);
    QCOMPARE(store.LoadStatus(), SettingsLoadStatus::Corrupted);
    QCOMPARE(SettingsRecordBytes(store.Record()), defaultFile());
    QCOMPARE(readFile(folder.file()), defaultFile());
}

void SettingsStoreTest::longerFileCountsItsFirstRecordAndTheNextSaveCutsIt() {
    Folder folder;
    const QByteArray record = withChecksum(sampleRecord());
    // 700 extra bytes follow one valid record.
    QVERIFY(writeFile(folder.file(), record + QByteArray(700, 'x')));

    SettingsStore store(folder.path());
    store.LoadSettings(Monitor);
    // Only the first 4180 bytes are checked, so the file counts as Verified.
    QCOMPARE(store.LoadStatus(), SettingsLoadStatus::Verified);
    QCOMPARE(SettingsRecordBytes(store.Record()), record);
    QCOMPARE(QFileInfo(folder.file()).size(), 4180 + 700); // loading writes nothing

    store.SaveSettings();
    // The save writes exactly one record and cuts off the 700 extra bytes.
    QCOMPARE(readFile(folder.file()), record);
}

void SettingsStoreTest::shortenedNameKeepsTheOldTailInTheFile() {
    Folder folder;
    SettingsStore store(folder.path());
    store.LoadSettings(Monitor);
    store.Record().MachineName.Assign(QStringLiteral("Router"));
    // "Router" writes length 6 and six bytes of text.
    store.SaveSettings();
    store.Record().MachineName.Assign(QStringLiteral("Mill"));
    // "Mill" writes length 4 and four bytes over "Rout", leaving "er" behind.
    store.SaveSettings();

    const QByteArray file = readFile(folder.file());
    // Offset 16 holds the length byte 4, then "Mill" and the left-over "er": seven bytes in all.
    QCOMPARE(file.mid(16, 7), QByteArray("\x04"
                                         "Miller"));

    SettingsStore reader(folder.path());
    reader.LoadSettings(Monitor);
    QCOMPARE(reader.LoadStatus(), SettingsLoadStatus::Verified);
    // The length byte decides the text, not the left-over bytes after it.
    QCOMPARE(reader.Record().MachineName.Text(), QStringLiteral("Mill"));
}

void SettingsStoreTest::fullLengthPathSurvivesTheFile() {
    Folder folder;
    SettingsStore store(folder.path());
    store.LoadSettings(Monitor);
    // 14 bytes of prefix plus 4081 'd' make 4095 bytes, filling offsets 84 to 4178.
    const QByteArray path = QByteArray("/Volumes/Shop/") + QByteArray(4095 - 14, 'd');
    // Raw UTF-8 bytes, so no text conversion changes the length.
    store.Record().MappedFolderPath.AssignUtf8(path);
    store.Record().ToolsPanelOpen.Set(false);
    store.SaveSettings();

    const QByteArray file = readFile(folder.file());
    QCOMPARE(file.mid(84, 4095), path);
    // The last byte of the file stays zero after a path of full length, with ToolsPanelOpen
    // cleared.
    QCOMPARE(file.at(4179), '\0');

    SettingsStore reader(folder.path());
    reader.LoadSettings(Monitor);
    QCOMPARE(reader.LoadStatus(), SettingsLoadStatus::Verified);
    // All 4095 bytes come back unchanged.
    QCOMPARE(reader.Record().MappedFolderPath.Utf8(), path);
    QVERIFY(!reader.Record().ToolsPanelOpen.IsSet());
}

void SettingsStoreTest::saveFailureRaisesAReadableErrorAndKeepsTheValues_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder is a file") << "file";
    QTest::newRow("folder is missing") << "missing";
    QTest::newRow("folder is read-only") << "read-only";
}

void SettingsStoreTest::saveFailureRaisesAReadableErrorAndKeepsTheValues() {
    QFETCH(QString, kind);

    Folder base;
    QString folderPath;
    QByteArray oldFile;
    if (kind == QLatin1String("file")) {
        // A path below a plain file: anything under it fails with the system's "Not a directory".
        folderPath = base.path() + QStringLiteral("plain/");
        QVERIFY(writeFile(base.path() + QStringLiteral("plain"), "not a folder"));
    } else if (kind == QLatin1String("missing")) {
        // A folder that does not exist; the save must raise rather than succeed.
        folderPath = base.path() + QStringLiteral("missing/");
    } else {
        // The superuser's writes ignore the folder's permissions, so this failure could not be
        // provoked.
        if (geteuid() == 0)
            QSKIP("the superuser may write into a read-only folder");
        folderPath = base.path();
        // A file already in the folder, which the failed save must leave as it was.
        oldFile = defaultFile();
        QVERIFY(writeFile(base.file(), oldFile));
        // Read and search only: the file can still be read, but nothing can be created, renamed or
        // removed in the folder.
        QVERIFY(QFile::setPermissions(base.dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }

    SettingsStore store(folderPath);
    store.Record().MachineName.Assign(QStringLiteral("Kept"));
    store.Record().WindowLeft = 42;
    store.Record().AutoConnect.Set(true);

    // No load is done first, so the record holds only the values set above.
    const std::optional<QString> text = settingsErrorOf([&] { store.SaveSettings(); });
    // Restored before any check, because a failing QVERIFY returns at once and the folder must be
    // writable again for QTemporaryDir to remove it.
    QFile::setPermissions(base.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY2(text.has_value(), "SaveSettings did not raise an error");
    const QString prefix = WriteErrorPrefix + store.FilePath() + QStringLiteral(": ");
    // More than three characters must follow the prefix, so a real reason is required.
    QVERIFY2(text->startsWith(prefix) && text->size() > prefix.size() + 3, qPrintable(*text));
    if (kind == QLatin1String("file"))
        QCOMPARE(*text, prefix + QStringLiteral("Not a directory"));

    // A failed save keeps the in-memory values, so the user's changes are not lost.
    QCOMPARE(store.Record().MachineName.Text(), QStringLiteral("Kept"));
    QCOMPARE(int(store.Record().WindowLeft), 42);
    QVERIFY(store.Record().AutoConnect.IsSet());
    // Only the read-only case has an old file to compare.
    if (!oldFile.isEmpty())
        QCOMPARE(readFile(base.file()), oldFile);
}

void SettingsStoreTest::unreadableFileRaisesAReadableError() {
    Folder folder;
    // A folder sits at the file's path and cannot be read as a file.
    QVERIFY(QDir().mkdir(folder.file()));

    SettingsStore store(folder.path());
    store.Record().MachineName.Assign(QStringLiteral("Kept"));
    // No earlier load, so the record holds only the name set above.
    const std::optional<QString> text = settingsErrorOf([&] { store.LoadSettings(Monitor); });

    QVERIFY2(text.has_value(), "LoadSettings did not raise an error");
    const QString prefix = ReadErrorPrefix + store.FilePath() + QStringLiteral(": ");
    QVERIFY2(text->startsWith(prefix) && text->size() > prefix.size() + 3, qPrintable(*text));
    // The error leaves the status Unverified, neither NotFound nor Corrupted.
    QCOMPARE(store.LoadStatus(), SettingsLoadStatus::Unverified);
    // A failed load does not reset the record to defaults.
    QCOMPARE(store.Record().MachineName.Text(), QStringLiteral("Kept"));
}

void SettingsStoreTest::fullDiskDuringSaveKeepsTheOldFile() {
    Folder folder;
    SettingsStore store(folder.path());
    store.Record() = sampleRecord();
    // A full save first, so there is an old file to keep.
    store.SaveSettings();
    const QByteArray oldFile = readFile(folder.file());

    store.Record().MachineName.Assign(QStringLiteral("New name"));
    std::optional<QString> text;
    // The process may write files of at most 1000 bytes: the save runs out of room midway.
    QVERIFY(WithFullDisk(1000, [&] { text = settingsErrorOf([&] { store.SaveSettings(); }); }));

    QVERIFY2(text.has_value(), "SaveSettings did not raise an error");
    // The 4180-byte save passes the 1000-byte limit, and the reason is the system's text for that
    // case.
    QCOMPARE(*text, WriteErrorPrefix + store.FilePath() + QStringLiteral(": File too large"));
    QCOMPARE(store.Record().MachineName.Text(), QStringLiteral("New name"));
    // The old file is untouched: the interrupted write never reached it.
    QCOMPARE(readFile(folder.file()), oldFile);

    SettingsStore reader(folder.path());
    reader.LoadSettings(Monitor);
    QCOMPARE(reader.LoadStatus(), SettingsLoadStatus::Verified);
    // A fresh reader still gets the name from the old file, not the unsaved "New name".
    QCOMPARE(reader.Record().MachineName.Text(), QStringLiteral("Fräse – Werkstatt"));
}

namespace {

// A temporary file that cannot be made, also for the superuser, who may write into any folder.
bool refuseTemporaryFile(QSaveFile&) {
    // Reports failure without touching the file system, so the store's fallback is taken whatever
    // the permissions.
    return false;
}

// Names of the entries of a folder, the settings file included.
QStringList folderEntries(const Folder& folder) {
    // Hidden and system entries are listed too, so a left-over temporary file would show.
    return QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

void SettingsStoreTest::withoutATemporaryFileTheFileIsWrittenInPlace() {
    Folder folder;
    SettingsStore store(folder.path());
    store.Record() = sampleRecord();
    store.SaveSettings();
    // A longer file: the in-place write must leave exactly one record.
    {
        QFile file(folder.file());
        QVERIFY(file.open(QIODevice::Append));
        // The file is now 4280 bytes.
        file.write(QByteArray(100, 'x'));
    }

    // From now on the store cannot use a temporary file and must write over the existing one.
    store.SetTemporaryFileOpener(refuseTemporaryFile);
    store.Record().MachineName.Assign(QStringLiteral("In place"));
    store.Record().WindowLeft = -7;
    store.SaveSettings();

    // The in-place write leaves nothing beside the file.
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("KORVA_Link.dat")});
    SettingsStore reader(folder.path());
    reader.LoadSettings(Monitor);
    QCOMPARE(reader.LoadStatus(), SettingsLoadStatus::Verified);
    // 4180 and not 4280: the in-place write cut off the 100 extra bytes.
    QCOMPARE(QFileInfo(folder.file()).size(), 4180);
    QCOMPARE(reader.Record().MachineName.Text(), QStringLiteral("In place"));
    QCOMPARE(int(reader.Record().WindowLeft), -7);
}

void SettingsStoreTest::withoutATemporaryFileANewFileCannotBeMade() {
    Folder folder;
    SettingsStore store(folder.path());
    // No file exists yet, so there is nothing to write in place either.
    store.SetTemporaryFileOpener(refuseTemporaryFile);
    const std::optional<QString> text = settingsErrorOf([&] { store.SaveSettings(); });
    QVERIFY2(text.has_value(), "SaveSettings did not raise an error");
    QVERIFY(text->startsWith(WriteErrorPrefix + store.FilePath()));
    // Nothing, not even an empty file, is created.
    QVERIFY(folderEntries(folder).isEmpty());
}

// A copy that keeps its settings beside itself, unpacked where the user may not write: the error
// says what to do. A folder of the user's own gets the bare error.
void SettingsStoreTest::unwritableFolderOfTheCopySaysWhatToDo_data() {
    QTest::addColumn<bool>("copys");
    QTest::newRow("the copy's own folder") << true;
    QTest::newRow("the user's folder") << false;
}

void SettingsStoreTest::unwritableFolderOfTheCopySaysWhatToDo() {
    QFETCH(bool, copys);
    Folder folder;
    SettingsStore store(folder.path());
    // Tells the store whether its folder is the copy's own; only then does the second line of
    // guidance appear.
    store.SetFolderIsTheCopys(copys);
    store.SetTemporaryFileOpener([](QSaveFile& file) {
        file.setFileName(QStringLiteral("/proc/no such folder/x")); // its error: a plain reason
        // Opening under a folder that does not exist fails, and with no existing file the store
        // cannot write in place.
        return file.open(QIODevice::WriteOnly);
    });
    const std::optional<QString> text = settingsErrorOf([&] { store.SaveSettings(); });
    QVERIFY2(text.has_value(), "SaveSettings did not raise an error");
    // The message is one line, or two when guidance follows.
    const QStringList lines = text->split(u'\n');
    QVERIFY(lines.first().startsWith(WriteErrorPrefix + store.FilePath() + QStringLiteral(": ")));
    if (copys) {
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.last(), QStringLiteral("This copy keeps its settings in its own folder, which cannot be written. "
                                              "Unpack it into a folder of your own, or have its owner put an empty "
                                              "file named korva-rivo.installed into that folder: the copy then keeps "
                                              "each user's settings in the user's own configuration folder."));
    } else {
        QCOMPARE(lines.size(), 1);
    }
    // The failed opener created nothing in the store's folder.
    QVERIFY(folderEntries(folder).isEmpty());
}

void SettingsStoreTest::aFailedSaveLeavesNoStrayFile() {
    Folder folder;
    SettingsStore store(folder.path());
    store.Record() = sampleRecord();
    store.SaveSettings();
    std::optional<QString> text;
    // The same 1000-byte limit as above, so the save fails partway through.
    QVERIFY(WithFullDisk(1000, [&] { text = settingsErrorOf([&] { store.SaveSettings(); }); }));
    QVERIFY(text.has_value());
    // Whatever the failed save had begun writing has been removed.
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("KORVA_Link.dat")});
}

void SettingsStoreTest::onlyTheFirstOfConsecutiveFailuresIsNew() {
    Folder base;
    QVERIFY(writeFile(base.path() + QStringLiteral("plain"), "not a folder"));
    // Every save through this store fails, since its folder is a plain file.
    SettingsStore failing(base.path() + QStringLiteral("plain/"));
    Folder good;

    // Returns whether the save failed as a repeat, or nullopt when it succeeded.
    auto save = [](SettingsStore& store) -> std::optional<bool> {
        try {
            store.SaveSettings();
        } catch (const SettingsError& error) {
            return error.Repeated();
        }
        return std::nullopt;
    };
    // The first failure is new; the two after it report Repeated().
    QCOMPARE(save(failing), std::optional<bool>(false));
    QCOMPARE(save(failing), std::optional<bool>(true));
    QCOMPARE(save(failing), std::optional<bool>(true));

    // A store whose folder comes back: a success, then the next failure is new again.
    SettingsStore store(good.path());
    store.SetTemporaryFileOpener(refuseTemporaryFile);
    QCOMPARE(save(store), std::optional<bool>(false)); // no file yet, nothing to write in place
    // The same failure again: a repeat.
    QCOMPARE(save(store), std::optional<bool>(true));
    // An empty opener restores the usual temporary file, and the save succeeds.
    store.SetTemporaryFileOpener({});
    // The success clears the memory of the earlier failure.
    QCOMPARE(save(store), std::nullopt);
    // Without the file, the refused temporary file again leaves nothing to write in place.
    QVERIFY(QFile::remove(good.file()));
    store.SetTemporaryFileOpener(refuseTemporaryFile);
    // The first failure after a success is new again.
    QCOMPARE(save(store), std::optional<bool>(false));
}

void SettingsStoreTest::somethingOtherThanARegularFileNeverBlocks_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
}

void SettingsStoreTest::somethingOtherThanARegularFileNeverBlocks() {
    QFETCH(QString, kind);
    Folder folder;
    // Either a named pipe with owner read and write rights or a folder sits at the file's path.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(folder.file()).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(folder.file()));

    // Whatever happens must happen at once: a blocking open would hang the test (and the program).
    QElapsedTimer clock;
    // Started before the store is built, so time spent in construction counts too.
    clock.start();
    SettingsStore store(folder.path());
    // Opening a named pipe for reading normally waits for a writer; the load must return with an
    // error instead.
    const std::optional<QString> loadText = settingsErrorOf([&] { store.LoadSettings(Monitor); });
    QVERIFY2(loadText.has_value(), "LoadSettings did not raise an error");
    QVERIFY2(loadText->startsWith(ReadErrorPrefix + store.FilePath() + QStringLiteral(": ")), qPrintable(*loadText));
    QCOMPARE(store.LoadStatus(), SettingsLoadStatus::Unverified);

    store.SetTemporaryFileOpener(refuseTemporaryFile); // would otherwise try to write in place
    const std::optional<QString> saveText = settingsErrorOf([&] { store.SaveSettings(); });
    QVERIFY2(saveText.has_value(), "SaveSettings did not raise an error");
    QVERIFY2(saveText->startsWith(WriteErrorPrefix + store.FilePath() + QStringLiteral(": ")), qPrintable(*saveText));
    store.SetTemporaryFileOpener({});
    // Even with the temporary file allowed, the pipe or folder is not replaced by a new file.
    QVERIFY(settingsErrorOf([&] { store.SaveSettings(); }).has_value()); // never replaced either
    // A hang would pass 20 s; a slow machine would not.
    QVERIFY(clock.elapsed() < 20000);
    // No regular file took the place of the pipe or folder.
    QVERIFY(!QFileInfo(folder.file()).isFile());
}

void SettingsStoreTest::killDuringSaveLeavesTheOldOrTheNewFile() {
    Folder folder;
    // The saver switches between two records; whichever is in the file must be whole.
    for (int round = 0; round < 30; ++round) {
        QProcess saver;
        // The helper program's path comes from the build; it saves into the given folder in a
        // loop.
        saver.start(QStringLiteral(KORVA_SETTINGS_SAVE_LOOP), {folder.path()});
        QVERIFY2(saver.waitForStarted(30000), qPrintable(saver.errorString()));
        QVERIFY(saver.waitForReadyRead(30000)); // it has saved at least once
        // Between 100 and 19999 microseconds, so the kill lands at different points of a save.
        QThread::usleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(100, 20000)));
        // On Unix QProcess::kill sends SIGKILL, which the saver cannot catch or delay.
        saver.kill();
        QVERIFY(saver.waitForFinished(30000));
        // Confirms the process was killed and did not end by itself.
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

        // A full 4180-byte file, never a truncated or half-replaced one.
        QCOMPARE(QFileInfo(folder.file()).size(), 4180);
        SettingsStore store(folder.path());
        store.LoadSettings(Monitor);
        QCOMPARE(store.LoadStatus(), SettingsLoadStatus::Verified);
        const SettingsRecord& record = store.Record();
        // The name decides which of the two records is expected; every other field must belong to
        // that same record.
        const bool alpha = record.MachineName.Text() == QStringLiteral("Alpha mill");
        QVERIFY2(alpha || record.MachineName.Text() == QStringLiteral("Bravo"),
                 qPrintable(record.MachineName.Text()));
        // 4095 'a' against 17 'b', so a path mixed from both records would show.
        QCOMPARE(record.MappedFolderPath.Utf8(), alpha ? QByteArray(4095, 'a') : QByteArray(17, 'b'));
        QCOMPARE(int(record.WindowLeft), alpha ? 111 : 222);
        QCOMPARE(record.ToolsPanelOpen.IsSet(), alpha);
    }
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"
