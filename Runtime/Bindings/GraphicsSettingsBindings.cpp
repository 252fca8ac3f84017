// Internal calls of TavloEngine.QualitySettings and TavloEngine.RenderSettings: the current quality
// level and the active scene's render settings as scripts read and change them. The managers keep
// their own bounds; these calls pass values on unchanged, except the device's queued frames.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"

namespace
{
// Fetched anew on each call, so no binding keeps a manager reference between script calls. Writes
// to quality values go through this accessor, because the setters live on the manager and not on
// the level record.
QualitySettings& Quality()
{
    return GetQualitySettings();
}
// The const reference makes this the read side only: a getter can copy a field out, but a change
// has to go through a Quality() setter. It names the level that is current at the moment of the
// call, so use it at once and do not hold it across a level change, after which it may still refer
// to the previous level's record.
const QualitySetting& Level()
{
    return GetQualitySettings().GetCurrent();
}

// Builds a new managed string array in the manager's order, so that position i in the script's
// array is the index i that SetQualityLevel takes. With no levels the loop is skipped and the
// script gets an array of length zero, not null.
MonoArray* QualitySettings_get_names()
{
    // The local vector keeps the character buffers alive until the loop is done, since c_str()
    // below points into its elements.
    const std::vector<core::string> names = Quality().GetQualitySettingsNames();
    // The elements are references to managed strings, so the element size is that of a pointer and
    // not of any character data. The length is fixed here; the loop fills exactly that many slots.
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    // Each name is turned into a new managed string of an explicit byte length taken from size(),
    // so the terminator is not what ends it. The cast to MonoObject* is needed because the array
    // helper hands out slots of the general object type, and a managed string is an object.
    for (size_t i = 0; i < names.size(); ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) =
            reinterpret_cast<MonoObject*>(MonoStringNewLength(names[i].c_str(), int(names[i].size())));
    return array;
}
// Gives the index of the current level, the same number that get_currentLevel returns; both script
// names read one value.
int QualitySettings_GetQualityLevel()
{
    return Quality().GetCurrentIndex();
}
// The flag arrives as one byte, the size Mono uses for a managed bool in an internal call, and is
// turned into a C++ bool by comparing with zero, so any nonzero byte counts as true. The same
// pattern is used by the other bool parameters below.
void QualitySettings_SetQualityLevel(int index, uint8_t applyExpensiveChanges)
{
    Quality().SetCurrentIndex(index, applyExpensiveChanges != 0);
}
int QualitySettings_get_currentLevel()
{
    return Quality().GetCurrentIndex();
}
// A property setter has no room for a second argument, so the expensive changes are always
// requested here: assigning 2 does the same as SetQualityLevel(2, true). A script that wants to
// avoid them has to use the method form.
void QualitySettings_set_currentLevel(int index)
{
    Quality().SetCurrentIndex(index, true);
}
// Computes the neighbour from the index at the time of the call: at level 2 it asks for 3. There
// is no test for the last level here, so from the highest index the number handed on is one past
// the end, and what becomes of it is up to SetCurrentIndex.
void QualitySettings_IncreaseLevel(uint8_t applyExpensiveChanges)
{
    Quality().SetCurrentIndex(Quality().GetCurrentIndex() + 1, applyExpensiveChanges != 0);
}
// Mirror of IncreaseLevel. At level 2 it asks for 1, and at level 0 it hands on -1, so
// SetCurrentIndex has to accept a negative argument.
void QualitySettings_DecreaseLevel(uint8_t applyExpensiveChanges)
{
    Quality().SetCurrentIndex(Quality().GetCurrentIndex() - 1, applyExpensiveChanges != 0);
}

// This begins the pairs that share one shape: the getter copies a field of the current level, the
// setter calls the manager. After a switch to another level the getter therefore answers from that
// level's record.
int QualitySettings_get_pixelLightCount()
{
    return Level().pixelLightCount;
}
void QualitySettings_set_pixelLightCount(int value)
{
    Quality().SetPixelLightCount(value);
}
int QualitySettings_get_shadows()
{
    return Level().shadows;
}
// The managed enum travels as a plain int and is cast here. The cast checks nothing, so a number
// with no matching enumerator still reaches SetShadowQuality as it is. The numeric values of the
// managed and native enums must stay the same, as the getter sends the number straight back.
void QualitySettings_set_shadows(int value)
{
    Quality().SetShadowQuality(QualitySettings::ShadowQuality(value));
}
int QualitySettings_get_shadowProjection()
{
    return Level().shadowProjection;
}
// Unlike shadows and shadowResolution, this value goes to the manager as an int with no enum cast,
// since SetShadowProjection can take the number directly.
void QualitySettings_set_shadowProjection(int value)
{
    Quality().SetShadowProjection(value);
}
int QualitySettings_get_shadowCascades()
{
    return Level().shadowCascades;
}
// The count is handed on as given; this call does not pick or adjust the split values, which have
// their own setters below.
void QualitySettings_set_shadowCascades(int value)
{
    Quality().SetShadowCascades(value);
}
float QualitySettings_get_shadowDistance()
{
    return Level().shadowDistance;
}
void QualitySettings_set_shadowDistance(float value)
{
    Quality().SetShadowDistance(value);
}
int QualitySettings_get_shadowResolution()
{
    return Level().shadowResolution;
}
// Same cast as in set_shadows, with the same condition: the numbers of the script enum and of
// ShadowResolution have to agree, because no table translates between them.
void QualitySettings_set_shadowResolution(int value)
{
    Quality().SetShadowResolution(QualitySettings::ShadowResolution(value));
}
float QualitySettings_get_shadowNearPlaneOffset()
{
    return Level().shadowNearPlaneOffset;
}
void QualitySettings_set_shadowNearPlaneOffset(float value)
{
    Quality().SetShadowNearPlaneOffset(value);
}
// One float is enough for this split, so it can be returned directly; the four-cascade split is a
// vector and needs the pointer form further down.
float QualitySettings_get_shadowCascade2Split()
{
    return Level().shadowCascade2Split;
}
void QualitySettings_set_shadowCascade2Split(float value)
{
    Quality().SetShadowCascade2Split(value);
}
// A struct is not returned by value across the internal call. The managed side passes the address
// of its own Vector3f and the result is written there, so the caller owns the storage and the
// pointer must be valid. The other INTERNAL_ getters work the same way.
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* out)
{
    *out = Level().shadowCascade4Split;
}
// Counterpart of the getter: the vector comes in by address and is read during the call, so the
// script's variable is only borrowed. The pointer is dereferenced without a test.
void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    Quality().SetShadowCascade4Split(*value);
}
// The script name and the native field differ: masterTextureLimit is stored as textureQuality in
// the level record. Search for both names when changing this setting.
int QualitySettings_get_masterTextureLimit()
{
    return Level().textureQuality;
}
void QualitySettings_set_masterTextureLimit(int value)
{
    Quality().SetMasterTextureLimit(value);
}
// Another pair of differing names: the script's anisotropicFiltering is the field
// anisotropicTextures, with SetAnisotropicTextures as its setter. The value crosses as an int in
// both directions.
int QualitySettings_get_anisotropicFiltering()
{
    return Level().anisotropicTextures;
}
void QualitySettings_set_anisotropicFiltering(int value)
{
    Quality().SetAnisotropicTextures(value);
}
float QualitySettings_get_lodBias()
{
    return Level().lodBias;
}
void QualitySettings_set_lodBias(float value)
{
    Quality().SetLODBias(value);
}
// Returns the stored level number by itself; lodBias is a separate field and is not worked into
// the result.
int QualitySettings_get_maximumLODLevel()
{
    return Level().maximumLODLevel;
}
void QualitySettings_set_maximumLODLevel(int value)
{
    Quality().SetMaximumLODLevel(value);
}
int QualitySettings_get_particleRaycastBudget()
{
    return Level().particleRaycastBudget;
}
void QualitySettings_set_particleRaycastBudget(int value)
{
    Quality().SetParticleRaycastBudget(value);
}
// Bool getters return a C++ bool while bool setters take a uint8_t. The return value can only be 0
// or 1, whereas an incoming byte is normalised by the setter's comparison.
bool QualitySettings_get_softParticles()
{
    return Level().softParticles;
}
void QualitySettings_set_softParticles(uint8_t value)
{
    Quality().SetSoftParticles(value != 0);
}
bool QualitySettings_get_softVegetation()
{
    return Level().softVegetation;
}
void QualitySettings_set_softVegetation(uint8_t value)
{
    Quality().SetSoftVegetation(value != 0);
}
bool QualitySettings_get_realtimeReflectionProbes()
{
    return Level().realtimeReflectionProbes;
}
// Follows the byte-to-bool pattern, so 0 turns the option off and 1, or any other nonzero byte,
// turns it on.
void QualitySettings_set_realtimeReflectionProbes(uint8_t value)
{
    Quality().SetRealtimeReflectionProbes(value != 0);
}
bool QualitySettings_get_billboardsFaceCameraPosition()
{
    return Level().billboardsFaceCameraPosition;
}
void QualitySettings_set_billboardsFaceCameraPosition(uint8_t value)
{
    Quality().SetBillboardsFaceCameraPosition(value != 0);
}
// Reads the level record, so this is the setting as stored and not a query to the graphics device.
// Compare get_maxQueuedFrames, which does ask the device.
int QualitySettings_get_vSyncCount()
{
    return Level().vSyncCount;
}
void QualitySettings_set_vSyncCount(int value)
{
    Quality().SetVSyncCount(value);
}
// Like vSyncCount, this is the value of the current level's record; no device is consulted, so it
// can be read even when there is none.
int QualitySettings_get_antiAliasing()
{
    return Level().antiAliasing;
}
void QualitySettings_set_antiAliasing(int value)
{
    Quality().SetAntiAliasing(value);
}
int QualitySettings_get_blendWeights()
{
    return Level().blendWeights;
}
// The number is passed on as an int, so a script enum behind it has to use the values that
// SetBlendWeights expects; there is no translation here.
void QualitySettings_set_blendWeights(int value)
{
    Quality().SetBlendWeights(value);
}
// The two async upload settings are independent fields of the level record, each with its own
// setter, so changing the time slice leaves the buffer size to its own call.
int QualitySettings_get_asyncUploadTimeSlice()
{
    return Level().asyncUploadTimeSlice;
}
void QualitySettings_set_asyncUploadTimeSlice(int value)
{
    Quality().SetAsyncUploadTimeSlice(value);
}
int QualitySettings_get_asyncUploadBufferSize()
{
    return Level().asyncUploadBufferSize;
}
void QualitySettings_set_asyncUploadBufferSize(int value)
{
    Quality().SetAsyncUploadBufferSize(value);
}

