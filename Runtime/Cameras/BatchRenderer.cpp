/*
 * Gathers render nodes drawn under one shader pass and draws them as a run where they can share
 * it, singly where they cannot. ApplyShaderPass records the pass's channels, batching bits and
 * instancing layout; Add then collects nodes, and Flush hands them to DrawRun. AcceptsNode tells
 * whether a node fits the batch being gathered. Built-in values set through
 * ApplyBuiltinInstanceProperty wait until Add or RenderSingleWithPass sends them to the device.
 * Gathered nodes keep no record of their pass, so they have to be flushed before another one is
 * applied.
 */
#include "Runtime/Cameras/BatchRenderer.h"

#include <cstring>

#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
const int kBatchInstanceReserve = 128;

const void* BatchCallbackKey(RenderNode::RenderCallback callback)
{
    return reinterpret_cast<const void*>(callback);
}

const void* BatchCallbackKey(RenderNode::RenderMultipleCallback callback)
{
    return reinterpret_cast<const void*>(callback);
}

const int kBuiltinVecWorldTransformParams = 37;

// A built-in's property name is its class bits over its number: no lookup by text.
Lumivex::FastPropertyName BuiltinName(uint32_t kind, int index)
{
    Lumivex::FastPropertyName name;
    // The index must stay below the class bits, or the OR would change the class.
    name.index = int(kind | uint32_t(index));
    return name;
}
} // namespace

ApplyBuiltinInstanceProperty::ApplyBuiltinInstanceProperty(MemLabelIdentifier label) : m_Pending(label)
{
}

// Has to run before any other method, since the setters write through the two pointers stored
// here. It also drops whatever was still pending.
void ApplyBuiltinInstanceProperty::Init(GfxDevice& device)
{
    m_Device = &device;
    m_Builtins = &device.GetBuiltinParamValues();
    m_Pending.Clear(true);
    std::memset(m_PendingVectors, 0, sizeof(m_PendingVectors));
    m_PendingMatrices = 0;
    m_PendingTextures = 0;
}

// The device's table takes the value at once; the bit only marks it for the next flush. Index 37
// sets bit 5 of word 1. An index outside the table is ignored.
void ApplyBuiltinInstanceProperty::SetVector(int index, const Vector4f& value)
{
    if (index < 0 || index >= kShaderVecCount)
        return;
    m_Builtins->SetVectorParam(index, value);
    m_PendingVectors[index / 32] |= 1u << (index % 32);
}

void ApplyBuiltinInstanceProperty::SetMatrix(int index, const Matrix4x4f& value)
{
    // A shift by 32 or more would be undefined, so a larger table needs more words, as the vectors
    // have.
    static_assert(kShaderMatCount <= 32 && kShaderTexEnvCount <= 32, "one word of pending bits each");
    if (index < 0 || index >= kShaderMatCount)
        return;
    m_Builtins->SetMatrixParam(index, value);
    m_PendingMatrices |= 1u << index;
}

void ApplyBuiltinInstanceProperty::SetTexture(int index, int textureID, int dimension)
{
    if (index < 0 || index >= kShaderTexEnvCount)
        return;
    // The entry is edited in place, so every field the flush or a later reader relies on is
    // written, including the usage left by an earlier texture.
    BuiltinTexEnv& env = m_Builtins->GetWritableTexEnvParam(index);
    env.textureID = textureID;
    env.texDim = dimension;
    env.vrUsage = 0;
    m_PendingTextures |= 1u << index;
}

void ApplyBuiltinInstanceProperty::SetSheetFloat(Lumivex::FastPropertyName name, float value)
{
    m_Pending.SetFloat(name, value);
}

void ApplyBuiltinInstanceProperty::SetSheetVector(Lumivex::FastPropertyName name, const Vector4f& value)
{
    m_Pending.SetVector(name, value);
}

void ApplyBuiltinInstanceProperty::SetSheetMatrix(Lumivex::FastPropertyName name, const Matrix4x4f& value)
{
    m_Pending.SetMatrix(name, value);
}

