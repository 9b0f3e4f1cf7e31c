#pragma once

#include "BoundTask.h"
#include "NewsArticle.h"
#include "NewsCommentListModel.h"
#include "NewsRepository.h"
#include "PageLoad.h"
#include "SharedRenewal.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tunora {

class AuthClient;
class Clock;
class MusicLibrary;

// The state and rules of one article page: the article as handed in and then refreshed, its like
// state, its comments with their reactions, the share feedback and More Stories. Every server
// action runs on its own and holds the page weakly: a closed page lets its requests finish and
// takes no answer.
class NewsDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged)
    Q_PROPERTY(QObject *clerk READ clerkObject WRITE setClerkObject NOTIFY clerkChanged)
    // The session the sign-in sheet works on.
    Q_PROPERTY(QObject *authSession READ authSession CONSTANT)
    Q_PROPERTY(QString signInMessage READ signInMessageText CONSTANT)
    // Opens the page on the store's article with this id.
    Q_PROPERTY(QString articleId READ articleId WRITE setArticleId NOTIFY articleChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setOnScreen NOTIFY isOnScreenChanged)

    Q_PROPERTY(QString title READ title NOTIFY articleChanged)
    Q_PROPERTY(QString category READ category NOTIFY articleChanged)
    Q_PROPERTY(QColor categoryColor READ categoryColorValue NOTIFY articleChanged)
    Q_PROPERTY(QUrl imageUrl READ imageUrl NOTIFY articleChanged)
    Q_PROPERTY(bool hasHero READ hasHero NOTIFY articleChanged)
    Q_PROPERTY(QString excerpt READ excerpt NOTIFY articleChanged)
    Q_PROPERTY(bool hasLead READ hasLead NOTIFY articleChanged)
    Q_PROPERTY(bool hasMarkdownBody READ hasMarkdownBody NOTIFY articleChanged)
    Q_PROPERTY(QString bodyContent READ bodyContent NOTIFY articleChanged)
    Q_PROPERTY(bool hasPlainBody READ hasPlainBody NOTIFY articleChanged)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY articleChanged)
    Q_PROPERTY(bool hasBadge READ hasBadge NOTIFY articleChanged)
    Q_PROPERTY(QString authorName READ authorName NOTIFY articleChanged)
    Q_PROPERTY(QString publishedText READ publishedText NOTIFY articleChanged)

    Q_PROPERTY(bool isLiked READ isLiked NOTIFY likeChanged)
    Q_PROPERTY(qint64 likesCount READ likesCount NOTIFY likeChanged)
    Q_PROPERTY(bool isLikeInFlight READ isLikeInFlight NOTIFY likeChanged)
    // What the like button tells assistive tools besides its name: that a tap is being worked
    // on, or why the last one failed while the page still says so; empty otherwise.
    Q_PROPERTY(QString likeStatusText READ likeStatusText NOTIFY likeChanged)
    // The reader's like state could not be read: the heart shows neither side, and a tap reads
    // it again rather than toggling.
    Q_PROPERTY(bool isLikeUnknown READ isLikeUnknown NOTIFY likeChanged)
    // The like button's title, symbol and description while the state is unknown.
    Q_PROPERTY(QVariantMap uncheckedLike READ uncheckedLike CONSTANT)
    // The reader's like state has not been read yet: the heart is drawn empty, but the button
    // does not claim "not liked"; it says that the state is being checked.
    Q_PROPERTY(bool isLikeChecking READ isLikeChecking NOTIFY likeChanged)
    // The like button's title and description meanwhile.
    Q_PROPERTY(QVariantMap checkingLike READ checkingLike CONSTANT)

    // The comments, one row each (roles: commentId, authorName, avatarUrl, letter, isAdmin, time,
    // content, canDelete, reactions, pickerOpen, spokenText, spokenReference).
    Q_PROPERTY(QAbstractItemModel *comments READ commentModel CONSTANT)
    Q_PROPERTY(int commentCount READ commentCount NOTIFY commentsChanged)
    // Whether the comments were read (or there is no service to read): until then the count is
    // no count of the article's comments, and the page does not show it as one.
    Q_PROPERTY(bool commentCountKnown READ commentCountKnown NOTIFY commentsChanged)
    Q_PROPERTY(bool isLoadingComments READ isLoadingComments NOTIFY commentsStateChanged)
    Q_PROPERTY(bool commentsFailed READ commentsFailed NOTIFY commentsStateChanged)
    Q_PROPERTY(QString commentText READ commentText WRITE setCommentText NOTIFY composerChanged)
    Q_PROPERTY(bool canPost READ canPost NOTIFY composerChanged)
    // The typed comment is longer than a comment may be, and what the composer says of it.
    Q_PROPERTY(bool isCommentTooLong READ isCommentTooLong NOTIFY composerChanged)
    Q_PROPERTY(QString commentLimitMessage READ commentLimitMessage NOTIFY composerChanged)
    Q_PROPERTY(bool isSubmittingComment READ isSubmittingComment NOTIFY composerChanged)
    Q_PROPERTY(QString selectedReactionCommentID READ selectedReactionCommentID NOTIFY selectedReactionCommentIDChanged)
    Q_PROPERTY(QStringList availableEmojis READ availableEmojis CONSTANT)

    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY userChanged)
    Q_PROPERTY(QString composerLetter READ composerLetter NOTIFY userChanged)
    Q_PROPERTY(QUrl composerAvatarUrl READ composerAvatarUrl NOTIFY userChanged)

    Q_PROPERTY(bool showAuthSheet READ showAuthSheet WRITE setShowAuthSheet NOTIFY showAuthSheetChanged)
    Q_PROPERTY(bool showCopiedAlert READ showCopiedAlert NOTIFY showCopiedAlertChanged)
    Q_PROPERTY(QUrl selectedVideoURL READ selectedVideoURL WRITE setSelectedVideoURL NOTIFY selectedVideoURLChanged)
    Q_PROPERTY(QVariantList moreStories READ moreStoryValues NOTIFY moreStoriesChanged)
    // Why the reader's last tap sent nothing; empty when it went through.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)

