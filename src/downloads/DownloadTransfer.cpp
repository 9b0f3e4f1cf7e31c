#include "DownloadTransfer.h"

#include "DownloadSteps.h"
#include "TransportError.h"
#include "URLSessionHTTPClient.h"

#include "BackgroundFileWriter.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <cerrno>

#include <unistd.h>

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

// "bytes <first>-<last>/<total>" gives all three; "bytes */<total>" gives only total.
struct ContentRange {
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;

    bool isWholeOf(qint64 size) const { return size > 0 && first == 0 && last == size - 1; }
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
        if (dash > 0) {
            range.first = numberOrNone(span.left(dash));
            range.last = numberOrNone(span.mid(dash + 1));
        }
    }
    return range;
}

// The validator file: the first answer's validator, then the whole body's size when it was given.
struct StoredValidator {
    QByteArray validator;
    qint64 total = -1;
};

StoredValidator readValidator(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.read(2048).split('\n');
    StoredValidator stored{lines.value(0).trimmed(), -1};
    if (lines.size() > 1)
        stored.total = numberOrNone(lines.at(1));
    return stored;
}

bool writeWithoutSync(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) && file.write(bytes) == bytes.size();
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

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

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
    const StoredValidator stored = readValidator(m_validatorPath);
    const QByteArray &validator = stored.validator;
    m_knownTotal = stored.total;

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
    m_announcedThisAnswer = numberOrNone(reply.rawHeader("Content-Length"));
    bool append = false;
    if (m_requestedFrom > 0) {
        if (status == 416) {
            // Complete only when the partial holds the whole size the first answer gave.
            if (range.total == m_requestedFrom && m_knownTotal == m_requestedFrom)
                finish({Outcome::Kind::Delivered, 206, m_requestedFrom, reply.header(QNetworkRequest::ContentTypeHeader).toByteArray(), {}});
            else
                restartFromZero();
            return;
        }
        if (status == 206) {
            const bool continuesThePartial = range.first == m_requestedFrom && range.last >= range.first
                && range.total > range.last && (m_knownTotal < 0 || range.total == m_knownTotal);
            if (!continuesThePartial) {
                restartFromZero();
                return;
            }
            append = true;
        } else if (!success) {
            restartFromZero();
            return;
        }
    } else if (status == 206 && !range.isWholeOf(range.total)) {
        // Without a Range asked for, only the whole file stands for the song.
        m_mode = Mode::Discard;
        return;
    }
    if (!success) {
        m_mode = Mode::Discard;
        return;
    }

    const qint64 offset = append ? m_requestedFrom : 0;
    if (status == 206)
        m_expected = range.total;
    else
        m_expected = m_announcedThisAnswer >= 0 ? m_announcedThisAnswer : -1;
    const qint64 needed = m_expected >= 0 ? m_expected - offset : -1;
    if (needed >= 0 && m_disk.freeSpace) {
        const qint64 free = m_disk.freeSpace(QFileInfo(m_partialPath).absolutePath());
        if (free >= 0 && needed > free) {
            removePartial();
            finish({Outcome::Kind::DiskFull, status, 0, {}, {}});
            return;
        }
    }
    // The old validator goes before the old bytes: a partial without one is never resumed.
    if (!append && QFile::exists(m_validatorPath) && !QFile::remove(m_validatorPath)) {
        failOnDisk(status);
        return;
    }
    // Old bytes of another version, which must be gone before a new validator can vouch for the file.
    const bool replacesBytes = !append && QFileInfo(m_partialPath).size() > 0;
    // Unbuffered, so that a write the disk refuses fails where it is made, not at a later flush.
    m_file.setFileName(m_partialPath);
    if (!m_file.open(append ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered
                            : QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        failOnDisk(status);
        return;
    }
    if (!append) {
        // A weak validator cannot make a range request safe.
        QByteArray validator = reply.rawHeader("ETag").trimmed();
        if (validator.startsWith("W/"))
            validator.clear();
        if (validator.isEmpty())
            validator = reply.rawHeader("Last-Modified").trimmed();
        // The old bytes are gone, on the disk too, before a new validator can vouch for the file:
        // a crash in between must not leave one version's bytes under another's validator.
        if (replacesBytes && ::fsync(m_file.handle()) != 0) {
            failOnDisk(status, errno);
            return;
        }
        qCInfo(lcDownloadSteps) << "truncated";
        m_knownTotal = m_expected;
        if (!validator.isEmpty()) {
            QByteArray content = validator;
            if (m_expected >= 0)
                content += '\n' + QByteArray::number(m_expected);
            // Over a fresh partial the validator need not reach the disk first: every byte the
            // partial can hold is this version's, and a validator lost or cut short only makes the
            // server send the whole file again. The disk's wait stays off this thread then.
            const bool written = replacesBytes ? BackgroundFileWriter::writeFile(m_validatorPath, content + '\n').ok
                                               : writeWithoutSync(m_validatorPath, content + '\n');
            if (!written) {
                failOnDisk(status);
                return;
            }
            qCInfo(lcDownloadSteps) << "validator";
        }
    }
    m_mode = Mode::Write;
}

void DownloadTransfer::failOnDisk(int status, int error)
{
    if (error == 0)
        error = errno;
    removePartial();
    if (isDiskFull(error))
        finish({Outcome::Kind::DiskFull, status, 0, {}, {}});
    else
        finish({Outcome::Kind::Unsaved, status, 0, {}, {}});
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
        // A connection that ended before any answer has nothing to decide on: it is resumed.
        if (statusOf(*reply) <= 0)
            return;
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
    errno = 0;
    if (!m_disk.writeChunk(m_file, chunk)) {
        // A seam that refuses without saying why stands for a full disk.
        failOnDisk(statusOf(*reply), errno == 0 ? ENOSPC : errno);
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
        // What was asked without a usable partial leaves none behind.
        if (m_requestedFrom == 0)
            removePartial();
        finish({Outcome::Kind::Rejected, status, m_discarded, {}, {}});
        return;
    }
    const bool cut = failed || (m_announcedThisAnswer >= 0 && m_receivedThisAnswer < m_announcedThisAnswer);
    if (m_mode == Mode::Write && !cut) {
        const qint64 size = m_file.size();
        if (!m_file.flush()) {
            failOnDisk(status);
            return;
        }
        if (m_expected >= 0 && size != m_expected) {
            m_file.close();
            // Not what the server promised. Bytes short of it are still a valid start of the
            // file that a later resume can go on from; more than it are nothing to keep.
            if (size > m_expected || !QFile::exists(m_validatorPath))
                removePartial();
            finish({Outcome::Kind::Rejected, status, size, {}, {}});
            return;
        }
        // Synced by whoever saves it: the connection is free for the next body meanwhile.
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
