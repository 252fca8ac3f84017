#include "Runtime/Cameras/RenderLoop.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

RenderLoopContext::RenderLoopContext(MemLabelIdentifier label)
    : ThreadSharedObject(label), opaqueObjects(kMemTempJobAlloc), transparentObjects(kMemTempJobAlloc)
{
}

RenderLoopContext::~RenderLoopContext()
{
    if (sharedScene != nullptr)
        sharedScene->Release();
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return TAVLO_NEW(RenderLoop, kMemDefault)(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        TAVLO_DELETE(loop, kMemDefault);
}

bool IsInitializedRenderLoop(const RenderLoop& loop)
{
    return loop.context != nullptr;
}

void AddRenderLoopTempBuffer(RenderLoop* loop, int type, RenderTexture* texture)
{
    if (type >= 0 && type < kRenderLoopTempBufferCount)
        loop->tempBuffers[type] = texture;
}

RenderTexture* GetRenderLoopTempBuffer(RenderLoop* loop, int type)
{
    if (type == 1)
        return RenderTexture::GetActive(0);
    return type >= 0 && type < kRenderLoopTempBufferCount ? loop->tempBuffers[type] : nullptr;
}

void InitializeRenderLoopContext(Camera* camera, SharedRendererScene& scene, RenderLoop* loop)
{
    // A render that never reached its clean-up left its context here: the loop's reference goes,
    // so the context and its scene are freed once the jobs still drawing from it let go.
    if (loop->context != nullptr)
        loop->context->Release();
    RenderLoopContext* context = TAVLO_NEW(RenderLoopContext, kMemTempJobAlloc)(kMemTempJobAlloc);
    scene.Retain();
    context->camera = camera;
    context->renderLoop = loop;
    context->sharedScene = &scene;
    context->nodeQueue = &scene.GetRenderNodeQueue();
    context->commandBufferQueue = &scene.GetCommandBufferQueue();
    loop->context = context;
}

void RenderLoop::PrepareFrame(bool loopFlag, bool replacementShaderInUse)
{
    RenderLoopContext& frame = *context;
    frame.worldToCameraMatrix = camera->GetWorldToCameraMatrix();
    frame.cameraPosition = Vector3f(0, 0, 0);
    if (GameObject* go = camera->GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            frame.cameraPosition = transform->GetPosition();
    frame.renderRect = camera->GetRenderRectangle();
    const int sortMode = camera->GetTransparencySortMode();
    frame.sortOrthographic = sortMode == 2 ? true : sortMode == 1 ? false : camera->GetOrthographic();
    frame.renderLoopFlag = loopFlag;
    frame.replacementShaderInUse = replacementShaderInUse;
    for (RenderTexture*& slot : tempBuffers)
        slot = nullptr;
}

namespace
{
// Doubling from 1, so that a render's lists take a handful of allocations.
void AppendRenderObject(dynamic_array<RenderObjectData>& list, const RenderObjectData& item)
{
    if (list.size() == list.capacity())
        list.reserve(list.capacity() == 0 ? 1 : list.capacity() * 2);
    list.push_back(item);
}

Shader* ShaderOfMaterial(int materialInstanceID)
{
    Material* material =
        materialInstanceID != 0 ? dynamic_cast<Material*>(Object::IDToPointer(materialInstanceID)) : nullptr;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    return shader != nullptr ? shader : Shader::GetDefault();
}
} // namespace

void BuildRenderObjectLists(RenderLoopContext& context)
{
    context.opaqueObjects.clear();
    context.transparentObjects.clear();
    const RenderNodeQueue& queue = *context.nodeQueue;
    const Matrix4x4f& view = context.worldToCameraMatrix;
    const Vector3f& eye = context.cameraPosition;
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        const uint32_t castShadows =
            (node.rendererData.m_RendererFlags & BaseRenderer::kCastShadowsMask) >> BaseRenderer::kCastShadowsShift;
        if (castShadows == 3) // shadows only
            continue;
        if (node.materialCount <= 0 || node.materials == nullptr)
            continue;
        const Vector3f centre = node.rendererData.m_TransformInfo.worldAABB.m_Center;
        const float viewZ =
            view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
        float distance = viewZ;
        if (!context.sortOrthographic)
        {
            const Vector3f d = centre - eye;
            distance = -(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        distance -= node.sortingFudge;
        const StaticBatchInfo& batch = node.rendererData.m_StaticBatchInfo;
        for (int j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& material = node.materials[j];
            // Without a parsed render queue in shaders yet, a shader's own queue is the geometry one.
            const int renderQueue = material.customRenderQueue >= 0 ? material.customRenderQueue : kGeometryRenderQueue;
            const int s = (batch.subMeshCount != 0 && j >= batch.subMeshCount) ? batch.subMeshCount - 1 : j;
            const uint16_t subset = uint16_t(batch.firstSubMesh + s);
            RenderObjectData item;
            item.shader = ShaderOfMaterial(material.materialInstanceID);
            item.materialInstanceID = material.materialInstanceID;
            item.nodeIndex = i;
            item.queue = int16_t(renderQueue);
            item.subsetIndex = subset;
            item.subShaderIndex = -1;
            item.materialIndex = uint16_t(j);
            item.distance = distance;
            item.cameraDepth = -viewZ;
            item.meshSubsetKey = (node.meshID << 16) | subset;
            AppendRenderObject(
                renderQueue <= kLastOpaqueRenderQueue ? context.opaqueObjects : context.transparentObjects, item);
        }
    }
}

void CleanupAfterRenderLoop(RenderLoop& loop)
{
    for (RenderTexture*& slot : loop.tempBuffers)
    {
        if (slot != nullptr)
            if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
                manager->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
    if (loop.context != nullptr)
        loop.context->Release();
    loop.context = nullptr;
}
