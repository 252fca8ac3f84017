// Internal calls of TavloEngine.LightmapSettings, LightProbes, Projector, Skybox, LensFlare,
// OcclusionArea and OcclusionPortal: the active scene's lightmaps, lightmaps mode and probe asset,
// the probe asset's positions and coefficients, and the small scene components around them.
#include <cstring>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/LensFlare.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/OcclusionArea.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"

namespace
{
static_assert(sizeof(SphericalHarmonicsL2) == 108, "a probe's coefficients cross as 27 floats");

// The managed class may stand for another native class, so the class is tested.
template<class T>
T& Self(MonoObject* self)
{
    T* native = dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *native;
}

MonoObject* WrapperOf(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// 0 for null and for a wrapper whose object is gone.
int LiveInstanceID(MonoObject* wrapper)
{
    const Object* native = Scripting::GetCachedPtrFromScriptingWrapper(wrapper);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// ---- LightmapSettings (the active scene's)

// The managed LightmapData: a class holding the colour and the directional texture.
struct LightmapDataFields
{
    MonoClass* klass = nullptr;
    int32_t light = -1;
    int32_t directional = -1;
};

const LightmapDataFields& ManagedLightmapData()
{
    static LightmapDataFields fields;
    static MonoImage* s_Image = nullptr;
    MonoImage* image = GetEngineImage();
    if (image != s_Image)
    {
        s_Image = image;
        fields = LightmapDataFields();
        fields.klass = scripting_class_from_name(image, "TavloEngine", "LightmapData");
        if (fields.klass != nullptr)
        {
            MonoClassField* light = scripting_class_get_field_from_name(fields.klass, "m_Light");
            MonoClassField* directional = scripting_class_get_field_from_name(fields.klass, "m_Dir");
            fields.light = light != nullptr ? scripting_field_get_offset(light) : -1;
            fields.directional = directional != nullptr ? scripting_field_get_offset(directional) : -1;
        }
    }
    return fields;
}

MonoObject** FieldSlot(MonoObject* object, int32_t offset)
{
    return reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(object) + offset);
}

// A copy of the list is walked: resolving a texture can load it, and loading runs code.
MonoArray* LightmapSettings_CUSTOM_get_lightmaps()
{
    const LightmapDataFields& fields = ManagedLightmapData();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const std::vector<LightmapData> lightmaps =
        settings != nullptr ? settings->GetLightmaps() : std::vector<LightmapData>();
    if (fields.klass == nullptr || fields.light < 0 || fields.directional < 0)
        return nullptr;
    MonoArray* array = scripting_array_new(fields.klass, int(sizeof(void*)), lightmaps.size());
    for (size_t i = 0; i < lightmaps.size(); ++i)
    {
        MonoObject* element = scripting_object_new(fields.klass);
        scripting_gc_wbarrier_generic_store(FieldSlot(element, fields.light), WrapperOf(lightmaps[i].m_Lightmap));
        scripting_gc_wbarrier_generic_store(FieldSlot(element, fields.directional),
                                            WrapperOf(lightmaps[i].m_DirectionalLightmap));
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), element);
    }
    return array;
}

// The whole array is converted before the settings change: a null element leaves them as they were.
void LightmapSettings_CUSTOM_set_lightmaps(MonoArray* array)
{
    const LightmapDataFields& fields = ManagedLightmapData();
    std::vector<LightmapData> lightmaps(scripting_array_length_safe(array));
    for (size_t i = 0; i < lightmaps.size(); ++i)
    {
        MonoObject* element = Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i));
        if (element == nullptr || fields.light < 0 || fields.directional < 0)
        {
            lightmaps.clear();
            Scripting::RaiseNullException("Element %d is null", int(i));
        }
        lightmaps[i].m_Lightmap = LiveInstanceID(*FieldSlot(element, fields.light));
        lightmaps[i].m_DirectionalLightmap = LiveInstanceID(*FieldSlot(element, fields.directional));
    }
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightmaps(lightmaps);
}

int LightmapSettings_CUSTOM_get_lightmapsModeLegacy()
{
    return 0;
}
void LightmapSettings_CUSTOM_set_lightmapsModeLegacy(int)
{
}

