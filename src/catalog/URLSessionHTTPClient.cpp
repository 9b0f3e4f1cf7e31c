#include "URLSessionHTTPClient.h"

#include "CatalogError.h"
#include "TransportError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>

#include <memory>

Q_LOGGING_CATEGORY(lcTransport, "tunora.transport")

namespace tunora {

namespace {

QNetworkAccessManager &sharedManager()
{
    // Parented to the application so that it goes before the application does.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QSslConfiguration sslConfiguration()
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

bool carriesCredentials(const HttpRequest &request)
{
    return !request.header("Authorization").isEmpty() || !request.header("apikey").isEmpty();
}

// Content, protocol and server errors are HTTP statuses: the response is returned as it came.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError
        && error != QNetworkReply::ProtocolUnknownError;
}

TransportError::Kind transportErrorKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // what a transfer timeout reports
        return TransportError::Kind::TimedOut;
    case QNetworkReply::HostNotFoundError: return TransportError::Kind::CannotFindHost;
    case QNetworkReply::ConnectionRefusedError: return TransportError::Kind::CannotConnect;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return TransportError::Kind::ConnectionLost;
    case QNetworkReply::SslHandshakeFailedError: return TransportError::Kind::SecureConnectionFailed;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return TransportError::Kind::RedirectRefused;
    default: return TransportError::Kind::Other;
    }
}

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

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
    networkRequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                carriesCredentials(request) ? QNetworkRequest::SameOriginRedirectPolicy
                                                            : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (scheme == QLatin1String("https"))
        networkRequest.setSslConfiguration(sslConfiguration());

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.body ? sharedManager().sendCustomRequest(networkRequest, request.method, *request.body)
                     : sharedManager().sendCustomRequest(networkRequest, request.method));
    {
        // Queued: the awaiting task must not resume inside request_stop().
        std::stop_callback abortOnStop(stop, [target = QPointer<QNetworkReply>(reply.get())] {
            QMetaObject::invokeMethod(
                target, [target] { if (target) target->abort(); }, Qt::QueuedConnection);
        });
        co_await reply.get();
    }
    if (stop.stop_requested())
        throw Cancelled{};

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error != QNetworkReply::NoError && !(isHttpStatusError(error) && status.isValid()))
        throw TransportError(transportErrorKind(error));
    if (!status.isValid())
        throw CatalogError::invalidResponse();

    HttpResult result;
    result.body = reply->readAll();
    result.response.statusCode = status.toInt();
    result.response.headers = reply->rawHeaderPairs();
    result.response.url = reply->url();
    co_return result;
}

} // namespace tunora
