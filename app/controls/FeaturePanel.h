#pragma once

#include <QWidget>

namespace korva {

// A layer over the whole of a window that holds one feature's controls at window coordinates, so that
// a feature creates and owns its controls while the window only places the layers. The layer itself
// is transparent and takes the pointer only where one of its shown controls lies: presses, moves,
// wheel turns and drops elsewhere reach the layers and the window beneath it. Layers stack in the
// order the window makes them, the last on top.
class FeaturePanel : public QWidget {
    Q_OBJECT

public:
    // A layer over the window's client area; it grows and shrinks with the window.
    explicit FeaturePanel(QWidget* window);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The layer's mask: the union of its shown controls' boxes.
    void FollowControls();
};

} // namespace korva
