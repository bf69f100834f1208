// The QR code's place of the chosen file in the mapped folder, its text, file name and symbol size.

#include "tools/QrPlace.h"
#include "tools/QrSymbol.h"

#include <QTest>

using namespace korva;

// Declaring the enum as a metatype lets it serve as a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(QrPlace::Outcome)

class QrPlaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void place_data();
    void place();
    void pictureFilePath_data();
    void pictureFilePath();
    void savedMessage();
    void scale_data();
    void scale();
    void symbolGrowsWithTheText();
};

void QrPlaceTest::place_data() {
    QTest::addColumn<QByteArray>("mapped");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QrPlace::Outcome>("outcome");
    QTest::addColumn<QByteArray>("qrText");

    using O = QrPlace::Outcome;
    // The part after the mapped folder becomes the place: separators turn into backslashes, and
    // the result is wrapped in "^CSLG" and "^CE".
    QTest::newRow("directly in the folder")
        << QByteArray("/Users/shop/CNC") << QByteArray("/Users/shop/CNC/part.nc") << O::Inside
        << QByteArray("^CSLG\\part.nc^CE");
    QTest::newRow("in sub-folders") << QByteArray("/Users/shop/CNC")
                                    << QByteArray("/Users/shop/CNC/jobs/2025/part.nc") << O::Inside
                                    << QByteArray("^CSLG\\jobs\\2025\\part.nc^CE");
    // The prefix is compared byte for byte, with no case folding.
    QTest::newRow("letter case counts")
        << QByteArray("/users/shop/cnc") << QByteArray("/Users/shop/CNC/part.nc") << O::NotInside
        << QByteArray();
    // The match is a plain byte prefix: "/a/CNC" leaves "2/x.nc" of the file's path, which becomes
    // "2\x.nc".
    QTest::newRow("no separator needed after the match")
        << QByteArray("/a/CNC") << QByteArray("/a/CNC2/x.nc") << O::Inside << QByteArray("^CSLG2\\x.nc^CE");
    // The trailing separator is consumed by the match, so the place starts without a backslash.
    QTest::newRow("mapped folder with a trailing separator")
        << QByteArray("/Users/shop/CNC/") << QByteArray("/Users/shop/CNC/part.nc") << O::Inside
        << QByteArray("^CSLGpart.nc^CE");
    QTest::newRow("no mapped folder: the whole path")
        << QByteArray() << QByteArray("/Users/shop/part.nc") << O::Inside
        << QByteArray("^CSLG\\Users\\shop\\part.nc^CE");
    QTest::newRow("elsewhere") << QByteArray("/Users/shop/CNC") << QByteArray("/Users/other/part.nc")
                               << O::NotInside << QByteArray();
    QTest::newRow("mapped folder deeper than the file")
        << QByteArray("/Users/shop/CNC/jobs") << QByteArray("/Users/shop/CNC/a.nc") << O::NotInside
        << QByteArray();
    QTest::newRow("non-ASCII bytes pass unchanged")
        << QByteArray("/Users/J\xC3\xBCrgen/CNC")
        << QByteArray("/Users/J\xC3\xBCrgen/CNC/Fr\xC3\xA4se/teil.nc") << O::Inside
        << QByteArray("^CSLG\\Fr\xC3\xA4se\\teil.nc^CE");

    // The place may hold 255 bytes.
    const QByteArray mapped("/m");
    // 1 + 250 + 5 = 256 bytes. The next row uses mid(1), which leaves 255 bytes after "/m".
    const QByteArray longest = "/" + QByteArray(250, 'd') + "/a.nc"; // 256 bytes after the folder
    QTest::newRow("255-byte place") << mapped << mapped + longest.mid(1) << O::Inside
                                    << "^CSLG" + longest.mid(1).replace('/', '\\') + "^CE";
    // The leading separator brings this row's place to 256 bytes, one more than allowed.
    QTest::newRow("256-byte place is refused") << mapped << mapped + longest << O::TooLong << QByteArray();
}

