#pragma once
// The kit's debug output: what it reports of its own work (the system starting and closing, an
// output that cannot be opened), written to stderr for the message kinds the level selects, each
// line led by the wall-clock time and the calling thread's name when the level asks for them.
//
// Threads: the level may be set and read from any thread; messages come from the main thread and
// the kit's own threads, each written whole.
#include <cstdint>

typedef unsigned int FMOD_DEBUGLEVEL;
// Message kinds.
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_LEVEL_NONE = 0x00000000;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_LEVEL_LOG = 0x00000001;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_LEVEL_ERROR = 0x00000002;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_LEVEL_WARNING = 0x00000004;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_LEVEL_HINT = 0x00000008;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_LEVEL_ALL = 0x000000FF;
// What leads each line.
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_DISPLAY_TIMESTAMPS = 0x01000000;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_DISPLAY_THREAD = 0x08000000;

// Errors and warnings until a caller chooses otherwise (FMOD_Debug_SetLevel, FMODSystem.h).
constexpr FMOD_DEBUGLEVEL kFMODDefaultDebugLevel = FMOD_DEBUG_LEVEL_ERROR | FMOD_DEBUG_LEVEL_WARNING;

namespace FMOD
{
// Writes one line of the given kind (one of the message-kind bits) when the level selects it.
void DebugMessage(FMOD_DEBUGLEVEL kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace FMOD
