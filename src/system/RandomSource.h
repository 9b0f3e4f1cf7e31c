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

    // Uniform in 0 ... bound - 1; `bound` must be above 0. Unbiased: the top 64 bits of
    // next() * bound, drawing again in the rare case that would favour some values (Lemire's
    // method, which needs a division only then).
    quint64 below(quint64 bound)
    {
        Q_ASSERT(bound > 0);
        unsigned __int128 product = (unsigned __int128)next() * bound;
        if (quint64(product) < bound) {
            // 2^64 mod bound: products whose low half falls under it would make the low values
            // more likely.
            const quint64 threshold = (0 - bound) % bound;
            while (quint64(product) < threshold)
                product = (unsigned __int128)next() * bound;
        }
        return quint64(product >> 64);
    }

    // Uniform in 0 ... upper, both ends included.
    quint64 upTo(quint64 upper) { return upper == ~quint64(0) ? next() : below(upper + 1); }
};

} // namespace tunora
