/*
 * Runs a camera's chains of full-screen filters and supplies the blits that copy one image into
 * another. Prepare takes two camera-sized temporaries from the pool; DoRender then runs the opaque
 * chain and later the final chain over them, and gives them back after the final one. RunChain
 * passes each filter a source and a target, while static variables record the running chain so
 * that GetDestRenderTargetSurfaces can lend the last filter the scene's depth. Those statics are
 * saved and restored around each chain. The copy materials and the quad's vertex buffer are made
 * on first use and shared by all blits.
 */
#include "Runtime/Cameras/ImageFilters.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Component and callback together identify a filter. The flags take no part, so a filter is still
// found after its afterOpaque value has changed.
bool SameFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.component == b.component && a.callback == b.callback;
}

void EraseFilter(dynamic_array<ImageFilter>& chain, const ImageFilter& filter)
{
    // Walks from the back so that an erase shifts only entries already visited: removing A from A,
    // B, A checks places 2, 1 and 0 and leaves B. The decrement inside the test lets the unsigned
    // index stop at zero, and an empty chain is not entered.
    for (size_t i = chain.size(); i-- > 0;)
        if (SameFilter(chain[i], filter))
            chain.erase(chain.begin() + i);
}

// The filter's component's place among its game object's components; -1 without one.
int FilterComponentIndex(const ImageFilter& filter)
{
    // A null component passes through the cast as null, so it ends at -1 like a component without
    // a game object. AddImageFilter then sorts it before the filters that have a place.
    Tavlo::Component* component = dynamic_cast<Tavlo::Component*>(filter.component);
    GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->GetComponentIndex(component) : -1;
}

// Textures stored padded to a larger GPU size are drawn from their data part only.
RectT<float> SourceRectangle(const Texture* source)
{
    RectT<float> uv(0.0f, 0.0f, 1.0f, 1.0f);
    if (source != nullptr && source->GetUsageMode() == 6 && source->GetGPUWidth() > 0 && source->GetGPUHeight() > 0)
    {
        // An image of 100 by 50 held in a 128 by 64 texture gives 0.78125 for both width and
        // height. The size tests above keep the divisors from being zero.
        uv.width = float(source->GetDataWidth()) / float(source->GetGPUWidth());
        uv.height = float(source->GetDataHeight()) / float(source->GetGPUHeight());
    }
    return uv;
}

bool SourceIsFlipped(const Texture* source)
{
    if (source == nullptr)
        return false;
    // The sign of the vertical texel size carries the orientation; its magnitude is not used. The
    // blits answer a negative value by swapping their vertical texture coordinates.
    float x = 0.0f, y = 0.0f;
    source->GetNpotTexelSize(x, y);
    return y < 0.0f;
}

bool ActiveTargetIsMultisampled()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// Orthographic over the unit square with an identity view, as every blit draws.
void SetBlitMatrices(GfxDevice& device)
{
    Matrix4x4f ortho;
    // The blit quads have corners from 0 to 1 and z 0.1, so they fill the whole viewport and lie
    // inside the depth range of -1 to 100.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
}

// The source reaches the passes through the material's own properties (the device may not take a
// separate sheet), put back as they were when the blit ends.
class ScopedMainTex
{
public:
    // The material is held by reference and must outlive this object. When active is false nothing
    // is saved or set, and the destructor has to skip its part as well, or it would write the
    // empty saved values into the material.
    ScopedMainTex(Material& material, Texture* source, const Vector2f& scale, const Vector2f& offset, bool active)
        : m_Material(material), m_Name("_MainTex"), m_Active(active)
    {
        if (!m_Active)
            return;
        m_SavedTexture = material.GetTexture(m_Name);
        m_SavedST = material.GetTextureScaleAndOffset(m_Name);
        material.SetTexture(m_Name, source);
        material.SetTextureScaleAndOffset(m_Name, scale, offset);
    }
    ~ScopedMainTex()
    {
        if (!m_Active)
            return;
        m_Material.SetTexture(m_Name, m_SavedTexture);
        // The saved vector packs the scale in x and y and the offset in z and w.
        m_Material.SetTextureScaleAndOffset(m_Name, Vector2f(m_SavedST.x, m_SavedST.y),
                                            Vector2f(m_SavedST.z, m_SavedST.w));
    }
    // Copying is barred because each copy would put the saved values back again when it is
    // destroyed.
    ScopedMainTex(const ScopedMainTex&) = delete;
    ScopedMainTex& operator=(const ScopedMainTex&) = delete;

private:
    Material& m_Material;
    Lumivex::FastPropertyName m_Name;
    bool m_Active;
    Texture* m_SavedTexture = nullptr;
    Vector4f m_SavedST;
};

