#pragma once

#include "MpvVideoItem.h"

#include <QtQml/qqmlregistration.h>

namespace tunora {

// The native video item, made in src/system, offered to the views of this module.
struct MpvVideoItemForeign {
    Q_GADGET
    QML_FOREIGN(tunora::MpvVideoItem)
    QML_NAMED_ELEMENT(MpvVideoItem)
};

} // namespace tunora
