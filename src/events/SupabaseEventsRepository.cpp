#include "SupabaseEventsRepository.h"

#include "UserFacingError.h"

#include <QRegularExpression>

#include <algorithm>

namespace tunora {

const QString SupabaseEventsRepository::select =
    QStringLiteral("id,title,slug,event_date,event_time,venue,address,image_url,cta_type,cta_url,published");

namespace {

const QString eventsPath = QStringLiteral("rest/v1/events");
// Rows of each half of the full list: the past and the upcoming events.
constexpr qint64 allEventsHalf = 100;

QueryItem item(const char *name, QString value)
{
    return QueryItem{QString::fromLatin1(name), std::move(value)};
}

// One row of the events table as the select list names it.
struct EventRow {
    QString id;
    QString title;
    std::optional<QString> slug;
    QString eventDate;
    std::optional<QString> endDate;
    std::optional<QString> eventTime;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    std::optional<QString> venue;
    std::optional<QString> address;
    std::optional<QString> venueMapUrl;
    std::optional<QString> imageUrl;
    std::optional<QString> ctaType;
    std::optional<QString> ctaUrl;
    std::optional<bool> published;

    static EventRow fromJson(const StrictJsonReader &json)
    {
        return EventRow{json.required<QString>("id"),
                        json.required<QString>("title"),
                        json.optional<QString>("slug"),
                        json.required<QString>("eventDate"),
                        json.optional<QString>("endDate"),
                        json.optional<QString>("eventTime"),
                        json.optional<QString>("startTime"),
                        json.optional<QString>("endTime"),
                        json.optional<QString>("venue"),
                        json.optional<QString>("address"),
                        json.optional<QString>("venueMapUrl"),
                        json.optional<QString>("imageUrl"),
                        json.optional<QString>("ctaType"),
                        json.optional<QString>("ctaUrl"),
                        json.optional<bool>("published")};
    }
};

std::optional<QUrl> pictureUrl(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Strictly as sent first; a text with stray spaces around it is read trimmed.
    QUrl url(*text, QUrl::StrictMode);
    if (url.isValid() && !text->isEmpty())
        return url;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    url = QUrl(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

Event toEvent(EventRow row)
{
    Event event;
    event.id = std::move(row.id);
    event.title = std::move(row.title);
    event.slug = row.slug && !row.slug->isEmpty() ? *std::move(row.slug) : event.id;
    event.eventDate = std::move(row.eventDate);
    event.endDate = std::move(row.endDate);
    event.eventTime = std::move(row.eventTime);
    event.startTime = std::move(row.startTime);
    event.endTime = std::move(row.endTime);
    event.venue = std::move(row.venue);
    event.address = std::move(row.address);
    event.venueMapUrl = std::move(row.venueMapUrl);
    event.imageUrl = pictureUrl(row.imageUrl);
    event.ctaType = row.ctaType ? *std::move(row.ctaType) : QStringLiteral("buy_ticket");
    event.ctaUrl = std::move(row.ctaUrl);
    event.isPublished = row.published.value_or(true);
    return event;
}

bool isUuid(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

QCoro::Task<QList<Event>> fetchEvents(DataApi api, QueryItems items, bool nullIsEmpty, std::stop_token stop)
{
    const HttpRequest request = api.makeRequest(eventsPath, items);
    const QByteArray body = co_await api.send(request, std::move(stop));
    co_return SupabaseEventsRepository::decodeEvents(body, nullIsEmpty);
}

// A lookup step: its first event, or none when it failed in any way but a cancellation.
QCoro::Task<std::optional<Event>> lookUp(DataApi api, QueryItems items, std::stop_token stop)
{
    std::optional<Event> found;
    try {
        QList<Event> events = co_await fetchEvents(api, std::move(items), true, stop);
        if (!events.isEmpty())
            found = events.takeFirst();
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        // Counts as no match: the full list decides.
    }
    if (stop.stop_requested())
        throw Cancelled();
    co_return found;
}

} // namespace

SupabaseEventsRepository::SupabaseEventsRepository(AppConfiguration configuration, std::shared_ptr<HTTPClient> client,
                                                   EventFormatters::Now now)
    : m_api(std::move(configuration), std::move(client)), m_now(std::move(now))
{
}

QList<Event> SupabaseEventsRepository::decodeEvents(QByteArrayView body, bool nullIsEmpty)
{
    if (nullIsEmpty && QByteArrayView(body).trimmed() == "null")
        return {};
    QList<EventRow> rows = DataApi::decode<QList<EventRow>>(body);
    QList<Event> events;
    events.reserve(rows.size());
    for (EventRow &row : rows)
        events.append(toEvent(std::move(row)));
    return events;
}

QCoro::Task<QList<Event>> SupabaseEventsRepository::fetchUpcomingEvents(qint64 limit, std::stop_token stop)
{
    // Past events are left on the server: the oldest rows would otherwise fill the limit. Rows
    // still count only by their own day, so the filter below stays.
    const QString today = EventFormatters::todayKey(m_now);
    const QueryItems items{item("select", select), item("published", "eq.true"),
                           item("event_date", "gte." + today), item("order", "event_date.asc"),
                           item("limit", QString::number(limit * 2))};
    const QList<Event> events = co_await fetchEvents(m_api, items, false, std::move(stop));
    QList<Event> upcoming;
    for (const Event &event : events) {
        if (upcoming.size() >= limit)
            break;
        if (event.isUpcoming(today))
            upcoming.append(event);
    }
    co_return upcoming;
}

QCoro::Task<QList<Event>> SupabaseEventsRepository::fetchAllEvents(std::stop_token stop)
{
    // Two halves split at today, as the page's tabs split them: the latest 100 past events and the
    // soonest 100 from today on. One list of the 100 oldest rows would hold no upcoming event once
    // 100 had passed. The list stays oldest first.
    const QString today = EventFormatters::todayKey(m_now);
    const QueryItems pastItems{item("select", select), item("published", "eq.true"), item("event_date", "lt." + today),
                               item("order", "event_date.desc"), item("limit", QString::number(allEventsHalf))};
    const QueryItems comingItems{item("select", select), item("published", "eq.true"),
                                 item("event_date", "gte." + today), item("order", "event_date.asc"),
                                 item("limit", QString::number(allEventsHalf))};
    QList<Event> events = co_await fetchEvents(m_api, pastItems, false, stop);
    std::reverse(events.begin(), events.end());
    const QList<Event> coming = co_await fetchEvents(m_api, comingItems, false, stop);
    events.append(coming);
    co_return events;
}

QCoro::Task<Event> SupabaseEventsRepository::fetchEvent(QString slugOrId, std::stop_token stop)
{
    const QString value = slugOrId.trimmed();
    const QueryItems bySlug{item("select", select), item("published", "eq.true"), item("slug", "eq." + value),
                            item("limit", "1")};
    if (std::optional<Event> event = co_await lookUp(m_api, bySlug, stop))
        co_return *std::move(event);
    if (isUuid(value)) {
        const QueryItems byId{item("select", select), item("published", "eq.true"), item("id", "eq." + value),
                              item("limit", "1")};
        if (std::optional<Event> event = co_await lookUp(m_api, byId, stop))
            co_return *std::move(event);
    }
    const QList<Event> events = co_await fetchAllEvents(stop);
    const QString lowered = value.toLower();
    for (const Event &event : events) {
        if (event.slug.toLower() == lowered || event.id == value)
            co_return event;
    }
    throw CatalogError::notFound();
}

} // namespace tunora
