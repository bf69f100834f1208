#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace korva {

class FocusRing;
class ImageButton;
class ImageView;
enum class SettingsLoadStatus : int;

// The face of a window in the message window's look: the framed picture over the whole window
// (TfrmMessage::DesignWidth x DesignHeight) and the text box inside the frame, in the accent colour.
struct MessageFace {
    ImageView* picture = nullptr;
    QLabel* text = nullptr;
};
MessageFace BuildMessageFace(QWidget* window, const QString& pictureName, const QString& textName);

// Puts a text into a message face's box: at the message size where it fits, word-wrapped, otherwise
// at the largest smaller size that fits (a long file name is one word and never breaks), down to
// MessageMinPixelSize. The box itself keeps its place and size.
inline constexpr int MessageMinPixelSize = 8;
void SetMessageText(QLabel* box, const QString& text);

// The message window `frmMessage`: the program's one notice box. Borderless, 303 x 143, stays
// above all other windows, never modal, with a task-bar button of its own. Showing a message makes it
// visible (centred over the main window when it was hidden), sets its text and raises it over the
// program's other windows, so it comes up on top also where no window manager keeps it above; a
// message while it is shown replaces the text (and raises the window) without moving it.
// OK hides it. Items dropped onto it are handed on through FilesDropped(). While it is shown it
// also comes back to the front whenever another window of the program is shown, so it stays above
// them even where the desktop ignores the stay-on-top request.
//
// Keyboard: the OK button holds the focus (with the focus ring); Enter and Escape mean OK, as does
// Space on the button. OK hands the keyboard back to the window that was active when the message
// appeared, whose focused control (an address box that was refused, say) takes the keys again.
class TfrmMessage : public QWidget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 303;
    static constexpr int DesignHeight = 143;

    // The creation step: shows the settings notice for load status 0 (not found) or 3 (corrupted).
    // mainWindow: the window the message is centred over.
    TfrmMessage(SettingsLoadStatus loadStatus, QWidget* mainWindow, QWidget* parent = nullptr);
    ~TfrmMessage() override;

    // The program's message window, or nullptr before it is created.
    static TfrmMessage* Instance();

    void SetMainWindow(QWidget* mainWindow);
    void ShowMessage(const QString& text);

    // Moves a shown message to the centre of `window` (the window the user now works in).
    void CentreOver(const QWidget* window);

    // Puts a shown message away without its OK: the user went on with something else over it (a
    // file dropped on it went to the main window). It hides as with OK and hands the keyboard back
    // alike, but tells PutAside(), not Dismissed().
    void PutAway();

    ImageView* Img_Message_Window = nullptr;
    QLabel* lbl_Message = nullptr;
    ImageButton* Img_Button_OK = nullptr;
    FocusRing* Focus_Ring = nullptr;

    // Handlers.
    void FormShow();
    void Img_Button_OKClick();

Q_SIGNALS:
    // Local files and folders dropped onto the window.
    void FilesDropped(const QList<QUrl>& urls);
    // OK (or Enter, Escape) has hidden the message.
    void Dismissed();
    // PutAway() has hidden the message, which was not answered.
    void PutAside();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* ShownProgramWindow() const;
    void HideAndReturnKeys();

    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> returnTo_; // the window that was active when the message appeared
};

// Shows a message in the program's message window (nothing when there is none).
void ShowMessage(const QString& text);

// The text the program's message window shows; empty while it is hidden or when there is none.
QString ShownMessage();

// Puts the message shown in the program's message window away (TfrmMessage::PutAway); nothing when
// none is shown.
void PutAwayMessage();

} // namespace korva
