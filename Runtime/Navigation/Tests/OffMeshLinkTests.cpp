// Off-mesh link components following their ends: a move within the connection's radius keeps the
// connection, one past it re-adds the link there when the link follows its ends by itself; area 1
// leaves the link unconnected until another area is set.
#include <gtest/gtest.h>

#include <limits>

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

namespace
{
using navtest::NavMeshAgentTest;

// An end whose object is gone cannot be measured: it does not count as moved, so a link following
// its ends keeps the connection it has; the next re-add (here asked for) removes it and adds none.
TEST_F(NavMeshAgentTest, ALinkWhoseEndWasDestroyedKeepsItsConnectionUntilAReAddDropsIt)
{
    LoadFloor();
    OffMeshLink* link = MakeLink(Vector3f(5.5f, 0.0f, 5.5f), Vector3f(10.5f, 0.0f, 5.5f));
    ASSERT_NE(nullptr, link);
    link->SetAutoUpdatePositions(true);
    Frame(0.02f);
    const dtNavRef connected = link->GetConnectionRef();
    ASSERT_NE(0u, connected);
    DestroyObjectHighLevel(&link->GetEndTransform()->GetGameObject());
    ASSERT_EQ(nullptr, link->GetEndTransform());
    EXPECT_FALSE(link->HasEndpointsMoved());
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.02f);
    EXPECT_EQ(connected, link->GetConnectionRef());
    EXPECT_NE(nullptr, m_Manager->GetOffMeshConnection(connected));

    link->UpdatePositions();
    EXPECT_EQ(0u, link->GetConnectionRef());
    EXPECT_EQ(nullptr, m_Manager->GetOffMeshConnection(connected));
    Frame(0.02f);
    EXPECT_EQ(0u, link->GetConnectionRef());
}

// The direction is given to the mesh only when the connection is added; the open state and the
// cost reach the live connection at once, and are carried over to the next one.
TEST_F(NavMeshAgentTest, ALinksDirectionWaitsForTheNextReAddWhileItsOpenStateAndCostActAtOnce)
{
    LoadFloor();
    OffMeshLink* link = MakeLink(Vector3f(5.5f, 0.0f, 5.5f), Vector3f(10.5f, 0.0f, 5.5f));
    ASSERT_NE(nullptr, link);
    link->SetArea(2);
    const dtNavRef first = link->GetConnectionRef();
    const dtOffMeshConnection* connection = m_Manager->GetOffMeshConnection(first);
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(1, connection->direction & 1);
    EXPECT_EQ(1u << 2, connection->flags);
    EXPECT_EQ(-1.0f, connection->costModifier);

    link->SetBiDirectional(false);
    link->SetActivated(false);
    link->SetCostOverride(7.5f);
    Frame(0.02f);
    ASSERT_EQ(first, link->GetConnectionRef());
    EXPECT_EQ(1, connection->direction & 1);
    EXPECT_EQ(0u, connection->flags);
    EXPECT_EQ(7.5f, connection->costModifier);

    link->UpdatePositions();
    const dtOffMeshConnection* again = m_Manager->GetOffMeshConnection(link->GetConnectionRef());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0, again->direction & 1);
    EXPECT_EQ(0u, again->flags);
    EXPECT_EQ(7.5f, again->costModifier);
    link->SetActivated(true);
    EXPECT_EQ(1u << 2, again->flags);
}

// A link that cannot be connected when it is awoken (no mesh yet) or whose mesh went away stays
// unconnected when a mesh comes: nothing asks for a re-add, and its ends did not move from the
// points it last tried. A re-add connects it.
TEST_F(NavMeshAgentTest, ALinkLoadedBeforeItsMeshOrOutlivingItStaysUnconnectedUntilReAdded)
{
    const struct
    {
        const char* name;
        bool loadedBeforeMesh;
        bool autoUpdate;
    } cases[] = {
        {"loaded before the mesh", true, false},
        {"loaded before the mesh, following its ends", true, true},
        {"after the mesh's cleanup", false, false},
        {"after the mesh's cleanup, following its ends", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f from(5.5f, 0.0f, 5.5f), to(10.5f, 0.0f, 5.5f);
        if (!c.loadedBeforeMesh)
            LoadFloor();
        OffMeshLink* link = MakeLink(from, to);
        ASSERT_NE(nullptr, link);
        link->SetAutoUpdatePositions(c.autoUpdate);
        if (c.loadedBeforeMesh)
        {
            // As a read goes: registered (which asks for an update), then awoken, which tries at
            // once and so does the update asked for.
            link->RemoveFromManager();
            link->AddToManager();
            link->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(0u, link->GetConnectionRef());
            EXPECT_FALSE(link->HasEndpointsMoved()); // the cached points are the ends' positions
            LoadFloor();
        }
        else
        {
            link->UpdatePositions();
            ASSERT_NE(0u, link->GetConnectionRef());
            m_Manager->UnloadNavMeshData(navtest::kScene);
            DestroySingleObject(m_Data);
            m_Data = nullptr;
            EXPECT_EQ(0u, link->GetConnectionRef());
            LoadFloor();
        }
        ASSERT_NE(nullptr, m_Manager->GetInternalNavMesh());
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.02f);
        EXPECT_EQ(0u, link->GetConnectionRef());
        link->UpdatePositions();
        const dtOffMeshConnection* connection = m_Manager->GetOffMeshConnection(link->GetConnectionRef());
        ASSERT_NE(nullptr, connection);
        EXPECT_NEAR(to.x, connection->givenPos[3], 1e-4f);
        EXPECT_FLOAT_EQ(0.5f, connection->radius);

        m_Manager->UnloadNavMeshData(navtest::kScene);
        DestroySingleObject(m_Data);
        m_Data = nullptr;
        DestroyObjectHighLevel(&link->GetGameObject());
    }
}
} // namespace

namespace
{
using navtest::NavMeshAgentTest;

// A cost that is not a number reached the mesh's connection as it was (and with it every path
// search's sums): a cost not finite counts as no override, whether set on a live link or stored
// before it connects.
TEST_F(NavMeshAgentTest, ALinkCostThatIsNotFiniteReachesTheMeshAsNoOverride)
{
    LoadFloor();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float cost : {nan, inf, -inf})
    {
        SCOPED_TRACE(cost);
        OffMeshLink* link = MakeLink(Vector3f(5.5f, 0.0f, 5.5f), Vector3f(10.5f, 0.0f, 5.5f));
        ASSERT_NE(nullptr, link);
        link->SetCostOverride(3.0f);
        link->UpdatePositions();
        const dtOffMeshConnection* connection = m_Manager->GetOffMeshConnection(link->GetConnectionRef());
        ASSERT_NE(nullptr, connection);
        ASSERT_EQ(3.0f, connection->costModifier);
        link->SetCostOverride(cost);
        EXPECT_EQ(-1.0f, connection->costModifier);
        link->UpdatePositions();
        const dtOffMeshConnection* again = m_Manager->GetOffMeshConnection(link->GetConnectionRef());
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(-1.0f, again->costModifier);
        DestroyObjectHighLevel(&link->GetGameObject());
    }
}
} // namespace
