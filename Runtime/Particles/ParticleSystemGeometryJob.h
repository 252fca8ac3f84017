#pragma once
// The visible particle systems of one camera become quads in one dynamic-VBO chunk: one geometry
// job per system writes its particles, and on devices without native quads one more writes the
// shared quad index list. Each job holds the system's particle storage (refCount) while it runs.
// Scheduling on the main thread after the frame's update jobs are complete; the jobs on workers.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

class BaseRenderer;
class Camera;
class ParticleSystemParticles;
struct DynamicVBOGeometryJobData;

// What one quad job reads: copies only, besides the storage it holds.
struct ParticleSystemTempData
{
    Matrix4x4f viewMatrix;
    Matrix4x4f invViewMatrix;
    Matrix4x4f localToWorld;
    Vector3f cameraVelocity;
    Vector3f emitterScale;
    Vector3f axisA, axisB;
    Vector3f normalBase;
    float normalBend = 1.0F;
    float viewDepthRow[4] = {};
    float perspectiveSizeLimit[2] = {};
    float orthographicSizeLimit[2] = {};
    ParticleSystemRendererData rendererData;
    ParticleSystemParticles* particles = nullptr;
    uint32_t particleCount = 0;
};

// A stored render mode past the last one draws nothing (as None).
inline uint16_t ClampedRenderMode(uint16_t mode)
{
    return mode > kParticleRenderNone ? uint16_t(kParticleRenderNone) : mode;
}

// Fills the view-dependent fields of record for a system drawn by camera.
void PrepareParticleTempData(ParticleSystemTempData& record, const Camera* camera, const Matrix4x4f& view,
                             const Matrix4x4f& localToWorld, const Vector3f& emitterScale,
                             const ParticleSystemRendererData& data);
// Writes 4 * round4(count) vertices of record.rendererData.vertexStride bytes each.
void DrawParticlesWithPivot(uint8_t* out, const ParticleSystemTempData& record,
                            const ParticleSystemParticles& particles);

namespace ParticleSystemGeometryJob
{
void ScheduleJobs(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& view);
void RenderJob(DynamicVBOGeometryJobData* data, uint32_t index);
void ReleaseMemJob(DynamicVBOGeometryJobData* data);
} // namespace ParticleSystemGeometryJob