// This value belongs to the graphics device and not to the quality level, so switching levels is
// not what determines the answer. Without a device the result is -1, and the test has to come
// first because GetGfxDevice() is used as a reference with no check of its own here.
int QualitySettings_get_maxQueuedFrames()
{
    return IsGfxDevice() ? GetGfxDevice().GetMaxBufferedFrames() : -1;
}
// Limits the number to the range -1 to 10 and gives it to the device. It is kept nowhere else: if
// there is no device the call does nothing, and the getter goes on returning -1.
void QualitySettings_set_maxQueuedFrames(int value)
{
    // Worked values: -5 becomes -1, 25 becomes 10, while -1, 0, 3 and 10 pass unchanged. Zero is
    // not treated specially at this point.
    const int frames = value < -1 ? -1 : (value > 10 ? 10 : value);
    if (IsGfxDevice())
        GetGfxDevice().SetMaxBufferedFrames(frames);
}
// Comes from the player settings, not from the quality level, so it does not vary with the current
// index. There is no setter among these calls, which makes it read-only for scripts.
int QualitySettings_get_desiredColorSpace()
{
    return GetPlayerSettings().GetColorSpace();
}
// Reads the same player setting as get_desiredColorSpace, so scripts see equal values from both
// properties.
int QualitySettings_get_activeColorSpace()
{
    return GetPlayerSettings().GetColorSpace();
}

