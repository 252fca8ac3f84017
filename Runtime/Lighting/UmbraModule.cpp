// The occlusion module and its registration: the module registers itself as IUmbra when it
// initialises and withdraws at clean-up.
#include "Runtime/Lighting/UmbraModule.h"

#include <algorithm>
#include <cstring>

#include "Kits/Umbra/Query.h"
#include "Runtime/Core/Jobs/BlockRange.h"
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

// One query result together with the sizes of its arrays. AllocateVisibility builds it and
// FreeVisibility takes it apart; the object array may belong to the caller, while the cluster
// array and the buffer belong to the visibility.
struct UmbraVisibility
{
    // The kit's answer: object indices (room for every baked object), visible cells (room for
    // every cell) and the occlusion buffer.
    Umbra::Visibility kit;
    // Both capacities are taken from the tome header at allocation.
    // RemoveDuplicatesFromMultipleIndexLists uses them as the limit when it appends the results of
    // other visibilities to the first one.
    uint32_t objectCapacity = 0;
    uint32_t clusterCapacity = 0;
};

namespace
{
Umbra::Vector3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

bool BoxVisible(const Umbra::OcclusionBuffer& buffer, const Vector3f& min, const Vector3f& max)
{
    return buffer.TestAABBVisibility(ToKit(min), ToKit(max));
}
} // namespace

Umbra::Tome* UmbraModule::LoadUmbraTome(const uint8_t* bytes, size_t length)
{
    // Null or empty input returns quietly; the warning below is kept for data that is present but
    // fails to load.
    if (bytes == nullptr || length == 0)
        return nullptr;
    int status = Umbra::kTomeOK;
    Umbra::Tome* tome = Umbra::LoadTome(bytes, length, status);
    // Both results are tested because a tome can come back along with a bad status. It is released
    // here, as the caller receives only null and could not free it.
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

int UmbraModule::GetUmbraObjectCount(const Umbra::Tome* tome) const
{
    return tome != nullptr ? int(Umbra::Header(tome).objectCount) : 0;
}

int UmbraModule::GetObjectUserID(const Umbra::Tome* tome, int objectIndex) const
{
    // The sign is checked before the cast, since a negative index would turn into a large unsigned
    // number. With 10 objects the indices 0 to 9 are valid, and 10 gives -1, as does a null tome.
    if (tome == nullptr || objectIndex < 0 || uint32_t(objectIndex) >= Umbra::Header(tome).objectCount)
        return -1;
    return Umbra::Objects(tome)[objectIndex].userID;
}

// Works in two passes: first it lays the portals of the loaded scenes out in the order of the
// bake, then it walks the gates and looks up the portal of each through the gate's user ID.
// Returns one state byte per gate, in a kMemCulling block that passes to the caller, or null when
// there is no tome, no gate or no memory.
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
        // A scene without an entry in its occlusion data has no place in the combined list, so its
        // portals bind to no gate.
        if (entry == nullptr)
            continue;
        const dynamic_array<PPtr<OcclusionPortal>>& portals = settings->GetPortals();
        bool outside = false;
        for (size_t k = 0; k < portals.size(); ++k)
        {
            // The sum is made in 64 bits so that it cannot wrap before the range check. With 6
            // gates and an entry starting at 3, portals 0 to 2 land in slots 3 to 5, and portal 3
            // would need slot 6 and is left out.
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
    // Zero is the state of an enabled portal, so a gate for which no portal is found below stays
    // in that state.
    std::memset(states, 0, header.gateStateSize);
    const int32_t* userIDs = Umbra::GateUserIDs(tome);
    for (uint32_t i = 0; i < gates; ++i)
    {
        const int32_t userID = userIDs[i];
        // A slot still holding 0 was filled by no loaded scene. The user ID is checked against the
        // table size because it comes from the baked data.
        if (userID < 0 || uint32_t(userID) >= gates || table[size_t(userID)] == 0)
            continue;
        if (OcclusionPortal* portal = dynamic_cast<OcclusionPortal*>(Object::IDToPointer(table[size_t(userID)])))
        {
            // The portal is given the gate's index i, not its place in the combined list, because
            // the state array is indexed by gate. SetOcclusionPortalEnabled expects this same
            // index.
            portal->SetPortalIndex(int(i));
            GetRendererScene().NoteBoundPortal(portal->GetInstanceID());
            states[i] = portal->CalculatePortalEnabled() ? 0 : 1;
        }
    }
    return states;
}

// Changes one byte of the array made by SetupPortals, with the same meaning: 0 for enabled, 1 for
// disabled. A null tome is ignored silently, whereas an index past the gates is logged as an
// error.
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
    // The states can be null even with a valid index, for instance after SetupPortals failed to
    // allocate them; there is then nothing to update.
    if (gateStates != nullptr)
        gateStates[portalIndex] = enabled ? 0 : 1;
}

