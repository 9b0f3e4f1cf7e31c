#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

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
    };

    TlsImageServer();
    ~TlsImageServer() override;

    bool isReady() const { return m_ready; }
    QUrl url(const QString &path) const;
    void serve(const QString &path, const Answer &answer);
    int requestCount(const QString &path) const { return m_requests.value(path); }
    int totalRequests() const;

private:
    void answer(QObject *socket, const QByteArray &request);

    QSslServer *m_server = nullptr;
    bool m_ready = false;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_requests;
    QByteArray m_previousTrust;
};

} // namespace tunora::test
