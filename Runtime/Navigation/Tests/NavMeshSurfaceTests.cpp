// Several navigation assets in one runtime mesh: each loaded asset a surface of its own id, the
// bake parameters they must share, the scenes' requests counted per asset, the tile messages, the
// foreign byte order of stored blocks and the destruction of an asset that backs a surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Navigation/NavMeshTileData.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace NavMeshSurfaceTests
{
using navtest::NavMeshAgentTest;

const float kRoom = 4.0f; // a room is one tile of 4 x 4 unit cells

class NavMeshSurfaceTest : public NavMeshAgentTest
{
protected:
    void TearDown() override
    {
        for (int scene = 1; scene <= 4; ++scene)
            m_Manager->UnloadNavMeshData(scene);
        for (NavMeshData* data : m_Assets)
            DestroySingleObject(data);
        NavMeshAgentTest::TearDown();
    }
    static std::vector<uint8_t> Room(int tileX)
    {
        NavMeshGridTile grid;
        grid.tileX = tileX;
        grid.cellsX = 4;
        grid.cellsZ = 4;
        grid.originX = kRoom * float(tileX);
        return WriteNavMeshGridTile(grid);
    }
    NavMeshData* Asset(const std::vector<std::vector<uint8_t>>& tiles, NavMeshParams params = GridTileParams(kRoom))
    {
        auto* data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        data->SetData(tiles, params);
        m_Assets.push_back(data);
        return data;
    }
    int PathStatus(const Vector3f& from, const Vector3f& to)
    {
        NavMeshPath path;
        if (m_Manager->CalculatePolygonPath(&path, from, to, dtQueryFilter()) == 0)
            return NavMeshPath::kPathInvalid;
        return path.status;
    }
    // The message of a captured line without the place it was logged from.
    static std::string Message(const LogCapture& log, size_t line)
    {
        if (line >= log.Lines().size())
            return std::string();
        const std::string text = log.Lines()[line].text;
        return text.substr(0, text.find('\n'));
    }
    std::vector<NavMeshData*> m_Assets;
};

TEST(NavMeshParamsComparison, FourFieldsWithinTheToleranceCountAndTheCellSizeDoesNot)
{
    const NavMeshParams base = GridTileParams(kRoom);
    const struct
    {
        const char* name;
        float NavMeshParams::*field;
        float change;
        bool compatible;
    } cases[] = {
        {"cell size", &NavMeshParams::cellSize, 0.5f, true},
        {"tile size, within", &NavMeshParams::tileSize, 0.000005f, true},
        {"tile size, beyond", &NavMeshParams::tileSize, 0.001f, false},
        {"height", &NavMeshParams::walkableHeight, 0.001f, false},
        {"radius", &NavMeshParams::walkableRadius, -0.001f, false},
        {"climb", &NavMeshParams::walkableClimb, 0.001f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshParams other = base;
        other.*c.field += c.change;
        EXPECT_EQ(c.compatible, CompareNavMeshParams(base, other));
        EXPECT_EQ(c.compatible, CompareNavMeshParams(other, base));
    }
}

// Two rooms side by side from two scenes: one mesh of two surfaces an agent's path crosses;
// unloading the first leaves only the second's tile, and no path reaches into the first room.
TEST_F(NavMeshSurfaceTest, TwoScenesRoomsJoinAndUnloadingOneKeepsTheOther)
{
    NavMeshParams otherCells = GridTileParams(kRoom);
    otherCells.cellSize = 0.25f;
    NavMeshData* a = Asset({Room(0)});
    NavMeshData* b = Asset({Room(1)}, otherCells);
    LogCapture log;
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, a));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(2, b));
    EXPECT_EQ(0u, log.Count()) << log.Text();
    ASSERT_EQ(2, m_Manager->GetSurfaceCount());
    EXPECT_EQ(a->GetInstanceID(), m_Manager->GetNavMeshDataInstanceID(0));
    EXPECT_EQ(b->GetInstanceID(), m_Manager->GetNavMeshDataInstanceID(1));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}}), *m_Manager->GetSurfaceTiles(1));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}}), *m_Manager->GetSurfaceTiles(2));
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(0.5f, 0, 2.0f), Vector3f(7.5f, 0, 2.0f)));

    std::vector<TileLocation> locations;
    m_Manager->GetSourceTileDataBounds(locations);
    ASSERT_EQ(2u, locations.size());
    EXPECT_EQ(1, locations[0].surfaceID);
    EXPECT_EQ(2, locations[1].surfaceID);
    EXPECT_EQ(1, locations[1].tileX);
    EXPECT_EQ(Vector3f(4.0f, 0.0f, 0.0f), locations[1].minimum);
    EXPECT_EQ(&b->GetNavMeshTiles()[0], m_Manager->GetSourceTileDataAt(2, 1, 0));
    EXPECT_EQ(nullptr, m_Manager->GetSourceTileDataAt(1, 1, 0));

    m_Manager->UnloadNavMeshData(1);
    ASSERT_EQ(1, m_Manager->GetSurfaceCount());
    EXPECT_EQ(b->GetInstanceID(), m_Manager->GetNavMeshDataInstanceID(0));
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh()->getTileAt(1, 0, 0));
    EXPECT_NE(nullptr, m_Manager->GetInternalNavMesh()->getTileAt(2, 1, 0));
    EXPECT_EQ(NavMeshPath::kPathInvalid, PathStatus(Vector3f(7.5f, 0, 2.0f), Vector3f(0.5f, 0, 2.0f)));
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(7.5f, 0, 2.0f), Vector3f(4.5f, 0, 2.0f)));

    // The mesh went with its last surface: the next surface is number 1 again.
    m_Manager->UnloadNavMeshData(2);
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
    ASSERT_TRUE(m_Manager->LoadNavMeshData(3, b));
    EXPECT_NE(nullptr, m_Manager->GetSurfaceTiles(1));
}

