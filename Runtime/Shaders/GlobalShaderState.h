#pragma once
// The shader system's process-wide state: its start-up flag and the global maximum level of detail,
// the time values every shader reads, and the parser state stack and last parsed shader name that
// the player keeps but never fills. Main thread.
#include <cstdint>
#include <string>

namespace Lumivex
{
struct SerializedShaderState;

// 2147483647: no limit.
extern int32_t g_GlobalMaximumShaderLOD;

void PushParserState(SerializedShaderState* state);
// Pop and Top need a non-empty stack; they answer null (logged) on an empty one.
SerializedShaderState* PopParserState();
SerializedShaderState* TopParserState();
int ParserStateStackSize();
void ClearParserStateStack();
} // namespace Lumivex

// True when the shader system was initialised already; the first call since start (or since
// CleanupLumivex) initialises it and resets the global maximum level of detail.
bool InitLumivex();
void CleanupLumivex();
bool IsLumivexInitialized();

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime" and "tavlo_DeltaTime" into the calling thread's
// device. A negative time stands for the time since the last scene finished loading. Nothing
// without a device.
void UpdateGlobalShaderProperties(float time);

std::string* LastParsedShaderName();
