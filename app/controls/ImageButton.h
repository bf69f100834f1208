#pragma once

#include "app/controls/ImageView.h"

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace korva {

// Which picture of its image list a button shows on each pointer event. NoChange (-1) means the
// event has no handler and the picture stays as it is.
struct ButtonPictures {
    static constexpr int NoChange = -1;

    int Enter = NoChange;
    int Leave = NoChange;
    int Press = NoChange;
    int Release = NoChange;

    // The ordinary button: 0 normal, 1 hover and after release, 2 while pressed.
    static constexpr ButtonPictures Ordinary() { return {1, 0, 2, 1}; }
};

// An image button: an image control whose picture is swapped for normal, hover and pressed looks.
//
// It shows picture N of its image list (a list of same-sized pictures), scaled to the control's
// window-point size. The table of ButtonPictures says which picture each pointer event shows; the
// table can be changed at any time (the Tools button switches between two sets). A press of any
// mouse button counts for the pictures; a left-button press and release inside the control emits
// Clicked() after the release picture is shown. The second press of a double click is a press like
// the first, unless the button ignores double clicks: then it shows its pictures but the release
// that follows it makes no click (one click, one action, for buttons that start something).
//
// A button given keyboard focus (a focus policy) is pressed from the keyboard too: Space, and Enter
// for a button that is not checkable, show the pressed and then the release picture and emit
// Clicked(). Enter on a checkable button (a tick box) is left to its window.
//
// The caption is the button's accessible name ("Connect", "OK", ...). To assistive tools
// (AccessibleControls.h) it is a push button, or a checkable one (the own-network tick box) a check
// box with its checked state, pressable while it is shown.
class ImageButton : public ImageView {
    Q_OBJECT

public:
    explicit ImageButton(const QString& caption, QWidget* parent = nullptr);

    void SetImageList(const QList<QPixmap>& pictures);
    const QList<QPixmap>& ImageList() const { return pictures_; }

    void SetPictureTable(const ButtonPictures& table) { table_ = table; }

    // Draws picture N of the image list; an index outside the list leaves the picture unchanged.
    void ShowPicture(int index);
    // The index last drawn, -1 before the first.
    int ShownPicture() const { return shown_; }

    QString Caption() const;

    // Whether the second press of a double click is kept from making a second click.
    void SetIgnoresDoubleClick(bool ignores) { ignoresDoubleClick_ = ignores; }
    bool IgnoresDoubleClick() const { return ignoresDoubleClick_; }

    void SetCheckable(bool checkable);
    bool IsCheckable() const { return checkable_; }
    // Only the state reported to assistive tools; the owner draws the matching picture.
    void SetChecked(bool checked);
    bool IsChecked() const { return checked_; }

Q_SIGNALS:
    void Entered();
    void Left();
    void Pressed();
    void Released();
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowIfSet(int index);

    QList<QPixmap> pictures_;
    ButtonPictures table_;
    int shown_ = -1;
    bool leftDown_ = false;
    bool ignoresDoubleClick_ = false;
    bool checkable_ = false;
    bool checked_ = false;
};

// Makes an image button in the window: object name `name`, the caption, the pictures of the named
// image list, the picture table, picture 0 drawn, placed at `place`.
ImageButton* MakeImageButton(QWidget* window, const char* name, const QString& caption, const char* imageList,
                             const ButtonPictures& table, QRect place);

// Makes an image control used as a button with one picture, the program's picture of the same name
// (object name `name`), stretched proportionally, placed at `place`.
ImageButton* MakeIconButton(QWidget* window, const char* name, const QString& caption, QRect place);

} // namespace korva
