/*
 * Supplies the steps that deferred lighting loops build on: per-light contexts, light volume
 * drawing, stencil layer masks and extra depth or depth-normals textures. A light goes through
 * CalculateLightGeom to pick a shape, and RenderLightGeom then draws a built-in mesh or one quad
 * per eye. Mesh ids, the default cookie and the shadow services are file-level state without a
 * lock, and volumes appear only after InitLightMeshes has run. SetupActiveLightsContext and
 * CleanupActiveLightsContext form a pair: the first allocates and may take shadow jobs, the second
 * gives both back. Temporary textures come from the RenderBufferManager pool, and a step that gets
 * none is skipped.
 */
#include "Runtime/Cameras/DeferredUtils.h"

#include <cmath>
#include <mutex>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/DepthPass.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/TransformHierarchy.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace DeferredUtilsPrivate
{
const Lumivex::FastPropertyName kSLPropLightTexture0("_LightTexture0");
} // namespace DeferredUtilsPrivate

namespace
{
// Mesh slots hold instance ids, not pointers, so a mesh that has gone can be noticed by a lookup.
// 0 means none was found, and drawing with it does nothing.
int s_Icosahedron = 0;
int s_Icosphere = 0;
int s_Pyramid = 0;
// Filled by the first light without a cookie for which the render settings give one, then reused.
// While it is null, each such light asks again.
Texture* s_DefaultSpotCookie = nullptr;
// Starts with null entry points, which is why the code below tests a pointer before calling it.
ShadowMapServices s_ShadowMapServices;

// Render path numbers given to GetSubShaderForRenderPath; a negative answer means the shader has
// no sub-shader for that path, and the object is passed over.
const int kForwardRenderPathGroup = 2;
const int kPrePassRenderPathGroup = 3;

bool IsLiveMesh(int instanceID)
{
    return instanceID != 0 && PPtr<Mesh>(instanceID).GetPtr() != nullptr;
}

int FindBuiltinMesh(const char* name)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResourceInstanceID(TypeOf<Mesh>(), name) : 0;
}

// Searches by name only if the slot is empty or its mesh no longer resolves, so repeated calls
// cost little. A failed search stores 0, which makes the next call search again.
void KeepOrFindMesh(int& slot, const char* name)
{
    if (!IsLiveMesh(slot))
        slot = FindBuiltinMesh(name);
}

// Id 0 turns into a null mesh, which DrawMeshWithChannels ignores, so a volume whose mesh was not
// found is left out without an error.
void DrawLightMesh(GfxDevice& device, const ChannelAssigns* channels, int meshID, const Matrix4x4f& matrix)
{
    DrawMeshWithChannels(device, channels, meshID != 0 ? static_cast<Mesh*>(PPtr<Mesh>(meshID)) : nullptr, matrix);
}

bool ReceivesShadowsWithForwardSubShader(const RenderObjectData& object, const RenderNodeQueue& queue)
{
    // The index is tested before GetNode, so an object that points past the queue counts as not
    // qualifying.
    if (object.nodeIndex >= queue.GetNodeCount())
        return false;
    const RenderNode& node = queue.GetNode(object.nodeIndex);
    if ((node.rendererData.m_RendererFlags & BaseRenderer::kReceiveShadowsBit) == 0)
        return false;
    const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
    return form != nullptr && form->GetSubShaderForRenderPath(kForwardRenderPathGroup) >= 0;
}
} // namespace

