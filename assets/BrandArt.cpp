/*
 * Draws the brand marks from SVG resources through DrawSvg: the emblem, the KORVA logotype with an
 * optional Rivo after it, the composite MADE WITH mark, and the program icon. Each mark has a
 * dark-ground form that draws the SVG as it is. It also has a light-ground form that swaps listed
 * source colours for the paper colours defined here. Widths follow from the height and fixed
 * aspect ratios, so WordmarkWidth and DrawWordmark agree on where each word sits.
 */
#include "assets/BrandArt.h"

#include "assets/Palette.h"
#include "assets/SvgArt.h"
#include "assets/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

namespace korva::assets {
namespace {

// Proportions of the logotype sources: KORVA is 466 x 100, Rivo 227 x 100, 40 apart.
constexpr double kKorvaAspect = 4.66;
// Rivo's aspect and the gap before it are fractions of the height too. At height 100, Rivo starts
// 466 + 40 = 506 from the left and the whole mark is 733 wide.
constexpr double kRivoAspect = 2.27;
constexpr double kRivoGap = 0.40;

// Paper colours used on the Light ground in place of the SVGs' own colours.
const QColor kPaperInk{0x1B, 0x2A, 0x32};
const QColor kPaperAccent{0x0F, 0x86, 0xA6};
const QColor kPaperCaption{0x18, 0x4E, 0x5C};

} // namespace

// Light passes a replacement map for two of the emblem's colours; Dark draws the SVG unchanged.
void DrawEmblem(QPainter& painter, const QRectF& square, Ground ground) {
    if (ground == Ground::Light) {
        DrawSvg(painter, QStringLiteral("emblem"), square,
                {{"#F2F6F8", kPaperInk}, {"#65E2FC", kPaperAccent}});
    } else {
        DrawSvg(painter, QStringLiteral("emblem"), square);
    }
}

// Example: height 18 without Rivo gives 18 × 4.66 = 83.88; with Rivo it gives 18 × 7.33 = 131.94.
double WordmarkWidth(double height, bool withRivo) {
    return height * (kKorvaAspect + (withRivo ? kRivoGap + kRivoAspect : 0.0));
}

void DrawWordmark(QPainter& painter, const QPointF& topLeft, double height, Ground ground, bool withRivo) {
    const QRectF korva(topLeft, QSizeF(height * kKorvaAspect, height));
    if (ground == Ground::Light) {
        DrawSvg(painter, QStringLiteral("korva_wordmark"), korva, {{"#F2F6F8", kPaperInk}});
    } else {
        DrawSvg(painter, QStringLiteral("korva_wordmark"), korva);
    }
    if (withRivo) {
        // Rivo shares KORVA's top and height and starts gap × height past its right edge, matching
        // WordmarkWidth.
        const QRectF rivo(QPointF(korva.right() + height * kRivoGap, topLeft.y()),
                          QSizeF(height * kRivoAspect, height));
        if (ground == Ground::Light) {
            DrawSvg(painter, QStringLiteral("rivo_wordmark"), rivo, {{"#65E2FC", kPaperAccent}});
        } else {
            DrawSvg(painter, QStringLiteral("rivo_wordmark"), rivo);
        }
    }
}

void DrawMadeWithLogo(QPainter& painter, const QSize& size) {
    // Laid out for 160 x 33 and scaled to other sizes: emblem on the left, "MADE WITH" spaced
    // out over the width of the logotype below it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // white paper behind the mark, so that it looks the same however it is copied onto the picture
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // Scaling after the fill puts every coordinate below in the 160 x 33 layout; a 320 x 66
    // picture gets factors of 2 and 2.
    painter.scale(size.width() / 160.0, size.height() / 33.0);

    const double markHeight = 18.0;
    const double markWidth = WordmarkWidth(markHeight, false);
    const double emblemSide = 31.0;
    const double gap = 7.0;
    // Centres emblem, gap and logotype as one group: 160 − (31 + 7 + 83.88) = 38.12, halved to a
    // left edge of 19.06.
    const double left = (160.0 - (emblemSide + gap + markWidth)) / 2.0;

    DrawEmblem(painter, QRectF(left, 1, emblemSide, emblemSide), Ground::Light);
    const double column = left + emblemSide + gap;
    // The logotype's top is at 32 − 18 = 14, so its bottom sits one unit above the layout's
    // bottom.
    DrawWordmark(painter, QPointF(column, 32.0 - markHeight), markHeight, Ground::Light, false);

    QFont font = ArtFont(10, QFont::Bold);
    const QString caption = QStringLiteral("MADE WITH");
    const double natural = QFontMetricsF(font).horizontalAdvance(caption);
    // The shortfall against the logotype's width is shared among the 8 gaps of the 9-character
    // caption. When the natural text is already as wide or wider, the font keeps its own spacing.
    const double extra = (markWidth - natural) / static_cast<double>(caption.size() - 1);
    if (extra > 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
    }
    painter.setFont(font);
    painter.setPen(kPaperCaption);
    const double capHeight = QFontMetricsF(font).capHeight();
    // The baseline is one cap height below y = 2, so the capitals' tops sit at 2.
    painter.drawText(QPointF(column, 2.0 + capHeight), caption);
    painter.restore();
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is rendered from the SVG at its own resolution rather than scaled from one pixmap.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool drawn = DrawSvg(painter, QStringLiteral("app_icon"), QRectF(0, 0, size, size));
        painter.end();
        // If DrawSvg reports failure at any size, the whole icon is given up and an empty QIcon
        // returned, never one with some sizes missing.
        if (!drawn) {
            return QIcon();
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace korva::assets
