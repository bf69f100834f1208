// The application object the program runs with: what it gives every window for the desktop. Each
// window carries the program's icon (on X11 the window manager reads it as _NET_WM_ICON), and the
// windows' WM_CLASS is "korva-rivo", "KORVA Rivo", the class the desktop entry's StartupWMClass
// names (tst_desktop_integration checks the entry against it).

#include "app/controls/ErrorHandler.h"
#include "app/controls/KorvaApplication.h"
#include "app/core/Version.h"
#include "app/windows/AppShell.h"
#include "app/windows/ConnectWindow.h"
#include "app/windows/MainWindow.h"
#include "app/windows/SplashWindow.h"
#include "app/controls/MessageWindow.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;

class ApplicationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyWindowShowsTheProgramIcon_data();
    void everyWindowShowsTheProgramIcon();
    void windowClassIsTheCommandAndTheProductName();
};

void ApplicationTest::everyWindowShowsTheProgramIcon_data() {
    QTest::addColumn<QString>("window");
    for (const char* window : {"splash", "connect", "main", "message"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

void ApplicationTest::everyWindowShowsTheProgramIcon() {
    QFETCH(QString, window);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    AppShell shell(dir.path() + QLatin1Char('/'));
    shell.Create();
    QWidget* widget = window == QLatin1String("splash")    ? static_cast<QWidget*>(shell.frmStartup_Screen())
                      : window == QLatin1String("connect") ? static_cast<QWidget*>(shell.frmConnect())
                      : window == QLatin1String("main")    ? static_cast<QWidget*>(shell.frmMain())
                                                           : static_cast<QWidget*>(shell.frmMessage());
    QVERIFY(widget);
    const QIcon icon = widget->windowIcon();
    QVERIFY(!icon.isNull());
    // The sizes window managers and task bars take, each drawn from the picture, not scaled from one.
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {16, 32, 48, 64, 128})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    // The picture itself: the dark tile fills the middle, the corners stay clear.
    const QImage image = icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(qAlpha(image.pixel(32, 8)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void ApplicationTest::windowClassIsTheCommandAndTheProductName() {
    // Qt's X11 windows take the instance name from RESOURCE_NAME and the class from the application
    // name; the application sets the first so the bundle's executable gets the same class as the
    // command.
    QCOMPARE(qgetenv("RESOURCE_NAME"), QByteArray(version::CommandName));
    QCOMPARE(QByteArray(version::CommandName), QByteArray("korva-rivo"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("KORVA Rivo"));
}

int main(int argc, char** argv) {
    // The test's own environment must not decide the instance name.
    qunsetenv("RESOURCE_NAME");
    KorvaApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
