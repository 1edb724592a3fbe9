#pragma once
// Where errors go that reach the edge of a handler we own (posted messages, idle work, timers, slots).
// No exception may cross a Qt event boundary, so such handlers end in
//     catch (...) { HandleCurrentException(); }
//
// - HandleCurrentException(): inside a catch block, hands the exception being handled to the
//   application's handler as an Exception (see Exception::Current). EAbort is the silent cancel
//   and is dropped here. Without a handler the message goes to the Qt warning log.
// - SetApplicationExceptionHandler(): installed at start-up (the handler shows the message);
//   an empty function restores the logging default. Main thread only.
#include "Platform/Core/Exception.h"

#include <functional>
#include <memory>

using TApplicationExceptionHandler = std::function<void(const Exception&)>;

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
void HandleCurrentException();
void HandleException(const Exception& e);
