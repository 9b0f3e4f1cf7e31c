/*
 * Picks between two song lists and tells QML when the pick may have changed. songs() decides at
 * each call, so songValues() and isEmpty() follow the same choice. load() fills m_remoteHistory in
 * a coroutine guarded by a PageLoad stamp, and a non-empty answer takes over from the player's
 * list for as long as this object lives, since nothing here empties it again.
 */
#include "HistoryViewModel.h"

#include "PlayerController.h"
#include "ProfileRepository.h"
#include "UserFacingError.h"

#include <QVariantMap>

namespace tunora {

HistoryViewModel::HistoryViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_state, &PageLoad::isLoadingChanged, this, &HistoryViewModel::isLoadingChanged);
}

HistoryViewModel::~HistoryViewModel() = default;

QObject *HistoryViewModel::repository() const
{
    return m_repository;
}

void HistoryViewModel::setRepository(QObject *repository)
{
    // An object of another type casts to null and so clears the repository, just as passing null
    // does. Setting one starts no load; that takes a call to load().
    auto *profile = qobject_cast<ProfileRepository *>(repository);
    if (profile == m_repository)
        return;
    m_repository = profile;
    Q_EMIT repositoryChanged();
}

QObject *HistoryViewModel::player() const
{
    return m_player;
}

void HistoryViewModel::setPlayer(QObject *player)
{
    auto *controller = qobject_cast<PlayerController *>(player);
    if (controller == m_player)
        return;
    // The old player must be let go first, or its changes would still signal songsChanged() after
    // the swap.
    disconnect(m_recentConnection);
    m_player = controller;
    if (controller) {
        m_recentConnection = connect(controller, &PlayerController::recentlyPlayedChanged, this, [this] {
            // Once the server's history shows, the player's list no longer counts.
            if (m_remoteHistory.isEmpty())
                Q_EMIT songsChanged();
        });
    }
    Q_EMIT playerChanged();
    Q_EMIT songsChanged();
}

QList<Song> HistoryViewModel::songs() const
{
    if (!m_remoteHistory.isEmpty())
        return m_remoteHistory;
    return m_player ? m_player->recentlyPlayed() : QList<Song>{};
}

QVariantList HistoryViewModel::songValues() const
{
    QVariantList values;
    const QList<Song> shown = songs();
    values.reserve(shown.size());
    for (const Song &song : shown) {
        values.append(QVariantMap{
            {QStringLiteral("id"), song.id},
            {QStringLiteral("slug"), song.slug},
            {QStringLiteral("title"), song.title},
            {QStringLiteral("artistName"), song.artistDisplayName()},
            {QStringLiteral("coverURL"), song.coverURL.value_or(QUrl())},
        });
    }
    return values;
}

void HistoryViewModel::load()
{
    // Another read keeps the rows shown instead of showing a load over them.
    const PageLoad::Stamp stamp = m_state.supersede();
    if (!m_repository) {
        m_load.cancel();
        m_state.setIsLoading(false);
        return;
    }
    // The coroutine can resume after the page is gone, so it holds a QPointer and checks it before
    // touching a member. The stamp lets a newer load() win over this one.
    m_load.start([self = QPointer(this), repository = m_repository, stamp](std::stop_token stop) -> QCoro::Task<> {
        QList<Song> history;
        try {
            history = co_await repository->listeningHistory(historyLimit, stop);
        } catch (const Cancelled &) {
            // A stopped load leaves before succeed(), while other failures go on with an empty
            // history and end the load as a success without rows.
            co_return;
        } catch (const std::exception &) {
            // The player's own list stands in; no message.
        }
        if (!self || stop.stop_requested() || !self->m_state.isCurrent(stamp))
            co_return;
        if (!history.isEmpty()) {
            self->m_remoteHistory = std::move(history);
            Q_EMIT self->songsChanged();
        }
        self->m_state.succeed(stamp);
    });
}

void HistoryViewModel::cancel()
{
    m_load.cancel();
}

} // namespace tunora
