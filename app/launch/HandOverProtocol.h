#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace korva::handover {

// The talk between a second start (or a script's --send) and the running program, over a local
// socket that only the same user can reach. One request per connection, one reply:
//
//   request   {"v":1,"type":"open","files":["/abs/part.nc"],"activation":"token"}
//             ("notUtf8": a path of the command line that is not UTF-8, its odd bytes escaped, for
//             the message window only; optional, and then "files" is empty)
//   reply     {"v":1,"type":"done","code":0}
//
//   request   {"v":1,"type":"send","file":"/abs/part.nc","folder":"JOBS","wait":60,"waited":2500}
//             ("folder" optional; "waited": milliseconds of the wait spent before asking, optional)
//   reply     {"v":1,"type":"done","code":0,"text":"File sent: part.nc"}
//
//   request   {"v":1,"type":"state"}
//   reply     {"v":1,"type":"done","code":0,"text":"window=main\nconnected=1\nfile=part.nc\nmessage=..."}
//
// Each message is one line of compact JSON (UTF-8) ended by "\n", at most MaxLineBytes long. "v" is the
// protocol version: a side that meets another version, an unknown type, a malformed or too long line
// answers (when it can) with code 1 and closes. A connection that ends before its reply tells the
// asking side that the program went away; a peer that disconnects early costs the other side nothing.
inline constexpr int ProtocolVersion = 1;
// A request is a path and a few fields; a longer line is not this protocol.
inline constexpr qsizetype MaxLineBytes = 64 * 1024;

inline constexpr char TypeOpen[] = "open";
inline constexpr char TypeSend[] = "send";
inline constexpr char TypeState[] = "state";
inline constexpr char TypeDone[] = "done";

// The message as one line: `message` with "v" set, compact, ended by "\n".
QByteArray EncodeLine(QJsonObject message);

// A line (without its "\n") as a message of this protocol version; nullopt with the reason otherwise.
std::optional<QJsonObject> DecodeLine(const QByteArray& line, QString* error = nullptr);

// Collects bytes as they arrive and hands out whole lines. It never holds more than MaxLineBytes of
// a line that has not ended: past that it gives up (Overflowed) and keeps nothing.
class LineReader {
public:
    void Append(QByteArrayView bytes);
    // The next whole line without its "\n", or nullopt when none is complete yet.
    std::optional<QByteArray> NextLine();
    // More than MaxLineBytes arrived without a line end: the peer is not speaking this protocol.
    bool Overflowed() const { return overflowed_; }
    qsizetype BufferedBytes() const { return buffer_.size(); }
    // Frees what is held.
    void Clear();

private:
    QByteArray buffer_;
    bool overflowed_ = false;
};

// {"type":"done","code":code,"text":text}
QJsonObject DoneMessage(int code, const QString& text = {});

// One request as the running program takes it, checked.
struct Request {
    enum class Kind {
        Open,    // files, activation, notUtf8
        Send,    // file, folder, waitSeconds, waitedMs
        State,
        Refused, // answered with code and text at once, nothing else done
    };
    Kind kind = Kind::Refused;
    QString type; // as the peer named it
    QStringList files;
    QString activation;
    QString notUtf8;
    QString file;
    std::optional<QString> folder;
    int waitSeconds = 0;
    qint64 waitedMs = 0;
    int code = 1;
    QString text;
};

// The request a line (without its "\n") carries, or why it is refused.
Request ParseRequest(const QByteArray& line);

// The running program's side of one connection, apart from the socket: takes the bytes as they come,
// in any split, and yields the one request once its line has ended (or a refusal once the line is
// too long). What follows the request is dropped, not kept.
class RequestReader {
public:
    // The request, the first time one is complete; nullopt before and after.
    std::optional<Request> Feed(QByteArrayView bytes);
    bool Done() const { return done_; }
    qsizetype BufferedBytes() const { return reader_.BufferedBytes(); }
    void Release() { reader_.Clear(); }

private:
    LineReader reader_;
    bool done_ = false;
};

} // namespace korva::handover
