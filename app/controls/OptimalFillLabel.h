#pragma once

#include "app/controls/ClickableLabel.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

namespace korva {

// The largest pixel size of `font` at which `text` (line breaks included) fits inside `box`, at
// least 1. `maxPixelSize` bounds the search (0: the box height).
int OptimalFillPixelSize(const QFont& font, const QString& text, QSize box, int maxPixelSize = 0);

// A fixed-size label whose font size is chosen so that its text fills the box: the largest pixel
// size at which every line fits the width and all lines fit the height. The size is chosen again
// whenever the text or the box changes. Not clickable unless SetClickable(true).
//
// A label given a smallest legible size (SetMinPixelSize) never goes below it: a text that does not
// fit at that size is drawn at it with each line too wide for the box shortened in the middle ("…").
// The label then shows the whole text as its tooltip, and assistive tools always get the whole text
// as its name; text() is what is drawn, FullText() what was set (through setText() above, which such a
// label must be given its text by).
class OptimalFillLabel : public ClickableLabel {
    Q_OBJECT

public:
    explicit OptimalFillLabel(QWidget* parent = nullptr);

    // Sets the text and fits the font to it (hides QLabel::setText, which is not virtual).
    void setText(const QString& text);
    void Fit();

    // The text last set, whole (text() is the text drawn, shortened when it does not fit).
    const QString& FullText() const { return fullText_; }
    // Whether the drawn text is shortened.
    bool IsShortened() const;

    // The smallest pixel size the text may get (0: no limit, the text is never shortened).
    void SetMinPixelSize(int pixels);

    // The largest pixel size the text may get (0: as large as the box allows).
    void SetMaxPixelSize(int pixels);

    // For a one-line box laid out for its largest text (SetMaxPixelSize): only the width limits the
    // text, which keeps the largest size for every text that is not too wide.
    void SetFitWidthOnly(bool widthOnly);

    // For a box that reaches past the edge of its window: the text is fitted into the part of the box
    // that lies inside the window, around the box's middle (the text is centred there), so no line
    // is cut by the window's edge. Applies to every fit, before and after the window is first shown.
    void SetFitInsideWindow(bool inside);

    // The box the text is fitted to.
    QSize FitBox() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int maxPixelSize_ = 0;
    int minPixelSize_ = 0;
    QString fullText_;
    bool fitWidthOnly_ = false;
    bool fitInsideWindow_ = false;
};

// Makes a centred plain-text optimal-fill label in the window (object name `name`): colour 0xRRGGBB,
// starting pixel size, placed at `place`.
OptimalFillLabel* MakeFillLabel(QWidget* window, const char* name, std::uint32_t rgb, int startPixelSize,
                                QRect place);

} // namespace korva
