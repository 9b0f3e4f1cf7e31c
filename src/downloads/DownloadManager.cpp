/*
 * Downloads songs for offline listening and tracks each by its id in m_songs. download() saves the
 * lyrics, starts the cover and queues a transfer, which fills a .part file. That file is checked,
 * renamed and probed, and the song is listed once a catalogue write that includes it has been
 * reported. A pending record in the user defaults spans this path, so that reconcile() can pick up
 * an interrupted song at the next start. A started download ends in endSong(), which settles its
 * state and lets the queue go on. Disk work on m_saver reports back through futures.
 */
#include "DownloadManager.h"

#include "BoundTask.h"
#include "Clock.h"
#include "DownloadSteps.h"
#include "DownloadTransfer.h"
#include "NetworkReachability.h"
#include "PlayabilityProbe.h"
#include "URLSessionHTTPClient.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>
#include <QCoroFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

// Defined here once; DownloadCatalog.cpp only declares it and logs to the same category.
Q_LOGGING_CATEGORY(lcDownloads, "tunora.downloads")

namespace tunora {

namespace {

// A QPointer turns null when the manager is destroyed, so create() then hands out null and not a
// dangling pointer.
QPointer<DownloadManager> sharedDownloads;

} // namespace

// Both keys are required. pendingDownload() treats a record that cannot be read like one that is
// not there.
DownloadManager::PendingDownload DownloadManager::PendingDownload::fromJson(const StrictJsonReader &json)
{
    return {json.required<Song>("song"), json.required<QString>("url")};
}

void DownloadManager::PendingDownload::writeJson(StrictJsonWriter &json) const
{
    json.field("song", song);
    json.field("url", url);
}

// m_catalog takes its path from m_folder, so m_folder has to be declared before it in the class:
// members are initialised in the order of declaration, whatever the order of this list.
DownloadManager::DownloadManager(std::optional<QUrl> apiURL, std::weak_ptr<AuthSession> auth, QString root,
                                 Services services, QObject *parent)
    : LocalArtworkLookup(parent), m_apiURL(std::move(apiURL)), m_auth(std::move(auth)), m_folder(std::move(root)),
      m_services(std::move(services)), m_catalog(QDir(m_folder.root()).filePath(QStringLiteral("catalog.json"))),
      m_network(std::make_unique<QNetworkAccessManager>())
{
    QDir().mkpath(m_folder.root());
    m_catalog.load();
    for (const char *name : {"audio", "artwork", "lyrics"})
        QDir().mkpath(m_folder.folderPath(QLatin1String(name)));
    m_isOnline = m_services.reachability.isOnline();
    connect(&m_services.reachability, &NetworkReachability::isOnlineChanged, this, &DownloadManager::setOnline);
    connect(&m_services.defaults, &UserDefaults::synced, this, &DownloadManager::onRecordsSynced);
    connect(&m_catalog, &DownloadCatalog::written, this, &DownloadManager::onCatalogWritten);
    // Runs last because it can write the catalogue, sync the defaults and start transfers, whose
    // reports arrive through the connections made above.
    reconcile();
}

// Keep no second strong pointer to m_alive: download() and the transfer's outcome handler hold
// weak ones and take their expiry to mean that the manager is gone.
DownloadManager::~DownloadManager()
{
    *m_alive = false;
}

void DownloadManager::setShared(DownloadManager *downloads)
{
    sharedDownloads = downloads;
}

// The QML engine would otherwise take ownership of the object a singleton factory returns and
// delete it along with itself. Null is returned while no manager has been set.
DownloadManager *DownloadManager::create(QQmlEngine *, QJSEngine *)
{
    if (sharedDownloads)
        QJSEngine::setObjectOwnership(sharedDownloads, QJSEngine::CppOwnership);
    return sharedDownloads;
}

qint64 DownloadManager::systemFreeSpace(const QString &folder)
{
    const QStorageInfo storage(folder);
    // -1 says that the free space is unknown, which differs from 0 bytes free.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool DownloadManager::appendToFile(QFile &file, const QByteArray &chunk)
{
    // A short write counts as a failure: 1000 bytes taken of a chunk of 4096 gives false.
    return file.write(chunk) == chunk.size();
}

// --- Fields and lookups ---

QStringList DownloadManager::activeDownloadIDs() const
{
    QStringList ids;
    for (const auto &[id, record] : m_songs) {
        if (record.active)
            ids.append(id);
    }
    // Code-point order, not UTF-16 order.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return ids;
}

QSet<QString> DownloadManager::activeDownloads() const
{
    QSet<QString> ids;
    for (const auto &[id, record] : m_songs) {
        if (record.active)
            ids.insert(id);
    }
    return ids;
}

bool DownloadManager::hasActiveDownloads() const
{
    return std::any_of(m_songs.begin(), m_songs.end(), [](const auto &entry) { return entry.second.active; });
}

namespace {

// One column of the song records, as a table keyed by song id.
template<typename Value, typename Records, typename Field>
QHash<QString, Value> column(const Records &records, Field field)
{
    QHash<QString, Value> table;
    for (const auto &[id, record] : records) {
        // A record without a value adds no key, so a table tells "not set" apart from a zero.
        if (const auto &value = record.*field)
            table.insert(id, *value);
    }
    return table;
}

} // namespace

QHash<QString, double> DownloadManager::downloadProgress() const
{
    return column<double>(m_songs, &SongRecord::progress);
}

QHash<QString, QString> DownloadManager::lastDownloadError() const
{
    return column<QString>(m_songs, &SongRecord::error);
}

QHash<QString, DownloadManager::DownloadPhase> DownloadManager::downloadPhase() const
{
    return column<DownloadPhase>(m_songs, &SongRecord::phase);
}

QHash<QString, qint64> DownloadManager::downloadBytes() const
{
    return column<qint64>(m_songs, &SongRecord::bytes);
}

// The count is a plain number and not an optional, so column() does not fit; a count of 0 is left
// out in the same spirit.
QHash<QString, int> DownloadManager::validationRetries() const
{
    QHash<QString, int> table;
    for (const auto &[id, record] : m_songs) {
        if (record.validationRetries > 0)
            table.insert(id, record.validationRetries);
    }
    return table;
}

QHash<QString, std::chrono::milliseconds> DownloadManager::lastActivityAt() const
{
    return column<std::chrono::milliseconds>(m_songs, &SongRecord::lastActivity);
}

// Looks a record up without creating one, unlike m_songs[id]. The pointer is good only while the
// record stays in m_songs: endSong() and endSideJob() may erase it, so look it up again after
// calling them.
const DownloadManager::SongRecord *DownloadManager::findSong(const QString &songID) const
{
    const auto found = m_songs.find(songID);
    return found == m_songs.end() ? nullptr : &found->second;
}

DownloadManager::SongRecord *DownloadManager::findSong(const QString &songID)
{
    const auto found = m_songs.find(songID);
    return found == m_songs.end() ? nullptr : &found->second;
}

bool DownloadManager::isActive(const QString &songID) const
{
    const SongRecord *record = findSong(songID);
    return record && record->active;
}

// -1 stands for no progress at all, since 0 is a real value: download() sets it at the start.
double DownloadManager::progress(const QString &songID) const
{
    const SongRecord *record = findSong(songID);
    return record && record->progress ? *record->progress : -1;
}

qint64 DownloadManager::bytes(const QString &songID) const
{
    const SongRecord *record = findSong(songID);
    return record && record->bytes ? *record->bytes : -1;
}

QString DownloadManager::errorMessage(const QString &songID) const
{
    const SongRecord *record = findSong(songID);
    return record && record->error ? *record->error : QString();
}

QStringList DownloadManager::queuedTransfers() const
{
    return m_queue.ids();
}

bool DownloadManager::isDownloaded(const QString &songID) const
{
    return m_catalog.contains(songID);
}

int DownloadManager::phase(const QString &songID) const
{
    const SongRecord *record = findSong(songID);
    return record && record->phase ? int(*record->phase) : -1;
}

QString DownloadManager::pendingSongTitle(const QString &songID) const
{
    const auto song = pendingSong(songID);
    return song ? song->title : QString();
}

// An empty URL means that there is no cover on disk.
QUrl DownloadManager::localArtworkURL(const QString &songID) const
{
    const auto path = m_folder.artworkFile(songID);
    if (!path || !QFileInfo::exists(*path))
        return {};
    return QUrl::fromLocalFile(*path);
}

// Only listed songs get an answer. A file that has its final name but is still being probed, or
// waits for the catalogue's write, is not offered for playing.
std::optional<QUrl> DownloadManager::localAudioURL(const QString &songID) const
{
    if (!isDownloaded(songID))
        return std::nullopt;
    for (const char *extension : audioExtensions) {
        const auto path = m_folder.audioFile(songID, QLatin1String(extension));
        if (!path)
            return std::nullopt;
        if (QFileInfo::exists(*path))
            return QUrl::fromLocalFile(*path);
    }
    return std::nullopt;
}

// The id and the slug are tried on each song in turn, so the first song in listing order that fits
// by either one is returned.
std::optional<Song> DownloadManager::downloadedSong(const QString &idOrSlug) const
{
    for (const Song &song : m_catalog.songs()) {
        if (song.id == idOrSlug || song.slug == idOrSlug)
            return song;
    }
    return std::nullopt;
}

std::optional<Song> DownloadManager::pendingSong(const QString &songID) const
{
    const auto record = pendingDownload(songID);
    return record ? std::optional(record->song) : std::nullopt;
}

std::optional<DownloadManager::PendingDownload> DownloadManager::pendingDownload(const QString &songID) const
{
    const auto data = m_services.defaults.data(pendingKeyPrefix + songID);
    if (!data)
        return std::nullopt;
    try {
        return StrictJsonReader::read<PendingDownload>(*data);
    } catch (const std::exception &) {
        // Unreadable counts as absent: reconcile() drops such a record, and rejectBody() does not
        // retry from it.
        return std::nullopt;
    }
}

std::optional<QString> DownloadManager::pendingSongID(const std::optional<QUrl> &url) const
{
    if (!url)
        return std::nullopt;
    // Compared in the fully encoded form, the one createTransfer() stores. An address with a space
    // in its path is held with "%20", and another form of it would not match.
    const QString wanted = url->toString(QUrl::FullyEncoded);
    for (const QString &key : m_services.defaults.keys(pendingKeyPrefix)) {
        const QString songID = key.mid(pendingKeyPrefix.size());
        if (const auto record = pendingDownload(songID); record && record->url == wanted)
            return songID;
    }
    return std::nullopt;
}

// --- Operations ---

namespace {

const QString unavailableText = QStringLiteral("This song has no downloadable audio.");
const QString stalledText = QStringLiteral("The download stalled. Try again.");
const QString tooLongText = QStringLiteral("The download took too long. Try again.");
const QString notPlayableText = QStringLiteral("Downloaded audio cannot be played.");
const QString diskFullText = QStringLiteral("Not enough disk space to save this song.");
const QString unsavedText = QStringLiteral("This song could not be saved in the downloads folder.");

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// The song's audio address as the catalogue gave it; only http(s) is fetched.
std::optional<QUrl> resolveAudioURL(const Song &song)
{
    if (!song.audioUrl || song.audioUrl->isEmpty())
        return std::nullopt;
    // Strict parsing makes an address with illegal characters invalid where the tolerant mode
    // would repair it, and isWebAddress() then refuses it.
    const QUrl url(*song.audioUrl, QUrl::StrictMode);
    if (!isWebAddress(url))
        return std::nullopt;
    return url;
}

// A rename is on the disk only once its folder is.
void syncFolder(const QString &path)
{
    // A folder can be opened for reading only, and fsync() accepts such a descriptor. O_DIRECTORY
    // makes the call fail if the path is something else.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

// Off the GUI thread, in this order: the body is on the disk before the final name points at it,
// and the rename is on the disk before the catalogue can list the song.
DownloadManager::SaveResult DownloadManager::saveDelivered(const QString &partial, const QString &destination)
{
    // Comes before the sync and the rename, so that a body which is no audio does not get a final
    // name.
    if (!looksLikeAudio(partial))
        return {SaveResult::Kind::NotAudio, 0};
    const QByteArray from = QFile::encodeName(partial);
    const int descriptor = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {SaveResult::Kind::Failed, errno};
    // errno is taken before close(), which may overwrite it.
    const int syncError = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    if (syncError != 0)
        return {SaveResult::Kind::Failed, syncError};
    qCInfo(lcDownloadSteps) << "synced";
    // rename() replaces the destination in one step: no moment without either file.
    if (std::rename(from.constData(), QFile::encodeName(destination).constData()) != 0)
        return {SaveResult::Kind::Failed, errno};
    // The validator belongs to the partial, which no longer exists under its old name.
    QFile::remove(DownloadTransfer::validatorPathFor(partial));
    syncFolder(QFileInfo(destination).absolutePath());
    qCInfo(lcDownloadSteps) << "renamed";
    return {SaveResult::Kind::Saved, 0};
}

// What one song's body needs while it is queued or running. The song's record owns it;
// endTransfer() takes it out.
struct DownloadManager::Transfer {
    Song song;
    QUrl url;
    std::unique_ptr<DownloadTransfer> http;
    // Stops the watchdog coroutine, which may outlive this object.
    std::stop_source watchdog;
    // Set while the transfer holds one of the places that startQueuedTransfers() counts, including
    // the time it waits for its record.
    bool running = false;
    // Its pending record is on disk once a user-defaults write given out after this ticket is.
    quint64 recordSetAfter = 0;
    // Set by a successful write that covers the record, or by reconcile(), which has just read the
    // record from the store.
    bool recordWritten = false;
    // Tells onRecordsSynced() that the first request is held back until the next write that covers
    // the record.
    bool waitingForRecord = false;

    // After endTransfer() there is no http left here, so the abort only concerns a transfer
    // destroyed in another way, such as along with its record.
    ~Transfer()
    {
        watchdog.request_stop();
        if (http)
            http->abort();
    }
};

// Defaulted here and not in the class, because the record owns a Transfer through a unique_ptr,
// and destroying that needs the full type, which is known only from this point on.
DownloadManager::SongRecord::SongRecord() = default;
DownloadManager::SongRecord::SongRecord(SongRecord &&) noexcept = default;
DownloadManager::SongRecord::~SongRecord() = default;

// A record may leave m_songs only when this is true, so a new field that must outlive a download
// has to be added here. The attempt number may be lost: the next one comes from m_attempts and
// does not repeat.
bool DownloadManager::SongRecord::isEmpty() const
{
    return !active && !phase && !progress && !bytes && !error && !lastActivity && validationRetries == 0 && !transfer
        && !saving && sideJobs == 0 && !listAfterSideJobs && !listing;
}

// The detail is taken by value because the coroutine is suspended while the lyrics are written,
// and song refers into that copy. The song is marked active before the first wait, so a second
// call for the same id returns at once.
QCoro::Task<> DownloadManager::download(SongDetail detail)
{
    const Song &song = detail.song;
    const QString id = song.id;
    if (isDownloaded(id) || isActive(id))
        co_return;
    if (!DownloadFolder::isSafeFileStem(id)) {
        // Nothing may be written under an id that names no file of its own.
        setError(id, unavailableText);
        co_return;
    }
    setActive(id, true);
    setProgress(id, 0.0);
    setPhase(id, DownloadPhase::Resolving);
    setLastActivity(id, m_services.clock.now());
    m_songs[id].validationRetries = 0;
    // Being active is not enough to know a download again after a wait. If attempt 7 is cancelled
    // and attempt 8 starts while the lyrics of 7 are being written, the song is active, yet 7 must
    // stop and leave the files to 8.
    const quint64 attempt = ++m_attempts;
    m_songs[id].attempt = attempt;
    setError(id, std::nullopt);
    // The cover is fetched alongside the audio. completeDownload() waits for it through the count
    // of side jobs.
    if (song.coverURL)
        fetchArtwork(id, *song.coverURL);
    // On disk before the pending record is: a download resumed at the next start has no lyrics to
    // write. The write and its sync keep off the GUI thread.
    if (const auto lyricsPath = detail.lyrics ? m_folder.lyricsFile(id) : std::nullopt) {
        const auto alive = std::weak_ptr(m_alive);
        co_await saveSideFile(*lyricsPath, StrictJsonWriter::write(*detail.lyrics));
        // The manager may have been destroyed during the wait, so no member may be touched before
        // this test.
        if (alive.expired())
            co_return;
        if (!isCurrentAttempt(id, attempt)) {
            // Cancelled while they were written: they go with the rest of the song.
            if (!isActive(id) && !isDownloaded(id))
                QFile::remove(*lyricsPath);
            co_return;
        }
    }

    const std::optional<QUrl> url = resolveAudioURL(song);
    // A cancel while the start was under way wins.
    if (!isActive(id))
        co_return;
    if (!url) {
        endSong(id, Ending::NotStarted, unavailableText);
        co_return;
    }
    // From here the transfer, its watchdog and their reports carry the download on; this coroutine
    // is done.
    createTransfer(song, *url);
}

void DownloadManager::cancel(const QString &songID)
{
    // A song that is not active is left alone, so a second cancel does nothing. Two states do not
    // end at once: while the file is being saved the wish is only noted, and while the catalogue
    // is being written it is ignored.
    SongRecord *record = findSong(songID);
    if (!record || !record->active)
        return;
    // The saver owns the files until it reports; the cancel is carried out then.
    if (record->saving) {
        record->cancelAfterSave = true;
        return;
    }
    // Its catalogue is being written: the song is saved, and removing it is the way back.
    if (record->listing)
        return;
    endSong(songID, Ending::Cancelled);
}

void DownloadManager::remove(const QString &songID)
{
    // A record whose removal at completion is still on its way to the disk would list the song
    // again at the next start.
    if (m_services.defaults.syncInBackground() != 0)
        m_services.defaults.sync();
    // The song leaves the list in memory before the snapshot is taken, or the write below would
    // list it again.
    m_catalog.unlist(songID);
    Q_EMIT downloadedSongsChanged();
    Q_EMIT songChanged(songID);
    // Off the list on disk first, so that a song is never listed without its audio; the files go
    // once that catalogue is written, and the page does not wait for the disk meanwhile.
    m_removals.append({songID, m_catalog.write(catalogSnapshot())});
}

// Runs once the catalogue without the song has been written, which can be well after remove()
// returned, so the song's state is looked at afresh.
void DownloadManager::removeFiles(const QString &songID)
{
    // Downloaded again meanwhile: the files are the new download's.
    if (!DownloadFolder::isSafeFileStem(songID) || isDownloaded(songID) || isActive(songID))
        return;
    // Every known extension is tried, since a song may have been saved under different ones over
    // time.
    for (const char *extension : audioExtensions)
        QFile::remove(*m_folder.audioFile(songID, QLatin1String(extension)));
    const bool hadCover = QFile::remove(*m_folder.artworkFile(songID));
    QFile::remove(*m_folder.lyricsFile(songID));
    if (hadCover)
        Q_EMIT localArtworkChanged(songID);
}

QList<DownloadCatalog::Entry> DownloadManager::catalogSnapshot() const
{
    // Songs whose listing is on its way are in every write from theirs on, so that no later
    // write takes them off the disk again; they join in the order they finished.
    QList<const SongRecord *> listing;
    for (const auto &[id, record] : m_songs) {
        if (record.listing)
            listing.append(&record);
    }
    std::sort(listing.begin(), listing.end(),
              [](const SongRecord *a, const SongRecord *b) { return a->listingTicket < b->listingTicket; });
    QList<DownloadCatalog::Entry> entries;
    // An entry that is about to be replaced is left out, so that an id appears once. With A and B
    // listed and new copies of B and C on their way, the write holds A, the new B and C. entries()
    // returns a fresh list, so its entries can be moved from.
    for (DownloadCatalog::Entry &entry : m_catalog.entries()) {
        const QString &id = entry.song.id;
        if (!std::any_of(listing.cbegin(), listing.cend(), [&id](const SongRecord *r) { return r->listing->id == id; }))
            entries.append(std::move(entry));
    }
    for (const SongRecord *record : std::as_const(listing))
        entries.append({*record->listing, record->listingBytes});
    return entries;
}

// Unlike localAudioURL(), this does not ask whether the song is listed, so it also finds audio
// that has been saved but still waits for the catalogue.
std::optional<QString> DownloadManager::savedAudioFile(const QString &songID) const
{
    for (const char *extension : audioExtensions) {
        const auto path = m_folder.audioFile(songID, QLatin1String(extension));
        if (!path)
            return std::nullopt;
        if (QFileInfo::exists(*path))
            return *path;
    }
    return std::nullopt;
}

void DownloadManager::saveCatalog()
{
    // Waits for the disk, where remove() does not. reconcile() calls it before it goes on to
    // delete the leftovers of songs that are no longer listed.
    m_catalog.write(catalogSnapshot());
    // Its outcome is reported through onCatalogWritten() as well.
    m_catalog.flush();
}

// The address decides first, then the content type, then a fixed fallback. "/stream" sent as
// "audio/mpeg" becomes mp3; "/stream" without a content type becomes m4a.
QString DownloadManager::fileExtension(const QUrl &url, const QByteArray &contentType)
{
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    for (const char *known : audioExtensions) {
        if (suffix == QLatin1String(known))
            return suffix;
    }
    return fileExtension(contentType).value_or(QStringLiteral("m4a"));
}

std::optional<QString> DownloadManager::fileExtension(const QByteArray &contentType)
{
    if (contentType.isEmpty())
        return std::nullopt;
    // Matched as parts of the text and in this order, so parameters after the type do no harm.
    // "audio/mp4" contains none of the four and yields nothing, which the overload above turns
    // into m4a.
    for (const auto &[needle, extension] : {std::pair{"m4a", "m4a"}, {"mp4a", "m4a"}, {"mpeg", "mp3"}, {"aac", "aac"}}) {
        if (contentType.contains(needle))
            return QString::fromLatin1(extension);
    }
    return std::nullopt;
}

bool DownloadManager::looksLikeAudio(const QString &path)
{
    QFile file(path);
    if (file.size() < smallestAudioFile || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(16);
    // The longest test below looks at bytes 8 to 11, so 12 bytes have to be there.
    if (head.size() < 12)
        return false;
    const auto byte = [&head](int i) { return quint8(head.at(i)); };
    // Four openings pass: an MP4 container with "ftyp" at byte 4, an ID3 tag, a bare MPEG or ADTS
    // frame, and a RIFF file marked WAVE. A frame starts with eleven set bits, so 0xFF 0xFB passes
    // and 0xFF 0x1B does not.
    return head.mid(4, 4) == "ftyp" || head.startsWith("ID3") || (byte(0) == 0xFF && byte(1) >= 0xE0)
        || (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
}

QString DownloadManager::phaseLabel(std::optional<DownloadPhase> phase, std::optional<double> progress)
{
    if (!phase)
        return QStringLiteral("Waiting");
    switch (*phase) {
    case DownloadPhase::Queued: return QStringLiteral("Queued");
    case DownloadPhase::Resolving: return QStringLiteral("Preparing download");
    case DownloadPhase::Finalizing: return QStringLiteral("Checking and saving audio");
    case DownloadPhase::Downloading:
        // The percentage is cut off and not rounded: 0.999 shows as 99%, so 100% appears only when
        // all bytes are in. At exactly 0 no number is shown.
        if (progress && *progress > 0)
            return QStringLiteral("Downloading %1%").arg(qint64(std::clamp(*progress, 0.0, 1.0) * 100));
        return QStringLiteral("Downloading");
    }
    return {};
}

// --- Transfers ---

void DownloadManager::onRecordsSynced(quint64 ticket, bool ok)
{
    QStringList ready;
    for (auto &[songID, record] : m_songs) {
        Transfer *transfer = record.transfer.get();
        // A write with a ticket no higher than recordSetAfter may have been put together before
        // the record was set. With recordSetAfter at 5, the report for 5 proves nothing and the
        // one for 6 counts.
        if (!transfer || ticket <= transfer->recordSetAfter)
            continue;
        // Once written stays written: a later failed write does not take the record off the disk.
        transfer->recordWritten = transfer->recordWritten || ok;
        if (transfer->waitingForRecord) {
            transfer->waitingForRecord = false;
            // Only collected here. The requests go out after the loop, so that nothing they set
            // off can change m_songs while it is being walked.
            ready.append(songID);
        }
    }
    // A failed write does not hold the download back: the request is sent all the same, and only
    // resuming after a restart is lost.
    if (!ok && !ready.isEmpty())
        qCWarning(lcDownloads) << "The pending download could not be saved; it will not survive a restart";
    for (const QString &songID : std::as_const(ready))
        sendFirstRequest(songID);
}

void DownloadManager::removePendingRecord(const QString &songID, RecordRemoval removal)
{
    // Without a record there is nothing to write, so songs that never had one cause no sync.
    if (!m_services.defaults.contains(pendingKeyPrefix + songID))
        return;
    m_services.defaults.remove(pendingKeyPrefix + songID);
    // A record left on disk by a lazy removal is dropped at the next start: its song is listed.
    if (removal == RecordRemoval::Synced)
        m_services.defaults.sync();
    else
        m_services.defaults.syncInBackground();
}

void DownloadManager::createTransfer(const Song &song, const QUrl &url)
{
    const QString id = song.id;
    // Holds all that a restart needs: reconcile() rebuilds the transfer from this song and address
    // alone.
    m_services.defaults.setData(pendingKeyPrefix + id, StrictJsonWriter::write(PendingDownload{song, url.toString(QUrl::FullyEncoded)}));
    auto transfer = std::make_unique<Transfer>();
    // Read after the record is set and before the next write is asked for, so that any higher
    // ticket belongs to a write that includes the record.
    transfer->recordSetAfter = m_services.defaults.lastTicket();
    // Started now, so that the store's own end-of-turn write has nothing left to wait for.
    m_services.defaults.syncInBackground();
    transfer->song = song;
    transfer->url = url;
    m_songs[id].transfer = std::move(transfer);
    m_queue.append(id);
    setPhase(id, DownloadPhase::Queued);
    startQueuedTransfers();
}

// Called wherever a place may have come free or a song has joined the queue. The running transfers
// are counted anew on each round because startTransfer() adds one, and the loop ends when the
// queue gives out no more songs.
void DownloadManager::startQueuedTransfers()
{
    const auto running = [this] {
        return std::count_if(m_songs.begin(), m_songs.end(),
                             [](const auto &entry) { return entry.second.transfer && entry.second.transfer->running; });
    };
    while (const auto next = m_queue.takeNext(running()))
        startTransfer(*next);
}

// Null both for an unknown song and for one whose transfer has ended, for example while its file
// is being checked.
DownloadManager::Transfer *DownloadManager::transferOf(const QString &songID)
{
    SongRecord *record = findSong(songID);
    return record ? record->transfer.get() : nullptr;
}

void DownloadManager::startTransfer(const QString &songID)
{
    Transfer *found = transferOf(songID);
    if (!found)
        return;
    Transfer &transfer = *found;
    // Set before the wait for the record, so that a transfer which has not sent its request yet
    // already takes up its place.
    transfer.running = true;
    setPhase(songID, DownloadPhase::Downloading);
    setLastActivity(songID, m_services.clock.now());
    // Started before the request, so the wait for the record falls under the stall limit as well.
    startWatchdog(songID);
    // The record must be on disk before the first byte is asked for; the records of a burst
    // reach it in one write, and the wait for the disk blocks no thread of the app's.
    if (transfer.recordWritten) {
        sendFirstRequest(songID);
        return;
    }
    // A ticket of 0 means that there is nothing to wait for. Otherwise onRecordsSynced() sends the
    // request when the write reports.
    transfer.waitingForRecord = m_services.defaults.syncInBackground() != 0;
    if (!transfer.waitingForRecord)
        sendFirstRequest(songID);
}

void DownloadManager::sendFirstRequest(const QString &songID)
{
    // Looked up again, since the song may have been cancelled while the record was on its way to
    // the disk.
    Transfer *found = transferOf(songID);
    if (!found)
        return;
    Transfer &transfer = *found;
    qCInfo(lcDownloadSteps) << "record";
    // The name depends on the id alone, so a later download of the song finds the bytes that an
    // earlier one left.
    const QString partial = *m_folder.file(QStringLiteral("audio"), songID, QStringLiteral(".part"));
    transfer.http = std::make_unique<DownloadTransfer>(*m_network, transfer.url, partial,
                                                       DownloadTransfer::validatorPathFor(partial),
                                                       DownloadTransfer::Disk{m_services.freeSpace, m_services.writeChunk},
                                                       m_services.transferTimeout);
    DownloadTransfer *http = transfer.http.get();
    connect(http, &DownloadTransfer::progress, this, [this, songID](qint64 written, qint64 expected) {
        recordProgress(songID, written, expected);
    });
    connect(http, &DownloadTransfer::finished, this, [this, songID, http](const DownloadTransfer::Outcome &outcome) {
        // Handled from the event loop: the transfer that reports must not be deleted under itself.
        QMetaObject::invokeMethod(this, [this, songID, http, outcome, alive = std::weak_ptr(m_alive)] {
            if (alive.expired())
                return;
            const Transfer *current = transferOf(songID);
            // The song may have ended, or been started again with a new transfer, between the
            // report and this call. The outcome counts only if it comes from the transfer the song
            // has now.
            if (!current || current->http.get() != http)
                return;
            switch (outcome.kind) {
            case DownloadTransfer::Outcome::Kind::Delivered:
                finishTransfer(songID, outcome.status, outcome.contentType, outcome.size);
                break;
            case DownloadTransfer::Outcome::Kind::Rejected:
                // The old transfer has to go first, because a retry gives the song a new one.
                endTransfer(songID);
                rejectBody(songID, outcome.status, outcome.size);
                break;
            case DownloadTransfer::Outcome::Kind::Failed:
                endSong(songID, Ending::Failed, outcome.message);
                break;
            case DownloadTransfer::Outcome::Kind::DiskFull:
                endSong(songID, Ending::Failed, diskFullText);
                break;
            case DownloadTransfer::Outcome::Kind::Unsaved:
                endSong(songID, Ending::Failed, unsavedText);
                break;
            }
        }, Qt::QueuedConnection);
    });
    // Started only after both connections are made, so that no report is missed.
    http->start();
}

void DownloadManager::startWatchdog(const QString &songID)
{
    Transfer *transfer = transferOf(songID);
    if (!transfer)
        return;
    const std::chrono::milliseconds start = m_services.clock.now();
    // Holds the manager through a QPointer and tests it again after each sleep. The clock is held
    // by reference, so it has to outlive the coroutine.
    startDetached([self = QPointer(this), songID, start, &clock = m_services.clock](std::stop_token stop) -> QCoro::Task<> {
        while (self && self->isActive(songID)) {
            co_await clock.sleep(watchdogPeriod, stop);
            const SongRecord *record = self ? self->findSong(songID) : nullptr;
            if (!record || !record->active)
                co_return;
            const std::chrono::milliseconds now = clock.now();
            // Both limits move along with the last activity. With a start at 0 s and the last
            // bytes at 600 s, both are measured from 600 s; before any activity is recorded, the
            // start is used.
            const std::chrono::milliseconds reference = record->lastActivity.value_or(start);
            // Only a body on the wire can stall; the checks after it have limits of their own.
            const bool stalled = record->phase.value_or(DownloadPhase::Downloading) == DownloadPhase::Downloading
                && now - reference > stallLimit;
            // A body that is still arriving goes on however slow the link; the overall limit is
            // for a download that gets nowhere.
            const bool overdue = now - std::max(start, reference) > overallLimit;
            // If both limits have passed, the message speaks of a stall.
            if (stalled || overdue) {
                self->endSong(songID, Ending::Failed, stalled ? stalledText : tooLongText);
                co_return;
            }
        }
    }, transfer->watchdog.get_token());
}

void DownloadManager::recordProgress(const QString &songID, qint64 written, qint64 expected)
{
    // A late report of a download that has ended changes nothing.
    if (!isActive(songID))
        return;
    // Every report renews the time that the watchdog measures from.
    setLastActivity(songID, m_services.clock.now());
    setBytes(songID, written);
    setPhase(songID, DownloadPhase::Downloading);
    // Below 1 the total size is unknown, and the fraction keeps its last value while the byte
    // count goes on. 250 of 1000 bytes gives 0.25.
    if (expected >= 1)
        setProgress(songID, double(written) / double(expected));
}

void DownloadManager::finishTransfer(const QString &songID, int status, const QByteArray &contentType, qint64 size)
{
    const Transfer *transfer = transferOf(songID);
    if (!transfer)
        return;
    // Copied before endTransfer() takes the transfer away; the file extension is derived from it
    // below.
    const QUrl url = transfer->url;
    endTransfer(songID);
    // A cancel from here on waits for the saver: the files are its own until it reports.
    m_songs[songID].saving = true;
    setPhase(songID, DownloadPhase::Finalizing);
    // The checks below use no connection: the next body can come meanwhile.
    startQueuedTransfers();
    const QString partial = *m_folder.file(QStringLiteral("audio"), songID, QStringLiteral(".part"));
    const QString destination = *m_folder.audioFile(songID, fileExtension(url, contentType));
    // Shared because a QPromise cannot be copied, while the task handed to the worker keeps it
    // beyond this function.
    auto promise = std::make_shared<QPromise<SaveResult>>();
    auto *watcher = new QFutureWatcher<SaveResult>(this);
    // Connected before the future is set, so that a quick finish is not missed. The watcher lives
    // in this object's thread, which brings the result back from the worker to where m_songs is
    // used.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, songID, destination, status, size] {
        watcher->deleteLater();
        onSaved(songID, destination, status, size, watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    // The task captures copies only and calls a static method, so it touches no state of the
    // manager.
    m_saver.start([promise, partial, destination] {
        promise->addResult(saveDelivered(partial, destination));
        promise->finish();
    });
}

void DownloadManager::onSaved(const QString &songID, const QString &destination, int status, qint64 size,
                              SaveResult result)
{
    SongRecord *record = findSong(songID);
    if (!record || !record->saving)
        return;
    // Cleared before anything else: cancel() would otherwise only note the wish once more instead
    // of carrying it out.
    record->saving = false;
    if (std::exchange(record->cancelAfterSave, false)) {
        // The rename went through before the cancel could act, so the final file is removed here;
        // endSong() takes care of the partial and the side files.
        if (result.kind == SaveResult::Kind::Saved && !isDownloaded(songID))
            QFile::remove(destination);
        cancel(songID);
        return;
    }
    switch (result.kind) {
    case SaveResult::Kind::NotAudio:
        // Removed before the retry, which would otherwise go on from bytes already found not to be
        // audio.
        removePartial(songID);
        rejectBody(songID, status, size);
        return;
    case SaveResult::Kind::Failed:
        removePartial(songID);
        endSong(songID, Ending::Failed, isDiskFull(result.error) ? diskFullText : unsavedText);
        return;
    case SaveResult::Kind::Saved:
        // The final name is in place, but the song is not listed yet: the probe has to accept the
        // file first.
        startDetached([self = QPointer(this), songID, destination](std::stop_token) -> QCoro::Task<> {
            if (self)
                co_await self->verifyPlayable(songID, destination);
        });
        return;
    }
}

void DownloadManager::rejectBody(const QString &songID, int status, qint64 size)
{
    SongRecord &record = m_songs[songID];
    // One retry per download: the first bad body raises the count to 1 and is fetched again, the
    // second raises it to 2 and ends the song. download() sets the count back to 0.
    if (++record.validationRetries < 2) {
        // The retry is built from the pending record, since the transfer that held the song and
        // its address is gone. Without a readable record the song fails at once.
        if (auto pending = pendingDownload(songID)) {
            setPhase(songID, DownloadPhase::Finalizing);
            startDetached([self = QPointer(this), pending = *pending](std::stop_token) -> QCoro::Task<> {
                if (self)
                    co_await self->retryDownload(pending);
            });
            return;
        }
    }
    record.validationRetries = 0;
    // Status and size go into the message, so a short page sent in place of audio reads as "HTTP
    // 200, 312 bytes".
    endSong(songID, Ending::Failed, QStringLiteral("Download failed (HTTP %1, %2 bytes). Try again.").arg(status).arg(size));
}

// The record is taken by value so that it lasts as long as the coroutine.
QCoro::Task<> DownloadManager::retryDownload(PendingDownload record)
{
    const QString id = record.song.id;
    if (!isActive(id))
        co_return;
    setPhase(id, DownloadPhase::Resolving);
    setLastActivity(id, m_services.clock.now());
    const std::optional<QUrl> url = resolveAudioURL(record.song);
    // Tested again because the setters above emit signals, and a receiver may have cancelled the
    // song.
    if (isDownloaded(id) || !isActive(id))
        co_return;
    if (!url) {
        endSong(id, Ending::Failed, unavailableText);
        co_return;
    }
    setProgress(id, 0.0);
    // Writes the pending record anew and puts the song in the queue like a first attempt.
    createTransfer(record.song, *url);
}

// Both strings are taken by value, as they are needed after the wait for the probe.
QCoro::Task<> DownloadManager::verifyPlayable(QString songID, QString path)
{
    const bool playable = co_await m_services.probe.isPlayable(path);
    // What was delivered after a cancel is not kept.
    if (!isActive(songID) || phase(songID) != int(DownloadPhase::Finalizing)) {
        if (!isDownloaded(songID))
            QFile::remove(path);
        co_return;
    }
    if (!playable) {
        QFile::remove(path);
        endSong(songID, Ending::Failed, notPlayableText);
        co_return;
    }
    completeDownload(songID);
}

void DownloadManager::completeDownload(const QString &songID)
{
    // Listed only with its cover and lyrics whole on disk.
    if (SongRecord *record = findSong(songID); record && record->sideJobs > 0) {
        // endSideJob() calls this method again when the last job has ended. Should the song end
        // before that, endSong() clears the mark and removes the saved audio.
        record->listAfterSideJobs = true;
        return;
    }
    // The song comes from the pending record because its transfer ended when the body was
    // delivered.
    const auto pending = pendingDownload(songID);
    if (!pending) {
        qCWarning(lcDownloads) << "A finished download has no readable pending record and is not listed";
        endSong(songID, Ending::Completed);
        return;
    }
    // Nothing can end it now but the catalogue's write; the song stays in flight until then.
    endTransfer(songID);
    SongRecord &record = m_songs[songID];
    // Has to be set before the snapshot is taken below, which finds the songs on their way to the
    // list by this field.
    record.listing = pending->song;
    // Kept in the catalogue, so that the next start can tell a file that was cut short or replaced.
    if (const auto file = savedAudioFile(songID))
        record.listingBytes = QFileInfo(*file).size();
    record.listingTicket = m_catalog.write(catalogSnapshot());
    qCInfo(lcDownloadSteps) << "listing";
}

void DownloadManager::onCatalogWritten(quint64 ticket, bool ok, const QString &error)
{
    if (ok)
        qCInfo(lcDownloadSteps) << "catalog";
    else
        qCWarning(lcDownloads) << "The downloads catalogue could not be saved:" << error;
    QList<std::pair<quint64, QString>> listed;
    for (const auto &[id, record] : m_songs) {
        // One report settles every write up to its ticket: with songs waiting for 4 and 5, a
        // report for 5 lists both.
        if (record.listing && record.listingTicket <= ticket)
            listed.append({record.listingTicket, id});
    }
    // Sorted by ticket, so that the songs join the list in the order of their writes. They are
    // copied out first because endSong() below may erase records from m_songs.
    std::sort(listed.begin(), listed.end());
    for (const auto &[songTicket, songID] : std::as_const(listed)) {
        SongRecord &record = m_songs[songID];
        // Emptying the field ends the state in which cancel() is ignored and takes the song out of
        // later snapshots as one still on its way.
        const Song song = *std::exchange(record.listing, std::nullopt);
        record.listingTicket = 0;
        // Done even if the write failed, so that the song can be played in this session.
        m_catalog.list(song, std::exchange(record.listingBytes, std::nullopt));
        Q_EMIT downloadedSongsChanged();
        // Without a catalogue on disk the record stays, and the next start lists the song.
        if (ok) {
            removePendingRecord(song.id, RecordRemoval::Lazy);
            qCInfo(lcDownloadSteps) << "done";
        }
        endSong(songID, Ending::Completed);
    }
    // Removals are appended as their writes are queued, so their tickets rise and looking at the
    // first one is enough.
    while (!m_removals.isEmpty() && m_removals.first().ticket <= ticket) {
        const QString songID = m_removals.takeFirst().songID;
        // Still listed on disk: the files stay with it, and the next start finds them together.
        if (!ok)
            continue;
        qCInfo(lcDownloadSteps) << "unlisted";
        removeFiles(songID);
    }
}

// Settles all of a song's fields in one place. Completed leaves a progress of 1 and no error.
// Failed leaves the message and clears progress and bytes. Cancelled keeps the byte count and
// shows no error. NotStarted keeps the byte count and shows the message.
void DownloadManager::endSong(const QString &songID, Ending ending, const QString &message)
{
    // The transfer is stopped first, before the partial file it writes to is looked at and perhaps
    // removed below.
    endTransfer(songID);
    setActive(songID, false);
    setPhase(songID, std::nullopt);
    setLastActivity(songID, std::nullopt);
    // A cancelled song shows what it had received until it is downloaded again.
    if (ending != Ending::Cancelled && ending != Ending::NotStarted)
        setBytes(songID, std::nullopt);
    // The finished value stays behind, and with it the song's record, as isEmpty() counts
    // progress.
    setProgress(songID, ending == Ending::Completed ? std::optional(1.0) : std::nullopt);
    if (ending != Ending::Completed) {
        // Saved and checked but not listed yet: its audio goes with the rest.
        if (SongRecord *record = findSong(songID); record && std::exchange(record->listAfterSideJobs, false)
            && !isDownloaded(songID)) {
            if (const auto file = savedAudioFile(songID))
                QFile::remove(*file);
        }
        removePendingRecord(songID);
        // A partial the transfer kept is a valid start of the song: the next download goes on
        // from it, unless it was cancelled. Without a validator no resume may use it.
        const auto partial = m_folder.file(QStringLiteral("audio"), songID, QStringLiteral(".part"));
        if (ending == Ending::Cancelled || (partial && !QFile::exists(DownloadTransfer::validatorPathFor(*partial))))
            removePartial(songID);
        removeSideFiles(songID);
    }
    setError(songID, ending == Ending::Failed || ending == Ending::NotStarted ? std::optional(message) : std::nullopt);
    if (ending == Ending::Completed)
        Q_EMIT songChanged(songID);
    // Many songs keep their record here, for a message, a byte count or a cover still being
    // fetched. In the last case endSideJob() erases it later.
    if (const auto found = m_songs.find(songID); found != m_songs.end() && found->second.isEmpty())
        m_songs.erase(found);
    // Comes last, when the song's own state is settled and its place in the queue is free.
    startQueuedTransfers();
}



// Takes the song out of the queue and out of its running transfer, whichever applies. It starts no
// other song; the callers see to that.
void DownloadManager::endTransfer(const QString &songID)
{
    m_queue.remove(songID);
    SongRecord *record = findSong(songID);
    if (!record || !record->transfer)
        return;
    // Deleted from the event loop: this may run inside one of the transfer's own signals.
    std::unique_ptr<Transfer> transfer = std::move(record->transfer);
    transfer->watchdog.request_stop();
    if (transfer->http) {
        transfer->http->abort();
        // release() keeps the Transfer's destructor from deleting the object a second time when
        // this function returns.
        transfer->http.release()->deleteLater();
    }
}

// The two files go together: a validator without its partial describes nothing.
void DownloadManager::removePartial(const QString &songID)
{
    if (const auto partial = m_folder.file(QStringLiteral("audio"), songID, QStringLiteral(".part"))) {
        QFile::remove(*partial);
        QFile::remove(DownloadTransfer::validatorPathFor(*partial));
    }
}

void DownloadManager::removeSideFiles(const QString &songID)
{
    // A listed song keeps its cover and lyrics.
    if (isDownloaded(songID) || !DownloadFolder::isSafeFileStem(songID))
        return;
    QFile::remove(*m_folder.lyricsFile(songID));
    // The signal is sent only if there was a cover to remove, so that views do not reload for
    // nothing.
    if (QFile::remove(*m_folder.artworkFile(songID)))
        Q_EMIT localArtworkChanged(songID);
}

bool DownloadManager::isCurrentAttempt(const QString &songID, quint64 attempt) const
{
    // An active song may be on a later attempt; see download() for why the number matters after a
    // wait.
    const SongRecord *record = findSong(songID);
    return record && record->active && record->attempt == attempt;
}

QFuture<bool> DownloadManager::saveSideFile(const QString &path, QByteArray bytes)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    // The task works on copies, including the function from the services, which stands in for the
    // usual file writer when it is set.
    m_saver.start([promise, path, bytes = std::move(bytes), save = m_services.saveFile] {
        promise->addResult(save ? save(path, bytes) : BackgroundFileWriter::writeFile(path, bytes).ok);
        promise->finish();
    });
    return future;
}

void DownloadManager::endSideJob(const QString &songID)
{
    SongRecord *record = findSong(songID);
    if (!record)
        return;
    // Counterpart of the increment in fetchArtwork(). Each way a job can end must come here
    // exactly once, or a finished song would wait for its listing without end. The mark is cleared
    // before completeDownload() is called, which would set it again if jobs were left.
    if (--record->sideJobs == 0 && std::exchange(record->listAfterSideJobs, false)) {
        completeDownload(songID);
        return;
    }
    // The song ended while this job ran, and only the job still kept its record.
    if (record->isEmpty())
        m_songs.erase(songID);
}

void DownloadManager::fetchArtwork(const QString &songID, const QUrl &coverURL)
{
    if (!isWebAddress(coverURL))
        return;
    QNetworkRequest request(coverURL);
    request.setTransferTimeout(int(requestTimeout.count()));
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setSslConfiguration(URLSessionHTTPClient::sslConfiguration());
    // The song waits for its cover, fetched and written, before it is listed.
    ++m_songs[songID].sideJobs;
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // Nothing is read before the end, so the bytes available are all that has come so far. An
        // abort leads to the finished handler with an error, and the cover is given up there.
        if (reply->bytesAvailable() > largestCover)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, songID] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300
            ? reply->readAll() : QByteArray();
        // Only a picture is kept; an error page is not a cover. The download may have ended while
        // the cover was on its way.
        if (bytes.isEmpty() || bytes.size() > largestCover || QImage::fromData(bytes).isNull()
            || (!isActive(songID) && !isDownloaded(songID))) {
            // A cover that cannot be had does not fail the song: the job just ends, and the song
            // is listed without one.
            endSideJob(songID);
            return;
        }
        const QString path = *m_folder.artworkFile(songID);
        auto *watcher = new QFutureWatcher<bool>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, songID, path] {
            watcher->deleteLater();
            if (watcher->result()) {
                // Ended while its cover was on the way to the disk: the cover goes with it.
                if (!isActive(songID) && !isDownloaded(songID))
                    QFile::remove(path);
                Q_EMIT localArtworkChanged(songID);
            }
            // Comes after the file has been kept or removed, since this call may go straight on to
            // list the song.
            endSideJob(songID);
        });
        watcher->setFuture(saveSideFile(path, bytes));
    });
}

// --- Store ---

void DownloadManager::reconcile()
{
    // A listed song whose audio is not whole is listed no more.
    if (m_catalog.dropIncomplete([this](const QString &songID) { return savedAudioFile(songID); }))
        saveCatalog();

    // Songs whose download goes on at this start. Their partial files must survive the clean-up
    // below.
    QSet<QString> resuming;
    for (const QString &key : m_services.defaults.keys(pendingKeyPrefix)) {
        const QString id = key.mid(pendingKeyPrefix.size());
        const auto record = pendingDownload(id);
        // The id in the key and the id in the stored song have to agree, as files are named after
        // the one and listed under the other.
        const bool usable = record && DownloadFolder::isSafeFileStem(id) && record->song.id == id;
        if (!usable || isDownloaded(id)) {
            m_services.defaults.remove(key);
            if (DownloadFolder::isSafeFileStem(id))
                removePartial(id);
            continue;
        }
        resuming.insert(id);
        setActive(id, true);
        std::optional<QString> finalFile;
        for (const char *extension : audioExtensions) {
            const QString path = *m_folder.audioFile(id, QLatin1String(extension));
            if (QFileInfo::exists(path)) {
                finalFile = path;
                break;
            }
        }
        // A final file without a listing means that the rename was done but the catalogue did not
        // get the song.
        if (finalFile) {
            // Saved before the process ended: only the checks after the rename are left.
            setPhase(id, DownloadPhase::Finalizing);
            startDetached([self = QPointer(this), id, path = *finalFile](std::stop_token) -> QCoro::Task<> {
                if (self)
                    co_await self->verifyPlayable(id, path);
            });
            continue;
        }
        const QUrl url(record->url, QUrl::StrictMode);
        if (!isWebAddress(url)) {
            endSong(id, Ending::Failed, unavailableText);
            continue;
        }
        // Built by hand and not by createTransfer(), because the pending record is in the store
        // already and needs no new write.
        auto transfer = std::make_unique<Transfer>();
        // Read back from the disk.
        transfer->recordWritten = true;
        transfer->song = record->song;
        transfer->url = url;
        m_songs[id].transfer = std::move(transfer);
        m_queue.append(id);
        setPhase(id, DownloadPhase::Queued);
    }
    // One sync covers all the records removed in the loop.
    m_services.defaults.sync();

    // Covers and lyrics are wanted for listed songs and for those being resumed, whereas partials
    // are wanted only for the latter.
    QSet<QString> kept = resuming;
    for (const Song &song : m_catalog.songs())
        kept.insert(song.id);
    const auto stemOf = [](const QString &name, const QString &suffix) {
        return name.endsWith(suffix) ? std::optional(name.left(name.size() - suffix.size())) : std::nullopt;
    };
    const QDir audio(m_folder.folderPath(QStringLiteral("audio")));
    for (const QString &name : audio.entryList(QDir::Files | QDir::Hidden)) {
        // "x.part.validator" does not end in ".part", so a name matches one suffix at most. A
        // partial that a failed download kept has no pending record any more, so it serves new
        // attempts only until the next start.
        const auto partial = stemOf(name, QStringLiteral(".part"));
        const auto validator = stemOf(name, QStringLiteral(".part.validator"));
        if ((partial && !resuming.contains(*partial)) || (validator && !resuming.contains(*validator)))
            QFile::remove(audio.filePath(name));
    }
    for (const auto &[folder, suffix] : {std::pair{"lyrics", ".json"}, {"artwork", ".jpg"}}) {
        const QDir directory(m_folder.folderPath(QLatin1String(folder)));
        for (const QString &name : directory.entryList(QDir::Files | QDir::Hidden)) {
            const auto stem = stemOf(name, QLatin1String(suffix));
            // Anything that is not named after a kept song goes, including names with another
            // suffix.
            if (!stem || !kept.contains(*stem))
                QFile::remove(directory.filePath(name));
        }
    }
    // Leftovers of an atomic rewrite of the catalogue.
    const QDir root(m_folder.root());
    // The pattern asks for something after the second dot, so catalog.json itself does not match.
    for (const QString &name : root.entryList({QStringLiteral("catalog.json.*")}, QDir::Files | QDir::Hidden)) {
        if (name != u"catalog.json.unreadable")
            QFile::remove(root.filePath(name));
    }
    // The queue is started once the clean-up is over, so songs waiting in it here do not open
    // files while the folders are being tidied.
    startQueuedTransfers();
}

void DownloadManager::setOnline(bool online)
{
    // A repeated report makes no signal. The state is only passed on: no transfer is started or
    // stopped here.
    if (m_isOnline == online)
        return;
    m_isOnline = online;
    Q_EMIT isOnlineChanged();
}

// --- Table edits ---

void DownloadManager::setActive(const QString &songID, bool active)
{
    // A song without a record counts as inactive, so deactivating one creates no record and sends
    // no signal.
    if (active == isActive(songID))
        return;
    m_songs[songID].active = active;
    Q_EMIT activeDownloadsChanged();
    Q_EMIT songChanged(songID);
}

// Returns whether the value changed, and the setters below send their signals only then. Setting
// the same progress twice therefore notifies once.
template<typename Value>
bool DownloadManager::assign(const QString &songID, std::optional<Value> SongRecord::*field, const std::optional<Value> &value)
{
    const auto found = m_songs.find(songID);
    if (found == m_songs.end()) {
        // Clearing a field of a song without a record must not create one, or endSong() would
        // leave empty records behind.
        if (!value)
            return false;
        m_songs[songID].*field = value;
        return true;
    }
    std::optional<Value> &current = found->second.*field;
    if (current == value)
        return false;
    current = value;
    return true;
}

void DownloadManager::setProgress(const QString &songID, std::optional<double> value)
{
    if (assign(songID, &SongRecord::progress, value)) {
        Q_EMIT downloadProgressChanged(songID);
        Q_EMIT songChanged(songID);
    }
}

void DownloadManager::setPhase(const QString &songID, std::optional<DownloadPhase> value)
{
    if (assign(songID, &SongRecord::phase, value)) {
        Q_EMIT downloadPhaseChanged(songID);
        Q_EMIT songChanged(songID);
    }
}

void DownloadManager::setBytes(const QString &songID, std::optional<qint64> value)
{
    if (assign(songID, &SongRecord::bytes, value)) {
        Q_EMIT downloadBytesChanged(songID);
        Q_EMIT songChanged(songID);
    }
}

void DownloadManager::setError(const QString &songID, std::optional<QString> message)
{
    if (assign(songID, &SongRecord::error, message)) {
        Q_EMIT lastDownloadErrorChanged(songID);
        Q_EMIT songChanged(songID);
    }
}

void DownloadManager::setLastActivity(const QString &songID, std::optional<std::chrono::milliseconds> at)
{
    // No signal goes out: the time changes with every progress report, which already sends signals
    // of its own.
    assign(songID, &SongRecord::lastActivity, at);
}

// Translates the empty URL that stands for "no cover" into an empty optional for callers that
// expect one.
std::optional<QUrl> DownloadManagerPlaybackDownloads::localArtworkURL(const QString &songID) const
{
    const QUrl file = m_downloads.localArtworkURL(songID);
    return file.isEmpty() ? std::nullopt : std::optional(file);
}

} // namespace tunora
