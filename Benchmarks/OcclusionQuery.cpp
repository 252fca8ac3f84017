// The portal query of baked occlusion data beside the plane cull of the same baked objects: a floor
// of 20 x 10 rooms (200 cells, 10 units square and 4 high) joined by 400 doorways, 100 objects in
// each room (20,000), a camera in a room near the middle looking along +x with a far plane that
// takes in most of the floor. The query runs as a cull runs it (CullStaticSceneWithUmbra: six jobs
// with three job threads or more, merged into the static list by the combine job, waited for on
// its fence) with every door open and with the camera's room closed; the peer tests every object's
// box against the camera's planes, as a cull without occlusion data does. Before timing, each
// query's answer must lie inside the plane cull's, the closed room must see its own objects and no
// others, and six jobs must give the one job's list.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <random>
#include <vector>

#include "Kits/Umbra/Query.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/UmbraModule.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Tests/Support/OcclusionBakeWriter.h"

namespace
{
const int kRoomsX = 20, kRoomsZ = 10, kObjectsPerRoom = 100;
const float kRoom = 10.0F;

uint32_t RoomAt(int x, int z)
{
    return uint32_t(z * kRoomsX + x);
}

struct Floor
{
    UmbraModule module;
    Umbra::Tome* tome = nullptr;
    uint8_t* open = nullptr;
    uint8_t* closedRoom = nullptr;
    std::vector<AABB> boxes;
    SceneCullingParameters parameters;
    alignas(16) Vector4f packed[12];
    int packedCount = 0;

    Floor()
    {
        if (!JobQueueCreated())
            CreateJobSystem();
        if (GetIUmbra() == nullptr)
            SetIUmbra(&module);
        OcclusionBake bake;
        for (int z = 0; z < kRoomsZ; ++z)
            for (int x = 0; x < kRoomsX; ++x)
                bake.cells.push_back(
                    {{kRoom * float(x), -2, kRoom * float(z)}, {kRoom * float(x + 1), 2, kRoom * float(z + 1)}});
        // Two doorways in each wall along x (380 of them), one in 20 of the walls along z: 400.
        int gate = 0;
        const auto doorway = [&](uint32_t a, uint32_t b, float wallX, float wallZ, bool alongX, float offset)
        {
            OcclusionBake::Portal portal;
            portal.cellA = a;
            portal.cellB = b;
            if (alongX)
                portal.polygon = {{wallX, -1, wallZ + offset - 1},
                                  {wallX, 1, wallZ + offset - 1},
                                  {wallX, 1, wallZ + offset + 1},
                                  {wallX, -1, wallZ + offset + 1}};
            else
                portal.polygon = {{wallX + offset - 1, -1, wallZ},
                                  {wallX + offset + 1, -1, wallZ},
                                  {wallX + offset + 1, 1, wallZ},
                                  {wallX + offset - 1, 1, wallZ}};
            portal.gateUserID = gate++;
            bake.portals.push_back(portal);
        };
        for (int z = 0; z < kRoomsZ; ++z)
            for (int x = 0; x + 1 < kRoomsX; ++x)
                for (const float offset : {3.0F, 7.0F})
                    doorway(RoomAt(x, z), RoomAt(x + 1, z), kRoom * float(x + 1), kRoom * float(z), true, offset);
        for (int x = 0; x < 20; ++x)
            doorway(RoomAt(x, 4), RoomAt(x, 5), kRoom * float(x), kRoom * 5.0F, false, 5.0F);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> place(0.5F, kRoom - 0.5F), height(-1.5F, 1.5F);
        for (uint32_t cell = 0; cell < uint32_t(kRoomsX * kRoomsZ); ++cell)
            for (int i = 0; i < kObjectsPerRoom; ++i)
            {
                const Umbra::TomeCell& room = bake.cells[cell];
                const Vector3f centre(room.min.x + place(rng), height(rng), room.min.z + place(rng));
                boxes.emplace_back(centre, Vector3f(0.3F, 0.3F, 0.3F));
                bake.objects.push_back({{centre.x - 0.3F, centre.y - 0.3F, centre.z - 0.3F},
                                        {centre.x + 0.3F, centre.y + 0.3F, centre.z + 0.3F},
                                        int32_t(bake.objects.size()),
                                        {cell}});
            }
        const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
        tome = module.LoadUmbraTome(bytes.data(), bytes.size());
        if (tome == nullptr)
            return;
        open = module.SetupPortals(tome);
        closedRoom = module.SetupPortals(tome);
        // The camera's room (7, 5): every doorway out of it closed.
        const uint32_t home = RoomAt(7, 5);
        const Umbra::TomePortal* portals = Umbra::Portals(tome);
        for (uint32_t p = 0; p < Umbra::Header(tome).portalCount; ++p)
            if (portals[p].cellA == home || portals[p].cellB == home)
                module.SetOcclusionPortalEnabled(tome, closedRoom, portals[p].gate, false);
        // A view along +x, 90 degrees across, 120 units deep.
        const Vector3f eye(72.0F, 0.0F, 55.0F);
        const float s = std::sqrt(0.5F);
        const Vector3f normals[] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(s, s, 0),
                                    Vector3f(s, -s, 0), Vector3f(s, 0, s),  Vector3f(s, 0, -s)};
        const float distances[] = {-Dot(normals[0], eye) - 0.3F, Dot(Vector3f(1, 0, 0), eye) + 120.0F,
                                   -Dot(normals[2], eye),        -Dot(normals[3], eye),
                                   -Dot(normals[4], eye),        -Dot(normals[5], eye)};
        for (int i = 0; i < 6; ++i)
            parameters.cullingPlanes[i] = Plane(normals[i], distances[i]);
        parameters.cullingPlaneCount = 6;
        parameters.position = eye;
        parameters.umbraTome = tome;
        packedCount = PrepareOptimizedPlanes(parameters.cullingPlanes, 6, packed);
    }
};

