/*
 * Runs a profile screen by merging the signed-in account with the summary from the repository, and
 * by carrying out the name, e-mail, deletion and sign-out actions. appear fills the name fields
 * and starts loadSummary, which goes on to read the e-mail preference; buttons start detached
 * tasks of their own. Results reach QML through private setters that emit the change signals. The
 * object can be destroyed while a task waits, so each task keeps a QPointer to it and checks that
 * after a co_await before touching members again. The newsletter toggle works only after its
 * preference has been read once.
 */
#include "ProfileViewModel.h"

#include "AuthClient.h"
#include "HorizontalWhitespace.h"
#include "MusicLibrary.h"
#include "ProfileRepository.h"
#include "Settled.h"
#include "SocialAuthenticationError.h"
#include "StrictJsonValue.h"

namespace tunora {

namespace {

// Shown when the account took the new name but the repository's setName did not go through; the
// two are written one after the other, so one can succeed alone.
const QString nameCopyFailed =
    QStringLiteral("Your name was saved, but Tunora couldn't update its copy. Try again.");

bool isCancellation(const std::exception_ptr &error)
{
    return MusicLibrary::isCancellation(error);
}

// What the account service's own failures read as.
QString authErrorText(const std::exception_ptr &error)
{
    try {
        // An exception_ptr reveals its type only when rethrown. Failures derived from
        // std::exception get the account service's wording, others the library's general message.
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return authErrorMessage(failure);
    } catch (...) {
        return MusicLibrary::userFacingMessage(error);
    }
}

} // namespace

ProfileViewModel::ProfileViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_state, &PageLoad::isLoadingChanged, this, &ProfileViewModel::isLoadingChanged);
    connect(&m_state, &PageLoad::errorMessageChanged, this, &ProfileViewModel::errorMessageChanged);
    // The header values fall back on the summary, so a new summary has to refresh them as well.
    connect(this, &ProfileViewModel::summaryChanged, this, &ProfileViewModel::headerChanged);
}

ProfileViewModel::~ProfileViewModel() = default;

QObject *ProfileViewModel::clerkObject() const
{
    // Defined here because the header only forward-declares AuthClient, and the conversion to
    // QObject needs the full type.
    return m_clerk;
}

void ProfileViewModel::setClerk(QObject *clerk)
{
    // An object of another type becomes null and so counts as no client.
    auto *client = qobject_cast<AuthClient *>(clerk);
    if (client == m_clerk)
        return;
    // Without this the former client's userChanged would go on refreshing the header after it was
    // replaced.
    if (m_clerk)
        disconnect(m_clerk, nullptr, this, nullptr);
    m_clerk = client;
    if (m_clerk)
        connect(m_clerk, &AuthClient::userChanged, this, &ProfileViewModel::headerChanged);
    Q_EMIT clerkChanged();
    Q_EMIT headerChanged();
}

QObject *ProfileViewModel::profileRepositoryObject() const
{
    return m_profileRepository;
}

void ProfileViewModel::setProfileRepository(QObject *repository)
{
    // Setting a repository starts no load; appear or reload does that.
    m_profileRepository = qobject_cast<ProfileRepository *>(repository);
    Q_EMIT repositoryChanged();
}

QObject *ProfileViewModel::environmentRepositoryObject() const
{
    return m_environmentRepository;
}

void ProfileViewModel::setEnvironmentRepository(QObject *repository)
{
    m_environmentRepository = qobject_cast<ProfileRepository *>(repository);
    Q_EMIT repositoryChanged();
}

ProfileRepository *ProfileViewModel::repository() const
{
    // Both are QPointers, so a repository that has been destroyed reads as null and counts as not
    // given.
    return m_profileRepository ? m_profileRepository.data() : m_environmentRepository.data();
}

QVariant ProfileViewModel::summaryValue() const
{
    return m_summary ? QVariant::fromValue(*m_summary) : QVariant();
}

QString ProfileViewModel::displayName() const
{
    // The name is sought in a fixed order: first and last name of the account, the summary's name,
    // the account's username, then "User". With an empty first name and the last name "Lee" the
    // result is "Lee".
    const std::optional<ClerkUser> user = m_clerk ? m_clerk->user() : std::nullopt;
    if (user) {
        // A name given as empty text takes no part: it would leave a stray space or nothing.
        QStringList names;
        for (const std::optional<QString> &name : {user->firstName, user->lastName}) {
            if (name && !name->isEmpty())
                names.append(*name);
        }
        if (!names.isEmpty())
            return names.join(u' ');
    }
    if (m_summary && m_summary->profile.name)
        return *m_summary->profile.name;
    if (user && user->username)
        return *user->username;
    return QStringLiteral("User");
}

