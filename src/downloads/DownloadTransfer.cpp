#include "DownloadTransfer.h"

#include "DownloadSteps.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

Q_LOGGING_CATEGORY(lcDownloadSteps, "tunora.downloads.steps", QtWarningMsg)

namespace tunora {

namespace {

int statusOf(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

qint64 numberOrNone(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

// "bytes <first>-<last>/<total>" gives first and total; "bytes */<total>" gives only total.
struct ContentRange {
    qint64 first = -1;
    qint64 total = -1;
};

ContentRange parseContentRange(const QByteArray &header)
{
    ContentRange range;
    QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return range;
    value = value.mid(6).trimmed();
    const qsizetype slash = value.indexOf('/');
    if (slash < 0)
        return range;
    range.total = numberOrNone(value.mid(slash + 1));
    const QByteArray span = value.left(slash);
    if (span != "*") {
        const qsizetype dash = span.indexOf('-');
        if (dash > 0)
            range.first = numberOrNone(span.left(dash));
    }
    return range;
}

bool isCutConnection(QNetworkReply::NetworkError error)
{
    return URLSessionHTTPClient::transportErrorKind(error) == TransportError::Kind::ConnectionLost
        || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::UnknownNetworkError;
}

// Song bodies go over HTTP/1.1, a connection each. Where HTTP/2 may be negotiated, Qt 6.4 opens
// one connection and holds the other transfers back until its handshake is done; three long
// bodies gain nothing from sharing a connection.
QSslConfiguration transferSslConfiguration()
{
    QSslConfiguration configuration = URLSessionHTTPClient::sslConfiguration();
    configuration.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
    return configuration;
}

} // namespace

DownloadTransfer::DownloadTransfer(QNetworkAccessManager &network, QUrl url, QString partialPath,
                                   QString validatorPath, Disk disk, std::chrono::milliseconds timeout,
                                   QObject *parent)
    : QObject(parent), m_network(network), m_url(std::move(url)), m_partialPath(std::move(partialPath)),
      m_validatorPath(std::move(validatorPath)), m_disk(std::move(disk)), m_timeout(timeout)
{
}

DownloadTransfer::~DownloadTransfer()
{
    m_done = true;
    dropReply();
}

void DownloadTransfer::start()
{
    sendRequest();
}

void DownloadTransfer::abort()
{
    m_done = true;
    dropReply();
    m_file.close();
}

void DownloadTransfer::sendRequest()
{
    dropReply();
    m_file.close();
    m_mode = Mode::Undecided;
    m_receivedThisAnswer = 0;
    m_announcedThisAnswer = -1;
    m_discarded = 0;

    const QFileInfo partial(m_partialPath);
    const qint64 partialSize = partial.isFile() ? partial.size() : 0;
    QByteArray validator;
    if (QFile file(m_validatorPath); file.open(QIODevice::ReadOnly))
        validator = file.read(1024).trimmed();

    QNetworkRequest request(m_url);
    request.setTransferTimeout(int(m_timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Byte offsets must count the bytes on the wire.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(transferSslConfiguration());
    // Without a validator a resumed body could belong to another version of the file.
    m_requestedFrom = partialSize > 0 && !validator.isEmpty() ? partialSize : 0;
    if (m_requestedFrom > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_requestedFrom) + '-');
        request.setRawHeader("If-Range", validator);
    }
    m_reply = m_network.get(request);
    // The body goes to disk as it comes: never more than this waits in memory.
    m_reply->setReadBufferSize(256 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadTransfer::onFinished);
    qCInfo(lcDownloadSteps) << "request" << m_requestedFrom;
}

void DownloadTransfer::decide()
{
    QNetworkReply &reply = *m_reply;
    const int status = statusOf(reply);
    const bool success = status >= 200 && status < 300;
    const ContentRange range = parseContentRange(reply.rawHeader("Content-Range"));
    bool append = false;
    if (m_requestedFrom > 0) {
        if (status == 206 && range.first != m_requestedFrom) {
            restartFromZero();
            return;
        }
        if (status == 416 && range.total == m_requestedFrom) {
            // The partial already holds the whole file.
            finish({Outcome::Kind::Delivered, 206, m_requestedFrom, reply.header(QNetworkRequest::ContentTypeHeader).toByteArray(), {}});
            return;
        }
        if (!success) {
            restartFromZero();
            return;
        }
        append = status == 206;
    } else if (status == 206 && range.first != 0) {
        m_mode = Mode::Discard;
        return;
    }
    if (!success) {
        m_mode = Mode::Discard;
        return;
    }

    m_announcedThisAnswer = numberOrNone(reply.rawHeader("Content-Length"));
    const qint64 offset = append ? m_requestedFrom : 0;
    m_expected = range.total >= 0 && append ? range.total : (m_announcedThisAnswer >= 0 ? offset + m_announcedThisAnswer : -1);
    if (m_announcedThisAnswer >= 0 && m_disk.freeSpace) {
        const qint64 free = m_disk.freeSpace(QFileInfo(m_partialPath).absolutePath());
        if (free >= 0 && m_announcedThisAnswer > free) {
            removePartial();
            finish({Outcome::Kind::DiskFull, status, 0, {}, {}});
            return;
        }
    }
    // A weak validator cannot make a range request safe.
    QByteArray validator = reply.rawHeader("ETag").trimmed();
    if (validator.startsWith("W/"))
        validator.clear();
    if (validator.isEmpty())
        validator = reply.rawHeader("Last-Modified").trimmed();
    if (!append) {
        QFile::remove(m_validatorPath);
        if (!validator.isEmpty()) {
            QFile file(m_validatorPath);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(validator);
        }
    }
    m_file.setFileName(m_partialPath);
    if (!m_file.open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
        removePartial();
        finish({Outcome::Kind::DiskFull, status, 0, {}, {}});
        return;
    }
    m_mode = Mode::Write;
}

void DownloadTransfer::restartFromZero()
{
    const int status = m_reply ? statusOf(*m_reply) : -1;
    dropReply();
    removePartial();
    if (m_restartedFromZero) {
        finish({Outcome::Kind::Rejected, status, 0, {}, {}});
        return;
    }
    m_restartedFromZero = true;
    sendRequest();
}

void DownloadTransfer::onReadyRead()
{
    QNetworkReply *reply = m_reply;
    if (m_done || !reply)
        return;
    if (m_mode == Mode::Undecided) {
        decide();
        if (m_done || m_reply != reply)
            return;
    }
    // A reply its timeout aborted is closed: nothing is left to read.
    if (!reply->isOpen())
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    if (m_mode == Mode::Discard) {
        m_discarded += chunk.size();
        return;
    }
    if (!m_disk.writeChunk(m_file, chunk)) {
        removePartial();
        finish({Outcome::Kind::DiskFull, statusOf(*reply), 0, {}, {}});
        return;
    }
    m_receivedThisAnswer += chunk.size();
    qCInfo(lcDownloadSteps) << "chunk";
    Q_EMIT progress(m_file.pos(), m_expected);
}

void DownloadTransfer::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (m_done || !reply)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    const int status = statusOf(*reply);
    if (m_mode == Mode::Undecided && status > 0) {
        decide();
        if (m_done || m_reply != reply)
            return;
    }
    onReadyRead();
    if (m_done || m_reply != reply)
        return;

    // Qt names an error status as an error too; only a failure below HTTP counts here.
    const bool statusError = status >= 400 && error >= QNetworkReply::ContentAccessDenied
        && error <= QNetworkReply::UnknownServerError && error != QNetworkReply::ProtocolFailure;
    const bool failed = error != QNetworkReply::NoError && !statusError;
    if (m_mode == Mode::Discard && !failed) {
        finish({Outcome::Kind::Rejected, status, m_discarded, {}, {}});
        return;
    }
    const bool cut = failed || (m_announcedThisAnswer >= 0 && m_receivedThisAnswer < m_announcedThisAnswer);
    if (m_mode == Mode::Write && !cut) {
        m_file.flush();
        const qint64 size = m_file.size();
        m_file.close();
        finish({Outcome::Kind::Delivered, status, size, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), {}});
        return;
    }
    if (error == QNetworkReply::OperationCanceledError) {
        // Only the transfer timeout aborts a reply that is still ours.
        finish({Outcome::Kind::Failed, status, 0, {}, TransportError(TransportError::Kind::TimedOut).userFacingText()});
        return;
    }
    const bool connectionCut = error == QNetworkReply::NoError || isCutConnection(error);
    if (connectionCut && m_resumesLeft > 0 && m_mode != Mode::Discard) {
        --m_resumesLeft;
        m_file.close();
        sendRequest();
        return;
    }
    const TransportError::Kind kind = error == QNetworkReply::NoError
        ? TransportError::Kind::ConnectionLost
        : URLSessionHTTPClient::transportErrorKind(error);
    finish({Outcome::Kind::Failed, status, 0, {}, TransportError(kind).userFacingText()});
}

void DownloadTransfer::finish(Outcome outcome)
{
    m_done = true;
    dropReply();
    m_file.close();
    Q_EMIT finished(outcome);
}

void DownloadTransfer::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void DownloadTransfer::removePartial()
{
    m_file.close();
    QFile::remove(m_partialPath);
    QFile::remove(m_validatorPath);
}

} // namespace tunora
