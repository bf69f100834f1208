// The desktop integration files made by the build from the one list of file types: the bundle's
// Info.plist, the shared-mime-info file, the desktop entry, the AppStream metainfo and the icons.
// They must agree with each other and with the extensions the file intake accepts, pass the
// desktops' own validators, and make the system's MIME database name every G-code file G-code.

#include "app/controls/ErrorHandler.h"
#include "app/controls/KorvaApplication.h"
#include "app/core/Version.h"
#include "transfer/FileIntake.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QXmlStreamReader>

using namespace korva;

namespace {

const QString PackagingDir = QStringLiteral(KORVA_PACKAGING_DIR);
const QString GcodeType = QStringLiteral("text/x.gcode");

QString AppId() { return QString::fromLatin1(version::AppId); }

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The intake's extensions without their dots.
QSet<QString> IntakeExtensions() {
    QSet<QString> set;
    for (const QString& item : QString::fromLatin1(AcceptedExtensions).split(u';', Qt::SkipEmptyParts)) {
        Q_ASSERT(item.startsWith(u'.'));
        set.insert(item.mid(1));
    }
    return set;
}

QSet<QString> Claimed() {
    QSet<QString> set = IntakeExtensions();
    set.remove(QStringLiteral("txt"));
    return set;
}

// A property list read into QVariant: dict -> QVariantMap, array -> QVariantList, string -> QString,
// true/false -> bool.
QVariant ReadPlistValue(QXmlStreamReader& xml) {
    const QString kind = xml.name().toString();
    if (kind == QLatin1String("dict")) {
        QVariantMap map;
        QString key;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("key"))
                key = xml.readElementText();
            else
                map.insert(key, ReadPlistValue(xml));
        }
        return map;
    }
    if (kind == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(ReadPlistValue(xml));
        return list;
    }
    if (kind == QLatin1String("true") || kind == QLatin1String("false")) {
        xml.skipCurrentElement();
        return kind == QLatin1String("true");
    }
    return xml.readElementText();
}

QVariantMap ReadPlist(const QString& path) {
    QXmlStreamReader xml(ReadAll(path));
    QVariantMap top;
    if (xml.readNextStartElement() && xml.name() == QLatin1String("plist") && xml.readNextStartElement())
        top = ReadPlistValue(xml).toMap();
    if (xml.hasError())
        qWarning("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    return top;
}

struct MimeFile {
    QString type;
    QStringList subClassOf;
    QMap<QString, int> globWeights; // pattern -> weight (50 when the file gives none)
    int typeCount = 0;
};

MimeFile ReadMimeFile(const QString& path) {
    MimeFile result;
    QXmlStreamReader xml(ReadAll(path));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("mime-type")) {
            result.type = attributes.value(QLatin1String("type")).toString();
            ++result.typeCount;
        } else if (xml.name() == QLatin1String("sub-class-of")) {
            result.subClassOf.append(attributes.value(QLatin1String("type")).toString());
        } else if (xml.name() == QLatin1String("glob")) {
            const QString weight = attributes.value(QLatin1String("weight")).toString();
            result.globWeights.insert(attributes.value(QLatin1String("pattern")).toString(),
                                      weight.isEmpty() ? 50 : weight.toInt());
        }
    }
    return result;
}

QSet<QString> ExtensionsOfGlobs(const QMap<QString, int>& globs) {
    QSet<QString> set;
    for (auto it = globs.cbegin(); it != globs.cend(); ++it)
        set.insert(it.key().startsWith(QLatin1String("*.")) ? it.key().mid(2) : it.key());
    return set;
}

// The [Desktop Entry] group as key -> value; a key given twice is kept under "<key>#2".
QMap<QString, QString> ReadDesktopEntry(const QString& path) {
    QMap<QString, QString> entry;
    bool inGroup = false;
    for (const QByteArray& raw : ReadAll(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(u'=') && !line.startsWith(u'#')) {
            QString key = line.section(u'=', 0, 0);
            if (entry.contains(key))
                key += QStringLiteral("#2");
            entry.insert(key, line.section(u'=', 1));
        }
    }
    return entry;
}

