// Renders the program's icon from its SVG source for the desktops, at build time:
//
//   korva_icon_render <icon.svg> <out-folder> <icon-name>
//
// writes <out-folder>/hicolor/<N>x<N>/apps/<icon-name>.png for every size of the hicolor theme the
// program ships, <out-folder>/hicolor/scalable/apps/<icon-name>.svg (the source itself), and
// <out-folder>/<icon-name>.icns, the macOS bundle icon: PNG images at 16 to 1024 pixels in an Apple
// icon file. Exit status 0 on success; a message on the error stream otherwise.

#include <QByteArray>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <array>
#include <cstdint>

namespace {

constexpr std::array<int, 8> HicolorSizes{16, 24, 32, 48, 64, 128, 256, 512};

// Apple icon types that hold a PNG image, with the pixel size each one takes.
struct IcnsEntry {
    const char type[5];
    int pixels;
};
constexpr std::array<IcnsEntry, 10> IcnsEntries{{
    {"icp4", 16}, {"icp5", 32}, {"ic11", 32}, {"ic12", 64}, {"ic07", 128},
    {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024},
}};

QImage Render(QSvgRenderer& renderer, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    return image;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void AppendBigEndian32(QByteArray& out, std::uint32_t value) {
    out.append(static_cast<char>((value >> 24) & 0xFF));
    out.append(static_cast<char>((value >> 16) & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

int Fail(const QString& text) {
    QTextStream(stderr) << "korva_icon_render: " << text << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return Fail(QStringLiteral("usage: korva_icon_render <icon.svg> <out-folder> <icon-name>"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    QFile svgFile(source);
    if (!svgFile.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read ") + source);
    const QByteArray svg = svgFile.readAll();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return Fail(source + QStringLiteral(" is not a usable SVG picture"));

    for (const int size : HicolorSizes) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps/").arg(out).arg(size);
        if (!WriteFile(folder + name + QStringLiteral(".png"), Png(Render(renderer, size))))
            return Fail(QStringLiteral("cannot write the %1 pixel icon").arg(size));
    }
    if (!WriteFile(out + QStringLiteral("/hicolor/scalable/apps/") + name + QStringLiteral(".svg"), svg))
        return Fail(QStringLiteral("cannot write the scalable icon"));

    // Apple icon file: "icns", the whole length, then per image its type, its length (with this
    // eight-byte header) and the PNG bytes; all lengths big-endian.
    QByteArray entries;
    for (const IcnsEntry& entry : IcnsEntries) {
        const QByteArray png = Png(Render(renderer, entry.pixels));
        entries.append(entry.type, 4);
        AppendBigEndian32(entries, static_cast<std::uint32_t>(png.size() + 8));
        entries.append(png);
    }
    QByteArray icns("icns");
    AppendBigEndian32(icns, static_cast<std::uint32_t>(entries.size() + 8));
    icns.append(entries);
    if (!WriteFile(out + u'/' + name + QStringLiteral(".icns"), icns))
        return Fail(QStringLiteral("cannot write the icon file"));
    return 0;
}
