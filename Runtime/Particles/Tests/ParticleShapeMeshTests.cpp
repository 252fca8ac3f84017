// The shape module's mesh kinds: particles started on a mesh's vertices, edges and triangles, along
// its normals, tinted by its colours or the renderer's material colour, from the sub-mesh asked for;
// the triangle table follows the mesh as it changes and goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
class ShapeMeshTest : public ParticleFixture
{
protected:
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        ParticleFixture::TearDown();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
    }
    // Two triangles in the z = 0 plane facing +z: (0,0)-(3,0)-(0,2) of area 3 and (10,0)-(12,0)-(10,1)
    // of area 1, as two sub-meshes when split.
    Mesh& MakeMesh(bool split, bool colors)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(mesh);
        const Vector3f positions[6] = {Vector3f(0, 0, 0),  Vector3f(3, 0, 0),  Vector3f(0, 2, 0),
                                       Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 1, 0)};
        const Vector3f normals[6] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1),
                                     Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh->SetVertices(positions, 6);
        mesh->SetNormals(normals, 6);
        if (colors)
        {
            const ColorRGBA32 c[6] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255),
                                      ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                      ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255)};
            mesh->SetColors(c, 6);
        }
        const uint16_t first[3] = {0, 1, 2}, second[3] = {3, 4, 5}, both[6] = {0, 1, 2, 3, 4, 5};
        if (split)
        {
            mesh->SetSubMeshCount(2);
            mesh->SetIndices(first, 3, 0, kPrimitiveTriangles);
            mesh->SetIndices(second, 3, 1, kPrimitiveTriangles);
        }
        else
            mesh->SetIndices(both, 6, 0, kPrimitiveTriangles);
        return *mesh;
    }
    ParticleSystem& MakeMeshSystem(Mesh& mesh, int placement)
    {
        ParticleSystem& system = MakeQuietSystem();
        system.GetInitialModule().maxNumParticles = 4000;
        system.GetInitialModule().startSpeed.scalar = 1.0F;
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeMesh;
        shape.placementMode = placement;
        shape.mesh = PPtr<Mesh>(&mesh);
        system.AwakeFromLoad(kDefaultAwakeFromLoad);
        return system;
    }
    // A system emitting from the mesh of a renderer standing at place.
    ParticleSystem& MakeRendererShapeSystem(Mesh& mesh, const Vector3f& place, MeshRenderer*& renderer)
    {
        GameObject& go = CreateGameObject("Shape", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponent<Transform>()->SetPosition(place);
        renderer = go.QueryComponent<MeshRenderer>();
        renderer->SetSharedMesh(PPtr<Mesh>(&mesh));
        ParticleSystem& system = MakeMeshSystem(mesh, kShapeMeshVertex);
        ShapeModule& shape = system.GetShapeModule();
        shape.type = kShapeMeshRenderer;
        shape.meshRenderer = PPtr<MeshRenderer>(renderer);
        system.AwakeFromLoad(kDefaultAwakeFromLoad);
        return system;
    }
    static Vector3f Position(ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& p = system.GetParticles();
        return Vector3f(p.Float(kParticlePositionX)[i], p.Float(kParticlePositionY)[i], p.Float(kParticlePositionZ)[i]);
    }
    static Vector3f Velocity(ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& p = system.GetParticles();
        return Vector3f(p.Float(kParticleVelocityX)[i], p.Float(kParticleVelocityY)[i], p.Float(kParticleVelocityZ)[i]);
    }
    // Whether p lies on the big triangle (0) or the small one (1), or on neither (-1), in the plane.
    static int TriangleOf(const Vector3f& p)
    {
        const float e = 1e-4F;
        if (std::fabs(p.z) > e)
            return -1;
        if (p.x >= -e && p.y >= -e && p.x / 3.0F + p.y / 2.0F <= 1.0F + e)
            return 0;
        const float x = p.x - 10.0F;
        if (x >= -e && p.y >= -e && x / 2.0F + p.y <= 1.0F + e)
            return 1;
        return -1;
    }

    std::vector<Object*> m_Assets;
};
} // namespace

