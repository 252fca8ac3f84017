// An off-mesh link component's stored record from the input, in today's form or an older one (the
// area under the layer's key), read streamed or through a stored layout the input carries. The
// settings read are given to a live link over a floor of navigation mesh (its ends the record's
// transforms where they resolve, else two of the harness's), and ten frames follow in which the
// input moves its ends (by less or more than the connection's radius, or to no number), destroys
// one, changes its area, direction, cost and open state, or unloads and reloads the mesh. A link's
// connection must always be one the mesh holds, and a link of area 1 has none.
// Input: a form byte, ten edit bytes pairs, then the record.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
const int kScene = 3;
constexpr int kFrames = 10;

// A link as the second and first versions stored it: the area under the layer's key; the first
// had no automatic updates.
template<int kVersion>
struct StoredOlderLink
{
    PPtr<Object> gameObject;
    uint8_t enabled = 1;
    uint32_t layer = 3;
    PPtr<Object> start;
    PPtr<Object> end;
    float costOverride = 2.5F;
    bool biDirectional = false;
    bool activated = true;
    bool autoUpdatePositions = true;
    static const char* GetTypeString() { return "OffMeshLink"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(layer, "m_NavMeshLayer");
        transfer.Transfer(start, "m_Start");
        transfer.Transfer(end, "m_End");
        transfer.Transfer(costOverride, "m_CostOverride");
        transfer.Align();
        transfer.Transfer(biDirectional, "m_BiDirectional");
        transfer.Transfer(activated, "m_Activated");
        if (kVersion >= 2)
            transfer.Transfer(autoUpdatePositions, "m_AutoUpdatePositions");
        transfer.Align();
    }
};

OffMeshLink* ProduceLink()
{
    return static_cast<OffMeshLink*>(Object::Produce(TypeOf<OffMeshLink>(), 0, kMemBaseObject, kCreateObjectDefault));
}

NavMeshData* MakeFloor()
{
    NavMeshGridTile floor;
    floor.cellsX = 16;
    floor.cellsZ = 16;
    floor.walkable = [](int i, int) { return i < 6 || i > 9; }; // two banks, a gap between
    auto* data = static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
    data->Reset();
    data->SetData({WriteNavMeshGridTile(floor)}, GridTileParams(16.0F));
    return data;
}

template<class T>
void WriteLinkSeeds(const std::string& folder, const std::string& name, T& record, const fuzz::Bytes& edits)
{
    for (const uint8_t form : {uint8_t(0), uint8_t(1)})
    {
        fuzz::Bytes seed{form};
        fuzz::Append(seed, edits);
        if (form == 1)
            fuzz::Append(seed, fuzz::StoredLayout(StoredLayoutOf(record)));
        fuzz::Append(seed, WriteStreamed<false>(record));
        fuzz::WriteSeed(folder, name + (form == 1 ? "-layout" : "-streamed"), seed);
    }
}

// Today's record (area 2, following its ends), the second version's (layer 3) and the first's;
// edits that move the ends within and past the radius, destroy an end, turn to area 1 and back, and
// unload the mesh.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    const fuzz::Bytes moves = {1, 20, 1, 160, 2, 160, 0, 0, 3, 40, 4, 0, 5, 1, 6, 2, 7, 0, 1, 255};
    const fuzz::Bytes destroys = {1, 160, 8, 1, 1, 160, 0, 0, 9, 0, 0, 0, 3, 1, 0, 0, 1, 160, 0, 0};
    OffMeshLink* link = ProduceLink();
    link->SetArea(2);
    link->SetAutoUpdatePositions(true);
    link->SetCostOverride(4.0F);
    WriteLinkSeeds(folder, "today", *link, moves);
    WriteLinkSeeds(folder, "today-destroyed-end", *link, destroys);
    DestroySingleObject(link);
    StoredOlderLink<2> second;
    WriteLinkSeeds(folder, "version2", second, moves);
    StoredOlderLink<1> first;
    first.layer = 1;
    WriteLinkSeeds(folder, "version1-area1", first, moves);
}

