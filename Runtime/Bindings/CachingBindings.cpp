// Internal calls of TavloEngine.Caching: the download cache's switches, sizes, entries and the
// list of every cache on disk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"

namespace
{
// Short path to the manager object that most calls below read and change. The index goes to the
// global manager instead, and cleaning by name goes to a static function.
CachingManager& Manager()
{
    return GetCachingManager();
}

// False covers two cases: there is no current cache, or the current cache's own CleanCache
// reported false. The null test stands left of the && and so guards the call.
bool Caching_CUSTOM_CleanCache()
{
    Cache* cache = Manager().GetCurrentCache();
    return cache != nullptr && cache->CleanCache();
}

// The name picks the cache here, through a static function, so the manager object and its current
// cache are not asked first.
bool Caching_CUSTOM_CleanNamedCache(MonoString* name)
{
    return CachingManager::CleanCache(MonoStringToCpp(name));
}

bool Caching_CUSTOM_DeleteFromCache(MonoString*)
{
    return false;
}

int Caching_CUSTOM_GetVersionFromCache(MonoString*)
{
    return -1;
}

// The version hash is a managed value passed by address and is dereferenced on the spot, so it
// must point at a hash. URL and hash together form the key, here and in MarkAsUsed.
bool Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(MonoString* url, const Hash128* hash)
{
    return Manager().IsCached(MonoStringToCpp(url), *hash);
}

bool Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed(MonoString* url, const Hash128* hash)
{
    return Manager().MarkAsUsed(MonoStringToCpp(url), *hash);
}

// The managed CacheIndex value: the name's reference, then bytes used and expiry time, 32 bits each.
struct ManagedCacheIndex
{
    // Field order and widths must match the managed value, because elements are written as raw
    // bytes at these offsets and sizeof is the array's stride. With 8-byte pointers the offsets
    // are 0, 8 and 12 and the stride is 16.
    MonoString* name;
    int32_t bytesUsed;
    int32_t expires;
};

// Saturates instead of wrapping: 3000000000 bytes used reads as 2147483647 in scripts, where a
// plain cast would give -1294967296.
int32_t ToManagedInt(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

// Builds a new array on each call, so scripts get a snapshot: later changes to a cache do not show
// in an array already handed out.
MonoArray* Caching_Get_Custom_PropIndex()
{
    // A local copy of the list, so the array's length and the loop bound come from the same
    // vector. The caches themselves are only pointed at, not owned.
    const std::vector<Cache*> caches = GetGlobalCachingManager().GetCacheIndices();
    MonoClass* klass = GetCoreScriptingClasses().cacheIndex;
    // Without the managed class there is no element type to allocate, so scripts get null. Having
    // no caches is a different case and gives an array of length 0.
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, sizeof(ManagedCacheIndex), caches.size());
    for (size_t i = 0; i < caches.size(); ++i)
    {
        char* element = static_cast<char*>(scripting_array_element_ptr(array, int64_t(i), sizeof(ManagedCacheIndex)));
        const std::string& name = caches[i]->GetName();
        // The name is a reference inside a value in the managed heap: stored through the barrier.
        scripting_gc_wbarrier_generic_store(
            element + offsetof(ManagedCacheIndex, name),
            reinterpret_cast<MonoObject*>(MonoStringNewLength(name.c_str(), int(name.size()))));
        // Both values are 64 bits wide on the native side and are narrowed before they are
        // written. Being plain numbers, they need no barrier and are copied as bytes.
        const int32_t bytesUsed = ToManagedInt(caches[i]->GetBytesUsed());
        const int32_t expires = ToManagedInt(caches[i]->GetExpirationTime());
        std::memcpy(element + offsetof(ManagedCacheIndex, bytesUsed), &bytesUsed, sizeof(bytesUsed));
        std::memcpy(element + offsetof(ManagedCacheIndex, expires), &expires, sizeof(expires));
    }
    return array;
}

// Answers two script properties, spaceFree and spaceAvailable; a change here shows in both.
int64_t Caching_Get_Custom_PropSpaceFree()
{
    return Manager().GetCachingDiskSpaceFree();
}

// Likewise shared, by spaceUsed and spaceOccupied.
int64_t Caching_Get_Custom_PropSpaceUsed()
{
    return Manager().GetCachingDiskSpaceUsed();
}

int64_t Caching_Get_Custom_PropMaximumAvailableDiskSpace()
{
    return Manager().GetMaximumDiskSpaceAvailable();
}

void Caching_Set_Custom_PropMaximumAvailableDiskSpace(int64_t bytes)
{
    Manager().SetMaximumDiskSpaceAvailable(bytes);
}

int Caching_Get_Custom_PropExpirationDelay()
{
    return Manager().GetExpirationDelay();
}

// The cache refuses a delay below its minimum and caps one above its maximum, each with its error.
void Caching_Set_Custom_PropExpirationDelay(int seconds)
{
    // The delay is read through the manager but set on the current cache itself. With no current
    // cache the new value is dropped without an error.
    if (Cache* cache = Manager().GetCurrentCache())
        cache->SetExpirationDelay(seconds);
}

bool Caching_Get_Custom_PropEnabled()
{
    return Manager().GetEnabled();
}

void Caching_Set_Custom_PropEnabled(bool enabled)
{
    Manager().SetEnabled(enabled);
}

bool Caching_Get_Custom_PropCompressionEnabled()
{
    return Manager().GetCompressionEnabled();
}

void Caching_Set_Custom_PropCompressionEnabled(bool enabled)
{
    Manager().SetCompressionEnabled(enabled);
}

bool Caching_Get_Custom_PropReady()
{
    return Manager().GetIsReady();
}

// Erases the function's type so that calls with different signatures fit one table. The compiler
// therefore cannot check a signature against its script declaration; the two have to be kept in
// step by hand.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Matched by position with the function table below: a name inserted here needs its function at
// the same index there. The closing null ends the list.
const char* const s_Caching_IcallNames[] = {"TavloEngine.Caching::CleanCache",
                                            "TavloEngine.Caching::CleanNamedCache",
                                            "TavloEngine.Caching::DeleteFromCache",
                                            "TavloEngine.Caching::GetVersionFromCache",
                                            "TavloEngine.Caching::INTERNAL_CALL_IsVersionCached",
                                            "TavloEngine.Caching::INTERNAL_CALL_MarkAsUsed",
                                            "TavloEngine.Caching::get_index",
                                            "TavloEngine.Caching::get_spaceFree",
                                            "TavloEngine.Caching::get_spaceAvailable",
                                            "TavloEngine.Caching::get_spaceUsed",
                                            "TavloEngine.Caching::get_spaceOccupied",
                                            "TavloEngine.Caching::get_maximumAvailableDiskSpace",
                                            "TavloEngine.Caching::set_maximumAvailableDiskSpace",
                                            "TavloEngine.Caching::get_expirationDelay",
                                            "TavloEngine.Caching::set_expirationDelay",
                                            "TavloEngine.Caching::get_enabled",
                                            "TavloEngine.Caching::set_enabled",
                                            "TavloEngine.Caching::get_compressionEnabled",
                                            "TavloEngine.Caching::set_compressionEnabled",
                                            "TavloEngine.Caching::get_ready",
                                            nullptr};

// 20 entries but 18 different functions, as the free and the used space each appear twice, once
// for each of their names.
const void* const s_Caching_IcallFuncs[] = {F_(&Caching_CUSTOM_CleanCache),
                                            F_(&Caching_CUSTOM_CleanNamedCache),
                                            F_(&Caching_CUSTOM_DeleteFromCache),
                                            F_(&Caching_CUSTOM_GetVersionFromCache),
                                            F_(&Caching_CUSTOM_INTERNAL_CALL_IsVersionCached),
                                            F_(&Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed),
                                            F_(&Caching_Get_Custom_PropIndex),
                                            F_(&Caching_Get_Custom_PropSpaceFree),
                                            F_(&Caching_Get_Custom_PropSpaceFree),
                                            F_(&Caching_Get_Custom_PropSpaceUsed),
                                            F_(&Caching_Get_Custom_PropSpaceUsed),
                                            F_(&Caching_Get_Custom_PropMaximumAvailableDiskSpace),
                                            F_(&Caching_Set_Custom_PropMaximumAvailableDiskSpace),
                                            F_(&Caching_Get_Custom_PropExpirationDelay),
                                            F_(&Caching_Set_Custom_PropExpirationDelay),
                                            F_(&Caching_Get_Custom_PropEnabled),
                                            F_(&Caching_Set_Custom_PropEnabled),
                                            F_(&Caching_Get_Custom_PropCompressionEnabled),
                                            F_(&Caching_Set_Custom_PropCompressionEnabled),
                                            F_(&Caching_Get_Custom_PropReady),
                                            nullptr};
// Catches an entry missing from one table, but not two entries swapped: only the sizes are
// compared, not the pairing.
static_assert(sizeof(s_Caching_IcallNames) == sizeof(s_Caching_IcallFuncs), "one function per name");
// The count includes the closing null, so adding one call means raising 21 to 22.
static_assert(sizeof(s_Caching_IcallNames) / sizeof(s_Caching_IcallNames[0]) == 21, "20 calls and the closing null");
} // namespace

// Hands over both tables by pointer; they are static, so they stay valid after this returns.
void ExportCachingBindings()
{
    RegisterInternalCallArrays(s_Caching_IcallNames, s_Caching_IcallFuncs);
}
