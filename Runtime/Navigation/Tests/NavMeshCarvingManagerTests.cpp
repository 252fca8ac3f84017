// The carving manager over a loaded floor: what it does when a tile cannot be cut.
#include <atomic>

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
class NavMeshCarvingManagerTest : public navtest::NavMeshAgentTest
{
};
} // namespace

// Regression: a carved tile whose block could not be allocated fell back to the baked tile for good;
// the obstacle stood on walkable ground until it moved. Now the tile is cut again at the next carving.
TEST_F(NavMeshCarvingManagerTest, ATileWhoseCarvedBlockWasRefusedIsCutAgainAtTheNextCarving)
{
    LoadFloor();
    const int baked = FloorPolygons();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
    obstacle.SetExtents(Vector3f(1.0f, 0.5f, 3.0f));
    obstacle.SetCarving(true);

    dtAllocSetCustom(CarveRefusingAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                     CarveRefusingRealloc);
    s_RefuseCarveMemory = true;
    m_Manager->UpdateObstacles(0.02f);
    m_Manager->GetCarving().CompleteJobs();
    s_RefuseCarveMemory = false;
    m_Manager->ApplyCarving();
    EXPECT_EQ(1, m_Manager->GetCarving().GetObstacleCount());
    EXPECT_EQ(baked, FloorPolygons()) << "the baked tile stands in while the cut one could not be had";

    Frame(0.02f);
    Frame(0.02f);
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    EXPECT_NE(baked, FloorPolygons());
    const Vector3f halfExtents(0.05f, 1.0f, 0.05f);
    EXPECT_FALSE(m_Manager->MapPosition(nullptr, nullptr, Vector3f(11.0f, 0.0f, 10.5f), halfExtents, dtQueryFilter()));
}