void DrawMeshWithChannels(GfxDevice& device, const ChannelAssigns* channels, Mesh* mesh, const Matrix4x4f& matrix)
{
    // Tested before anything is sent, so a skipped draw leaves the device's world matrix as it
    // was.
    if (mesh == nullptr || channels == nullptr)
        return;
    device.SetWorldMatrix(matrix);
    MeshRenderingData data;
    data.Init(mesh, nullptr, 0, nullptr, nullptr);
    const uint32_t subMeshes = mesh->GetSubMeshCount();
    for (uint32_t s = 0; s < subMeshes; ++s)
    {
        MeshBuffers buffers;
        DrawBuffersRange range;
        // A sub-mesh that yields no buffers is skipped, and the rest are still drawn.
        if (data.ExtractMeshBuffersAndDrawRange(channels->GetSourceMap(), int(s), buffers, range, false))
            device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                               buffers.vertexDecl, *channels);
    }
    // Pairs with Init above. An early return added between the two would need its own Release.
    data.Release();
}

// Walks the layers upwards and hands out bits downwards from 3. For excluded = 0x26 (layers 1, 2
// and 5), layer 1 gets bit 3, layer 2 bit 2 and layer 5 bit 1; the other layers keep -1.
LightingLayers::LightingLayers(uint32_t excluded) : excludedLayers(excluded)
{
    for (int& bit : layerToStencilBit)
        bit = -1;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((excluded & (1u << layer)) == 0)
            continue;
        // The limit keeps the bit number from going below 0. The count below still rises for
        // layers beyond it, so a caller can see that some went without a bit.
        if (excludedLayerCount < kLightingLayerStencilBits)
            layerToStencilBit[layer] = kLightingLayerStencilBits - 1 - excludedLayerCount;
        ++excludedLayerCount;
    }
}

// Masks 0xFFFFFFFE and 0xFFFFFFFB leave lit = 0xFFFFFFFA, so the result is 0x5: layers 0 and 2 are
// each missed by some light. An empty list gives 0.
uint32_t CalculateLightingLayers(const ActiveLights& lights)
{
    uint32_t lit = 0xFFFFFFFFu;
    // A zero mask would clear lit and mark all 32 layers as excluded, using up the few stencil
    // bits for a light that lights nothing.
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            lit &= light.cullingMask;
    return ~lit;
}

// With layers 1, 2 and 5 on bits 3, 2 and 1, a light whose mask lacks only layers 2 and 5 gets (1
// << 2) | (1 << 1) = 6.
uint32_t LightMask(uint32_t cullingMask, const LightingLayers& layers)
{
    // A shortcut: with no unlit layer the loop would also end at 0.
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t mask = 0;
    const uint32_t unlit = ~cullingMask;
    // The -1 test is needed because shifting by a negative amount is undefined in C++.
    for (int layer = 0; layer < 32; ++layer)
        if ((unlit & (1u << layer)) != 0 && layers.layerToStencilBit[layer] != -1)
            mask |= 1u << layers.layerToStencilBit[layer];
    return mask;
}

const ShadowMapServices& GetShadowMapServices()
{
    return s_ShadowMapServices;
}

// Replaces the whole set, so a pointer left null in the argument switches that service off.
// CleanupActiveLightsContext reads the set current at that time, so jobs prepared under an earlier
// set are released through the new one.
void SetShadowMapServices(const ShadowMapServices& services)
{
    s_ShadowMapServices = services;
}

namespace
{
// Looks for a cached map first and asks for a job only without one, so at most one of cachedShadow
// and shadowJob is set.
void FillLightingContext(LightingContext& entry, const ActiveLight& light, const CullResults& cull,
                         ShadowMapCache* cache, const MinMaxAABB& receiverBounds, int shadowQuality)
{
    // Keeps a pointer into the caller's light list, so that list must outlive the context and must
    // not be resized meanwhile.
    entry.light = &light;
    entry.cachedShadow = nullptr;
    entry.shadowJob = nullptr;
    // The cache is searched by the light owner's instance id, which only the shared data holds, so
    // a light without that data cannot use a cached map.
    if (cache != nullptr && light.lightData != nullptr)
        entry.cachedShadow = FindShadowMapInCache(*cache, light.lightData->m_OwnerInstanceID);
    const ShadowMapServices& services = GetShadowMapServices();
    // A job needs all of these: no cached map, a shadowed light index, shadows on in the quality
    // settings and an installed service. Otherwise both pointers stay null and the light has no
    // shadow source.
    if (entry.cachedShadow == nullptr && light.shadowedLightIndex != -1 && shadowQuality != 0 &&
        services.prepareShadowMaps != nullptr)
        entry.shadowJob = services.prepareShadowMaps(cull, light, receiverBounds);
}
} // namespace

