#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <utility>

class QSslServer;

namespace tunora::test {

// An https server on 127.0.0.1 for pictures, under a certificate made for this process with the
// openssl tool and trusted through TUNORA_EXTRA_CA_CERTS. Each connection carries one request and
// is closed after the answer. Unknown paths answer 404. Every request is counted by its path.
class TlsImageServer final : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers; // further response headers
    };

    TlsImageServer();
    ~TlsImageServer() override;

    bool isReady() const { return m_ready; }
    QUrl url(const QString &path) const;
    void serve(const QString &path, const Answer &answer);
    int requestCount(const QString &path) const { return m_requests.value(path); }
    int totalRequests() const;
    // A header of the latest request for `path`, letter case of the name aside; null when absent.
    QByteArray lastRequestHeader(const QString &path, const QByteArray &name) const;

private:
    void answer(QObject *socket, const QByteArray &request);

    QSslServer *m_server = nullptr;
    bool m_ready = false;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_requests;
    QHash<QString, QByteArray> m_lastRequests;
    QByteArray m_previousTrust;
};

} // namespace tunora::test
