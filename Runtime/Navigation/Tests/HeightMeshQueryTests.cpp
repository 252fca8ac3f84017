// The height query over baked height meshes: the ground found under a position (raised by the
// vertical offset, sampled in a small square), its tree walked as the triangles are, damaged meshes
// read and walked without harm, and agents that walk a flat navigation mesh over a ramp and a step
// standing on the height mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace heightmeshtests
{
// Ground along x, the same at every z in [0, 30]: flat 0 to x = 10, a ramp up to 0.2 at x = 14,
// flat to a step up to 0.35 at x = 18, flat to x = 30.
float Ground(float x)
{
    if (x < 10.0f)
        return 0.0f;
    if (x < 14.0f)
        return 0.05f * (x - 10.0f);
    return x < 18.0f ? 0.2f : 0.35f;
}

// The ground above as a height mesh: two triangles (one quad across z) between breaks in x; the
// step is a vertical quad.
HeightMeshData GroundMesh(bool withTree)
{
    HeightMeshData mesh;
    const float profile[][2] = {{0, 0}, {10, 0}, {14, 0.2f}, {18, 0.2f}, {18, 0.35f}, {30, 0.35f}};
    for (const auto& p : profile)
    {
        mesh.m_Vertices.push_back(Vector3f(p[0], p[1], 0.0f));
        mesh.m_Vertices.push_back(Vector3f(p[0], p[1], 30.0f));
    }
    for (int k = 0; k + 1 < int(std::size(profile)); ++k)
    {
        const int a = 2 * k, b = 2 * k + 1, c = 2 * k + 2, d = 2 * k + 3;
        mesh.m_Indices.insert(mesh.m_Indices.end(), {a, c, b, b, c, d});
    }
    mesh.m_Bounds.SetCenterAndExtent(Vector3f(15, 0.175f, 15), Vector3f(15, 0.175f, 15));
    if (withTree)
        BuildBVTree(mesh.m_Vertices, mesh.m_Indices, mesh.m_Nodes, 2);
    return mesh;
}

// The highest ground in the square of half side t around x (the ground never falls).
float HighestAround(float x, float t)
{
    return Ground(std::min(x + t, 30.0f));
}

TEST(HeightMeshQuery, FindsTheHighestGroundBelowTheRaisedPointInItsSquareAndOnlyThere)
{
    HeightMeshQuery query;
    float position[3] = {5, 1, 5};
    EXPECT_FALSE(query.SetPositionHeight(position)) << "no surface registered";
    EXPECT_EQ(1.0f, position[1]);
    query.Init(0.42f, 0.0f);
    EXPECT_EQ(0.001f, query.GetHorizontalTolerance());
    query.Init(0.42f, 0.1f);
    const std::vector<HeightMeshData> none;
    query.AddHeightData(1, &none, nullptr);
    EXPECT_FALSE(query.HasHeightData()) << "a surface without height sources is not kept";

    for (const bool withTree : {false, true})
    {
        SCOPED_TRACE(withTree ? "walking the tree" : "every triangle");
        const std::vector<HeightMeshData> meshes = {GroundMesh(withTree)};
        query.AddHeightData(1, &meshes, nullptr);
        const struct
        {
            float x, y;
            bool found;
            float height;
        } cases[] = {
            {5.0f, 0.0f, true, 0.0f},                        // on the ground: the raised point finds it
            {12.0f, 0.0f, true, HighestAround(12.0f, 0.1f)}, // the ramp's highest point in the square
            {17.95f, 0.0f, true, 0.35f},                     // the step's top is inside the square
            {25.0f, -0.1f, false, 0.0f},                     // 0.45 above: more than the offset
            {25.0f, 0.3f, true, 0.35f},                      // a little below the ground still finds it
            {25.0f, 2.0f, true, 0.35f},                      // high above falls onto it
            {35.0f, 0.0f, false, 0.0f},                      // off the mesh
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.x);
            float p[3] = {c.x, c.y, 5.0f};
            EXPECT_EQ(c.found, query.SetPositionHeight(p));
            EXPECT_NEAR(c.found ? c.height : c.y, p[1], 1e-5f);
        }
    }
    query.RemoveHeightData(1);
    EXPECT_FALSE(query.HasHeightData());
}

