#include "statuspage/StatusPageServer.h"

#include "statuspage/StatusBoard.h"
#include "statuspage/StatusJson.h"
#include "statuspage/StatusPageAssets.h"

#include <QDateTime>
#include <array>
#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace korva {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// What the page may load: its own script, style and icon, and status.json; nothing inline, nothing
// from elsewhere, no forms, no frames around it.
constexpr std::string_view ContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The bodies of the refusals: plain words that say nothing of what answers them.
constexpr std::string_view NotFoundBody = "Not found\n";
constexpr std::string_view MethodNotAllowedBody = "Method not allowed\n";
constexpr std::string_view HeadTooLargeBody = "Request header fields too large\n";
constexpr std::string_view BadRequestBody = "Bad request\n";
constexpr std::string_view PlainText = "text/plain; charset=utf-8";

// The token's place in the path.
constexpr std::string_view TokenPrefix = "/k/";

// Whether `given` is `expected`, in a time that depends only on the expected token's length (which is
// no secret): every byte is compared, whatever the first difference, so the answer's timing tells a
// guesser nothing of how much of a guess was right.
bool SameToken(std::string_view given, std::string_view expected) {
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        difference |= unsigned(g ^ static_cast<unsigned char>(expected[i]));
    }
    return !expected.empty() && difference == 0;
}

// What a request asks for, once its method and path are read.
struct Answer {
    http::status status = http::status::not_found;
    std::string_view contentType = PlainText;
    std::string body;
    bool close = false; // the connection is closed after it
};

} // namespace

// One connection, owned by its pending operations (each holds a shared pointer to it): it ends when
// the last of them completes without starting another. Everything here runs on the server's thread.
class StatusPageSession : public std::enable_shared_from_this<StatusPageSession> {
public:
    StatusPageSession(StatusPageServer::Impl& server, tcp::socket socket);
    ~StatusPageSession();

    void Start() { ReadHead(); }
    // Closes the socket: every pending operation ends with an error, and the session with them.
    void Close();

private:
    void ReadHead();
    void OnHead(error_code error);
    Answer Handle(const http::request<http::empty_body>& request) const;
    void Send(Answer answer, bool head, bool keepAlive);
    void Linger();

    StatusPageServer::Impl& server_;
    beast::tcp_stream stream_;
    // Holds the head being read (and any bytes a client sent after it, read with it); the parser
    // stops at the head limit well before this is full.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
    std::list<StatusPageSession*>::iterator place_;
};

struct StatusPageServer::Impl {
    Impl(const StatusBoard& b, Limits l) : board(b), limits(l) {}

    const StatusBoard& board;
    const Limits limits;

    mutable std::mutex tokenMutex;
    std::string token;

    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptPause;
    std::thread thread;
    quint16 port = 0;

    // The server thread's own (and, once it has been joined, Stop()'s): the sessions alive.
    std::list<StatusPageSession*> sessions;
    std::atomic<int> openConnections{0};

    std::string CurrentToken() const {
        const std::lock_guard lock(tokenMutex);
        return token;
    }

    void Accept() {
        acceptor->async_accept([this](error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted || !acceptor->is_open())
                return;
            if (error) {
                // Out of descriptors, say: tried again a little later, not in a busy loop.
                acceptPause->expires_after(std::chrono::milliseconds(100));
                acceptPause->async_wait([this](error_code waited) {
                    if (!waited)
                        Accept();
                });
                return;
            }
            if (int(sessions.size()) >= limits.maxConnections) {
                // One too many: closed at once, before anything of it is read, so that a flood of
                // connections costs no more than the connections already held.
                error_code ignored;
                socket.shutdown(tcp::socket::shutdown_both, ignored);
                socket.close(ignored);
            } else {
                std::make_shared<StatusPageSession>(*this, std::move(socket))->Start();
            }
            Accept();
        });
    }

    // On the server thread, at Stop(): no new connection, and every held one closed.
    void CloseAll() {
        error_code ignored;
        acceptor->close(ignored);
        acceptPause->cancel();
        for (StatusPageSession* session : sessions)
            session->Close();
    }
};

StatusPageSession::StatusPageSession(StatusPageServer::Impl& server, tcp::socket socket)
    : server_(server), stream_(std::move(socket)), buffer_(server.limits.maxHeadBytes + 8 * 1024) {
    place_ = server_.sessions.insert(server_.sessions.end(), this);
    server_.openConnections.fetch_add(1, std::memory_order_relaxed);
}

