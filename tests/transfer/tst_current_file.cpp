/*
 * Checks the fixed path field of NC_File_To_Send_Structure, a 4095-byte array that the setters
 * fill with the path's UTF-8 bytes and zero the rest of. A path that does not fit, because it is
 * too long or holds a zero byte, is still stored up to the cut, but the setter returns false.
 * PathBytes and PathText read up to the first zero byte or the end of the field, and ClearPath
 * zeroes it all.
 */
#include "transfer/CurrentFile.h"

#include <QtTest>
#include <algorithm>

using namespace korva;

class TestCurrentFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmptyAndNotValid();
    void pathRoundTrips_data();
    void pathRoundTrips();
    void longerPathIsCutAndReportedAsNotFitting();
    void pathWithZeroByteIsReportedAsNotFitting();
    void shorterPathZeroesWhatTheLongerOneLeft();
    void clearPathZeroesTheWholeField();
};

namespace {
// From 0 checks the whole field; a from of 4095 leaves an empty range and holds, as for a path
// that fills the field exactly.
bool allZero(const NC_File_To_Send_Structure& file, std::size_t from = 0) {
    return std::all_of(file.Path.begin() + static_cast<std::ptrdiff_t>(from), file.Path.end(),
                       [](char c) { return c == '\0'; });
}
} // namespace

void TestCurrentFile::startsEmptyAndNotValid() {
    const NC_File_To_Send_Structure file;
    QVERIFY(!file.Valid);
    QVERIFY(file.Name.isEmpty());
    QVERIFY(file.BaseName.isEmpty());
    QCOMPARE(file.Path.size(), std::size_t(4095));
    QVERIFY(allZero(file));
    QCOMPARE(file.PathBytes(), QByteArray());
}

void TestCurrentFile::pathRoundTrips_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("ascii") << QStringLiteral("/home/anna/jobs/PART1.NC");
    QTest::newRow("utf-8") << QStringLiteral("/Users/j\u00fcrgen/Fr\u00e4sen/\u6587\u4ef6.nc");
    QTest::newRow("empty") << QString();
    // 4095 bytes fill the field exactly, with no zero byte after them.
    QTest::newRow("exactly 4095 bytes") << QStringLiteral("/") + QString(4090, QLatin1Char('a')) + ".nc1";
    // 2047 two-byte characters and one byte: 4095 bytes.
    QTest::newRow("4095 bytes of utf-8") << QString(2047, QChar(0x00e4)) + QLatin1Char('x');
}

void TestCurrentFile::pathRoundTrips() {
    QFETCH(QString, path);
    // Every data row must fit the field, or SetPath would rightly report false and the round trip
    // would not hold.
    QVERIFY(path.toUtf8().size() <= 4095);

    NC_File_To_Send_Structure file;
    QVERIFY(file.SetPath(path));
    QCOMPARE(file.PathText(), path);
    QCOMPARE(file.PathBytes(), path.toUtf8());
    QVERIFY(allZero(file, static_cast<std::size_t>(path.toUtf8().size())));
}

void TestCurrentFile::longerPathIsCutAndReportedAsNotFitting() {
    const QByteArray path = "/" + QByteArray(4100, 'b') + ".nc";
    NC_File_To_Send_Structure file;
    QVERIFY(!file.SetPathBytes(path));
    // The 4104-byte path keeps its first 4095 bytes: the slash and 4094 of the b's.
    QCOMPARE(file.PathBytes(), path.left(4095));

    // 4096 bytes: one too many.
    QVERIFY(!file.SetPathBytes(QByteArray(4096, 'c')));
    QCOMPARE(file.PathBytes(), QByteArray(4095, 'c'));
}

void TestCurrentFile::pathWithZeroByteIsReportedAsNotFitting() {
    NC_File_To_Send_Structure file;
    // The 11 bytes hold a zero after "/tmp/a", so only the six bytes before it read back.
    QVERIFY(!file.SetPathBytes(QByteArray("/tmp/a\0b.nc", 11)));
    QCOMPARE(file.PathBytes(), QByteArray("/tmp/a"));
}

void TestCurrentFile::shorterPathZeroesWhatTheLongerOneLeft() {
    NC_File_To_Send_Structure file;
    QVERIFY(file.SetPathBytes(QByteArray(3000, 'z')));
    QVERIFY(file.SetPathBytes("/a.nc"));
    QCOMPARE(file.PathBytes(), QByteArray("/a.nc"));
    // Bytes 5 to 4094, left over from the 3000-byte path, must be zero again.
    QVERIFY(allZero(file, 5));
}

void TestCurrentFile::clearPathZeroesTheWholeField() {
    NC_File_To_Send_Structure file;
    QVERIFY(file.SetPathBytes(QByteArray(4095, 'q')));
    file.ClearPath();
    QVERIFY(allZero(file));
    QCOMPARE(file.PathText(), QString());
}

QTEST_GUILESS_MAIN(TestCurrentFile)
#include "tst_current_file.moc"
