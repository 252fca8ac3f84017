/*
 * Keeps sets of bounding spheres and works out, per camera cull, one state byte for each: bit 7
 * for visible, the low bits for its distance band. A cull goes from CullAndSendEvents through
 * ScheduleCullingAllGroups, which copies what the jobs need, to CullGroupJob, which writes the
 * states by planes or by occlusion data. Once the jobs are done, the groups aimed at that camera
 * compare the new states with those last reported and hand the differences to the event sink. The
 * list of enabled groups has no lock; only the queue of groups to delete has one.
 */
#include "Runtime/Lighting/CullingGroup.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
CullingGroup::HandleReleaser s_HandleReleaser = nullptr;
CullingGroupManager::EventSink s_EventSink = nullptr;
// Each listed group stores its own position here in m_ManagerIndex, which lets Remove work without
// a search. The order changes when a group is removed.
std::vector<CullingGroup*> s_Enabled;
std::mutex s_QueuedMutex;
std::vector<CullingGroup*> s_Queued;

// Without a releaser installed this does nothing, so a handle dropped before SetHandleReleaser has
// been called is simply forgotten.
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

// A new group is enabled from the start, so it takes part in the next cull even before it has
// spheres; with none it adds no work.
CullingGroup::CullingGroup()
{
    CullingGroupManager::Add(*this);
}

CullingGroup::~CullingGroup()
{
    // The manager holds a bare pointer, so the group has to leave the list before its memory goes.
    if (IsEnabled())
        CullingGroupManager::Remove(*this);
    ReleaseHandle(m_ScriptingObject);
    ReleaseHandle(m_SpheresHandle);
}

void CullingGroup::SetEnabled(bool enabled)
{
    // Add does not check for a group that is already listed. This early return keeps a second
    // enable from listing it twice and overwriting its stored position.
    if (enabled == IsEnabled())
        return;
    if (enabled)
        CullingGroupManager::Add(*this);
    else
        CullingGroupManager::Remove(*this);
}

void CullingGroup::SetScriptingObject(Handle handle)
{
    // The group owns the handle it is given. Setting the same handle again must not release it, or
    // the group would go on holding a dead one.
    if (handle != m_ScriptingObject)
        ReleaseHandle(m_ScriptingObject);
    m_ScriptingObject = handle;
}

// The spheres stay in the caller's array, which the group reads and EraseSwapBack writes;
// arrayHandle is held for as long as that array is in use. An empty array is stored as null with
// capacity 0.
void CullingGroup::SetBoundingSpheres(Vector4f* spheres, uint32_t length, Handle arrayHandle)
{
    if (arrayHandle != m_SpheresHandle)
        ReleaseHandle(m_SpheresHandle);
    m_SpheresHandle = arrayHandle;
    m_Spheres = length != 0 ? spheres : nullptr;
    m_Capacity = m_Spheres != nullptr ? length : 0;
    m_Count = 0;
    // States are resized, not cleared: a sphere in the new array takes over the state that its
    // index had in the old one, so events tell only of changes against that.
    SetBoundingSphereCount(m_Capacity);
}

void CullingGroup::SetBoundingSphereCount(uint32_t count)
{
    // A count above the capacity is refused and the old count stays, which keeps reads of
    // m_Spheres inside the array.
    if (count > m_Capacity)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    m_Count = count;
    // Both state arrays keep the length m_Count. Added spheres start at 0, invisible and in band
    // 0: one that is then culled as visible gives an event, one that stays at 0 gives none.
    m_CullState.resize(count, 0);
    m_ReportedState.resize(count, 0);
}

// Removes a sphere in constant time by moving the last one into its place. With 5 spheres, erasing
// 1 makes sphere 4 the new sphere 1 and leaves a count of 4. The capacity is unchanged.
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
    // The reported state moves along with the sphere, so the change of index alone causes no
    // event.
    m_ReportedState[size_t(index)] = m_ReportedState[last];
    m_CullState.pop_back();
    m_ReportedState.pop_back();
    m_Count = last;
}

