#pragma once
// Motion vectors of a camera render: a two-channel half-float texture, published as
// "_CameraMotionVectorsTexture", holding per pixel the screen-space motion since the last frame.
// One full-screen quad writes the motion the camera's own movement causes; the opaque objects that
// moved (or that ask for their own motion) are then drawn over it one by one with their previous
// world matrix, sorted by a job and recorded by asynchronous device jobs.
//
// The per-object values go through the job's pass context, which the object's pass is applied
// with (the batch renderer has no pending property sheet of its own).
//
// Main thread, except MotionVectorRenderLoopJob (a device job) and the sort job.
#include <atomic>
#include <cstdint>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderPassContext.h"

class Camera;
class Material;
class Shader;
class SharedMaterialData;
namespace Lumivex
{
class Pass;
}

// The render loop's slot of the motion vector texture.
const int kRenderLoopMotionVectorBuffer = 15;
// Camera depth texture mode bits.
const int kDepthTextureModeDepth = 1;
const int kDepthTextureModeMotionVectors = 4;
// Renderer flag bit 9: the renderer supplies last-position data.
const uint32_t kRendererFlagHasLastPositionData = 1u << 9;

// The renderer's motion vector mode (0 camera motion only, 1 per object, 2 force no motion), kept
// in bits 10-11 of the renderer flags.
inline int GetMotionVectorMode(uint32_t rendererFlags)
{
    return int((rendererFlags >> 10) & 3u);
}
inline uint32_t WithMotionVectorMode(uint32_t rendererFlags, int mode)
{
    return (rendererFlags & ~(3u << 10)) | ((uint32_t(mode) & 3u) << 10);
}

struct RPDataMotionVector
{
    Material* material;
    Shader* shader;
    Lumivex::Pass* pass;
    int32_t passIndex;
    int32_t objectIndex;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousWorldMatrix;
    Matrix4x4f nonJitteredViewProjection;
};

class MotionVectorRenderLoopScratch;

// The shared argument of the render jobs; the device retains and releases it through the
// reference count of its base, the last holder frees it (temp-job label).
class MotionVectorRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    MotionVectorRenderLoop();
    // Drops the material data's reference and every scratch the loop still holds.
    ~MotionVectorRenderLoop() override;

    struct RenderObjectSorter
    {
        const MotionVectorRenderLoop* loop;
        bool operator()(const RPDataMotionVector& a, const RPDataMotionVector& b) const;
    };

    // Splits the sorted entries into device jobs that run after sortFence.
    void PerformRendering(JobFence& sortFence);

    RenderLoopContext* m_Context = nullptr;
    dynamic_array<RenderObjectData> m_Objects;
    dynamic_array<RPDataMotionVector> m_MotionVectorData;
    SharedMaterialData* m_MaterialData = nullptr;
    // The scratches of the jobs: the loop keeps one reference to each, so that a device that runs
    // the jobs later finds them alive until it lets go of the loop.
    dynamic_array<MotionVectorRenderLoopScratch*> m_Scratches;
};

class MotionVectorRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    // Copies the pass context (stencil off) and takes a reference to the render loop context.
    MotionVectorRenderLoopScratch(const ShaderPassContext& source, RenderLoopContext& context);
    ~MotionVectorRenderLoopScratch() override;
    // Drops the reference to the render loop context (once).
    void ThreadedCleanup() override;

    ShaderPassContext m_PassContext;
    RenderLoopContext* m_Context = nullptr;
    uint32_t m_FirstObject = 0;
    uint32_t m_EndObject = 0;
};

// The whole step for one camera render; a camera that does not ask for depth and motion vectors,
// or a device or motion-vector shader that cannot draw them, leaves everything untouched.
void DoMotionVectorRenderLoop(RenderLoopContext& context);
void MotionVectorRenderLoopJob(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* arg);
// The camera's non-jittered projection in the device's convention times its world-to-camera.
Matrix4x4f GetNonJitteredViewProjectionMatrix(const Camera& camera);
// Objects per render job: max(count / jobs + 1, 128).
uint32_t CalculateMotionVectorObjectsPerJob(uint32_t count, uint32_t jobs);
// The motion-vector material (made on first use); ResetMotionVectorMaterial forgets it and returns
// the old one for the caller to destroy.
Material* GetSharedMotionVectorMaterial();
Material* ResetMotionVectorMaterial();
