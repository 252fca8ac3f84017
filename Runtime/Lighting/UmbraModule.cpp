// The occlusion module and its registration: the module registers itself as IUmbra when it
// initialises and withdraws at clean-up.
#include "Runtime/Lighting/UmbraModule.h"

#include <cstring>

#include "Kits/Umbra/Query.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/BaseObject.h"

struct UmbraVisibility
{
    // Per baked object, whether the camera sees it.
    std::vector<uint8_t> objectVisible;
    std::vector<int32_t> clusters;
    Umbra::OcclusionBuffer buffer;
};

namespace
{
Umbra::Vector3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

bool BoxVisible(const UmbraVisibility& visibility, const Vector3f& min, const Vector3f& max)
{
    return visibility.buffer.TestAABBVisibility(ToKit(min), ToKit(max));
}
} // namespace

Umbra::Tome* UmbraModule::LoadUmbraTome(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    int status = Umbra::kTomeOK;
    Umbra::Tome* tome = Umbra::LoadTome(bytes, length, status);
    if (tome == nullptr || status != Umbra::kTomeOK)
    {
        Umbra::FreeTome(tome);
        DebugStringToFile("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling "
                          "data.",
                          0, __FILE__, __LINE__, kLogModeScriptingWarning);
        return nullptr;
    }
    return tome;
}

void UmbraModule::CleanupUmbraTomeData(Umbra::Tome* tome)
{
    Umbra::FreeTome(tome);
}

int UmbraModule::GetTomeSize(const Umbra::Tome* tome) const
{
    return tome != nullptr ? int(Umbra::GetTomeSize(tome)) : 0;
}

int UmbraModule::GetObjectCount(const Umbra::Tome* tome) const
{
    return tome != nullptr ? int(Umbra::Header(tome).objectCount) : 0;
}

int UmbraModule::GetObjectUserID(const Umbra::Tome* tome, int objectIndex) const
{
    if (tome == nullptr || objectIndex < 0 || uint32_t(objectIndex) >= Umbra::Header(tome).objectCount)
        return -1;
    return Umbra::Objects(tome)[objectIndex].userID;
}

uint8_t* UmbraModule::SetupPortals(const Umbra::Tome* tome)
{
    if (tome == nullptr)
        return nullptr;
    const Umbra::TomeHeader& header = Umbra::Header(tome);
    const uint32_t gates = header.gateCount;
    if (gates == 0)
        return nullptr;
    // The combined portal list of the bake: each loaded scene's portals from its entry's first.
    std::vector<int> table(gates, 0);
    std::vector<const OcclusionCullingSettings*> loaded;
    GetLoadedOcclusionCullingSettings(loaded);
    for (const OcclusionCullingSettings* settings : loaded)
    {
        const OcclusionCullingData* data = settings->GetOcclusionCullingData();
        const OcclusionScene* entry = data != nullptr ? data->GetScene(settings->GetSceneGUID()) : nullptr;
        if (entry == nullptr)
            continue;
        const dynamic_array<PPtr<OcclusionPortal>>& portals = settings->GetPortals();
        bool outside = false;
        for (size_t k = 0; k < portals.size(); ++k)
        {
            const int64_t at = int64_t(entry->indexPortals) + int64_t(k);
            if (at >= 0 && at < int64_t(gates))
                table[size_t(at)] = portals[k].GetInstanceID();
            else
                outside = true;
        }
        if (outside)
            ErrorString(Format("The occlusion culling settings of scene %s list %d portals from %d, past the %d gates "
                               "of their occlusion data; those outside are left out.",
                               GUIDToString(settings->GetSceneGUID()).c_str(), int(portals.size()),
                               int(entry->indexPortals), int(gates))
                            .c_str());
    }
    uint8_t* states = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemCulling, header.gateStateSize, 16));
    if (states == nullptr)
        return nullptr;
    std::memset(states, 0, header.gateStateSize);
    const int32_t* userIDs = Umbra::GateUserIDs(tome);
    for (uint32_t i = 0; i < gates; ++i)
    {
        const int32_t userID = userIDs[i];
        if (userID < 0 || uint32_t(userID) >= gates || table[size_t(userID)] == 0)
            continue;
        if (OcclusionPortal* portal = dynamic_cast<OcclusionPortal*>(Object::IDToPointer(table[size_t(userID)])))
        {
            portal->SetPortalIndex(int(i));
            GetRendererScene().NoteBoundPortal(portal->GetInstanceID());
            states[i] = portal->CalculatePortalEnabled() ? 0 : 1;
        }
    }
    return states;
}

