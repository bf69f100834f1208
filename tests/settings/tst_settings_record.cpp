// The settings record in memory: the text, path and flag fields and the default record.

#include "app/core/SettingsRecord.h"

#include <QTest>
#include <cstring>

using namespace korva;

// Tests SettingsRecord fields directly on a value in memory; no file is read or written.
class SettingsRecordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textIsCutToThirtyBytesAtACharacterBoundary_data();
    void textIsCutToThirtyBytesAtACharacterBoundary();
    void shortenedTextKeepsTheOldTailBehindIt();
    void lengthByteAboveThirtyReadsThirtyBytes();
    void pathFillingTheWholeFieldReadsBackWhole();
    void longerPathIsCutAndShorterPathClearsTheRest();
    void flagCountsAnyNonZeroByteAsSetAndWritesOne();
    void defaultsCentreTheWindowOnThePrimaryMonitor_data();
    void defaultsCentreTheWindowOnThePrimaryMonitor();
    void checksumIgnoresTheStoredChecksum();
};

// Makes count bytes cycling from a to z; ascii(30) is the alphabet followed by "abcd".
static QByteArray ascii(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += char('a' + i % 26);
    return text;
}

// Each row gives a text and the bytes expected in the 30-byte field. For example, 28 + 2 = 30
// bytes fit, while 29 + 2 = 31 keeps only the 29 ASCII bytes.
void SettingsRecordTest::textIsCutToThirtyBytesAtACharacterBoundary_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");

    const QByteArray eAcute = "\xC3\xA9";       // 2 bytes
    const QByteArray euro = "\xE2\x82\xAC";     // 3 bytes
    const QByteArray grin = "\xF0\x9F\x98\x80"; // 4 bytes
    QTest::newRow("empty") << QStringLiteral("") << QByteArray();
    QTest::newRow("30 ASCII fit") << QString::fromUtf8(ascii(30)) << ascii(30);
    QTest::newRow("31st byte dropped") << QString::fromUtf8(ascii(31)) << ascii(30);
    QTest::newRow("long text") << QString::fromUtf8(ascii(200)) << ascii(30);
    QTest::newRow("28 + 2-byte char fit") << QString::fromUtf8(ascii(28) + eAcute) << ascii(28) + eAcute;
    QTest::newRow("29 + 2-byte char") << QString::fromUtf8(ascii(29) + eAcute) << ascii(29);
    QTest::newRow("29 + 2-byte char + more") << QString::fromUtf8(ascii(29) + eAcute + "xyz") << ascii(29);
    QTest::newRow("27 + 3-byte char fit") << QString::fromUtf8(ascii(27) + euro) << ascii(27) + euro;
    QTest::newRow("28 + 3-byte char") << QString::fromUtf8(ascii(28) + euro) << ascii(28);
    QTest::newRow("29 + 3-byte char") << QString::fromUtf8(ascii(29) + euro) << ascii(29);
    QTest::newRow("26 + 4-byte char fit") << QString::fromUtf8(ascii(26) + grin) << ascii(26) + grin;
    QTest::newRow("27 + 4-byte char") << QString::fromUtf8(ascii(27) + grin) << ascii(27);
    // 16 two-byte characters are 32 bytes, and 15 of them fill exactly 30.
    QTest::newRow("all 2-byte chars") << QString::fromUtf8(eAcute.repeated(16)) << eAcute.repeated(15);
    // 11 three-byte characters are 33 bytes, and 10 of them fill exactly 30.
    QTest::newRow("all 3-byte chars") << QString::fromUtf8(euro.repeated(11)) << euro.repeated(10);
}

void SettingsRecordTest::textIsCutToThirtyBytesAtACharacterBoundary() {
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);

    // Value-initialised with {} so every byte starts at zero.
    SettingsRecord record{};
    record.MachineName.Assign(text);
    // Length holds the stored byte count, not the character count.
    QCOMPARE(record.MachineName.Length, stored.size());
    QCOMPARE(record.MachineName.Utf8(), stored);
    QCOMPARE(record.MachineName.Text(), QString::fromUtf8(stored));
    // In every row the kept text is a prefix of the assigned text.
    QVERIFY(text.startsWith(record.MachineName.Text()));

    // The field next to the text is not touched.
    QCOMPARE(record.AutoConnect.Value, 0);
}

// Assign rewrites the length byte and only the bytes of the new text. After "Router" then "Mill",
// the field holds length 4, then "Mill", then the old "er".
void SettingsRecordTest::shortenedTextKeepsTheOldTailBehindIt() {
    SettingsRecord record{};
    record.MachineName.Assign(QStringLiteral("Router"));
    record.MachineName.Assign(QStringLiteral("Mill"));

    QCOMPARE(record.MachineName.Text(), QStringLiteral("Mill"));
    // Reads the field as raw bytes: byte 0 is the length, and the text starts at byte 1.
    const auto* field = reinterpret_cast<const char*>(&record.MachineName);
    QCOMPARE(QByteArray(field, 7), QByteArray("\x04"
                                              "Miller"));
    QCOMPARE(field[5], 'e');
    QCOMPARE(field[6], 'r');
}

// A length byte above 30 is read as 30, so an out-of-range length never reads into the path field
// that follows.
void SettingsRecordTest::lengthByteAboveThirtyReadsThirtyBytes() {
    SettingsRecord record{};
    record.MappedFolder.Assign(QString::fromUtf8(ascii(30)));
    record.MappedFolder.Length = 200;
    QCOMPARE(record.MappedFolder.Utf8(), ascii(30));
    // The path field that follows is not read as part of the text.
    record.MappedFolderPath.Assign(QStringLiteral("/x"));
    QCOMPARE(record.MappedFolder.Text(), QString::fromUtf8(ascii(30)));
}

