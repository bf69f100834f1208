#pragma once

#include "app/controls/MessageWindow.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QEventLoop;
class QLabel;

namespace korva {

class FocusRing;
class ImageButton;
class ImageView;

// The question asked before a running transfer is stopped ("part.nc is being sent (15 %). Stop
// sending?"), in the message window's look: its background, the question in the message text and
// two buttons, "Stop" and "Keep sending". Borderless, 303 x 143, stays above the program's windows.
//
// Ask() shows it centred over a window and returns the answer once the user has given it; the
// program's other windows take no input meanwhile, while its timers run on (the transfer goes on and
// its progress is drawn). Keep sending is the answer that changes nothing: it holds the focus, and
// Escape, or the window going away without an answer, mean Keep sending. Enter presses the focused
// button; Tab moves between the two.
//
// It is an ordinary window of the program, never a native dialog: tests answer it by clicking its
// buttons (or pressing keys) while Ask() waits, from a call queued before the question is asked.
class TfrmStopQuestion : public QWidget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = TfrmMessage::DesignWidth;
    static constexpr int DesignHeight = TfrmMessage::DesignHeight;

    enum class Answer { KeepSending, Stop };

    explicit TfrmStopQuestion(QWidget* parent = nullptr);
    ~TfrmStopQuestion() override;

    // Shows the question centred over `over` (when given) and waits for the answer. A question asked
    // while one is already open gets Keep sending at once; the open one stays.
    Answer Ask(const QString& text, QWidget* over);

    // Replaces the question's text while it is shown (the percentage moves on).
    void SetText(const QString& text);

    // Whether a question waits for its answer.
    bool IsAsking() const { return loop_ != nullptr; }

    ImageView* Img_Question_Window = nullptr;
    QLabel* lbl_Question = nullptr;
    ImageButton* Img_Button_Stop = nullptr;
    ImageButton* Img_Button_Keep_Sending = nullptr;
    FocusRing* Focus_Ring = nullptr;

    // Handlers.
    void Img_Button_StopClick();
    void Img_Button_Keep_SendingClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Answered(Answer answer);

    QEventLoop* loop_ = nullptr;
    Answer answer_ = Answer::KeepSending;
};

} // namespace korva
