#include "app/controls/StopQuestion.h"

#include "app/controls/FocusRing.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/WindowLook.h"
#include "app/core/Placement.h"
#include "look/Colours.h"
#include "look/Texts.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>

namespace korva {

TfrmStopQuestion::TfrmStopQuestion(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmStopQuestion"));
    setWindowTitle(QString::fromLatin1(look::WindowTitle));
    setAccessibleName(QString::fromLatin1(look::StopQuestionName));
    look::SetBackgroundColour(this, colour::WindowBackground);
    // While it waits for its answer nothing else of the program takes input.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(DesignWidth, DesignHeight);

    // The message window's picture, text box and look.
    const MessageFace face =
        BuildMessageFace(this, QStringLiteral("Img_Question_Window"), QStringLiteral("lbl_Question"));
    Img_Question_Window = face.picture;
    lbl_Question = face.text;

    // The two buttons side by side where the message window has its OK, 12 points apart, centred.
    Img_Button_Stop = MakeImageButton(this, "Img_Button_Stop", QStringLiteral("Stop"), "ImageList_Stop_Button",
                                      ButtonPictures::Ordinary(), QRect(54, 112, 73, 18));
    Img_Button_Keep_Sending =
        MakeImageButton(this, "Img_Button_Keep_Sending", QStringLiteral("Keep sending"),
                        "ImageList_Keep_Sending_Button", ButtonPictures::Ordinary(), QRect(139, 112, 110, 18));
    Img_Button_Stop->setFocusPolicy(Qt::StrongFocus);
    Img_Button_Keep_Sending->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(Img_Button_Stop, Img_Button_Keep_Sending);
    setFocusProxy(Img_Button_Keep_Sending);
    Focus_Ring = new FocusRing(this);

    connect(Img_Button_Stop, &ImageButton::Clicked, this, &TfrmStopQuestion::Img_Button_StopClick);
    connect(Img_Button_Keep_Sending, &ImageButton::Clicked, this, &TfrmStopQuestion::Img_Button_Keep_SendingClick);
}

TfrmStopQuestion::~TfrmStopQuestion() {
    if (loop_)
        loop_->exit(0);
}

TfrmStopQuestion::Answer TfrmStopQuestion::Ask(const QString& text, QWidget* over) {
    if (loop_)
        return Answer::KeepSending; // one question at a time; the open one is answered first
    SetMessageText(lbl_Question, text);
    if (over)
        move(placement::MessagePlacement(over->geometry(), size()));
    answer_ = Answer::KeepSending;
    QEventLoop loop;
    loop_ = &loop;
    show();
    // Shown again, a window keeps its old place in the stack: raised, it comes up over a main window
    // shown since, also where no window manager keeps it above.
    raise();
    activateWindow();
    Img_Button_Keep_Sending->setFocus(Qt::ActiveWindowFocusReason);
    loop.exec();
    loop_ = nullptr;
    hide();
    return answer_;
}

void TfrmStopQuestion::SetText(const QString& text) {
    if (lbl_Question->text() != text)
        SetMessageText(lbl_Question, text);
}

void TfrmStopQuestion::Img_Button_StopClick() {
    Answered(Answer::Stop);
}

void TfrmStopQuestion::Img_Button_Keep_SendingClick() {
    Answered(Answer::KeepSending);
}

void TfrmStopQuestion::Answered(Answer answer) {
    if (!loop_)
        return;
    answer_ = answer;
    loop_->exit(0);
}

void TfrmStopQuestion::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        Img_Button_Keep_SendingClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmStopQuestion::closeEvent(QCloseEvent* event) {
    // Closed by the window system (or a quit) while it waits: the answer that changes nothing.
    event->accept();
    Answered(Answer::KeepSending);
}

void TfrmStopQuestion::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loop_ && answer_ == Answer::KeepSending)
        loop_->exit(0);
}

} // namespace korva
