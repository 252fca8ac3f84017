// Internal calls of TavloEngine.CullingGroup: the native group behind the managed one's first
// field, its spheres read in place from the script's pinned array, queries over the last cull, and
// the events the engine sends back after each cull of the group's target camera.
#include <cstring>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/CullingGroup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Connects a managed culling group to a native CullingGroup whose pointer is kept in the managed
// object. Init creates the native group, stores the pointer and gives the group a weak handle back
// to its managed owner. Property, sphere and query calls then reach it through Group, which raises
// when no native group is there. After a cull, the event sink follows the weak handle back and
// invokes the managed SendEvents method. Dispose deletes the group and clears the pointer, while
// the finaliser path only detaches the group and queues it for release. The handle releaser and
// event sink are installed before the calls are registered.
CullingGroup& Group(MonoObject* self)
{
    return ResolveNativeValueOrRaise<CullingGroup>(self);
}

// Installed as the group's handle releaser, the way in which handles created by Init and
// SetBoundingSpheres are given back to the scripting runtime.
void FreeGroupHandle(CullingGroup::Handle handle)
{
    scripting_gchandle_free(handle);
}

// The managed group is held weakly: a strong handle would keep it from ever being finalised.
void SendCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    // The events are dropped when the script classes are not loaded or the managed class has no
    // SendEvents method to receive them.
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    if (classes == nullptr || classes->cullingGroup_SendEvents.method == nullptr)
        return;
    // A weak handle yields null once the managed group has been collected; then nobody is left to
    // receive the events.
    MonoObject* managed = scripting_gchandle_get_target(group.GetScriptingObject());
    if (managed == nullptr)
        return;
    ScriptingInvocation invocation(classes->cullingGroup_SendEvents);
    // The arguments are added in the order the managed method takes them: the group, the address
    // of the events, their count.
    invocation.AddObject(managed);
    // Only an address is handed over, so the managed side reads the native event array. The const
    // is cast away because the argument is a plain pointer.
    invocation.AddIntPtr(const_cast<CullingGroupEvent*>(events));
    invocation.AddInt(count);
    // The exception is caught here and logged with no context object (identifier 0), so a failing
    // script callback does not break into the engine code that sent the events.
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

void CullingGroup_CUSTOM_Dispose(MonoObject* self)
{
    // Runs before the null test, so groups queued by finalisers are released even when this object
    // has no native group of its own. Init comes through here too.
    CullingGroupManager::ReleaseQueued();
    // Read without raising, unlike Group: disposing twice, or before Init, must be harmless.
    CullingGroup* group = NativeValueOf<CullingGroup>(self);
    if (group == nullptr)
        return;
    delete group;
    // Clearing the pointer makes a second Dispose return early and makes later calls raise in
    // Group instead of reaching a deleted group.
    SetNativeValue<CullingGroup>(self, nullptr);
}

void CullingGroup_CUSTOM_Init(MonoObject* self)
{
    Scripting::RaiseIfNull(self);
    // A constructor run again on a live group (by reflection) replaces it: the old one is disposed.
    CullingGroup_CUSTOM_Dispose(self);
    CullingGroup* group = new CullingGroup();
    SetNativeValue(self, group);
    // Without this handle SendCullingGroupEvents would find no managed object to call.
    group->SetScriptingObject(scripting_gchandle_weak_new(self));
}

// The finaliser thread must not touch a group that the main thread's culling reads: the group
// leaves the managed object here and is destroyed on the main thread.
void CullingGroup_CUSTOM_FinalizerFailure(MonoObject* self)
{
    // Logged before the pointer is looked at, so the message appears even if no native group is
    // attached.
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
                "likely result in a crash.");
    CullingGroup* group = NativeValueOf<CullingGroup>(self);
    if (group == nullptr)
        return;
    // Detached before it is queued: once in the queue the group belongs to the manager, and the
    // managed object must no longer lead to it.
    SetNativeValue<CullingGroup>(self, nullptr);
    CullingGroupManager::QueueRelease(group);
}

