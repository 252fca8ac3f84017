// Internal calls of TavloEngine.Profiling.Profiler and TavloEngine.Profiling.Sampler. The player is
// built without the profiler: every call is a fixed answer except the memory manager's queries.
#include <cstdint>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoTypes.h"

namespace
{
// Each setter that would turn profiling on says so at the line scripts have always seen.
void ReportProfilerNotSupported(int line)
{
    // Logged in error mode rather than raised as an exception, so the setter that called this
    // simply returns to the script with nothing stored.
    DebugStringToFile("Profiler is not supported in this build", 0, "", line, kLogModeError);
}

bool Profiler_Get_Custom_PropSupported()
{
    return true;
}

// Null whatever was assigned before, because the setter below keeps nothing.
MonoString* Profiler_Get_Custom_PropLogFile()
{
    return nullptr;
}

// The path is left unread: no file is opened and no name is remembered.
void Profiler_Set_Custom_PropLogFile(MonoString*)
{
    // The line is a literal and not __LINE__, so moving code about in this source does not change
    // what the log shows. The same holds for 75 and 103 in the setters below.
    ReportProfilerNotSupported(47);
}

bool Profiler_Get_Custom_PropEnableBinaryLog()
{
    return false;
}

// The argument has no name because it is not looked at: passing false logs the same message as
// passing true.
void Profiler_Set_Custom_PropEnableBinaryLog(bool)
{
    ReportProfilerNotSupported(75);
}

bool Profiler_Get_Custom_PropEnabled()
{
    return false;
}

// Logs on every assignment, also when the new value is the false that the getter already answers.
void Profiler_Set_Custom_PropEnabled(bool)
{
    ReportProfilerNotSupported(103);
}

// Returns without touching the file and, unlike the setters above, without logging.
void Profiler_CUSTOM_AddFramesFromFile(MonoString*)
{
}

// Neither the name nor the object is read, so null is harmless for both. Staying silent matters
// here: scripts may call this many times a frame, and a message each time would flood the log.
void Profiler_CUSTOM_BeginSample(MonoString*, MonoObject*)
{
}

void Profiler_CUSTOM_BeginSampleOnly(MonoString*)
{
}

// No nesting depth is kept, so an end without a begin, or a begin without an end, goes unnoticed.
void Profiler_CUSTOM_EndSample()
{
}

// Stays 0 after any assignment, since the setter below drops its argument. A script that writes a
// limit and reads it back must not expect its own number.
int Profiler_Get_Custom_PropMaxNumberOfSamplesPerFrame()
{
    return 0;
}

void Profiler_Set_Custom_PropMaxNumberOfSamplesPerFrame(int)
{
}

// Has no effect on the sampler answers further down, which are fixed as well.
void Profiler_CUSTOM_SetSamplersEnabled(bool)
{
}

// A zero here means that nothing is measured, not that the heap is empty; the figures that are
// really measured come from the memory manager calls below.
uint32_t Profiler_Get_Custom_PropUsedHeapSize()
{
    return 0;
}

// The object is not dereferenced, so a null or destroyed one gets the same 0 as a live one.
int Profiler_CUSTOM_GetRuntimeMemorySize(MonoObject*)
{
    return 0;
}

// Fixed at 0, as is the used size below, so a script that divides one by the other has to guard
// against a zero divisor.
uint32_t Profiler_CUSTOM_GetMonoHeapSize()
{
    return 0;
}

uint32_t Profiler_CUSTOM_GetMonoUsedSize()
{
    return 0;
}

// One of the calls here that reach live state: the request goes to the memory manager, and its
// bool tells the script whether it was accepted.
bool Profiler_CUSTOM_SetTempAllocatorRequestedSize(uint32_t size)
{
    return GetMemoryManager().SetTempAllocatorRequestedSize(size);
}

// The managed answers are 32-bit; a count past that range reads as the largest one rather than
// wrapping to a small number.
uint32_t ToManagedSize(size_t bytes)
{
    // With a 64-bit size_t, 5368709120 bytes (5 GiB) would wrap to 1073741824 in a plain cast;
    // here it reads as 4294967295. A count of exactly UINT32_MAX passes unchanged. Where size_t is
    // 32 bits wide the comparison is never true and the value goes through as it is.
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

// Goes through ToManagedSize like the totals below, so a size beyond 32 bits is capped rather than
// cut.
uint32_t Profiler_CUSTOM_GetTempAllocatorSize()
{
    return ToManagedSize(GetMemoryManager().GetTempAllocatorSize());
}

// This and the two totals below are fetched in separate calls and capped one by one. A script that
// adds or subtracts them can see figures that do not quite agree, either because memory changed in
// between or because one of them hit the cap.
uint32_t Profiler_CUSTOM_GetTotalAllocatedMemory()
{
    return ToManagedSize(GetMemoryManager().GetTotalAllocatedMemory());
}

uint32_t Profiler_CUSTOM_GetTotalUnusedReservedMemory()
{
    return ToManagedSize(GetMemoryManager().GetTotalUnusedReservedMemory());
}

uint32_t Profiler_CUSTOM_GetTotalReservedMemory()
{
    return ToManagedSize(GetMemoryManager().GetTotalReservedMemory());
}

// Null for any name, so no native sampler object ever comes from here.
MonoObject* Profiler_CUSTOM_GetSampler(MonoString*)
{
    return nullptr;
}

// The answer is a null array and not an empty one, so the managed caller must test for null before
// it reads a length.
MonoArray* Profiler_CUSTOM_GetSamplerNames()
{
    return nullptr;
}

// Answers without resolving the sampler object, so it needs no valid native side behind the
// wrapper.
MonoString* Sampler_Get_Custom_PropName(MonoObject*)
{
    return nullptr;
}

bool Sampler_Get_Custom_PropEnabled(MonoObject*)
{
    return false;
}

// The flag is dropped, which keeps the getter's fixed false true to what was stored.
void Sampler_Set_Custom_PropEnabled(MonoObject*, bool)
{
}

// Gives functions of different signatures one common pointer type so that they fit in a single
// table. The signature is lost in the cast, and from there on nothing checks it against the
// managed declaration.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Paired by position with s_Profiler_IcallFuncs: entry i here names the function at entry i there.
// Insert, remove or move a line in both tables at once, and keep the null last.
const char* const s_Profiler_IcallNames[] = {"TavloEngine.Profiling.Profiler::get_supported",
                                             "TavloEngine.Profiling.Profiler::get_logFile",
                                             "TavloEngine.Profiling.Profiler::set_logFile",
                                             "TavloEngine.Profiling.Profiler::get_enableBinaryLog",
                                             "TavloEngine.Profiling.Profiler::set_enableBinaryLog",
                                             "TavloEngine.Profiling.Profiler::get_enabled",
                                             "TavloEngine.Profiling.Profiler::set_enabled",
                                             "TavloEngine.Profiling.Profiler::AddFramesFromFile",
                                             "TavloEngine.Profiling.Profiler::BeginSample",
                                             "TavloEngine.Profiling.Profiler::BeginSampleOnly",
                                             "TavloEngine.Profiling.Profiler::EndSample",
                                             "TavloEngine.Profiling.Profiler::get_maxNumberOfSamplesPerFrame",
                                             "TavloEngine.Profiling.Profiler::set_maxNumberOfSamplesPerFrame",
                                             "TavloEngine.Profiling.Profiler::SetSamplersEnabled",
                                             "TavloEngine.Profiling.Profiler::get_usedHeapSize",
                                             "TavloEngine.Profiling.Profiler::GetRuntimeMemorySize",
                                             "TavloEngine.Profiling.Profiler::GetMonoHeapSize",
                                             "TavloEngine.Profiling.Profiler::GetMonoUsedSize",
                                             "TavloEngine.Profiling.Profiler::SetTempAllocatorRequestedSize",
                                             "TavloEngine.Profiling.Profiler::GetTempAllocatorSize",
                                             "TavloEngine.Profiling.Profiler::GetTotalAllocatedMemory",
                                             "TavloEngine.Profiling.Profiler::GetTotalUnusedReservedMemory",
                                             "TavloEngine.Profiling.Profiler::GetTotalReservedMemory",
                                             "TavloEngine.Profiling.Profiler::GetSampler",
                                             "TavloEngine.Profiling.Profiler::GetSamplerNames",
                                             "TavloEngine.Profiling.Sampler::get_name",
                                             "TavloEngine.Profiling.Sampler::get_enabled",
                                             "TavloEngine.Profiling.Sampler::set_enabled",
                                             nullptr};

// Follows the order of the names exactly. A swapped pair would still compile, because the entries
// share one type, and scripts would then reach the wrong function.
const void* const s_Profiler_IcallFuncs[] = {F_(&Profiler_Get_Custom_PropSupported),
                                             F_(&Profiler_Get_Custom_PropLogFile),
                                             F_(&Profiler_Set_Custom_PropLogFile),
                                             F_(&Profiler_Get_Custom_PropEnableBinaryLog),
                                             F_(&Profiler_Set_Custom_PropEnableBinaryLog),
                                             F_(&Profiler_Get_Custom_PropEnabled),
                                             F_(&Profiler_Set_Custom_PropEnabled),
                                             F_(&Profiler_CUSTOM_AddFramesFromFile),
                                             F_(&Profiler_CUSTOM_BeginSample),
                                             F_(&Profiler_CUSTOM_BeginSampleOnly),
                                             F_(&Profiler_CUSTOM_EndSample),
                                             F_(&Profiler_Get_Custom_PropMaxNumberOfSamplesPerFrame),
                                             F_(&Profiler_Set_Custom_PropMaxNumberOfSamplesPerFrame),
                                             F_(&Profiler_CUSTOM_SetSamplersEnabled),
                                             F_(&Profiler_Get_Custom_PropUsedHeapSize),
                                             F_(&Profiler_CUSTOM_GetRuntimeMemorySize),
                                             F_(&Profiler_CUSTOM_GetMonoHeapSize),
                                             F_(&Profiler_CUSTOM_GetMonoUsedSize),
                                             F_(&Profiler_CUSTOM_SetTempAllocatorRequestedSize),
                                             F_(&Profiler_CUSTOM_GetTempAllocatorSize),
                                             F_(&Profiler_CUSTOM_GetTotalAllocatedMemory),
                                             F_(&Profiler_CUSTOM_GetTotalUnusedReservedMemory),
                                             F_(&Profiler_CUSTOM_GetTotalReservedMemory),
                                             F_(&Profiler_CUSTOM_GetSampler),
                                             F_(&Profiler_CUSTOM_GetSamplerNames),
                                             F_(&Sampler_Get_Custom_PropName),
                                             F_(&Sampler_Get_Custom_PropEnabled),
                                             F_(&Sampler_Set_Custom_PropEnabled),
                                             nullptr};
// Both tables hold pointers of one size, so equal byte sizes mean equal lengths. This catches an
// entry missing from one table but not two entries in the wrong order.
static_assert(sizeof(s_Profiler_IcallNames) == sizeof(s_Profiler_IcallFuncs), "one function per name");
// Catches a call added to or dropped from both tables together, which the check above lets
// through. Change the number along with the tables.
static_assert(sizeof(s_Profiler_IcallNames) / sizeof(s_Profiler_IcallNames[0]) == 29, "28 calls and the closing null");
} // namespace

// Hands over the paired tables in one call. No count is given at the call site.
void ExportProfilerBindings()
{
    RegisterInternalCallArrays(s_Profiler_IcallNames, s_Profiler_IcallFuncs);
}
