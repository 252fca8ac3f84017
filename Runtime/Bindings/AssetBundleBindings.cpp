// Internal calls of TavloEngine.AssetBundle, TavloEngine.AssetBundleCreateRequest and
// TavloEngine.AssetBundleRequest: bundle loads from files and script-given bytes, assets out of a
// loaded bundle, and the request objects of the background forms.
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ScriptingAsyncOperation.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleLoadAssetOperation.h"
#include "Runtime/Player/AssetBundleLoadFromFileAsyncOperation.h"
#include "Runtime/Player/AssetBundleLoadFromMemoryAsyncOperation.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/UnloadAssetBundle.h"

namespace
{
// Raising unwinds past the caller's frame: resolve before anything that needs destroying is made.
AssetBundle& NativeBundle(MonoObject* self)
{
    // The wrapper is resolved anew on each call. When no bundle stands behind it, the raise leaves
    // this function, so callers get a usable reference and need no null test.
    return ResolveEngineObjectOrRaise<AssetBundle>(self);
}

// The asset calls refuse a bundle of scenes.
AssetBundle& NativeAssetBundle(MonoObject* self)
{
    // The wrapper check comes first, because the flag tested next lives in the native bundle. A
    // dead wrapper therefore raises its own exception, not the one about scenes.
    AssetBundle& bundle = NativeBundle(self);
    if (bundle.m_IsStreamedSceneAssetBundle)
        Scripting::RaiseInvalidOperationException("This method cannot be used on a streamed scene AssetBundle.");
    // Reached for bundles of assets alone, since the raise above does not come back.
    return bundle;
}

// Turns a managed request into its native operation of class T. The managed classes say nothing
// reliable about the native type, so the type is checked at run time before a reference is handed
// out.
template<class T>
T& NativeRequest(MonoObject* self)
{
    // dynamic_cast gives null both for a null pointer and for an operation of another class, so
    // one test covers a request without an operation and a request of the wrong kind.
    T* operation = dynamic_cast<T*>(NativeValueOf<AsyncOperation>(self));
    if (operation == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *operation;
}

// Instance ID 0 stands for no bundle, so a load that ended without one reaches the script as null
// and no wrapper is looked up.
MonoObject* WrapperOfBundle(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// One element per object, its wrapper or null, in an array of the core Object class.
MonoArray* ToManagedObjectArray(const dynamic_array<Object*>& objects)
{
    // The elements are references, hence the pointer-sized element. An empty list gives an array
    // of length 0, never null, so scripts can loop over the result without a test.
    MonoArray* array = scripting_array_new(GetCoreScriptingClasses().object, sizeof(void*), objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(objects[i]));
    return array;
}

// String counterpart of ToManagedObjectArray, used for asset names and scene paths. It keeps the
// order of the vector, and an empty vector gives an empty array.
MonoArray* ToManagedStringArray(const std::vector<TavloStr>& names)
{
    MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(void*), names.size());
    // Each string is made from pointer and stored length together, so the length need not be
    // measured again.
    for (size_t i = 0; i < names.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i),
                                                      MonoStringNewLength(names[i].c_str(), int(names[i].size())));
    return array;
}

// ---- requests

MonoObject* AssetBundleCreateRequest_Get_Custom_PropAssetBundle(MonoObject* self)
{
    // Requests from the file loader and from the memory loader share one managed class, so the
    // cast names neither concrete loader.
    AssetBundleLoadFromAsyncOperation& operation = NativeRequest<AssetBundleLoadFromAsyncOperation>(self);
    // The script asked for the answer now: run the main thread's integration until the background
    // load has been integrated.
    while (!operation.IsDone())
        GetPreloadManager().UpdatePreloading();
    // The ID is read after the loop has seen IsDone, when the load has its outcome. A finished
    // load with ID 0 answers null.
    return WrapperOfBundle(operation.GetAssetBundleInstanceID());
}

// Switches the compatibility test off for this one operation. No call in these bindings switches
// it on again.
void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(MonoObject* self)
{
    NativeRequest<AssetBundleLoadFromAsyncOperation>(self).SetTestCompatibility(false);
}

// Does not wait: unlike the assetBundle getter above there is no loop here, so the script gets
// whatever GetLoadedAsset answers at this moment.
MonoObject* AssetBundleRequest_Get_Custom_PropAsset(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(NativeRequest<AssetBundleLoadAssetOperation>(self).GetLoadedAsset());
}

// Gathers the loaded objects in a native list and copies their wrappers to a managed array. Each
// read of the property builds a new array, so scripts that use it repeatedly should keep the
// result.
MonoArray* AssetBundleRequest_Get_Custom_PropAllAssets(MonoObject* self)
{
    // Resolved before the list below is made: a raise after that point would skip the list's
    // destructor.
    AssetBundleLoadAssetOperation& operation = NativeRequest<AssetBundleLoadAssetOperation>(self);
    dynamic_array<Object*> assets;
    operation.GetAllLoadedAssets(assets);
    return ToManagedObjectArray(assets);
}

// ---- loaders

AssetBundleLoadFromFileAsyncOperation* MakeFileLoad(MonoString* path, uint32_t crc, uint64_t offset)
{
    // Converted once, since both the constructor and SetPath take the same text.
    const std::string converted = MonoStringToCpp(path);
    // The operation is only configured here. The caller picks Execute or ExecuteSynchronously, and
    // must do so after this function, so that checksum, path and offset are in place when the load
    // starts.
    auto* operation = new AssetBundleLoadFromFileAsyncOperation(converted);
    operation->SetCrc(crc);
    operation->SetPath(converted);
    operation->SetOffset(offset);
    return operation;
}

// Background form: starts the load and returns a request at once. It takes no self, because there
// is no bundle yet.
MonoObject* AssetBundle_CUSTOM_LoadFromFileAsync(MonoString* path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileAsyncOperation* operation = MakeFileLoad(path, crc, offset);
    operation->Execute();
    // The operation passes to the managed request and is not released here. AsyncOperation's
    // InternalDestroy is the call that releases it for the script side.
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().assetBundleCreateRequest, operation);
}

