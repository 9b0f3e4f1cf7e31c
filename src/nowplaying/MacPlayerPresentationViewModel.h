/*
 * Offers QML one model for the three forms of a player presentation. Views read the modes and
 * flags but change them through the show and toggle methods, so the matching signals and window
 * work cannot be skipped. Getters derive song, time and symbol values from the player on each read
 * and store none of them. The model owns its lyrics and queue objects, while the player, lyrics
 * source and window manager are held weakly.
 */
#pragma once

#include "MacWindowManager.h"
#include "PlayerController.h"
#include "PlayerQueueModel.h"
#include "SongLyricsSource.h"

#include "BoundTask.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tunora {

class HTTPClient;
// Incomplete here, so the destructor has to be defined in the source file.
class NowPlayingLyrics;

// The state of one showing of the player presentation: the form it takes (and the window shape
// that goes with it), the mini card's flyout, the full-screen right panel, the current song's
// lyrics and the ambient colour of its cover.
class MacPlayerPresentationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tunora::PlayerController *player READ player WRITE setPlayer NOTIFY playerChanged REQUIRED)
    // The downloads folder; empty while there is none.
    Q_PROPERTY(QString downloadsFolder READ downloadsFolder WRITE setDownloadsFolder NOTIFY downloadsFolderChanged)
    Q_PROPERTY(tunora::SongLyricsSource *lyricsSource READ lyricsSource WRITE setLyricsSource NOTIFY lyricsSourceChanged)
    Q_PROPERTY(tunora::MacWindowManager *windowManager READ windowManager WRITE setWindowManager NOTIFY windowManagerChanged)
    Q_PROPERTY(MacPlayerDisplayMode displayMode READ displayMode NOTIFY displayModeChanged)
    Q_PROPERTY(MiniFlyoutMode miniFlyoutMode READ miniFlyoutMode NOTIFY miniFlyoutModeChanged)
    Q_PROPERTY(MacPlayerRightPanelMode rightPanelMode READ rightPanelMode NOTIFY rightPanelModeChanged)
    // The modes as flags, for the views.
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY displayModeChanged)
    Q_PROPERTY(bool isMiniCard READ isMiniCard NOTIFY displayModeChanged)
    Q_PROPERTY(bool isCompactBar READ isCompactBar NOTIFY displayModeChanged)
    Q_PROPERTY(bool isLyricsFlyoutOpen READ isLyricsFlyoutOpen NOTIFY miniFlyoutModeChanged)
    Q_PROPERTY(bool isQueueFlyoutOpen READ isQueueFlyoutOpen NOTIFY miniFlyoutModeChanged)
    Q_PROPERTY(bool isLyricsPanel READ isLyricsPanel NOTIFY rightPanelModeChanged)
    Q_PROPERTY(int miniCardHeight READ miniCardHeight NOTIFY miniFlyoutModeChanged)
    Q_PROPERTY(QStringList lyricLines READ lyricLines NOTIFY lyricsChanged)
    Q_PROPERTY(bool hasLyricLines READ hasLyricLines NOTIFY lyricsChanged)
    Q_PROPERTY(bool isLoadingLyrics READ isLoadingLyrics NOTIFY isLoadingLyricsChanged)
    Q_PROPERTY(int activeLineIndex READ activeLineIndex NOTIFY activeLineIndexChanged)
    Q_PROPERTY(QColor ambientColor READ ambientColor NOTIFY ambientColorChanged)
    Q_PROPERTY(bool isCrossfadeEnabled READ isCrossfadeEnabled NOTIFY isCrossfadeEnabledChanged)
    Q_PROPERTY(bool isVolumePopoverOpen READ isVolumePopoverOpen WRITE setVolumePopoverOpen NOTIFY isVolumePopoverOpenChanged)
    Q_PROPERTY(bool hasSong READ hasSong NOTIFY songChanged)
    Q_PROPERTY(QString title READ title NOTIFY songChanged)
    Q_PROPERTY(QString artistName READ artistName NOTIFY songChanged)
    Q_PROPERTY(QUrl artworkURL READ artworkURL NOTIFY songChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playingChanged)
    Q_PROPERTY(QString playHelp READ playHelp NOTIFY playingChanged)
    Q_PROPERTY(QString volumeSymbol READ volumeSymbol NOTIFY volumeChanged)
    Q_PROPERTY(QString repeatSymbol READ repeatSymbol NOTIFY modesChanged)
    Q_PROPERTY(bool isRepeatOn READ isRepeatOn NOTIFY modesChanged)
    Q_PROPERTY(QString autoPlayLabel READ autoPlayLabel NOTIFY modesChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY timesChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY timesChanged)
    Q_PROPERTY(tunora::PlayerQueueModel *queueModel READ queueModel NOTIFY playerChanged)
    // The entries after the current one, for the mini card's queue flyout.
    Q_PROPERTY(tunora::PlayerQueueModel *upcomingModel READ upcomingModel NOTIFY playerChanged)
