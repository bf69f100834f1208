#pragma once

#include <QFont>
#include <QLabel>
#include <QPointer>

namespace korva {

// The status line `lbl_Machine_Status`: a fixed-size label whose pixel size each look sets. A text
// too wide for the box breaks at its spaces. Should the broken text then be too tall, it is drawn
// in a narrower cut (semi-condensed, then condensed) of the same font at the same size, and only if that does
// not fit either, each of its lines is shortened with "…". The text is never cut through; text() and the
// accessible name keep the whole text.
//
// The box may reach over a control below it (KeepClearOf): while that control is shown, the text is
// drawn as high in the box as needed for its lowest drawn pixel to stay `gap` pixels above the
// control's top, never higher than the box's own top; where that is not high enough, a narrower cut
// that keeps clear is taken first.
class StatusLineLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLineLabel(QWidget* parent = nullptr);

    // The control below the box (in the same window) that the text must not touch while it is shown.
    void KeepClearOf(QWidget* below, int gap);

    // How the text is drawn in the box at the current font.
    struct Drawing {
        QFont font;
        QString text;
        bool wrapped = true; // broken at spaces; otherwise line by line as given
        int raise = 0;       // drawn this many pixels above the box's middle, to keep clear of `below`
    };
    Drawing Drawn() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first and the last row (label coordinates) with any drawn pixel; bottom -1: no ink.
    struct InkRows {
        int top = 0;
        int bottom = -1;
    };
    InkRows InkOf(const Drawing& drawing) const;
    // Raises the drawing as far as needed (and possible) to keep clear of the control below;
    // false when it cannot go high enough.
    bool KeepClear(Drawing& drawing) const;

    QPointer<QWidget> below_;
    int gap_ = 0;
};

} // namespace korva