// Blocking form: the same operation as the background one, run to its end inside the call. No
// request object is made, so this function has to release the operation itself.
MonoObject* AssetBundle_CUSTOM_LoadFromFile(MonoString* path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileAsyncOperation* operation = MakeFileLoad(path, crc, offset);
    operation->ExecuteSynchronously();
    // The ID must be copied out before Release, which may destroy the operation. The bundle is
    // then found through the ID and not through the operation.
    const int instanceID = operation->GetAssetBundleInstanceID();
    operation->Release();
    return WrapperOfBundle(instanceID);
}

// The array's own length is what the runtime allocated; it is never taken from the bytes.
uint64_t LengthOf(MonoArray* bytes)
{
    return scripting_array_length(bytes);
}

// An empty array has no element 0 to point at, so it yields a null pointer that goes along with
// length 0. Otherwise the result points at the first byte inside the managed array itself.
const void* DataOf(MonoArray* bytes)
{
    return LengthOf(bytes) != 0 ? scripting_array_element_ptr(bytes, 0, 1) : nullptr;
}

// Background load from a script's byte array. It differs from the file form in that the data goes
// in as arguments of Execute, with the checksum set beforehand.
MonoObject* AssetBundle_CUSTOM_LoadFromMemoryAsync(MonoArray* bytes, uint32_t crc)
{
    // A null array answers null without an exception. The test stands before the allocation, so
    // there is no operation to release on this path, and LengthOf is not called on null.
    if (bytes == nullptr)
        return nullptr;
    auto* operation = new AssetBundleLoadFromMemoryAsyncOperation();
    operation->SetCrc(crc);
    operation->Execute(DataOf(bytes), LengthOf(bytes));
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().assetBundleCreateRequest, operation);
}

// Blocking counterpart of LoadFromMemoryAsync. It follows the same steps as LoadFromFile: run,
// copy the ID, release, then look up the wrapper.
MonoObject* AssetBundle_CUSTOM_LoadFromMemory(MonoArray* bytes, uint32_t crc)
{
    if (bytes == nullptr)
        return nullptr;
    auto* operation = new AssetBundleLoadFromMemoryAsyncOperation();
    operation->SetCrc(crc);
    operation->ExecuteSynchronously(DataOf(bytes), LengthOf(bytes));
    // As in LoadFromFile, the result is taken before the operation is let go.
    const int instanceID = operation->GetAssetBundleInstanceID();
    operation->Release();
    return WrapperOfBundle(instanceID);
}

// ---- the bundle's contents

MonoObject* AssetBundle_Get_Custom_PropMainAsset(MonoObject* self)
{
    // Uses NativeBundle, not NativeAssetBundle, so a bundle of scenes is not refused here.
    return Scripting::ScriptingWrapperFor(LoadMainObjectFromAssetBundle(NativeBundle(self)));
}

// Lets scripts read the same flag that NativeAssetBundle tests, so they can find out beforehand
// whether the asset calls would raise.
bool AssetBundle_Get_Custom_PropIsStreamedSceneAssetBundle(MonoObject* self)
{
    return NativeBundle(self).m_IsStreamedSceneAssetBundle;
}

