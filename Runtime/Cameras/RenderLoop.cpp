/*
 * Draws one camera render and keeps the data its stages share. InitializeRenderLoopContext has to
 * come before DoRenderLoop, and CleanupAfterRenderLoop ends the render by handing back the
 * temporary buffers and dropping the context. DoRenderLoop has PrepareFrame record the camera's
 * view, turns the render nodes into opaque and transparent items, and feeds those lists to the
 * stages in the hook table. Textures that a deferred path leaves in depth and depthNormals go on
 * to UpdateCameraDepthTextures, which adds the late objects. Between the opaque and transparent
 * parts, RenderImageFilters may move the camera to another target.
 */
#include "Runtime/Cameras/RenderLoop.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

RenderLoopContext::RenderLoopContext(MemLabelIdentifier label)
    : ThreadSharedObject(label), opaqueObjects(kMemTempJobAlloc), transparentObjects(kMemTempJobAlloc)
{
}

RenderLoopContext::~RenderLoopContext()
{
    // Pairs with the Retain in InitializeRenderLoopContext; a context that was never given a scene
    // has nothing to release.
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
    // Types outside 0 to 15 are ignored. A texture already in the slot is overwritten without
    // being released, so only the last one stored is handed back at clean-up.
    if (type >= 0 && type < kRenderLoopTempBufferCount)
        loop->tempBuffers[type] = texture;
}