TEST(HeightMeshQuery, ATriangleMeetingTheSquareInAnEdgeOrPointOnlyGivesNoHeight)
{
    const Vector3f p(1, 5, 1);
    float h = 0.0f;
    // An edge along x = 1.5, the square's side (t = 0.5): no area inside.
    EXPECT_FALSE(ClosestHeightPointTriangle(p, 0.5f, Vector3f(1.5f, 0, 0), Vector3f(1.5f, 0, 2), Vector3f(3, 0, 1), h));
    // A corner touching the square's corner.
    EXPECT_FALSE(
        ClosestHeightPointTriangle(p, 0.5f, Vector3f(1.5f, 0, 1.5f), Vector3f(3, 0, 1.5f), Vector3f(3, 0, 3), h));
    // A steep triangle gives its highest point inside the square, not its height at p.
    ASSERT_TRUE(ClosestHeightPointTriangle(p, 0.5f, Vector3f(0, 0, 0), Vector3f(4, 4, 0), Vector3f(0, 0, 4), h));
    EXPECT_NEAR(1.5f, h, 1e-5f);
}

// The crowd's move jobs drop agents while the main thread does: the lookups share the query and
// the meshes and keep their state on the stack, so eight threads at once answer as one does.
TEST(HeightMeshQuery, DropsFromEightThreadsAtOnceAnswerAsOneThreadDoes)
{
    HeightMeshQuery query;
    query.Init(0.42f, 0.1f);
    std::vector<HeightMeshData> meshes = {GroundMesh(true), GroundMesh(false)};
    for (Vector3f& v : meshes[1].m_Vertices)
        v.y += 0.1f; // a second, higher layer: the higher ground in reach wins
    for (HeightMeshBVNode& node : meshes[1].m_Nodes)
        node.min.y += 0.1f, node.max.y += 0.1f;
    meshes[1].m_Bounds.SetCenterAndExtent(Vector3f(15, 0.275f, 15), Vector3f(15, 0.175f, 15));
    query.AddHeightData(1, &meshes, nullptr);
    std::vector<Vector3f> drops(10000);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-1.0f, 31.0f), height(-0.5f, 1.0f);
    for (Vector3f& d : drops)
        d = Vector3f(coordinate(random), height(random), coordinate(random));
    const auto run = [&](size_t first, size_t step, std::vector<float>& out)
    {
        for (size_t k = first; k < drops.size(); k += step)
        {
            float p[3] = {drops[k].x, drops[k].y, drops[k].z};
            out[k] = query.SetPositionHeight(p) ? p[1] : std::numeric_limits<float>::quiet_NaN();
        }
    };
    std::vector<float> alone(drops.size()), together(drops.size());
    run(0, 1, alone);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { run(t, 8, together); });
    for (std::thread& thread : threads)
        thread.join();
    int found = 0;
    for (size_t k = 0; k < drops.size(); ++k)
    {
        if (std::isnan(alone[k]))
        {
            EXPECT_TRUE(std::isnan(together[k])) << k;
            continue;
        }
        ++found;
        ASSERT_EQ(alone[k], together[k]) << k;
        EXPECT_LT(alone[k], drops[k].y + 0.42f) << k;
        // On the mesh, well inside its square, the higher layer answers when it is in reach.
        if (drops[k].x > 0.2f && drops[k].x < 29.8f && drops[k].z > 0.2f && drops[k].z < 29.8f &&
            drops[k].y + 0.42f > HighestAround(drops[k].x, 0.1f) + 0.1f + 1e-4f)
        {
            EXPECT_NEAR(HighestAround(drops[k].x, 0.1f) + 0.1f, alone[k], 1e-4f) << k;
        }
    }
    EXPECT_GT(found, 5000);
}

// Stored meshes are not trusted: indices past the vertices, leaves past the triangles and inner
// nodes skipping far past the end are passed over; the good triangles still answer.
TEST(HeightMeshQuery, DamagedIndicesAndTreesAreWalkedWithoutHarm)
{
    HeightMeshQuery query;
    query.Init(0.42f, 0.1f);
    std::vector<HeightMeshData> meshes = {GroundMesh(true)};
    HeightMeshData& mesh = meshes[0];
    const int lastGood = int(mesh.m_Indices.size()) / 3;
    // A triangle with an index far outside, and one with a negative index, both at y = 0.3 over x = 5.
    mesh.m_Vertices.push_back(Vector3f(0, 0.3f, 0));
    mesh.m_Indices.insert(mesh.m_Indices.end(), {int(mesh.m_Vertices.size()) - 1, 1 << 30, 3});
    mesh.m_Indices.insert(mesh.m_Indices.end(), {-5, 1, 3});
    HeightMeshBVNode everything;
    everything.min = Vector3f(0, 0, 0);
    everything.max = Vector3f(30, 1, 30);
    HeightMeshBVNode leafPastTheEnd = everything;
    leafPastTheEnd.i = lastGood;
    leafPastTheEnd.n = std::numeric_limits<int32_t>::max();
    HeightMeshBVNode hugeSkip = everything;
    hugeSkip.max = Vector3f(-1, -1, -1); // overlaps nothing: its subtree is skipped
    hugeSkip.i = std::numeric_limits<int32_t>::min();
    HeightMeshBVNode farLeaf = everything;
    farLeaf.i = std::numeric_limits<int32_t>::max();
    farLeaf.n = 7;
    mesh.m_Nodes.push_back(leafPastTheEnd);
    mesh.m_Nodes.push_back(farLeaf);
    mesh.m_Nodes.insert(mesh.m_Nodes.begin(), hugeSkip);
    query.AddHeightData(1, &meshes, nullptr);
    float p[3] = {5, 0, 5};
    EXPECT_FALSE(query.SetPositionHeight(p)) << "the first node skips the whole tree";
    mesh.m_Nodes.erase(mesh.m_Nodes.begin());
    ASSERT_TRUE(query.SetPositionHeight(p));
    EXPECT_NEAR(0.0f, p[1], 1e-5f) << "the damaged triangles at 0.3 were tested";
    p[0] = 12.0f;
    ASSERT_TRUE(query.SetPositionHeight(p));
    EXPECT_NEAR(HighestAround(12.0f, 0.1f), p[1], 1e-5f);
}

