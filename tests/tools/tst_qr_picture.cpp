// The QR picture: its layout, and the saved BMP read back with a real QR decoder (zbar).

#include "tools/picture/QrPicture.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <vector>
#include <zbar.h>

using namespace korva;
using namespace korva::test;
using namespace zbar; // zbar.h puts its C interface in this namespace when compiled as C++

namespace {

// The QR codes zbar finds in the picture, as their bytes.
QList<QByteArray> DecodeQr(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // The rows are copied one at a time because a QImage scan line may be padded to a four-byte
    // boundary. zbar needs exactly width bytes per row, with no gaps between rows.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    grey.constScanLine(y), static_cast<std::size_t>(width));

    // Every symbology is switched off first and then only QR is switched back on. This way a
    // barcode-like pattern in the frame or logo cannot add an extra entry to the list.
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    // zbar's binary mode hands back the QR payload's raw bytes. Otherwise zbar would try to
    // convert them as text, and the comparison with place.QrText would fail for the non-ASCII
    // rows.
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1); // the bytes, unconverted
    zbar_image_t* image = zbar_image_create();
    // Y800 is a plain 8-bit grey plane, one byte per pixel, which is the layout of `pixels`.
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // With no cleanup handler, zbar does not free the buffer. `pixels` owns it and lives until the
    // function returns, which is after the image is destroyed.
    zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);

    QList<QByteArray> texts;
    // zbar_scan_image returns the number of symbols found: zero when there are none and negative
    // on error. Both of those cases give an empty list.
    if (zbar_scan_image(scanner, image) > 0) {
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol != nullptr;
             symbol = zbar_symbol_next(symbol)) {
            // The length comes from zbar rather than from a terminating zero, so a payload with
            // zero bytes in it is kept whole.
            texts.append(QByteArray(zbar_symbol_get_data(symbol),
                                    static_cast<qsizetype>(zbar_symbol_get_data_length(symbol))));
        }
    }
    // Each symbol's data has already been copied into `texts`, so freeing the image, which owns
    // the symbols, leaves the result intact.
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

// A stand-in logo whose every pixel can be found again: a blue field with red corners.
QImage TestLogo(int width = 160, int height = 33) {
    // The fixed blue field and the red corner pixels let frameLogoAndSymbolAtTheirPixels compare
    // the drawn region with this image. A shift or a rescale of even one pixel at any edge then
    // breaks the comparison.
    QImage logo(width, height, QImage::Format_RGB32);
    logo.fill(QColor(0x33, 0x66, 0xCC));
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1), QPoint(width - 1, height - 1)})
        logo.setPixelColor(corner, Qt::red);
    return logo;
}

// A symbol of `modules` modules with a pattern that differs between neighbours.
QrSymbol PatternSymbol(int modules) {
    QrSymbol symbol;
    symbol.Modules = modules;
    // The modules are stored row by row at index y * modules + x, and symbolGrowsWithTheText
    // checks that real symbols have the same modules-squared size.
    symbol.Dark.resize(static_cast<std::size_t>(modules * modules));
    // A module is dark when (7x + 3y) mod 5 is 0 or 1. For example, (0,0) gives 0 and is dark,
    // (1,0) gives 2 and is light, and (3,0) gives 21 mod 5 = 1 and is dark.
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            symbol.Dark[static_cast<std::size_t>(y * modules + x)] = ((x * 7 + y * 3) % 5) < 2 ? 1 : 0;
    return symbol;
}

// All three channels must be below 128. Black caption text counts as ink, but the orange frame
// (red 0xF0), the blue logo (blue 0xCC), white and the light grey of smoothed text edges do not.
bool IsInk(QRgb pixel) {
    return qRed(pixel) < 128 && qGreen(pixel) < 128 && qBlue(pixel) < 128;
}

// Returns an empty array when the file cannot be opened, so a missing picture shows up as a failed
// comparison in the test.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// BMP header fields are little-endian. Each byte is cast to quint8 first so that values of 0x80
// and above do not sign-extend into the upper bits. The array must hold at least offset + 4 bytes.
quint32 LittleEndian32(const QByteArray& bytes, int offset) {
    return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8 |
           quint32(quint8(bytes[offset + 2])) << 16 | quint32(quint8(bytes[offset + 3])) << 24;
}

// A mapped folder with a G-code file in it.
struct Workshop {
    // The temporary folder and everything in it are removed when the Workshop is destroyed. The
    // mapped folder inside it is only created by FileAt's mkpath.
    QTemporaryDir dir;
    QByteArray mapped;

