/*
 * Holds the fixed tables behind the launch command's help text, manual page and exit codes, and
 * builds the texts shown for a file handed over by a script or a second start. Options, Outcomes
 * and Gates are constexpr arrays handed out as spans, so LaunchUsageText and LaunchManualPage read
 * them in the order they are listed here. OutcomeOfGate maps an IntakeGate to its row of Gates.
 * HandOverRefusalMessage and the wait-ended texts take their wording from that row, so the
 * refusal, the exit code and both reasons for one gate are kept together. The HandOverText
 * functions only join strings and share no state.
 */
#include "app/launch/SendOutcomes.h"

#include "transfer/TransferTexts.h"

namespace korva {

namespace {

// One entry per output line: --help puts them under each other in the column after the option, and
// the manual page writes one roff line for each. So each entry must stay short enough to fit
// beside that column.
constexpr const char* SendHelp[] = {
    "send FILE to the USB drive in the controller as soon as KORVA is",
    "connected and stopped, exactly as Send File would, and tell how it",
    "went; starts KORVA Rivo when it does not run",
};
// The 30-byte limit is also written out in Outcomes and in FolderTooLong; change all three
// together.
constexpr const char* FolderHelp[] = {
    "the folder on the drive for this send only (at most 30 bytes of",
    "UTF-8); the folder box and the settings keep theirs",
};
// The 60 is written out and has to follow LaunchCommand::DefaultWaitSeconds.
constexpr const char* WaitHelp[] = {"how long to wait for KORVA to be connected and stopped (default 60)"};
constexpr const char* ExportHistoryHelp[] = {
    "write the machine's record (sends, jobs, alarms, connection,",
    "tools) to FILE as CSV, oldest first; needs no display and may",
    "run while KORVA Rivo runs",
};
constexpr const char* SinceHelp[] = {"only the events of this local day and later (with --export-history)"};
constexpr const char* HelpHelp[] = {"this text"};
constexpr const char* VersionHelp[] = {"the version"};

// The order here is the order of --help and of the manual page. A value of "" means the option
// takes none; both readers test *option.value, so value must never be null.
constexpr LaunchOption Options[] = {
    {"--send", "FILE", SendHelp},
    {"--folder", "NAME", FolderHelp},
    {"--wait", "SECONDS", WaitHelp},
    {"--export-history", "FILE", ExportHistoryHelp},
    {"--since", "YYYY-MM-DD", SinceHelp},
    {"--help", "", HelpHelp},
    {"--version", "", VersionHelp},
};

// The codes must stay in increasing order. `summary` goes to the manual page and `help` to --help.
// --help sets every code above SendTransferFailedBase in two columns: for these nine rows, rows =
// (9 + 1) / 2 = 5, so 21 to 25 run down the left column and 26 to 29 down the right.
constexpr SendOutcome Outcomes[] = {
    {SendSent, "the file was sent", "the file was sent"},
    {SendNotReached,
     "the running program could not be reached or started, or answered in another protocol version; or its "
     "settings folder cannot hold the lock file, so no program there could be found (none is started)",
     "the running program could not be reached or started"},
    {SendUsage, "the command line is wrong", "the command line is wrong"},
    {SendRefused,
     "refused by the intake: not a G-code file, a path that does not fit or is not UTF-8, or a folder name longer "
     "than 30 bytes",
     "refused: not a G-code file, a path that cannot be sent, a folder name too long"},
    {SendNotConnected, "KORVA was not connected (identified, with a status) within the wait",
     "KORVA was not connected within the wait"},
    {SendMachining, "the machine was still machining when the wait ended",
     "the machine was still machining when the wait ended"},
    {SendAnotherSend,
     "another send was already waiting or running (also a transfer started in the window that still ran when "
     "the wait ended)",
     "another send was already waiting or running"},
    {SendFetchingTools, "the tools were still being fetched when the wait ended",
     "the tools were still being fetched when the wait ended"},
    {SendNoDisplay, "the program does not run and there is no display to start it on",
     "no display to start KORVA Rivo on"},
    {SendClosed, "the program was closed, or the user disconnected, before the file was sent",
     "KORVA Rivo was closed, or disconnected, before the file was sent"},
    {SendStopped,
     "sending was stopped in the window (Stop Sending, or Stop when asked on closing or disconnecting); the "
     "output says how much of the file the machine's drive holds",
     "sending was stopped in the window; the output says what the drive holds"},
    {SendTransferFailedBase + 1, "transfer failed: no response from KORVA", "no response from KORVA"},
    {SendTransferFailedBase + 2, "transfer failed: no USB flash drive in KORVA", "no USB flash drive in KORVA"},
    {SendTransferFailedBase + 3, "transfer failed: KORVA refused the file start", "KORVA refused the file start"},
    {SendTransferFailedBase + 4, "transfer failed: canceled by the user on KORVA", "canceled on KORVA"},
    {SendTransferFailedBase + 5, "transfer failed: unable to write the file to USB", "unable to write to USB"},
    {SendTransferFailedBase + 6, "transfer failed: the file could not be read", "the file could not be read"},
    {SendTransferFailedBase + 7, "transfer failed: the file changed while it was sent",
     "the file changed while it was sent"},
    {SendTransferFailedBase + 8, "transfer failed: the file is 2 GB or larger", "the file is too large (2 GB or more)"},
    {SendTransferFailedBase + 9, "transfer failed: folder and file name too long to send",
     "folder and file name too long to send"},
};

// One row per shut gate; IntakeGate::Open has none. NotConnected must stay first, because
// OutcomeOfGate falls back to Gates[0].
constexpr GateOutcome Gates[] = {
    {IntakeGate::NotConnected, "KORVA is not connected", SendNotConnected, "KORVA was not connected within",
     "not connected"},
    {IntakeGate::Machining, "the machine is machining", SendMachining, "The machine was still machining after",
     "still machining"},
    {IntakeGate::FetchingTools, "the tools are being fetched", SendFetchingTools,
     "The tools were still being fetched after", "the tools were being fetched"},
    {IntakeGate::Sending, "a file is being sent", SendAnotherSend, "Another file was still being sent after",
     "another file was being sent"},
};

QString Seconds(int seconds) {
    // The singular is used only for exactly 1: Seconds(1) gives "1 second", and Seconds(0) gives
    // "0 seconds".
    return QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

} // namespace

std::span<const LaunchOption> LaunchOptionTable() {
    return Options;
}

std::span<const SendOutcome> SendOutcomeTable() {
    return Outcomes;
}

std::span<const GateOutcome> GateOutcomeTable() {
    return Gates;
}

// A linear search over the four rows; the first row whose gate matches is returned.
const GateOutcome& OutcomeOfGate(IntakeGate gate) {
    for (const GateOutcome& row : Gates)
        if (row.gate == gate)
            return row;
    // Reached for Open, or for any gate without a row, which then reads as not connected.
    return Gates[0]; // IntakeGate::Open
}

QString HandOverRefusalMessage(IntakeGate gate, const QString& fileName) {
    // An open gate refused nothing, so the text is empty.
    if (gate == IntakeGate::Open)
        return {};
    // For Machining this gives the quoted name, " not taken:", a line break, then "the machine is
    // machining".
    return Quoted(fileName) + QStringLiteral(" not taken:\n") + QString::fromUtf8(OutcomeOfGate(gate).refusal);
}

namespace HandOverText {

QString Sent(const QString& fileName) {
    return QStringLiteral("File sent: ") + fileName;
}

QString Waiting(const QString& fileName) {
    return Quoted(fileName) + QStringLiteral(" will be sent\nonce KORVA is connected\nand stopped");
}

// One line for the command's output. Machining after a 60-second wait gives "The machine was still
// machining after 60 seconds".
QString WaitEnded(IntakeGate gate, int waitSeconds) {
    return QString::fromUtf8(OutcomeOfGate(gate).waitEnded) + u' ' + Seconds(waitSeconds);
}

// The same case as a message-window text: the quoted name, " was not sent:", a line break, then
// "still machining after 60 seconds".
QString WaitEndedMessage(const QString& fileName, IntakeGate gate, int waitSeconds) {
    return Quoted(fileName) + QStringLiteral(" was not sent:\n") + QString::fromUtf8(OutcomeOfGate(gate).waitedReason) +
           QStringLiteral(" after ") + Seconds(waitSeconds);
}

QString AnotherSend() {
    return QStringLiteral("Another file is already waiting to be sent or being sent");
}

QString FolderTooLong(const QString& folder) {
    return QStringLiteral("Folder name longer than 30 bytes: ") + folder;
}

QString NotTaken(const QString& fileName, const QString& refusal) {
    return Quoted(fileName) + QStringLiteral(" not taken:\n") + refusal;
}

QString Disconnected(const QString& fileName) {
    return QStringLiteral("Disconnected before ") + Quoted(fileName) + QStringLiteral(" was sent");
}

QString Closed() {
    return QStringLiteral("KORVA Rivo was closed before the file was sent");
}

QString CalledOff(const QString& fileName) {
    return Quoted(fileName) + QStringLiteral(" will not be sent:\nthe command that sent it has ended");
}

// The path is expected to be already escaped (\xNN for bytes that are not UTF-8). Nothing here
// escapes it again.
QString NotUtf8(const QString& shownPath) {
    return QStringLiteral("Not a UTF-8 path: ") + shownPath;
}

QString NotUtf8Message(const QString& shownPath) {
    return Quoted(shownPath) + QStringLiteral(" not taken:\nits path is not UTF-8");
}

QString NotListening(const QString& reason) {
    return QStringLiteral("A second start will not find\nthis KORVA Rivo: ") + reason;
}

} // namespace HandOverText

} // namespace korva
