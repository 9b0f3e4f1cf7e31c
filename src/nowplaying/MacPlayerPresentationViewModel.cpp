/*
 * Keeps the state of a player presentation that can be full screen, a small card or a bar, and
 * shapes the window to match. A new form is announced first and the window follows on a later turn
 * of the event loop. Each song change loads lyrics and, when the song's id differs, cancels the
 * running colour measurement and starts one for the new cover. A showing starts with appear() and
 * ends with disappear(), which gives the standard window back.
 */
#include "MacPlayerPresentationViewModel.h"

#include "ArtworkAverageColor.h"
#include "MacWindowManager.h"
#include "NowPlayingLyrics.h"
#include "PlayerControlRules.h"
#include "PlayerController.h"
#include "PlayerQueueModel.h"
#include "SongLyricsSource.h"
#include "URLSessionHTTPClient.h"

#include <QTimer>

namespace tunora {

MacPlayerPresentationViewModel::MacPlayerPresentationViewModel(QObject *parent)
    : QObject(parent), m_lyrics(std::make_unique<NowPlayingLyrics>())
{
    // Routed through lyricsArrived() and not relayed directly, because arriving lyrics may also
    // switch the right panel.
    connect(m_lyrics.get(), &NowPlayingLyrics::lyricsChanged, this, &MacPlayerPresentationViewModel::lyricsArrived);
    connect(m_lyrics.get(), &NowPlayingLyrics::isLoadingChanged, this,
            &MacPlayerPresentationViewModel::isLoadingLyricsChanged);
    connect(m_lyrics.get(), &NowPlayingLyrics::activeIndexChanged, this,
            &MacPlayerPresentationViewModel::activeLineIndexChanged);
}

// Defined here, where NowPlayingLyrics is complete, so that its unique_ptr can delete it.
MacPlayerPresentationViewModel::~MacPlayerPresentationViewModel() = default;

void MacPlayerPresentationViewModel::setPlayer(PlayerController *player)
{
    if (m_player == player)
        return;
    // Signals of the former player must stop before the new one is wired, or both would drive the
    // views.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    // Both queue models are tied to one player, so they are rebuilt together, before playerChanged
    // makes the views fetch them.
    m_queueModel = std::make_unique<PlayerQueueModel>(player, false);
    m_upcomingModel = std::make_unique<PlayerQueueModel>(player, true, PlayerQueueModel::Rows::upcoming);
    m_lyrics->follow(player);
    if (player) {
        connect(player, &PlayerController::currentChanged, this, &MacPlayerPresentationViewModel::currentSongChanged);
        connect(player, &PlayerController::downloadManagerChanged, this, &MacPlayerPresentationViewModel::songChanged);
        connect(player, &PlayerController::isPlayingChanged, this, &MacPlayerPresentationViewModel::playingChanged);
        connect(player, &PlayerController::volumeChanged, this, &MacPlayerPresentationViewModel::volumeChanged);
        connect(player, &PlayerController::progressChanged, this, &MacPlayerPresentationViewModel::timesChanged);
        // The four signals fit one list because they have the same member pointer type; a signal
        // with other parameters needs its own connect.
        for (auto signal : {&PlayerController::repeatModeChanged, &PlayerController::isMixLoadingChanged,
                            &PlayerController::isAutoPlayEnabledChanged, &PlayerController::isShuffleEnabledChanged})
            connect(player, signal, this, &MacPlayerPresentationViewModel::modesChanged);
    }
    Q_EMIT playerChanged();
    Q_EMIT playingChanged();
    Q_EMIT volumeChanged();
    Q_EMIT modesChanged();
    // Sends songChanged and timesChanged itself, which is why they are missing above, and loads
    // the song the player may already hold.
    currentSongChanged();
}

void MacPlayerPresentationViewModel::setDownloadsFolder(const QString &folder)
{
    if (m_downloadsFolder == folder)
        return;
    m_downloadsFolder = folder;
    Q_EMIT downloadsFolderChanged();
    reloadLyrics();
}

void MacPlayerPresentationViewModel::setLyricsSource(SongLyricsSource *source)
{
    if (m_lyricsSource == source)
        return;
    m_lyricsSource = source;
    Q_EMIT lyricsSourceChanged();
    reloadLyrics();
}

MacWindowManager *MacPlayerPresentationViewModel::windowManager() const
{
    // Falls back to the shared manager when none was set or the one set has been destroyed, so the
    // result is never null.
    return m_windowManager ? m_windowManager.get() : &MacWindowManager::shared();
}

void MacPlayerPresentationViewModel::setWindowManager(MacWindowManager *manager)
{
    if (m_windowManager == manager)
        return;
    // Swaps the pointer without touching the window; the next form change goes to the new manager.
    m_windowManager = manager;
    Q_EMIT windowManagerChanged();
}

void MacPlayerPresentationViewModel::setHttpClient(std::shared_ptr<HTTPClient> client)
{
    // A measurement already running keeps the client it started with; the new one serves the next
    // cover.
    m_http = std::move(client);
}

int MacPlayerPresentationViewModel::miniCardHeight() const
{
    // The card is 320 high without a flyout and 640 with either flyout.
    return m_miniFlyoutMode == MiniFlyoutMode::none ? miniCardSquareHeight : miniCardFlyoutHeight;
}

QStringList MacPlayerPresentationViewModel::lyricLines() const { return m_lyrics->lineTexts(); }
bool MacPlayerPresentationViewModel::hasLyricLines() const { return m_lyrics->hasTimedLines(); }
bool MacPlayerPresentationViewModel::isLoadingLyrics() const { return m_lyrics->isLoading(); }
int MacPlayerPresentationViewModel::activeLineIndex() const { return m_lyrics->activeIndex(); }

void MacPlayerPresentationViewModel::setVolumePopoverOpen(bool open)
{
    if (m_isVolumePopoverOpen == open)
        return;
    m_isVolumePopoverOpen = open;
    Q_EMIT isVolumePopoverOpenChanged();
}

bool MacPlayerPresentationViewModel::hasSong() const
{
    return m_player && m_player->current();
}

QString MacPlayerPresentationViewModel::title() const
{
    return hasSong() ? m_player->current()->title : QStringLiteral("Not Playing");
}

QString MacPlayerPresentationViewModel::artistName() const
{
    return hasSong() ? PlayerControlRules::artistName(*m_player->current()) : QString();
}

QUrl MacPlayerPresentationViewModel::artworkURL() const
{
    return hasSong() ? PlayerControlRules::artworkURL(*m_player, *m_player->current()) : QUrl();
}

QString MacPlayerPresentationViewModel::playSymbol() const
{
    return PlayerControlRules::playSymbol(m_player && m_player->isPlaying());
}

QString MacPlayerPresentationViewModel::playHelp() const
{
    return PlayerControlRules::playHelp(m_player && m_player->isPlaying());
}

QString MacPlayerPresentationViewModel::volumeSymbol() const
{
    // Without a player the symbol is the one for volume 1.0.
    return PlayerControlRules::volumeSymbol(m_player ? m_player->volume() : 1.0);
}

QString MacPlayerPresentationViewModel::repeatSymbol() const
{
    return PlayerControlRules::repeatSymbol(m_player ? m_player->repeatMode() : PlayerController::RepeatMode::Off);
}

bool MacPlayerPresentationViewModel::isRepeatOn() const
{
    return m_player && m_player->repeatMode() != PlayerController::RepeatMode::Off;
}

QString MacPlayerPresentationViewModel::autoPlayLabel() const
{
    return PlayerControlRules::autoPlayLabel(m_player && m_player->isMixLoading());
}

QString MacPlayerPresentationViewModel::elapsedText() const
{
    return hasSong() ? m_player->formattedPosition() : QStringLiteral("--:--");
}

QString MacPlayerPresentationViewModel::remainingText() const
{
    return hasSong() ? m_player->formattedRemainingTime() : QStringLiteral("--:--");
}

void MacPlayerPresentationViewModel::appear()
{
    // Set before the form is chosen, because the work setDisplayMode() posts checks it.
    m_shown = true;
    const bool mini = m_player && m_player->macPlayerMode() == PlayerController::MacPlayerMode::Mini;
    // Does nothing when the form already matches: a new model starts as fullScreen, so a player
    // that is not in mini mode causes no change here. The window is therefore applied separately
    // below.
    setDisplayMode(mini ? MacPlayerDisplayMode::miniSquare : MacPlayerDisplayMode::fullScreen);
    // The window is reshaped once the layout of the new form has been laid out.
    QTimer::singleShot(0, this, [this] {
        // The form is read when the inner timer fires, so a change made in the meantime is the one
        // applied. Both timers are dropped if the model is destroyed first.
        QTimer::singleShot(0, this, [this] { applyDisplayMode(m_displayMode); });
    });
}

void MacPlayerPresentationViewModel::disappear()
{
    // Cleared first, so a form change still posted by setDisplayMode() leaves the restored window
    // alone.
    m_shown = false;
    windowManager()->restoreStandardWindow();
}

void MacPlayerPresentationViewModel::showFullScreen() { setDisplayMode(MacPlayerDisplayMode::fullScreen); }
void MacPlayerPresentationViewModel::showMiniCard() { setDisplayMode(MacPlayerDisplayMode::miniSquare); }
void MacPlayerPresentationViewModel::showCompactBar() { setDisplayMode(MacPlayerDisplayMode::miniBar); }

void MacPlayerPresentationViewModel::toggleLyricsFlyout()
{
    // Closes the flyout if it shows lyrics. If it shows the queue, it goes straight to lyrics and
    // the card stays 640 high.
    setMiniFlyoutMode(m_miniFlyoutMode == MiniFlyoutMode::lyrics ? MiniFlyoutMode::none : MiniFlyoutMode::lyrics);
}

void MacPlayerPresentationViewModel::toggleQueueFlyout()
{
    setMiniFlyoutMode(m_miniFlyoutMode == MiniFlyoutMode::queue ? MiniFlyoutMode::none : MiniFlyoutMode::queue);
}

void MacPlayerPresentationViewModel::showLyrics() { setRightPanelMode(MacPlayerRightPanelMode::lyrics); }
void MacPlayerPresentationViewModel::showQueue() { setRightPanelMode(MacPlayerRightPanelMode::queue); }

void MacPlayerPresentationViewModel::toggleCrossfade()
{
    m_isCrossfadeEnabled = !m_isCrossfadeEnabled;
    Q_EMIT isCrossfadeEnabledChanged();
}

void MacPlayerPresentationViewModel::toggleVolumePopover()
{
    setVolumePopoverOpen(!m_isVolumePopoverOpen);
}

void MacPlayerPresentationViewModel::closePlayer()
{
    windowManager()->restoreStandardWindow();
    Q_EMIT closeRequested();
}

void MacPlayerPresentationViewModel::previousOrSkipBack()
{
    // hasSong() also proves there is a player, which makes the dereference below valid.
    if (hasSong())
        PlayerControlRules::previousOrSkipBack(*m_player);
}

void MacPlayerPresentationViewModel::nextOrSkipForward()
{
    if (hasSong())
        PlayerControlRules::nextOrSkipForward(*m_player);
}

void MacPlayerPresentationViewModel::seekToLine(int index)
{
    m_lyrics->seekToLine(index);
}

// Finds the entry by id and not by row, since upcoming rows are numbered differently from the
// queue and the queue may have moved on. The id must be in the form QUuid::toString() gives, with
// braces; an unknown id changes nothing.
void MacPlayerPresentationViewModel::removeUpcomingEntry(const QString &entryID)
{
    if (!m_player)
        return;
    const QList<PlaybackQueueEntry> &queue = m_player->queue();
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue.at(i).id.toString() == entryID) {
            m_player->removeFromQueue(i);
            // Leaves at once, because `queue` may refer to the list that has just been changed.
            return;
        }
    }
}

