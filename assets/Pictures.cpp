/*
 * Builds every picture of the program in code, on demand, from fixed tables of recipes. Each
 * recipe has a name, a picture count, a pixel size and a draw function that paints one picture
 * given its index. Single pictures are looked up by name through Picture, and image lists through
 * ImageList, which holds the position of its recipe in the list table. Both paths render through
 * Cached, which draws into a transparent image once and keeps the result under one mutex, so
 * repeated requests return the stored pixmap. Progress ring frames go to a small bounded cache
 * instead of the permanent store.
 */
#include "assets/Pictures.h"

#include "assets/BrandArt.h"
#include "assets/ButtonArt.h"
#include "assets/ControlArt.h"
#include "assets/RingArt.h"
#include "assets/SvgArt.h"
#include "assets/WindowArt.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <functional>
#include <vector>

namespace korva::assets {
namespace {

using Draw = std::function<void(QPainter&, const QSize&, int index)>;

// One table entry: draw paints picture number index (0 to count - 1) onto a painter whose device
// is exactly size pixels.
struct Recipe {
    QString name;
    int count;
    QSize size;
    Draw draw;
};

// Wraps an SVG source as a draw function that stretches it over the whole picture rectangle; the
// index is ignored, so it suits recipes with a count of 1.
Draw Svg(const QString& source) {
    return [source](QPainter& p, const QSize& size, int) {
        p.setRenderHint(QPainter::Antialiasing);
        DrawSvg(p, source, QRectF(0, 0, size.width(), size.height()));
    };
}

// Normal, hover and pressed pictures of a caption button, in that order.
Draw Button(const ButtonFace& face) {
    // The face is captured by value and the index is cast straight to ButtonState, so 0, 1 and 2
    // give Normal, Hover and Pressed; a list with count 2, such as the disconnect button, only
    // asks for Normal and Hover.
    return [face](QPainter& p, const QSize& size, int index) {
        DrawButton(p, size, face, static_cast<ButtonState>(index));
    };
}

// Single pictures, each drawn at index 0; the table is a function-local static built on first use,
// so positions found in it stay valid for the whole run.
const std::vector<Recipe>& Pictures() {
    static const std::vector<Recipe> pictures = {
        {"imgStartup", 1, {878, 190}, [](QPainter& p, const QSize& s, int) { DrawSplash(p, s); }},
        {"ImgMain_Window", 1, {537, 871}, [](QPainter& p, const QSize& s, int) { DrawConnectWindow(p, s); }},
        {"ImgMain_Window_Normal",
         1,
         {537, 871},
         [](QPainter& p, const QSize& s, int) { DrawMainWindow(p, s, false); }},
        {"ImgMain_Window_With_Tools",
         1,
         {1073, 871},
         [](QPainter& p, const QSize& s, int) { DrawMainWindow(p, s, true); }},
        {"Img_Message_Window",
         1,
         {606, 287},
         [](QPainter& p, const QSize& s, int) { DrawMessageWindow(p, s); }},
        {"Img_Titlebar_Icon", 1, {30, 30}, Svg("title_icon")},
        {"Img_Drop_NC_File", 1, {77, 79}, Svg("drop_nc_file")},
        {"Img_IP_Addr_Boxes", 1, {319, 40}, Svg("ip_addr_boxes")},
        {"Img_Editbox_KORVA_Folder_Name", 1, {374, 40}, Svg("editbox_folder")},
        {"Img_Settings_ICON", 1, {28, 29}, Svg("settings_icon")},
        {"Img_QR_Code_ICON", 1, {51, 50}, Svg("qr_icon")},
        {"Img_History_ICON", 1, {28, 29}, Svg("history_icon")},
        {"Img_MAKE_WITH_KORVA_LOGO",
         1,
         {160, 33},
         [](QPainter& p, const QSize& s, int) { DrawMadeWithLogo(p, s); }},
        {"Img_ProgressBar",
         1,
         {285, 285},
         [](QPainter& p, const QSize& s, int) { DrawProgressRing(p, s, 100); }},
        {"Img_Tools_Scrollbar", 1, {8, 100}, [](QPainter& p, const QSize& s, int) { DrawScrollThumb(p, s); }},
        {"Image_Tools_Sliderbar_32_Tools",
         1,
         {16, 200},
         [](QPainter& p, const QSize& s, int) { DrawScrollThumb(p, s); }},
        {"Image_Tools_Sliderbar_100_Tools",
         1,
         {16, 60},
         [](QPainter& p, const QSize& s, int) { DrawScrollThumb(p, s); }},
    };
    return pictures;
}

// Image lists, where count is how many indices the draw function accepts. The progress bar list is
// the only entry with more than 32 pictures (101, one per percent from 0 to 100), and that is what
// sends its frames to the ring cache in Cached.
const std::vector<Recipe>& Lists() {
    using G = ButtonGlyph;
    using K = ButtonKind;
    static const std::vector<Recipe> lists = {
        {"ImageList_Connect_Button", 3, {374, 40}, Button({"Connect", K::Primary, G::Signal})},
        {"ImageList_Disconnect_Button", 2, {374, 40}, Button({"Disconnect", K::Danger, G::Power})},
        {"ImageList_Send_File_Button", 3, {374, 40}, Button({"Send File", K::Primary, G::Upload})},
        {"ImageList_Stop_Sending_Button", 3, {374, 40}, Button({"Stop Sending", K::Danger, G::Stop})},
        {"ImageList_Tools_Button",
         6,
         {374, 40},
         [](QPainter& p, const QSize& s, int index) {
             // 0..2 with the panel closed (chevron points to where it opens), 3..5 with it open
             const bool open = index >= 3;
             // Example: index 4 is open (4 >= 3) and 4 % 3 = 1, so it is the left chevron, after
             // the caption, in the Hover state.
             const ButtonFace face{"Tools", K::Secondary, open ? G::ChevronLeft : G::ChevronRight, true};
             DrawButton(p, s, face, static_cast<ButtonState>(index % 3));
         }},
        {"ImageList_Get_Tools_Button", 3, {453, 55}, Button({"Get Tools Data", K::Primary, G::Download})},
        {"ImageList_Generate_Text_File_Button",
         3,
         {453, 55},
         Button({"Generate Text File", K::Secondary, G::Document})},
        {"ImageList_Reset_Button", 3, {146, 35}, Button({"Reset", K::Secondary, G::Reset})},
        {"ImageList_Export_CSV_Button", 3, {244, 40}, Button({"Export CSV", K::Secondary, G::Document})},
        {"ImageList_OK_Button", 3, {146, 35}, Button({"OK", K::Primary, G::None})},
        {"ImageList_Stop_Button", 3, {146, 35}, Button({"Stop", K::Danger, G::None})},
        {"ImageList_Keep_Sending_Button", 3, {220, 35}, Button({"Keep sending", K::Primary, G::None})},
        {"ImageList_Normal_Button", 2, {187, 20}, Button({"", K::Secondary, G::None})},
        {"ImageList_Tickbox",
         2,
         {28, 28},
         [](QPainter& p, const QSize& s, int i) { DrawTickBox(p, s, i == 1); }},
        {"ImageList_Close_Button",
         4,
         {26, 26},
         [](QPainter& p, const QSize& s, int i) { DrawCloseButton(p, s, i % 2 == 1); }},
        {"ImageList_Minimize_Button",
         5,
         {26, 26},
         [](QPainter& p, const QSize& s, int i) {
             // 3 normal and 4 hover are the ones shown; 0..2 are normal, hover and pressed
             DrawMinimizeButton(p, s, i == 1 || i == 4, i == 2);
         }},
        {"ImageList_ProgressBar",
         101,
         {285, 285},
         [](QPainter& p, const QSize& s, int i) { DrawProgressRing(p, s, i); }},
        {"ImageList_Tools_Sliderbar_32_Tools",
         1,
         {16, 200},
         [](QPainter& p, const QSize& s, int) { DrawScrollThumb(p, s); }},
        {"ImageList_Tools_Sliderbar_100_Tools",
         1,
         {16, 60},
         [](QPainter& p, const QSize& s, int) { DrawScrollThumb(p, s); }},
    };
    return lists;
}

// Linear search for the first recipe with exactly that name; returns its position, or -1 when
// nothing matches, which callers turn into an empty result.
int Find(const std::vector<Recipe>& recipes, const QString& name) {
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        if (recipes[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Draws into a fresh transparent ARGB image of the recipe's size; the painter lives in its own
// block so it has finished with the image before the image becomes a pixmap.
QPixmap Render(const Recipe& recipe, int index) {
    QImage image(recipe.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        recipe.draw(painter, recipe.size, index);
    }
    return QPixmap::fromImage(std::move(image));
}

// Drawn pictures, keyed by name and index. The ring's frames are many and each is shown briefly,
// so they live in a bounded cache; everything else is kept for the whole run.
struct Store {
    // Held across lookup, drawing and insert, so a second request for the same picture waits and
    // then finds the stored copy instead of drawing it again.
    QMutex mutex;
    // Key is the recipe name, '#', and the index, e.g. "ImageList_Connect_Button#1"; entries are
    // never removed.
    QHash<QString, QPixmap> kept;
    // Up to 32 ring frames keyed by index alone; QCache owns the pixmaps inserted and drops the
    // least recently used when full.
    QCache<int, QPixmap> ringFrames{32};
};

Store& TheStore() {
    static Store store;
    return store;
}

QPixmap Cached(const Recipe& recipe, int index) {
    Store& store = TheStore();
    QMutexLocker lock(&store.mutex);
    // Any recipe with more than 32 pictures counts as the ring; because ring keys are only the
    // index, this relies on the ring being the only such list.
    const bool ring = recipe.count > 32;
    if (ring) {
        // The hit is copied out while the lock is held, since the cache may delete its object on a
        // later insert.
        if (const QPixmap* frame = store.ringFrames.object(index)) {
            return *frame;
        }
    } else {
        const QString key = recipe.name + QLatin1Char('#') + QString::number(index);
        const auto found = store.kept.constFind(key);
        if (found != store.kept.constEnd()) {
            return *found;
        }
        const QPixmap pixmap = Render(recipe, index);
        store.kept.insert(key, pixmap);
        return pixmap;
    }
    const QPixmap pixmap = Render(recipe, index);
    // The cache takes ownership of this heap copy, while the caller gets its own pixmap, so a
    // later eviction does not affect what was returned.
    store.ringFrames.insert(index, new QPixmap(pixmap));
    return pixmap;
}

} // namespace

// Unknown names give a null QPixmap; known ones are drawn once at index 0 and then served from the
// permanent store.
QPixmap Picture(const QString& name) {
    const int entry = Find(Pictures(), name);
    return entry < 0 ? QPixmap() : Cached(Pictures()[static_cast<size_t>(entry)], 0);
}

QStringList PictureNames() {
    QStringList names;
    for (const Recipe& recipe : Pictures()) {
        names << recipe.name;
    }
    return names;
}

// Holds -1 for an unknown name, which makes Name empty, Count 0, PictureSize invalid and every
// Picture call empty.
ImageList ImageList::Named(const QString& listName) {
    return ImageList(Find(Lists(), listName));
}

QStringList ImageList::Names() {
    QStringList names;
    for (const Recipe& recipe : Lists()) {
        names << recipe.name;
    }
    return names;
}

QString ImageList::Name() const {
    return entry_ < 0 ? QString() : Lists()[static_cast<size_t>(entry_)].name;
}

int ImageList::Count() const {
    return entry_ < 0 ? 0 : Lists()[static_cast<size_t>(entry_)].count;
}

QSize ImageList::PictureSize() const {
    return entry_ < 0 ? QSize() : Lists()[static_cast<size_t>(entry_)].size;
}

// Rejects indices outside 0 to Count() - 1 before touching the table; this also covers an unknown
// list, whose count is 0.
QPixmap ImageList::Picture(int index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return Cached(Lists()[static_cast<size_t>(entry_)], index);
}

QPixmap ProgressRing(int percent) {
    // Looked up once on first call; percent must be 0 to 100, and anything else yields a null
    // pixmap through the range check in Picture.
    static const ImageList ring = ImageList::Named(QStringLiteral("ImageList_ProgressBar"));
    return ring.Picture(percent);
}

} // namespace korva::assets
