// The intake rule for dropped files: the extension rule, the fields of CurrentFile, and paths that
// cannot be kept whole.
#include "transfer/FileIntake.h"

#include <QTest>

using namespace korva;

// Data-driven Qt tests: each slot ending in _data fills rows, and QTest runs the slot of the same
// name once per row, where QFETCH reads that row's columns.
class FileIntakeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extensionRule_data();
    void extensionRule();
    void acceptedFileFillsCurrentFile_data();
    void acceptedFileFillsCurrentFile();
    void refusalForgetsTheEarlierFile();
    void pathThatDoesNotFitIsRefused_data();
    void pathThatDoesNotFitIsRefused();
    void onlyLocalFilesCount_data();
    void onlyLocalFilesCount();
    void pathCheckSaysWhatTheIntakeWould_data();
    void pathCheckSaysWhatTheIntakeWould();
};

// A path is accepted when the text after the last dot of its last component is one of nine
// extensions (nc, tap, gcode, txt, cnc, eia, htg, wiz, ngc), compared without regard to ASCII
// case, and something stands before that dot.
void FileIntakeTest::extensionRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("PART.NC") << "/jobs/PART.NC" << true;
    QTest::newRow("part.Nc") << "/jobs/part.Nc" << true;
    QTest::newRow("a.b.tap") << "/jobs/a.b.tap" << true;
    QTest::newRow("prog.gcode") << "prog.gcode" << true;
    // "..nc" passes because "." stands before the last dot, while ".nc" below has nothing there.
    QTest::newRow("..nc") << "/jobs/..nc" << true;
    QTest::newRow("all nine") << "x.TXT" << true;
    QTest::newRow("cnc") << "x.cnc" << true;
    QTest::newRow("eia") << "x.eia" << true;
    QTest::newRow("htg") << "x.htg" << true;
    QTest::newRow("wiz") << "x.wiz" << true;
    QTest::newRow("ngc") << "x.NGC" << true;
    QTest::newRow("part.gc") << "/jobs/part.gc" << false;
    QTest::newRow("part") << "/jobs/part" << false;
    // Only the last extension counts: ".bak" decides, not the ".nc" before it.
    QTest::newRow("a.nc.bak") << "/jobs/a.nc.bak" << false;
    QTest::newRow(".nc") << "/jobs/.nc" << false;
    // The dotted folder name is ignored: the last component "readme" has no extension.
    QTest::newRow("dots only in the folders") << "/jobs/x.nc/readme" << false;
    // A backslash ends a folder just as a slash does, so "readme" is the name here too.
    QTest::newRow("backslash folder") << "C:\\jobs.nc\\readme" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing dot") << "/jobs/part." << false;
    // Nothing is trimmed from the end, so the semicolon makes the extension "txt;".
    QTest::newRow("separator after the extension") << "/jobs/x.txt;" << false;
    QTest::newRow("non-ASCII capital is not folded") << QStringLiteral("x.\u0130nc") << false;
    QTest::newRow("full-width letters") << QStringLiteral("x.\uff4e\uff43") << false;
}

// The bare name check and the full intake must agree on every row, and the result's colour must
// follow the decision; on refusal the notice goes both to the result text and into the file's
// Name.
void FileIntakeTest::extensionRule() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(IsGcodeFileName(path), accepted);
    NC_File_To_Send_Structure file;
    const IntakeResult result = TakeDroppedPath(file, path);
    QCOMPARE(result.accepted(), accepted);
    QCOMPARE(file.Valid, accepted);
    QCOMPARE(result.lineColour, accepted ? 0x65E2FCu : 0xF43D42u);
    if (!accepted) {
        QCOMPARE(result.lineText, QStringLiteral("Not a gcode file"));
        QCOMPARE(file.Name, QStringLiteral("Not a gcode file"));
    }
}

