// The manager's component registries refusing a handle that is not the component's own, and the
// manager's nearest-edge query: where the wall is, its normal and the flags of the polygon it
// belongs to.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using navtest::NavMeshAgentTest;

// Unregistering with a stale copy of a handle, whose index another component had been moved into,
// removed that other component from the registry and left its handle pointing past the array.
TEST_F(NavMeshAgentTest, AStaleHandleInRangeIsRefusedAndTheComponentInItsSlotStays)
{
    LoadFloor();
    struct Kind
    {
        const char* name;
        std::function<Behaviour*()> make;
        std::function<int&(Behaviour&)> handleOf;
        std::function<size_t()> count;
        std::function<void(int&)> unregister;
    };
    const Kind kinds[] = {
        {"UnregisterAgent", [&]() -> Behaviour* { return &MakeAgent(Vector3f(2.5f, 0.0f, 2.5f)); },
         [](Behaviour& b) -> int& { return static_cast<NavMeshAgent&>(b).GetManagerHandle(); },
         [&] { return m_Manager->GetAgents().size(); }, [&](int& h) { m_Manager->UnregisterAgent(h); }},
        {"UnregisterObstacle", [&]() -> Behaviour* { return &MakeObstacle(Vector3f(20.5f, 0.0f, 20.5f)); },
         [](Behaviour& b) -> int& { return static_cast<NavMeshObstacle&>(b).GetManagerHandle(); },
         [&] { return m_Manager->GetObstacles().size(); }, [&](int& h) { m_Manager->UnregisterObstacle(h); }},
        {"UnregisterOffMeshLink",
         [&]() -> Behaviour* { return MakeLink(Vector3f(5.5f, 0.0f, 25.5f), Vector3f(8.5f, 0.0f, 25.5f)); },
         [](Behaviour& b) -> int& { return static_cast<OffMeshLink&>(b).GetManagerHandle(); },
         [&] { return m_Manager->GetOffMeshLinks().size(); }, [&](int& h) { m_Manager->UnregisterOffMeshLink(h); }},
    };
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        Behaviour* first = kind.make();
        Behaviour* middle = kind.make();
        Behaviour* last = kind.make();
        ASSERT_TRUE(first != nullptr && middle != nullptr && last != nullptr);
        ASSERT_EQ(3u, kind.count());
        int stale = kind.handleOf(*first);
        ASSERT_EQ(0, stale);
        first->SetEnabled(false);
        ASSERT_EQ(2u, kind.count());
        ASSERT_EQ(-1, kind.handleOf(*first));
        ASSERT_EQ(0, kind.handleOf(*last)) << "the last one moved into the freed slot";

        LogCapture log;
        kind.unregister(stale);
        EXPECT_EQ(2u, kind.count());
        EXPECT_EQ(0, kind.handleOf(*last));
        EXPECT_EQ(1, kind.handleOf(*middle));
        EXPECT_EQ(0, stale);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Lines()[0].text.find(std::string("NavMeshManager: \"") + kind.name +
                                               "\" called with a handle that is not the component's own.\n"));
        int none = -1;
        kind.unregister(none);
        EXPECT_EQ(1u, log.Count()) << "-1 is no component's and does nothing, silently";

        // Each component's own handle still unregisters it, the last one moving into the gap.
        last->SetEnabled(false);
        EXPECT_EQ(1u, kind.count());
        EXPECT_EQ(-1, kind.handleOf(*last));
        EXPECT_EQ(0, kind.handleOf(*middle));
        middle->SetEnabled(false);
        EXPECT_EQ(0u, kind.count());
    }
}

struct EdgeCase
{
    const char* name;
    Vector3f from;
    Vector3f position; // of the nearest wall point
    Vector3f normal;
    float distance;
    uint32_t mask;
};

// A floor of 30 x 30 cells without column 15 (a wall at x 15) and without cell (5, 20), the cells of
// column 14 of area 3 and those of rows 19 and 20 left of it of area 4: the mask names the wall's
// polygon (not the one the point stands on), and off the end of a wall the normal runs from its
// corner to the point.
TEST_F(NavMeshAgentTest, TheNearestEdgeNamesTheWallsPolygonAndPointsFromItsCorner)
{
    LoadFloor([](int i, int j) { return i != 15 && !(i == 5 && j == 20); },
              [](int i, int j) { return i == 14                          ? 3
                                        : (j == 19 || j == 20) && i < 14 ? 4
                                                                         : 0; });
    const float r = std::sqrt(0.5f);
    const EdgeCase cases[] = {
        {"wall of an area-3 polygon, from area 0", Vector3f(13.5f, 0.0f, 5.5f), Vector3f(15.0f, 0.0f, 5.5f),
         Vector3f(-1.0f, 0.0f, 0.0f), 1.5f, 1u << 3},
        {"wall of an area-0 polygon", Vector3f(16.8f, 0.0f, 5.5f), Vector3f(16.0f, 0.0f, 5.5f),
         Vector3f(1.0f, 0.0f, 0.0f), 0.8f, 1u << 0},
        {"the corner of the hole", Vector3f(4.6f, 0.0f, 19.6f), Vector3f(5.0f, 0.0f, 20.0f), Vector3f(-r, 0.0f, -r),
         std::sqrt(0.32f), 1u << 4},
        {"a point on the wall line", Vector3f(15.0f, 0.0f, 8.5f), Vector3f(15.0f, 0.0f, 8.5f),
         Vector3f(-1.0f, 0.0f, 0.0f), 0.0f, 1u << 3},
    };
    const dtQueryFilter filter;
    for (const EdgeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshHit hit;
        ASSERT_TRUE(m_Manager->DistanceToEdge(&hit, c.from, filter));
        EXPECT_TRUE(hit.hit);
        EXPECT_NEAR(c.position.x, hit.position.x, 1e-4f);
        EXPECT_NEAR(c.position.z, hit.position.z, 1e-4f);
        EXPECT_NEAR(c.normal.x, hit.normal.x, 1e-4f);
        EXPECT_EQ(0.0f, hit.normal.y);
        EXPECT_NEAR(c.normal.z, hit.normal.z, 1e-4f);
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
        EXPECT_EQ(c.mask, hit.mask);
    }

    // Far beside the floor: no polygon within the search box, an invalid hit.
    NavMeshHit hit;
    EXPECT_FALSE(m_Manager->DistanceToEdge(&hit, Vector3f(40.0f, 0.0f, 5.5f), filter));
    EXPECT_FALSE(hit.hit);
    EXPECT_TRUE(std::isinf(hit.distance));
    EXPECT_EQ(0u, hit.mask);
}
} // namespace