QString ProfileViewModel::displayEmail() const
{
    // Unlike the name, the e-mail comes from the summary first; the account's address serves only
    // until a summary is there.
    if (m_summary)
        return m_summary->profile.email;
    const std::optional<ClerkUser> user = m_clerk ? m_clerk->user() : std::nullopt;
    return user ? user->primaryEmailAddress.value_or(QString()) : QString();
}

QString ProfileViewModel::avatarAddress() const
{
    const std::optional<ClerkUser> user = m_clerk ? m_clerk->user() : std::nullopt;
    // A signed-in user without a picture yields empty text here, which ends in the initial tile.
    // The summary's picture is used only when there is no user, not as a fallback for a missing
    // one.
    const std::optional<QString> text = user ? user->imageUrl.value_or(QString())
                                             : (m_summary ? m_summary->profile.avatarUrl : std::nullopt);
    if (!text || text->isEmpty())
        return {};
    const std::optional<QUrl> address = StrictJsonValue::addressFromText(*text);
    return address ? address->toString() : QString();
}

QString ProfileViewModel::avatarInitial() const
{
    const QString name = displayName();
    // A name or username given as empty text can make displayName empty, and at(0) needs at least
    // one character. A character stored as a surrogate pair takes two QChars; cutting it after one
    // would leave half a character.
    return name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

QVariantList ProfileViewModel::recentSongs(const QList<ProfileSummary::LibrarySongEntry> &entries) const
{
    // The first four entries only: one without a song leaves a gap rather than pulling in a later one.
    QVariantList songs;
    // Six entries whose second has no song give three results, from entries one, three and four.
    // mid copes with lists shorter than four.
    for (const auto &entry : entries.mid(0, 4)) {
        if (!entry.song)
            continue;
        const auto &song = *entry.song;
        const std::optional<QUrl> cover = song.coverUrl ? StrictJsonValue::addressFromText(*song.coverUrl) : std::nullopt;
        songs.append(QVariantMap{{"id", song.id},
                                 {"title", song.title},
                                 {"slug", song.slug},
                                 {"coverUrl", cover ? cover->toString() : QString()},
                                 {"artistName", song.artist ? song.artist->name : QStringLiteral("Unknown")}});
    }
    return songs;
}

QVariantList ProfileViewModel::recentlyLiked() const
{
    return m_summary ? recentSongs(m_summary->likedSongs) : QVariantList();
}

QVariantList ProfileViewModel::recentlySaved() const
{
    return m_summary ? recentSongs(m_summary->savedSongs) : QVariantList();
}

void ProfileViewModel::setFirstName(const QString &name)
{
    if (name == m_firstName)
        return;
    m_firstName = name;
    Q_EMIT firstNameChanged();
}

void ProfileViewModel::setLastName(const QString &name)
{
    if (name == m_lastName)
        return;
    m_lastName = name;
    Q_EMIT lastNameChanged();
}

void ProfileViewModel::setShowDeleteConfirm(bool shown)
{
    if (shown == m_showDeleteConfirm)
        return;
    m_showDeleteConfirm = shown;
    Q_EMIT showDeleteConfirmChanged();
}

void ProfileViewModel::setDeleteText(const QString &text)
{
    if (text == m_deleteText)
        return;
    m_deleteText = text;
    Q_EMIT deleteTextChanged();
}

bool ProfileViewModel::canDelete() const
{
    // Typing " delete " is trimmed to "delete", then raised to "DELETE", which matches.
    return trimmingHorizontalWhitespace(m_deleteText).toUpper() == QLatin1String(deleteWord);
}

void ProfileViewModel::appear()
{
    const std::optional<ClerkUser> user = m_clerk ? m_clerk->user() : std::nullopt;
    // Runs at every appearance, so names typed but not saved are replaced by those of the account.
    setFirstName(user ? user->firstName.value_or(QString()) : QString());
    setLastName(user ? user->lastName.value_or(QString()) : QString());
    reload();
}

void ProfileViewModel::disappear()
{
    m_load.cancel();
}

void ProfileViewModel::reload()
{
    m_load.start([self = QPointer(this)](std::stop_token stop) -> QCoro::Task<> {
        if (self)
            co_await self->loadSummary(stop);
    });
}

void ProfileViewModel::selectTab(int tab)
{
    // QML passes a plain int, so numbers that are not a Tab value are ignored.
    if ((tab != Overview && tab != Account) || tab == m_activeTab)
        return;
    m_activeTab = tab;
    Q_EMIT activeTabChanged();
}

QCoro::Task<> ProfileViewModel::loadSummary(std::stop_token stop)
{
    QPointer self(this);
    QPointer<ProfileRepository> repository = self->repository();
    if (!repository) {
        // With no service there is nothing to wait for, so loading ends here and the e-mail
        // preference is not asked for either.
        m_state.setIsLoading(false);
        co_return;
    }
    auto fetching = repository->fetchSummary(stop);
    auto [summary, failure] = co_await settled(fetching);
    // A load stopped with the screen writes nothing, not even its cancellation.
    if (!self || stop.stop_requested() || isCancellation(failure))
        co_return;
    if (summary) {
        self->setSummary(std::move(*summary));
        self->m_state.setErrorMessage(std::nullopt);
    } else {
        // What was shown stays; the failure is said under the header with a way to retry.
        self->m_state.setErrorMessage(MusicLibrary::userFacingMessage(failure));
    }
    self->m_state.setIsLoading(false);
    // Runs after a failed summary too, as the preference is a separate request. It shares the stop
    // token, so leaving the screen ends both.
    co_await self->loadEmailPreferenceTask(stop);
}

void ProfileViewModel::loadEmailPreference()
{
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->loadEmailPreferenceTask();
    });
}