void ApplyBuiltinInstanceProperty::ReservePropertyCount(size_t count)
{
    // The sheet is asked for a total, not for an addition: with 3 properties set, 2 queued and 4
    // to come, it reserves 9.
    m_Pending.ReservePropertyCount(size_t(m_Pending.GetPropertyCount()) + m_Pending.GetQueuedCount() + count);
}

// Counts values in the sheet and in its queue as well as the built-in bits, because a sheet value
// sets no bit.
bool ApplyBuiltinInstanceProperty::HasPendingValues() const
{
    uint32_t any = m_PendingMatrices | m_PendingTextures;
    for (uint32_t word : m_PendingVectors)
        any |= word;
    return any != 0 || m_Pending.GetPropertyCount() != 0 || m_Pending.GetQueuedCount() != 0;
}

void ApplyBuiltinInstanceProperty::PerformFlushProperties()
{
    // Each pending built-in once, with the table's value: a value set twice sends its last.
    for (int word = 0; word < kWords; ++word)
        for (uint32_t bits = m_PendingVectors[word]; bits != 0; bits &= bits - 1)
        {
            const int index = word * 32 + __builtin_ctz(bits);
            // A null result means there is no room to write to, and that value is skipped.
            if (uint8_t* at = m_Pending.QueueProperty(BuiltinName(Lumivex::kFastPropertyBuiltinVector, index),
                                                      ShaderPropertySheet::kVector, uint32_t(sizeof(Vector4f))))
                std::memcpy(at, &m_Builtins->GetVectorParam(index), sizeof(Vector4f));
        }
    for (uint32_t bits = m_PendingMatrices; bits != 0; bits &= bits - 1)
    {
        const int index = __builtin_ctz(bits);
        if (uint8_t* at = m_Pending.QueueProperty(BuiltinName(Lumivex::kFastPropertyBuiltinMatrix, index),
                                                  ShaderPropertySheet::kMatrix, uint32_t(sizeof(Matrix4x4f))))
            std::memcpy(at, m_Builtins->GetMatrixParam(index).GetPtr(), sizeof(Matrix4x4f));
    }
    // Values still in the queue are counted apart from the sheet's properties, so it is emptied
    // before the sheet is handed over.
    m_Pending.FlushQueue();
    for (uint32_t bits = m_PendingTextures; bits != 0; bits &= bits - 1)
    {
        const int index = __builtin_ctz(bits);
        const BuiltinTexEnv& env = m_Builtins->GetTexEnvParam(index);
        const TextureID id(uint32_t(env.textureID));
        m_Pending.SetTextureWithNoAuxiliaryProperties(BuiltinName(Lumivex::kFastPropertyBuiltinTexEnv, index), id,
                                                      env.texDim, 0);
    }
    // Bits left set would make HasPendingValues true for each later node and send the same values
    // again.
    std::memset(m_PendingVectors, 0, sizeof(m_PendingVectors));
    m_PendingMatrices = 0;
    m_PendingTextures = 0;
    // The sheet is emptied right after this call and used again, so the device must not go on
    // reading it.
    m_Device->SetShaderPropertiesCopied(m_Pending);
    m_Pending.Clear(true);
}

// Writes the sign straight into the device's table and marks nothing pending, so
// PerformFlushProperties does not send it on this account.
void SetupOddNegativeScale(GfxDevice& device, bool odd)
{
    Vector4f& params = device.GetBuiltinParamValues().GetWritableVectorParam(kBuiltinVecWorldTransformParams);
    params.w = odd ? -1.0F : 1.0F;
}

// The global instancing switch is read once, here: changing it later does not affect a renderer
// that already exists.
BatchRenderer::BatchRenderer(RenderLoopStats& stats, RenderNodeQueue& queue, bool dynamicBatching, bool instancing)
    : m_Stats(stats), m_Queue(queue), m_Instances(kMemTempJobAlloc), m_DynamicBatching(dynamicBatching),
      m_InstancingAllowed(instancing && InstancedPropInfo::gInstancingEnabled)
{
    m_Builtins.Init(GetGfxDevice());
    m_Instances.reserve(kBatchInstanceReserve);
}

