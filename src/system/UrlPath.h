#pragma once

#include <QStringView>
#include <QUrl>

namespace tunora {

// `base` with the "/"-separated segments of `path` appended, each percent-encoded, keeping the
// base's own path ("https://host/api" + "v1/mix" is "https://host/api/v1/mix"): QUrl::resolved
// would replace the base's last segment instead. Empty segments are dropped. A "." or ".."
// segment, which a server resolves against the base's path and so could lead out of it, gives an
// empty (invalid) URL.
QUrl appendingPath(const QUrl &base, QStringView path);

// `base` with `segment` appended as one percent-encoded segment, whatever it holds: a "/", "?" or
// "#" in it cannot reach another route. An empty, "." or ".." segment gives an empty URL.
QUrl appendingSegment(const QUrl &base, QStringView segment);

} // namespace tunora