// Replaces the band limits. A null array or a negative count clears them; too many distances, or
// distances out of order, log an error and leave the former ones in force. Equal neighbours are
// accepted.
void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    if (count < 0 || distances == nullptr)
        count = 0;
    if (count >= kMaxBoundingDistances)
    {
        ErrorString(Format("CullingGroup only supports a maximum of %i bounding distances.", kMaxBoundingDistances - 1)
                        .c_str());
        return;
    }
    for (int i = 1; i < count; ++i)
        if (distances[i] < distances[i - 1])
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    m_SquaredDistances.resize(size_t(count));
    // Limits are kept squared, so that the jobs can compare them without taking a square root: 5
    // and 10 become 25 and 100.
    for (int i = 0; i < count; ++i)
        m_SquaredDistances[size_t(i)] = distances[i] * distances[i];
    // An infinite last limit leaves no sphere past the last band, so the cull then hides none for
    // its distance.
    m_LastDistanceInfinite = count > 0 && distances[count - 1] >= std::numeric_limits<float>::infinity();
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    // A transform takes precedence over the point, so it has to be cleared for the new point to
    // count.
    m_ReferenceTransform = 0;
}

void CullingGroup::SetDistanceReferenceTransform(const Transform* transform)
{
    // The instance ID is kept instead of the pointer and looked up at each use. A null transform
    // brings back the last point that was set.
    m_ReferenceTransform = transform != nullptr ? transform->GetInstanceID() : 0;
}

Vector3f CullingGroup::GetEffectiveDistanceReferencePoint() const
{
    // When the lookup or the cast yields null, the stored point serves instead.
    if (m_ReferenceTransform != 0)
        if (const Transform* transform = dynamic_pptr_cast<Transform>(Object::IDToPointer(m_ReferenceTransform)))
            return transform->GetPosition();
    return m_ReferencePoint;
}

// Counts the matches when result is null, else writes their indices. firstIndex is used as it
// stands and has to be zero or more.
int CullingGroup::QueryIndices(bool visible, int distanceIndex, int options, int* result, int firstIndex,
                               int resultLength) const
{
    int64_t end = m_Count;
    // resultLength limits the spheres looked at, not only the matches, so result cannot overflow:
    // from index 10 with length 5, spheres 10 to 14 are tested. The sum is done in 64 bits because
    // two large ints could overflow.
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
    // Asking for visible spheres in band 3 gives mask 0xFF and wanted 0x83. With visibility
    // ignored the mask is 0x7F and wanted is 3, so bit 7 of the state no longer matters.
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

// Gathers the spheres whose culled state differs from the reported one and marks them as reported,
// so a change is handed out once. With visibleOnly, changes to an invisible state stay pending for
// a later call without it.
void CullingGroup::CollectChanged(std::vector<CullingGroupEvent>& events, bool visibleOnly)
{
    events.clear();
    const uint8_t* reported = m_ReportedState.data();
    const uint8_t* culled = m_CullState.data();
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        // Most spheres keep their state from one cull to the next: skip eight alike at a time.
        if ((i & 7u) == 0 && i + 8 <= m_Count)
        {
            // Copying through memcpy avoids any demand on the alignment of the byte arrays.
            uint64_t a, b;
            memcpy(&a, reported + i, 8);
            memcpy(&b, culled + i, 8);
            if (a == b)
            {
                // The loop's own increment adds the eighth step.
                i += 7;
                continue;
            }
        }
        const uint8_t previous = m_ReportedState[i];
        const uint8_t current = m_CullState[i];
        if (previous == current || (visibleOnly && (current & kVisibleBit) == 0))
            continue;
        events.push_back({int32_t(i), previous, current, {0, 0}});
        m_ReportedState[i] = current;
    }
}

void CullingGroup::NotifyVisible(std::vector<CullingGroupEvent>& events)
{
    CollectChanged(events, true);
}

// Takes every change still pending. Called after NotifyVisible, that leaves the spheres now
// invisible, including those whose band alone changed.
void CullingGroup::NotifyInvisible(std::vector<CullingGroupEvent>& events)
{
    CollectChanged(events, false);
}

// ---- manager

void CullingGroupManager::SetEventSink(EventSink sink)
{
    s_EventSink = sink;
}

void CullingGroupManager::Add(CullingGroup& group)
{
    // The position is taken before the push, when the size equals the index the group will get.
    group.m_ManagerIndex = int(s_Enabled.size());
    s_Enabled.push_back(&group);
}

