#pragma once
// A script's set of bounding spheres whose visibility and distance band the engine tracks for one
// target camera. After each cull of that camera the group reports the spheres whose state changed:
// first those that became visible, then every other change. The sphere array belongs to the
// script (read in place); the group keeps two opaque handles for its owner (the script object and
// the sphere array), which the owner's releaser frees. Main thread only, except QueueRelease.
//
// Least real so far: the cull itself is a plane test of each sphere, driven by whoever owns the
// camera's culling (tests drive it directly), not a job of the scene cull.
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class Transform;

// One change of a sphere's state, as scripts receive it (8 bytes).
struct CullingGroupEvent
{
    int32_t index;
    uint8_t prevState;
    uint8_t thisState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "culling group events are 8 bytes");

class CullingGroup
{
public:
    enum QueryOptions
    {
        kQueryIgnoreVisibility = 1,
        kQueryIgnoreDistance = 2
    };
    static constexpr uint8_t kVisibleBit = 0x80;
    static constexpr uint8_t kDistanceMask = 0x7F;
    static constexpr int kMaxBoundingDistances = 128;

    using Handle = uint64_t;
    static constexpr Handle kNoHandle = ~Handle(0);
    using HandleReleaser = void (*)(Handle handle);
    // Who frees the handles groups hold (the scripting layer); none frees nothing.
    static void SetHandleReleaser(HandleReleaser releaser);

    // A new group is enabled.
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_ManagerIndex != -1; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }

    void SetScriptingObject(Handle handle);
    Handle GetScriptingObject() const { return m_ScriptingObject; }

    // The script's spheres (x, y, z, radius), length of them; the count becomes length. A handle
    // other than the one held replaces it (the old one is released).
    void SetBoundingSpheres(Vector4f* spheres, uint32_t length, Handle arrayHandle);
    Handle GetBoundingSpheresHandle() const { return m_SpheresHandle; }
    // Above the array's length: a warning and nothing changes. New spheres start with state 0.
    void SetBoundingSphereCount(uint32_t count);
    uint32_t GetBoundingSphereCount() const { return m_Count; }
    // The last sphere (in the script's array) and its states move into index; an index not below the
    // count is refused with an error.
    void EraseSwapBack(int index);
    // Ascending, fewer than 128; anything else is refused with an error and nothing changes.
    void SetBoundingDistances(const float* distances, int count);
    void SetDistanceReferencePoint(const Vector3f& point);
    // The transform's position wins over the point while the transform exists; null forgets it.
    void SetDistanceReferenceTransform(const Transform* transform);

    // Matches among spheres firstIndex up to min(firstIndex + resultLength, count) (to count when
    // result is null), in the state of the last cull; their indices go to result. The caller
    // tests firstIndex >= 0.
    int QueryIndices(bool visible, int distanceIndex, int options, int* result, int firstIndex, int resultLength) const;
    // The state of the last cull and the state last reported; the caller tests the index.
    uint8_t GetCullState(int index) const { return m_CullState[size_t(index)]; }
    uint8_t GetReportedState(int index) const { return m_ReportedState[size_t(index)]; }

    // One cull: visible when inside every plane (radius included), band = number of bounding
    // distances not above the distance from the reference to the sphere's surface.
    void Cull(const Plane* planes, int planeCount);
    // The distance bands alone, for a cull of a camera the group does not target; visibility stays.
    void CullDistances();
    // The changes since the last report, split as they are sent; the reported states follow.
    void CollectEvents(std::vector<CullingGroupEvent>& becameVisible, std::vector<CullingGroupEvent>& others);

private:
    friend class CullingGroupManager;
    Vector3f DistanceReference() const;
    int DistanceBand(const Vector4f& sphere, const Vector3f& reference) const;

    Handle m_ScriptingObject = kNoHandle;
    Handle m_SpheresHandle = kNoHandle;
    Vector4f* m_Spheres = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    std::vector<uint8_t> m_CullState;
    std::vector<uint8_t> m_ReportedState;
    std::vector<float> m_Distances;
    Vector3f m_ReferencePoint = Vector3f(0, 0, 0);
    int32_t m_ReferenceTransform = 0;
    int32_t m_TargetCamera = 0;
    int m_ManagerIndex = -1;
};

// The enabled groups. After a camera's cull its groups are culled and report their events through
// the sink (set by the scripting layer). Groups whose release was queued from another thread are
// destroyed on the main thread, before any cull reads them.
class CullingGroupManager
{
public:
    using EventSink = void (*)(CullingGroup& group, const CullingGroupEvent* events, int count);
    static void SetEventSink(EventSink sink);

    static void Add(CullingGroup& group);
    static void Remove(CullingGroup& group);
    static int GetEnabledCount();

    // Culls the enabled groups targeting the camera and sends each group's two event lists (both
    // sent, possibly empty: became visible first); the other enabled groups get their distance
    // bands only. Called by every camera's cull.
    static void CullAndSendEvents(int32_t cameraInstanceID, const Plane* planes, int planeCount);

    // Any thread: the group is destroyed by the next ReleaseQueued on the main thread.
    static void QueueRelease(CullingGroup* group);
    static void ReleaseQueued();
    static size_t GetQueuedReleaseCount();
};
