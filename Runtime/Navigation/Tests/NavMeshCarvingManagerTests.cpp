// The carving manager over loaded floors: tiles that could not be cut, and data loaded or unloaded
// while tiles wait to be cut.
#include <atomic>

#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"

namespace
{
std::atomic<bool> s_RefuseCarveMemory{false};

void* CarveRefusingAlloc(int size)
{
    return s_RefuseCarveMemory.load() ? nullptr : TavloDetourAlloc(size);
}

void* CarveRefusingRealloc(void* pointer, int size)
{
    return s_RefuseCarveMemory.load() ? nullptr : TavloDetourRealloc(pointer, size);
}

const int kBesideScene = navtest::kScene + 1;

class NavMeshCarvingManagerTest : public navtest::NavMeshAgentTest
{
protected:
    void TearDown() override
    {
        dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
        s_RefuseCarveMemory = false;
        m_Manager->UnloadNavMeshData(kBesideScene);
        NavMeshAgentTest::TearDown();
        if (m_Beside != nullptr)
            DestroySingleObject(m_Beside);
    }
    // A floor tile right of the fixture's, as data of a scene of its own.
    void LoadBeside(int scene)
    {
        NavMeshGridTile grid;
        grid.tileX = 1;
        grid.cellsX = grid.cellsZ = 30;
        grid.originX = 30.0f;
        m_Beside =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Beside->Reset();
        m_Beside->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(30.0f));
        ASSERT_TRUE(m_Manager->LoadNavMeshData(scene, m_Beside));
    }
    // A carving obstacle across the fixture's floor.
    void MakeCarvingObstacle()
    {
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
        obstacle.SetExtents(Vector3f(1.0f, 0.5f, 3.0f));
        obstacle.SetCarving(true);
    }
    // One carving whose block allocations are refused, applied with memory back.
    void CarveRefused()
    {
        dtAllocSetCustom(CarveRefusingAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         CarveRefusingRealloc);
        s_RefuseCarveMemory = true;
        m_Manager->UpdateObstacles(0.02f);
        m_Manager->GetCarving().CompleteJobs();
        s_RefuseCarveMemory = false;
        m_Manager->ApplyCarving();
    }
    bool GroundAt(float x, float z) const
    {
        return m_Manager->MapPosition(nullptr, nullptr, Vector3f(x, 0.0f, z), Vector3f(0.05f, 1.0f, 0.05f),
                                      dtQueryFilter());
    }

    NavMeshData* m_Beside = nullptr;
};
} // namespace

// Regression: a carved tile whose block could not be allocated fell back to the baked tile for good;
// the obstacle stood on walkable ground until it moved. Now the tile is cut again at the next carving.
TEST_F(NavMeshCarvingManagerTest, ATileWhoseCarvedBlockWasRefusedIsCutAgainAtTheNextCarving)
{
    LoadFloor();
    const int baked = FloorPolygons();
    MakeCarvingObstacle();
    CarveRefused();
    EXPECT_EQ(1, m_Manager->GetCarving().GetObstacleCount());
    EXPECT_EQ(baked, FloorPolygons()) << "the baked tile stands in while the cut one could not be had";
    EXPECT_TRUE(GroundAt(11.0f, 10.5f));

    Frame(0.02f);
    Frame(0.02f);
    EXPECT_NE(baked, FloorPolygons());
    EXPECT_FALSE(GroundAt(11.0f, 10.5f));
}

// Regression: a tile waiting to be cut again was named by its place in the table of baked tiles, and
// unloading data listed before it moved every later tile down: the wait pointed past the table.
// Now loading and unloading apply the running carving and keep waiting tiles by their bounds.
TEST_F(NavMeshCarvingManagerTest, ATileWaitingToBeCutIsFoundAgainAfterEarlierDataIsUnloaded)
{
    LoadBeside(kBesideScene);
    LoadFloor();
    MakeCarvingObstacle();
    CarveRefused();
    ASSERT_TRUE(GroundAt(11.0f, 10.5f));
    ASSERT_TRUE(GroundAt(40.0f, 10.5f));

    m_Manager->UnloadNavMeshData(kBesideScene);
    EXPECT_FALSE(GroundAt(40.0f, 10.5f));
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_FALSE(GroundAt(11.0f, 10.5f));
    EXPECT_TRUE(GroundAt(5.0f, 10.5f));
}

