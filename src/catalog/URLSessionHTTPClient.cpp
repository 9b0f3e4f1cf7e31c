#include "URLSessionHTTPClient.h"

#include "BoundTask.h"
#include "CatalogError.h"
#include "Clock.h"
#include "TransportError.h"
#include "Wakeup.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcTransport, "tunora.transport")

namespace tunora {

namespace {

QNetworkAccessManager &sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Deleted while the application still stands: as one of its children it would go only
        // after the application had dropped its instance, which Qt's network code still uses.
        qAddPostRoutine([] { delete manager; });
    }
    return *manager;
}

} // namespace

QSslConfiguration URLSessionHTTPClient::sslConfiguration()
{
    static QByteArray loadedPath;
    static QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QByteArray path = qgetenv("TUNORA_EXTRA_CA_CERTS");
    if (path != loadedPath) {
        configuration = QSslConfiguration::defaultConfiguration();
        if (!path.isEmpty()) {
            const auto authorities = QSslCertificate::fromPath(QString::fromLocal8Bit(path), QSsl::Pem);
            if (authorities.isEmpty())
                qCWarning(lcTransport) << "No certificate authority could be read from TUNORA_EXTRA_CA_CERTS";
            configuration.addCaCertificates(authorities);
        }
        loadedPath = path;
    }
    return configuration;
}

namespace {

bool carriesCredentials(const HttpRequest &request)
{
    return !request.header("Authorization").isEmpty() || !request.header("apikey").isEmpty();
}

// Whether Qt's error only names the response's error status (4xx or 5xx, a 407 included): the
// response is then returned as it came. Cut transfers and refused redirects carry a status too,
// and with a success status the same content errors mean a body that failed to decompress.
bool isOnlyAnErrorStatus(QNetworkReply::NetworkError error, const QVariant &status)
{
    const bool statusKind = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError
                             && error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure)
        || error == QNetworkReply::ProxyAuthenticationRequiredError;
    return statusKind && status.isValid() && status.toInt() >= 400;
}

} // namespace

TransportError::Kind URLSessionHTTPClient::transportErrorKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // what a transfer timeout reports
        return TransportError::Kind::TimedOut;
    case QNetworkReply::HostNotFoundError: return TransportError::Kind::CannotFindHost;
    // What a connect() that fails with "network unreachable" becomes.
    case QNetworkReply::UnknownNetworkError: return TransportError::Kind::NotConnectedToInternet;
    case QNetworkReply::ConnectionRefusedError: return TransportError::Kind::CannotConnect;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // a one-shot body whose connection closed unanswered
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return TransportError::Kind::ConnectionLost;
    case QNetworkReply::SslHandshakeFailedError: return TransportError::Kind::SecureConnectionFailed;
    case QNetworkReply::InsecureRedirectError: return TransportError::Kind::RedirectRefused;
    default: return TransportError::Kind::Other;
    }
}