// The culler comes from kMemTempAlloc and has to go back through DeleteShadowCuller, which frees
// it with the same label.
Umbra::ShadowCuller* UmbraModule::CreateShadowCuller()
{
    return TAVLO_NEW(Umbra::ShadowCuller, kMemTempAlloc)();
}

void UmbraModule::DeleteShadowCuller(Umbra::ShadowCuller* culler)
{
    if (culler != nullptr)
        TAVLO_DELETE(culler, kMemTempAlloc);
}

const Umbra::OcclusionBuffer* UmbraModule::GetUmbraVisibilityOutputBuffer(const UmbraVisibility* visibility) const
{
    // The buffer is only lent: it still belongs to the visibility and is gone after
    // FreeVisibility.
    return visibility != nullptr ? visibility->kit.buffer : nullptr;
}

// Makes a visibility sized for the given tome. A caller that passes its own object array must give
// it room for the header's objectCount, because that number is recorded as the capacity without a
// check. Returns null without a tome or when an allocation fails.
UmbraVisibility* UmbraModule::AllocateVisibility(const Umbra::Tome* tome, int* objectIndices, MemLabelId label)
{
    if (tome == nullptr)
        return nullptr;
    const Umbra::TomeHeader& header = Umbra::Header(tome);
    int* objects = objectIndices;
    if (objects == nullptr && header.objectCount != 0)
        objects = static_cast<int*>(
            TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(int) * size_t(header.objectCount), 16));
    int* clusters = header.cellCount != 0
                        ? static_cast<int*>(TAVLO_MALLOC_ALIGNED(label, sizeof(int) * size_t(header.cellCount), 16))
                        : nullptr;
    Umbra::OcclusionBuffer* buffer = TAVLO_NEW(Umbra::OcclusionBuffer, label)();
    UmbraVisibility* visibility = TAVLO_NEW(UmbraVisibility, label)();
    // A tome with no objects or no cells leaves that pointer null on purpose, so null counts as a
    // failure only when the header asks for room.
    if ((objects == nullptr && header.objectCount != 0) || (clusters == nullptr && header.cellCount != 0) ||
        buffer == nullptr || visibility == nullptr)
    {
        // Whatever was obtained before the failure is given back, except an object array that came
        // from the caller.
        if (objects != nullptr && objects != objectIndices)
            TAVLO_FREE(kMemTempJobAlloc, objects);
        if (clusters != nullptr)
            TAVLO_FREE(label, clusters);
        if (buffer != nullptr)
            TAVLO_DELETE(buffer, label);
        if (visibility != nullptr)
            TAVLO_DELETE(visibility, label);
        return nullptr;
    }
    visibility->kit.objects = objects;
    visibility->kit.clusters = clusters;
    visibility->kit.buffer = buffer;
    visibility->objectCapacity = header.objectCount;
    visibility->clusterCapacity = header.cellCount;
    return visibility;
}

// The label must be the one given to AllocateVisibility, as it covers the clusters, the buffer and
// the visibility itself. The object array has its own fixed label, kMemTempJobAlloc, and
// freeObjectIndices should be true only if AllocateVisibility made that array.
void UmbraModule::FreeVisibility(UmbraVisibility* visibility, bool freeObjectIndices, MemLabelId label)
{
    if (visibility == nullptr)
        return;
    if (freeObjectIndices && visibility->kit.objects != nullptr)
        TAVLO_FREE(kMemTempJobAlloc, visibility->kit.objects);
    if (visibility->kit.clusters != nullptr)
        TAVLO_FREE(label, visibility->kit.clusters);
    TAVLO_DELETE(visibility->kit.buffer, label);
    TAVLO_DELETE(visibility, label);
}