QCoro::Task<> ProfileViewModel::loadEmailPreferenceTask(std::stop_token stop)
{
    QPointer self(this);
    QPointer<ProfileRepository> repository = self->repository();
    if (!repository)
        co_return;
    auto reading = repository->newsEmailPreference(stop);
    const auto [preference, failure] = co_await settled(reading);
    if (!self || stop.stop_requested() || isCancellation(failure))
        co_return;
    // This is the one place that sets loaded to true. The saving flag is passed on unchanged, so a
    // reading that arrives during a save does not unlock the toggle early.
    if (preference)
        self->setNewsletter(preference->subscribed, true, self->m_newsletterSaving);
    else
        self->setAccountNotice(QStringLiteral("Could not load email preferences. Please retry."));
}

void ProfileViewModel::saveName()
{
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->saveNameTask();
    });
}

QCoro::Task<> ProfileViewModel::saveNameTask()
{
    QPointer self(this);
    QPointer<ProfileRepository> repository = self->repository();
    // Held locally so that the whole task deals with one client even if setClerk replaces m_clerk
    // meanwhile; the QPointer turns null if that client is destroyed.
    QPointer<AuthClient> clerk = m_clerk;
    if (!repository || !clerk || !clerk->user())
        co_return;
    const QString first = trimmingHorizontalWhitespace(m_firstName);
    const QString last = trimmingHorizontalWhitespace(m_lastName);
    // One empty name is accepted and clears that part; both empty is refused before anything is
    // sent.
    if (first.isEmpty() && last.isEmpty()) {
        setAccountNotice(QStringLiteral("Enter a name."));
        co_return;
    }
    setIsSavingName(true);
    // A cleared name goes to the account as empty text, which clears it there; left out, the
    // account would keep the old one while the field shows none.
    auto updating = clerk->updateUser(first, last);
    const auto [failure] = co_await settled(updating);
    if (!self)
        co_return;
    // The account goes first: if it refuses the name, the repository's copy is left alone and the
    // two stay in agreement.
    if (failure) {
        self->setAccountNotice(authErrorText(failure));
        self->setIsSavingName(false);
        co_return;
    }
    bool copyUpdated = false;
    // Checked again because the repository may have been destroyed while the account was updating;
    // copyUpdated then stays false.
    if (repository) {
        try {
            co_await repository->setName(first, last);
            copyUpdated = true;
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    // Success is said only when the web API's copy, which the library shows, changed too.
    self->setAccountNotice(copyUpdated ? QStringLiteral("Name updated.") : nameCopyFailed);
    // Reads the summary back so that the screen shows the stored name. No stop token is passed, so
    // leaving the screen does not cancel this load, and isSavingName stays true until it has
    // finished.
    co_await self->loadSummary();
    if (self)
        self->setIsSavingName(false);
}

void ProfileViewModel::changeNewsletter(bool subscribed)
{
    // Until the preference is loaded there is no known value to go back to, and a second change
    // during a save would record an unconfirmed value as the previous one.
    if (!m_newsletterLoaded || m_newsletterSaving || !repository())
        return;
    const bool previous = m_newsletterSubscribed;
    // The toggle moves at once, before the server answers. Going from false to true shows true
    // with saving set; a failure brings back false, and a success shows whatever the server
    // stored.
    setNewsletter(subscribed, m_newsletterLoaded, true);
    startDetached([self = QPointer(this), subscribed, previous](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->setNewsletterTask(subscribed, previous);
    });
}

QCoro::Task<> ProfileViewModel::setNewsletterTask(bool subscribed, bool previous)
{
    QPointer self(this);
    QPointer<ProfileRepository> repository = self->repository();
    if (!repository) {
        // Each path that ends with the object alive must clear saving, or changeNewsletter would
        // turn down every later switch.
        setNewsletter(previous, m_newsletterLoaded, false);
        co_return;
    }
    auto updating = repository->updateNewsEmailPreference(subscribed, QStringLiteral("profile"));
    const auto [stored, failure] = co_await settled(updating);
    if (!self)
        co_return;
    if (!stored) {
        self->setNewsletter(previous, self->m_newsletterLoaded, false);
        self->setAccountNotice(MusicLibrary::userFacingMessage(failure));
        co_return;
    }
    self->setNewsletter(stored->subscribed, self->m_newsletterLoaded, false);
    // The notice tells what the server kept, which may not be what was asked for.
    QString notice = stored->subscribed ? QStringLiteral("Subscribed to Tunora emails.")
                                        : QStringLiteral("Unsubscribed from Tunora emails.");
    // The choice itself is stored in this case, so the toggle keeps the server's value and only
    // the notice differs.
    if (stored->syncStatus == QLatin1String("failed"))
        notice = QStringLiteral("Your choice is saved. Email synchronization is pending.");
    self->setAccountNotice(notice);
}

void ProfileViewModel::cancelDelete()
{
    // Clearing the text makes canDelete false again, so the word must be typed anew the next time.
    setDeleteText(QString());
    setShowDeleteConfirm(false);
}

void ProfileViewModel::deleteAccount()
{
    // The confirmation closes before the request is sent; a failure is reported through the
    // account notice.
    setShowDeleteConfirm(false);
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->deleteAccountTask();
    });
}