// The context's keywords with the material's added, put back when the blit ends.
class ScopedBlitKeywords
{
public:
    // The saved copy is taken in the initialiser list, before the loop adds anything. Keywords are
    // only switched on here: one already enabled in the context stays enabled even if the material
    // lacks it.
    ScopedBlitKeywords(ShaderPassContext& context, const Material& material)
        : m_Context(context), m_Saved(context.keywords)
    {
        const ShaderKeywordSet& own = material.GetShaderKeywordSet();
        for (int k = 0; k < kMaxShaderKeywords; ++k)
            if (own.IsEnabled(k))
                context.keywords.Enable(k);
    }
    ~ScopedBlitKeywords() { m_Context.keywords = m_Saved; }
    ScopedBlitKeywords(const ScopedBlitKeywords&) = delete;
    ScopedBlitKeywords& operator=(const ScopedBlitKeywords&) = delete;

private:
    ShaderPassContext& m_Context;
    ShaderKeywordSet m_Saved;
};

// The blit quad is drawn from a small buffer of two triangles rather than through immediate mode,
// which devices without a streaming buffer do not draw.
struct BlitQuadVertex
{
    // Five floats in the order of the two channels named below, position first and then the
    // texture coordinate. The struct's size is used as the stream's stride, so an extra member
    // would break the match with the vertex format.
    float x, y, z, u, v;
};
constexpr uint32_t kBlitQuadChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
// One buffer serves all blits and is refilled for each quad. It stays allocated until
// ReleaseBlitBuffers.
GfxBuffer* s_BlitQuadVB = nullptr;

void DrawBlitQuad(GfxDevice& device, const ChannelAssigns& channels, bool flipV, const RectT<float>& uv)
{
    if (s_BlitQuadVB == nullptr)
        s_BlitQuadVB = device.CreateVertexBuffer();
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(kBlitQuadChannels);
    if (s_BlitQuadVB == nullptr || format == nullptr)
        return;
    // Swapping the two ends mirrors the image within the used part of the texture: with a height
    // of 0.78125 the bottom corners read 0.78125 and the top ones 0, so the padding is still left
    // out.
    float bottom = uv.y, top = uv.y + uv.height;
    if (flipV)
        std::swap(bottom, top);
    const float left = uv.x, right = uv.x + uv.width;
    // The two triangles share the diagonal from (0,0) to (1,1), and its corners are written twice
    // because no index buffer is used.
    const BlitQuadVertex vertices[6] = {{0, 0, 0.1f, left, bottom}, {0, 1, 0.1f, left, top},
                                        {1, 1, 0.1f, right, top},   {0, 0, 0.1f, left, bottom},
                                        {1, 1, 0.1f, right, top},   {1, 0, 0.1f, right, bottom}};
    device.UpdateBuffer(s_BlitQuadVB, 0, kGfxBufferLabelDefault, sizeof(vertices), vertices, 0);
    MeshBuffers buffers;
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0].buffer = s_BlitQuadVB;
    buffers.vertexStreams[0].stride = sizeof(BlitQuadVertex);
    buffers.vertexDecl = format->GetVertexDeclaration(channels.m_SourceMap, nullptr);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 6;
    // Has to come before the draw, which takes its streams and their count from the same
    // structure. It is given both the channels the shader reads and those the quad has, so that
    // the missing ones get default data.
    AddDefaultStreamsToMeshBuffers(device, buffers, range, channels.m_SourceMap, format->GetAvailableChannels());
    device.DrawBuffers(nullptr, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1, buffers.vertexDecl,
                       channels);
}

// Gives sub-shader 0, the one in which Blit counts and checks its pass numbers. The result is null
// when the material has no shader, the shader has no runtime form, or that form has no
// sub-shaders.
Lumivex::SubShader* FirstSubShader(const Material& material)
{
    Shader* shader = material.GetShader();
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    return form != nullptr && form->GetSubShaderCount() > 0 ? &form->GetSubShader(0) : nullptr;
}

// A surface's pending load action: its contents are cleared when it is next bound.
constexpr uint8_t kSurfaceLoadActionClear = 1;

bool SupportsImageFilters()
{
    // Camera-sized targets are rarely powers of two, so support for render textures of other sizes
    // decides whether filters can run at all.
    return GetGraphicsCaps().npotRT != 0;
}

