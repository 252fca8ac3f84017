/*
 * Creates, rotates, fills and frees the render textures the eyes are drawn into. Both formats are
 * set first; CreateEyeTextures then makes one stage per device swap chain step, plus an engine
 * stage when the two sides share no layout or the device requires separate textures.
 * UpdateFrameCount selects the stages for a frame, GetTavloRenderTexture hands out the target, and
 * FlushToDeviceTexture carries a separate engine picture over to the device. The backend attaches
 * and takes back its surfaces, possibly on the render thread, so the slots it searches are changed
 * under m_StageLock.
 */
#include "Runtime/VR/VREyeTextureManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRGfxHelpers.h"

namespace
{
const int kEyeTextureHideFlags = 61;

// Integer division drops the remainder after 255 is added: 2880 becomes 3135 / 256 = 12, giving
// 3072, while 2560 stays 2560.
int RoundedUpTo256(int value)
{
    return (value + 255) / 256 * 256;
}

// Whole-texture copies, mip 0 at the origin.
void CopyWhole(const RenderTexture* source, int sourceElement, const RenderTexture* destination, int destinationElement)
{
    if (source == nullptr || destination == nullptr || !IsGfxDevice())
        return;
    GetGfxDevice().CopyTexture(source->GetTextureID(), sourceElement, 0, 0, destination->GetTextureID(),
                               destinationElement, 0, 0);
}

// Each half of a double-wide texture into an eye's texture of just its size: a copy of the texels
// where the device can copy textures (the blit would draw the same texels through a shader, many
// times slower in a software driver). False, with nothing done, when the sizes or sample counts
// differ or the viewport is scaled (the blit then stretches the part in use).
bool CopyHalvesExactly(const RenderTexture* source, RenderTexture* const (&destinations)[2], float viewportScale)
{
    if (source == nullptr || destinations[0] == nullptr || destinations[1] == nullptr || viewportScale != 1.0f ||
        GetGraphicsCaps().copyTextureSupport == 0 || !IsGfxDevice())
        return false;
    // An odd width is refused below because half * 2 would miss its last column. A double-wide
    // width that was rounded up fails too: 3072 gives halves of 1536, which do not match eye
    // textures 1440 wide.
    const int half = source->GetWidth() / 2, height = source->GetHeight();
    for (const RenderTexture* destination : destinations)
        if (destination->GetWidth() != half || destination->GetHeight() != height || half * 2 != source->GetWidth() ||
            destination->GetAntiAliasing() > 1 || source->GetAntiAliasing() > 1)
            return false;
    for (int eye = 0; eye < 2; ++eye)
        GetGfxDevice().CopyTexture(source->GetTextureID(), 0, 0, 0, eye * half, 0, half, height,
                                   destinations[eye]->GetTextureID(), 0, 0, 0, 0, 0);
    return true;
}

// Sizes come from the device's plug-in: kept within what a render texture could be before they are
// scaled, doubled or converted, so no product overflows.
const double kMaxEyeTextureSize = double(1 << 20);
// The swap chains devices use are a few stages long; more is taken as a broken configuration.
const int kMaxEyeTextureStages = 16;

// Takes a double so that a huge or negative product is brought into range before the conversion to
// int, which would be undefined for a value that does not fit.
int ClampedSize(double size)
{
    return int(std::clamp(size, 0.0, kMaxEyeTextureSize));
}

// Adding a half before floor rounds to the nearest whole size: 1001 at scale 0.5 gives 500.5, then
// 501.
int ScaledSize(int size, float scale)
{
    return ClampedSize(double(std::floor(float(size) * scale + 0.5f)));
}
} // namespace

VREyeTextureManager::VREyeTextureManager() : m_DeviceStages(kMemVR)
{
}

void VREyeTextureManager::SetTavloTextureFormat(uint32_t layout, bool sRGB, int antiAliasing)
{
    m_TavloLayout = layout;
    m_SRGB = sRGB;
    // Zero or negative counts mean no multisampling, so the value is at least 1 wherever it is
    // used as a factor.
    m_AntiAliasing = antiAliasing > 0 ? antiAliasing : 1;
}