void MacPlayerPresentationViewModel::minimizeWindow(QWindow *window)
{
    if (window)
        window->showMinimized();
}

void MacPlayerPresentationViewModel::setDisplayMode(MacPlayerDisplayMode mode)
{
    if (m_displayMode == mode)
        return;
    m_displayMode = mode;
    Q_EMIT displayModeChanged();
    // Posted so that views can react to displayModeChanged before the window is reshaped. Two
    // quick changes post two calls that run in order, so the window ends in the later form.
    QTimer::singleShot(0, this, [this, mode] {
        if (m_shown)
            applyDisplayMode(mode);
    });
}

void MacPlayerPresentationViewModel::setMiniFlyoutMode(MiniFlyoutMode mode)
{
    if (m_miniFlyoutMode == mode)
        return;
    m_miniFlyoutMode = mode;
    Q_EMIT miniFlyoutModeChanged();
    // The other forms do not depend on the flyout. A flyout changed while in one of them counts
    // once the card is entered, as applyDisplayMode() asks for the height then.
    if (m_displayMode == MacPlayerDisplayMode::miniSquare)
        windowManager()->resizeMiniWindow(miniWidth, miniCardHeight(), true);
}

void MacPlayerPresentationViewModel::setRightPanelMode(MacPlayerRightPanelMode mode)
{
    if (m_rightPanelMode == mode)
        return;
    m_rightPanelMode = mode;
    Q_EMIT rightPanelModeChanged();
}