TEST_F(NavMeshSurfaceTest, AnAssetBakedForAnotherAgentIsRefusedAndChangesNothing)
{
    NavMeshParams wider = GridTileParams(kRoom);
    wider.walkableRadius += 0.25f;
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, Asset({Room(0)})));
    LogCapture log;
    EXPECT_FALSE(m_Manager->LoadNavMeshData(2, Asset({Room(1)}, wider)));
    EXPECT_EQ("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.",
              Message(log, 0));
    EXPECT_EQ(1, m_Manager->GetSurfaceCount());
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh()->getTileAt(2, 1, 0));
    // The refused scene's request is kept; unloading it does no harm.
    m_Manager->UnloadNavMeshData(2);
    EXPECT_EQ(1, m_Manager->GetSurfaceCount());
}

TEST_F(NavMeshSurfaceTest, TwoScenesAskingForOneAssetLoadItOnceAndTheLastToGoUnloadsIt)
{
    NavMeshData* a = Asset({Room(0)});
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, a));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(2, a));
    EXPECT_EQ(1, m_Manager->GetSurfaceCount());
    m_Manager->UnloadNavMeshData(1);
    EXPECT_EQ(1, m_Manager->GetSurfaceCount());
    m_Manager->UnloadNavMeshData(2);
    EXPECT_EQ(0, m_Manager->GetSurfaceCount());
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
}

// The asset collector kept only the first surface's asset: the second, which nothing but the mesh
// refers to, was unloaded under the mesh that reads its blocks.
TEST_F(NavMeshSurfaceTest, CollectingUnusedAssetsKeepsTheAssetOfEverySurface)
{
    NavMeshData* a = Asset({Room(0)});
    NavMeshData* b = Asset({Room(1)});
    const int idA = a->GetInstanceID(), idB = b->GetInstanceID();
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, a));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(2, b));
    {
        LogCapture quiet;
        GarbageCollectSharedAssets(false);
    }
    ASSERT_NE(nullptr, Object::IDToPointer(idA));
    ASSERT_NE(nullptr, Object::IDToPointer(idB));
    EXPECT_EQ(2, m_Manager->GetSurfaceCount());
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(0.5f, 0, 2.0f), Vector3f(7.5f, 0, 2.0f)));
}

