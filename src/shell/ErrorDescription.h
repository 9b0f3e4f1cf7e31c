#pragma once

#include <QString>

#include <exception>

namespace tunora {

// What a failed page load shows: the error's own description (the catalogue's texts, the
// transport's fixed texts), never a cancellation's.
QString errorDescription(const std::exception_ptr &error);

} // namespace tunora
