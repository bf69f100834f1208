#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace korva {

class StatusBoard;
class StatusPageSession;

// The status page server's bounds (StatusPageServer), as they are unless a test changes them (a
// shorter deadline, say).
struct StatusPageLimits {
    static constexpr int MaxConnections = 32;
    static constexpr std::size_t MaxHeadBytes = 8 * 1024;
    static constexpr std::chrono::milliseconds HeadDeadline{10000};
    static constexpr std::chrono::milliseconds LingerTime{2000};
    static constexpr std::size_t LingerBytes = 64 * 1024;

    int maxConnections = MaxConnections;
    std::size_t maxHeadBytes = MaxHeadBytes;
    std::chrono::milliseconds headDeadline = HeadDeadline;
    std::chrono::milliseconds lingerTime = LingerTime;
};

// The status page's HTTP server: serves the page (index.html and its script, style and icon) and
// status.json, read-only, under /k/TOKEN/, from a thread of its own. It reads the status only from
// the StatusBoard the tick publishes to, never takes a lock of the link's, and so never delays the
// tick or a transfer, however many phones ask and however slowly.
//
// What it answers:
//   GET or HEAD /k/TOKEN/            the page          (HEAD: the same headers, no body)
//   GET or HEAD /k/TOKEN/status.json the status        (StatusJson)
//   GET or HEAD /k/TOKEN/page.js, page.css, icon.svg   the page's own files
//   another method                   405 (Allow: GET, HEAD), and the connection is closed
//   anything else, a wrong token     404, with a body that names nothing of the machine or program
//   a request head over 8 KiB        431, and the connection is closed
//   a malformed request head         400, and the connection is closed
// Every answer carries Cache-Control: no-store, Referrer-Policy: no-referrer,
// X-Content-Type-Options: nosniff and a Content-Security-Policy that lets the page load nothing but
// its own files. The token is compared in constant time. No request body is ever read: a request
// that has one is answered and its connection closed.
//
// Its bounds (StatusPageLimits): at most MaxConnections connections at once (one more is closed as soon as it is
// accepted); a connection must deliver a whole request head within HeadDeadline of being accepted,
// and after an answer, the next head within HeadDeadline of that answer: the deadline is set once
// for the whole head, not for each read, so a client that trickles a byte a second is closed as well
// as one that sends nothing. Answers must be taken within HeadDeadline too. A connection that is
// closed after an answer is half-closed first and drained for at most LingerTime (and LingerBytes),
// so that the answer reaches a client still sending rather than being lost to a reset.
//
// Start() and Stop() (and the destructor) are called from one thread, the UI thread; SetToken() and
// Token() from any thread.
class StatusPageServer {
public:
    using Limits = StatusPageLimits;

    explicit StatusPageServer(const StatusBoard& board, Limits limits = Limits());
    ~StatusPageServer(); // stops first
    StatusPageServer(const StatusPageServer&) = delete;
    StatusPageServer& operator=(const StatusPageServer&) = delete;

    // Listens on `bindAddress` ("127.0.0.1", "::1", "192.168.1.20"; empty: every address of the
    // computer, IPv6 and IPv4 alike where the system allows, else every IPv4 address) at `port` (0:
    // one the system picks, for tests) and starts serving with `token`. Returns nothing when serving,
    // or the text for the message window ("... port 8737 is in use ..."); then nothing was started and
    // nothing else is changed. A server that is already serving is stopped first.
    std::optional<QString> Start(const QString& bindAddress, quint16 port, const QString& token);

    // Stops listening, closes every connection and joins the thread. Nothing when not serving.
    void Stop();

    bool IsServing() const;
    // The port listened on (the system's pick for port 0); 0 when not serving.
    quint16 Port() const;

    // Replaces the token: from the next request on, only the new one is served and every link with
    // the old one gets 404, also on a connection that is kept open.
    void SetToken(const QString& token);
    QString Token() const;

    // The connections held now (for tests and for the status page window).
    int OpenConnections() const;

private:
    friend class StatusPageSession;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace korva