// Destroying an asset whose blocks the mesh reads in place takes its surface out first.
TEST_F(NavMeshSurfaceTest, DestroyingALoadedAssetUnloadsItsSurfaceAndForgetsTheScenesRequests)
{
    NavMeshData* a = Asset({Room(0)});
    NavMeshData* b = Asset({Room(1)});
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, a));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(2, b));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(3, b));
    m_Assets.pop_back();
    DestroySingleObject(b);
    ASSERT_EQ(1, m_Manager->GetSurfaceCount());
    EXPECT_EQ(a->GetInstanceID(), m_Manager->GetNavMeshDataInstanceID(0));
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh()->getTileAt(2, 1, 0));
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(0.5f, 0, 2.0f), Vector3f(3.5f, 0, 2.0f)));
}

// The tuning values are the manager's: kept without a crowd, copied into the crowd while there is
// one, and back to their defaults when the last surface goes.
TEST_F(NavMeshSurfaceTest, TuningValuesReachTheCrowdAndResetWithTheMesh)
{
    const struct
    {
        float set, stored;
    } cases[] = {{3.5f, 3.5f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        m_Manager->SetAvoidancePredictionTime(c.set);
        EXPECT_EQ(c.stored, m_Manager->GetAvoidancePredictionTime());
    }
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, Asset({Room(0)})));
    EXPECT_EQ(2.0f, m_Manager->GetCrowd()->getAvoidancePredictionTime());
    m_Manager->SetPathfindingIterationsPerFrame(-5);
    EXPECT_EQ(0, m_Manager->GetPathfindingIterationsPerFrame());
    m_Manager->SetAvoidancePredictionTime(0.5f);
    EXPECT_EQ(0.5f, m_Manager->GetCrowd()->getAvoidancePredictionTime());
    m_Manager->UnloadNavMeshData(1);
    EXPECT_EQ(2.0f, m_Manager->GetAvoidancePredictionTime());
    EXPECT_EQ(100, m_Manager->GetPathfindingIterationsPerFrame());
}

// Which message a refused tile gives: by the mesh's detail bits, the tile counted over all the
// asset's tiles, empty ones included; the surface is not recorded.
TEST_F(NavMeshSurfaceTest, ARefusedTileNamesItsFaultAndTheSurfaceIsNotKept)
{
    std::vector<uint8_t> foreignMagic = Room(1);
    foreignMagic[0] = 'X';
    std::vector<uint8_t> shortBlock = Room(1);
    shortBlock.resize(shortBlock.size() - 4);
    std::vector<uint8_t> badIndex = Room(1);
    dtTileHeader header;
    memcpy(&header, badIndex.data(), sizeof(header));
    const size_t firstPolygon = sizeof(dtTileHeader) + 12 * size_t(header.vertCount);
    badIndex[firstPolygon] = 0xFF; // first vertex of the first polygon far outside the vertices
    badIndex[firstPolygon + 1] = 0x7F;
    const struct
    {
        const char* name;
        std::vector<std::vector<uint8_t>> tiles;
        std::string message;
    } cases[] = {
        {"foreign magic", {Room(0), foreignMagic}, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"the same tile twice", {Room(0), {}, Room(0)}, "Loading NavMesh tile #2 failed. Error code: 80000000"},
        {"a block shorter than its header says",
         {Room(0), shortBlock},
         "Loading NavMesh tile #1 failed. Error code: 80000000"},
        {"a polygon index outside", {badIndex}, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(m_Manager->LoadNavMeshData(1, Asset(c.tiles)));
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(c.message, Message(log, 0));
        EXPECT_EQ(0, m_Manager->GetSurfaceCount());
        EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
        m_Manager->UnloadNavMeshData(1);
    }
    // A later good load starts again from surface 1.
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, Asset({Room(0)})));
    EXPECT_NE(nullptr, m_Manager->GetSurfaceTiles(1));
}