void MacPlayerPresentationViewModel::setAmbientColor(const QColor &color)
{
    if (m_ambientColor == color)
        return;
    m_ambientColor = color;
    Q_EMIT ambientColorChanged();
}

// Asks the window manager for the standard window, for 320 by 320 or 640 for the card, or for 320
// by 120 for the bar.
void MacPlayerPresentationViewModel::applyDisplayMode(MacPlayerDisplayMode mode)
{
    switch (mode) {
    case MacPlayerDisplayMode::fullScreen: windowManager()->restoreStandardWindow(); break;
    case MacPlayerDisplayMode::miniSquare: windowManager()->enterMiniMode(miniWidth, miniCardHeight()); break;
    case MacPlayerDisplayMode::miniBar: windowManager()->enterMiniMode(miniWidth, miniBarHeight); break;
    }
}

void MacPlayerPresentationViewModel::currentSongChanged()
{
    Q_EMIT songChanged();
    Q_EMIT timesChanged();
    const std::optional<Song> song = m_player ? m_player->current() : std::nullopt;
    // Not forced, unlike reloadLyrics(), since here neither the folder nor the source has changed.
    m_lyrics->load(song, m_downloadsFolder, m_lyricsSource);

    const std::optional<QString> songID = song ? std::optional(song->id) : std::nullopt;
    // The same song keeps its colour and any measurement still running. With no song before or
    // now, the code goes on, so the default colour is set.
    if (songID == m_colorSongID && songID)
        return;
    // Remembered before measuring, so a cover that gave no colour is not tried again while its
    // song stays current.
    m_colorSongID = songID;
    // Cancelled ahead of the branches below, so the former cover's colour cannot arrive late, even
    // when the new song has no artwork or there is no song.
    m_colorTask.cancel();
    if (!song) {
        setAmbientColor(defaultAmbientColor());
        return;
    }
    // A song whose cover yields no colour keeps the colour shown before it.
    const QUrl artwork = PlayerControlRules::artworkURL(*m_player, *song);
    if (artwork.isEmpty())
        return;
    // Made on first need and kept for later covers.
    if (!m_http)
        m_http = std::make_shared<URLSessionHTTPClient>();
    // The task holds the model weakly, as the model may go away during the wait. It shares the
    // client, because averageArtworkColor() takes it by reference and setHttpClient() may replace
    // m_http meanwhile.
    m_colorTask.start([self = QPointer(this), http = m_http, artwork](std::stop_token stop) -> QCoro::Task<> {
        const std::optional<QColor> color = co_await averageArtworkColor(*http, artwork, stop);
        // Checked after the wait: the model may be gone, or a newer song may have cancelled this
        // measurement.
        if (!self || stop.stop_requested())
            co_return;
        if (color)
            self->setAmbientColor(*color);
    });
}

void MacPlayerPresentationViewModel::reloadLyrics()
{
    // Forced, because the song may be unchanged while the place its lyrics come from is new.
    m_lyrics->load(m_player ? m_player->current() : std::nullopt, m_downloadsFolder, m_lyricsSource, true);
}

void MacPlayerPresentationViewModel::lyricsArrived()
{
    Q_EMIT lyricsChanged();
    // Timed lines bring the lyrics panel forward even if the queue was showing; without them the
    // panel stays as it was.
    if (m_lyrics->hasTimedLines())
        setRightPanelMode(MacPlayerRightPanelMode::lyrics);
}

} // namespace tunora