QString Plist() { return PackagingDir + QStringLiteral("/Info.plist"); }
QString MimeXml() { return PackagingDir + QStringLiteral("/korva-rivo.xml"); }
QString DesktopFile() { return PackagingDir + u'/' + AppId() + QStringLiteral(".desktop"); }
QString Metainfo() { return PackagingDir + u'/' + AppId() + QStringLiteral(".metainfo.xml"); }
QString Icons() { return PackagingDir + QStringLiteral("/icons"); }

struct ToolRun {
    bool found = false;
    int exitCode = -1;
    QString output;
};

ToolRun RunTool(const QString& program, const QStringList& arguments) {
    ToolRun run;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return run;
    run.found = true;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(120000))
        process.kill();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

quint32 BigEndian32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}

} // namespace

class DesktopIntegrationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void claimedTypesAreTheIntakesWithoutPlainText();
    void infoPlistDeclaresTheTypesForMacOs();
    void mimeFileExtendsTheSystemGcodeType();
    void desktopEntryLaunchesTheProgramForTheType();
    void desktopEntryPassesTheValidator();
    void metainfoPassesTheValidator();
    void systemDatabaseNamesEveryGcodeFileGcode_data();
    void systemDatabaseNamesEveryGcodeFileGcode();
    void iconsAreRenderedInEverySize();
    void macIconFileHoldsEveryImage();

private:
    QTemporaryDir dataHome_;
    QString mimeSetUpProblem_;
};