namespace {

// Qt may report a body cut short as the response's own error status (a 500 with half its
// body): a body shorter than its Content-Length is a lost connection, whatever the status.
bool bodyIsCut(const QNetworkReply &reply, const HttpRequest &request, int status, qsizetype received)
{
    if (request.method == "HEAD" || status < 200 || status == 204 || status == 304)
        return false;
    // Qt inflates compressed bodies; the length would count the compressed bytes.
    const QByteArray encoding = reply.rawHeader("Content-Encoding");
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return false;
    bool ok = false;
    const qint64 announced = reply.rawHeader("Content-Length").toLongLong(&ok);
    return ok && received < announced;
}

// A request body that can be read once. When a connection closes before its answer, Qt sends the
// request again on a new one; for a POST that the server may already have applied (a toggle) that
// would undo it. A body that cannot be rewound makes Qt fail the transfer instead.
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

bool isIdempotent(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

QNetworkReply *startTransfer(QNetworkRequest networkRequest, const HttpRequest &request)
{
    // Sent as a custom verb, HEAD would wait for the body its Content-Length announces until
    // the request times out.
    if (request.method == "HEAD")
        return sharedManager().head(networkRequest);
    if (request.body && !isIdempotent(request.method)) {
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body->size());
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OneShotBody(*request.body, nullptr);
        QNetworkReply *reply = sharedManager().sendCustomRequest(networkRequest, request.method, body);
        body->setParent(reply);
        return reply;
    }
    if (request.body)
        return sharedManager().sendCustomRequest(networkRequest, request.method, *request.body);
    return sharedManager().sendCustomRequest(networkRequest, request.method);
}

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Aborts `reply` once `timeout` passes on `clock` without a byte moving either way; `timedOut`
// then tells the abort from a cancellation. Ends when `stop` is requested.
// The progress is watched while `context` lives.
void watchOnClock(QNetworkReply *reply, QObject *context, Clock *clock, std::chrono::milliseconds timeout,
                  std::shared_ptr<bool> timedOut, std::stop_token stop)
{
    auto lastProgress = std::make_shared<std::chrono::milliseconds>(clock->now());
    const auto touch = [clock, lastProgress] { *lastProgress = clock->now(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, touch);
    QObject::connect(reply, &QNetworkReply::downloadProgress, context, touch);
    QObject::connect(reply, &QNetworkReply::uploadProgress, context, touch);
    startDetached(
        [clock, timeout, lastProgress, timedOut, target = QPointer<QNetworkReply>(reply)](
            std::stop_token stop) -> QCoro::Task<> {
            for (;;) {
                const auto due = *lastProgress + timeout;
                const auto now = clock->now();
                if (now >= due)
                    break;
                co_await clock->sleep(due - now, stop);
            }
            if (target && !target->isFinished()) {
                *timedOut = true;
                target->abort();
            }
        },
        std::move(stop));
}

struct StopOnExit {
    std::stop_source &source;
    ~StopOnExit() { source.request_stop(); }
};

std::atomic<int> unseenReads{0};

// A read stopped while under way is left to finish unseen, its bytes dropped as they come: over
// HTTP/1.1 an abort closes the connection, and the next request (a search field stops one search
// per keystroke) would pay a new connection and TLS handshake, whose memory the C library keeps.
// It is cut off once it runs longer than `grace` (on `clock`, or Qt's timer without one) or its
// body passes `maximumBytes`.
void finishUnseen(QNetworkReply *reply, Clock *clock, std::chrono::milliseconds grace, qint64 maximumBytes)
{
    ++unseenReads;
    auto end = std::make_shared<std::stop_source>();
    // Qt reports progress at most every so often; the bytes are counted here as they are dropped.
    const auto dropOrCut = [reply, maximumBytes, dropped = std::make_shared<qint64>(0)] {
        *dropped += std::max<qint64>(0, reply->skip(reply->bytesAvailable()));
        bool announced = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (((announced && length > maximumBytes) || *dropped > maximumBytes) && !reply->isFinished())
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, dropOrCut);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, dropOrCut);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, end] {
        end->request_stop();
        --unseenReads;
        reply->deleteLater();
    });
    const auto cut = [target = QPointer<QNetworkReply>(reply)] {
        if (target && !target->isFinished())
            target->abort();
    };
    if (clock) {
        startDetached(
            [clock, grace, cut](std::stop_token stop) -> QCoro::Task<> {
                co_await clock->sleep(grace, stop);
                cut();
            },
            end->get_token());
    } else {
        // The reply's own timer: it goes with the reply, also when the process ends first.
        QTimer::singleShot(grace, reply, cut);
    }
    dropOrCut();
}

} // namespace

URLSessionHTTPClient::URLSessionHTTPClient(Clock *stoppedReadClock) : m_stoppedReadClock(stoppedReadClock) {}

int URLSessionHTTPClient::stoppedReadsRunning()
{
    return unseenReads;
}

