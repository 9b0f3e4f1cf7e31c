#pragma once

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace tunora {

class HTTPClient;

// The mean of every pixel of `image` as one opaque colour (alpha is left out); none for an empty
// image.
std::optional<QColor> averageColor(const QImage &image);

// The average colour of the cover at `url`: an http(s) address answered with exactly 200, or a
// downloaded cover file the shared picture cache allows (ImageCache::allowedLocalPath). Every
// failure (no address, transfer, status, not an image, a file elsewhere, a picture over the
// cache's limits) gives none. Reading, decoding and averaging run off the main thread.
QCoro::Task<std::optional<QColor>> averageArtworkColor(HTTPClient &client, std::optional<QUrl> url,
                                                       std::stop_token stop = {});

} // namespace tunora