// ---- render settings of the active scene

RenderSettings& Scene()
{
    return GetRenderSettings();
}

bool RenderSettings_get_fog()
{
    return Scene().GetUseFog();
}
// Shows the order that the fog setters share: store first, then ApplyFogParams(). Applying before
// the store would work from the old value, and leaving the second call out would change only the
// stored setting. A new fog setter should follow the same two steps.
void RenderSettings_set_fog(uint8_t value)
{
    Scene().SetUseFog(value != 0);
    Scene().ApplyFogParams();
}
int RenderSettings_get_fogMode()
{
    return Scene().GetFogMode();
}
// The mode crosses as an int and is stored without an enum cast or a range test here. The change
// of mode is applied at once, together with the density and distances already stored.
void RenderSettings_set_fogMode(int value)
{
    Scene().SetFogMode(value);
    Scene().ApplyFogParams();
}
// Colours use the pointer form described at the four-cascade split: the script supplies the
// ColorRGBAf and all of it is overwritten.
void RenderSettings_INTERNAL_get_fogColor(ColorRGBAf* out)
{
    *out = Scene().GetFogColor();
}
void RenderSettings_INTERNAL_set_fogColor(const ColorRGBAf* value)
{
    Scene().SetFogColor(*value);
    Scene().ApplyFogParams();
}
float RenderSettings_get_fogDensity()
{
    return Scene().GetFogDensity();
}
// Stores the density whatever the fog mode is; neither the mode nor the on/off flag is touched, so
// setting a density does not by itself switch fog on.
void RenderSettings_set_fogDensity(float value)
{
    Scene().SetFogDensity(value);
    Scene().ApplyFogParams();
}
float RenderSettings_get_fogStartDistance()
{
    return Scene().GetLinearFogStart();
}
// Start and end are set and applied one at a time, with no comparison between them here. Moving a
// range from 0..300 to 400..800 by setting the start first passes through 400..300, and that
// intermediate pair is already applied. Setting the end first gives 0..800 in between.
void RenderSettings_set_fogStartDistance(float value)
{
    Scene().SetLinearFogStart(value);
    Scene().ApplyFogParams();
}
float RenderSettings_get_fogEndDistance()
{
    return Scene().GetLinearFogEnd();
}
// The native name is LinearFogEnd, the partner of LinearFogStart. This call leaves the start
// distance as it is.
void RenderSettings_set_fogEndDistance(float value)
{
    Scene().SetLinearFogEnd(value);
    Scene().ApplyFogParams();
}
int RenderSettings_get_ambientMode()
{
    return Scene().GetAmbientMode();
}
// The ambient setters for mode, colours and intensity share a second step,
// UpdateFinalAmbientProbe(), which has to follow the store so that the final probe is built from
// the new value. Without it the stored setting and the final probe would disagree.
void RenderSettings_set_ambientMode(int value)
{
    Scene().SetAmbientMode(value);
    Scene().UpdateFinalAmbientProbe();
}
void RenderSettings_INTERNAL_get_ambientSkyColor(ColorRGBAf* out)
{
    *out = Scene().GetAmbientSkyColor();
}
// Also serves as the setter behind ambientLight, because the function table lists it a second time
// under that name. A change made here therefore affects both script properties.
void RenderSettings_INTERNAL_set_ambientSkyColor(const ColorRGBAf* value)
{
    Scene().SetAmbientSkyColor(*value);
    Scene().UpdateFinalAmbientProbe();
}
void RenderSettings_INTERNAL_get_ambientEquatorColor(ColorRGBAf* out)
{
    *out = Scene().GetAmbientEquatorColor();
}
// The update runs once per setter, so a script that assigns sky, equator and ground colour in a
// row causes three updates of the final probe, the first two with a mix of old and new colours.
void RenderSettings_INTERNAL_set_ambientEquatorColor(const ColorRGBAf* value)
{
    Scene().SetAmbientEquatorColor(*value);
    Scene().UpdateFinalAmbientProbe();
}
void RenderSettings_INTERNAL_get_ambientGroundColor(ColorRGBAf* out)
{
    *out = Scene().GetAmbientGroundColor();
}
// Third of the three ambient colours; unlike the sky colour it is registered under one script name
// only.
void RenderSettings_INTERNAL_set_ambientGroundColor(const ColorRGBAf* value)
{
    Scene().SetAmbientGroundColor(*value);
    Scene().UpdateFinalAmbientProbe();
}
float RenderSettings_get_ambientIntensity()
{
    return Scene().GetAmbientIntensity();
}
// The intensity is stored apart from the colours, which keep their values; its effect on the
// result comes through the probe update that follows. Reading a colour back afterwards therefore
// does not return a scaled one.
void RenderSettings_set_ambientIntensity(float value)
{
    Scene().SetAmbientIntensity(value);
    Scene().UpdateFinalAmbientProbe();
}
// The parameter is untyped, so the compiler checks neither size nor layout. The managed struct
// must have room for sizeof(SphericalHarmonicsL2) bytes and hold its coefficients in the same
// order as the native type; adding a field on one side alone would break both probe calls.
void RenderSettings_INTERNAL_get_ambientProbe(void* out)
{
    memcpy(out, &Scene().GetAmbientProbe(), sizeof(SphericalHarmonicsL2));
}
void RenderSettings_INTERNAL_set_ambientProbe(const void* value)
{
    // The bytes are copied into a local object first, so that the setter gets a properly typed and
    // aligned SphericalHarmonicsL2 instead of a cast view of the script's memory.
    SphericalHarmonicsL2 probe;
    memcpy(&probe, value, sizeof(probe));
    Scene().SetAmbientProbe(probe);
}
float RenderSettings_get_reflectionIntensity()
{
    return Scene().GetReflectionIntensity();
}
void RenderSettings_set_reflectionIntensity(float value)
{
    Scene().SetReflectionIntensity(value);
}
int RenderSettings_get_reflectionBounces()
{
    return Scene().GetReflectionBounces();
}
// CheckConsistency() comes after the store because it examines the object's fields; run earlier it
// would see the old count. A script should read the property back if it needs to know the value in
// force.
void RenderSettings_set_reflectionBounces(int value)
{
    Scene().SetReflectionBounces(value);
    Scene().CheckConsistency();
}
float RenderSettings_get_haloStrength()
{
    return Scene().GetHaloStrength();
}
// Halo and flare values need no second step here: they are stored, and neither a fog nor an
// ambient update follows.
void RenderSettings_set_haloStrength(float value)
{
    Scene().SetHaloStrength(value);
}
float RenderSettings_get_flareStrength()
{
    return Scene().GetFlareStrength();
}
void RenderSettings_set_flareStrength(float value)
{
    Scene().SetFlareStrength(value);
}
float RenderSettings_get_flareFadeSpeed()
{
    return Scene().GetFlareFadeSpeed();
}
void RenderSettings_set_flareFadeSpeed(float value)
{
    Scene().SetFlareFadeSpeed(value);
}
// Scripts receive the managed wrapper that stands for the material, not the native pointer. The
// wrapper lookup is done on each call, so nothing is kept here.
MonoObject* RenderSettings_get_skybox()
{
    return Scripting::ScriptingWrapperFor(Scene().GetSkyboxMaterial());
}
// Goes from wrapper to native object to Material. The cached pointer is of the general object
// type, so the dynamic cast is what keeps an object of another class from being stored as a
// skybox.
void RenderSettings_set_skybox(MonoObject* material)
{
    Scene().SetSkyboxMaterial(dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material)));
}
// Lights are not engine objects here yet, so the brightest directional light has no wrapper: only
// an assigned sun that still exists is answered.
// The assigned sun while it exists, else the brightest directional light.
MonoObject* RenderSettings_get_sun()
{
    return Scripting::ScriptingWrapperFor(Scene().GetSun());
}
// Stores the light's instance ID and not a pointer, unlike the skybox and the custom reflection.
// The getter then resolves the sun when it is asked for, so a light destroyed in the meantime does
// not leave a dangling pointer in the settings. No type test is made on the object here.
void RenderSettings_set_sun(MonoObject* light)
{
    Scene().SetSunInstanceID(Scripting::GetInstanceIDFor(light));
}
int RenderSettings_get_defaultReflectionMode()
{
    return Scene().GetDefaultReflectionMode();
}
// Chooses the mode only; the cubemap for a custom reflection is assigned separately through
// set_customReflection, and neither call changes the other setting from here.
void RenderSettings_set_defaultReflectionMode(int value)
{
    Scene().SetDefaultReflectionMode(value);
}
int RenderSettings_get_defaultReflectionResolution()
{
    return Scene().GetDefaultReflectionResolution();
}
// Like set_reflectionBounces, the store is followed by CheckConsistency(), so the new resolution
// is subject to the settings object's own rules before the script goes on.
void RenderSettings_set_defaultReflectionResolution(int value)
{
    Scene().SetDefaultReflectionResolution(value);
    Scene().CheckConsistency();
}
MonoObject* RenderSettings_get_customReflection()
{
    return Scripting::ScriptingWrapperFor(Scene().GetCustomReflection());
}
// Same path as set_skybox with Cubemap as the wanted type, so a texture of another class is not
// accepted as a cubemap by the cast.
void RenderSettings_set_customReflection(MonoObject* cubemap)
{
    Scene().SetCustomReflection(dynamic_pptr_cast<Cubemap>(Scripting::GetCachedPtrFromScriptingWrapper(cubemap)));
}
// The order matters: Reset() puts the fields back, then AwakeFromLoad() runs on the same object
// and so works from the reset values. In the opposite order it would act on the settings that are
// about to be discarded.
void RenderSettings_Reset()
{
    Scene().Reset();
    Scene().AwakeFromLoad(AwakeFromLoadMode(0));
}
// Hands out the settings object itself as a managed object. Taking the address is fine because
// Scene() returns a reference to the manager's object and not to a temporary.
MonoObject* RenderSettings_GetRenderSettings()
{
    return Scripting::ScriptingWrapperFor(&Scene());
}

