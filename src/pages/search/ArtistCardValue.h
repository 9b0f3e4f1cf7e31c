#pragma once

#include "Artist.h"

#include <QVariantMap>

namespace tunora {

// An artist as the search pages' cards and rows read it: id, name, slug and avatarURL (empty for
// none).
QVariantMap artistCardValue(const Artist &artist);

} // namespace tunora