// A failing tile of a second asset leaves the first surface whole and takes none of its own tiles
// along: the mesh must not keep reading blocks of a surface it did not record.
TEST_F(NavMeshSurfaceTest, ASecondAssetThatFailsHalfwayLeavesNoTileBehind)
{
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, Asset({Room(0)})));
    std::vector<uint8_t> broken = Room(2);
    broken[4] = 3; // version
    LogCapture log;
    EXPECT_FALSE(m_Manager->LoadNavMeshData(2, Asset({Room(1), broken})));
    EXPECT_EQ(1, m_Manager->GetSurfaceCount());
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh()->getTileAt(2, 1, 0));
    EXPECT_EQ(NavMeshPath::kPathInvalid, PathStatus(Vector3f(0.5f, 0, 2.0f), Vector3f(5.5f, 0, 2.0f)));
}

std::vector<const void*> s_Freed; // every block freed through the navigation hooks while recorded

void RecordingFree(void* pointer)
{
    s_Freed.push_back(pointer);
    TavloDetourFree(pointer);
}

// Records what the navigation library frees for as long as it lives.
struct FreeRecorder
{
    FreeRecorder()
    {
        s_Freed.clear();
        dtAllocSetCustom(TavloDetourAlloc, RecordingFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
    }
    ~FreeRecorder()
    {
        dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
    }
    static int TimesFreed(const void* block) { return int(std::count(s_Freed.begin(), s_Freed.end(), block)); }
};

// A copy of a block in the navigation library's memory, as carving hands its results over.
uint8_t* NavigationCopy(const std::vector<uint8_t>& block)
{
    auto* copy = static_cast<uint8_t*>(dtAlloc(int(block.size())));
    memcpy(copy, block.data(), block.size());
    return copy;
}

// Carving's swaps on a loaded surface: restoring a location whose tile is the baked block itself
// leaves that very tile (a re-added one would have a new reference); a removed or carved tile gives
// way to the baked block, read in place and linked to its neighbour again, and a carved block goes
// with its tile.
TEST_F(NavMeshSurfaceTest, RestoringATileBringsTheBakedBlockBackUnlessItStandsThere)
{
    NavMeshData* data = Asset({Room(0), Room(1)});
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, data));
    const dtNavMesh& mesh = *m_Manager->GetInternalNavMesh();
    const std::vector<uint8_t>& baked = data->GetNavMeshTiles()[1].m_MeshData;
    const Vector3f inFirst(0.5f, 0, 2.0f), inSecond(7.5f, 0, 2.0f);
    const dtNavRef original = mesh.getTileRefAt(1, 1, 0);
    ASSERT_NE(0u, original);

    m_Manager->RestoreTileAt(1, 1, 0);
    EXPECT_EQ(original, mesh.getTileRefAt(1, 1, 0));
    // Nothing baked there, or no such surface: nothing to restore.
    m_Manager->RestoreTileAt(1, 2, 0);
    m_Manager->RestoreTileAt(2, 1, 0);
    EXPECT_EQ(2, mesh.getTileCount());
    EXPECT_EQ(nullptr, mesh.getTileAt(2, 1, 0));

    m_Manager->RemoveTileAt(1, 1, 0);
    EXPECT_EQ(nullptr, mesh.getTileAt(1, 1, 0));
    EXPECT_EQ(NavMeshPath::kPathInvalid, PathStatus(inFirst, inSecond));
    m_Manager->RestoreTileAt(1, 1, 0);
    const dtMeshTile* restored = mesh.getTileAt(1, 1, 0);
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(baked.data(), restored->data);
    EXPECT_EQ(0, restored->flags & kTileFreeData);
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(inFirst, inSecond));

    uint8_t* carved = NavigationCopy(baked);
    m_Manager->RemoveTileAt(1, 1, 0);
    ASSERT_TRUE(m_Manager->AddTile(carved, int(baked.size()), 1));
    EXPECT_EQ(carved, mesh.getTileAt(1, 1, 0)->data);
    {
        FreeRecorder freed;
        m_Manager->RestoreTileAt(1, 1, 0);
        EXPECT_EQ(1, FreeRecorder::TimesFreed(carved));
    }
    ASSERT_NE(nullptr, mesh.getTileAt(1, 1, 0));
    EXPECT_EQ(baked.data(), mesh.getTileAt(1, 1, 0)->data);
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(inSecond, inFirst));
}