void VREyeTextureManager::SetDeviceTextureFormat(const TavloVREyeTextureConfiguration& configuration)
{
    m_DeviceConfiguration = configuration;
    // One missing dimension replaces both. On a 1920 by 1080 screen each eye gets 960 by 1080;
    // without a screen manager the size is zero.
    if (configuration.textureWidth == 0 || configuration.textureHeight == 0)
    {
        const ScreenManager* screen = GetScreenManagerPtr();
        m_DeviceConfiguration.textureWidth = screen != nullptr ? screen->GetWidth() / 2 : 0;
        m_DeviceConfiguration.textureHeight = screen != nullptr ? screen->GetHeight() : 0;
    }
}

void VREyeTextureManager::ClearSharedSurfaces()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        m_ColorSurfaces[eye] = RenderSurfaceHandle();
        m_DepthSurfaces[eye] = RenderSurfaceHandle();
    }
}

// Builds a full set for the formats set earlier. Slots are overwritten without destroying what
// they held, so an earlier set has to go through ReleaseEyeTextures first. On failure partway,
// whatever was made is released and no stage is current.
bool VREyeTextureManager::CreateEyeTextures(float renderScale)
{
    // NaN is tested by itself because std::clamp would let it through, its comparisons all being
    // false.
    m_RenderScale = std::isnan(renderScale) ? 1.0f : std::clamp(renderScale, 0.01f, 10.0f);
    // The stage list may move as it grows.
    m_CurrentTavloStage = nullptr;
    m_CurrentDeviceStage = nullptr;
    // A negative count would turn into an enormous size_t in the resize below, so it is treated as
    // zero.
    const int stageCount = std::max(m_DeviceConfiguration.stageCount, 0);
    if (stageCount > kMaxEyeTextureStages)
    {
        ErrorString(Format("VR: the device asks for %d eye texture stages; at most %d are made.", stageCount,
                           kMaxEyeTextureStages)
                        .c_str());
        return false;
    }
    // Layouts are bit flags. If the device takes only arrays and the engine draws double-wide, the
    // intersection is 0 and the engine needs a stage of its own, which FlushToDeviceTexture
    // converts.
    const uint32_t common = m_DeviceConfiguration.supportedLayouts & m_TavloLayout;
    bool created = true;
    // Has to be settled before any texture is made, since CreateTexture reads it to decide whether
    // a device texture gets a depth buffer.
    m_UseSeparateTavloStage = common == 0 || m_DeviceConfiguration.requiresSeparateTextures;
    // Handles left from a previous set would otherwise be shared with textures of a different size
    // or format.
    ClearSharedSurfaces();
    {
        // Every surface of an earlier set was taken back as the backend released it (the device
        // waits for the render thread after a release); any left over would name freed memory.
        std::lock_guard<std::mutex> lock(m_StageLock);
        m_DeviceStages.resize_initialized(size_t(stageCount));
        for (TextureStage& stage : m_DeviceStages)
            stage.surfaces[0] = stage.surfaces[1] = nullptr;
    }
    // With a shared layout the engine draws straight into the device's textures, so these carry
    // the engine's sample count and no copy is needed later.
    if (!m_UseSeparateTavloStage)
    {
        for (int i = 0; i < stageCount && created; ++i)
            created = CreateEyeTextureStage(common, true, m_AntiAliasing, i, m_DeviceStages[i]);
    }
    else
    {
        // Device textures only receive finished pictures here, so they take one sample; the
        // multisampling goes to the engine stage.
        for (int i = 0; i < stageCount && created; ++i)
            created = CreateEyeTextureStage(m_DeviceConfiguration.supportedLayouts, true, 1, i, m_DeviceStages[i]);
        // A single engine stage is enough for all device stages because its contents are copied
        // out to the current one.
        if (created)
            created = CreateEyeTextureStage(m_TavloLayout, false, m_AntiAliasing, 0, m_TavloStage);
    }
    if (!created)
    {
        // Also destroys a texture whose creation failed, since CreateTexture stores it in its slot
        // before trying.
        ReleaseEyeTextures();
        return false;
    }
    ClearEyeTextures(kClearAllBuffers);
    return true;
}

