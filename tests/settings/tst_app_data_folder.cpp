// The folder beside the application bundle that holds the settings file, and the user's own folder
// that a copy installed system-wide uses instead.

#include "app/core/AppDataFolder.h"
#include "app/core/SettingsRecord.h"
#include "app/core/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;

// Tests the functions that derive folders from an executable path. Most take the path as input, so
// only the marker test builds a real layout, inside a temporary folder.
class AppDataFolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folderIsTheOneHoldingTheBundle_data();
    void folderIsTheOneHoldingTheBundle();
    void relativeExecutablePathIsTakenFromTheCurrentFolder();
    void runningProgramUsesItsOwnExecutable();
    void markerDecidesWhereTheSettingsLive_data();
    void markerDecidesWhereTheSettingsLive();
};

void AppDataFolderTest::folderIsTheOneHoldingTheBundle_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("folder");

    // The expected folder is the one that holds the .app bundle, with a trailing slash.
    QTest::newRow("bundle") << "/Users/anna/Apps/KORVA Rivo.app/Contents/MacOS/KORVA Rivo"
                            << "/Users/anna/Apps/";
    QTest::newRow("single dots") << "/Users/anna/./Apps/KORVA Rivo.app/./Contents/MacOS/./KORVA Rivo"
                                 << "/Users/anna/Apps/";
    // The '..' segments are resolved first: tmp/.. drops out, and Contents/../Contents stays
    // Contents.
    QTest::newRow("double dots") << "/Users/anna/tmp/../Apps/Rivo.app/Contents/../Contents/MacOS/Rivo"
                                 << "/Users/anna/Apps/";
    QTest::newRow("repeated separators") << "//Users///anna/Apps//Rivo.app/Contents//MacOS///Rivo"
                                         << "/Users/anna/Apps/";
    // A bundle directly under the root gives the root itself.
    QTest::newRow("bundle at the root") << "/Rivo.app/Contents/MacOS/Rivo"
                                        << "/";
    // An executable outside any bundle and only two levels deep also gives the root.
    QTest::newRow("not in a bundle, shallow") << "/opt/rivo"
                                              << "/";
    // Non-ASCII folder names come back unchanged.
    QTest::newRow("non-ASCII names") << "/Users/Jürgen/Programme/Rivo.app/Contents/MacOS/Rivo"
                                     << "/Users/Jürgen/Programme/";
}

void AppDataFolderTest::folderIsTheOneHoldingTheBundle() {
    QFETCH(QString, executable);
    QFETCH(QString, folder);
    QCOMPARE(AppDataFolderFor(executable), folder);
}

void AppDataFolderTest::relativeExecutablePathIsTakenFromTheCurrentFolder() {
    // A relative path is resolved against the current folder, so build/./Rivo.app/... gives
    // <current>/build/.
    const QString folder = AppDataFolderFor(QStringLiteral("build/./Rivo.app/Contents/MacOS/Rivo"));
    QCOMPARE(folder, QDir::current().absoluteFilePath(QStringLiteral("build")) + u'/');
}

void AppDataFolderTest::runningProgramUsesItsOwnExecutable() {
    // CurrentAppDataFolder must equal AppDataFolderFor applied to the running test executable.
    const QString folder = CurrentAppDataFolder();
    QVERIFY(QDir::isAbsolutePath(folder));
    QVERIFY(folder.endsWith(u'/'));
    QCOMPARE(folder, AppDataFolderFor(QCoreApplication::applicationFilePath()));
}

