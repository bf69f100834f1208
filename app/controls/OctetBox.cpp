/*
 * Keeps each address box to three characters and chains it to the next box. A key press either
 * moves on as a separator or edits the text, then moves on when a third digit fills the box.
 * enteredByDigit_ is set on the box just moved to and cleared by its next key or by lost focus,
 * which is how a "." right after such a move is swallowed. Entering by a click sets
 * selectOnPress_, so the click's own press, which would place the cursor, selects the text again.
 */
#include "app/controls/OctetBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace korva {

OctetBox::OctetBox(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(3);
}

void OctetBox::MoveOn(bool byDigit) {
    if (!next_)
        return;
    next_->setFocus(Qt::TabFocusReason);
    // A "." move passes false here, so only a move made by a digit arms the drop of a following
    // ".".
    next_->enteredByDigit_ = byDigit;
}

void OctetBox::keyPressEvent(QKeyEvent* event) {
    // The flag lasts one key: in "127." the "." in the second box is dropped, but in "127" then
    // "0." the "." moves on.
    const bool enteredByDigit = enteredByDigit_;
    enteredByDigit_ = false;
    // The separator typed between the numbers; the keypad's decimal key may give "," instead.
    const bool keypad = event->modifiers() == Qt::KeypadModifier;
    const bool separator =
        (event->modifiers() == Qt::NoModifier || keypad) &&
        (event->text() == QLatin1String(".") || (keypad && event->text() == QLatin1String(",")));
    if (separator) {
        event->accept();
        // An empty box ignores "." entirely, so ".." cannot skip boxes.
        if (!enteredByDigit && !text().isEmpty())
            MoveOn(false);
        return;
    }
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed.front() >= u'0' && typed.front() <= u'9';
    // Moves on only if the digit really changed the text and the cursor ends at the end; a digit
    // refused at full length, or typed mid-text, stays put.
    if (digit && text() != before && text().size() == maxLength() && cursorPosition() == text().size())
        MoveOn(true);
}

void OctetBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
    selectOnPress_ = event->reason() == Qt::MouseFocusReason;
}

void OctetBox::focusOutEvent(QFocusEvent* event) {
    enteredByDigit_ = false;
    selectOnPress_ = false;
    QLineEdit::focusOutEvent(event);
}

void OctetBox::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (selectOnPress_) {
        selectOnPress_ = false;
        selectAll();
    }
}

} // namespace korva