// Mode 1 keeps nodes out of dynamic batches, mode 2 only those with a fade other than zero. A
// missing shader or any other mode gives 0, which also keeps the result within the two bits
// ApplyShaderPass stores.
uint32_t BatchRenderer::DisableBatchingMode(const Shader* shader)
{
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    const uint32_t mode = form != nullptr ? form->GetDisableBatching() : 0;
    return mode == 1 || mode == 2 ? mode : 0;
}

// Does not flush, so the caller has to: nodes gathered earlier would otherwise be drawn with the
// new pass's channels.
void BatchRenderer::ApplyShaderPass(ShaderPassContext& context, Material& material, Shader* shader, Lumivex::Pass& pass,
                                    int passIndex, bool forbidDynamicBatching, uint32_t batchingFlags)
{
    const bool candidate = m_InstancingAllowed && pass.GetHasInstancingVariant();
    const bool callerAllows = (batchingFlags & kBatchingFlagInstancing) != 0;
    // Bit 0 says the pass can be instanced, bit 1 that the caller allows it. Bit 2, kept here,
    // belongs to the batch and says whether its property values can differ per instance.
    m_InstancingState = (m_InstancingState & 4) | (candidate ? 1 : 0) | (callerAllows ? 2 : 0);
    const bool instanced = candidate && callerAllows;
    // The keyword is set before SetPassFast because the context passed there carries it. Disabling
    // it explicitly keeps an earlier instanced pass from leaking into this one.
    if (instanced)
        context.keywords.Enable(kKeywordInstancingOn);
    else
        context.keywords.Disable(kKeywordInstancingOn);
    MaterialSubPrograms chosen = {};
    ++m_Stats.passesApplied;
    m_Channels = material.SetPassFast(pass, context, shader, passIndex, true, instanced ? &chosen : nullptr);
    if (m_Channels != nullptr && instanced)
    {
        bool changed = false;
        for (int i = 0; i < 6; ++i)
            changed |= chosen[i] != m_InstancedSubPrograms[i];
        // The layout is built again only when one of the six programs differs, so passes sharing
        // programs reuse it.
        if (changed)
        {
            for (int i = 0; i < 6; ++i)
                m_InstancedSubPrograms[i] = chosen[i];
            m_InstancedInfo.Clear();
            m_InstancedInfo.BuildFrom(m_InstancedSubPrograms);
        }
        // Set even when the layout is reused, since another material can use the same programs
        // with other defaults.
        const SharedMaterialData* data = material.GetSharedMaterialData();
        m_InstancedInfo.defaultProperties = data != nullptr ? &data->properties : nullptr;
    }
    else
    {
        // Clearing the program list too makes the next instanced pass compare unequal and rebuild
        // the layout cleared here.
        m_InstancedInfo.Clear();
        m_InstancedSubPrograms.Clear();
    }
    // Bit 0 is the lowest bit of the channels' source map, bit 1 forbids dynamic batching, and
    // bits 2 and 3 hold the disable mode. Bits 0 and 1 with mode 2 give 1 + 2 + 8 = 11.
    m_PassState = 0;
    if (m_Channels != nullptr && (m_Channels->m_SourceMap & 1) != 0)
        m_PassState |= 1;
    if (forbidDynamicBatching)
        m_PassState |= 2;
    m_PassState |= DisableBatchingMode(shader) << 2;
}

// The matrix is set up before the callback is looked at; a node without one draws nothing and is
// not counted.
void BatchRenderer::DrawSingle(const BatchInstanceData& instance, const ChannelAssigns& channels)
{
    const RenderNode& node = m_Queue.GetNode(instance.nodeIndex);
    SetupObjectMatrix(GetGfxDevice(), node.rendererData.m_TransformInfo.worldMatrix,
                      TransformType(node.rendererData.m_TransformInfo.transformType));
    if (node.renderCallback != nullptr)
    {
        // A node drawn alone carries its renderer's own values as a run of like nodes does.
        if (node.customProperties != nullptr)
            GetGfxDevice().SetShaderPropertiesShared(*node.customProperties);
        ++m_Stats.singleDraws;
        node.renderCallback(m_Queue, instance.nodeIndex, channels, int(instance.subsetIndex));
    }
}

