/*
 * Runs the single message window. The constructor builds its face, OK button and focus ring,
 * registers the window as the instance that ShowMessage, ShownMessage and PutAwayMessage reach,
 * and filters every event of the application. Showing a hidden message remembers the active
 * window, shows and raises the window and focuses OK, while the show event centres it over the
 * main window. OK, Enter, Escape and PutAway all hide it through HideAndReturnKeys, which hands
 * activation back; then Dismissed or PutAside is emitted. While the message shows, any other
 * ordinary window being shown makes it raise itself one event-loop pass later.
 */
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
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QShowEvent>
#include <QTimer>

namespace korva {

namespace {

// Set by each constructor and cleared by a destructor only while it still points at that window,
// so a newer window is not cleared by an older one's end.
TfrmMessage* instance = nullptr;

} // namespace

MessageFace BuildMessageFace(QWidget* window, const QString& pictureName, const QString& textName) {
    MessageFace face;
    face.picture = new ImageView(window);
    face.picture->setObjectName(pictureName);
    // The picture always comes from the Img_Message_Window artwork; only the object names vary
    // with the arguments.
    face.picture->SetPicture(assets::Picture(QStringLiteral("Img_Message_Window")));
    face.picture->setGeometry(0, 0, TfrmMessage::DesignWidth, TfrmMessage::DesignHeight);

    face.text = new QLabel(window);
    face.text->setObjectName(textName);
    look::StyleLabel(face.text, colour::Accent, textsize::Message);
    face.text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    face.text->setWordWrap(true);
    face.text->setTextFormat(Qt::PlainText);
    // The text box is 280 x 64 at (11, 40) inside the 303 x 143 design.
    face.text->setGeometry(11, 40, 280, 64);
    return face;
}

namespace {

bool WrappedTextFits(const QFont& font, const QString& text, QSize box) {
    // The measuring rectangle is the box's width with a height of about a million, so the height
    // found is the wrapped text's full height; a single unbreakable word wider than the box makes
    // the width too large.
    const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, box.width(), 1 << 20),
                                                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

} // namespace

// The program's window that shows now, other than this one: the main window if it shows.
QWidget* TfrmMessage::ShownProgramWindow() const {
    // mainWindow_ is a QPointer, so a deleted main window reads as null here.
    if (mainWindow_ && mainWindow_->isVisible())
        return mainWindow_;
    // The first qualifying window in topLevelWidgets order wins; this window, hidden or minimized
    // windows, tool tips and popups are skipped.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isWindow() && window->isVisible() && !window->isMinimized() &&
            window->windowType() != Qt::ToolTip && window->windowType() != Qt::Popup)
            return window;
    }
    return nullptr;
}

void SetMessageText(QLabel* box, const QString& text) {
    QFont font = box->font();
    int pixels = textsize::Message;
    // Steps down one pixel at a time and stops at the first size that fits; if none above
    // MessageMinPixelSize fits, the loop ends at that minimum, which is used untested.
    for (; pixels > MessageMinPixelSize; --pixels) {
        font.setPixelSize(pixels);
        if (WrappedTextFits(font, text, box->size()))
            break;
    }
    font.setPixelSize(pixels);
    box->setFont(font);
    box->setText(text);
}

TfrmMessage::TfrmMessage(SettingsLoadStatus loadStatus, QWidget* mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QString::fromLatin1(look::WindowTitle));
    setAccessibleName(QString::fromLatin1(look::MessageWindowName));
    look::SetBackgroundColour(this, colour::WindowBackground);
    // Drops are accepted so that items dropped on a message can go on through FilesDropped.
    setAcceptDrops(true);

    const MessageFace face =
        BuildMessageFace(this, QStringLiteral("Img_Message_Window"), QStringLiteral("lbl_Message"));
    Img_Message_Window = face.picture;
    lbl_Message = face.text;

    Img_Button_OK = MakeImageButton(this, "Img_Button_OK", QStringLiteral("OK"), "ImageList_OK_Button",
                                    ButtonPictures::Ordinary(), QRect(115, 112, 73, 18));
    connect(Img_Button_OK, &ImageButton::Clicked, this, &TfrmMessage::Img_Button_OKClick);
    Img_Button_OK->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the window goes to OK, so Space presses it through ImageButton's key
    // handling.
    setFocusProxy(Img_Button_OK);
    Focus_Ring = new FocusRing(this);

    instance = this;
    // The application-wide filter sees every object's events, which eventFilter uses to notice
    // other windows being shown.
    qApp->installEventFilter(this);

    // The creation step.
    resize(DesignWidth, DesignHeight);
    // Any other load status shows no message.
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
    SetMessageText(lbl_Message, text);
    // The return window is noted only when the message was hidden, so a second message keeps the
    // first one's window to hand the keys back to.
    if (!isVisible()) {
        QWidget* active = QApplication::activeWindow();
        returnTo_ = active != this ? active : nullptr;
        show();
        // Mapping a window leaves it where it lies in the stack: without a window manager that honours
        // the stay-on-top request, a window created before the main window would open under it.
        raise();
        activateWindow();
        // OK takes the keyboard so that Enter, Escape or Space answer the message at once.
        Img_Button_OK->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        raise(); // a new text comes to the front too, should a window have been raised over it since
    }
}

void TfrmMessage::FormShow() {
    // Without a main window the window keeps its position.
    if (mainWindow_)
        move(placement::MessagePlacement(mainWindow_->geometry(), size()));
}

void TfrmMessage::CentreOver(const QWidget* window) {
    // A hidden window is not moved; the next show centres it over the main window instead.
    if (isVisible() && window)
        move(placement::MessagePlacement(window->geometry(), size()));
}

void TfrmMessage::Img_Button_OKClick() {
    HideAndReturnKeys();
    Q_EMIT Dismissed();
}

void TfrmMessage::PutAway() {
    // A hidden message emits nothing, so PutAside fires only for a message actually put away.
    if (!isVisible())
        return;
    HideAndReturnKeys();
    Q_EMIT PutAside();
}

void TfrmMessage::HideAndReturnKeys() {
    hide();
    // The keyboard goes back where it was; a message that came up before any window of the program
    // was active (the first start's notice) hands it to the window that shows now.
    QWidget* back = returnTo_ && returnTo_->isVisible() ? returnTo_.data() : ShownProgramWindow();
    if (back)
        back->activateWindow();
    // Cleared so that the next message records its own return window.
    returnTo_ = nullptr;
}

void TfrmMessage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows requested by the program centre the window; spontaneous ones that come from the
    // window system keep its place.
    if (!event->spontaneous())
        FormShow();
}

void TfrmMessage::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted, so only those can reach dropEvent.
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
    // Auto-repeats are ignored, so a held key answers at most one message.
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
        // Deferred to the next pass of the event loop so that the raise follows the other window's
        // own showing; the check is repeated because the message may have been hidden meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                raise();
        });
    }
    // The event is passed on, never consumed, so the watched window is shown as usual.
    return QWidget::eventFilter(watched, event);
}

void ShowMessage(const QString& text) {
    if (TfrmMessage* window = TfrmMessage::Instance())
        window->ShowMessage(text);
}

QString ShownMessage() {
    TfrmMessage* window = TfrmMessage::Instance();
    // Empty while the window is hidden or before one exists.
    return window && window->isVisible() ? window->lbl_Message->text() : QString();
}

void PutAwayMessage() {
    if (TfrmMessage* window = TfrmMessage::Instance())
        window->PutAway();
}

} // namespace korva
