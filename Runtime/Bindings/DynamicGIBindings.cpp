// Internal calls of TavloEngine.DynamicGI and TavloEngineInternal.GIDebugVisualisation. Every call
// that needs the real-time GI runtime or its overlay asks whether it is there first and, when it
// is not, does nothing and answers false or 0.
#include <cmath>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/RealtimeGI.h"
#include "Runtime/Lighting/GISettings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// Gives scripts the settings of dynamic global illumination, the requests that relight the scene,
// and control over a debug overlay. The indirect scale and update threshold live in the GI
// settings and work without the runtime. Relighting requests and the synchronous mode go to
// EnlightenRuntimeManager, and overlay calls go to OverlayManager. These two are tested
// separately, because one may be there without the other, and Get is called only after IsAvailable
// has said yes. The constant here is the upper limit of the indirect scale.
const int kMaxIndirectScale = 5;

// The script's rectangle as it lies in memory: four floats, 16 bytes, in this order. The fields
// must stay in step with the managed structure, since the pointer is read directly.
struct ScriptingRectGI
{
    float x, y, width, height;
};

float DynamicGI_Get_Custom_PropIndirectScale()
{
    // Read from the settings, so it returns the clamped value and not always the one a script last
    // asked for.
    return GetGISettings().m_IndirectOutputScale;
}