// Name is the last component after any slash or backslash; BaseName drops only the last extension,
// so "a.b.tap" gives "a.b" and "..nc" gives ".".
void FileIntakeTest::acceptedFileFillsCurrentFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("baseName");
    QTest::newRow("Part1.Tap") << "/Users/anna/Part1.Tap"
                               << "Part1.Tap"
                               << "Part1";
    QTest::newRow("backslash in the name") << "/Users/anna/my\\part.nc"
                                           << "part.nc"
                                           << "part";
    QTest::newRow("no folder") << "job.gcode"
                               << "job.gcode"
                               << "job";
    QTest::newRow("..nc") << "/x/..nc"
                          << "..nc"
                          << ".";
    QTest::newRow("a.b.tap") << "/x/a.b.tap"
                             << "a.b.tap"
                             << "a.b";
    // Non-ASCII characters must come back unchanged through Name, BaseName and PathText.
    QTest::newRow("utf-8") << QStringLiteral("/x/Fr\u00e4se \u6587.NGC")
                           << QStringLiteral("Fr\u00e4se \u6587.NGC") << QStringLiteral("Fr\u00e4se \u6587");
}

// PathText must give back the dropped path exactly, and the line shown for an accepted file is its
// Name.
void FileIntakeTest::acceptedFileFillsCurrentFile() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, baseName);
    NC_File_To_Send_Structure file;
    const IntakeResult result = TakeDroppedPath(file, path);
    QVERIFY(result.accepted());
    QVERIFY(file.Valid);
    QCOMPARE(file.Name, name);
    QCOMPARE(file.BaseName, baseName);
    QCOMPARE(file.PathText(), path);
    QCOMPARE(result.lineText, name);
}

// A refusal after an accepted drop clears Valid and empties the stored path bytes, so the earlier
// file cannot be sent by mistake.
void FileIntakeTest::refusalForgetsTheEarlierFile() {
    NC_File_To_Send_Structure file;
    QVERIFY(TakeDroppedPath(file, QStringLiteral("/jobs/Part1.Tap")).accepted());
    QVERIFY(!TakeDroppedPath(file, QStringLiteral("/jobs/photo.jpg")).accepted());
    QVERIFY(!file.Valid);
    QCOMPARE(file.Name, QStringLiteral("Not a gcode file"));
    QCOMPARE(file.PathBytes(), QByteArray());
    QCOMPARE(file.BaseName, QStringLiteral("Part1")); // kept, as the field always was
}

// The limit is on the path's UTF-8 bytes: "/" plus 4091 letters plus ".nc" is 1 + 4091 + 3 = 4095
// bytes and is kept, one more letter makes 4096 and is refused.
void FileIntakeTest::pathThatDoesNotFitIsRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("4095 bytes fit") << QStringLiteral("/") + QString(4091, QLatin1Char('a')) + ".nc"
                                    << int(IntakeOutcome::Accepted)
                                    << QString(4091, QLatin1Char('a')) + ".nc";
    // A cut path would name another file (here: a folder "/aaa…" and not the file).
    QTest::newRow("4096 bytes") << QStringLiteral("/") + QString(4092, QLatin1Char('a')) + ".nc"
                                << int(IntakeOutcome::PathTooLong) << "File path too long";
    // Each "ä" is two UTF-8 bytes, so 1 + 2046 × 2 + 3 = 4096 bytes: refused although the path has
    // only 2050 characters.
    QTest::newRow("multi-byte past the end") << QStringLiteral("/") + QString(2046, QChar(0x00e4)) + ".nc"
                                             << int(IntakeOutcome::PathTooLong) << "File path too long";
    // A zero character inside the path is refused with its own outcome and text rather than being
    // cut there.
    QTest::newRow("zero byte") << QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b.nc")
                               << int(IntakeOutcome::PathNotUsable) << "File path not usable";
}

// A valid file is taken first, so each refusal must be seen to clear it; an accepted row's line
// text is the name without the leading slash.
void FileIntakeTest::pathThatDoesNotFitIsRefused() {
    QFETCH(QString, path);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    NC_File_To_Send_Structure file;
    QVERIFY(TakeDroppedPath(file, QStringLiteral("/jobs/old.nc")).accepted());
    const IntakeResult result = TakeDroppedPath(file, path);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.lineText, text);
    if (outcome == int(IntakeOutcome::Accepted)) {
        QCOMPARE(file.PathText(), path);
        return;
    }
    QVERIFY(!file.Valid);
    QCOMPARE(file.Name, text);
    QCOMPARE(file.PathBytes(), QByteArray());
    QCOMPARE(result.lineColour, 0xF43D42u);
}