// A carved block the mesh refuses is freed at once and leaves every tile as it was; one it takes
// is freed when its tile goes with the surface.
TEST_F(NavMeshSurfaceTest, ARefusedCarvedBlockIsFreedAndChangesNothing)
{
    NavMeshData* data = Asset({Room(0), Room(1)});
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, data));
    const dtNavMesh& mesh = *m_Manager->GetInternalNavMesh();
    std::vector<uint8_t> foreignMagic = Room(2);
    foreignMagic[0] ^= 0xFF;
    const std::vector<uint8_t> free = Room(2);
    const struct
    {
        const char* name;
        std::vector<uint8_t> block;
        int sizeChange;
    } cases[] = {
        {"a tile stands there", Room(1), 0},
        {"a foreign magic", foreignMagic, 0},
        {"shorter than its counts", free, -4},
        {"longer than its counts", free, 4},
    };
    const dtNavRef first = mesh.getTileRefAt(1, 0, 0), second = mesh.getTileRefAt(1, 1, 0);
    const uint32_t stamp = mesh.getChangeStamp();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = c.block;
        block.resize(block.size() + size_t(std::max(c.sizeChange, 0)));
        uint8_t* copy = NavigationCopy(block);
        FreeRecorder freed;
        EXPECT_FALSE(m_Manager->AddTile(copy, int(c.block.size()) + c.sizeChange, 1));
        EXPECT_EQ(1, FreeRecorder::TimesFreed(copy));
        EXPECT_EQ(2, mesh.getTileCount());
        EXPECT_EQ(first, mesh.getTileRefAt(1, 0, 0));
        EXPECT_EQ(second, mesh.getTileRefAt(1, 1, 0));
        EXPECT_EQ(0u, mesh.getTileRefAt(1, 2, 0));
        EXPECT_EQ(stamp, mesh.getChangeStamp());
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}), *m_Manager->GetSurfaceTiles(1));
    }

    uint8_t* taken = NavigationCopy(free);
    ASSERT_TRUE(m_Manager->AddTile(taken, int(free.size()), 1));
    EXPECT_EQ(taken, mesh.getTileAt(1, 2, 0)->data);
    {
        FreeRecorder freed;
        m_Manager->UnloadNavMeshData(1);
        EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
        EXPECT_EQ(1, FreeRecorder::TimesFreed(taken));
    }
    // Without a mesh every block is refused.
    uint8_t* late = NavigationCopy(free);
    FreeRecorder freed;
    EXPECT_FALSE(m_Manager->AddTile(late, int(free.size()), 1));
    EXPECT_EQ(1, FreeRecorder::TimesFreed(late));
}

TEST_F(NavMeshSurfaceTest, BakedOffMeshLinksJoinWithTheirSurfaceAndLeaveWithIt)
{
    // Two rooms with a gap between them, bridged by a baked link.
    NavMeshData* a = Asset({Room(0), Room(2)});
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(3.5f, 0, 2.0f);
    link.m_End = Vector3f(8.5f, 0, 2.0f);
    link.m_Radius = 0.5f;
    link.m_LinkType = 1;
    link.m_Area = 2;
    link.m_LinkDirection = 1;
    a->SetOffMeshLinks({link});
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, a));
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(0.5f, 0, 2.0f), Vector3f(11.5f, 0, 2.0f)));
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(11.5f, 0, 2.0f), Vector3f(0.5f, 0, 2.0f)));
}

