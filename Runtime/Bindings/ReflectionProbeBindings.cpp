// Internal calls of TavloEngine.ReflectionProbe: the probe's settings (most stored without telling
// the probe), its renders on request, the texture it shows, and the GPU blend of two cubemaps.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Turns the managed wrapper into the native probe. A missing native object and one of another type
// both come out of the cast as null and raise the null exception. The raise must not return, since
// the last line dereferences the pointer.
ReflectionProbe& Self(MonoObject* self)
{
    ReflectionProbe* probe = dynamic_pptr_cast<ReflectionProbe>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (probe == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *probe;
}

// Textures are kept on the probe as instance IDs, and this turns one back into a managed object
// for the three texture getters.
MonoObject* TextureWrapper(int instanceID)
{
    // ID 0 stands for no texture and becomes a managed null without a lookup.
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// Members the calls store and read directly.
template<class T, T ReflectionProbe::*Field>
T GetField(MonoObject* self)
{
    // The member is a template argument and not a parameter, so each field gets a plain function
    // of its own. That is what the table below needs, as an internal call cannot carry extra data
    // along.
    return Self(self).*Field;
}
template<class T, T ReflectionProbe::*Field>
void SetField(MonoObject* self, T value)
{
    // A bare store: no range check, and the probe is not told. A setting that the probe has to
    // react to at once needs a setter method of its own instead of this template.
    Self(self).*Field = value;
}
// Separate from SetField because the flag arrives from managed code as a byte.
template<bool ReflectionProbe::*Field>
void SetFlag(MonoObject* self, uint8_t value)
{
    // Any non-zero byte becomes true, so a 2 is stored as a proper true and not as a bool with an
    // odd bit pattern.
    Self(self).*Field = value != 0;
}
// For structs such as vectors and colours, which are written to memory supplied by the managed
// side instead of being returned by value.
template<class T, T ReflectionProbe::*Field>
void GetFieldOut(MonoObject* self, T* out)
{
    *out = Self(self).*Field;
}
// Counterpart for structs: the value is copied out of the caller's memory during the call, so the
// pointer is not kept.
template<class T, T ReflectionProbe::*Field>
void SetFieldIn(MonoObject* self, const T* value)
{
    Self(self).*Field = *value;
}

int ReflectionProbe_get_cullingMask(MonoObject* self)
{
    // The mask is unsigned in the probe and signed in managed code. With all 32 bits set it reads
    // as -1.
    return int(Self(self).m_CullingMask);
}
void ReflectionProbe_set_cullingMask(MonoObject* self, int mask)
{
    // The way back keeps every bit: -1 from a script is stored as 0xFFFFFFFF, so a mask survives a
    // round trip.
    Self(self).m_CullingMask = uint32_t(mask);
}
// Computed by the probe on request and offered without a setter; scripts change it through the box
// size and centre or by moving the probe.
void ReflectionProbe_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    *out = Self(self).GetGlobalAABB();
}
int ReflectionProbe_get_resolution(MonoObject* self)
{
    return Self(self).GetResolution();
}
// Goes through the probe's own method, unlike the templated fields, so whatever the probe does on
// a change stays in one place. Do not replace it with a direct store. The mode, importance,
// refresh mode and time slicing setters below follow the same rule.
void ReflectionProbe_set_resolution(MonoObject* self, int resolution)
{
    Self(self).SetResolution(resolution);
}
int ReflectionProbe_get_mode(MonoObject* self)
{
    return Self(self).GetMode();
}
// The integer is passed on unchecked; this layer does not test that it names a known mode.
void ReflectionProbe_set_mode(MonoObject* self, int mode)
{
    Self(self).SetMode(mode);
}
int ReflectionProbe_get_importance(MonoObject* self)
{
    return Self(self).GetImportance();
}
// Negative numbers are not filtered here either.
void ReflectionProbe_set_importance(MonoObject* self, int importance)
{
    Self(self).SetImportance(importance);
}
int ReflectionProbe_get_refreshMode(MonoObject* self)
{
    return Self(self).GetRefreshMode();
}
// Stores through the probe and does not itself start a render; that is what RenderProbe is for.
void ReflectionProbe_set_refreshMode(MonoObject* self, int mode)
{
    Self(self).SetRefreshMode(mode);
}
int ReflectionProbe_get_timeSlicingMode(MonoObject* self)
{
    return Self(self).GetTimeSlicingMode();
}
// The value set here is the one RenderProbe reads when it schedules, so set it before asking for a
// render.
void ReflectionProbe_set_timeSlicingMode(MonoObject* self, int mode)
{
    Self(self).SetTimeSlicingMode(mode);
}
MonoObject* ReflectionProbe_get_bakedTexture(MonoObject* self)
{
    // The managed object is looked up anew from the ID on each read, so no wrapper is held between
    // calls.
    return TextureWrapper(Self(self).GetBakedTexture());
}
void ReflectionProbe_set_bakedTexture(MonoObject* self, MonoObject* texture)
{
    // What is handed over is an instance ID, not a pointer, so this call does not keep the native
    // texture alive by itself.
    Self(self).SetBakedTexture(Scripting::GetInstanceIDFor(texture));
}
MonoObject* ReflectionProbe_get_customBakedTexture(MonoObject* self)
{
    return TextureWrapper(Self(self).GetCustomBakedTexture());
}
// Kept apart from the baked texture: setting one through these calls does not write the other.
void ReflectionProbe_set_customBakedTexture(MonoObject* self, MonoObject* texture)
{
    Self(self).SetCustomBakedTexture(Scripting::GetInstanceIDFor(texture));
}
// The texture the probe itself picks to show. There is no setter; a script influences it through
// the mode and the baked or custom textures.
MonoObject* ReflectionProbe_get_texture(MonoObject* self)
{
    return TextureWrapper(Self(self).GetTexture());
}
// Schedules a render and returns at once with a number for it. The script passes that number to
// IsFinishedRendering to learn when the result is ready.
int ReflectionProbe_RenderProbe(MonoObject* self, MonoObject* target)
{
    // Resolved once and kept, because the probe is needed both for its time slicing mode and for
    // the scheduling call.
    ReflectionProbe& probe = Self(self);
    // The probe's current time slicing mode is read at this moment, so a later change does not
    // alter the arguments of this request. The target goes along as an instance ID.
    return probe.ScheduleRender(probe.GetTimeSlicingMode(), Scripting::GetInstanceIDFor(target), false);
}
// Ask the same probe that returned the number, since the question is put to this probe alone.
bool ReflectionProbe_IsFinishedRendering(MonoObject* self, int renderID)
{
    return Self(self).IsFinishedRendering(renderID);
}
// The blend draws into the target: without one it is refused before anything is set up.
bool ReflectionProbe_BlendCubemap(MonoObject* source, MonoObject* destination, float blend, MonoObject* target)
{
    // The cast gives null for a target that is not a render texture as well as for one without a
    // native object, so both end in false rather than in an exception. Self is not used because
    // this call belongs to no single probe.
    RenderTexture* native = dynamic_pptr_cast<RenderTexture>(Scripting::GetCachedPtrFromScriptingWrapper(target));
    if (native == nullptr)
        return false;
    // Source and destination may be any kind of texture at this point, and a failed cast passes
    // null on. Whether they are usable, and whether the blend factor is in range, is left to
    // CubemapGPUBlend, whose bool becomes the answer.
    return CubemapGPUBlend(dynamic_pptr_cast<Texture>(Scripting::GetCachedPtrFromScriptingWrapper(source)),
                           dynamic_pptr_cast<Texture>(Scripting::GetCachedPtrFromScriptingWrapper(destination)), blend,
                           native);
}
// Belongs to the whole probe system and not to one probe, so it takes no self and cannot raise the
// null exception.
int ReflectionProbe_get_minBakedCubemapResolution()
{
    return ReflectionProbes::GetMinBakedCubemapResolution();
}
// Upper partner of the limit above. SetResolution is not given either limit by these calls, so a
// script that wants to respect them has to compare for itself.
int ReflectionProbe_get_maxBakedCubemapResolution()
{
    return ReflectionProbes::GetMaxBakedCubemapResolution();
}

// Lets template instances and ordinary functions share one table by erasing their types. The
// compiler no longer checks parameters after this, so a field's type in the table must match what
// the managed property declares.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

using P = ReflectionProbe;

// Matched by position with s_ReflectionProbe_IcallFuncs. The managed names are fixed by the
// scripts and need not resemble the native members: entry 6, counted from 0, is
// INTERNAL_get_center and pairs with m_BoxOffset.
const char* const s_ReflectionProbe_IcallNames[] = {"TavloEngine.ReflectionProbe::get_type",
                                                    "TavloEngine.ReflectionProbe::set_type",
                                                    "TavloEngine.ReflectionProbe::get_hdr",
                                                    "TavloEngine.ReflectionProbe::set_hdr",
                                                    "TavloEngine.ReflectionProbe::INTERNAL_get_size",
                                                    "TavloEngine.ReflectionProbe::INTERNAL_set_size",
                                                    "TavloEngine.ReflectionProbe::INTERNAL_get_center",
                                                    "TavloEngine.ReflectionProbe::INTERNAL_set_center",
                                                    "TavloEngine.ReflectionProbe::get_nearClipPlane",
                                                    "TavloEngine.ReflectionProbe::set_nearClipPlane",
                                                    "TavloEngine.ReflectionProbe::get_farClipPlane",
                                                    "TavloEngine.ReflectionProbe::set_farClipPlane",
                                                    "TavloEngine.ReflectionProbe::get_shadowDistance",
                                                    "TavloEngine.ReflectionProbe::set_shadowDistance",
                                                    "TavloEngine.ReflectionProbe::get_resolution",
                                                    "TavloEngine.ReflectionProbe::set_resolution",
                                                    "TavloEngine.ReflectionProbe::get_cullingMask",
                                                    "TavloEngine.ReflectionProbe::set_cullingMask",
                                                    "TavloEngine.ReflectionProbe::get_clearFlags",
                                                    "TavloEngine.ReflectionProbe::set_clearFlags",
                                                    "TavloEngine.ReflectionProbe::INTERNAL_get_backgroundColor",
                                                    "TavloEngine.ReflectionProbe::INTERNAL_set_backgroundColor",
                                                    "TavloEngine.ReflectionProbe::get_intensity",
                                                    "TavloEngine.ReflectionProbe::set_intensity",
                                                    "TavloEngine.ReflectionProbe::get_blendDistance",
                                                    "TavloEngine.ReflectionProbe::set_blendDistance",
                                                    "TavloEngine.ReflectionProbe::get_boxProjection",
                                                    "TavloEngine.ReflectionProbe::set_boxProjection",
                                                    "TavloEngine.ReflectionProbe::INTERNAL_get_bounds",
                                                    "TavloEngine.ReflectionProbe::get_mode",
                                                    "TavloEngine.ReflectionProbe::set_mode",
                                                    "TavloEngine.ReflectionProbe::get_importance",
                                                    "TavloEngine.ReflectionProbe::set_importance",
                                                    "TavloEngine.ReflectionProbe::get_refreshMode",
                                                    "TavloEngine.ReflectionProbe::set_refreshMode",
                                                    "TavloEngine.ReflectionProbe::get_timeSlicingMode",
                                                    "TavloEngine.ReflectionProbe::set_timeSlicingMode",
                                                    "TavloEngine.ReflectionProbe::get_bakedTexture",
                                                    "TavloEngine.ReflectionProbe::set_bakedTexture",
                                                    "TavloEngine.ReflectionProbe::get_customBakedTexture",
                                                    "TavloEngine.ReflectionProbe::set_customBakedTexture",
                                                    "TavloEngine.ReflectionProbe::get_texture",
                                                    "TavloEngine.ReflectionProbe::RenderProbe",
                                                    "TavloEngine.ReflectionProbe::IsFinishedRendering",
                                                    "TavloEngine.ReflectionProbe::BlendCubemap",
                                                    "TavloEngine.ReflectionProbe::get_minBakedCubemapResolution",
                                                    "TavloEngine.ReflectionProbe::get_maxBakedCubemapResolution",
                                                    nullptr};

// Settings that are simply stored use the templates, and those with logic of their own use the
// named functions above. Flags take GetField for reading but SetFlag for writing. A line added
// here needs its name at the same position in the table above, before the closing null.
const void* const s_ReflectionProbe_IcallFuncs[] = {F_(&GetField<int, &P::m_Type>),
                                                    F_(&SetField<int, &P::m_Type>),
                                                    F_(&GetField<bool, &P::m_HDR>),
                                                    F_(&SetFlag<&P::m_HDR>),
                                                    F_(&GetFieldOut<Vector3f, &P::m_BoxSize>),
                                                    F_(&SetFieldIn<Vector3f, &P::m_BoxSize>),
                                                    F_(&GetFieldOut<Vector3f, &P::m_BoxOffset>),
                                                    F_(&SetFieldIn<Vector3f, &P::m_BoxOffset>),
                                                    F_(&GetField<float, &P::m_NearClip>),
                                                    F_(&SetField<float, &P::m_NearClip>),
                                                    F_(&GetField<float, &P::m_FarClip>),
                                                    F_(&SetField<float, &P::m_FarClip>),
                                                    F_(&GetField<float, &P::m_ShadowDistance>),
                                                    F_(&SetField<float, &P::m_ShadowDistance>),
                                                    F_(&ReflectionProbe_get_resolution),
                                                    F_(&ReflectionProbe_set_resolution),
                                                    F_(&ReflectionProbe_get_cullingMask),
                                                    F_(&ReflectionProbe_set_cullingMask),
                                                    F_(&GetField<int, &P::m_ClearFlags>),
                                                    F_(&SetField<int, &P::m_ClearFlags>),
                                                    F_(&GetFieldOut<ColorRGBAf, &P::m_BackGroundColor>),
                                                    F_(&SetFieldIn<ColorRGBAf, &P::m_BackGroundColor>),
                                                    F_(&GetField<float, &P::m_IntensityMultiplier>),
                                                    F_(&SetField<float, &P::m_IntensityMultiplier>),
                                                    F_(&GetField<float, &P::m_BlendDistance>),
                                                    F_(&SetField<float, &P::m_BlendDistance>),
                                                    F_(&GetField<bool, &P::m_BoxProjection>),
                                                    F_(&SetFlag<&P::m_BoxProjection>),
                                                    F_(&ReflectionProbe_INTERNAL_get_bounds),
                                                    F_(&ReflectionProbe_get_mode),
                                                    F_(&ReflectionProbe_set_mode),
                                                    F_(&ReflectionProbe_get_importance),
                                                    F_(&ReflectionProbe_set_importance),
                                                    F_(&ReflectionProbe_get_refreshMode),
                                                    F_(&ReflectionProbe_set_refreshMode),
                                                    F_(&ReflectionProbe_get_timeSlicingMode),
                                                    F_(&ReflectionProbe_set_timeSlicingMode),
                                                    F_(&ReflectionProbe_get_bakedTexture),
                                                    F_(&ReflectionProbe_set_bakedTexture),
                                                    F_(&ReflectionProbe_get_customBakedTexture),
                                                    F_(&ReflectionProbe_set_customBakedTexture),
                                                    F_(&ReflectionProbe_get_texture),
                                                    F_(&ReflectionProbe_RenderProbe),
                                                    F_(&ReflectionProbe_IsFinishedRendering),
                                                    F_(&ReflectionProbe_BlendCubemap),
                                                    F_(&ReflectionProbe_get_minBakedCubemapResolution),
                                                    F_(&ReflectionProbe_get_maxBakedCubemapResolution),
                                                    nullptr};
// Compares lengths only, as both tables hold pointers. Two functions in the wrong order pass this
// check and would, for example, let a script's near plane setter write the far plane.
static_assert(sizeof(s_ReflectionProbe_IcallNames) == sizeof(s_ReflectionProbe_IcallFuncs), "one function per name");
// Guards against a line lost from or added to both tables at once, where the lengths would still
// agree. Update the number and its message together.
static_assert(sizeof(s_ReflectionProbe_IcallNames) / sizeof(s_ReflectionProbe_IcallNames[0]) == 48,
              "47 calls and the closing null");
} // namespace

// Makes the probe calls known to the scripting runtime from the two tables. It has to run before a
// script first uses one of these members, since until then the names have no native function
// behind them.
void ExportReflectionProbeBindings()
{
    RegisterInternalCallArrays(s_ReflectionProbe_IcallNames, s_ReflectionProbe_IcallFuncs);
}
