#include "app/controls/MessageWindow.h"

#include "app/controls/FocusRing.h"
#include "app/controls/ImageButton.h"
#include "app/controls/ImageView.h"
#include "app/controls/WindowLook.h"
#include "app/core/Placement.h"
#include "app/core/SettingsRecord.h"
#include "assets/Pictures.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QShowEvent>
#include <QTimer>

namespace korva {

namespace {

TfrmMessage* instance = nullptr;

} // namespace

MessageFace BuildMessageFace(QWidget* window, const QString& pictureName, const QString& textName) {
    MessageFace face;
    face.picture = new ImageView(window);
    face.picture->setObjectName(pictureName);
    face.picture->SetPicture(assets::Picture(QStringLiteral("Img_Message_Window")));
    face.picture->setGeometry(0, 0, TfrmMessage::DesignWidth, TfrmMessage::DesignHeight);

    face.text = new QLabel(window);
    face.text->setObjectName(textName);
    look::StyleLabel(face.text, colour::Accent, textsize::Message);
    face.text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    face.text->setWordWrap(true);
    face.text->setTextFormat(Qt::PlainText);
    face.text->setGeometry(11, 40, 280, 64);
    return face;
}

TfrmMessage::TfrmMessage(SettingsLoadStatus loadStatus, QWidget* mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QString::fromLatin1(look::WindowTitle));
    setAccessibleName(QString::fromLatin1(look::MessageWindowName));
    look::SetBackgroundColour(this, colour::WindowBackground);
    setAcceptDrops(true);

    const MessageFace face =
        BuildMessageFace(this, QStringLiteral("Img_Message_Window"), QStringLiteral("lbl_Message"));
    Img_Message_Window = face.picture;
    lbl_Message = face.text;

    Img_Button_OK = MakeImageButton(this, "Img_Button_OK", QStringLiteral("OK"), "ImageList_OK_Button",
                                    ButtonPictures::Ordinary(), QRect(115, 112, 73, 18));
    connect(Img_Button_OK, &ImageButton::Clicked, this, &TfrmMessage::Img_Button_OKClick);
    Img_Button_OK->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(Img_Button_OK);
    Focus_Ring = new FocusRing(this);

    instance = this;
    qApp->installEventFilter(this);

    // The creation step.
    resize(DesignWidth, DesignHeight);
    if (loadStatus == SettingsLoadStatus::NotFound)
        ShowMessage(QStringLiteral("Settings data file not found.\nResetting to defaults"));
    else if (loadStatus == SettingsLoadStatus::Corrupted)
        ShowMessage(QStringLiteral("Corrupted settings data file.\nResetting to defaults"));
}

TfrmMessage::~TfrmMessage() {
    if (instance == this)
        instance = nullptr;
}

TfrmMessage* TfrmMessage::Instance() {
    return instance;
}

void TfrmMessage::SetMainWindow(QWidget* mainWindow) {
    mainWindow_ = mainWindow;
}

void TfrmMessage::ShowMessage(const QString& text) {
    lbl_Message->setText(text);
    if (!isVisible()) {
        QWidget* active = QApplication::activeWindow();
        returnTo_ = active != this ? active : nullptr;
        show();
        activateWindow();
        Img_Button_OK->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TfrmMessage::FormShow() {
    if (mainWindow_)
        move(placement::MessagePlacement(mainWindow_->geometry(), size()));
}

void TfrmMessage::CentreOver(const QWidget* window) {
    if (isVisible() && window)
        move(placement::MessagePlacement(window->geometry(), size()));
}

void TfrmMessage::Img_Button_OKClick() {
    hide();
    if (returnTo_ && returnTo_->isVisible())
        returnTo_->activateWindow();
    returnTo_ = nullptr;
    Q_EMIT Dismissed();
}

void TfrmMessage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMessage::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMessage::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    Q_EMIT FilesDropped(urls);
}

void TfrmMessage::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && !event->isAutoRepeat()) {
        event->accept();
        Img_Button_OKClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmMessage::eventFilter(QObject* watched, QEvent* event) {
    // Only the program's ordinary windows: error boxes, menus and tool tips keep their place.
    const auto ordinaryWindow = [](QObject* object) {
        if (!object->isWidgetType())
            return false;
        const auto* widget = static_cast<QWidget*>(object);
        return widget->isWindow() && widget->windowType() == Qt::Window && !widget->isModal();
    };
    if (event->type() == QEvent::Show && watched != this && isVisible() && ordinaryWindow(watched)) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                raise();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ShowMessage(const QString& text) {
    if (TfrmMessage* window = TfrmMessage::Instance())
        window->ShowMessage(text);
}

} // namespace korva