StatusPageSession::~StatusPageSession() {
    server_.sessions.erase(place_);
    server_.openConnections.fetch_sub(1, std::memory_order_relaxed);
}

void StatusPageSession::Close() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
}

void StatusPageSession::ReadHead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHeadBytes));
    // Once for the whole head: every read of it counts against the same deadline.
    stream_.expires_after(server_.limits.headDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](error_code error, std::size_t) { self->OnHead(error); });
}

void StatusPageSession::OnHead(error_code error) {
    if (error == http::error::header_limit) {
        Send(Answer{http::status::request_header_fields_too_large, PlainText, std::string(HeadTooLargeBody), true},
             false, false);
        return;
    }
    if (error) {
        // A head the parser refuses gets a 400; a closed connection, a reset or the deadline passing
        // (the stream has closed the socket then) end the session without a word.
        if (error.category() == http::make_error_code(http::error::bad_target).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message) {
            Send(Answer{http::status::bad_request, PlainText, std::string(BadRequestBody), true}, false, false);
            return;
        }
        Close();
        return;
    }

    const http::request<http::empty_body>& request = parser_->get();
    Answer answer = Handle(request);
    // A request with a body is answered, and its connection closed without the body being read.
    const bool hasBody = parser_->chunked() || (parser_->content_length() && *parser_->content_length() > 0);
    const bool keepAlive = request.keep_alive() && !hasBody && !answer.close;
    Send(std::move(answer), request.method() == http::verb::head, keepAlive);
}

Answer StatusPageSession::Handle(const http::request<http::empty_body>& request) const {
    const http::verb method = request.method();
    if (method != http::verb::get && method != http::verb::head)
        return Answer{http::status::method_not_allowed, PlainText, std::string(MethodNotAllowedBody), true};

    const Answer notFound{http::status::not_found, PlainText, std::string(NotFoundBody), false};
    std::string_view target(request.target().data(), request.target().size());
    if (const std::size_t query = target.find_first_of("?#"); query != std::string_view::npos)
        target = target.substr(0, query);
    if (target.substr(0, TokenPrefix.size()) != TokenPrefix)
        return notFound;
    target.remove_prefix(TokenPrefix.size());
    const std::size_t slash = target.find('/');
    if (slash == std::string_view::npos)
        return notFound;
    if (!SameToken(target.substr(0, slash), server_.CurrentToken()))
        return notFound;
    const std::string_view name = target.substr(slash + 1);

    if (name == "status.json") {
        const QByteArray json = StatusJson(*server_.board.Latest(), QDateTime::currentDateTimeUtc());
        return Answer{http::status::ok, "application/json", json.toStdString(), false};
    }
    if (const std::optional<StatusPageAsset> asset = FindStatusPageAsset(name))
        return Answer{http::status::ok, asset->contentType, std::string(asset->bytes), false};
    return notFound;
}

void StatusPageSession::Send(Answer answer, bool head, bool keepAlive) {
    auto response = std::make_shared<http::response<http::string_body>>(answer.status, 11);
    response->set(http::field::content_type, beast::string_view(answer.contentType.data(), answer.contentType.size()));
    response->set(http::field::cache_control, "no-store");
    response->set("Referrer-Policy", "no-referrer");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Content-Security-Policy",
                  beast::string_view(ContentSecurityPolicy.data(), ContentSecurityPolicy.size()));
    if (answer.status == http::status::method_not_allowed)
        response->set(http::field::allow, "GET, HEAD");
    response->keep_alive(keepAlive);
    // HEAD: the length the body would have, and no body.
    response->content_length(answer.body.size());
    if (!head)
        response->body() = std::move(answer.body);

    // The answer must be taken within the deadline too: a client that stops reading is not waited
    // for.
    stream_.expires_after(server_.limits.headDeadline);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, keepAlive](error_code error, std::size_t) {
                          if (error) {
                              self->Close();
                              return;
                          }
                          if (keepAlive)
                              self->ReadHead();
                          else
                              self->Linger();
                      });
}

void StatusPageSession::Linger() {
    // The answer is out: no more is sent. What the client still sends (a body, the rest of a head
    // too large) is read and thrown away for a short while, so that the socket is not closed on
    // unread bytes, which would reset the connection and could lose the answer on the client's side.
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (drained_ == 0)
        stream_.expires_after(server_.limits.lingerTime);
    stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](error_code error, std::size_t count) {
        self->drained_ += count;
        if (error || self->drained_ >= StatusPageLimits::LingerBytes) {
            self->Close();
            return;
        }
        self->Linger();
    });
}