void DesktopIntegrationTest::initTestCase() {
    for (const QString& path : {Plist(), MimeXml(), DesktopFile(), Metainfo()})
        QVERIFY2(QFile::exists(path), qPrintable(path + QStringLiteral(" was not generated")));

    // The MIME database of a system with the program installed: the system's package files and the
    // program's in one folder, compiled together by update-mime-database as the package manager
    // does, and that folder alone as the data folder (set before anything in this process asks the
    // MIME database). One compiled database, so a tie between the program's glob and a system
    // glob would be decided as on the real machine, not by which folder comes first.
    QVERIFY(dataHome_.isValid());
    const QString packages = dataHome_.filePath(QStringLiteral("share/mime/packages"));
    QVERIFY(QDir().mkpath(packages));
    QVERIFY(QDir().mkpath(dataHome_.filePath(QStringLiteral("home"))));
    const QDir systemPackages(QStringLiteral("/usr/share/mime/packages"));
    for (const QString& name : systemPackages.entryList({QStringLiteral("*.xml")}, QDir::Files))
        QVERIFY(QFile::copy(systemPackages.filePath(name), packages + u'/' + name));
    if (!QFile::exists(packages + QStringLiteral("/freedesktop.org.xml")))
        mimeSetUpProblem_ = QStringLiteral("the system's MIME database (package shared-mime-info) is missing");
    QVERIFY(QFile::copy(MimeXml(), packages + QStringLiteral("/korva-rivo.xml")));
    const ToolRun update =
        RunTool(QStringLiteral("update-mime-database"), {dataHome_.filePath(QStringLiteral("share/mime"))});
    if (!update.found)
        mimeSetUpProblem_ = QStringLiteral("update-mime-database is not installed (package shared-mime-info; "
                                           "scripts/install-deps.sh installs it)");
    else if (update.exitCode != 0)
        QFAIL(qPrintable(QStringLiteral("update-mime-database failed: ") + update.output));
    qputenv("XDG_DATA_HOME", dataHome_.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", dataHome_.filePath(QStringLiteral("share")).toLocal8Bit());
}

void DesktopIntegrationTest::claimedTypesAreTheIntakesWithoutPlainText() {
    // The intake's list, as the program has it: the eight G-code extensions and ".txt".
    QCOMPARE(IntakeExtensions().size(), 9);
    QVERIFY(IntakeExtensions().contains(QStringLiteral("txt")));

    const QVariantMap plist = ReadPlist(Plist());
    const QVariantMap imported = plist.value(QStringLiteral("UTImportedTypeDeclarations")).toList().value(0).toMap();
    const QVariantMap tags = imported.value(QStringLiteral("UTTypeTagSpecification")).toMap();
    QSet<QString> plistExtensions;
    for (const QVariant& v : tags.value(QStringLiteral("public.filename-extension")).toList())
        plistExtensions.insert(v.toString());

    QCOMPARE(plistExtensions, Claimed());
    QCOMPARE(ExtensionsOfGlobs(ReadMimeFile(MimeXml()).globWeights), Claimed());
}

void DesktopIntegrationTest::infoPlistDeclaresTheTypesForMacOs() {
    const QVariantMap plist = ReadPlist(Plist());
    QCOMPARE(plist.value(QStringLiteral("CFBundleIdentifier")).toString(), AppId());
    QCOMPARE(plist.value(QStringLiteral("CFBundleExecutable")).toString(), QStringLiteral("KORVA Rivo"));

    const QVariantList imported = plist.value(QStringLiteral("UTImportedTypeDeclarations")).toList();
    QCOMPARE(imported.size(), 1);
    const QVariantMap type = imported.first().toMap();
    const QString uti = type.value(QStringLiteral("UTTypeIdentifier")).toString();
    QVERIFY(!uti.isEmpty());
    QCOMPARE(type.value(QStringLiteral("UTTypeConformsTo")).toList(), QVariantList{QStringLiteral("public.plain-text")});
    const QVariantMap tags = type.value(QStringLiteral("UTTypeTagSpecification")).toMap();
    QCOMPARE(tags.value(QStringLiteral("public.mime-type")).toList(), QVariantList{ReadMimeFile(MimeXml()).type});

    // One document type, for the declared type, at rank Alternate: the program is offered under
    // "Open With" and takes a drop on the Dock, but does not become the default for G-code.
    const QVariantList documents = plist.value(QStringLiteral("CFBundleDocumentTypes")).toList();
    QCOMPARE(documents.size(), 1);
    const QVariantMap document = documents.first().toMap();
    QCOMPARE(document.value(QStringLiteral("LSHandlerRank")).toString(), QStringLiteral("Alternate"));
    QCOMPARE(document.value(QStringLiteral("LSItemContentTypes")).toList(), QVariantList{uti});
    QVERIFY(!document.value(QStringLiteral("CFBundleTypeRole")).toString().isEmpty());

    const QString icon = plist.value(QStringLiteral("CFBundleIconFile")).toString();
    QVERIFY(icon.endsWith(QLatin1String(".icns")));
    QVERIFY2(QFile::exists(Icons() + u'/' + icon), qPrintable(icon));
}

void DesktopIntegrationTest::mimeFileExtendsTheSystemGcodeType() {
    const MimeFile mime = ReadMimeFile(MimeXml());
    QCOMPARE(mime.typeCount, 1);
    QCOMPARE(mime.type, GcodeType);
    QCOMPARE(mime.subClassOf, QStringList{QStringLiteral("text/plain")});
    // *.gcode is the system's own glob and keeps its weight; the others outweigh the system's
    // claims on *.nc and *.ngc (weight 50).
    for (auto it = mime.globWeights.cbegin(); it != mime.globWeights.cend(); ++it) {
        if (it.key() == QLatin1String("*.gcode"))
            QCOMPARE(it.value(), 50);
        else
            QVERIFY2(it.value() > 50, qPrintable(it.key()));
    }
}

void DesktopIntegrationTest::desktopEntryLaunchesTheProgramForTheType() {
    const QMap<QString, QString> entry = ReadDesktopEntry(DesktopFile());
    // The entry's name is the one the running program gives the desktop (Wayland app id, the
    // taskbar's match of window to entry).
    QCOMPARE(QGuiApplication::desktopFileName(), AppId());
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("korva-rivo %F"));
    QCOMPARE(entry.value(QStringLiteral("TryExec")), QStringLiteral("korva-rivo"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), AppId());
    QCOMPARE(entry.value(QStringLiteral("StartupNotify")), QStringLiteral("true"));
    // The desktop finds the running program's windows by their WM_CLASS: its instance name is what
    // the application puts into RESOURCE_NAME (tst_application checks that), its class the name.
    QVERIFY(!qEnvironmentVariableIsEmpty("RESOURCE_NAME"));
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), qEnvironmentVariable("RESOURCE_NAME"));
    QVERIFY(!entry.value(QStringLiteral("Categories")).isEmpty());
    const QStringList mimeTypes = entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
    QCOMPARE(mimeTypes, QStringList{ReadMimeFile(MimeXml()).type});
    QVERIFY(!mimeTypes.contains(QStringLiteral("text/plain")));
}

