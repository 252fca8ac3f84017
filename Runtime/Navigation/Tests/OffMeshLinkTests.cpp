// Off-mesh link components following their ends: a move within the connection's radius keeps the
// connection, one past it re-adds the link there when the link follows its ends by itself; area 1
// leaves the link unconnected until another area is set.
#include <gtest/gtest.h>

#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"

namespace
{
using navtest::NavMeshAgentTest;

TEST_F(NavMeshAgentTest, ALinkReAddsItsConnectionOnlyWhenAnEndMovesPastTheRadiusAndItFollowsItsEnds)
{
    LoadFloor();
    const struct
    {
        float move;
        bool autoUpdate;
        bool reAdded;
    } cases[] = {{0.4f, true, false}, {0.6f, true, true}, {0.4f, false, false}, {0.6f, false, false}};
    for (const auto& c : cases)
    {
        OffMeshLink* link = MakeLink(Vector3f(5.5f, 0.0f, 5.5f), Vector3f(10.5f, 0.0f, 5.5f));
        ASSERT_NE(nullptr, link);
        link->SetAutoUpdatePositions(c.autoUpdate);
        link->UpdatePositions();
        Frame(0.02f);
        const dtNavRef first = link->GetConnectionRef();
        ASSERT_NE(0u, first) << c.move << " " << c.autoUpdate;
        const dtOffMeshConnection* connection = m_Manager->GetOffMeshConnection(first);
        ASSERT_NE(nullptr, connection);
        ASSERT_FLOAT_EQ(0.5f, connection->radius);
        Transform& end = *link->GetEndTransform();
        end.SetPosition(end.GetPosition() + Vector3f(0.0f, 0.0f, c.move));
        Frame(0.02f);
        const dtNavRef now = link->GetConnectionRef();
        EXPECT_NE(0u, now) << c.move << " " << c.autoUpdate;
        EXPECT_EQ(c.reAdded, now != first) << c.move << " " << c.autoUpdate;
        if (c.reAdded)
        {
            const dtOffMeshConnection* moved = m_Manager->GetOffMeshConnection(now);
            ASSERT_NE(nullptr, moved);
            EXPECT_NEAR(5.5f + c.move, moved->givenPos[5], 1e-4f);
        }
        // Another frame without a move changes nothing.
        Frame(0.02f);
        EXPECT_EQ(now, link->GetConnectionRef()) << c.move << " " << c.autoUpdate;
    }
}

TEST_F(NavMeshAgentTest, ALinkOfAreaOneIsUnconnectedUntilAnotherAreaIsSet)
{
    LoadFloor();
    OffMeshLink* link = MakeLink(Vector3f(5.5f, 0.0f, 5.5f), Vector3f(10.5f, 0.0f, 5.5f));
    ASSERT_NE(nullptr, link);
    link->UpdatePositions();
    ASSERT_NE(0u, link->GetConnectionRef());
    link->SetArea(1);
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->SetAutoUpdatePositions(true);
    Frame(0.02f);
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->SetArea(3);
    ASSERT_NE(0u, link->GetConnectionRef());
    const dtOffMeshConnection* connection = m_Manager->GetOffMeshConnection(link->GetConnectionRef());
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(3, int(connection->area));
}
} // namespace
