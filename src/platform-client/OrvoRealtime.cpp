#include "OrvoRealtime.h"

#include "BoundTask.h"
#include "OrvoBackendError.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"
#include "Wakeup.h"

#include <QCoroSignal>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace tunora {

QCoro::Task<std::optional<OrvoRealtimeMessage>> OrvoRealtimeStream::next()
{
    QPointer<OrvoRealtimeStream> self(this);
    while (m_buffer.isEmpty() && !m_ended) {
        co_await qCoro(this, &OrvoRealtimeStream::changed);
        if (!self)
            co_return std::nullopt;
    }
    if (!m_buffer.isEmpty())
        co_return m_buffer.takeFirst();
    if (m_error)
        std::rethrow_exception(m_error);
    co_return std::nullopt;
}

void OrvoRealtimeStream::put(OrvoRealtimeMessage message)
{
    if (m_ended)
        return;
    m_buffer.append(std::move(message));
    Q_EMIT messageReceived();
    Q_EMIT changed();
}

void OrvoRealtimeStream::finish(std::exception_ptr error)
{
    if (m_ended)
        return;
    m_ended = true;
    m_error = std::move(error);
    Q_EMIT ended();
    Q_EMIT changed();
}

namespace {

TransportError::Kind kindOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return TransportError::Kind::CannotConnect;
    case QAbstractSocket::HostNotFoundError: return TransportError::Kind::CannotFindHost;
    case QAbstractSocket::SocketTimeoutError: return TransportError::Kind::TimedOut;
    case QAbstractSocket::NetworkError: return TransportError::Kind::NotConnectedToInternet;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return TransportError::Kind::SecureConnectionFailed;
    default: return TransportError::Kind::ConnectionLost;
    }
}

// How one socket's attempt ended; shared by the socket's handlers and the waiting run loop.
struct AttemptEnd {
    Wakeup wakeup;
    bool done = false;
    std::optional<TransportError::Kind> error;

    void end()
    {
        if (!done) {
            done = true;
            wakeup.fireLater();
        }
    }
};

} // namespace