QCoro::Task<HttpResult> URLSessionHTTPClient::send(HttpRequest request, std::stop_token stop)
{
    const QString scheme = request.url.scheme().toLower();
    // Anything but http(s) would let a row's address read local files.
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw CatalogError::invalidResponse();
    if (stop.stop_requested())
        throw Cancelled{};

    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (!request.clock)
        networkRequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                carriesCredentials(request) ? QNetworkRequest::SameOriginRedirectPolicy
                                                            : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (scheme == QLatin1String("https"))
        networkRequest.setSslConfiguration(sslConfiguration());

    std::unique_ptr<QNetworkReply, DeleteLater> reply(startTransfer(networkRequest, request));
    std::stop_source watchdog;
    const StopOnExit endWatchdog{watchdog};
    const auto timedOut = std::make_shared<bool>(false);
    // The checks below hold the request's clock and a reference into this frame: they go with the
    // frame, while a stopped read's reply may outlive it (and Qt's own connections must stay).
    QObject frameChecks;
    if (request.clock && request.timeout.count() > 0)
        watchOnClock(reply.get(), &frameChecks, request.clock, request.timeout, timedOut, watchdog.get_token());
    // Stopped as soon as the answer announces or reaches more than it may hold, so that a huge
    // answer never sits in memory whole.
    bool tooLarge = false;
    if (const std::optional<qint64> limit = request.maximumBodyBytes) {
        const auto check = [target = reply.get(), limit = *limit, &tooLarge] {
            bool announced = false;
            const qint64 length = target->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
            if ((announced && length > limit) || target->bytesAvailable() > limit) {
                if (!tooLarge && !target->isFinished()) {
                    tooLarge = true;
                    target->abort();
                }
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &frameChecks, check);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &frameChecks, check);
    }
    // A stopped read (or a request marked as one) is left running (finishUnseen); anything else is
    // aborted, so that a change the user stopped before it went out never goes.
    const bool read = request.method == "GET" || request.method == "HEAD" || request.onlyReads;
    Wakeup settled;
    QObject::connect(reply.get(), &QNetworkReply::finished, &settled, &Wakeup::fire);
    if (!reply->isFinished()) {
        // Queued: the awaiting task must not resume inside request_stop(). A reply that has
        // already failed is left alone: aborting it reports its error a second time.
        std::stop_callback endOnStop(stop, [read, target = QPointer<QNetworkReply>(reply.get()),
                                            woken = QPointer<Wakeup>(&settled)] {
            QMetaObject::invokeMethod(
                woken,
                [read, target, woken] {
                    if (!read && target && !target->isFinished())
                        target->abort();
                    else if (woken)
                        woken->fire();
                },
                Qt::QueuedConnection);
        });
        co_await qCoro(&settled, &Wakeup::fired);
    }
    QObject::disconnect(reply.get(), nullptr, &frameChecks, nullptr);
    if (stop.stop_requested()) {
        if (!reply->isFinished())
            finishUnseen(reply.release(), m_stoppedReadClock, stoppedReadGrace,
                         std::min(stoppedReadBytes, request.maximumBodyBytes.value_or(stoppedReadBytes)));
        throw Cancelled{};
    }
    watchdog.request_stop();
    if (*timedOut)
        throw TransportError(TransportError::Kind::TimedOut);
    if (tooLarge || (request.maximumBodyBytes && reply->bytesAvailable() > *request.maximumBodyBytes))
        throw TransportError(TransportError::Kind::ResponseTooLarge);

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error != QNetworkReply::NoError && !isOnlyAnErrorStatus(error, status))
        throw TransportError(transportErrorKind(error));
    if (!status.isValid())
        throw CatalogError::invalidResponse();

    HttpResult result;
    result.body = reply->readAll();
    if (bodyIsCut(*reply, request, status.toInt(), result.body.size()))
        throw TransportError(TransportError::Kind::ConnectionLost);
    result.response.statusCode = status.toInt();
    result.response.headers = reply->rawHeaderPairs();
    result.response.url = reply->url();
    co_return result;
}

} // namespace tunora
