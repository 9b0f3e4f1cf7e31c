#include "NewsDetailViewModel.h"

#include "AuthClient.h"
#include "Clock.h"
#include "MusicLibrary.h"
#include "PublicSite.h"
#include "UncheckedState.h"
#include "UserFacingError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

namespace tunora {

using namespace Qt::StringLiterals;

const QString NewsDetailViewModel::signInMessage = u"Sign in to like articles and join the conversation."_s;
const QString NewsDetailViewModel::likeWorkingText = u"Sending…"_s;
const QString NewsDetailViewModel::likeCheckingText = u"Checking…"_s;

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

QPointer<MusicLibrary> defaultLibrary;
QPointer<QObject> defaultAuthSession;

} // namespace

void NewsDetailViewModel::setDefaults(MusicLibrary *library, QObject *authSession)
{
    defaultLibrary = library;
    defaultAuthSession = authSession;
}

NewsDetailViewModel::NewsDetailViewModel(QObject *parent)
    : QObject(parent), m_authSession(defaultAuthSession), m_clock(&SteadyClock::instance())
{
    connect(&m_commentsLoad, &PageLoad::isOnScreenChanged, this, &NewsDetailViewModel::isOnScreenChanged);
    // Leaving stops the reads the page shares with its taps too: nobody waits for them any more.
    m_commentsLoad.setWork([this] { startPageTask(); },
                           [this] {
                               m_pageTask.cancel();
                               m_likeRead.cancel();
                               m_commentsRead.cancel();
                           });
    connect(&m_commentsLoad, &PageLoad::isLoadingChanged, this, &NewsDetailViewModel::commentsStateChanged);
    connect(&m_commentsLoad, &PageLoad::errorMessageChanged, this, &NewsDetailViewModel::commentsStateChanged);
    for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_comments, rowsChanged, this, &NewsDetailViewModel::commentsChanged);
    connect(&m_comments, &QAbstractItemModel::modelReset, this, &NewsDetailViewModel::commentsChanged);
    setLibrary(defaultLibrary);
    if (m_authSession)
        setClerkObject(m_authSession->property("clerk").value<QObject *>());
}

NewsDetailViewModel::~NewsDetailViewModel() = default;

QColor NewsDetailViewModel::categoryColor(const QString &category)
{
    const QString key = category.toLower();
    if (key == u"interviews")
        return QColor(124, 58, 237);
    if (key == u"culture")
        return QColor(5, 150, 105);
    if (key == u"releases")
        return QColor(217, 119, 6);
    // "features" and everything else.
    return QColor(37, 99, 235);
}

qint64 NewsDetailViewModel::optimisticLikes(bool wasLiked, qint64 count)
{
    return wasLiked ? std::max<qint64>(count - 1, 0) : count + 1;
}

QList<CommentReactionSummary> NewsDetailViewModel::toggledReactions(QList<CommentReactionSummary> reactions,
                                                                    const QString &emoji)
{
    for (qsizetype i = 0; i < reactions.size(); ++i) {
        CommentReactionSummary &reaction = reactions[i];
        if (reaction.emoji != emoji)
            continue;
        if (reaction.userReacted) {
            reaction.count = std::max<qint64>(reaction.count - 1, 0);
            reaction.userReacted = false;
            if (reaction.count == 0)
                reactions.removeAt(i);
        } else {
            reaction.count += 1;
            reaction.userReacted = true;
        }
        return reactions;
    }
    reactions.append(CommentReactionSummary{emoji, 1, true});
    return reactions;
}

bool NewsDetailViewModel::offersDelete(const NewsComment &comment, const QString &currentUserId)
{
    return comment.canDelete || (!currentUserId.isEmpty() && currentUserId == comment.userId);
}

QString NewsDetailViewModel::avatarLetter(const std::optional<QString> &name)
{
    if (!name)
        return u"U"_s;
    if (name->isEmpty())
        return QString();
    // One character as the reader sees it: a flag, an emoji with its selector or a letter with
    // its accent stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *name);
    const qsizetype end = graphemes.toNextBoundary();
    return name->left(end > 0 ? end : name->size());
}

