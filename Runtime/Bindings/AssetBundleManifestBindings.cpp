// Internal calls of TavloEngine.AssetBundleManifest: bundle names, hashes and dependency lists.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Player/AssetBundleManifest.h"

namespace
{
// Raising unwinds past the caller's frame, so callers hold nothing that needs destroying when
// they call this.
AssetBundleManifest& NativeManifest(MonoObject* self)
{
    // The cast gives null when the wrapper has no native object and also when that object is of
    // another type, so both cases take the raise below.
    AssetBundleManifest* manifest =
        dynamic_pptr_cast<AssetBundleManifest>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (manifest == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *manifest;
}

// Goes through std::string because the shared converter returns that, then copies pointer and
// length into the engine's own string type. The result owns its text and outlives the temporary.
TavloStr ToEngineString(MonoString* text)
{
    const std::string converted = MonoStringToCpp(text);
    return TavloStr(converted.c_str(), converted.size());
}

// Builds the managed result for the four listing calls. No names gives an array of length 0, not
// null.
MonoArray* ToManagedArray(const std::vector<TavloStr>& names)
{
    MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i),
                                                      MonoStringNewLength(names[i].c_str(), int(names[i].size())));
    return array;
}

MonoArray* AssetBundleManifest_CUSTOM_GetAllAssetBundles(MonoObject* self)
{
    // Resolved before the vector exists, because a raise would skip the vector's destructor. The
    // other listing calls keep the same order.
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<TavloStr> names;
    manifest.GetAllAssetBundles(names);
    return ToManagedArray(names);
}

// Same path as GetAllAssetBundles, but with the manifest's own selection of bundles that have a
// variant.
MonoArray* AssetBundleManifest_CUSTOM_GetAllAssetBundlesWithVariant(MonoObject* self)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<TavloStr> names;
    manifest.GetAllAssetBundlesWithVariant(names);
    return ToManagedArray(names);
}

// The hash is returned through a pointer to the caller's storage, as the managed side passes the
// struct by reference. That storage must hold a whole Hash128, and the pointer is used without a
// null test.
void AssetBundleManifest_CUSTOM_INTERNAL_CALL_GetAssetBundleHash(MonoObject* self, MonoString* name, Hash128* value)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    const Hash128 hash = manifest.GetAssetBundleHash(ToEngineString(name));
    // Copies the bytes of the local result, so the caller's memory is written once, after the
    // lookup is complete.
    std::memcpy(value, &hash, sizeof(Hash128));
}

// Lists what the named bundle depends on at first hand. If A needs B and B needs C, asking for A
// concerns B.
MonoArray* AssetBundleManifest_CUSTOM_GetDirectDependencies(MonoObject* self, MonoString* name)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<TavloStr> names;
    manifest.CollectDirectDependencies(ToEngineString(name), names);
    return ToManagedArray(names);
}

// The wider form of the call above: in the same example it concerns C as well. The walk through
// the dependencies is the manifest's work.
MonoArray* AssetBundleManifest_CUSTOM_GetAllDependencies(MonoObject* self, MonoString* name)
{
    AssetBundleManifest& manifest = NativeManifest(self);
    std::vector<TavloStr> names;
    manifest.CollectAllDependencies(ToEngineString(name), names);
    return ToManagedArray(names);
}
} // namespace

// Names and functions are registered pair by pair, so there are no parallel tables to keep in
// step. A new call needs one more statement here.
void ExportAssetBundleManifestBindings()
{
    scripting_add_internal_call("TavloEngine.AssetBundleManifest::GetAllAssetBundles",
                                reinterpret_cast<const void*>(&AssetBundleManifest_CUSTOM_GetAllAssetBundles));
    scripting_add_internal_call(
        "TavloEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant",
        reinterpret_cast<const void*>(&AssetBundleManifest_CUSTOM_GetAllAssetBundlesWithVariant));
    scripting_add_internal_call(
        "TavloEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash",
        reinterpret_cast<const void*>(&AssetBundleManifest_CUSTOM_INTERNAL_CALL_GetAssetBundleHash));
    scripting_add_internal_call("TavloEngine.AssetBundleManifest::GetDirectDependencies",
                                reinterpret_cast<const void*>(&AssetBundleManifest_CUSTOM_GetDirectDependencies));
    scripting_add_internal_call("TavloEngine.AssetBundleManifest::GetAllDependencies",
                                reinterpret_cast<const void*>(&AssetBundleManifest_CUSTOM_GetAllDependencies));
}
