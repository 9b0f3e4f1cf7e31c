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
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <cstring>
#include <functional>
#include <memory>

Q_LOGGING_CATEGORY(lcTransport, "tunora.transport")

namespace tunora {

namespace {

// The manager and its replies live on a thread of their own. For every new TLS connection Qt's
// HTTP thread waits on the manager's thread to take the news (a blocking queued call): on the GUI
// thread, every frame being built or drawn would hold up each connection in turn.
struct NetworkThread {
    QThread thread;
    QObject *context = nullptr; // lives on `thread`
    QNetworkAccessManager *manager = nullptr; // made, used and deleted on `thread`
};

NetworkThread *runningThread = nullptr;

// Qt ends its network threads with a wait that returns before a thread's own OpenSSL state is
// freed, so OpenSSL's clean-up at exit could free that state a second time (a double free, or a
// hang in the leak check at exit, about one run in a hundred under load). Asked before anything
// starts OpenSSL, it leaves its state to the system at exit instead.
[[maybe_unused]] const bool openSslLeavesItsStateAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Main thread only.
NetworkThread &networkThread()
{
    if (!runningThread) {
        runningThread = new NetworkThread;
        runningThread->thread.setObjectName(QStringLiteral("Tunora network"));
        runningThread->context = new QObject;
        runningThread->context->moveToThread(&runningThread->thread);
        runningThread->thread.start();
        // Ended while the application still stands: Qt's network code uses its instance.
        // The manager goes on its thread; the context, which delivered that call, once the thread
        // has ended.
        qAddPostRoutine([] {
            QMetaObject::invokeMethod(
                runningThread->context,
                [network = runningThread] {
                    delete network->manager;
                    network->manager = nullptr;
                },
                Qt::BlockingQueuedConnection);
            runningThread->thread.quit();
            runningThread->thread.wait();
            delete runningThread->context;
            delete runningThread;
            runningThread = nullptr;
        });
    }
    return *runningThread;
}

// On the network thread only.
QNetworkAccessManager &sharedManager()
{
    NetworkThread &network = *runningThread;
    if (!network.manager)
        network.manager = new QNetworkAccessManager(network.context);
    return *network.manager;
}

// Resumes the awaiting coroutine from the event loop of `context`'s thread.
struct ResumeOn {
    QObject *context;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const
    {
        QMetaObject::invokeMethod(context, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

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

struct StopOnExit {
    std::stop_source &source;
    ~StopOnExit() { source.request_stop(); }
};

// What the calling thread and the network thread share about one transfer. Its members are
// touched on the network thread only; `unseen` is read on the calling thread once the transfer
// has handed back.
struct Transfer {
    QPointer<QNetworkReply> reply;
    bool timedOut = false;
    bool unseen = false; // stopped while under way, and left to finish unseen
};

// The calling thread's side of one transfer: the network thread reports progress and the end
// of an unseen read to it, so that a clock (the caller's, and not thread-safe) is read only there.
class CallerSide final : public QObject {
public:
    std::chrono::milliseconds lastProgress{0};
    std::stop_source unseenEnded;
};

void onNetworkThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(networkThread().context, std::move(work), Qt::QueuedConnection);
}

void abortOnNetworkThread(const std::shared_ptr<Transfer> &transfer, bool timedOut)
{
    onNetworkThread([transfer, timedOut] {
        if (transfer->reply && !transfer->reply->isFinished()) {
            transfer->timedOut = timedOut;
            transfer->reply->abort();
        }
    });
}

// Aborts the transfer once `timeout` passes on `clock` without a byte moving either way. Runs on
// the calling thread, whose clock it is; ends when `stop` is requested.
void watchOnClock(std::shared_ptr<Transfer> transfer, std::shared_ptr<CallerSide> caller, Clock *clock,
                  std::chrono::milliseconds timeout, std::stop_token stop)
{
    caller->lastProgress = clock->now();
    startDetached(
        [transfer, caller, clock, timeout](std::stop_token stop) -> QCoro::Task<> {
            for (;;) {
                const auto due = caller->lastProgress + timeout;
                const auto now = clock->now();
                if (now >= due)
                    break;
                co_await clock->sleep(due - now, stop);
            }
            abortOnNetworkThread(transfer, true);
        },
        std::move(stop));
}

// On the network thread: tells `caller`, on its own thread, that bytes moved.
void reportProgress(QNetworkReply *reply, QObject *context, std::shared_ptr<CallerSide> caller, Clock *clock)
{
    const auto touch = [caller, clock] {
        QMetaObject::invokeMethod(
            caller.get(), [caller, clock] { caller->lastProgress = clock->now(); }, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, touch);
    QObject::connect(reply, &QNetworkReply::downloadProgress, context, touch);
    QObject::connect(reply, &QNetworkReply::uploadProgress, context, touch);
}

std::atomic<int> unseenReads{0};
// Sends from their start until their caller has taken the outcome (or dropped the task).
std::atomic<int> runningSends{0};

// A read stopped while under way is left to finish unseen, its bytes dropped as they come: over
// HTTP/1.1 an abort closes the connection, and the next request (a search field stops one search
// per keystroke) would pay a new connection and TLS handshake, whose memory the C library keeps.
// It is cut off once it runs longer than the grace (Qt's timer here, or the caller's clock, which
// `caller` is then told the end on) or its body passes `maximumBytes`. On the network thread.
void finishUnseen(QNetworkReply *reply, std::shared_ptr<CallerSide> caller, std::chrono::milliseconds grace,
                  qint64 maximumBytes)
{
    ++unseenReads;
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
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, caller] {
        --unseenReads;
        reply->deleteLater();
        if (caller) {
            QMetaObject::invokeMethod(
                caller.get(), [caller] { caller->unseenEnded.request_stop(); }, Qt::QueuedConnection);
        }
    });
    if (!caller) {
        // The reply's own timer: it goes with the reply, also when the process ends first.
        QTimer::singleShot(grace, reply, [target = QPointer<QNetworkReply>(reply)] {
            if (target && !target->isFinished())
                target->abort();
        });
    }
    dropOrCut();
}

// The transfer itself, on the network thread.
QCoro::Task<HttpResult> transferOnNetworkThread(QNetworkRequest networkRequest, HttpRequest request,
                                                std::stop_token stop, std::shared_ptr<Transfer> transfer,
                                                std::shared_ptr<CallerSide> caller, bool watched,
                                                bool unseenOnClock)
{
    if (stop.stop_requested())
        throw Cancelled{};
    std::unique_ptr<QNetworkReply, DeleteLater> reply(startTransfer(networkRequest, request));
    transfer->reply = reply.get();
    // The checks below hold a reference into this frame: they go with the frame, while a stopped
    // read's reply may outlive it (and Qt's own connections must stay).
    QObject frameChecks;
    if (watched)
        reportProgress(reply.get(), &frameChecks, caller, request.clock);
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
        if (!reply->isFinished()) {
            transfer->unseen = true;
            finishUnseen(reply.release(), unseenOnClock ? caller : nullptr, URLSessionHTTPClient::stoppedReadGrace,
                         std::min(URLSessionHTTPClient::stoppedReadBytes,
                                  request.maximumBodyBytes.value_or(URLSessionHTTPClient::stoppedReadBytes)));
        }
        throw Cancelled{};
    }
    if (transfer->timedOut)
        throw TransportError(TransportError::Kind::TimedOut);
    if (tooLarge || (request.maximumBodyBytes && reply->bytesAvailable() > *request.maximumBodyBytes))
        throw TransportError(TransportError::Kind::ResponseTooLarge);

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error != QNetworkReply::NoError && !isOnlyAnErrorStatus(error, status))
        throw TransportError(URLSessionHTTPClient::transportErrorKind(error));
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

} // namespace

URLSessionHTTPClient::URLSessionHTTPClient(Clock *stoppedReadClock) : m_stoppedReadClock(stoppedReadClock) {}

int URLSessionHTTPClient::stoppedReadsRunning()
{
    return unseenReads;
}

int URLSessionHTTPClient::sendsRunning()
{
    return runningSends;
}

QCoro::Task<HttpResult> URLSessionHTTPClient::send(HttpRequest request, std::stop_token stop)
{
    const QString scheme = request.url.scheme().toLower();
    // Anything but http(s) would let a row's address read local files.
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw CatalogError::invalidResponse();
    if (stop.stop_requested())
        throw Cancelled{};
    ++runningSends;
    const auto counted = qScopeGuard([] { --runningSends; });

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

    const auto transfer = std::make_shared<Transfer>();
    // Deleted on its thread, whichever drops it last.
    const std::shared_ptr<CallerSide> caller(new CallerSide, DeleteLater{});
    std::stop_source watchdog;
    const StopOnExit endWatchdog{watchdog};
    const bool watched = request.clock && request.timeout.count() > 0;
    if (watched)
        watchOnClock(transfer, caller, request.clock, request.timeout, watchdog.get_token());

    // Awaitables and tasks are named: g++ 12 destroys a temporary of a co_await's operands twice.
    const ResumeOn toNetwork{networkThread().context};
    co_await toNetwork;
    std::exception_ptr failure;
    HttpResult result;
    try {
        auto transferring = transferOnNetworkThread(std::move(networkRequest), request, stop, transfer, caller, watched,
                                                    m_stoppedReadClock != nullptr);
        result = co_await transferring;
    } catch (...) {
        failure = std::current_exception();
    }
    const ResumeOn back{caller.get()};
    co_await back;
    if (transfer->unseen && m_stoppedReadClock) {
        startDetached(
            [clock = m_stoppedReadClock, transfer](std::stop_token ended) -> QCoro::Task<> {
                co_await clock->sleep(stoppedReadGrace, ended);
                abortOnNetworkThread(transfer, false);
            },
            caller->unseenEnded.get_token());
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace tunora
