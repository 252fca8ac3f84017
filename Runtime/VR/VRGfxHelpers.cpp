/*
 * Draws textured quads and a solid triangle mesh through the graphics device's immediate mode, and
 * works out the rectangles such quads need to keep a picture's proportions. Both blits reduce
 * their input to four corners pairing a screen position with a texture coordinate, then hand them
 * to one shared quad routine that picks the material, target and matrices. The occlusion mesh
 * takes its own path through a pass of the screen-clear shader. When a material, shader or device
 * is absent, drawing is skipped rather than reported as a failure to the caller. The orientation
 * save and restore at the end share no state with the drawing.
 */
#include "Runtime/VR/VRGfxHelpers.h"

#include <atomic>
#include <utility>

#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Whether the missing blit shader was said this run (a new run may ship one: a clean-up forgets).
std::atomic<bool> s_SaidNoBlitShader{false};
RegisterRuntimeInitializeAndCleanup s_SaidNoBlitShaderCleanup(nullptr, [](void*) { s_SaidNoBlitShader = false; });

// One quad corner: x and y are positions in the full-screen frame, where 0 to 1 spans the target,
// and u and v are the source coordinates sampled there.
struct BlitCorner
{
    float x, y, u, v;
};

// Every pass of the blit-copy material over one quad, with the source as its main texture.
void DrawQuadWithBlitCopy(Texture* source, RenderTexture* destination, const BlitCorner (&corners)[4])
{
    Material* material = VRGfxHelpers::GetBlitCopyMaterial();
    if (material == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Taken before the orthographic matrix is loaded, since the load replaces the matrices this
    // object is there to keep.
    DeviceMVPMatricesState savedMatrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    // The target is made active first, so that the window viewport set below is the last one in
    // force when the quad is drawn.
    RenderTexture::SetActive(destination);
    // The window's corners are the whole window's, not the rectangle of the camera whose render
    // ends in this blit (a stereo camera's is its eye texture's).
    if (destination == nullptr)
        if (const ScreenManager* screen = GetScreenManagerPtr())
            device.SetViewport(RectInt(0, 0, screen->GetWidth(), screen->GetHeight()));
    const Lumivex::FastPropertyName mainTex("_MainTex");
    const bool hasMainTex = material->HasProperty(mainTex);
    if (hasMainTex && source != nullptr)
    {
        // Scale and offset are reset along with the texture: the corners already carry the exact
        // source region, and any tiling left on the material would shift it a second time.
        material->SetTexture(mainTex, source);
        material->SetTextureScaleAndOffset(mainTex, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
    ShaderPassContext& context = GetDefaultPassContext();
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        // A pass that yields no channels cannot be drawn, but the remaining passes still get their
        // turn.
        const ChannelAssigns* channels = material->SetPassSlow(pass, context);
        if (channels == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        for (const BlitCorner& corner : corners)
        {
            // The texture coordinate goes before its vertex, because in immediate mode a vertex
            // takes the attributes current when it is issued.
            device.ImmediateTexCoordAll(corner.u, corner.v, 0.0f);
            device.ImmediateVertex(corner.x, corner.y, 0.1f);
        }
        device.ImmediateEnd();
    }
    // The material outlives this call, so it must not go on pointing at a source that its owner
    // may destroy, such as an eye texture.
    if (hasMainTex)
        material->SetTexture(mainTex, nullptr);
}
} // namespace

namespace VRGfxHelpers
{
Material* GetBlitCopyMaterial()
{
    // The flag is exchanged only after a failed lookup, and the exchange returns the old value, so
    // just the first failure logs even if several callers fail at once.
    Material* material = ImageFilters::FindCopyMaterial(false);
    if (material == nullptr && !s_SaidNoBlitShader.exchange(true))
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
    return material;
}

void CalculateAspectRatioCorrectedBlitCoordinates(const Vector2f& sourceSize, const Rectf& sourceRect,
                                                  const Vector2f& destinationSize, const Rectf& destinationRect,
                                                  int fitMode, float scale, Vector2f& outSourceMin,
                                                  Vector2f& outSourceMax, Vector2f& outDestinationMin,
                                                  Vector2f& outDestinationMax)
{
    // Aspects are measured in pixels, not in normalised units. A full 2000x1000 source has aspect
    // 2; against a full 1000x1000 destination of aspect 1 the ratio is 2, meaning the source is
    // relatively wider.
    const float sourceAspect = (sourceRect.width * sourceSize.x) / (sourceRect.height * sourceSize.y);
    const float destinationAspect =
        (destinationRect.width * destinationSize.x) / (destinationRect.height * destinationSize.y);
    const float ratio = sourceAspect / destinationAspect;
    Vector2f source(sourceRect.width, sourceRect.height);
    Vector2f destination(destinationRect.width, destinationRect.height);
    const bool fill = fitMode != kFitModeFit;
    // With a ratio of 2, fill halves the source width to 0.5 and fit halves the destination height
    // to 0.5. With a ratio of 0.5, fill halves the source height and fit the destination width.
    // Either way one side only ever shrinks, so neither region grows past the rectangle passed in.
    if (ratio > 1.0f)
    {
        if (fill)
            source.x /= ratio;
        else
            destination.y /= ratio;
    }
    else
    {
        if (fill)
            source.y *= ratio;
        else
            destination.x *= ratio;
    }
    const Vector2f sourceCentre(sourceRect.x + sourceRect.width * 0.5f, sourceRect.y + sourceRect.height * 0.5f);
    const Vector2f destinationCentre(destinationRect.x + destinationRect.width * 0.5f,
                                     destinationRect.y + destinationRect.height * 0.5f);
    outSourceMin = Vector2f(sourceCentre.x - source.x * 0.5f, sourceCentre.y - source.y * 0.5f);
    outSourceMax = Vector2f(outSourceMin.x + source.x, outSourceMin.y + source.y);
    outDestinationMin =
        Vector2f(destinationCentre.x - destination.x * 0.5f, destinationCentre.y - destination.y * 0.5f);
    outDestinationMax = Vector2f(outDestinationMin.x + destination.x, outDestinationMin.y + destination.y);
    // Scaling comes after centring and is about the origin, not the centre: a cropped span of 0.25
    // to 0.75 at scale 0.5 becomes 0.125 to 0.375. That matches a picture occupying only the part
    // of the texture next to its origin.
    outSourceMin = Vector2f(outSourceMin.x * scale, outSourceMin.y * scale);
    outSourceMax = Vector2f(outSourceMax.x * scale, outSourceMax.y * scale);
}

void BlitTextureRegion(Texture* source, const Vector2f& sourceMin, const Vector2f& sourceMax,
                       RenderTexture* destination, const Vector2f& destinationMin, const Vector2f& destinationMax,
                       bool flip)
{
    // Only the vertical source coordinates are exchanged. The destination corners keep their
    // order, so a flip does not change the quad's winding.
    Vector2f low = sourceMin, high = sourceMax;
    if (flip)
        std::swap(low.y, high.y);
    const BlitCorner corners[4] = {{destinationMin.x, destinationMin.y, low.x, low.y},
                                   {destinationMin.x, destinationMax.y, low.x, high.y},
                                   {destinationMax.x, destinationMax.y, high.x, high.y},
                                   {destinationMax.x, destinationMin.y, high.x, low.y}};
    DrawQuadWithBlitCopy(source, destination, corners);
}

void BlitLeftRight(Texture* left, Texture* right, RenderTexture* destination)
{
    Texture* const halves[2] = {left, right};
    for (int half = 0; half < 2; ++half)
    {
        Texture* texture = halves[half];
        // A texture stored upside down reports a negative vertical texel size.
        const bool swapped = texture != nullptr && texture->GetTexelSizeY() < 0.0f;
        const float vBottom = swapped ? 1.0f : 0.0f, vTop = swapped ? 0.0f : 1.0f;
        // Half 0 covers x from 0 to 0.5 and half 1 from 0.5 to 1, each showing its whole texture.
        const float x0 = 0.5f * float(half), x1 = x0 + 0.5f;
        const BlitCorner corners[4] = {
            {x0, 0.0f, 0.0f, vBottom}, {x0, 1.0f, 0.0f, vTop}, {x1, 1.0f, 1.0f, vTop}, {x1, 0.0f, 1.0f, vBottom}};
        DrawQuadWithBlitCopy(texture, destination, corners);
    }
}

void RenderOcclusionMesh(const float* vertices, const int32_t* indices, int32_t indexCount)
{
    if (vertices == nullptr || indices == nullptr || indexCount <= 0 || indexCount > kMaxOcclusionMeshIndices ||
        !IsGfxDevice())
        return;
    // Indices are checked before any state is touched: cast to size_t below, a negative one would
    // become a huge offset into the vertex array.
    for (int32_t i = 0; i < indexCount; ++i)
        if (indices[i] < 0)
            return;
    // Pass 7 of the screen-clear shader writes colour, depth and stencil.
    const int kClearAllPass = 7;
    Shader* shader = Shader::GetScreenClearShader();
    Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (form == nullptr)
        return;
    // The active index is range-checked before it is used to fetch the subshader, and the pass
    // count before the pass is fetched.
    const int active = form->GetActiveSubShaderIndex();
    if (active < 0 || active >= form->GetSubShaderCount())
        return;
    const Lumivex::SubShader& subShader = form->GetSubShader(active);
    if (kClearAllPass >= subShader.GetValidPassCount())
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    const ChannelAssigns* channels = subShader.GetPass(kClearAllPass)
                                         ->ApplyPass(0, form->GetDefaultProperties(), GetDefaultPassContext(), shader,
                                                     kClearAllPass, nullptr, nullptr);
    if (channels == nullptr)
        return;
    device.ImmediateBegin(kPrimitiveTriangles, channels);
    device.ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < indexCount; ++i)
    {
        // Each vertex is two consecutive floats, so index 5 reads elements 10 and 11.
        const size_t vertex = size_t(indices[i]);
        device.ImmediateVertex(vertices[2 * vertex], vertices[2 * vertex + 1], 0.1f);
    }
    device.ImmediateEnd();
}
} // namespace VRGfxHelpers

void VRGlobalSettingsState::SaveGlobalState()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    // A requested orientation of 0 means none is pending. Without a screen manager the earlier
    // saved value stays as it was.
    const int requested = screen->GetRequestedOrientation();
    screenOrientation = requested != 0 ? requested : screen->GetScreenOrientation();
}

void VRGlobalSettingsState::RestoreGlobalState() const
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    // The request is skipped only when both values already match. Checking the current one alone
    // would miss a pending request that is about to turn the screen away from the saved
    // orientation.
    if (screen->GetRequestedOrientation() != screenOrientation || screen->GetScreenOrientation() != screenOrientation)
        screen->RequestOrientation(screenOrientation);
}
