#pragma once

#include "QmlHarness.h"

#include <QQmlComponent>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>

namespace tunora {
class HTTPClient;
class ImageCache;
class LibraryController;
} // namespace tunora

namespace tunora::test {

class ScriptedLibraryRepository;

// What the page view tests set up around their cases: the shared picture cache in a folder of its
// own, a signed-in user's library, a harness whose warnings fail the case, and a navigator that
// records what a page pushes. A test class derives from it and calls these from its own slots, so
// that what it tears down of its own can go between them.
class PageViewFixture {
protected:
    PageViewFixture();
    ~PageViewFixture();

    // Once for the program: the pictures the pages show come over `http`.
    void openPictureCache(std::shared_ptr<HTTPClient> http);
    void closePictureCache();

    // `user` signed in to a scripted library service, which LibraryController shares.
    void signIn(const QString &user = QStringLiteral("user-1"));
    // The warning collector and the harness, after signIn() where there is one.
    void openHarness();
    // The navigator, which keeps what the pages push as they hand it over (`pushed()`).
    void openNavigator();
    // The window goes, then the navigator.
    void closeHarness();
    // Last after each case: the shared library lets go, and any warning left fails the case but
    // those `notTheViews` picks out.
    void verifyNoWarnings(const std::function<bool(const QString &)> &notTheViews = {});

    // `source`, which may use QtQuick and the pages' module, shown in the harness's window.
    QQuickItem *showPage(const QByteArray &source, const QVariantMap &properties = {}, QSize size = {1180, 720});
    QVariantList pushed() const { return m_navigator->property("pushed").toList(); }

    QTemporaryDir m_cacheFolder;
    std::unique_ptr<ImageCache> m_cache;
    std::shared_ptr<ScriptedLibraryRepository> m_libraryService;
    std::unique_ptr<LibraryController> m_preferences;
    std::unique_ptr<WarningCollector> m_warnings;
    std::unique_ptr<QmlHarness> m_harness;
    std::unique_ptr<QQmlComponent> m_navigatorComponent;
    std::unique_ptr<QObject> m_navigator;
};

} // namespace tunora::test
