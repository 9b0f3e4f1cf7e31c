#pragma once

#include "AppConfiguration.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tunora {

class DownloadManager;
class ImageCache;
class MusicLibrary;

// The composition root: builds every shared object of the app once, in order, and keeps it for
// the life of the process. Views never create these: they reach them through this singleton or the
// singleton of the object's own type.
class TunoraApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *library READ libraryObject CONSTANT)
    Q_PROPERTY(QObject *downloads READ downloadsObject CONSTANT)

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
    // The app made in main(); none before or after it.
    static TunoraApp *create(QQmlEngine *, QJSEngine *);

    const AppConfiguration &configuration() const { return m_configuration; }
    const std::optional<QUrl> &tunoraAPIURL() const { return m_tunoraAPIURL; }
    ImageCache &imageCache() { return *m_imageCache; }
    DownloadManager &downloads() { return *m_downloads; }
    MusicLibrary &library() { return *m_library; }

private:
    QObject *libraryObject() const;
    QObject *downloadsObject() const;

    AppConfiguration m_configuration;
    Folders m_folders;
    std::unique_ptr<DownloadManager> m_downloads;
    std::unique_ptr<MusicLibrary> m_library;
    std::optional<QUrl> m_tunoraAPIURL;
    std::unique_ptr<ImageCache> m_imageCache;
};

} // namespace tunora