bool NewsDetailViewModel::isAdmin(const std::optional<QString> &role)
{
    return role && role->toLower() == u"admin";
}

QString NewsDetailViewModel::postText(const QString &typed)
{
    return typed.trimmed();
}

qsizetype NewsDetailViewModel::commentLength(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype length = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++length;
    return length;
}

qsizetype NewsDetailViewModel::codePointCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

bool NewsDetailViewModel::isWithinCodePointBounds(const QString &text)
{
    if (codePointCount(text) > maximumCommentCodePoints)
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end >= 0; end = graphemes.toNextBoundary()) {
        if (end - start > maximumCharacterCodePoints
            && codePointCount(text.mid(start, end - start)) > maximumCharacterCodePoints)
            return false;
        start = end;
    }
    return true;
}

QString NewsDetailViewModel::commentLimitMessage(const QString &text)
{
    if (commentLength(text) > maximumCommentLength)
        return u"Comments can be up to 2,000 characters."_s;
    if (!isWithinCodePointBounds(text))
        return u"This comment holds too many accents and symbols to post."_s;
    return {};
}

bool NewsDetailViewModel::canPost() const
{
    const QString text = postText(m_commentText);
    return !text.isEmpty() && commentLimitMessage(text).isEmpty() && !m_isSubmittingComment;
}

QList<NewsArticle> NewsDetailViewModel::pickMoreStories(const QList<NewsArticle> &news, const QString &currentId)
{
    QList<NewsArticle> picked;
    for (const NewsArticle &article : news) {
        if (article.id == currentId)
            continue;
        picked.append(article);
        if (picked.size() == 4)
            break;
    }
    return picked;
}

QObject *NewsDetailViewModel::libraryObject() const
{
    return m_library.data();
}

void NewsDetailViewModel::setLibraryObject(QObject *library)
{
    setLibrary(qobject_cast<MusicLibrary *>(library));
}

void NewsDetailViewModel::setLibrary(MusicLibrary *library)
{
    if (m_library == library)
        return;
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (m_library)
        connect(m_library, &MusicLibrary::newsChanged, this, &NewsDetailViewModel::moreStoriesChanged);
    Q_EMIT libraryChanged();
    Q_EMIT moreStoriesChanged();
    if (!m_pendingArticleId.isEmpty())
        setArticleId(m_pendingArticleId);
}

QObject *NewsDetailViewModel::clerkObject() const
{
    return m_clerk.data();
}

void NewsDetailViewModel::setClerkObject(QObject *clerk)
{
    setClerk(qobject_cast<AuthClient *>(clerk));
}

void NewsDetailViewModel::setClerk(AuthClient *clerk)
{
    if (m_clerk == clerk)
        return;
    if (m_clerk)
        disconnect(m_clerk, nullptr, this, nullptr);
    m_clerk = clerk;
    if (m_clerk)
        connect(m_clerk, &AuthClient::userChanged, this, &NewsDetailViewModel::readerChanged);
    Q_EMIT clerkChanged();
    readerChanged();
}

void NewsDetailViewModel::readerChanged()
{
    m_comments.setCurrentUserId(currentUserId());
    Q_EMIT userChanged();
    if (currentUserId() == m_readerId)
        return;
    m_readerId = currentUserId();
    // The like state and the reactions read so far are another reader's: a tap on them could
    // undo what this reader did. They are read again, and a tap waits for that read.
    ++m_likeGeneration;
    ++m_readerGeneration;
    m_likeStateKnown = false;
    m_likeUnknown = false;
    m_reactionsKnown = false;
    m_likeRead.cancel();
    m_commentsRead.cancel();
    if (!m_commentsLoad.isOnScreen() || m_article.id.isEmpty() || !repository())
        return;
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->loadLikeState();
        if (self)
            co_await self->readComments({}, true);
    });
}

