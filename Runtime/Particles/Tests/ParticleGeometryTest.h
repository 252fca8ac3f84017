#pragma once
// The particle geometry tests' fixture: systems drawn through a camera into the geometry writers,
// with the vertex reads their tests share.
// Particle geometry: the quads of visible systems built in one chunk by geometry jobs on a device
// that records chunks and draws, the shared quad indices, the storage's holders, the render modes
// and stream masks, sorting, mesh particles and their batches, and the render nodes' draws.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Particles/ParticleQuadWriter.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Renderers/Tests/LineRenderTestDevice.h"
#include "Tests/Support/LogCapture.h"

namespace particlegeometry
{
class ParticleGeometryTest : public LineRenderingFixture
{
protected:
    void SetUp() override
    {
        LineRenderingFixture::SetUp();
        m_Clock = std::make_unique<ScopedParticleTime>();
        m_Camera = &MakeCamera();
        TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, -10));
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        m_Clock.reset();
        LineRenderingFixture::TearDown();
    }
    // Destroys a system made by MakeSystem before the test ends (the fixture destroys the rest).
    void DestroySystem(ParticleSystem& system)
    {
        GameObject* go = system.GetGameObjectPtr();
        m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), go), m_GameObjects.end());
        DestroyObjectHighLevel(go);
    }
    ParticleSystem& MakeSystem(int count, int renderMode, float size = 1.0F)
    {
        ParticleSystem& system = *MakeObject("Particles", "ParticleSystem").QueryComponent<ParticleSystem>();
        system.Stop(kStopEmittingAndClear);
        // Born at the origin: the tests place the particles themselves.
        system.GetShapeModule().enabled = false;
        system.GetInitialModule().startSize.scalar = size;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetInitialModule().maxNumParticles = 100000;
        system.Emit(count);
        Renderer(system).GetDataForWrite().renderMode = uint16_t(renderMode);
        return system;
    }
    // A mesh of one triangle with these corners (destroyed by the test).
    static Mesh* MakeTriangleMesh(const Vector3f (&positions)[3])
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(1);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
        return mesh;
    }
    static ParticleSystemRenderer& Renderer(ParticleSystem& system)
    {
        return *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    }
    void Cull(std::vector<BaseRenderer*> renderers)
    {
        GlobalCallbacks::Get().rendererCullingOutputReady[kRendererParticleSystem].Invoke(
            renderers.data(), renderers.size(), m_Camera, m_Camera->GetWorldToCameraMatrix());
    }
    const LineTestVBO::StoredChunk* ChunkOf(ParticleSystem& system)
    {
        return m_Device.VBO().Find(Renderer(system).GetFrameGeometry().chunk.chunkId);
    }
    std::vector<float> Floats(ParticleSystem& system)
    {
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        if (chunk == nullptr)
            return {};
        const ParticleSystemFrameGeometry& g = Renderer(system).GetFrameGeometry();
        const size_t bytes = RoundUpMultiple4(g.particleCount) * 4 * g.vertexStride;
        std::vector<float> out(bytes / 4);
        if (chunk->vertices.size() < g.vertexByteOffset + bytes)
            return {};
        memcpy(out.data(), chunk->vertices.data() + g.vertexByteOffset, bytes);
        return out;
    }

    std::unique_ptr<ScopedParticleTime> m_Clock;
    Camera* m_Camera = nullptr;
};
} // namespace particlegeometry