// Turns a function pointer of any signature into the untyped pointer the tables hold; F is
// deduced, so each entry needs only the address. The signature is lost in the process: the
// compiler cannot tell whether a function's parameters match the managed declaration, so both must
// be changed together.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Names and functions are paired by position: entry i here belongs to entry i of the function
// table. Each string has the form namespace.class::method and must match the managed extern method
// letter for letter, which no compiler checks. There are 48 names, followed by a closing nullptr.
const char* const s_RenderSettings_IcallNames[] = {"TavloEngine.RenderSettings::get_fog",
                                                   "TavloEngine.RenderSettings::set_fog",
                                                   "TavloEngine.RenderSettings::get_fogMode",
                                                   "TavloEngine.RenderSettings::set_fogMode",
                                                   "TavloEngine.RenderSettings::INTERNAL_get_fogColor",
                                                   "TavloEngine.RenderSettings::INTERNAL_set_fogColor",
                                                   "TavloEngine.RenderSettings::get_fogDensity",
                                                   "TavloEngine.RenderSettings::set_fogDensity",
                                                   "TavloEngine.RenderSettings::get_fogStartDistance",
                                                   "TavloEngine.RenderSettings::set_fogStartDistance",
                                                   "TavloEngine.RenderSettings::get_fogEndDistance",
                                                   "TavloEngine.RenderSettings::set_fogEndDistance",
                                                   "TavloEngine.RenderSettings::get_ambientMode",
                                                   "TavloEngine.RenderSettings::set_ambientMode",
                                                   "TavloEngine.RenderSettings::INTERNAL_get_ambientSkyColor",
                                                   "TavloEngine.RenderSettings::INTERNAL_set_ambientSkyColor",
                                                   "TavloEngine.RenderSettings::INTERNAL_get_ambientEquatorColor",
                                                   "TavloEngine.RenderSettings::INTERNAL_set_ambientEquatorColor",
                                                   "TavloEngine.RenderSettings::INTERNAL_get_ambientGroundColor",
                                                   "TavloEngine.RenderSettings::INTERNAL_set_ambientGroundColor",
                                                   "TavloEngine.RenderSettings::INTERNAL_get_ambientLight",
                                                   "TavloEngine.RenderSettings::INTERNAL_set_ambientLight",
                                                   "TavloEngine.RenderSettings::get_ambientIntensity",
                                                   "TavloEngine.RenderSettings::set_ambientIntensity",
                                                   "TavloEngine.RenderSettings::INTERNAL_get_ambientProbe",
                                                   "TavloEngine.RenderSettings::INTERNAL_set_ambientProbe",
                                                   "TavloEngine.RenderSettings::get_reflectionIntensity",
                                                   "TavloEngine.RenderSettings::set_reflectionIntensity",
                                                   "TavloEngine.RenderSettings::get_reflectionBounces",
                                                   "TavloEngine.RenderSettings::set_reflectionBounces",
                                                   "TavloEngine.RenderSettings::get_haloStrength",
                                                   "TavloEngine.RenderSettings::set_haloStrength",
                                                   "TavloEngine.RenderSettings::get_flareStrength",
                                                   "TavloEngine.RenderSettings::set_flareStrength",
                                                   "TavloEngine.RenderSettings::get_flareFadeSpeed",
                                                   "TavloEngine.RenderSettings::set_flareFadeSpeed",
                                                   "TavloEngine.RenderSettings::get_skybox",
                                                   "TavloEngine.RenderSettings::set_skybox",
                                                   "TavloEngine.RenderSettings::get_sun",
                                                   "TavloEngine.RenderSettings::set_sun",
                                                   "TavloEngine.RenderSettings::get_defaultReflectionMode",
                                                   "TavloEngine.RenderSettings::set_defaultReflectionMode",
                                                   "TavloEngine.RenderSettings::get_defaultReflectionResolution",
                                                   "TavloEngine.RenderSettings::set_defaultReflectionResolution",
                                                   "TavloEngine.RenderSettings::get_customReflection",
                                                   "TavloEngine.RenderSettings::set_customReflection",
                                                   "TavloEngine.RenderSettings::Reset",
                                                   "TavloEngine.RenderSettings::GetRenderSettings",
                                                   nullptr};

