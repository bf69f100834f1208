#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace korva::test {

// A plain TCP client for the status page's tests: raw bytes out, raw bytes in, so that the tests can
// send what no browser would (a head too large, a method the page never uses, a head a byte at a
// time). Blocking sockets with poll() for the waits; the server runs on its own thread, so no event
// loop is needed. Loopback addresses only.
class RawHttpClient {
public:
    RawHttpClient() = default;
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;
    ~RawHttpClient() { Close(); }

    // Connects to `address` ("127.0.0.232" or "::1") at `port`; false when refused.
    bool Connect(const std::string& address, quint16 port) {
        Close();
        sockaddr_storage storage{};
        socklen_t length = 0;
        int family = AF_INET;
        if (address.find(':') != std::string::npos) {
            family = AF_INET6;
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            if (::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr) != 1)
                return false;
            length = sizeof(sockaddr_in6);
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            if (::inet_pton(AF_INET, address.c_str(), &a->sin_addr) != 1)
                return false;
            length = sizeof(sockaddr_in);
        }
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return false;
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
            Close();
            return false;
        }
        return true;
    }

    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    bool IsOpen() const { return fd_ >= 0; }

    // Sends all of `bytes`; false when the server has closed the connection (no SIGPIPE).
    bool Send(const QByteArray& bytes) {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t count = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            sent += count;
        }
        return true;
    }

    // What one read waits for.
    enum class Read { Data, Closed, Nothing };

    // Waits up to `ms` for bytes and appends them to `into`: Data when some came, Closed when the
    // server closed the connection (an orderly close or a reset), Nothing when the time passed.
    Read ReadSome(QByteArray& into, int ms) {
        pollfd p{fd_, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, ms);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            return Read::Nothing;
        char buffer[16384];
        const ssize_t count = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return Read::Closed;
        into.append(buffer, qsizetype(count));
        return Read::Data;
    }

    // Reads until the server closes the connection or `ms` pass; `closed` says which.
    QByteArray ReadUntilClosed(int ms, bool* closed = nullptr) {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                break;
            const Read read = ReadSome(bytes, int(left));
            if (read == Read::Closed) {
                if (closed)
                    *closed = true;
                return bytes;
            }
            if (read == Read::Nothing)
                break;
        }
        if (closed)
            *closed = false;
        return bytes;
    }

    // Reads one response whose body has a Content-Length (or none, after a HEAD: `head`), leaving the
    // connection open; empty when none came within `ms`.
    QByteArray ReadResponse(int ms, bool head = false) {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const qsizetype end = bytes.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype wanted = head ? 0 : ContentLength(bytes.left(end));
                if (bytes.size() >= end + 4 + wanted)
                    return bytes;
            }
            const qint64 left = ms - clock.elapsed();
            if (left <= 0 || ReadSome(bytes, int(left)) != Read::Data)
                return bytes;
        }
    }

    static qsizetype ContentLength(const QByteArray& head) {
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-length:"))
                return trimmed.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

private:
    int fd_ = -1;
};

// A response taken apart: its status code, its header fields (names in lower case) and its body.
struct ParsedResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> fields;
    QByteArray head;
    QByteArray body;

    QByteArray Field(const QByteArray& name) const {
        for (const auto& [n, v] : fields) {
            if (n == name)
                return v;
        }
        return {};
    }
    bool Has(const QByteArray& name) const {
        for (const auto& field : fields) {
            if (field.first == name)
                return true;
        }
        return false;
    }

    static ParsedResponse From(const QByteArray& bytes) {
        ParsedResponse response;
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0 || !bytes.startsWith("HTTP/1.1 "))
            return response;
        response.head = bytes.left(end);
        response.body = bytes.mid(end + 4);
        const QList<QByteArray> lines = response.head.split('\n');
        response.status = lines.first().mid(9, 3).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                response.fields.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        return response;
    }
};

} // namespace korva::test
