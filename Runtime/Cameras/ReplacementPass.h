#pragma once
// Drawing a scene's nodes with a replacement shader whose sub-shader each material's tag value
// picks: items sorted by sorting layer, then by the packed draw key (DepthPass.h), then by the
// higher tie-break; every pass of every item drawn on its own (never batched). Made, prepared and
// performed on the thread that renders the camera.
//
// The items sort in a job and the render jobs record through the device's asynchronous commands, as
// the depth pass's do (DepthPass.h).
#include <cstdint>

#include "Runtime/Cameras/DepthPass.h"

struct RODataReplacement
{
    uint64_t drawKey;
    uint32_t nodeIndex;
    int subShaderIndex;
    Shader* shader;
    int materialIndex;
    float lodFade;
    uint32_t nodeSortKey = 0x80008000;
    uint16_t sortTieBreak;
};

struct ROSorterReplacement
{
    bool operator()(const RODataReplacement& a, const RODataReplacement& b) const
    {
        if (a.nodeSortKey != b.nodeSortKey)
            return a.nodeSortKey < b.nodeSortKey;
        if (a.drawKey != b.drawKey)
            return a.drawKey < b.drawKey;
        return a.sortTieBreak > b.sortTieBreak;
    }
};

class ReplacementPass : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit ReplacementPass(SharedRendererScene& scene);
    // Drops the scene reference.
    ~ReplacementPass() override;
    ReplacementPass(const ReplacementPass&) = delete;
    ReplacementPass& operator=(const ReplacementPass&) = delete;

    // Every renderer node of the queue (shadows-only ones included), each material slot in order.
    void Prepare(const Matrix4x4f& worldToCamera, const RenderNodeQueue& queue, const ShaderReplaceData& data);
    void Prepare(const Matrix4x4f& worldToCamera, const RenderObjectList& list, const RenderNodeQueue& queue,
                 const ShaderReplaceData& data);
    // Appends at most one item: none when the replacement shader has no sub-shader for the material.
    void PrepareSubset(uint32_t nodeIndex, const RenderNode& node, int materialIndex, float depth,
                       const ShaderReplaceData& data);
    // Sorts the items in a job, then hands out the render jobs, which start when the sort is done.
    void PerformRendering(ShaderPassContext& context);

    const dynamic_array<RODataReplacement>& GetItems() const { return m_Items; }

    static void ReplacementPassJob(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* arg);

private:
    SharedRendererScene* m_Scene;
    dynamic_array<RODataReplacement> m_Items;
    Matrix4x4f m_WorldToCameraMatrix;
    bool m_DynamicBatching = true;
};

// The scene's whole node queue, or the listed items, with the replacement shader; the tag's value
// per material picks the sub-shader (every material takes the first one for an empty tag name). A
// null shader draws nothing and makes nothing.
void RenderSceneShaderReplacement(SharedRendererScene& scene, Shader* shader, const char* tag,
                                  ShaderPassContext& context);
void RenderSceneShaderReplacement(const RenderObjectList& list, SharedRendererScene& scene, Shader* shader,
                                  const char* tag, ShaderPassContext& context);
void RenderSceneShaderReplacement(const RenderObjectList& list, SharedRendererScene& scene,
                                  const ShaderReplaceData& data, ShaderPassContext& context);

// How many replacement passes have been made since start-up (a pass that is refused makes none).
uint32_t GetReplacementPassCreatedCount();
