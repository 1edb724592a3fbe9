#pragma once
// A monotonic millisecond counter for measuring elapsed time (SQL timings, timeouts).
// It never goes backwards and does not follow changes of the wall clock; its zero point is
// unspecified (the system's boot on Linux), so only differences mean something.
#include <QtGlobal>

quint64 GetTickCount64();