// Must list the functions in exactly the order of the names. Positions 20 and 21, counted from 0,
// are the ambientLight pair and repeat the sky colour functions from positions 14 and 15, so
// ambientLight is an alias with no storage of its own. Removing the repeats as duplicates would
// shift all later entries.
const void* const s_RenderSettings_IcallFuncs[] = {F_(&RenderSettings_get_fog),
                                                   F_(&RenderSettings_set_fog),
                                                   F_(&RenderSettings_get_fogMode),
                                                   F_(&RenderSettings_set_fogMode),
                                                   F_(&RenderSettings_INTERNAL_get_fogColor),
                                                   F_(&RenderSettings_INTERNAL_set_fogColor),
                                                   F_(&RenderSettings_get_fogDensity),
                                                   F_(&RenderSettings_set_fogDensity),
                                                   F_(&RenderSettings_get_fogStartDistance),
                                                   F_(&RenderSettings_set_fogStartDistance),
                                                   F_(&RenderSettings_get_fogEndDistance),
                                                   F_(&RenderSettings_set_fogEndDistance),
                                                   F_(&RenderSettings_get_ambientMode),
                                                   F_(&RenderSettings_set_ambientMode),
                                                   F_(&RenderSettings_INTERNAL_get_ambientSkyColor),
                                                   F_(&RenderSettings_INTERNAL_set_ambientSkyColor),
                                                   F_(&RenderSettings_INTERNAL_get_ambientEquatorColor),
                                                   F_(&RenderSettings_INTERNAL_set_ambientEquatorColor),
                                                   F_(&RenderSettings_INTERNAL_get_ambientGroundColor),
                                                   F_(&RenderSettings_INTERNAL_set_ambientGroundColor),
                                                   F_(&RenderSettings_INTERNAL_get_ambientSkyColor),
                                                   F_(&RenderSettings_INTERNAL_set_ambientSkyColor),
                                                   F_(&RenderSettings_get_ambientIntensity),
                                                   F_(&RenderSettings_set_ambientIntensity),
                                                   F_(&RenderSettings_INTERNAL_get_ambientProbe),
                                                   F_(&RenderSettings_INTERNAL_set_ambientProbe),
                                                   F_(&RenderSettings_get_reflectionIntensity),
                                                   F_(&RenderSettings_set_reflectionIntensity),
                                                   F_(&RenderSettings_get_reflectionBounces),
                                                   F_(&RenderSettings_set_reflectionBounces),
                                                   F_(&RenderSettings_get_haloStrength),
                                                   F_(&RenderSettings_set_haloStrength),
                                                   F_(&RenderSettings_get_flareStrength),
                                                   F_(&RenderSettings_set_flareStrength),
                                                   F_(&RenderSettings_get_flareFadeSpeed),
                                                   F_(&RenderSettings_set_flareFadeSpeed),
                                                   F_(&RenderSettings_get_skybox),
                                                   F_(&RenderSettings_set_skybox),
                                                   F_(&RenderSettings_get_sun),
                                                   F_(&RenderSettings_set_sun),
                                                   F_(&RenderSettings_get_defaultReflectionMode),
                                                   F_(&RenderSettings_set_defaultReflectionMode),
                                                   F_(&RenderSettings_get_defaultReflectionResolution),
                                                   F_(&RenderSettings_set_defaultReflectionResolution),
                                                   F_(&RenderSettings_get_customReflection),
                                                   F_(&RenderSettings_set_customReflection),
                                                   F_(&RenderSettings_Reset),
                                                   F_(&RenderSettings_GetRenderSettings),
                                                   nullptr};
