#pragma once
// The solver's process-wide tunables (written together by the 2D physics settings and read at
// every use, so a change applies from the next step), its memory entry points and its log.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

struct b2Version
{
    int32_t major, minor, revision;
};

extern b2Version b2_version;
extern float b2_polygonRadius;
extern float b2_velocityThreshold;
extern float b2_maxLinearCorrection;
extern float b2_maxAngularCorrection;
extern float b2_maxTranslation;
extern float b2_maxTranslationSquared;
extern float b2_maxRotation;
extern float b2_maxRotationSquared;
extern float b2_baumgarte;
extern float b2_toiBaugarte;
extern float b2_timeToSleep;
extern float b2_linearSleepTolerance;
extern float b2_angularSleepTolerance;
// Counts the bodies' changes between awake and asleep: a reader of many bodies' awake flags keeps
// what it read while the count stands.
extern uint32_t b2_awakeChanges;

// Invariant checks (allocator misuse, tree structure) run in the dev and sanitizer builds, which
// keep assertions; a build with NDEBUG drops them and takes the guarded path after each.
#if defined(NDEBUG)
#define B2_DEV_CHECKS 0
#else
#define B2_DEV_CHECKS 1
#endif
// Sanitizer builds also tag every small block with its size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define B2_BLOCK_SIZE_TAGS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define B2_BLOCK_SIZE_TAGS 1
#endif
#endif
#ifndef B2_BLOCK_SIZE_TAGS
#define B2_BLOCK_SIZE_TAGS 0
#endif

// Logs the broken invariant as fatal, repeats it on standard error and ends the process.
[[noreturn]] void b2AssertFailed(const char* message);
#define b2Assert(condition, message)                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (B2_DEV_CHECKS && !(condition))                                                                             \
            b2AssertFailed(message);                                                                                   \
    } while (0)

// Every solver allocation goes through these two (label Physics2D, 16-byte alignment).
void* b2Alloc(int32_t size);
void b2Free(void* p);
// Only the text dumps write through it.
void b2Log(const char* format, ...);
