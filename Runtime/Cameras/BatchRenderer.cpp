#include "Runtime/Cameras/BatchRenderer.h"

#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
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

const void* BatchCallbackKey(RenderNode::RenderBatchCallback callback)
{
    return reinterpret_cast<const void*>(callback);
}
} // namespace

BatchRenderer::BatchRenderer(RenderNodeQueue& queue, bool dynamicBatching, bool instancing)
    : m_Queue(queue), m_Instances(kMemTempJobAlloc), m_NodeIndices(kMemTempJobAlloc),
      m_DynamicBatching(dynamicBatching), m_InstancingAllowed(instancing && InstancedPropInfo::gInstancingEnabled)
{
    m_Instances.reserve(kBatchInstanceReserve);
}

uint32_t BatchRenderer::DisableBatchingMode(const Shader* shader)
{
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    const uint32_t mode = form != nullptr ? form->GetDisableBatching() : 0;
    return mode == 1 || mode == 2 ? mode : 0;
}

void BatchRenderer::ApplyShaderPass(ShaderPassContext& context, Material& material, Shader* shader, Lumivex::Pass& pass,
                                    int passIndex, bool forbidDynamicBatching, uint32_t batchingFlags)
{
    const bool candidate = m_InstancingAllowed && pass.GetHasInstancingVariant();
    const bool callerAllows = (batchingFlags & kBatchingFlagInstancing) != 0;
    m_InstancingState = (m_InstancingState & 4) | (candidate ? 1 : 0) | (callerAllows ? 2 : 0);
    const bool instanced = candidate && callerAllows;
    if (instanced)
        context.keywords.Enable(kKeywordInstancingOn);
    else
        context.keywords.Disable(kKeywordInstancingOn);
    MaterialSubPrograms chosen = {};
    m_Channels = material.SetPassFast(pass, context, shader, passIndex, true, instanced ? &chosen : nullptr);
    if (m_Channels != nullptr && instanced)
    {
        bool changed = false;
        for (int i = 0; i < 6; ++i)
            changed |= chosen[i] != m_InstancedSubPrograms[i];
        if (changed)
        {
            for (int i = 0; i < 6; ++i)
                m_InstancedSubPrograms[i] = chosen[i];
            m_InstancedInfo.Clear();
            m_InstancedInfo.BuildFrom(m_InstancedSubPrograms);
        }
        const SharedMaterialData* data = material.GetSharedMaterialData();
        m_InstancedInfo.defaultProperties = data != nullptr ? &data->properties : nullptr;
    }
    else
    {
        m_InstancedInfo.Clear();
        m_InstancedSubPrograms.Clear();
    }
    m_PassState = 0;
    if (m_Channels != nullptr && (m_Channels->m_SourceMap & 1) != 0)
        m_PassState |= 1;
    if (forbidDynamicBatching)
        m_PassState |= 2;
    m_PassState |= DisableBatchingMode(shader) << 2;
}

void BatchRenderer::DrawSingle(const BatchInstanceData& instance)
{
    const RenderNode& node = m_Queue.GetNode(instance.nodeIndex);
    SetupObjectMatrix(GetGfxDevice(), node.rendererData.m_TransformInfo.worldMatrix,
                      TransformType(node.rendererData.m_TransformInfo.transformType));
    if (node.renderCallback != nullptr)
        node.renderCallback(m_Queue, instance.nodeIndex, *m_Channels, int(instance.subsetIndex));
}

