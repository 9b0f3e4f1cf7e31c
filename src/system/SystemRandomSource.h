#pragma once

#include "RandomSource.h"

namespace tunora {

// The process's random generator, seeded by the operating system; what the app runs on.
class SystemRandomSource final : public RandomSource {
public:
    quint64 next() override;

    static SystemRandomSource &instance();
};

} // namespace tunora
