#pragma once
// The render textures that stereo cameras draw into while a VR device is active. Device stages
// follow the device's swap chain (one per stage, in a layout the device accepts); an engine-side
// stage is added when the engine wants a layout the device does not take, or the device asks for
// separate textures, and each frame's picture is then copied into the device stage of that frame.
// The manager owns every texture it makes; ReleaseEyeTextures destroys them. Main thread; the
// surface lookups are reached from the backend when it makes or drops eye surfaces.
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/VR/PluginInterface/TavloVRDevice.h"

class RenderTexture;

class VREyeTextureManager
{
public:
    struct TextureStage
    {
        RenderTexture* textures[2] = {nullptr, nullptr}; // left, right; one for double-wide and array
        RenderSurfaceBase* surfaces[2] = {nullptr, nullptr};
        uint32_t layout = 0; // the layout flag it was built with; 0 = no textures
    };

    VREyeTextureManager();
    VREyeTextureManager(const VREyeTextureManager&) = delete;
    VREyeTextureManager& operator=(const VREyeTextureManager&) = delete;

    // Sample counts of 0 or less mean 1.
    void SetTavloTextureFormat(uint32_t layout, bool sRGB, int antiAliasing);
    // A width or height of 0 means half the screen width and the screen height.
    void SetDeviceTextureFormat(const TavloVREyeTextureConfiguration& configuration);

    // Builds every stage at the scale (clamped to 0.01-10). On failure nothing made in this call
    // is left: a half-made set would otherwise be flushed to the device.
    bool CreateEyeTextures(float renderScale);
    // True when at least one texture was destroyed; the stage list keeps its length.
    bool ReleaseEyeTextures();
    void UpdateFrameCount(uint64_t frame);

    RenderTexture* GetTavloRenderTexture(int eye) const;
    uint32_t GetTavloTextureFormat() const;
    uint32_t GetDeviceTextureFormat() const;
    int GetEyeTextureWidth() const;
    int GetEyeTextureHeight() const;
    float GetRenderScale() const { return m_RenderScale; }
    bool GetUseSeparateTavloStage() const { return m_UseSeparateTavloStage; }
    const dynamic_array<TextureStage>& GetDeviceStages() const { return m_DeviceStages; }
    const TextureStage& GetTavloStage() const { return m_TavloStage; }
    const TextureStage* GetCurrentDeviceStage() const { return m_CurrentDeviceStage; }
    // Below 1 means the texture would not fit.
    int EstimateEyeTextureMemorySizeWithRenderScale(const RenderTexture* texture, float scale) const;

    // Copies the engine-side stage into this frame's device stage; nothing unless there is one.
    void FlushToDeviceTexture(float viewportScale);
    // The device view (a TavloVRBlitMode) from the current engine stage into the target (null = the
    // window), the source cropped to fill the target, its corners scaled by the viewport scale.
    void BlitToBuffer(int mode, const Rectf& sourceRect, float viewportScale, RenderTexture* target);
    void BlitToFramebuffer(int mode, const Rectf& sourceRect, float viewportScale);
    // One camera image serves both eyes: the left texture is copied into the right.
    void BlitLeftToRightForMonoscopic();
    // Colour, depth and stencil.
    static constexpr uint32_t kClearAllBuffers = 7;
    // Every created texture of every stage cleared to transparent black, depth 1, stencil 0.
    void ClearEyeTextures(uint32_t clearFlags);

    // The backend's calls as it makes and releases an eye surface, on the render thread when there
    // is one. The device stage whose texture owns the surface records it; false when none does.
    bool SetRenderSurface(RenderSurfaceBase* surface, int& outEye, int& outStage, bool& outRequiresSeparate);
    // The stage and eye that recorded the surface, which it no longer does; false when none did.
    bool TakeRenderSurface(const RenderSurfaceBase* surface, int& outEye, int& outStage);

private:
    bool CreateEyeTextureStage(uint32_t layout, bool isDeviceTexture, int antiAliasing, int stageIndex,
                               TextureStage& stage);
    // The texture is stored in the slot before it is created on the device.
    void CreateTexture(RenderTexture*& slot, int eye, int width, int height, int antiAliasing, int vrUsage,
                       bool isArray, bool isDeviceTexture, const char* name, bool& outCreated);
    void ClearSharedSurfaces();

    // The device stages' textures and surfaces and the list's storage, which the backend reads and
    // writes from the render thread; the main thread is the only other writer.
    std::mutex m_StageLock;
    dynamic_array<TextureStage> m_DeviceStages;
    TextureStage m_TavloStage;
    TextureStage* m_CurrentTavloStage = nullptr;
    TextureStage* m_CurrentDeviceStage = nullptr;
    uint32_t m_TavloLayout = 0;
    TavloVREyeTextureConfiguration m_DeviceConfiguration = {};
    RenderSurfaceHandle m_ColorSurfaces[2];
    RenderSurfaceHandle m_DepthSurfaces[2];
    float m_RenderScale = 1.0f;
    int m_AntiAliasing = 1;
    bool m_UseSeparateTavloStage = false;
    bool m_SRGB = false;
};
