#pragma once
// The visible particle systems of one camera become quads in one dynamic-VBO chunk: one geometry
// job per system writes its particles, and on devices without native quads one more writes the
// shared quad index list. Each job holds the system's particle storage (refCount) while it runs.
// Scheduling on the main thread after the frame's update jobs are complete; the jobs on workers.
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Renderers/LineBuilder.h"

class BaseRenderer;
class Camera;
class ParticleSystem;
class ParticleSystemParticles;
struct DynamicVBOGeometryJobData;
class SharedMeshData;

// One particle mesh as a mesh job reads it: its shared data (held by the job) and its triangle
// indices (the job's own copy).
struct ParticleMeshData
{
    SharedMeshData* shared = nullptr;
    uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
};

// What one quad job reads: copies only, besides the storage it holds.
struct ParticleSystemTempData
{
    Matrix4x4f viewMatrix;
    Matrix4x4f invViewMatrix;
    Matrix4x4f localToWorld;
    // The emitter's rotation: the axes of billboards aligned to the emitter.
    Matrix4x4f emitterRotation = Matrix4x4f::identity;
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
    // Mesh mode: the meshes in use and the batches they make.
    ParticleMeshData meshes[4];
    ParticleSystemTempMeshData meshBatches;
    Vector3f systemScale = Vector3f(1, 1, 1);
    bool worldSpace = false;
    // No module turns the particles and they start at one fixed angle: when their stored angles are
    // also all equal, the quads share one turn.
    bool fixedRotation = false;
    // What the writers choose by (kParticleFlag...): the sheet's tiles, set when the job is
    // scheduled, and the rest in the job (PrepareParticleFlagsThreaded).
    uint32_t flags = 0;
    // The drawing modules as the system had them when the job was scheduled (the scheduler gives
    // the record copies of the size modules of its own, which the job releases).
    ParticleDrawModules modules;
    SampledUVModule sheet;
};
// The records are freed without being destroyed.
static_assert(std::is_trivially_destructible_v<ParticleSystemTempData>);

// The colour particle i is drawn with: its own, tinted by the drawing modules.
inline ColorRGBA32 ParticleDrawColor(const ParticleSystemTempData& record, const ParticleSystemParticles& particles,
                                     size_t i)
{
    return record.modules.Color(particles, i);
}
// The flags word of a job record: tiles across (bits 0-11) and down (12-23) of the texture sheet;
// its texture sets (24-27) and, with any set, per-particle sheet frames (28) and mirroring (29);
// all quads share one turn (30). Bit 31 is kept.
enum : uint32_t
{
    kParticleFlagTilesAcrossMask = 0xFFFu,
    kParticleFlagTilesDownShift = 12,
    kParticleFlagChannelShift = 24,
    kParticleFlagSheetFrames = 1u << 28,
    kParticleFlagFlip = 1u << 29,
    kParticleFlagSharedRotation = 1u << 30
};
// The scheduler's part: the tiles of the sheet (the bits 24-31 as they were).
inline uint32_t ParticleTileFlags(uint32_t flags, const SampledUVModule& sheet)
{
    return (flags & 0xFF000000u) | (uint32_t(sheet.tilesX) & kParticleFlagTilesAcrossMask) |
           ((uint32_t(sheet.tilesY) & 0xFFFu) << kParticleFlagTilesDownShift);
}
// The job's part, bits 24-30, from the record's sheet and rotation and the first count particles.
void PrepareParticleFlagsThreaded(ParticleSystemTempData& record, const ParticleSystemParticles& particles,
                                  size_t count);

// Which of meshCount meshes particle seed draws (-1: none).
int ChooseParticleMesh(uint32_t seed, int meshCount);
// The batches of count particles drawn with meshes of the given vertex and index counts; logs the
// warning when the particles need more than the batches hold (the rest are not drawn).
void PlanParticleMeshBatches(const ParticleSystemParticles& particles, size_t count, const uint32_t* vertexCounts,
                             const uint32_t* indexCounts, int meshCount, ParticleSystemTempMeshData& out);
// The bytes of one mesh-particle vertex the writer puts down for the renderer's streams and texture
// sets; it draws only when they equal the layout's stride (the check logs once for each bad layout).
uint32_t ParticleMeshVertexBytes(const ParticleSystemRendererData& data);
bool CheckParticleMeshLayout(const ParticleSystemRendererData& data);
// Writes the mesh copies and their batch-relative indices of the planned particles (nothing when
// the record does not fit the layout's stride).
// order, when given, is the draw order of the particles (an entry for each the plan covers).
struct ParticleSortData;
void DrawParticleMeshes(uint8_t* vertices, uint16_t* indices, const ParticleSystemTempData& record,
                        const ParticleSystemParticles& particles, const ParticleSortData* order = nullptr);
// The draw order of a sorted mesh system into order (room for round4(particle count) entries), or
// null to draw in storage order: the renderer does not sort, or the sorted particles would close
// their batches elsewhere than the plan made on the main thread (meshes of different sizes).
const ParticleSortData* SortParticleMeshes(const ParticleSystemTempData& record,
                                           const ParticleSystemParticles& particles, ParticleSortData* order);

// A stored render mode past the last one draws nothing (as None).
inline uint16_t ClampedRenderMode(uint16_t mode)
{
    return mode > kParticleRenderNone ? uint16_t(kParticleRenderNone) : mode;
}