// A stored asset of the other byte order: the swapping reader converts each block, and the mesh
// made of it answers as the native one; a block whose sections do not fill it is refused.
TEST_F(NavMeshSurfaceTest, AnAssetOfTheOtherByteOrderLoadsAsTheNativeOne)
{
    std::vector<uint8_t> foreign = Room(0);
    ASSERT_TRUE(dtNavMeshDataSwapEndian(foreign.data(), int(foreign.size())));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(foreign.data(), int(foreign.size())));
    NavMeshData* written = Asset({foreign, {}});
    const std::vector<uint8_t> stored = TransferTest::Write<true>(*written, kTransferSwapEndian);

    NavMeshData* read = Asset({});
    ASSERT_TRUE(TransferTest::Read<true>(*read, stored, kTransferSwapEndian));
    ASSERT_EQ(2u, read->GetNavMeshTiles().size());
    EXPECT_EQ(Room(0), read->GetNavMeshTiles()[0].m_MeshData);
    EXPECT_TRUE(read->GetNavMeshTiles()[1].m_MeshData.empty());
    EXPECT_TRUE(CompareNavMeshParams(GridTileParams(kRoom), read->GetNavMeshParams()));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(1, read));
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 3.5f)));
    m_Manager->UnloadNavMeshData(1);

    std::vector<uint8_t> damagedMagic = foreign;
    damagedMagic[1] = 'X';
    std::vector<uint8_t> truncated = foreign;
    truncated.resize(truncated.size() - 8);
    const struct
    {
        const char* name;
        std::vector<uint8_t> block;
        std::string conversion;
        std::string load;
    } cases[] = {
        {"a magic of neither order", damagedMagic, "!dtNavMeshHeaderSwapEndian (&data[0])",
         "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"sections cut short", truncated, "!dtNavMeshDataSwapEndian (&data[0], data.size ())",
         "Loading NavMesh tile #0 failed. Error code: 80000000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshData* source = Asset({c.block});
        const std::vector<uint8_t> bytes = TransferTest::Write<true>(*source, kTransferSwapEndian);
        NavMeshData* target = Asset({});
        LogCapture log;
        ASSERT_TRUE(TransferTest::Read<true>(*target, bytes, kTransferSwapEndian));
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(c.conversion, Message(log, 0));
        ASSERT_EQ(1u, target->GetNavMeshTiles().size());
        EXPECT_FALSE(target->GetNavMeshTiles()[0].m_MeshData.empty()) << "the block stays in the asset";
        log.Clear();
        EXPECT_FALSE(m_Manager->LoadNavMeshData(2, target));
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(c.load, Message(log, 0));
        m_Manager->UnloadNavMeshData(2);
    }
}

int s_AllocationsLeft = -1; // allocations until the one that fails, -1 for none

void* FailingAlloc(int size)
{
    if (s_AllocationsLeft == 0)
        return nullptr;
    if (s_AllocationsLeft > 0)
        --s_AllocationsLeft;
    return TavloDetourAlloc(size);
}

