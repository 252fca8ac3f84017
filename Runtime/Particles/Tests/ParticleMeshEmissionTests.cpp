// Mesh emission as a distribution: how often each corner, edge and triangle is drawn; a skinned mesh
// posed by a turned bone; a mesh edited while the update jobs emit from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
class MeshEmissionTest : public ParticleFixture
{
protected:
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        ParticleFixture::TearDown();
        for (Object* object : m_Assets)
            DestroySingleObject(object);
    }
    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(mesh);
        return *mesh;
    }
    // Two triangles facing +z: (0,0)-(3,0)-(0,2) of area 3 and (10,0)-(12,0)-(10,1) of area 1.
    Mesh& TwoTriangles()
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[6] = {Vector3f(0, 0, 0),  Vector3f(3, 0, 0),  Vector3f(0, 2, 0),
                                       Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 1, 0)};
        const Vector3f normals[6] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1),
                                     Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh.SetVertices(positions, 6);
        mesh.SetNormals(normals, 6);
        const uint16_t both[6] = {0, 1, 2, 3, 4, 5};
        mesh.SetIndices(both, 6, 0, kPrimitiveTriangles);
        return mesh;
    }
    ParticleSystem& MeshSystem(Mesh& mesh, int placement, int capacity)
    {
        ParticleSystem& system = MakeQuietSystem();
        system.GetInitialModule().maxNumParticles = capacity;
        system.GetInitialModule().startSpeed.scalar = 1.0F;
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeMesh;
        shape.placementMode = placement;
        shape.mesh = PPtr<Mesh>(&mesh);
        system.AwakeFromLoad(kDefaultAwakeFromLoad);
        return system;
    }
    static Vector3f At(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.Float(kParticlePositionX)[i], p.Float(kParticlePositionY)[i], p.Float(kParticlePositionZ)[i]);
    }
    static Vector3f Heading(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.Float(kParticleVelocityX)[i], p.Float(kParticleVelocityY)[i], p.Float(kParticleVelocityZ)[i]);
    }

    std::vector<Object*> m_Assets;
};

// Which part of the two triangles p is on, by placement: a corner (0-5), an edge (0-2 the large
// triangle's bottom, left and slanted edge, 3-5 the small one's) or a triangle (0, 1); -1 for none.
int MeshEmissionBin(int placement, const Vector3f& p)
{
    const float e = 1e-4F;
    if (std::fabs(p.z) > e)
        return -1;
    const bool small = p.x > 5.0F;
    const float x = small ? p.x - 10.0F : p.x;
    const float w = small ? 2.0F : 3.0F, h = small ? 1.0F : 2.0F;
    if (x < -e || p.y < -e || x / w + p.y / h > 1.0F + e)
        return -1;
    const int base = small ? 3 : 0;
    if (placement == kShapeMeshTriangle)
        return small ? 1 : 0;
    if (placement == kShapeMeshVertex)
    {
        if (std::fabs(x) < e && std::fabs(p.y) < e)
            return base;
        if (std::fabs(x - w) < e && std::fabs(p.y) < e)
            return base + 1;
        if (std::fabs(x) < e && std::fabs(p.y - h) < e)
            return base + 2;
        return -1;
    }
    if (std::fabs(p.y) < e)
        return base;
    if (std::fabs(x) < e)
        return base + 1;
    if (std::fabs(x / w + p.y / h - 1.0F) < e)
        return base + 2;
    return -1;
}
} // namespace

// Over 100,000 draws each corner, edge or triangle is drawn as often as its share says, within three
// standard deviations: corners by index (a sixth each), triangles by area (3 : 1) and the edges of
// the triangle drawn a third each; a triangle's draws are spread evenly over it (their mean is its
// centroid).
TEST_F(MeshEmissionTest, DrawsFollowTheirSharesOverManyEmissions)
{
    struct Case
    {
        int placement;
        std::vector<double> shares;
    };
    const Case cases[] = {
        {kShapeMeshVertex, {1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6}},
        {kShapeMeshEdge, {0.25, 0.25, 0.25, 1.0 / 12, 1.0 / 12, 1.0 / 12}},
        {kShapeMeshTriangle, {0.75, 0.25}},
    };
    const size_t n = 100000;
    Mesh& mesh = TwoTriangles();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.placement);
        ParticleSystem& system = MeshSystem(mesh, c.placement, int(n));
        system.Play();
        system.Emit(int(n));
        ASSERT_EQ(n, system.GetParticleCount());
        const ParticleSystemParticles& p = system.GetParticles();
        std::vector<size_t> counts(c.shares.size(), 0);
        double sumX = 0.0, sumY = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f at = At(p, i);
            const int bin = MeshEmissionBin(c.placement, at);
            ASSERT_GE(bin, 0) << at.x << " " << at.y << " " << at.z;
            ASSERT_LT(size_t(bin), counts.size());
            ++counts[size_t(bin)];
            if (bin == 0)
            {
                sumX += at.x;
                sumY += at.y;
            }
            ASSERT_NEAR(1.0F, Heading(p, i).z, 1e-5F) << "along the normal";
        }
        for (size_t b = 0; b < counts.size(); ++b)
        {
            const double expected = double(n) * c.shares[b];
            const double sigma = std::sqrt(double(n) * c.shares[b] * (1.0 - c.shares[b]));
            EXPECT_NEAR(expected, double(counts[b]), 3.0 * sigma) << "bin " << b;
        }
        if (c.placement == kShapeMeshTriangle)
        {
            // The large triangle's x varies by 0.5 and its y by 2/9 (squared deviations): the mean of
            // 75,000 draws lies within 0.01 of the centroid (1, 2/3).
            EXPECT_NEAR(1.0, sumX / double(counts[0]), 0.01);
            EXPECT_NEAR(2.0 / 3.0, sumY / double(counts[0]), 0.007);
        }
        system.Stop(kStopEmittingAndClear);
    }
}

