/*
 * Holds one song, an optional recommendation id and weak pointers to a player and a library, and
 * turns them into menu labels, links and actions. The like and save flags are a cached copy of the
 * library's state: refreshState() alone writes them, and it runs when the song or the library is
 * replaced and when the library signals a change. Actions do nothing while the song or the object
 * they need is absent, and a toggle reaches the labels through the library's signals.
 */
#include "SongActionItemsModel.h"

#include "LibraryController.h"
#include "PlaybackQueueEntry.h"
#include "PlayerController.h"
#include "PublicSite.h"
#include "UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUuid>

namespace tunora {

namespace {

// Shared by all models and not owned, so the object must outlive its use here or be replaced by
// null first.
UrlOpener *testBrowser = nullptr;

QVariantMap label(const QString &title, const QString &symbol)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("symbol"), symbol}};
}

} // namespace

SongActionItemsModel::SongActionItemsModel(QObject *parent) : QObject(parent) {}

SongActionItemsModel::~SongActionItemsModel() = default;

QVariantMap SongActionItemsModel::playNowLabel()
{
    return label(QStringLiteral("Play Now"), QStringLiteral("play.fill"));
}

QVariantMap SongActionItemsModel::playNextLabel()
{
    return label(QStringLiteral("Play Next"), QStringLiteral("text.line.first.and.arrowtriangle.forward"));
}

QVariantMap SongActionItemsModel::addToQueueLabel()
{
    return label(QStringLiteral("Add to Queue"), QStringLiteral("text.badge.plus"));
}

QString SongActionItemsModel::sourceTag(const std::optional<QString> &recommendationID)
{
    return recommendationID ? QStringLiteral("recommendation") : QStringLiteral("catalog");
}

void SongActionItemsModel::setBrowser(UrlOpener *browser)
{
    testBrowser = browser;
}

void SongActionItemsModel::setSong(std::optional<Song> song)
{
    if (song == m_song)
        return;
    m_song = std::move(song);
    // The song is announced before the flags are read again, so a songChanged handler still sees
    // the like and save state of the previous song.
    Q_EMIT songChanged();
    refreshState();
}

QVariant SongActionItemsModel::songValue() const
{
    return m_song ? QVariant::fromValue(*m_song) : QVariant();
}

void SongActionItemsModel::setSongValue(const QVariant &value)
{
    // The stored type must be exactly Song; no conversion is tried.
    setSong(value.metaType() == QMetaType::fromType<Song>() ? std::optional(value.value<Song>()) : std::nullopt);
}

QVariant SongActionItemsModel::recommendationIDValue() const
{
    return m_recommendationID ? QVariant(*m_recommendationID) : QVariant();
}

void SongActionItemsModel::setRecommendationIDValue(const QVariant &value)
{
    // QML's null and undefined both mean none; any text, the empty one too, is an id.
    std::optional<QString> id;
    if (value.isValid() && !value.isNull())
        id = value.toString();
    if (id == m_recommendationID)
        return;
    m_recommendationID = std::move(id);
    Q_EMIT recommendationIDChanged();
}

QObject *SongActionItemsModel::player() const
{
    return m_player;
}

void SongActionItemsModel::setPlayer(QObject *player)
{
    // An object of another class casts to null and so clears the player. The QPointer also turns
    // null by itself, without playerChanged, when the player is destroyed.
    auto *controller = qobject_cast<PlayerController *>(player);
    if (controller == m_player)
        return;
    m_player = controller;
    Q_EMIT playerChanged();
}

QObject *SongActionItemsModel::library() const
{
    return m_library;
}

void SongActionItemsModel::setLibrary(QObject *library)
{
    auto *controller = qobject_cast<LibraryController *>(library);
    if (controller == m_library)
        return;
    // Without this the former library would go on triggering refreshState(). On the first call the
    // handles are empty, and disconnecting an empty handle does nothing.
    disconnect(m_likesConnection);
    disconnect(m_savesConnection);
    disconnect(m_unknownConnection);
    m_library = controller;
    if (controller) {
        m_likesConnection = connect(controller, &LibraryController::likedSongIDsChanged, this,
                                    &SongActionItemsModel::refreshState);
        m_savesConnection = connect(controller, &LibraryController::savedSongIDsChanged, this,
                                    &SongActionItemsModel::refreshState);
        m_unknownConnection = connect(controller, &LibraryController::unknownChanged, this,
                                      &SongActionItemsModel::refreshState);
    }
    Q_EMIT libraryChanged();
    refreshState();
}