// A removed obstacle's record is taken by the next one added, last freed first; the others keep
// their handles, and only the obstacles still registered cut the floor.
TEST_F(NavMeshCarvingManagerTest, FreedObstacleHandlesAreReusedAndTheOthersKeepTheirs)
{
    LoadFloor();
    const float xs[3] = {5.0f, 15.0f, 25.0f};
    NavMeshObstacle* obstacles[3];
    for (int i = 0; i < 3; ++i)
    {
        obstacles[i] = &MakeObstacle(Vector3f(xs[i], 0.5f, 10.5f));
        obstacles[i]->SetCarving(true);
    }
    Frame(0.02f);
    Frame(0.02f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, obstacles[i]->GetCarveHandle());

    obstacles[0]->SetCarving(false);
    obstacles[1]->SetCarving(false);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(1, m_Manager->GetCarving().GetObstacleCount());
    EXPECT_EQ(2, obstacles[2]->GetCarveHandle());
    EXPECT_TRUE(GroundAt(5.0f, 10.5f));
    EXPECT_TRUE(GroundAt(15.0f, 10.5f));
    EXPECT_FALSE(GroundAt(25.0f, 10.5f));

    NavMeshObstacle& added = MakeObstacle(Vector3f(15.0f, 0.5f, 20.5f));
    added.SetCarving(true);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(1, added.GetCarveHandle());
    EXPECT_EQ(2, obstacles[2]->GetCarveHandle());
    EXPECT_EQ(2, m_Manager->GetCarving().GetObstacleCount());
    EXPECT_FALSE(GroundAt(15.0f, 20.5f));
    EXPECT_FALSE(GroundAt(25.0f, 10.5f));
}

TEST(NavMeshCarvingOrder, ObstaclesAreOrderedByPositionAndTheLargerOfCoincidentOnesFirst)
{
    auto at = [](float x, float y, float z, float size)
    {
        NavMeshCarveData d = {};
        d.position = Vector3f(x, y, z);
        d.extents = Vector3f(size, size, size);
        return d;
    };
    const struct
    {
        NavMeshCarveData a, b;
        bool aFirst;
    } cases[] = {
        {at(0, 9, 9, 1), at(1, 0, 0, 1), true},  // x decides
        {at(1, 9, 0, 1), at(1, 0, 1, 1), true},  // then z
        {at(1, 0, 1, 1), at(1, 1, 1, 1), true},  // then y
        {at(1, 1, 1, 2), at(1, 1, 1, 1), true},  // coincident: the larger
        {at(1, 1, 1, 1), at(1, 1, 1, 2), false}, //
        {at(1, 1, 1, 1), at(1, 1, 1, 1), false}, // strict: equal is not before
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.aFirst, CompareCarveData(c.a, c.b))
            << c.a.position.x << "," << c.a.position.y << "," << c.a.position.z << " size " << c.a.extents.x;
}

// Regression: navigation data loaded under an obstacle that already stood still was never cut by it;
// agents walked through the obstacle until it moved.
TEST_F(NavMeshCarvingManagerTest, DataLoadedUnderAStandingObstacleIsCutByIt)
{
    LoadFloor();
    NavMeshObstacle& beside = MakeObstacle(Vector3f(40.0f, 0.5f, 10.5f));
    beside.SetCarving(true);
    Frame(0.02f);
    Frame(0.02f);
    ASSERT_EQ(1, m_Manager->GetCarving().GetObstacleCount());

    LoadBeside(kBesideScene);
    EXPECT_TRUE(GroundAt(40.0f, 10.5f));
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_FALSE(GroundAt(40.0f, 10.5f));
    EXPECT_TRUE(GroundAt(50.0f, 10.5f));
    EXPECT_TRUE(GroundAt(11.0f, 10.5f));
}

