#include "MediaLibrary.h"

#include "ByteRange.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace tunora::devserver {

namespace {

MediaLibrary::Answer errorAnswer(int status, const QString &message)
{
    MediaLibrary::Answer answer;
    answer.status = status;
    answer.mimeType = "application/json";
    answer.body = QJsonDocument(QJsonObject{{"error", message}}).toJson(QJsonDocument::Compact);
    return answer;
}

} // namespace

MediaLibrary::MediaLibrary(const QString &root)
{
    static const QHash<QString, QByteArray> types{{"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"},
                                                  {"jpg", "image/jpeg"}, {"png", "image/png"},
                                                  {"webm", "video/webm"}};
    for (const char *name : {"audio", "covers", "avatars", "video", "pictures"}) {
        const QString folder = QLatin1String(name);
        const QDir directory(QDir(root).filePath(folder));
        for (const QFileInfo &info : directory.entryInfoList(QDir::Files | QDir::Readable)) {
            const QByteArray type = types.value(info.suffix().toLower());
            if (!type.isEmpty())
                m_files.insert(folder + QLatin1Char('/') + info.fileName(), {info.absoluteFilePath(), type});
        }
    }
}

MediaLibrary::Answer MediaLibrary::serve(const QString &folder, const QString &fileName, const QByteArray &rangeHeader,
                                         const QByteArray &ifRangeHeader) const
{
    const auto found = m_files.constFind(folder + QLatin1Char('/') + fileName);
    if (found == m_files.cend())
        return errorAnswer(404, QStringLiteral("Not found"));
    QFile file(found->path);
    if (!file.open(QIODevice::ReadOnly))
        return errorAnswer(404, QStringLiteral("Not found"));

    const qint64 size = file.size();
    // The version of the file: its length and when it was last written.
    const QByteArray etag = '"' + QByteArray::number(size, 16) + '-'
        + QByteArray::number(QFileInfo(file).lastModified().toMSecsSinceEpoch(), 16) + '"';
    const QByteArray ifRange = ifRangeHeader.trimmed();
    const bool sameVersion = ifRange.isEmpty() || ifRange == etag;
    const ByteRange range = ByteRange::resolve(sameVersion ? rangeHeader : QByteArray(), size);
    Answer answer;
    answer.mimeType = found->mimeType;
    answer.headers = {{"Accept-Ranges", "bytes"}, {"Cache-Control", "public, max-age=86400"}, {"ETag", etag}};
    switch (range.kind) {
    case ByteRange::Kind::Unsatisfiable:
        answer = errorAnswer(416, QStringLiteral("Range not satisfiable"));
        answer.headers = {{"Accept-Ranges", "bytes"}, {"Content-Range", "bytes */" + QByteArray::number(size)}};
        return answer;
    case ByteRange::Kind::Partial:
        if (!file.seek(range.first))
            return errorAnswer(500, QStringLiteral("The file could not be read"));
        answer.status = 206;
        answer.body = file.read(range.length());
        answer.headers.append({"Content-Range", "bytes " + QByteArray::number(range.first) + '-'
                                                    + QByteArray::number(range.last) + '/' + QByteArray::number(size)});
        break;
    case ByteRange::Kind::WholeFile:
        answer.body = file.readAll();
        break;
    }
    return answer;
}

} // namespace tunora::devserver
