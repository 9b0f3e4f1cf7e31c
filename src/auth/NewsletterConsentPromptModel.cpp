/*
 * Decides when the news e-mail prompt is on screen and sends off the answer. A change of user,
 * sign-in sheet or services leads to check(), which closes the prompt, reads the preference and
 * opens it again only for someone who has neither answered nor subscribed. saveChoice() closes the
 * prompt, sends the choice and, on failure, may reopen it with the error. Both coroutines hold the
 * model through a QPointer, which has to be tested after each wait.
 */
#include "NewsletterConsentPromptModel.h"

#include "AuthClient.h"
#include "ClerkAuthSession.h"
#include "ProfileRepository.h"
#include "UserFacingError.h"

namespace tunora {

namespace {

std::shared_ptr<ProfileRepository> newsletterProfileRepository;

} // namespace

// Held by shared pointer so that a running coroutine keeps its client and repository alive after
// setServices() has put a new set in place.
struct NewsletterConsentPromptModel::Services {
    std::shared_ptr<AuthClient> clerk;
    std::shared_ptr<ProfileRepository> profileRepository;
};

NewsletterConsentPromptModel::NewsletterConsentPromptModel(QObject *parent)
    : QObject(parent), m_services(std::make_shared<Services>())
{
}

NewsletterConsentPromptModel::~NewsletterConsentPromptModel() = default;

// setAuthSession() reads this value at the moment a session is assigned, so the repository has to
// be set before that; a later one does not reach models that already have their services.
void NewsletterConsentPromptModel::setDefaultProfileRepository(std::shared_ptr<ProfileRepository> repository)
{
    newsletterProfileRepository = std::move(repository);
}

void NewsletterConsentPromptModel::setServices(std::shared_ptr<AuthClient> clerk, ClerkAuthSession *authSession,
                                               std::shared_ptr<ProfileRepository> profileRepository)
{
    // The old client and session may live on after being replaced. Without these disconnects their
    // signals would still run check(), and setting the same client twice would run it twice for
    // each change.
    if (m_services->clerk)
        disconnect(m_services->clerk.get(), nullptr, this, nullptr);
    if (m_authSession)
        disconnect(m_authSession, nullptr, this, nullptr);
    // A new object, not an assignment into the old one: coroutines under way share the old one and
    // must keep the same client and repository to their end.
    m_services = std::make_shared<Services>(Services{std::move(clerk), std::move(profileRepository)});
    m_authSession = authSession;
    if (m_services->clerk)
        connect(m_services->clerk.get(), &AuthClient::userChanged, this, &NewsletterConsentPromptModel::check);
    if (m_authSession)
        connect(m_authSession, &ClerkAuthSession::isAuthenticationPresentedChanged, this, &NewsletterConsentPromptModel::check);
    Q_EMIT servicesChanged();
    check();
}

void NewsletterConsentPromptModel::setAuthSession(ClerkAuthSession *session)
{
    if (session == m_authSession)
        return;
    if (session)
        setServices(session->clerk(), session, newsletterProfileRepository);
}

void NewsletterConsentPromptModel::setPresented(bool presented)
{
    if (presented == m_isPresented)
        return;
    m_isPresented = presented;
    Q_EMIT stateChanged();
}

QString NewsletterConsentPromptModel::message() const
{
    return m_errorMessage.value_or(
        QStringLiteral("Receive Tunora stories, artist updates, and upcoming events by email. You can unsubscribe anytime."));
}

bool NewsletterConsentPromptModel::sheetPresented() const
{
    return m_authSession && m_authSession->isAuthenticationPresented();
}

QString NewsletterConsentPromptModel::checkKey() const
{
    const QString userId = m_services->clerk ? m_services->clerk->userId() : QString();
    // For user "u1" with the sheet open this gives "u1-true"; with no user and the sheet closed,
    // "-false".
    return userId + u'-' + (sheetPresented() ? QStringLiteral("true") : QStringLiteral("false"));
}

void NewsletterConsentPromptModel::check()
{
    m_check.start(checkKey(), [self = QPointer<NewsletterConsentPromptModel>(this), services = m_services](std::stop_token stop)
                                  -> QCoro::Task<> {
        if (!self)
            co_return;
        // Closed before anything is tested, because what was showing belonged to the earlier user
        // or sheet state; the early returns below then leave it closed.
        self->setPresented(false);
        if (!services->clerk || !services->clerk->isSignedIn() || self->sheetPresented() || !services->profileRepository
            || self->m_declinedForLaunch)
            co_return;
        std::optional<NewsEmailPreference> preference;
        try {
            preference = co_await services->profileRepository->newsEmailPreference(stop);
        } catch (...) {
            // Nothing is shown for a failed read; the next change of user or sheet asks again.
            co_return;
        }
        // The user or the sheet may have changed during the wait, or the model may be gone, so the
        // answer is dropped if this run was stopped.
        if (stop.stop_requested() || !self)
            co_return;
        // Both flags must be false: someone already subscribed is not asked even when
        // promptCompleted is false.
        self->setPresented(!preference->promptCompleted && !preference->subscribed);
    });
}

void NewsletterConsentPromptModel::saveChoice(bool subscribed)
{
    if (m_isSaving || !m_services->profileRepository)
        return;
    m_isSaving = true;
    // Written directly rather than through setPresented(), so that closing and saving are
    // announced by one signal.
    m_isPresented = false;
    Q_EMIT stateChanged();
    // Remembered now because the user may change while the request runs; it is compared with the
    // current one before the prompt reopens.
    const QString userId = m_services->clerk ? m_services->clerk->userId() : QString();
    startDetached([self = QPointer<NewsletterConsentPromptModel>(this), services = m_services, subscribed,
                   userId](std::stop_token) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            // The returned preference is not looked at: finishing without an exception counts as
            // saved.
            co_await services->profileRepository->updateNewsEmailPreference(subscribed, QStringLiteral("prompt"));
        } catch (const std::exception &error) {
            const auto *userFacing = dynamic_cast<const UserFacingError *>(&error);
            failure = userFacing ? userFacing->userFacingText() : QString::fromUtf8(error.what());
        }
        if (!self)
            co_return;
        self->m_isSaving = false;
        if (!failure) {
            // Closed once more, since a check() that ran during the save may have read the old
            // preference and opened the prompt.
            self->m_isPresented = false;
            self->m_errorMessage.reset();
        } else if (!subscribed) {
            // Declining must always close the prompt: reopening it on every failure would trap
            // the window while the web API is down.
            self->m_declinedForLaunch = true;
            self->m_isPresented = false;
        } else {
            // message() shows this text in place of the invitation until a later save succeeds.
            self->m_errorMessage = failure;
            // Only for the user who answered, and never over the sign-in sheet.
            const QString current = services->clerk ? services->clerk->userId() : QString();
            self->m_isPresented = current == userId && !current.isEmpty() && !self->sheetPresented();
        }
        Q_EMIT self->stateChanged();
    });
}

} // namespace tunora
