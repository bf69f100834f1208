/*
 * Shows the start-up splash. The constructor builds the picture and the right-aligned version
 * label, prepares a one-shot hand-over timer, and loads the settings inside Guarded, the same
 * wrapper the timer's handler runs in. The start-up later names the two windows to hand over to
 * and calls StartHandOver. On each show the program asks for, the splash sizes itself to its
 * picture and is placed from the saved window position. When the timer fires, it shows the main
 * window if AutoConnect is set, otherwise the connect window, and hides itself.
 */
#include "app/windows/SplashWindow.h"

#include "app/controls/ErrorHandler.h"
#include "app/controls/ImageView.h"
#include "app/controls/Monitors.h"
#include "app/controls/OptimalFillLabel.h"
#include "app/controls/WindowLook.h"
#include "app/core/Placement.h"
#include "app/core/SettingsRecord.h"
#include "app/core/Version.h"
#include "assets/Pictures.h"
#include "look/Colours.h"
#include "look/TextSizes.h"
#include "look/Texts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace korva {

namespace {

// The primary screen's size is handed to the settings load; with no primary screen it passes 0 x
// 0.
QSize PrimaryMonitorSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

} // namespace

TfrmStartup_Screen::TfrmStartup_Screen(SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), settings_(settings) {
    setObjectName(QStringLiteral("frmStartup_Screen"));
    setWindowTitle(QString::fromLatin1(look::WindowTitle));
    look::SetBackgroundColour(this, colour::WindowBackground);
    resize(DesignWidth, DesignHeight);

    imgStartup = new ImageView(this);
    imgStartup->setObjectName(QStringLiteral("imgStartup"));
    imgStartup->setGeometry(0, 0, DesignWidth, DesignHeight);
    imgStartup->SetPicture(assets::Picture(QStringLiteral("imgStartup")));

    lbl_VersionInfo = new OptimalFillLabel(this);
    lbl_VersionInfo->setObjectName(QStringLiteral("lbl_VersionInfo"));
    look::StyleLabel(lbl_VersionInfo, colour::Text, textsize::Small);
    lbl_VersionInfo->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lbl_VersionInfo->setGeometry(310, 61, 122, 30);

    tmrStartup_Time = new QTimer(this);
    tmrStartup_Time->setObjectName(QStringLiteral("tmrStartup_Time"));
    tmrStartup_Time->setSingleShot(true);
    connect(tmrStartup_Time, &QTimer::timeout, this, [this] { Guarded([this] { tmrStartup_TimeTimer(); }); });

    // The creation step: the store already knows the application data folder.
    tmrStartup_Time->setInterval(HandOverMs);
    // A settings file that cannot be read or written is reported; the program goes on with the
    // record as far as it was filled, and every later save reports its own failure.
    Guarded([this] { settings_.LoadSettings(PrimaryMonitorSize()); });
    // Filled after the settings load from ProductVersion and the build date, both joined by
    // VersionText.
    lbl_VersionInfo->setText(VersionText(QString::fromUtf8(version::ProductVersion)));
}

// Two lines, the product name with its version and then the build date; the label's top-right
// alignment stacks them against the right edge.
QString TfrmStartup_Screen::VersionText(const QString& productVersion) {
    return QStringLiteral("KORVA Rivo v") + productVersion + QStringLiteral("\nBuild: ") +
           QString::fromUtf8(version::BuildDate);
}

// Held as QPointer, so a window destroyed before the timer fires reads back as null and the
// hand-over does nothing.
void TfrmStartup_Screen::SetHandOverWindows(QWidget* mainWindow, QWidget* connectWindow) {
    mainWindow_ = mainWindow;
    connectWindow_ = connectWindow;
}

void TfrmStartup_Screen::StartHandOver() {
    tmrStartup_Time->start();
}

// Resizes to the picture's size first, so SplashPlacement is given the real size along with the
// saved WindowLeft and WindowTop and the monitors' bounds.
void TfrmStartup_Screen::FormShow() {
    const SettingsRecord& record = settings_.Record();
    const QSize size = imgStartup->size();
    resize(size);
    move(placement::SplashPlacement(QPoint(record.WindowLeft, record.WindowTop), size, monitors::Bounds()));
}

// Any change away from the plain state, such as minimised or maximised, is undone at once; the
// resulting change arrives with WindowNoState and stops there.
void TfrmStartup_Screen::FormWindowStateChange() {
    if (windowState() != Qt::WindowNoState)
        setWindowState(Qt::WindowNoState);
}

void TfrmStartup_Screen::tmrStartup_TimeTimer() {
    tmrStartup_Time->stop();
    // AutoConnect chooses the next window; data() gives null for a window not yet set or already
    // destroyed.
    QWidget* next = settings_.Record().AutoConnect.IsSet() ? mainWindow_.data() : connectWindow_.data();
    if (!next)
        return; // nothing to hand over to yet: the splash, which has no close button, stays usable
    // The next window is shown before the splash hides, so a window stays on screen throughout.
    next->show();
    hide();
}

// Only shows the program asks for run FormShow; a spontaneous show sent by the window system does
// not move the window again.
void TfrmStartup_Screen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmStartup_Screen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormWindowStateChange();
}

} // namespace korva