StatusPageServer::StatusPageServer(const StatusBoard& board, Limits limits)
    : impl_(std::make_unique<Impl>(board, limits)) {}

StatusPageServer::~StatusPageServer() {
    Stop();
}

std::optional<QString> StatusPageServer::Start(const QString& bindAddress, quint16 port, const QString& token) {
    Stop();

    auto io = std::make_unique<asio::io_context>(1);
    auto acceptor = std::make_unique<tcp::acceptor>(*io);
    const QString shownAddress = bindAddress.isEmpty() ? QStringLiteral("every address") : bindAddress;
    const auto failure = [&](const error_code& error) {
        if (error == asio::error::address_in_use)
            return QStringLiteral("The status page cannot be served on port %1: the port is in use by another "
                                  "program. Choose another port.")
                .arg(port);
        if (error == asio::error::access_denied)
            return QStringLiteral("The status page cannot be served on port %1: this user may not use that port. "
                                  "Choose a port above 1023.")
                .arg(port);
        if (error == boost::system::errc::address_not_available)
            return QStringLiteral("The status page cannot be served on %1: it is not an address of this computer.")
                .arg(shownAddress);
        return QStringLiteral("The status page cannot be served on %1, port %2: %3")
            .arg(shownAddress, QString::number(port), QString::fromLocal8Bit(error.message()));
    };

    // Opens, binds and listens on `address`; an error leaves the acceptor closed.
    const auto listen = [&](const asio::ip::address& address, bool dualStack) {
        error_code error;
        const tcp::endpoint endpoint(address, port);
        acceptor->open(endpoint.protocol(), error);
        if (!error && address.is_v6())
            acceptor->set_option(asio::ip::v6_only(!dualStack), error);
        // Lets the page be served again on its port right after it stopped, while connections of the
        // last run wait out their time; it does not let two programs listen on one port.
        if (!error)
            acceptor->set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            acceptor->bind(endpoint, error);
        if (!error)
            acceptor->listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            error_code ignored;
            acceptor->close(ignored);
        }
        return error;
    };

    error_code error;
    if (bindAddress.isEmpty()) {
        // Every address: IPv6's, with IPv4's mapped in; where the system has no IPv6, IPv4's only.
        error = listen(asio::ip::address_v6::any(), true);
        if (error && error != asio::error::address_in_use && error != asio::error::access_denied)
            error = listen(asio::ip::address_v4::any(), false);
    } else {
        QString text = bindAddress;
        if (text.startsWith(u'[') && text.endsWith(u']'))
            text = text.mid(1, text.size() - 2);
        const asio::ip::address address = asio::ip::make_address(text.toStdString(), error);
        if (error)
            return QStringLiteral("The status page cannot be served on \"%1\": it is not an IP address.").arg(bindAddress);
        error = listen(address, false);
    }
    if (error)
        return failure(error);

    SetToken(token);
    impl_->port = acceptor->local_endpoint(error).port();
    impl_->acceptPause = std::make_unique<asio::steady_timer>(*io);
    impl_->acceptor = std::move(acceptor);
    impl_->io = std::move(io);
    impl_->Accept();
    impl_->thread = std::thread([io = impl_->io.get()] { io->run(); });
    return std::nullopt;
}

void StatusPageServer::Stop() {
    if (!impl_->io)
        return;
    Impl* impl = impl_.get();
    asio::post(*impl->io, [impl] {
        impl->CloseAll();
        impl->io->stop();
    });
    if (impl->thread.joinable())
        impl->thread.join();
    // The thread is gone: what is left runs here. The acceptor goes before the context it belongs
    // to; the sessions go with the context, which destroys the operations that held them.
    impl->acceptor.reset();
    impl->acceptPause.reset();
    impl->io.reset();
    impl->port = 0;
}

bool StatusPageServer::IsServing() const {
    return impl_->io != nullptr;
}

quint16 StatusPageServer::Port() const {
    return impl_->port;
}

void StatusPageServer::SetToken(const QString& token) {
    std::string bytes = token.toStdString();
    const std::lock_guard lock(impl_->tokenMutex);
    impl_->token.swap(bytes);
}

QString StatusPageServer::Token() const {
    return QString::fromStdString(impl_->CurrentToken());
}

int StatusPageServer::OpenConnections() const {
    return impl_->openConnections.load(std::memory_order_relaxed);
}

} // namespace korva
