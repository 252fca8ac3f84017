// The deferred loop's reflections: the default reflection and every registered probe drawn per
// pixel into a reflection buffer, which is then added to the emission (light) buffer.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"


using namespace DeferredPrivate;

namespace
{
// The probe values a probe draw reads from the built-ins.
struct ProbeConstants
{
    // A probe without a texture writes a default TextureID, so its draw does not keep the cube of
    // the probe before it.
    TextureID texture;
    Vector4f hdr;
    Vector4f boxMin;
    Vector4f boxMax;
    // xyz is the probe's position; w is 1 with box projection and 0 without.
    Vector4f probePosition0;
    // Only w varies: it is the blend distance, at least 0.001 for a probe and 1 for the default
    // reflection.
    Vector4f probePosition1;
};

// Writes the values into the device's built-in parameters by name; a name the built-in tables do
// not know is skipped silently. Each call overwrites the same slots, so it has to come right
// before the draws it is meant for.
void ApplyProbeConstants(GfxDevice& device, const ProbeConstants& c)
{
    int index = -1;
    if (IsTexEnvBuiltinParam("tavlo_SpecCube0", &index))
        device.GetBuiltinParamValues().GetWritableTexEnvParam(index).textureID = int32_t(c.texture.m_ID);
    SetDeferredBuiltinVector(device, "tavlo_SpecCube0_HDR", c.hdr);
    SetDeferredBuiltinVector(device, "tavlo_SpecCube0_BoxMin", c.boxMin);
    SetDeferredBuiltinVector(device, "tavlo_SpecCube0_BoxMax", c.boxMax);
    SetDeferredBuiltinVector(device, "tavlo_SpecCube0_ProbePosition", c.probePosition0);
    SetDeferredBuiltinVector(device, "tavlo_SpecCube1_ProbePosition", c.probePosition1);
}

// Builds an equal test that applies op on pass, stencil fail and depth fail alike. With
// kStencilOpKeep the write mask has no effect; with kStencilOpZero the bits in writeMask are
// cleared at each pixel the geometry touches, matching or not.
GfxStencilState ProbeStencil(uint8_t readMask, uint8_t writeMask, uint8_t op)
{
    GfxStencilState state = {};
    state.stencilEnable = 1;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.stencilFuncFront = state.stencilFuncBack = kFuncEqual;
    state.stencilPassOpFront = state.stencilPassOpBack = op;
    state.stencilFailOpFront = state.stencilFailOpBack = op;
    state.stencilZFailOpFront = state.stencilZFailOpBack = op;
    return state;
}

Mesh* FindReflectionCube()
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    const int id = manager != nullptr ? manager->GetResourceInstanceID(TypeOf<Mesh>(), "Cube.fbx") : 0;
    return id != 0 ? static_cast<Mesh*>(PPtr<Mesh>(id)) : nullptr;
}
} // namespace

// Puts low importance first and, at equal importance, the larger box first, so more important and
// smaller probes are drawn later, over the others. Importance 1 with extents 10, importance 1 with
// extents 2, importance 2 with extents 10 is already in order. A null entry counts as importance 1
// and size 0.
bool ReflProbeSorter::operator()(const ReflectionProbeData* a, const ReflectionProbeData* b) const
{
    const int importanceA = a != nullptr ? a->m_Importance : 1;
    const int importanceB = b != nullptr ? b->m_Importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float sizeA = a != nullptr ? SqrMagnitude(a->GetGlobalExtents()) : 0.0f;
    const float sizeB = b != nullptr ? SqrMagnitude(b->GetGlobalExtents()) : 0.0f;
    return sizeA > sizeB;
}

ReflectionProbeDrawKind CalculateReflectionProbeDrawKind(const Vector3f& viewDir, float c0, const AABB& box,
                                                         float blendDistance, float nearPlane, float farPlane)
{
    const Vector3f e = box.m_Extent + Vector3f(blendDistance, blendDistance, blendDistance);
    const float d = Dot(viewDir, box.m_Center) - c0;
    const float r = Magnitude(e);
    // Both limits move inward, 0.3 to 0.3003 and 1000 to 999, so a cube that just touches a plane
    // already counts as reaching it.
    const float nearLimit = nearPlane * 1.001f;
    const float farLimit = farPlane * 0.999f;
    const bool reachesNear = nearLimit >= d - r;
    const bool reachesFar = d + r >= farLimit;
    if (reachesNear && reachesFar)
        return kProbeDrawQuad;
    if (reachesNear)
        return kProbeDrawNear;
    if (reachesFar)
        return kProbeDrawFar;
    return kProbeDrawMarked;
}

