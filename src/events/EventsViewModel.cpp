#include "EventsViewModel.h"

#include "EventLinks.h"
#include "MusicLibrary.h"

#include <QSet>

#include <algorithm>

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
    case CardRole:
        return card(event, m_todayKey, m_locale);
    default:
        return {};
    }
}

QVariantMap EventCardListModel::card(const Event &event, const QString &todayKey, const QLocale &locale)
{
    QVariantList artists;
    for (const EventArtist &artist : event.artists.first(std::min<qsizetype>(3, event.artists.size()))) {
        artists.append(QVariantMap{{QStringLiteral("id"), artist.id},
                                   {QStringLiteral("name"), artist.name},
                                   {QStringLiteral("avatarUrl"), artist.avatarUrl.value_or(QUrl())},
                                   {QStringLiteral("isGuest"), artist.isGuest}});
    }
    const auto badge = eventCardBadge(event, todayKey);
    const QString date = event.displayDate(locale);
    return {{QStringLiteral("id"), event.id},
            {QStringLiteral("slug"), event.slug},
            {QStringLiteral("title"), event.title},
            {QStringLiteral("dateText"), date},
            {QStringLiteral("timeText"), event.displayTime().value_or(QString())},
            {QStringLiteral("placeText"), event.placeText().value_or(QString())},
            {QStringLiteral("imageUrl"), event.imageUrl.value_or(QUrl())},
            {QStringLiteral("isHappening"), event.isHappening(todayKey)},
            {QStringLiteral("actionBadge"), badge ? eventBadgeText(*badge) : QString()},
            {QStringLiteral("accessibleName"), event.title + QStringLiteral(", ") + date},
            {QStringLiteral("artists"), artists}};
}

QHash<int, QByteArray> EventCardListModel::roleNames() const
{
    return {{IdRole, "eventId"},         {SlugRole, "slug"},
            {TitleRole, "title"},        {DateTextRole, "dateText"},
            {PlaceTextRole, "placeText"}, {ImageUrlRole, "imageUrl"},
            {IsHappeningRole, "isHappening"}, {ActionBadgeRole, "actionBadge"},
            {IsSoldOutRole, "isSoldOut"}, {AccessibleNameRole, "accessibleName"},
            {CardRole, "card"}};
}

void EventCardListModel::setEvents(QList<Event> events, const QString &todayKey, const QLocale &locale)
{
    const bool textsChanged = todayKey != m_todayKey || locale != m_locale;
    if (!textsChanged && events == m_events)
        return;
    m_todayKey = todayKey;
    m_locale = locale;
    const auto hasRepeatedIds = [](const QList<Event> &list) {
        QSet<QString> seen;
        for (const Event &event : list) {
            if (seen.contains(event.id))
                return true;
            seen.insert(event.id);
        }
        return false;
    };
    // Rows follow ids; a list that repeats an id has no keys to follow, so it is shown afresh.
    if (hasRepeatedIds(events) || hasRepeatedIds(m_events)) {
        beginResetModel();
        m_events = std::move(events);
        endResetModel();
        return;
    }
    followIds(events);
    // Rows that stayed take their new values; new day or locale texts change every card.
    for (qsizetype row = 0; row < m_events.size(); ++row) {
        if (!textsChanged && m_events.at(row) == events.at(row))
            continue;
        m_events[row] = events.at(row);
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    }
}

void EventCardListModel::followIds(const QList<Event> &wanted)
{
    // A keystroke narrows or widens the list: the cards that stay keep their delegates and only
    // the ones that go or come are destroyed or built.
    QSet<QString> wantedIds;
    for (const Event &event : wanted)
        wantedIds.insert(event.id);
    for (qsizetype last = m_events.size() - 1; last >= 0;) {
        if (wantedIds.contains(m_events.at(last).id)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wantedIds.contains(m_events.at(first - 1).id))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_events.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    QSet<QString> present;
    for (const Event &event : std::as_const(m_events))
        present.insert(event.id);
    for (qsizetype row = 0; row < wanted.size(); ++row) {
        const QString &id = wanted.at(row).id;
        if (row < m_events.size() && m_events.at(row).id == id)
            continue;
        if (present.contains(id)) {
            qsizetype from = row + 1;
            while (m_events.at(from).id != id)
                ++from;
            beginMoveRows({}, int(from), int(from), {}, int(row));
            m_events.move(from, row);
            endMoveRows();
            continue;
        }
        qsizetype end = row + 1;
        while (end < wanted.size() && !present.contains(wanted.at(end).id))
            ++end;
        beginInsertRows({}, int(row), int(end - 1));
        for (qsizetype i = row; i < end; ++i) {
            m_events.insert(i, wanted.at(i));
            present.insert(wanted.at(i).id);
        }
        endInsertRows();
        row = end - 1;
    }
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
    // The cards change first, so whoever hears of the new tab sees its list.
    rebuild();
    Q_EMIT activeTabChanged();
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