void CullingGroupManager::Remove(CullingGroup& group)
{
    const int index = group.m_ManagerIndex;
    // The slot must hold this very group; otherwise nothing is changed, so removing an unlisted
    // group does no harm to the others.
    if (index < 0 || size_t(index) >= s_Enabled.size() || s_Enabled[size_t(index)] != &group)
        return;
    CullingGroup* last = s_Enabled.back();
    s_Enabled[size_t(index)] = last;
    // The last group fills the gap: removing A from A, B, C leaves C, B. When the group removed is
    // itself the last, the -1 written at the end has to win over this index.
    last->m_ManagerIndex = index;
    s_Enabled.pop_back();
    group.m_ManagerIndex = -1;
}

int CullingGroupManager::GetEnabledCount()
{
    return int(s_Enabled.size());
}

namespace
{
// What the jobs of one camera's cull need of one group, taken on the main thread.
struct CullingGroupData
{
    const Vector4f* spheres = nullptr;
    Vector3f reference;
    const float* squaredDistances = nullptr;
    int updateType = 0;
    uint64_t distanceCount = 0;
    bool cullBeyondLastBand = false;
    uint8_t* states = nullptr;
};

// Shared by all jobs of one cull and freed by CleanUpJob. The jobs only read it; what they write
// are the state bytes of their own sphere ranges.
struct CullingGroupsJobData
{
    Plane planes[16];
    int planeCount = 0;
    const Umbra::OcclusionBuffer* occlusion = nullptr;
    // Read when the jobs run: the occlusion query may have given up on its data by then.
    const bool* useOcclusion = nullptr;
    const IUmbra* umbra = nullptr;
    std::vector<CullingGroupData> groups;
    std::vector<uint64_t> rangeGroups; // the group of each range
    std::vector<BlockRange> ranges;    // sphere ranges within their group
    BlockRangeJob jobs[kMaximumBlockRangeCount] = {};
};

// Bit 7 of each state set for a sphere in front of every plane (its radius included) and cleared
// for one that is not; the band bits stay.
void CullBoundingSpheresWithoutUmbra(const Plane* planes, int planeCount, const Vector4f* spheres, uint64_t begin,
                                     uint64_t end, uint8_t* states)
{
    for (uint64_t i = begin; i < end; ++i)
    {
        const Vector4f& sphere = spheres[i];
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        bool inside = true;
        for (int p = 0; p < planeCount && inside; ++p)
            inside = planes[p].GetDistanceToPoint(centre) > -sphere.w;
        states[i] = uint8_t(inside ? states[i] | CullingGroup::kVisibleBit : states[i] & ~CullingGroup::kVisibleBit);
    }
}

// The number of the ascending squared distances below v, counted without a branch per distance
// (where a sphere's band ends is not predictable).
uint64_t CountBandsBelow(const float* squared, uint64_t count, float v)
{
    uint64_t band = 0;
    for (uint64_t k = 0; k < count; ++k)
        band += squared[k] < v ? 1 : 0;
    return band;
}

// State = band, the number of squared distances below |c - r|^2 - radius^2 (no square root taken).
void CalculateDistanceIndices(const CullingGroupData& group, uint64_t begin, uint64_t end)
{
    const Vector3f& r = group.reference;
    const float* squared = group.squaredDistances;
    const uint64_t count = group.distanceCount;
    for (uint64_t i = begin; i < end; ++i)
    {
        const Vector4f& sphere = group.spheres[i];
        const float dx = sphere.x - r.x, dy = sphere.y - r.y, dz = sphere.z - r.z;
        // A sphere of radius 6 whose centre is 10 away gives 100 - 36 = 64; with limits 49 and 100
        // that is band 1. A reference point inside the sphere gives a negative value and so band
        // 0.
        const float v = ((dx * dx + dy * dy) + dz * dz) - sphere.w * sphere.w;
        // This overwrites the whole byte, the visible bit too, so visibility has to be worked out
        // afterwards.
        group.states[i] = uint8_t(CountBandsBelow(squared, count, v) & CullingGroup::kDistanceMask);
    }
}

// The plane path in one pass over the spheres: the band (when the group has distances), then the
// visible bit from the planes, then the bit cleared past the last band; the same states as the
// separate passes give.
void CullSpheresByPlanes(const CullingGroupsJobData& data, const CullingGroupData& group, uint64_t begin,
                         uint64_t end)
{
    const bool distances = (group.updateType & CullingGroup::kUpdateDistances) != 0;
    const bool visibility = (group.updateType & CullingGroup::kUpdateVisibility) != 0;
    const Vector3f r = group.reference;
    const float* squared = group.squaredDistances;
    const uint64_t count = group.distanceCount;
    const Plane* planes = data.planes;
    const int planeCount = data.planeCount;
    const uint8_t visibleBit = CullingGroup::kVisibleBit;
    uint64_t i = begin;
    if (distances && visibility)
    {
        // Four spheres at a time, with the same operations in the same order as the scalar tests
        // below, so that every state is the same bit for bit.
        const __m128 rx = _mm_set1_ps(r.x), ry = _mm_set1_ps(r.y), rz = _mm_set1_ps(r.z);
        const __m128i distanceCount = _mm_set1_epi32(int32_t(count));
        for (; i + 4 <= end; i += 4)
        {
            // Four spheres are loaded as rows, then transposed so that each register holds one
            // component of all four. This relies on Vector4f being four floats in a row.
            __m128 x = _mm_loadu_ps(&group.spheres[i].x), y = _mm_loadu_ps(&group.spheres[i + 1].x);
            __m128 z = _mm_loadu_ps(&group.spheres[i + 2].x), w = _mm_loadu_ps(&group.spheres[i + 3].x);
            _MM_TRANSPOSE4_PS(x, y, z, w);
            const __m128 dx = _mm_sub_ps(x, rx), dy = _mm_sub_ps(y, ry), dz = _mm_sub_ps(z, rz);
            const __m128 v = _mm_sub_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), _mm_mul_ps(w, w));
            __m128i band = _mm_setzero_si128();
            for (uint64_t k = 0; k < count; ++k)
                band = _mm_sub_epi32(band, _mm_castps_si128(_mm_cmplt_ps(_mm_set1_ps(squared[k]), v)));
            const __m128 minusW = _mm_sub_ps(_mm_setzero_ps(), w);
            // Starting with all bits set makes a sphere visible when there are no planes.
            __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
            for (int p = 0; p < planeCount; ++p)
            {
                const Plane& plane = planes[p];
                const __m128 d = _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(plane.normal.x), x), _mm_mul_ps(_mm_set1_ps(plane.normal.y), y)),
                               _mm_mul_ps(_mm_set1_ps(plane.normal.z), z)),
                    _mm_set1_ps(plane.distance));
                // The sphere counts as inside while its centre is less than one radius behind the
                // plane: at radius 2, a distance of -1 passes and -2 does not.
                inside = _mm_and_ps(inside, _mm_cmpgt_ps(d, minusW));
            }
            if (group.cullBeyondLastBand)
                inside = _mm_and_ps(inside, _mm_castsi128_ps(_mm_cmplt_epi32(band, distanceCount)));
            alignas(16) int32_t bands[4], visible[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(bands), band);
            _mm_store_si128(reinterpret_cast<__m128i*>(visible), _mm_castps_si128(inside));
            for (int lane = 0; lane < 4; ++lane)
                group.states[i + uint64_t(lane)] =
                    uint8_t((bands[lane] & CullingGroup::kDistanceMask) | (visible[lane] != 0 ? visibleBit : 0));
        }
    }
    // Takes the one to three spheres left over from the blocks of four, or the whole range when
    // the group updates only distances, only visibility or neither.
    for (; i < end; ++i)
    {
        const Vector4f& sphere = group.spheres[i];
        // The old state is the starting point, so that a group without a distance update keeps its
        // band bits.
        uint8_t state = group.states[i];
        if (distances)
        {
            const float dx = sphere.x - r.x, dy = sphere.y - r.y, dz = sphere.z - r.z;
            const float v = ((dx * dx + dy * dy) + dz * dz) - sphere.w * sphere.w;
            state = uint8_t(CountBandsBelow(squared, count, v) & CullingGroup::kDistanceMask);
        }
        if (visibility)
        {
            // Every plane tested without an early way out: which spheres are outside is not
            // predictable, and the tests cost less than the branches they would save.
            const Vector3f centre(sphere.x, sphere.y, sphere.z);
            bool inside = true;
            for (int p = 0; p < planeCount; ++p)
                inside &= planes[p].GetDistanceToPoint(centre) > -sphere.w;
            state = uint8_t(inside ? state | visibleBit : state & ~visibleBit);
        }
        else if (!distances)
            state &= uint8_t(~visibleBit);
        // With three limits, bands 0 to 2 lie within them and band 3 is beyond the last, so its
        // spheres are hidden even if the planes passed them.
        if (group.cullBeyondLastBand && (state & CullingGroup::kDistanceMask) >= count)
            state &= uint8_t(~visibleBit);
        group.states[i] = state;
    }
}

