/*
 * Turns the home catalogue held by a MusicLibrary into card values for the Releases and Artists
 * pages, and starts a load when a visible page would otherwise wait for nothing. The library's
 * signals drive it: a new catalogue rebuilds both lists, and a new load state is passed on and
 * checked for a stuck page. The page states are worked out on demand from the library and the last
 * rebuilt lists, so stateChanged is the cue to read them again. The automatic load and Try Again
 * share one task, m_retry, which a change of library cancels.
 */
#include "BrowseCatalogModel.h"

#include "MusicLibrary.h"
#include "PictureAddress.h"
#include "PlaybackQueueEntry.h"
#include "PlayerController.h"
#include "SongCardListModel.h"
#include "WatchedObject.h"

#include <QUuid>

namespace tunora {

void playAlone(PlayerController &player, const Song &song)
{
    player.play(PlaybackQueueEntry{QUuid::createUuid(), song, std::nullopt, QStringLiteral("catalog")});
}

BrowseCatalogModel::State BrowseCatalogModel::stateFor(bool held, qsizetype count, const LoadState &load)
{
    // A held list outranks the load's status: with 12 entries and a failed reload the result is
    // Content, with 0 entries Empty.
    if (held)
        return count > 0 ? State::Content : State::Empty;
    // Nothing held: a load that ended otherwise than failing (cancelled) leaves the section idle.
    return load.status() == LoadState::Status::Failed ? State::Failed : State::Placeholder;
}

BrowseCatalogModel::BrowseCatalogModel(QObject *parent) : QObject(parent) {}

BrowseCatalogModel::~BrowseCatalogModel() = default;

QObject *BrowseCatalogModel::library() const
{
    return m_library;
}

void BrowseCatalogModel::setLibrary(QObject *library)
{
    if (!rewatch(this, m_library, library))
        return;
    // The task captured the previous library, so it is cancelled before the new one is looked at.
    m_retry.cancel();
    if (m_library) {
        connect(m_library, &MusicLibrary::homeCatalogChanged, this, &BrowseCatalogModel::rebuild);
        connect(m_library, &MusicLibrary::stateChanged, this, &BrowseCatalogModel::stateChanged);
        connect(m_library, &MusicLibrary::stateChanged, this, &BrowseCatalogModel::loadIfStuck);
    }
    Q_EMIT libraryChanged();
    // With a null library this empties both lists, so no cards of the previous one remain.
    rebuild();
    loadIfStuck();
}

void BrowseCatalogModel::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    // Has no effect on leaving the screen, and a load already started here is not cancelled by it.
    loadIfStuck();
}

void BrowseCatalogModel::loadIfStuck()
{
    // Only Idle counts as stuck. A failed load waits for retry; starting it again from its own
    // stateChanged could repeat a failing load without end.
    if (!m_library || !m_isOnScreen || m_library->homeCatalog().has_value()
        || m_library->state().status() != LoadState::Status::Idle)
        return;
    // Queued: the state change that brought us here may come from inside a load's own steps.
    QMetaObject::invokeMethod(this, [this] {
        // Asked again when the queued call runs: by then the page may have left the screen, the
        // library may be gone, or an earlier queued call may have begun the load.
        if (!m_library || !m_isOnScreen || m_library->homeCatalog().has_value()
            || m_library->state().status() != LoadState::Status::Idle)
            return;
        m_retry.start([library = m_library](std::stop_token stop) -> QCoro::Task<> {
            if (library)
                co_await library->loadHome(false, std::move(stop));
        });
    }, Qt::QueuedConnection);
}

QObject *BrowseCatalogModel::player() const
{
    return m_player;
}

void BrowseCatalogModel::setPlayer(QObject *player)
{
    auto *controller = qobject_cast<PlayerController *>(player);
    if (controller == m_player)
        return;
    m_player = controller;
    Q_EMIT playerChanged();
}

BrowseCatalogModel::State BrowseCatalogModel::releasesState() const
{
    if (!m_library)
        return State::Placeholder;
    return stateFor(m_library->homeCatalog().has_value(), m_releaseSongs.size(), m_library->state());
}

BrowseCatalogModel::State BrowseCatalogModel::artistsState() const
{
    if (!m_library)
        return State::Placeholder;
    return stateFor(m_library->homeCatalog().has_value(), m_artists.size(), m_library->state());
}

QString BrowseCatalogModel::message() const
{
    // The releases' state answers for the artists too, since Failed depends on the catalogue and
    // the load, not on either list's count. Failed also implies a library, so the pointer can be
    // followed.
    return releasesState() == State::Failed ? m_library->state().message() : QString();
}

void BrowseCatalogModel::retry()
{
    if (!m_library)
        return;
    m_retry.start([library = m_library](std::stop_token stop) -> QCoro::Task<> {
        if (library)
            co_await library->loadHome(true, std::move(stop));
    });
}

void BrowseCatalogModel::playSong(const QString &songID)
{
    if (!m_player)
        return;
    for (const Song &song : std::as_const(m_releaseSongs)) {
        if (song.id == songID) {
            playAlone(*m_player, song);
            return;
        }
    }
}

void BrowseCatalogModel::rebuild()
{
    const auto &catalog = m_library ? m_library->homeCatalog() : std::nullopt;
    m_releaseSongs = catalog ? catalog->newReleases : QList<Song>();
    QVariantList releases;
    for (const Song &song : std::as_const(m_releaseSongs)) {
        QVariantMap value = SongCardListModel::cardValue(song);
        // Replaces any coverURL already in the card value.
        value.insert(QStringLiteral("coverURL"), pictureAddressText(song.coverURL));
        releases.append(value);
    }
    QVariantList artists;
    if (catalog) {
        for (const Artist &artist : catalog->featuredArtists) {
            artists.append(QVariantMap{{QStringLiteral("id"), artist.id},
                                         {QStringLiteral("name"), artist.name},
                                         {QStringLiteral("slug"), artist.slug},
                                         {QStringLiteral("avatarURL"), pictureAddressText(artist.avatarURL)}});
        }
    }
    // m_releaseSongs has been replaced by now even if the cards are equal, so playSong finds the
    // current songs without a signal.
    if (releases != m_releases) {
        m_releases = std::move(releases);
        Q_EMIT releasesChanged();
    }
    if (artists != m_artists) {
        m_artists = std::move(artists);
        Q_EMIT artistsChanged();
    }
    // Sent even when neither list changed: a first catalogue with nothing in it keeps both lists
    // empty but turns Placeholder into Empty.
    Q_EMIT stateChanged();
}

} // namespace tunora