public:
    static constexpr std::chrono::seconds copiedFeedback{2};
    // The most a comment may hold, counted as commentLength counts.
    static constexpr qsizetype maximumCommentLength = 2000;
    // The most code points a comment may hold: 2,000 characters of any text people write stay
    // far below it, while piles of combining marks on a few letters, slow to lay out, do not.
    static constexpr qsizetype maximumCommentCodePoints = 20000;
    // And no character of more code points than this: the longest emoji sequences have 10, while
    // one letter under thousands of marks takes a fifth of a second to lay out.
    static constexpr qsizetype maximumCharacterCodePoints = 32;
    static const QString signInMessage;
    static const QString likeWorkingText;
    // What a like tap that only reads the state again says while it runs.
    static const QString likeCheckingText;

    explicit NewsDetailViewModel(QObject *parent = nullptr);
    // What a page made in QML starts with: the app's store, and its session whose client tells
    // who is signed in.
    static void setDefaults(MusicLibrary *library, QObject *authSession);
    ~NewsDetailViewModel() override;

    // NewsDetailView.init(article:): every page state starts again from this record.
    void setArticle(const NewsArticle &article);
    void setLibrary(MusicLibrary *library);
    void setClerk(AuthClient *clerk);
    // The clock of the copied feedback; the process's steady clock unless a test sets one.
    void setClock(Clock *clock) { m_clock = clock; }

    const NewsArticle &article() const { return m_article; }
    const QList<NewsComment> &comments() const { return m_comments.comments(); }
    NewsCommentListModel *commentModel() { return &m_comments; }

    // The rules of the page, each a plain function.
    static QColor categoryColor(const QString &category);
    // The count shown at once when a like is tapped: one more, or one fewer but never below 0.
    static qint64 optimisticLikes(bool wasLiked, qint64 count);
    // A comment's reactions as they look right after the reader toggles `emoji`.
    static QList<CommentReactionSummary> toggledReactions(QList<CommentReactionSummary> reactions, const QString &emoji);
    static bool offersDelete(const NewsComment &comment, const QString &currentUserId);
    // The first character of `name`, "U" without one.
    static QString avatarLetter(const std::optional<QString> &name);
    static bool isAdmin(const std::optional<QString> &role);
    // What Post sends: white space and line breaks off both ends, inner line breaks kept.
    static QString postText(const QString &typed);
    // A comment's length as its reader sees it: one for each character on screen, however many
    // code points make it (an emoji with its variation selector, skin tone or joined family).
    static qsizetype commentLength(const QString &text);
    static qsizetype codePointCount(const QString &text);
    // Within both code point bounds above.
    static bool isWithinCodePointBounds(const QString &text);
    // What keeps `text` from being posted as a comment; empty when nothing does.
    static QString commentLimitMessage(const QString &text);
    // Up to four articles of `news` other than the one with `currentId`, in list order.
    static QList<NewsArticle> pickMoreStories(const QList<NewsArticle> &news, const QString &currentId);

    QObject *authSession() const { return m_authSession.data(); }
    QString signInMessageText() const { return signInMessage; }
    QObject *libraryObject() const;
    void setLibraryObject(QObject *library);
    QObject *clerkObject() const;
    void setClerkObject(QObject *clerk);
    QString articleId() const { return m_article.id; }
    void setArticleId(const QString &id);
    bool isOnScreen() const { return m_commentsLoad.isOnScreen(); }
    void setOnScreen(bool onScreen) { m_commentsLoad.setIsOnScreen(onScreen); }

    QString title() const { return m_article.title; }
    QString category() const { return m_article.category; }
    QColor categoryColorValue() const { return categoryColor(m_article.category); }
    QUrl imageUrl() const { return m_article.imageUrl.value_or(QUrl()); }
    bool hasHero() const { return m_article.imageUrl.has_value(); }
    QString excerpt() const { return m_article.excerpt.value_or(QString()); }
    bool hasLead() const;
    bool hasMarkdownBody() const;
    QString bodyContent() const;
    bool hasPlainBody() const;
    QString badgeLabel() const { return m_article.badgeLabel.value_or(QString()); }
    bool hasBadge() const { return !badgeLabel().isEmpty(); }
    QString authorName() const { return m_article.authorName; }
    QString publishedText() const { return m_article.relativePublishedText(); }

    bool isLiked() const { return m_isLiked; }
    qint64 likesCount() const { return m_likesCount; }
    bool isLikeInFlight() const { return m_isLikeInFlight; }
    QString likeStatusText() const;
    bool isLikeUnknown() const { return m_likeUnknown; }
    static QVariantMap uncheckedLike();
    bool isLikeChecking() const { return !m_likeStateKnown && !m_likeUnknown; }
    static QVariantMap checkingLike();

    int commentCount() const { return int(m_comments.comments().size()); }
    bool commentCountKnown() const { return m_commentCountKnown; }
    bool isLoadingComments() const { return m_commentsLoad.isLoading(); }
    bool commentsFailed() const { return m_commentsLoad.hasError(); }
    QString commentText() const { return m_commentText; }
    void setCommentText(const QString &text);
    bool canPost() const;
    bool isCommentTooLong() const { return !commentLimitMessage().isEmpty(); }
    QString commentLimitMessage() const { return commentLimitMessage(postText(m_commentText)); }
    bool isSubmittingComment() const { return m_isSubmittingComment; }
    QString selectedReactionCommentID() const { return m_selectedReactionCommentID.value_or(QString()); }
    QStringList availableEmojis() const;

    bool isSignedIn() const;
    QString currentUserId() const;
    QString composerLetter() const;
    QUrl composerAvatarUrl() const;

    bool showAuthSheet() const { return m_showAuthSheet; }
    void setShowAuthSheet(bool show);
    bool showCopiedAlert() const { return m_showCopiedAlert; }
    QUrl selectedVideoURL() const { return m_selectedVideoURL; }
    void setSelectedVideoURL(const QUrl &url);
    QVariantList moreStoryValues() const;
    QString failureText() const { return m_failureText; }

    // The page task's three steps, one after the other; each drops its own failure.
    QCoro::Task<> loadPage(std::stop_token stop = {});
    QCoro::Task<> refreshArticle(std::stop_token stop = {});
    QCoro::Task<> loadComments(std::stop_token stop = {});
    QCoro::Task<> loadLikeState(std::stop_token stop = {});

    // The actions; each runs on its own and finishes even when the page closes.
    Q_INVOKABLE void toggleLike();
    Q_INVOKABLE void submitComment();
    Q_INVOKABLE void deleteComment(const QString &commentId);
    Q_INVOKABLE void react(const QString &commentId, const QString &emoji);
    Q_INVOKABLE void toggleReactionPicker(const QString &commentId);
    Q_INVOKABLE void shareArticle();
    Q_INVOKABLE void openBadgeLink();
    Q_INVOKABLE void requestSignIn() { setShowAuthSheet(true); }
    Q_INVOKABLE void retryComments();

    // The same operations, awaited: what the buttons start, for tests to await.
    QCoro::Task<> toggleLikeNow();
    QCoro::Task<> submitCommentNow();
    QCoro::Task<> deleteCommentNow(QString commentId);
    QCoro::Task<> reactNow(QString commentId, QString emoji);