// Settings without a shared record read as a new record would.
int LightmapSettings_CUSTOM_get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const SharedLightmapSettingsData* data = settings != nullptr ? settings->GetSharedData() : nullptr;
    return data != nullptr ? data->lightmapsMode : LightmapSettings::kNewRecordLightmapsMode;
}
void LightmapSettings_CUSTOM_set_lightmapsMode(int mode)
{
    if (uint32_t(mode) > 2u)
        Scripting::RaiseArgumentException("Invalid value for lightmaps mode");
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    settings->UnshareData();
    settings->GetOrCreateSharedData().lightmapsMode = mode;
}

MonoObject* LightmapSettings_CUSTOM_get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? Scripting::ScriptingWrapperFor(settings->GetLightProbes()) : nullptr;
}
void LightmapSettings_CUSTOM_set_lightProbes(MonoObject* probes)
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightProbes(dynamic_pptr_cast<LightProbes>(Scripting::GetCachedPtrFromScriptingWrapper(probes)));
}

void LightmapSettings_CUSTOM_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        settings->Reset();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

// ---- LightProbes

void LightProbes_CUSTOM_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer,
                                                           SphericalHarmonicsL2* out)
{
    LightProbeContext context;
    InitLightProbeContext(context, GetLightmapSettingsPtr(), GetRenderSettingsPtr());
    const Renderer* native = dynamic_pptr_cast<Renderer>(Scripting::GetCachedPtrFromScriptingWrapper(renderer));
    const int hint = native != nullptr ? native->GetLastLightProbeTetIndex() : -1;
    LightProbeSamplingCoordinates coords;
    CalculateLightProbeSamplingCoordinates(context, *position, hint, coords);
    InterpolateLightProbeCoefficientsSafe(context, coords, *out);
}

MonoArray* LightProbes_CUSTOM_get_positions(MonoObject* self)
{
    const std::vector<Vector3f>& positions = Self<LightProbes>(self).GetData().positions;
    MonoArray* array = NewEngineValueArray("Vector3", int(sizeof(Vector3f)), positions.size());
    if (array != nullptr && !positions.empty())
        memcpy(ScriptArrayElements<Vector3f>(array), positions.data(), positions.size() * sizeof(Vector3f));
    return array;
}
MonoArray* LightProbes_CUSTOM_get_bakedProbes(MonoObject* self)
{
    const std::vector<SphericalHarmonicsL2>& baked = Self<LightProbes>(self).GetBakedCoefficients();
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine.Rendering", "SphericalHarmonicsL2");
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(SphericalHarmonicsL2)), baked.size());
    if (array != nullptr && !baked.empty())
        memcpy(ScriptArrayElements<SphericalHarmonicsL2>(array), baked.data(),
               baked.size() * sizeof(SphericalHarmonicsL2));
    return array;
}
void LightProbes_CUSTOM_set_bakedProbes(MonoObject* self, MonoArray* coefficients)
{
    LightProbes& probes = Self<LightProbes>(self);
    const uint32_t length = scripting_array_length_safe(coefficients);
    if (length != probes.GetData().GetNumProbes())
        Scripting::RaiseArgumentException(
            "Coefficients array must have the same amount of elements as the probe count.");
    probes.SetBakedCoefficients(length != 0 ? ScriptArrayElements<SphericalHarmonicsL2>(coefficients) : nullptr,
                                length);
}
int LightProbes_CUSTOM_get_count(MonoObject* self)
{
    return int(Self<LightProbes>(self).GetData().GetNumProbes());
}
int LightProbes_CUSTOM_get_cellCount(MonoObject* self)
{
    return int(Self<LightProbes>(self).GetData().tetrahedra.size());
}

// ---- Projector: the planes and extents are made consistent after each of their setters.