// A temporary of the current camera's pixel size; null when the pool refuses.
RenderTexture* GetCameraSizedTemporary(int depthFormat, bool hdr, int antiAliasing)
{
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    if (manager == nullptr || !IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const int format = hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
    RenderTexture* texture = manager->GetTempBuffer(-1, -1, depthFormat, format, 0, 0, 0, antiAliasing);
    if (texture != nullptr)
    {
        texture->CorrectVerticalTexelSize(true);
        texture->SetName("ImageEffects Temp");
    }
    return texture;
}

// Takes the pointer by reference and leaves it null, even when the manager is gone, so a second
// release through the same variable does nothing.
void ReleaseTemporary(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->ReleaseTempBuffer(texture);
    texture = nullptr;
}
} // namespace

namespace
{
// The running chain, saved and restored around each chain so that a filter may render another
// camera (whose chains then nest inside this one).
bool s_InsideFilterChain = false;
RenderTexture* s_CurrentSrcRT = nullptr;
RenderTexture* s_CurrentFinalRT = nullptr;

struct ChainStatics
{
    bool inside;
    RenderTexture* source;
    RenderTexture* final;
};

ChainStatics EnterChain(RenderTexture* source, RenderTexture* finalDestination)
{
    const ChainStatics saved{s_InsideFilterChain, s_CurrentSrcRT, s_CurrentFinalRT};
    // The flag starts off because RunChain switches it on around each filter. Destinations looked
    // up elsewhere in the chain's lifetime, such as the plain copy in DoRender, thus keep their
    // own depth.
    s_InsideFilterChain = false;
    s_CurrentSrcRT = source;
    s_CurrentFinalRT = finalDestination;
    return saved;
}

// Must receive the value returned by the matching EnterChain; nested chains have to leave in
// reverse order.
void LeaveChain(const ChainStatics& saved)
{
    s_InsideFilterChain = saved.inside;
    s_CurrentSrcRT = saved.source;
    s_CurrentFinalRT = saved.final;
}
} // namespace

// Gives the surfaces to draw into, with null meaning the back buffer. When the texture cannot be
// created it returns false and leaves both outputs as they were. For the last filter, a 1920 by
// 1080 target with a source of the same size gets its own colour and the source's depth, while a
// 960 by 540 target keeps its own depth, since colour and depth must match in size.
bool ImageFilters::GetDestRenderTargetSurfaces(RenderTexture* texture, RenderSurfaceHandle& colour,
                                               RenderSurfaceHandle& depth)
{
    GfxDevice& device = GetGfxDevice();
    if (texture == nullptr)
    {
        colour = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return true;
    }
    if (RenderTexture::EnsureRenderTextureIsCreated(texture) == nullptr)
        return false;
    colour = texture->GetColorSurfaceHandle();
    depth = texture->GetDepthSurfaceHandle();
    // The last filter of a chain keeps testing against the scene's depth.
    if (s_InsideFilterChain && s_CurrentSrcRT != nullptr && texture == s_CurrentFinalRT &&
        texture->GetWidth() == s_CurrentSrcRT->GetWidth() && texture->GetHeight() == s_CurrentSrcRT->GetHeight() &&
        RenderTexture::EnsureRenderTextureIsCreated(s_CurrentSrcRT) != nullptr)
        depth = s_CurrentSrcRT->GetDepthSurfaceHandle();
    return true;
}

ImageFilters::ImageFilters() : m_OpaqueFilters(kMemRenderer), m_FinalFilters(kMemRenderer)
{
}

