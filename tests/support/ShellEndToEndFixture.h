#pragma once

#include "DevServerProcess.h"
#include "QmlHarness.h"
#include "ScopedEnvironmentVariable.h"
#include "SupabaseCatalogRepository.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QQuickItem;

namespace tunora {
class HTTPClient;
class ImageCache;
class MusicLibrary;
} // namespace tunora

namespace tunora::test {

class PlaybackRig;

// The shell over the app's own catalogue, pictures and player and the local backend, as the pages'
// end-to-end tests run it once for all their cases. A test class derives from it, builds its
// library from backendCatalogue() and calls these from its own slots, so that what it tears down
// of its own can go between them.
class ShellEndToEndFixture {
protected:
    ShellEndToEndFixture();
    ~ShellEndToEndFixture();

    // Starts the backend and trusts its certificate authority. The pictures come over `pictures`,
    // or over the catalogue's own client when it is null.
    void startBackend(std::shared_ptr<HTTPClient> pictures = nullptr);
    // The app's catalogue repository over the backend; `more` joins the bundle's keys. It sends
    // over `http`, or over the fixture's own client when that is null.
    std::shared_ptr<SupabaseCatalogRepository> backendCatalogue(const QJsonObject &more = {},
                                                                std::shared_ptr<HTTPClient> http = nullptr) const;
    // The player started, and the harness whose warnings fail the run.
    void startPlayerAndHarness();
    // `rootView`, a MacRootView that may use the shell's and the pages' modules, shown with the
    // library and the player, and `more` of the test's own.
    QQuickItem *showShell(const QByteArray &rootView, const QVariantMap &more = {}, QSize size = {1280, 800});
    // The warnings the run left, less those of `leftOutCategories`; the collector goes.
    QStringList takeWarnings(const QStringList &leftOutCategories = {});
    // The player, the library and the pictures go, once what they had under way has ended, then the
    // backend, which must end cleanly.
    void stopAll();

    DevServerProcess m_server;
    std::optional<ScopedEnvironmentVariable> m_trust;
    std::shared_ptr<HTTPClient> m_http;
    QTemporaryDir m_pictures;
    std::unique_ptr<ImageCache> m_cache;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<PlaybackRig> m_rig;
    std::unique_ptr<WarningCollector> m_warnings;
    std::unique_ptr<QmlHarness> m_harness;
    QQuickItem *m_shell = nullptr;
};

} // namespace tunora::test
