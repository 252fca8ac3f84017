// Sub-emitters whose own shape places what their parents' events start.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
// Adds one mesh to the particle fixture and owns it for the length of a test.
class SubEmitterShapeTest : public ParticleFixture
{
protected:
    void TearDown() override
    {
        // The base teardown runs first, so the mesh still exists while the fixture clears up
        // whatever may refer to it.
        ParticleFixture::TearDown();
        // Stays null in a test that never calls MakeMesh.
        if (m_Mesh != nullptr)
            DestroySingleObject(m_Mesh);
    }
    // One triangle facing +z: (10, 0, 0), (12, 0, 0), (10, 2, 0).
    Mesh& MakeMesh()
    {
        // Call this once per test: m_Mesh holds a single pointer, and that is the mesh TearDown
        // destroys.
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The triangle lies 10 units from the origin, where the parent dies, so a particle started
        // at the parent's place instead of on the mesh can't pass the bounds checked at the end.
        const Vector3f positions[3] = {Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 2, 0)};
        const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        m_Mesh->SetVertices(positions, 3);
        m_Mesh->SetNormals(normals, 3);
        const uint16_t indices[3] = {0, 1, 2};
        m_Mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
        return *m_Mesh;
    }
    Mesh* m_Mesh = nullptr;
};
} // namespace

// A mesh-shaped death sub-emitter started its particles at the dead parent's place, not on its
// mesh: the mesh's data was not held when the parent's commands were carried out.
TEST_F(SubEmitterShapeTest, AMeshShapedDeathSubEmitterStartsOnItsMesh)
{
    Mesh& mesh = MakeMesh();
    ParticleSystem& child = MakeQuietSystem("Child");
    // With no speed and no gravity, the child's particles stay where the shape put them, so their
    // positions after the frame are their starting points.
    child.GetInitialModule().startSpeed.scalar = 0.0F;
    child.GetInitialModule().startLifetime.scalar = 5.0F;
    child.GetInitialModule().gravityModifier.scalar = 0.0F;
    child.GetReadOnlyStateForWrite().looping = false;
    ParticleSystemEmissionData& emission = child.GetEmissionModule().data;
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0F;
    emission.burstMinCount[0] = emission.burstMaxCount[0] = 8;
    ShapeModule& shape = child.GetShapeModule();
    shape.enabled = true;
    shape.type = kShapeMesh;
    shape.placementMode = kShapeMeshTriangle;
    shape.mesh = PPtr<Mesh>(&mesh);
    // Called once the shape's fields are filled in, so that the system wakes with its mesh already
    // set.
    child.AwakeFromLoad(kDefaultAwakeFromLoad);

    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    ParticleSystem& parent = MakeQuietSystem("Parent");
    // Shorter than the 0.1 s frame, so the one parent particle dies during it.
    parent.GetInitialModule().startLifetime.scalar = 0.05F;
    parent.GetInitialModule().startSpeed.scalar = 0.0F;
    parent.GetInitialModule().gravityModifier.scalar = 0.0F;
    parent.GetSubModule().enabled = true;
    parent.GetSubModule().AddSubEmitter(&child, kParticleSystemSubTypeDeath, 0);
    parent.Play();
    parent.Emit(1);
    ParticleSystemParticles& p = parent.GetParticles();
    // Puts the particle at rest at the origin wherever the emit placed it, so the death adds no
    // offset to the mesh positions. Adding k relies on the X, Y and Z channels following one
    // another.
    for (int k = 0; k < 3; ++k)
    {
        p.Float(kParticlePositionX + k)[0] = 0.0F;
        p.Float(kParticleVelocityX + k)[0] = 0.0F;
    }
    Frame(0.1F);
    EXPECT_EQ(0u, parent.GetParticleCount());
    // One death times a burst of 8. The count must hold before the loop reads eight entries.
    ASSERT_EQ(8u, child.GetParticleCount());
    const ParticleSystemParticles& c = child.GetParticles();
    for (size_t i = 0; i < 8; ++i)
    {
        // On the triangle, moved to where the parent died (the origin, looking along z).
        const float x = c.Float(kParticlePositionX)[i], y = c.Float(kParticlePositionY)[i];
        SCOPED_TRACE(testing::Message() << i << ": " << x << ", " << y);
        // Three edges bound the triangle: x = 10, y = 0 and the slanted one, where (x - 10) + y =
        // 2. A point at (11, 0.5) gives 1.5 and lies inside; one left at the origin fails the
        // first check. The 1e-3 allows for float rounding at the edges.
        EXPECT_GE(x, 10.0F - 1e-3F);
        EXPECT_GE(y, -1e-3F);
        EXPECT_LE((x - 10.0F) + y, 2.0F + 1e-3F);
    }
    parent.Stop(kStopEmittingAndClear);
    child.Stop(kStopEmittingAndClear);
}