// A skinned mesh whose only bone is turned a quarter about y emits on the turned surface and along
// the turned normal: (x, y, 0) goes to (0, y, -x) and the normal +z to +x.
TEST_F(MeshEmissionTest, ASkinnedMeshTurnedAQuarterByItsBoneEmitsOnTheTurnedSurface)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles));
    const Matrix4x4f poses[1] = {Matrix4x4f::identity};
    mesh.SetBindPoses(poses, 1);
    BoneInfluence skin[4];
    for (BoneInfluence& influence : skin)
    {
        influence.weight[0] = 1;
        influence.boneIndex[0] = 0;
    }
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    GameObject& go = CreateGameObject("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    GameObject& bone = CreateGameObject("Bone", "Transform", nullptr);
    m_GameObjects.push_back(&go);
    m_GameObjects.push_back(&bone);
    const float half = std::sqrt(0.5F);
    bone.QueryComponent<Transform>()->SetRotation(Quaternionf(0.0F, half, 0.0F, half));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone.QueryComponent<Transform>()));
    SkinnedMeshRenderer& renderer = *go.QueryComponent<SkinnedMeshRenderer>();
    renderer.Setup(&mesh, bones);
    ParticleSystem& system = MeshSystem(mesh, kShapeMeshTriangle, 500);
    ShapeModule& shape = system.GetShapeModule();
    shape.type = kShapeSkinnedMeshRenderer;
    shape.skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(&renderer);
    system.AwakeFromLoad(kDefaultAwakeFromLoad);
    system.Play();
    system.Emit(500);
    ASSERT_EQ(500u, system.GetParticleCount());
    const ParticleSystemParticles& p = system.GetParticles();
    double sumZ = 0.0;
    for (size_t i = 0; i < 500; ++i)
    {
        const Vector3f at = At(p, i), v = Heading(p, i);
        ASSERT_NEAR(0.0F, at.x, 1e-4F) << at.y << " " << at.z;
        ASSERT_GE(at.y, -1e-4F);
        ASSERT_LE(at.y, 1.0F + 1e-4F);
        ASSERT_LE(at.z, 1e-4F);
        ASSERT_GE(at.z, -1.0F - 1e-4F);
        EXPECT_NEAR(1.0F, v.x, 1e-4F);
        EXPECT_NEAR(0.0F, v.z, 1e-4F);
        sumZ += at.z;
    }
    // Spread over the whole turned square, not left on an edge of it.
    EXPECT_NEAR(-0.5, sumZ / 500.0, 0.05);
    system.Stop(kStopEmittingAndClear);
}

// A mesh edited on the main thread while the update jobs emit from it: the edit waits for the jobs,
// and what is emitted after it lies only on the new triangle, with 1, 2 and 8 workers.
TEST_F(MeshEmissionTest, AMeshEditedDuringTheUpdateEmitsOnlyOnItsNewTriangles)
{
    if (!m_OwnJobs)
        GTEST_SKIP() << "the job system belongs to another test";
    for (int workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        ParticleSystem::SyncJobs(true);
        DestroyJobSystem();
        CreateJobQueue("Job", "Worker", workers);
        ASSERT_EQ(unsigned(workers), GetJobQueueThreadCount());
        Mesh& mesh = TwoTriangles();
        std::vector<ParticleSystem*> systems;
        for (int s = 0; s < 8; ++s)
        {
            ParticleSystem& system = MeshSystem(mesh, kShapeMeshTriangle, 20000);
            system.GetInitialModule().startLifetime.scalar = 100.0F;
            system.GetInitialModule().startSpeed.scalar = 0.0F;
            system.GetEmissionModule().data.rateOverTime.scalar = 2000.0F;
            system.Play();
            systems.push_back(&system);
        }
        for (int f = 0; f < 3; ++f)
            Frame(0.02F);
        // The update jobs are under way when the mesh changes: the small triangle lifted to z = 5 and
        // the only one left.
        TimeManager::SetFrameStep(0.02F);
        GetTimeManager().Update();
        ParticleSystem::BeginUpdateAll();
        const Vector3f moved[6] = {Vector3f(0, 0, 5),  Vector3f(3, 0, 5),  Vector3f(0, 2, 5),
                                   Vector3f(10, 0, 5), Vector3f(12, 0, 5), Vector3f(10, 1, 5)};
        mesh.SetVertices(moved, 6);
        const uint16_t small[3] = {3, 4, 5};
        mesh.SetIndices(small, 3, 0, kPrimitiveTriangles);
        ParticleSystem::EndUpdateAll();
        std::vector<size_t> before;
        for (ParticleSystem* system : systems)
            before.push_back(system->GetParticleCount());
        for (int f = 0; f < 5; ++f)
            Frame(0.02F);
        for (size_t s = 0; s < systems.size(); ++s)
        {
            const ParticleSystemParticles& p = systems[s]->GetParticles();
            const size_t count = systems[s]->GetParticleCount();
            ASSERT_GT(count, before[s] + 100) << "system " << s;
            for (size_t i = before[s]; i < count; ++i)
            {
                const Vector3f at = At(p, i);
                ASSERT_EQ(1, MeshEmissionBin(kShapeMeshTriangle, at - Vector3f(0, 0, 5)))
                    << "system " << s << " particle " << i << ": " << at.x << " " << at.y << " " << at.z;
            }
        }
        ParticleSystem::SyncJobs(true);
        for (ParticleSystem* system : systems)
        {
            GameObject* go = &system->GetGameObject();
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
            DestroyObjectHighLevel(go);
        }
    }
}