// Takes a node under the pass applied last, and drops it when that pass failed or the index is out
// of range. Property hashes are not compared with a batch already begun, so a caller asks
// AcceptsNode first and flushes when it refuses.
void BatchRenderer::Add(const BatchInstanceData& instance)
{
    if (m_Channels == nullptr || instance.nodeIndex >= m_Queue.GetNodeCount())
        return;
    if (m_Builtins.HasPendingValues())
        m_Builtins.PerformFlushProperties();
    const RenderNode& node = m_Queue.GetNode(instance.nodeIndex);
    // DrawRun calls the first node's function for the whole run, so a node with other functions or
    // flags must start a new batch.
    if (BatchCallbackKey(node.renderCallback) != m_RenderCallback ||
        BatchCallbackKey(node.renderMultipleCallback) != m_RenderMultipleCallback || node.batchFlags != m_BatchFlags)
    {
        Flush();
        m_RenderCallback = BatchCallbackKey(node.renderCallback);
        m_RenderMultipleCallback = BatchCallbackKey(node.renderMultipleCallback);
        m_BatchFlags = node.batchFlags;
    }
    if (IsInstanced())
    {
        if (m_Instances.empty())
        {
            m_BatchPropertiesHash = node.customPropertiesHash;
            m_BatchLayoutHash = node.customPropertiesLayoutHash;
            // A node without values of its own always qualifies. Otherwise the layout decides
            // whether the values can go per instance; if they cannot, they are set once for the
            // batch.
            const bool perInstance = node.customProperties == nullptr || m_BatchLayoutHash == 0 ||
                                     m_InstancedInfo.IsInstanceable(*node.customProperties);
            m_InstancingState = perInstance ? (m_InstancingState | 4) : (m_InstancingState & ~4u);
            if (!perInstance)
                GetGfxDevice().SetShaderPropertiesShared(*node.customProperties);
        }
        m_Instances.push_back(instance);
        return;
    }
    const uint32_t disableMode = (m_PassState >> 2) & 3;
    // A NaN fade is not equal to zero, so it counts as fading.
    const bool fading = !(node.lodFade == 0.0F);
    const bool mayJoin = (m_PassState & 1) != 0 && (node.batchFlags & 1) != 0 && disableMode != 1 &&
                         !(disableMode == 2 && fading) && node.renderMultipleCallback != nullptr;
    if (!mayJoin)
    {
        // The gathered nodes are drawn first to keep the order in which they were added.
        Flush();
        DrawSingle(instance, *m_Channels);
        m_BatchPropertiesHash = node.customPropertiesHash;
        return;
    }
    if (m_Instances.empty())
        m_BatchPropertiesHash = node.customPropertiesHash;
    m_Instances.push_back(instance);
}

bool BatchRenderer::AcceptsNode(const RenderNode& node)
{
    // For a pass that can be instanced, bit 1 of the node's flags must match the caller's
    // permission: flags of 2 fit a state of 3 but not a state of 1.
    if ((m_InstancingState & 1) != 0 && ((node.batchFlags >> 1) & 1) != ((m_InstancingState >> 1) & 1))
        return false;
    if (node.customPropertiesHash == m_BatchPropertiesHash)
        return true;
    // Without instancing, different values cannot share a batch.
    if (!IsInstanced())
        return false;
    const uint32_t layout = node.customPropertiesLayoutHash;
    // Same layout, other values: the answer found for this layout still holds, so IsInstanceable
    // is not asked again.
    if (layout == m_BatchLayoutHash)
        return (m_InstancingState & 4) != 0;
    const bool before = (m_InstancingState & 4) != 0;
    m_BatchLayoutHash = layout;
    const bool now =
        layout == 0 || node.customProperties == nullptr || m_InstancedInfo.IsInstanceable(*node.customProperties);
    m_InstancingState = now ? (m_InstancingState | 4) : (m_InstancingState & ~4u);
    // Both sides must qualify: a batch whose values were set once for all cannot take a node with
    // different ones.
    return before && now;
}