void CullGroupJob(void* userData, unsigned jobIndex)
{
    const CullingGroupsJobData& data = *static_cast<const CullingGroupsJobData*>(userData);
    const BlockRangeJob& job = data.jobs[jobIndex];
    // The flag is read here and not when scheduling: the jobs depend on the occlusion query, and a
    // failed query turns the flag off, which sends the groups down the plane path.
    const bool occlusion = data.occlusion != nullptr && data.umbra != nullptr && *data.useOcclusion;
    for (uint64_t r = job.firstRange; r < job.firstRange + job.rangeCount; ++r)
    {
        const CullingGroupData& group = data.groups[size_t(data.rangeGroups[size_t(r)])];
        const uint64_t begin = data.ranges[size_t(r)].startIndex;
        const uint64_t end = begin + data.ranges[size_t(r)].rangeSize;
        if (!occlusion || (group.updateType & CullingGroup::kUpdateVisibility) == 0)
        {
            CullSpheresByPlanes(data, group, begin, end);
            continue;
        }
        // Bands come first because they replace the whole state byte and would wipe out the
        // visible bit.
        if ((group.updateType & CullingGroup::kUpdateDistances) != 0)
            CalculateDistanceIndices(group, begin, end);
        if ((group.updateType & CullingGroup::kUpdateVisibility) != 0)
        {
            if (occlusion)
                data.umbra->CullBoundingSpheresUmbra(group.spheres, data.occlusion, int(begin), int(end), group.states,
                                                     CullingGroup::kVisibleBit, true);
            else
                CullBoundingSpheresWithoutUmbra(data.planes, data.planeCount, group.spheres, begin, end, group.states);
        }
        else if ((group.updateType & CullingGroup::kUpdateDistances) == 0)
            for (uint64_t i = begin; i < end; ++i)
                group.states[i] &= uint8_t(~CullingGroup::kVisibleBit);
        // Runs last, since it takes away visible bits that the occlusion test may have set.
        if (group.cullBeyondLastBand)
            for (uint64_t i = begin; i < end; ++i)
                if ((group.states[i] & CullingGroup::kDistanceMask) >= group.distanceCount)
                    group.states[i] &= uint8_t(~CullingGroup::kVisibleBit);
    }
}