RenderTexture* GetRenderLoopTempBuffer(RenderLoop* loop, int type)
{
    // Slot 1 can be filled but is not read here, because this type stands for whatever target is
    // active at the time of the call.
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
    // The context keeps raw pointers into the scene, its node queues included, so it holds a
    // reference for as long as it lives.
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
    // The context must exist by now; it is dereferenced without a check.
    RenderLoopContext& frame = *context;
    frame.worldToCameraMatrix = camera->GetWorldToCameraMatrix();
    // A camera without a game object or transform sorts from the world origin.
    frame.cameraPosition = Vector3f(0, 0, 0);
    if (GameObject* go = camera->GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            frame.cameraPosition = transform->GetPosition();
    frame.renderRect = camera->GetRenderRectangle();
    const int sortMode = camera->GetTransparencySortMode();
    // Mode 2 forces sorting by view depth and mode 1 sorting by distance from the eye; other modes
    // follow the camera's own projection.
    frame.sortOrthographic = sortMode == 2 ? true : sortMode == 1 ? false : camera->GetOrthographic();
    frame.renderLoopFlag = loopFlag;
    frame.replacementShaderInUse = replacementShaderInUse;
    // Buffers have to be registered after this point: one stored earlier is forgotten here, and
    // CleanupAfterRenderLoop no longer finds it.
    for (RenderTexture*& slot : tempBuffers)
        slot = nullptr;
}

namespace
{
// Doubling from 1, so that a render's lists take a handful of allocations.
void AppendRenderObject(dynamic_array<RenderObjectData>& list, const RenderObjectData& item)
{
    // Capacity goes 1, 2, 4, 8 and so on, so 100 items take eight reservations, ending at 128.
    if (list.size() == list.capacity())
        list.reserve(list.capacity() == 0 ? 1 : list.capacity() * 2);
    list.push_back(item);
}

Shader* ShaderOfMaterial(int materialInstanceID)
{
    // ID 0, an ID that no longer leads to a material, and a material without a shader all end at
    // the default shader, so the item is still drawn.
    Material* material =
        materialInstanceID != 0 ? dynamic_cast<Material*>(Object::IDToPointer(materialInstanceID)) : nullptr;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    return shader != nullptr ? shader : Shader::GetDefault();
}

// The shader's own queue (its active sub-shader's, else the shader's); the geometry queue when it
// gives none.
int ShaderRenderQueue(const Shader* shader, int subShaderIndex)
{
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (form == nullptr || form->GetSubShaderCount() == 0)
        return kGeometryRenderQueue;
    // An index out of range, such as the -1 passed when there is no replacement shader, selects
    // the active sub-shader.
    if (subShaderIndex < 0 || subShaderIndex >= form->GetSubShaderCount())
        subShaderIndex = form->GetActiveSubShaderIndex();
    const int queue = form->GetRenderQueue(subShaderIndex);
    return queue >= 0 ? queue : kGeometryRenderQueue;
}
} // namespace

void BuildRenderObjectLists(RenderLoopContext& context, const CullResults* cull)
{
    // Items are appended in node order, then material order; sorting is left to the loops that
    // receive the lists.
    context.opaqueObjects.clear();
    context.transparentObjects.clear();
    const ShaderReplaceData replace = cull != nullptr ? cull->shaderReplaceData : ShaderReplaceData();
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
        // Only the third row of the view matrix is needed for the centre's view-space z. It is
        // negative in front of the camera: a centre 10 units ahead gives -10, and cameraDepth
        // becomes 10.
        const float viewZ =
            view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
        float distance = viewZ;
        if (!context.sortOrthographic)
        {
            const Vector3f d = centre - eye;
            // The minus sign makes both measures grow towards the camera. An offset of (3, 0, 4)
            // from the eye gives -25, which ranks as farther than -4. No square root is needed,
            // since only the order counts.
            distance = -(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        // A positive fudge makes the object sort as if it were farther away: -25 with a fudge of 5
        // becomes -30. In the perspective case it is therefore in squared units. cameraDepth is
        // left without it.
        distance -= node.sortingFudge;
        const StaticBatchInfo& batch = node.rendererData.m_StaticBatchInfo;
        for (int j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& material = node.materials[j];
            Shader* shader = ShaderOfMaterial(material.materialInstanceID);
            int subShader = -1;
            if (replace.replacementShader != nullptr)
            {
                // The material itself is needed here, not just its shader, because it can override
                // the replacement tag.
                const Material* owner = material.materialInstanceID != 0
                                            ? dynamic_cast<Material*>(Object::IDToPointer(material.materialInstanceID))
                                            : nullptr;
                subShader = CalculateSubShaderIndexToUse(owner, shader, replace);
                // Only this material's item is dropped; the node's other materials may still match
                // the replacement shader.
                if (subShader < 0)
                    continue;
            }
            // A queue set on the material wins even over a replacement shader's; a negative value
            // means that none is set.
            int renderQueue = material.customRenderQueue;
            if (renderQueue < 0)
                renderQueue = replace.replacementShader != nullptr
                                  ? ShaderRenderQueue(replace.replacementShader, subShader)
                                  : ShaderRenderQueue(shader, -1);
            // Materials beyond the batch's sub-meshes draw the last one again. With firstSubMesh
            // 5, subMeshCount 2 and four materials, the subsets are 5, 6, 6, 6. A subMeshCount of
            // 0 applies no clamp.
            const int s = (batch.subMeshCount != 0 && j >= batch.subMeshCount) ? batch.subMeshCount - 1 : j;
            const uint16_t subset = uint16_t(batch.firstSubMesh + s);
            RenderObjectData item;
            item.shader = replace.replacementShader != nullptr ? replace.replacementShader : shader;
            item.materialInstanceID = material.materialInstanceID;
            item.nodeIndex = i;
            item.queue = int16_t(renderQueue);
            item.subsetIndex = subset;
            item.subShaderIndex = int16_t(subShader);
            item.materialIndex = uint16_t(j);
            item.distance = distance;
            item.cameraDepth = -viewZ;
            // The mesh goes in the upper half and the subset in the lower, so mesh 3 with subset 2
            // gives 0x30002 and the subsets of one mesh get neighbouring keys.
            item.meshSubsetKey = (node.meshID << 16) | subset;
            // Queue 2500 is still opaque and 2501 is already transparent.
            AppendRenderObject(
                renderQueue <= kLastOpaqueRenderQueue ? context.opaqueObjects : context.transparentObjects, item);
        }
    }
}

namespace
{
void RunCameraEvent(Camera& camera, int event)
{
    if (auto hook = GetRenderLoopStageHooks().cameraEvent)
        hook(camera, event, GetDefaultPassContext());
}

// The late objects' depth and depth-normals, drawn into the deferred paths' textures.
void UpdateCameraDepthTextures(RenderLoopContext& context, RenderTexture* depth, RenderTexture* depthNormals,
                               const RenderObjectList& objects, bool depthFlag, bool skipDepth, bool remainingPass,
                               ShaderPassContext& pass)
{
    // The forward path leaves depth null, so its transparent items end here.
    if (depth == nullptr || objects.empty())
        return;
    Camera& camera = *context.camera;
    const RenderLoopStageHooks& hooks = GetRenderLoopStageHooks();
    const int flags =
        remainingPass ? kRenderFlagSetRenderTarget : kRenderFlagSetRenderTarget | kRenderFlagSetRenderTargetFinal;
    // The late objects are tested against the depth of the target the camera is drawing to now,
    // which the image filters may have changed since the opaque part.
    RenderTexture* current = camera.GetCurrentTargetTexture();
    const RenderSurfaceHandle currentDepth =
        current != nullptr ? current->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    if (!skipDepth && GetGraphicsCaps().hasDepthStencilTextures && (camera.GetDepthTextureMode() & 1) != 0)
    {
        // With depthFlag set, the texture is bound with its own surfaces. Otherwise only its
        // colour surface is written, paired with the camera target's depth.
        if (depthFlag)
            RenderTexture::SetActive(depth, 0, -1, 0, 0);
        else
        {
            RenderSurfaceHandle color = depth->GetColorSurfaceHandle();
            RenderTexture::SetActive(1, &color, currentDepth, &depth, 0, -1, 0, 0);
        }
        if (hooks.depthPass != nullptr)
            hooks.depthPass(objects, context.sharedScene, context.shaderReplaceData, false, pass);
        // The pass above left a depth texture bound; this puts the camera's own target and state
        // back before anything else draws.
        camera.SetupRender(pass, flags);
    }
    // Bit 1 of the mode asks for the depth texture and bit 2 for depth-normals, so a mode of 3
    // runs both parts.
    if (depthNormals == nullptr || (camera.GetDepthTextureMode() & 2) == 0)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
    Shader* shader = builtin.m_Shader;
    // With the built-in shader disabled or missing, the depth-normals texture keeps what the path
    // drew, without the late objects.
    if (builtin.m_Mode == BuiltinShaderSettings::kBuiltinShaderDisabled || shader == nullptr)
        return;
    RenderSurfaceHandle color = depthNormals->GetColorSurfaceHandle();
    RenderTexture::SetActive(1, &color, currentDepth, &depthNormals, 0, -1, 0, 0);
    if (hooks.shaderReplacement != nullptr)
        hooks.shaderReplacement(objects, context.sharedScene, shader, "RenderType", pass);
    camera.SetupRender(pass, flags);
}

void RenderRemainingObjectsThatCantHandleDeferred(int path, RenderLoopContext& context, const CullResults& cull,
                                                  bool depthFlag, RenderTexture* depth, RenderTexture* depthNormals,
                                                  RenderObjectList& remaining)
{
    if (remaining.empty())
        return;
    // Deferred shading applies fog itself; its leftovers must not add it a second time.
    RenderSettings* settings = path == kRenderPathDeferred ? GetRenderSettingsPtr() : nullptr;
    // In the pre-pass path settings is null, so the fog setting is neither changed nor restored.
    const bool fog = settings != nullptr && settings->GetUseFog();
    if (settings != nullptr)
        settings->SetUseFogNoDirty(false);
    // The leftovers draw as opaque items, without dynamic batching and without a clear, which
    // would wipe the image the deferred path has just made.
    if (auto forward = GetRenderLoopStageHooks().forward)
        forward(context, remaining, cull, true, true, false, kRenderFlagDontCopyExistingTarget);
    // skipDepth is true, so the leftovers are added to the depth-normals texture only.
    UpdateCameraDepthTextures(context, depth, depthNormals, remaining, depthFlag, true, true, GetDefaultPassContext());
    if (settings != nullptr)
        settings->SetUseFogNoDirty(fog);
}
} // namespace

void ApplyPerspectiveMatrix(const Camera& camera, bool jittered)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(jittered ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix());
    device.SetViewMatrix(camera.ExtractCameraRenderingParams().worldToCameraMatrix);
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& cull, ShadowMapCache* cache, bool loopFlag)
{
    // InitializeRenderLoopContext must have run for this loop, since the context is used
    // unchecked.
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    context.shadowJobData = cull.shadowJobData;
    if (cull.shadowCullData.sceneCullParameters != nullptr)
        context.shadowCullingParameters = *cull.shadowCullData.sceneCullParameters;
    context.shadowMapCache = cache;
    if (cache != nullptr)
        cache->BeginRender();
    GfxDevice& device = GetGfxDevice();
    // Read before any stage runs, so that the last line can restore it whatever the stages set.
    const bool wireframe = device.GetWireframe();
    // Must precede BuildRenderObjectLists, which reads the view matrix, eye position and sort mode
    // set here.
    loop.PrepareFrame(loopFlag, cull.shaderReplaceData.replacementShader != nullptr);
    BuildRenderObjectLists(context, &cull);
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    const RenderLoopStageHooks& hooks = GetRenderLoopStageHooks();
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool depthFlag = false;
    if (renderingPath == kRenderPathDeferred || renderingPath == kRenderPathPrePass)
    {
        RenderObjectList remaining(kMemTempJobAlloc);
        auto loopFunction = renderingPath == kRenderPathDeferred ? hooks.deferred : hooks.prePass;
        if (loopFunction != nullptr)
            loopFunction(context, context.opaqueObjects, remaining, cull, depth, depthNormals, depthFlag);
        // If the path has no hook, remaining is still empty and this returns at once.
        RenderRemainingObjectsThatCantHandleDeferred(renderingPath, context, cull, depthFlag, depth, depthNormals,
                                                     remaining);
    }
    else if (hooks.forward != nullptr)
        hooks.forward(context, context.opaqueObjects, cull, true, false, true, 0);
    // Comes after the opaque items and before the transparent ones, which have to blend over the
    // sky.
    camera.RenderSkybox();
    if (hooks.motionVectors != nullptr)
        hooks.motionVectors(context);
    RenderImageFilters(loop, camera.GetTargetTexture(), true);
    // The stages in between may have left other matrices on the device. The transparent items also
    // have their own choice of jitter.
    ApplyPerspectiveMatrix(camera, camera.GetUseJitteredProjectionMatrixForTransparentRendering());
    if (hooks.forward != nullptr)
        hooks.forward(context, context.transparentObjects, cull, false, false, false, 0);
    // Here skipDepth is false, so transparent items can reach the depth texture as well as the
    // depth-normals.
    UpdateCameraDepthTextures(context, depth, depthNormals, context.transparentObjects, depthFlag, false, false,
                              GetDefaultPassContext());
    device.SetProjectionMatrix(camera.GetProjectionMatrix());
    device.SetViewMatrix(camera.ExtractCameraRenderingParams().worldToCameraMatrix);
    device.SetWireframe(wireframe);
}

void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque)
{
    Camera& camera = *loop.camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    ImageFilters& filters = loop.imageFilters;
    RunCameraEvent(camera, afterOpaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    const bool needsRT = camera.CalculateNeedsToRenderIntoRT();
    const bool anyFilters = !filters.GetOpaqueFilters().empty() || !filters.GetFinalFilters().empty();
    // Without any filter there is nothing to copy, whatever the camera draws to.
    const bool usesScreen = anyFilters && camera.GetUsesScreenForCompositing(needsRT);
    if (usesScreen)
    {
        // The camera drew straight onto the screen: the filters start from a copy of it.
        RenderTexture* grab = nullptr;
        // Only the chain about to run gets a copy; if its own list is empty, grab stays null even
        // when the other chain has filters.
        if (afterOpaque && !filters.GetOpaqueFilters().empty())
            grab = filters.GetTargetBeforeOpaque();
        else if (!afterOpaque && !filters.GetFinalFilters().empty())
            grab = filters.GetTargetAfterOpaque(needsRT, true);
        if (grab != nullptr)
        {
            GetGfxDevice().IgnoreNextUnresolveOnCurrentRenderTarget();
            const RectInt r = RectfToRectInt(camera.GetCameraRect(false));
            // The size is clamped to the texture: a 1920 by 1080 camera rectangle with a 1280 by
            // 720 texture copies 1280 by 720 pixels from the rectangle's origin.
            grab->GrabPixels(r.x, r.y, std::min(r.width, grab->GetGPUWidth()),
                             std::min(r.height, grab->GetGPUHeight()));
            grab->CorrectVerticalTexelSize(false);
        }
    }
    filters.DoRender(pass, target, needsRT, afterOpaque, usesScreen, camera.GetUsingHDR());
    // The rest of the scene goes where the after-opaque filters left it; without filters the
    // camera keeps its target.
    if (afterOpaque && !usesScreen && anyFilters)
        camera.SetCurrentRenderTexture(filters.GetTargetAfterOpaque(needsRT, false));
    RunCameraEvent(camera, afterOpaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

void CleanupAfterRenderLoop(RenderLoop& loop)
{
    for (RenderTexture*& slot : loop.tempBuffers)
    {
        // A slot is emptied even when the manager is already gone, so a second call releases
        // nothing twice.
        if (slot != nullptr)
            if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
                manager->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
    if (loop.context != nullptr)
        loop.context->Release();
    // IsInitializedRenderLoop reports false from here on, and the next initialisation finds no
    // leftover context to release.
    loop.context = nullptr;
}