void BatchRenderer::DrawRun(const BatchInstanceData* instances, size_t count, const ChannelAssigns& channels)
{
    if (count == 0)
        return;
    const bool instanced = IsInstanced();
    // A single node under an instanced pass still goes through the multiple function, which
    // receives the instancing layout that DrawSingle does not pass on.
    if (count == 1 && !instanced)
    {
        DrawSingle(instances[0], channels);
        return;
    }
    const RenderNode& head = m_Queue.GetNode(instances[0].nodeIndex);
    if (head.renderMultipleCallback == nullptr)
    {
        // Nodes without a render-multiple function (only an instanced pass gathers them) draw alone.
        for (size_t i = 0; i < count; ++i)
            DrawSingle(instances[i], channels);
        return;
    }
    RenderMultipleData data;
    // Points at the caller's array. Flush empties that array once the draw returns, so the
    // callback must not keep the pointer.
    data.instances = instances;
    data.count = uint32_t(count);
    data.allowDynamicBatching = m_DynamicBatching && (m_PassState & 2) == 0;
    data.instancing = instanced ? &m_InstancedInfo : nullptr;
    if (instanced)
    {
        ++m_Stats.instancedBatches;
        m_Stats.instancedInstances += uint32_t(count);
    }
    else
    {
        ++m_Stats.batches;
        m_Stats.batchedInstances += uint32_t(count);
    }
    head.renderMultipleCallback(m_Queue, data, channels);
}

void BatchRenderer::Flush()
{
    if (m_Instances.empty())
        return;
    // After a failed pass, or one set by RenderSingleWithPass, there are no channels and any
    // gathered nodes are discarded undrawn.
    if (m_Channels != nullptr)
        DrawRun(m_Instances.data(), m_Instances.size(), *m_Channels);
    m_Instances.resize_uninitialized(0);
}

void BatchRenderer::RenderBatch(const BatchInstanceData* instances, size_t count, const ChannelAssigns& channels)
{
    // All indices are checked before anything is drawn, so one bad index drops the whole batch,
    // not just its own node.
    for (size_t i = 0; i < count; ++i)
        if (instances[i].nodeIndex >= m_Queue.GetNodeCount())
            return;
    DrawRun(instances, count, channels);
}

bool BatchRenderer::RenderSingleWithPass(ShaderPassContext& context, Material& material, Shader* shader,
                                         Lumivex::Pass& pass, int passIndex, uint32_t nodeIndex, int subsetIndex,
                                         bool allowOverride)
{
    // The pending instances were added under the pass applied before.
    Flush();
    // The node is drawn alone, so the pass is applied without instancing whatever the previous
    // pass used.
    context.keywords.Disable(kKeywordInstancingOn);
    m_InstancedSubPrograms.Clear();
    m_InstancedInfo.Clear();
    ++m_Stats.passesApplied;
    const ChannelAssigns* channels = material.SetPassFast(pass, context, shader, passIndex, true, nullptr);
    // Another pass is applied now: later nodes must not draw under the previous pass's channels.
    m_Channels = nullptr;
    if (m_Builtins.HasPendingValues())
        m_Builtins.PerformFlushProperties();
    // The pass has been applied by now even when this returns false, so the caller must apply its
    // own pass again before adding nodes.
    if (channels == nullptr || nodeIndex >= m_Queue.GetNodeCount())
        return false;
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    if (allowOverride && node.renderSingleOverride != nullptr)
    {
        SetupObjectMatrix(GetGfxDevice(), node.rendererData.m_TransformInfo.worldMatrix,
                          TransformType(node.rendererData.m_TransformInfo.transformType));
        ++m_Stats.singleDraws;
        node.renderSingleOverride(m_Queue, nodeIndex, *channels, subsetIndex);
    }
    else
        DrawSingle({nodeIndex, uint32_t(subsetIndex)}, *channels);
    m_BatchPropertiesHash = node.customPropertiesHash;
    return true;
}