// Makes the textures of one stage in the first layout whose bit is set, trying separate, then
// double-wide, then array. A mask holding several layouts therefore always resolves the same way,
// and stage.layout records the single one chosen.
bool VREyeTextureManager::CreateEyeTextureStage(uint32_t layout, bool isDeviceTexture, int antiAliasing, int stageIndex,
                                                TextureStage& stage)
{
    const int width = ScaledSize(m_DeviceConfiguration.textureWidth, m_RenderScale);
    const int height = ScaledSize(m_DeviceConfiguration.textureHeight, m_RenderScale);
    char name[64];
    bool created = false;
    if ((layout & kTavloVRTextureLayoutSeparate) != 0)
    {
        stage.layout = kTavloVRTextureLayoutSeparate;
        const char* const sides[2] = {"Left", "Right"};
        for (int eye = 0; eye < 2; ++eye)
        {
            std::snprintf(name, sizeof(name), "RTEyeTexture%s%d", sides[eye], stageIndex);
            CreateTexture(stage.textures[eye], eye, width, height, antiAliasing, 1, false, isDeviceTexture, name,
                          created);
            // The left texture may already exist at this point; it stays in its slot for
            // ReleaseEyeTextures to find.
            if (!created)
                return false;
        }
        return true;
    }
    if ((layout & kTavloVRTextureLayoutDoubleWide) != 0)
    {
        stage.layout = kTavloVRTextureLayoutDoubleWide;
        std::snprintf(name, sizeof(name), "RTEyeTextureDoubleWide%d", stageIndex);
        // Both eyes share slot 0, and the total width is rounded rather than each half: 1440 per
        // eye asks for 2880 and gets 3072, so each half is 1536.
        CreateTexture(stage.textures[0], 0, RoundedUpTo256(2 * width), height, antiAliasing, 2, false, isDeviceTexture,
                      name, created);
        return created;
    }
    if ((layout & kTavloVRTextureLayoutArray) != 0)
    {
        stage.layout = kTavloVRTextureLayoutArray;
        std::snprintf(name, sizeof(name), "RTEyeTextureArray%d", stageIndex);
        CreateTexture(stage.textures[0], 0, width, height, antiAliasing, 2, true, isDeviceTexture, name, created);
        return created;
    }
    // No known layout makes no texture, yet it counts as success; layout 0 is what later calls
    // test to skip such a stage.
    stage.layout = 0;
    return true;
}