// Fills the visibility and returns true when the query reports kQueryOutsideCells, or when there
// is nothing to query. Any other status gives false, so a false result does not tell the other
// statuses apart.
bool UmbraModule::QueryPortalVisibility(UmbraVisibility* visibility, const SceneCullingParameters& parameters,
                                        int flags, int jobIndex, int jobCount) const
{
    const Umbra::Tome* tome = parameters.umbraTome;
    if (visibility == nullptr || tome == nullptr)
        return true;
    Umbra::Camera camera;
    ExtractUmbraCameraTransformFromCullingParameters(parameters, camera);
    // Without the split flag one job answers for every object.
    if ((flags & kUmbraQueryFlagSplit) == 0)
    {
        jobIndex = 0;
        jobCount = 1;
    }
    return Umbra::QueryPortalVisibility(tome, parameters.umbraGateState, camera, visibility->kit, jobIndex, jobCount,
                                        parameters.umbraDebugRenderer, flags) == Umbra::kQueryOutsideCells;
}

// Merges the results of several visibilities into the first one and into the static renderer list,
// so that both end up with the same objects. Entries after the first must not be null.
void UmbraModule::RemoveDuplicatesFromMultipleIndexLists(CullingOutput& output, const Umbra::Tome* tome,
                                                         UmbraVisibility* const* visibilities, int count)
{
    if (count <= 0 || visibilities[0] == nullptr)
        return;
    Umbra::Visibility& first = visibilities[0]->kit;
    IndexList& statics = output.visible[kStaticSceneRenderers];
    // The static list is the first visibility's object array (CullResults::Init); a list of its
    // own gets a copy.
    const int capacity = std::min(statics.reservedSize, int(visibilities[0]->objectCapacity));
    if (statics.indices != first.objects && statics.indices != nullptr)
        std::copy(first.objects, first.objects + std::min(int(first.objectCount), capacity), statics.indices);
    statics.size = std::min(int(first.objectCount), capacity);
    // A single visibility has nothing to merge, so its clusters and buffer stay as the query left
    // them.
    if (count == 1)
        return;

    // One mark per object index makes the duplicate test a single lookup. With a first list of 0,
    // 2 and another of 2, 4, 0, only 4 is new and the result is 0, 2, 4: the first list keeps its
    // order and new objects follow in the order they are met.
    dynamic_array<uint8_t> seen(kMemTempAlloc);
    seen.resize_initialized(size_t(std::max(capacity, 0)), 0);
    for (int i = 0; i < statics.size; ++i)
        seen[size_t(statics[i])] = 1;
    for (int v = 1; v < count; ++v)
    {
        const Umbra::Visibility& other = visibilities[v]->kit;
        for (uint32_t i = 0; i < other.objectCount; ++i)
        {
            const int object = other.objects[i];
            // Because an index must be below capacity and each is added once, the marks are never
            // read out of range here, and the size check keeps the append inside the list.
            if (object < 0 || object >= capacity || seen[size_t(object)] != 0 || statics.size >= capacity)
                continue;
            seen[size_t(object)] = 1;
            statics[statics.size++] = object;
        }
    }
    // When the list has its own storage, the merged indices are copied back so that the first
    // visibility holds them too. With shared storage the appends above have already written them
    // there.
    if (statics.indices != first.objects)
        std::copy(statics.begin(), statics.end(), first.objects);
    first.objectCount = uint32_t(statics.size);

    const uint32_t cells = tome != nullptr ? Umbra::Header(tome).cellCount : 0;
    seen.resize_initialized(cells, 0);
    // The marks are reused for cells and must be cleared first; otherwise a cell whose number
    // equals that of a listed object would be taken for a duplicate.
    std::fill(seen.begin(), seen.end(), uint8_t(0));
    for (uint32_t i = 0; i < first.clusterCount; ++i)
        seen[size_t(first.clusters[i])] = 1;
    for (int v = 1; v < count; ++v)
    {
        const Umbra::Visibility& other = visibilities[v]->kit;
        for (uint32_t i = 0; i < other.clusterCount; ++i)
        {
            const int32_t cell = other.clusters[i];
            if (cell < 0 || uint32_t(cell) >= cells || seen[size_t(cell)] != 0 ||
                first.clusterCount >= visibilities[0]->clusterCapacity)
                continue;
            seen[size_t(cell)] = 1;
            first.clusters[first.clusterCount++] = cell;
        }
    }
    // The occlusion buffers are merged as well, so that later box tests against the first buffer
    // take account of what the other queries found.
    for (int v = 1; v < count; ++v)
        first.buffer->Combine(*visibilities[v]->kit.buffer);
}

