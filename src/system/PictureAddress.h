#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// Pictures come only over https from a named host; anything else shows the placeholder.
bool isPictureAddress(const QUrl &url);
// The address as a view loads it: its text when it is a picture address, else empty.
QString pictureAddressText(const std::optional<QUrl> &url);

} // namespace tunora
