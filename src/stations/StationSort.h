#pragma once

namespace tunora {

// The orders the stations list can be asked for.
enum class StationSort { trending, popular, recent };

} // namespace tunora
