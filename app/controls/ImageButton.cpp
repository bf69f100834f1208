/*
 * Runs the image button: each pointer or key event looks up a picture index in the ButtonPictures
 * table, draws that picture through ImageView and emits the matching signal. A left press sets
 * leftDown_, and the release turns it into Clicked() only when the release lands inside the
 * control. The second press of a double click either repeats the press or clears leftDown_, so its
 * release makes no click. The two factory functions build a button from a named image list or from
 * one single picture, and draw picture 0 at once.
 */
#include "app/controls/ImageButton.h"

#include "app/controls/ImageLists.h"
#include "assets/Pictures.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>

namespace korva {

// The caption is kept only as the accessible name, which Caption() reads back; buttons fill their
// rectangle by default, unlike a plain ImageView.
ImageButton::ImageButton(const QString& caption, QWidget* parent) : ImageView(parent) {
    setAccessibleName(caption);
    SetStretchToFill(true);
}

// Replacing the list leaves shown_ and the drawn picture as they were; only a following
// ShowPicture draws from the new list.
void ImageButton::SetImageList(const QList<QPixmap>& pictures) {
    pictures_ = pictures;
}

void ImageButton::ShowPicture(int index) {
    // On an empty list every index is out of range, so ShowPicture(0) draws nothing and shown_
    // stays -1.
    if (index < 0 || index >= pictures_.size())
        return;
    shown_ = index;
    SetPicture(pictures_.at(index));
}

void ImageButton::ShowIfSet(int index) {
    // With the Ordinary table {1, 0, 2, 1}, entering shows picture 1 and leaving shows picture 0.
    if (index != ButtonPictures::NoChange)
        ShowPicture(index);
}

QString ImageButton::Caption() const {
    return accessibleName();
}

void ImageButton::SetCheckable(bool checkable) {
    checkable_ = checkable;
}

void ImageButton::SetChecked(bool checked) {
    // Only a real change is reported; the State passed marks which flag changed, not its new
    // value, which tools read from the control.
    if (checked_ == checked)
        return;
    checked_ = checked;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ImageButton::enterEvent(QEnterEvent*) {
    ShowIfSet(table_.Enter);
    Q_EMIT Entered();
}

void ImageButton::leaveEvent(QEvent*) {
    ShowIfSet(table_.Leave);
    Q_EMIT Left();
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    // Any mouse button shows the press picture and emits Pressed, but only the left one can start
    // a click.
    if (event->button() == Qt::LeftButton)
        leftDown_ = true;
    ShowIfSet(table_.Press);
    Q_EMIT Pressed();
    event->accept();
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Unless double clicks are ignored, the second press is handled as a fresh press, so its
    // release can emit a second Clicked().
    if (!ignoresDoubleClick_) {
        mousePressEvent(event);
        return;
    }
    // Pressed as far as the pictures go; the release that follows is no click.
    if (event->button() == Qt::LeftButton)
        leftDown_ = false;
    ShowIfSet(table_.Press);
    Q_EMIT Pressed();
    event->accept();
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left release, a left press still recorded, and the release point inside the
    // control; pressing, dragging out and releasing shows the release picture but emits no
    // Clicked.
    const bool click =
        event->button() == Qt::LeftButton && leftDown_ && QRectF(rect()).contains(event->position());
    if (event->button() == Qt::LeftButton)
        leftDown_ = false;
    ShowIfSet(table_.Release);
    Q_EMIT Released();
    event->accept();
    // Clicked comes after the release picture and Released, so its handler sees the button in its
    // released look.
    if (click)
        Q_EMIT Clicked();
}

void ImageButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool space = event->key() == Qt::Key_Space;
    // Auto-repeats and all other keys go to ImageView's handling, so holding Space gives exactly
    // one click.
    if (event->isAutoRepeat() || !(space || (enter && !checkable_))) {
        ImageView::keyPressEvent(event);
        return;
    }
    event->accept();
    // Both pictures are drawn back to back, so only the release picture stays on screen.
    ShowIfSet(table_.Press);
    ShowIfSet(table_.Release);
    Q_EMIT Clicked();
}

ImageButton* MakeImageButton(QWidget* window, const char* name, const QString& caption, const char* imageList,
                             const ButtonPictures& table, QRect place) {
    // The window is the parent and so owns the button.
    auto* button = new ImageButton(caption, window);
    button->setObjectName(QLatin1String(name));
    button->SetImageList(ImageListPictures(QLatin1String(imageList)));
    button->SetPictureTable(table);
    // Picture 0 is the first look; with an empty image list nothing is drawn.
    button->ShowPicture(0);
    button->setGeometry(place);
    return button;
}

ImageButton* MakeIconButton(QWidget* window, const char* name, const QString& caption, QRect place) {
    auto* button = new ImageButton(caption, window);
    button->setObjectName(QLatin1String(name));
    button->SetImageList({assets::Picture(QLatin1String(name))});
    // A single icon keeps its proportions instead of the button's default fill.
    button->SetStretchToFill(false);
    button->ShowPicture(0);
    button->setGeometry(place);
    return button;
}

} // namespace korva
