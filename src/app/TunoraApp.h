#pragma once

#include "AppConfiguration.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tunora {

class DownloadManager;
class ImageCache;

// The composition root: builds every shared object of the app once, in order, and keeps it for
// the life of the process. Views never create these; they reach them as the QML singletons each
// type registers.
class TunoraApp final : public QObject {
    Q_OBJECT
public:
    struct Folders {
        QString pictureCache;
        QString downloads;
    };

    explicit TunoraApp(AppConfiguration configuration, Folders folders = defaultFolders(), QObject *parent = nullptr);
    ~TunoraApp() override;

    // The bundle's configuration, or the fallback after printing why it could not be read.
    static AppConfiguration readConfiguration();
    static Folders defaultFolders();

    const AppConfiguration &configuration() const { return m_configuration; }
    const std::optional<QUrl> &tunoraAPIURL() const { return m_tunoraAPIURL; }
    ImageCache &imageCache() { return *m_imageCache; }
    DownloadManager &downloads() { return *m_downloads; }

private:
    AppConfiguration m_configuration;
    Folders m_folders;
    std::unique_ptr<DownloadManager> m_downloads;
    std::optional<QUrl> m_tunoraAPIURL;
    std::unique_ptr<ImageCache> m_imageCache;
};

} // namespace tunora