void CleanUpJob(void* userData)
{
    delete static_cast<CullingGroupsJobData*>(userData);
}

uint64_t SpheresToCull(const CullingGroup& group)
{
    return group.GetBoundingSpheres() != nullptr ? group.GetBoundingSphereCount() : 0;
}

// Schedules the jobs of every enabled group into fence; false when there is nothing to cull.
bool ScheduleCullingAllGroups(JobFence& fence, const SceneCullingParameters& parameters, int32_t camera,
                              const CullingOutput& output, const std::vector<CullingGroup*>& groups,
                              const JobFence& dependency)
{
    if (groups.empty())
        return false;
    auto* data = new CullingGroupsJobData();
    data->planeCount = std::min(parameters.cullingPlaneCount, int(sizeof(data->planes) / sizeof(data->planes[0])));
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + data->planeCount, data->planes);
    data->useOcclusion = &output.useUmbraOcclusionCulling;
    data->umbra = GetIUmbra();
    if (output.useUmbraOcclusionCulling && data->umbra != nullptr)
        data->occlusion = data->umbra->GetUmbraVisibilityOutputBuffer(output.umbraVisibility);
    uint64_t total = 0;
    data->groups.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
    {
        CullingGroup& group = *groups[g];
        CullingGroupData& entry = data->groups[g];
        entry.spheres = group.GetBoundingSpheres();
        entry.updateType = group.GetUpdateType();
        // Visibility is tested only for the group's target camera. In another camera's cull a
        // group still gets its distances, while its visible bits are cleared; the reported states
        // are not touched.
        if (camera == 0 || group.GetTargetCamera() != camera)
            entry.updateType &= ~CullingGroup::kUpdateVisibility;
        if ((entry.updateType & CullingGroup::kUpdateDistances) != 0)
        {
            entry.reference = group.GetEffectiveDistanceReferencePoint();
            entry.squaredDistances = group.GetSquaredDistances().data();
            entry.distanceCount = group.GetSquaredDistances().size();
            entry.cullBeyondLastBand = !group.IsLastDistanceInfinite();
        }
        entry.states = group.GetCullStates();
        total += SpheresToCull(group);
    }
    // Leaving here also keeps the capacity below from being worked out with no spheres.
    if (total == 0)
    {
        delete data;
        return false;
    }
    const int jobCount = CalculateJobCountWithMinIndicesPerJob(int64_t(total), 256);
    BlockRangeBalancedWorkload workload;
    workload.jobs = data->jobs;
    // Rounded up, so that the jobs together have room for all spheres: 1000 spheres over 3 jobs
    // give 334 each.
    workload.jobCapacity = (total + uint64_t(jobCount) - 1) / uint64_t(jobCount);
    data->ranges.reserve(groups.size() + size_t(jobCount));
    data->rangeGroups.reserve(groups.size() + size_t(jobCount));
    // Follows the same order as data->groups, because the group numbers put into rangeGroups index
    // that array. A group without spheres is passed with 0 instead of being skipped.
    for (const CullingGroup* group : groups)
    {
        uint64_t added = 0;
        AddGroupToWorkload(workload, SpheresToCull(*group), data->ranges, data->rangeGroups, added);
    }
    // currentJob is the index of the last job in use, so the number of jobs is one more.
    const int scheduled = int(workload.currentJob) + 1;
    if (!JobQueueCreated())
    {
        // A tool without workers culls on this thread.
        for (int j = 0; j < scheduled; ++j)
            CullGroupJob(data, unsigned(j));
        CleanUpJob(data);
        // False here means only that there is no fence to wait for; the states are already
        // written.
        return false;
    }
    ScheduleJobForEachDependsInternal(fence, &CullGroupJob, data, scheduled, dependency, &CleanUpJob);
    return true;
}
} // namespace