// Both tables hold pointers of equal size, so equal byte sizes mean equal counts: 49 entries each
// with the nullptr, or 392 bytes where a pointer has 8. It catches a name added without its
// function, but not two entries in swapped order, which would compile and bind the wrong function.
static_assert(sizeof(s_RenderSettings_IcallNames) == sizeof(s_RenderSettings_IcallFuncs), "one function per name");

// Same layout as the render settings names, with 57 calls and the closing nullptr. To add a call,
// put its name and its function at the same position in the two tables.
const char* const s_QualitySettings_IcallNames[] = {"TavloEngine.QualitySettings::get_names",
                                                    "TavloEngine.QualitySettings::GetQualityLevel",
                                                    "TavloEngine.QualitySettings::SetQualityLevel",
                                                    "TavloEngine.QualitySettings::get_currentLevel",
                                                    "TavloEngine.QualitySettings::set_currentLevel",
                                                    "TavloEngine.QualitySettings::IncreaseLevel",
                                                    "TavloEngine.QualitySettings::DecreaseLevel",
                                                    "TavloEngine.QualitySettings::get_pixelLightCount",
                                                    "TavloEngine.QualitySettings::set_pixelLightCount",
                                                    "TavloEngine.QualitySettings::get_shadows",
                                                    "TavloEngine.QualitySettings::set_shadows",
                                                    "TavloEngine.QualitySettings::get_shadowProjection",
                                                    "TavloEngine.QualitySettings::set_shadowProjection",
                                                    "TavloEngine.QualitySettings::get_shadowCascades",
                                                    "TavloEngine.QualitySettings::set_shadowCascades",
                                                    "TavloEngine.QualitySettings::get_shadowDistance",
                                                    "TavloEngine.QualitySettings::set_shadowDistance",
                                                    "TavloEngine.QualitySettings::get_shadowResolution",
                                                    "TavloEngine.QualitySettings::set_shadowResolution",
                                                    "TavloEngine.QualitySettings::get_shadowNearPlaneOffset",
                                                    "TavloEngine.QualitySettings::set_shadowNearPlaneOffset",
                                                    "TavloEngine.QualitySettings::get_shadowCascade2Split",
                                                    "TavloEngine.QualitySettings::set_shadowCascade2Split",
                                                    "TavloEngine.QualitySettings::INTERNAL_get_shadowCascade4Split",
                                                    "TavloEngine.QualitySettings::INTERNAL_set_shadowCascade4Split",
                                                    "TavloEngine.QualitySettings::get_masterTextureLimit",
                                                    "TavloEngine.QualitySettings::set_masterTextureLimit",
                                                    "TavloEngine.QualitySettings::get_anisotropicFiltering",
                                                    "TavloEngine.QualitySettings::set_anisotropicFiltering",
                                                    "TavloEngine.QualitySettings::get_lodBias",
                                                    "TavloEngine.QualitySettings::set_lodBias",
                                                    "TavloEngine.QualitySettings::get_maximumLODLevel",
                                                    "TavloEngine.QualitySettings::set_maximumLODLevel",
                                                    "TavloEngine.QualitySettings::get_particleRaycastBudget",
                                                    "TavloEngine.QualitySettings::set_particleRaycastBudget",
                                                    "TavloEngine.QualitySettings::get_softParticles",
                                                    "TavloEngine.QualitySettings::set_softParticles",
                                                    "TavloEngine.QualitySettings::get_softVegetation",
                                                    "TavloEngine.QualitySettings::set_softVegetation",
                                                    "TavloEngine.QualitySettings::get_realtimeReflectionProbes",
                                                    "TavloEngine.QualitySettings::set_realtimeReflectionProbes",
                                                    "TavloEngine.QualitySettings::get_billboardsFaceCameraPosition",
                                                    "TavloEngine.QualitySettings::set_billboardsFaceCameraPosition",
                                                    "TavloEngine.QualitySettings::get_vSyncCount",
                                                    "TavloEngine.QualitySettings::set_vSyncCount",
                                                    "TavloEngine.QualitySettings::get_antiAliasing",
                                                    "TavloEngine.QualitySettings::set_antiAliasing",
                                                    "TavloEngine.QualitySettings::get_blendWeights",
                                                    "TavloEngine.QualitySettings::set_blendWeights",
                                                    "TavloEngine.QualitySettings::get_asyncUploadTimeSlice",
                                                    "TavloEngine.QualitySettings::set_asyncUploadTimeSlice",
                                                    "TavloEngine.QualitySettings::get_asyncUploadBufferSize",
                                                    "TavloEngine.QualitySettings::set_asyncUploadBufferSize",
                                                    "TavloEngine.QualitySettings::get_maxQueuedFrames",
                                                    "TavloEngine.QualitySettings::set_maxQueuedFrames",
                                                    "TavloEngine.QualitySettings::get_desiredColorSpace",
                                                    "TavloEngine.QualitySettings::get_activeColorSpace",
                                                    nullptr};

