// Internal calls of the base-class group: the SystemInfo queries, the managed Coroutine handle's
// finaliser and the ScriptableObject creation calls.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Cameras/RenderingSupport.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingObjectServices.h"

namespace
{
// The device type scripts see: a desktop.
constexpr int kDesktopDeviceType = 3;
// The one threading mode that get_graphicsMultiThreaded reports as true.
constexpr int kThreadedGfxMode = 1;
// Highest accepted index into the render texture table; the range starts at 0, so 23 values pass.
constexpr int kLastRenderTextureFormat = 22;
// Texture formats start at 1, so 0 is refused, unlike in the render texture query.
constexpr int kFirstTextureFormat = 1;
// Highest accepted texture format, itself included.
constexpr int kLastTextureFormat = 61;

// The SystemInfo functions take no self because the managed properties are static. A new managed
// string is made on each read, here and in the other string getters.
MonoString* SystemInfo_Get_Custom_PropOperatingSystem()
{
    return MonoStringNew(systeminfo::GetOperatingSystem());
}
// Enumerations cross to the managed side as plain integers, so the native values must stay equal
// to those of the managed enumeration.
int SystemInfo_Get_Custom_PropOperatingSystemFamily()
{
    return int(systeminfo::GetOperatingSystemFamily());
}
MonoString* SystemInfo_Get_Custom_PropProcessorType()
{
    return MonoStringNew(systeminfo::GetProcessorType());
}
// The figure is in megahertz.
int SystemInfo_Get_Custom_PropProcessorFrequency()
{
    return systeminfo::GetProcessorFrequencyMHz();
}
int SystemInfo_Get_Custom_PropProcessorCount()
{
    return systeminfo::GetProcessorCount();
}
// The figure is in megabytes, like the one for graphics memory below.
int SystemInfo_Get_Custom_PropSystemMemorySize()
{
    return systeminfo::GetPhysicalMemoryMB();
}
int SystemInfo_Get_Custom_PropGraphicsMemorySize()
{
    // Converted because the managed property is a signed integer.
    return int(GetGraphicsCaps().videoMemoryMB);
}
MonoString* SystemInfo_Get_Custom_PropGraphicsDeviceName()
{
    // From here on, the graphics answers come mainly from the shared capability record, not from a
    // fresh question to the device.
    return MonoStringNew(GetGraphicsCaps().rendererString.c_str());
}
MonoString* SystemInfo_Get_Custom_PropGraphicsDeviceVendor()
{
    return MonoStringNew(GetGraphicsCaps().vendorString.c_str());
}
int SystemInfo_Get_Custom_PropGraphicsDeviceID()
{
    return GetGraphicsCaps().rendererID;
}
int SystemInfo_Get_Custom_PropGraphicsDeviceVendorID()
{
    return GetGraphicsCaps().vendorID;
}
int SystemInfo_Get_Custom_PropGraphicsDeviceType()
{
    // Can be asked when there is no graphics device. GetGfxDevice is called only after the test,
    // and 0 is the answer without one.
    return IsGfxDevice() ? int(GetGfxDevice().GetRenderer()) : 0;
}
bool SystemInfo_Get_Custom_PropUsesOpenGLTextureCoords()
{
    return GetGraphicsCaps().usesOpenGLTextureCoords;
}
MonoString* SystemInfo_Get_Custom_PropGraphicsDeviceVersion()
{
    return MonoStringNew(GetGraphicsCaps().deviceVersionString.c_str());
}
int SystemInfo_Get_Custom_PropGraphicsShaderLevel()
{
    return GetGraphicsCaps().shaderCaps;
}
bool SystemInfo_Get_Custom_PropGraphicsMultiThreaded()
{
    // Compares with one mode, so every other threading mode answers false.
    return GetGfxThreadingMode() == kThreadedGfxMode;
}
bool SystemInfo_Get_Custom_PropSupportsShadows()
{
    return CheckPlatformSupportsShadows();
}
bool SystemInfo_Get_Custom_PropSupportsRawShadowDepthSampling()
{
    // Needs both the capability and shadow support as a whole. A device that can sample raw depth
    // still answers false where shadows are unsupported, so this is never true while
    // supportsShadows is false.
    return GetGraphicsCaps().hasRawShadowDepthSampling && CheckPlatformSupportsShadows();
}
// Serves two names in the table below, get_supportsRenderTextures and get_supportsStencil.
// Changing the answer for one of them needs a function of its own.
bool SystemInfo_Get_Custom_PropSupportsAlways()
{
    return true;
}
bool SystemInfo_Get_Custom_PropSupportsMotionVectors()
{
    return SupportsMotionVectors();
}
bool SystemInfo_Get_Custom_PropSupportsRenderToCubemap()
{
    return GetGraphicsCaps().hasRenderToCubemap;
}
bool SystemInfo_Get_Custom_PropSupportsImageEffects()
{
    // The field is read as a number, and anything above 0 counts as support.
    return int(GetGraphicsCaps().hasImageEffects) > 0;
}
bool SystemInfo_Get_Custom_PropSupports3DTextures()
{
    return GetGraphicsCaps().has3DTexture;
}
bool SystemInfo_Get_Custom_PropSupports2DArrayTextures()
{
    return GetGraphicsCaps().has2DArrayTexture;
}
bool SystemInfo_Get_Custom_PropSupportsCubemapArrayTextures()
{
    return GetGraphicsCaps().hasCubeArrayTexture;
}
int SystemInfo_Get_Custom_PropCopyTextureSupport()
{
    return int(GetGraphicsCaps().copyTextureSupport);
}
bool SystemInfo_Get_Custom_PropSupportsComputeShaders()
{
    return GetGraphicsCaps().hasComputeShaders;
}
bool SystemInfo_Get_Custom_PropSupportsInstancing()
{
    return GetGraphicsCaps().hasInstancing;
}
bool SystemInfo_Get_Custom_PropSupportsSparseTextures()
{
    // Reduces the stored value to yes or no; a script cannot see which value it was.
    return GetGraphicsCaps().sparseTextures != 0;
}
int SystemInfo_Get_Custom_PropSupportedRenderTargetCount()
{
    return GetGraphicsCaps().maxMRTs;
}
bool SystemInfo_Get_Custom_PropUsesReversedZBuffer()
{
    return GetGraphicsCaps().usesReverseZ;
}
// Scripts can cast any integer to the managed enumeration, so the value is checked before it
// becomes an array index.
bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(int format)
{
    // Accepts 0 to 22: 22 is still looked up, while -1 and 23 raise. The raise does not return, so
    // the lookup below is not reached with a bad index.
    if (format < 0 || format > kLastRenderTextureFormat)
        Scripting::RaiseArgumentException(
            "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    // Read directly by format number, so the table needs at least 23 entries.
    // kLastRenderTextureFormat and the table have to grow together.
    return GetGraphicsCaps().supportsRenderTextureFormat[format];
}
// Same pattern as the render texture query, with its own range and table.
bool SystemInfo_CUSTOM_SupportsTextureFormat(int format)
{
    // Accepts 1 to 61, so both 0 and 62 raise an argument exception.
    if (format < kFirstTextureFormat || format > kLastTextureFormat)
        Scripting::RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    // The index is not shifted down by the first format: format 1 reads slot 1 and format 61 reads
    // slot 61, so the table needs at least 62 entries.
    return GetGraphicsCaps().supportsTextureFormat[format];
}
int SystemInfo_Get_Custom_PropNpotSupport()
{
    return GetGraphicsCaps().npot;
}
MonoString* SystemInfo_Get_Custom_PropDeviceUniqueIdentifier()
{
    return MonoStringNew(systeminfo::GetDeviceUniqueIdentifier());
}
MonoString* SystemInfo_Get_Custom_PropDeviceName()
{
    return MonoStringNew(systeminfo::GetDeviceName());
}
MonoString* SystemInfo_Get_Custom_PropDeviceModel()
{
    return MonoStringNew(systeminfo::GetDeviceModel());
}
// This and the location, vibration and audio answers come from the system layer, whereas the
// gyroscope answer below is fixed.
bool SystemInfo_Get_Custom_PropSupportsAccelerometer()
{
    return systeminfo::SupportsAccelerometer();
}
// Desktop players have no gyroscope (the input module's answer).
bool SystemInfo_Get_Custom_PropSupportsGyroscope()
{
    return false;
}
bool SystemInfo_Get_Custom_PropSupportsLocationService()
{
    return systeminfo::SupportsLocationService();
}
bool SystemInfo_Get_Custom_PropSupportsVibration()
{
    return systeminfo::SupportsVibration();
}
bool SystemInfo_Get_Custom_PropSupportsAudio()
{
    return systeminfo::SupportsAudio();
}
int SystemInfo_Get_Custom_PropDeviceType()
{
    // A constant, so the hardware is not asked.
    return kDesktopDeviceType;
}
int SystemInfo_Get_Custom_PropMaxTextureSize()
{
    return GetGraphicsCaps().maxTextureSize;
}
int SystemInfo_Get_Custom_PropMaxRenderTextureSize()
{
    return GetGraphicsCaps().maxRenderTextureSize;
}

// Runs on the runtime's finaliser thread (or wherever a script calls it): the record is only
// handed to the main thread here, once.
void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self)
{
    // Passes on the managed object, not a native pointer, so that finding the record and making
    // sure it is released once both stay in Coroutine.
    Coroutine::ReleaseManagedHandle(self);
}

// The managed object exists already when this is called; it is handed over so that the engine can
// make its native side. The two CreateInstance calls work the other way round and return a new
// object.
void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(MonoObject* self)
{
    Scripting::CreateEngineScriptableObject(self);
}
void ScriptableObject_CUSTOM_INTERNAL_CALL_SetDirty(MonoObject* self)
{
    // The wrapper check is all this call does: a live object returns with nothing changed, and a
    // wrapper without a native object raises.
    if (Scripting::GetCachedPtrFromScriptingWrapper(self) == nullptr)
        Scripting::RaiseNullExceptionObject(self);
}
MonoObject* ScriptableObject_CUSTOM_CreateInstance(MonoString* className)
{
    // The local string owns the text, so the pointer given to the next call stays valid until that
    // call returns.
    const std::string name = MonoStringToCpp(className);
    return Scripting::CreateScriptableObject(name.c_str());
}
// Variant for a script that has the type object at hand, which avoids the lookup by class name.
MonoObject* ScriptableObject_CUSTOM_CreateInstanceFromType(MonoObject* type)
{
    return Scripting::CreateScriptableObjectWithType(type, true);
}

// Adjacent string literals are joined by the compiler, so SYSTEM_INFO("get_deviceName") becomes
// "TavloEngine.SystemInfo::get_deviceName". The argument must be a literal, not a variable.
#define SYSTEM_INFO(name) "TavloEngine.SystemInfo::" name
// Two parallel arrays, each closed by a null entry, registered in this order.
const char* const kBaseClassNames[] = {
    SYSTEM_INFO("get_operatingSystem"),
    SYSTEM_INFO("get_operatingSystemFamily"),
    SYSTEM_INFO("get_processorType"),
    SYSTEM_INFO("get_processorFrequency"),
    SYSTEM_INFO("get_processorCount"),
    SYSTEM_INFO("get_systemMemorySize"),
    SYSTEM_INFO("get_graphicsMemorySize"),
    SYSTEM_INFO("get_graphicsDeviceName"),
    SYSTEM_INFO("get_graphicsDeviceVendor"),
    SYSTEM_INFO("get_graphicsDeviceID"),
    SYSTEM_INFO("get_graphicsDeviceVendorID"),
    SYSTEM_INFO("get_graphicsDeviceType"),
    SYSTEM_INFO("get_usesOpenGLTextureCoords"),
    SYSTEM_INFO("get_graphicsDeviceVersion"),
    SYSTEM_INFO("get_graphicsShaderLevel"),
    SYSTEM_INFO("get_graphicsMultiThreaded"),
    SYSTEM_INFO("get_supportsShadows"),
    SYSTEM_INFO("get_supportsRawShadowDepthSampling"),
    SYSTEM_INFO("get_supportsRenderTextures"),
    SYSTEM_INFO("get_supportsMotionVectors"),
    SYSTEM_INFO("get_supportsRenderToCubemap"),
    SYSTEM_INFO("get_supportsImageEffects"),
    SYSTEM_INFO("get_supports3DTextures"),
    SYSTEM_INFO("get_supports2DArrayTextures"),
    SYSTEM_INFO("get_supportsCubemapArrayTextures"),
    SYSTEM_INFO("get_copyTextureSupport"),
    SYSTEM_INFO("get_supportsComputeShaders"),
    SYSTEM_INFO("get_supportsInstancing"),
    SYSTEM_INFO("get_supportsSparseTextures"),
    SYSTEM_INFO("get_supportedRenderTargetCount"),
    SYSTEM_INFO("get_usesReversedZBuffer"),
    SYSTEM_INFO("get_supportsStencil"),
    SYSTEM_INFO("SupportsRenderTextureFormat"),
    SYSTEM_INFO("SupportsTextureFormat"),
    SYSTEM_INFO("get_npotSupport"),
    SYSTEM_INFO("get_deviceUniqueIdentifier"),
    SYSTEM_INFO("get_deviceName"),
    SYSTEM_INFO("get_deviceModel"),
    SYSTEM_INFO("get_supportsAccelerometer"),
    SYSTEM_INFO("get_supportsGyroscope"),
    SYSTEM_INFO("get_supportsLocationService"),
    SYSTEM_INFO("get_supportsVibration"),
    SYSTEM_INFO("get_supportsAudio"),
    SYSTEM_INFO("get_deviceType"),
    SYSTEM_INFO("get_maxTextureSize"),
    SYSTEM_INFO("get_maxRenderTextureSize"),
    "TavloEngine.Coroutine::ReleaseCoroutine",
    "TavloEngine.ScriptableObject::Internal_CreateScriptableObject",
    "TavloEngine.ScriptableObject::INTERNAL_CALL_SetDirty",
    "TavloEngine.ScriptableObject::CreateInstance",
    "TavloEngine.ScriptableObject::CreateInstanceFromType",
    nullptr,
};
#undef SYSTEM_INFO
// Adds the address-of sign and the cast, so the table can list bare function names. It is
// undefined right after the table to keep so short a name from leaking into later code.
#define F(function) reinterpret_cast<const void*>(&function)
// Entry n here answers entry n of the names, and nothing checks the pairing itself: two swapped
// getters of the same type would compile and give scripts each other's values. Insert a new call
// at the same place in both tables.
const void* const kBaseClassFunctions[] = {
    F(SystemInfo_Get_Custom_PropOperatingSystem),
    F(SystemInfo_Get_Custom_PropOperatingSystemFamily),
    F(SystemInfo_Get_Custom_PropProcessorType),
    F(SystemInfo_Get_Custom_PropProcessorFrequency),
    F(SystemInfo_Get_Custom_PropProcessorCount),
    F(SystemInfo_Get_Custom_PropSystemMemorySize),
    F(SystemInfo_Get_Custom_PropGraphicsMemorySize),
    F(SystemInfo_Get_Custom_PropGraphicsDeviceName),
    F(SystemInfo_Get_Custom_PropGraphicsDeviceVendor),
    F(SystemInfo_Get_Custom_PropGraphicsDeviceID),
    F(SystemInfo_Get_Custom_PropGraphicsDeviceVendorID),
    F(SystemInfo_Get_Custom_PropGraphicsDeviceType),
    F(SystemInfo_Get_Custom_PropUsesOpenGLTextureCoords),
    F(SystemInfo_Get_Custom_PropGraphicsDeviceVersion),
    F(SystemInfo_Get_Custom_PropGraphicsShaderLevel),
    F(SystemInfo_Get_Custom_PropGraphicsMultiThreaded),
    F(SystemInfo_Get_Custom_PropSupportsShadows),
    F(SystemInfo_Get_Custom_PropSupportsRawShadowDepthSampling),
    F(SystemInfo_Get_Custom_PropSupportsAlways),
    F(SystemInfo_Get_Custom_PropSupportsMotionVectors),
    F(SystemInfo_Get_Custom_PropSupportsRenderToCubemap),
    F(SystemInfo_Get_Custom_PropSupportsImageEffects),
    F(SystemInfo_Get_Custom_PropSupports3DTextures),
    F(SystemInfo_Get_Custom_PropSupports2DArrayTextures),
    F(SystemInfo_Get_Custom_PropSupportsCubemapArrayTextures),
    F(SystemInfo_Get_Custom_PropCopyTextureSupport),
    F(SystemInfo_Get_Custom_PropSupportsComputeShaders),
    F(SystemInfo_Get_Custom_PropSupportsInstancing),
    F(SystemInfo_Get_Custom_PropSupportsSparseTextures),
    F(SystemInfo_Get_Custom_PropSupportedRenderTargetCount),
    F(SystemInfo_Get_Custom_PropUsesReversedZBuffer),
    F(SystemInfo_Get_Custom_PropSupportsAlways),
    F(SystemInfo_CUSTOM_SupportsRenderTextureFormat),
    F(SystemInfo_CUSTOM_SupportsTextureFormat),
    F(SystemInfo_Get_Custom_PropNpotSupport),
    F(SystemInfo_Get_Custom_PropDeviceUniqueIdentifier),
    F(SystemInfo_Get_Custom_PropDeviceName),
    F(SystemInfo_Get_Custom_PropDeviceModel),
    F(SystemInfo_Get_Custom_PropSupportsAccelerometer),
    F(SystemInfo_Get_Custom_PropSupportsGyroscope),
    F(SystemInfo_Get_Custom_PropSupportsLocationService),
    F(SystemInfo_Get_Custom_PropSupportsVibration),
    F(SystemInfo_Get_Custom_PropSupportsAudio),
    F(SystemInfo_Get_Custom_PropDeviceType),
    F(SystemInfo_Get_Custom_PropMaxTextureSize),
    F(SystemInfo_Get_Custom_PropMaxRenderTextureSize),
    F(Coroutine_CUSTOM_ReleaseCoroutine),
    F(ScriptableObject_CUSTOM_Internal_CreateScriptableObject),
    F(ScriptableObject_CUSTOM_INTERNAL_CALL_SetDirty),
    F(ScriptableObject_CUSTOM_CreateInstance),
    F(ScriptableObject_CUSTOM_CreateInstanceFromType),
    nullptr,
};
#undef F
// Written as 51 + 1 to keep the calls and the closing null apart; a new call changes the 51 and
// the message.
static_assert(sizeof(kBaseClassNames) / sizeof(kBaseClassNames[0]) == 51 + 1, "51 calls and the closing null");
// Compares byte sizes, which works because the entries of both tables are pointers of the same
// size. It catches a missing entry but not a wrong order.
static_assert(sizeof(kBaseClassNames) == sizeof(kBaseClassFunctions), "one function per name");
} // namespace

// Registers the whole group in one go, SystemInfo, Coroutine and ScriptableObject together, and
// has to run before scripts use any of them.
void ExportBaseClassBindings()
{
    // No count is passed, so the null at the end of the tables must stay the last entry.
    RegisterInternalCallArrays(kBaseClassNames, kBaseClassFunctions);
}