// Loading data while tiles are being cut: the load waits for the jobs and puts their tiles in first,
// then adds its own after them; nothing of the carving is lost or applied twice.
TEST_F(NavMeshCarvingManagerTest, DataLoadedWhileTilesAreCutPutsTheCutTilesInFirst)
{
    LoadFloor();
    const int baked = FloorPolygons();
    MakeCarvingObstacle();
    m_Manager->UpdateObstacles(0.02f); // the jobs start; their tiles wait for the next step
    LoadBeside(kBesideScene);
    EXPECT_NE(baked, FloorPolygons());
    EXPECT_FALSE(GroundAt(11.0f, 10.5f));
    EXPECT_TRUE(GroundAt(40.0f, 10.5f));
    const int carved = FloorPolygons();
    m_Manager->ApplyCarving();
    Frame(0.02f);
    EXPECT_EQ(carved, FloorPolygons());
    EXPECT_FALSE(GroundAt(11.0f, 10.5f));
}

// Regression: an obstacle over a whole tile left no polygon to write, the cut was taken for a
// failure and the baked tile came back: agents walked through the obstacle. Now the tile leaves the
// mesh while the obstacle stands, and comes back when it goes.
TEST_F(NavMeshCarvingManagerTest, ATileCutAwayWholeLeavesTheMeshUntilTheObstacleGoes)
{
    LoadFloor();
    LoadBeside(kBesideScene);
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(15.0f, 0.5f, 15.0f));
    obstacle.SetExtents(Vector3f(16.0f, 0.5f, 16.0f));
    obstacle.SetCarving(true);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh()->getTileAt(1, 0, 0));
    EXPECT_FALSE(GroundAt(5.0f, 5.0f));
    EXPECT_FALSE(GroundAt(25.0f, 28.0f));
    // The tile beside is cut where the obstacle reaches into it, not removed.
    EXPECT_FALSE(GroundAt(31.0f, 10.5f));
    EXPECT_TRUE(GroundAt(40.0f, 10.5f));

    obstacle.SetCarving(false);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_TRUE(GroundAt(5.0f, 5.0f));
    EXPECT_TRUE(GroundAt(25.0f, 28.0f));
    EXPECT_TRUE(GroundAt(31.0f, 10.5f));
}

// Border edges of carved tiles keep their links to the tile beside: a path crosses the border right
// next to an obstacle standing on it, and one from the other side of the hole runs round it.
TEST_F(NavMeshCarvingManagerTest, PathsCrossTheBorderOfCarvedTilesBesideAnObstacleOnIt)
{
    LoadFloor();
    LoadBeside(kBesideScene);
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(30.0f, 0.5f, 10.5f));
    obstacle.SetExtents(Vector3f(1.0f, 0.5f, 3.0f));
    obstacle.SetCarving(true);
    Frame(0.02f);
    Frame(0.02f);
    ASSERT_FALSE(GroundAt(29.8f, 10.5f));
    ASSERT_FALSE(GroundAt(30.2f, 10.5f));
    const struct
    {
        Vector3f from, to;
    } cases[] = {
        {Vector3f(25.0f, 0.0f, 15.5f), Vector3f(35.0f, 0.0f, 15.5f)}, // just past the hole's end
        {Vector3f(25.0f, 0.0f, 10.5f), Vector3f(35.0f, 0.0f, 10.5f)}, // through it: round
    };
    for (const auto& c : cases)
    {
        NavMeshPath path;
        ASSERT_GT(m_Manager->CalculatePolygonPath(&path, c.from, c.to, dtQueryFilter()), 0);
        EXPECT_EQ(NavMeshPath::kPathComplete, path.status) << c.from.z;
        std::vector<Vector3f> corners(path.polygons.size() + 2);
        corners.resize(size_t(m_Manager->CalculatePathCorners(corners.data(), int(corners.size()), path)));
        ASSERT_GE(corners.size(), 2u);
        EXPECT_NEAR(c.to.x, corners.back().x, 1e-3f) << c.from.z;
        EXPECT_NEAR(c.to.z, corners.back().z, 1e-3f) << c.from.z;
    }
}

