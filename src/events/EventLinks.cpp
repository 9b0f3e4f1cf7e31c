#include "EventLinks.h"

#include "PublicSite.h"

namespace tunora {

QUrl ticketLink(const Event &event)
{
    const auto text = Event::linkURLString(event.ctaUrl);
    return text ? webLink(*text) : QUrl();
}

QUrl mapLink(const Event &event)
{
    return event.venueMapUrl ? webLink(*event.venueMapUrl) : QUrl();
}

QUrl guestLink(const EventArtist &artist)
{
    return artist.isGuest && artist.externalUrl ? webLink(*artist.externalUrl) : QUrl();
}

EventBadge eventBadge(const Event &event)
{
    if (event.isSoldOut())
        return EventBadge::SoldOut;
    return ticketLink(event).isEmpty() ? EventBadge::Details : EventBadge::BuyTicket;
}

QString eventBadgeText(EventBadge badge)
{
    switch (badge) {
    case EventBadge::SoldOut:
        return QStringLiteral("Sold out");
    case EventBadge::BuyTicket:
        return QStringLiteral("Buy ticket");
    case EventBadge::Details:
        break;
    }
    return QStringLiteral("Details");
}

std::optional<EventBadge> eventCardBadge(const Event &event, const QString &todayKey)
{
    const EventBadge badge = eventBadge(event);
    if (badge == EventBadge::Details && event.isHappening(todayKey))
        return std::nullopt;
    return badge;
}

} // namespace tunora
