#include "Runtime/Lighting/CullingGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
CullingGroup::HandleReleaser s_HandleReleaser = nullptr;
CullingGroupManager::EventSink s_EventSink = nullptr;
std::vector<CullingGroup*> s_Enabled;
std::mutex s_QueuedMutex;
std::vector<CullingGroup*> s_Queued;

void ReleaseHandle(CullingGroup::Handle handle)
{
    if (handle != CullingGroup::kNoHandle && s_HandleReleaser != nullptr)
        s_HandleReleaser(handle);
}
} // namespace

void CullingGroup::SetHandleReleaser(HandleReleaser releaser)
{
    s_HandleReleaser = releaser;
}

CullingGroup::CullingGroup()
{
    CullingGroupManager::Add(*this);
}

CullingGroup::~CullingGroup()
{
    if (IsEnabled())
        CullingGroupManager::Remove(*this);
    ReleaseHandle(m_ScriptingObject);
    ReleaseHandle(m_SpheresHandle);
}

void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (enabled)
        CullingGroupManager::Add(*this);
    else
        CullingGroupManager::Remove(*this);
}

void CullingGroup::SetScriptingObject(Handle handle)
{
    if (handle != m_ScriptingObject)
        ReleaseHandle(m_ScriptingObject);
    m_ScriptingObject = handle;
}

void CullingGroup::SetBoundingSpheres(Vector4f* spheres, uint32_t length, Handle arrayHandle)
{
    if (arrayHandle != m_SpheresHandle)
        ReleaseHandle(m_SpheresHandle);
    m_SpheresHandle = arrayHandle;
    m_Spheres = length != 0 ? spheres : nullptr;
    m_Capacity = m_Spheres != nullptr ? length : 0;
    m_Count = 0;
    SetBoundingSphereCount(m_Capacity);
}

void CullingGroup::SetBoundingSphereCount(uint32_t count)
{
    if (count > m_Capacity)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    m_Count = count;
    m_CullState.resize(count, 0);
    m_ReportedState.resize(count, 0);
}

void CullingGroup::EraseSwapBack(int index)
{
    if (index < 0 || uint32_t(index) >= m_Count)
    {
        ErrorString("CullingGroup index is out of bounds");
        return;
    }
    const uint32_t last = m_Count - 1;
    m_Spheres[index] = m_Spheres[last];
    m_CullState[size_t(index)] = m_CullState[last];
    m_ReportedState[size_t(index)] = m_ReportedState[last];
    m_CullState.pop_back();
    m_ReportedState.pop_back();
    m_Count = last;
}

void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    if (count < 0 || (count > 0 && distances == nullptr))
        count = 0;
    if (count >= kMaxBoundingDistances)
    {
        ErrorString("CullingGroup bounding distances must be less than 128.");
        return;
    }
    for (int i = 1; i < count; ++i)
        if (!(distances[i - 1] <= distances[i]))
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    m_Distances.assign(distances, distances + count);
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    m_ReferenceTransform = 0;
}

void CullingGroup::SetDistanceReferenceTransform(const Transform* transform)
{
    m_ReferenceTransform = transform != nullptr ? transform->GetInstanceID() : 0;
}

Vector3f CullingGroup::DistanceReference() const
{
    if (m_ReferenceTransform != 0)
        if (const Transform* transform = dynamic_pptr_cast<Transform>(Object::IDToPointer(m_ReferenceTransform)))
            return transform->GetPosition();
    return m_ReferencePoint;
}

int CullingGroup::QueryIndices(bool visible, int distanceIndex, int options, int* result, int firstIndex,
                               int resultLength) const
{
    int64_t end = m_Count;
    if (result != nullptr)
        end = std::min<int64_t>(int64_t(firstIndex) + std::max(resultLength, 0), end);
    const bool ignoreVisibility = (options & kQueryIgnoreVisibility) != 0;
    const bool ignoreDistance = (options & kQueryIgnoreDistance) != 0;
    // Every sphere of the range matches: no state is read.
    if (ignoreVisibility && ignoreDistance)
    {
        const int count = end > firstIndex ? int(end - firstIndex) : 0;
        if (result != nullptr)
            for (int i = 0; i < count; ++i)
                result[i] = firstIndex + i;
        return count;
    }
    // No band holds an index outside 0 ... 127.
    if (!ignoreDistance && (distanceIndex < 0 || distanceIndex > kDistanceMask))
        return 0;
    // One masked compare per sphere: the bits the options leave, against the state asked for.
    const uint8_t mask = uint8_t((ignoreVisibility ? 0 : kVisibleBit) | (ignoreDistance ? 0 : kDistanceMask));
    const uint8_t wanted = uint8_t(((visible ? kVisibleBit : 0) | distanceIndex) & mask);
    const uint8_t* states = m_CullState.data();
    int found = 0;
    if (result == nullptr)
    {
        for (int64_t i = firstIndex; i < end; ++i)
            found += (states[i] & mask) == wanted ? 1 : 0;
        return found;
    }
    for (int64_t i = firstIndex; i < end; ++i)
        if ((states[i] & mask) == wanted)
            result[found++] = int(i);
    return found;
}