void UmbraModule::SetOcclusionPortalEnabled(const Umbra::Tome* tome, uint8_t* gateStates, unsigned portalIndex,
                                            bool enabled)
{
    if (tome == nullptr)
        return;
    if (portalIndex >= Umbra::Header(tome).gateCount)
    {
        DebugStringToFile("Invalid portal index", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    if (gateStates != nullptr)
        gateStates[portalIndex] = enabled ? 0 : 1;
}

namespace
{
// One share of a split portal query: each job walks the cells (every job finds the same ones) and
// tests its share of the baked objects.
struct PortalQueryJobs
{
    const Umbra::Tome* tome;
    const uint8_t* gateStates;
    const Umbra::Camera* camera;
    int jobCount;
    std::vector<int32_t> objects[UmbraModule::kMaxPortalQueryJobs];
    std::vector<int32_t> clusters[UmbraModule::kMaxPortalQueryJobs];
    Umbra::OcclusionBuffer buffers[UmbraModule::kMaxPortalQueryJobs];
    uint32_t objectCounts[UmbraModule::kMaxPortalQueryJobs] = {};
    uint32_t clusterCounts[UmbraModule::kMaxPortalQueryJobs] = {};
    bool failed[UmbraModule::kMaxPortalQueryJobs] = {};
};

void PortalQueryJob(void* userData, unsigned job)
{
    PortalQueryJobs& jobs = *static_cast<PortalQueryJobs*>(userData);
    Umbra::Visibility out;
    out.objects = jobs.objects[job].data();
    out.clusters = jobs.clusters[job].data();
    out.buffer = &jobs.buffers[job];
    jobs.failed[job] = Umbra::QueryPortalVisibility(jobs.tome, jobs.gateStates, *jobs.camera, out, int(job),
                                                    jobs.jobCount) != Umbra::kQueryOK;
    jobs.objectCounts[job] = out.objectCount;
    jobs.clusterCounts[job] = out.clusterCount;
}
} // namespace

int UmbraModule::GetPortalQueryJobCount()
{
    return JobQueueCreated() && GetJobQueueThreadCount() >= 3 ? kMaxPortalQueryJobs : 1;
}

UmbraVisibility* UmbraModule::QueryPortalVisibility(const Umbra::Tome* tome, const uint8_t* gateStates,
                                                    const SceneCullingParameters& parameters)
{
    if (tome == nullptr)
        return nullptr;
    const Umbra::TomeHeader& header = Umbra::Header(tome);
    Umbra::Camera camera;
    camera.position = ToKit(parameters.position);
    const int planeCount = std::clamp(parameters.cullingPlaneCount, 0, int(kMaxCullingPlanes));
    for (int i = 0; i < planeCount; ++i)
        camera.planes.push_back({ToKit(parameters.cullingPlanes[i].normal), parameters.cullingPlanes[i].distance});

    PortalQueryJobs jobs;
    jobs.tome = tome;
    jobs.gateStates = gateStates;
    jobs.camera = &camera;
    jobs.jobCount = GetPortalQueryJobCount();
    for (int j = 0; j < jobs.jobCount; ++j)
    {
        jobs.objects[j].resize(header.objectCount);
        jobs.clusters[j].resize(header.cellCount);
    }
    if (jobs.jobCount == 1)
        PortalQueryJob(&jobs, 0);
    else
    {
        JobFence fence;
        ScheduleJobForEachInternal(fence, &PortalQueryJob, &jobs, jobs.jobCount, nullptr, kHighJobPriority);
        CompleteFenceInternal(fence);
    }
    // A failed share (the camera outside the cells) fails the query: the cull goes by its planes.
    for (int j = 0; j < jobs.jobCount; ++j)
        if (jobs.failed[j])
            return nullptr;

    // The shares merged in job order, each object and cell once, first seen first.
    UmbraVisibility* visibility = TAVLO_NEW(UmbraVisibility, kMemCulling)();
    visibility->objectVisible.assign(header.objectCount, 0);
    std::vector<uint8_t> cellListed(header.cellCount, 0);
    for (int j = 0; j < jobs.jobCount; ++j)
    {
        for (uint32_t i = 0; i < jobs.objectCounts[j]; ++i)
            visibility->objectVisible[size_t(jobs.objects[j][i])] = 1;
        for (uint32_t i = 0; i < jobs.clusterCounts[j]; ++i)
        {
            const int32_t cell = jobs.clusters[j][i];
            if (cellListed[size_t(cell)] == 0)
            {
                cellListed[size_t(cell)] = 1;
                visibility->clusters.push_back(cell);
            }
        }
    }
    // Every share holds the same cells with the same views: the first one's buffer is the union.
    visibility->buffer = std::move(jobs.buffers[0]);
    return visibility;
}

void UmbraModule::FreeVisibility(UmbraVisibility* visibility)
{
    if (visibility != nullptr)
        TAVLO_DELETE(visibility, kMemCulling);
}

bool UmbraModule::IsObjectVisible(const UmbraVisibility* visibility, int objectIndex) const
{
    return objectIndex >= 0 && size_t(objectIndex) < visibility->objectVisible.size() &&
           visibility->objectVisible[size_t(objectIndex)] != 0;
}

bool UmbraModule::TestAABBVisibility(const UmbraVisibility* visibility, const AABB& bounds) const
{
    return BoxVisible(*visibility, bounds.GetMin(), bounds.GetMax());
}

void UmbraModule::CullDynamicObjectsUmbra(const AABB* bounds, const UmbraVisibility* visibility, IndexList& list) const
{
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int index = list[i];
        list[kept] = index;
        kept += BoxVisible(*visibility, bounds[index].GetMin(), bounds[index].GetMax()) ? 1 : 0;
    }
    list.size = kept;
}

void UmbraModule::CullBoundingSpheresUmbra(const Vector4f* spheres, const UmbraVisibility* visibility, int begin,
                                           int end, uint8_t* flags, uint8_t mask, bool clearOutside) const
{
    for (int i = begin; i < end; ++i)
    {
        const Vector4f& s = spheres[i];
        const Vector3f centre(s.x, s.y, s.z), radius(s.w, s.w, s.w);
        if (BoxVisible(*visibility, centre - radius, centre + radius))
            flags[i] |= mask;
        else if (clearOutside)
            flags[i] &= uint8_t(~mask);
    }
}

bool UmbraModule::IsShadowCasterActive(const UmbraVisibility* visibility, const AABB& bounds,
                                       const Vector3f& sweep) const
{
    const Vector3f min = bounds.GetMin(), max = bounds.GetMax();
    const Vector3f sweptMin(std::min(min.x, min.x + sweep.x), std::min(min.y, min.y + sweep.y),
                            std::min(min.z, min.z + sweep.z));
    const Vector3f sweptMax(std::max(max.x, max.x + sweep.x), std::max(max.y, max.y + sweep.y),
                            std::max(max.z, max.z + sweep.z));
    return visibility->buffer.TestAABBMeetsVisibleCell(ToKit(sweptMin), ToKit(sweptMax));
}

void UmbraModule::OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const
{
    const UmbraVisibility* visibility = block.parameters != nullptr ? block.parameters->umbraVisibility : nullptr;
    if (visibility == nullptr)
        return;
    // A light whose sphere the camera's view through the portals does not reach lights nothing it
    // sees. Of the others, those that cast shadows go through the cell test of the portal structure
    // and come first; those that do not follow them, in order.
    std::vector<int> aside;
    size_t kept = 0;
    for (size_t i = 0; i < block.visibleCount; ++i)
    {
        const int light = block.visible[i];
        const Vector4f& s = block.spheres[light];
        const Vector3f centre(s.x, s.y, s.z), radius(s.w, s.w, s.w);
        const Umbra::Vector3 min = ToKit(centre - radius), max = ToKit(centre + radius);
        if (!visibility->buffer.TestAABBVisibility(min, max))
            continue;
        if (block.shadowFlags[light] == 0)
            aside.push_back(light);
        else if (visibility->buffer.TestAABBMeetsVisibleCell(min, max))
            block.visible[kept++] = light;
    }
    for (int light : aside)
        block.visible[kept++] = light;
    block.visibleCount = kept;
}

namespace
{
UmbraModule* s_Module = nullptr;
} // namespace

void RegisterModuleICalls_Umbra()
{
}

void InitializeModule_Umbra()
{
    s_Module = TAVLO_NEW(UmbraModule, kMemCulling)();
    SetIUmbra(s_Module);
}

void CleanupModule_Umbra()
{
    SetIUmbra(nullptr);
    if (s_Module != nullptr)
        TAVLO_DELETE(s_Module, kMemCulling);
    s_Module = nullptr;
}

void RegisterModule_Umbra()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Umbra, &InitializeModule_Umbra, &CleanupModule_Umbra);
}
