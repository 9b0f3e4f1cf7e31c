#pragma once

#include "BoundTask.h"
#include "Event.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

namespace tunora {

class MusicLibrary;

// The cards of the events page: one row per event that passes the page's filter.
class EventCardListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { IdRole = Qt::UserRole + 1, SlugRole, TitleRole, DateTextRole, PlaceTextRole, ImageUrlRole,
                IsHappeningRole, ActionBadgeRole, IsSoldOutRole, AccessibleNameRole, CardRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Changes row by row, keyed by event id: rows that go are removed, rows that come are
    // inserted, rows that stay are moved into order and told of new values.
    void setEvents(QList<Event> events, const QString &todayKey, const QLocale &locale);
    const QList<Event> &events() const { return m_events; }

    // What an upcoming-events card shows of `event` on the day `todayKey`: its texts, badges and
    // at most three artist chips.
    static QVariantMap card(const Event &event, const QString &todayKey, const QLocale &locale);

private:
    void followIds(const QList<Event> &wanted);

    QList<Event> m_events;
    QString m_todayKey;
    QLocale m_locale;
};

// The Events section's page: the store's full list filtered by a search text (at every keystroke,
// no request) and one of four tabs. Upcoming and Past compare the start day key with today's,
// which renews at UTC midnight while the page lives.
class EventsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString activeTab READ activeTab WRITE setActiveTab NOTIFY activeTabChanged)
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY contentChanged)
    Q_PROPERTY(QAbstractItemModel *events READ events CONSTANT)
    Q_PROPERTY(int eventCount READ eventCount NOTIFY eventCountChanged)
    Q_PROPERTY(QString todayKey READ todayKey NOTIFY todayKeyChanged)

public:
    enum class Content { Loading, Failed, Loaded };
    Q_ENUM(Content)

    explicit EventsViewModel(QObject *parent = nullptr);
    ~EventsViewModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    bool isOnScreen() const { return m_isOnScreen; }
    void setIsOnScreen(bool onScreen);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString activeTab() const { return m_activeTab; }
    // One of tabs(), exactly; any other text is no tab and changes nothing.
    void setActiveTab(const QString &tab);
    static QStringList tabs();
    Content content() const;
    QString errorMessage() const;
    QAbstractItemModel *events() { return &m_cards; }
    const EventCardListModel &cards() const { return m_cards; }
    int eventCount() const { return m_cards.rowCount(); }
    QString todayKey() const { return m_todayKey; }

    // Tests set the clock and the locale of month names.
    void setNow(EventFormatters::Now now);
    void setLocale(const QLocale &locale);

    // Whether `event` passes a normalised (trimmed, lower-case) query and the tab on `todayKey`.
    static bool matches(const Event &event, const QString &query, const QString &tab, const QString &todayKey,
                        const QLocale &locale);

    Q_INVOKABLE void resetFilters();
    // F5 and Ctrl+R, and the error state's Try Again: a forced load of the full list.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry() { refresh(); }
    // Takes today's key from the clock again; runs by itself at every UTC midnight.
    Q_INVOKABLE void renewToday();

Q_SIGNALS:
    void libraryChanged();
    void isOnScreenChanged();
    void queryChanged();
    void activeTabChanged();
    void contentChanged();
    void eventCountChanged();
    void todayKeyChanged();

private:
    void rebuild();
    void scheduleNextDay();

    QPointer<MusicLibrary> m_library;
    bool m_isOnScreen = false;
    QString m_query;
    QString m_activeTab = QStringLiteral("Upcoming");
    EventFormatters::Now m_now;
    QLocale m_locale;
    QString m_todayKey;
    QTimer m_midnight;
    EventCardListModel m_cards;
    BoundTask m_pageLoad;
};

} // namespace tunora