public:
    // The full window, the card with its optional flyout, and the low bar. A new form also needs a
    // case in applyDisplayMode() and a flag for the views.
    enum class MacPlayerDisplayMode { fullScreen, miniSquare, miniBar };
    Q_ENUM(MacPlayerDisplayMode)
    enum class MiniFlyoutMode { none, lyrics, queue };
    Q_ENUM(MiniFlyoutMode)
    enum class MacPlayerRightPanelMode { lyrics, queue };
    Q_ENUM(MacPlayerRightPanelMode)

    static constexpr int miniWidth = 320;
    // Equal to miniWidth, which makes the card without a flyout a square.
    static constexpr int miniCardSquareHeight = 320;
    // Leaves 320 below or beside the square's own height for the flyout.
    static constexpr int miniCardFlyoutHeight = 640;
    // Stays the same whatever the flyout mode is.
    static constexpr int miniBarHeight = 120;
    // Shown at the start and again when no song is current; a cover that cannot be measured does
    // not bring it back.
    static QColor defaultAmbientColor() { return QColor(62, 62, 68); }

    explicit MacPlayerPresentationViewModel(QObject *parent = nullptr);
    ~MacPlayerPresentationViewModel() override;

    PlayerController *player() const { return m_player; }
    // Null unbinds. A new player replaces both queue models and reloads the lyrics.
    void setPlayer(PlayerController *player);
    QString downloadsFolder() const { return m_downloadsFolder; }
    // A new folder forces another lyrics load, so it may be set before or after the player.
    void setDownloadsFolder(const QString &folder);
    SongLyricsSource *lyricsSource() const { return m_lyricsSource; }
    void setLyricsSource(SongLyricsSource *source);
    // Gives the shared manager when none is set, so callers need no null check.
    MacWindowManager *windowManager() const;
    void setWindowManager(MacWindowManager *manager);
    // Measures covers; the model's own client when none is set.
    void setHttpClient(std::shared_ptr<HTTPClient> client);

    MacPlayerDisplayMode displayMode() const { return m_displayMode; }
    MiniFlyoutMode miniFlyoutMode() const { return m_miniFlyoutMode; }
    MacPlayerRightPanelMode rightPanelMode() const { return m_rightPanelMode; }
    // Describes the card even while another form is shown, and depends on the flyout mode alone.
    int miniCardHeight() const;
    bool isFullScreen() const { return m_displayMode == MacPlayerDisplayMode::fullScreen; }
    bool isMiniCard() const { return m_displayMode == MacPlayerDisplayMode::miniSquare; }
    bool isCompactBar() const { return m_displayMode == MacPlayerDisplayMode::miniBar; }
    bool isLyricsFlyoutOpen() const { return m_miniFlyoutMode == MiniFlyoutMode::lyrics; }
    bool isQueueFlyoutOpen() const { return m_miniFlyoutMode == MiniFlyoutMode::queue; }
    bool isLyricsPanel() const { return m_rightPanelMode == MacPlayerRightPanelMode::lyrics; }
    QStringList lyricLines() const;
    bool hasLyricLines() const;
    bool isLoadingLyrics() const;
    int activeLineIndex() const;
    QColor ambientColor() const { return m_ambientColor; }
    bool isCrossfadeEnabled() const { return m_isCrossfadeEnabled; }
    bool isVolumePopoverOpen() const { return m_isVolumePopoverOpen; }
    void setVolumePopoverOpen(bool open);
    bool hasSong() const;
    QString title() const;
    QString artistName() const;
    QUrl artworkURL() const;
    QString playSymbol() const;
    QString playHelp() const;
    QString volumeSymbol() const;
    QString repeatSymbol() const;
    bool isRepeatOn() const;
    QString autoPlayLabel() const;
    QString elapsedText() const;
    QString remainingText() const;
    // Null before the first player is bound, and replaced with each new one, so do not keep the
    // pointer past playerChanged.
    PlayerQueueModel *queueModel() const { return m_queueModel.get(); }
    PlayerQueueModel *upcomingModel() const { return m_upcomingModel.get(); }
    // Valid as long as the model, which never replaces its lyrics object.
    const NowPlayingLyrics &lyrics() const { return *m_lyrics; }

    // The presentation was shown: take the form the player asks for and shape the window.
    Q_INVOKABLE void appear();
    // Ends the showing and gives the standard window back, whatever form was in use.
    Q_INVOKABLE void disappear();
    // As with the two methods below, the views change at once and the window follows later,
    // provided the presentation is still shown.
    Q_INVOKABLE void showFullScreen();
    Q_INVOKABLE void showMiniCard();
    Q_INVOKABLE void showCompactBar();
    // Opens the flyout, closes it when it already shows lyrics, or takes over from the queue
    // flyout.
    Q_INVOKABLE void toggleLyricsFlyout();
    Q_INVOKABLE void toggleQueueFlyout();
    // The model also makes this choice itself when timed lyrics arrive.
    Q_INVOKABLE void showLyrics();
    Q_INVOKABLE void showQueue();
    Q_INVOKABLE void toggleCrossfade();
    Q_INVOKABLE void toggleVolumePopover();
    // Restores the standard window, then asks the host to hide the presentation.
    Q_INVOKABLE void closePlayer();
    // Does nothing without a current song, as does nextOrSkipForward().
    Q_INVOKABLE void previousOrSkipBack();
    Q_INVOKABLE void nextOrSkipForward();
    Q_INVOKABLE void seekToLine(int index);
    // Removes the queue entry with this id, when it is still queued.
    Q_INVOKABLE void removeUpcomingEntry(const QString &entryID);
    // Minimises the window that shows the presentation.
    Q_INVOKABLE void minimizeWindow(QWindow *window);

