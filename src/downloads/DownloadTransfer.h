#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tunora {

// One song's audio over HTTP, streamed into a partial file beside where the song will be saved.
// A partial that is already there is resumed: the request asks for the rest with "Range" and
// "If-Range" (the validator of the first answer and the whole size it gave, kept in a file beside
// the partial), and only a 206 whose Content-Range starts at the partial's size and names the same
// whole size is appended; a 200 starts again from zero, a 416 means complete only when the partial
// already holds that whole size, anything else starts again from zero once. Without a Range asked
// for, a 206 counts only when its range is the whole file. An error answer never enters the
// partial. A connection cut mid-body is resumed up to twice. The body is delivered only when it is
// exactly the size the server promised and every write and the flush succeeded; a short body is
// refused but its partial kept for the next resume. A delivered partial is closed but not yet
// synced: making it durable is the saver's step, so that the next body need not wait for the disk.
class DownloadTransfer final : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind {
            // The partial holds the whole body of a 2xx answer.
            Delivered,
            // The server answered with an error status; its body was counted, not kept.
            Rejected,
            // The transfer failed below HTTP; `message` is the fixed text.
            Failed,
            // The disk cannot take the body.
            DiskFull,
            // The downloads folder refused the file for another reason than space.
            Unsaved,
        };
        Kind kind = Kind::Failed;
        int status = -1;
        qint64 size = 0;
        QByteArray contentType;
        QString message;
    };

    struct Disk {
        std::function<qint64(const QString &folder)> freeSpace;
        std::function<bool(QFile &file, const QByteArray &chunk)> writeChunk;
    };

    // A request that goes this long without a byte is ended as timed out.
    static constexpr std::chrono::milliseconds defaultTimeout{60'000};

    static constexpr int maxResumes = 2;

    DownloadTransfer(QNetworkAccessManager &network, QUrl url, QString partialPath, QString validatorPath, Disk disk,
                     std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~DownloadTransfer() override;

    void start();
    // Stops without a word: no signal follows.
    void abort();

    static QString validatorPathFor(const QString &partialPath) { return partialPath + QStringLiteral(".validator"); }

Q_SIGNALS:
    // Bytes in the partial, and the whole body's size when the server gave one (else -1).
    void progress(qint64 written, qint64 expected);
    void finished(const tunora::DownloadTransfer::Outcome &outcome);

private:
    enum class Mode { Undecided, Write, Discard };

    void sendRequest();
    void decide();
    void restartFromZero();
    // Ends on a file error: `error` is errno's value, 0 to read errno now.
    void failOnDisk(int status, int error = 0);
    void onReadyRead();
    void onFinished();
    void finish(Outcome outcome);
    void dropReply();
    void removePartial();

    QNetworkAccessManager &m_network;
    QUrl m_url;
    QString m_partialPath;
    QString m_validatorPath;
    Disk m_disk;
    std::chrono::milliseconds m_timeout;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    Mode m_mode = Mode::Undecided;
    qint64 m_requestedFrom = 0;
    qint64 m_expected = -1;
    // The whole body's size as the first answer gave it, kept beside the validator; -1: unknown.
    qint64 m_knownTotal = -1;
    qint64 m_receivedThisAnswer = 0;
    qint64 m_announcedThisAnswer = -1;
    qint64 m_discarded = 0;
    int m_resumesLeft = maxResumes;
    bool m_restartedFromZero = false;
    bool m_done = false;
};

// The error numbers of a write or rename that found no room: the disk or the user's quota is full.
bool isDiskFull(int error);

} // namespace tunora
