#pragma once
// A script's set of bounding spheres whose visibility and distance band the engine tracks for one
// target camera. Every camera's cull updates the states of all enabled groups in jobs (after the
// cull's occlusion query, against its occlusion data when it has some); after a cull of a group's
// target camera the group reports the spheres whose state changed: first those now visible, then
// every other change, each list sent even when empty. The cull of any other camera clears the
// groups' visible bits and moves their bands without events. The sphere array belongs to the
// script (read in place); the group keeps two opaque handles for its owner (the script object and
// the sphere array), which the owner's releaser frees. Main thread only, except QueueRelease; the
// jobs live inside CullAndSendEvents.
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class Transform;
struct CullingOutput;
struct SceneCullingParameters;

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
    // Fewer than this many band distances.
    static constexpr int kMaxBoundingDistances = 128;
    enum UpdateType
    {
        kUpdateVisibility = 1,
        kUpdateDistances = 2
    };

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
    // Ascending (equal neighbours allowed), fewer than 128; anything else is refused with an error
    // and nothing changes. A sphere's band is the number of distances d with d * d below
    // |centre - reference|^2 - radius^2; unless the last distance is infinite, a sphere past it is
    // not visible.
    void SetBoundingDistances(const float* distances, int count);
    // Visibility, plus bands when the group has distances.
    int GetUpdateType() const
    {
        return m_SquaredDistances.empty() ? kUpdateVisibility : kUpdateVisibility | kUpdateDistances;
    }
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

    const Vector4f* GetBoundingSpheres() const { return m_Spheres; }
    const std::vector<float>& GetSquaredDistances() const { return m_SquaredDistances; }
    bool IsLastDistanceInfinite() const { return m_LastDistanceInfinite; }
    // The states the cull's jobs write (count bytes).
    uint8_t* GetCullStates() { return m_CullState.data(); }
    // The reference transform's position while it exists, else the point (the origin until set).
    Vector3f GetEffectiveDistanceReferencePoint() const;

    // The changed spheres now visible, then (after the first call) every other changed sphere; the
    // reported states of the spheres collected follow their current ones.
    void NotifyVisible(std::vector<CullingGroupEvent>& events);
    void NotifyInvisible(std::vector<CullingGroupEvent>& events);

private:
    friend class CullingGroupManager;
    void CollectChanged(std::vector<CullingGroupEvent>& events, bool visibleOnly);

    Handle m_ScriptingObject = kNoHandle;
    Handle m_SpheresHandle = kNoHandle;
    Vector4f* m_Spheres = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    std::vector<uint8_t> m_CullState;
    std::vector<uint8_t> m_ReportedState;
    std::vector<float> m_SquaredDistances;
    bool m_LastDistanceInfinite = false;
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

    // Culls every enabled group in jobs that run after dependency (the cull's occlusion query) and
    // waits for them: visibility against the output's occlusion data when it uses occlusion
    // culling, else against the parameters' planes, for the groups targeting the camera; then sends
    // each of those groups its two event lists. Called by every camera's cull.
    static void CullAndSendEvents(const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                                  const CullingOutput& output, const JobFence& dependency);
    // The same with these planes alone, no occlusion data and nothing to wait for.
    static void CullAndSendEvents(int32_t cameraInstanceID, const Plane* planes, int planeCount);

    // Any thread: the group is destroyed by the next ReleaseQueued on the main thread.
    static void QueueRelease(CullingGroup* group);
    static void ReleaseQueued();
    static size_t GetQueuedReleaseCount();
};
