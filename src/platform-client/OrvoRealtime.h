#pragma once

#include "Clock.h"
#include "OrvoExecutor.h"
#include "OrvoProject.h"
#include "RandomSource.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QWebSocket;

namespace tunora {

// One frame of the realtime channel: text or bytes.
struct OrvoRealtimeMessage {
    enum class Kind { string, data };
    Kind kind = Kind::string;
    QString text;
    QByteArray bytes;

    static OrvoRealtimeMessage string(QString text) { return {Kind::string, std::move(text), {}}; }
    static OrvoRealtimeMessage data(QByteArray bytes) { return {Kind::data, {}, std::move(bytes)}; }
    friend bool operator==(const OrvoRealtimeMessage &, const OrvoRealtimeMessage &) = default;
};

// The received frames, buffered without limit until a reader takes them. It ends when its client
// is closed, or with the error of a give-up; the messages buffered before either stay readable.
class OrvoRealtimeStream final : public QObject {
    Q_OBJECT

public:
    bool hasMessage() const { return !m_buffer.isEmpty(); }
    OrvoRealtimeMessage takeMessage() { return m_buffer.takeFirst(); }
    qsizetype bufferedCount() const { return m_buffer.size(); }
    bool isEnded() const { return m_ended; }
    // The give-up's error, when the stream ended with one.
    std::exception_ptr error() const { return m_error; }

    // The next message; none once the stream has ended and is drained; the give-up's error is
    // thrown after the last buffered message.
    QCoro::Task<std::optional<OrvoRealtimeMessage>> next();

Q_SIGNALS:
    void messageReceived();
    void ended();
    // Either of the two.
    void changed();

private:
    friend class OrvoRealtime;
    void put(OrvoRealtimeMessage message);
    void finish(std::exception_ptr error);

    QList<OrvoRealtimeMessage> m_buffer;
    bool m_ended = false;
    std::exception_ptr m_error;
};

// The platform's realtime channel: one secure web socket to `path` under the project API URL,
// opened with a token the provider hands out afresh for every attempt. It reconnects on its own
// after a random wait that grows with each failure; a client that never received a frame gives
// up after nine attempts. Sends wait in a small queue while no socket is open. Main thread only;
// destroying it closes it.
class OrvoRealtime final : public QObject {
    Q_OBJECT

public:
    enum class State { idle, connecting, connected, reconnecting, closed, failed };
    Q_ENUM(State)
    using Message = OrvoRealtimeMessage;
    using TokenProvider = std::function<QCoro::Task<QString>()>;

    static constexpr double baseBackoff = 0.5;
    static constexpr double maxBackoff = 30.0;
    static constexpr int maxInitialConnectAttempts = 8;
    static constexpr int maxPendingSends = 64;
    // A longer incoming message or frame closes the socket (1009) as its header arrives and counts
    // as a dropped connection; a longer outgoing one is refused before it is sent or queued.
    static constexpr qint64 maximumMessageBytes = 1024 * 1024;
    // An attempt whose socket has not opened by then ends, and the retry rule takes over.
    static constexpr std::chrono::seconds openingLimit{60};
    // An open socket is pinged at this interval, and one that has not answered a ping by the next
    // is taken as dropped: a peer that vanished without closing (a suspended laptop, a lost
    // route) sends nothing that would tell. A whole interval to answer survives a clock that jumps.
    static constexpr std::chrono::seconds pingInterval{60};

    OrvoRealtime(QString path, OrvoQueryItems queryItems, TokenProvider tokenProvider,
                 OrvoProject project = OrvoProject::current(), Clock &clock = SteadyClock::instance(),
                 RandomSource &random = SystemRandomSource::instance(), QObject *parent = nullptr);
    ~OrvoRealtime() override;

    State state() const { return m_state; }
    // The current stream, made when there is none.
    std::shared_ptr<OrvoRealtimeStream> messages();
    void start();
    // Sent now on an open socket (a send the socket does not take whole fails), queued while a
    // run is connecting or waiting; OrvoBackendError::invalidResponse when closed, failed or
    // never started; TransportError::Kind::Other, neither sent nor queued, for a message longer
    // than maximumMessageBytes.
    QCoro::Task<> send(Message message);
    QCoro::Task<> send(QString text) { return send(Message::string(std::move(text))); }
    void close();
    qsizetype pendingSendCount() const { return m_pendingSends.size(); }

    // The socket address for `path` under `projectAPIURL`: https becomes wss and http ws, ws and
    // wss stay as written, any other scheme becomes wss; `queryItems`, when any, replace the
    // query. OrvoBackendError::invalidResponse when no URL results.
    static QUrl webSocketURL(const QUrl &projectAPIURL, const QString &path, const OrvoQueryItems &queryItems);
    // The cap of the wait before reconnect attempt `attempt` (0 for the first), in seconds.
    static double backoffCap(int attempt);

Q_SIGNALS:
    void stateChanged(tunora::OrvoRealtime::State state);

private:
    QCoro::Task<> run(std::stop_token stop);
    // One attempt: returns when the client closes; otherwise throws the attempt's error.
    QCoro::Task<> connectOnce(std::stop_token stop);
    QCoro::Task<> waitBeforeReconnect(std::stop_token stop);
    bool transmit(const Message &message);
    void flush();
    void dropSocket();
    void setState(State state);
    bool stopped(const std::stop_token &stop) const { return m_isClosed || stop.stop_requested(); }

    QString m_path;
    OrvoQueryItems m_queryItems;
    TokenProvider m_tokenProvider;
    OrvoProject m_project;
    Clock &m_clock;
    RandomSource &m_random;

    QWebSocket *m_socket = nullptr;
    bool m_socketOpen = false;
    std::optional<std::stop_source> m_runLoop;
    std::shared_ptr<OrvoRealtimeStream> m_stream;
    int m_reconnectAttempt = 0;
    bool m_hasEverConnected = false;
    bool m_isClosed = false;
    QList<Message> m_pendingSends;
    State m_state = State::idle;
};

} // namespace tunora
