/*
 * Supplies the textures that grab passes copy the rendered image into, and binds them for later
 * passes. GrabPasses::Add prepares a texture, its surface and its rectangle ahead of drawing
 * without copying; ApplyGrabPass later finds that record by name index and does the device copy.
 * ApplyGrabPassMainThread takes the direct route and copies inside GetSizedTexture. Both routes
 * get their textures through s_GrabState, which holds the pool buffers until
 * ClearGrabPassFrameState returns them, so a record must not be applied after that call.
 */
#include "Runtime/Shaders/GrabPasses.h"

#include <utility>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace Lumivex
{
FastPropertyName kSLPropGrabTexture("_GrabTexture");

namespace
{
enum
{
    kGrabFormatDefault = 7,
    kGrabFormatDefaultHDR = 9,
    kFilterBilinear = 1
};

// The grab textures of the camera being rendered. Main thread.
struct GrabPassState
{
    RenderTexture* m_DefaultTexture = nullptr;
    // Pairs of property name index and texture, searched linearly. The texture can be null after a
    // failed request, so readers test it before use.
    dynamic_array<std::pair<int, RenderTexture*>> m_NamedTextures{kMemDynamicArray};
};
GrabPassState s_GrabState;

RenderTexture* RequestGrabTexture(int width, int height, int format)
{
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(width, height, 0, format, 0, 0, 0, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

FastPropertyName GrabNameOf(FastPropertyName name, bool& usesDefaultName)
{
    // An index of -1 stands for a pass that names no texture. The replacement carries the real
    // index of _GrabTexture, so Add and ApplyGrabPass agree on one map key.
    usesDefaultName = name.index == -1;
    return usesDefaultName ? kSLPropGrabTexture : name;
}
} // namespace

RenderTexture* GetSizedTexture(Camera& camera, FastPropertyName name, bool usesDefaultName, bool grabNow, bool& reused)
{
    // The size follows the active render target when there is one; the camera rectangle serves
    // only when none is active.
    RectInt source;
    if (RenderTexture* active = RenderTexture::GetActive(0))
        source = RectInt(0, 0, active->GetWidth(), active->GetHeight());
    else
        source = RectfToRectInt(camera.GetCameraRect(true));
    reused = false;
    const int format = camera.CalculateUsingHDR() ? kGrabFormatDefaultHDR : kGrabFormatDefault;

    RenderTexture* texture = nullptr;
    if (usesDefaultName)
    {
        if (s_GrabState.m_DefaultTexture != nullptr)
        {
            // The former default texture goes back before the new request, so the frame state
            // holds at most one default buffer and its size can follow a changed target.
            GetRenderBufferManager().ReleaseTempBuffer(s_GrabState.m_DefaultTexture);
            s_GrabState.m_DefaultTexture = nullptr;
        }
        texture = RequestGrabTexture(source.width, source.height, format);
        s_GrabState.m_DefaultTexture = texture;
    }
    else
    {
        std::pair<int, RenderTexture*>* record = nullptr;
        for (auto& named : s_GrabState.m_NamedTextures)
            if (named.first == name.index)
            {
                record = &named;
                break;
            }
        if (record != nullptr && record->second != nullptr)
        {
            // Returned as it is, without Create or GrabPixels even when grabNow is set: later
            // users of the name see the image of the first copy.
            reused = true;
            return record->second;
        }
        // A record left by a failed request counts as absent: it is filled like a first request,
        // so its texture is created, copied and filtered.
        texture = RequestGrabTexture(source.width, source.height, format);
        if (record != nullptr)
            record->second = texture;
        else
            s_GrabState.m_NamedTextures.push_back(std::make_pair(name.index, texture));
    }

    if (texture != nullptr)
    {
        texture->Create();
        texture->CorrectVerticalTexelSize(false);
        if (grabNow)
            texture->GrabPixels(source.x, source.y, source.width, source.height);
        texture->SetFilterMode(kFilterBilinear);
    }
    return texture;
}

void ClearGrabPassFrameState()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (s_GrabState.m_DefaultTexture != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(s_GrabState.m_DefaultTexture);
    // The pointers are dropped even when the pool is already gone, so a later call releases
    // nothing stale.
    s_GrabState.m_DefaultTexture = nullptr;
    for (auto& named : s_GrabState.m_NamedTextures)
        if (named.second != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(named.second);
    s_GrabState.m_NamedTextures.clear();
}

GrabPasses::~GrabPasses()
{
    for (auto& entry : m_Entries)
        TAVLO_DELETE(entry.second, m_Label);
    m_Entries.clear();
}

bool GrabPasses::Add(const Pass& pass, Camera& camera)
{
    FastPropertyName stored;
    stored.index = pass.GetTextureName();
    bool usesDefaultName;
    const FastPropertyName name = GrabNameOf(stored, usesDefaultName);
    // Two passes with the same grab name share one record. Without this test, a second
    // default-name pass would release the buffer that the first record still refers to.
    if (m_Entries.count(name.index) != 0)
        return true;

    bool reused = false;
    RenderTexture* texture = GetSizedTexture(camera, name, usesDefaultName, false, reused);
    if (texture == nullptr)
        return false;
    const RenderSurfaceHandle surface =
        texture->GetAntiAliasing() > 1 ? texture->GetResolvedColorSurfaceHandle() : texture->GetColorSurfaceHandle();
    if (!surface.IsValid())
        return false;

    Entry* entry = TAVLO_NEW(Entry, m_Label)(m_Label);
    RectInt rect = RectfToRectInt(camera.GetRenderRectangle());
    // The rectangle is adjusted in place to the texture, so it is stored only after this call.
    texture->FitGivenRect(rect.x, rect.y, rect.width, rect.height);
    entry->m_GrabRect = rect;
    entry->m_ColorSurface = surface;
    entry->m_Properties.SetTextureWithPlacement(name, texture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    entry->m_UsesDefaultName = usesDefaultName;
    // A named texture another render loop of this camera render already copied is not copied again.
    entry->m_Grabbed = reused;
    m_Entries[name.index] = entry;
    if (g_SharedPassContext != nullptr)
        g_SharedPassContext->properties.CopyTextureWithAuxiliaryPropertiesFrom(name, entry->m_Properties);
    return true;
}

void GrabPasses::ApplyGrabPass(FastPropertyName name, ShaderPassContext& context, GrabPasses& grabPasses)
{
    bool usesDefaultName;
    name = GrabNameOf(name, usesDefaultName);
    const auto it = grabPasses.m_Entries.find(name.index);
    if (it == grabPasses.m_Entries.end() || it->second == nullptr)
        return;
    Entry& entry = *it->second;
    // A named grab copies while m_Grabbed is false and afterwards just binds. A default-name grab
    // passes this test at each application, so its texture follows what was drawn in between.
    if (!entry.m_Grabbed || entry.m_UsesDefaultName)
    {
        // The rectangle was fitted to the texture when the entry was made.
        GetGfxDevice().GrabIntoRenderTexture(entry.m_ColorSurface, RenderSurfaceHandle(), entry.m_GrabRect.x,
                                             entry.m_GrabRect.y, entry.m_GrabRect.width, entry.m_GrabRect.height);
        entry.m_Grabbed = true;
    }
    context.properties.CopyTextureWithAuxiliaryPropertiesFrom(name, entry.m_Properties);
}

void GrabPasses::ApplyGrabPassMainThread(FastPropertyName name, ShaderPassContext& context)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (camera == nullptr)
        return;
    bool usesDefaultName;
    name = GrabNameOf(name, usesDefaultName);
    bool reused = false;
    if (RenderTexture* texture = GetSizedTexture(*camera, name, usesDefaultName, true, reused))
        texture->SetGlobalProperty(name, context);
}

void GrabPasses::DidClearAllTempRenderTextures()
{
    // Releasing here would hand the pool textures that no longer exist.
    s_GrabState.m_DefaultTexture = nullptr;
    s_GrabState.m_NamedTextures.clear();
}
} // namespace Lumivex