// Writes over the array pointer without freeing it, so a used context must go through
// CleanupActiveLightsContext before it is set up again.
void SetupActiveLightsContext(ActiveLightingContext& context, const ActiveLights& lights, const CullResults& cull,
                              ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    // Relies on the main light being the first entry of the list.
    const ActiveLight* mainLight = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int shadowQuality = quality != nullptr ? quality->GetCurrent().shadows : 0;
    // Array size from the per-type counts, less the main light, which has its own slot. One
    // directional, two spot and three point lights with a main light give 6 - 1 = 5.
    size_t total = lights.numDirLights + lights.numVisibleSpotLights + lights.numVisiblePointLights;
    if (mainLight != nullptr && total > 0)
        --total;
    context.lightCount = 0;
    context.mainLight = LightingContext();
    context.mainLight.light = mainLight;
    context.lights = total > 0 ? new LightingContext[total] : nullptr;
    for (const ActiveLight& light : lights.lights)
    {
        // The main light is recognised by address, so the loop must go by reference. The bound
        // stops writes past the array if the list holds more visible lights than the counts say.
        if (!light.isVisible || &light == mainLight || size_t(context.lightCount) >= total)
            continue;
        FillLightingContext(context.lights[context.lightCount++], light, cull, cache, receiverBounds, shadowQuality);
    }
    // Filled outside the loop, so the isVisible test does not apply to the main light.
    if (mainLight != nullptr)
        FillLightingContext(context.mainLight, *mainLight, cull, cache, receiverBounds, shadowQuality);
}

void CleanupActiveLightsContext(ActiveLightingContext& context)
{
    const ShadowMapServices& services = GetShadowMapServices();
    const auto release = [&services](LightingContext& entry)
    {
        if (entry.shadowJob != nullptr && services.releaseShadowJob != nullptr)
            services.releaseShadowJob(entry.shadowJob);
        // Cleared along with the array pointer and count below, so a second cleanup releases no
        // job twice and deletes only null.
        entry.shadowJob = nullptr;
    };
    for (int i = 0; i < context.lightCount; ++i)
        release(context.lights[i]);
    release(context.mainLight);
    delete[] context.lights;
    context.lights = nullptr;
    context.lightCount = 0;
}

// Sends the corners in order around the rectangle, starting at (x, y) and going along y first, as
// one quad primitive.
void RenderFullScreenQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns* channels,
                          const RectT<float>& rect, float depth)
{
    const Vector3f corners[4] = {Vector3f(rect.x, rect.y, depth), Vector3f(rect.x, rect.y + rect.height, depth),
                                 Vector3f(rect.x + rect.width, rect.y + rect.height, depth),
                                 Vector3f(rect.x + rect.width, rect.y, depth)};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const Vector3f& corner : corners)
    {
        // Depth matters only here, since the vertex itself is sent with z = 0. The point is passed
        // on as it comes, not scaled to unit length, so its distance survives in the normal.
        const Vector3f normal = camera.ViewportToCameraPoint(corner);
        device.ImmediateNormal(normal.x, normal.y, normal.z);
        device.ImmediateVertex(corner.x, corner.y, 0.0f);
    }
    device.ImmediateEnd();
}