// Regression: tiles were found by the obstacle's own bounds, so a tile that only the grown outline
// reached (an obstacle just past its border) or that lay below an obstacle within an agent's height
// was never cut. Tiles are found by their bounds widened by the outline's growth and raised by the
// agents' height.
TEST_F(NavMeshCarvingManagerTest, TilesReachedOnlyByTheGrownOutlineOrTheHullBelowAreCut)
{
    LoadFloor();
    LoadBeside(kBesideScene);
    const struct
    {
        const char* name;
        Vector3f position;
        Vector3f probe;
    } cases[] = {
        {"just past the border", Vector3f(31.2f, 0.5f, 10.5f), Vector3f(29.85f, 0.0f, 10.5f)},
        {"hovering 1 above", Vector3f(10.0f, 1.5f, 20.0f), Vector3f(10.0f, 0.0f, 20.0f)},
    };
    std::vector<NavMeshObstacle*> obstacles;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(GroundAt(c.probe.x, c.probe.z)) << c.name;
        NavMeshObstacle& obstacle = MakeObstacle(c.position);
        obstacle.SetExtents(Vector3f(1.0f, 0.5f, 1.0f));
        obstacle.SetCarving(true);
        obstacles.push_back(&obstacle);
    }
    Frame(0.02f);
    Frame(0.02f);
    for (const auto& c : cases)
        EXPECT_FALSE(GroundAt(c.probe.x, c.probe.z)) << c.name;
    // And they are restored when the obstacles go.
    for (NavMeshObstacle* obstacle : obstacles)
        obstacle->SetCarving(false);
    Frame(0.02f);
    Frame(0.02f);
    for (const auto& c : cases)
        EXPECT_TRUE(GroundAt(c.probe.x, c.probe.z)) << c.name;
}

// Data loaded and unloaded beside the floor while an obstacle that moves every frame is cut in jobs
// on the workers: each load and unload waits for the jobs in flight, so no job reads a source table
// that changes under it (the thread sanitizer build runs this too) and the hole ends where the
// obstacle stands, in the tile beside once that is there.
TEST_F(NavMeshCarvingManagerTest, DataLoadedAndUnloadedWhileAMovingObstacleIsCut)
{
    LoadFloor();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(26.0f, 0.5f, 10.5f));
    obstacle.SetExtents(Vector3f(1.0f, 0.5f, 1.0f));
    obstacle.SetCarveOnlyStationary(false);
    obstacle.SetCarving(true);
    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    bool besideLoaded = false;
    for (int frame = 0; frame < 48; ++frame)
    {
        // The last frame's tiles go in first, as the navigation update does.
        m_Manager->ApplyCarving();
        // Always over the floor's tile, from x 31 on over the border too.
        transform.SetPosition(Vector3f(26.0f + float(frame % 6), 0.5f, 10.5f));
        m_Manager->UpdateObstacles(0.02f); // this frame's jobs start
        ASSERT_TRUE(m_Manager->GetCarving().IsCarving()) << frame;
        if (frame % 3 == 1)
        {
            if (m_Beside == nullptr)
                LoadBeside(kBesideScene);
            else
                ASSERT_TRUE(m_Manager->LoadNavMeshData(kBesideScene, m_Beside));
            besideLoaded = true;
        }
        else if (frame % 3 == 2)
        {
            m_Manager->UnloadNavMeshData(kBesideScene);
            besideLoaded = false;
        }
        // A load or unload put the jobs' tiles in before it changed the table.
        EXPECT_EQ(frame % 3 == 0, m_Manager->GetCarving().IsCarving()) << frame;
    }
    ASSERT_FALSE(besideLoaded);
    // Last at x 34, its hole (grown by 0.5 over its half size of 1) lies wholly in the tile beside:
    // the floor keeps its ground, and the tile beside is cut once it is loaded again.
    transform.SetPosition(Vector3f(34.0f, 0.5f, 10.5f));
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_TRUE(GroundAt(29.5f, 10.5f));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(kBesideScene, m_Beside));
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_FALSE(GroundAt(33.0f, 10.5f));
    EXPECT_FALSE(GroundAt(35.0f, 10.5f));
    EXPECT_TRUE(GroundAt(31.5f, 10.5f));
    EXPECT_TRUE(GroundAt(36.0f, 10.5f));
    obstacle.SetCarving(false);
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_TRUE(GroundAt(34.0f, 10.5f));
}
