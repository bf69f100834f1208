/*
 * Paints the program's buttons. Each is a rounded body with a vertical gradient and an outline, a
 * sheen or shadow just inside the top, and a caption with an optional stroked glyph, centred as
 * one group. ColoursFor picks five colours from the button's kind and state. DrawButton derives
 * every size from the button's height and takes the caption's pixel size from FittingPixelSize,
 * given the wanted size and the room left between the rounded corners. DrawGlyph draws the symbol
 * in a square, with points given as fractions of its side. Pressed buttons get a dark sheen that
 * reads as a shadow, and their content moves down a little.
 */
#include "assets/ButtonArt.h"

#include "assets/Palette.h"
#include "assets/Typeface.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace korva::assets {
namespace {

// One button's palette: the gradient's two ends, the outline, the colour shared by caption and
// glyph, and the sheen.
struct Colours {
    QColor top;
    QColor bottom;
    QColor edge;
    QColor caption;
    QColor sheen; // thin highlight along the top inside edge
};

// Every kind and state returns from inside the switches; the breaks and the empty Colours at the
// end are reached only by a value outside the enums.
Colours ColoursFor(ButtonKind kind, ButtonState state) {
    using namespace palette;
    switch (kind) {
    case ButtonKind::Primary:
        switch (state) {
        case ButtonState::Normal:
            return {QColor(0x70, 0xE6, 0xFF), QColor(0x3C, 0xBB, 0xD9), QColor(0x93, 0xEE, 0xFF), kInk,
                    QColor(255, 255, 255, 90)};
        case ButtonState::Hover:
            return {QColor(0xB8, 0xF6, 0xFF), QColor(0x6C, 0xDE, 0xF7), QColor(0xE4, 0xFC, 0xFF), kInk,
                    QColor(255, 255, 255, 150)};
        // Pressed rows give a semi-transparent black sheen, so the top inside edge reads as a
        // shadow rather than a highlight.
        case ButtonState::Pressed:
            return {QColor(0x22, 0x8A, 0xA4), QColor(0x34, 0xA9, 0xC5), QColor(0x1E, 0x80, 0x99),
                    QColor(0x06, 0x16, 0x1B), QColor(0, 0, 0, 70)};
        }
        break;
    case ButtonKind::Secondary:
        switch (state) {
        case ButtonState::Normal:
            return {QColor(0x28, 0x46, 0x54), QColor(0x1F, 0x37, 0x42), QColor(0x42, 0x6E, 0x7E), kText,
                    QColor(255, 255, 255, 22)};
        case ButtonState::Hover:
            return {QColor(0x33, 0x62, 0x74), QColor(0x27, 0x4E, 0x5D), kAccent, kWhite,
                    QColor(255, 255, 255, 40)};
        case ButtonState::Pressed:
            return {QColor(0x12, 0x22, 0x2A), QColor(0x19, 0x2E, 0x38), kAccentDeep, kAccent,
                    QColor(0, 0, 0, 80)};
        }
        break;
    case ButtonKind::Danger:
        switch (state) {
        case ButtonState::Normal:
            return {QColor(0x2C, 0x38, 0x41), QColor(0x23, 0x2E, 0x36), QColor(0xB8, 0x3C, 0x42), kText,
                    QColor(255, 255, 255, 22)};
        case ButtonState::Hover:
            return {QColor(0x62, 0x2C, 0x32), QColor(0x4C, 0x22, 0x28), kRed, kWhite,
                    QColor(255, 255, 255, 40)};
        case ButtonState::Pressed:
            return {QColor(0x2A, 0x14, 0x18), QColor(0x38, 0x1B, 0x20), QColor(0xC0, 0x30, 0x36),
                    QColor(0xFF, 0x9A, 0x9D), QColor(0, 0, 0, 80)};
        }
        break;
    }
    return {};
}

// Symbols drawn with strokes inside a square of side `s` whose top left is `o`.
void DrawGlyph(QPainter& painter, ButtonGlyph glyph, QPointF o, double s, const QColor& colour) {
    // The stroke is 13% of the side but never under 1.6: a side of 10 gives 1.6, a side of 20
    // gives 2.6.
    QPen pen(colour, std::max(1.6, s * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // at maps fractions of the square to points, so at(0.5, 0.5) is its centre and at(0, 0) is o.
    const auto at = [&](double x, double y) { return QPointF(o.x() + x * s, o.y() + y * s); };
    switch (glyph) {
    case ButtonGlyph::None:
        break;
    case ButtonGlyph::Signal: {
        // a source dot with two waves going up and to the right
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(at(0.2, 0.8), s * 0.1, s * 0.1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QPointF centre = at(0.2, 0.8);
        // Two arcs centred on the dot. Qt angles are in sixteenths of a degree counted
        // counter-clockwise from the right, so 0 to 90 × 16 is the quarter going up and right.
        for (double r : {0.38, 0.68}) {
            painter.drawArc(QRectF(centre.x() - r * s, centre.y() - r * s, 2 * r * s, 2 * r * s), 0 * 16,
                            90 * 16);
        }
        break;
    }
    case ButtonGlyph::Power: {
        // open circle with its gap at the top, and the bar through the gap
        painter.drawArc(QRectF(at(0.1, 0.16), QSizeF(0.8 * s, 0.8 * s)), 58 * 16, -296 * 16);
        painter.drawLine(at(0.5, 0.04), at(0.5, 0.5));
        break;
    }
    case ButtonGlyph::Upload:
    case ButtonGlyph::Download: {
        QPainterPath tray;
        tray.moveTo(at(0.08, 0.62));
        tray.lineTo(at(0.08, 0.92));
        tray.lineTo(at(0.92, 0.92));
        tray.lineTo(at(0.92, 0.62));
        painter.drawPath(tray);
        painter.drawLine(at(0.5, 0.06), at(0.5, 0.7));
        QPainterPath head;
        // Upload and Download share the tray and shaft; only the arrow head moves, to the shaft's
        // top (0.06) or its bottom (0.7).
        if (glyph == ButtonGlyph::Upload) {
            head.moveTo(at(0.26, 0.3));
            head.lineTo(at(0.5, 0.06));
            head.lineTo(at(0.74, 0.3));
        } else {
            head.moveTo(at(0.26, 0.46));
            head.lineTo(at(0.5, 0.7));
            head.lineTo(at(0.74, 0.46));
        }
        painter.drawPath(head);
        break;
    }
    case ButtonGlyph::Document: {
        QPainterPath page;
        page.moveTo(at(0.18, 0.04));
        page.lineTo(at(0.58, 0.04));
        page.lineTo(at(0.82, 0.28));
        page.lineTo(at(0.82, 0.96));
        page.lineTo(at(0.18, 0.96));
        page.closeSubpath();
        // A second subpath draws the folded corner inside the page's cut.
        page.moveTo(at(0.58, 0.04));
        page.lineTo(at(0.58, 0.28));
        page.lineTo(at(0.82, 0.28));
        painter.drawPath(page);
        painter.drawLine(at(0.33, 0.52), at(0.67, 0.52));
        painter.drawLine(at(0.33, 0.74), at(0.67, 0.74));
        break;
    }
    case ButtonGlyph::Stop: {
        // a filled square with rounded corners
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(at(0.2, 0.2), QSizeF(0.6 * s, 0.6 * s)), 0.08 * s, 0.08 * s);
        break;
    }
    case ButtonGlyph::Reset: {
        const QRectF circle(at(0.1, 0.12), QSizeF(0.8 * s, 0.8 * s));
        // Sweeps 280° counter-clockwise from 100° to 20°, leaving an 80° gap on the upper right.
        painter.drawArc(circle, 100 * 16, 280 * 16);
        // arrow head where the arc ends just left of the top, pointing on clockwise
        QPainterPath head;
        head.moveTo(at(0.30, 0.0));
        head.lineTo(at(0.50, 0.12));
        head.lineTo(at(0.32, 0.28));
        painter.drawPath(head);
        break;
    }
    case ButtonGlyph::ChevronRight:
    case ButtonGlyph::ChevronLeft: {
        QPainterPath chevron;
        const bool right = glyph == ButtonGlyph::ChevronRight;
        chevron.moveTo(at(right ? 0.34 : 0.66, 0.14));
        chevron.lineTo(at(right ? 0.7 : 0.3, 0.5));
        chevron.lineTo(at(right ? 0.34 : 0.66, 0.86));
        // Chevrons use a pen 1.25 times the glyph stroke: 2.6 becomes 3.25.
        QPen heavy = pen;
        heavy.setWidthF(pen.widthF() * 1.25);
        painter.setPen(heavy);
        painter.drawPath(chevron);
        break;
    }
    }
}

} // namespace

// Sizes follow the height. For h = 36 the edge is 1.8, the corner radius is min(10.08, 13) =
// 10.08, and the wanted caption size is 18 pixels.
void DrawButton(QPainter& painter, const QSize& size, const ButtonFace& face, ButtonState state) {
    const Colours c = ColoursFor(face.kind, state);
    const double w = size.width();
    const double h = size.height();
    const double edgeWidth = std::clamp(h * 0.05, 1.0, 2.5);
    // The inset is half the edge plus half a pixel, keeping the outline's stroke, which is centred
    // on the path, inside the picture: an edge of 1.8 insets by 1.4.
    const QRectF body =
        QRectF(0, 0, w, h)
            .adjusted(edgeWidth / 2 + 0.5, edgeWidth / 2 + 0.5, -edgeWidth / 2 - 0.5, -edgeWidth / 2 - 0.5);
    const double radius = std::min(h * 0.28, 13.0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, c.top);
    fill.setColorAt(1, c.bottom);
    painter.setPen(QPen(c.edge, edgeWidth));
    painter.setBrush(fill);
    painter.drawRoundedRect(body, radius, radius);

    // sheen: a soft line inside the top edge (a shadow when pressed)
    const QRectF inner = body.adjusted(edgeWidth, edgeWidth, -edgeWidth, -edgeWidth);
    QLinearGradient sheen(0, inner.top(), 0, inner.top() + h * 0.4);
    sheen.setColorAt(0, c.sheen);
    QColor clear = c.sheen;
    clear.setAlpha(0);
    sheen.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheen);
    painter.drawRoundedRect(inner, radius - edgeWidth, radius - edgeWidth);

    // caption and glyph as one group, centred; pressed content sinks a little
    const double sink = state == ButtonState::Pressed ? std::max(1.0, h * 0.035) : 0.0;
    // The wanted caption size is half the height up to 40 and 44% above it: h = 50 gives 22.
    const int wanted = static_cast<int>(std::nearbyint(h <= 40 ? h * 0.5 : h * 0.44));
    const bool hasGlyph = face.glyph != ButtonGlyph::None;
    const double glyphSide = wanted * 0.92;
    const double gap = hasGlyph ? wanted * 0.5 : 0.0;
    // Example: w = 120, h = 36 with a glyph gives a glyph side of 16.56, a gap of 9 and room of
    // 120 − 20.16 − 25.56 = 74.28.
    const double room = w - 2 * radius - (hasGlyph ? glyphSide + gap : 0.0);
    const int pixels = FittingPixelSize(face.caption, wanted, QFont::DemiBold, room);
    const QFont font = ArtFont(pixels, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(face.caption);
    const double groupWidth = textWidth + (hasGlyph ? gap + glyphSide : 0.0);
    // The group is centred using the caption's measured width at the pixel size actually chosen.
    const double left = (w - groupWidth) / 2;
    const double centreY = h / 2 + sink;

    // With glyphAfterCaption the text comes first; otherwise the glyph leads and the text starts
    // past it and the gap.
    const double textLeft = face.glyphAfterCaption || !hasGlyph ? left : left + glyphSide + gap;
    // The baseline sits half a cap height below the centre line, so capitals are centred
    // vertically and descenders hang below.
    const double baseline = centreY + (metrics.capHeight()) / 2;
    painter.setFont(font);
    painter.setPen(c.caption);
    painter.drawText(QPointF(textLeft, baseline), face.caption);

    if (hasGlyph) {
        const double glyphLeft = face.glyphAfterCaption ? left + textWidth + gap : left;
        // The glyph's square is centred on the same line as the caption and uses the caption
        // colour, so both follow the state together.
        DrawGlyph(painter, face.glyph, QPointF(glyphLeft, centreY - glyphSide / 2), glyphSide, c.caption);
    }
    painter.restore();
}

} // namespace korva::assets