// A copy laid out as `cmake --install` does: <root>/lib/korva-rivo/KORVA Rivo.app/Contents/MacOS/...
// with or without the marker beside the bundle. The settings file, made at the first load, and the
// tools report go where the copy says; nothing is written in the other place.
void AppDataFolderTest::markerDecidesWhereTheSettingsLive_data() {
    QTest::addColumn<bool>("marker");
    QTest::addColumn<bool>("userFolderExists");
    QTest::addColumn<bool>("documentsKnown"); // whether the system names a documents folder

    // Each row varies three things: the marker file beside the bundle, a user folder that already
    // exists, and whether a documents folder is known.
    QTest::newRow("system-wide, first start") << true << false << true;
    QTest::newRow("system-wide, user folder there") << true << true << true;
    QTest::newRow("system-wide, no documents folder known") << true << false << false;
    QTest::newRow("no marker (portable or build tree)") << false << false << true;
}

void AppDataFolderTest::markerDecidesWhereTheSettingsLive() {
    QFETCH(bool, marker);
    QFETCH(bool, userFolderExists);
    QFETCH(bool, documentsKnown);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Mirrors the install layout under a temporary root, so nothing outside it is touched.
    const QString bundleParent = root.filePath(QStringLiteral("lib/korva-rivo"));
    const QString executableFolder = bundleParent + QStringLiteral("/KORVA Rivo.app/Contents/MacOS");
    QVERIFY(QDir().mkpath(executableFolder));
    const QString executable = executableFolder + QStringLiteral("/KORVA Rivo");
    // Only the marker's presence matters; an empty file with its name is enough.
    if (marker) {
        QFile file(bundleParent + u'/' + QString::fromLatin1(version::SystemWideMarker));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The user folder is passed in rather than looked up, so the test can place it inside the
    // temporary root.
    const QString userFolder = root.filePath(QStringLiteral("home/.config/KORVA Rivo"));
    if (userFolderExists)
        QVERIFY(QDir().mkpath(userFolder));

    const QString folder = SettingsFolderFor(executable, userFolder);
    const QString expected = (marker ? userFolder : bundleParent) + u'/';
    QCOMPARE(folder, expected);
    // SettingsFolderFor creates the user folder when the marker is there and leaves it absent when
    // the marker is not.
    QCOMPARE(QFileInfo::exists(userFolder), marker || userFolderExists);

    SettingsStore store(folder);
    store.LoadSettings(QSize(1920, 1080));
    // The first load finds no file, reports NotFound and writes a settings file into the chosen
    // folder.
    QCOMPARE(store.LoadStatus(), SettingsLoadStatus::NotFound);
    QVERIFY(QFileInfo::exists(expected + QStringLiteral("KORVA_Link.dat")));
    // The other candidate folder must not receive a settings file.
    const QString other = (marker ? bundleParent : userFolder) + QStringLiteral("/KORVA_Link.dat");
    QVERIFY2(!QFileInfo::exists(other), qPrintable(other));

    // The tools reports: on Linux an installed copy's go into the user's documents, in a folder of the
    // program's own, made when missing; everywhere else beside the settings.
    const QString documents = root.filePath(QStringLiteral("home/Documents"));
    // An empty QString stands for a system that names no documents folder.
    const QString reports = ReportsFolderFor(executable, folder, documentsKnown ? documents : QString());
#if defined(Q_OS_MACOS)
    const QString expectedReports = expected;
#else
    // Off macOS, only a marked copy with a known documents folder puts reports in a program folder
    // inside documents; every other case uses the settings folder.
    const QString expectedReports = marker && documentsKnown ? documents + QStringLiteral("/KORVA Rivo/") : expected;
#endif
    QCOMPARE(reports, expectedReports);
    // ReportsFolderFor creates the folder it returns.
    QVERIFY(QFileInfo(reports).isDir());
    QCOMPARE(QFileInfo(ToolsReportFilePath(reports, true, 7000, "Router")).absolutePath() + u'/', expectedReports);
    // The documents folder exists afterwards only when the reports went into it, so it is made
    // only when it is used.
    QCOMPARE(QFileInfo::exists(documents), expectedReports.startsWith(documents));
}

QTEST_GUILESS_MAIN(AppDataFolderTest)
#include "tst_app_data_folder.moc"