void NewsDetailViewModel::setArticle(const NewsArticle &article)
{
    m_pageTask.cancel();
    m_article = article;
    m_isLiked = false;
    m_likeStateKnown = false;
    m_likeUnknown = false;
    m_reactionsKnown = false;
    ++m_likeGeneration;
    ++m_readerGeneration;
    m_likeRead.cancel();
    m_commentsRead.cancel();
    m_likesCount = article.likesCount;
    m_isLikeInFlight = false;
    m_commentsLoad.supersede();
    m_comments.clear();
    m_commentsLoad.setIsLoading(true);
    m_commentsLoad.setErrorMessage(std::nullopt);
    setCommentCountKnown(false);
    m_commentText.clear();
    m_isSubmittingComment = false;
    setSelectedReactionCommentID(std::nullopt);
    m_showAuthSheet = false;
    m_showCopiedAlert = false;
    m_selectedVideoURL = QUrl();
    setFailureText({});
    Q_EMIT articleChanged();
    Q_EMIT likeChanged();
    Q_EMIT composerChanged();
    Q_EMIT showAuthSheetChanged();
    Q_EMIT showCopiedAlertChanged();
    Q_EMIT selectedVideoURLChanged();
    Q_EMIT moreStoriesChanged();
    if (m_commentsLoad.isOnScreen())
        startPageTask();
}

void NewsDetailViewModel::setArticleId(const QString &id)
{
    if (id == m_article.id)
        return;
    // Kept until the store is there: QML may set the id before the store.
    m_pendingArticleId = id;
    if (!m_library)
        return;
    for (const NewsArticle &article : m_library->news()) {
        if (article.id == id) {
            m_pendingArticleId.clear();
            setArticle(article);
            return;
        }
    }
}

void NewsDetailViewModel::startPageTask()
{
    if (m_article.id.isEmpty())
        return;
    m_pageTask.start([self = QPointer(this)](std::stop_token stop) -> QCoro::Task<> {
        if (self)
            co_await self->loadPage(stop);
    });
}

bool NewsDetailViewModel::hasLead() const
{
    return !isBlank(m_article.excerpt);
}

bool NewsDetailViewModel::hasMarkdownBody() const
{
    return !isBlank(m_article.content);
}

QString NewsDetailViewModel::bodyContent() const
{
    if (hasMarkdownBody())
        return *m_article.content;
    return m_article.excerpt.value_or(QString());
}

bool NewsDetailViewModel::hasPlainBody() const
{
    return !hasMarkdownBody() && m_article.excerpt.has_value();
}

void NewsDetailViewModel::setCommentText(const QString &text)
{
    if (m_commentText == text)
        return;
    m_commentText = text;
    Q_EMIT composerChanged();
}

QStringList NewsDetailViewModel::availableEmojis() const
{
    return {u"👍"_s, u"❤️"_s, u"🔥"_s, u"😂"_s, u"👏"_s, u"😮"_s};
}

bool NewsDetailViewModel::isSignedIn() const
{
    return m_clerk && m_clerk->isSignedIn();
}

QString NewsDetailViewModel::currentUserId() const
{
    return m_clerk ? m_clerk->userId() : QString();
}

QString NewsDetailViewModel::composerLetter() const
{
    if (!m_clerk || !m_clerk->user())
        return u"U"_s;
    return avatarLetter(m_clerk->user()->firstName);
}

QUrl NewsDetailViewModel::composerAvatarUrl() const
{
    if (!m_clerk)
        return QUrl();
    return webLink(m_clerk->imageUrl());
}

void NewsDetailViewModel::setShowAuthSheet(bool show)
{
    if (m_showAuthSheet == show)
        return;
    m_showAuthSheet = show;
    Q_EMIT showAuthSheetChanged();
}

void NewsDetailViewModel::setSelectedVideoURL(const QUrl &url)
{
    if (m_selectedVideoURL == url)
        return;
    m_selectedVideoURL = url;
    Q_EMIT selectedVideoURLChanged();
}

QVariantList NewsDetailViewModel::moreStoryValues() const
{
    QVariantList values;
    if (!m_library)
        return values;
    for (const NewsArticle &article : pickMoreStories(m_library->news(), m_article.id))
        values.append(QVariantMap{{u"id"_s, article.id},
                                  {u"title"_s, article.title},
                                  {u"imageUrl"_s, article.imageUrl.value_or(QUrl())},
                                  {u"time"_s, article.relativePublishedText()}});
    return values;
}

