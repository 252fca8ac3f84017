// Navigation data as a scene hands it to the navigation manager: the input is a stored NavMeshData
// (its tiles, bake parameters and height meshes, streamed in the file's byte order), loaded as the
// scene's surface; 20 agents on game objects spread over the tiles' bounds are given destinations
// from the input and the manager steps the crowd and writes them back to their transforms 30 times,
// with a carving obstacle cut into the tiles and a moving one in the crowd's way, then everything
// goes and the surface is unloaded. A second asset read from the same bytes is loaded by a second,
// additive scene as a surface over the first; the first scene is unloaded before the last steps.
// Input: 20 destination bytes pairs (the first two also place the obstacles), then the stored data.
#include <vector>

#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
const int kAgents = 20;
const int kScene = 1;

NavMeshData* ProduceData()
{
    return static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
}

fuzz::Bytes Stored(NavMeshData& data)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    data.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

void WriteSeed(const std::string& folder, const std::string& name, const std::vector<std::vector<uint8_t>>& tiles,
               const std::vector<HeightMeshData>& heightMeshes = {})
{
    NavMeshData* data = ProduceData();
    const NavMeshParams params = GridTileParams(8.0F);
    data->SetData(tiles, params);
    data->SetHeightMeshes(heightMeshes);
    fuzz::Bytes seed;
    for (int i = 0; i < kAgents * 2; ++i)
        seed.push_back(uint8_t(i * 37));
    fuzz::Append(seed, Stored(*data));
    fuzz::WriteSeed(folder, name, seed);
    DestroySingleObject(data);
}

// One tile of 8 x 8 cells with a hole, and the same beside a second tile at the next column.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    NavMeshGridTile first;
    first.cellsX = 8;
    first.cellsZ = 8;
    first.walkable = [](int i, int j) { return !(i >= 3 && i <= 4 && j >= 2 && j <= 5); };
    NavMeshGridTile second = first;
    second.tileX = 1;
    second.originX = 8.0F;
    WriteSeed(folder, "one-tile", {WriteNavMeshGridTile(first)});
    WriteSeed(folder, "two-tiles", {WriteNavMeshGridTile(first), WriteNavMeshGridTile(second)});
    // A height mesh over the first tile, a slope rising 0.03 a unit along x, the agents snapped to it.
    WriteSeed(folder, "one-tile-height-mesh", {WriteNavMeshGridTile(first)},
              {WriteNavMeshGridHeightMesh(first, [](float x, float) { return 0.03F * x; })});
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    SetIsWorldPlaying(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (manager == nullptr)
        return 0;
    fuzz::Input in(input, size);
    uint8_t targets[kAgents * 2];
    for (uint8_t& target : targets)
        target = in.Byte();
    const fuzz::Bytes stored = in.Rest();
    BlockedBytes bytes(stored, 64);
    NavMeshData* data = ProduceData();
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(bytes.Cacher(), 0, bytes.Length());
    data->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    data->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->LoadNavMeshData(kScene, data);
    NavMeshData* additive = ProduceData();
    {
        BlockedBytes again(stored, 64);
        StreamedBinaryRead<false> second;
        second.GetCachedReader().InitRead(again.Cacher(), 0, again.Length());
        additive->VirtualRedirectTransfer(second);
        second.GetCachedReader().End();
    }
    additive->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->LoadNavMeshData(kScene + 1, additive);

    // Agents over the first tile's cells and beyond, in a 5 x 4 grid of 2-unit steps.
    std::vector<int> objects;
    for (int i = 0; i < kAgents; ++i)
    {
        GameObject& go = CreateGameObject("agent", "Transform", nullptr);
        objects.push_back(go.GetInstanceID());
        go.QueryComponentTransform()->SetPosition(Vector3f(0.5F + 2.0F * float(i % 5), 0.0F, 0.5F + 2.0F * float(i / 5)));
        auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
        if (agent != nullptr && agent->InCrowd())
            agent->SetDestination(Vector3f(float(targets[i * 2]) / 16.0F, 0.0F, float(targets[i * 2 + 1]) / 16.0F));
    }
    for (int i = 0; i < 2; ++i)
    {
        GameObject& go = CreateGameObject("obstacle", "Transform", nullptr);
        objects.push_back(go.GetInstanceID());
        go.QueryComponentTransform()->SetPosition(
            Vector3f(float(targets[i]) / 16.0F, 0.5F, float(targets[1 - i]) / 16.0F));
        if (auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(go, "NavMeshObstacle")))
            obstacle->SetCarving(i == 0);
    }
    for (int step = 0; step < 30; ++step)
    {
        // The second obstacle keeps moving: it stays the crowd's.
        Transform& moving = *static_cast<GameObject*>(Object::IDToPointer(objects.back()))->QueryComponentTransform();
        moving.SetPosition(moving.GetPosition() + Vector3f(0.2F, 0.0F, 0.0F));
        manager->UpdateObstacles(0.02F);
        manager->ApplyCarving();
        manager->UpdateCrowdSystem(0.02F);
        if (step == 20)
            manager->UnloadNavMeshData(kScene);
    }
    fuzz::DestroyObjectsOf(objects);
    manager->UnloadNavMeshData(kScene);
    manager->UnloadNavMeshData(kScene + 1);
    DestroySingleObject(additive);
    DestroySingleObject(data);
    return 0;
}