// ASCII letters only: container paths are stored lower-cased that way.
std::string ToLowerAscii(std::string text)
{
    for (char& c : text)
    {
        // Letters are shifted by their distance from 'A': 'Q' is 81, and 81 - 65 + 97 gives 113,
        // which is 'q'. Digits, slashes and bytes outside A to Z stay as they are, including the
        // bytes of multi-byte characters.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// Tells whether a name is in the bundle without loading anything. It accepts scene bundles as
// well.
bool AssetBundle_CUSTOM_Contains(MonoObject* self, MonoString* name)
{
    const AssetBundle& bundle = NativeBundle(self);
    // The lookup key is lower-cased to match the stored paths: "Assets/Hero.PNG" is searched as
    // "assets/hero.png".
    const AssetBundle::range found = bundle.GetPathRange(ToLowerAscii(MonoStringToCpp(name)));
    // The two ends of the range are equal when no entry matched.
    return found.first != found.second;
}

// The old loaders answer nothing in this player, whatever they are given.
MonoObject* AssetBundle_CUSTOM_Load(MonoObject*, MonoString*, MonoObject*)
{
    return nullptr;
}

// The answer is a null request, not a finished one, so a script has no operation to wait on.
MonoObject* AssetBundle_CUSTOM_LoadAsync(MonoObject*, MonoString*, MonoObject*)
{
    return nullptr;
}

// Null here, in contrast to the newer calls, which return an array of length 0 when they find
// nothing.
MonoArray* AssetBundle_CUSTOM_LoadAll(MonoObject*, MonoObject*)
{
    return nullptr;
}

// Blocking load of one asset. The name is passed on as the script wrote it, without the
// lower-casing that Contains does here.
MonoObject* AssetBundle_CUSTOM_LoadAsset_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    const AssetBundle& bundle = NativeAssetBundle(self);
    return Scripting::ScriptingWrapperFor(LoadNamedObjectFromAssetBundle(bundle, MonoStringToCpp(name), type));
}

// Common body of the two background asset calls, which differ in withSubAssets alone.
MonoObject* StartAssetLoad(MonoObject* self, MonoString* name, MonoObject* type, bool withSubAssets)
{
    AssetBundle& bundle = NativeAssetBundle(self);
    // The factory both makes and returns the operation, so there is no separate Execute as in the
    // bundle loaders. It is wrapped right away in the request class for assets, not the one for
    // bundles.
    AssetBundleLoadAssetOperation* operation =
        AssetBundleLoadAssetOperation::LoadAsset(bundle, MonoStringToCpp(name), type, withSubAssets);
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().assetBundleRequest, operation);
}

MonoObject* AssetBundle_CUSTOM_LoadAssetAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return StartAssetLoad(self, name, type, false);
}

MonoArray* AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    // Bundle first, list second, for the same reason as in the allAssets getter.
    const AssetBundle& bundle = NativeAssetBundle(self);
    dynamic_array<Object*> assets;
    LoadAssetWithSubAssetFromAssetBundle(bundle, MonoStringToCpp(name), type, assets);
    return ToManagedObjectArray(assets);
}

MonoObject* AssetBundle_CUSTOM_LoadAssetWithSubAssetsAsync_Internal(MonoObject* self, MonoString* name,
                                                                    MonoObject* type)
{
    return StartAssetLoad(self, name, type, true);
}

// Works for both kinds of bundle. The flag, passed on unchanged, carries the script's choice about
// objects already loaded from the bundle.
void AssetBundle_CUSTOM_Unload(MonoObject* self, bool unloadAllLoadedObjects)
{
    UnloadAssetBundle(NativeBundle(self), unloadAllLoadedObjects);
}

MonoArray* AssetBundle_CUSTOM_GetAllAssetNames(MonoObject* self)
{
    // The plain resolver is enough, since listing names loads no asset and a bundle of scenes may
    // be asked too.
    const AssetBundle& bundle = NativeBundle(self);
    std::vector<TavloStr> names;
    GetAllAssetNamesFromAssetBundle(bundle, names);
    return ToManagedStringArray(names);
}

// Same shape as GetAllAssetNames, with scene paths as the source. Bundles without the scene flag
// are not refused.
MonoArray* AssetBundle_CUSTOM_GetAllScenePaths(MonoObject* self)
{
    const AssetBundle& bundle = NativeBundle(self);
    std::vector<TavloStr> paths;
    GetAllScenePathsFromAssetBundle(bundle, paths);
    return ToManagedStringArray(paths);
}