std::shared_ptr<NewsRepository> NewsDetailViewModel::repository() const
{
    return m_library ? m_library->newsRepository() : nullptr;
}

QVariantMap NewsDetailViewModel::uncheckedLike()
{
    return uncheckedLabel(u"article-like");
}

QVariantMap NewsDetailViewModel::checkingLike()
{
    return {{u"title"_s, u"Like, checking"_s}, {u"description"_s, u"Checking whether you like this article."_s}};
}

QString NewsDetailViewModel::likeStatusText() const
{
    if (m_isLikeInFlight)
        return m_likeTapChecks ? likeCheckingText : likeWorkingText;
    return m_likeFailed ? m_failureText : QString();
}

void NewsDetailViewModel::setFailureText(const QString &text)
{
    // Whatever the page says next is no longer the like's failure.
    if (m_likeFailed) {
        m_likeFailed = false;
        Q_EMIT likeChanged();
    }
    if (m_failureText == text)
        return;
    m_failureText = text;
    Q_EMIT failureTextChanged();
}

void NewsDetailViewModel::setCommentCountKnown(bool known)
{
    if (m_commentCountKnown == known)
        return;
    m_commentCountKnown = known;
    Q_EMIT commentsChanged();
}

void NewsDetailViewModel::setSelectedReactionCommentID(const std::optional<QString> &commentId)
{
    if (m_selectedReactionCommentID == commentId)
        return;
    m_selectedReactionCommentID = commentId;
    m_comments.setPickerCommentId(commentId);
    Q_EMIT selectedReactionCommentIDChanged();
}

QCoro::Task<> NewsDetailViewModel::loadPage(std::stop_token stop)
{
    QPointer self(this);
    const QString openedId = m_article.id;
    // The comments are read for the article as opened while it is refreshed, not after it: their
    // load ends within its own request's time, as a silent server would otherwise make it wait
    // for the refresh's time as well.
    QCoro::Task<> refreshing = refreshArticle(stop);
    QCoro::Task<bool> reading = readComments(stop, false);
    co_await std::move(refreshing);
    co_await std::move(reading);
    // A page that left the screen ends its task here, quietly: a stopped step is no failure.
    if (!self || stop.stop_requested())
        co_return;
    // The refresh found another record under the slug: its comments are the ones to show.
    if (m_article.id != openedId) {
        co_await loadComments(stop);
        if (!self || stop.stop_requested())
            co_return;
    }
    co_await loadLikeState(stop);
}

QCoro::Task<> NewsDetailViewModel::refreshArticle(std::stop_token stop)
{
    const std::shared_ptr<NewsRepository> repo = repository();
    if (!repo)
        co_return;
    QPointer self(this);
    try {
        NewsArticle fresh = co_await repo->fetchArticle(m_article.slug, stop);
        if (!self)
            co_return;
        const bool changed = !(fresh == m_article);
        m_article = std::move(fresh);
        m_likesCount = m_article.likesCount;
        if (changed) {
            Q_EMIT articleChanged();
            Q_EMIT moreStoriesChanged();
        }
        Q_EMIT likeChanged();
    } catch (...) {
        // The page keeps the article it was opened with.
    }
}

QCoro::Task<> NewsDetailViewModel::loadComments(std::stop_token stop)
{
    co_await readComments(std::move(stop), false);
}

