/*
 * Checks terrain colliders against a tilted plane whose height at any point follows from a
 * formula. The fixture plants trees from a small prefab and drops vertical rays; the tests compare
 * hits, kit shapes and tree actors with values worked out beforehand. Heights go from the terrain
 * data's heightmap into a height field and on to the collider's shape, while the tree database
 * ends up as static actors, one slot per grid cell. Trees are planted before the collider that
 * reads them is made. A test that destroys an object or data itself also takes it out of the
 * fixture's list.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/SystemAllocator.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/Tests/TerrainPhysicsTest.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Tests/Support/LogCapture.h"

// Declared outside the unnamed namespace: inside it these would name different functions, local to
// this file, and the calls would not link.
void InitializeModule_TerrainPhysics();
void CleanupModule_TerrainPhysics();

namespace
{
// 33 × 33 samples over 64 × 50 × 32: the sample at (i, j) is 300 i + 100 j, a plane, so any
// triangulation of a cell gives the same heights.
constexpr int kSide = 33;
const Vector3f kTerrainSize(64.0f, 50.0f, 32.0f);

float RampHeight(float x, float z)
{
    // Samples stand 64 / 32 = 2 apart along x and 32 / 32 = 1 along z, and a sample of 32766 means
    // the full height of 50. At (20, 16), i = 10 and j = 16 give 4600 × 50 / 32766, about 7.02.
    const float i = x / (kTerrainSize.x / float(kSide - 1));
    const float j = z / (kTerrainSize.z / float(kSide - 1));
    return (300.0f * i + 100.0f * j) * kTerrainSize.y / 32766.0f;
}

// A logged message without the place it was logged from.
std::string MessageOf(const LogCapture::Line& line)
{
    // Without a line break find returns npos, and substr then gives the whole text.
    return line.text.substr(0, line.text.find('\n'));
}

class TerrainColliderTest : public TerrainPhysicsTest
{
protected:
    TerrainData& Ramp() { return PlaneTerrainData(kSide, kTerrainSize); }
    // The ray covers y from 500 down to -500 on all layers, triggers included, so a miss means
    // that no collider stands at (x, z) within that span.
    bool Down(float x, float z, RaycastHit& hit) const
    {
        return m_Manager->Raycast(Ray(Vector3f(x, 500.0f, z), Vector3f(0.0f, -1.0f, 0.0f)), 1000.0f, hit, ~0u,
                                  kQueryTriggerInteractionCollide);
    }
    // A tree prefab: the root (inactive, as a prefab's is) with a box, a child with a sphere above
    // it and a child with a capsule; optionally a mesh collider too.
    GameObject& TreePrefab(bool withMesh)
    {
        GameObject& root = CreateGameObjectWithHideFlags("Pine", false, 0, "Transform", nullptr);
        // Only the root goes into the fixture's list; the children hang below it through their
        // transforms.
        m_Objects.push_back(&root);
        // The prefab stands far from the terrains under test. The offset also shows up in a tree's
        // shape poses if the root's own position is ever mixed into them.
        root.QueryComponentTransform()->SetPosition(Vector3f(1000.0f, 0.0f, 1000.0f));
        auto child = [&](const char* name, const Vector3f& local) -> GameObject&
        {
            GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
            go.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
            go.QueryComponentTransform()->SetLocalPosition(local);
            return go;
        };
        // The sizes are picked so that each scaled result can be told apart: a box of 0.5 × 2 ×
        // 0.5, a sphere of radius 1 at height 3, a capsule one unit to the side and one up.
        Box(root, Vector3f(0.5f, 2.0f, 0.5f));
        GameObject& crown = child("Crown", Vector3f(0.0f, 3.0f, 0.0f));
        crown.SetLayer(9);
        static_cast<SphereCollider*>(AddComponent(crown, "SphereCollider"))->SetRadius(1.0f);
        GameObject& branch = child("Branch", Vector3f(1.0f, 1.0f, 0.0f));
        auto* capsule = static_cast<CapsuleCollider*>(AddComponent(branch, "CapsuleCollider"));
        capsule->SetRadius(0.25f);
        capsule->SetHeight(2.0f);
        if (withMesh)
            AddComponent(child("Roots", Vector3f(0.0f, 0.0f, 0.0f)), "MeshCollider");
        return root;
    }
    // Writes straight into the database's lists, so every test calls it before it makes the
    // collider. On fresh data the prototype lands at index 0, which is the default index of
    // Tree().
    static void Plant(TerrainData& data, GameObject& prefab, const std::vector<TreeInstance>& trees)
    {
        TreeDatabase& database = data.GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        database.GetTreePrototypes().push_back(prototype);
        for (const TreeInstance& tree : trees)
            database.GetInstances().push_back(tree);
    }
    // The position is a fraction of the terrain's size, not a distance: x = 0.25 on a terrain 64
    // wide stands at 16. Width and height are factors on the prefab's dimensions.
    static TreeInstance Tree(float x, float y, float z, float width = 1.0f, float height = 1.0f, int index = 0)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, y, z);
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = index;
        return tree;
    }
    // A grid cell without trees keeps its slot in the list as a null pointer, so the list's size
    // counts cells and this counts the cells in use.
    static size_t LiveActors(const TerrainCollider& collider)
    {
        size_t live = 0;
        for (physx::PxRigidStatic* actor : collider.GetTreeActors())
            live += actor != nullptr ? 1 : 0;
        return live;
    }
};

TEST_F(TerrainColliderTest, RaysMeetTheRampAtItsHeightsWithTextureCoordinatesAcrossTheTerrain)
{
    TerrainData& data = Ramp();
    struct Case
    {
        const char* what;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    const Case cases[] = {
        {"at the origin", Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1)},
        {"moved", Vector3f(10.0f, 5.0f, -20.0f), Quaternionf::identity(), Vector3f(1, 1, 1)},
        // Rotation and scale of the terrain's transform never reach the shape.
        {"moved, turned and scaled", Vector3f(-7.0f, 2.0f, 3.0f),
         Quaternionf(0.0f, std::sin(0.35f), 0.0f, std::cos(0.35f)), Vector3f(2, 3, 0.5f)},
    };
    const Vector2f places[] = {{0.5f, 0.5f}, {13.3f, 7.9f}, {40.0f, 30.0f}, {63.5f, 1.25f}};
    for (const Case& c : cases)
    {
        // Each terrain is made at the origin and only then moved, so the hits also prove that the
        // shape follows later transform changes.
        TerrainCollider& collider = Terrain(data, Vector3f(0, 0, 0));
        Transform& transform = *collider.GetGameObject().QueryComponentTransform();
        transform.SetPosition(c.position);
        transform.SetRotation(c.rotation);
        transform.SetLocalScale(c.scale);
        ASSERT_NE(collider.GetShape(), nullptr) << c.what;
        for (const Vector2f& place : places)
        {
            RaycastHit hit;
            // Only the position is added. In the third case the ray still goes to the unturned,
            // unscaled place, and the expected height there is that of the plain ramp.
            const float x = c.position.x + place.x, z = c.position.z + place.y;
            ASSERT_TRUE(Down(x, z, hit)) << c.what << " at " << place.x << ", " << place.y;
            EXPECT_EQ(hit.collider, &collider) << c.what;
            EXPECT_NEAR(hit.point.y, c.position.y + RampHeight(place.x, place.y), 1e-4f) << c.what;
            // Texture coordinates run from 0 to 1 across the terrain: the place (40, 30) must give
            // 40 / 64 = 0.625 and 30 / 32 = 0.9375, wherever the terrain stands.
            const Vector2f uv = CalculateRaycastTexcoord(&collider, hit.textureCoord, hit.point, hit.faceIndex, 0);
            EXPECT_NEAR(uv.x, place.x / kTerrainSize.x, 1e-5f) << c.what;
            EXPECT_NEAR(uv.y, place.y / kTerrainSize.z, 1e-5f) << c.what;
        }
        // Half a unit beyond the 64 wide edge nothing may be hit.
        RaycastHit outside;
        EXPECT_FALSE(Down(c.position.x + 64.5f, c.position.z + 10.0f, outside)) << c.what;
        // The object is looked up before it goes: the collider goes with it.
        GameObject* terrain = &collider.GetGameObject();
        // The terrain has to go before the next case, whose rays could otherwise meet it. Its
        // pointer leaves the fixture's list as well, so that the list names no destroyed object.
        DestroyObjectHighLevel(terrain);
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), terrain));
    }
}

TEST_F(TerrainColliderTest, ABallComesToRestOnTheSlope)
{
    TerrainData& data = Ramp();
    Terrain(data, Vector3f(0, 0, 0));
    GameObject& ball = Object("Ball", Vector3f(20.0f, 10.0f, 16.0f));
    AddComponent(ball, "SphereCollider");
    auto* body = static_cast<Rigidbody*>(AddComponent(ball, "Rigidbody"));
    ASSERT_NE(body, nullptr);
    body->SetConstraints(2 | 8 | 16 | 32 | 64); // held to falling straight down
    for (int i = 0; i < 150; ++i)
        m_Manager->FixedUpdate();
    const Vector3f at = ball.QueryComponentTransform()->GetPosition();
    // Touching the tilted plane, the centre stands r / cos(tilt) above it.
    const float slopeX = RampHeight(1.0f, 0.0f), slopeZ = RampHeight(0.0f, 1.0f);
    // The slopes are about 0.229 along x and 0.153 along z, which gives a lift of 0.5 × 1.037 =
    // 0.519. The ball therefore rests near 7.02 + 0.52 = 7.54, and a plain radius of 0.5 would be
    // 0.019 too low.
    const float lift = 0.5f * std::sqrt(1.0f + slopeX * slopeX + slopeZ * slopeZ);
    EXPECT_NEAR(at.y, RampHeight(20.0f, 16.0f) + lift, 0.03f);
}

TEST_F(TerrainColliderTest, HeightChangesRebuildTheShapeAndDataLossReleasesIt)
{
    TerrainData& data = Ramp();
    TerrainCollider& collider = Terrain(data, Vector3f(0, 0, 0));
    RaycastHit hit;
    ASSERT_TRUE(Down(32.0f, 16.0f, hit));
    const float flat = 0.25f;
    std::vector<float> values(size_t(kSide) * kSide, flat);
    data.GetHeightmap().SetHeights(0, 0, kSide, kSide, values.data(), false);
    ASSERT_NE(collider.GetShape(), nullptr);
    ASSERT_TRUE(Down(32.0f, 16.0f, hit));
    // Heights are stored as whole samples: 0.25 × 32766 = 8191.5 rounds to 8192, which is 12.5008
    // in the world. The tolerance is finer than the gap to 12.5, so the expected value has to be
    // rounded in the same way.
    EXPECT_NEAR(hit.point.y, float(int(flat * 32766.0f + 0.5f)) * kTerrainSize.y / 32766.0f, 1e-4f);
    EXPECT_EQ(hit.collider, &collider);

    // The same reference changes nothing; null releases the shape.
    physx::PxShape* shape = collider.GetShape();
    collider.SetTerrainData(PPtr<TerrainData>(&data));
    EXPECT_EQ(collider.GetShape(), shape);
    collider.SetTerrainData(PPtr<TerrainData>());
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_FALSE(Down(32.0f, 16.0f, hit));
    EXPECT_FALSE(data.GetHeightmap().HasPhysicsUser(nullptr));
}

TEST_F(TerrainColliderTest, DataThatGoesTakesTheShapeAlong)
{
    // A terrain collider kept its shape and the address of its data's heightmap after the data went.
    struct Case
    {
        const char* what;
        bool user; // the game object is among the data's users (a Terrain on it adds it)
    };
    // The shape must go whether or not the data knows the game object as a user, so both ways are
    // run. The collider itself outlives its data here.
    for (const Case& c : {Case{"a user, told", true}, Case{"no user, untold", false}})
    {
        TerrainData& data = Ramp();
        TerrainCollider& collider = Terrain(data, Vector3f(0, 0, 0));
        ASSERT_NE(collider.GetShape(), nullptr) << c.what;
        if (c.user)
            data.AddUser(&collider.GetGameObject());
        // The data is taken out of the fixture's list before it is destroyed, so the list is not
        // left with a dangling pointer.
        m_Data.erase(std::find(m_Data.begin(), m_Data.end(), &data));
        DestroySingleObject(&data);
        EXPECT_EQ(collider.GetShape(), nullptr) << c.what;
        RaycastHit hit;
        EXPECT_FALSE(Down(5.0f, 5.0f, hit)) << c.what;
        // Rebuilding finds no data and makes nothing.
        collider.Create(nullptr);
        EXPECT_EQ(collider.GetShape(), nullptr) << c.what;
    }
}

TEST_F(TerrainColliderTest, ANewTerrainGameObjectGetsItsColliderThroughTheModule)
{
    // The module may already be installed by the time this test runs. It is set up only if the
    // interface is absent, and taken down at the end only if this test set it up.
    const bool installed = GetITerrainPhysics() == nullptr;
    if (installed)
        InitializeModule_TerrainPhysics();
    TerrainData& data = Ramp();
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    ASSERT_NE(go, nullptr);
    // The manager made this object, not the fixture, so it has to be entered in the fixture's list
    // by hand.
    m_Objects.push_back(go);
    const TerrainCollider* collider = go->QueryComponent<TerrainCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetTerrainDataInstanceID(), data.GetInstanceID());
    EXPECT_NE(collider->GetShape(), nullptr);
    if (installed)
        CleanupModule_TerrainPhysics();
}

TEST_F(TerrainColliderTest, TriggersAreRefusedWithAWarning)
{
    TerrainCollider& collider = Terrain(Ramp(), Vector3f(0, 0, 0));
    LogCapture log;
    // The refusal leaves the flag false and logs once. Setting false afterwards asks for nothing
    // that has to be refused, so the count stays at one, and rays still meet the terrain.
    collider.SetIsTrigger(true);
    EXPECT_FALSE(collider.GetIsTrigger());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(MessageOf(log.Lines()[0]), "TerrainColliders can no longer act as triggers since Tavlo 5.0");
    collider.SetIsTrigger(false);
    EXPECT_EQ(log.Count(), 1u);
    RaycastHit hit;
    EXPECT_TRUE(Down(5.0f, 5.0f, hit));
}

// The grid arithmetic is static and needs no world, hence a plain TEST without the fixture.
TEST(TerrainColliderGrid, GridSidesAndCells)
{
    struct Size
    {
        size_t trees;
        int side;
    };
    // The side is the smallest whose cells, at 64 trees each, could hold them all: 65 trees need 2
    // × 2, and 5000 need 9 × 9 = 81 cells for 5184 places, since 8 × 8 would stop at 4096. No
    // trees means no grid.
    for (const Size& s : {Size{0, 0}, Size{1, 1}, Size{64, 1}, Size{65, 2}, Size{256, 2}, Size{257, 3}, Size{5000, 9}})
        EXPECT_EQ(TerrainCollider::TreeGridSize(s.trees), s.side) << s.trees;
    struct Cell
    {
        int side;
        float x, z;
        int cell;
    };
    const float nan = std::nanf("");
    // Cells are numbered along x first, then z: (0.25, 0.75) on side 2 is row 1, column 0, cell 2.
    // Finite positions outside the grid are clamped to its first or last cell, while a NaN or
    // infinite one gives -1, meaning no cell.
    const Cell cells[] = {
        {1, 0.3f, 0.7f, 0},   {2, 0.25f, 0.25f, 0}, {2, 0.75f, 0.25f, 1}, {2, 0.25f, 0.75f, 2},
        {2, 0.5f, 1.0f, 3}, // z = 1 reaches past the last row: clamped
        {2, 1.0f, 0.2f, 2}, // x = 1 spills into the next row's first cell
        {3, -0.5f, -0.5f, 0}, {3, 1e30f, 1e30f, 8}, {2, nan, 0.5f, -1},   {2, 0.5f, INFINITY, -1},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(TerrainCollider::TreeCell(c.side, c.x, c.z), c.cell) << c.side << " " << c.x << " " << c.z;
}

TEST_F(TerrainColliderTest, TreesStandInAGridOfStaticActors)
{
    struct Case
    {
        int trees;
        size_t cells;
    };
    for (const Case& c : {Case{0, 0}, Case{64, 1}, Case{65, 4}})
    {
        TerrainData& data = Ramp();
        std::vector<TreeInstance> trees;
        // The first 64 trees form an 8 × 8 block reaching only to 0.4475 on both axes, so on a
        // side of 2 they share cell 0. The 65th at 0.9 falls into cell 3.
        for (int i = 0; i < c.trees; ++i)
            trees.push_back(i < 64 ? Tree(float(i % 8) / 16.0f + 0.01f, 0.1f, float(i / 8) / 16.0f + 0.01f)
                                   : Tree(0.9f, 0.1f, 0.9f));
        Plant(data, TreePrefab(false), trees);
        TerrainCollider& collider = Terrain(data, Vector3f(0, 0, 0));
        EXPECT_EQ(collider.GetTreeActors().size(), c.cells) << c.trees;
        size_t shapes = 0;
        for (physx::PxRigidStatic* actor : collider.GetTreeActors())
            shapes += actor != nullptr ? actor->getNbShapes() : 0;
        // Each tree brings its prefab's box, sphere and capsule: 65 trees make 195 shapes, however
        // they are spread over the actors.
        EXPECT_EQ(shapes, size_t(c.trees) * 3) << c.trees;
        if (c.trees == 65)
        {
            EXPECT_EQ(LiveActors(collider), 2u); // the 65th tree alone in the far cell, two cells empty
        }
    }
}

TEST_F(TerrainColliderTest, ATreesShapesArePlacedScaledAndLayeredFromItsPrefab)
{
    TerrainData& data = Ramp();
    GameObject& prefab = TreePrefab(true);
    // Capturing starts after the prefab is built, so the expected message can only come from
    // building the terrain's trees.
    LogCapture log;
    Plant(data, prefab, {Tree(0.25f, 0.5f, 0.5f, 2.0f, 3.0f)});
    TerrainCollider& collider = Terrain(data, Vector3f(100.0f, 0.0f, 0.0f));
    // The mesh collider is named and skipped; the others stand.
    std::vector<std::string> texts;
    for (const LogCapture::Line& line : log.Lines())
        texts.push_back(MessageOf(line));
    EXPECT_EQ(texts,
              std::vector<std::string>{"TerrainCollider: MeshCollider is not supported on terrain at the moment."});
    ASSERT_EQ(collider.GetTreeActors().size(), 1u);
    physx::PxRigidStatic* actor = collider.GetTreeActors()[0];
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->getNbShapes(), 3u);
    physx::PxShape* shapes[3];
    actor->getShapes(shapes, 3);
    // The tree stands at (16, 25, 16) in the terrain's own space. The terrain's offset of 100 is
    // left out because shape poses are relative to the actor.
    const Vector3f tree(0.25f * 64.0f, 0.5f * 50.0f, 0.5f * 32.0f);
    const physx::PxShape* sphere = nullptr;
    for (physx::PxShape* shape : shapes)
    {
        // Tree shapes carry the terrain shape's userData, and a ray that meets a tree reports the
        // terrain collider, as checked further down.
        EXPECT_EQ(shape->userData, collider.GetShape()->userData);
        EXPECT_EQ(shape->getFlags(), collider.GetShape()->getFlags());
        const uint32_t terrainWord0 = collider.GetShape()->getSimulationFilterData().word0;
        const uint32_t layer = shape->getGeometry().type == physx::PxGeometryType::eSPHERE ? 9u : 0u;
        // The low byte of word0 holds the layer, and the other bits must match the terrain's. The
        // crown keeps its own layer 9, while the box and the capsule are on layer 0.
        EXPECT_EQ(shape->getSimulationFilterData().word0, (terrainWord0 & ~0xFFu) | layer);
        EXPECT_EQ(shape->getQueryFilterData().word0 & 0xFFu, layer);
        if (shape->getGeometry().type == physx::PxGeometryType::eSPHERE)
            sphere = shape;
        if (shape->getGeometry().type == physx::PxGeometryType::eBOX)
        {
            EXPECT_NEAR(shape->getGeometry().halfExtents.x, 0.5f, 1e-6f); // 0.5 × width 2 / 2
            EXPECT_NEAR(shape->getGeometry().halfExtents.y, 3.0f, 1e-6f); // 2 × height 3 / 2
            EXPECT_NEAR(shape->getLocalPose().p.x, tree.x, 1e-5f);
        }
        if (shape->getGeometry().type == physx::PxGeometryType::eCAPSULE)
        {
            // A child's offset is scaled before the tree's position is added: x = 1 × 2 + 16 = 18
            // and y = 1 × 3 + 25 = 28.
            EXPECT_NEAR(shape->getLocalPose().p.x, 1.0f * 2.0f + tree.x, 1e-5f);
            EXPECT_NEAR(shape->getLocalPose().p.y, 1.0f * 3.0f + tree.y, 1e-5f);
        }
    }
    ASSERT_NE(sphere, nullptr);
    EXPECT_NEAR(sphere->getGeometry().radius, 3.0f, 1e-6f); // radius 1 × the larger scale
    EXPECT_NEAR(sphere->getLocalPose().p.y, 3.0f * 3.0f + tree.y, 1e-5f);

    // A ray from above meets the crown's top.
    RaycastHit hit;
    ASSERT_TRUE(Down(100.0f + tree.x, tree.z, hit));
    // The crown's centre is 3 × 3 = 9 above the tree's base at 25, and its scaled radius is 3, so
    // its top is at 37.
    EXPECT_NEAR(hit.point.y, 9.0f + tree.y + 3.0f, 1e-3f);
    EXPECT_EQ(hit.collider, &collider);

    // Moving the terrain carries the trees along.
    collider.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(Down(tree.x, tree.z, hit));
    EXPECT_NEAR(hit.point.y, 1.0f + 9.0f + tree.y + 3.0f, 1e-3f);
}

TEST_F(TerrainColliderTest, UnusableTreesAreSkippedAndOthersKeepTheirCells)
{
    // A tree whose stored position was not finite reached an integer conversion before the clamp.
    TerrainData& data = Ramp();
    const float nan = std::nanf("");
    // In order: no usable x, an infinite height although x and z are fine, an index past the
    // prototypes, a negative index, and one good tree. A bad entry is dropped on its own and must
    // not stop the ones after it.
    Plant(data, TreePrefab(false),
          {Tree(nan, 0.0f, 0.5f), Tree(0.5f, INFINITY, 0.5f), Tree(0.5f, 0.0f, 0.5f, 1.0f, 1.0f, 7),
           Tree(0.5f, 0.0f, 0.5f, 1.0f, 1.0f, -1), Tree(0.5f, 0.0f, 0.5f)});
    // A prototype without a prefab records nothing.
    data.GetTreeDatabase().GetTreePrototypes().push_back(TreePrototype());
    // Index 1 is a valid prototype, but one whose prefab is null, so this tree adds no shapes
    // either.
    data.GetTreeDatabase().GetInstances().push_back(Tree(0.2f, 0.0f, 0.2f, 1.0f, 1.0f, 1));
    TerrainCollider& collider = Terrain(data, Vector3f(0, 0, 0));
    ASSERT_EQ(collider.GetTreeActors().size(), 1u);
    ASSERT_NE(collider.GetTreeActors()[0], nullptr);
    // Three shapes are exactly the one good tree's box, sphere and capsule.
    EXPECT_EQ(collider.GetTreeActors()[0]->getNbShapes(), 3u);
}

TEST_F(TerrainColliderTest, TreesOnlyWhileThePlayingWorldAsksForThem)
{
    TerrainData& data = Ramp();
    Plant(data, TreePrefab(false), {Tree(0.5f, 0.0f, 0.5f)});
    // The world counts as not playing only while this collider is built. It then has its height
    // field shape but no tree actors, and playing is switched back on for the second half.
    SetIsWorldPlaying(false);
    TerrainCollider& still = Terrain(data, Vector3f(0, 0, 0));
    SetIsWorldPlaying(true);
    EXPECT_TRUE(still.GetTreeActors().empty());
    EXPECT_NE(still.GetShape(), nullptr);
    GameObject& go = Object("Terrain", Vector3f(0, 0, 0));
    auto* off = static_cast<TerrainCollider*>(AddComponent(go, "TerrainCollider"));
    // The switch is turned off before the data is given, because setting the data is what builds
    // the shape and the trees.
    off->SetEnableTreeColliders(false);
    off->SetTerrainData(PPtr<TerrainData>(&data));
    EXPECT_TRUE(off->GetTreeActors().empty());
}

// Stands in for stored data: it has the collider's type name but a single field, and is used to
// write the bytes that the real collider then reads.
struct StoredTerrainCollider
{
    // Only the switch under its older name: absent fields stay as they are.
    bool createTrees = false;
    static const char* GetTypeString() { return "TerrainCollider"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(createTrees, "m_CreateTreeColliders");
    }
};

TEST_F(TerrainColliderTest, TheOlderNameOfTheTreeSwitchIsRead)
{
    GameObject& go = Object("Terrain", Vector3f(0, 0, 0));
    auto* collider = static_cast<TerrainCollider*>(AddComponent(go, "TerrainCollider"));
    // The default has to be true here, otherwise reading the stored false would prove nothing.
    ASSERT_TRUE(collider->GetEnableTreeColliders());
    StoredTerrainCollider stored;
    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    // The reader gets the layout that was written, not the collider's current one, and so has to
    // match the old field name to the collider's field.
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    collider->VirtualRedirectTransfer(reader);
    EXPECT_FALSE(collider->GetEnableTreeColliders());
}
} // namespace

namespace
{
// A terrain axis of size 0 gave an infinite inverse size and NaN texture coordinates.
TEST_F(TerrainColliderTest, AFlatAxisKeepsTextureCoordinatesFinite)
{
    TerrainData& data = Ramp();
    data.GetHeightmap().SetSize(Vector3f(0.0f, 0.0f, 32.0f));
    // The kit refuses a field without extent along x; the sizes are taken before the shape.
    TerrainCollider& collider = Terrain(data, Vector3f(3.0f, 0.0f, 0.0f));
    // The inverse of a zero size is taken as 0 rather than as infinity, so multiplying by it later
    // gives 0 and not NaN.
    EXPECT_EQ(collider.GetInverseTerrainSize().x, 0.0f);
    EXPECT_EQ(collider.GetInverseTerrainSize().y, 0.0f);
    // Along x the offset 3 - 3 = 0 times the inverse 0 gives 0; along z, 8 / 32 = 0.25 shows that
    // the sound axis still works.
    const Vector2f uv = CalculateRaycastTexcoord(&collider, Vector2f(0.0f, 0.0f), Vector3f(3.0f, 0.0f, 8.0f), -1, 0);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_FLOAT_EQ(uv.y, 0.25f);
}
} // namespace

TEST_F(TerrainColliderTest, EveryRebuildOfTheHeightFieldReachesTheCollidersShape)
{
    // A collider kept the height field of the old thickness after the thickness changed.
    struct Case
    {
        const char* what;
        void (*change)(TerrainData&);
        uint32_t rows;
    };
    // Each change goes through a different way of rebuilding the field. Only the resolution
    // changes the number of rows.
    const Case cases[] = {
        {"thickness", [](TerrainData& d) { d.GetHeightmap().SetThickness(3.0f); }, 33},
        {"size", [](TerrainData& d) { d.GetHeightmap().SetSize(Vector3f(128.0f, 20.0f, 64.0f)); }, 33},
        {"resolution", [](TerrainData& d) { d.GetHeightmap().SetResolution(65); }, 65},
        {"load", [](TerrainData& d) { d.AwakeFromLoad(kDefaultAwakeFromLoad); }, 33},
    };
    // Terrains of earlier cases stay where they are; that does no harm, as only the case's own
    // shape is looked at and no rays are cast.
    for (const Case& c : cases)
    {
        TerrainData& data = Ramp();
        TerrainCollider& collider = Terrain(data, Vector3f(0, 0, 0));
        ASSERT_NE(collider.GetShape(), nullptr) << c.what;
        c.change(data);
        Heightmap& heightmap = data.GetHeightmap();
        ASSERT_NE(collider.GetShape(), nullptr) << c.what;
        const physx::PxGeometry& geometry = collider.GetShape()->getGeometry();
        // The shape has to refer to the heightmap's current field, not merely to one with the
        // right values.
        EXPECT_EQ(geometry.heightField, heightmap.GetPxHeightField()) << c.what;
        ASSERT_NE(geometry.heightField, nullptr) << c.what;
        EXPECT_EQ(c.rows, geometry.heightField->getNbRows()) << c.what;
        // The kit's field holds the thickness with the opposite sign to the heightmap's.
        EXPECT_FLOAT_EQ(-heightmap.GetThickness(), geometry.heightField->getThickness()) << c.what;
        EXPECT_FLOAT_EQ(4.0f, geometry.heightField->getConvexEdgeThreshold()) << c.what;
        EXPECT_FLOAT_EQ(heightmap.GetScale().x, geometry.rowScale) << c.what;
        // Samples stay 16 bit integers, and this factor turns them into world heights: a terrain
        // 20 high gives 20 / 32766 per unit.
        EXPECT_FLOAT_EQ(heightmap.GetScale().y / 32766.0f, geometry.heightScale) << c.what;
    }
}

TEST_F(TerrainColliderTest, ARaisedPatchIsPatchedIntoTheSameFieldAndMetByRays)
{
    TerrainData& data = Ramp();
    TerrainCollider& collider = Terrain(data, Vector3f(0, 0, 0));
    Heightmap& heightmap = data.GetHeightmap();
    physx::PxHeightField* field = heightmap.GetPxHeightField();
    ASSERT_NE(field, nullptr);
    // Samples x 10 ... 14, z 20 ... 23 raised to 0.9; (12, 21) stands at world (24, 21).
    const int xBase = 10, yBase = 20, width = 5, height = 4;
    std::vector<float> values(size_t(width) * height, 0.9f);
    heightmap.SetHeights(xBase, yBase, width, height, values.data(), false);
    // A change to part of the grid keeps the field object, so the shape's pointer to it stays
    // valid, while the samples are replaced in place.
    EXPECT_EQ(heightmap.GetPxHeightField(), field);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometry().heightField, field);
    // 0.9 × 32766 + 0.5 is about 29489.9 and is cut to 29489, which is 44.999 in the world.
    const int16_t raised = int16_t(0.9f * 32766.0f + 0.5f);
    for (int x = 0; x < kSide; ++x)
        for (int z = 0; z < kSide; ++z)
        {
            const bool inside = x >= xBase && x < xBase + width && z >= yBase && z < yBase + height;
            const physx::PxHeightFieldSample s = field->getSample(uint32_t(x), uint32_t(z));
            // Every sample is checked, with x as the row and z as the column. Swapped axes or a
            // patch one sample off would change heights outside the raised block as well as inside
            // it.
            ASSERT_EQ(inside ? raised : int16_t(300 * x + 100 * z), s.height) << x << "," << z;
            ASSERT_EQ(0x80, s.materialIndex0);
        }
    // The ramp alone peaks at 300 × 32 + 100 × 32 = 12800, so a maximum not brought up to date by
    // the patch would show here.
    EXPECT_EQ(raised, field->getMaxHeight());
    RaycastHit hit;
    ASSERT_TRUE(Down(24.0f, 21.0f, hit));
    EXPECT_NEAR(hit.point.y, float(raised) * kTerrainSize.y / 32766.0f, 1e-3f);
    ASSERT_TRUE(Down(4.0f, 4.0f, hit));
    EXPECT_NEAR(hit.point.y, RampHeight(4.0f, 4.0f), 1e-3f);
}

namespace
{
// Refuses every request, as an exhausted heap would.
class RefusingAllocator : public SystemAllocator
{
public:
    RefusingAllocator() : SystemAllocator("TEST_REFUSING") {}
    // Both ways of getting memory fail by returning null, so growing an existing block fails just
    // as a new one does.
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
};
} // namespace

// A height field whose samples cannot be had: the error names the bytes, the grid keeps its
// heights, the collider holds no shape over the released field, and the next build that gets its
// memory gives the collider its shape back.
TEST_F(TerrainColliderTest, ARefusedHeightFieldBuildKeepsTheGridAndDropsTheShape)
{
    struct Case
    {
        const char* what;
        void (*change)(TerrainData&);
    };
    // None of these changes alters the samples themselves, which the comparison with the earlier
    // heights relies on.
    const Case cases[] = {
        {"thickness", [](TerrainData& d) { d.GetHeightmap().SetThickness(3.0f); }},
        {"size", [](TerrainData& d) { d.GetHeightmap().SetSize(Vector3f(64.0f, 40.0f, 32.0f)); }},
        {"load", [](TerrainData& d) { d.AwakeFromLoad(kDefaultAwakeFromLoad); }},
    };
    RefusingAllocator refusing;
    const MemLabelIdentifier label = GetMemoryManager().AddCustomAllocator(&refusing);
    ASSERT_GE(label, kMemFirstCustomLabel);
    float x0 = 0.0f;
    for (const Case& c : cases)
    {
        // Each case's terrain stands apart from the others'.
        x0 += 1000.0f;
        TerrainData& data = Ramp();
        TerrainCollider& collider = Terrain(data, Vector3f(x0, 0, 0));
        Heightmap& heightmap = data.GetHeightmap();
        ASSERT_NE(collider.GetShape(), nullptr) << c.what;
        // A copy, not a reference: the grid is compared with what it held before the change.
        const std::vector<int16_t> before(heightmap.GetHeights().begin(), heightmap.GetHeights().end());
        // Only the scratch memory for building the field is refused, and only from here on; the
        // first build above had to succeed.
        heightmap.SetPhysicsScratchLabel(label);
        {
            LogCapture log;
            c.change(data);
            // Once for the change's build, once more for the collider's shape asking for a field.
            const std::vector<LogCapture::Line> lines = log.Lines();
            ASSERT_EQ(2u, lines.size()) << c.what;
            for (const LogCapture::Line& line : lines)
                EXPECT_EQ("Insufficient memory for allocating terrain physics data of 4356 bytes", MessageOf(line))
                    << c.what;
        }
        EXPECT_EQ(before, std::vector<int16_t>(heightmap.GetHeights().begin(), heightmap.GetHeights().end())) << c.what;
        EXPECT_EQ(nullptr, collider.GetShape()) << c.what;
        RaycastHit hit;
        EXPECT_FALSE(Down(x0 + 4.0f, 4.0f, hit)) << c.what;

        // The collider, left without a field, is no user of the grid any more: it gets a shape
        // when it is made again.
        heightmap.SetPhysicsScratchLabel(kMemTempAlloc);
        collider.SetEnabled(false);
        collider.SetEnabled(true);
        ASSERT_NE(collider.GetShape(), nullptr) << c.what;
        EXPECT_EQ(heightmap.GetPxHeightField(), collider.GetShape()->getGeometry().heightField) << c.what;
        ASSERT_TRUE(Down(x0 + 4.0f, 4.0f, hit)) << c.what;
        // In the size case the terrain is 40 high instead of 50, so the ramp's 1.526 at (4, 4)
        // becomes 1.221; in the other cases the factor is 1.
        EXPECT_NEAR(hit.point.y, RampHeight(4.0f, 4.0f) * heightmap.GetScale().y / kTerrainSize.y, 1e-3f) << c.what;
    }
    // The allocator is a local object, so its registration has to end before the function does.
    GetMemoryManager().RemoveCustomAllocator(label);
}
