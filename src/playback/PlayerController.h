#pragma once

#include "PendingNavigation.h"
#include "PlaybackDownloads.h"
#include "PlaybackQueueEntry.h"
#include "PlaybackServices.h"
#include "PlaybackTerminalReason.h"
#include "RecommendedMix.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tunora {

class AudioPlaybackError;
class PlaybackTelemetry;
class YouTubeMediaEngine;

// The application's one playback controller: the play queue with shuffle, repeat and autoplay,
// the playback sessions on the system audio player (full songs, or a guest's preview window), the
// state remembered across launches, the desktop's now-playing display and media commands, and the
// Auto Mix session that keeps the queue going.
//
// Every stored field is observable: a property with a change signal that fires only when an
// assignment changes the value (booleans, numbers, texts, lists, songs, entries), and always for
// an edit in place (appending, removing, reordering, counting). The function and token fields
// (catalogProvider, the observers, the command registrations) have no equality and signal on
// every assignment.
//
// `queue` is the whole list with one signal per change; the queue panel will show it through a
// list model of its own. Operations return nothing and report no error: an index outside the
// queue or an empty list does nothing, and a failed start sets `errorMessage`.
//
// Main thread only. Audio callbacks, remote commands and delayed steps hold the controller
// weakly and do nothing once it is gone.
class PlayerController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one player controller")

    // Read by the views.
    Q_PROPERTY(QVariant current READ currentValue NOTIFY currentChanged)
    Q_PROPERTY(QList<tunora::PlaybackQueueEntry> queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(qint64 currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(QList<tunora::Song> recentlyPlayed READ recentlyPlayed NOTIFY recentlyPlayedChanged)
    Q_PROPERTY(bool isShuffleEnabled READ isShuffleEnabled NOTIFY isShuffleEnabledChanged)
    Q_PROPERTY(RepeatMode repeatMode READ repeatMode NOTIFY repeatModeChanged)
    Q_PROPERTY(bool isMixLoading READ isMixLoading NOTIFY isMixLoadingChanged)
    Q_PROPERTY(bool isAutoPlayEnabled READ isAutoPlayEnabled NOTIFY isAutoPlayEnabledChanged)
    Q_PROPERTY(bool showExpandedPlayer READ showExpandedPlayer WRITE setShowExpandedPlayer NOTIFY showExpandedPlayerChanged)
    Q_PROPERTY(bool showPlaybackAuthentication READ showPlaybackAuthentication WRITE setShowPlaybackAuthentication
                   NOTIFY showPlaybackAuthenticationChanged)
    // A tunora::PendingNavigation, or null; views may also write {kind: "song"|"artist", slug}.
    Q_PROPERTY(QVariant pendingNavigation READ pendingNavigationValue WRITE setPendingNavigationValue
                   NOTIFY pendingNavigationChanged)
    Q_PROPERTY(MacPlayerMode macPlayerMode READ macPlayerMode WRITE setMacPlayerMode NOTIFY macPlayerModeChanged)
    Q_PROPERTY(bool isRightSidebarOpen READ isRightSidebarOpen WRITE setIsRightSidebarOpen NOTIFY isRightSidebarOpenChanged)
    Q_PROPERTY(MacRightSidebarTab rightSidebarTab READ rightSidebarTab WRITE setRightSidebarTab NOTIFY rightSidebarTabChanged)
    // Derived from position and duration.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString formattedPosition READ formattedPosition NOTIFY progressChanged)
    Q_PROPERTY(QString formattedRemainingTime READ formattedRemainingTime NOTIFY progressChanged)

    // The controller's own state, observable like the rest.
    Q_PROPERTY(QString errorMessage READ errorMessageValue NOTIFY errorMessageChanged)
    Q_PROPERTY(QUuid playbackSessionID READ playbackSessionID NOTIFY playbackSessionIDChanged)
    Q_PROPERTY(double playbackStartSeconds READ playbackStartSeconds NOTIFY playbackStartSecondsChanged)
    Q_PROPERTY(qint64 seekGeneration READ seekGeneration NOTIFY seekGenerationChanged)
    Q_PROPERTY(bool isSeeking READ isSeeking NOTIFY isSeekingChanged)
    Q_PROPERTY(bool isFullPlaybackSession READ isFullPlaybackSession NOTIFY isFullPlaybackSessionChanged)
    Q_PROPERTY(bool hasFinishedCurrent READ hasFinishedCurrent NOTIFY hasFinishedCurrentChanged)
    Q_PROPERTY(qint64 lastPublishedSecond READ lastPublishedSecond NOTIFY lastPublishedSecondChanged)
    Q_PROPERTY(QString cachedArtworkSongID READ cachedArtworkSongIDValue NOTIFY cachedArtworkSongIDChanged)
    Q_PROPERTY(QUrl cachedArtworkImage READ cachedArtworkImage NOTIFY cachedArtworkImageChanged)
    Q_PROPERTY(tunora::PlaybackDownloads *downloadManager READ downloadManager WRITE setDownloadManager
                   NOTIFY downloadManagerChanged)
    Q_PROPERTY(qint64 mixGeneration READ mixGeneration NOTIFY mixGenerationChanged)
    Q_PROPERTY(qint64 mixRetryAttempt READ mixRetryAttempt NOTIFY mixRetryAttemptChanged)
    Q_PROPERTY(bool resumeWhenMixArrives READ resumeWhenMixArrives NOTIFY resumeWhenMixArrivesChanged)
    Q_PROPERTY(QString mixID READ mixIDValue NOTIFY mixIDChanged)
    Q_PROPERTY(QString mixSeedSongID READ mixSeedSongIDValue NOTIFY mixSeedSongIDChanged)
    Q_PROPERTY(QStringList mixSeenSongIDs READ mixSeenSongIDs NOTIFY mixSeenSongIDsChanged)
    Q_PROPERTY(QStringList mixRecentSongIDs READ mixRecentSongIDs NOTIFY mixRecentSongIDsChanged)
    Q_PROPERTY(bool isMixMode READ isMixMode NOTIFY isMixModeChanged)

public:
    // The cases are capitalised so that QML can name them (PlayerController.Off); their raw texts
    // are "off", "one", "all" (see rawValue()).
    enum class RepeatMode { Off, One, All };
    Q_ENUM(RepeatMode)
    // Raw texts "fullScreen", "mini".
    enum class MacPlayerMode { FullScreen, Mini };
    Q_ENUM(MacPlayerMode)
    // Raw texts "lyrics", "queue".
    enum class MacRightSidebarTab { Lyrics, Queue };
    Q_ENUM(MacRightSidebarTab)
    using PendingNavigation = tunora::PendingNavigation;

    using AccessCheck = std::function<bool()>;
    using CatalogProvider = std::function<QList<Song>()>;
    // The running Auto Mix request or retry wait; stopping it cancels the work.
    using MixTask = std::shared_ptr<std::stop_source>;

    // Restores the queue, modes, history and mix record and installs the remote commands and the
    // time observer; never starts audio and never writes to the store. `hasFullPlaybackAccess`
    // is asked anew at every use (the signed-in test).
    PlayerController(PlaybackTelemetry *telemetry, RecommendationsRepository *mixRepository,
                     AccessCheck hasFullPlaybackAccess, PlaybackServices services, QObject *parent = nullptr);
    ~PlayerController() override;

    static QString rawValue(RepeatMode mode);
    static QString rawValue(MacPlayerMode mode);
    static QString rawValue(MacRightSidebarTab tab);
    // No case for a text that matches no raw value exactly.
    static std::optional<RepeatMode> repeatModeFromRawValue(const QString &text);
    static std::optional<MacPlayerMode> macPlayerModeFromRawValue(const QString &text);
    static std::optional<MacRightSidebarTab> macRightSidebarTabFromRawValue(const QString &text);

    // --- Queue operations ---
    // Plays one entry now: it replaces the queue and seeds a new Auto Mix session.
    void play(const PlaybackQueueEntry &entry);
    // Plays a list from `startingAt` (clamped); the whole list becomes the queue.
    void play(const QList<Song> &songs, qint64 startingAt, const QString &source);
    void playNext(const Song &song, const std::optional<QString> &recommendationID, const QString &source);
    void addToQueue(const Song &song, const std::optional<QString> &recommendationID, const QString &source);
    // Adds each song in order, as one addToQueue per song would, but notifies and saves the queue
    // once: a page that queues a thousand songs does not write the queue a thousand times.
    void addToQueue(const QList<Song> &songs, const std::optional<QString> &recommendationID, const QString &source);
    Q_INVOKABLE void removeFromQueue(qint64 index);
    Q_INVOKABLE void playQueueEntry(qint64 index);
    Q_INVOKABLE void clearQueue();
    // The signed-in account was deleted: playback stops and the queue, the mix and the recently
    // played list, here and as persisted, go with it. Downloads are the user's files and stay.
    Q_INVOKABLE void forgetListening();
    Q_INVOKABLE void next(tunora::PlaybackTerminalReason reason = PlaybackTerminalReason::next);
    Q_INVOKABLE void previous();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void cycleRepeatMode();
    Q_INVOKABLE void toggleAutoPlay();
    Q_INVOKABLE void toggleRightSidebar(MacRightSidebarTab tab);

    // --- Playback ---
    // Loads and starts the entry at currentIndex as a new playback session, as the user's choice:
    // when it cannot play, it stays with `errorMessage`.
    void startPlayback();
    // Closes the running session once: reports its end and pauses.
    void finishPlaybackSession(PlaybackTerminalReason reason);
    // Sets up the playable window of `song` without loading it.
    void configurePlaybackWindow(const Song &song, bool isLocalFile);
    std::optional<PlaybackQueueEntry> currentEntry() const;
    // Seeks to a fraction (0 ... 1) of the playable window.
    Q_INVOKABLE void seek(double fraction);
    Q_INVOKABLE void skip(double seconds);
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void setVolume(double volume);
    // The signed-in user changed: play the current song in full or drop to its preview.
    Q_INVOKABLE void refreshPlaybackAccess();
    // The window went away: a guest's song pauses.
    Q_INVOKABLE void handleDidEnterBackground();

    // --- Auto Mix ---
    // A new mix session seeded by `seed` (a mix only while autoplay is on).
    void startMixSession(const PlaybackQueueEntry &seed);
    // A session seeded by `seedID` that counts `seen` as already played.
    void startMixSession(const QString &seedID, const QStringList &seen);
    // Asks for more songs when at most five entries remain (forced: at once), unless a request or
    // a retry wait is already held: the recommendations worker for a user with full playback and
    // a repository, else (and when that fails or brings nothing) the ranking on this device. When
    // neither yields a song it tries again after 2, 5, 15, 30 and then every 60 seconds.
    void requestMoreMixIfNeeded(bool force);
    // The top-up the desktop root view asks for when the signed-in user changes.
    Q_INVOKABLE void requestMoreMixIfRunningLow();
    void leaveMixMode();
    // A song starts: the mix remembers it as seen and recently played.
    void recordMixPlay(const QString &songID);
    // What the ranking on this device chooses from: catalogue, queue, history, downloads.
    QList<Song> mixCandidates() const;
    // Writes the session record, or removes it when no mix runs.
    void persistMixState();

    // --- Persisted state ---
    void persistQueue();
    void addToRecentlyPlayed(const Song &song);

    // --- Now playing ---
    void updateRemoteCommandAvailability();
    void updateNowPlayingInfo();

    // --- Fields ---
    AudioPlayer &player() const { return m_player; }
    PlaybackTelemetry *telemetry() const { return m_telemetry; }
    RecommendationsRepository *mixRepository() const { return m_mixRepository; }
    const AccessCheck &hasFullPlaybackAccess() const { return m_hasFullPlaybackAccess; }

    const std::optional<Song> &current() const { return m_current; }
    QVariant currentValue() const;
    const QList<PlaybackQueueEntry> &queue() const { return m_queue; }
    qint64 currentIndex() const { return m_currentIndex; }
    bool isPlaying() const { return m_isPlaying; }
    // The id of the song playing now; empty while paused or with nothing loaded.
    QString playingSongID() const { return m_isPlaying && m_current ? m_current->id : QString(); }
    // The video engine play, pause, seek and volume go to instead of the audio player, when one
    // is attached; nothing attaches one yet.
    YouTubeMediaEngine *youtubeEngine() const;
    void setYoutubeEngine(YouTubeMediaEngine *engine);
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double volume() const { return m_volume; }
    const QList<Song> &recentlyPlayed() const { return m_recentlyPlayed; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageValue() const { return m_errorMessage.value_or(QString()); }
    bool isShuffleEnabled() const { return m_isShuffleEnabled; }
    RepeatMode repeatMode() const { return m_repeatMode; }
    bool isMixMode() const { return m_isMixMode; }
    bool isMixLoading() const { return m_isMixLoading; }
    bool isAutoPlayEnabled() const { return m_isAutoPlayEnabled; }
    const CatalogProvider &catalogProvider() const { return m_catalogProvider; }
    void setCatalogProvider(CatalogProvider provider);

    bool showExpandedPlayer() const { return m_showExpandedPlayer; }
    void setShowExpandedPlayer(bool show);
    bool showPlaybackAuthentication() const { return m_showPlaybackAuthentication; }
    void setShowPlaybackAuthentication(bool show);
    const std::optional<PendingNavigation> &pendingNavigation() const { return m_pendingNavigation; }
    void setPendingNavigation(const std::optional<PendingNavigation> &navigation);
    QVariant pendingNavigationValue() const;
    void setPendingNavigationValue(const QVariant &value);
    MacPlayerMode macPlayerMode() const { return m_macPlayerMode; }
    void setMacPlayerMode(MacPlayerMode mode);
    bool isRightSidebarOpen() const { return m_isRightSidebarOpen; }
    void setIsRightSidebarOpen(bool open);
    MacRightSidebarTab rightSidebarTab() const { return m_rightSidebarTab; }
    void setRightSidebarTab(MacRightSidebarTab tab);

    double progress() const;
    QString formattedPosition() const;
    QString formattedRemainingTime() const;

    QUuid playbackSessionID() const { return m_playbackSessionID; }
    double playbackStartSeconds() const { return m_playbackStartSeconds; }
    qint64 seekGeneration() const { return m_seekGeneration; }
    bool isSeeking() const { return m_isSeeking; }
    bool isFullPlaybackSession() const { return m_isFullPlaybackSession; }
    bool hasFinishedCurrent() const { return m_hasFinishedCurrent; }
    const QMetaObject::Connection &observer() const { return m_observer; }
    const QMetaObject::Connection &endObserver() const { return m_endObserver; }
    const QList<QMetaObject::Connection> &remoteCommandTargets() const { return m_remoteCommandTargets; }
    qint64 lastPublishedSecond() const { return m_lastPublishedSecond; }
    const std::optional<QString> &cachedArtworkSongID() const { return m_cachedArtworkSongID; }
    QString cachedArtworkSongIDValue() const { return m_cachedArtworkSongID.value_or(QString()); }
    // The cached cover as the desktop reads it: an image file known to decode.
    QUrl cachedArtworkImage() const { return m_cachedArtworkImage; }
    PlaybackDownloads *downloadManager() const { return m_downloadManager; }
    void setDownloadManager(PlaybackDownloads *manager);

    const MixTask &mixTask() const { return m_mixTask; }
    qint64 mixGeneration() const { return m_mixGeneration; }
    qint64 mixRetryAttempt() const { return m_mixRetryAttempt; }
    bool resumeWhenMixArrives() const { return m_resumeWhenMixArrives; }
    const std::optional<QString> &mixID() const { return m_mixID; }
    QString mixIDValue() const { return m_mixID.value_or(QString()); }
    const std::optional<QString> &mixSeedSongID() const { return m_mixSeedSongID; }
    QString mixSeedSongIDValue() const { return m_mixSeedSongID.value_or(QString()); }
    const QStringList &mixSeenSongIDs() const { return m_mixSeenSongIDs; }
    const QStringList &mixRecentSongIDs() const { return m_mixRecentSongIDs; }

    // The user-defaults keys of the player.
    static const QString shuffleKey;
    static const QString repeatKey;
    static const QString autoPlayKey;
    static const QString queueKey;
    static const QString queueIndexKey;
    static const QString mixKey;
    static const QString recentlyPlayedKey;

Q_SIGNALS:
    void currentChanged();
    void queueChanged();
    void currentIndexChanged();
    void isPlayingChanged();
    void youtubeEngineChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void recentlyPlayedChanged();
    void errorMessageChanged();
    void isShuffleEnabledChanged();
    void repeatModeChanged();
    void isMixModeChanged();
    void isMixLoadingChanged();
    void isAutoPlayEnabledChanged();
    void catalogProviderChanged();
    void showExpandedPlayerChanged();
    void showPlaybackAuthenticationChanged();
    void pendingNavigationChanged();
    void macPlayerModeChanged();
    void isRightSidebarOpenChanged();
    void rightSidebarTabChanged();
    void progressChanged();
    void playbackSessionIDChanged();
    void playbackStartSecondsChanged();
    void seekGenerationChanged();
    void isSeekingChanged();
    void isFullPlaybackSessionChanged();
    void hasFinishedCurrentChanged();
    void observerChanged();
    void endObserverChanged();
    void remoteCommandTargetsChanged();
    void lastPublishedSecondChanged();
    void cachedArtworkSongIDChanged();
    void cachedArtworkImageChanged();
    void downloadManagerChanged();
    void mixTaskChanged();
    void mixGenerationChanged();
    void mixRetryAttemptChanged();
    void resumeWhenMixArrivesChanged();
    void mixIDChanged();
    void mixSeedSongIDChanged();
    void mixSeenSongIDsChanged();
    void mixRecentSongIDsChanged();

private:
    using Notify = void (PlayerController::*)();

    // Assigns and signals only when the value changes.
    template<typename T, typename U>
    bool assign(T &field, U &&value, Notify notify)
    {
        if (field == value)
            return false;
        field = std::forward<U>(value);
        Q_EMIT(this->*notify)();
        return true;
    }

    // Auto Mix requests. What a mix task copies when it starts.
    struct MixRequest;
    static QCoro::Task<> performMixRequest(QPointer<PlayerController> self, MixRequest request, std::stop_token stop);
    void applyMix(const MixRequest &request, std::optional<RecommendedMix> answer);
    void scheduleMixRetry(qint64 generation);
    // The user chose what plays: a mix that arrives later does not move on from it.
    void cancelPendingResume();
    static QCoro::Task<> waitForMixRetry(QPointer<PlayerController> self, Clock &clock, std::chrono::milliseconds delay,
                                         qint64 generation, std::stop_token stop);

    // Restore at start.
    void restore();
    void restoreQueue();
    void restoreMixState();
    void writeRepeatMode();

    // Sessions.
    // Who moved to the entry that starts: the user, or the queue by itself (the entry before
    // ended, an Auto Mix delivery, or a skip over an entry that could not play). An entry the
    // queue reached that cannot play is skipped, a few times in a row at most.
    enum class StartOrigin { user, queue };
    void startPlayback(StartOrigin origin);
    void currentEntryFailed();
    void handlePlaybackTime(double seconds);
    void observeEndOfCurrentItem();
    void handlePreviewEnded();
    void handleItemFailed(const AudioPlaybackError &error);
    std::optional<QUrl> localAudioURL(const QString &songID) const;
    std::optional<QUrl> remoteAudioURL(const Song &song) const;

    // Now playing.
    void configureRemoteCommands();
    void publishPlaybackState();
    void startArtworkDownload(const QUrl &address, const QString &songID);
    static QCoro::Task<> fetchArtwork(QPointer<PlayerController> self, QUrl address, QString songID,
                                      std::stop_token stop);
    void applyNowPlayingArtwork(const QUrl &image, const QString &songID);
    void rememberArtworkFailure(const QUrl &address);
    // A local image file that decodes, or none.
    static bool isDecodableImage(const QUrl &file);

    PlaybackQueueEntry makeEntry(const Song &song, const std::optional<QString> &recommendationID,
                                 const QString &source);
    void setCurrent(const std::optional<Song> &song);
    void setCurrentIndex(qint64 index);
    void setQueue(const QList<PlaybackQueueEntry> &queue);
    void setIsPlaying(bool playing);
    void setPosition(double position);
    void setDuration(double duration);
    void setErrorMessage(const std::optional<QString> &message);
    void setRepeatMode(RepeatMode mode);
    void setIsMixMode(bool on);
    void setIsMixLoading(bool loading);
    void setHasFinishedCurrent(bool finished);
    void setIsSeeking(bool seeking);
    void setPlaybackStartSeconds(double seconds);
    void setCachedArtwork(const QString &songID, const QUrl &image);
    void setMixTask(MixTask task);
    void setMixID(const std::optional<QString> &id);
    void setMixSeedSongID(const std::optional<QString> &id);
    void setMixSeenSongIDs(const QStringList &ids);
    void setMixRecentSongIDs(const QStringList &ids);
    void setResumeWhenMixArrives(bool resume);
    void setMixRetryAttempt(qint64 attempt);
    void incrementSeekGeneration();
    void incrementMixGeneration();

    AudioPlayer &m_player;
    PlaybackTelemetry *const m_telemetry;
    RecommendationsRepository *const m_mixRepository;
    const AccessCheck m_hasFullPlaybackAccess;
    UserDefaults &m_defaults;
    NowPlayingCenter &m_nowPlaying;
    HTTPClient &m_http;
    Clock &m_clock;
    RandomSource &m_random;
    QString m_artworkFolder;

    QMetaObject::Connection m_observer;
    QMetaObject::Connection m_endObserver;
    QUuid m_playbackSessionID;
    double m_playbackStartSeconds = 0;
    qint64 m_seekGeneration = 0;
    bool m_isSeeking = false;
    // Paused on a landed seek: the position stands on its target until playback goes on.
    bool m_holdsSoughtPosition = false;
    MixTask m_mixTask;
    qint64 m_mixGeneration = 0;
    qint64 m_mixRetryAttempt = 0;
    bool m_resumeWhenMixArrives = false;
    std::optional<QString> m_mixID;
    std::optional<QString> m_mixSeedSongID;
    QStringList m_mixSeenSongIDs;
    QStringList m_mixRecentSongIDs;
    bool m_isFullPlaybackSession = false;
    bool m_hasFinishedCurrent = false;
    QList<QMetaObject::Connection> m_remoteCommandTargets;
    qint64 m_lastPublishedSecond = -1;
    std::optional<QString> m_cachedArtworkSongID;
    QUrl m_cachedArtworkImage;
    QPointer<PlaybackDownloads> m_downloadManager;
    std::optional<Song> m_current;
    QList<PlaybackQueueEntry> m_queue;
    qint64 m_currentIndex = 0;
    bool m_isPlaying = false;
    double m_position = 0;
    double m_duration = 0;
    double m_volume = 1.0;
    QList<Song> m_recentlyPlayed;
    std::optional<QString> m_errorMessage;
    bool m_isShuffleEnabled = false;
    RepeatMode m_repeatMode = RepeatMode::Off;
    bool m_isMixMode = false;
    bool m_isMixLoading = false;
    bool m_isAutoPlayEnabled = true;
    CatalogProvider m_catalogProvider;
    bool m_showExpandedPlayer = false;
    bool m_showPlaybackAuthentication = false;
    std::optional<PendingNavigation> m_pendingNavigation;
    MacPlayerMode m_macPlayerMode = MacPlayerMode::Mini;
    bool m_isRightSidebarOpen = false;
    MacRightSidebarTab m_rightSidebarTab = MacRightSidebarTab::Lyrics;

    // Covers that could not be fetched or decoded while the current song plays, by address: tried
    // once per song change, not at every publication. Bounded; the oldest are forgotten first.
    QList<QUrl> m_failedArtwork;
    bool m_playbackStatePublishQueued = false;
    // The cover being fetched, so a publication does not start a second fetch of it.
    QUrl m_artworkInFlight;
    // How the current entry started, and the skips over failed entries since the user last chose
    // one or a song last played to its end.
    StartOrigin m_currentStartOrigin = StartOrigin::user;
    int m_automaticSkips = 0;
    // The next start by the queue keeps the error of the entry it skipped, so that the user
    // learns why that song did not play.
    bool m_keepErrorOnStart = false;
    // Stops the cover fetch and the delayed steps when the controller goes.
    std::stop_source m_lifetime;
    QPointer<YouTubeMediaEngine> m_youtubeEngine;
    // The last seek sent to the engine, until its settling time has passed.
    std::optional<double> m_pendingEngineSeek;
    void pauseOutput();
    void playOutput();
    static QCoro::Task<> settleEngineSeek(QPointer<PlayerController> self, Clock &clock, std::stop_token stop);
};

} // namespace tunora