// asQuad overrides the light type, and a type other than point or spot also ends as a quad. The
// matrix then stays identity, because quads are placed by screen rectangle.
LightGeom CalculateLightGeom(const ActiveLight& light, const Vector3f& position, const Matrix4x4f& lightToWorld,
                             bool asQuad, bool singlePassStereo)
{
    LightGeom geom;
    geom.matrix.SetIdentity();
    const SharedLightData* data = light.lightData;
    // The shared data's effective range takes precedence; the light's own range serves only when
    // there is no shared data.
    const float range = data != nullptr ? data->GetEffectiveRange() : light.range;
    if (light.lightType == kLightPoint && !asQuad)
    {
        // A translation with the range on its diagonal scales first and then moves, so a mesh
        // vertex v lands at position + range * v.
        geom.matrix.SetTranslate(position);
        geom.matrix.Get(0, 0) = range;
        geom.matrix.Get(1, 1) = range;
        geom.matrix.Get(2, 2) = range;
        // Chosen by the height of the first screen rectangle alone, also in stereo. A height of
        // 0.3 gives the icosphere, while exactly 0.25 still gives the icosahedron.
        geom.kind = light.screenRects[0].height > 0.25f ? kLightGeomIcosphere : kLightGeomIcosahedron;
        return geom;
    }
    if (light.lightType == kLightSpot && !asQuad)
    {
        // At distance range the cone's half width is range * tan(half angle), which is range / c.
        // With range 10 and c = 2 the scale is (5, 5, 10). The fallback of 1 matches a 90 degree
        // spot, where the half width equals the range.
        const float c = data != nullptr ? data->m_CotanHalfSpotAngle : 1.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(range / c, range / c, range));
        // The scale is applied first, in the light's own space, so the pyramid stretches along the
        // light's axes before it is turned and moved into the world.
        geom.matrix = lightToWorld * scale;
        geom.kind = kLightGeomPyramid;
        return geom;
    }
    geom.kind = kLightGeomQuad;
    geom.quadCount = singlePassStereo ? 2 : 1;
    return geom;
}

// A quad has no mesh and falls to the default, whose 0 draws nothing. A new volume kind needs a
// case here and a slot filled by InitLightMeshes.
int GetLightMeshInstanceID(LightGeomKind kind)
{
    switch (kind)
    {
    case kLightGeomIcosahedron:
        return s_Icosahedron;
    case kLightGeomIcosphere:
        return s_Icosphere;
    case kLightGeomPyramid:
        return s_Pyramid;
    default:
        return 0;
    }
}

void RenderLightGeom(GfxDevice& device, const Camera& camera, const ActiveLight& light, const Vector3f& position,
                     const Matrix4x4f& lightToWorld, bool asQuad, const ChannelAssigns* channels)
{
    const LightGeom geom = CalculateLightGeom(light, position, lightToWorld, asQuad,
                                              device.GetSinglePassStereo() != kSinglePassStereoNone);
    if (geom.kind != kLightGeomQuad)
    {
        DrawLightMesh(device, channels, GetLightMeshInstanceID(geom.kind), geom.matrix);
        return;
    }
    // Just beyond the near plane: with near at 0.3 the corner points are taken at 0.3003.
    const float depth = camera.GetProjectionNear() * 1.001f;
    // The eye number also selects the screen rectangle, so in single-pass stereo both entries must
    // be filled.
    for (int eye = 0; eye < geom.quadCount; ++eye)
        RenderFullScreenQuad(device, camera, channels, light.screenRects[eye], depth);
}

void InitLightMeshes()
{
    KeepOrFindMesh(s_Icosahedron, "icosahedron.fbx");
    KeepOrFindMesh(s_Icosphere, "icosphere.fbx");
    KeepOrFindMesh(s_Pyramid, "pyramid.fbx");
}

