#include "ArtistDetailViewModel.h"

#include "CatalogRepository.h"
#include "DownloadManager.h"
#include "LibraryController.h"
#include "LocalizedText.h"
#include "MusicLibrary.h"
#include "PublicSite.h"
#include "Settled.h"
#include "StableMergeSort.h"
#include "UrlOpener.h"

namespace tunora {

ArtistDetailViewModel::ArtistDetailViewModel(QObject *parent)
    : DetailPageModel(parent), m_urlOpener(std::make_shared<DesktopUrlOpener>())
{
    // The follow state starts before the page's load, as the page comes on screen.
    connect(this, &DetailPageModel::isOnScreenChanged, this, [this] {
        if (isOnScreen())
            startFollowStateTask();
    });
    using Signal = void (ArtistDetailViewModel::*)();
    for (Signal signal : std::initializer_list<Signal>{&ArtistDetailViewModel::isLoadingChanged,
                                                       &ArtistDetailViewModel::errorMessageChanged,
                                                       &ArtistDetailViewModel::isOnlineChanged,
                                                       &ArtistDetailViewModel::artistChanged})
        connect(this, signal, this, &ArtistDetailViewModel::contentChanged);
    connect(this, &ArtistDetailViewModel::artistChanged, this, &ArtistDetailViewModel::followStateChanged);
    connect(&m_songs, &DetailSongListModel::countChanged, this, &ArtistDetailViewModel::songsChanged);
}

ArtistDetailViewModel::~ArtistDetailViewModel() = default;

QObject *ArtistDetailViewModel::preferences() const
{
    return m_preferences;
}

void ArtistDetailViewModel::setPreferences(QObject *preferences)
{
    auto *controller = qobject_cast<LibraryController *>(preferences);
    if (controller == m_preferences)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_preferenceConnections))
        disconnect(connection);
    m_preferenceConnections.clear();
    m_preferences = controller;
    if (m_preferences) {
        m_preferenceConnections = {
            connect(m_preferences, &LibraryController::followedArtistIDsChanged, this,
                    &ArtistDetailViewModel::followStateChanged),
            connect(m_preferences, &LibraryController::followersCountByArtistIDChanged, this,
                    &ArtistDetailViewModel::followStateChanged),
            connect(m_preferences, &LibraryController::unknownChanged, this, &ArtistDetailViewModel::followStateChanged),
        };
    }
    Q_EMIT preferencesChanged();
    Q_EMIT followStateChanged();
}

QObject *ArtistDetailViewModel::downloads() const
{
    return m_downloads;
}

void ArtistDetailViewModel::setDownloads(QObject *downloads)
{
    auto *manager = qobject_cast<DownloadManager *>(downloads);
    if (manager == m_downloads)
        return;
    disconnect(m_onlineConnection);
    m_downloads = manager;
    if (m_downloads)
        m_onlineConnection = connect(m_downloads, &DownloadManager::isOnlineChanged, this,
                                     &ArtistDetailViewModel::isOnlineChanged);
    Q_EMIT downloadsChanged();
    Q_EMIT isOnlineChanged();
}

void ArtistDetailViewModel::setSlug(const QString &slug)
{
    setKey(this, &ArtistDetailViewModel::slugChanged, m_slug, slug);
}

void ArtistDetailViewModel::setUrlOpener(std::shared_ptr<UrlOpener> opener)
{
    m_urlOpener = std::move(opener);
}

bool ArtistDetailViewModel::isOnline() const
{
    return !m_downloads || m_downloads->isOnline();
}

ArtistDetailViewModel::Content ArtistDetailViewModel::content() const
{
    return contentFor(isOnline(), m_artist.has_value(), m_state.isLoading(), m_state.hasError());
}

QString ArtistDetailViewModel::genresText() const
{
    return m_artist ? joined(m_artist->genres) : QString();
}

QString ArtistDetailViewModel::languagesText() const
{
    return m_artist ? joined(m_artist->languages) : QString();
}

QVariantList ArtistDetailViewModel::socialLinkValues() const
{
    QVariantList values;
    if (!m_artist)
        return values;
    for (const SocialLink &link : shownSocialLinks(m_artist->socialLinks)) {
        values.append(QVariantMap{{QStringLiteral("label"), link.label},
                                  {QStringLiteral("url"), link.url},
                                  {QStringLiteral("accessibleName"), capitalized(link.label)}});
    }
    return values;
}

bool ArtistDetailViewModel::isFollowing() const
{
    return m_artist && m_preferences && m_preferences->followedArtistIDs().contains(m_artist->id);
}

bool ArtistDetailViewModel::isFollowStateUnknown() const
{
    return m_artist && m_preferences && m_preferences->isFollowUnknown(m_artist->id);
}

bool ArtistDetailViewModel::hasFollowersCount() const
{
    return m_artist && m_preferences && m_preferences->followersCountByArtistID().contains(m_artist->id);
}