void UmbraModule::ExtractUmbraCameraTransformFromCullingParameters(const CullingParameters& parameters,
                                                                   Umbra::Camera& camera)
{
    camera.position = ToKit(parameters.position);
    // A negative count becomes 0 and a large one stops at kMaxCullingPlanes, which also keeps the
    // cast in the reserve below from seeing a negative number.
    const int planeCount = std::clamp(parameters.cullingPlaneCount, 0, int(kMaxCullingPlanes));
    camera.planes.clear();
    camera.planes.reserve(size_t(planeCount));
    for (int i = 0; i < planeCount; ++i)
        camera.planes.push_back({ToKit(parameters.cullingPlanes[i].normal), parameters.cullingPlanes[i].distance});
}

// Without a buffer the answer is false. This differs from the list and sphere culls below, which
// change nothing when the buffer is null.
bool UmbraModule::TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, const Vector3f& min, const Vector3f& max)
{
    return buffer != nullptr && BoxVisible(*buffer, min, max);
}

void UmbraModule::CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer,
                                          IndexList& list) const
{
    if (buffer == nullptr)
        return;
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int index = list[i];
        // The index is written before its test, and kept moves on only if the box is visible, so a
        // hidden entry is overwritten by the next one. From 5, 8, 9 with 8 hidden, 9 replaces 8
        // and the size becomes 2. Writing in place works because kept never passes i, and the
        // order is preserved.
        list[kept] = index;
        kept += BoxVisible(*buffer, bounds[index].GetMin(), bounds[index].GetMax()) ? 1 : 0;
    }
    list.size = kept;
}

// Sets or clears only the bits of mask, for the spheres from begin up to but not including end;
// other bits in the flags survive. With clearOutside false, a hidden sphere keeps whatever bits it
// had.
void UmbraModule::CullBoundingSpheresUmbra(const Vector4f* spheres, const Umbra::OcclusionBuffer* buffer, int begin,
                                           int end, uint8_t* flags, uint8_t mask, bool clearOutside) const
{
    if (buffer == nullptr)
        return;
    for (int i = begin; i < end; ++i)
    {
        const Vector4f& s = spheres[i];
        // The test uses the box around the sphere, so a sphere can pass when just a corner of that
        // box is visible. Centre 1, 2, 3 with radius 2 gives the box from -1, 0, 1 to 3, 4, 5.
        const Vector3f centre(s.x, s.y, s.z), radius(s.w, s.w, s.w);
        if (BoxVisible(*buffer, centre - radius, centre + radius))
            flags[i] |= mask;
        else if (clearOutside)
            flags[i] &= uint8_t(~mask);
    }
}

int UmbraModule::BuildMaskShadowCuller(Umbra::ShadowCuller* culler, const UmbraVisibility* visibility,
                                       const SceneCullingParameters& parameters, const Vector3f& lightDirection,
                                       const Vector3f* points, int pairCount) const
{
    // The points are passed on by a cast instead of being converted one by one, so the build must
    // stop if the two vector types ever differ in size.
    static_assert(sizeof(Vector3f) == sizeof(Umbra::Vector3));
    if (culler == nullptr || visibility == nullptr)
        return Umbra::kQueryOutsideCells;
    // The count is raised to at least 0 before the cast, as -1 would otherwise become 4294967295
    // pairs.
    return culler->Build(*visibility->kit.buffer, ToKit(lightDirection),
                         reinterpret_cast<const Umbra::Vector3*>(points), uint32_t(std::max(pairCount, 0)),
                         parameters.umbraDebugRenderer, parameters.umbraDebugFlags);
}

