#include "FollowingViewModel.h"

#include "LibraryController.h"
#include "ProfileRepository.h"
#include "UserFacingError.h"

#include <QVariantMap>

namespace tunora {

FollowingViewModel::FollowingViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_state, &PageLoad::isLoadingChanged, this, &FollowingViewModel::isLoadingChanged);
    connect(&m_state, &PageLoad::errorMessageChanged, this, &FollowingViewModel::errorTextChanged);
}

FollowingViewModel::~FollowingViewModel() = default;

QObject *FollowingViewModel::repository() const
{
    return m_repository;
}

void FollowingViewModel::setRepository(QObject *repository)
{
    auto *profile = qobject_cast<ProfileRepository *>(repository);
    if (profile == m_repository)
        return;
    m_repository = profile;
    Q_EMIT repositoryChanged();
}

QObject *FollowingViewModel::library() const
{
    return m_library;
}

void FollowingViewModel::setLibrary(QObject *library)
{
    auto *controller = qobject_cast<LibraryController *>(library);
    if (controller == m_library)
        return;
    disconnect(m_followsConnection);
    m_library = controller;
    if (controller) {
        m_followsConnection = connect(controller, &LibraryController::followedArtistIDsChanged, this,
                                      &FollowingViewModel::unresolvedIDsChanged);
    }
    Q_EMIT libraryChanged();
    Q_EMIT unresolvedIDsChanged();
}

QVariantList FollowingViewModel::artistValues() const
{
    QVariantList values;
    values.reserve(m_artists.size());
    for (const Artist &artist : m_artists) {
        values.append(QVariantMap{
            {QStringLiteral("id"), artist.id},
            {QStringLiteral("name"), artist.name},
            {QStringLiteral("slug"), artist.slug},
            {QStringLiteral("bio"), artist.bio.value_or(QString())},
            {QStringLiteral("avatarURL"), artist.avatarURL.value_or(QUrl())},
        });
    }
    return values;
}

QStringList FollowingViewModel::unresolvedIDs() const
{
    if (!m_library)
        return {};
    QStringList ids;
    for (const QString &id : m_library->followedArtistIDs()) {
        const bool loaded = std::any_of(m_artists.cbegin(), m_artists.cend(),
                                        [&](const Artist &artist) { return artist.id == id; });
        if (!loaded)
            ids.append(id);
    }
    // The set has no order of its own; a sorted list keeps rows from jumping between redraws.
    ids.sort();
    return ids;
}

bool FollowingViewModel::isEmpty() const
{
    return m_artists.isEmpty() && (!m_library || m_library->followedArtistIDs().isEmpty());
}

void FollowingViewModel::load()
{
    if (!m_repository) {
        m_load.cancel();
        m_state.setIsLoading(false);
        return;
    }
    m_load.start([self = QPointer(this), repository = m_repository](std::stop_token stop) -> QCoro::Task<> {
        QList<Artist> artists;
        QString failure;
        try {
            artists = co_await repository->followedArtists(stop);
        } catch (const Cancelled &) {
            co_return;
        } catch (const UserFacingError &error) {
            failure = error.userFacingText();
        } catch (const std::exception &) {
            failure = QStringLiteral("Tunora couldn't load the artists you follow.");
        }
        if (!self || stop.stop_requested())
            co_return;
        if (failure.isEmpty()) {
            self->m_artists = std::move(artists);
            Q_EMIT self->artistsChanged();
            Q_EMIT self->unresolvedIDsChanged();
        }
        self->m_state.setErrorMessage(failure.isEmpty() ? std::nullopt : std::optional(failure));
        self->m_state.setIsLoading(false);
    });
}

void FollowingViewModel::cancel()
{
    m_load.cancel();
}

} // namespace tunora
