#pragma once

#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <vector>

namespace tunora {

// Sorts [first, last) so that equal elements keep their order, with at most about n log2 n calls
// of `before(a, b)` (true when a must come before b). Every index it touches comes from its own
// loop bounds, never from what `before` answered, so it stays in range and ends even when the
// comparison contradicts itself from one call to the next (a score with random jitter), where
// std::sort's behaviour is undefined. Runs of up to 16 are sorted by insertion, then merged
// bottom-up through one buffer.
template<typename Iterator, typename Before>
void stableMergeSort(Iterator first, Iterator last, Before before)
{
    using Value = typename std::iterator_traits<Iterator>::value_type;
    const auto count = std::distance(first, last);
    if (count < 2)
        return;

    constexpr decltype(count) run = 16;
    for (auto start = decltype(count)(0); start < count; start += run) {
        const auto end = std::min(start + run, count);
        for (auto i = start + 1; i < end; ++i) {
            Value moving = std::move(first[i]);
            auto j = i;
            // Strictly before: an equal element stays behind the ones it followed.
            while (j > start && before(moving, first[j - 1])) {
                first[j] = std::move(first[j - 1]);
                --j;
            }
            first[j] = std::move(moving);
        }
    }

    std::vector<Value> buffer;
    buffer.reserve(std::size_t(count));
    for (auto width = run; width < count; width *= 2) {
        for (auto left = decltype(count)(0); left + width < count; left += 2 * width) {
            const auto middle = left + width;
            const auto right = std::min(left + 2 * width, count);
            buffer.assign(std::make_move_iterator(first + left), std::make_move_iterator(first + middle));
            auto a = buffer.begin();
            auto b = first + middle;
            auto out = first + left;
            while (a != buffer.end() && b != first + right) {
                // Taking from the right half only when it is strictly before keeps the sort stable.
                if (before(*b, *a))
                    *out++ = std::move(*b++);
                else
                    *out++ = std::move(*a++);
            }
            std::move(a, buffer.end(), out);
        }
    }
}

} // namespace tunora