// Produces one texture, sets it up and creates its surfaces. outCreated turns true only if
// creation succeeds; every earlier exit leaves it false. The texture is in the slot from the
// start, so a failed one is still owned by the stage.
void VREyeTextureManager::CreateTexture(RenderTexture*& slot, int eye, int width, int height, int antiAliasing,
                                        int vrUsage, bool isArray, bool isDeviceTexture, const char* name,
                                        bool& outCreated)
{
    outCreated = false;
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    {
        // The backend looks the texture up as it makes its surface, which the render thread may do
        // before Create returns here.
        std::lock_guard<std::mutex> lock(m_StageLock);
        slot = texture;
    }
    if (texture == nullptr)
        return;
    texture->Reset();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(m_DeviceConfiguration.colorFormat);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Sixteen bits need both the device's preference and the player setting; either one missing,
    // or no settings at all, gives 24.
    const bool use16Bit =
        m_DeviceConfiguration.prefer16BitDepth && settings != nullptr && settings->uiUse16BitDepthBuffer;
    int depthFormat = use16Bit ? kDepthFormat16 : kDepthFormat24;
    // With a separate engine stage the depth test happens there, and the device's copy needs
    // colour alone.
    if (isDeviceTexture && m_UseSeparateTavloStage)
        depthFormat = kDepthFormatNone;
    texture->SetDepthFormat(depthFormat);
    texture->SetSRGBReadWrite(m_SRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetHideFlags(kEyeTextureHideFlags);
    texture->SetVRUsage(vrUsage);
    texture->SetAsEyeTexture(true);
    texture->SetAllowInvertedProjection(!m_DeviceConfiguration.flippedY);
    if (isArray)
    {
        // One slice per eye, which FlushToDeviceTexture addresses as elements 0 and 1.
        texture->SetDimension(kTexDim2DArray);
        texture->SetVolumeDepth(2);
    }
    texture->SetName(name);
    // Reads the volume depth, formats and dimension set above, so it has to come after them. Zero
    // or less means there is nothing to allocate or the size does not fit an int, and creation is
    // refused.
    if (EstimateEyeTextureMemorySizeWithRenderScale(texture, m_RenderScale) < 1)
        return;
    if (!isDeviceTexture)
    {
        // The engine's own stage keeps its own buffers and takes no part in the sharing below.
        outCreated = texture->Create();
        return;
    }
    // For the first stage these handles are still invalid; later stages are passed the ones it
    // left behind.
    outCreated = texture->Create(m_ColorSurfaces[eye], m_DepthSurfaces[eye]);
    if (!outCreated)
        return;
    // Every device stage of one eye shares one multisampled colour buffer and one depth buffer.
    if (antiAliasing >= 2 && !m_ColorSurfaces[eye].IsValid() && !GetGraphicsCaps().hasMultiSampleAutoResolve)
        m_ColorSurfaces[eye] = texture->GetColorSurfaceHandle();
    // Only the first valid handle is kept, so stage 0 supplies the depth buffer that the following
    // stages of this eye use.
    if (!m_DepthSurfaces[eye].IsValid())
        m_DepthSurfaces[eye] = texture->GetDepthSurfaceHandle();
    return;
}

int VREyeTextureManager::EstimateEyeTextureMemorySizeWithRenderScale(const RenderTexture* texture, float scale) const
{
    if (texture == nullptr)
        return 0;
    // Written as a negation so that NaN is rejected along with zero and negative scales.
    if (!(scale > 0.0f))
        return 0;
    const int width = ClampedSize(double(float(m_DeviceConfiguration.textureWidth) * scale));
    const int height = ClampedSize(double(float(m_DeviceConfiguration.textureHeight) * scale));
    const int estimate = RenderTexture::EstimateRenderTextureSize(width, height, texture->GetVolumeDepth(),
                                                                  texture->GetColorFormat(), texture->GetDepthFormat(),
                                                                  texture->GetDimension(), texture->GetMipMap());
    if (estimate <= 0)
        return estimate;
    // Multiplied in 64 bits: 600,000,000 bytes at 4 samples is 2,400,000,000, above INT_MAX, so 0
    // is returned and CreateTexture gives up instead of seeing a wrapped number.
    const int64_t total = int64_t(estimate) * m_AntiAliasing;
    return total <= INT_MAX ? int(total) : 0;
}

// Destroys the textures and returns whether there were any. The stage list keeps its length and
// its surface pointers, because TakeRenderSurface still has to find them afterwards.
bool VREyeTextureManager::ReleaseEyeTextures()
{
    bool destroyed = false;
    // A device stage's surfaces stay: the backend hands each back (TakeRenderSurface) as it releases
    // it, which with a render thread comes after this returns, and the device frees its texture then.
    auto releaseStage = [this, &destroyed](TextureStage& stage)
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* texture = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_StageLock);
                // The slot is emptied under the lock, but the texture is destroyed outside it:
                // releasing a surface leads back to TakeRenderSurface, which takes the same
                // non-recursive mutex and could otherwise block.
                std::swap(texture, stage.textures[eye]);
            }
            if (texture != nullptr)
            {
                DestroySingleObject(texture);
                destroyed = true;
            }
        }
    };
    for (TextureStage& stage : m_DeviceStages)
        releaseStage(stage);
    if (m_UseSeparateTavloStage)
        releaseStage(m_TavloStage);
    ClearSharedSurfaces();
    // Both point at stages whose textures are gone; until UpdateFrameCount runs again, the getters
    // answer null or 0 and the copies do nothing.
    m_CurrentTavloStage = nullptr;
    m_CurrentDeviceStage = nullptr;
    return destroyed;
}