OrvoRealtime::OrvoRealtime(QString path, OrvoQueryItems queryItems, TokenProvider tokenProvider, OrvoProject project,
                           Clock &clock, RandomSource &random, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_queryItems(std::move(queryItems)),
      m_tokenProvider(std::move(tokenProvider)), m_project(std::move(project)), m_clock(clock), m_random(random)
{
}

OrvoRealtime::~OrvoRealtime()
{
    // Nothing keeps a client alive but its owner: going away ends the channel.
    close();
}

QUrl OrvoRealtime::webSocketURL(const QUrl &projectAPIURL, const QString &path, const OrvoQueryItems &queryItems)
{
    if (!projectAPIURL.isValid())
        throw OrvoBackendError::invalidResponse();
    QUrl url = projectAPIURL;
    const QString scheme = url.scheme();
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (lower == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (lower != QLatin1String("ws") && lower != QLatin1String("wss"))
        url.setScheme(QStringLiteral("wss"));
    const auto trimmed = [](QString text) {
        while (text.startsWith(QLatin1Char('/')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        return text;
    };
    QStringList parts;
    for (const QString &part : {trimmed(url.path(QUrl::FullyEncoded)), trimmed(path)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    url.setPath(QLatin1Char('/') + parts.join(QLatin1Char('/')), QUrl::TolerantMode);
    if (!queryItems.isEmpty())
        url = withOrvoQuery(url, queryItems);
    if (!url.isValid())
        throw OrvoBackendError::invalidResponse();
    return url;
}

double OrvoRealtime::backoffCap(int attempt)
{
    return std::min(baseBackoff * std::pow(2.0, double(attempt)), maxBackoff);
}

std::shared_ptr<OrvoRealtimeStream> OrvoRealtime::messages()
{
    if (!m_stream)
        m_stream = std::make_shared<OrvoRealtimeStream>();
    return m_stream;
}

void OrvoRealtime::start()
{
    if (m_runLoop || m_isClosed)
        return;
    messages();
    m_runLoop.emplace();
    startDetached([this](std::stop_token stop) { return run(std::move(stop)); }, m_runLoop->get_token());
}

void OrvoRealtime::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<> OrvoRealtime::send(Message message)
{
    if (m_isClosed || m_state == State::failed)
        throw OrvoBackendError::invalidResponse();
    // The other end refuses it (1009) and drops the connection: it is not sent at all.
    const qint64 size = message.kind == Message::Kind::string ? message.text.toUtf8().size() : message.bytes.size();
    if (size > maximumMessageBytes)
        throw TransportError(TransportError::Kind::Other);
    if (m_socket && m_socketOpen) {
        if (!transmit(message))
            throw TransportError(TransportError::Kind::ConnectionLost);
        co_return;
    }
    // A socket still in its handshake takes no frame: it waits here with the others.
    if (m_runLoop) {
        if (m_pendingSends.size() >= maxPendingSends)
            m_pendingSends.removeFirst();
        m_pendingSends.append(std::move(message));
        co_return;
    }
    throw OrvoBackendError::invalidResponse();
}

bool OrvoRealtime::transmit(const Message &message)
{
    // Sent only when the open socket took every byte; anything less is not a frame on the wire.
    if (message.kind == Message::Kind::string)
        return m_socket->sendTextMessage(message.text) == message.text.toUtf8().size();
    return m_socket->sendBinaryMessage(message.bytes) == message.bytes.size();
}

void OrvoRealtime::flush()
{
    while (!m_pendingSends.isEmpty() && m_socket && m_socketOpen && !m_isClosed) {
        if (!transmit(m_pendingSends.first()))
            return;
        m_pendingSends.removeFirst();
    }
}

void OrvoRealtime::dropSocket()
{
    if (!m_socket)
        return;
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    m_socketOpen = false;
    disconnect(socket, nullptr, this, nullptr);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    socket->deleteLater();
}

void OrvoRealtime::close()
{
    m_isClosed = true;
    setState(State::closed);
    if (m_runLoop) {
        m_runLoop->request_stop();
        m_runLoop.reset();
    }
    dropSocket();
    m_pendingSends.clear();
    if (m_stream)
        m_stream->finish(nullptr);
}

QCoro::Task<> OrvoRealtime::connectOnce(std::stop_token stop)
{
    QPointer<OrvoRealtime> self(this);
    // The provider's own state (a lambda's captures) must outlive its call, even when the client
    // is destroyed during it: this attempt keeps a copy until the call returns.
    const TokenProvider provider = m_tokenProvider;
    const QString token = co_await provider();
    if (!self || stopped(stop))
        co_return;
    const QUrl url = webSocketURL(m_project.projectAPIURL, m_path, m_queryItems);
    // The token and every frame would cross the network in the clear.
    if (url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) != 0)
        throw OrvoBackendError::invalidResponse();

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(URLSessionHTTPClient::sslConfiguration());
    // The frame limit too: a frame's header then refuses it before its body is read.
    socket->setMaxAllowedIncomingMessageSize(quint64(maximumMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(maximumMessageBytes));
    m_socket = socket;
    m_socketOpen = false;
    setState(m_reconnectAttempt != 0 ? State::reconnecting : State::connecting);

    const auto ending = std::make_shared<AttemptEnd>();
    // A server that takes the connection and never answers its handshake: the attempt ends.
    const auto opening = std::make_shared<std::stop_source>();
    startDetached([&clock = m_clock, ending](std::stop_token timer) -> QCoro::Task<> {
        try {
            co_await clock.sleep(openingLimit, timer);
        } catch (const Cancelled &) {
            co_return;
        }
        if (!ending->error)
            ending->error = TransportError::Kind::TimedOut;
        ending->end();
    }, opening->get_token());
    // Closing (or destroying) the client ends the limit at once, not only once this attempt resumes.
    const std::stop_callback endOpeningOnStop(stop, [opening] { opening->request_stop(); });
    auto receivedFrame = std::make_shared<bool>(false);
    const auto received = [this, receivedFrame](Message message) {
        if (!*receivedFrame) {
            *receivedFrame = true;
            m_hasEverConnected = true;
            m_reconnectAttempt = 0;
        }
        if (m_stream)
            m_stream->put(std::move(message));
    };
    // Pings the open socket; ends the attempt when a ping is still unanswered at the next.
    const auto keepalive = std::make_shared<std::stop_source>();
    const auto awaitingPong = std::make_shared<bool>(false);
    const QPointer<QWebSocket> pinged(socket);
    const auto keepAlive = [&clock = m_clock, ending, keepalive, awaitingPong, pinged]() {
        startDetached([&clock, ending, awaitingPong, pinged](std::stop_token stop) -> QCoro::Task<> {
            for (;;) {
                co_await clock.sleep(pingInterval, stop);
                if (!pinged || ending->done)
                    co_return;
                if (*awaitingPong) {
                    if (!ending->error)
                        ending->error = TransportError::Kind::TimedOut;
                    ending->end();
                    co_return;
                }
                *awaitingPong = true;
                pinged->ping();
            }
        }, keepalive->get_token());
    };
    const std::stop_callback endKeepaliveOnStop(stop, [keepalive] { keepalive->request_stop(); });
    connect(socket, &QWebSocket::pong, this, [awaitingPong] { *awaitingPong = false; });
    connect(socket, &QWebSocket::connected, this, [this, opening, ending, keepAlive] {
        opening->request_stop();
        // The opening limit (or the socket's own end) already ended this attempt: the run loop
        // drops the socket on its next turn, and nothing may read connected or flush into it.
        if (ending->done)
            return;
        m_socketOpen = true;
        setState(State::connected);
        keepAlive();
        flush();
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [received](const QString &text) { received(Message::string(text)); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [received](const QByteArray &bytes) { received(Message::data(bytes)); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [ending](QAbstractSocket::SocketError error) {
        if (!ending->error)
            ending->error = kindOf(error);
        ending->end();
    });
    connect(socket, &QWebSocket::disconnected, this, [ending] { ending->end(); });
    // close() and the destructor drop the socket without its signals: the wait ends from here.
    const QMetaObject::Connection onClose = connect(this, &OrvoRealtime::stateChanged, &ending->wakeup, [ending](State state) {
        if (state == State::closed)
            ending->end();
    });
    socket->open(request);
    if (!ending->done)
        co_await qCoro(&ending->wakeup, &Wakeup::fired);
    opening->request_stop();
    keepalive->request_stop();
    if (!self)
        co_return;
    disconnect(onClose);
    if (stopped(stop))
        co_return;
    throw TransportError(ending->error.value_or(TransportError::Kind::ConnectionLost));
}

QCoro::Task<> OrvoRealtime::waitBeforeReconnect(std::stop_token stop)
{
    setState(State::reconnecting);
    const double cap = backoffCap(m_reconnectAttempt);
    ++m_reconnectAttempt;
    constexpr quint64 scale = quint64(1) << 53;
    const quint64 r = m_random.bounded(scale + 1);
    const double seconds = cap * double(r) / double(scale);
    try {
        co_await m_clock.sleep(std::chrono::milliseconds(qint64(seconds * 1000.0)), stop);
    } catch (const Cancelled &) {
        // Closing ends the wait; the loop sees it next.
    }
}

QCoro::Task<> OrvoRealtime::run(std::stop_token stop)
{
    QPointer<OrvoRealtime> self(this);
    for (;;) {
        std::exception_ptr error;
        try {
            co_await connectOnce(stop);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        dropSocket();
        if (stopped(stop))
            break;
        if (!m_hasEverConnected && m_reconnectAttempt >= maxInitialConnectAttempts) {
            setState(State::failed);
            if (const auto stream = std::exchange(m_stream, nullptr))
                stream->finish(error ? error : std::make_exception_ptr(OrvoBackendError::invalidResponse()));
            m_pendingSends.clear();
            m_reconnectAttempt = 0;
            m_runLoop.reset();
            co_return;
        }
        co_await waitBeforeReconnect(stop);
        if (!self || stopped(stop))
            break;
    }
    if (self && m_isClosed && m_stream)
        m_stream->finish(nullptr);
}

} // namespace tunora