// Tests one block of casters and returns how many were kept. The block's parameters, culler and
// list have to be valid, as they are used without a check.
int UmbraModule::CullShadowCastersWithUmbraThreaded(const ShadowCasterOcclusionBlock& block, const BlockRange& range,
                                                    int, int) const
{
    // Each range writes from its own start, so jobs with separate ranges do not overwrite each
    // other. A range of 32 from 64 that keeps 10 fills slots 64 to 73; the slots between ranges
    // are not closed up here.
    int* const out = block.visibleList->indices + range.startIndex;
    const Umbra::ShadowCuller& culler = *block.shadowCuller;
    const uint32_t first = uint32_t(range.startIndex), end = uint32_t(range.startIndex + range.rangeSize);
    // Static node i is baked object i: the kit answers for the block's objects.
    if (block.rendererListIndex == kStaticSceneRenderers && block.parameters->umbraTome != nullptr)
        return int(culler.QueryStaticCasters(block.parameters->umbraTome, first, end, out));
    // Other lists, and static ones without a tome, are tested box by box against the group's
    // bounds, and the index written is the position in that group.
    const AABB* bounds = block.group->boundingBoxes;
    int kept = 0;
    for (uint32_t i = first; i < end; ++i)
        if (culler.IsAABBActive(ToKit(bounds[i].GetMin()), ToKit(bounds[i].GetMax())))
            out[kept++] = int(i);
    return kept;
}

// Rewrites the block's visible list in place and shortens its count. Without occlusion culling or
// a visibility the list is left untouched.
void UmbraModule::OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const
{
    const CullingOutput* output = block.parameters != nullptr ? block.parameters->sceneCullingOutput : nullptr;
    if (output == nullptr || !output->useUmbraOcclusionCulling || output->umbraVisibility == nullptr)
        return;
    const Umbra::OcclusionBuffer& buffer = *output->umbraVisibility->kit.buffer;
    // A light whose sphere the camera's view through the portals does not reach lights nothing it
    // sees. Of the others, those that cast shadows go through the cell test of the portal structure
    // and come first; those that do not follow them, in order.
    dynamic_array<int> aside(kMemTempJobAlloc);
    size_t kept = 0;
    for (size_t i = 0; i < block.visibleCount; ++i)
    {
        const int light = block.visible[i];
        const Vector4f& s = block.spheres[light];
        const Vector3f centre(s.x, s.y, s.z), radius(s.w, s.w, s.w);
        const Umbra::Vector3 min = ToKit(centre - radius), max = ToKit(centre + radius);
        if (!buffer.TestAABBVisibility(min, max))
            continue;
        if (block.shadowFlags[light] == 0)
            aside.push_back(light);
        else if (buffer.TestAABBMeetsVisibleCell(min, max))
            block.visible[kept++] = light;
    }
    // Every light was either kept, set aside or dropped, so the two groups together fit in the old
    // count. From 4, 7, 9, where only 4 casts no shadow and all pass, the list becomes 7, 9, 4.
    for (int light : aside)
        block.visible[kept++] = light;
    block.visibleCount = kept;
}

namespace
{
// Owns the module between InitializeModule_Umbra and CleanupModule_Umbra, and is null outside that
// span.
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
    // The interface is withdrawn before the module is deleted, so that it does not go on naming a
    // destroyed object.
    SetIUmbra(nullptr);
    if (s_Module != nullptr)
        TAVLO_DELETE(s_Module, kMemCulling);
    s_Module = nullptr;
}

// Only hands over the three entry points; the module object is not created until the initialise
// function runs.
void RegisterModule_Umbra()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Umbra, &InitializeModule_Umbra, &CleanupModule_Umbra);
}