void QrPlaceTest::place() {
    QFETCH(QByteArray, mapped);
    QFETCH(QByteArray, file);
    QFETCH(QrPlace::Outcome, outcome);
    QFETCH(QByteArray, qrText);

    const QString name = QStringLiteral("part.nc");
    const QrPlace place = FindQrPlace(file, mapped, name);
    QCOMPARE(place.Result, outcome);
    QCOMPARE(place.QrText, qrText);
    switch (outcome) {
    case QrPlace::Outcome::Inside:
        // Five bytes of "^CSLG" and three of "^CE" are stripped, so "^CSLG\part.nc^CE" (16 bytes)
        // gives "\part.nc".
        QCOMPARE(place.RelativePlace, qrText.mid(5, qrText.size() - 8));
        QVERIFY(place.RelativePlace.size() <= 255);
        QVERIFY(!place.RelativePlace.contains('/'));
        QVERIFY(place.Message.isEmpty());
        break;
    case QrPlace::Outcome::NotInside:
        QCOMPARE(place.Message, QStringLiteral("\"part.nc\"\nis not inside the mapped folder"));
        break;
    case QrPlace::Outcome::TooLong:
        QCOMPARE(place.Message, QStringLiteral("\"part.nc\"\nhas too long a path for a QR code"));
        break;
    }
}

void QrPlaceTest::pictureFilePath_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("picture");

    // The base name is passed in rather than derived, so these rows test only how the folder and
    // the suffix are joined.
    QTest::newRow("beside the file") << QByteArray("/Users/shop/CNC/jobs/part.nc") << "part"
                                     << "/Users/shop/CNC/jobs/part - KORVA QR.bmp";
    QTest::newRow("two dots in the name") << QByteArray("/cnc/part.v2.nc") << "part.v2"
                                          << "/cnc/part.v2 - KORVA QR.bmp";
    // A backslash is not a separator here, so it stays inside the picture's name.
    QTest::newRow("backslash is part of the name") << QByteArray("/cnc/a\\b.nc") << "a\\b"
                                                   << "/cnc/a\\b - KORVA QR.bmp";
    // The UTF-8 bytes of the file's path are decoded into the QString path.
    QTest::newRow("non-ASCII folder") << QByteArray("/Users/J\xC3\xBCrgen/teil.nc") << "teil"
                                      << "/Users/Jürgen/teil - KORVA QR.bmp";
}

void QrPlaceTest::pictureFilePath() {
    QFETCH(QByteArray, file);
    QFETCH(QString, baseName);
    QFETCH(QString, picture);
    QCOMPARE(QrPictureFilePath(file, baseName), picture);
}

void QrPlaceTest::savedMessage() {
    QCOMPARE(QrSavedMessage(QStringLiteral("part")),
             QStringLiteral("QR Code saved to\n\"part - KORVA QR.bmp\""));
}

void QrPlaceTest::scale_data() {
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("scale");

    QTest::newRow("version 1") << 21 << 12;
    QTest::newRow("25 modules") << 25 << 10;
    QTest::newRow("37 modules") << 37 << 7;
    // 65 × 4 = 260, exactly the limit.
    QTest::newRow("exactly 260 wide") << 65 << 4;
    // 131 × 2 = 262 is over the limit, so the scale falls to 1.
    QTest::newRow("just over 130") << 131 << 1;
    QTest::newRow("version 40") << 177 << 1;
}

void QrPlaceTest::scale() {
    QFETCH(int, modules);
    QFETCH(int, scale);
    QCOMPARE(QrScale(modules), scale);
    // These two checks pin the scale to the largest whole number for which modules × scale still
    // fits within MaxQrSymbolWidth.
    QVERIFY(modules * scale <= MaxQrSymbolWidth);
    QVERIFY(modules * (scale + 1) > MaxQrSymbolWidth);
}

void QrPlaceTest::symbolGrowsWithTheText() {
    const QrSymbol small = EncodeQrSymbol("^CSLG\\a.nc^CE");
    const QrSymbol large = EncodeQrSymbol("^CSLG\\" + QByteArray(250, 'x') + "^CE");
    QVERIFY(!small.IsNull());
    QVERIFY(!large.IsNull());
    // A symbol of version v has 17 + 4v modules per side: 21 for version 1 and 177 for version 40.
    QCOMPARE((small.Modules - 17) % 4, 0); // 17 + 4 x version modules
    QCOMPARE((large.Modules - 17) % 4, 0);
    QVERIFY(large.Modules > small.Modules);
    QCOMPARE(small.Dark.size(), std::size_t(small.Modules * small.Modules));
    // The finder pattern's corner module is dark in every symbol; the one beside it, in the
    // separator, is light.
    QVERIFY(small.IsDark(0, 0));
    QVERIFY(!small.IsDark(7, 0));

    // A payload with a zero byte in it gives a null symbol.
    QVERIFY(EncodeQrSymbol(QByteArray("a\0b", 3)).IsNull());
    QVERIFY(EncodeQrSymbol(QByteArray(3000, 'x')).IsNull()); // more than any version holds at level H
}

// No GUI application object is created, since nothing here draws.
QTEST_GUILESS_MAIN(QrPlaceTest)
#include "tst_qr_place.moc"
