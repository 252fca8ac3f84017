#pragma once
// Draws render nodes pass by pass: ApplyShaderPass, then Add per sub-mesh, then Flush. Consecutive
// nodes that share their render function, render-multiple function and batching flags are kept
// together and handed to the render-multiple function as a dynamic-batching candidate; a single
// pending node, and nodes that may not join a batch, draw alone through their render function.
//
// Least real so far: no GPU instancing (no per-instance property layout), no pending built-in
// property sheet, and render-multiple functions receive node indices only (their sub-meshes are
// the nodes' own). One recording thread per batch renderer.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class RenderNodeQueue;
class Shader;
class Material;
struct ChannelAssigns;
struct ShaderPassContext;
namespace Lumivex
{
class Pass;
}

struct BatchInstanceData
{
    uint32_t nodeIndex;
    uint32_t subsetIndex;
};

class BatchRenderer
{
public:
    BatchRenderer(RenderNodeQueue& queue, bool dynamicBatching);

    // Applies the material pass for the nodes that follow; forbidDynamicBatching keeps them apart.
    void ApplyShaderPass(ShaderPassContext& context, Material& material, Shader* shader, Lumivex::Pass& pass,
                         int passIndex, bool forbidDynamicBatching);
    // Nothing when the applied pass gave no channels.
    void Add(const BatchInstanceData& instance);
    void Flush();
    bool HasPendingInstances() const { return !m_Instances.empty(); }

    // The disable-batching mode of a shader: 1 always, 2 while LOD-fading, else 0.
    static uint32_t DisableBatchingMode(const Shader* shader);

private:
    void DrawSingle(const BatchInstanceData& instance);

    RenderNodeQueue& m_Queue;
    dynamic_array<BatchInstanceData> m_Instances;
    dynamic_array<uint32_t> m_NodeIndices;
    bool m_DynamicBatching;
    const ChannelAssigns* m_Channels = nullptr;
    // The batch key.
    const void* m_RenderCallback = nullptr;
    const void* m_RenderMultipleCallback = nullptr;
    const void* m_RenderBatchCallback = nullptr;
    uint32_t m_BatchFlags = 0;
    // Bit 0 the pass reads positions, bit 1 dynamic batching forbidden, bits 2-3 disable-batching mode.
    uint32_t m_PassState = 0;
};
