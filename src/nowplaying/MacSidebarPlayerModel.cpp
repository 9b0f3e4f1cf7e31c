/*
 * Forwards the sidebar's reads and button presses to one PlayerController and regroups that
 * player's signals into the model's own. Nothing is cached: each getter asks the player when
 * called, so a binding stays current only if its notify signal covers every player value the
 * getter uses. Symbols and the skip and mute rules come from PlayerControlRules, shared with other
 * player forms. Without a player the getters give resting values and the actions do nothing.
 */
#include "MacSidebarPlayerModel.h"

#include "PlayerControlRules.h"
#include "PlayerController.h"

namespace tunora {

void MacSidebarPlayerModel::setPlayer(PlayerController *player)
{
    if (m_player == player)
        return;
    // Drops every connection from the old player to this model, so its later changes no longer
    // reach the views.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &PlayerController::currentChanged, this, &MacSidebarPlayerModel::songChanged);
        // Ends in songChanged because artworkURL() looks in the download manager for a local
        // cover.
        connect(player, &PlayerController::downloadManagerChanged, this, &MacSidebarPlayerModel::songChanged);
        connect(player, &PlayerController::isPlayingChanged, this, &MacSidebarPlayerModel::playingChanged);
        connect(player, &PlayerController::volumeChanged, this, &MacSidebarPlayerModel::volumeChanged);
        connect(player, &PlayerController::isRightSidebarOpenChanged, this, &MacSidebarPlayerModel::panelChanged);
        connect(player, &PlayerController::rightSidebarTabChanged, this, &MacSidebarPlayerModel::panelChanged);
    }
    // All the display properties read through m_player, so a swap announces each group. m_player
    // is already replaced here, and handlers read the new player.
    Q_EMIT playerChanged();
    Q_EMIT songChanged();
    Q_EMIT playingChanged();
    Q_EMIT volumeChanged();
    Q_EMIT panelChanged();
}

bool MacSidebarPlayerModel::hasSong() const
{
    return m_player && m_player->current();
}

QString MacSidebarPlayerModel::title() const
{
    return hasSong() ? m_player->current()->title : QStringLiteral("No track selected");
}

QString MacSidebarPlayerModel::artistText() const
{
    // The dash belongs to the text in both cases: without a song the result is "– Tunora".
    return QStringLiteral("\u2013 ")
           + (hasSong() ? PlayerControlRules::artistName(*m_player->current()) : QStringLiteral("Tunora"));
}

QUrl MacSidebarPlayerModel::artworkURL() const
{
    return hasSong() ? PlayerControlRules::artworkURL(*m_player, *m_player->current()) : QUrl();
}

QString MacSidebarPlayerModel::playSymbol() const
{
    return PlayerControlRules::playSymbol(m_player && m_player->isPlaying());
}

QString MacSidebarPlayerModel::playHelp() const
{
    return PlayerControlRules::playHelp(m_player && m_player->isPlaying());
}

QString MacSidebarPlayerModel::muteSymbol() const
{
    // No player counts as volume 1.0, which gives the unmuted symbol.
    return PlayerControlRules::volumeSymbol(m_player ? m_player->volume() : 1.0);
}

bool MacSidebarPlayerModel::isLyricsOpen() const
{
    // The tab counts only while the sidebar is open, so this and isQueueOpen() are both false when
    // it is closed and never both true.
    return m_player && m_player->isRightSidebarOpen()
           && m_player->rightSidebarTab() == PlayerController::MacRightSidebarTab::Lyrics;
}

bool MacSidebarPlayerModel::isQueueOpen() const
{
    return m_player && m_player->isRightSidebarOpen()
           && m_player->rightSidebarTab() == PlayerController::MacRightSidebarTab::Queue;
}

void MacSidebarPlayerModel::openPresentation()
{
    if (m_player)
        m_player->setShowExpandedPlayer(true);
}

void MacSidebarPlayerModel::previous()
{
    // Needs a current song, unlike togglePlayPause(), which reaches the player even when nothing
    // is current.
    if (hasSong())
        PlayerControlRules::previousOrSkipBack(*m_player);
}

void MacSidebarPlayerModel::togglePlayPause()
{
    if (m_player)
        m_player->togglePlayPause();
}

void MacSidebarPlayerModel::next()
{
    if (hasSong())
        PlayerControlRules::nextOrSkipForward(*m_player);
}

void MacSidebarPlayerModel::toggleMute()
{
    if (hasSong())
        PlayerControlRules::toggleMute(*m_player);
}

void MacSidebarPlayerModel::toggleLyrics()
{
    if (m_player)
        m_player->toggleRightSidebar(PlayerController::MacRightSidebarTab::Lyrics);
}

void MacSidebarPlayerModel::toggleQueue()
{
    if (m_player)
        m_player->toggleRightSidebar(PlayerController::MacRightSidebarTab::Queue);
}

void MacSidebarPlayerModel::openMiniPlayer()
{
    if (!m_player)
        return;
    // The mode is set first, so whatever reacts to the expanded player being shown already finds
    // Mini. openPresentation() leaves the mode as it was.
    m_player->setMacPlayerMode(PlayerController::MacPlayerMode::Mini);
    m_player->setShowExpandedPlayer(true);
}

void MacSidebarPlayerModel::openFullScreenPlayer()
{
    if (!m_player)
        return;
    m_player->setMacPlayerMode(PlayerController::MacPlayerMode::FullScreen);
    m_player->setShowExpandedPlayer(true);
}

} // namespace tunora
