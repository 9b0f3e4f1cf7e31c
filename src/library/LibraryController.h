#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class QJSEngine;
class QQmlEngine;

namespace tunora {

class LibraryRepository;

// The signed-in user's library as the views see it: the songs they like and save, the artists
// they follow and each artist's follower count as the server last reported it. Filled id by id by
// the state reads and the toggles; nothing is loaded in bulk or kept on disk.
//
// Toggles change what is shown at once. Per id at most one toggle is in flight: clicks meanwhile
// only move the wanted state, and when the answer differs from the last click's wish one more
// toggle follows. A failed toggle puts back the state the server last confirmed for that id, emits
// changeFailed and shows the failure as `failureText` until the next one or dismissFailure(); when
// no answer came (a timeout, a 5xx, a cut connection, an unreadable body) the server may have made
// the change, so the id's state is read back from it. A state read that started before the id's last toggle answer, or arrives
// while a toggle is in flight, changes nothing. Without a repository or a signed-in user nothing
// changes and nothing is sent. When the signed-in user changes, every collection empties and
// answers still in flight are dropped.
//
// The four collections are properties with one change signal each, emitted once per change (a
// follow answer changes the set and the count before either signal). A QML binding that asks
// isLiked() and its kin must read the collection in the same expression to follow it:
//     readonly property bool liked: LibraryController.likedSongIDs && LibraryController.isLiked(songID)
//
// Views reach the one instance the app made as the singleton LibraryController. Main thread only.
class LibraryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList likedSongIDs READ likedSongIDList NOTIFY likedSongIDsChanged)
    Q_PROPERTY(QStringList savedSongIDs READ savedSongIDList NOTIFY savedSongIDsChanged)
    Q_PROPERTY(QStringList followedArtistIDs READ followedArtistIDList NOTIFY followedArtistIDsChanged)
    Q_PROPERTY(QVariantMap followersCountByArtistID READ followersCountMap NOTIFY followersCountByArtistIDChanged)
    Q_PROPERTY(bool hasRepository READ hasRepository CONSTANT)
    // The signed-in user's id; empty while nobody is signed in.
    Q_PROPERTY(QString currentUser READ currentUser WRITE setCurrentUser NOTIFY currentUserChanged)
    // The last failed change in words, empty when there is none to show.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureChanged)
    // Whether that failure needs the user to sign in again.
    Q_PROPERTY(bool failureAsksSignIn READ failureAsksSignIn NOTIFY failureChanged)
    // Ids whose state could not be read and is not shown as either: a refused read, or a refused
    // toggle of an id never read. Until a read or a toggle answers, a click reads the state again
    // instead of flipping what nobody has seen.
    Q_PROPERTY(QStringList unknownLikeIDs READ unknownLikeIDList NOTIFY unknownChanged)
    Q_PROPERTY(QStringList unknownSaveIDs READ unknownSaveIDList NOTIFY unknownChanged)
    Q_PROPERTY(QStringList unknownFollowIDs READ unknownFollowIDList NOTIFY unknownChanged)

public:
    // No default constructor: QML must take the one instance the app made (create()), not make its own.
    explicit LibraryController(std::shared_ptr<LibraryRepository> repository, QObject *parent = nullptr);
    ~LibraryController() override;

    static void setShared(LibraryController *controller);
    static LibraryController *create(QQmlEngine *, QJSEngine *);

    bool hasRepository() const { return m_repository != nullptr; }
    const std::shared_ptr<LibraryRepository> &repository() const { return m_repository; }

    const QSet<QString> &likedSongIDs() const { return m_likes.ids; }
    const QSet<QString> &savedSongIDs() const { return m_saves.ids; }
    const QSet<QString> &followedArtistIDs() const { return m_follows.ids; }
    const QHash<QString, qint64> &followersCountByArtistID() const { return m_followersCount; }

    Q_INVOKABLE bool isLiked(const QString &songID) const { return m_likes.ids.contains(songID); }
    Q_INVOKABLE bool isSaved(const QString &songID) const { return m_saves.ids.contains(songID); }
    Q_INVOKABLE bool isFollowing(const QString &artistID) const { return m_follows.ids.contains(artistID); }
    Q_INVOKABLE bool isLikeUnknown(const QString &songID) const { return m_likes.unknown.contains(songID); }
    Q_INVOKABLE bool isSaveUnknown(const QString &songID) const { return m_saves.unknown.contains(songID); }
    Q_INVOKABLE bool isFollowUnknown(const QString &artistID) const { return m_follows.unknown.contains(artistID); }
    // The artist's follower count, undefined in QML (an invalid QVariant) before any answer.
    Q_INVOKABLE QVariant followersCount(const QString &artistID) const;
    // How a control shows a state nobody could read, the same for a like, a save and a follow:
    // {title, symbol, description}, neither the "on" nor the "off" look, in words the user sees.
    // `kind` is "like", "save" or "follow".
    Q_INVOKABLE static QVariantMap uncheckedLabel(const QString &kind);

    QString currentUser() const { return m_currentUser; }
    void setCurrentUser(const QString &userID);

    QString failureText() const { return m_failureText; }
    bool failureAsksSignIn() const { return m_failureAsksSignIn; }
    Q_INVOKABLE void dismissFailure();

    // The operations; each returns at once and never fails towards the caller.
    Q_INVOKABLE void toggleLike(const QString &songID);
    Q_INVOKABLE void toggleSave(const QString &songID);
    Q_INVOKABLE void toggleFollow(const QString &artistID);
    // A read for `requester` (a card, say) stops when the requester goes away.
    Q_INVOKABLE void loadSongState(const QString &songID, QObject *requester = nullptr);
    Q_INVOKABLE void loadFollowState(const QString &artistID);