// Leaves *reflections untouched when the camera, the material or the buffer is missing, so the
// caller has to set it to null first and test it afterwards.
void DeferredRenderLoop::RenderReflections(RenderTexture* target, RenderTexture** reflections)
{
    Camera* camera = m_Context->camera;
    Material* material = s_ReflectionsMaterial;
    if (camera == nullptr || material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // An HDR camera without half-float support falls through to the same choice as a non-HDR one;
    // ARGB32 is the last resort.
    int format = kRTFormatARGB32;
    if (camera->GetUsingHDR() && caps.supportsRenderTextureFormat[kRTFormatARGBHalf])
        format = kRTFormatARGBHalf;
    else if (caps.supportsRenderTextureFormat[kRTFormatARGB2101010])
        format = kRTFormatARGB2101010;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* buffer = pool != nullptr ? pool->GetTempBuffer(-1, -1, 0, format, 0, 0, 0, 1) : nullptr;
    if (buffer == nullptr)
    {
        WarningString(Format("Failed to create RenderTexture with format %d", format).c_str());
        return;
    }
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(0);
    buffer->Create();
    *reflections = buffer;
    AddRenderLoopTempBuffer(m_Context->renderLoop, kRenderLoopReflectionsBuffer, buffer);
    RenderSurfaceHandle color = buffer->GetColorSurfaceHandle();
    // The camera target's depth surface is bound beside the new color buffer, because the probe
    // draws test the depth and stencil that the G-buffer pass left there.
    const RenderSurfaceHandle depth =
        target != nullptr ? target->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderTexture* textures[1] = {buffer};
    RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0, 0);
    const float clear[4] = {0, 0, 0, 0};
    // Color only: clearing depth or stencil would remove what the probe draws test against.
    device.Clear(1, clear, 1.0f, 0);
    device.SetBackfaceMode(false);
    RunDeferredCameraEvent(camera, kDeferredEventBeforeReflections);

    const float nearPlane = camera->GetProjectionNear();
    const float farPlane = camera->GetProjectionFar();
    // The camera looks down its negative Z axis. The axis is normalized because the draw kind
    // compares distances along it with the planes; one of almost no length becomes zero instead of
    // being divided by it.
    Vector3f f = -Vector3f(camera->GetCameraToWorldMatrix().GetAxisZ());
    const float length = Magnitude(f);
    f = length > 1e-5f ? f / length : Vector3f(0, 0, 0);
    const float c0 = Dot(f, m_Context->cameraPosition);

    // For a cube that may surround the camera: its back faces are drawn, and only where they lie
    // behind the stored depth.
    GfxRasterState frontCull = {};
    frontCull.cullMode = kCullFront;
    const DeviceRasterState* frontCullState = device.CreateRasterState(frontCull);
    GfxDepthState greater = {};
    greater.depthFunc = kFuncGreater;
    const DeviceDepthState* greaterState = device.CreateDepthState(greater);
    GfxDepthState always = {};
    always.depthFunc = kFuncAlways;
    const DeviceDepthState* alwaysState = device.CreateDepthState(always);
    // stencilEnable stays 0. The state is set again after the probe loop, so that no probe's
    // stencil test reaches the camera event that follows.
    GfxStencilState disabled = {};
    disabled.readMask = disabled.writeMask = 0xFF;
    disabled.stencilFuncFront = disabled.stencilFuncBack = kFuncAlways;
    const DeviceStencilState* disabledState = device.CreateStencilState(disabled);
    device.SetStencilState(disabledState, 0);
    // A missing cube skips the probes that would draw as one; quad probes still draw.
    Mesh* cube = FindReflectionCube();

    ReflectionProbes* probes = GetReflectionProbesPtr();
    // Stays true without a ReflectionProbes object; the default draw is then skipped and the
    // cleared zeros serve as the base.
    bool black = true;
    Texture* defaultTexture = probes != nullptr ? probes->GetDefaultTexture(black) : nullptr;
    const float inf = std::numeric_limits<float>::infinity();
    ProbeConstants constants;
    constants.texture = defaultTexture != nullptr ? defaultTexture->GetTextureID() : TextureID();
    constants.hdr = probes != nullptr ? probes->CalculateHDRDecodeValuesForDefaultTexture() : Vector4f(1, 1, 0, 0);
    constants.boxMin = Vector4f(-inf, -inf, -inf, 1);
    constants.boxMax = Vector4f(inf, inf, inf, 1);
    constants.probePosition0 = Vector4f(0, 0, 0, 0);
    constants.probePosition1 = Vector4f(0, 0, 0, 1);
    ApplyProbeConstants(device, constants);

    // Just beyond the near plane, so that rounding does not clip the quad.
    const float nearQuad = nearPlane * 1.001f;
    pass.properties.SetFloat(kSLPropLightAsQuad, 1.0f);
    material->SetFloat(kSLPropSrcBlend, 1.0f);
    material->SetFloat(kSLPropDstBlend, 0.0f);
    const RectT<float> full(0.0f, 0.0f, 1.0f, 1.0f);
    if (!black)
    {
        DeviceViewProjMatricesState saved(device);
        LoadFullScreenOrthoMatrix(device, 0.0f, farPlane);
        const ChannelAssigns* channels = material->SetPassSlow(0, pass);
        // Set after SetPassSlow so that it replaces the depth state the pass brings.
        device.SetDepthState(alwaysState);
        RenderFullScreenQuad(device, *camera, channels, full, nearQuad);
    }

    std::vector<const ReflectionProbeData*> sorted;
    if (probes != nullptr)
        sorted.assign(probes->GetReflectionProbes().begin(), probes->GetReflectionProbes().end());
    std::sort(sorted.begin(), sorted.end(), ReflProbeSorter());
    material->SetFloat(kSLPropSrcBlend, 5.0f);
    material->SetFloat(kSLPropDstBlend, 10.0f);
    for (const ReflectionProbeData* probe : sorted)
    {
        if (probe == nullptr)
            continue;
        const AABB& box = probe->GetGlobalAABB();
        const float b = probe->m_BlendDistance;
        // Grown as in CalculateReflectionProbeDrawKind, so the cube drawn is the one classified.
        // Extents are half sizes: extent 5 with blend 1 gives 6 and a scale of 12. The limits
        // passed to the shader below leave the growth out.
        const Vector3f e = box.m_Extent + Vector3f(b, b, b);
        Matrix4x4f matrix;
        matrix.SetTranslate(box.m_Center);
        matrix.Scale(Vector3f(2 * e.x, 2 * e.y, 2 * e.z));
        const Texture* texture = probe->GetTexture();
        constants.texture = texture != nullptr ? texture->GetTextureID() : TextureID();
        constants.hdr = probe->CalculateHDRDecodeValues();
        const Vector3f mn = box.GetMin();
        const Vector3f mx = box.GetMax();
        constants.boxMin = Vector4f(mn.x, mn.y, mn.z, 1);
        constants.boxMax = Vector4f(mx.x, mx.y, mx.z, 1);
        constants.probePosition0 =
            Vector4f(probe->m_Position.x, probe->m_Position.y, probe->m_Position.z, probe->m_BoxProjection ? 1.0f : 0.0f);
        constants.probePosition1 = Vector4f(0, 0, 0, std::max(b, 0.001f));
        ApplyProbeConstants(device, constants);
        DeviceViewProjMatricesState saved(device);
        const ReflectionProbeDrawKind kind = CalculateReflectionProbeDrawKind(f, c0, box, b, nearPlane, farPlane);
        if (kind == kProbeDrawQuad)
        {
            // The span reaches both planes, so front and back faces could both be clipped; a
            // full-screen quad has no such faces to lose.
            LoadFullScreenOrthoMatrix(device, 0.0f, farPlane);
            pass.properties.SetFloat(kSLPropLightAsQuad, 1.0f);
            const ChannelAssigns* channels = material->SetPassSlow(0, pass);
            RenderFullScreenQuad(device, *camera, channels, full, nearQuad);
            continue;
        }
        if (cube == nullptr)
            continue;
        // Set again for each cube, since the default reflection or an earlier quad probe leaves it
        // at 1.
        pass.properties.SetFloat(kSLPropLightAsQuad, 0.0f);
        // Passes only where the covered bit is set, which keeps the near and far cubes off the
        // background.
        const DeviceStencilState* covered =
            device.CreateStencilState(ProbeStencil(kDeferredStencilCovered, 0xFF, kStencilOpKeep));
        if (kind == kProbeDrawNear)
        {
            // The near plane may cut off the front faces, so the back faces are drawn instead.
            const ChannelAssigns* channels = material->SetPassSlow(0, pass);
            device.SetRasterState(frontCullState);
            device.SetDepthState(greaterState);
            device.SetStencilState(covered, kDeferredStencilCovered);
            DrawMeshWithChannels(device, channels, cube, matrix);
        }
        else if (kind == kProbeDrawFar)
        {
            // Here it is the back faces that the far plane may cut off, so the pass keeps its own
            // raster and depth states.
            const ChannelAssigns* channels = material->SetPassSlow(0, pass);
            device.SetStencilState(covered, kDeferredStencilCovered);
            DrawMeshWithChannels(device, channels, cube, matrix);
        }
        else
        {
            // This draw only marks: it leaves the marking bit set where the visible surface lies
            // inside the cube, provided the bit was clear before.
            const ChannelAssigns* marking = SetRenderStateForStencilMarking(device, pass, 0, kDeferredStencilCovered);
            DrawMeshWithChannels(device, marking, cube, matrix);
            // Marking masked the color writes to the first target, and the shading draw needs them
            // back.
            device.SetBlendState(device.CreateBlendState(MakeWriteAllBlendState()));
            const ChannelAssigns* channels = material->SetPassSlow(0, pass);
            const uint8_t mask = kDeferredStencilCovered | kDeferredStencilMarking;
            // Shades pixels that have both bits and zeroes the marking bit wherever the cube is
            // drawn, so the next probe finds it clear.
            device.SetStencilState(device.CreateStencilState(ProbeStencil(mask, kDeferredStencilMarking, kStencilOpZero)),
                                   mask);
            DrawMeshWithChannels(device, channels, cube, matrix);
        }
    }
    device.SetStencilState(disabledState, 0);
    RunDeferredCameraEvent(camera, kDeferredEventAfterReflections);
}

