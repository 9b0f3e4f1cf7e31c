#include "EventsViewModel.h"

#include "EventLinks.h"
#include "MusicLibrary.h"

namespace tunora {

// --- Cards ---

int EventCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_events.size());
}

QVariant EventCardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_events.size())
        return {};
    const Event &event = m_events.at(index.row());
    switch (role) {
    case IdRole:
        return event.id;
    case SlugRole:
        return event.slug;
    case TitleRole:
        return event.title;
    case DateTextRole:
        return event.displayDate(m_locale);
    case PlaceTextRole:
        return event.placeText().value_or(QString());
    case ImageUrlRole:
        return event.imageUrl.value_or(QUrl());
    case IsHappeningRole:
        return event.isHappening(m_todayKey);
    case ActionBadgeRole: {
        const auto badge = eventCardBadge(event, m_todayKey);
        return badge ? eventBadgeText(*badge) : QString();
    }
    case IsSoldOutRole:
        return event.isSoldOut();
    case AccessibleNameRole: {
        QStringList parts{event.title, event.displayDate(m_locale)};
        if (const auto place = event.placeText())
            parts.append(*place);
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> EventCardListModel::roleNames() const
{
    return {{IdRole, "eventId"},         {SlugRole, "slug"},
            {TitleRole, "title"},        {DateTextRole, "dateText"},
            {PlaceTextRole, "placeText"}, {ImageUrlRole, "imageUrl"},
            {IsHappeningRole, "isHappening"}, {ActionBadgeRole, "actionBadge"},
            {IsSoldOutRole, "isSoldOut"}, {AccessibleNameRole, "accessibleName"}};
}

void EventCardListModel::setEvents(QList<Event> events, const QString &todayKey, const QLocale &locale)
{
    if (events == m_events && todayKey == m_todayKey && locale == m_locale)
        return;
    beginResetModel();
    m_events = std::move(events);
    m_todayKey = todayKey;
    m_locale = locale;
    endResetModel();
}

// --- Page ---

EventsViewModel::EventsViewModel(QObject *parent) : QObject(parent), m_todayKey(EventFormatters::todayKey())
{
    m_midnight.setSingleShot(true);
    m_midnight.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_midnight, &QTimer::timeout, this, &EventsViewModel::renewToday);
    scheduleNextDay();
}

EventsViewModel::~EventsViewModel() = default;

QObject *EventsViewModel::library() const
{
    return m_library;
}

void EventsViewModel::setLibrary(QObject *library)
{
    auto *store = qobject_cast<MusicLibrary *>(library);
    if (store == m_library)
        return;
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_pageLoad.cancel();
    m_library = store;
    if (m_library) {
        connect(m_library, &MusicLibrary::allEventsChanged, this, &EventsViewModel::rebuild);
        connect(m_library, &MusicLibrary::allEventsStateChanged, this, &EventsViewModel::contentChanged);
        connect(m_library, &MusicLibrary::allEventsChanged, this, &EventsViewModel::contentChanged);
    }
    Q_EMIT libraryChanged();
    Q_EMIT contentChanged();
    rebuild();
    setIsOnScreen(m_isOnScreen);
}

void EventsViewModel::setIsOnScreen(bool onScreen)
{
    const bool changed = onScreen != m_isOnScreen;
    m_isOnScreen = onScreen;
    if (changed)
        Q_EMIT isOnScreenChanged();
    if (!m_isOnScreen) {
        m_pageLoad.cancel();
        return;
    }
    if (!m_library || m_pageLoad.isRunning())
        return;
    // The store loads only while its list is idle: a loaded or failed list stays as it is.
    m_pageLoad.start([library = m_library](std::stop_token stop) -> QCoro::Task<> {
        if (library)
            co_await library->loadAllEvents(false, std::move(stop));
    });
}

void EventsViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    rebuild();
}

QStringList EventsViewModel::tabs()
{
    return {QStringLiteral("Upcoming"), QStringLiteral("Past"), QStringLiteral("Free"), QStringLiteral("All")};
}

void EventsViewModel::setActiveTab(const QString &tab)
{
    if (tab == m_activeTab || !tabs().contains(tab))
        return;
    m_activeTab = tab;
    Q_EMIT activeTabChanged();
    rebuild();
}

EventsViewModel::Content EventsViewModel::content() const
{
    if (!m_library)
        return Content::Loading;
    switch (m_library->allEventsState().status()) {
    case LoadState::Status::Idle:
    case LoadState::Status::Loading:
        return m_library->allEvents().isEmpty() ? Content::Loading : Content::Loaded;
    case LoadState::Status::Loaded:
        return Content::Loaded;
    case LoadState::Status::Failed:
        break;
    }
    return Content::Failed;
}

QString EventsViewModel::errorMessage() const
{
    return content() == Content::Failed ? m_library->allEventsState().message() : QString();
}

void EventsViewModel::setNow(EventFormatters::Now now)
{
    m_now = std::move(now);
    renewToday();
}

void EventsViewModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    rebuild();
}

bool EventsViewModel::matches(const Event &event, const QString &query, const QString &tab, const QString &todayKey,
                              const QLocale &locale)
{
    const auto contains = [&query](const QString &text) { return text.toLower().contains(query); };
    const bool queryHolds = query.isEmpty() || contains(event.title) || (event.venue && contains(*event.venue))
        || (event.address && contains(*event.address)) || contains(event.displayDate(locale))
        || std::any_of(event.artists.cbegin(), event.artists.cend(),
                       [&contains](const EventArtist &artist) { return contains(artist.name); });
    if (!queryHolds)
        return false;
    if (tab == u"Upcoming")
        return event.startKey() >= todayKey;
    if (tab == u"Past")
        return event.startKey() < todayKey;
    if (tab == u"Free") {
        // Every call to action but a ticket sale counts, a sold-out one included.
        return event.title.toLower().contains(u"free") || (event.venue && event.venue->toLower().contains(u"free"))
            || event.ctaType.toLower() != u"buy_ticket";
    }
    return true;
}

void EventsViewModel::resetFilters()
{
    setQuery(QString());
    setActiveTab(QStringLiteral("All"));
}

void EventsViewModel::refresh()
{
    if (!m_library)
        return;
    // Not the page's work: the store keeps the list, and a load that outlives the page still
    // leaves it consistent.
    startDetached([library = m_library](std::stop_token stop) -> QCoro::Task<> {
        if (library)
            co_await library->loadAllEvents(true, std::move(stop));
    });
}

void EventsViewModel::renewToday()
{
    const QString key = EventFormatters::todayKey(m_now);
    scheduleNextDay();
    if (key == m_todayKey)
        return;
    m_todayKey = key;
    Q_EMIT todayKeyChanged();
    rebuild();
}

void EventsViewModel::scheduleNextDay()
{
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    // A little past midnight, so that the clock has surely turned.
    m_midnight.start(std::chrono::milliseconds(EventFormatters::millisecondsToNextDay(now) + 500));
}

void EventsViewModel::rebuild()
{
    const QString query = m_query.trimmed().toLower();
    QList<Event> shown;
    if (m_library) {
        for (const Event &event : m_library->allEvents()) {
            if (matches(event, query, m_activeTab, m_todayKey, m_locale))
                shown.append(event);
        }
    }
    const int before = m_cards.rowCount();
    m_cards.setEvents(std::move(shown), m_todayKey, m_locale);
    if (before != m_cards.rowCount())
        Q_EMIT eventCountChanged();
}

} // namespace tunora