QString ArtistDetailViewModel::followersValue() const
{
    return hasFollowersCount() ? compactCount(m_preferences->followersCountByArtistID().value(m_artist->id))
                               : QString();
}

QString ArtistDetailViewModel::followersLabel() const
{
    if (!hasFollowersCount())
        return {};
    return countLabel(m_preferences->followersCountByArtistID().value(m_artist->id), QStringLiteral("Follower"),
                      QStringLiteral("Followers"));
}

// --- Loading ---

void ArtistDetailViewModel::load()
{
    m_load.cancel();
    const std::optional<PageLoad::Stamp> stamp = beginLoad();
    if (!stamp)
        return;
    m_load.start([self = QPointer(this), repository = m_library->repository(), slug = m_slug,
                  stamp = *stamp](std::stop_token stop) -> QCoro::Task<> {
        auto reading = repository->artist(slug, stop);
        const auto [artist, failure] = co_await settled(reading);
        if (endsAt(self, stop, stamp, failure))
            co_return;
        // Stored before the songs arrive, so that the follow state loads beside them.
        self->setArtist(*artist);
        auto listing = repository->songs(*artist, stop);
        const auto [songs, songsFailure] = co_await settled(listing);
        // On a failure the artist stays in state; the error view takes its place.
        if (endsAt(self, stop, stamp, songsFailure))
            co_return;
        self->m_songs.setSongs(*songs);
        self->m_state.succeed(stamp);
    });
}

void ArtistDetailViewModel::retry()
{
    load();
}

void ArtistDetailViewModel::stopWork()
{
    m_load.cancel();
    m_followState.cancel();
}

void ArtistDetailViewModel::startFollowStateTask()
{
    if (!m_artist || !m_state.isOnScreen())
        return;
    m_followState.start(QVariant(m_artist->id),
                        [preferences = m_preferences, artistID = m_artist->id](std::stop_token) -> QCoro::Task<> {
                            if (preferences)
                                preferences->loadFollowState(artistID);
                            co_return;
                        });
}

void ArtistDetailViewModel::follow()
{
    if (m_artist && m_preferences)
        m_preferences->toggleFollow(m_artist->id);
}

void ArtistDetailViewModel::openLink(int index)
{
    if (!m_artist || !m_urlOpener)
        return;
    const QList<SocialLink> links = shownSocialLinks(m_artist->socialLinks);
    if (index < 0 || index >= links.size())
        return;
    m_urlOpener->open(QUrl(links.at(index).url, QUrl::StrictMode));
}

void ArtistDetailViewModel::setArtist(const std::optional<Artist> &artist)
{
    if (artist == m_artist)
        return;
    m_artist = artist;
    Q_EMIT artistChanged();
    startFollowStateTask();
}

// --- Rules ---

ArtistDetailViewModel::Content ArtistDetailViewModel::contentFor(bool isOnline, bool hasArtist, bool isLoading,
                                                                 bool hasError)
{
    if (!isOnline && !hasArtist)
        return Content::Offline;
    if (isLoading)
        return Content::Loading;
    if (hasError)
        return Content::Failure;
    return hasArtist ? Content::Loaded : Content::Empty;
}

QString ArtistDetailViewModel::compactCount(qint64 count)
{
    // asprintf ignores the locale, as the counts do everywhere in the app.
    if (count <= 999)
        return QString::number(count);
    if (count <= 9'999)
        return QString::asprintf("%.1fK", double(count) / 1000.0).replace(QStringLiteral(".0K"), QStringLiteral("K"));
    if (count <= 999'999)
        return QString::number(count / 1000) + QLatin1Char('K');
    return QString::asprintf("%.1fM", double(count) / 1'000'000.0).replace(QStringLiteral(".0M"), QStringLiteral("M"));
}

QList<SocialLink> ArtistDetailViewModel::shownSocialLinks(const QList<SocialLink> &links)
{
    QList<SocialLink> shown;
    for (const SocialLink &link : links) {
        // Only web addresses open: a file: or javascript: link gets no cell.
        if (!webLink(link.url).isEmpty())
            shown.append(link);
    }
    stableMergeSort(shown.begin(), shown.end(), [](const SocialLink &a, const SocialLink &b) {
        return LocalizedText::codePointLess(a.label, b.label);
    });
    return shown;
}

QString ArtistDetailViewModel::capitalized(const QString &label)
{
    QString result;
    result.reserve(label.size());
    bool startOfWord = true;
    for (const QChar character : label) {
        if (character.isLetterOrNumber()) {
            result.append(startOfWord ? character.toUpper() : character.toLower());
            startOfWord = false;
        } else {
            result.append(character);
            startOfWord = true;
        }
    }
    return result;
}

QString ArtistDetailViewModel::countLabel(qint64 count, const QString &one, const QString &many)
{
    return count == 1 ? one : many;
}

QString ArtistDetailViewModel::joined(const QStringList &values)
{
    return values.join(QStringLiteral(" \u00B7 "));
}

} // namespace tunora