void CullingGroup::Cull(const Plane* planes, int planeCount)
{
    const Vector3f reference = DistanceReference();
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        const Vector4f& sphere = m_Spheres[i];
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        bool visible = true;
        for (int p = 0; p < planeCount && visible; ++p)
            visible = planes[p].GetDistanceToPoint(centre) > -sphere.w;
        m_CullState[i] = uint8_t((visible ? kVisibleBit : 0) | (DistanceBand(sphere, reference) & kDistanceMask));
    }
}

void CullingGroup::CullDistances()
{
    const Vector3f reference = DistanceReference();
    for (uint32_t i = 0; i < m_Count; ++i)
        m_CullState[i] =
            uint8_t((m_CullState[i] & kVisibleBit) | (DistanceBand(m_Spheres[i], reference) & kDistanceMask));
}

int CullingGroup::DistanceBand(const Vector4f& sphere, const Vector3f& reference) const
{
    const float surface = Magnitude(Vector3f(sphere.x, sphere.y, sphere.z) - reference) - sphere.w;
    int band = 0;
    while (band < int(m_Distances.size()) && m_Distances[size_t(band)] <= surface)
        ++band;
    return band;
}

void CullingGroup::CollectEvents(std::vector<CullingGroupEvent>& becameVisible, std::vector<CullingGroupEvent>& others)
{
    becameVisible.clear();
    others.clear();
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        const uint8_t previous = m_ReportedState[i];
        const uint8_t current = m_CullState[i];
        if (previous == current)
            continue;
        const CullingGroupEvent event = {int32_t(i), previous, current, {0, 0}};
        if ((current & kVisibleBit) != 0 && (previous & kVisibleBit) == 0)
            becameVisible.push_back(event);
        else
            others.push_back(event);
        m_ReportedState[i] = current;
    }
}

// ---- manager

void CullingGroupManager::SetEventSink(EventSink sink)
{
    s_EventSink = sink;
}

void CullingGroupManager::Add(CullingGroup& group)
{
    group.m_ManagerIndex = int(s_Enabled.size());
    s_Enabled.push_back(&group);
}

void CullingGroupManager::Remove(CullingGroup& group)
{
    const int index = group.m_ManagerIndex;
    if (index < 0 || size_t(index) >= s_Enabled.size() || s_Enabled[size_t(index)] != &group)
        return;
    CullingGroup* last = s_Enabled.back();
    s_Enabled[size_t(index)] = last;
    last->m_ManagerIndex = index;
    s_Enabled.pop_back();
    group.m_ManagerIndex = -1;
}

int CullingGroupManager::GetEnabledCount()
{
    return int(s_Enabled.size());
}

void CullingGroupManager::CullAndSendEvents(int32_t cameraInstanceID, const Plane* planes, int planeCount)
{
    ReleaseQueued();
    std::vector<CullingGroupEvent> becameVisible, others;
    // A script's event handler may enable, disable or dispose groups: work from a copy.
    const std::vector<CullingGroup*> groups = s_Enabled;
    for (CullingGroup* group : groups)
    {
        if (std::find(s_Enabled.begin(), s_Enabled.end(), group) == s_Enabled.end())
            continue;
        if (cameraInstanceID == 0 || group->GetTargetCamera() != cameraInstanceID)
        {
            group->CullDistances();
            continue;
        }
        group->Cull(planes, planeCount);
        group->CollectEvents(becameVisible, others);
        if (s_EventSink == nullptr)
            continue;
        s_EventSink(*group, becameVisible.data(), int(becameVisible.size()));
        if (std::find(s_Enabled.begin(), s_Enabled.end(), group) == s_Enabled.end())
            continue;
        s_EventSink(*group, others.data(), int(others.size()));
    }
}

void CullingGroupManager::QueueRelease(CullingGroup* group)
{
    if (group == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_QueuedMutex);
    s_Queued.push_back(group);
}

void CullingGroupManager::ReleaseQueued()
{
    std::vector<CullingGroup*> queued;
    {
        std::lock_guard<std::mutex> lock(s_QueuedMutex);
        queued.swap(s_Queued);
    }
    for (CullingGroup* group : queued)
        delete group;
}

size_t CullingGroupManager::GetQueuedReleaseCount()
{
    std::lock_guard<std::mutex> lock(s_QueuedMutex);
    return s_Queued.size();
}
