#pragma once
// Runs work from a handler of ours so that no exception crosses the Qt event loop: whatever it
// throws goes to the application's exception handler (a silent cancel stays silent).
#include "Platform/Core/ExceptionHandler.h"

template <class F> void MainGuarded(F&& work) {
    try {
        work();
    } catch (...) {
        HandleCurrentException();
    }
}