// Only the first URL is looked at, and only a local file URL can be accepted; anything else, an
// empty list included, gets the not-G-code notice.
void FileIntakeTest::onlyLocalFilesCount_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::newRow("local file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/jobs/PART.NC"))} << true
                                << "PART.NC";
    // The second URL is never checked, so its wrong extension does not matter.
    QTest::newRow("first of several") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/jobs/a.nc")),
                                                     QUrl::fromLocalFile(QStringLiteral("/jobs/b.jpg"))}
                                      << true << "a.nc";
    QTest::newRow("web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/part.nc"))} << false
                                 << "Not a gcode file";
    // A local file later in the list does not make up for a remote first URL.
    QTest::newRow("first is remote") << QList<QUrl>{QUrl(QStringLiteral("smb://server/part.nc")),
                                                    QUrl::fromLocalFile(QStringLiteral("/jobs/a.nc"))}
                                     << false << "Not a gcode file";
    QTest::newRow("nothing") << QList<QUrl>{} << false << "Not a gcode file";
}

void FileIntakeTest::onlyLocalFilesCount() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    NC_File_To_Send_Structure file;
    QCOMPARE(TakeDroppedUrls(file, urls).accepted(), accepted);
    QCOMPARE(file.Valid, accepted);
    QCOMPARE(file.Name, name);
}

// CheckDroppedPath must give the same outcome and text that taking the path would.
void FileIntakeTest::pathCheckSaysWhatTheIntakeWould_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    const int accepted = int(IntakeOutcome::Accepted);
    const int notGcode = int(IntakeOutcome::NotGcode);
    QTest::newRow("accepted, the name") << "/jobs/a.b.tap" << accepted << "a.b.tap";
    QTest::newRow("..nc") << "/jobs/..nc" << accepted << "..nc";
    QTest::newRow("part.gc") << "/jobs/part.gc" << notGcode << "Not a gcode file";
    QTest::newRow("a.nc.bak") << "/jobs/a.nc.bak" << notGcode << "Not a gcode file";
    QTest::newRow(".nc") << "/jobs/.nc" << notGcode << "Not a gcode file";
    QTest::newRow("dots only in the folders") << "/jobs/x.nc/readme" << notGcode << "Not a gcode file";
    QTest::newRow("empty") << "" << notGcode << "Not a gcode file";
    QTest::newRow("4095 bytes fit") << QStringLiteral("/") + QString(4091, QLatin1Char('a')) + ".nc" << accepted
                                    << QString(4091, QLatin1Char('a')) + ".nc";
    QTest::newRow("4096 bytes") << QStringLiteral("/") + QString(4092, QLatin1Char('a')) + ".nc"
                                << int(IntakeOutcome::PathTooLong) << "File path too long";
    QTest::newRow("multi-byte past the end") << QStringLiteral("/") + QString(2046, QChar(0x00e4)) + ".nc"
                                             << int(IntakeOutcome::PathTooLong) << "File path too long";
    QTest::newRow("zero byte") << QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b.nc")
                               << int(IntakeOutcome::PathNotUsable) << "File path not usable";
    // The extension is checked before the zero character: with both faults the row expects
    // NotGcode, not PathNotUsable.
    QTest::newRow("not G-code and a zero byte: the extension first")
        << QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b.jpg") << notGcode << "Not a gcode file";
}

// CheckDroppedPath only judges the path and is given no file to fill; TakeDroppedPath on a fresh
// file must match it in outcome, text and colour, and leave Valid set exactly when the check
// accepts.
void FileIntakeTest::pathCheckSaysWhatTheIntakeWould() {
    QFETCH(QString, path);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    const IntakeResult checked = CheckDroppedPath(path);
    QCOMPARE(int(checked.outcome), outcome);
    QCOMPARE(checked.lineText, text);

    // Taking the path says the same, in the same colour.
    NC_File_To_Send_Structure file;
    const IntakeResult taken = TakeDroppedPath(file, path);
    QCOMPARE(int(taken.outcome), outcome);
    QCOMPARE(taken.lineText, text);
    QCOMPARE(taken.lineColour, checked.lineColour);
    QCOMPARE(file.Valid, checked.accepted());
}

// Runs the tests under a QCoreApplication with no GUI; the moc include below it is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(FileIntakeTest)
#include "tst_file_intake.moc"
