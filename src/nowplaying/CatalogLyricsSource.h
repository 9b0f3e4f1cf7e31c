#pragma once

#include "SongLyricsSource.h"

#include <memory>

namespace tunora {

class CatalogRepository;

// Lyrics from the catalogue's song detail: the source the app hands the now-playing views.
class CatalogLyricsSource final : public SongLyricsSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes it over its catalogue")
public:
    explicit CatalogLyricsSource(std::shared_ptr<CatalogRepository> repository, QObject *parent = nullptr);

    QCoro::Task<std::optional<Lyrics>> lyrics(QString slug, std::stop_token stop) override;

private:
    std::shared_ptr<CatalogRepository> m_repository;
};

} // namespace tunora
