/*
 * Reads the steady clock, cut down to whole milliseconds.
 */
#include "Platform/Core/Ticks.h"

#include <chrono>

quint64 GetTickCount64() {
    using namespace std::chrono;
    return quint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