template<float Projector::*Field>
float Projector_GetFloat(MonoObject* self)
{
    return Self<Projector>(self).*Field;
}
template<float Projector::*Field>
void Projector_SetFloat(MonoObject* self, float value)
{
    Projector& projector = Self<Projector>(self);
    projector.*Field = value;
    projector.CheckConsistency();
}
bool Projector_get_orthographic(MonoObject* self)
{
    return Self<Projector>(self).m_Orthographic;
}
void Projector_set_orthographic(MonoObject* self, uint8_t value)
{
    Projector& projector = Self<Projector>(self);
    projector.m_Orthographic = value != 0;
    projector.CheckConsistency();
}
int Projector_get_ignoreLayers(MonoObject* self)
{
    return int(Self<Projector>(self).m_IgnoreLayers);
}
void Projector_set_ignoreLayers(MonoObject* self, int layers)
{
    Self<Projector>(self).m_IgnoreLayers = uint32_t(layers);
}
MonoObject* Projector_get_material(MonoObject* self)
{
    return WrapperOf(Self<Projector>(self).m_Material.GetInstanceID());
}
void Projector_set_material(MonoObject* self, MonoObject* material)
{
    Self<Projector>(self).m_Material = PPtr<Material>(Scripting::GetInstanceIDFor(material));
}

// ---- Skybox

MonoObject* Skybox_get_material(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self<Skybox>(self).GetMaterial());
}
void Skybox_set_material(MonoObject* self, MonoObject* material)
{
    Self<Skybox>(self).SetMaterial(dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material)));
}

// ---- LensFlare

MonoObject* LensFlare_get_flare(MonoObject* self)
{
    return WrapperOf(Self<LensFlare>(self).GetFlareInstanceID());
}
void LensFlare_set_flare(MonoObject* self, MonoObject* flare)
{
    Self<LensFlare>(self).SetFlare(Scripting::GetInstanceIDFor(flare));
}
float LensFlare_get_brightness(MonoObject* self)
{
    return Self<LensFlare>(self).GetBrightness();
}
void LensFlare_set_brightness(MonoObject* self, float brightness)
{
    Self<LensFlare>(self).SetBrightness(brightness);
}
float LensFlare_get_fadeSpeed(MonoObject* self)
{
    return Self<LensFlare>(self).GetFadeSpeed();
}
void LensFlare_set_fadeSpeed(MonoObject* self, float speed)
{
    Self<LensFlare>(self).SetFadeSpeed(speed);
}
void LensFlare_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    *out = Self<LensFlare>(self).GetColor();
}
void LensFlare_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    Self<LensFlare>(self).SetColor(*color);
}

// ---- OcclusionArea and OcclusionPortal: stored directly; the culling is told only of portals.

void OcclusionArea_INTERNAL_get_center(MonoObject* self, Vector3f* out)
{
    *out = Self<OcclusionArea>(self).m_Center;
}
void OcclusionArea_INTERNAL_set_center(MonoObject* self, const Vector3f* center)
{
    Self<OcclusionArea>(self).m_Center = *center;
}
void OcclusionArea_INTERNAL_get_size(MonoObject* self, Vector3f* out)
{
    *out = Self<OcclusionArea>(self).m_Size;
}
void OcclusionArea_INTERNAL_set_size(MonoObject* self, const Vector3f* size)
{
    Self<OcclusionArea>(self).m_Size = *size;
}
bool OcclusionPortal_get_open(MonoObject* self)
{
    return Self<OcclusionPortal>(self).GetIsOpen();
}
void OcclusionPortal_set_open(MonoObject* self, uint8_t open)
{
    Self<OcclusionPortal>(self).SetIsOpen(open != 0);
}

