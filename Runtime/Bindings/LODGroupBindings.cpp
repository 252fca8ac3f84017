// Internal calls of TavloEngine.LODGroup: a group's reference point, size, fading and levels, a
// forced level, and the global cross-fade duration. Replacing the levels judges and clamps the
// script's list before the group is looked at, and a refused list leaves the group as it was.
#include <cstring>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// The managed level: its height, its fade width and its array of renderers.
struct ScriptingLOD
{
    float screenRelativeHeight;
    float fadeTransitionWidth;
    MonoArray* renderers;
};
static_assert(sizeof(ScriptingLOD) == 16, "a managed LOD is 16 bytes");

LODGroup& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<LODGroup>(self);
}

float ClampUnit(float value)
{
    return value < 0.0F ? 0.0F : (value > 1.0F ? 1.0F : value);
}

void LODGroup_CUSTOM_INTERNAL_get_localReferencePoint(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetLocalReferencePoint();
}

void LODGroup_CUSTOM_INTERNAL_set_localReferencePoint(MonoObject* self, const Vector3f* value)
{
    Self(self).SetLocalReferencePoint(*value);
}

float LODGroup_Get_Custom_PropSize(MonoObject* self)
{
    return Self(self).GetSize();
}

void LODGroup_Set_Custom_PropSize(MonoObject* self, float size)
{
    Self(self).SetSize(size);
}

int LODGroup_Get_Custom_PropLodCount(MonoObject* self)
{
    return int(Self(self).GetLODCount());
}

int LODGroup_Get_Custom_PropFadeMode(MonoObject* self)
{
    return Self(self).GetFadeMode();
}

void LODGroup_Set_Custom_PropFadeMode(MonoObject* self, int mode)
{
    Self(self).SetFadeMode(mode);
}

bool LODGroup_Get_Custom_PropAnimateCrossFading(MonoObject* self)
{
    return Self(self).GetAnimateCrossFading();
}

void LODGroup_Set_Custom_PropAnimateCrossFading(MonoObject* self, bool animate)
{
    Self(self).SetAnimateCrossFading(animate ? true : false);
}

bool LODGroup_Get_Custom_PropEnabled(MonoObject* self)
{
    return Self(self).GetEnabled();
}

void LODGroup_Set_Custom_PropEnabled(MonoObject* self, bool enabled)
{
    Self(self).SetEnabled(enabled ? true : false);
}

void LODGroup_CUSTOM_RecalculateBounds(MonoObject* self)
{
    UpdateLODGroupBoundingBox(Self(self));
}

MonoArray* LODGroup_CUSTOM_GetLODs(MonoObject* self)
{
    const size_t count = Self(self).GetLODCount();
    MonoArray* levels = NewEngineValueArray("LOD", int(sizeof(ScriptingLOD)), count);
    MonoClass* rendererClass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "Renderer");
    for (size_t i = 0; i < count; ++i)
    {
        // Looked up again for every level: resolving a renderer can run script code that
        // destroys the group.
        const LODGroup::LOD& lod = Self(self).GetLOD(int(i));
        const size_t rendererCount = lod.renderers.size();
        std::vector<int> ids;
        ids.reserve(rendererCount);
        for (const LODGroup::LODRenderer& entry : lod.renderers)
            ids.push_back(entry.renderer.GetInstanceID());
        const float height = lod.screenRelativeHeight;
        const float width = lod.fadeTransitionWidth;
        MonoArray* renderers = scripting_array_new(rendererClass, int(sizeof(void*)), ids.size());
        for (size_t r = 0; r < ids.size(); ++r)
            Scripting::SetScriptingArrayObjectElementImpl(
                renderers, int(r), ids[r] != 0 ? Scripting::GetScriptingWrapperForInstanceID(ids[r]) : nullptr);
        ScriptingLOD* element =
            static_cast<ScriptingLOD*>(scripting_array_element_ptr(levels, uint32_t(i), int(sizeof(ScriptingLOD))));
        element->screenRelativeHeight = height;
        element->fadeTransitionWidth = width;
        scripting_gc_wbarrier_generic_store(&element->renderers, reinterpret_cast<MonoObject*>(renderers));
    }
    return levels;
}

// The list a script gives, judged before self is looked at; false (logged) when a level is not
// smaller than the one before it.
bool ConvertScriptLODs(MonoArray* array, std::vector<LODGroup::LOD>& out)
{
    uint32_t count = scripting_array_length_safe(array);
    if (count > uint32_t(kMaximumLODLevels))
    {
        WarningString(
            Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaximumLODLevels)
                .c_str());
        count = uint32_t(kMaximumLODLevels);
    }
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ScriptingLOD& element =
            *static_cast<const ScriptingLOD*>(scripting_array_element_ptr(array, i, int(sizeof(ScriptingLOD))));
        LODGroup::LOD& lod = out[i];
        lod.screenRelativeHeight = ClampUnit(element.screenRelativeHeight);
        if (i > 0 && lod.screenRelativeHeight >= out[i - 1].screenRelativeHeight)
        {
            ErrorString("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a "
                        "higher detail LOD level.");
            return false;
        }
        lod.fadeTransitionWidth = ClampUnit(element.fadeTransitionWidth);
        const uint32_t rendererCount = scripting_array_length_safe(element.renderers);
        lod.renderers.resize(rendererCount);
        for (uint32_t r = 0; r < rendererCount; ++r)
        {
            MonoObject* wrapper = Scripting::GetScriptingArrayObjectElementNoRefImpl(element.renderers, int(r));
            Object* native = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
            lod.renderers[r].renderer.SetInstanceID(native != nullptr ? native->GetInstanceID() : 0);
        }
    }
    return true;
}

