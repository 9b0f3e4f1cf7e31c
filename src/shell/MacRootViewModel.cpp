/*
 * Holds the selected sidebar section and a list of pages per section, and tells the view's stacks
 * what to add or drop. Page requests reach push(), either straight from the view or from the
 * player by way of the shown section; a section or route that fails its check there leaves the
 * paths as they were. The view, the library and the player may arrive in any order: flags and null
 * checks hold work back until what it needs is present. Catalogue loads then run once, while the
 * player's refresh runs again when the player or user changes.
 */
#include "MacRootViewModel.h"

#include "ImageCache.h"

#include "MacSidebarItem.h"
#include "MusicLibrary.h"
#include "PlayerController.h"

#include <QQmlEngine>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tunora {

namespace {

const QString kindKey = QStringLiteral("kind");
const QString valueKey = QStringLiteral("value");

// A free function taking its arguments by value, so the coroutine's frame owns the pointer and the
// stop token; captures of a coroutine lambda would go away with the lambda. The library may be
// destroyed before the body runs, hence the check.
QCoro::Task<> launchLoads(QPointer<MusicLibrary> library, std::stop_token stop)
{
    if (library)
        co_await library->loadLaunchSections(std::move(stop));
}

} // namespace

// One empty path is made per sidebar item up front, so a section number that passes
// isValidSection() is also an index into m_paths.
MacRootViewModel::MacRootViewModel(QObject *parent)
    : QObject(parent), m_selectedSidebar(int(MacSidebarItem::Home)), m_paths(allMacSidebarItems().size())
{
    connect(this, &MacRootViewModel::movedToBackground, this, [this] {
        if (m_player)
            m_player->handleDidEnterBackground();
    });
}

QObject *MacRootViewModel::player() const
{
    return m_player;
}

void MacRootViewModel::setPlayer(QObject *player)
{
    // An object of another type casts to null and so counts as taking the player away.
    auto *controller = qobject_cast<PlayerController *>(player);
    if (controller == m_player)
        return;
    // The old player may live on; without this its requests would still call routePlayerRequest(),
    // which reads from the new one.
    disconnect(m_playerRequests);
    m_player = controller;
    if (m_player) {
        m_playerRequests = connect(m_player, &PlayerController::pendingNavigationChanged, this,
                                   &MacRootViewModel::routePlayerRequest);
    }
    Q_EMIT playerChanged();
    refreshForUser();
}

void MacRootViewModel::routePlayerRequest()
{
    const auto request = m_player->pendingNavigation();
    if (!request)
        return;
    // A kind other than Song is routed as an artist.
    routePendingNavigation(request->kind == PendingNavigation::Kind::Song ? songRoute(request->slug)
                                                                         : artistRoute(request->slug));
    // Clearing notifies again; the empty request is ignored above.
    m_player->setPendingNavigation(std::nullopt);
}

void MacRootViewModel::setUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    Q_EMIT userIdChanged();
    refreshForUser();
}

// Called from each place that can complete its conditions, so whichever of the view and the player
// comes last sets off the first refresh.
void MacRootViewModel::refreshForUser()
{
    if (!m_isShown || !m_player)
        return;
    m_player->refreshPlaybackAccess();
    m_player->requestMoreMixIfRunningLow();
}

void MacRootViewModel::setSelectedSidebar(int item)
{
    if (item != -1 && !isValidSection(item))
        return;
    if (item == m_selectedSidebar)
        return;
    m_selectedSidebar = item;
    Q_EMIT selectedSidebarChanged();
    // The depth belongs to the shown section's path, so switching sections can change it with no
    // push or pop. It is announced even if both depths are equal.
    Q_EMIT shownDepthChanged();
}

QObject *MacRootViewModel::library() const
{
    return m_library;
}

void MacRootViewModel::setLibrary(QObject *library)
{
    auto *store = qobject_cast<MusicLibrary *>(library);
    if (store == m_library)
        return;
    m_library = store;
    Q_EMIT libraryChanged();
    launchWhenReady();
}

void MacRootViewModel::loadInitialData()
{
    if (m_isShown)
        return;
    // Set before the two calls, since both return early while it is false.
    m_isShown = true;
    launchWhenReady();
    refreshForUser();
}

void MacRootViewModel::launchWhenReady()
{
    if (!m_isShown || m_launched || !m_library)
        return;
    // Stays set for the life of the object, so a library swapped in later does not start the loads
    // again.
    m_launched = true;
    m_launch.start([library = m_library](std::stop_token stop) { return launchLoads(library, stop); });
}

int MacRootViewModel::shownSection() const
{
    return m_selectedSidebar == -1 ? int(MacSidebarItem::Home) : m_selectedSidebar;
}

QVariantList MacRootViewModel::path(int section) const
{
    return isValidSection(section) ? m_paths.at(section) : QVariantList{};
}