// Each placement starts particles where it should: on the corners, on the edges (each corner pair
// a third of them) or inside the triangles, three times as often on the one three times larger,
// moving along the normal.
TEST_F(ShapeMeshTest, ParticlesStartOnTheMeshsVerticesEdgesOrTrianglesAlongItsNormals)
{
    Mesh& mesh = MakeMesh(false, false);
    const std::vector<Vector3f> corners = {Vector3f(0, 0, 0),  Vector3f(3, 0, 0),  Vector3f(0, 2, 0),
                                           Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 1, 0)};
    for (int placement : {kShapeMeshVertex, kShapeMeshEdge, kShapeMeshTriangle})
    {
        SCOPED_TRACE(placement);
        ParticleSystem& system = MakeMeshSystem(mesh, placement);
        system.Play();
        system.Emit(2000);
        ASSERT_EQ(2000u, system.GetParticleCount());
        size_t onBig = 0, strictlyInside = 0;
        for (size_t i = 0; i < 2000; ++i)
        {
            const Vector3f p = Position(system, i);
            const int t = TriangleOf(p);
            ASSERT_NE(-1, t) << p.x << " " << p.y << " " << p.z;
            onBig += t == 0 ? 1 : 0;
            EXPECT_NEAR(1.0F, Velocity(system, i).z, 1e-5F);
            bool atCorner = false;
            for (const Vector3f& c : corners)
                atCorner = atCorner || SqrMagnitude(p - c) < 1e-10F;
            if (placement == kShapeMeshVertex)
            {
                EXPECT_TRUE(atCorner) << p.x << " " << p.y;
            }
            const bool onEdge =
                std::fabs(p.y) < 1e-4F || std::fabs(p.x - (t == 0 ? 0.0F : 10.0F)) < 1e-4F ||
                std::fabs((t == 0 ? p.x / 3.0F + p.y / 2.0F : (p.x - 10.0F) / 2.0F + p.y) - 1.0F) < 1e-4F;
            if (placement == kShapeMeshEdge)
            {
                EXPECT_TRUE(onEdge) << p.x << " " << p.y;
            }
            strictlyInside += onEdge ? 0 : 1;
        }
        if (placement == kShapeMeshVertex)
        {
            EXPECT_NEAR(1000.0, double(onBig), 120.0) << "by index: half on each";
        }
        else
        {
            EXPECT_NEAR(1500.0, double(onBig), 120.0) << "by area: three quarters on the larger";
        }
        if (placement == kShapeMeshTriangle)
        {
            EXPECT_GT(strictlyInside, 1900u);
        }
        system.Stop(kStopEmittingAndClear);
    }
}

// The normal offset moves the samples along the normal and the scale scales them first; a chosen
// sub-mesh is the only one emitting; vertex colours tint the start colour.
TEST_F(ShapeMeshTest, OffsetScaleSubMeshAndVertexColoursShapeTheStart)
{
    Mesh& mesh = MakeMesh(true, true);
    ParticleSystem& system = MakeMeshSystem(mesh, kShapeMeshTriangle);
    ShapeModule& shape = system.GetShapeModule();
    shape.meshNormalOffset = 0.5F;
    shape.meshScale = 2.0F;
    shape.useMeshMaterialIndex = true;
    shape.meshMaterialIndex = 1;
    shape.DidModifyMeshData();
    system.Play();
    system.Emit(200);
    for (size_t i = 0; i < 200; ++i)
    {
        const Vector3f p = Position(system, i);
        EXPECT_NEAR(0.5F, p.z, 1e-5F);
        EXPECT_EQ(1, TriangleOf(Vector3f(p.x * 0.5F, p.y * 0.5F, 0.0F))) << p.x << " " << p.y;
        const ColorRGBA32 c = system.GetParticles().Colors()[i];
        // The corners' byte weights are truncated: their sum may fall short of 255 by two.
        EXPECT_EQ(0, int(c.r));
        EXPECT_GE(int(c.b), 253);
    }
    system.Stop(kStopEmittingAndClear);
}

