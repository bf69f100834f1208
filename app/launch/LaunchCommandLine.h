#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace korva {

// What the program was asked to do by its command line:
//
//   KORVA Rivo [FILE...]
//   KORVA Rivo --send FILE [--folder NAME] [--wait SECONDS]
//   KORVA Rivo --export-history FILE [--since YYYY-MM-DD]
//   KORVA Rivo --help | --version
//
// Files are made absolute against the working directory (symbolic links are kept as given). A path
// that is not UTF-8 (a Latin-1 name, say) is never decoded into another name: it is kept apart, shown
// with its odd bytes escaped, and nothing is opened for it. The
// "-psn_..." argument macOS may add when it starts a bundle is dropped, and the window-system options
// the application object takes itself (-platform offscreen, -session ID, ...) are left to it.
struct LaunchCommand {
    enum class Mode { Run, Send, ExportHistory, Help, Version, Error };

    Mode mode = Mode::Run;
    QStringList files;             // Run: the files to open, absolute, the first counts
    QString sendFile;              // Send: absolute
    std::optional<QString> folder; // Send: the folder on the drive for this send only
    int waitSeconds = DefaultWaitSeconds;
    QString exportFile;            // ExportHistory: the CSV file to write, absolute
    std::optional<QDate> since;    // ExportHistory: the first local day exported
    // Run: the first file whose path is not UTF-8, as text with its odd bytes escaped; then `files`
    // is empty. Send: the --send path is not UTF-8, and `sendFile` is empty.
    QString notUtf8;
    QString error;                 // Error: what is wrong, for the user
    QStringList qtArguments;       // the application object's own options, in their order, with values

    static constexpr int DefaultWaitSeconds = 60;
    static constexpr int MaxWaitSeconds = 24 * 3600;
};

// arguments: without the program name.
LaunchCommand ParseLaunchCommandLine(const QStringList& arguments, const QString& workingDirectory);
// The same from the bytes the system handed over (argv without the program name, and getcwd()).
LaunchCommand ParseLaunchCommandLine(const QList<QByteArray>& arguments, const QByteArray& workingDirectory);

// The exit codes of --export-history (a wrong command line gives SendUsage, 2, as every other).
enum ExportHistoryExitCode : int {
    ExportHistoryWritten = 0,
    ExportHistoryCannotWrite = 3, // FILE cannot be written
    ExportHistoryNoRecord = 4,    // no record to read: none yet, unreadable, or of a later version
};

// A --since value: a date as YYYY-MM-DD, nothing else.
std::optional<QDate> ParseSinceDate(const QString& text);

// Whether `bytes` are well-formed UTF-8 (no stray continuation, overlong form, surrogate or code
// point past U+10FFFF).
bool IsUtf8(QByteArrayView bytes);

// `bytes` as text: what is UTF-8 as it reads, every other byte as \xNN ("c\xff.nc").
QString EscapedText(QByteArrayView bytes);

// What is wrong with a --wait outside 0 to MaxWaitSeconds, naming the value given.
QString WaitOutOfRangeText(const QString& given);

// The command as it was typed: the last part of argv[0] ("korva-rivo" for the command on the PATH,
// "KORVA Rivo" for the executable in the bundle); "korva-rivo" when there is none.
QString CommandNameOf(const QString& argument0);

// The text of --help, naming `command` in its usage lines: its option lines and exit codes from the
// tables in SendOutcomes.h.
QString LaunchUsageText(const QString& command = QStringLiteral("korva-rivo"));

// The manual page (man(7) roff) of the installed command `korva-rivo`, from the same tables as --help:
// the synopsis, the description, every option with its help and every exit code of --send.
// `version` and `date` (YYYY-MM-DD) go into its title line.
QString LaunchManualPage(const QString& version, const QString& date);

} // namespace korva