    // The mapped folder sits one level below the temporary folder. This lets
    // secondSaveReplacesTheFirst move the mapping up a level and get a place that starts with
    // "\CNC".
    Workshop() { mapped = dir.path().toUtf8() + "/CNC"; }

    // The click's input for the file at `relative` (with "/") inside the mapped folder; its folders
    // are made.
    QrExportInput FileAt(const QByteArray& relative) const {
        const QString path = QString::fromUtf8(mapped + "/" + relative);
        // Only the folders are made, never the file itself. The exports in these tests succeed
        // without the G-code file existing.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QrExportInput input;
        input.FileValid = true;
        input.FilePath = path.toUtf8();
        input.FileName = QFileInfo(path).fileName();
        // completeBaseName drops only the last suffix, so "bracket left.nc" gives "bracket left".
        input.BaseName = QFileInfo(path).completeBaseName();
        input.MappedFolderPath = mapped;
        return input;
    }
};

} // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot of
// the same name.
class QrPictureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savedPictureDecodesToTheQrText_data();
    void savedPictureDecodesToTheQrText();
    void frameLogoAndSymbolAtTheirPixels_data();
    void frameLogoAndSymbolAtTheirPixels();
    void captionWrapsInsideItsBox();
    void secondSaveReplacesTheFirst();
    void failingSaveGivesAnErrorAndNoMessage();
    void writeThatFailsMidwayKeepsTheOldPicture();
    void nothingIsWrittenWithoutAPlace();
};

void QrPictureTest::savedPictureDecodesToTheQrText_data() {
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<bool>("mapped");

    QTest::newRow("directly in the folder") << QByteArray("part.nc") << true;
    QTest::newRow("in sub-folders") << QByteArray("jobs/2025/bracket left.nc") << true;
    QTest::newRow("non-ASCII names") << QByteArray("Fr\xC3\xA4se/Teil \xC3\xBC.nc") << true;
    // This row is the longest place in this table, so it yields the densest symbol the decoder has
    // to read.
    QTest::newRow("255-byte place") << QByteArray(120, 'a') + "/" + QByteArray(128, 'b') + ".nc" << true;
    // With no mapping, FindQrPlace uses the file's whole path as the place, as tst_qr_place shows.
    QTest::newRow("no mapped folder") << QByteArray("part.nc") << false;
}

void QrPictureTest::savedPictureDecodesToTheQrText() {
    QFETCH(QByteArray, relative);
    QFETCH(bool, mapped);

    Workshop shop;
    QVERIFY(shop.dir.isValid());
    QrExportInput input = shop.FileAt(relative);
    if (!mapped)
        input.MappedFolderPath.clear();
    // The place is computed on its own here, so the decoded bytes can be compared with the QR text
    // that FindQrPlace gives for the same input.
    const QrPlace place = FindQrPlace(input.FilePath, input.MappedFolderPath, input.FileName);
    QVERIFY(place.IsInside());

    const QrExportOutcome outcome = ExportQrPicture(input, TestLogo());
    QVERIFY2(outcome.ErrorText.isEmpty(), qPrintable(outcome.ErrorText));
    // The picture is written beside the G-code file and named after its base name.
    const QString expectedPath = QFileInfo(QString::fromUtf8(input.FilePath)).absolutePath() + u'/' +
                                 input.BaseName + QStringLiteral(" - KORVA QR.bmp");
    QCOMPARE(outcome.FilePath, expectedPath);
    QCOMPARE(outcome.Message,
             QStringLiteral("QR Code saved to\n\"") + input.BaseName + QStringLiteral(" - KORVA QR.bmp\""));

    // A BMP of 300 x 450 at 3780 dots per metre, holding the QR text.
    const QByteArray bmp = ReadAll(outcome.FilePath);
    QVERIFY(bmp.startsWith("BM"));
    // Offsets 18 and 22 of the BMP header hold the width and the height, and 38 and 42 hold the
    // pixels per metre. 3780 per metre is about 96 per inch (3780 × 0.0254 ≈ 96). The height must
    // read as a positive 450.
    QCOMPARE(LittleEndian32(bmp, 18), 300u);
    QCOMPARE(LittleEndian32(bmp, 22), 450u);
    QCOMPARE(LittleEndian32(bmp, 38), 3780u);
    QCOMPARE(LittleEndian32(bmp, 42), 3780u);
    const QImage picture = QImage::fromData(bmp, "BMP");
    QCOMPARE(picture.size(), QSize(300, 450));
    // Exactly one symbol must be found, and its bytes must equal the QR text.
    QCOMPARE(DecodeQr(picture), QList<QByteArray>{place.QrText});
}