template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterLightmapAndSceneEffectInternalCalls()
{
    Add("TavloEngine.LightmapSettings::get_lightmaps", &LightmapSettings_CUSTOM_get_lightmaps);
    Add("TavloEngine.LightmapSettings::set_lightmaps", &LightmapSettings_CUSTOM_set_lightmaps);
    Add("TavloEngine.LightmapSettings::get_lightmapsModeLegacy", &LightmapSettings_CUSTOM_get_lightmapsModeLegacy);
    Add("TavloEngine.LightmapSettings::set_lightmapsModeLegacy", &LightmapSettings_CUSTOM_set_lightmapsModeLegacy);
    Add("TavloEngine.LightmapSettings::get_lightmapsMode", &LightmapSettings_CUSTOM_get_lightmapsMode);
    Add("TavloEngine.LightmapSettings::set_lightmapsMode", &LightmapSettings_CUSTOM_set_lightmapsMode);
    Add("TavloEngine.LightmapSettings::get_lightProbes", &LightmapSettings_CUSTOM_get_lightProbes);
    Add("TavloEngine.LightmapSettings::set_lightProbes", &LightmapSettings_CUSTOM_set_lightProbes);
    Add("TavloEngine.LightmapSettings::Reset", &LightmapSettings_CUSTOM_Reset);

    Add("TavloEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe",
        &LightProbes_CUSTOM_INTERNAL_CALL_GetInterpolatedProbe);
    Add("TavloEngine.LightProbes::get_positions", &LightProbes_CUSTOM_get_positions);
    Add("TavloEngine.LightProbes::get_bakedProbes", &LightProbes_CUSTOM_get_bakedProbes);
    Add("TavloEngine.LightProbes::set_bakedProbes", &LightProbes_CUSTOM_set_bakedProbes);
    Add("TavloEngine.LightProbes::get_count", &LightProbes_CUSTOM_get_count);
    Add("TavloEngine.LightProbes::get_cellCount", &LightProbes_CUSTOM_get_cellCount);

    Add("TavloEngine.Projector::get_nearClipPlane", &Projector_GetFloat<&Projector::m_NearClipPlane>);
    Add("TavloEngine.Projector::set_nearClipPlane", &Projector_SetFloat<&Projector::m_NearClipPlane>);
    Add("TavloEngine.Projector::get_farClipPlane", &Projector_GetFloat<&Projector::m_FarClipPlane>);
    Add("TavloEngine.Projector::set_farClipPlane", &Projector_SetFloat<&Projector::m_FarClipPlane>);
    Add("TavloEngine.Projector::get_fieldOfView", &Projector_GetFloat<&Projector::m_FieldOfView>);
    Add("TavloEngine.Projector::set_fieldOfView", &Projector_SetFloat<&Projector::m_FieldOfView>);
    Add("TavloEngine.Projector::get_aspectRatio", &Projector_GetFloat<&Projector::m_AspectRatio>);
    Add("TavloEngine.Projector::set_aspectRatio", &Projector_SetFloat<&Projector::m_AspectRatio>);
    Add("TavloEngine.Projector::get_orthographic", &Projector_get_orthographic);
    Add("TavloEngine.Projector::set_orthographic", &Projector_set_orthographic);
    Add("TavloEngine.Projector::get_orthographicSize", &Projector_GetFloat<&Projector::m_OrthographicSize>);
    Add("TavloEngine.Projector::set_orthographicSize", &Projector_SetFloat<&Projector::m_OrthographicSize>);
    Add("TavloEngine.Projector::get_ignoreLayers", &Projector_get_ignoreLayers);
    Add("TavloEngine.Projector::set_ignoreLayers", &Projector_set_ignoreLayers);
    Add("TavloEngine.Projector::get_material", &Projector_get_material);
    Add("TavloEngine.Projector::set_material", &Projector_set_material);

    Add("TavloEngine.Skybox::get_material", &Skybox_get_material);
    Add("TavloEngine.Skybox::set_material", &Skybox_set_material);

    Add("TavloEngine.LensFlare::get_flare", &LensFlare_get_flare);
    Add("TavloEngine.LensFlare::set_flare", &LensFlare_set_flare);
    Add("TavloEngine.LensFlare::get_brightness", &LensFlare_get_brightness);
    Add("TavloEngine.LensFlare::set_brightness", &LensFlare_set_brightness);
    Add("TavloEngine.LensFlare::get_fadeSpeed", &LensFlare_get_fadeSpeed);
    Add("TavloEngine.LensFlare::set_fadeSpeed", &LensFlare_set_fadeSpeed);
    Add("TavloEngine.LensFlare::INTERNAL_get_color", &LensFlare_INTERNAL_get_color);
    Add("TavloEngine.LensFlare::INTERNAL_set_color", &LensFlare_INTERNAL_set_color);

    Add("TavloEngine.OcclusionArea::INTERNAL_get_center", &OcclusionArea_INTERNAL_get_center);
    Add("TavloEngine.OcclusionArea::INTERNAL_set_center", &OcclusionArea_INTERNAL_set_center);
    Add("TavloEngine.OcclusionArea::INTERNAL_get_size", &OcclusionArea_INTERNAL_get_size);
    Add("TavloEngine.OcclusionArea::INTERNAL_set_size", &OcclusionArea_INTERNAL_set_size);
    Add("TavloEngine.OcclusionPortal::get_open", &OcclusionPortal_get_open);
    Add("TavloEngine.OcclusionPortal::set_open", &OcclusionPortal_set_open);
}