QCoro::Task<bool> NewsDetailViewModel::readComments(std::stop_token stop, bool forReader)
{
    if (stop.stop_requested())
        co_return false;
    const PageLoad::Stamp stamp = m_commentsLoad.begin();
    const std::shared_ptr<NewsRepository> repo = repository();
    if (!repo) {
        if (m_commentsLoad.succeed(stamp))
            setCommentCountKnown(true);
        co_return true;
    }
    QPointer self(this);
    const quint64 reader = m_readerGeneration;
    // Named before the co_await: g++ 12 destroys a temporary of a co_await's operands twice.
    SharedRenewal<QList<NewsComment>>::Work fetch = [repo, articleId = m_article.id](std::stop_token s) {
        return repo->fetchComments(articleId, std::move(s));
    };
    try {
        QList<NewsComment> comments;
        if (forReader)
            comments = co_await m_commentsRead.join(std::move(fetch), stop);
        else
            comments = co_await fetch(stop);
        if (!self)
            co_return false;
        const bool sameReader = reader == m_readerGeneration;
        // The reader's own read is written by every caller that waited for it, whichever began
        // last: each needs the reader's reactions on the page when it goes on.
        if (m_commentsLoad.isCurrent(stamp) || (forReader && sameReader)) {
            m_comments.setComments(comments);
            m_reactionsKnown = m_reactionsKnown || sameReader;
            setCommentCountKnown(true);
        }
        m_commentsLoad.succeed(stamp);
    } catch (const Cancelled &) {
        // The page left, or the read belonged to a reader gone: nothing failed.
        co_return false;
    } catch (...) {
        if (!self || stop.stop_requested())
            co_return false;
        // The list stays as it was; only an empty one says so, with a retry.
        m_commentsLoad.fail(stamp, u"Comments could not be loaded."_s);
    }
    co_return true;
}

QCoro::Task<NewsLikeStatus> NewsDetailViewModel::readLikeStatus(std::shared_ptr<NewsRepository> repo,
                                                                std::stop_token stop)
{
    SharedRenewal<NewsLikeStatus>::Work fetch = [repo, articleId = m_article.id](std::stop_token s) {
        return repo->fetchLikeStatus(articleId, std::move(s));
    };
    return m_likeRead.join(std::move(fetch), std::move(stop));
}

void NewsDetailViewModel::applyLikeStatus(const NewsLikeStatus &status)
{
    m_isLiked = status.liked;
    m_likeStateKnown = true;
    m_likeUnknown = false;
    if (status.likesCount >= 1)
        m_likesCount = status.likesCount;
    Q_EMIT likeChanged();
}

QCoro::Task<> NewsDetailViewModel::loadLikeState(std::stop_token stop)
{
    const std::shared_ptr<NewsRepository> repo = repository();
    if (!repo || stop.stop_requested())
        co_return;
    QPointer self(this);
    const quint64 generation = m_likeGeneration;
    try {
        const NewsLikeStatus status = co_await readLikeStatus(repo, stop);
        if (self && generation == m_likeGeneration)
            applyLikeStatus(status);
    } catch (const Cancelled &) {
        // The page left, or another reader came: their state is read anew.
    } catch (...) {
        // Not drawn as "not liked": the state stays unread, and the next tap reads it again.
        if (self && generation == m_likeGeneration && !stop.stop_requested() && !m_likeUnknown) {
            m_likeUnknown = true;
            Q_EMIT likeChanged();
        }
    }
}

void NewsDetailViewModel::retryComments()
{
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->loadComments();
    });
}

void NewsDetailViewModel::toggleLike()
{
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->toggleLikeNow();
    });
}