void LODGroup_CUSTOM_SetLODs(MonoObject* self, MonoArray* array)
{
    // Raising unwinds past this frame, so the list is gone before a missing group raises.
    {
        std::vector<LODGroup::LOD> lods;
        if (!ConvertScriptLODs(array, lods))
            return;
        if (LODGroup* group = static_cast<LODGroup*>(Scripting::GetCachedPtrFromScriptingWrapper(self)))
        {
            group->SetLODArray(lods);
            UpdateLODGroupBoundingBox(*group);
            return;
        }
    }
    Scripting::RaiseNullExceptionObject(self);
}

void LODGroup_CUSTOM_ForceLOD(MonoObject* self, int index)
{
    ForceLODLevel(Self(self), index);
}

float LODGroup_Get_Custom_PropCrossFadeAnimationDuration()
{
    const LODGroupManager* manager = GetLODGroupManagerPtr();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.0F;
}

void LODGroup_Set_Custom_PropCrossFadeAnimationDuration(float seconds)
{
    if (seconds <= 0.0F)
        Scripting::RaiseArgumentException("Duration must be positive.");
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
        manager->SetCrossFadeAnimationDuration(seconds);
}
} // namespace

void ExportLODBindings()
{
    const struct
    {
        const char* name;
        const void* function;
    } calls[] = {
        {"TavloEngine.LODGroup::INTERNAL_get_localReferencePoint",
         reinterpret_cast<const void*>(&LODGroup_CUSTOM_INTERNAL_get_localReferencePoint)},
        {"TavloEngine.LODGroup::INTERNAL_set_localReferencePoint",
         reinterpret_cast<const void*>(&LODGroup_CUSTOM_INTERNAL_set_localReferencePoint)},
        {"TavloEngine.LODGroup::get_size", reinterpret_cast<const void*>(&LODGroup_Get_Custom_PropSize)},
        {"TavloEngine.LODGroup::set_size", reinterpret_cast<const void*>(&LODGroup_Set_Custom_PropSize)},
        {"TavloEngine.LODGroup::get_lodCount", reinterpret_cast<const void*>(&LODGroup_Get_Custom_PropLodCount)},
        {"TavloEngine.LODGroup::get_fadeMode", reinterpret_cast<const void*>(&LODGroup_Get_Custom_PropFadeMode)},
        {"TavloEngine.LODGroup::set_fadeMode", reinterpret_cast<const void*>(&LODGroup_Set_Custom_PropFadeMode)},
        {"TavloEngine.LODGroup::get_animateCrossFading",
         reinterpret_cast<const void*>(&LODGroup_Get_Custom_PropAnimateCrossFading)},
        {"TavloEngine.LODGroup::set_animateCrossFading",
         reinterpret_cast<const void*>(&LODGroup_Set_Custom_PropAnimateCrossFading)},
        {"TavloEngine.LODGroup::get_enabled", reinterpret_cast<const void*>(&LODGroup_Get_Custom_PropEnabled)},
        {"TavloEngine.LODGroup::set_enabled", reinterpret_cast<const void*>(&LODGroup_Set_Custom_PropEnabled)},
        {"TavloEngine.LODGroup::RecalculateBounds", reinterpret_cast<const void*>(&LODGroup_CUSTOM_RecalculateBounds)},
        {"TavloEngine.LODGroup::GetLODs", reinterpret_cast<const void*>(&LODGroup_CUSTOM_GetLODs)},
        {"TavloEngine.LODGroup::SetLODs", reinterpret_cast<const void*>(&LODGroup_CUSTOM_SetLODs)},
        {"TavloEngine.LODGroup::ForceLOD", reinterpret_cast<const void*>(&LODGroup_CUSTOM_ForceLOD)},
        {"TavloEngine.LODGroup::get_crossFadeAnimationDuration",
         reinterpret_cast<const void*>(&LODGroup_Get_Custom_PropCrossFadeAnimationDuration)},
        {"TavloEngine.LODGroup::set_crossFadeAnimationDuration",
         reinterpret_cast<const void*>(&LODGroup_Set_Custom_PropCrossFadeAnimationDuration)},
    };
    for (const auto& call : calls)
        scripting_add_internal_call(call.name, call.function);
}