// NaN fails both range tests and is stored as given.
void DynamicGI_Set_Custom_PropIndirectScale(float value)
{
    // Both limits are allowed: 0 and 5 are stored without a warning, while 7.5 is stored as 5 and
    // -1 as 0.
    if (value < 0.0F || value > float(kMaxIndirectScale))
    {
        // Logged before the value is replaced, so the message shows what the script asked for.
        WarningString(
            Format("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale, double(value))
                .c_str());
        value = value < 0.0F ? 0.0F : float(kMaxIndirectScale);
    }
    GetGISettings().m_IndirectOutputScale = value;
}

float DynamicGI_Get_Custom_PropUpdateThreshold()
{
    return GetGISettings().m_TemporalCoherenceThreshold;
}

void DynamicGI_Set_Custom_PropUpdateThreshold(float value)
{
    // Stored as given, with no range test or warning, unlike the indirect scale.
    GetGISettings().m_TemporalCoherenceThreshold = value;
}

void DynamicGI_CUSTOM_INTERNAL_CALL_SetEmissive(MonoObject* renderer, const ColorRGBAf* color)
{
    // Comes first, so without the runtime the renderer is not examined at all.
    if (!EnlightenRuntimeManager::IsAvailable())
        return;
    // A null or destroyed renderer, or an object of another type, ends up as null here and is
    // passed on without an exception, unlike in the material updates below.
    Renderer* native = dynamic_cast<Renderer*>(Scripting::GetCachedPtrFromScriptingWrapper(renderer));
    EnlightenRuntimeManager::Get().FastUpdateEmissive(native, *color);
}

// The instance identifier of the live object behind a wrapper; raises for a null or destroyed one.
int LiveInstanceIDOrRaise(MonoObject* wrapper)
{
    // The wrapper can outlive its native object, so a wrapper that is not null may still have
    // nothing behind it.
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(wrapper);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(wrapper);
    return native->GetInstanceID();
}

void DynamicGI_CUSTOM_UpdateMaterialsForRenderer(MonoObject* renderer)
{
    // Because this test precedes the lookup, a null renderer raises only when the runtime is
    // there; otherwise the call returns quietly.
    if (!EnlightenRuntimeManager::IsAvailable())
        return;
    EnlightenRuntimeManager::Get().ScheduleMaterialUpdate(LiveInstanceIDOrRaise(renderer));
}

void DynamicGI_CUSTOM_INTERNAL_CALL_UpdateMaterialsForTerrain(MonoObject* terrain, const ScriptingRectGI* rect)
{
    if (!EnlightenRuntimeManager::IsAvailable())
        return;
    // Resolved in its own statement, so a missing terrain raises before the rectangle is read or
    // anything is scheduled.
    const int id = LiveInstanceIDOrRaise(terrain);
    EnlightenRuntimeManager::Get().ScheduleTerrainMaterialUpdate(id,
                                                                 Rectf(rect->x, rect->y, rect->width, rect->height));
}

// The ambient probe follows the skybox whether or not the runtime is there to relight the scene.
void DynamicGI_CUSTOM_UpdateEnvironment()
{
    // The probe is brought up to date before the runtime is asked to relight. Missing render
    // settings skip only this half.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
    if (EnlightenRuntimeManager::IsAvailable())
        EnlightenRuntimeManager::Get().ScheduleEnvironmentUpdate();
}

bool DynamicGI_Get_Custom_PropSynchronousMode()
{
    // The second half is evaluated only if the runtime is there, so a missing runtime reads as
    // false.
    return EnlightenRuntimeManager::IsAvailable() && EnlightenRuntimeManager::Get().GetSynchronousMode();
}

void DynamicGI_Set_Custom_PropSynchronousMode(bool synchronous)
{
    // Without the runtime the value is dropped, so a later read still gives false.
    if (EnlightenRuntimeManager::IsAvailable())
        EnlightenRuntimeManager::Get().SetSynchronousMode(synchronous ? true : false);
}

// ---- the debug overlay
void GIDebugVisualisation_CUSTOM_ResetRuntimeInputTextures()
{
    if (EnlightenRuntimeManager::IsAvailable())
    {
        // The inputs are cleared first and then filled again from the materials; in the other
        // order the clearing would come last and undo the update.
        EnlightenRuntimeManager::Get().ClearAlbedoAndEmissiveInputs();
        EnlightenRuntimeManager::Get().UpdateAllMaterials();
    }
    // Tested on its own, so the overlay's textures are reset even when the runtime is missing.
    if (OverlayManager::IsAvailable())
        OverlayManager::Get().ResetTextures();
}

void GIDebugVisualisation_CUSTOM_PlayCycleMode()
{
    if (!OverlayManager::IsAvailable())
        return;
    // Turning the cycle on also lifts a pause, so this call serves both to start and to resume.
    OverlayManager::Get().SetCycleMode(true);
    OverlayManager::Get().SetPaused(false);
}

void GIDebugVisualisation_CUSTOM_PauseCycleMode()
{
    // Only the pause flag changes; the cycle mode is left alone, so PlayCycleMode can pick up from
    // here.
    if (OverlayManager::IsAvailable())
        OverlayManager::Get().SetPaused(true);
}

void GIDebugVisualisation_CUSTOM_StopCycleMode()
{
    if (!OverlayManager::IsAvailable())
        return;
    // The pause is cleared as well, so stopping while paused does not leave the overlay marked as
    // paused.
    OverlayManager::Get().SetCycleMode(false);
    OverlayManager::Get().SetPaused(false);
}

bool GIDebugVisualisation_Get_Custom_PropCycleMode()
{
    return OverlayManager::IsAvailable() && OverlayManager::Get().GetCycleMode();
}

bool GIDebugVisualisation_Get_Custom_PropPauseCycleMode()
{
    // Reports the pause flag alone, independently of whether the cycle mode is on.
    return OverlayManager::IsAvailable() && OverlayManager::Get().GetPaused();
}

int GIDebugVisualisation_Get_Custom_PropTexType()
{
    // Without the overlay the answer is 0, which a script cannot tell apart from a texture type
    // numbered 0.
    return OverlayManager::IsAvailable() ? OverlayManager::Get().GetTextureType() : 0;
}

void GIDebugVisualisation_Set_Custom_PropTexType(int type)
{
    if (OverlayManager::IsAvailable())
        OverlayManager::Get().SetTextureType(type);
}

void GIDebugVisualisation_CUSTOM_CycleSkipInstances(int count)
{
    // The count is handed on unchanged; how far a skip goes is up to the overlay.
    if (OverlayManager::IsAvailable())
        OverlayManager::Get().DoCycleSkipInstances(count);
}

void GIDebugVisualisation_CUSTOM_CycleSkipSystems(int count)
{
    if (OverlayManager::IsAvailable())
        OverlayManager::Get().DoCycleSkipSystems(count);
}

// Expects an address already cast by the caller, so nothing here checks that a function fits its
// managed declaration.
void Add(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

// Registers the calls whether or not the GI runtime is there; availability is asked anew on each
// call, so the order of start-up does not matter here.
void ExportDynamicGIBindings()
{
    Add("TavloEngine.DynamicGI::get_indirectScale",
        reinterpret_cast<const void*>(&DynamicGI_Get_Custom_PropIndirectScale));
    Add("TavloEngine.DynamicGI::set_indirectScale",
        reinterpret_cast<const void*>(&DynamicGI_Set_Custom_PropIndirectScale));
    Add("TavloEngine.DynamicGI::get_updateThreshold",
        reinterpret_cast<const void*>(&DynamicGI_Get_Custom_PropUpdateThreshold));
    Add("TavloEngine.DynamicGI::set_updateThreshold",
        reinterpret_cast<const void*>(&DynamicGI_Set_Custom_PropUpdateThreshold));
    Add("TavloEngine.DynamicGI::INTERNAL_CALL_SetEmissive",
        reinterpret_cast<const void*>(&DynamicGI_CUSTOM_INTERNAL_CALL_SetEmissive));
    Add("TavloEngine.DynamicGI::UpdateMaterialsForRenderer",
        reinterpret_cast<const void*>(&DynamicGI_CUSTOM_UpdateMaterialsForRenderer));
    Add("TavloEngine.DynamicGI::INTERNAL_CALL_UpdateMaterialsForTerrain",
        reinterpret_cast<const void*>(&DynamicGI_CUSTOM_INTERNAL_CALL_UpdateMaterialsForTerrain));
    Add("TavloEngine.DynamicGI::UpdateEnvironment", reinterpret_cast<const void*>(&DynamicGI_CUSTOM_UpdateEnvironment));
    Add("TavloEngine.DynamicGI::get_synchronousMode",
        reinterpret_cast<const void*>(&DynamicGI_Get_Custom_PropSynchronousMode));
    Add("TavloEngine.DynamicGI::set_synchronousMode",
        reinterpret_cast<const void*>(&DynamicGI_Set_Custom_PropSynchronousMode));
}

// The overlay's calls belong to a class in the internal namespace and are registered apart from
// those of DynamicGI, so each set can be exported without the other.
void ExportGIDebugVisualisationBindings()
{
    Add("TavloEngineInternal.GIDebugVisualisation::ResetRuntimeInputTextures",
        reinterpret_cast<const void*>(&GIDebugVisualisation_CUSTOM_ResetRuntimeInputTextures));
    Add("TavloEngineInternal.GIDebugVisualisation::PlayCycleMode",
        reinterpret_cast<const void*>(&GIDebugVisualisation_CUSTOM_PlayCycleMode));
    Add("TavloEngineInternal.GIDebugVisualisation::PauseCycleMode",
        reinterpret_cast<const void*>(&GIDebugVisualisation_CUSTOM_PauseCycleMode));
    Add("TavloEngineInternal.GIDebugVisualisation::StopCycleMode",
        reinterpret_cast<const void*>(&GIDebugVisualisation_CUSTOM_StopCycleMode));
    Add("TavloEngineInternal.GIDebugVisualisation::get_cycleMode",
        reinterpret_cast<const void*>(&GIDebugVisualisation_Get_Custom_PropCycleMode));
    Add("TavloEngineInternal.GIDebugVisualisation::get_pauseCycleMode",
        reinterpret_cast<const void*>(&GIDebugVisualisation_Get_Custom_PropPauseCycleMode));
    Add("TavloEngineInternal.GIDebugVisualisation::get_texType",
        reinterpret_cast<const void*>(&GIDebugVisualisation_Get_Custom_PropTexType));
    Add("TavloEngineInternal.GIDebugVisualisation::set_texType",
        reinterpret_cast<const void*>(&GIDebugVisualisation_Set_Custom_PropTexType));
    Add("TavloEngineInternal.GIDebugVisualisation::CycleSkipInstances",
        reinterpret_cast<const void*>(&GIDebugVisualisation_CUSTOM_CycleSkipInstances));
    Add("TavloEngineInternal.GIDebugVisualisation::CycleSkipSystems",
        reinterpret_cast<const void*>(&GIDebugVisualisation_CUSTOM_CycleSkipSystems));
}