// Steps through the device's stages by frame number, so consecutive frames use different textures.
// With 3 stages, frame 7 uses index 7 % 3 = 1.
void VREyeTextureManager::UpdateFrameCount(uint64_t frame)
{
    const int stageCount = m_DeviceConfiguration.stageCount;
    // A configuration set after the last creation may name more stages than the list holds;
    // indexing would then run past its end. The test for zero also guards the modulo.
    if (stageCount <= 0 || m_DeviceStages.size() < size_t(stageCount))
        return;
    const size_t index = size_t(frame % uint64_t(stageCount));
    if (m_UseSeparateTavloStage)
    {
        // The engine stage stays the same from frame to frame and only the device's side rotates.
        // Without one, m_CurrentDeviceStage stays null, which tells FlushToDeviceTexture there is
        // nothing to copy.
        m_CurrentTavloStage = &m_TavloStage;
        m_CurrentDeviceStage = &m_DeviceStages[index];
    }
    else
        m_CurrentTavloStage = &m_DeviceStages[index];
}

RenderTexture* VREyeTextureManager::GetTavloRenderTexture(int eye) const
{
    if (m_CurrentTavloStage == nullptr || eye < 0 || eye > 1)
        return nullptr;
    // Double-wide and array stages keep both eyes in slot 0, so either eye gets the same texture
    // and the caller selects the half or slice.
    if (m_CurrentTavloStage->layout != kTavloVRTextureLayoutSeparate)
        return m_CurrentTavloStage->textures[0];
    return m_CurrentTavloStage->textures[eye];
}

uint32_t VREyeTextureManager::GetTavloTextureFormat() const
{
    return m_CurrentTavloStage != nullptr ? m_CurrentTavloStage->layout : 0;
}

uint32_t VREyeTextureManager::GetDeviceTextureFormat() const
{
    // All device stages are made from the same layout mask, so the first one speaks for the rest.
    return m_DeviceStages.empty() ? 0 : m_DeviceStages[0].layout;
}

int VREyeTextureManager::GetEyeTextureWidth() const
{
    // The same rounding as in CreateEyeTextureStage. This is the size per eye, before a
    // double-wide texture is rounded up to a multiple of 256.
    return ScaledSize(m_DeviceConfiguration.textureWidth, m_RenderScale);
}

int VREyeTextureManager::GetEyeTextureHeight() const
{
    return ScaledSize(m_DeviceConfiguration.textureHeight, m_RenderScale);
}

// Links a surface the backend has made to the eye and stage of its texture, matched by texture id.
// False means the surface belongs to no device stage, and the outputs are then left unset. The
// engine's separate stage is not searched.
bool VREyeTextureManager::SetRenderSurface(RenderSurfaceBase* surface, int& outEye, int& outStage,
                                           bool& outRequiresSeparate)
{
    if (surface == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_StageLock);
    for (size_t i = 0; i < m_DeviceStages.size(); ++i)
        for (int eye = 0; eye < 2; ++eye)
        {
            const RenderTexture* texture = m_DeviceStages[i].textures[eye];
            if (texture != nullptr && texture->GetTextureID().m_ID == surface->textureID)
            {
                m_DeviceStages[i].surfaces[eye] = surface;
                outEye = eye;
                outStage = int(i);
                outRequiresSeparate = m_DeviceConfiguration.requiresSeparateTextures;
                return true;
            }
        }
    return false;
}

// Matches by surface pointer and not by texture, as ReleaseEyeTextures may have emptied the
// texture slot already. The entry is cleared on a match, so the same surface is handed back just
// once.
bool VREyeTextureManager::TakeRenderSurface(const RenderSurfaceBase* surface, int& outEye, int& outStage)
{
    if (surface == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_StageLock);
    for (size_t i = 0; i < m_DeviceStages.size(); ++i)
        for (int eye = 0; eye < 2; ++eye)
            if (m_DeviceStages[i].surfaces[eye] == surface)
            {
                m_DeviceStages[i].surfaces[eye] = nullptr;
                outEye = eye;
                outStage = int(i);
                return true;
            }
    return false;
}

