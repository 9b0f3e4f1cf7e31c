#include "PlayReports.h"

#include "ApiError.h"
#include "CatalogueDatabase.h"
#include "ListeningHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace tunora::devserver {

namespace {

QJsonObject bodyObject(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ApiError::service(400, QStringLiteral("The body must be a JSON object."));
    return document.object();
}

QString text(const QJsonObject &object, const QString &key, const QStringList &allowed = {})
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty() || (!allowed.isEmpty() && !allowed.contains(value.toString())))
        throw ApiError::service(400, QStringLiteral("%1 is missing or not valid.").arg(key));
    return value.toString();
}

void optionalText(const QJsonObject &object, const QString &key, const QStringList &allowed = {})
{
    if (object.contains(key))
        text(object, key, allowed);
}

double number(const QJsonObject &object, const QString &key, double minimum, double maximum)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || value.toDouble() < minimum || value.toDouble() > maximum)
        throw ApiError::service(400, QStringLiteral("%1 is missing or not valid.").arg(key));
    return value.toDouble();
}

void playedRanges(const QJsonObject &object)
{
    const QJsonValue value = object.value(QStringLiteral("playedRanges"));
    if (!value.isArray())
        throw ApiError::service(400, QStringLiteral("playedRanges is missing or not valid."));
    for (const QJsonValue &range : value.toArray()) {
        const QJsonArray pair = range.toArray();
        if (!range.isArray() || pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
            throw ApiError::service(400, QStringLiteral("playedRanges is missing or not valid."));
    }
}

} // namespace

void PlayReports::playbackEvent(const QString &userId, const QByteArray &body)
{
    const QJsonObject event = bodyObject(body);
    const QString eventId = text(event, QStringLiteral("eventId"));
    const QString eventType = text(event, QStringLiteral("eventType"),
                                   {"detail_view", "playback_checkpoint", "complete", "next", "skip"});
    const QString songId = text(event, QStringLiteral("songId"));
    text(event, QStringLiteral("sessionId"));
    text(event, QStringLiteral("source"));
    const double infinity = std::numeric_limits<double>::infinity();
    number(event, QStringLiteral("position"), 0, infinity);
    number(event, QStringLiteral("duration"), 0, infinity);
    number(event, QStringLiteral("portion"), 0, 1);
    number(event, QStringLiteral("timeSpent"), 0, infinity);
    playedRanges(event);
    optionalText(event, QStringLiteral("recommendationId"));
    optionalText(event, QStringLiteral("terminalReason"),
                 {"completed", "skipped", "next", "replaced", "stopped", "backgrounded"});
    if (!m_database.isPublishedSong(songId))
        throw ApiError::service(404, QStringLiteral("The song is not in the catalogue."));

    if (m_eventIds.contains(eventId))
        return;
    m_eventIds.insert(eventId);
    if (eventType == QLatin1String("detail_view"))
        m_history.record(userId, songId);
}

void PlayReports::analyticsEvent(const QByteArray &body)
{
    const QJsonObject event = bodyObject(body);
    const QString songId = text(event, QStringLiteral("songId"));
    const QString eventType = text(event, QStringLiteral("eventType"), {"play", "view"});
    text(event, QStringLiteral("source"));
    if (!m_database.isPublishedSong(songId))
        throw ApiError::service(404, QStringLiteral("The song is not in the catalogue."));
    m_database.incrementCount(songId, eventType == QLatin1String("play"));
}

} // namespace tunora::devserver
