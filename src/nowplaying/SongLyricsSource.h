#pragma once

#include "Lyrics.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <stop_token>

namespace tunora {

// Where the now-playing views ask for a song's lyrics when none were downloaded: the catalogue's
// song detail. The app adapts its music library to it. Throws the catalogue's errors.
class SongLyricsSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app provides the lyrics source")
public:
    using QObject::QObject;
    virtual QCoro::Task<std::optional<Lyrics>> lyrics(QString slug, std::stop_token stop) = 0;
};

} // namespace tunora