void DesktopIntegrationTest::desktopEntryPassesTheValidator() {
    const ToolRun run = RunTool(QStringLiteral("desktop-file-validate"), {DesktopFile()});
    if (!run.found)
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils; scripts/install-deps.sh "
              "installs it)");
    QVERIFY2(run.exitCode == 0 && run.output.trimmed().isEmpty(), qPrintable(run.output));
}

void DesktopIntegrationTest::metainfoPassesTheValidator() {
    const ToolRun run = RunTool(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                                  Metainfo()});
    if (!run.found)
        QSKIP("appstreamcli is not installed (package appstream); the metainfo was not validated");
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

void DesktopIntegrationTest::systemDatabaseNamesEveryGcodeFileGcode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    for (const QString& extension : Claimed()) {
        QTest::addRow("*.%s", qPrintable(extension)) << QStringLiteral("part.") + extension << GcodeType;
        QTest::addRow("*.%s upper case", qPrintable(extension))
            << QStringLiteral("PART.") + extension.toUpper() << GcodeType;
    }
    QTest::newRow("*.txt stays plain text") << QStringLiteral("notes.txt") << QStringLiteral("text/plain");
}

// By name alone (as a file dialog or a remote folder decides) and for a file with G-code in it.
void DesktopIntegrationTest::systemDatabaseNamesEveryGcodeFileGcode() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    if (!mimeSetUpProblem_.isEmpty())
        QSKIP(qPrintable(mimeSetUpProblem_));

    QMimeDatabase db;
    QCOMPARE(db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name(), type);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile file(folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%\nO1000\nG21 G90\nG0 X0 Y0 Z5\nG1 Z-1 F300\nG1 X40 Y0 F800\nM30\n%\n");
    file.close();
    QCOMPARE(db.mimeTypeForFile(file.fileName()).name(), type);
    QVERIFY(db.mimeTypeForFile(file.fileName()).inherits(QStringLiteral("text/plain")));
}

void DesktopIntegrationTest::iconsAreRenderedInEverySize() {
    const QString scalable = Icons() + QStringLiteral("/hicolor/scalable/apps/") + AppId() + QStringLiteral(".svg");
    QVERIFY(QFile::exists(scalable));
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(Icons()).arg(size).arg(AppId());
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
        // Drawn: the tile's middle is opaque, its corner (outside the rounded tile) transparent.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void DesktopIntegrationTest::macIconFileHoldsEveryImage() {
    const QString icon = ReadPlist(Plist()).value(QStringLiteral("CFBundleIconFile")).toString();
    const QByteArray bytes = ReadAll(Icons() + u'/' + icon);
    QVERIFY(bytes.size() > 8);
    QCOMPARE(bytes.left(4), QByteArray("icns"));
    QCOMPARE(qsizetype(BigEndian32(bytes, 4)), bytes.size());

    const QMap<QByteArray, int> pixels{{"icp4", 16}, {"icp5", 32}, {"ic11", 32}, {"ic12", 64}, {"ic07", 128},
                                       {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024}};
    QSet<QByteArray> seen;
    qsizetype at = 8;
    while (at < bytes.size()) {
        QVERIFY(at + 8 <= bytes.size());
        const QByteArray type = bytes.mid(at, 4);
        const qsizetype length = BigEndian32(bytes, at + 4);
        QVERIFY2(length > 8 && at + length <= bytes.size(), type.constData());
        QVERIFY2(pixels.contains(type), type.constData());
        const QImage image = QImage::fromData(bytes.mid(at + 8, length - 8), "PNG");
        QCOMPARE(image.size(), QSize(pixels.value(type), pixels.value(type)));
        seen.insert(type);
        at += length;
    }
    QCOMPARE(at, bytes.size());
    QCOMPARE(seen.size(), pixels.size());
}

int main(int argc, char** argv) {
    qunsetenv("RESOURCE_NAME"); // the application's own, not the test's environment's
    KorvaApplication app(argc, argv);
    DesktopIntegrationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_integration.moc"