NavMeshData* ProduceData()
{
    auto* data =
        static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
    data->Reset();
    return data;
}

void ReadStored(NavMeshData& data, const std::vector<uint8_t>& stored)
{
    BlockedBytes bytes(stored, 64);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(bytes.Cacher(), 0, bytes.Length());
    data.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

class HeightMeshAgentTest : public navtest::NavMeshAgentTest
{
protected:
    // The stored form of the floor with the ground mesh over it (loaded and unloaded again).
    std::vector<uint8_t> StoredFloor()
    {
        LoadFloor(nullptr, nullptr, {GroundMesh(true)});
        const std::vector<uint8_t> stored = WriteStreamed<false>(*m_Data);
        m_Manager->UnloadNavMeshData(navtest::kScene);
        return stored;
    }
};

// The floor's polygons lie at y = 0; the agents stand on the ground mesh all the way: up the ramp,
// on top of the step, and where they join and where a raycast ends.
TEST_F(HeightMeshAgentTest, AgentsWalkingAFlatMeshStandOnTheRampAndTheStepOfTheHeightMesh)
{
    const std::vector<uint8_t> stored = StoredFloor();
    NavMeshData* data = ProduceData();
    ReadStored(*data, stored);
    DestroySingleObject(m_Data);
    m_Data = data;
    ASSERT_EQ(1u, data->GetHeightMeshes().size());
    EXPECT_EQ(GroundMesh(true).m_Nodes.size(), data->GetHeightMeshes()[0].m_Nodes.size());
    ASSERT_TRUE(m_Manager->LoadNavMeshData(navtest::kScene, data));
    EXPECT_NEAR(0.42f, m_Manager->GetHeightMeshQuery().GetVerticalOffset(), 1e-6f);

    NavMeshAgent& walker = MakeAgent(Vector3f(5, 0, 5));
    NavMeshAgent& standing = MakeAgent(Vector3f(22, 0, 20));
    ASSERT_TRUE(walker.InCrowd());
    ASSERT_TRUE(standing.InCrowd());
    Transform& transform = *walker.GetGameObject().QueryComponentTransform();
    m_Manager->UpdateCrowdSystem(0.02f);
    EXPECT_NEAR(0.35f, standing.GetGameObject().QueryComponentTransform()->GetPosition().y, 1e-4f)
        << "an agent joining on the step stands on it";

    ASSERT_TRUE(walker.SetDestination(Vector3f(25, 0, 5)));
    float worst = 0.0f;
    float highest = 0.0f;
    for (int step = 0; step < 400; ++step)
    {
        m_Manager->UpdateCrowdSystem(0.02f);
        const Vector3f at = transform.GetPosition();
        worst = std::max(worst, std::fabs(at.y - HighestAround(at.x, 0.1f)));
        highest = std::max(highest, at.y);
    }
    EXPECT_NEAR(25.0f, transform.GetPosition().x, 0.05f);
    EXPECT_NEAR(0.35f, transform.GetPosition().y, 1e-4f);
    EXPECT_LT(worst, 1e-3f) << "off the ground mesh on the way";
    EXPECT_NEAR(0.35f, highest, 1e-4f);

    NavMeshHit hit;
    m_Manager->Raycast(&hit, Vector3f(5, 0, 10), Vector3f(12, 0, 10), dtQueryFilter());
    EXPECT_NEAR(12.0f, hit.position.x, 1e-3f);
    EXPECT_NEAR(HighestAround(12.0f, 0.1f), hit.position.y, 1e-4f) << "the ray's end on the ramp";

    m_Manager->UnloadNavMeshData(navtest::kScene);
    EXPECT_FALSE(m_Manager->GetHeightMeshQuery().HasHeightData());
}

// A terrain under the surface is ground too: alone it gives its height; with a height mesh the
// one nearer the raised point wins, and ground above the raised point never does.
TEST_F(HeightMeshAgentTest, ATerrainIsGroundAndTheNearerOfItAndTheHeightMeshWins)
{
    auto* terrain =
        static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(terrain->GetInstanceID());
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(30, 1, 30));
    const int n = heightmap.GetWidth();
    const std::vector<float> values(size_t(n) * size_t(n), 0.5f);
    heightmap.SetHeights(0, 0, n, n, values.data(), false);
    std::vector<HeightmapData> terrains(1);
    terrains[0].terrainData = PPtr<Object>(terrain);

    HeightMeshQuery query;
    query.Init(0.42f, 0.1f);
    const std::vector<HeightMeshData> meshes = {GroundMesh(true)};
    const struct
    {
        float terrainY; // where the terrain stands: its ground is 0.5 above
        bool withMesh;
        float x, y;
        float ground;
    } cases[] = {
        {-0.3f, false, 5, 0, 0.2f},    // the terrain alone
        {-0.3f, true, 5, 0, 0.2f},     // the terrain (0.2) is nearer the raised point than the mesh (0)
        {-0.3f, true, 25, 0, 0.35f},   // the mesh's step (0.35) is nearer than the terrain
        {0.0f, true, 5, 0, 0.0f},      // the terrain (0.5) is above the raised point: the mesh
        {-0.5f, false, 5, 0.1f, 0.0f}, // the terrain's ground level with the mesh's: alone, it is found
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.terrainY << " " << c.withMesh << " " << c.x);
        terrains[0].position = Vector3f(0, c.terrainY, 0);
        query.RemoveHeightData(1);
        query.AddHeightData(1, c.withMesh ? &meshes : nullptr, &terrains);
        float p[3] = {c.x, c.y, 5};
        ASSERT_TRUE(query.SetPositionHeight(p));
        EXPECT_NEAR(c.ground, p[1], 1e-4f);
    }
}