void BatchRenderer::Add(const BatchInstanceData& instance)
{
    if (m_Channels == nullptr || instance.nodeIndex >= m_Queue.GetNodeCount())
        return;
    const RenderNode& node = m_Queue.GetNode(instance.nodeIndex);
    if (BatchCallbackKey(node.renderCallback) != m_RenderCallback ||
        BatchCallbackKey(node.renderMultipleCallback) != m_RenderMultipleCallback ||
        BatchCallbackKey(node.renderBatchCallback) != m_RenderBatchCallback || node.batchFlags != m_BatchFlags)
    {
        Flush();
        m_RenderCallback = BatchCallbackKey(node.renderCallback);
        m_RenderMultipleCallback = BatchCallbackKey(node.renderMultipleCallback);
        m_RenderBatchCallback = BatchCallbackKey(node.renderBatchCallback);
        m_BatchFlags = node.batchFlags;
    }
    if (IsInstanced())
    {
        if (m_Instances.empty())
        {
            m_BatchPropertiesHash = node.customPropertiesHash;
            m_BatchLayoutHash = node.customPropertiesHash;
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
                         !(disableMode == 2 && fading) &&
                         (node.renderMultipleCallback != nullptr || node.renderBatchCallback != nullptr);
    if (!mayJoin)
    {
        Flush();
        DrawSingle(instance);
        m_BatchPropertiesHash = node.customPropertiesHash;
        return;
    }
    if (m_Instances.empty())
        m_BatchPropertiesHash = node.customPropertiesHash;
    m_Instances.push_back(instance);
}

bool BatchRenderer::AcceptsNode(const RenderNode& node)
{
    if ((m_InstancingState & 1) != 0 && ((node.batchFlags >> 1) & 1) != ((m_InstancingState >> 1) & 1))
        return false;
    if (node.customPropertiesHash == m_BatchPropertiesHash)
        return true;
    if (!IsInstanced())
        return false;
    // The nodes carry one hash for their sheet's layout and values.
    const uint32_t layout = node.customPropertiesHash;
    if (layout == m_BatchLayoutHash)
        return (m_InstancingState & 4) != 0;
    const bool before = (m_InstancingState & 4) != 0;
    m_BatchLayoutHash = layout;
    const bool now =
        layout == 0 || node.customProperties == nullptr || m_InstancedInfo.IsInstanceable(*node.customProperties);
    m_InstancingState = now ? (m_InstancingState | 4) : (m_InstancingState & ~4u);
    return before && now;
}

void BatchRenderer::Flush()
{
    if (m_Instances.empty())
        return;
    if (IsInstanced() && m_Channels != nullptr)
    {
        const RenderNode& head = m_Queue.GetNode(m_Instances[0].nodeIndex);
        if (head.renderInstancedCallback != nullptr)
        {
            RenderMultipleData data;
            data.instances = m_Instances.data();
            data.count = uint32_t(m_Instances.size());
            data.allowDynamicBatching = m_DynamicBatching && (m_PassState & 2) == 0;
            data.instancing = &m_InstancedInfo;
            head.renderInstancedCallback(m_Queue, data, *m_Channels);
        }
        else
        {
            // Nodes that cannot draw instanced draw one at a time.
            for (const BatchInstanceData& instance : m_Instances)
                DrawSingle(instance);
        }
        m_Instances.resize_uninitialized(0);
        return;
    }
    if (m_Instances.size() == 1 || m_Channels == nullptr)
    {
        if (m_Channels != nullptr)
            DrawSingle(m_Instances[0]);
        m_Instances.resize_uninitialized(0);
        return;
    }
    const RenderNode& head = m_Queue.GetNode(m_Instances[0].nodeIndex);
    if (head.renderBatchCallback != nullptr)
    {
        head.renderBatchCallback(m_Queue, m_Instances.data(), uint32_t(m_Instances.size()), *m_Channels,
                                 m_DynamicBatching && (m_PassState & 2) == 0);
        m_Instances.resize_uninitialized(0);
        return;
    }
    if (!m_DynamicBatching || (m_PassState & 2) != 0)
    {
        // Render-multiple functions cannot yet be told not to merge: such batches draw one by one.
        for (const BatchInstanceData& instance : m_Instances)
            DrawSingle(instance);
        m_Instances.resize_uninitialized(0);
        return;
    }
    const RenderNode& first = m_Queue.GetNode(m_Instances[0].nodeIndex);
    m_NodeIndices.resize_uninitialized(m_Instances.size());
    for (size_t i = 0; i < m_Instances.size(); ++i)
        m_NodeIndices[i] = m_Instances[i].nodeIndex;
    first.renderMultipleCallback(m_Queue, m_NodeIndices.data(), uint32_t(m_NodeIndices.size()), *m_Channels);
    m_Instances.resize_uninitialized(0);
}
