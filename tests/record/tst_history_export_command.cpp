// --export-history as scripts run it: the built program, copied into a bundle of its own so that its
// folder is its settings folder, started as a process with no display. Its exit codes (0 written, 2 a
// wrong command line, 3 a file it cannot write, 4 no record to read), --since as a local day, and an
// export while the program runs (its lock held) and writes (a write transaction open). Runs with
// TZ=Europe/Berlin, also in the program's environment.

#include "app/launch/SingleInstance.h"
#include "record/RecordSchema.h"
#include "RecordFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using korva::test::RecordFile;

namespace {

constexpr int Patience = 60000; // ms; a start on a loaded 2-core machine

std::int64_t Utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso) + u'Z', Qt::ISODateWithMs).toMSecsSinceEpoch();
}

struct Run {
    int exitCode = -1;
    QString errors;
};

// The program in a bundle of its own in a temporary folder, that folder its settings folder.
class ProgramCopy {
public:
    ProgramCopy() {
        const QString macos = folder_.filePath(QStringLiteral("KORVA Rivo.app/Contents/MacOS"));
        executable_ = macos + QStringLiteral("/KORVA Rivo");
        ok_ = folder_.isValid() && QDir().mkpath(macos) &&
              QFile::copy(QString::fromUtf8(KORVA_RIVO_EXECUTABLE), executable_);
        settingsFolder_ = QFileInfo(folder_.path()).canonicalFilePath() + u'/';
    }
    bool Ok() const { return ok_; }
    QString Folder() const { return settingsFolder_; }
    QString Database() const { return settingsFolder_ + RecordFileName; }

