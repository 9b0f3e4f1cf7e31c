#pragma once

#include "DownloadCatalog.h"
#include "DownloadFolder.h"
#include "DownloadQueue.h"
#include "DownloadTransfer.h"
#include "LocalArtworkLookup.h"
#include "PlaybackDownloads.h"
#include "Song.h"
#include "SongDetail.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QFile;
class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;

namespace tunora {

class AuthSession;
class Clock;
class DownloadTransfer;
class NetworkReachability;
class PlayabilityProbe;
class StrictJsonReader;
class StrictJsonWriter;
class UserDefaults;

// The offline store and downloader: songs kept for offline listening under "TunoraDownloads"
// (catalog.json and the folders "audio", "artwork" and "lyrics"), the transfers in flight with
// their per-song progress, phase and failure message, and the app's one online flag.
//
// Durable steps of a download, in order: the pending record "tunora.pendingDownload.<id>" is
// written and synced before the first request; the body streams into "audio/<id>.part"; the
// finished part is tested, synced, renamed into place (its folder synced after), checked for
// playability, listed in catalog.json, and only once that catalogue is on disk is the record
// removed. A removal unlists the song on disk before its files go. A process killed at any moment
// is reconciled at the next start (see reconcile()). Each step is logged on
// "tunora.downloads.steps". The disk's syncs run off the GUI thread: the request waits for its
// record, a finished body gives its transfer slot up before it is synced, and a finished song
// stays in flight until the catalogue that lists it is written.
//
// Views reach the one instance the app made as the singleton DownloadManager; per-song state is
// read through the invokable lookups, and each change names its song, so that a progress tick
// redraws one row. Main thread only.
class DownloadManager : public LocalArtworkLookup {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString root READ root CONSTANT)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(int downloadedCount READ downloadedCount NOTIFY downloadedSongsChanged)
    // The ids in flight in code-point order.
    Q_PROPERTY(QStringList activeDownloadIDs READ activeDownloadIDs NOTIFY activeDownloadsChanged)

public:
    enum class DownloadPhase { Queued, Resolving, Downloading, Finalizing };
    Q_ENUM(DownloadPhase)

    // A song's transfer in flight, as the user-defaults store keeps it.
    struct PendingDownload {
        Song song;
        QString url;

        static PendingDownload fromJson(const class StrictJsonReader &json);
        void writeJson(class StrictJsonWriter &json) const;
        friend bool operator==(const PendingDownload &, const PendingDownload &) = default;
    };

    // What the manager stands on. The defaults are the real services; tests replace them.
    struct Services {
        UserDefaults &defaults;
        NetworkReachability &reachability;
        PlayabilityProbe &probe;
        Clock &clock;
        // Free bytes where the partial files live; unknown (negative) skips the check.
        std::function<qint64(const QString &folder)> freeSpace;
        // Appends one chunk to a partial file; false when the disk refuses it.
        std::function<bool(QFile &file, const QByteArray &chunk)> writeChunk;
        // How long one request may go without a byte.
        std::chrono::milliseconds transferTimeout = DownloadTransfer::defaultTimeout;
        // Writes a song's lyrics or cover in place, synced; unset: the real disk. Runs on a
        // worker thread.
        std::function<bool(const QString &path, const QByteArray &bytes)> saveFile = {};
    };

    // The real disk: QStorageInfo's free bytes, and a plain write.
    static qint64 systemFreeSpace(const QString &folder);
    static bool appendToFile(QFile &file, const QByteArray &chunk);