// Each lie below, left unchecked, would size an array of gigabytes from data of a few kilobytes:
// under a 64 MB ceiling the reader refuses it, the data loads (its tiles come first) and the height
// query answers from what is left.
TEST_F(HeightMeshAgentTest, LyingHeightMeshCountsAllocateNothingUnderTheCeiling)
{
    const std::vector<uint8_t> valid = StoredFloor();
    const HeightMeshData mesh = GroundMesh(true);
    const uint32_t vertices = uint32_t(mesh.m_Vertices.size());
    const struct
    {
        const char* what;
        std::vector<uint32_t> found; // the stored words around the count
        size_t count;                // the word of them the lie replaces
    } lies[] = {
        {"heightmaps", {FloatWord(0.1f), 0, 1, vertices}, 1},
        {"height meshes", {FloatWord(0.1f), 0, 1, vertices}, 2},
        {"vertices", {0, 1, vertices, 0, 0, 0}, 2},
        {"indices", {uint32_t(mesh.m_Indices.size()), 0, 2, 1}, 0},
        {"nodes", {FloatWord(15.0f), FloatWord(0.175f), FloatWord(15.0f), uint32_t(mesh.m_Nodes.size())}, 3},
    };
    for (const auto& lie : lies)
        for (const uint32_t word : {0x7FFFFFFFu, 0x80000000u, 0x0FFFFFFFu})
        {
            SCOPED_TRACE(lie.what);
            const size_t at = FindWordsAt(valid, lie.found);
            ASSERT_NE(std::string::npos, at);
            std::vector<uint8_t> bytes = valid;
            std::memcpy(bytes.data() + at + 4 * lie.count, &word, 4);
            // The child starts no jobs: it reads, loads, and asks the ground under a few points.
            const int status = RunUnderAddressSpaceCeiling(64u << 20,
                                                           [&]()
                                                           {
                                                               NavMeshData* data = ProduceData();
                                                               ReadStored(*data, bytes);
                                                               if (!m_Manager->LoadNavMeshData(navtest::kScene, data))
                                                                   return 1;
                                                               for (const float x : {5.0f, 12.0f, 25.0f})
                                                               {
                                                                   float p[3] = {x, 0.3f, 5.0f};
                                                                   m_Manager->GetHeightMeshQuery().SetPositionHeight(p);
                                                                   if (!(p[1] >= 0.0f && p[1] <= 0.35f))
                                                                       return 2;
                                                               }
                                                               NavMeshHit hit;
                                                               m_Manager->Raycast(&hit, Vector3f(5, 0, 10),
                                                                                  Vector3f(12, 0, 10), dtQueryFilter());
                                                               m_Manager->UnloadNavMeshData(navtest::kScene);
                                                               return 0;
                                                           });
            EXPECT_EQ(0, status);
        }
}
} // namespace heightmeshtests