Floor& GetFloor()
{
    static Floor s_Floor;
    return s_Floor;
}

size_t PlaneCull(const Floor& floor, std::vector<uint8_t>* visible)
{
    size_t count = 0;
    for (size_t i = 0; i < floor.boxes.size(); ++i)
    {
        const bool inside = IntersectAABBPlaneBoundsOptimized(floor.boxes[i], floor.packed, floor.packedCount);
        count += inside ? 1 : 0;
        if (visible != nullptr)
            (*visible)[i] = inside ? 1 : 0;
    }
    return count;
}

// The static list of one cull's occlusion query with the gates, as the cull's output holds it.
struct StaticQuery
{
    CullingOutput output;
    StaticQuery() { InitIndexList(output.visible[kStaticSceneRenderers], int(GetFloor().boxes.size())); }
    ~StaticQuery() { Release(); }
    void Release()
    {
        if (output.umbraVisibility != nullptr)
            GetIUmbra()->FreeVisibility(output.umbraVisibility, false, kMemTempJobAlloc);
        output.umbraVisibility = nullptr;
    }
    // False when the query failed.
    bool Run(const uint8_t* gates)
    {
        Floor& floor = GetFloor();
        Release();
        output.umbraVisibility =
            GetIUmbra()->AllocateVisibility(floor.tome, output.visible[kStaticSceneRenderers].indices, kMemTempJobAlloc);
        output.useUmbraOcclusionCulling = output.umbraVisibility != nullptr;
        SceneCullingParameters parameters = floor.parameters;
        parameters.umbraGateState = gates;
        JobFence fence;
        CullStaticSceneWithUmbra(fence, parameters, output);
        CompleteFenceInternal(fence);
        return output.useUmbraOcclusionCulling;
    }
    std::vector<int> List() const
    {
        const IndexList& list = output.visible[kStaticSceneRenderers];
        return std::vector<int>(list.begin(), list.end());
    }
};

