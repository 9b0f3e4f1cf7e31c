#include "Event.h"

#include "JsonReadError.h"
#include "StrictJsonReader.h"

#include "RecordHash.h"

#include <QTimeZone>

namespace tunora {

namespace {

const QString rangeDash = QStringLiteral(" \u2013 ");

struct ParsedDate {
    QDate date;
    QString monthShort;
};

std::optional<ParsedDate> parseDay(const QString &text, const QLocale &locale)
{
    const auto date = EventFormatters::parse(text);
    if (!date)
        return std::nullopt;
    return ParsedDate{*date, locale.toString(*date, QStringLiteral("MMM"))};
}

// A call to action written as a JSON object: its "url" member when that is a string.
struct CallToActionObject {
    std::optional<QString> url;

    static CallToActionObject fromJson(const StrictJsonReader &json)
    {
        const auto value = json.value("url");
        if (!value || value->kind() != StrictJsonValue::Kind::String)
            return {};
        return {value->to<QString>()};
    }
};

std::optional<QString> trimmed(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return value->trimmed();
}

} // namespace

std::optional<QDate> EventFormatters::parse(const QString &text)
{
    // A QDate is a calendar day with no zone, so no machine's offset can move it.
    const QString key = text.left(10);
    if (key.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString EventFormatters::dayKey(const QDateTime &instant)
{
    return QLocale::c().toString(instant.toUTC().date(), QStringLiteral("yyyy-MM-dd"));
}

QString EventFormatters::todayKey(const Now &now)
{
    return dayKey(now ? now() : QDateTime::currentDateTimeUtc());
}

qint64 EventFormatters::millisecondsToNextDay(const QDateTime &instant)
{
    const QDateTime utc = instant.toUTC();
    const QDateTime midnight(utc.date().addDays(1), QTime(0, 0), QTimeZone::utc());
    return std::max<qint64>(1, utc.msecsTo(midnight));
}

size_t qHash(const EventArtist &artist, size_t seed)
{
    return hashFields(seed, artist.id, artist.name, artist.slug, artist.avatarUrl, artist.externalUrl, artist.isGuest);
}

size_t qHash(const Event &event, size_t seed)
{
    return hashFields(seed, event.id, event.title, event.slug, event.eventDate, event.endDate, event.eventTime,
                      event.startTime, event.endTime, event.venue, event.address, event.venueMapUrl,
                      event.imageUrl, event.ctaType, event.ctaUrl, event.isPublished, event.artists);
}

QString Event::dateText(const QString &start, const std::optional<QString> &end, const QLocale &locale)
{
    const auto s = parseDay(start, locale);
    if (!s)
        return start;
    const auto e = end ? parseDay(*end, locale) : std::nullopt;
    if (!e || end->left(10) == start.left(10))
        return locale.toString(s->date, QStringLiteral("MMM d, yyyy"));
    const QString year = QString::number(s->date.year());
    if (s->date.year() != e->date.year())
        return QStringLiteral("%1 %2, %3").arg(s->monthShort).arg(s->date.day()).arg(year) + rangeDash
            + QStringLiteral("%1 %2, %3").arg(e->monthShort).arg(e->date.day()).arg(e->date.year());
    if (s->date.month() != e->date.month())
        return QStringLiteral("%1 %2").arg(s->monthShort).arg(s->date.day()) + rangeDash
            + QStringLiteral("%1 %2, %3").arg(e->monthShort).arg(e->date.day()).arg(year);
    return QStringLiteral("%1 %2").arg(s->monthShort).arg(s->date.day()) + rangeDash
        + QStringLiteral("%1, %2").arg(e->date.day()).arg(year);
}

std::optional<QString> Event::timeText(const std::optional<QString> &start, const std::optional<QString> &end)
{
    const auto s = trimmed(start);
    const auto e = trimmed(end);
    if (!s || s->isEmpty())
        return e;
    if (!e || e->isEmpty())
        return s;
    if (s->toLower() == e->toLower())
        return s;
    if (s->contains(QChar(0x2013)) || s->contains(QLatin1Char('-')))
        return s;
    return *s + rangeDash + *e;
}

std::optional<QString> Event::linkURLString(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString text = value->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'))) {
        try {
            return StrictJsonReader::read<CallToActionObject>(text.toUtf8()).url;
        } catch (const JsonReadError &) {
            // Not JSON after all: the text is the link.
            return text;
        }
    }
    return text;
}

std::optional<QString> Event::placeText() const
{
    QStringList parts;
    for (const auto &part : {venue, address}) {
        if (part && !part->trimmed().isEmpty())
            parts.append(part->trimmed());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> Event::displayTime() const
{
    // An empty time is no time: no empty tile, no dangling separator.
    const auto time = timeText(startTime ? startTime : eventTime, endTime);
    if (!time || time->isEmpty())
        return std::nullopt;
    return time;
}

QString Event::dateLine(const QLocale &locale) const
{
    const QString date = displayDate(locale);
    const auto time = displayTime();
    return time ? date + QStringLiteral(" \u00B7 ") + *time : date;
}

bool Event::isHappening(const QString &todayKey) const
{
    return startKey() <= todayKey && todayKey <= endKey();
}

} // namespace tunora