// Getter and setter alternate for most entries, but not at the start, where the level calls stand,
// nor at the end, where the two colour space getters have no setters. Check a new entry against
// its name by position and not by assuming pairs.
const void* const s_QualitySettings_IcallFuncs[] = {F_(&QualitySettings_get_names),
                                                    F_(&QualitySettings_GetQualityLevel),
                                                    F_(&QualitySettings_SetQualityLevel),
                                                    F_(&QualitySettings_get_currentLevel),
                                                    F_(&QualitySettings_set_currentLevel),
                                                    F_(&QualitySettings_IncreaseLevel),
                                                    F_(&QualitySettings_DecreaseLevel),
                                                    F_(&QualitySettings_get_pixelLightCount),
                                                    F_(&QualitySettings_set_pixelLightCount),
                                                    F_(&QualitySettings_get_shadows),
                                                    F_(&QualitySettings_set_shadows),
                                                    F_(&QualitySettings_get_shadowProjection),
                                                    F_(&QualitySettings_set_shadowProjection),
                                                    F_(&QualitySettings_get_shadowCascades),
                                                    F_(&QualitySettings_set_shadowCascades),
                                                    F_(&QualitySettings_get_shadowDistance),
                                                    F_(&QualitySettings_set_shadowDistance),
                                                    F_(&QualitySettings_get_shadowResolution),
                                                    F_(&QualitySettings_set_shadowResolution),
                                                    F_(&QualitySettings_get_shadowNearPlaneOffset),
                                                    F_(&QualitySettings_set_shadowNearPlaneOffset),
                                                    F_(&QualitySettings_get_shadowCascade2Split),
                                                    F_(&QualitySettings_set_shadowCascade2Split),
                                                    F_(&QualitySettings_INTERNAL_get_shadowCascade4Split),
                                                    F_(&QualitySettings_INTERNAL_set_shadowCascade4Split),
                                                    F_(&QualitySettings_get_masterTextureLimit),
                                                    F_(&QualitySettings_set_masterTextureLimit),
                                                    F_(&QualitySettings_get_anisotropicFiltering),
                                                    F_(&QualitySettings_set_anisotropicFiltering),
                                                    F_(&QualitySettings_get_lodBias),
                                                    F_(&QualitySettings_set_lodBias),
                                                    F_(&QualitySettings_get_maximumLODLevel),
                                                    F_(&QualitySettings_set_maximumLODLevel),
                                                    F_(&QualitySettings_get_particleRaycastBudget),
                                                    F_(&QualitySettings_set_particleRaycastBudget),
                                                    F_(&QualitySettings_get_softParticles),
                                                    F_(&QualitySettings_set_softParticles),
                                                    F_(&QualitySettings_get_softVegetation),
                                                    F_(&QualitySettings_set_softVegetation),
                                                    F_(&QualitySettings_get_realtimeReflectionProbes),
                                                    F_(&QualitySettings_set_realtimeReflectionProbes),
                                                    F_(&QualitySettings_get_billboardsFaceCameraPosition),
                                                    F_(&QualitySettings_set_billboardsFaceCameraPosition),
                                                    F_(&QualitySettings_get_vSyncCount),
                                                    F_(&QualitySettings_set_vSyncCount),
                                                    F_(&QualitySettings_get_antiAliasing),
                                                    F_(&QualitySettings_set_antiAliasing),
                                                    F_(&QualitySettings_get_blendWeights),
                                                    F_(&QualitySettings_set_blendWeights),
                                                    F_(&QualitySettings_get_asyncUploadTimeSlice),
                                                    F_(&QualitySettings_set_asyncUploadTimeSlice),
                                                    F_(&QualitySettings_get_asyncUploadBufferSize),
                                                    F_(&QualitySettings_set_asyncUploadBufferSize),
                                                    F_(&QualitySettings_get_maxQueuedFrames),
                                                    F_(&QualitySettings_set_maxQueuedFrames),
                                                    F_(&QualitySettings_get_desiredColorSpace),
                                                    F_(&QualitySettings_get_activeColorSpace),
                                                    nullptr};
// Compares 58 entries with 58. As above, it guards the count and says nothing about the order.
static_assert(sizeof(s_QualitySettings_IcallNames) == sizeof(s_QualitySettings_IcallFuncs), "one function per name");

} // namespace

// Lies outside the unnamed namespace so that startup code can link to it, while the functions
// themselves are reachable only through the tables. Mono looks up an internal call by name when it
// is needed, so this has to run before a script uses RenderSettings. The tables have static
// storage, so their pointers stay valid after the call returns.
void RegisterRenderSettingsInternalCalls()
{
    RegisterInternalCallArrays(s_RenderSettings_IcallNames, s_RenderSettings_IcallFuncs);
}

// Independent of the render settings registration, so the two may run in either order. Call it
// after static initialisation: the function table is filled through F_, which is not constexpr,
// and might not be ready if another file's static initialiser called this.
void RegisterQualitySettingsInternalCalls()
{
    RegisterInternalCallArrays(s_QualitySettings_IcallNames, s_QualitySettings_IcallFuncs);
}
