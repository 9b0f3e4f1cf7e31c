#include "MacLikesViewModel.h"

#include "ProfileRepository.h"
#include "UserFacingError.h"

namespace tunora {

MacLikesViewModel::MacLikesViewModel(QObject *parent) : QObject(parent) {}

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
    m_load.cancel();
    m_repository = service;
    m_summary.reset();
    m_failure.clear();
    m_isLoading = false;
    Q_EMIT repositoryChanged();
    Q_EMIT stateChanged();
    if (m_isOnScreen)
        load();
}

void MacLikesViewModel::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    if (m_isOnScreen) {
        load();
    } else if (m_isLoading) {
        m_load.cancel();
        m_isLoading = false;
        Q_EMIT stateChanged();
    }
}

BrowseCatalogModel::State MacLikesViewModel::state() const
{
    using State = BrowseCatalogModel::State;
    if (m_summary)
        return m_summary->likedSongs.isEmpty() ? State::Empty : State::Content;
    if (!m_repository)
        return State::Empty;
    if (m_isLoading)
        return State::Placeholder;
    return m_failure.isEmpty() ? State::Placeholder : State::Failed;
}

QVariant MacLikesViewModel::summaryValue() const
{
    return m_summary ? QVariant::fromValue(*m_summary) : QVariant();
}

void MacLikesViewModel::load()
{
    if (!m_repository)
        return;
    m_isLoading = true;
    m_failure.clear();
    Q_EMIT stateChanged();
    m_load.start([self = QPointer(this), repository = m_repository](std::stop_token stop) -> QCoro::Task<> {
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
        if (!self || stop.stop_requested())
            co_return;
        if (summary)
            self->m_summary = std::move(summary);
        self->m_failure = failure;
        self->m_isLoading = false;
        Q_EMIT self->stateChanged();
    });
}

} // namespace tunora
