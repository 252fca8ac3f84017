// Internal calls of TavloEngine.Light, TavloEngine.LightProbeGroup and
// TavloEngine.LightProbeProxyVolume. Light setters make the light's shared record its own before
// they write; range checks of the settings with a fixed set of values come before self is looked at.
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Textures/Texture.h"

namespace
{
Light& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Light>(self);
}

const SharedLightData& Data(MonoObject* self)
{
    return Self(self).GetLightData();
}

// Settings stored on the record with nothing else to do.
template<class T, T SharedLightData::*Field>
T GetField(MonoObject* self)
{
    return Data(self).*Field;
}
template<class T, T ShadowSettings::*Field>
T GetShadowField(MonoObject* self)
{
    return Data(self).m_Shadows.*Field;
}
template<class T, T ShadowSettings::*Field>
void SetShadowField(MonoObject* self, T value)
{
    Self(self).GetWritableLightData().m_Shadows.*Field = value;
}

void RaiseOutside(int value, int low, int high, const char* property)
{
    if (value < low || value > high)
        Scripting::RaiseArgumentException("Invalid value for %s", property);
}

MonoObject* WrapperOf(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

int Light_get_type(MonoObject* self)
{
    return Self(self).GetType();
}
void Light_set_type(MonoObject* self, int type)
{
    // A type the renderer does not know would be reported at every frame the light is seen.
    RaiseOutside(type, kLightSpot, kLightArea, "type");
    Self(self).SetLightType(type);
}
void Light_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    *out = Self(self).GetColor();
}
void Light_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    Self(self).SetColor(*color);
}
float Light_get_intensity(MonoObject* self)
{
    return Self(self).GetIntensity();
}
void Light_set_intensity(MonoObject* self, float intensity)
{
    Self(self).SetIntensity(intensity);
}
float Light_get_bounceIntensity(MonoObject* self)
{
    return Self(self).GetBounceIntensity();
}
void Light_set_bounceIntensity(MonoObject* self, float value)
{
    Self(self).SetBounceIntensity(value);
}

int Light_get_shadows(MonoObject* self)
{
    return Self(self).GetShadowType();
}
void Light_set_shadows(MonoObject* self, int type)
{
    RaiseOutside(type, 0, 2, "shadows");
    Self(self).SetShadowType(type);
}

// Out of range (or not a number) warns with the given value, attributed to the light when there
// is one, before self is tested; the held value is stored.
void Light_set_shadowStrength(MonoObject* self, float value)
{
    const bool notANumber = std::isnan(value);
    const float held = notANumber ? 1.0f : std::fmin(std::fmax(value, 0.0f), 1.0f);
    if (notANumber || held != value)
    {
        const Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
        WarningStringObject(Format("Shadow strength %f was clamped to 0..1 range.", value).c_str(),
                            native != nullptr ? native->GetInstanceID() : 0);
    }
    Self(self).GetWritableLightData().m_Shadows.m_Strength = held;
}

void Light_set_shadowResolution(MonoObject* self, int value)
{
    RaiseOutside(value, -1, 3, "shadowResolution");
    Self(self).GetWritableLightData().m_Shadows.m_Resolution = value;
}

// Kept for old scripts: no light has these any more.
float Light_get_shadowSoftness(MonoObject*)
{
    return 4.0f;
}
void Light_set_shadowSoftness(MonoObject*, float)
{
}
float Light_get_shadowSoftnessFade(MonoObject*)
{
    return 1.0f;
}
void Light_set_shadowSoftnessFade(MonoObject*, float)
{
}

// An area light's range comes from its intensity and size.
float Light_get_range(MonoObject* self)
{
    return Data(self).GetEffectiveRange();
}
void Light_set_range(MonoObject* self, float value)
{
    Light& light = Self(self);
    light.GetWritableLightData().m_Range = std::isnan(value) ? 0.0f : std::fmax(value, 0.0f);
    light.Precalc();
}

template<float SharedLightData::*Field>
void SetCheckedField(MonoObject* self, float value)
{
    Light& light = Self(self);
    light.GetWritableLightData().*Field = value;
    light.CheckConsistency();
    light.Precalc();
}