QCoro::Task<> NewsDetailViewModel::toggleLikeNow()
{
    if (!isSignedIn()) {
        setShowAuthSheet(true);
        co_return;
    }
    if (m_isLikeInFlight)
        co_return;
    const std::shared_ptr<NewsRepository> repo = repository();
    if (!repo)
        co_return;
    QPointer self(this);
    const QString articleId = m_article.id;
    // What the reader asks for is the other side of the heart they saw.
    const bool wanted = !m_isLiked;
    m_isLikeInFlight = true;
    m_likeTapChecks = m_likeUnknown;
    Q_EMIT likeChanged();
    const auto endTap = [this](const QString &failure) {
        m_isLikeInFlight = false;
        setFailureText(failure);
        m_likeFailed = !failure.isEmpty();
        Q_EMIT likeChanged();
    };
    // A state that could not be read was shown as neither side: the tap reads it again and
    // shows it, and sends nothing, as a song's does.
    if (m_likeUnknown) {
        const quint64 generation = m_likeGeneration;
        try {
            const NewsLikeStatus status = co_await readLikeStatus(repo);
            if (!self)
                co_return;
            if (generation == m_likeGeneration)
                applyLikeStatus(status);
            endTap({});
        } catch (const Cancelled &) {
            if (self)
                endTap({});
        } catch (...) {
            if (!self)
                co_return;
            endTap(generation == m_likeGeneration
                       ? failedCheck(u"article-like") + u' ' + MusicLibrary::userFacingMessage(std::current_exception())
                       : QString());
        }
        co_return;
    }
    // A state not read for this reader may be another's: a toggle on it could undo their own
    // like. Read it first; when it already is what the reader asks for, nothing is sent.
    if (!m_likeStateKnown) {
        const quint64 generation = m_likeGeneration;
        try {
            const NewsLikeStatus status = co_await readLikeStatus(repo);
            if (!self)
                co_return;
            if (generation != m_likeGeneration) {
                endTap({});
                co_return;
            }
            applyLikeStatus(status);
        } catch (const Cancelled &) {
            // The page left the screen, or another reader signed in: the tap ends with it.
            if (self)
                endTap({});
            co_return;
        } catch (...) {
            if (!self)
                co_return;
            endTap(generation == m_likeGeneration
                       ? u"Your like was not sent. "_s + MusicLibrary::userFacingMessage(std::current_exception())
                       : QString());
            co_return;
        }
        if (m_isLiked == wanted) {
            endTap({});
            co_return;
        }
    }
    setFailureText({});
    const bool wasLiked = m_isLiked;
    const qint64 wasCount = m_likesCount;
    m_isLiked = !wasLiked;
    m_likesCount = optimisticLikes(wasLiked, wasCount);
    // Reads still out began before this toggle: their answers are stale.
    const quint64 generation = ++m_likeGeneration;
    Q_EMIT likeChanged();
    QString failure;
    try {
        const NewsLikeStatus status = co_await repo->toggleLike(articleId);
        if (!self)
            co_return;
        // Another reader signed in meanwhile: their state is being read, this answer is not theirs.
        if (generation == m_likeGeneration) {
            m_isLiked = status.liked;
            m_likesCount = status.likesCount;
            m_likeStateKnown = true;
        }
    } catch (...) {
        if (!self)
            co_return;
        if (generation == m_likeGeneration) {
            m_isLiked = wasLiked;
            m_likesCount = wasCount;
            // The heart going back is no word: a reader who cannot see it hears why.
            failure = (wasLiked ? u"Couldn't remove the like. "_s : u"Couldn't like the article. "_s)
                + MusicLibrary::userFacingMessage(std::current_exception());
        }
    }
    endTap(failure);
}

void NewsDetailViewModel::submitComment()
{
    startDetached([self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->submitCommentNow();
    });
}

QCoro::Task<> NewsDetailViewModel::submitCommentNow()
{
    if (!isSignedIn()) {
        setShowAuthSheet(true);
        co_return;
    }
    const QString text = postText(m_commentText);
    // The button is off for these; a call that comes anyway sends nothing either.
    if (text.isEmpty() || !commentLimitMessage(text).isEmpty() || m_isSubmittingComment)
        co_return;
    const std::shared_ptr<NewsRepository> repo = repository();
    if (!repo)
        co_return;
    QPointer self(this);
    m_isSubmittingComment = true;
    Q_EMIT composerChanged();
    try {
        NewsComment posted = co_await repo->postComment(m_article.id, text);
        if (!self)
            co_return;
        m_comments.append(posted);
        if (!m_commentsLoad.isLoading())
            m_commentsLoad.setErrorMessage(std::nullopt);
        m_commentText.clear();
    } catch (...) {
        if (!self)
            co_return;
        // The typed text stays for another try.
    }
    m_isSubmittingComment = false;
    Q_EMIT composerChanged();
}

void NewsDetailViewModel::deleteComment(const QString &commentId)
{
    startDetached([self = QPointer(this), commentId](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->deleteCommentNow(commentId);
    });
}

