/*
 * Tests the picture assets: single pictures looked up by name, image lists holding one picture per
 * control state, and the progress ring drawn for each percent from 0 to 100. The tables kLists and
 * kPictures drive the row tests and are also the exact name sets the lookups must report. Helpers
 * convert each pixmap to ARGB32 and then count pixels by alpha, by accent colour or by difference
 * between two images. The ring tests sample points on the middle of the band, using the
 * RingGeometry centre, radius and band width.
 */
#include "assets/Pictures.h"
#include "assets/RingArt.h"

#include <QImage>
#include <QSet>
#include <QtTest>
#include <cmath>
#include <numbers>

using namespace korva::assets;

namespace {

// Every check goes through this conversion, so the helpers can read scan lines as QRgb and exact
// QCOMPARE of two images always compares the same format.
QImage Pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A pixel of the ring's accent arc (either end of its shading), as opposed to the dark track.
bool IsAccent(QRgb pixel) {
    // A pixel counts as accent when it is nearly opaque, strong in blue and green and weak in red,
    // so the dark track and the transparent middle never match.
    return qAlpha(pixel) >= 200 && qBlue(pixel) >= 150 && qGreen(pixel) >= 120 && qRed(pixel) <= 140;
}

int AccentPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a scan line as QRgb is valid only for 32-bit formats, which the Pixels
        // conversion guarantees.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            count += IsAccent(line[x]) ? 1 : 0;
        }
    }
    return count;
}

// The ring's pixel at `degrees` clockwise from twelve o'clock, on the middle of its band.
QRgb RingPixelAt(const QImage& ring, double degrees) {
    // At 0 degrees, sin is 0 and cos is 1, so the point is (kCentre, kCentre - kRadius), the top
    // of the ring; at 90 degrees it is (kCentre + kRadius, kCentre), the right side. The
    // coordinates are floored to a whole pixel.
    const double a = degrees * std::numbers::pi / 180.0;
    const double x = RingGeometry::kCentre + RingGeometry::kRadius * std::sin(a);
    const double y = RingGeometry::kCentre - RingGeometry::kRadius * std::cos(a);
    return ring.pixel(int(std::floor(x)), int(std::floor(y)));
}

// Counts the pixels whose largest channel difference exceeds 24, so faint antialiasing noise is
// ignored. For example, red 100 against red 130 gives d = 30 and counts. The loop walks a's size,
// so b must be at least as large.
int DifferingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            count += d > 24 ? 1 : 0;
        }
    }
    return count;
}

// Any nonzero alpha counts, so partly transparent edge pixels are visible too.
int VisiblePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

// One expected image list: its name, the number of pictures in it and the size every picture
// shares.
struct ListSpec {
    const char* name;
    int count;
    QSize size;
};

// The ProgressBar list holds 101 pictures, one for each percent from 0 to 100, and the tests below
// check that they match ProgressRing.
const ListSpec kLists[] = {
    {"ImageList_Connect_Button", 3, {374, 40}},
    {"ImageList_Disconnect_Button", 2, {374, 40}},
    {"ImageList_Send_File_Button", 3, {374, 40}},
    {"ImageList_Stop_Sending_Button", 3, {374, 40}},
    {"ImageList_Tools_Button", 6, {374, 40}},
    {"ImageList_Get_Tools_Button", 3, {453, 55}},
    {"ImageList_Generate_Text_File_Button", 3, {453, 55}},
    {"ImageList_Reset_Button", 3, {146, 35}},
    {"ImageList_Export_CSV_Button", 3, {244, 40}},
    {"ImageList_OK_Button", 3, {146, 35}},
    {"ImageList_Stop_Button", 3, {146, 35}},
    {"ImageList_Keep_Sending_Button", 3, {220, 35}},
    {"ImageList_Normal_Button", 2, {187, 20}},
    {"ImageList_Tickbox", 2, {28, 28}},
    {"ImageList_Close_Button", 4, {26, 26}},
    {"ImageList_Minimize_Button", 5, {26, 26}},
    {"ImageList_ProgressBar", 101, {285, 285}},
    {"ImageList_Tools_Sliderbar_32_Tools", 1, {16, 200}},
    {"ImageList_Tools_Sliderbar_100_Tools", 1, {16, 60}},
};

