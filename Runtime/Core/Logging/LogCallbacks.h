#pragma once
// The functions that hear every logged message, called by the logger in registration order with
// the message, its stack trace, its log type and whether it was logged on the main thread. The
// list is Core's (the logger is), constant-initialised so that modules may register from static
// initialisers; GlobalCallbacks names the same list as its logCallback. Thread rules: see
// CallbackArray.h.
#include <string>

#include "Runtime/Core/Containers/CallbackArray.h"

using LogCallbackArray = CallbackArray4<const std::string&, const std::string&, int, bool>;

extern LogCallbackArray g_LogCallbacks;
