#pragma once
// Messages that would otherwise repeat every frame: each combination of text, mode and object is
// written once until ClearRepeatingLogMessageState (after every scene load). Thread-safe: the main
// and the render thread both log through it. Before runtime initialisation every call logs.
#include <cstdint>

#include "Runtime/Core/Logging/LogAssert.h"

void LogRepeatingStringWithFlags(const char* message, uint32_t mode, int instanceID = 0);
void ClearRepeatingLogMessageState();
