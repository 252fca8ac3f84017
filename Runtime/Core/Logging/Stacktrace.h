#pragma once
// Native stack traces: capture return addresses, turn them into text (frames of code compiled by
// the scripting runtime are named by that runtime) and keep saved stacks with a cheap hash so
// that equal stacks compare without symbolising. All functions are thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"

struct SavedStacktrace
{
    explicit SavedStacktrace(MemLabelId label = kMemDynamicArray) : frames(label) {}
    dynamic_array<void*> frames;
    uint32_t hash = 0;
};

struct ManagedStackFrame
{
    int lineNumber = 0;
    core::string sourceFilePath;
    core::string methodName;
    core::string fullMethodName;
    core::string assemblyImageName;
};

void InitializeStackWalker();
void CleanupStackWalker();

// The caller's stack, one line per frame, skipping skip frames above the caller.
std::string GetStacktrace(int skip = 0);
// The current stack as text into a buffer, at most maxFrames lines, always terminated.
void GetStacktrace(char* destination, int destinationSize, int maxFrames);
// Captures up to maxFrames - 1 addresses after skip into out, ends them with a null entry and
// returns their hash (0 when nothing is left after the skip). The flag has no effect.
uint32_t GetStacktracetNativeOption(void** out, int maxFrames, int skip, bool flag = false);
void GetStacktrace(SavedStacktrace& saved, int maxFrames, int skip);
std::string GetReadableStackTrace(const SavedStacktrace& saved);
// The same lines without the scripting runtime's names, cut to fit and always terminated.
void GetReadableStackTrace(char* destination, int destinationSize, void* const* frames, int count);
dynamic_array<ManagedStackFrame> GetManagedStacktraceDetails(const SavedStacktrace& saved);
// Appends one line per frame after skip.
void StringifyPosixBacktrace(void* const* frames, int count, int skip, std::string& out);

// Lower-level helpers: capture (the helper's own frame is left out) and one frame's text.
int CaptureStackFrames(void** frames, int maxFrames);
std::string SymbolizeStackFrame(void* address);