MonoObject* Light_get_cookie(MonoObject* self)
{
    return WrapperOf(Data(self).m_Cookie.GetInstanceID());
}
void Light_set_cookie(MonoObject* self, MonoObject* cookie)
{
    Light& light = Self(self);
    light.SetCookie(static_cast<Texture*>(Scripting::GetCachedPtrFromScriptingWrapper(cookie)));
}
MonoObject* Light_get_flare(MonoObject* self)
{
    return WrapperOf(Self(self).GetFlareInstanceID());
}
void Light_set_flare(MonoObject* self, MonoObject* flare)
{
    Light& light = Self(self);
    const Object* native = Scripting::GetCachedPtrFromScriptingWrapper(flare);
    light.SetFlare(native != nullptr ? native->GetInstanceID() : 0);
}

void Light_set_renderMode(MonoObject* self, int mode)
{
    RaiseOutside(mode, 0, 2, "renderMode");
    Self(self).GetWritableLightData().m_RenderMode = mode;
}

// -1 (marked lightmapped without an index) counts as lightmapped too: it is what the setter stores.
bool Light_get_alreadyLightmapped(MonoObject* self)
{
    return Self(self).GetBakedIndex() >= kLightBakedIndexNone;
}
void Light_set_alreadyLightmapped(MonoObject* self, uint8_t value)
{
    Self(self).SetBakedIndex(value != 0 ? kLightBakedIndexNone : kLightBakedIndexNotLightmapped);
}
int Light_get_bakedIndex(MonoObject* self)
{
    return Self(self).GetBakedIndex();
}
void Light_set_bakedIndex(MonoObject* self, int index)
{
    Self(self).SetBakedIndex(index);
}
bool Light_get_isBaked(MonoObject* self)
{
    return Self(self).GetBakedIndex() >= 0;
}

int Light_get_cullingMask(MonoObject* self)
{
    return int(Self(self).GetCullingMask());
}
void Light_set_cullingMask(MonoObject* self, int mask)
{
    Self(self).SetCullingMask(uint32_t(mask));
}

// ---- command buffers on the light's events (before and after the shadow map and the shadow mask)

RenderEventsContext& WritableEvents(Light& light, int event)
{
    RenderEventsContext& events = light.GetWritableLightData().m_RenderEvents;
    if (!events.IsValidEvent(event))
        Scripting::RaiseArgumentException("Light event %d is outside 0..%d.", event, events.GetEventCount() - 1);
    return events;
}

void Light_AddCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    Light& light = Self(self);
    RenderingCommandBuffer& native = ResolveNativeValueOrRaise<RenderingCommandBuffer>(buffer);
    WritableEvents(light, event).AddCommandBuffer(event, &native);
}
void Light_RemoveCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    Light& light = Self(self);
    RenderingCommandBuffer& native = ResolveNativeValueOrRaise<RenderingCommandBuffer>(buffer);
    WritableEvents(light, event).RemoveCommandBuffer(event, &native);
}
void Light_RemoveCommandBuffers(MonoObject* self, int event)
{
    Light& light = Self(self);
    WritableEvents(light, event).RemoveCommandBuffers(event);
}
void Light_RemoveAllCommandBuffers(MonoObject* self)
{
    Self(self).GetWritableLightData().m_RenderEvents.RemoveAllCommandBuffers();
}
MonoArray* Light_GetCommandBuffers(MonoObject* self, int event)
{
    const RenderEventsContext& events = Data(self).m_RenderEvents;
    if (!events.IsValidEvent(event))
        Scripting::RaiseArgumentException("Light event %d is outside 0..%d.", event, events.GetEventCount() - 1);
    const std::vector<RenderingCommandBuffer*>& list = events.GetCommandBuffers(event);
    MonoClass* bufferClass = GetCoreScriptingClasses().commandBuffer;
    MonoArray* array = scripting_array_new(bufferClass, sizeof(void*), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        // A managed object of its own for each entry, holding its own reference.
        MonoObject* wrapper = scripting_object_new(bufferClass);
        RenderingCommandBuffer* native = list[i];
        memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &native, sizeof(native));
        native->Retain();
        *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) = wrapper;
    }
    return array;
}
int Light_get_commandBufferCount(MonoObject* self)
{
    return Data(self).m_RenderEvents.GetCommandBufferCount();
}

int Light_get_pixelLightCount()
{
    return GetQualitySettings().GetCurrent().pixelLightCount;
}
void Light_set_pixelLightCount(int count)
{
    GetQualitySettings().SetPixelLightCount(count);
}

MonoArray* Light_GetLights(int type, int layer)
{
    std::vector<Light*> lights;
    if (const LightManager* manager = GetLightManagerPtr())
        lights = manager->GetLights(type, layer);
    MonoClass* lightClass = Scripting::TypeToScriptingType(Tavlo::Type::FindTypeByPersistentTypeID(108));
    MonoArray* array = scripting_array_new(lightClass, sizeof(void*), lights.size());
    for (size_t i = 0; i < lights.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(lights[i]));
    return array;
}