// One expected single picture, with its exact size and whether every pixel must be visible.
struct PictureSpec {
    const char* name;
    QSize size;
    bool opaque; // covers its whole picture: window backgrounds, and the logo on its white paper
};

// This set must equal PictureNames() exactly; a name added to the assets without a row here fails
// namesAreExactlyTheControlNames.
const PictureSpec kPictures[] = {
    {"imgStartup", {878, 190}, true},
    {"ImgMain_Window", {537, 871}, true},
    {"ImgMain_Window_Normal", {537, 871}, true},
    {"ImgMain_Window_With_Tools", {1073, 871}, true},
    {"Img_Message_Window", {606, 287}, true},
    {"Img_Titlebar_Icon", {30, 30}, false},
    {"Img_Drop_NC_File", {77, 79}, false},
    {"Img_IP_Addr_Boxes", {319, 40}, false},
    {"Img_Editbox_KORVA_Folder_Name", {374, 40}, false},
    {"Img_Settings_ICON", {28, 29}, false},
    {"Img_QR_Code_ICON", {51, 50}, false},
    {"Img_History_ICON", {28, 29}, false},
    {"Img_MAKE_WITH_KORVA_LOGO", {160, 33}, true},
    {"Img_ProgressBar", {285, 285}, false},
    {"Img_Tools_Scrollbar", {8, 100}, false},
    {"Image_Tools_Sliderbar_32_Tools", {16, 200}, false},
    {"Image_Tools_Sliderbar_100_Tools", {16, 60}, false},
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void imageListHasItsCountAndPictureSize_data();
    void imageListHasItsCountAndPictureSize();
    void pictureHasItsSizeAndContent_data();
    void pictureHasItsSizeAndContent();
    void namesAreExactlyTheControlNames();
    void unknownNamesAndIndexesGiveNothing();
    void statePicturesLookDifferent_data();
    void statePicturesLookDifferent();
    void narrowMainWindowIsTheLeftPartOfTheWideOne();
    void logoIsDarkInkOnWhite();
    void ringZeroHasNoAccentAndHundredIsAFullCircle();
    void ringGrowsWithEveryPercent();
    void ringFillsClockwiseFromTheTop_data();
    void ringFillsClockwiseFromTheTop();
    void ringLeavesTheMiddleClearForThePercentage();
    void ringFunctionMatchesTheImageList();
    void picturesAreDrawnOnceAndKept();
};

void TestPictures::imageListHasItsCountAndPictureSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    for (const ListSpec& list : kLists) {
        // Each row is named after its list, so a failure reports which list broke.
        QTest::newRow(list.name) << QString(list.name) << list.count << list.size;
    }
}

// Checks the list's name, count and size, then that every picture inside the range is non-null,
// sized right and not blank, and that the indexes -1 and count just outside the range give null
// pixmaps.
void TestPictures::imageListHasItsCountAndPictureSize() {
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QSize, size);
    const ImageList list = ImageList::Named(name);
    QCOMPARE(list.Name(), name);
    QCOMPARE(list.Count(), count);
    QCOMPARE(list.PictureSize(), size);
    for (int i = 0; i < count; ++i) {
        const QPixmap picture = list.Picture(i);
        QVERIFY2(!picture.isNull(), qPrintable(QString::number(i)));
        QCOMPARE(picture.size(), size);
        // the ring's empty frame still shows its track; everything else has visible art
        QVERIFY2(VisiblePixels(Pixels(picture)) > size.width() * size.height() / 20,
                 qPrintable(QString::number(i)));
    }
    QVERIFY(list.Picture(-1).isNull());
    QVERIFY(list.Picture(count).isNull());
}

void TestPictures::pictureHasItsSizeAndContent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("opaque");
    for (const PictureSpec& picture : kPictures) {
        QTest::newRow(picture.name) << QString(picture.name) << picture.size << picture.opaque;
    }
}

