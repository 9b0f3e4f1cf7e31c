/*
 * Reads the profile summary in a coroutine and derives the Likes page's state from what was read
 * and how the last read ended. PageLoad keeps the on-screen, loading and error flags and gives
 * each read a stamp, while m_load runs the read and can stop it. A result is stored only if its
 * stamp is still current and no stop was asked for.
 */
#include "MacLikesViewModel.h"

#include "ProfileRepository.h"
#include "UserFacingError.h"

namespace tunora {

MacLikesViewModel::MacLikesViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_state, &PageLoad::isOnScreenChanged, this, &MacLikesViewModel::isOnScreenChanged);
    connect(&m_state, &PageLoad::isLoadingChanged, this, &MacLikesViewModel::stateChanged);
    connect(&m_state, &PageLoad::errorMessageChanged, this, &MacLikesViewModel::stateChanged);
    // The second callback stops a read. A cancelled coroutine reaches neither succeed nor fail, so
    // the loading flag is cleared here.
    m_state.setWork([this] { load(); }, [this] {
        m_load.cancel();
        m_state.setIsLoading(false);
    });
}

MacLikesViewModel::~MacLikesViewModel() = default;

QObject *MacLikesViewModel::repository() const
{
    return m_repository;
}

void MacLikesViewModel::setRepository(QObject *repository)
{
    auto *service = qobject_cast<ProfileRepository *>(repository);
    if (service == m_repository)
        return;
    // The running read is cancelled and its stamp superseded before the summary is dropped, so a
    // late answer cannot bring the former repository's songs back.
    m_load.cancel();
    m_state.supersede();
    m_repository = service;
    m_summary.reset();
    m_state.setErrorMessage(std::nullopt);
    m_state.setIsLoading(false);
    Q_EMIT repositoryChanged();
    Q_EMIT stateChanged();
    if (isOnScreen())
        load();
}

BrowseCatalogModel::State MacLikesViewModel::state() const
{
    using State = BrowseCatalogModel::State;
    if (m_summary)
        return m_summary->likedSongs.isEmpty() ? State::Empty : State::Content;
    // Empty rather than Placeholder, because load returns at once without a repository and nothing
    // would replace the placeholders.
    if (!m_repository)
        return State::Empty;
    if (m_state.isLoading())
        return State::Placeholder;
    return m_state.hasError() ? State::Failed : State::Placeholder;
}

QVariant MacLikesViewModel::summaryValue() const
{
    return m_summary ? QVariant::fromValue(*m_summary) : QVariant();
}

void MacLikesViewModel::load()
{
    if (!m_repository)
        return;
    const PageLoad::Stamp stamp = m_state.begin();
    m_load.start([self = QPointer(this), repository = m_repository, stamp](std::stop_token stop) -> QCoro::Task<> {
        if (!repository)
            co_return;
        std::optional<ProfileSummary> summary;
        QString failure;
        try {
            summary = co_await repository->fetchSummary(stop);
        } catch (const Cancelled &) {
            co_return;
        } catch (const UserFacingError &error) {
            failure = error.userFacingText();
        } catch (const std::exception &) {
            failure = QStringLiteral("Tunora couldn't load your liked songs.");
        }
        // The model may have been destroyed during the await, so self is tested before its members
        // are touched.
        if (!self || stop.stop_requested() || !self->m_state.isCurrent(stamp))
            co_return;
        if (summary)
            self->m_summary = std::move(summary);
        if (failure.isEmpty())
            self->m_state.succeed(stamp);
        else
            self->m_state.fail(stamp, failure);
    });
}

} // namespace tunora