// Runs after the engine has drawn both eyes and does nothing when it drew straight into the
// device's textures. Differing layouts are converted first; equal kinds, and separate against
// array, fall through to whole-texture copies at the end.
void VREyeTextureManager::FlushToDeviceTexture(float viewportScale)
{
    if (!m_UseSeparateTavloStage || m_CurrentTavloStage == nullptr || m_CurrentDeviceStage == nullptr ||
        m_CurrentDeviceStage->layout == 0 || !IsGfxDevice())
        return;
    const TextureStage& engine = *m_CurrentTavloStage;
    const TextureStage& device = *m_CurrentDeviceStage;
    const bool engineWide = engine.layout == kTavloVRTextureLayoutDoubleWide;
    const bool deviceWide = device.layout == kTavloVRTextureLayoutDoubleWide;
    // True only when exactly one side is double-wide, the case in which a picture has to be split
    // or joined.
    if (engineWide != deviceWide)
    {
        if (engineWide && device.layout == kTavloVRTextureLayoutArray)
        {
            const RenderTexture* source = engine.textures[0];
            const RenderTexture* destination = device.textures[0];
            if (source == nullptr || destination == nullptr)
                return;
            // Slice 0 takes the columns from 0 and slice 1 those from half: with a source 3072
            // wide, the second copy starts at x = 1536.
            const int half = source->GetWidth() / 2, height = source->GetHeight();
            for (int slice = 0; slice < 2; ++slice)
                GetGfxDevice().CopyTexture(source->GetTextureID(), 0, 0, 0, slice * half, 0, half, height,
                                           destination->GetTextureID(), slice, 0, 0, 0, 0);
        }
        else if (engineWide && CopyHalvesExactly(engine.textures[0], device.textures, viewportScale))
            return;
        else if (engineWide)
        {
            // Reached when CopyHalvesExactly refused, for example because the sizes differ;
            // drawing through the copy material can resample where a texel copy cannot.
            ShaderPassContext& context = GetDefaultPassContext();
            Material* material = VRGfxHelpers::GetBlitCopyMaterial();
            ImageFilters::Blit(context, engine.textures[0], device.textures[0], material, -1,
                               ImageFilters::kBlitSetRenderTarget, -1, Vector2f(0.5f, 1.0f), Vector2f(0.0f, 0.0f));
            ImageFilters::Blit(context, engine.textures[0], device.textures[1], material, -1,
                               ImageFilters::kBlitSetRenderTarget, -1, Vector2f(0.5f, 1.0f),
                               Vector2f(0.5f * viewportScale, 0.0f));
        }
        else
            VRGfxHelpers::BlitLeftRight(engine.textures[0], engine.textures[1], device.textures[0]);
        return;
    }
    // A double-wide pair holds both eyes in one texture, so one copy moves everything; otherwise
    // there is one copy per eye.
    const int count = engineWide ? 1 : 2;
    const bool engineArray = engine.layout == kTavloVRTextureLayoutArray;
    const bool deviceArray = device.layout == kTavloVRTextureLayoutArray;
    for (int i = 0; i < count; ++i)
    {
        // An array keeps the eyes as elements of texture 0, separate textures keep each at element
        // 0. From separate to array, i = 1 copies texture 1, element 0, into texture 0, element 1.
        const RenderTexture* source = engine.textures[engineArray ? 0 : i];
        const RenderTexture* destination = device.textures[deviceArray ? 0 : i];
        CopyWhole(source, engineArray ? i : 0, destination, deviceArray ? i : 0);
    }
}

