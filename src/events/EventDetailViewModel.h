#pragma once

#include "DetailPageModel.h"
#include "Event.h"

#include <QLocale>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>

namespace tunora {

class UrlOpener;

// One event's page: loaded afresh by its slug each time the page comes on screen. Loads are
// stamped: only the newest writes, a stopped one writes nothing, and the retry is the page's own
// work, so nothing writes to a page that is gone. Outside links (tickets, map, a guest artist,
// the public page) open only as http(s) addresses with a host, through the UrlOpener.
class EventDetailViewModel : public DetailPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY slugChanged)
    Q_PROPERTY(Content content READ content NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY eventChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY eventChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY eventChanged)
    Q_PROPERTY(QString placeText READ placeText NOTIFY eventChanged)
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY eventChanged)
    Q_PROPERTY(QString statusBadge READ statusBadge NOTIFY eventChanged)
    Q_PROPERTY(QString venueLine READ venueLine NOTIFY eventChanged)
    Q_PROPERTY(QString addressLine READ addressLine NOTIFY eventChanged)
    Q_PROPERTY(bool hasMapLink READ hasMapLink NOTIFY eventChanged)
    Q_PROPERTY(QString mapHost READ mapHost NOTIFY eventChanged)
    Q_PROPERTY(TicketControl ticketControl READ ticketControl NOTIFY eventChanged)
    Q_PROPERTY(QString ticketHost READ ticketHost NOTIFY eventChanged)
    Q_PROPERTY(QVariantList artists READ artists NOTIFY eventChanged)

public:
    enum class Content { Loading, Failed, Loaded, Nothing };
    Q_ENUM(Content)
    enum class TicketControl { SoldOut, BuyTicket, Details };
    Q_ENUM(TicketControl)

    explicit EventDetailViewModel(QObject *parent = nullptr);
    ~EventDetailViewModel() override;

    QString slug() const { return m_slug; }
    void setSlug(const QString &slug);

    Content content() const;
    const std::optional<Event> &shownEvent() const { return m_event; }
    QString title() const;
    QString dateText() const;
    QString timeText() const;
    QString placeText() const;
    QUrl imageUrl() const;
    QString statusBadge() const;
    QString venueLine() const;
    QString addressLine() const;
    bool hasMapLink() const { return !m_mapLink.isEmpty(); }
    QString mapHost() const { return m_mapLink.host(); }
    TicketControl ticketControl() const;
    QString ticketHost() const { return m_ticketLink.host(); }
    QVariantList artists() const;

    // The opener every page uses unless a test hands in another; null restores the desktop's.
    static void setDefaultUrlOpener(UrlOpener *opener);
    void setLocale(const QLocale &locale);

    Q_INVOKABLE void load() override;
    Q_INVOKABLE void retry() { load(); }
    Q_INVOKABLE void openTicket();
    Q_INVOKABLE void openMap();
    Q_INVOKABLE void share();
    // The guest chip at `index`: its own link, or nothing.
    Q_INVOKABLE void openGuest(int index);

Q_SIGNALS:
    void slugChanged();
    void stateChanged();
    void eventChanged();

private:
    void setEvent(const Event &event);
    void open(const QUrl &url);

    QString m_slug;
    std::optional<Event> m_event;
    QUrl m_ticketLink;
    QUrl m_mapLink;
    QLocale m_locale;
};

} // namespace tunora