// The test expects Capacity to be 4095: the path is stored with no terminating zero, fills the
// field to the last byte and reads back whole.
void SettingsRecordTest::pathFillingTheWholeFieldReadsBackWhole() {
    SettingsRecord record{};
    record.ToolsPanelOpen.Set(true);
    // That is one byte more than the field holds.
    const QByteArray path = "/" + QByteArray("Jobs/").repeated(819); // 4096 bytes
    record.MappedFolderPath.AssignUtf8(path.left(SettingsPath::Capacity));

    QCOMPARE(record.MappedFolderPath.Utf8(), path.left(4095));
    QVERIFY(std::memchr(record.MappedFolderPath.Bytes.data(), 0, SettingsPath::Capacity) == nullptr);
    // ToolsPanelOpen, set beforehand, is untouched by a path that fills the field.
    QCOMPARE(record.ToolsPanelOpen.Value, 1);
}

void SettingsRecordTest::longerPathIsCutAndShorterPathClearsTheRest() {
    SettingsRecord record{};
    record.ToolsPanelOpen.Set(true);
    // 5000 characters are cut to 4095.
    record.MappedFolderPath.Assign(QString(5000, u'p'));
    QCOMPARE(record.MappedFolderPath.Utf8(), QByteArray(4095, 'p'));
    QCOMPARE(record.ToolsPanelOpen.Value, 1);

    // A character that would cross the end of the field is left out whole.
    record.MappedFolderPath.AssignUtf8(QByteArray(4094, 'q') + "\xC3\xA9");
    QCOMPARE(record.MappedFolderPath.Utf8(), QByteArray(4094, 'q'));

    const QString shortPath = QStringLiteral("/Users/anna/CNC Jobs/Gehäuse");
    record.MappedFolderPath.Assign(shortPath);
    QCOMPARE(record.MappedFolderPath.Text(), shortPath);
    // Unlike the text field, a shorter assign zeroes every byte past the new text. The used size
    // is the UTF-8 size, where ä takes 2 bytes.
    const QByteArray field(record.MappedFolderPath.Bytes.data(), SettingsPath::Capacity);
    const qsizetype used = shortPath.toUtf8().size();
    QCOMPARE(field.mid(used), QByteArray(SettingsPath::Capacity - used, '\0'));
}

void SettingsRecordTest::flagCountsAnyNonZeroByteAsSetAndWritesOne() {
    // 0x80 counts as set because IsSet tests for any non-zero byte.
    SettingsFlag flag{0x80};
    QVERIFY(flag.IsSet());
    flag.Set(true);
    // Set(true) writes exactly 1, and Toggle swaps between 1 and 0.
    QCOMPARE(flag.Value, 1);
    flag.Toggle();
    QCOMPARE(flag.Value, 0);
    QVERIFY(!flag.IsSet());
    flag.Toggle();
    QCOMPARE(flag.Value, 1);
}

void SettingsRecordTest::defaultsCentreTheWindowOnThePrimaryMonitor_data() {
    QTest::addColumn<QSize>("monitor");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");

    // Each row gives a monitor size and the expected top-left corner of a 536 × 870 window. For
    // 1920 × 1080: (1920 − 536) / 2 = 692 and (1080 − 870) / 2 = 105.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 692 << 105;
    QTest::newRow("2560x1440") << QSize(2560, 1440) << 1012 << 285;
    QTest::newRow("1366x768 is too low") << QSize(1366, 768) << 415 << -51;
    QTest::newRow("odd sizes drop the half") << QSize(1441, 901) << 452 << 15;
    // (535 − 536) / 2 = −0.5 gives −1, so halves round down rather than toward zero as plain int
    // division would.
    QTest::newRow("535 wide is one point short") << QSize(535, 871) << -1 << 0;
    // A monitor smaller than the window gives negative corners: (480 − 536) / 2 = −28 and (320 −
    // 870) / 2 = −275.
    QTest::newRow("narrow monitor") << QSize(480, 320) << -28 << -275;
}

void SettingsRecordTest::defaultsCentreTheWindowOnThePrimaryMonitor() {
    QFETCH(QSize, monitor);
    QFETCH(int, left);
    QFETCH(int, top);

    const SettingsRecord record = DefaultSettingsRecord(monitor);
    QCOMPARE(int(record.WindowLeft), left);
    QCOMPARE(int(record.WindowTop), top);

    // Everything else is zero.
    SettingsRecord rest = record;
    rest.WindowLeft = 0;
    rest.WindowTop = 0;
    // With the two position fields zeroed, the serialised record is FileSize zero bytes, so the
    // defaults set nothing but the window position.
    QCOMPARE(SettingsRecordBytes(rest), QByteArray(SettingsRecord::FileSize, '\0'));
}

void SettingsRecordTest::checksumIgnoresTheStoredChecksum() {
    SettingsRecord record = DefaultSettingsRecord(QSize(1920, 1080));
    record.MachineName.Assign(QStringLiteral("Mill"));
    const std::uint32_t checksum = SettingsChecksum(record);
    // Changing the stored checksum leaves the computed value alone.
    record.Checksum = 0xFFFFFFFF;
    QCOMPARE(SettingsChecksum(record), checksum);
    // A change in one reserved byte does alter it.
    record.Reserved[2] = 1;
    QVERIFY(SettingsChecksum(record) != checksum);
}

QTEST_GUILESS_MAIN(SettingsRecordTest)
#include "tst_settings_record.moc"
