#pragma once
// Growth checks for hostile input shapes: whether the time taken grows in proportion to the input.
// An absolute time would be flaky on a loaded two-core CI machine; the ratio between two sizes of
// the same shape is not, as long as the smaller size already takes long enough to be measured.
#include <algorithm>
#include <chrono>
#include <functional>

// The best of `rounds` runs of run(size), in seconds.
inline double BestSeconds(const std::function<void(int)>& run, int size, int rounds = 3) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run(size);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// How much longer run(4 * size) takes than run(size): about 4 for linear work, 16 for quadratic.
// The timer's resolution and a little noise are kept out of the smaller size by a floor of one
// millisecond.
inline double GrowthByFour(const std::function<void(int)>& run, int size) {
    const double small = std::max(BestSeconds(run, size), 1e-3);
    const double large = BestSeconds(run, 4 * size);
    return large / small;
}

// The bound a test asserts on GrowthByFour: well above linear (4) to absorb noise, well below
// quadratic (16).
constexpr double LinearGrowthBound = 9.0;