// Draws the reflection material's second pass over the emission target. An early return leaves the
// emission as it was, so the image just lacks reflections.
void DeferredRenderLoop::AddReflectionsToEmission(RenderTexture* reflections, RenderTexture* emission)
{
    Material* material = s_ReflectionsMaterial;
    Camera* camera = m_Context->camera;
    if (material == nullptr || camera == nullptr)
        return;
    Shader* shader = material->GetShader();
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    // Pass index 1 is used below, so sub shader 0 needs at least two passes.
    if (form == nullptr || form->GetSubShaderCount() == 0 || form->GetSubShader(0).GetValidPassCount() < 2)
        return;
    const bool hdr = camera->GetUsingHDR();
    // With HDR the emission target is the camera's own target, otherwise a separate G-buffer
    // texture, and the blend factors differ accordingly.
    material->SetFloat(kSLPropSrcBlend, hdr ? 1.0f : 2.0f);
    material->SetFloat(kSLPropDstBlend, hdr ? 1.0f : 0.0f);
    ShaderPassContext& pass = GetDefaultPassContext();
    reflections->SetGlobalProperty(kSLPropCameraReflectionsTexture, pass);
    pass.properties.SetFloat(kSLPropLightAsQuad, 1.0f);
    RenderTexture::SetActive(emission, 0, -1, 0, 0);
    GfxDevice& device = GetGfxDevice();
    DeviceViewProjMatricesState saved(device);
    LoadFullScreenOrthoMatrix(device, 0.0f, camera->GetProjectionFar());
    const ChannelAssigns* channels = material->SetPassSlow(1, pass);
    RenderFullScreenQuad(device, *camera, channels, RectT<float>(0.0f, 0.0f, 1.0f, 1.0f),
                         camera->GetProjectionNear() * 1.001f);
}
