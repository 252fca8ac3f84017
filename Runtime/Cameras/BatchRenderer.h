#pragma once
// Draws render nodes pass by pass: ApplyShaderPass, then Add per sub-mesh, then Flush. Consecutive
// nodes that share their render function, render-multiple function and batching flags are kept
// together and handed to the first one's render-multiple function (RenderMultipleData: the run's
// instances, whether it may be dynamically batched, the instancing layout of an instanced pass); a
// single pending node, and nodes that may not join a batch, draw alone through their render
// function.
//
// A pass applied with instancing allowed (batching flags bit 1) whose shader has an instancing
// variant draws instanced: the pass's per-instance layout is built from its chosen stages (again
// only when they change), every node joins the run, and the run goes whole to the first node's
// render-multiple function with the layout, a single instance included.
//
// Built-in values the per-draw caches change between draws go through ApplyBuiltinInstanceProperty:
// written into the device's built-ins table at once and marked pending; before the next node is
// added (or a node is drawn alone with its own pass) the pending values are sent to the device as
// one copied property sheet.
//
// What it draws is counted into the RenderLoopStats it is given. One recording thread per batch
// renderer.
#include <cstdint>

#include "Runtime/Cameras/RenderLoopStats.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicPropertySheet.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Shaders/SubPrograms.h"

class BuiltinShaderParamValues;
class GfxDevice;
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

// One run handed to a node's render-multiple function, with the pass's instancing layout (null when
// the pass is not instanced).
struct RenderMultipleData
{
    const BatchInstanceData* instances = nullptr;
    uint32_t count = 0;
    bool allowDynamicBatching = false;
    const InstancedPropInfo* instancing = nullptr;
};

// Routes built-in shader values of one recording thread to its device: each value goes into the
// built-ins table at once and waits, by name, for the next PerformFlushProperties, which sends every
// waiting value (its latest, once) as one copied sheet. Values written into the table directly are
// not sent.
class ApplyBuiltinInstanceProperty
{
public:
    explicit ApplyBuiltinInstanceProperty(MemLabelIdentifier label = kMemTempJobAlloc);

    // Binds the device and its built-ins table; nothing is pending afterwards.
    void Init(GfxDevice& device);
    GfxDevice& GetDevice() const { return *m_Device; }
    BuiltinShaderParamValues& GetBuiltins() const { return *m_Builtins; }

    // By built-in number (out-of-range numbers are ignored).
    void SetVector(int index, const Vector4f& value);
    void SetMatrix(int index, const Matrix4x4f& value);
    void SetTexture(int index, int textureID, int dimension);
    // A property that is not a built-in: into the pending sheet only.
    void SetSheetFloat(Lumivex::FastPropertyName name, float value);
    void SetSheetVector(Lumivex::FastPropertyName name, const Vector4f& value);
    void SetSheetMatrix(Lumivex::FastPropertyName name, const Matrix4x4f& value);
    // Room for count more properties in the pending sheet.
    void ReservePropertyCount(size_t count);

    bool HasPendingValues() const;
    // Merges the pending values into the sheet, sends it copied and empties it.
    void PerformFlushProperties();
    const DynamicPropertySheet& GetPendingSheet() const { return m_Pending; }

private:
    static const int kWords = (kShaderVecCount + 31) / 32;

    GfxDevice* m_Device = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
    DynamicPropertySheet m_Pending;
    uint32_t m_PendingVectors[kWords] = {};
    uint32_t m_PendingMatrices = 0;
    uint32_t m_PendingTextures = 0;
};

// Sets the w component of "tavlo_WorldTransformParams" in the built-ins table: -1 for an odd
// negative scale, else 1.
void SetupOddNegativeScale(GfxDevice& device, bool odd);

class BatchRenderer
{
public:
    // Instancing is allowed only while the device reports it as well. The statistics are counted
    // into stats, which must outlive the batch renderer.
    BatchRenderer(RenderLoopStats& stats, RenderNodeQueue& queue, bool dynamicBatching, bool instancing = true);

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
    // Nothing when the applied pass gave no channels. Pending built-in values are sent first.
    void Add(const BatchInstanceData& instance);
    void Flush();
    // Draws the instances at once with the channels, by the same single-or-run rule as Flush and
    // the current pass's batching state; the pending instances and the batch key are left alone.
    void RenderBatch(const BatchInstanceData* instances, size_t count, const ChannelAssigns& channels);
    // Applies the pass (never instanced) and draws one sub-mesh of one node with it outside any
    // batch, after sending the pending built-in values. Pending instances are drawn first, with the
    // pass they were added under; Adds after it do nothing until the next ApplyShaderPass. False
    // when the pass gave no channels. With allowOverride a node's renderSingleOverride draws in
    // place of its renderCallback when it has one.
    bool RenderSingleWithPass(ShaderPassContext& context, Material& material, Shader* shader, Lumivex::Pass& pass,
                              int passIndex, uint32_t nodeIndex, int subsetIndex, bool allowOverride = false);
    ApplyBuiltinInstanceProperty& GetBuiltinProperties() { return m_Builtins; }
    RenderLoopStats& GetStats() const { return m_Stats; }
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
    void DrawSingle(const BatchInstanceData& instance, const ChannelAssigns& channels);
    void DrawRun(const BatchInstanceData* instances, size_t count, const ChannelAssigns& channels);

    // First, so that the caches reach it through the batch renderer.
    ApplyBuiltinInstanceProperty m_Builtins;
    RenderLoopStats& m_Stats;
    RenderNodeQueue& m_Queue;
    dynamic_array<BatchInstanceData> m_Instances;
    bool m_DynamicBatching;
    const ChannelAssigns* m_Channels = nullptr;
    // The batch key.
    const void* m_RenderCallback = nullptr;
    const void* m_RenderMultipleCallback = nullptr;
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
