#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace tunora::devserver {

// The generated audio and images, served as a CDN serves them: byte ranges, their length and
// type. The files are indexed once at start; a request can only name one of them, never a path.
class MediaLibrary {
public:
    struct Answer {
        int status = 200;
        QByteArray mimeType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    // Indexes <root>/audio, <root>/covers, <root>/avatars, <root>/video and <root>/pictures.
    explicit MediaLibrary(const QString &root);

    qsizetype fileCount() const { return m_files.size(); }
    // 404 for a file that is not in the index, 416 for a range beyond its end. Every file carries
    // an ETag; a range whose If-Range names another version is ignored and the whole file sent.
    Answer serve(const QString &folder, const QString &fileName, const QByteArray &rangeHeader,
                 const QByteArray &ifRangeHeader = {}) const;

private:
    struct File {
        QString path;
        QByteArray mimeType;
    };
    QHash<QString, File> m_files; // "folder/name"
};

} // namespace tunora::devserver
