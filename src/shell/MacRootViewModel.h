#pragma once

#include "BoundTask.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QTimer;

namespace tunora {

class MusicLibrary;
class PlayerController;

// The state of the desktop root view: the selected section and one navigation path per section.
// A path lives as long as the view, so a page pushed in one section is still there when the user
// comes back to it. The view's stacks follow the paths through `pushed` and `popped`.
//
// A navigation value is a map with "kind" ("song", "artist", "station", "event", "genre" or
// "homeRoute") and "value" (the slug, the genre's name, or "search"); a song's may add
// "recommendationID".
class MacRootViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A MacSidebarItem value, or -1 while nothing is selected (the home stack shows then).
    Q_PROPERTY(int selectedSidebar READ selectedSidebar WRITE setSelectedSidebar NOTIFY selectedSidebarChanged)
    Q_PROPERTY(int shownSection READ shownSection NOTIFY selectedSidebarChanged)
    // Pages above the root page of the shown section.
    Q_PROPERTY(int shownDepth READ shownDepth NOTIFY shownDepthChanged)
    // The app's catalogue store (a MusicLibrary); null leaves the launch loads undone.
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    // The app's playback controller: its page requests land on the shown stack, and moving to the
    // background is handed to it.
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    // The signed-in user's id, empty for a guest; the user task reruns when it changes.
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)

public:
    explicit MacRootViewModel(QObject *parent = nullptr);

    int selectedSidebar() const { return m_selectedSidebar; }
    void setSelectedSidebar(int item);
    int shownSection() const;
    int shownDepth() const { return depth(shownSection()); }
    QObject *library() const;
    void setLibrary(QObject *library);
    QObject *player() const;
    void setPlayer(QObject *player);
    QString userId() const { return m_userId; }
    void setUserId(const QString &userId);

    // The view is on screen: home, stations, events and news load side by side, once, without
    // forcing, as soon as the store is there. Each section of the store carries its own outcome.
    // Stopped when the view goes.
    Q_INVOKABLE void loadInitialData();

    Q_INVOKABLE QVariantList path(int section) const;
    Q_INVOKABLE int depth(int section) const;
    Q_INVOKABLE QString sectionTitle(int section) const;
    Q_INVOKABLE void push(int section, const QVariantMap &value);
    // Drops the top page of a section's path; the root page stays.
    Q_INVOKABLE void pop(int section);
    // A page the player asks for lands on the shown section's stack. An empty request is ignored,
    // so clearing the request after routing it does not route again.
    Q_INVOKABLE void routePendingNavigation(const QVariantMap &value);
    // The title a destination page shows for a navigation value.
    Q_INVOKABLE static QString destinationTitle(const QVariantMap &value);
    // The slug of a song, artist, station or event page, shown under its title; empty for the others.
    Q_INVOKABLE static QString destinationDetail(const QVariantMap &value);

    // Minimising or hiding the window is moving to the background; coming back does nothing.
    Q_INVOKABLE void windowVisibilityChanged(int visibility);
    // Pages went: once they are deleted, the script engine collects what they held and the C
    // library hands its freed memory back to the system, which it would otherwise keep for later.
    Q_INVOKABLE void releaseUnusedMemory();

    static QVariantMap songRoute(const QString &slug);
    // A song opened from a recommendation carries its id as "recommendationID".
    static QVariantMap songRoute(const QString &slug, const QString &recommendationID);
    static QVariantMap artistRoute(const QString &slug);
    static QVariantMap genreRoute(const QString &name);

Q_SIGNALS:
    void selectedSidebarChanged();
    void libraryChanged();
    void playerChanged();
    void userIdChanged();
    void shownDepthChanged();
    void pushed(int section, const QVariantMap &value);
    void popped(int section);
    void movedToBackground();

private:
    void launchWhenReady();
    static bool isValidSection(int section);
    static bool isValidRoute(const QVariantMap &value);

    void routePlayerRequest();
    void refreshForUser();

    QPointer<MusicLibrary> m_library;
    QPointer<PlayerController> m_player;
    QMetaObject::Connection m_playerRequests;
    BoundTask m_launch;
    bool m_isShown = false;
    QString m_userId;
    bool m_launched = false;
    int m_selectedSidebar;
    QList<QVariantList> m_paths;
    bool m_inBackground = false;
    QTimer *m_release = nullptr;
};

} // namespace tunora