QCoro::Task<> NewsDetailViewModel::deleteCommentNow(QString commentId)
{
    const std::shared_ptr<NewsRepository> repo = repository();
    if (!repo)
        co_return;
    QPointer self(this);
    try {
        co_await repo->deleteComment(m_article.id, commentId);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    m_comments.removeAll(commentId);
}

void NewsDetailViewModel::react(const QString &commentId, const QString &emoji)
{
    startDetached([self = QPointer(this), commentId, emoji](std::stop_token) -> QCoro::Task<> {
        if (self)
            co_await self->reactNow(commentId, emoji);
    });
}

QCoro::Task<> NewsDetailViewModel::reactNow(QString commentId, QString emoji)
{
    if (!isSignedIn()) {
        setShowAuthSheet(true);
        co_return;
    }
    const std::shared_ptr<NewsRepository> repo = repository();
    if (!repo)
        co_return;
    QPointer self(this);
    // As with the like: reactions read for another reader are read again first, and a tap
    // whose wish the server already holds sends nothing.
    if (!m_reactionsKnown) {
        const bool shown = hasReacted(commentId, emoji);
        const bool answered = co_await readComments({}, true);
        if (!self)
            co_return;
        if (!m_reactionsKnown) {
            // A read stopped as the page left or another reader signed in ends the tap quietly.
            if (answered)
                setFailureText(u"Your reaction was not sent. Comments could not be loaded."_s);
            co_return;
        }
        if (hasReacted(commentId, emoji) != shown) {
            setFailureText({});
            co_return;
        }
    }
    setFailureText({});
    if (const auto reactions = m_comments.reactions(commentId))
        m_comments.setReactions(commentId, toggledReactions(*reactions, emoji));
    bool refused = false;
    try {
        QList<CommentReactionSummary> reactions = co_await repo->toggleReaction(m_article.id, commentId, emoji);
        if (!self)
            co_return;
        // The list as it is now: a reload meanwhile is changed, not overwritten.
        m_comments.setReactions(commentId, reactions);
    } catch (...) {
        refused = true;
    }
    // The server's own counts replace the guess.
    if (refused && self)
        co_await loadComments();
}

bool NewsDetailViewModel::hasReacted(const QString &commentId, const QString &emoji) const
{
    const auto reactions = m_comments.reactions(commentId);
    if (!reactions)
        return false;
    return std::any_of(reactions->begin(), reactions->end(), [&](const CommentReactionSummary &reaction) {
        return reaction.emoji == emoji && reaction.userReacted;
    });
}

void NewsDetailViewModel::toggleReactionPicker(const QString &commentId)
{
    if (m_selectedReactionCommentID == commentId)
        setSelectedReactionCommentID(std::nullopt);
    else
        setSelectedReactionCommentID(commentId);
}

void NewsDetailViewModel::shareArticle()
{
    const QUrl link = PublicSite::newsPage(m_article.slug);
    if (link.isEmpty()) {
        // Nothing to copy: the clipboard keeps what it held, and the page says why.
        setFailureText(u"This article has no link to share."_s);
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        // Encoded whole, so that a slug's spaces or accents cannot cut the link where it is pasted.
        clipboard->setText(link.toString(QUrl::FullyEncoded));
    }
    setFailureText({});
    m_showCopiedAlert = true;
    Q_EMIT showCopiedAlertChanged();
    // Each share ends its own feedback, so the first of several ends it for all.
    startDetached([self = QPointer(this), clock = m_clock](std::stop_token) -> QCoro::Task<> {
        try {
            co_await clock->sleep(copiedFeedback);
        } catch (...) {
        }
        if (self && self->m_showCopiedAlert) {
            self->m_showCopiedAlert = false;
            Q_EMIT self->showCopiedAlertChanged();
        }
    });
}

void NewsDetailViewModel::openBadgeLink()
{
    if (!m_article.badgeUrl)
        return;
    const QUrl url(*m_article.badgeUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return;
    setSelectedVideoURL(url);
}

} // namespace tunora