// The query's answer lies inside the plane cull's; the closed room sees its own objects alone; one
// job lists what six do.
bool CheckAgainstPlanes(benchmark::State& state, const uint8_t* gates, bool closed)
{
    Floor& floor = GetFloor();
    if (floor.tome == nullptr)
    {
        state.SkipWithError("the floor's tome was refused");
        return false;
    }
    std::vector<uint8_t> planes(floor.boxes.size());
    PlaneCull(floor, &planes);
    StaticQuery query;
    if (!query.Run(gates))
    {
        state.SkipWithError("the camera stands outside the floor's rooms");
        return false;
    }
    const std::vector<int> split = query.List();
    size_t outside = 0, foreign = 0;
    for (const int i : split)
    {
        outside += planes[size_t(i)] == 0 ? 1 : 0;
        foreign += uint32_t(i) / kObjectsPerRoom != RoomAt(7, 5) ? 1 : 0;
    }
    if (outside != 0 || split.empty() || (closed && foreign != 0))
    {
        state.SkipWithError("the portal query disagrees with the planes");
        return false;
    }
    // The single job's answer (the split flag off) in the same order.
    UmbraVisibility* one = GetIUmbra()->AllocateVisibility(floor.tome, nullptr, kMemTempJobAlloc);
    SceneCullingParameters parameters = floor.parameters;
    parameters.umbraGateState = gates;
    GetIUmbra()->QueryPortalVisibility(one, parameters, 0, 0, 1);
    StaticQuery single;
    CullingOutput& output = single.output;
    UmbraVisibility* shares[1] = {one};
    GetIUmbra()->RemoveDuplicatesFromMultipleIndexLists(output, floor.tome, shares, 1);
    const bool same = single.List() == split;
    GetIUmbra()->FreeVisibility(one, true, kMemTempJobAlloc);
    if (!same)
    {
        state.SkipWithError("the split query lists other objects than one job");
        return false;
    }
    state.counters["visible"] = double(split.size());
    state.counters["jobs"] = double(GetPortalQueryJobCount(floor.parameters));
    return true;
}

void BM_PortalQuery(benchmark::State& state, bool closed)
{
    Floor& floor = GetFloor();
    const uint8_t* gates = closed ? floor.closedRoom : floor.open;
    if (!CheckAgainstPlanes(state, gates, closed))
        return;
    StaticQuery query;
    for (auto _ : state)
        benchmark::DoNotOptimize(query.Run(gates));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(floor.boxes.size()));
}

void BM_PortalQuery_ClosedRoom(benchmark::State& state)
{
    BM_PortalQuery(state, true);
}
void BM_PortalQuery_OpenDoors(benchmark::State& state)
{
    BM_PortalQuery(state, false);
}

void BM_PlaneCull(benchmark::State& state)
{
    const Floor& floor = GetFloor();
    state.counters["visible"] = double(PlaneCull(floor, nullptr));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlaneCull(floor, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(floor.boxes.size()));
}
} // namespace

BENCHMARK(BM_PortalQuery_ClosedRoom)->UseRealTime();
BENCHMARK(BM_PortalQuery_OpenDoors)->UseRealTime();
BENCHMARK(BM_PlaneCull)->UseRealTime();
BENCHMARK_COMPARE("BM_PortalQuery_ClosedRoom/real_time", "BM_PlaneCull/real_time", "<=1.0");
// With every door open the walk reaches most rooms, so the query tests nearly every box, as the
// plane cull does, against the planes narrowed by the doorway it came through, and on top walks the
// doorways and merges the six jobs' lists, dropping objects more than one job found: at most twice.
BENCHMARK_COMPARE("BM_PortalQuery_OpenDoors/real_time", "BM_PlaneCull/real_time", "<=2.0");