void TestPictures::pictureHasItsSizeAndContent() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, opaque);
    const QPixmap picture = Picture(name);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), size);
    const int visible = VisiblePixels(Pixels(picture));
    if (opaque) {
        // An opaque picture may have no pixel with zero alpha; partial alpha still counts as
        // visible here.
        QCOMPARE(visible, size.width() * size.height());
    } else {
        // a picture whose source failed to load would come out fully transparent
        QVERIFY2(visible > size.width() * size.height() / 20, qPrintable(QString::number(visible)));
    }
}

void TestPictures::namesAreExactlyTheControlNames() {
    QSet<QString> lists;
    for (const ListSpec& list : kLists) {
        lists.insert(list.name);
    }
    QSet<QString> pictures;
    for (const PictureSpec& picture : kPictures) {
        pictures.insert(picture.name);
    }
    const QStringList listNames = ImageList::Names();
    const QStringList pictureNames = PictureNames();
    // The comparison is done as sets, so the order of names and any duplicates in the returned
    // lists do not affect it.
    QCOMPARE(QSet<QString>(listNames.begin(), listNames.end()), lists);
    QCOMPARE(QSet<QString>(pictureNames.begin(), pictureNames.end()), pictures);
}

void TestPictures::unknownNamesAndIndexesGiveNothing() {
    QVERIFY(Picture("imgstartup").isNull()); // names are exact, case included
    QVERIFY(Picture("").isNull());
    QVERIFY(Picture("ImageList_Connect_Button").isNull()); // a list is not a single picture
    const ImageList none = ImageList::Named("ImageList_Connect");
    QCOMPARE(none.Count(), 0);
    // An unknown list behaves like an empty one: a count of 0 and an invalid size. A
    // default-constructed ImageList also gives null pictures.
    QVERIFY(!none.PictureSize().isValid());
    QVERIFY(none.Picture(0).isNull());
    QVERIFY(ImageList().Picture(0).isNull());
    // ProgressRing accepts only 0 to 100; values on either side of that range give a null pixmap.
    QVERIFY(ProgressRing(-1).isNull());
    QVERIFY(ProgressRing(101).isNull());
    QVERIFY(ProgressRing(150).isNull());
}

void TestPictures::statePicturesLookDifferent_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("minimumPixels");
    // Whole-face changes (hover, pressed) touch most of the picture; the chevron only its glyph.
    const struct {
        const char* list;
        int first;
        int second;
        // Each row names a list, two picture indexes and the least number of differing pixels
        // expected between them; the smaller thresholds are for pairs that differ only in a small
        // glyph.
        int minimumPixels;
    } rows[] = {
        {"ImageList_Connect_Button", 0, 1, 4000},
        {"ImageList_Connect_Button", 0, 2, 4000},
        {"ImageList_Connect_Button", 1, 2, 4000},
        {"ImageList_Disconnect_Button", 0, 1, 4000},
        {"ImageList_Send_File_Button", 0, 1, 4000},
        {"ImageList_Send_File_Button", 0, 2, 4000},
        {"ImageList_Send_File_Button", 1, 2, 4000},
        {"ImageList_Tools_Button", 0, 1, 4000},
        {"ImageList_Tools_Button", 0, 2, 4000},
        {"ImageList_Tools_Button", 1, 2, 4000},
        {"ImageList_Tools_Button", 3, 4, 4000},
        {"ImageList_Tools_Button", 3, 5, 4000},
        {"ImageList_Tools_Button", 4, 5, 4000},
        {"ImageList_Tools_Button", 0, 3, 40},
        {"ImageList_Tools_Button", 1, 4, 40},
        {"ImageList_Tools_Button", 2, 5, 40},
        {"ImageList_Get_Tools_Button", 0, 1, 6000},
        {"ImageList_Get_Tools_Button", 0, 2, 6000},
        {"ImageList_Get_Tools_Button", 1, 2, 6000},
        {"ImageList_Generate_Text_File_Button", 0, 1, 6000},
        {"ImageList_Generate_Text_File_Button", 0, 2, 6000},
        {"ImageList_Generate_Text_File_Button", 1, 2, 6000},
        {"ImageList_Reset_Button", 0, 1, 1200},
        {"ImageList_Reset_Button", 0, 2, 1200},
        {"ImageList_Reset_Button", 1, 2, 1200},
        {"ImageList_OK_Button", 0, 1, 1200},
        {"ImageList_OK_Button", 0, 2, 1200},
        {"ImageList_OK_Button", 1, 2, 1200},
        {"ImageList_Normal_Button", 0, 1, 600},
        {"ImageList_Tickbox", 0, 1, 150},
        {"ImageList_Close_Button", 2, 3, 150},
        {"ImageList_Minimize_Button", 3, 4, 150},
    };
    for (const auto& row : rows) {
        // Row names look like "ImageList_Connect_Button 0-1".
        QTest::addRow("%s %d-%d", row.list, row.first, row.second)
            << QString(row.list) << row.first << row.second << row.minimumPixels;
    }
}