QString SongActionItemsModel::artistSlug() const
{
    // A song without an artist and an artist without a slug both give an empty text, which makes
    // hasArtistRow() false.
    if (!m_song || !m_song->artist)
        return {};
    return m_song->artist->slug.value_or(QString());
}

QUrl SongActionItemsModel::shareLink() const
{
    return m_song ? PublicSite::songPage(m_song->slug) : QUrl();
}

QVariantMap SongActionItemsModel::likeLabel() const
{
    // The unknown flag goes first, so a state that could not be read is not shown as Like or
    // Unlike, whatever m_liked holds.
    if (m_likeUnknown)
        return LibraryController::uncheckedLabel(QStringLiteral("like"));
    return m_liked ? label(QStringLiteral("Unlike"), QStringLiteral("heart.slash"))
                   : label(QStringLiteral("Like"), QStringLiteral("heart"));
}

QVariantMap SongActionItemsModel::saveLabel() const
{
    if (m_saveUnknown)
        return LibraryController::uncheckedLabel(QStringLiteral("save"));
    return m_saved ? label(QStringLiteral("Unsave"), QStringLiteral("star.slash"))
                   : label(QStringLiteral("Save"), QStringLiteral("star"));
}

void SongActionItemsModel::refreshState()
{
    // Without a song or a library all four values are false, so the labels fall back to Like and
    // Save.
    const bool liked = m_song && m_library && m_library->isLiked(m_song->id);
    const bool saved = m_song && m_library && m_library->isSaved(m_song->id);
    const bool likeUnknown = m_song && m_library && m_library->isLikeUnknown(m_song->id);
    const bool saveUnknown = m_song && m_library && m_library->isSaveUnknown(m_song->id);
    // The label depends on both flags, so a change in either one signals: if liked stays false
    // while unknown goes from true to false, likedChanged still fires and the label turns into
    // Like.
    if (liked != m_liked || likeUnknown != m_likeUnknown) {
        m_liked = liked;
        m_likeUnknown = likeUnknown;
        Q_EMIT likedChanged();
    }
    if (saved != m_saved || saveUnknown != m_saveUnknown) {
        m_saved = saved;
        m_saveUnknown = saveUnknown;
        Q_EMIT savedChanged();
    }
}

void SongActionItemsModel::playNow()
{
    if (!m_song || !m_player)
        return;
    // The new id for each call keeps two plays of the same song apart.
    m_player->play(PlaybackQueueEntry{QUuid::createUuid(), *m_song, m_recommendationID, source()});
}

void SongActionItemsModel::playNext()
{
    if (m_song && m_player)
        m_player->playNext(*m_song, m_recommendationID, source());
}

void SongActionItemsModel::addToQueue()
{
    if (m_song && m_player)
        m_player->addToQueue(*m_song, m_recommendationID, source());
}

void SongActionItemsModel::toggleLike()
{
    if (m_song && m_library)
        m_library->toggleLike(m_song->id);
}

void SongActionItemsModel::toggleSave()
{
    if (m_song && m_library)
        m_library->toggleSave(m_song->id);
}

void SongActionItemsModel::copyLink()
{
    const QUrl link = shareLink();
    // An empty link leaves the clipboard as it was. The full encoding gives plain ASCII text, for
    // example %20 for a space.
    if (!link.isEmpty())
        QGuiApplication::clipboard()->setText(link.toString(QUrl::FullyEncoded));
}

void SongActionItemsModel::openInBrowser()
{
    const QUrl link = shareLink();
    if (link.isEmpty())
        return;
    if (testBrowser) {
        testBrowser->open(link);
        return;
    }
    DesktopUrlOpener().open(link);
}

} // namespace tunora
