#pragma once
// How many rounds a race loop runs: a few in the everyday run, which must stay short on a small
// machine, and all of them when ORVANTA_STRESS=1 (the "stress" CTest label sets it).
#include <QtGlobal>

inline bool StressRun() {
    return qEnvironmentVariableIntValue("ORVANTA_STRESS") > 0;
}

inline int StressRounds(int everyday, int full) {
    return StressRun() ? full : everyday;
}