// ---- light probe groups: the player keeps no probe positions

MonoArray* LightProbeGroup_get_probePositions(MonoObject*)
{
    return scripting_array_new(GetCoreScriptingClasses().vector3, sizeof(float) * 3, 0);
}
void LightProbeGroup_set_probePositions(MonoObject*, MonoArray*)
{
}

// ---- light probe proxy volumes: every setter marks the volume only when the value changes

using V = LightProbeProxyVolume;

V& Volume(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<V>(self);
}

template<class T, T (V::*Get)() const>
T GetVolumeValue(MonoObject* self)
{
    return (Volume(self).*Get)();
}
template<class T, void (V::*Set)(T)>
void SetVolumeValue(MonoObject* self, T value)
{
    (Volume(self).*Set)(value);
}
template<const Vector3f& (V::*Get)() const>
void GetVolumeVector(MonoObject* self, Vector3f* out)
{
    *out = (Volume(self).*Get)();
}
template<void (V::*Set)(const Vector3f&)>
void SetVolumeVector(MonoObject* self, const Vector3f* value)
{
    (Volume(self).*Set)(*value);
}

void LightProbeProxyVolume_INTERNAL_get_boundsGlobal(MonoObject* self, AABB* out)
{
    *out = Volume(self).GetGlobalAABB();
}
void LightProbeProxyVolume_Update(MonoObject* self)
{
    Volume(self).RequestUpdate();
}
bool LightProbeProxyVolume_get_isFeatureSupported()
{
    return LightProbeProxyVolume::HasHardwareSupport();
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

using D = SharedLightData;
using S = ShadowSettings;

const char* const s_Light_IcallNames[] = {"TavloEngine.Light::get_type",
                                          "TavloEngine.Light::set_type",
                                          "TavloEngine.Light::INTERNAL_get_color",
                                          "TavloEngine.Light::INTERNAL_set_color",
                                          "TavloEngine.Light::get_intensity",
                                          "TavloEngine.Light::set_intensity",
                                          "TavloEngine.Light::get_bounceIntensity",
                                          "TavloEngine.Light::set_bounceIntensity",
                                          "TavloEngine.Light::get_shadows",
                                          "TavloEngine.Light::set_shadows",
                                          "TavloEngine.Light::get_shadowStrength",
                                          "TavloEngine.Light::set_shadowStrength",
                                          "TavloEngine.Light::get_shadowResolution",
                                          "TavloEngine.Light::set_shadowResolution",
                                          "TavloEngine.Light::get_shadowCustomResolution",
                                          "TavloEngine.Light::set_shadowCustomResolution",
                                          "TavloEngine.Light::get_shadowBias",
                                          "TavloEngine.Light::set_shadowBias",
                                          "TavloEngine.Light::get_shadowNormalBias",
                                          "TavloEngine.Light::set_shadowNormalBias",
                                          "TavloEngine.Light::get_shadowNearPlane",
                                          "TavloEngine.Light::set_shadowNearPlane",
                                          "TavloEngine.Light::get_shadowSoftness",
                                          "TavloEngine.Light::set_shadowSoftness",
                                          "TavloEngine.Light::get_shadowSoftnessFade",
                                          "TavloEngine.Light::set_shadowSoftnessFade",
                                          "TavloEngine.Light::get_range",
                                          "TavloEngine.Light::set_range",
                                          "TavloEngine.Light::get_spotAngle",
                                          "TavloEngine.Light::set_spotAngle",
                                          "TavloEngine.Light::get_cookieSize",
                                          "TavloEngine.Light::set_cookieSize",
                                          "TavloEngine.Light::get_cookie",
                                          "TavloEngine.Light::set_cookie",
                                          "TavloEngine.Light::get_flare",
                                          "TavloEngine.Light::set_flare",
                                          "TavloEngine.Light::get_renderMode",
                                          "TavloEngine.Light::set_renderMode",
                                          "TavloEngine.Light::get_alreadyLightmapped",
                                          "TavloEngine.Light::set_alreadyLightmapped",
                                          "TavloEngine.Light::get_bakedIndex",
                                          "TavloEngine.Light::set_bakedIndex",
                                          "TavloEngine.Light::get_isBaked",
                                          "TavloEngine.Light::get_cullingMask",
                                          "TavloEngine.Light::set_cullingMask",
                                          "TavloEngine.Light::AddCommandBuffer",
                                          "TavloEngine.Light::RemoveCommandBuffer",
                                          "TavloEngine.Light::RemoveCommandBuffers",
                                          "TavloEngine.Light::RemoveAllCommandBuffers",
                                          "TavloEngine.Light::GetCommandBuffers",
                                          "TavloEngine.Light::get_commandBufferCount",
                                          "TavloEngine.Light::get_pixelLightCount",
                                          "TavloEngine.Light::set_pixelLightCount",
                                          "TavloEngine.Light::GetLights",
                                          nullptr};

const void* const s_Light_IcallFuncs[] = {F_(&Light_get_type),
                                          F_(&Light_set_type),
                                          F_(&Light_INTERNAL_get_color),
                                          F_(&Light_INTERNAL_set_color),
                                          F_(&Light_get_intensity),
                                          F_(&Light_set_intensity),
                                          F_(&Light_get_bounceIntensity),
                                          F_(&Light_set_bounceIntensity),
                                          F_(&Light_get_shadows),
                                          F_(&Light_set_shadows),
                                          F_(&GetShadowField<float, &S::m_Strength>),
                                          F_(&Light_set_shadowStrength),
                                          F_(&GetShadowField<int, &S::m_Resolution>),
                                          F_(&Light_set_shadowResolution),
                                          F_(&GetShadowField<int, &S::m_CustomResolution>),
                                          F_(&SetShadowField<int, &S::m_CustomResolution>),
                                          F_(&GetShadowField<float, &S::m_Bias>),
                                          F_(&SetShadowField<float, &S::m_Bias>),
                                          F_(&GetShadowField<float, &S::m_NormalBias>),
                                          F_(&SetShadowField<float, &S::m_NormalBias>),
                                          F_(&GetShadowField<float, &S::m_NearPlane>),
                                          F_(&SetShadowField<float, &S::m_NearPlane>),
                                          F_(&Light_get_shadowSoftness),
                                          F_(&Light_set_shadowSoftness),
                                          F_(&Light_get_shadowSoftnessFade),
                                          F_(&Light_set_shadowSoftnessFade),
                                          F_(&Light_get_range),
                                          F_(&Light_set_range),
                                          F_(&GetField<float, &D::m_SpotAngle>),
                                          F_(&SetCheckedField<&D::m_SpotAngle>),
                                          F_(&GetField<float, &D::m_CookieSize>),
                                          F_(&SetCheckedField<&D::m_CookieSize>),
                                          F_(&Light_get_cookie),
                                          F_(&Light_set_cookie),
                                          F_(&Light_get_flare),
                                          F_(&Light_set_flare),
                                          F_(&GetField<int32_t, &D::m_RenderMode>),
                                          F_(&Light_set_renderMode),
                                          F_(&Light_get_alreadyLightmapped),
                                          F_(&Light_set_alreadyLightmapped),
                                          F_(&Light_get_bakedIndex),
                                          F_(&Light_set_bakedIndex),
                                          F_(&Light_get_isBaked),
                                          F_(&Light_get_cullingMask),
                                          F_(&Light_set_cullingMask),
                                          F_(&Light_AddCommandBuffer),
                                          F_(&Light_RemoveCommandBuffer),
                                          F_(&Light_RemoveCommandBuffers),
                                          F_(&Light_RemoveAllCommandBuffers),
                                          F_(&Light_GetCommandBuffers),
                                          F_(&Light_get_commandBufferCount),
                                          F_(&Light_get_pixelLightCount),
                                          F_(&Light_set_pixelLightCount),
                                          F_(&Light_GetLights),
                                          nullptr};
static_assert(sizeof(s_Light_IcallNames) == sizeof(s_Light_IcallFuncs), "one function per name");
static_assert(sizeof(s_Light_IcallNames) / sizeof(s_Light_IcallNames[0]) == 55, "54 calls and the closing null");

const char* const s_LightProbeProxyVolume_IcallNames[] = {
    "TavloEngine.LightProbeProxyVolume::INTERNAL_get_boundsGlobal",
    "TavloEngine.LightProbeProxyVolume::INTERNAL_get_sizeCustom",
    "TavloEngine.LightProbeProxyVolume::INTERNAL_set_sizeCustom",
    "TavloEngine.LightProbeProxyVolume::INTERNAL_get_originCustom",
    "TavloEngine.LightProbeProxyVolume::INTERNAL_set_originCustom",
    "TavloEngine.LightProbeProxyVolume::get_boundingBoxMode",
    "TavloEngine.LightProbeProxyVolume::set_boundingBoxMode",
    "TavloEngine.LightProbeProxyVolume::get_resolutionMode",
    "TavloEngine.LightProbeProxyVolume::set_resolutionMode",
    "TavloEngine.LightProbeProxyVolume::get_probePositionMode",
    "TavloEngine.LightProbeProxyVolume::set_probePositionMode",
    "TavloEngine.LightProbeProxyVolume::get_refreshMode",
    "TavloEngine.LightProbeProxyVolume::set_refreshMode",
    "TavloEngine.LightProbeProxyVolume::get_probeDensity",
    "TavloEngine.LightProbeProxyVolume::set_probeDensity",
    "TavloEngine.LightProbeProxyVolume::get_gridResolutionX",
    "TavloEngine.LightProbeProxyVolume::set_gridResolutionX",
    "TavloEngine.LightProbeProxyVolume::get_gridResolutionY",
    "TavloEngine.LightProbeProxyVolume::set_gridResolutionY",
    "TavloEngine.LightProbeProxyVolume::get_gridResolutionZ",
    "TavloEngine.LightProbeProxyVolume::set_gridResolutionZ",
    "TavloEngine.LightProbeProxyVolume::Update",
    "TavloEngine.LightProbeProxyVolume::get_isFeatureSupported",
    nullptr};

const void* const s_LightProbeProxyVolume_IcallFuncs[] = {F_(&LightProbeProxyVolume_INTERNAL_get_boundsGlobal),
                                                          F_(&GetVolumeVector<&V::GetBoundingBoxSize>),
                                                          F_(&SetVolumeVector<&V::SetBoundingBoxSize>),
                                                          F_(&GetVolumeVector<&V::GetBoundingBoxOrigin>),
                                                          F_(&SetVolumeVector<&V::SetBoundingBoxOrigin>),
                                                          F_(&GetVolumeValue<int, &V::GetBoundingBoxMode>),
                                                          F_(&SetVolumeValue<int, &V::SetBoundingBoxMode>),
                                                          F_(&GetVolumeValue<int, &V::GetResolutionMode>),
                                                          F_(&SetVolumeValue<int, &V::SetResolutionMode>),
                                                          F_(&GetVolumeValue<int, &V::GetProbePositionMode>),
                                                          F_(&SetVolumeValue<int, &V::SetProbePositionMode>),
                                                          F_(&GetVolumeValue<int, &V::GetRefreshMode>),
                                                          F_(&SetVolumeValue<int, &V::SetRefreshMode>),
                                                          F_(&GetVolumeValue<float, &V::GetResolutionProbesPerUnit>),
                                                          F_(&SetVolumeValue<float, &V::SetResolutionProbesPerUnit>),
                                                          F_(&GetVolumeValue<uint32_t, &V::GetResolutionX>),
                                                          F_(&SetVolumeValue<uint32_t, &V::SetResolutionX>),
                                                          F_(&GetVolumeValue<uint32_t, &V::GetResolutionY>),
                                                          F_(&SetVolumeValue<uint32_t, &V::SetResolutionY>),
                                                          F_(&GetVolumeValue<uint32_t, &V::GetResolutionZ>),
                                                          F_(&SetVolumeValue<uint32_t, &V::SetResolutionZ>),
                                                          F_(&LightProbeProxyVolume_Update),
                                                          F_(&LightProbeProxyVolume_get_isFeatureSupported),
                                                          nullptr};
static_assert(sizeof(s_LightProbeProxyVolume_IcallNames) == sizeof(s_LightProbeProxyVolume_IcallFuncs),
              "one function per name");
static_assert(sizeof(s_LightProbeProxyVolume_IcallNames) / sizeof(s_LightProbeProxyVolume_IcallNames[0]) == 24,
              "23 calls and the closing null");
} // namespace

void RegisterLightInternalCalls()
{
    RegisterInternalCallArrays(s_Light_IcallNames, s_Light_IcallFuncs);
}

void RegisterLightProbeProxyVolumeInternalCalls()
{
    RegisterInternalCallArrays(s_LightProbeProxyVolume_IcallNames, s_LightProbeProxyVolume_IcallFuncs);
}

void RegisterLightProbeGroupInternalCalls()
{
    scripting_add_internal_call("TavloEngine.LightProbeGroup::get_probePositions",
                                F_(&LightProbeGroup_get_probePositions));
    scripting_add_internal_call("TavloEngine.LightProbeGroup::set_probePositions",
                                F_(&LightProbeGroup_set_probePositions));
}