bool CullingGroup_CUSTOM_get_enabled(MonoObject* self)
{
    return Group(self).IsEnabled();
}
// The flag arrives as a byte, and any value other than 0 counts as true.
void CullingGroup_CUSTOM_set_enabled(MonoObject* self, uint8_t enabled)
{
    Group(self).SetEnabled(enabled != 0);
}
MonoObject* CullingGroup_CUSTOM_get_targetCamera(MonoObject* self)
{
    // Identifier 0 stands for no camera and is answered with null instead of asking for a wrapper.
    const int32_t camera = Group(self).GetTargetCamera();
    return camera != 0 ? Scripting::GetScriptingWrapperForInstanceID(camera) : nullptr;
}
void CullingGroup_CUSTOM_set_targetCamera(MonoObject* self, MonoObject* camera)
{
    // The group is given the camera's instance identifier, not a pointer to the camera.
    Group(self).SetTargetCamera(Scripting::GetInstanceIDFor(camera));
}

// The same array keeps its pin; another one is pinned and the old pin released.
void CullingGroup_CUSTOM_SetBoundingSpheres(MonoObject* self, MonoArray* spheres)
{
    CullingGroup& group = Group(self);
    if (spheres == nullptr)
    {
        // A null array clears the address, the count and the handle together, so the group keeps
        // no address without a pin behind it.
        group.SetBoundingSpheres(nullptr, 0, CullingGroup::kNoHandle);
        return;
    }
    CullingGroup::Handle handle = group.GetBoundingSpheresHandle();
    // The handle's target tells whether this is the array already held. A new handle is made only
    // for a different one, so setting the same array repeatedly does not pile up pins.
    if (scripting_gchandle_get_target(handle) != reinterpret_cast<MonoObject*>(spheres))
        handle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(spheres));
    const uint32_t length = scripting_array_length_safe(spheres);
    // The address stays good after this call only because the handle keeps the array in place. A
    // sphere is read as one Vector4f of 16 bytes, so 10 spheres span 160 bytes.
    auto* first =
        length != 0 ? static_cast<Vector4f*>(scripting_array_element_ptr(spheres, 0, sizeof(Vector4f))) : nullptr;
    group.SetBoundingSpheres(first, length, handle);
}
void CullingGroup_CUSTOM_SetBoundingSphereCount(MonoObject* self, int count)
{
    Group(self).SetBoundingSphereCount(uint32_t(count));
}
void CullingGroup_CUSTOM_EraseSwapBack(MonoObject* self, int index)
{
    Group(self).EraseSwapBack(index);
}

int CullingGroup_CUSTOM_QueryIndices(MonoObject* self, uint8_t visible, int distanceIndex, int options,
                                     MonoArray* result, int firstIndex)
{
    // Tested before the group is resolved, so a negative start raises the range error whatever
    // self is.
    if (firstIndex < 0)
        Scripting::RaiseOutOfRangeException("firstIndex must not be negative.");
    CullingGroup& group = Group(self);
    const uint32_t length = scripting_array_length_safe(result);
    int* indices = result != nullptr && length != 0
                       ? static_cast<int*>(scripting_array_element_ptr(result, 0, sizeof(int)))
                       : nullptr;
    // An empty array has no room for results and answers 0 at once. A null array is a different
    // case: it goes on to the group with a null buffer.
    if (result != nullptr && indices == nullptr)
        return 0;
    // The length is unsigned but the group takes an int, so it is capped at 2147483647 instead of
    // turning negative.
    return group.QueryIndices(visible != 0, distanceIndex, options, indices, firstIndex,
                              int(std::min<uint32_t>(length, 0x7FFFFFFF)));
}

// Shared entry of the calls that read one sphere. With 4 spheres, indices 0 to 3 pass, while -1
// and 4 raise. The negative test comes first because the comparison with the count is unsigned.
CullingGroup& GroupAtSphere(MonoObject* self, int index)
{
    if (index < 0)
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
    CullingGroup& group = Group(self);
    if (uint32_t(index) >= group.GetBoundingSphereCount())
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
    return group;
}
bool CullingGroup_CUSTOM_IsVisible(MonoObject* self, int index)
{
    // Tests one bit of the reported state, whereas GetDistance reads the cull state; the two are
    // separate values of the same sphere.
    return (GroupAtSphere(self, index).GetReportedState(index) & CullingGroup::kVisibleBit) != 0;
}
int CullingGroup_CUSTOM_GetDistance(MonoObject* self, int index)
{
    // The mask drops the other bits, such as visibility, and leaves the distance band.
    return GroupAtSphere(self, index).GetCullState(index) & CullingGroup::kDistanceMask;
}

