/*
 * Chooses a font pixel size for a label so that its text fills its box, by a binary search over
 * TextFits, which measures the text at one size. OptimalFillLabel keeps the whole text in
 * fullText_ and calls Fit after each setter and each resize. Fit takes the box from FitBox and,
 * when asked to, frees the height. It then either sets the best size or, where that falls below
 * the minimum, keeps the minimum and shortens each too-wide line in its middle. The drawn text,
 * tooltip and accessible name are set together, so text() differs from fullText_ only when lines
 * were shortened.
 */
#include "app/controls/OptimalFillLabel.h"

#include "app/controls/WindowLook.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace korva {

namespace {

bool TextFits(QFont font, int pixelSize, const QString& text, QSize box) {
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

// Each line of the text that is wider than `width` shortened in its middle.
QString ElidedLines(const QFontMetrics& metrics, const QString& text, int width) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, width);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int OptimalFillPixelSize(const QFont& font, const QString& text, QSize box, int maxPixelSize) {
    // With maxPixelSize 0 or below, the box height bounds the search: a 40-pixel-high box searches
    // 1 to 40.
    int high = maxPixelSize > 0 ? maxPixelSize : box.height();
    // A box with no height gives 1, and an empty text gives the bound, both without measuring.
    if (high < 1 || text.isEmpty())
        return std::max(1, high);
    // The largest size that fits; the text size grows with the pixel size, so a binary search works.
    int low = 1;
    // Even when 1 pixel does not fit, 1 is returned, so the result is never below 1.
    if (!TextFits(font, low, text, box))
        return low;
    while (low < high) {
        // Rounds up so that low always moves when middle fits: with low 1 and high 2, middle is 2,
        // while rounding down would give 1 and loop forever.
        const int middle = low + (high - low + 1) / 2;
        if (TextFits(font, middle, text, box))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

OptimalFillLabel::OptimalFillLabel(QWidget* parent) : ClickableLabel(parent) {
    // A fill label takes no clicks until a caller turns them back on.
    SetClickable(false);
}

void OptimalFillLabel::setText(const QString& text) {
    fullText_ = text;
    // The whole text is drawn first; Fit may replace it with a shortened one.
    QLabel::setText(text);
    Fit();
}

bool OptimalFillLabel::IsShortened() const {
    // True only after Fit has shortened at least one line.
    return text() != fullText_;
}

void OptimalFillLabel::SetMinPixelSize(int pixels) {
    // A negative size is clamped to 0, which means no limit.
    minPixelSize_ = std::max(0, pixels);
    Fit();
}

void OptimalFillLabel::SetMaxPixelSize(int pixels) {
    maxPixelSize_ = std::max(0, pixels);
    Fit();
}

void OptimalFillLabel::SetFitWidthOnly(bool widthOnly) {
    fitWidthOnly_ = widthOnly;
    Fit();
}

void OptimalFillLabel::SetFitInsideWindow(bool inside) {
    fitInsideWindow_ = inside;
    Fit();
}

QSize OptimalFillLabel::FitBox() const {
    const QWidget* window = parentWidget();
    // Without the option or without a parent, the whole label is the box.
    if (!fitInsideWindow_ || !window)
        return size();
    // Twice the distance from the box's middle to the nearer window edge, on each axis.
    const QRect box = geometry();
    const QPoint middle = box.center();
    const int insideWidth =
        std::min({box.width(), 2 * middle.x() + 1, 2 * (window->width() - middle.x()) - 1});
    const int insideHeight =
        std::min({box.height(), 2 * middle.y() + 1, 2 * (window->height() - middle.y()) - 1});
    return QSize(insideWidth, insideHeight);
}

void OptimalFillLabel::Fit() {
    QSize box = FitBox();
    // An empty box leaves the font and text as they are.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // The real width is kept for shortening lines, since the height may be replaced next.
    const int width = box.width();
    if (fitWidthOnly_ && maxPixelSize_ > 0)
        box.setHeight(std::numeric_limits<int>::max() / 2);
    QFont fitted = font();
    if (minPixelSize_ <= 0) {
        // Without a minimum, only the font changes; the tooltip and accessible name are left as
        // they are.
        fitted.setPixelSize(OptimalFillPixelSize(fitted, text(), box, maxPixelSize_));
        setFont(fitted);
        return;
    }
    // Never below the legible size: there the text is shortened instead.
    int pixels = OptimalFillPixelSize(fitted, fullText_, box, maxPixelSize_);
    QString shown = fullText_;
    if (pixels < minPixelSize_) {
        pixels = minPixelSize_;
        fitted.setPixelSize(pixels);
        // Example: with minimum 10 and a best fit of 7, the text is drawn at 10 and each line
        // wider than the box is shortened to that width.
        shown = ElidedLines(QFontMetrics(fitted), fullText_, width);
    }
    fitted.setPixelSize(pixels);
    setFont(fitted);
    // Sets the label text only when it changes.
    if (text() != shown)
        QLabel::setText(shown);
    // The tooltip carries the whole text only while it is shortened, and is cleared otherwise.
    setToolTip(shown != fullText_ ? fullText_ : QString());
    setAccessibleName(fullText_);
}

void OptimalFillLabel::resizeEvent(QResizeEvent* event) {
    ClickableLabel::resizeEvent(event);
    // Each new size of the label chooses the font size again.
    Fit();
}

OptimalFillLabel* MakeFillLabel(QWidget* window, const char* name, std::uint32_t rgb, int startPixelSize,
                                QRect place) {
    // The label starts with no smallest or largest size; its text, set later, is fitted to the box
    // placed here.
    auto* label = new OptimalFillLabel(window);
    label->setObjectName(QLatin1String(name));
    look::StyleLabel(label, rgb, startPixelSize);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

} // namespace korva
