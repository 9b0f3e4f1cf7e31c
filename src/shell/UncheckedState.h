#pragma once

#include <QString>
#include <QStringView>
#include <QVariantMap>

namespace tunora {

// A library state that could not be read (a like, a save, a follow) is shown and said as not
// checked, never as off: the words for it, shared by every page that shows one.
// `kind` is "like", "save", "follow" or "article-like".

// Why the state is not shown: "Couldn't check whether you like this song."
QString failedCheck(QStringView kind);

// The button's title ("Like, not checked"), its symbol and its description, which says that a
// press checks again.
QVariantMap uncheckedLabel(QStringView kind);

} // namespace tunora