// Every allocation of the first load failing in turn: each attempt logs one error, leaves no mesh,
// no surface and no query, and the load after it succeeds.
TEST_F(NavMeshSurfaceTest, AFailedAllocationWhileCreatingTheMeshLeavesNothingHalfMade)
{
    NavMeshData* data = Asset({Room(0), Room(1)});
    dtAllocSetCustom(FailingAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    int failures = 0;
    for (int n = 0; n < 4096; ++n)
    {
        SCOPED_TRACE(n);
        s_AllocationsLeft = n;
        LogCapture log;
        const bool loaded = m_Manager->LoadNavMeshData(1, data);
        s_AllocationsLeft = -1;
        if (loaded)
        {
            EXPECT_EQ(0u, log.Count()) << log.Text();
            break;
        }
        ++failures;
        ASSERT_EQ(1u, log.Count()) << log.Text();
        const std::string message = Message(log, 0);
        EXPECT_TRUE(message.rfind("Creating NavMesh failed: '", 0) == 0 ||
                    message == "Loading NavMesh failed - out of memory.")
            << message;
        EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
        EXPECT_EQ(nullptr, m_Manager->GetInternalNavMeshQuery());
        EXPECT_EQ(nullptr, m_Manager->GetCrowd());
        EXPECT_EQ(0, m_Manager->GetSurfaceCount());
        m_Manager->UnloadNavMeshData(1);
    }
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    EXPECT_GE(failures, 4) << "mesh, its pools, query, crowd and tiles each allocate";
    ASSERT_NE(nullptr, m_Manager->GetSurfaceTiles(1));
    EXPECT_EQ(2, int(m_Manager->GetSurfaceTiles(1)->size()));
    EXPECT_EQ(NavMeshPath::kPathComplete, PathStatus(Vector3f(0.5f, 0, 2.0f), Vector3f(7.5f, 0, 2.0f)));
}

// The stored form: a 5-byte block is followed by 3 bytes of padding, so the parameters start on a
// 4-byte boundary.
TEST_F(NavMeshSurfaceTest, AFiveByteBlockIsPaddedToFourBytes)
{
    NavMeshData* data = Asset({{1, 2, 3, 4, 5}});
    const std::vector<uint8_t> stored = TransferTest::Write(*data);
    NavMeshData* read = Asset({});
    ASSERT_TRUE(TransferTest::Read(*read, stored));
    ASSERT_EQ(1u, read->GetNavMeshTiles().size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), read->GetNavMeshTiles()[0].m_MeshData);
    EXPECT_TRUE(CompareNavMeshParams(GridTileParams(kRoom), read->GetNavMeshParams()));
    // Name (4 bytes of length, none of text), tile count, block length, 5 bytes and 3 of padding,
    // then the tile size.
    const size_t paramsAt = 4 + 4 + 4 + 8;
    float tileSize = 0.0f;
    ASSERT_GT(stored.size(), paramsAt + 4);
    memcpy(&tileSize, stored.data() + paramsAt, 4);
    EXPECT_EQ(kRoom, tileSize);
}
} // namespace NavMeshSurfaceTests

namespace NavMeshSurfaceTests
{
// An L-shaped room of 12 unit cells (4 x 4 without the 2 x 2 corner beyond x 2, z 2).
class NavMeshLRoomTest : public NavMeshSurfaceTest
{
protected:
    void LoadLRoom(int tileX = 0, int scene = 1)
    {
        NavMeshGridTile grid;
        grid.tileX = tileX;
        grid.cellsX = 4;
        grid.cellsZ = 4;
        grid.originX = kRoom * float(tileX);
        grid.walkable = [](int i, int j) { return i < 2 || j < 2; };
        grid.area = [](int i, int) { return i == 0 ? 3 : 0; };
        ASSERT_TRUE(m_Manager->LoadNavMeshData(scene, Asset({WriteNavMeshGridTile(grid)})));
    }
    static float Area(const NavMeshManager::Triangulation& t)
    {
        float sum = 0.0f;
        for (size_t i = 0; i + 2 < t.indices.size(); i += 3)
        {
            const Vector3f a = t.vertices[size_t(t.indices[i])], b = t.vertices[size_t(t.indices[i + 1])],
                           c = t.vertices[size_t(t.indices[i + 2])];
            sum += std::fabs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) * 0.5f;
        }
        return sum;
    }
};

