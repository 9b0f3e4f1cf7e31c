#pragma once

#include "BoundTask.h"
#include "Song.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

class LoadState;
class MusicLibrary;
class PlayerController;

// What the Releases and Artists pages show of the home catalogue the store holds: the newest
// songs and the featured artists, each with the state its page draws. The root view and Home load
// the catalogue; a page on screen with nothing held and no load running (Home's load stopped when
// Home was left) loads it itself, so its placeholders never stay for good. A first load that failed with nothing held shows its
// text and Try Again, which forces a load; a catalogue once held stays through a failed reload.
class BrowseCatalogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(State releasesState READ releasesState NOTIFY stateChanged)
    Q_PROPERTY(State artistsState READ artistsState NOTIFY stateChanged)
    // The failure's text while a state is Failed.
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    // Song card values, in the catalogue's order.
    Q_PROPERTY(QVariantList releases READ releases NOTIFY releasesChanged)
    // Each {id, name, slug, avatarURL (empty unless https)}, in the catalogue's order.
    Q_PROPERTY(QVariantList artists READ artists NOTIFY artistsChanged)

public:
    // What a browse page's body shows.
    enum class State {
        Placeholder, // nothing held, the load has not ended (or not started)
        Failed,      // nothing held and the load failed
        Empty,       // held, with nothing in it
        Content,
    };
    Q_ENUM(State)

    // The body's state of a list that is `held` (or not) with `count` entries, under `load`.
    static State stateFor(bool held, qsizetype count, const LoadState &load);

    explicit BrowseCatalogModel(QObject *parent = nullptr);
    ~BrowseCatalogModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    QObject *player() const;
    void setPlayer(QObject *player);
    bool isOnScreen() const { return m_isOnScreen; }
    void setIsOnScreen(bool onScreen);

    State releasesState() const;
    State artistsState() const;
    QString message() const;
    QVariantList releases() const { return m_releases; }
    QVariantList artists() const { return m_artists; }
    const QList<Song> &releaseSongs() const { return m_releaseSongs; }

    // Try Again: loads the home catalogue again, forced.
    Q_INVOKABLE void retry();
    // A card's play button: the song as a new one-entry "catalog" queue.
    Q_INVOKABLE void playSong(const QString &songID);

Q_SIGNALS:
    void libraryChanged();
    void playerChanged();
    void isOnScreenChanged();
    void stateChanged();
    // Only when the cards differ, so that a reload of the same catalogue keeps them.
    void releasesChanged();
    void artistsChanged();

private:
    void rebuild();
    // Loads the catalogue while on screen with nothing held and nothing loading.
    void loadIfStuck();

    QPointer<MusicLibrary> m_library;
    QPointer<PlayerController> m_player;
    QList<Song> m_releaseSongs;
    QVariantList m_releases;
    QVariantList m_artists;
    BoundTask m_retry;
    bool m_isOnScreen = false;
};

// The one-entry queue a browse page hands the player: a fresh id, no recommendation, "catalog".
void playAlone(PlayerController &player, const Song &song);

} // namespace tunora