Q_SIGNALS:
    void libraryChanged();
    void clerkChanged();
    void articleChanged();
    void isOnScreenChanged();
    void likeChanged();
    // The number of comments changed.
    void commentsChanged();
    void commentsStateChanged();
    void selectedReactionCommentIDChanged();
    void composerChanged();
    void userChanged();
    void showAuthSheetChanged();
    void showCopiedAlertChanged();
    void selectedVideoURLChanged();
    void moreStoriesChanged();
    void failureTextChanged();

private:
    std::shared_ptr<NewsRepository> repository() const;
    void startPageTask();
    void setSelectedReactionCommentID(const std::optional<QString> &commentId);
    void setFailureText(const QString &text);
    void setCommentCountKnown(bool known);
    void readerChanged();
    // The like state as the server has it for the current reader; joins a read already running.
    QCoro::Task<NewsLikeStatus> readLikeStatus(std::shared_ptr<NewsRepository> repo, std::stop_token stop = {});
    void applyLikeStatus(const NewsLikeStatus &status);
    // Loads the comments; `forReader`: the read that tells the current reader's reactions, which
    // a tap joins while it runs instead of sending its own. False when it was stopped.
    QCoro::Task<bool> readComments(std::stop_token stop, bool forReader);
    // Whether the reader has reacted with `emoji` to the comment, as the page shows it.
    bool hasReacted(const QString &commentId, const QString &emoji) const;

    QPointer<MusicLibrary> m_library;
    QPointer<AuthClient> m_clerk;
    QPointer<QObject> m_authSession;
    Clock *m_clock;
    NewsArticle m_article;
    QString m_pendingArticleId;
    bool m_isLiked = false;
    // Whether the like state has been read for the current reader: until then a tap reads it
    // before it toggles.
    bool m_likeStateKnown = false;
    // The last read of it failed; cleared by a read that answers, a new reader or a new article.
    bool m_likeUnknown = false;
    // Taken by each like read and compared when it answers: a toggle, a new reader or a new
    // article since makes the answer stale.
    quint64 m_likeGeneration = 0;
    // Likewise for the comments' reactions and delete rights, which are the reader's own.
    quint64 m_readerGeneration = 0;
    bool m_reactionsKnown = false;
    // The signed-in user the page last saw ("" for a guest).
    QString m_readerId;
    SharedRenewal<NewsLikeStatus> m_likeRead;
    SharedRenewal<QList<NewsComment>> m_commentsRead;
    QString m_failureText;
    // The failure text is the like's own.
    bool m_likeFailed = false;
    bool m_commentCountKnown = false;
    qint64 m_likesCount = 0;
    bool m_isLikeInFlight = false;
    // The tap in flight reads the state again and sends nothing.
    bool m_likeTapChecks = false;
    NewsCommentListModel m_comments;
    PageLoad m_commentsLoad{true};
    QString m_commentText;
    bool m_isSubmittingComment = false;
    std::optional<QString> m_selectedReactionCommentID;
    bool m_showAuthSheet = false;
    bool m_showCopiedAlert = false;
    QUrl m_selectedVideoURL;
    BoundTask m_pageTask;
};

} // namespace tunora
