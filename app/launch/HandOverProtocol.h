#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace korva::handover {

// The talk between a second start (or a script's --send) and the running program, over a local
// socket that only the same user can reach. One request per connection, one reply:
//
//   request   {"v":1,"type":"open","files":["/abs/part.nc"],"activation":"token"}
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
inline constexpr qsizetype MaxLineBytes = 256 * 1024;

inline constexpr char TypeOpen[] = "open";
inline constexpr char TypeSend[] = "send";
inline constexpr char TypeState[] = "state";
inline constexpr char TypeDone[] = "done";

// The message as one line: `message` with "v" set, compact, ended by "\n".
QByteArray EncodeLine(QJsonObject message);

// A line (without its "\n") as a message of this protocol version; nullopt with the reason otherwise.
std::optional<QJsonObject> DecodeLine(const QByteArray& line, QString* error = nullptr);

// Collects bytes as they arrive and hands out whole lines.
class LineReader {
public:
    void Append(const QByteArray& bytes);
    // The next whole line without its "\n", or nullopt when none is complete yet.
    std::optional<QByteArray> NextLine();
    // More than MaxLineBytes arrived without a line end: the peer is not speaking this protocol.
    bool Overflowed() const { return overflowed_; }

private:
    QByteArray buffer_;
    bool overflowed_ = false;
};

// {"type":"done","code":code,"text":text}
QJsonObject DoneMessage(int code, const QString& text = {});

} // namespace korva::handover