void TestPictures::statePicturesLookDifferent() {
    QFETCH(QString, list);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, minimumPixels);
    const ImageList pictures = ImageList::Named(list);
    // Both pictures come from the same list, so they share the size that DifferingPixels assumes.
    const int differing = DifferingPixels(Pixels(pictures.Picture(first)), Pixels(pictures.Picture(second)));
    QVERIFY2(differing >= minimumPixels, qPrintable(QString::number(differing)));
}

void TestPictures::narrowMainWindowIsTheLeftPartOfTheWideOne() {
    // Opening the tools panel lays the wide picture over the narrow one: the left part must not jump.
    const QImage narrow = Pixels(Picture("ImgMain_Window_Normal"));
    const QImage wide = Pixels(Picture("ImgMain_Window_With_Tools"));
    // Only the leftmost 535 columns are compared, which is narrower than the narrow picture's 537,
    // and the two parts must match within the per-channel tolerance of 24.
    const QImage left = wide.copy(0, 0, 535, wide.height());
    QCOMPARE(DifferingPixels(narrow.copy(0, 0, 535, narrow.height()), left), 0);
}

void TestPictures::logoIsDarkInkOnWhite() {
    const QImage logo = Pixels(Picture("Img_MAKE_WITH_KORVA_LOGO"));
    int dark = 0;
    int white = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            // qGray weights the three channels; only pixels clearly dark or clearly white are
            // counted, and midtones count as neither.
            const int grey = qGray(logo.pixel(x, y));
            dark += grey < 110 ? 1 : 0;
            white += grey > 245 ? 1 : 0;
        }
    }
    const int all = logo.width() * logo.height();
    // For the 160×33 logo, more than 528 of its 5280 pixels must be dark and more than 2640 must
    // be white.
    QVERIFY2(dark > all / 10, qPrintable(QString::number(dark)));
    QVERIFY2(white > all / 2, qPrintable(QString::number(white)));
}

void TestPictures::ringZeroHasNoAccentAndHundredIsAFullCircle() {
    QCOMPARE(AccentPixels(Pixels(ProgressRing(0))), 0);
    const QImage full = Pixels(ProgressRing(100));
    // The ring is sampled every tenth of a degree, 3600 points in all, so a gap of a single degree
    // anywhere on a full ring fails.
    for (int tenth = 0; tenth < 3600; ++tenth) {
        const double degrees = tenth / 10.0;
        QVERIFY2(IsAccent(RingPixelAt(full, degrees)), qPrintable(QString::number(degrees)));
    }
}

void TestPictures::ringGrowsWithEveryPercent() {
    // The accent count must rise strictly at every step, so each percent adds at least one accent
    // pixel and no two percents draw the same arc.
    int previous = AccentPixels(Pixels(ProgressRing(0)));
    for (int percent = 1; percent <= 100; ++percent) {
        const int accent = AccentPixels(Pixels(ProgressRing(percent)));
        QVERIFY2(accent > previous,
                 qPrintable(QString("%1%: %2 after %3").arg(percent).arg(accent).arg(previous)));
        previous = accent;
    }
}

