#include "EventDetailViewModel.h"

#include "EventLinks.h"
#include "MusicLibrary.h"
#include "PublicSite.h"
#include "UrlOpener.h"

namespace tunora {

namespace {

UrlOpener *testOpener = nullptr;

UrlOpener &opener()
{
    static DesktopUrlOpener desktop;
    return testOpener ? *testOpener : desktop;
}

} // namespace

EventDetailViewModel::EventDetailViewModel(QObject *parent) : DetailPageModel(parent)
{
    connect(this, &DetailPageModel::isLoadingChanged, this, &EventDetailViewModel::stateChanged);
    connect(this, &DetailPageModel::errorMessageChanged, this, &EventDetailViewModel::stateChanged);
}

EventDetailViewModel::~EventDetailViewModel() = default;

void EventDetailViewModel::setDefaultUrlOpener(UrlOpener *opener)
{
    testOpener = opener;
}

void EventDetailViewModel::setSlug(const QString &slug)
{
    setKey(this, &EventDetailViewModel::slugChanged, m_slug, slug);
}

void EventDetailViewModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    Q_EMIT eventChanged();
}

EventDetailViewModel::Content EventDetailViewModel::content() const
{
    if (m_state.isLoading())
        return Content::Loading;
    if (m_state.hasError())
        return Content::Failed;
    return m_event ? Content::Loaded : Content::Nothing;
}

void EventDetailViewModel::load()
{
    startLoad([slug = m_slug](MusicLibrary &library, std::stop_token stop) { return library.eventDetail(slug, stop); },
              [this](const Event &event) { setEvent(event); });
}

void EventDetailViewModel::setEvent(const Event &event)
{
    if (m_event == event)
        return;
    m_event = event;
    m_ticketLink = event.isSoldOut() ? QUrl() : ticketLink(event);
    m_mapLink = mapLink(event);
    Q_EMIT eventChanged();
}

QString EventDetailViewModel::title() const
{
    return m_event ? m_event->title : QString();
}

QString EventDetailViewModel::dateText() const
{
    return m_event ? m_event->displayDate(m_locale) : QString();
}

QString EventDetailViewModel::timeText() const
{
    return m_event ? m_event->displayTime().value_or(QString()) : QString();
}

QString EventDetailViewModel::placeText() const
{
    return m_event ? m_event->placeText().value_or(QString()) : QString();
}

QUrl EventDetailViewModel::imageUrl() const
{
    return m_event ? m_event->imageUrl.value_or(QUrl()) : QUrl();
}

QString EventDetailViewModel::statusBadge() const
{
    if (!m_event)
        return {};
    return m_event->isSoldOut() ? QStringLiteral("Sold out") : QStringLiteral("Tickets Available");
}

QString EventDetailViewModel::venueLine() const
{
    if (!m_event)
        return {};
    return m_event->venue ? *m_event->venue : QStringLiteral("Kigali, Rwanda");
}

QString EventDetailViewModel::addressLine() const
{
    return m_event && m_event->address ? *m_event->address : QString();
}

EventDetailViewModel::TicketControl EventDetailViewModel::ticketControl() const
{
    if (m_event && m_event->isSoldOut())
        return TicketControl::SoldOut;
    return m_ticketLink.isEmpty() ? TicketControl::Details : TicketControl::BuyTicket;
}

QVariantList EventDetailViewModel::artists() const
{
    QVariantList artists;
    if (!m_event)
        return artists;
    for (const EventArtist &artist : m_event->artists) {
        artists.append(QVariantMap{{QStringLiteral("id"), artist.id},
                                   {QStringLiteral("name"), artist.name},
                                   {QStringLiteral("slug"), artist.slug},
                                   {QStringLiteral("avatarUrl"), artist.avatarUrl.value_or(QUrl())},
                                   {QStringLiteral("isGuest"), artist.isGuest},
                                   {QStringLiteral("hasLink"), !guestLink(artist).isEmpty()}});
    }
    return artists;
}

void EventDetailViewModel::open(const QUrl &url)
{
    // The opener refuses other schemes again.
    if (!url.isEmpty())
        opener().open(url);
}

void EventDetailViewModel::openTicket()
{
    if (ticketControl() == TicketControl::BuyTicket)
        open(m_ticketLink);
}

void EventDetailViewModel::openMap()
{
    open(m_mapLink);
}

void EventDetailViewModel::share()
{
    if (m_event)
        open(PublicSite::eventPage(m_event->slug));
}

void EventDetailViewModel::openGuest(int index)
{
    if (m_event && index >= 0 && index < m_event->artists.size())
        open(guestLink(m_event->artists.at(index)));
}

} // namespace tunora