Q_SIGNALS:
    void playerChanged();
    void downloadsFolderChanged();
    void lyricsSourceChanged();
    void windowManagerChanged();
    // Sent before the window changes its shape, so a handler still sees the old window size.
    void displayModeChanged();
    void miniFlyoutModeChanged();
    void rightPanelModeChanged();
    void lyricsChanged();
    void isLoadingLyricsChanged();
    void activeLineIndexChanged();
    void ambientColorChanged();
    void isCrossfadeEnabledChanged();
    void isVolumePopoverOpenChanged();
    // Also sent when the player's download manager changes, because the artwork address may differ
    // then.
    void songChanged();
    void playingChanged();
    void volumeChanged();
    // Covers repeat, shuffle, autoplay and the loading of a mix together.
    void modesChanged();
    // Sent as playback progresses and also on a song change, so the texts do not keep the former
    // song's times.
    void timesChanged();
    // Sent by closePlayer() after the window is restored; the model does not hide anything itself.
    void closeRequested();

private:
    // Announces the form and posts the window work, while applyDisplayMode() reshapes the window
    // immediately.
    void setDisplayMode(MacPlayerDisplayMode mode);
    void setMiniFlyoutMode(MiniFlyoutMode mode);
    void setRightPanelMode(MacPlayerRightPanelMode mode);
    void setAmbientColor(const QColor &color);
    void applyDisplayMode(MacPlayerDisplayMode mode);
    // Runs on the player's signal and once from setPlayer(). It may run again for the same song,
    // in which case the colour is left alone.
    void currentSongChanged();
    void lyricsArrived();
    // The folder or the source changed (the view sets them after the player): load again.
    void reloadLyrics();

    // Becomes null by itself when the player is destroyed, so getters test it on each read.
    QPointer<PlayerController> m_player;
    QString m_downloadsFolder;
    QPointer<SongLyricsSource> m_lyricsSource;
    // Null stands for the shared manager.
    QPointer<MacWindowManager> m_windowManager;
    // Null until a client is set or the first cover has to be measured.
    std::shared_ptr<HTTPClient> m_http;
    std::unique_ptr<NowPlayingLyrics> m_lyrics;
    std::unique_ptr<PlayerQueueModel> m_queueModel;
    std::unique_ptr<PlayerQueueModel> m_upcomingModel;
    // Holds the one colour measurement that may be running, cancelled when another song, or none,
    // becomes current.
    BoundTask m_colorTask;
    // The song the colour was last sought for, whether or not one was found; empty while no song
    // is current.
    std::optional<QString> m_colorSongID;
    // True from appear() to disappear(); outside that span, posted form changes do not reach the
    // window.
    bool m_shown = false;

    MacPlayerDisplayMode m_displayMode = MacPlayerDisplayMode::fullScreen;
    MiniFlyoutMode m_miniFlyoutMode = MiniFlyoutMode::none;
    MacPlayerRightPanelMode m_rightPanelMode = MacPlayerRightPanelMode::lyrics;
    // Keeps its last value when a cover gives no colour.
    QColor m_ambientColor = defaultAmbientColor();
    bool m_isCrossfadeEnabled = false;
    bool m_isVolumePopoverOpen = false;
};

} // namespace tunora