// The material is optional: without one the cookie is still looked up and returned. The result is
// null if the light has no cookie and no default was found either.
Texture* AssignCookieToMaterial(const SharedLightData& light, Material* material)
{
    Texture* cookie = light.m_Cookie;
    if (cookie == nullptr)
    {
        if (s_DefaultSpotCookie == nullptr)
            if (const RenderSettings* settings = GetRenderSettingsPtr())
                s_DefaultSpotCookie = settings->GetDefaultSpotCookie();
        cookie = s_DefaultSpotCookie;
    }
    if (material != nullptr)
        material->SetTexture(DeferredUtilsPrivate::kSLPropLightTexture0, cookie);
    return cookie;
}

void ResolveDepthIntoTextureIfNeeded(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& texture,
                                     TextureID& textureID, bool& resolved)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // Returns before any output is written, so the caller's own texture, id and flag hold on other
    // devices.
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* depth = pool != nullptr ? pool->GetTempBuffer(-1, -1, depthFormat, kRTFormatDepth,
                                                                 RenderBufferManager::kRBDepthResolve, 1, 0, 1)
                                           : nullptr;
    // No texture to resolve into: the depth stays where it is and nothing is reported resolved.
    if (depth == nullptr)
        return;
    depth->SetName("Deferred Depth");
    depth->SetFilterMode(0);
    // The surfaces have to exist before their handles are taken for the resolve below.
    depth->Create();
    AddRenderLoopTempBuffer(&loop, kRenderLoopResolvedDepthBuffer, depth);
    device.ResolveDepthIntoTexture(depth->GetColorSurfaceHandle(), depth->GetDepthSurfaceHandle());
    texture = depth;
    textureID = depth->GetTextureID();
    resolved = true;
}

