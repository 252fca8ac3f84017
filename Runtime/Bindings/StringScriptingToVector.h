#pragma once
// The UTF-8 text of every element of a managed string array, in order (a null array is empty).
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/MonoTypes.h"

void StringScriptingToVector(MonoArray* strings, std::vector<core::string>& result);
