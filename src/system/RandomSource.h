#pragma once

#include <QtGlobal>

namespace tunora {

// Where shuffles, jitters and other random draws come from, injected so that a test can seed it
// and see the same order every run.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    // 64 uniformly distributed bits.
    virtual quint64 next() = 0;

    // Uniform in 0 ... bound - 1; `bound` must be above 0. Draws again instead of folding the
    // remainder, so no value is favoured.
    quint64 below(quint64 bound)
    {
        Q_ASSERT(bound > 0);
        // 2^64 mod bound: draws under it would make the low values more likely.
        const quint64 threshold = (0 - bound) % bound;
        for (;;) {
            const quint64 value = next();
            if (value >= threshold)
                return value % bound;
        }
    }

    // Uniform in 0 ... upper, both ends included.
    quint64 upTo(quint64 upper) { return upper == ~quint64(0) ? next() : below(upper + 1); }
};

} // namespace tunora