ImageFilters::~ImageFilters()
{
    // Gives back temporaries from a render that never reached its final chain.
    ReleaseTargets();
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    // Takes the filter out of both chains first, so adding it again with another afterOpaque value
    // moves it instead of listing it twice.
    RemoveImageFilter(filter);
    dynamic_array<ImageFilter>& chain = filter.afterOpaque ? m_OpaqueFilters : m_FinalFilters;
    const int index = FilterComponentIndex(filter);
    size_t at = chain.size();
    // Keeps the chain sorted by component place. Stepping past strictly greater places puts equals
    // in the order they were added: inserting place 3 into 1, 3, 3, 5 passes the 5 and lands after
    // the second 3.
    while (at > 0 && FilterComponentIndex(chain[at - 1]) > index)
        --at;
    chain.insert(chain.begin() + at, filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    EraseFilter(m_OpaqueFilters, filter);
    EraseFilter(m_FinalFilters, filter);
}

void ImageFilters::Prepare(bool renderIntoTexture, bool hdr, int antiAliasing)
{
    if (m_OpaqueFilters.empty() && m_FinalFilters.empty() && !renderIntoTexture)
        return;
    if (!SupportsImageFilters())
    {
        // The flag is static, so the message appears once for the whole process, not once per
        // camera or frame.
        static bool s_ErrorShown = false;
        if (!s_ErrorShown)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_ErrorShown = true;
        return;
    }
    // A render that stopped early still holds last frame's pair.
    ReleaseTargets();
    // This target receives the scene and therefore has depth; the second one receives filter
    // output and has none. It must be made before the loop, which may clear hdr: one opaque filter
    // that transforms to LDR is enough to make the second target an LDR one.
    m_TargetBeforeOpaque = GetCameraSizedTemporary(kDepthFormat24, hdr, antiAliasing);
    for (const ImageFilter& filter : m_OpaqueFilters)
        if (filter.transformsToLDR)
            hdr = false;
    m_TargetAfterOpaque = GetCameraSizedTemporary(kDepthFormatNone, hdr, antiAliasing);
}

// Tells where the image lies once the opaque pass is over. The bracketed condition repeats the one
// by which DoRender picks the opaque chain's destination. The two must change together, or the
// final chain would read a texture that the opaque one did not write.
RenderTexture* ImageFilters::GetTargetAfterOpaque(bool renderIntoTexture, bool usesScreen) const
{
    if (!m_OpaqueFilters.empty() && (renderIntoTexture || (!m_FinalFilters.empty() && !usesScreen)))
        return m_TargetAfterOpaque;
    return m_TargetBeforeOpaque;
}

void ImageFilters::DoRender(ShaderPassContext& pass, RenderTexture* destination, bool renderIntoTexture,
                            bool opaquePass, bool usesScreen, bool hdr)
{
    if (!SupportsImageFilters())
        return;
    // The fallback result: it stays if no filter runs and nothing is copied, and is replaced by
    // the final destination otherwise.
    m_TargetFinal = RenderTexture::GetActive(0);
    RenderTexture* source = nullptr;
    RenderTexture* finalDestination = destination;
    if (opaquePass)
    {
        source = m_TargetBeforeOpaque;
        if (renderIntoTexture || (!m_FinalFilters.empty() && !usesScreen))
            finalDestination = m_TargetAfterOpaque;
    }
    else
        source = GetTargetAfterOpaque(renderIntoTexture, usesScreen);
    const ChainStatics saved = EnterChain(source, finalDestination);
    // A copy, so that callbacks may add or remove filters while the chain runs.
    const dynamic_array<ImageFilter> chain(opaquePass ? m_OpaqueFilters : m_FinalFilters);
    const bool ran = RunChain(chain, source, finalDestination, hdr, renderIntoTexture);
    bool copied = false;
    if (!opaquePass && chain.empty() && renderIntoTexture && source != nullptr)
    {
        // The camera drew into an intermediate texture: its image goes to the real target.
        if (GetGraphicsCaps().hasMultiSampleAutoResolve)
            Camera::SetSurfaceUseResolvedBuffer(finalDestination);
        // The whole back buffer is drawn over: its depth need not be loaded.
        if (finalDestination == nullptr)
        {
            const RenderSurfaceHandle backDepth = GetGfxDevice().GetBackBufferDepthSurface();
            if (backDepth.IsValid())
                backDepth.object->loadAction = kSurfaceLoadActionClear;
        }
        Blit(pass, source, finalDestination);
        copied = true;
    }
    // Reads the statics of this chain, so it must come before LeaveChain. When the destination is
    // the screen, which is null, nothing is rebound.
    if (s_CurrentSrcRT != nullptr && s_CurrentFinalRT != nullptr)
        RebindSourceDepth(s_CurrentSrcRT, finalDestination);
    if (ran || copied)
        m_TargetFinal = finalDestination;
    LeaveChain(saved);
    // The opaque pass ends here with both temporaries still held, because the final chain takes
    // its source from them.
    if (opaquePass)
        return;
    // This texture is about to return to the pool, so it must not stay recorded as the final
    // target.
    if (m_TargetFinal == m_TargetAfterOpaque)
        m_TargetFinal = nullptr;
    ReleaseTargets();
}

// Lets drawing that follows the chain test against the scene's depth again. It does nothing if
// that depth is already bound or does not fit the active surfaces.
void ImageFilters::RebindSourceDepth(RenderTexture* source, RenderTexture* finalDestination)
{
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle sourceDepth = source->GetDepthSurfaceHandle();
    const RenderSurfaceHandle activeDepth = device.GetActiveRenderDepthSurface();
    if (!sourceDepth.IsValid() || sourceDepth == activeDepth)
        return;
    // Only a depth surface the active colour can be drawn with: same samples and size.
    const RenderSurfaceBase none;
    // With no active depth surface the active size counts as 0 by 0, so a source depth of any real
    // size fails the comparison and the binding stays as it is.
    const RenderSurfaceBase& active = activeDepth.IsValid() ? *activeDepth.object : none;
    const int activeWidth = activeDepth.IsValid() ? active.width : 0;
    const int activeHeight = activeDepth.IsValid() ? active.height : 0;
    const RenderSurfaceBase& depth = *sourceDepth.object;
    if (depth.samples != active.samples || depth.width != activeWidth || depth.height != activeHeight)
        return;
    RenderSurfaceHandle colour = device.GetActiveRenderColorSurface(0);
    if (colour.IsValid() && colour.object->samples > 1 && GetGraphicsCaps().hasMultiSampleAutoResolve)
        Camera::SetSurfaceUseResolvedBuffer(colour, sourceDepth);
    RenderTexture* textures[1] = {finalDestination};
    // Binds the colour surface that is already active together with the source's depth: the image
    // drawn into stays the same and only the depth changes.
    RenderTexture::SetActive(1, &colour, sourceDepth, textures, 0, -1, 0, 0);
}

bool ImageFilters::IsPersistentTarget(const RenderTexture* texture) const
{
    // Without the null test, a null texture would match a member that holds no target.
    return texture != nullptr && (texture == m_TargetBeforeOpaque || texture == m_TargetAfterOpaque);
}

RenderTexture* ImageFilters::SwitchTargetToLDR(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    RenderTexture* ldr = GetCameraSizedTemporary(kDepthFormatNone, false, 1);
    RenderTexture* old = texture;
    ReleaseTargetForLDR(&old);
    if (texture == m_TargetBeforeOpaque)
        m_TargetBeforeOpaque = ldr;
    else if (texture == m_TargetAfterOpaque)
        m_TargetAfterOpaque = ldr;
    return ldr;
}

void ImageFilters::ReleaseTargetForLDR(RenderTexture** texture)
{
    if (texture == nullptr || *texture == nullptr)
        return;
    // The members are compared and cleared before the release, which sets the caller's pointer to
    // null. A member left pointing at the texture would be handed to the pool a second time by
    // ReleaseTargets.
    if (*texture == m_TargetBeforeOpaque)
        m_TargetBeforeOpaque = nullptr;
    if (*texture == m_TargetAfterOpaque)
        m_TargetAfterOpaque = nullptr;
    ReleaseTemporary(*texture);
}

// Returns whether at least one callback was called. With source S, final destination F and one
// temporary T, three filters run S to T, T to S and S to F. A single filter goes straight from S
// to F without a temporary, and an empty chain returns false.
bool ImageFilters::RunChain(const dynamic_array<ImageFilter>& chain, RenderTexture* source,
                            RenderTexture* finalDestination, bool hdr, bool renderIntoTexture)
{
    RenderTexture* current = source;
    RenderTexture* next = nullptr;
    bool stillHDR = hdr;
    bool ran = false;
    const size_t count = chain.size();
    for (size_t i = 0; i < count; ++i)
    {
        const ImageFilter& filter = chain[i];
        const bool last = i + 1 == count;
        bool switched = false;
        RenderTexture* target = finalDestination;
        if (!last)
        {
            // Happens at most once per chain, since stillHDR is false afterwards. The last filter
            // does not come here because its target is fixed by the caller.
            if (stillHDR && filter.transformsToLDR)
            {
                // A null next, as on the first filter, comes back null. The temporary is then made
                // below, already in LDR format because stillHDR has been cleared by that point.
                next = SwitchTargetToLDR(next);
                stillHDR = false;
                switched = true;
            }
            // The chain alternates between its source and one temporary.
            if (next == nullptr)
                next = GetCameraSizedTemporary(kDepthFormatNone, stillHDR, 1);
            target = next;
        }
        // Covers both the lookup below and the callback, so a filter that binds its target through
        // Blit gets the same depth surface as the one prepared here.
        s_InsideFilterChain = true;
        RenderSurfaceHandle colour, depth;
        // A destination that cannot be made is not handed to the filter.
        if (GetDestRenderTargetSurfaces(target, colour, depth) && filter.callback != nullptr)
        {
            PrepareFilterDestination(target, colour, depth, target == finalDestination, renderIntoTexture);
            filter.callback(filter.component, current, target);
            ran = true;
        }
        s_InsideFilterChain = false;
        // Leaves before the textures trade places, so current and next still name the last source
        // and the spare one when the leftovers are released.
        if (last)
            break;
        if (switched && current != nullptr)
        {
            // The high-dynamic-range source is not needed again: the next filter gets a new temporary.
            ReleaseTargetForLDR(&current);
            next = nullptr;
        }
        else
        {
            if (current != nullptr)
                current->CorrectVerticalTexelSize(true);
            // The texture just read becomes the next target. This is how the chain's source comes
            // to be overwritten from the second filter on.
            next = current;
        }
        current = target;
    }
    // The leftovers of the alternation; the persistent targets and the final destination stay.
    for (RenderTexture* leftover : {next, current})
        if (leftover != nullptr && leftover != finalDestination && leftover != source && !IsPersistentTarget(leftover))
            ReleaseTemporary(leftover);
    return ran;
}

// Runs right before a filter's callback and settles only what happens to the old contents of the
// surfaces. It binds nothing: that is left to the filter, for example through Blit.
void ImageFilters::PrepareFilterDestination(RenderTexture* target, RenderSurfaceHandle colour,
                                            RenderSurfaceHandle depth, bool isFinal, bool renderIntoTexture)
{
    GfxDevice& device = GetGfxDevice();
    if (isFinal && renderIntoTexture && GetGraphicsCaps().hasMultiSampleAutoResolve)
        Camera::SetSurfaceUseResolvedBuffer(colour, depth);
    // The filter draws the whole destination: what it held need not be loaded, unless it is the
    // screen or a script's own texture.
    const bool keepColour = (colour.IsValid() && colour.object->backBuffer) ||
                            (isFinal && target != nullptr && target->GetMarkSurfacesOnCreate());
    if (!keepColour && colour.IsValid())
        device.DiscardContents(colour);
    if (!depth.IsValid())
        return;
    // The scene's depth (the source's, or the screen's) is tested against, not drawn over.
    if (s_CurrentSrcRT != nullptr && (depth == s_CurrentSrcRT->GetDepthSurfaceHandle() || depth.object->backBuffer))
        device.IgnoreNextUnresolveOnRS(depth);
    else
        device.DiscardContents(depth);
}

// May be called repeatedly, as Prepare, DoRender and the destructor do between them: released
// members become null, and null ones are skipped.
void ImageFilters::ReleaseTargets()
{
    ReleaseTemporary(m_TargetBeforeOpaque);
    ReleaseTemporary(m_TargetAfterOpaque);
}

namespace
{
Material* s_BlitMaterial = nullptr;
Material* s_BlitDepthMaterial = nullptr;

// The first parameter refers to the static pointer itself, so the material is made once and then
// reused. A missing shader is not remembered, and the next call looks again. The quiet flag is for
// callers that can do without the material, such as the plain copy.
Material* GetCopyMaterial(Material*& material, const char* shaderName, bool quiet)
{
    if (material != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
    {
        if (!quiet)
            ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    material = Material::CreateMaterial(*shader, 61);
    return material;
}

void ForgetCopyMaterials(void*)
{
    ImageFilters::CleanupImageFilterGlobals();
}
// Only a clean-up function is registered, because the materials are made on demand and need
// nothing at start-up.
RegisterRuntimeInitializeAndCleanup s_ImageFilterGlobalsRegistration(nullptr, ForgetCopyMaterials);
} // namespace

Material* ImageFilters::FindCopyMaterial(bool depth)
{
    return depth ? GetCopyMaterial(s_BlitDepthMaterial, "Hidden/BlitCopyDepth", true)
                 : GetCopyMaterial(s_BlitMaterial, "Hidden/BlitCopy", true);
}

void ImageFilters::Blit(ShaderPassContext& context, Texture* texture, RenderTexture* destination)
{
    // Equal pointers include both being null, so the grab branch below can use destination without
    // testing it.
    if (texture == destination || !IsGfxDevice())
        return;
    // Any texture is copied through the copy material; only a render texture can be resolved
    // without one.
    RenderTexture* source = texture != nullptr && texture->GetType()->IsDerivedFrom(TypeOf<RenderTexture>())
                                ? static_cast<RenderTexture*>(texture)
                                : nullptr;
    if (texture != nullptr && source == nullptr)
    {
        // Without the copy material a texture that is not a render texture is not copied at all,
        // as the resolve further down needs a colour surface to read.
        if (Material* material = FindCopyMaterial(false))
            Blit(context, texture, destination, material, -1, kBlitSetRenderTarget);
        return;
    }
    if (source == nullptr)
    {
        // No texture to read: the current frame buffer is grabbed into the destination.
        RenderManager* manager = GetRenderManagerPtr();
        const Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
        // The current camera's rectangle is grabbed if there is one; otherwise an area of the
        // destination's own size, starting at the origin.
        const RectInt rect = camera != nullptr ? RectfToRectInt(camera->GetRenderRectangle())
                                               : RectInt(0, 0, destination->GetGPUWidth(), destination->GetGPUHeight());
        destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        return;
    }
    // The copy shaders are data of the game; a game without them still gets its image through a
    // resolve of the colour surface.
    Material* material = FindCopyMaterial(source->IsDepthTexture());
    if (material != nullptr)
    {
        Blit(context, source, destination, material, -1, kBlitSetRenderTarget);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    RenderTexture::EnsureRenderTextureIsCreated(source);
    RenderSurfaceHandle target = device.GetBackBufferColorSurface();
    if (destination != nullptr)
    {
        RenderTexture::EnsureRenderTextureIsCreated(destination);
        target = destination->GetColorSurfaceHandle();
    }
    // Drawing goes on in the destination, as after any blit. Bound first, the screen has the
    // camera's rectangle as its viewport, which is where the device puts the copy.
    RenderTexture::SetActive(destination);
    if (source->GetColorSurfaceHandle().IsValid() && target.IsValid())
        device.ResolveColorSurface(source->GetColorSurfaceHandle(), target);
}

// Binds the destination for drawing and returns false when it cannot be made, in which case the
// previous target stays bound and callers must not draw.
bool ImageFilters::SetCurrentRenderTarget(RenderTexture* destination, unsigned flags, int face)
{
    RenderSurfaceHandle colour, depth;
    if (!GetDestRenderTargetSurfaces(destination, colour, depth))
        return false;
    if (colour.IsValid() && colour.object->samples > 1 && GetGraphicsCaps().hasMultiSampleAutoResolve)
        Camera::SetSurfaceUseResolvedBuffer(colour, depth);
    // A destination with its own depth can be bound by texture alone. If the lookup put the
    // scene's depth in its place, that call would bring back the texture's own, so the surfaces
    // are then named explicitly.
    if (destination == nullptr || depth == destination->GetDepthSurfaceHandle())
        return RenderTexture::SetActive(destination, 0, face, 0, flags);
    RenderTexture* textures[1] = {destination};
    return RenderTexture::SetActive(1, &colour, depth, textures, 0, face, 0, flags);
}

void ImageFilters::Blit(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material* material,
                        int passIndex, unsigned flags, int face, const Vector2f& scale, const Vector2f& offset)
{
    // Neither a texture to read nor one to write: there is nothing to copy.
    if (material == nullptr || (source == nullptr && destination == nullptr) || !IsGfxDevice())
        return;
    Lumivex::SubShader* subShader = FirstSubShader(*material);
    if (subShader == nullptr)
        return;
    const int passCount = subShader->GetValidPassCount();
    // Pass -1 stands for all passes. Any other number must lie between 0 and passCount - 1, so
    // with two passes 2 and -3 are both refused with the error.
    if (passIndex != -1 && (passIndex < 0 || passIndex >= passCount))
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", passIndex,
                           material->GetName(), passCount)
                        .c_str());
        return;
    }
    // A material with a _MainTex property gets the source there whether or not the caller set the
    // flag.
    if (material->HasProperty(Lumivex::FastPropertyName("_MainTex")))
        flags |= kBlitSourceAsMainTex;
    GfxDevice& device = GetGfxDevice();
    // Holds the device's matrices until the function is left, so the early return below puts them
    // back too.
    DeviceMVPMatricesState savedMatrices(device);
    SetBlitMatrices(device);
    // Has to be read before the destination is bound, as it asks about the target active now. A
    // multisampled one forces the bind even without kBlitSetRenderTarget, and so does an active
    // random-write target.
    const bool multisampled = ActiveTargetIsMultisampled();
    // A destination that cannot be made is not drawn in place of the current target.
    if (((flags & kBlitSetRenderTarget) != 0 || multisampled || device.HasActiveRandomWriteTarget()) &&
        !SetCurrentRenderTarget(destination, multisampled ? kRTSetActiveResolveSameTargets : 0, face))
        return;
    const RectT<float> uv = SourceRectangle(source);
    const bool flipV = SourceIsFlipped(source);
    ScopedBlitKeywords keywords(context, *material);
    // Must come before the passes are set, since they read the source from the material's
    // properties. It is destroyed before the keywords above it, and both undo their changes after
    // the last pass.
    ScopedMainTex mainTex(*material, source, scale, offset, (flags & kBlitSourceAsMainTex) != 0);
    Shader* shader = material->GetShader();
    // With three passes, -1 draws 0 to 2 and 1 draws just pass 1. With no valid passes, -1 gives a
    // range from 0 to -1 and nothing is drawn.
    const int first = passIndex == -1 ? 0 : passIndex;
    const int last = passIndex == -1 ? passCount - 1 : passIndex;
    for (int i = first; i <= last; ++i)
    {
        Lumivex::Pass* pass = subShader->GetPass(i);
        // A pass that cannot be set gives no channels and is skipped; the remaining ones are still
        // drawn.
        const ChannelAssigns* channels = pass != nullptr ? material->SetPassFast(*pass, context, shader, i) : nullptr;
        if (channels != nullptr)
            DrawBlitQuad(device, *channels, flipV, uv);
    }
}

// Draws a quad for each pass, in which every corner carries one texture coordinate per tap, each
// shifted by its offset. A shader can so read several neighbouring places of the source at once.
// Unlike Blit, it binds the destination on every call and draws in immediate mode.
void ImageFilters::BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination,
                                Material* material, int tapCount, const Vector2f* offsets, int offsetCount, int face)
{
    if (material == nullptr || !IsGfxDevice())
        return;
    // The tap count comes from scripts: only the offsets that exist are read.
    const int taps = offsets != nullptr ? std::max(0, std::min(tapCount, offsetCount)) : 0;
    if (!SetCurrentRenderTarget(destination, ActiveTargetIsMultisampled() ? kRTSetActiveResolveSameTargets : 0, face))
        return;
    const bool hasMainTex = material->HasProperty(Lumivex::FastPropertyName("_MainTex"));
    const bool flipped = SourceIsFlipped(source);
    float texelWidth = 0.0f, texelHeight = 0.0f;
    if (source != nullptr && source->GetGPUWidth() > 0 && source->GetGPUHeight() > 0)
    {
        // Offsets are given in texels and scaled here: 1.5 on a source 256 wide moves the
        // coordinate by about 0.00586. Without a source both factors stay zero, and all taps fall
        // on the corner itself.
        texelWidth = 1.0f / float(source->GetGPUWidth());
        texelHeight = 1.0f / float(source->GetGPUHeight());
    }
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    SetBlitMatrices(device);
    material->BuildProperties();
    if (hasMainTex && source != nullptr)
        material->SetTexture("_MainTex", source);
    // For a flipped source the corner coordinates trade places and the vertical offsets change
    // sign, so an offset keeps its direction within the picture.
    const float vBottom = flipped ? 1.0f : 0.0f;
    const float vTop = flipped ? 0.0f : 1.0f;
    const float vSign = flipped ? -1.0f : 1.0f;
    const Vector2f firstOffset = taps > 0 ? offsets[0] : Vector2f(0.0f, 0.0f);
    // The corners go round the quad from bottom left over top left and top right to bottom right,
    // the order a quad primitive needs; a crossed order would fold it.
    const struct
    {
        float x, y, u, v;
    } corners[4] = {{0, 0, 0, vBottom}, {0, 1, 0, vTop}, {1, 1, 1, vTop}, {1, 0, 1, vBottom}};
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        // The colour is used as a plain vector: the first offset in red and green, and the bottom
        // v coordinate in alpha. It is set before the pass so that the pass picks it up.
        material->SetColor(Lumivex::FastPropertyName("_BlurOffsets"),
                           ColorRGBAf(firstOffset.x, firstOffset.y, 0.0f, vBottom));
        const ChannelAssigns* channels = material->SetPassSlow(pass, context);
        if (channels == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const auto& corner : corners)
        {
            // The coordinates are sent before the position, because ImmediateVertex completes the
            // vertex with what has been set so far.
            for (int j = 0; j < taps; ++j)
                device.ImmediateTexCoord(j, corner.u + offsets[j].x * texelWidth,
                                         corner.v + vSign * offsets[j].y * texelHeight, 0.0f);
            device.ImmediateVertex(corner.x, corner.y, 0.1f);
        }
        device.ImmediateEnd();
    }
    // The property is set to null and not put back, so the material does not go on naming a
    // temporary source. A _MainTex that the caller had set is gone after this call, unlike after
    // Blit.
    if (hasMainTex)
        material->SetTexture("_MainTex", nullptr);
}

// Logs an error and returns null when the shader is not found, whereas the lookup through
// FindCopyMaterial stays silent.
Material* ImageFilters::GetBlitCopyMaterial()
{
    return GetCopyMaterial(s_BlitMaterial, "Hidden/BlitCopy", false);
}

Material* ImageFilters::GetBlitCopyDepthMaterial()
{
    return GetCopyMaterial(s_BlitDepthMaterial, "Hidden/BlitCopyDepth", false);
}

// Drops the pointers without destroying the materials here. The next request finds them null and
// makes new ones.
void ImageFilters::CleanupImageFilterGlobals()
{
    s_BlitMaterial = nullptr;
    s_BlitDepthMaterial = nullptr;
}

void ImageFilters::ReleaseBlitBuffers()
{
    // The buffer can be deleted only while the device exists, so this has to be called before the
    // device goes. The pointer is cleared in either case, and the next quad makes a new buffer.
    if (s_BlitQuadVB != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(s_BlitQuadVB);
    s_BlitQuadVB = nullptr;
}
