/*
 * Paints a status label's text itself, choosing on each paint how to draw it. Drawn tries the font
 * at normal, semi-condensed and condensed stretch with word wrap, preferring the first that fits
 * and keeps clear of the watched control below, then the first that merely fits. Failing all, it
 * shortens each line at the condensed stretch. KeepClear measures the real ink rows by rendering
 * into an alpha image (InkOf) and sets a raise, and paintEvent draws with the same flags and
 * offset. An event filter on the watched control repaints when it shows, hides or moves.
 */
#include "app/controls/StatusLineLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace korva {

namespace {

constexpr int WrappedFlags = Qt::AlignCenter | Qt::TextWordWrap;

bool FitsWrapped(const QFont& font, const QString& text, const QRect& box) {
    // With the wrap flag the measure breaks lines at the box width; a single word wider than the
    // box makes the result wider.
    const QRect needed = QFontMetrics(font).boundingRect(box, WrappedFlags, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

int Flags(const StatusLineLabel::Drawing& drawing) {
    // Unwrapped drawings split only at their own line breaks.
    return drawing.wrapped ? WrappedFlags : int(Qt::AlignCenter);
}

} // namespace

StatusLineLabel::StatusLineLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void StatusLineLabel::KeepClearOf(QWidget* below, int gap) {
    // The old control stops reporting to this label; QPointer clears below_ if the control is
    // deleted.
    if (below_)
        below_->removeEventFilter(this);
    below_ = below;
    gap_ = gap;
    if (below_)
        below_->installEventFilter(this);
    update();
}

StatusLineLabel::Drawing StatusLineLabel::Drawn() const {
    const QRect box = contentsRect();
    // The first cut whose text fits the box and keeps clear of the control below; else the first
    // that fits the box, drawn as high as it can go.
    std::optional<Drawing> fitting;
    QFont narrow = font();
    // Tried from widest to narrowest, so the widest cut that works wins.
    for (const int stretch : {int(QFont::AnyStretch), int(QFont::SemiCondensed), int(QFont::Condensed)}) {
        narrow.setStretch(stretch);
        if (!FitsWrapped(narrow, text(), box))
            continue;
        Drawing drawing{narrow, text(), true, 0};
        if (KeepClear(drawing))
            return drawing;
        // Remembers the first cut that fits the box even though it fails to keep clear.
        if (!fitting)
            fitting = drawing;
    }
    if (fitting)
        return *fitting;

    // Shortened line by line, measured as drawn (with the glyphs' overhang).
    const QFontMetrics metrics(narrow);
    // narrow is condensed here, the last stretch of the loop.
    QStringList lines = text().split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Shrinks the elide width one pixel at a time until the drawn line, overhang included:
        // with a 200-pixel box it tries 200, then 199, and so on.
        for (int width = box.width(); width > 0; --width) {
            const QString shortened = metrics.elidedText(line, Qt::ElideRight, width);
            if (metrics.boundingRect(shortened).width() <= box.width()) {
                line = shortened;
                break;
            }
        }
    }
    Drawing drawing{narrow, lines.join(QLatin1Char('\n')), false, 0};
    // The result is ignored: the drawing is raised as far as it can go either way.
    KeepClear(drawing);
    return drawing;
}

bool StatusLineLabel::KeepClear(Drawing& drawing) const {
    // Measured on the drawn pixels, as the glyphs' own shapes (capitals, descenders) decide how low
    // the text reaches.
    if (!below_ || below_->isHidden() || window() != below_->window())
        return true;
    // In window coordinates: the control below may lie in another layer of the window.
    const int belowTop = below_->mapTo(window(), QPoint(0, 0)).y();
    // Example: the control's top at window y 120, the label's at 100 and gap 2 give limit 18, so
    // ink may reach row 17 at most.
    const int limit = belowTop - mapTo(window(), QPoint(0, 0)).y() - gap_; // the first row not to reach
    const InkRows ink = InkOf(drawing);
    if (ink.bottom < limit)
        return true;
    // One row past the overlap, capped at ink.top so that the top ink never rises above the label:
    // ink rows 3 to 20 with limit 18 give raise 3 and bottom 17.
    drawing.raise = std::min(ink.bottom - limit + 1, ink.top);
    return ink.bottom - drawing.raise < limit;
}

StatusLineLabel::InkRows StatusLineLabel::InkOf(const Drawing& drawing) const {
    InkRows rows;
    if (drawing.text.isEmpty() || width() <= 0 || height() <= 0)
        return rows;
    // Rendered with the same rectangle, flags and raise as paintEvent, so the rows found are the
    // rows painted.
    QImage image(size(), QImage::Format_Alpha8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setFont(drawing.font);
        painter.setPen(Qt::black);
        painter.drawText(contentsRect().translated(0, -drawing.raise), Flags(drawing), drawing.text);
    }
    const auto rowHasInk = [&image](int y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != 0)
                return true;
        return false;
    };
    int top = 0;
    while (top < image.height() && !rowHasInk(top))
        ++top;
    // No ink anywhere gives top 0 and bottom -1.
    if (top == image.height())
        return rows;
    int bottom = image.height() - 1;
    while (bottom > top && !rowHasInk(bottom))
        --bottom;
    return {top, bottom};
}

void StatusLineLabel::paintEvent(QPaintEvent*) {
    // Worked out afresh on every paint, so changes to the text, font or control below take effect
    // at the next paint.
    const Drawing drawing = Drawn();
    QPainter painter(this);
    painter.setFont(drawing.font);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect().translated(0, -drawing.raise), Flags(drawing), drawing.text);
}

bool StatusLineLabel::eventFilter(QObject* watched, QEvent* event) {
    // Only showing, hiding and moving of the watched control trigger a repaint.
    if (watched == below_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Move))
        update();
    return QLabel::eventFilter(watched, event);
}

} // namespace korva