void CullingGroup_CUSTOM_SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    CullingGroup& group = Group(self);
    const uint32_t length = scripting_array_length_safe(distances);
    // Unlike the spheres, no handle is taken for this array, so nothing here keeps its address
    // valid once the call returns.
    const auto* first =
        length != 0 ? static_cast<const float*>(scripting_array_element_ptr(distances, 0, sizeof(float))) : nullptr;
    group.SetBoundingDistances(first, int(std::min<uint32_t>(length, 0x7FFFFFFF)));
}
void CullingGroup_CUSTOM_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, const Vector3f* point)
{
    // The point is dereferenced here, so the group receives a fixed position, not something it
    // follows.
    Group(self).SetDistanceReferencePoint(*point);
}
void CullingGroup_CUSTOM_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform)
{
    // Resolved first, so a disposed group raises before the transform is examined. The transform
    // itself is not required: the result of the cast is passed on even when it is null.
    CullingGroup& group = Group(self);
    group.SetDistanceReferenceTransform(
        dynamic_pptr_cast<Transform>(Scripting::GetCachedPtrFromScriptingWrapper(transform)));
}

// Deduces the function's type so that each registration needs no cast of its own. The signature is
// lost here, so it must match the managed declaration.
template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void ExportCullingGroupBindings()
{
    // Both hooks are set before any call is registered, so no script can create a group before its
    // handles can be freed and its events delivered.
    CullingGroup::SetHandleReleaser(&FreeGroupHandle);
    CullingGroupManager::SetEventSink(&SendCullingGroupEvents);
    Add("TavloEngine.CullingGroup::Init", &CullingGroup_CUSTOM_Init);
    Add("TavloEngine.CullingGroup::Dispose", &CullingGroup_CUSTOM_Dispose);
    Add("TavloEngine.CullingGroup::FinalizerFailure", &CullingGroup_CUSTOM_FinalizerFailure);
    Add("TavloEngine.CullingGroup::get_enabled", &CullingGroup_CUSTOM_get_enabled);
    Add("TavloEngine.CullingGroup::set_enabled", &CullingGroup_CUSTOM_set_enabled);
    Add("TavloEngine.CullingGroup::get_targetCamera", &CullingGroup_CUSTOM_get_targetCamera);
    Add("TavloEngine.CullingGroup::set_targetCamera", &CullingGroup_CUSTOM_set_targetCamera);
    Add("TavloEngine.CullingGroup::SetBoundingSpheres", &CullingGroup_CUSTOM_SetBoundingSpheres);
    Add("TavloEngine.CullingGroup::SetBoundingSphereCount", &CullingGroup_CUSTOM_SetBoundingSphereCount);
    Add("TavloEngine.CullingGroup::EraseSwapBack", &CullingGroup_CUSTOM_EraseSwapBack);
    Add("TavloEngine.CullingGroup::QueryIndices", &CullingGroup_CUSTOM_QueryIndices);
    Add("TavloEngine.CullingGroup::IsVisible", &CullingGroup_CUSTOM_IsVisible);
    Add("TavloEngine.CullingGroup::GetDistance", &CullingGroup_CUSTOM_GetDistance);
    Add("TavloEngine.CullingGroup::SetBoundingDistances", &CullingGroup_CUSTOM_SetBoundingDistances);
    Add("TavloEngine.CullingGroup::INTERNAL_CALL_SetDistanceReferencePoint",
        &CullingGroup_CUSTOM_INTERNAL_CALL_SetDistanceReferencePoint);
    Add("TavloEngine.CullingGroup::SetDistanceReferencePoint", &CullingGroup_CUSTOM_SetDistanceReferencePoint);
}
