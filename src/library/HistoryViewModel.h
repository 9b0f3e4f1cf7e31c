#pragma once

#include "BoundTask.h"
#include "PageLoad.h"
#include "Song.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tunora {

class PlayerController;
class ProfileRepository;

// The listening history page: the profile service's last 50 songs once a load brought any, else
// the player's own recently played songs, followed live. A failed, stopped or empty load keeps
// what is shown and says nothing.
class HistoryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Each {id, slug, title, artistName ("Unknown Artist" without one), coverURL}.
    Q_PROPERTY(QVariantList songs READ songValues NOTIFY songsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY songsChanged)

public:
    static constexpr qint64 historyLimit = 50;

    explicit HistoryViewModel(QObject *parent = nullptr);
    ~HistoryViewModel() override;

    QObject *repository() const;
    void setRepository(QObject *repository);
    QObject *player() const;
    void setPlayer(QObject *player);

    bool isLoading() const { return m_state.isLoading(); }
    // What the page lists.
    QList<Song> songs() const;
    QVariantList songValues() const;
    bool isEmpty() const { return songs().isEmpty(); }

    Q_INVOKABLE void load();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void repositoryChanged();
    void playerChanged();
    void isLoadingChanged();
    void songsChanged();

private:
    QPointer<ProfileRepository> m_repository;
    QPointer<PlayerController> m_player;
    QMetaObject::Connection m_recentConnection;
    QList<Song> m_remoteHistory;
    PageLoad m_state{true};
    BoundTask m_load;
};

} // namespace tunora
