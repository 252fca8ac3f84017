// Internal calls of TavloEngine.AI.OffMeshLink: its open state, occupancy, cost, direction, area, ends
// and their updates.

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Resolves the managed object to its native link again on each call, so no native pointer is kept
// between two calls from script. The instance bindings below go through here and get a reference,
// which is why none of them tests for null. The static lookup by identifier does not use it.
OffMeshLink& Link(MonoObject* self)
{
    OffMeshLink* link = dynamic_pptr_cast<OffMeshLink>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    // The cast gives null for a native object of another class as well as for a null pointer, so
    // both cases end in the same managed exception. The return below dereferences the pointer, so
    // this branch relies on the raise not coming back.
    if (link == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *link;
}

// Unlike Link, this treats null as a valid argument: a null reference, or an object that is not a
// Transform, becomes a null pointer and raises nothing. The two transform setters pass that null
// on to the link.
Transform* TransformOf(MonoObject* managed)
{
    // The null test comes first so that the wrapper is only read when there is one.
    return managed != nullptr ? dynamic_pptr_cast<Transform>(Scripting::GetCachedPtrFromScriptingWrapper(managed))
                              : nullptr;
}

bool OffMeshLink_Get_Custom_PropActivated(MonoObject* self) { return Link(self).GetActivated(); }
void OffMeshLink_Set_Custom_PropActivated(MonoObject* self, bool value) { Link(self).SetActivated(value); }
// Occupancy has a getter only; the tables below register no setter for it, so scripts can read it
// but not change it through these bindings.
bool OffMeshLink_Get_Custom_PropOccupied(MonoObject* self) { return Link(self).GetOccupied(); }
float OffMeshLink_Get_Custom_PropCostOverride(MonoObject* self) { return Link(self).GetCostOverride(); }
void OffMeshLink_Set_Custom_PropCostOverride(MonoObject* self, float value) { Link(self).SetCostOverride(value); }
bool OffMeshLink_Get_Custom_PropBiDirectional(MonoObject* self) { return Link(self).GetBiDirectional(); }
void OffMeshLink_Set_Custom_PropBiDirectional(MonoObject* self, bool value) { Link(self).SetBiDirectional(value); }
void OffMeshLink_CUSTOM_UpdatePositions(MonoObject* self) { Link(self).UpdatePositions(); }
int OffMeshLink_Get_Custom_PropArea(MonoObject* self) { return int(Link(self).GetArea()); }
// Script passes a signed int and the link takes an unsigned one: 3 stays 3, while -1 arrives as
// 4294967295. The value is not range-checked here, so SetArea receives it as converted.
void OffMeshLink_Set_Custom_PropArea(MonoObject* self, int value) { Link(self).SetArea(uint32_t(value)); }
bool OffMeshLink_Get_Custom_PropAutoUpdatePositions(MonoObject* self) { return Link(self).GetAutoUpdatePositions(); }
void OffMeshLink_Set_Custom_PropAutoUpdatePositions(MonoObject* self, bool value)
{
    Link(self).SetAutoUpdatePositions(value);
}
MonoObject* OffMeshLink_Get_Custom_PropStartTransform(MonoObject* self)
{
    // The reverse of TransformOf: the native pointer is turned into the managed object that script
    // sees.
    return Scripting::ScriptingWrapperFor(Link(self).GetStartTransform());
}
void OffMeshLink_Set_Custom_PropStartTransform(MonoObject* self, MonoObject* value)
{
    // Assigning null from script reaches the link as a null transform rather than raising; only a
    // bad self raises.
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
    // Returns before either lookup, so asking about a generated link never triggers a read.
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    // The persistent manager is asked only when the identifier has no object yet, so an object
    // that already exists is not read a second time.
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    // An identifier can name an object of any class, so the type is checked before a wrapper is
    // handed out as a link. A failed lookup is an ordinary answer here and gives null, where Link
    // would raise.
    if (object == nullptr || !object->Is<OffMeshLink>())
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}

} // namespace

// The managed names, null-terminated, then the functions in the same order.
static const char* const s_OffMeshLink_IcallNames[] = {"TavloEngine.AI.OffMeshLinkData::GetOffMeshLinkInternal",
                                                       "TavloEngine.AI.OffMeshLink::get_activated",
                                                       "TavloEngine.AI.OffMeshLink::set_activated",
                                                       "TavloEngine.AI.OffMeshLink::get_occupied",
                                                       "TavloEngine.AI.OffMeshLink::get_costOverride",
                                                       "TavloEngine.AI.OffMeshLink::set_costOverride",
                                                       "TavloEngine.AI.OffMeshLink::get_biDirectional",
                                                       "TavloEngine.AI.OffMeshLink::set_biDirectional",
                                                       "TavloEngine.AI.OffMeshLink::UpdatePositions",
                                                       "TavloEngine.AI.OffMeshLink::get_area",
                                                       "TavloEngine.AI.OffMeshLink::set_area",
                                                       "TavloEngine.AI.OffMeshLink::get_navMeshLayer",
                                                       "TavloEngine.AI.OffMeshLink::set_navMeshLayer",
                                                       "TavloEngine.AI.OffMeshLink::get_autoUpdatePositions",
                                                       "TavloEngine.AI.OffMeshLink::set_autoUpdatePositions",
                                                       "TavloEngine.AI.OffMeshLink::get_startTransform",
                                                       "TavloEngine.AI.OffMeshLink::set_startTransform",
                                                       "TavloEngine.AI.OffMeshLink::get_endTransform",
                                                       "TavloEngine.AI.OffMeshLink::set_endTransform",
                                                       nullptr};
// Entries pair with the names by index alone. The area getter and setter appear twice, at 9 and 10
// for area and at 11 and 12 for navMeshLayer, so both properties read and write the same value.
// The casts drop the signatures, so the compiler cannot check a function against its managed
// declaration; insert or move entries in both tables together.
static const void* const s_OffMeshLink_IcallFunctions[] = {
    reinterpret_cast<const void*>(&OffMeshLinkData_CUSTOM_GetOffMeshLinkInternal),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropActivated),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropActivated),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropOccupied),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropCostOverride),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropCostOverride),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropBiDirectional),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropBiDirectional),
    reinterpret_cast<const void*>(&OffMeshLink_CUSTOM_UpdatePositions),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropArea),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropArea),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropArea),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropArea),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropAutoUpdatePositions),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropAutoUpdatePositions),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropStartTransform),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropStartTransform),
    reinterpret_cast<const void*>(&OffMeshLink_Get_Custom_PropEndTransform),
    reinterpret_cast<const void*>(&OffMeshLink_Set_Custom_PropEndTransform),
};
// Names hold 20 entries with the terminator and functions 19, so 20 == 19 + 1. Only the counts are
// compared: two swapped entries still compile and bind the wrong function.
static_assert(sizeof(s_OffMeshLink_IcallNames) / sizeof(s_OffMeshLink_IcallNames[0]) ==
                  sizeof(s_OffMeshLink_IcallFunctions) / sizeof(s_OffMeshLink_IcallFunctions[0]) + 1,
              "a function for every name");

void ExportOffMeshLinkBindings()
{
    // The null terminator ends the loop, so the last index used is 18, the last function. Without
    // it the loop would run past both tables.
    for (int i = 0; s_OffMeshLink_IcallNames[i] != nullptr; ++i)
        scripting_add_internal_call(s_OffMeshLink_IcallNames[i], s_OffMeshLink_IcallFunctions[i]);
}
