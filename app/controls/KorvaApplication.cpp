#include "app/controls/KorvaApplication.h"

#include "app/controls/ErrorHandler.h"
#include "app/core/AppDataFolder.h"
#include "app/core/Version.h"
#include "assets/BrandArt.h"

#include <QFileOpenEvent>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>

#include <utility>

namespace korva {

void UseLayoutFont() {
#if !defined(Q_OS_MACOS) && !defined(Q_OS_WIN)
    const QString condensed = QStringLiteral("DejaVu Sans Condensed");
    if (QFontDatabase::families().contains(condensed)) {
        QFont font = QApplication::font();
        font.setFamilies({condensed});
        font.setStyleHint(QFont::SansSerif);
        QApplication::setFont(font);
    }
#endif
}

KorvaApplication::KorvaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SetProgramName();
    setApplicationDisplayName(QStringLiteral("KORVA Rivo"));
    setDesktopFileName(QString::fromLatin1(version::AppId)); // the desktop entry, icon and Wayland app id
    // Every window shows the program's icon (on X11 as _NET_WM_ICON): the picture of the desktop
    // entry's icon, so the task bar and the window switcher show the same one as the menu.
    setWindowIcon(assets::ProgramIcon());
    // On X11 a window's WM_CLASS is its instance name and the application name: "korva-rivo",
    // "KORVA Rivo", however the program was started (the command's link or the bundle's own
    // executable, whose name would otherwise be the instance name), so the desktop entry's
    // StartupWMClass matches the windows. A -name argument or a RESOURCE_NAME of the user's wins.
    if (!qEnvironmentVariableIsSet("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", version::CommandName);
    // Windows are ended only by the program's own exit paths (close buttons, closing a working
    // window), never because the splash was hidden before the next window appeared.
    setQuitOnLastWindowClosed(false);
    UseLayoutFont();
}

bool KorvaApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool KorvaApplication::event(QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        const auto* open = static_cast<QFileOpenEvent*>(event);
        const QString file = open->file();
        if (!file.isEmpty()) {
            openedFiles_.append(file);
            PostDelivery();
        }
        return true;
    }
    return QApplication::event(event);
}

void KorvaApplication::HoldOpenedFiles(bool hold) {
    held_ = hold;
    PostDelivery();
}

void KorvaApplication::PostDelivery() {
    if (held_ || openedFiles_.isEmpty() || deliveryPosted_)
        return;
    deliveryPosted_ = true;
    QTimer::singleShot(0, this, &KorvaApplication::DeliverOpenedFiles);
}

void KorvaApplication::DeliverOpenedFiles() {
    deliveryPosted_ = false;
    if (held_ || openedFiles_.isEmpty())
        return;
    Q_EMIT FilesOpened(std::exchange(openedFiles_, {}));
}

} // namespace korva