    static inline const QString pendingKeyPrefix = QStringLiteral("tunora.pendingDownload.");
    static constexpr std::array audioExtensions{"m4a", "mp3", "aac", "wav", "mp4", "opus"};
    static constexpr int maxConcurrentTransfers = 3;
    static constexpr std::chrono::milliseconds requestTimeout{60'000};
    static constexpr std::chrono::milliseconds watchdogPeriod{10'000};
    static constexpr std::chrono::milliseconds stallLimit{20'000};
    static constexpr std::chrono::milliseconds overallLimit{240'000};
    static constexpr qint64 smallestAudioFile = 32768;
    static constexpr qint64 largestCover = 10 * 1024 * 1024;

    // The manager keeps the session weakly and reads neither argument: they are kept for the
    // web API's use. `root` is the downloads folder, made when missing.
    DownloadManager(std::optional<QUrl> apiURL, std::weak_ptr<AuthSession> auth, QString root, Services services,
                    QObject *parent = nullptr);
    ~DownloadManager() override;

    static void setShared(DownloadManager *downloads);
    static DownloadManager *create(QQmlEngine *, QJSEngine *);

    // --- Fields ---
    QString root() const { return m_folder.root(); }
    const DownloadFolder &folder() const { return m_folder; }
    const std::optional<QUrl> &apiURL() const { return m_apiURL; }
    const std::weak_ptr<AuthSession> &auth() const { return m_auth; }
    const QList<Song> &downloadedSongs() const { return m_catalog.songs(); }
    int downloadedCount() const { return int(m_catalog.songs().size()); }
    // The tables below are columns of the song records, built when asked for; a view reads one
    // song through the per-song lookups instead.
    QHash<QString, double> downloadProgress() const;
    QSet<QString> activeDownloads() const;
    bool hasActiveDownloads() const;
    QStringList activeDownloadIDs() const;
    bool isOnline() const { return m_isOnline; }
    QHash<QString, QString> lastDownloadError() const;
    QHash<QString, DownloadPhase> downloadPhase() const;
    QHash<QString, qint64> downloadBytes() const;
    QHash<QString, int> validationRetries() const;
    QHash<QString, std::chrono::milliseconds> lastActivityAt() const;
    // Transfers waiting for a free slot, in start order.
    QStringList queuedTransfers() const;

    // --- Per-song lookups for views ---
    Q_INVOKABLE bool isDownloaded(const QString &songID) const;
    Q_INVOKABLE bool isActive(const QString &songID) const;
    // The received fraction; -1 when there is none.
    Q_INVOKABLE double progress(const QString &songID) const;
    // A DownloadPhase; -1 when the song has none.
    Q_INVOKABLE int phase(const QString &songID) const;
    // Bytes received; -1 when there is no entry.
    Q_INVOKABLE qint64 bytes(const QString &songID) const;
    // The last failure's text; empty when there is none.
    Q_INVOKABLE QString errorMessage(const QString &songID) const;
    // The title of the song in flight, from its pending record; empty when none can be read.
    Q_INVOKABLE QString pendingSongTitle(const QString &songID) const;
    Q_INVOKABLE void cancel(const QString &songID);
    Q_INVOKABLE void remove(const QString &songID);

    // --- Lookups ---
    // "artwork/<id>.jpg" when something is there; empty otherwise. Downloaded or not.
    QUrl localArtworkURL(const QString &songID) const override;
    // The first "audio/<id>.<ext>" that exists, in the order of audioExtensions, for a listed song.
    std::optional<QUrl> localAudioURL(const QString &songID) const;
    // The first listed song whose id, or else slug, equals `idOrSlug`.
    std::optional<Song> downloadedSong(const QString &idOrSlug) const;
    std::optional<Song> pendingSong(const QString &songID) const;
    std::optional<PendingDownload> pendingDownload(const QString &songID) const;
    // The id of the pending record that fetches `url`, taken from the record's key.
    std::optional<QString> pendingSongID(const std::optional<QUrl> &url) const;
    std::optional<QString> lyricsPath(const QString &songID) const { return m_folder.lyricsFile(songID); }
    static bool isSafeFileStem(const QString &songID) { return DownloadFolder::isSafeFileStem(songID); }

    // --- Operations ---
    // Starts a song's download; returns once its transfer is running or queued, at once when it is
    // downloaded or in flight already, or after a failed start. Never throws: every failure ends
    // in lastDownloadError.
    QCoro::Task<> download(SongDetail detail);
    // Writes catalog.json and returns once it is on disk.
    void saveCatalog();

    // The extension a delivered body is saved under: the URL path's when it is one of the six,
    // else the content type's, else "m4a".
    static QString fileExtension(const QUrl &url, const QByteArray &contentType);
    static std::optional<QString> fileExtension(const QByteArray &contentType);
    // The leading-bytes test: at least 32768 bytes, starting like MP4, ID3, an MPEG frame or WAVE.
    static bool looksLikeAudio(const QString &path);
    // The progress a row shows: "Waiting", "Queued", "Preparing download", ...
    static QString phaseLabel(std::optional<DownloadPhase> phase, std::optional<double> progress);

Q_SIGNALS:
    void downloadedSongsChanged();
    void activeDownloadsChanged();
    void isOnlineChanged();
    // One song's entry in a table changed.
    void downloadProgressChanged(const QString &songID);
    void downloadPhaseChanged(const QString &songID);
    void downloadBytesChanged(const QString &songID);
    void lastDownloadErrorChanged(const QString &songID);
    // Anything about this song changed: listed, in flight, progress, phase, bytes or error.
    void songChanged(const QString &songID);

private:
    struct Transfer;

    // Everything known of one song's download, in flight or ended: what the tables show, its
    // transfer, and how far its saving has got.
    struct SongRecord {
        bool active = false;
        std::optional<DownloadPhase> phase;
        std::optional<double> progress;
        std::optional<qint64> bytes;
        std::optional<QString> error;
        std::optional<std::chrono::milliseconds> lastActivity;
        int validationRetries = 0;
        // Running, or waiting in the queue for a slot.
        std::unique_ptr<Transfer> transfer;
        // The delivered body is being synced and renamed into place; a cancel waits for it.
        bool saving = false;
        bool cancelAfterSave = false;
        // The download that owns the record: a cancelled start that resumes later is not it.
        quint64 attempt = 0;
        // Cover fetches and writes under way; the song is listed only once none is left.
        int sideJobs = 0;
        // Saved and checked, waiting for its side jobs before it is listed.
        bool listAfterSideJobs = false;
        // Listed once the catalogue write of this ticket, the first to list it, is on disk.
        std::optional<Song> listing;
        std::optional<qint64> listingBytes;
        quint64 listingTicket = 0;

        SongRecord();
        SongRecord(SongRecord &&) noexcept;
        ~SongRecord();
        bool isEmpty() const;
    };

    // How a song's download ends; each leaves the tables as its row in the lifecycle says.
    enum class Ending {
        Cancelled,
        // Refused before any transfer: nothing was received or recorded.
        NotStarted,
        Failed,
        Completed,
    };
    // The one way a download ends, whatever the reason: its transfer stopped, its tables and
    // files settled, the next queued transfer started.
    void endSong(const QString &songID, Ending ending, const QString &message = {});

    const SongRecord *findSong(const QString &songID) const;
    SongRecord *findSong(const QString &songID);
    Transfer *transferOf(const QString &songID);
    template<typename Value>
    bool assign(const QString &songID, std::optional<Value> SongRecord::*field, const std::optional<Value> &value);

    // At the start: finishes or clears what a process that ended mid-way left.
    void reconcile();
    void setOnline(bool online);

    // Table edits that signal once per song.
    void setActive(const QString &songID, bool active);
    void setProgress(const QString &songID, std::optional<double> value);
    void setPhase(const QString &songID, std::optional<DownloadPhase> value);
    void setBytes(const QString &songID, std::optional<qint64> value);
    void setError(const QString &songID, std::optional<QString> message);
    void setLastActivity(const QString &songID, std::optional<std::chrono::milliseconds> at);

    void onRecordsSynced(quint64 ticket, bool ok);
    enum class RecordRemoval { Synced, Lazy };
    void removePendingRecord(const QString &songID, RecordRemoval removal = RecordRemoval::Synced);
    void removeSideFiles(const QString &songID);
    void removeFiles(const QString &songID);
    void removePartial(const QString &songID);

    void createTransfer(const Song &song, const QUrl &url);
    void startQueuedTransfers();
    void startTransfer(const QString &songID);
    void sendFirstRequest(const QString &songID);
    void startWatchdog(const QString &songID);
    void fetchArtwork(const QString &songID, const QUrl &coverURL);
    // Writes and syncs a lyrics or cover file on the saver's thread.
    QFuture<bool> saveSideFile(const QString &path, QByteArray bytes);
    void endSideJob(const QString &songID);
    bool isCurrentAttempt(const QString &songID, quint64 attempt) const;
    QCoro::Task<> retryDownload(PendingDownload record);
    void recordProgress(const QString &songID, qint64 written, qint64 expected);
    void finishTransfer(const QString &songID, int status, const QByteArray &contentType, qint64 size);
    struct SaveResult {
        enum class Kind { Saved, NotAudio, Failed };
        Kind kind = Kind::Failed;
        int error = 0;
    };
    static SaveResult saveDelivered(const QString &partial, const QString &destination);
    void onSaved(const QString &songID, const QString &destination, int status, qint64 size, SaveResult result);
    void rejectBody(const QString &songID, int status, qint64 size);
    QCoro::Task<> verifyPlayable(QString songID, QString path);
    void completeDownload(const QString &songID);
    // The catalogue as the next write puts it on disk: the listed songs, then those being listed.
    QList<DownloadCatalog::Entry> catalogSnapshot() const;
    // The audio file a listed song plays: the first that exists, in the order of audioExtensions.
    std::optional<QString> savedAudioFile(const QString &songID) const;
    void onCatalogWritten(quint64 ticket, bool ok, const QString &error);
    void endTransfer(const QString &songID);

    std::optional<QUrl> m_apiURL;
    std::weak_ptr<AuthSession> m_auth;
    DownloadFolder m_folder;
    Services m_services;
    DownloadCatalog m_catalog;
    bool m_isOnline = true;
    // One record per song the manager has seen, in flight or ended with something to show.
    std::map<QString, SongRecord> m_songs;
    quint64 m_attempts = 0;
    DownloadQueue m_queue{maxConcurrentTransfers};
    // Removed songs whose files go once the catalogue write of this ticket, which no longer lists
    // them, is on disk.
    struct Removal {
        QString songID;
        quint64 ticket = 0;
    };
    QList<Removal> m_removals;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Last, so that it is the first to go: its destructor waits for the saves under way.
    QThreadPool m_saver;
};

// The download manager as the player sees it.
class DownloadManagerPlaybackDownloads final : public PlaybackDownloads {
    Q_OBJECT
public:
    explicit DownloadManagerPlaybackDownloads(const DownloadManager &downloads, QObject *parent = nullptr)
        : PlaybackDownloads(parent), m_downloads(downloads)
    {
    }

    std::optional<QUrl> localAudioURL(const QString &songID) const override
    {
        return m_downloads.localAudioURL(songID);
    }
    std::optional<QUrl> localArtworkURL(const QString &songID) const override;
    QList<Song> downloadedSongs() const override { return m_downloads.downloadedSongs(); }

private:
    const DownloadManager &m_downloads;
};

} // namespace tunora
