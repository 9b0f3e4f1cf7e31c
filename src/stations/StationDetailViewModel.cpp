#include "StationDetailViewModel.h"

#include "CatalogError.h"
#include "MusicLibrary.h"
#include "PlayerController.h"
#include "Song.h"
#include "StationsRepository.h"
#include "UserFacingError.h"

namespace tunora {

namespace {

const QString stationSource = QStringLiteral("station");

// A failed report never stops playback.
QCoro::Task<> reportPlay(std::shared_ptr<StationsRepository> repository, QString slug)
{
    if (!repository)
        co_return;
    try {
        co_await repository->recordStationPlay(std::move(slug));
    } catch (...) {
    }
}

bool asksToSignIn(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CatalogError &error) {
        if (error == CatalogError::server(401))
            return true;
    } catch (...) {
    }
    return MusicLibrary::userFacingMessage(failure).toLower().contains(QLatin1String("sign in"));
}

} // namespace

StationDetailViewModel::StationDetailViewModel(QObject *parent) : DetailPageModel(parent) {}

StationDetailViewModel::~StationDetailViewModel() = default;

QObject *StationDetailViewModel::player() const
{
    return m_player;
}

void StationDetailViewModel::setPlayer(QObject *player)
{
    auto *controller = qobject_cast<PlayerController *>(player);
    if (controller == m_player)
        return;
    m_player = controller;
    Q_EMIT playerChanged();
}

void StationDetailViewModel::setSlug(const QString &slug)
{
    setKey(this, &StationDetailViewModel::slugChanged, m_slug, slug);
}

void StationDetailViewModel::setIsSignedIn(bool signedIn)
{
    if (signedIn == m_isSignedIn)
        return;
    m_isSignedIn = signedIn;
    Q_EMIT isSignedInChanged();
}

QVariantMap StationDetailViewModel::stationValue() const
{
    if (!m_detail)
        return {};
    const Station &station = m_detail->station;
    const QString description = station.description.value_or(QString());
    return {
        {QStringLiteral("name"), station.name},
        {QStringLiteral("description"), description.trimmed().isEmpty() ? QString() : description},
        {QStringLiteral("coverURL"), station.coverURL ? station.coverURL->toString(QUrl::FullyEncoded) : QString()},
        {QStringLiteral("hasCustomCover"), station.hasCustomCover},
        {QStringLiteral("playCount"), QString::number(station.playCount)},
        {QStringLiteral("viewCount"), QString::number(station.viewCount)},
    };
}

QVariantList StationDetailViewModel::songValues() const
{
    QVariantList values;
    if (!m_detail)
        return values;
    values.reserve(m_detail->songs.size());
    for (const StationSong &song : m_detail->songs) {
        values.append(QVariantMap{
            {QStringLiteral("id"), song.id},
            {QStringLiteral("title"), song.title},
            {QStringLiteral("artistName"), song.artistName},
            {QStringLiteral("primaryGenre"), song.primaryGenre.value_or(QString())},
            {QStringLiteral("cover"), QVariantMap{{QStringLiteral("id"), song.id}, {QStringLiteral("coverURL"), song.coverURL ? song.coverURL->toString(QUrl::FullyEncoded) : QString()}}},
        });
    }
    return values;
}

QString StationDetailViewModel::songsText() const
{
    return QStringLiteral("%1 songs").arg(m_detail ? m_detail->songs.size() : 0);
}

QString StationDetailViewModel::totalText() const
{
    if (!m_detail || m_detail->songs.size() >= m_detail->station.songCount)
        return {};
    return QStringLiteral("· %1 total").arg(m_detail->station.songCount);
}

void StationDetailViewModel::setShowAuth(bool show)
{
    if (show == m_showAuth)
        return;
    m_showAuth = show;
    Q_EMIT showAuthChanged();
}

QList<Song> StationDetailViewModel::queueSongs() const
{
    QList<Song> songs;
    if (!m_detail)
        return songs;
    songs.reserve(m_detail->songs.size());
    for (const StationSong &song : m_detail->songs)
        songs.append(song.asSong());
    return songs;
}

void StationDetailViewModel::load()
{
    // The view sets its store and screen state in either order: nothing loads before both are in.
    if (!m_library)
        return;
    if (m_slug.isEmpty()) {
        // No station has an empty slug, and the request would be the list's: fail as not found,
        // with the retry of the failure state, instead of asking.
        m_load.cancel();
        m_state.fail(m_state.begin(), CatalogError::notFound().userFacingText());
        return;
    }
    startLoad([slug = m_slug](MusicLibrary &library, std::stop_token stop) { return library.stationDetail(slug, stop); },
              [this](StationDetail &&detail) {
                  m_detail = std::move(detail);
                  m_isLiked = m_detail->station.isLiked;
                  m_likeCount = m_detail->station.likeCount;
                  Q_EMIT likeChanged();
                  Q_EMIT contentChanged();
              },
              MusicLibrary::userFacingMessage);
}

void StationDetailViewModel::playStation()
{
    const QList<Song> songs = queueSongs();
    if (songs.isEmpty())
        return;
    std::shared_ptr<StationsRepository> repository = m_library ? m_library->stationsRepository() : nullptr;
    // Playback waits for the report (at most the POST's 10 s), and holds the player, not the page.
    startDetached([player = m_player, songs, repository = std::move(repository),
                   slug = m_detail->station.slug](std::stop_token) -> QCoro::Task<> {
        co_await reportPlay(repository, slug);
        if (player)
            player->play(songs, 0, stationSource);
    });
}

void StationDetailViewModel::playStationStartingAt(int index)
{
    const QList<Song> songs = queueSongs();
    if (songs.isEmpty())
        return;
    if (m_player)
        m_player->play(songs, index, stationSource);
    std::shared_ptr<StationsRepository> repository = m_library ? m_library->stationsRepository() : nullptr;
    startDetached([repository = std::move(repository), slug = m_detail->station.slug](std::stop_token) -> QCoro::Task<> {
        co_await reportPlay(repository, slug);
    });
}

void StationDetailViewModel::toggleLike()
{
    if (!m_isSignedIn) {
        setShowAuth(true);
        return;
    }
    if (!m_detail)
        return;
    m_isLikeInFlight = true;
    Q_EMIT likeChanged();
    startDetached([self = QPointer(this), library = m_library,
                   slug = m_detail->station.slug](std::stop_token) -> QCoro::Task<> {
        std::optional<StationLike> like;
        std::exception_ptr failure;
        try {
            if (!library)
                throw CatalogError::invalidConfiguration();
            like = co_await library->toggleStationLike(slug);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (like) {
            self->m_isLiked = like->isLiked;
            self->m_likeCount = like->likeCount;
        } else if (asksToSignIn(failure)) {
            self->setShowAuth(true);
        }
        self->m_isLikeInFlight = false;
        Q_EMIT self->likeChanged();
    });
}

} // namespace tunora
