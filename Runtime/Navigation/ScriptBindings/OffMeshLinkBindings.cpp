// Internal calls of TavloEngine.AI.OffMeshLink: its open state, occupancy, cost, direction, area, ends
// and their updates.
#include <string>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/Transform.h"

namespace
{
OffMeshLink& Link(MonoObject* self)
{
    OffMeshLink* link = dynamic_pptr_cast<OffMeshLink>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (link == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *link;
}

Transform* TransformOf(MonoObject* managed)
{
    return managed != nullptr ? dynamic_pptr_cast<Transform>(Scripting::GetCachedPtrFromScriptingWrapper(managed))
                              : nullptr;
}

bool OffMeshLink_Get_Custom_PropActivated(MonoObject* self) { return Link(self).GetActivated(); }
void OffMeshLink_Set_Custom_PropActivated(MonoObject* self, bool value) { Link(self).SetActivated(value); }
bool OffMeshLink_Get_Custom_PropOccupied(MonoObject* self) { return Link(self).GetOccupied(); }
float OffMeshLink_Get_Custom_PropCostOverride(MonoObject* self) { return Link(self).GetCostOverride(); }
void OffMeshLink_Set_Custom_PropCostOverride(MonoObject* self, float value) { Link(self).SetCostOverride(value); }
bool OffMeshLink_Get_Custom_PropBiDirectional(MonoObject* self) { return Link(self).GetBiDirectional(); }
void OffMeshLink_Set_Custom_PropBiDirectional(MonoObject* self, bool value) { Link(self).SetBiDirectional(value); }
void OffMeshLink_CUSTOM_UpdatePositions(MonoObject* self) { Link(self).UpdatePositions(); }
int OffMeshLink_Get_Custom_PropArea(MonoObject* self) { return int(Link(self).GetArea()); }
void OffMeshLink_Set_Custom_PropArea(MonoObject* self, int value) { Link(self).SetArea(uint32_t(value)); }
bool OffMeshLink_Get_Custom_PropAutoUpdatePositions(MonoObject* self) { return Link(self).GetAutoUpdatePositions(); }
void OffMeshLink_Set_Custom_PropAutoUpdatePositions(MonoObject* self, bool value)
{
    Link(self).SetAutoUpdatePositions(value);
}
MonoObject* OffMeshLink_Get_Custom_PropStartTransform(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Link(self).GetStartTransform());
}
void OffMeshLink_Set_Custom_PropStartTransform(MonoObject* self, MonoObject* value)
{
    Link(self).SetStartTransform(TransformOf(value));
}
MonoObject* OffMeshLink_Get_Custom_PropEndTransform(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Link(self).GetEndTransform());
}
void OffMeshLink_Set_Custom_PropEndTransform(MonoObject* self, MonoObject* value)
{
    Link(self).SetEndTransform(TransformOf(value));
}

// The link component that placed a connection, by its instance identifier (0 for generated links):
// null when there is none or the object is of another class.
MonoObject* OffMeshLinkData_CUSTOM_GetOffMeshLinkInternal(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    if (object == nullptr || !object->Is<OffMeshLink>())
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}

const struct
{
    const char* name;
    const void* function;
} kLinkCalls[] = {
    {"get_activated", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropActivated)},
    {"set_activated", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropActivated)},
    {"get_occupied", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropOccupied)},
    {"get_costOverride", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropCostOverride)},
    {"set_costOverride", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropCostOverride)},
    {"get_biDirectional", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropBiDirectional)},
    {"set_biDirectional", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropBiDirectional)},
    {"UpdatePositions", reinterpret_cast<const void*>(&OffMeshLink_CUSTOM_UpdatePositions)},
    {"get_area", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropArea)},
    {"set_area", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropArea)},
    {"get_navMeshLayer", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropArea)},
    {"set_navMeshLayer", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropArea)},
    {"get_autoUpdatePositions", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropAutoUpdatePositions)},
    {"set_autoUpdatePositions", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropAutoUpdatePositions)},
    {"get_startTransform", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropStartTransform)},
    {"set_startTransform", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropStartTransform)},
    {"get_endTransform", reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropEndTransform)},
    {"set_endTransform", reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropEndTransform)},
};
} // namespace

void ExportOffMeshLinkBindings()
{
    for (const auto& call : kLinkCalls)
        scripting_add_internal_call((std::string("TavloEngine.AI.OffMeshLink::") + call.name).c_str(), call.function);
    scripting_add_internal_call("TavloEngine.AI.OffMeshLinkData::GetOffMeshLinkInternal",
                                reinterpret_cast<const void*>(&OffMeshLinkData_CUSTOM_GetOffMeshLinkInternal));
}