QCoro::Task<> ProfileViewModel::deleteAccountTask()
{
    QPointer self(this);
    QPointer<AuthClient> clerk = m_clerk;
    if (!clerk || !clerk->user())
        co_return;
    auto deleting = clerk->deleteUser();
    const auto [failure] = co_await settled(deleting);
    // After a failed deletion the user stays signed in and the screen stays open.
    if (failure) {
        if (self)
            self->setAccountNotice(authErrorText(failure));
        co_return;
    }
    // Depends on the client and not on the screen, so the session is ended even if the screen has
    // gone in the meantime.
    if (clerk) {
        try {
            co_await clerk->signOut();
        } catch (...) {
            // The client ends the local session whatever the service answered.
        }
    }
    if (self)
        Q_EMIT self->dismissRequested();
}

void ProfileViewModel::signOut()
{
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->signOutTask();
    });
}

QCoro::Task<> ProfileViewModel::signOutTask()
{
    QPointer self(this);
    QPointer<AuthClient> clerk = m_clerk;
    if (clerk) {
        try {
            co_await clerk->signOut();
        } catch (...) {
        }
    }
    // The screen closes even when there is no client or signing out failed.
    if (self)
        Q_EMIT self->dismissRequested();
}

void ProfileViewModel::setSummary(ProfileSummary summary)
{
    // An empty optional never equals a value, so the first summary always gets through and emits;
    // an equal one later causes no refresh.
    if (m_summary == summary)
        return;
    m_summary = std::move(summary);
    Q_EMIT summaryChanged();
}

void ProfileViewModel::setIsSavingName(bool saving)
{
    if (saving == m_isSavingName)
        return;
    m_isSavingName = saving;
    Q_EMIT isSavingNameChanged();
}

void ProfileViewModel::setAccountNotice(const QString &notice)
{
    // The same notice again still counts: the view may animate its arrival.
    m_accountNotice = notice;
    Q_EMIT accountNoticeChanged();
}

void ProfileViewModel::setNewsletter(bool subscribed, bool loaded, bool saving)
{
    // The three flags change together under one signal, so a binding never sees the new value of
    // one beside the old value of another.
    if (subscribed == m_newsletterSubscribed && loaded == m_newsletterLoaded && saving == m_newsletterSaving)
        return;
    m_newsletterSubscribed = subscribed;
    m_newsletterLoaded = loaded;
    m_newsletterSaving = saving;
    Q_EMIT newsletterChanged();
}

} // namespace tunora
