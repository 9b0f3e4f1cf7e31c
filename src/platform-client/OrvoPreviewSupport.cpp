#include "OrvoPreviewSupport.h"

#include "StrictJsonWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace tunora {

namespace {

QString documentsFolder()
{
    static const QString folder = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    return folder;
}

QString inDocuments(const QString &name)
{
    const QString folder = documentsFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

// The documents folder is made when it is missing, as the platform makes its own folders.
bool makeFolderOf(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

// Written to a temporary file beside `path` and moved over it.
void replaceFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty() || !makeFolderOf(path))
        return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

struct ViewRecord {
    QString view;
    double timestamp = 0;
    void writeJson(StrictJsonWriter &json) const
    {
        json.field("view", view);
        json.field("timestamp", timestamp);
    }
};

} // namespace

QString OrvoPreviewSupport::viewLogPath()
{
    static const QString path = inDocuments(QStringLiteral("orvo-view-log.json"));
    return path;
}

QString OrvoPreviewSupport::runtimeLogPath()
{
    static const QString path = inDocuments(QStringLiteral("orvo-runtime.log"));
    return path;
}

void OrvoPreviewSupport::recordViewAppearance(const QString &viewName)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    replaceFile(viewLogPath(), StrictJsonWriter::write(ViewRecord{viewName, double(now) / 1000.0}));
    appendRuntimeLog(QStringLiteral("view=") + viewName);
}

void OrvoPreviewSupport::appendRuntimeLog(const QString &message)
{
    QString cleaned = message;
    cleaned.replace(QLatin1Char('\n'), QLatin1Char(' '));
    cleaned.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QByteArray line = (time + QLatin1Char(' ') + cleaned).toUtf8();

    const QByteArray printed = "[Orvo-runtime] " + line + '\n';
    std::fwrite(printed.constData(), 1, size_t(printed.size()), stdout);
    std::fflush(stdout);

    const QString path = runtimeLogPath();
    if (path.isEmpty())
        return;
    if (QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line + '\n');
        return;
    }
    replaceFile(path, line + '\n');
}

} // namespace tunora
