#pragma once

#include "transfer/FileIntakeControl.h"

#include <QString>
#include <span>

namespace korva {

// The outcome of a send handed over by a script (`--send`), which is also the exit code of the
// command. One code per outcome; a failed transfer gives TransferFailedBase + its TransferResult.
// Each code is told in SendOutcomeTable below.
enum SendExitCode : int {
    SendSent = 0,
    SendNotReached = 1,      // the running program could not be reached or started, or did not understand
    SendUsage = 2,           // the command line is wrong
    SendRefused = 3,         // the intake refused the file, or the folder name is too long
    SendNotConnected = 4,    // not connected (and identified, with a status) when the wait ended
    SendMachining = 5,       // the machine was still machining when the wait ended
    SendAnotherSend = 6,     // another send was already waiting or running
    SendFetchingTools = 7,   // the tools were still being fetched when the wait ended
    SendNoDisplay = 8,       // the program is not running and there is no display to start it on
    SendClosed = 10,         // the program was closed, or disconnected, before the file was sent
    SendStopped = 11,        // the transfer was stopped in the window (Stop Sending, or Stop when asked)
    SendTransferFailedBase = 20, // + TransferResult (21 no response ... 29 names too long)
};

// One option of the command line as --help tells it: "--send" with its value's name ("FILE", empty
// for none) and the help lines that follow it.
struct LaunchOption {
    const char* option;
    const char* value;
    std::span<const char* const> help;
};

// One exit code of --send: the README's table says `summary`, --help says `help` (shorter, to fit).
struct SendOutcome {
    int code;
    const char* summary;
    const char* help;
};

// The options in the order --help lists them.
std::span<const LaunchOption> LaunchOptionTable();

// Every exit code a script can meet, in increasing order.
std::span<const SendOutcome> SendOutcomeTable();

// What a shut gate means for a file handed over: why the message window refuses it at once, and, for a
// script's send whose wait ended there, its exit code and the reason given (the command's line, the
// message window's shorter one). Every shut gate has one row.
struct GateOutcome {
    IntakeGate gate;
    const char* refusal;      // "the machine is machining"
    SendExitCode code;        // SendMachining
    const char* waitEnded;    // "The machine was still machining after"
    const char* waitedReason; // "still machining"
};

std::span<const GateOutcome> GateOutcomeTable();

// The row of a gate. An open gate at the end of a wait can only mean the program was not ready, and
// reads as not connected.
const GateOutcome& OutcomeOfGate(IntakeGate gate);

// The message-window text for a file handed over while the gate is shut: which file was not taken
// and why. Empty for an open gate.
QString HandOverRefusalMessage(IntakeGate gate, const QString& fileName);

// Texts of the hand-over shown in the message window and printed by the command.
namespace HandOverText {
// "File sent: part.nc"
QString Sent(const QString& fileName);
// Shown while a script's file waits for the machine.
QString Waiting(const QString& fileName);
// The reason the wait ended without sending, at this gate, for the command's output (one line).
QString WaitEnded(IntakeGate gate, int waitSeconds);
// The same in the message window, naming the file.
QString WaitEndedMessage(const QString& fileName, IntakeGate gate, int waitSeconds);
QString AnotherSend();
QString FolderTooLong(const QString& folder);
QString NotTaken(const QString& fileName, const QString& refusal);
QString Disconnected(const QString& fileName);
QString Closed();
QString CalledOff(const QString& fileName);
// A path that is not UTF-8, shown with its odd bytes escaped: the command's line ("Not a UTF-8 path:
// /jobs/c\xff.nc") and the message window's.
QString NotUtf8(const QString& shownPath);
QString NotUtf8Message(const QString& shownPath);
// The running program cannot be found by a second start or a script (it could not listen): why.
QString NotListening(const QString& reason);
} // namespace HandOverText

} // namespace korva