// Reads the record into a link of no game object, without awaking it: its settings are what is
// wanted of it.
bool ReadLink(OffMeshLink& link, fuzz::Input& input, uint8_t form)
{
    TypeTree tree;
    if (form == 1)
    {
        const uint8_t* cursor = input.Cursor();
        if (!ReadTypeTree(tree, cursor, input.End(), int(kSerializedFileCurrentVersion), false))
            return false;
        input.SetCursor(cursor);
    }
    BlockedBytes blocks(input.Rest());
    if (form == 1)
    {
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        link.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    else
    {
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        link.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    return true;
}

void Check(const OffMeshLink& link, const NavMeshManager& manager)
{
    const dtNavRef ref = link.GetConnectionRef();
    if (ref != 0 && manager.GetOffMeshConnection(ref) == nullptr)
        abort();
    if (ref != 0 && link.GetArea() == 1)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    SetIsWorldPlaying(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (manager == nullptr)
        return 0;
    fuzz::Input input(data, size);
    const uint8_t form = input.Byte() % 2;
    uint8_t edits[kFrames * 2];
    for (uint8_t& edit : edits)
        edit = input.Byte();
    OffMeshLink* stored = ProduceLink();
    if (!ReadLink(*stored, input, form))
    {
        DestroySingleObject(stored);
        return 0;
    }
    NavMeshData* floor = MakeFloor();
    manager->LoadNavMeshData(kScene, floor);

    std::vector<int> objects;
    const auto make = [&](const char* name, const Vector3f& at) -> GameObject&
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        objects.push_back(go.GetInstanceID());
        go.QueryComponentTransform()->SetPosition(at);
        return go;
    };
    GameObject& start = make("start", Vector3f(4.5F, 0.0F, 8.5F));
    GameObject& end = make("end", Vector3f(11.5F, 0.0F, 8.5F));
    GameObject& holder = make("link", Vector3f(0.0F, 0.0F, 0.0F));
    auto* link = static_cast<OffMeshLink*>(AddComponent(holder, "OffMeshLink"));
    if (link != nullptr)
    {
        Transform* storedStart = stored->GetStartTransform();
        Transform* storedEnd = stored->GetEndTransform();
        link->SetAutoUpdatePositions(stored->GetAutoUpdatePositions());
        link->SetStartTransform(storedStart != nullptr ? storedStart : start.QueryComponentTransform());
        link->SetEndTransform(storedEnd != nullptr ? storedEnd : end.QueryComponentTransform());
        link->SetBiDirectional(stored->GetBiDirectional());
        link->SetCostOverride(stored->GetCostOverride());
        link->SetActivated(stored->GetActivated());
        link->SetArea(stored->GetArea());
        link->UpdatePositions();
        Check(*link, *manager);
    }
    bool meshLoaded = true;
    for (int frame = 0; frame < kFrames && link != nullptr; ++frame)
    {
        const uint8_t kind = edits[frame * 2] % 10, value = edits[frame * 2 + 1];
        Transform* moved = (value & 1) != 0 ? link->GetEndTransform() : link->GetStartTransform();
        const float step = value == 255 ? std::nanf("") : float(value) / 256.0F;
        switch (kind)
        {
        case 1:
            if (moved != nullptr)
                moved->SetPosition(moved->GetPosition() + Vector3f(0.0F, 0.0F, step));
            break;
        case 2: link->SetBiDirectional((value & 1) != 0); break;
        case 3: link->SetCostOverride(value == 255 ? std::nanf("") : float(value) / 8.0F - 1.0F); break;
        case 4: link->SetActivated((value & 1) != 0); break;
        case 5: link->SetArea(value % 4); break;
        case 6: link->UpdatePositions(); break;
        case 7:
            if (meshLoaded)
                manager->UnloadNavMeshData(kScene);
            else
                manager->LoadNavMeshData(kScene, floor);
            meshLoaded = !meshLoaded;
            break;
        case 8:
            if (moved != nullptr && moved != start.QueryComponentTransform() && moved != end.QueryComponentTransform())
                break; // only the harness's own ends are destroyed
            if (moved != nullptr)
                DestroyObjectHighLevel(&moved->GetGameObject());
            break;
        case 9: link->SetAutoUpdatePositions((value & 1) != 0); break;
        default: break;
        }
        manager->UpdateOffMeshLinks();
        Check(*link, *manager);
        volatile bool occupied = link->GetOccupied();
        (void)occupied;
    }
    fuzz::DestroyObjectsOf(objects);
    manager->UnloadNavMeshData(kScene);
    DestroySingleObject(floor);
    DestroySingleObject(stored);
    return 0;
}