void CullingGroupManager::CullAndSendEvents(const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                                            const CullingOutput& output, const JobFence& dependency)
{
    // Deleting a group edits s_Enabled, so it is done before the list is read and before any job
    // holds pointers into a group.
    ReleaseQueued();
    JobFence fence;
    if (ScheduleCullingAllGroups(fence, parameters, cameraInstanceID, output, s_Enabled, dependency))
        CompleteFenceInternal(fence);
    // A cull without a camera refreshes distances but sends nothing; the changes stay pending
    // until the target camera's cull reports them.
    if (cameraInstanceID == 0)
        return;
    std::vector<CullingGroupEvent> events;
    // A script's event handler may enable, disable or dispose groups: work from a copy, and only
    // with groups still listed.
    const std::vector<CullingGroup*> groups = s_Enabled;
    const auto listed = [](const CullingGroup* group)
    { return std::find(s_Enabled.begin(), s_Enabled.end(), group) != s_Enabled.end(); };
    for (CullingGroup* group : groups)
    {
        // The list is searched first, by address alone, because the group may already be deleted
        // and must not be read until it is found.
        if (!listed(group) || group->GetTargetCamera() != cameraInstanceID)
            continue;
        group->NotifyVisible(events);
        // The sink is called even when there are no events. The array is reused by the next Notify
        // call, so it is valid only during this call.
        if (s_EventSink != nullptr)
            s_EventSink(*group, events.data(), int(events.size()));
        // The handler just called may have removed this group, so it is looked up again.
        if (!listed(group))
            continue;
        group->NotifyInvisible(events);
        if (s_EventSink != nullptr)
            s_EventSink(*group, events.data(), int(events.size()));
    }
}

// For a cull with planes only: the default output has occlusion off, so the plane path is taken.
// The local parameters and output are safe to point at because the call below waits for its jobs.
void CullingGroupManager::CullAndSendEvents(int32_t cameraInstanceID, const Plane* planes, int planeCount)
{
    SceneCullingParameters parameters;
    // Planes beyond the array's size are dropped, and a negative count becomes 0, with which every
    // sphere passes the plane test.
    parameters.cullingPlaneCount = std::clamp(planeCount, 0, int(kMaxCullingPlanes));
    std::copy(planes, planes + parameters.cullingPlaneCount, parameters.cullingPlanes);
    const CullingOutput output;
    CullAndSendEvents(parameters, cameraInstanceID, output, JobFence());
}

// Puts off the deletion to the start of the next cull, under a lock so that other threads can
// queue too. Queuing does not disable the group. Each entry is deleted, so a group may be queued
// only once.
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
        // The queue is emptied under the lock but the groups are deleted outside it: a destructor
        // calls the handle releaser, and if that led back to QueueRelease while the lock was held,
        // the thread would block on itself.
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
