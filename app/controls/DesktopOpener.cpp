/*
 * Routes open requests to a replaceable opener held in a function-local static or, while none is
 * set, to the platform: xdg-open run as a child process on Unix other than macOS, and
 * QDesktopServices elsewhere. A replacement and QDesktopServices answer before the call returns,
 * while the xdg-open path reports through the outcome when the process finishes or fails.
 */
#include "app/controls/DesktopOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <memory>

namespace korva {

namespace {

DesktopOpener& Opener() {
    // Created on first use and empty until SetDesktopOpener is given a function.
    static DesktopOpener opener;
    return opener;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// xdg-open takes a local file by its path and anything else by its address.
void RunXdgOpen(const QUrl& url, OpenOutcome outcome) {
    // Parented to the application object, so the process outlives the caller until tell() deletes
    // it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    // The child reads its standard input from the null device, never from the program's own.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // One outcome, whether the process ends or never starts (a crash reports both).
    auto told = std::make_shared<bool>(false);
    // The flag is shared by both connections below, so whichever report comes first is the only
    // one passed on.
    auto tell = [process, told, outcome = std::move(outcome)](bool opened) {
        if (*told)
            return;
        *told = true;
        process->deleteLater();
        if (outcome)
            outcome(opened);
    };
    QObject::connect(process, &QProcess::finished, process, [tell](int exitCode, QProcess::ExitStatus status) {
        // Only a normal exit with code 0 counts as opened.
        tell(status == QProcess::NormalExit && exitCode == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            tell(false);
    });
    process->start();
}
#endif

} // namespace

DesktopOpener SetDesktopOpener(DesktopOpener opener) {
    DesktopOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

void OpenWithDesktop(const QUrl& url, OpenOutcome outcome) {
    // A copy, so an opener that replaces itself keeps running.
    const DesktopOpener opener = Opener();
    if (opener) {
        const bool opened = opener(url);
        if (outcome)
            outcome(opened);
        return;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    RunXdgOpen(url, std::move(outcome));
#else
    const bool opened = QDesktopServices::openUrl(url);
    if (outcome)
        outcome(opened);
#endif
}

void OpenDocumentation() {
    OpenWithDesktop(QUrl(QString::fromLatin1(DocumentationAddress)));
}

} // namespace korva
