#pragma once
// Growth checks for hostile input shapes: whether the time taken grows in proportion to the input.
// An absolute time would be flaky on a loaded two-core CI machine; the ratio between two sizes of
// the same shape is not, as long as the smaller size already takes long enough to be measured.
#include <algorithm>
#include <chrono>
#include <functional>

// The best of `rounds` runs of run(size), in seconds: the best is the run least disturbed.
inline double BestSeconds(const std::function<void(int)>& run, int size, int rounds = 5) {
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
// A size whose run takes only a few milliseconds is measured mostly as noise (a loaded machine,
// caches, the allocator), so the size is doubled, up to 64 times, until its best run takes at
// least 5 ms; a linear shape then costs some 20-40 ms at four times that size, a quadratic one
// shows as such all the more clearly.
inline double GrowthByFour(const std::function<void(int)>& run, int size) {
    double small = BestSeconds(run, size);
    for (int doubled = 0; small < 5e-3 && doubled < 6; ++doubled) {
        size *= 2;
        small = BestSeconds(run, size);
    }
    const double large = BestSeconds(run, 4 * size);
    return large / std::max(small, 1e-3);
}

// The bound a test asserts on GrowthByFour: well above linear (4) to absorb noise, well below
// quadratic (16).
constexpr double LinearGrowthBound = 9.0;
