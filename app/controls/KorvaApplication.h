#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

namespace korva {

// The windows are laid out for the compact sans of the Mac desktop. On Linux the application font
// becomes DejaVu Sans Condensed when the system has it: the usual Linux sans is wider and taller. A
// label that is still too wide draws its text smaller (never cut). Called by the application object;
// window tests call it to see the windows in the program's font.
void UseLayoutFont();

// The application object: title "KORVA Rivo", the program's icon on every window, and the last line
// of the general error handler (ErrorHandler.h). It also catches the desktop's requests to open files
// (QFileOpenEvent: on macOS Finder's "Open With" and a drop on the Dock icon), from its creation on:
// they are held until HoldOpenedFiles(false), and files that arrive together (one event each, in one
// pass of the event loop) come as one FilesOpened.
class KorvaApplication : public QApplication {
    Q_OBJECT

public:
    KorvaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // While held (from the start), opened files are kept; once released, those kept follow shortly
    // and later ones as they come.
    void HoldOpenedFiles(bool hold);

Q_SIGNALS:
    // Files the desktop asked the program to open.
    void FilesOpened(const QStringList& files);

protected:
    bool event(QEvent* event) override;

private:
    void PostDelivery();
    void DeliverOpenedFiles();

    QStringList openedFiles_;
    bool held_ = true;
    bool deliveryPosted_ = false;
};

} // namespace korva
