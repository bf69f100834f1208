#pragma once

#include <QPointer>
#include <QWidget>

namespace korva {

// The keyboard focus made visible: a one-point outline in the accent colour (#65E2FC) drawn just
// around whichever control of its window has the keyboard focus, above the window's pictures. It
// follows the focus and hides while the window does not have the focus (or no control of it takes
// keyboard focus). It lets every click through.
class FocusRing : public QWidget {
    Q_OBJECT

public:
    explicit FocusRing(QWidget* window);

    // The control the ring is drawn around, or nullptr while it is hidden.
    QWidget* Target() const { return target_; }

    // Space kept between the control's edge and the ring, in window points.
    static constexpr int Gap = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* focused);
    void Place();

    QPointer<QWidget> target_;
};

} // namespace korva