void RenderForwardObjectsIntoDepth(RenderLoopContext& context, RenderTexture* target,
                                   const dynamic_array<RenderObjectData>* objects, RenderSurfaceHandle color,
                                   RenderSurfaceHandle depth, int, int, bool allObjects)
{
    if (objects == nullptr || objects->empty())
        return;
    // Declared at function scope because list may point to it until the depth pass has run.
    dynamic_array<RenderObjectData> chosen(kMemTempAlloc);
    const dynamic_array<RenderObjectData>* list = objects;
    if (!allObjects)
    {
        // Without a node queue the receive-shadows flag cannot be read, so nothing qualifies and
        // the call ends below.
        if (context.nodeQueue != nullptr)
            for (const RenderObjectData& object : *objects)
                if (ReceivesShadowsWithForwardSubShader(object, *context.nodeQueue))
                    chosen.push_back(object);
        if (chosen.empty())
            return;
        list = &chosen;
    }
    RenderTexture* textures[1] = {target};
    RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0, 0);
    GfxDevice& device = GetGfxDevice();
    // The bias goes only to devices whose caps ask for it when depth is drawn again. The reset at
    // the end is unconditional and sets zero, not the earlier value, so a bias set by the caller
    // does not survive this call.
    if (GetGraphicsCaps().needsReRenderedDepthBias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    if (context.sharedScene != nullptr)
    {
        ShaderReplaceData none;
        RenderSceneDepthPass(*list, *context.sharedScene, none, true, GetDefaultPassContext());
    }
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

RenderTexture* CombineDepthNormalsTexture(RenderLoopContext& context, const dynamic_array<RenderObjectData>&)
{
    static Material* s_CombineMaterial = nullptr;
    static std::once_flag s_Once;
    static const Lumivex::FastPropertyName kSLPropCameraDepthNormalsTexture("_CameraDepthNormalsTexture");
    static const Lumivex::FastPropertyName kSLPropLastCameraDepthNormalsTexture("_LastCameraDepthNormalsTexture");
    // Tried once per process. If the shader cannot be found at that moment, the material stays
    // null and later calls return null as well. The lambda needs no capture because the material
    // is static.
    std::call_once(s_Once,
                   []
                   {
                       ScriptMapper* mapper = GetScriptMapperPtr();
                       Shader* shader =
                           mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
                       if (shader != nullptr)
                           s_CombineMaterial = Material::CreateMaterial(*shader, 61);
                   });
    if (s_CombineMaterial == nullptr)
        return nullptr;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(-1, -1, 0, 0, 0, 1, 0, 1) : nullptr;
    // No texture: the step is skipped and the camera gets no depth-normals this render.
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetName("Camera DepthNormals");
    RenderTexture::SetActive(texture);
    ShaderPassContext& pass = GetDefaultPassContext();
    GraphicsHelper::Clear(1, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, pass);
    ImageFilters::Blit(pass, nullptr, texture, s_CombineMaterial, 0, 0, -1, Vector2f(1.0f, 1.0f),
                       Vector2f(0.0f, 0.0f));
    AddRenderLoopTempBuffer(context.renderLoop, kRenderLoopDepthNormalsBuffer, texture);
    // Set under both names, so a shader that reads either one gets this texture.
    texture->SetGlobalProperty(kSLPropCameraDepthNormalsTexture, pass);
    texture->SetGlobalProperty(kSLPropLastCameraDepthNormalsTexture, pass);
    return texture;
}

// The cast also gives null when the id belongs to an object that is not a material, so callers
// have just one failure value to test.
Material* GetRenderNodeMaterial(const RenderNode& node, int materialIndex)
{
    if (materialIndex < 0 || materialIndex >= node.materialCount || node.materials == nullptr)
        return nullptr;
    const int id = node.materials[materialIndex].materialInstanceID;
    return id != 0 ? dynamic_cast<Material*>(Object::IDToPointer(id)) : nullptr;
}

RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                   const dynamic_array<PrePassRenderData>& order, ShaderPassContext& pass)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(-1, -1, 2, 1, 0, 1, 0, 1) : nullptr;
    // No texture: the step is skipped.
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(0);
    texture->Create();
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    AddRenderLoopTempBuffer(context.renderLoop, kRenderLoopBasePassDepthBuffer, texture);
    GraphicsHelper::Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, pass);
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(context.worldToCameraMatrix);
    // The cleared texture is still returned, so a non-null result does not mean that anything was
    // drawn.
    if (context.nodeQueue == nullptr)
        return texture;
    RenderNodeQueue& queue = *context.nodeQueue;
    for (const PrePassRenderData& entry : order)
    {
        if (entry.index < 0 || size_t(entry.index) >= objects.size())
            continue;
        const RenderObjectData& object = objects[size_t(entry.index)];
        const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
        const int subShader = form != nullptr ? form->GetSubShaderForRenderPath(kPrePassRenderPathGroup) : -1;
        // A null shader form has already become -1, so the first test stops the expression before
        // form is used.
        if (subShader < 0 || subShader >= form->GetSubShaderCount() || object.nodeIndex >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        Material* material = GetRenderNodeMaterial(node, object.materialIndex);
        if (material == nullptr)
            continue;
        const TransformInfo& transform = node.rendererData.m_TransformInfo;
        SetupLODFade(device, pass, node.lodFade);
        // A scale with an odd number of negative axes mirrors the mesh and reverses its winding,
        // so the face mode must follow or the wrong sides would be culled. It is set for each
        // object so that no value carries over from the one before.
        device.SetBackfaceMode((transform.transformType & kOddNegativeScaleTransform) != 0);
        const Lumivex::SubShader& sub = form->GetSubShader(subShader);
        for (int p = 0; p < sub.GetValidPassCount(); ++p)
        {
            Lumivex::Pass* shaderPass = sub.GetPass(p);
            if (shaderPass->GetLightMode() != Lumivex::kPassPrePassBase)
                continue;
            const ChannelAssigns* channels = material->SetPassFast(*shaderPass, pass, object.shader, p, true);
            if (channels == nullptr)
                continue;
            SetupObjectMatrix(device, transform.worldMatrix, TransformType(transform.transformType));
            // The draw itself is left to the node's callback, which gets the channels of the pass
            // just applied. A node without a callback adds no depth.
            if (node.renderCallback != nullptr)
                node.renderCallback(queue, object.nodeIndex, *channels, int(object.subsetIndex));
        }
    }
    // The last object may have been mirrored, and later draws must not inherit that.
    device.SetBackfaceMode(false);
    return texture;
}