// A mesh renderer's material colour tints a mesh without vertex colours: (0.5, 1, 1, 1) makes white
// (128, 255, 255, 255).
TEST_F(ShapeMeshTest, AMeshRenderersMaterialColourTintsParticlesOfAMeshWithoutColours)
{
    Mesh& mesh = MakeMesh(false, false);
    MeshRenderer* renderer = nullptr;
    ParticleSystem& system = MakeRendererShapeSystem(mesh, Vector3f(0, 0, 0), renderer);
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(material);
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.5F, 1.0F, 1.0F, 1.0F));
    renderer->SetMaterial(PPtr<Material>(material), 0);
    system.GetShapeModule().DidModifyMeshData();
    system.Play();
    system.Emit(8);
    for (size_t i = 0; i < 8; ++i)
    {
        const ColorRGBA32 c = system.GetParticles().Colors()[i];
        EXPECT_EQ(128, int(c.r)) << i;
        EXPECT_EQ(255, int(c.g)) << i;
    }
    system.Stop(kStopEmittingAndClear);
}

// The table follows the mesh: moved vertices are emitted from where they are now, a mesh of lines
// emits nothing, a destroyed mesh leaves the particles at the emitter.
TEST_F(ShapeMeshTest, TheTriangleTableFollowsTheMeshAsItChangesAndGoes)
{
    Mesh& mesh = MakeMesh(false, false);
    ParticleSystem& system = MakeMeshSystem(mesh, kShapeMeshVertex);
    system.Play();
    const Vector3f moved[6] = {Vector3f(0, 0, 5),  Vector3f(3, 0, 5),  Vector3f(0, 2, 5),
                               Vector3f(10, 0, 5), Vector3f(12, 0, 5), Vector3f(10, 1, 5)};
    mesh.SetVertices(moved, 6);
    system.Emit(40);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_NEAR(5.0F, Position(system, i).z, 1e-5F) << i;
    system.Stop(kStopEmittingAndClear);
    const uint16_t lines[2] = {0, 1};
    mesh.SetIndices(lines, 2, 0, kPrimitiveLines);
    system.Play();
    system.Emit(8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), Position(system, i)) << i;
    system.Stop(kStopEmittingAndClear);
    mesh.SetVertices(moved, 6);
    const uint16_t both[6] = {0, 1, 2, 3, 4, 5};
    mesh.SetIndices(both, 6, 0, kPrimitiveTriangles);
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), &mesh));
    DestroySingleObject(&mesh);
    system.Play();
    system.Emit(8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), Position(system, i)) << i;
    system.Stop(kStopEmittingAndClear);
}

// A mesh renderer's shape emits from where the renderer stands, not from the system's own place.
TEST_F(ShapeMeshTest, AMeshRendererShapeEmitsFromTheRenderersPlace)
{
    Mesh& mesh = MakeMesh(false, false);
    MeshRenderer* renderer = nullptr;
    ParticleSystem& system = MakeRendererShapeSystem(mesh, Vector3f(5, 0, 0), renderer);
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimWorld;
    system.Play();
    system.Emit(40);
    const std::vector<float> corners = {5, 8, 15, 17};
    for (size_t i = 0; i < 40; ++i)
    {
        const float x = Position(system, i).x;
        EXPECT_TRUE(std::find(corners.begin(), corners.end(), x) != corners.end()) << x;
    }
    system.Stop(kStopEmittingAndClear);
}

