#include "EventDetailViewModel.h"

#include "CatalogError.h"
#include "ErrorDescription.h"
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

EventDetailViewModel::EventDetailViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_state, &PageLoad::isOnScreenChanged, this, &EventDetailViewModel::isOnScreenChanged);
    m_state.setWork([this] { load(); }, [this] { m_load.cancel(); });
    connect(&m_state, &PageLoad::isLoadingChanged, this, &EventDetailViewModel::stateChanged);
    connect(&m_state, &PageLoad::errorMessageChanged, this, &EventDetailViewModel::stateChanged);
}

EventDetailViewModel::~EventDetailViewModel() = default;

void EventDetailViewModel::setDefaultUrlOpener(UrlOpener *opener)
{
    testOpener = opener;
}

QObject *EventDetailViewModel::library() const
{
    return m_library;
}

void EventDetailViewModel::setLibrary(QObject *library)
{
    m_state.setInput(this, &EventDetailViewModel::libraryChanged, m_library, qobject_cast<MusicLibrary *>(library));
}

void EventDetailViewModel::setSlug(const QString &slug)
{
    m_state.setInput(this, &EventDetailViewModel::slugChanged, m_slug, slug);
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
    const PageLoad::Stamp stamp = m_state.begin();
    if (!m_library) {
        finish(stamp, std::nullopt, CatalogError::invalidConfiguration().userFacingText());
        return;
    }
    m_load.start([self = QPointer(this), library = m_library, slug = m_slug, stamp](std::stop_token stop)
                     -> QCoro::Task<> {
        std::optional<Event> event;
        std::optional<QString> message;
        try {
            if (!library)
                throw CatalogError::invalidConfiguration();
            event = co_await library->eventDetail(slug, stop);
        } catch (...) {
            message = errorDescription(std::current_exception());
        }
        if (!self || stop.stop_requested())
            co_return;
        self->finish(stamp, std::move(event), std::move(message));
    });
}

void EventDetailViewModel::finish(PageLoad::Stamp stamp, std::optional<Event> event, std::optional<QString> message)
{
    if (!m_state.isCurrent(stamp))
        return;
    if (!event) {
        m_state.fail(stamp, message.value_or(QString()));
        return;
    }
    setEvent(*event);
    m_state.succeed(stamp);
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