// Quadrilaterals become two fan triangles over four vertices of their own; the triangles cover
// exactly the room, and each carries its polygon's area.
TEST_F(NavMeshLRoomTest, TriangulationCoversTheRoomPolygonByPolygon)
{
    NavMeshManager::Triangulation t;
    t.areas.push_back(99);
    m_Manager->Triangulate(t);
    EXPECT_TRUE(t.areas.empty() && t.indices.empty() && t.vertices.empty()) << "no mesh, nothing";

    LoadLRoom();
    m_Manager->Triangulate(t);
    ASSERT_EQ(48u, t.vertices.size());
    ASSERT_EQ(72u, t.indices.size());
    ASSERT_EQ(24u, t.areas.size());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), std::vector<int32_t>(t.indices.begin(), t.indices.begin() + 6));
    EXPECT_NEAR(12.0f, Area(t), 1e-4f);
    int westArea = 0;
    for (int32_t area : t.areas)
        westArea += area == 3 ? 1 : 0;
    EXPECT_EQ(8, westArea) << "the four cells of column 0, two triangles each";

    // A second room beside it; the first unloaded, the triangles are the second's alone.
    ASSERT_TRUE(m_Manager->LoadNavMeshData(2, Asset({Room(1)})));
    m_Manager->Triangulate(t);
    EXPECT_NEAR(28.0f, Area(t), 1e-4f);
    m_Manager->UnloadNavMeshData(1);
    m_Manager->Triangulate(t);
    EXPECT_NEAR(16.0f, Area(t), 1e-4f);
    for (const Vector3f& v : t.vertices)
        EXPECT_GE(v.x, kRoom);
}

// The distance is Euclidean: a point inside the search box but farther than the distance fails.
TEST_F(NavMeshLRoomTest, SamplingFindsTheNearestPointWithinTheDistance)
{
    NavMeshHit hit;
    EXPECT_FALSE(m_Manager->SamplePosition(&hit, Vector3f(1, 0, 1), dtQueryFilter(), 1.0f));
    EXPECT_FALSE(hit.hit);
    LoadLRoom();
    const struct
    {
        Vector3f position;
        float maxDistance;
        bool found;
        Vector3f nearest;
        float distance;
    } cases[] = {
        {Vector3f(1.5f, 0.0f, 1.5f), 0.1f, true, Vector3f(1.5f, 0.0f, 1.5f), 0.0f},
        {Vector3f(3.5f, 0.0f, 2.5f), 0.5f, true, Vector3f(3.5f, 0.0f, 2.0f), 0.5f},
        {Vector3f(3.5f, 0.0f, 2.5f), 0.49f, false, Vector3f(0, 0, 0), 0.0f},
        {Vector3f(3.5f, 0.4f, 2.4f), 0.5f, false, Vector3f(0, 0, 0), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maxDistance);
        EXPECT_EQ(c.found, m_Manager->SamplePosition(&hit, c.position, dtQueryFilter(), c.maxDistance));
        EXPECT_EQ(c.found, hit.hit);
        if (!c.found)
        {
            EXPECT_TRUE(std::isinf(hit.distance));
            continue;
        }
        EXPECT_NEAR(c.nearest.x, hit.position.x, 1e-5f);
        EXPECT_NEAR(c.nearest.z, hit.position.z, 1e-5f);
        EXPECT_NEAR(c.distance, hit.distance, 1e-5f);
        EXPECT_EQ(Vector3f(0, 0, 0), hit.normal);
        EXPECT_EQ(1u, hit.mask);
    }
}
} // namespace NavMeshSurfaceTests

namespace NavMeshSurfaceTests
{
TEST(NavMeshPathRecord, StartsInvalidAndReservesInStepsOf32ThatNeverShrink)
{
    NavMeshPath path;
    EXPECT_EQ(NavMeshPath::kPathInvalid, path.status);
    EXPECT_TRUE(path.polygons.empty());
    path.ReservePolygons(0);
    EXPECT_EQ(0u, path.polygons.capacity());
    const struct
    {
        size_t asked, capacity;
    } cases[] = {{1, 32}, {32, 32}, {33, 64}, {10, 64}, {65, 96}};
    path.polygons.push_back(7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        path.ReservePolygons(c.asked);
        EXPECT_EQ(c.capacity, path.polygons.capacity());
        EXPECT_EQ(std::vector<dtNavRef>{7}, path.polygons);
    }
}
} // namespace NavMeshSurfaceTests