// A skinned mesh renderer's shape emits from the mesh as its bones pose it now: the corners that
// follow a moved bone are emitted where that bone took them.
TEST_F(ShapeMeshTest, ASkinnedMeshRendererShapeEmitsFromItsPosedMesh)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(mesh);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh->SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindPoses(poses, 2);
    BoneInfluence skin[4];
    for (int v = 0; v < 4; ++v)
    {
        skin[v].weight[0] = 1;
        skin[v].boneIndex[0] = v < 2 ? 0 : 1;
    }
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    GameObject& go = CreateGameObject("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    GameObject& bone0 = CreateGameObject("Bone0", "Transform", nullptr);
    GameObject& bone1 = CreateGameObject("Bone1", "Transform", nullptr);
    for (GameObject* made : {&go, &bone0, &bone1})
        m_GameObjects.push_back(made);
    bone1.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 3));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone0.QueryComponent<Transform>()));
    bones.push_back(PPtr<Transform>(bone1.QueryComponent<Transform>()));
    SkinnedMeshRenderer& renderer = *go.QueryComponent<SkinnedMeshRenderer>();
    renderer.Setup(mesh, bones);
    ParticleSystem& system = MakeMeshSystem(*mesh, kShapeMeshVertex);
    ShapeModule& shape = system.GetShapeModule();
    shape.type = kShapeSkinnedMeshRenderer;
    shape.skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(&renderer);
    system.AwakeFromLoad(kDefaultAwakeFromLoad);
    system.Play();
    system.Emit(60);
    size_t lifted = 0;
    for (size_t i = 0; i < 60; ++i)
    {
        const Vector3f p = Position(system, i);
        // Vertices 2 and 3 (y 1) follow bone 1 three units along z; 0 and 1 stay.
        EXPECT_EQ(p.y == 1.0F ? 3.0F : 0.0F, p.z) << p.x << " " << p.y << " " << p.z;
        lifted += p.z == 3.0F ? 1 : 0;
    }
    EXPECT_GT(lifted, 10u);
    EXPECT_EQ(nullptr, shape.skinInfo) << "the pose is let go after the emission";
    system.Stop(kStopEmittingAndClear);
}

// A run that began inside a group of four started its group at the multiple of four below it: the
// lanes drew for particles before the run, so the same seed placed a run from index 2 otherwise
// than one from a group's start.
TEST_F(ShapeMeshTest, ARunTakesItsLanesFromItsFirstParticle)
{
    Mesh& mesh = MakeMesh(false, false);
    ParticleSystem& owner = MakeQuietSystem();
    const float untouched = -7.0F;
    auto placeFrom = [&](size_t from)
    {
        ShapeModule shape;
        shape.type = kShapeMesh;
        shape.placementMode = kShapeMeshTriangle;
        shape.mesh = PPtr<Mesh>(&mesh);
        shape.random.SetSeed(23);
        UserListNode node(&owner);
        Matrix4x4f identity;
        identity.SetIdentity();
        shape.AcquireMeshData(node, identity);
        ParticleSystemParticles p;
        EXPECT_TRUE(p.array_reserve(16) && p.array_resize(from + 6));
        for (size_t i = 0; i < from + 6; ++i)
            for (int c = 0; c < 3; ++c)
            {
                p.Float(kParticlePositionX + c)[i] = i < from ? untouched : 0.0F;
                p.Float(kParticleVelocityX + c)[i] = c == 2 ? 1.0F : 0.0F;
            }
        ParticleSystemState state;
        shape.Start(state, p, identity, from);
        shape.ReleaseMeshData();
        std::vector<float> placed;
        for (size_t i = 0; i < from + 6; ++i)
            for (int c = 0; c < 2; ++c)
                placed.push_back(p.Float(kParticlePositionX + c)[i]);
        return placed;
    };
    const std::vector<float> fromStart = placeFrom(0), fromInside = placeFrom(2);
    const std::vector<float> before(4, untouched);
    EXPECT_EQ(before, std::vector<float>(fromInside.begin(), fromInside.begin() + 4));
    EXPECT_EQ(fromStart, std::vector<float>(fromInside.begin() + 4, fromInside.end()));
}