void ApplySH(SHConstantCache& cache, const LightProbeContext& probes, const RenderNode& node, bool usesLightProbes)
{
    // Starts from the ambient probe, which stays in effect for nodes that do not use light probes.
    SphericalHarmonicsL2 sh = probes.ambientProbe;
    // Explicit coordinates name one probe (an index past the probes gives zero SH).
    if (usesLightProbes && (node.rendererData.m_RendererFlags & BaseRenderer::kExplicitProbeCoordinatesBit) != 0)
        GetNonInterpolatedLightProbe(probes, uint32_t(node.probeCoordinates.tetIndex), sh);
    else if (usesLightProbes)
        InterpolateLightProbeCoefficients(probes, node.probeCoordinates, sh);
    cache.Apply(sh);
}

GfxStencilState MakeGBufferStencilState()
{
    // Zeroes the fields that are not set below.
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    // Limits the replace to these bits, so stencil bits outside the mask keep their values.
    stencil.writeMask = kDeferredGBufferStencilWriteMask;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncAlways;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpReplace;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpKeep;
    // A pixel hidden behind nearer geometry must not put its object's bits over those of the
    // visible one.
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpKeep;
    return stencil;
}

void SetDeferredAmbient(GfxDevice& device)
{
    // Black with zero alpha stands if there are no render settings.
    ColorRGBAf ambient(0, 0, 0, 0);
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        ambient = settings->GetFlatAmbientColor();
    // Only the colour channels are converted; alpha passes through unchanged.
    if (GetActiveColorSpace() == kLinearColorSpace)
        ambient = ColorRGBAf(GammaToLinearSpace(ambient.r), GammaToLinearSpace(ambient.g), GammaToLinearSpace(ambient.b),
                             ambient.a);
    SetDeferredBuiltinVector(device, "tavlo_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
}

bool IsWithinShadowRange(float cameraDepth, const Vector3f& extents, const Matrix4x4f& worldToCamera,
                         float shadowDistance)
{
    // Answers the common case without working out the reach, which could only bring the object
    // nearer.
    if (cameraDepth <= shadowDistance)
        return true;
    // Row 2 of the matrix gives each world axis's share of view depth, so this is the box's half
    // size along the view. For row (0, 0, -1) and extents (3, 3, 4) the reach is 4: at depth 55
    // the box is in range for a shadow distance of 52, since 51 <= 52, but not for 50.
    const float reach = std::fabs(worldToCamera.Get(2, 0)) * extents.x +
                        std::fabs(worldToCamera.Get(2, 1)) * extents.y + std::fabs(worldToCamera.Get(2, 2)) * extents.z;
    return cameraDepth - reach <= shadowDistance;
}

void GrowBounds(MinMaxAABB& bounds, const MinMaxAABB& box)
{
    // The two extreme corners are enough to cover an axis-aligned box.
    bounds.Encapsulate(box.m_Min);
    bounds.Encapsulate(box.m_Max);
}

bool IsEmptyBounds(const MinMaxAABB& bounds)
{
    // Empty means equal to a default-constructed box, so the test only suits bounds that began
    // that way.
    const MinMaxAABB empty;
    return bounds.m_Min == empty.m_Min && bounds.m_Max == empty.m_Max;
}

void HandAllToForward(const dynamic_array<RenderObjectData>& objects, dynamic_array<RenderObjectData>& remaining)
{
    // Makes room once for all the items. Those already in the list stay ahead of the new ones,
    // whose order is kept.
    remaining.reserve(remaining.size() + objects.size());
    for (const RenderObjectData& item : objects)
        remaining.push_back(item);
}
