#pragma once
// Drawing a scene's opaque nodes into depth with the shadow-caster pass of their shader (or of the
// view's replacement shader), and what it shares with the replacement pass (ReplacementPass.h):
// the packed draw key and the split of the sorted items over the render jobs. A pass is made,
// prepared and performed on the thread that renders the camera; its render jobs only read it.
//
// The items sort in a job; the render jobs (one per worker thread when rendering is jobified)
// record through the device's asynchronous commands after it, drawing instanced where the pass
// and the node allow.
#include <cstdint>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderNodeQueue;
class Shader;
class SharedRendererScene;
struct RenderNode;
struct ShaderPassContext;
struct ShaderReplaceData;

using RenderObjectList = dynamic_array<RenderObjectData>;

// Items of a queue above this one are transparent and never drawn into depth.
const int kDepthPassMaxRenderQueue = 2500;
// Below this many items one render job does all.
const int kDepthOrReplacementItemsPerJob = 256;

// Bits 0-15 mesh, 16-23 static-batch first sub-mesh, 24-31 material instance identifier / 2,
// 32-41 the depth's float bits >> 22 (sign, exponent, top mantissa bit: nearer sorts first in
// front of the camera), 42-55 the static-batch mesh (0x3FFF when not statically batched), 56-63
// the sub-shader.
uint64_t CalculateDepthOrReplacementDrawKey(const RenderNode& node, int materialInstanceID, float depth,
                                            int subShaderIndex);

struct DepthOrReplacementJobRange
{
    int firstItem = 0;
    int itemCount = 0;
};
// k = min(n / 256 + 1, threads), at least 1, each job n / k items and the last one the rest.
// ranges (room for the returned count, at most threadCount and at least 1) may be null.
int CalculateDepthOrReplacementJobRanges(int itemCount, int threadCount, DepthOrReplacementJobRange* ranges);
// The worker count when the pass context records in graphics jobs, else 1.
int GetDepthOrReplacementThreadCount(const ShaderPassContext& context);

struct RODataDepthPass
{
    uint64_t drawKey;
    uint32_t nodeIndex;
    int subShaderIndex;
    Shader* shader;
    int materialIndex;
};

struct ROSorterDepthPass
{
    bool operator()(const RODataDepthPass& a, const RODataDepthPass& b) const { return a.drawKey < b.drawKey; }
};

struct DepthOrReplacementPassScratch;

// Passes are made with one reference (the temp-job label) and let go of with
// ReleaseDepthOrReplacementPass; the device holds a reference per job while it runs, and the pass
// owns its jobs' scratches, so both outlive jobs that run after the entry point has returned.
void ReleaseDepthOrReplacementPass(GfxDeviceAsyncCommand::Arg* pass);

class DepthPass : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit DepthPass(SharedRendererScene& scene);
    // Drops the scene reference.
    ~DepthPass() override;
    DepthPass(const DepthPass&) = delete;
    DepthPass& operator=(const DepthPass&) = delete;

    // Every renderer node of the queue (projector nodes excluded), each material slot in order;
    // shadows-only renderers are skipped.
    void Prepare(const Matrix4x4f& worldToCamera, const RenderNodeQueue& queue, const ShaderReplaceData& data,
                 bool forbidDynamicBatching);
    // One item per list entry (its own material slot and distance); its shader fields are ignored.
    void Prepare(const Matrix4x4f& worldToCamera, const RenderObjectList& list, const RenderNodeQueue& queue,
                 const ShaderReplaceData& data, bool forbidDynamicBatching);
    // Appends at most one item: none above queue 2500, without a sub-shader for the view or
    // without a shadow-caster pass.
    void PrepareSubset(uint32_t nodeIndex, const RenderNode& node, int materialIndex, float depth,
                       const ShaderReplaceData& data);
    // Sorts the items and records them in the render jobs.
    // Sorts the items in a job, then hands out the render jobs, which start when the sort is done.
    void PerformRendering(ShaderPassContext& context);

    const dynamic_array<RODataDepthPass>& GetItems() const { return m_Items; }
    bool GetDynamicBatching() const { return m_DynamicBatching; }

    static void DepthPassJob(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* arg);

private:
    SharedRendererScene* m_Scene;
    dynamic_array<RODataDepthPass> m_Items;
    Matrix4x4f m_WorldToCameraMatrix;
    int m_ShadowProjection = 0;
    bool m_DynamicBatching = true;
};

// Runs the render jobs of a prepared depth or replacement pass: sortItems(sortData) sorts its items
// in a job of its own (here without a job queue), then one scratch per range, each with its own
// copy of the context, is recorded through the calling thread's device once the sort is done.
// Each scratch goes when the last of its jobs and its maker have released it.
void ExecuteDepthOrReplacementJobs(GfxDeviceAsyncCommand::Func job, const GfxDeviceAsyncCommand::Arg& pass,
                                   void (*sortItems)(void*), void* sortData, int itemCount,
                                   const ShaderPassContext& context);

// The scratch of one depth or replacement render job.
struct DepthOrReplacementPassScratch : GfxDeviceAsyncCommand::ArgScratch
{
    explicit DepthOrReplacementPassScratch(const ShaderPassContext& source);
    ~DepthOrReplacementPassScratch() override;
    void ThreadedCleanup() override { device = nullptr; }

    ShaderPassContext* passContext;
    int firstItem = 0;
    int itemCount = 0;
};

// The scene's whole node queue into depth; nothing at all without renderer nodes.
void RenderSceneDepthPass(SharedRendererScene& scene, const ShaderReplaceData& data, bool forbidDynamicBatching,
                          ShaderPassContext& context);
// The listed items; nothing at all for an empty list.
void RenderSceneDepthPass(const RenderObjectList& list, SharedRendererScene& scene, const ShaderReplaceData& data,
                          bool forbidDynamicBatching, ShaderPassContext& context);