// Lets functions of different signatures share one table. The signature is lost in the cast, so
// the compiler cannot check it against the managed declaration; a parameter changed on one side
// must be changed on the other.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Each entry is the full managed class name, two colons and the method name. The position decides
// which function it gets: entry 0 here belongs to entry 0 of the table below.
const char* const s_AssetBundle_IcallNames[] = {"TavloEngine.AssetBundleCreateRequest::get_assetBundle",
                                                "TavloEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                                                "TavloEngine.AssetBundleRequest::get_asset",
                                                "TavloEngine.AssetBundleRequest::get_allAssets",
                                                "TavloEngine.AssetBundle::LoadFromFileAsync",
                                                "TavloEngine.AssetBundle::LoadFromFile",
                                                "TavloEngine.AssetBundle::LoadFromMemoryAsync",
                                                "TavloEngine.AssetBundle::LoadFromMemory",
                                                "TavloEngine.AssetBundle::get_mainAsset",
                                                "TavloEngine.AssetBundle::get_isStreamedSceneAssetBundle",
                                                "TavloEngine.AssetBundle::Contains",
                                                "TavloEngine.AssetBundle::Load",
                                                "TavloEngine.AssetBundle::LoadAsync",
                                                "TavloEngine.AssetBundle::LoadAll",
                                                "TavloEngine.AssetBundle::LoadAsset_Internal",
                                                "TavloEngine.AssetBundle::LoadAssetAsync_Internal",
                                                "TavloEngine.AssetBundle::LoadAssetWithSubAssets_Internal",
                                                "TavloEngine.AssetBundle::LoadAssetWithSubAssetsAsync_Internal",
                                                "TavloEngine.AssetBundle::Unload",
                                                "TavloEngine.AssetBundle::GetAllAssetNames",
                                                "TavloEngine.AssetBundle::GetAllScenePaths",
                                                nullptr};

// Must keep the order of the names above. Swapped entries still compile and would bind a managed
// method to the wrong native function.
const void* const s_AssetBundle_IcallFuncs[] = {F_(&AssetBundleCreateRequest_Get_Custom_PropAssetBundle),
                                                F_(&AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks),
                                                F_(&AssetBundleRequest_Get_Custom_PropAsset),
                                                F_(&AssetBundleRequest_Get_Custom_PropAllAssets),
                                                F_(&AssetBundle_CUSTOM_LoadFromFileAsync),
                                                F_(&AssetBundle_CUSTOM_LoadFromFile),
                                                F_(&AssetBundle_CUSTOM_LoadFromMemoryAsync),
                                                F_(&AssetBundle_CUSTOM_LoadFromMemory),
                                                F_(&AssetBundle_Get_Custom_PropMainAsset),
                                                F_(&AssetBundle_Get_Custom_PropIsStreamedSceneAssetBundle),
                                                F_(&AssetBundle_CUSTOM_Contains),
                                                F_(&AssetBundle_CUSTOM_Load),
                                                F_(&AssetBundle_CUSTOM_LoadAsync),
                                                F_(&AssetBundle_CUSTOM_LoadAll),
                                                F_(&AssetBundle_CUSTOM_LoadAsset_Internal),
                                                F_(&AssetBundle_CUSTOM_LoadAssetAsync_Internal),
                                                F_(&AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal),
                                                F_(&AssetBundle_CUSTOM_LoadAssetWithSubAssetsAsync_Internal),
                                                F_(&AssetBundle_CUSTOM_Unload),
                                                F_(&AssetBundle_CUSTOM_GetAllAssetNames),
                                                F_(&AssetBundle_CUSTOM_GetAllScenePaths),
                                                nullptr};
// Both tables hold pointers of equal size, so equal byte sizes mean equal counts. A name added
// without its function stops the build.
static_assert(sizeof(s_AssetBundle_IcallNames) == sizeof(s_AssetBundle_IcallFuncs), "one function per name");
// The sizes alone would still agree if both tables lost an entry, so the count is fixed too.
// Adding a call means raising 22 to 23.
static_assert(sizeof(s_AssetBundle_IcallNames) / sizeof(s_AssetBundle_IcallNames[0]) == 22,
              "21 calls and the closing null");
} // namespace

// The one function here visible outside the unnamed namespace. It must run before scripts make any
// of these calls.
void ExportAssetBundleBindings()
{
    // The length is not passed along; the closing null entries mark the end.
    RegisterInternalCallArrays(s_AssetBundle_IcallNames, s_AssetBundle_IcallFuncs);
}
