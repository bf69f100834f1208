#pragma once

#include <QLineEdit>
#include <QPointer>

namespace korva {

// One box of an address typed as four numbers: at most three digits. Entering the box by any
// means (focus, Tab, a click) selects its text, so typing replaces it. A third digit typed at the
// end, or a "." after a number, moves on to the next box. A "." typed first thing in a box that a
// third digit just moved to is dropped, so "127.0.0.1" and "127001..." both fill the boxes as meant.
class OctetBox : public QLineEdit {
    Q_OBJECT

public:
    explicit OctetBox(QWidget* parent = nullptr);

    // The box the third digit and "." move to; none for the last box.
    void SetNextBox(OctetBox* next) { next_ = next; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void MoveOn(bool byDigit);

    QPointer<OctetBox> next_;
    bool enteredByDigit_ = false; // a third digit in the previous box moved here, nothing typed since
    bool selectOnPress_ = false;  // entered by a click: the press that follows selects the text
};

} // namespace korva