int MacRootViewModel::depth(int section) const
{
    return int(path(section).size());
}

QString MacRootViewModel::sectionTitle(int section) const
{
    return isValidSection(section) ? rawValue(MacSidebarItem(section)) : QString();
}

void MacRootViewModel::push(int section, const QVariantMap &value)
{
    if (!isValidSection(section) || !isValidRoute(value))
        return;
    // The path changes before the signals go out, so a handler that reads path() or depth()
    // already finds the new page.
    m_paths[section].append(value);
    Q_EMIT pushed(section, value);
    Q_EMIT shownDepthChanged();
}

void MacRootViewModel::pop(int section)
{
    // An empty path means that only the root page shows, so there is nothing to drop and no signal
    // for the stacks.
    if (!isValidSection(section) || m_paths.at(section).isEmpty())
        return;
    m_paths[section].removeLast();
    Q_EMIT popped(section);
    Q_EMIT shownDepthChanged();
}

void MacRootViewModel::routePendingNavigation(const QVariantMap &value)
{
    if (value.isEmpty())
        return;
    push(shownSection(), value);
}

QString MacRootViewModel::destinationTitle(const QVariantMap &value)
{
    const QString kind = value.value(kindKey).toString();
    if (kind == QLatin1String("song"))
        return QStringLiteral("Song");
    if (kind == QLatin1String("artist"))
        return QStringLiteral("Artist");
    if (kind == QLatin1String("station"))
        return QStringLiteral("Station");
    if (kind == QLatin1String("event"))
        return QStringLiteral("Event");
    if (kind == QLatin1String("events"))
        return QStringLiteral("Events");
    if (kind == QLatin1String("homeRoute"))
        return rawValue(MacSidebarItem::Search);
    // Kinds not named above show their value: a genre route with the value "Jazz" is titled
    // "Jazz".
    return value.value(valueKey).toString();
}

QString MacRootViewModel::destinationDetail(const QVariantMap &value)
{
    const QString kind = value.value(kindKey).toString();
    static const QStringList slugKinds{QStringLiteral("song"), QStringLiteral("artist"), QStringLiteral("station"),
                                       QStringLiteral("event")};
    return slugKinds.contains(kind) ? value.value(valueKey).toString() : QString();
}

void MacRootViewModel::windowVisibilityChanged(int visibility)
{
    const bool background = visibility == QWindow::Minimized || visibility == QWindow::Hidden;
    // Only the step into the background counts: Minimized followed by Hidden emits once, and a
    // visible state in between arms it again.
    const bool entered = background && !m_inBackground;
    m_inBackground = background;
    if (entered)
        Q_EMIT movedToBackground();
}

QVariantMap MacRootViewModel::songRoute(const QString &slug)
{
    return {{kindKey, QStringLiteral("song")}, {valueKey, slug}};
}

QVariantMap MacRootViewModel::songRoute(const QString &slug, const QString &recommendationID)
{
    QVariantMap route = songRoute(slug);
    route.insert(QStringLiteral("recommendationID"), recommendationID);
    return route;
}

QVariantMap MacRootViewModel::artistRoute(const QString &slug)
{
    return {{kindKey, QStringLiteral("artist")}, {valueKey, slug}};
}

QVariantMap MacRootViewModel::genreRoute(const QString &name)
{
    return {{kindKey, QStringLiteral("genre")}, {valueKey, name}};
}

bool MacRootViewModel::isValidSection(int section)
{
    return section >= 0 && section < allMacSidebarItems().size();
}

// Only the kind is checked; a route with a missing or empty value still passes.
bool MacRootViewModel::isValidRoute(const QVariantMap &value)
{
    static const QStringList kinds{QStringLiteral("song"), QStringLiteral("artist"), QStringLiteral("genre"),
                                   QStringLiteral("homeRoute"), QStringLiteral("station"), QStringLiteral("event"),
                                   QStringLiteral("events")};
    return kinds.contains(value.value(kindKey).toString());
}

void MacRootViewModel::releaseUnusedMemory()
{
    if (!m_release) {
        m_release = new QTimer(this);
        m_release->setSingleShot(true);
        // Pages are deleted later in the event loop; one pass for the sections let go meanwhile.
        m_release->setInterval(1000);
        // The order matters: collecting garbage and dropping pictures free memory first, so that
        // the trim at the end can hand it back. An object that QML did not create may have no
        // engine, and the collection is then skipped.
        connect(m_release, &QTimer::timeout, this, [this] {
            if (QQmlEngine *engine = qmlEngine(this))
                engine->collectGarbage();
            // Pictures decoded for the pages that went are off screen: a screenful stays.
            if (ImageCache *pictures = ImageCache::sharedIfSet())
                pictures->releaseDecoded();
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    }
    // Not restarted by later releases: a user going through the sections gets it once a second.
    if (!m_release->isActive())
        m_release->start();
}

} // namespace tunora
