#include "Runtime/Core/Logging/Stacktrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
constexpr int kMaxTextFrames = 128;
constexpr int kStackScratchFrames = 249;

Mutex& StacktraceMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// "NN  module  0xaddress symbol + offset", or "???" in place of the symbol when there is none.
std::string FrameLine(int index, void* address)
{
    Dl_info info;
    memset(&info, 0, sizeof(info));
    const bool found = dladdr(address, &info) != 0;
    const char* module = found && info.dli_fname != nullptr ? BaseName(info.dli_fname) : "???";
    std::string symbol = "???";
    size_t offset = 0;
    if (found && info.dli_sname != nullptr)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        symbol = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
        free(demangled);
        offset = size_t(static_cast<char*>(address) - static_cast<char*>(info.dli_saddr));
    }
    else if (found && info.dli_fbase != nullptr)
        offset = size_t(static_cast<char*>(address) - static_cast<char*>(info.dli_fbase));
    char head[128];
    snprintf(head, sizeof(head), "%-3d %-35s 0x%016zx ", index, module, reinterpret_cast<size_t>(address));
    char tail[32];
    snprintf(tail, sizeof(tail), " + %zu", offset);
    return std::string(head) + symbol + tail;
}

uint32_t HashFrames(void* const* frames, int count)
{
    uint32_t h = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(frames[i]));
        h = a ^ h ^ (h >> 21) ^ (h << 7);
    }
    return h;
}
} // namespace

void InitializeStackWalker()
{
}

void CleanupStackWalker()
{
}

__attribute__((noinline)) int CaptureStackFrames(void** frames, int maxFrames)
{
    if (maxFrames <= 0)
        return 0;
    // Room for the frames of this function and of an instrumented build's capture.
    void* scratch[kStackScratchFrames + 4];
    void** buffer = scratch;
    const int wanted = maxFrames + 4;
    if (wanted > kStackScratchFrames + 4)
        buffer = static_cast<void**>(TAVLO_MALLOC(kMemTempAlloc, sizeof(void*) * size_t(wanted)));
    if (buffer == nullptr)
        return 0;
    const int captured = backtrace(buffer, wanted);
    // Start at the caller's frame; instrumented builds may add frames of their own before it.
    void* const caller = __builtin_return_address(0);
    int start = captured > 1 ? 1 : captured;
    for (int i = 0; i < captured; ++i)
    {
        if (buffer[i] == caller)
        {
            start = i;
            break;
        }
    }
    const int available = captured - start;
    const int count = available < maxFrames ? available : maxFrames;
    memcpy(frames, buffer + start, sizeof(void*) * size_t(count));
    if (buffer != scratch)
        TAVLO_FREE(kMemTempAlloc, buffer);
    return count;
}

std::string SymbolizeStackFrame(void* address)
{
    std::string line = FrameLine(0, address);
    return line.substr(4);
}

void StringifyPosixBacktrace(void* const* frames, int count, int skip, std::string& out)
{
    for (int i = skip < 0 ? 0 : skip; i < count; ++i)
    {
        std::string line = FrameLine(i, frames[i]);
        if (line.find("???") != std::string::npos && IsMonoInitialized())
        {
            const char* description = DescribeManagedCodeAddress(frames[i]);
            if (description != nullptr)
                line = line.substr(0, 4) + "[Mono JITed code]                  " + description;
        }
        out += line;
        out += '\n';
    }
}

__attribute__((noinline)) std::string GetStacktrace(int skip)
{
    AutoLock lock(StacktraceMutex());
    void* frames[kMaxTextFrames];
    const int count = CaptureStackFrames(frames, kMaxTextFrames);
    // frames[0] is this function: the text starts at its caller.
    std::string text;
    if (count > 1)
        StringifyPosixBacktrace(frames + 1, count - 1, skip, text);
    return text;
}

__attribute__((noinline)) void GetStacktrace(char* destination, int destinationSize, int maxFrames)
{
    if (destination == nullptr || destinationSize <= 0)
        return;
    destination[0] = 0;
    void* frames[kMaxTextFrames];
    const int captured = CaptureStackFrames(frames, kMaxTextFrames);
    const int count = captured > 1 ? captured - 1 : 0;
    const int lines = maxFrames < count ? maxFrames : count;
    size_t used = 0;
    for (int i = 0; i < lines; ++i)
    {
        const size_t left = size_t(destinationSize) - used;
        if (left <= 1)
            break;
        const int written = snprintf(destination + used, left, "%s\n", FrameLine(i, frames[i + 1]).c_str());
        if (written < 0)
            break;
        used += size_t(written) < left ? size_t(written) : left - 1;
    }
}

__attribute__((noinline)) uint32_t GetStacktracetNativeOption(void** out, int maxFrames, int skip, bool)
{
    if (out == nullptr || maxFrames <= 0)
        return 0;
    if (skip < 0)
        skip = 0;
    // One more than asked: the first address is this function's own frame.
    const int wanted = maxFrames + skip;
    void* scratch[kStackScratchFrames + 1];
    void** buffer = scratch;
    if (wanted > kStackScratchFrames + 1)
        buffer = static_cast<void**>(TAVLO_MALLOC(kMemTempAlloc, sizeof(void*) * size_t(wanted)));
    int kept = 0;
    if (buffer != nullptr)
    {
        const int captured = CaptureStackFrames(buffer, wanted) - 1;
        kept = captured > skip ? captured - skip : 0;
        if (kept > maxFrames - 1)
            kept = maxFrames - 1;
        if (kept > 0)
            memcpy(out, buffer + 1 + skip, sizeof(void*) * size_t(kept));
    }
    out[kept] = nullptr;
    if (buffer != scratch && buffer != nullptr)
        TAVLO_FREE(kMemTempAlloc, buffer);
    return HashFrames(out, kept);
}

void GetStacktrace(SavedStacktrace& saved, int maxFrames, int skip)
{
    if (maxFrames <= 0)
        return;
    dynamic_array<void*> scratch(size_t(maxFrames), nullptr, kMemTempAlloc);
    saved.hash = GetStacktracetNativeOption(scratch.data(), maxFrames, skip + 1);
    for (size_t i = 0; i < scratch.size() && scratch[i] != nullptr; ++i)
        saved.frames.push_back(scratch[i]);
}

std::string GetReadableStackTrace(const SavedStacktrace& saved)
{
    std::string text;
    StringifyPosixBacktrace(saved.frames.data(), int(saved.frames.size()), 0, text);
    return text;
}

void GetReadableStackTrace(char* destination, int destinationSize, void* const* frames, int count)
{
    if (destination == nullptr || destinationSize <= 0)
        return;
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += FrameLine(i, frames[i]);
        text += '\n';
    }
    const size_t copied = text.size() < size_t(destinationSize - 1) ? text.size() : size_t(destinationSize - 1);
    memcpy(destination, text.data(), copied);
    destination[copied] = 0;
}

dynamic_array<ManagedStackFrame> GetManagedStacktraceDetails(const SavedStacktrace& saved)
{
    dynamic_array<ManagedStackFrame> result(kMemDynamicArray);
    for (void* address : saved.frames)
    {
        ManagedStackFrame frame;
        if (TryGetManagedStackFrameDetails(address, frame))
            result.push_back(frame);
    }
    return result;
}
