#pragma once

#include "AppConfiguration.h"
#include "Artist.h"
#include "CatalogError.h"
#include "HTTPClient.h"
#include "JsonReadError.h"
#include "PostgrestQuery.h"
#include "Song.h"
#include "StrictJsonReader.h"
#include "UniqueByID.h"

#include <QCoroTask>

#include <memory>
#include <stop_token>

namespace tunora {

// The catalogue's data API (PostgREST): builds its requests and turns its answers into rows or a
// CatalogError. A small value; every operation copies it, and the reads an operation runs in
// parallel share that copy, which outlives them.
class DataApi {
public:
    static constexpr std::chrono::seconds timeout{20};
    static const QString songSelect;
    static const QString artistSelect;

    DataApi(AppConfiguration configuration, std::shared_ptr<HTTPClient> client);

    const AppConfiguration &configuration() const { return m_configuration; }
    const std::shared_ptr<HTTPClient> &client() const { return m_client; }

    // A GET of `path` under the data API's address with the key headers; throws
    // CatalogError::invalidConfiguration() when the address cannot take it.
    HttpRequest makeRequest(QStringView path, const QueryItems &items) const;

    // Sends `request`: the body of a 2xx answer, CatalogError::server() for any other status.
    QCoro::Task<QByteArray> send(HttpRequest request, std::stop_token stop) const;
    // The rows of a body, read with snake_case keys; CatalogError::invalidResponse() when any
    // part of it does not read.
    template<typename T>
    static T decode(QByteArrayView body)
    {
        try {
            return StrictJsonReader::read<T>(body, JsonKeyStyle::snakeCase);
        } catch (const JsonReadError &) {
            throw CatalogError::invalidResponse();
        }
    }
    template<typename T>
    QCoro::Task<T> fetch(HttpRequest request, std::stop_token stop) const
    {
        const QByteArray body = co_await send(std::move(request), std::move(stop));
        co_return decode<T>(body);
    }

    // A songs-table answer as songs, in answer order; CatalogError::invalidResponse() as decode().
    static QList<Song> decodeSongs(QByteArrayView body);
    static QList<Artist> decodeArtists(QByteArrayView body);

    // The songs table with the song select list first, then `items`; songs in answer order.
    QCoro::Task<QList<Song>> fetchSongs(QueryItems items, std::stop_token stop) const;
    // The artists table with the artist select list first, then `items`.
    QCoro::Task<QList<Artist>> fetchArtists(QueryItems items, std::stop_token stop) const;
    // The published songs among `ids`; none asked for without ids.
    QCoro::Task<QList<Song>> fetchSongsByIds(QStringList ids, std::stop_token stop) const;
    QCoro::Task<QList<Artist>> fetchArtistsByIds(QStringList ids, std::stop_token stop) const;

    // An address with `path` appended as segments: the base keeps its own path ("/api").
    // None when the base is no absolute address.
    static std::optional<QUrl> appendPath(const QUrl &base, QStringView path);

private:
    AppConfiguration m_configuration;
    std::shared_ptr<HTTPClient> m_client;
};

} // namespace tunora