// One entry of a system's draw order: the particle and its key.
struct ParticleSortData
{
    uint32_t index;
    float key;
    // a before b: b's key, read as an unsigned integer, is the smaller (never compared as floats).
    static bool CompareValue(const ParticleSortData& a, const ParticleSortData& b);
};

// The sort modes that order particles (1 distance, 2 oldest in front, 3 youngest in front); any
// other stored mode draws in storage order.
inline bool ParticleSortModeSorts(uint16_t mode)
{
    return mode >= 1 && mode <= 3;
}

// Entry i of out: particle i and its key under mode (1: its signed distance along normal plus offset,
// the plane through the camera, clamped below 0; 2: its life left; 3: its age), for the first count
// particles. Other modes write nothing.
void GenerateSortIndices(ParticleSortData* out, const Vector3f& normal, float offset,
                         const ParticleSystemParticles& particles, size_t count, uint16_t mode);

// The draw order of the first count particles by mode into out (room for round4(count) entries),
// the last entry repeated up to a multiple of 4; localToCamera turns simulation space into view
// space. Returns the entries written (0 for a mode that does not sort).
size_t SortParticles(const Matrix4x4f& localToCamera, const ParticleSystemParticles& particles, size_t count,
                     uint16_t mode, ParticleSortData* out);

// Fills the view-dependent fields of record for a system drawn by camera.
void PrepareParticleTempData(ParticleSystemTempData& record, const Camera* camera, const Matrix4x4f& view,
                             const Matrix4x4f& localToWorld, const Vector3f& emitterScale,
                             const ParticleSystemRendererData& data);
// Writes 4 * round4(count) vertices of record.rendererData.vertexStride bytes each, four particles
// at a time (the lanes past the count as empty quads).
void DrawParticlesWithPivot(uint8_t* out, const ParticleSystemTempData& record,
                            const ParticleSystemParticles& particles);

// The per-system values of the corners of record's quads.
struct ParticleQuadSystem;
void PrepareParticleQuadSystem(const ParticleSystemTempData& record, ParticleQuadSystem& out);
// Whether no module turns the particles of system and all start at one fixed angle (or the initial
// module is off).
bool ParticleRotationIsFixed(ParticleSystem& system);
// Whether record's quads share one turn: a fixed rotation, the same stored angles for the first
// count particles, and an alignment that does not face each particle.
bool ParticleQuadsShareRotation(const ParticleSystemTempData& record, const ParticleSystemParticles& particles,
                                size_t count);
// Whether the quads' corners take the pivot terms: a pivot of some length, or 3D sizes.
bool ParticleQuadsUsePivot(const ParticleSystemTempData& record, const ParticleSystemParticles& particles);
// One particle's four vertices (corners 0 to 3) of the streams in mask, in their order, tangent last.
struct ParticleQuadVertexInput
{
    Vector3f corner[4];
    Vector3f normal[4];
    Vector3f centre;
    Vector3f velocity; // in the world
    const float* customData[2];
    const ParticleQuadTexCoords* texCoords;
    ColorRGBA32 color;
    // x, y and z of particles turned about three axes, else the rotation about z three times.
    Vector3f rotation;
    float halfWidth, halfHeight, agePercent, invLifetime;
    uint32_t seed;
};
void WriteParticleQuadVertices(uint8_t*& out, uint32_t mask, const ParticleQuadVertexInput& in);

// What one trail job reads: copies only, besides the storage it holds. lineMatrix takes the trail
// points into view space, invViewMatrix takes the strip back to the world.
struct ParticleTrailJobData
{
    Matrix4x4f lineMatrix;
    Matrix4x4f invViewMatrix;
    Matrix4x4f emitterMatrix;
    Vector3f emitterScale = Vector3f(1, 1, 1);
    ParticleSystemParticles* particles = nullptr;
    bool sizeAffectsWidth = true;
    bool inheritParticleColor = true;
    bool meshMode = false;
    // World-space points of a system that moves in its own space: the particle is taken to the world.
    bool worldTrailLocalSim = false;
    bool tileTexture = false;
    ParticleDrawModules modules;
    MinMaxGradient trailColorOverLifetime;
    MinMaxGradient colorOverTrail;
    SampledSizeCurve widthOverTrail;
};
static_assert(std::is_trivially_destructible_v<ParticleTrailJobData>);

// The trail record of a system seen through view (invView its inverse); the storage is not held.
void PrepareParticleTrailJobData(ParticleTrailJobData& record, const ParticleSystem& system, const Matrix4x4f& view,
                                 const Matrix4x4f& invView, bool meshMode);
// Writes the strips of every particle with trail points, 2 (points + 1) + 2 vertices each, joined by
// their repeated end vertices; never more than vertexCount vertices, the rest of which repeat the
// last one written (or are zero) so that nothing unwritten is drawn. Returns the vertices of strips.
uint64_t DrawParticleTrails(LineVertex* out, uint64_t vertexCount, const ParticleTrailJobData& record,
                            const ParticleSystemParticles& particles);

namespace ParticleSystemGeometryJob
{
void ScheduleJobs(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& view);
void RenderJob(DynamicVBOGeometryJobData* data, uint32_t index);
void ReleaseMemJob(DynamicVBOGeometryJobData* data);
void TrailRenderJob(DynamicVBOGeometryJobData* data, uint32_t index);
void ReleaseTrailMemJob(DynamicVBOGeometryJobData* data);
} // namespace ParticleSystemGeometryJob
