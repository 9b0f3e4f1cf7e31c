#pragma once

#include "BoundTask.h"
#include "PageLoad.h"
#include "ProfileSummary.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

class AuthClient;
class ProfileRepository;

// The profile screen's state and rules: the header's values, the overview's songs, and the
// account tab's name, e-mail and deletion flows. The repository given to the screen wins over the
// app's; with neither the screen has no profile service. Tasks started by a button outlive the
// screen (they hold it with QPointer and drop what they would write once it is gone); the load
// runs while the screen is on screen and a cancelled load writes nothing.
class ProfileViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *clerk READ clerkObject WRITE setClerk NOTIFY clerkChanged)
    Q_PROPERTY(QObject *profileRepository READ profileRepositoryObject WRITE setProfileRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QObject *environmentRepository READ environmentRepositoryObject WRITE setEnvironmentRepository NOTIFY repositoryChanged)
    Q_PROPERTY(bool hasRepository READ hasRepository NOTIFY repositoryChanged)

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY summaryChanged)
    Q_PROPERTY(QVariant summary READ summaryValue NOTIFY summaryChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int activeTab READ activeTab NOTIFY activeTabChanged)

    Q_PROPERTY(QString displayName READ displayName NOTIFY headerChanged)
    Q_PROPERTY(QString displayEmail READ displayEmail NOTIFY headerChanged)
    Q_PROPERTY(QString avatarAddress READ avatarAddress NOTIFY headerChanged)
    Q_PROPERTY(QString avatarInitial READ avatarInitial NOTIFY headerChanged)
    Q_PROPERTY(qint64 likesCount READ likesCount NOTIFY summaryChanged)
    Q_PROPERTY(qint64 savesCount READ savesCount NOTIFY summaryChanged)
    Q_PROPERTY(qint64 playlistsCount READ playlistsCount NOTIFY summaryChanged)
    Q_PROPERTY(QVariantList recentlyLiked READ recentlyLiked NOTIFY summaryChanged)
    Q_PROPERTY(QVariantList recentlySaved READ recentlySaved NOTIFY summaryChanged)
    Q_PROPERTY(bool showsRecentlyLiked READ showsRecentlyLiked NOTIFY summaryChanged)
    Q_PROPERTY(bool showsRecentlySaved READ showsRecentlySaved NOTIFY summaryChanged)

    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(bool isSavingName READ isSavingName NOTIFY isSavingNameChanged)
    Q_PROPERTY(QString accountNotice READ accountNotice NOTIFY accountNoticeChanged)
    Q_PROPERTY(bool hasAccountNotice READ hasAccountNotice NOTIFY accountNoticeChanged)
    Q_PROPERTY(bool showDeleteConfirm READ showDeleteConfirm WRITE setShowDeleteConfirm NOTIFY showDeleteConfirmChanged)
    Q_PROPERTY(QString deleteText READ deleteText WRITE setDeleteText NOTIFY deleteTextChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY deleteTextChanged)
    Q_PROPERTY(bool newsletterSubscribed READ newsletterSubscribed NOTIFY newsletterChanged)
    Q_PROPERTY(bool newsletterLoaded READ newsletterLoaded NOTIFY newsletterChanged)
    Q_PROPERTY(bool newsletterSaving READ newsletterSaving NOTIFY newsletterChanged)

