/*
 * Gives each test a started engine and a manager, m_Manager, that the helpers below share. A test
 * typically loads a floor, makes agents or obstacles, steps time with Frame and compares the
 * crowd's records with the transforms. Floor and agents may come in either order, since an agent
 * made first waits outside the crowd until the mesh arrives. The makers record what they create by
 * instance ID, and TearDown destroys whatever the test left alive.
 */
#pragma once
// The navigation tests' fixture: the engine started without graphics, the world playing, a floor
// handed over as a scene's navigation data, and game objects with agents, obstacles and links made
// and destroyed again.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace navtest
{
// TearDown unloads this scene only, so a test that loads data by hand under another number has to
// unload it itself.
const int kScene = 7;

class NavMeshAgentTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        m_Manager = GetNavMeshManagerPtr();
        ASSERT_NE(nullptr, m_Manager);
        // The playing state outlives the test, so it is kept here and put back in TearDown.
        m_WasPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
    }
    void TearDown() override
    {
        // Newest first, so a link's holder goes before its two ends. A test that needs an object
        // to outlive the others, such as a mesh in use, inserts its ID at the front. IDs of
        // objects already destroyed resolve to null and are skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        // The manager lets go of the data before the object itself is destroyed.
        m_Manager->UnloadNavMeshData(kScene);
        if (m_Data != nullptr)
            DestroySingleObject(m_Data);
        SetIsWorldPlaying(m_WasPlaying);
        RuntimeStartupTest::TearDown();
    }
    // A floor of 30 x 30 unit cells from the origin at y = 0, with the height meshes given, handed
    // over as the scene's data.
    void LoadFloor(std::function<bool(int, int)> walkable = nullptr, std::function<int(int, int)> area = nullptr,
                   const std::vector<HeightMeshData>& heightMeshes = {})
    {
        NavMeshGridTile grid;
        grid.cellsX = 30;
        grid.cellsZ = 30;
        grid.walkable = walkable;
        grid.area = area;
        // One tile of side 30 holds all 30 x 30 cells, so FloorPolygons can count the whole floor
        // from tile (0, 0).
        const NavMeshParams params = GridTileParams(30.0f);
        // TearDown destroys only the data m_Data points to last, so call this once per test.
        m_Data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Data->Reset();
        m_Data->SetData({WriteNavMeshGridTile(grid)}, params);
        m_Data->SetHeightMeshes(heightMeshes);
        // A failure here returns from LoadFloor alone; the test body carries on.
        ASSERT_TRUE(m_Manager->LoadNavMeshData(kScene, m_Data));
    }
    NavMeshAgent& MakeAgent(const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject& go = CreateGameObject("Agent", "Transform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        Transform& transform = *go.QueryComponentTransform();
        if (parent != nullptr)
            transform.SetParent(parent);
        // Set after the parent and before the component: an agent added over a loaded floor joins
        // the crowd at once, at the place its transform has then.
        transform.SetPosition(position);
        auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
        // gtest's fatal assertions return without a value and compile only in void functions,
        // hence EXPECT here.
        EXPECT_NE(nullptr, agent);
        return *agent;
    }
    NavMeshObstacle& MakeObstacle(const Vector3f& position)
    {
        GameObject& go = CreateGameObject("Obstacle", "Transform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        go.QueryComponentTransform()->SetPosition(position);
        auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(go, "NavMeshObstacle"));
        EXPECT_NE(nullptr, obstacle);
        return *obstacle;
    }
    // An off-mesh link component from start to end, its ends two roots of their own.
    OffMeshLink* MakeLink(const Vector3f& startPosition, const Vector3f& endPosition)
    {
        GameObject& start = CreateGameObject("Link Start", "Transform", nullptr);
        GameObject& end = CreateGameObject("Link End", "Transform", nullptr);
        m_Objects.push_back(start.GetInstanceID());
        m_Objects.push_back(end.GetInstanceID());
        start.QueryComponentTransform()->SetPosition(startPosition);
        end.QueryComponentTransform()->SetPosition(endPosition);
        GameObject& holder = CreateGameObject("Link", "Transform", nullptr);
        m_Objects.push_back(holder.GetInstanceID());
        auto* link = static_cast<OffMeshLink*>(AddComponent(holder, "OffMeshLink"));
        // The caller checks for null. New ends are taken up by a later update only if the link
        // follows them by itself; otherwise the test calls UpdatePositions.
        if (link != nullptr)
        {
            link->SetStartTransform(start.QueryComponentTransform());
            link->SetEndTransform(end.QueryComponentTransform());
        }
        return link;
    }
    // One frame as the player loop runs it: the obstacles after the scripts, then the next AI step.
    void Frame(float dt)
    {
        // Carving begun here is applied by the next call, so the crowd step below already walks on
        // the changed mesh.
        m_Manager->UpdateObstacles(dt);
        m_Manager->ApplyCarving();
        m_Manager->UpdateOffMeshLinks();
        m_Manager->UpdateCrowdSystem(dt);
    }
    // Differs from the baked count while a hole is cut and equals it again once the hole is gone.
    // Needs a loaded floor.
    int FloorPolygons() const { return m_Manager->GetInternalNavMesh()->getTileAt(1, 0, 0)->header->polygonCount; }
    static Transform& TransformOf(NavMeshAgent& agent) { return *agent.GetGameObject().QueryComponentTransform(); }
    // The crowd's live record, not a copy: a reference kept across frames shows the new values.
    // The agent must be in the crowd.
    const dtCrowdAgent& CrowdAgent(const NavMeshAgent& agent) const
    {
        return *m_Manager->GetCrowd()->getAgent(agent.GetAgentHandle());
    }

    NavMeshManager* m_Manager = nullptr;
    NavMeshData* m_Data = nullptr;
    // IDs rather than pointers, because tests destroy some of these objects themselves.
    std::vector<int> m_Objects;
    bool m_WasPlaying = false;
};
} // namespace navtest
