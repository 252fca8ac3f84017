/*
 * Keeps the message level in one atomic, and builds each selected message with its prefixes in a
 * stack buffer before writing it to stderr.
 */
#include "Kits/FMOD/FMODDebug.h"

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Kits/FMOD/FMODSystem.h"

namespace
{
std::atomic<FMOD_DEBUGLEVEL> s_DebugLevel{kFMODDefaultDebugLevel};
}

FMOD_RESULT FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL level)
{
    s_DebugLevel.store(level);
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_GetLevel(FMOD_DEBUGLEVEL* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = s_DebugLevel.load();
    return FMOD_OK;
}

namespace FMOD
{
void DebugMessage(FMOD_DEBUGLEVEL kind, const char* format, ...)
{
    // Read once, so a change from another thread cannot alter the choice of prefixes halfway
    // through a line.
    const FMOD_DEBUGLEVEL level = s_DebugLevel.load();
    // The mask keeps display bits from selecting messages. At the default level, 2 | 4, a log
    // message (1) gives 0 and is dropped.
    if ((level & kind & FMOD_DEBUG_LEVEL_ALL) == 0)
        return;
    char line[1024];
    int used = snprintf(line, sizeof(line), "FMOD: ");
    if ((level & FMOD_DEBUG_DISPLAY_TIMESTAMPS) != 0)
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm parts{};
        gmtime_r(&now.tv_sec, &parts);
        used += snprintf(line + used, sizeof(line) - size_t(used), "[%02d:%02d:%02d.%03ld] ", parts.tm_hour,
                         parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000);
    }
    if ((level & FMOD_DEBUG_DISPLAY_THREAD) != 0)
    {
        char name[16] = "?";
        pthread_getname_np(pthread_self(), name, sizeof(name));
        used += snprintf(line + used, sizeof(line) - size_t(used), "[%s] ", name);
    }
    va_list arguments;
    va_start(arguments, format);
    // A message too long for the rest of the buffer is cut and still terminated.
    vsnprintf(line + used, sizeof(line) - size_t(used), format, arguments);
    va_end(arguments);
    // One write per line: lines from the kit's threads never interleave.
    fprintf(stderr, "%s\n", line);
}
} // namespace FMOD