public:
    enum Tab { Overview, Account };
    Q_ENUM(Tab)

    static constexpr const char *deleteWord = "DELETE";

    explicit ProfileViewModel(QObject *parent = nullptr);
    ~ProfileViewModel() override;

    QObject *clerkObject() const;
    void setClerk(QObject *clerk);
    QObject *profileRepositoryObject() const;
    void setProfileRepository(QObject *repository);
    QObject *environmentRepositoryObject() const;
    void setEnvironmentRepository(QObject *repository);
    // The screen's own repository when it was given one, else the app's.
    ProfileRepository *repository() const;
    bool hasRepository() const { return repository() != nullptr; }

    bool isLoading() const { return m_state.isLoading(); }
    bool hasSummary() const { return m_summary.has_value(); }
    const std::optional<ProfileSummary> &summary() const { return m_summary; }
    QVariant summaryValue() const;
    QString errorMessage() const { return m_state.errorMessage(); }
    int activeTab() const { return m_activeTab; }

    QString displayName() const;
    QString displayEmail() const;
    // Empty when the picture address is missing or is not an address: the initial tile shows.
    QString avatarAddress() const;
    QString avatarInitial() const;
    qint64 likesCount() const { return m_summary ? m_summary->counts.likes : 0; }
    qint64 savesCount() const { return m_summary ? m_summary->counts.saves : 0; }
    qint64 playlistsCount() const { return m_summary ? m_summary->counts.playlists : 0; }
    QVariantList recentlyLiked() const;
    QVariantList recentlySaved() const;
    bool showsRecentlyLiked() const { return m_summary && !m_summary->likedSongs.isEmpty(); }
    bool showsRecentlySaved() const { return m_summary && !m_summary->savedSongs.isEmpty(); }

    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &name);
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &name);
    bool isSavingName() const { return m_isSavingName; }
    QString accountNotice() const { return m_accountNotice.value_or(QString()); }
    bool hasAccountNotice() const { return m_accountNotice.has_value(); }
    bool showDeleteConfirm() const { return m_showDeleteConfirm; }
    void setShowDeleteConfirm(bool shown);
    QString deleteText() const { return m_deleteText; }
    void setDeleteText(const QString &text);
    // The typed word, without spaces and tabs at its ends and in any case, is DELETE.
    bool canDelete() const;
    bool newsletterSubscribed() const { return m_newsletterSubscribed; }
    bool newsletterLoaded() const { return m_newsletterLoaded; }
    bool newsletterSaving() const { return m_newsletterSaving; }

    // The screen came on screen: the names are filled from the account and the summary loads.
    Q_INVOKABLE void appear();
    // It left the screen: a load under way is stopped and writes nothing.
    Q_INVOKABLE void disappear();
    // Loads the summary (then the e-mail preference) again, as "Try Again" does.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void saveName();
    Q_INVOKABLE void loadEmailPreference();
    // The toggle was switched to `subscribed`.
    Q_INVOKABLE void changeNewsletter(bool subscribed);
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void deleteAccount();
    Q_INVOKABLE void signOut();

    // The screen's own load task and the tasks of its buttons, for callers that await them.
    QCoro::Task<> loadSummary(std::stop_token stop = {});
    QCoro::Task<> saveNameTask();
    QCoro::Task<> loadEmailPreferenceTask(std::stop_token stop = {});
    QCoro::Task<> setNewsletterTask(bool subscribed, bool previous);
    QCoro::Task<> deleteAccountTask();
    QCoro::Task<> signOutTask();

Q_SIGNALS:
    void clerkChanged();
    void repositoryChanged();
    void isLoadingChanged();
    void summaryChanged();
    void errorMessageChanged();
    void activeTabChanged();
    void headerChanged();
    void firstNameChanged();
    void lastNameChanged();
    void isSavingNameChanged();
    void accountNoticeChanged();
    void showDeleteConfirmChanged();
    void deleteTextChanged();
    void newsletterChanged();
    // The screen is to close.
    void dismissRequested();

private:
    void setSummary(ProfileSummary summary);
    void setIsSavingName(bool saving);
    void setAccountNotice(const QString &notice);
    void setNewsletter(bool subscribed, bool loaded, bool saving);
    QVariantList recentSongs(const QList<ProfileSummary::LibrarySongEntry> &entries) const;

    QPointer<AuthClient> m_clerk;
    QPointer<ProfileRepository> m_profileRepository;
    QPointer<ProfileRepository> m_environmentRepository;
    std::optional<ProfileSummary> m_summary;
    PageLoad m_state{true};
    int m_activeTab = Overview;
    QString m_firstName;
    QString m_lastName;
    bool m_isSavingName = false;
    std::optional<QString> m_accountNotice;
    bool m_showDeleteConfirm = false;
    QString m_deleteText;
    bool m_newsletterSubscribed = false;
    bool m_newsletterLoaded = false;
    bool m_newsletterSaving = false;
    BoundTask m_load;
};

} // namespace tunora