// Draws the chosen eye or eyes of the current engine stage into target, or into the framebuffer
// when target is null, as BlitToFramebuffer asks. Modes other than left, right and both draw
// nothing.
void VREyeTextureManager::BlitToBuffer(int mode, const Rectf& sourceRect, float viewportScale, RenderTexture* target)
{
    if (m_CurrentTavloStage == nullptr || m_CurrentTavloStage->layout == 0)
        return;
    const TextureStage& stage = *m_CurrentTavloStage;
    const bool wide = stage.layout == kTavloVRTextureLayoutDoubleWide;
    const ScreenManager* screen = GetScreenManagerPtr();
    // A double-wide texture covers two eyes, so its width counts twice here.
    const Vector2f sourceSize(float(m_DeviceConfiguration.textureWidth * (wide ? 2 : 1)),
                              float(m_DeviceConfiguration.textureHeight));
    // Falls back to 1 by 1 without a screen manager, which keeps the target size from being zero.
    const Vector2f targetSize(screen != nullptr ? float(screen->GetWidth()) : 1.0f,
                              screen != nullptr ? float(screen->GetHeight()) : 1.0f);
    const bool flip = m_DeviceConfiguration.flippedY;
    auto blitRegion = [&](RenderTexture* source, const Rectf& from, const Rectf& to)
    {
        Vector2f sourceMin, sourceMax, destinationMin, destinationMax;
        VRGfxHelpers::CalculateAspectRatioCorrectedBlitCoordinates(sourceSize, from, targetSize, to,
                                                                   VRGfxHelpers::kFitModeFill, viewportScale, sourceMin,
                                                                   sourceMax, destinationMin, destinationMax);
        VRGfxHelpers::BlitTextureRegion(source, sourceMin, sourceMax, target, destinationMin, destinationMax, flip);
    };
    if (mode == kTavloVRBlitModeBothEyes)
    {
        // A double-wide texture already has the eyes side by side and goes over in one draw;
        // separate ones fill the left and right half in turn.
        if (wide)
            blitRegion(stage.textures[0], sourceRect, Rectf(0, 0, 1, 1));
        else
        {
            blitRegion(stage.textures[0], sourceRect, Rectf(0, 0, 0.5f, 1));
            blitRegion(stage.textures[1], sourceRect, Rectf(0.5f, 0, 0.5f, 1));
        }
    }
    else if (mode == kTavloVRBlitModeLeftEye || mode == kTavloVRBlitModeRightEye)
    {
        const bool right = mode == kTavloVRBlitModeRightEye;
        if (wide)
        {
            // Squeezes the rectangle into one half of the wide texture: the full (0, 0, 1, 1)
            // becomes (0.5, 0, 0.5, 1) for the right eye and (0, 0, 0.5, 1) for the left.
            Rectf half(sourceRect.x * 0.5f + (right ? 0.5f : 0.0f), sourceRect.y, sourceRect.width * 0.5f,
                       sourceRect.height);
            blitRegion(stage.textures[0], half, Rectf(0, 0, 1, 1));
        }
        else
            blitRegion(stage.textures[right ? 1 : 0], sourceRect, Rectf(0, 0, 1, 1));
    }
}

void VREyeTextureManager::BlitToFramebuffer(int mode, const Rectf& sourceRect, float viewportScale)
{
    BlitToBuffer(mode, sourceRect, viewportScale, nullptr);
}

void VREyeTextureManager::BlitLeftToRightForMonoscopic()
{
    // Needs a texture per eye, so a stage that keeps both eyes in slot 0 is left as it is.
    if (m_CurrentTavloStage == nullptr || m_CurrentTavloStage->textures[0] == nullptr ||
        m_CurrentTavloStage->textures[1] == nullptr || !IsGfxDevice())
        return;
    ImageFilters::Blit(GetDefaultPassContext(), m_CurrentTavloStage->textures[0], m_CurrentTavloStage->textures[1],
                       VRGfxHelpers::GetBlitCopyMaterial(), -1);
}

void VREyeTextureManager::ClearEyeTextures(uint32_t clearFlags)
{
    if (!IsGfxDevice())
        return;
    // Clearing binds each texture in turn, so the caller's active target is remembered here and
    // restored at the end.
    RenderTexture* const active = RenderTexture::GetActive();
    const float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    auto clearStage = [&](const TextureStage& stage)
    {
        for (RenderTexture* texture : stage.textures)
        {
            // Slots can be empty, such as the second one of a double-wide stage, and an uncreated
            // texture has no surface to clear.
            if (texture == nullptr || !texture->IsCreated())
                continue;
            RenderTexture::SetActive(texture);
            GetGfxDevice().Clear(clearFlags, color, 1.0f, 0);
        }
    };
    for (const TextureStage& stage : m_DeviceStages)
        clearStage(stage);
    // The engine stage is included only while it is in use, the same condition under which it was
    // created.
    if (m_UseSeparateTavloStage)
        clearStage(m_TavloStage);
    RenderTexture::SetActive(active);
}