void TestPictures::ringFillsClockwiseFromTheTop_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("filled");
    // One percent spans 3.6 degrees, so 1.8 lies mid-arc and 8.0 lies past its end. At 25% the arc
    // ends at 90, so 45 is inside and 135 is outside. At 99% it ends at 356.4, so 355 is inside
    // and 359.3 is outside.
    QTest::newRow("1% just after twelve") << 1 << 1.8 << true;
    QTest::newRow("1% not beyond its share") << 1 << 8.0 << false;
    QTest::newRow("1% not before twelve") << 1 << 358.0 << false;
    QTest::newRow("25% at half past one") << 25 << 45.0 << true;
    QTest::newRow("25% not at half past four") << 25 << 135.0 << false;
    QTest::newRow("50% down the right side") << 50 << 175.0 << true;
    QTest::newRow("50% not up the left side") << 50 << 185.0 << false;
    QTest::newRow("75% at eight") << 75 << 265.0 << true;
    QTest::newRow("75% not at ten") << 75 << 300.0 << false;
    QTest::newRow("99% nearly round") << 99 << 355.0 << true;
    QTest::newRow("99% leaves its last percent") << 99 << 359.3 << false;
}

void TestPictures::ringFillsClockwiseFromTheTop() {
    QFETCH(int, percent);
    QFETCH(double, degrees);
    QFETCH(bool, filled);
    QCOMPARE(IsAccent(RingPixelAt(Pixels(ProgressRing(percent)), degrees)), filled);
}

void TestPictures::ringLeavesTheMiddleClearForThePercentage() {
    // The clear radius is the band's inner edge minus a 1.5-pixel margin for antialiasing. Any
    // pixel whose centre lies inside it must be fully transparent.
    const double clear = RingGeometry::kRadius - RingGeometry::kBand / 2 - 1.5;
    for (int percent : {0, 37, 100}) {
        const QImage ring = Pixels(ProgressRing(percent));
        for (int y = 0; y < ring.height(); ++y) {
            for (int x = 0; x < ring.width(); ++x) {
                const double dx = x + 0.5 - RingGeometry::kCentre;
                const double dy = y + 0.5 - RingGeometry::kCentre;
                // Adding 0.5 measures from the pixel centre, matching the centre used by the clear
                // radius.
                if (std::hypot(dx, dy) < clear && qAlpha(ring.pixel(x, y)) != 0) {
                    QFAIL(qPrintable(QString("%1%: pixel %2,%3 is not clear").arg(percent).arg(x).arg(y)));
                }
            }
        }
    }
}

void TestPictures::ringFunctionMatchesTheImageList() {
    const ImageList list = ImageList::Named("ImageList_ProgressBar");
    for (int percent : {0, 1, 42, 99, 100}) {
        // The images are compared exactly, with no tolerance, so the function and the list entry
        // must be pixel-identical.
        QCOMPARE(Pixels(ProgressRing(percent)), Pixels(list.Picture(percent)));
    }
    // The single Img_ProgressBar picture is the full ring at 100%.
    QCOMPARE(Pixels(Picture("Img_ProgressBar")), Pixels(ProgressRing(100)));
}

void TestPictures::picturesAreDrawnOnceAndKept() {
    // Equal cache keys mean both calls return the same pixmap data, so a picture is drawn once and
    // then reused. Different states of one list still have keys of their own.
    QCOMPARE(Picture("imgStartup").cacheKey(), Picture("imgStartup").cacheKey());
    const ImageList connect = ImageList::Named("ImageList_Connect_Button");
    QCOMPARE(connect.Picture(1).cacheKey(),
             ImageList::Named("ImageList_Connect_Button").Picture(1).cacheKey());
    QVERIFY(connect.Picture(0).cacheKey() != connect.Picture(1).cacheKey());
    QCOMPARE(ProgressRing(57).cacheKey(), ProgressRing(57).cacheKey());
}

// QTEST_MAIN supplies main together with a GUI application object, which QPixmap requires before
// any picture can be made.
QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