    Run Export(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: the export must not need one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(settingsFolder_);
        process.start(executable_, arguments);
        Run run;
        if (!process.waitForFinished(Patience)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private:
    QTemporaryDir folder_;
    QString executable_;
    QString settingsFolder_;
    bool ok_ = false;
};

// The record's rows: four sends on two local days either side of midnight.
void FillRecord(RecordFile& file) {
    const std::pair<const char*, const char*> rows[] = {
        {"2026-12-11T10:00:00.000", "one.nc"},
        {"2026-12-11T22:59:59.000", "two.nc"},   // 23:59:59 on the 11th
        {"2026-12-11T23:00:00.000", "three.nc"}, // midnight into the 12th
        {"2026-12-12T09:00:00.000", "four, \"quoted\".nc"},
    };
    for (const auto& [utc, name] : rows) {
        RecordEvent e;
        e.kind = RecordKind::FileSent;
        e.timeUtcMs = Utc(utc);
        e.machine = QStringLiteral("Router");
        e.fileName = QString::fromUtf8(name);
        QVERIFY(file.Add(e) > 0);
    }
}

QStringList Lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<none>")};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class HistoryExportCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exitCodes_data();
    void exitCodes();
    void exportsWhileTheProgramRunsAndWrites();
};

void HistoryExportCommandTest::exitCodes_data() {
    QTest::addColumn<QString>("record");     // "good", "none", "future", "garbage"
    QTest::addColumn<QStringList>("arguments"); // "OUT" stands for the file in the settings folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("files");  // the files' names, oldest first; "<none>": no file
    const QStringList all{"one.nc", "two.nc", "three.nc", "four, \"quoted\".nc"};
    const QStringList none{"<none>"};
    QTest::newRow("written") << "good" << QStringList{"--export-history", "OUT"} << 0 << all;
    QTest::newRow("since the local day after midnight")
        << "good" << QStringList{"--export-history", "OUT", "--since", "2026-12-12"} << 0
        << QStringList{"three.nc", "four, \"quoted\".nc"};
    QTest::newRow("since a later day: the header only")
        << "good" << QStringList{"--since=2027-01-01", "--export-history=OUT"} << 0 << QStringList{};
    QTest::newRow("a date that is none") << "good" << QStringList{"--export-history", "OUT", "--since", "2026-02-30"}
                                         << 2 << none;
    QTest::newRow("no file") << "good" << QStringList{"--export-history"} << 2 << none;
    QTest::newRow("an extra argument") << "good" << QStringList{"--export-history", "OUT", "more.csv"} << 2 << none;
    QTest::newRow("an unknown option") << "good" << QStringList{"--export-history", "OUT", "--all"} << 2 << none;
    QTest::newRow("a folder that is not there")
        << "good" << QStringList{"--export-history", "missing/OUT"} << 3 << none;
    QTest::newRow("no record") << "none" << QStringList{"--export-history", "OUT"} << 4 << none;
    QTest::newRow("a record of a later version") << "future" << QStringList{"--export-history", "OUT"} << 4 << none;
    QTest::newRow("not a record") << "garbage" << QStringList{"--export-history", "OUT"} << 4 << none;
}

void HistoryExportCommandTest::exitCodes() {
    QFETCH(QString, record);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, files);
    ProgramCopy copy;
    QVERIFY(copy.Ok());
    QByteArray before;
    if (record == QLatin1String("good") || record == QLatin1String("future")) {
        RecordFile file(copy.Database(), record == QLatin1String("future") ? 2 : 1);
        QVERIFY2(file.Ok(), qPrintable(file.Error()));
        FillRecord(file);
    } else if (record == QLatin1String("garbage")) {
        QFile f(copy.Database());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("not a database\n").repeated(100));
    }
    if (QFile f(copy.Database()); f.open(QIODevice::ReadOnly))
        before = f.readAll();

    const QString out = copy.Folder() + QStringLiteral("history.csv");
    for (QString& a : arguments)
        a.replace(QStringLiteral("OUT"), QStringLiteral("history.csv")); // relative to the working folder
    const Run run = copy.Export(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.errors.isEmpty(), exitCode == 0);

    if (files == QStringList{"<none>"}) {
        QVERIFY(!QFileInfo::exists(out));
    } else {
        const QStringList lines = Lines(out);
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.first().startsWith(QStringLiteral("id,time,kind,")));
        QCOMPARE(lines.size() - 1, files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            QString name = files.at(i);
            if (name.contains(u',') || name.contains(u'"'))
                name = u'"' + name.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
            QVERIFY2(lines.at(i + 1).contains(u',' + name + u','), qPrintable(lines.at(i + 1)));
        }
    }
    // The record is read, never written.
    if (QFile f(copy.Database()); f.open(QIODevice::ReadOnly))
        QCOMPARE(f.readAll(), before);
    else
        QVERIFY(before.isEmpty());
}

void HistoryExportCommandTest::exportsWhileTheProgramRunsAndWrites() {
    ProgramCopy copy;
    QVERIFY(copy.Ok());
    RecordFile writer(copy.Database());
    QVERIFY(writer.Ok());
    FillRecord(writer);
    // The program runs (its lock is held) and is writing a row that is not yet in.
    InstanceLock lock(copy.Folder());
    QCOMPARE(lock.TryLock(), InstanceLock::Result::Taken);
    QVERIFY(writer.Begin());
    RecordEvent late;
    late.kind = RecordKind::Disconnected;
    late.timeUtcMs = Utc("2026-12-12T10:00:00.000");
    QVERIFY(writer.Add(late) > 0);

    const Run run = copy.Export({QStringLiteral("--export-history"), QStringLiteral("history.csv")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Lines(copy.Folder() + QStringLiteral("history.csv")).size(), 1 + 4);
    QVERIFY(writer.Commit());
    QCOMPARE(copy.Export({QStringLiteral("--export-history"), QStringLiteral("history.csv")}).exitCode, 0);
    QCOMPARE(Lines(copy.Folder() + QStringLiteral("history.csv")).size(), 1 + 5);
}

QTEST_GUILESS_MAIN(HistoryExportCommandTest)
#include "tst_history_export_command.moc"