Q_SIGNALS:
    void likedSongIDsChanged();
    void savedSongIDsChanged();
    void followedArtistIDsChanged();
    void followersCountByArtistIDChanged();
    void currentUserChanged();
    // A toggle of `id` failed and its state went back to the server's; `text` says why, and
    // `asksSignIn` whether the server no longer took the session.
    void changeFailed(const QString &id, const QString &text, bool asksSignIn);
    void failureChanged();
    void unknownChanged();

private:
    enum class Kind { Like, Save, Follow };

    // One id's toggle in flight.
    struct Toggle {
        // The state the last click asked for.
        bool wish = false;
        // Whether a click came after the request went out.
        bool clickedSinceSent = false;
    };

    struct Collection {
        QSet<QString> ids;
        // What the server last said about each id; an id it never answered for has no entry.
        QHash<QString, bool> confirmed;
        // Ids whose state a refusal left unknown (see unknownLikeIDs).
        QSet<QString> unknown;
        QHash<QString, Toggle> inFlight;
        // The answer sequence number of each id's last toggle answer.
        QHash<QString, quint64> lastToggleAnswer;
    };

    Collection &collection(Kind kind);
    // By value: `id` may be an element of the very set a click changes.
    void toggle(Kind kind, QString id);
    void sendToggle(Kind kind, const QString &id);
    void toggleAnswered(Kind kind, const QString &id, bool state, std::optional<qint64> count);
    void toggleFailed(Kind kind, const QString &id, std::exception_ptr failure);
    // A state read that began at `startedAt` (an answer sequence number).
    void applyRead(Kind kind, const QString &id, bool state, std::optional<qint64> count, quint64 startedAt);
    // Shows `state` (and `count`, for a follow) for `id`, signalling what changed.
    void show(Kind kind, const QString &id, bool state, std::optional<qint64> count = std::nullopt);
    bool canSend() const { return m_repository && !m_currentUser.isEmpty(); }
    void setUnknown(Kind kind, const QString &id, bool unknown);
    // A read of the id's state that failed: what is shown stays, unless nothing was ever known.
    void readFailed(Kind kind, const QString &id);
    // `clicked`: a click on an unknown id asked for the read; its failure is reported.
    void readState(Kind kind, const QString &id, bool clicked = false);
    static QStringView kindName(Kind kind);
    // Shows and signals a failure of `id`; `attempt` says what the click tried, in words.
    void reportFailure(const QString &id, const QString &attempt, std::exception_ptr failure);
    void loadSongState(const QString &songID, QObject *requester, std::optional<Kind> clicked);
    void loadFollowState(const QString &artistID, bool clicked);

    QStringList likedSongIDList() const { return m_likes.ids.values(); }
    QStringList savedSongIDList() const { return m_saves.ids.values(); }
    QStringList followedArtistIDList() const { return m_follows.ids.values(); }
    QStringList unknownLikeIDList() const { return m_likes.unknown.values(); }
    QStringList unknownSaveIDList() const { return m_saves.unknown.values(); }
    QStringList unknownFollowIDList() const { return m_follows.unknown.values(); }
    QVariantMap followersCountMap() const;

    std::shared_ptr<LibraryRepository> m_repository;
    QString m_currentUser;
    Collection m_likes;
    Collection m_saves;
    Collection m_follows;
    QHash<QString, qint64> m_followersCount;
    QHash<QString, qint64> m_confirmedFollowersCount;
    quint64 m_answers = 0;
    QString m_failureText;
    bool m_failureAsksSignIn = false;
    // Stops every request of the current user; answers of an earlier user carry an older generation.
    std::stop_source m_stop;
    quint64 m_generation = 0;
};

} // namespace tunora