void QrPictureTest::frameLogoAndSymbolAtTheirPixels_data() {
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("logoWidth");
    QTest::addColumn<QPoint>("logoAt");
    QTest::addColumn<qreal>("logoPixelRatio");

    QTest::newRow("25 modules") << 25 << 10 << 160 << QPoint(70, 25) << 1.0;
    // The logo is centred by rounding down: a width of 160 gives (300 − 160) / 2 = 70, and a width
    // of 161 gives 69.5, which rounds down to 69.
    QTest::newRow("37 modules, odd logo width") << 37 << 7 << 161 << QPoint(69, 25) << 1.0;
    // This row's logo carries a pixel ratio of 2 but must still be drawn at its 160 pixels. A
    // scale of 12 gives a symbol 21 × 12 = 252 pixels wide.
    QTest::newRow("version 1, logo made for a dense screen") << 21 << 12 << 160 << QPoint(70, 25) << 2.0;
}

void QrPictureTest::frameLogoAndSymbolAtTheirPixels() {
    QFETCH(int, modules);
    QFETCH(int, scale);
    QFETCH(int, logoWidth);
    QFETCH(QPoint, logoAt);
    QFETCH(qreal, logoPixelRatio);

    const QrSymbol symbol = PatternSymbol(modules);
    QImage logo = TestLogo(logoWidth);
    logo.setDevicePixelRatio(logoPixelRatio);
    // The caption is empty, so no text ink can fall on the pixels that are checked for white.
    const QImage picture = ComposeQrPicture(symbol, logo, QString());
    QCOMPARE(picture.size(), QSize(300, 450));
    QCOMPARE(picture.dotsPerMeterX(), 3780);
    QCOMPARE(picture.dotsPerMeterY(), 3780);

    const QRgb white = qRgb(255, 255, 255);
    const QRgb orange = qRgb(0xF0, 0x7C, 0x00);
    // QImage::pixel returns a fully opaque value for these pixels, as does qRgb, so the two
    // compare directly.
    const auto at = [&picture](int x, int y) { return picture.pixel(x, y); };

    // The frame: three pixels wide along the edges of the box (10, 10)-(290, 440), rounded corners.
    for (int d = -1; d <= 1; ++d) {
        QCOMPARE(at(150, 10 + d), orange);
        QCOMPARE(at(150, 440 + d), orange);
        QCOMPARE(at(10 + d, 225), orange);
        QCOMPARE(at(290 + d, 225), orange);
    }
    QCOMPARE(at(150, 7), white);
    QCOMPARE(at(150, 13), white);
    QCOMPARE(at(7, 225), white);
    QCOMPARE(at(293, 225), white);
    // The corner points of the box are white because the rounded corners pull the line inward
    // there.
    QCOMPARE(at(10, 10), white); // cut off by the rounded corner
    QCOMPARE(at(290, 440), white);
    QCOMPARE(at(0, 0), white);
    QCOMPARE(at(299, 449), white);

    // The logo at its own size.
    QCOMPARE(qrpicture::LogoPosition(logoWidth), logoAt);
    // The region copied has the logo's pixel size. Equality then requires every pixel, including
    // the red corners, to land exactly.
    QImage drawnLogo = picture.copy(QRect(logoAt, logo.size()));
    drawnLogo.setDevicePixelRatio(logoPixelRatio);
    QCOMPARE(drawnLogo, logo);
    // Each of these four checks looks one pixel outside the logo's rectangle: the column to its
    // left, the row above, the column to its right and the row below. With a height of 33, the
    // logo covers rows 25 to 57.
    QCOMPARE(at(logoAt.x() - 1, 25), white);
    QCOMPARE(at(logoAt.x(), 24), white);
    QCOMPARE(at(logoAt.x() + logoWidth, 57), white);
    QCOMPARE(at(logoAt.x() + logoWidth - 1, 58), white);

    // The symbol: every module a scale x scale square, black or white, centred at top 70.
    const int width = modules * scale;
    QCOMPARE(QrScale(modules), scale);
    // The symbol is centred horizontally. For example, 37 modules at scale 7 are 259 pixels wide,
    // which gives x = (300 − 259) / 2 = 20.
    const QPoint origin((300 - width) / 2, 70);
    QCOMPARE(qrpicture::SymbolPosition(width), origin);
    for (int my = 0; my < modules; ++my) {
        for (int mx = 0; mx < modules; ++mx) {
            const QRgb expected = symbol.IsDark(mx, my) ? qRgb(0, 0, 0) : white;
            const int left = origin.x() + mx * scale;
            const int top = origin.y() + my * scale;
            // Checking the top-left and the bottom-right pixel of every module catches an origin
            // or a scale that is off by one.
            QCOMPARE(at(left, top), expected);
            QCOMPARE(at(left + scale - 1, top + scale - 1), expected);
        }
    }
    // Nothing around the symbol.
    for (int i = -1; i <= width; ++i) {
        // i runs from −1 to width, which covers the whole one-pixel ring just outside the symbol,
        // corners included.
        QCOMPARE(at(origin.x() + i, origin.y() - 1), white);
        QCOMPARE(at(origin.x() + i, origin.y() + width), white);
        QCOMPARE(at(origin.x() - 1, origin.y() + i), white);
        QCOMPARE(at(origin.x() + width, origin.y() + i), white);
    }
}

