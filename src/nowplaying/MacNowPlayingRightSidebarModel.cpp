/*
 * Feeds a QML side panel from a player: getters read through to the player or the lyrics object,
 * and commands are passed on to them. Binding a player moves the signal connections over, rebuilds
 * the queue model and announces the player's properties again. A change of song, folder or source
 * ends in one lyrics load, whose own signals then reach the views. Having no player is a normal
 * state, in which getters fall back to empty or default values and commands to the player do
 * nothing.
 */
#include "MacNowPlayingRightSidebarModel.h"

#include "NowPlayingLyrics.h"
#include "PlayerControlRules.h"
#include "PlayerController.h"
#include "PlayerQueueModel.h"
#include "SongLyricsSource.h"

#include <QUuid>
#include <QVariantMap>

namespace tunora {

MacNowPlayingRightSidebarModel::MacNowPlayingRightSidebarModel(QObject *parent)
    : QObject(parent), m_lyrics(std::make_unique<NowPlayingLyrics>())
{
    // The lyrics object lives as long as the model, so its signals are relayed once here and need
    // no rewiring when the player changes.
    connect(m_lyrics.get(), &NowPlayingLyrics::lyricsChanged, this, &MacNowPlayingRightSidebarModel::lyricsChanged);
    connect(m_lyrics.get(), &NowPlayingLyrics::isLoadingChanged, this,
            &MacNowPlayingRightSidebarModel::isLoadingLyricsChanged);
    connect(m_lyrics.get(), &NowPlayingLyrics::activeIndexChanged, this,
            &MacNowPlayingRightSidebarModel::activeLineIndexChanged);
}

// Defined here because deleting m_lyrics needs the complete NowPlayingLyrics type, which the
// header does not have.
MacNowPlayingRightSidebarModel::~MacNowPlayingRightSidebarModel() = default;

void MacNowPlayingRightSidebarModel::setPlayer(PlayerController *player)
{
    if (m_player == player)
        return;
    // Without this the former player would go on driving the panel.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    // A queue model is made even for a null player, and it is in place before playerChanged makes
    // the views read queueModel again.
    m_queueModel = std::make_unique<PlayerQueueModel>(player, true);
    m_lyrics->follow(player);
    if (player) {
        // This one goes to a method, not straight to a signal, because a new song also needs its
        // lyrics loaded.
        connect(player, &PlayerController::currentChanged, this, &MacNowPlayingRightSidebarModel::currentSongChanged);
        // Announces the song again so that its artwork address is read anew; the lyrics are not
        // reloaded.
        connect(player, &PlayerController::downloadManagerChanged, this, &MacNowPlayingRightSidebarModel::songChanged);
        connect(player, &PlayerController::rightSidebarTabChanged, this, &MacNowPlayingRightSidebarModel::tabChanged);
        connect(player, &PlayerController::isAutoPlayEnabledChanged, this, &MacNowPlayingRightSidebarModel::autoMixChanged);
        connect(player, &PlayerController::isMixLoadingChanged, this, &MacNowPlayingRightSidebarModel::autoMixChanged);
        connect(player, &PlayerController::recentlyPlayedChanged, this, &MacNowPlayingRightSidebarModel::historyChanged);
    }
    Q_EMIT playerChanged();
    Q_EMIT tabChanged();
    Q_EMIT autoMixChanged();
    Q_EMIT historyChanged();
    // The player may already hold a song when it is bound, so it is treated as one that has just
    // changed.
    currentSongChanged();
}

void MacNowPlayingRightSidebarModel::setDownloadsFolder(const QString &folder)
{
    if (m_downloadsFolder == folder)
        return;
    m_downloadsFolder = folder;
    Q_EMIT downloadsFolderChanged();
    reloadLyrics(true);
}

void MacNowPlayingRightSidebarModel::setLyricsSource(SongLyricsSource *source)
{
    if (m_lyricsSource == source)
        return;
    m_lyricsSource = source;
    Q_EMIT lyricsSourceChanged();
    reloadLyrics(true);
}

bool MacNowPlayingRightSidebarModel::isLyricsTab() const
{
    // Without a player the panel counts as showing lyrics.
    return !m_player || m_player->rightSidebarTab() == PlayerController::MacRightSidebarTab::Lyrics;
}

bool MacNowPlayingRightSidebarModel::hasSong() const { return m_player && m_player->current(); }

QString MacNowPlayingRightSidebarModel::title() const
{
    return hasSong() ? m_player->current()->title : QString();
}

QString MacNowPlayingRightSidebarModel::artistName() const
{
    return hasSong() ? PlayerControlRules::artistName(*m_player->current()) : QString();
}

QUrl MacNowPlayingRightSidebarModel::artworkURL() const
{
    return hasSong() ? PlayerControlRules::artworkURL(*m_player, *m_player->current()) : QUrl();
}

QStringList MacNowPlayingRightSidebarModel::lyricLines() const { return m_lyrics->lineTexts(); }
bool MacNowPlayingRightSidebarModel::hasLyricLines() const { return m_lyrics->hasTimedLines(); }
bool MacNowPlayingRightSidebarModel::isLoadingLyrics() const { return m_lyrics->isLoading(); }
int MacNowPlayingRightSidebarModel::activeLineIndex() const { return m_lyrics->activeIndex(); }

void MacNowPlayingRightSidebarModel::setHoveredLineIndex(int index)
{
    if (m_hoveredLineIndex == index)
        return;
    m_hoveredLineIndex = index;
    Q_EMIT hoveredLineIndexChanged();
}

QString MacNowPlayingRightSidebarModel::autoMixLabel() const
{
    if (!isAutoPlayEnabled())
        return QStringLiteral("Auto Mix Off");
    // Reached only when isAutoPlayEnabled() is true, which implies a player, so m_player needs no
    // check here.
    return m_player->isMixLoading() ? QStringLiteral("Auto Mix\u2026") : QStringLiteral("Auto Mix");
}

bool MacNowPlayingRightSidebarModel::isAutoPlayEnabled() const
{
    return m_player && m_player->isAutoPlayEnabled();
}

QVariantList MacNowPlayingRightSidebarModel::history() const
{
    QVariantList rows;
    if (!m_player)
        return rows;
    const QList<Song> &songs = m_player->recentlyPlayed();
    // A history of 30 songs gives 12 rows, one of 5 gives 5. Row numbers match the indices
    // playHistorySong() takes.
    for (qsizetype i = 0; i < std::min<qsizetype>(songs.size(), historyRows); ++i) {
        const Song &song = songs.at(i);
        rows.append(QVariantMap{{QStringLiteral("songID"), song.id},
                                {QStringLiteral("title"), song.title},
                                {QStringLiteral("artist"), PlayerControlRules::artistName(song)},
                                {QStringLiteral("cover"), PlayerControlRules::artworkURL(*m_player, song)}});
    }
    return rows;
}

void MacNowPlayingRightSidebarModel::selectLyricsTab()
{
    // The tab is kept in the player; the views hear of the change through its
    // rightSidebarTabChanged signal.
    if (m_player)
        m_player->setRightSidebarTab(PlayerController::MacRightSidebarTab::Lyrics);
}

void MacNowPlayingRightSidebarModel::selectQueueTab()
{
    if (m_player)
        m_player->setRightSidebarTab(PlayerController::MacRightSidebarTab::Queue);
}

void MacNowPlayingRightSidebarModel::close()
{
    if (m_player)
        m_player->setIsRightSidebarOpen(false);
}

void MacNowPlayingRightSidebarModel::seekToLine(int index)
{
    m_lyrics->seekToLine(index);
}

void MacNowPlayingRightSidebarModel::playQueueEntry(int index)
{
    if (m_player)
        m_player->playQueueEntry(index);
}

void MacNowPlayingRightSidebarModel::clearQueue()
{
    if (m_player)
        m_player->clearQueue();
}

void MacNowPlayingRightSidebarModel::toggleAutoPlay()
{
    if (m_player)
        m_player->toggleAutoPlay();
}

void MacNowPlayingRightSidebarModel::playHistorySong(int index)
{
    // The same bound as history(): index 11 is the highest accepted, even when the player
    // remembers more songs.
    if (!m_player || index < 0 || index >= std::min<qsizetype>(m_player->recentlyPlayed().size(), historyRows))
        return;
    // A copy, so the song does not depend on the player's list while playing may alter it.
    const Song song = m_player->recentlyPlayed().at(index);
    // The fresh id tells this entry apart from earlier queue entries of the same song.
    m_player->play(PlaybackQueueEntry{QUuid::createUuid(), song, std::nullopt, QStringLiteral("catalog")});
}

void MacNowPlayingRightSidebarModel::currentSongChanged()
{
    Q_EMIT songChanged();
    // The old index pointed into the former song's lines; -1 means no line is hovered.
    setHoveredLineIndex(-1);
    reloadLyrics(false);
}

void MacNowPlayingRightSidebarModel::reloadLyrics(bool force)
{
    // QML binds the player, the folder and the source in any order: a new folder or source loads
    // again even while the load of the same song from an earlier binding still runs.
    m_lyrics->load(m_player ? m_player->current() : std::nullopt, m_downloadsFolder, m_lyricsSource, force);
}

} // namespace tunora
