#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace korva {

// What the status page shows, as one plain value: the facts of the main window at one tick, with
// its texts and colours as the window shows them. The tick fills one from the panels and publishes
// it on the StatusBoard; the page's server only ever reads published copies, so nothing it does can
// reach the link, the panels or the transfer.
//
// Times are absolute (UTC) rather than ages: the page gets the server's own time with every answer
// (StatusJson's "now") and works out "3 minutes ago" against that, so a phone whose clock is off
// still shows the right age.
struct StatusSnapshot {
    // The link as the connect window and the status line tell it.
    enum class Link {
        Off,        // not connected and not trying (the connect window is shown)
        Connecting, // "Connecting..."
        Connected,
        Lost,       // the controller stopped answering; lostSince says when
    };

    // How the last transfer ended.
    enum class Outcome { Sent, Failed, Stopped };

    struct Identity {
        QString model;    // "K8"
        QString serial;   // "K8-7000", as the identity block shows it
        QString software; // the software name as the controller sent it
    };

    struct Transfer {
        QString file;                            // the file's name as the file line shows it
        std::int32_t percent = 0;                // 0 to 100
        std::optional<std::int32_t> remainingSeconds; // none until the engine can tell
    };

    struct LastOutcome {
        Outcome outcome = Outcome::Sent;
        QString file;     // the file's name
        QDateTime at;     // when it ended (UTC)
        QString message;  // a failure's message as the window showed it; empty when sent
    };

    QString machineName;
    std::optional<Identity> identity; // none until the controller has identified itself

    Link link = Link::Off;
    QDateTime lostSince; // set while link is Lost (UTC)

    bool machining = false;

    // The status line exactly as the window shows it: its text (several lines joined by "\n", as
    // "Getting Tools\nData"), its colour as 0xRRGGBB (look/Colours.h) and whether it blinks.
    QString statusText;
    std::uint32_t statusColour = 0xDBC2C2;
    bool statusBlinks = false;

    std::int32_t jobProgress = 0; // 0 to 100, the progress ring
    std::int32_t jobCount = 0;
    std::int32_t jobTimeSeconds = 0;

    std::optional<Transfer> transfer;       // while a file is being sent
    std::optional<LastOutcome> lastOutcome; // the latest transfer's end, if any since the start
};

} // namespace korva