void QrPictureTest::captionWrapsInsideItsBox() {
    const QRect box = qrpicture::CaptionBox;
    const auto inkRows = [&](const QImage& picture) {
        int first = -1;
        int last = -1;
        // With no symbol modules and no logo, any dark pixel from row 60 downward is caption text.
        for (int y = 60; y < 450; ++y) {
            for (int x = 0; x < 300; ++x) {
                if (!IsInk(picture.pixel(x, y)))
                    continue;
                if (!box.contains(x, y))
                    return QPair<int, int>(-2, -2); // ink outside the box
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        return QPair<int, int>(first, last);
    };

    // A short place: one line at the box's top.
    const auto [shortFirst, shortLast] =
        inkRows(ComposeQrPicture(QrSymbol(), QImage(), QStringLiteral("\\part.nc")));
    // The first line's ink starts within six pixels of the box's top, so the text is placed at the
    // top of the box rather than centred.
    QVERIFY2(shortFirst >= box.top() && shortFirst < box.top() + 6, qPrintable(QString::number(shortFirst)));
    const int lineHeight = shortLast - shortFirst + 1;
    QVERIFY(lineHeight > 5 && lineHeight < 25); // 11 points at 96 dots per inch, about 15 pixels

    // A place without spaces, far wider than the box: broken inside the word, over several lines,
    // and never outside the box.
    const QString longPlace = QStringLiteral("\\") + QString(60, u'x') + QStringLiteral("\\part.nc");
    const auto [longFirst, longLast] = inkRows(ComposeQrPicture(QrSymbol(), QImage(), longPlace));
    QVERIFY(longFirst >= box.top());
    // The ink ends more than one line height below the short caption's last row, so the unbroken
    // word must have wrapped onto further lines.
    QVERIFY2(longLast > shortLast + lineHeight, qPrintable(QString::number(longLast)));

    // Far too much text: cut off at the box's bottom.
    const QString hugePlace = QString(2000, u'W');
    const auto [hugeFirst, hugeLast] = inkRows(ComposeQrPicture(QrSymbol(), QImage(), hugePlace));
    QVERIFY(hugeFirst >= box.top());
    QVERIFY(hugeLast <= box.bottom());
}

void QrPictureTest::secondSaveReplacesTheFirst() {
    Workshop shop;
    QVERIFY(shop.dir.isValid());
    QrExportInput input = shop.FileAt("jobs/part.nc");
    const QrExportOutcome first = ExportQrPicture(input, TestLogo());
    QVERIFY(first.ErrorText.isEmpty());

    // The mapped folder moves up: the same picture file now names the file by a longer place.
    input.MappedFolderPath = shop.dir.path().toUtf8();
    const QrExportOutcome second = ExportQrPicture(input, TestLogo());
    QVERIFY(second.ErrorText.isEmpty());
    // The picture's path depends only on the file's path and base name, not on the mapping.
    QCOMPARE(second.FilePath, first.FilePath);

    QCOMPARE(DecodeQr(QImage(second.FilePath)), QList<QByteArray>{"^CSLG\\CNC\\jobs\\part.nc^CE"});
    const QStringList files =
        QDir(QFileInfo(second.FilePath).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{"part - KORVA QR.bmp"}); // no temporary file left
}

void QrPictureTest::failingSaveGivesAnErrorAndNoMessage() {
    // Also for root, who may write into a read-only folder: the file's "folder" is a regular file.
    Workshop shop;
    QVERIFY(shop.dir.isValid());
    QrExportInput input = shop.FileAt("jobs/part.nc");
    // The empty "jobs" folder made by FileAt is removed and a regular file is created under the
    // same name. Writing inside it then fails whatever the permissions are.
    QVERIFY(QDir().rmdir(QString::fromUtf8(shop.mapped + "/jobs")));
    QFile blocker(QString::fromUtf8(shop.mapped + "/jobs"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QrExportOutcome outcome = ExportQrPicture(input, TestLogo());
    const QString path = QString::fromUtf8(shop.mapped) + QStringLiteral("/jobs/part - KORVA QR.bmp");
    // FilePath names the intended picture even when the save fails.
    QCOMPARE(outcome.FilePath, path);
    QVERIFY(outcome.Message.isEmpty());
    // Only the prefix is compared, because the system's reason after the colon may differ from one
    // system to another.
    QVERIFY2(outcome.ErrorText.startsWith(QStringLiteral("Cannot write the QR picture \"") + path + "\": "),
             qPrintable(outcome.ErrorText));
}

void QrPictureTest::writeThatFailsMidwayKeepsTheOldPicture() {
    Workshop shop;
    QVERIFY(shop.dir.isValid());
    QrExportInput input = shop.FileAt("part.nc");
    const QrExportOutcome first = ExportQrPicture(input, TestLogo());
    QVERIFY(first.ErrorText.isEmpty());
    const QByteArray oldPicture = ReadAll(first.FilePath);

    // Clearing the mapping changes the QR text. An unchanged file afterwards therefore shows that
    // the old picture was kept, not rewritten with the same bytes.
    input.MappedFolderPath.clear();
    QrExportOutcome second;
    // The process may write files of at most 1000 bytes: the picture runs out of room.
    QVERIFY(WithFullDisk(1000, [&] { second = ExportQrPicture(input, TestLogo()); }));

    QVERIFY(second.Message.isEmpty());
    QCOMPARE(second.ErrorText, QStringLiteral("Cannot write the QR picture \"") + first.FilePath +
                                   QStringLiteral("\": File too large"));
    // The failed write neither altered the existing picture nor left a partial or temporary file
    // in the folder.
    QCOMPARE(ReadAll(first.FilePath), oldPicture);
    QCOMPARE(QDir(QString::fromUtf8(shop.mapped)).entryList(QDir::Files | QDir::Hidden),
             QStringList{"part - KORVA QR.bmp"});
}

void QrPictureTest::nothingIsWrittenWithoutAPlace() {
    Workshop shop;
    QVERIFY(shop.dir.isValid());
    const QString folder = QString::fromUtf8(shop.mapped);

    // No chosen file: nothing at all.
    QrExportInput input = shop.FileAt("part.nc");
    input.FileValid = false;
    // When no file is chosen, both texts are empty and nothing is shown to the user.
    QrExportOutcome outcome = ExportQrPicture(input, TestLogo());
    QVERIFY(outcome.Message.isEmpty());
    QVERIFY(outcome.ErrorText.isEmpty());

    // Outside the mapped folder, or too deep in it: a message, no file.
    input = shop.FileAt("part.nc");
    // "…/CNC/other" is not a prefix of "…/CNC/part.nc", so the place is NotInside.
    input.MappedFolderPath = shop.mapped + "/other";
    outcome = ExportQrPicture(input, TestLogo());
    QCOMPARE(outcome.Message, QStringLiteral("\"part.nc\"\nis not inside the mapped folder"));
    QVERIFY(outcome.ErrorText.isEmpty());

    // The part after the mapped folder is 1 + 130 + 1 + 130 + 1 + 7 = 270 bytes, which is more
    // than 255, so the outcome is TooLong.
    input = shop.FileAt(QByteArray(130, 'a') + "/" + QByteArray(130, 'b') + "/part.nc");
    outcome = ExportQrPicture(input, TestLogo());
    QCOMPARE(outcome.Message, QStringLiteral("\"part.nc\"\nhas too long a path for a QR code"));
    QVERIFY(outcome.ErrorText.isEmpty());

    // A recursive search for any BMP confirms that none of the three calls wrote a picture.
    QDirIterator pictures(folder, {QStringLiteral("*.bmp")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!pictures.hasNext());
}

// QTEST_MAIN creates a GUI application object, which drawing the caption's text needs.
QTEST_MAIN(QrPictureTest)
#include "tst_qr_picture.moc"
