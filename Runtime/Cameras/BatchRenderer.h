#pragma once
// Draws render nodes pass by pass: ApplyShaderPass, then Add per sub-mesh, then Flush. Consecutive
// nodes that share their render function, render-multiple function and batching flags are kept
// together and handed to the render-multiple function as a dynamic-batching candidate; a single
// pending node, and nodes that may not join a batch, draw alone through their render function.
//
// A pass applied with instancing allowed (batching flags bit 1) whose shader has an instancing
// variant draws instanced: the pass's per-instance layout is built from its chosen stages (again
// only when they change), every node joins the run, and the run goes whole to the first node's
// instanced function with the layout, a single instance included.
//
// Least real so far: no pending built-in property sheet, and render-multiple functions receive
// node indices only (their sub-meshes are the nodes' own). One recording thread per batch renderer.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Shaders/SubPrograms.h"

class RenderNodeQueue;
struct RenderNode;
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
    // Instancing is allowed only while the device reports it as well.
    BatchRenderer(RenderNodeQueue& queue, bool dynamicBatching, bool instancing = true);

    enum : uint32_t
    {
        kBatchingFlagInstancing = 2
    };
    enum : int
    {
        kKeywordInstancingOn = 24
    };

    // Applies the material pass for the nodes that follow; forbidDynamicBatching keeps them apart.
    // With kBatchingFlagInstancing in batchingFlags and an instancing variant the pass is instanced
    // ("INSTANCING_ON" set in the context, else cleared).
    void ApplyShaderPass(ShaderPassContext& context, Material& material, Shader* shader, Lumivex::Pass& pass,
                         int passIndex, bool forbidDynamicBatching, uint32_t batchingFlags = 0);
    // Nothing when the applied pass gave no channels.
    void Add(const BatchInstanceData& instance);
    void Flush();
    bool HasPendingInstances() const { return !m_Instances.empty(); }
    // Whether the node may continue the applied pass's run rather than start a new one: when the pass
    // is an instancing candidate the node's instancing bit (batchFlags bit 1) must be the one the
    // pass was applied with, and its per-renderer properties must fit the run (the same hash, or an
    // instanced run that can take them per instance). Updates the run's layout hash as it goes.
    bool AcceptsNode(const RenderNode& node);
    bool IsInstanced() const { return m_InstancedInfo.maxInstances != 0; }
    const InstancedPropInfo& GetInstancedPropInfo() const { return m_InstancedInfo; }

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
    bool m_InstancingAllowed;
    // Bit 0 instancing allowed and the pass has a variant, bit 1 the caller allowed it, bit 2 the
    // batch's custom properties may be taken per instance.
    uint32_t m_InstancingState = 6;
    uint32_t m_BatchPropertiesHash = 0;
    uint32_t m_BatchLayoutHash = 0;
    SubPrograms m_InstancedSubPrograms;
    InstancedPropInfo m_InstancedInfo;
};
