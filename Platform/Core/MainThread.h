#pragma once
// Running code on the main thread, which owns every widget and the dialog service.
//
// runOnMainSync(fn): on the main thread (or before the application object exists) calls fn
// directly; on any other thread queues fn to the main thread and blocks until it has run, then
// returns its result. An exception thrown by fn is rethrown in the caller, with its type.
// When the main thread drops the call without running it (the application object is going away),
// the caller gets EAbort.
// The main thread must be running an event loop (the wait dialog's modal loop counts) and must not
// itself be waiting for the calling thread, and the caller must hold no lock the main thread needs.
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

bool IsMainThread();

// Runs fn on the main thread and waits; fn must not throw past its own frame (it is wrapped).
// Raises EAbort when the main thread dropped the call unrun.
void RunOnMainThreadBlocking(const std::function<void()>& fn);

template <class F> auto runOnMainSync(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (IsMainThread())
        return fn();
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        RunOnMainThreadBlocking([&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        RunOnMainThreadBlocking([&] {
            try {
                result.emplace(fn());
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
