#pragma once
// Render textures: textures the GPU renders into. Until Create the object holds only settings;
// Create checks them against the device and makes a colour surface (with a single-sample resolve
// surface when multisampled and the device does not resolve by itself) and a depth surface. Once
// created, setters that would change the surfaces are refused with a message. Also the
// process-wide list of live render textures and the activation of render targets. Main thread;
// only the surface map (RenderTextureMap) may be read from other threads.
#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"

struct ShaderPassContext;
namespace Lumivex
{
struct FastPropertyName;
}

enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatARGB2101010 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatValueCount = 23
};

enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
    kDepthFormatValueCount = 3
};

// Bits of the SetActive flags.
enum
{
    kRTSetActiveNoViewport = 1,
    kRTSetActiveResolveSameTargets = 2,
    kRTSetActiveDontRestoreColor = 4,
    kRTSetActiveDontRestoreDepth = 8,
};

// Bits of the surface creation flags.
enum
{
    kSurfaceCreateMipmap = 0x02,
    kSurfaceCreateSRGB = 0x04,
    kSurfaceCreateShadowmap = 0x08,
    kSurfaceCreateRandomWrite = 0x10,
    kSurfaceCreateDepthResolve = 0x20,
    kSurfaceCreateNeverUsed = 0x40,
    kSurfaceCreateAutoGenMips = 0x80,
    kSurfaceCreateVR = 0x400,
    kSurfaceCreateNoDepth = 0x1000,
};

class RenderTexture : public Texture
{
    TAVLO_DECLARE_OBJECT(RenderTexture, Texture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;

    // What the render texture needs from the cameras above it; the camera layer installs these at
    // start-up (null: no camera is current and nobody listens).
    struct CameraHooks
    {
        // The rounded pixel rectangle of the camera being rendered; false when none renders.
        bool (*currentCameraRect)(RectInt& rect) = nullptr;
        // The integer screen viewport of the current camera; false when there is none.
        bool (*currentCameraViewport)(RectInt& rect) = nullptr;
        void (*surfaceDestroyed)(RenderSurfaceBase* surface, RenderTexture* texture) = nullptr;
        void (*textureDestroyed)(RenderTexture* texture) = nullptr;
    };
    static void SetCameraHooks(const CameraHooks& hooks);
    static const CameraHooks& GetCameraHooks();

    // Texture interface.
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_Dimension; }
    int GetTextureLayerCount() const override;
    int GetVRUsage() const override { return m_VRUsage; }
    int GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    bool IsDepthTexture() const override;
    bool ExtractImageImpl() const override { return false; }
    float GetTexelSizeX() const override { return m_TexelSizeX; }
    float GetTexelSizeY() const override { return m_TexelSizeY; }
    void ApplySettings() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    size_t GetRuntimeMemorySize() const override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Creation. False (logged) when the settings or the device refuse; no surfaces are left then.
    // Given handles are aliased instead of making new surfaces.
    bool Create();
    bool Create(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle);
    void Release();
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }
    static RenderTexture* EnsureRenderTextureIsCreated(RenderTexture* texture);
    // Activates the back buffer, then releases every live render texture.
    static void ReleaseAll();

    // Activation never fails: a texture that cannot be created gives way to the back buffer.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, int depthSlice = 0,
                          unsigned flags = 0);
    static bool SetActive(int count, const RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                          RenderTexture** textures, int mipLevel, int face, int depthSlice, unsigned flags);
    static bool SetActive(const GfxRenderTargetSetup& setup, RenderTexture** textures, unsigned flags);
    // The texture owning the active colour surface at index (or the active depth surface).
    static RenderTexture* GetActive(int index = 0);

    // Contents.
    void DiscardContents();
    void DiscardContents(bool color, bool depth);
    void MarkRestoreExpected();
    void ForceClear();
    void ResolveAntiAliasedSurface();
    void GenerateMips();
    void GrabPixels(int x, int y, int width, int height);
    void GrabPixels(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height);
    // Clips the rectangle to the texture (a negative origin shortens the side).
    void FitGivenRect(int& x, int& y, int& width, int& height) const;

    // Settings; refused with a message once created.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetDimension(int dimension);
    void SetVolumeDepth(int depth);
    void SetAntiAliasing(int samples);
    void SetSRGBReadWrite(bool srgb);
    void SetVRUsage(int usage);
    void SetAsEyeTexture(bool eye);
    void SetEnableRandomWrite(bool enable);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    void SetShadowSamplingMode(int mode);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetAutoGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool IsEyeTexture() const { return m_EyeTexture; }
    bool GetEnableRandomWrite() const { return m_EnableRandomWrite; }
    void SetMarkSurfacesOnCreate(bool mark) { m_MarkSurfacesOnCreate = mark; }
    // Made by a script (or handed to one by the pool): its contents are the script's to keep.
    bool GetMarkSurfacesOnCreate() const { return m_MarkSurfacesOnCreate; }
    void SetDepthResolveSurfaceFlag(bool flag) { m_DepthResolveSurfaceFlag = flag; }
    void SetAllowInvertedProjection(bool allow) { m_AllowInvertedProjection = allow; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool IsSecondaryTextureIDUsed() const { return m_SecondaryTexIDUsed; }
    int GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }

    bool GetSupportedMipMapFlag(bool wanted) const;
    bool CalculateNeedsInvertedProjection() const;
    void CorrectVerticalTexelSize(bool positive);
    intptr_t GetNativeDepthBufferPtr() const;
    static bool RenderTextureSupportsStencil(const RenderTexture* texture);
    void SetGlobalProperty(const Lumivex::FastPropertyName& name, ShaderPassContext& context);

    // Bytes of colour (with a third more for mips the device renders) and depth, in 64 bits and
    // clamped to INT_MAX: large multisampled sizes overflow 32 bits.
    static int EstimateRenderTextureSize(int width, int height, int depth, int colorFormat, int depthFormat,
                                         int dimension, bool mipMaps);
    static int GetLiveRenderTextureCount();

private:
    void UpdateExtents(bool mipMaps);
    bool IsCreatedWithError(const char* message) const;
    int64_t EstimateSize64() const;

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24;
    int m_Dimension = kTexDim2D;
    int m_ShadowSamplingMode = 2;
    int m_VRUsage = 0;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_EyeTexture = false;
    bool m_EnableRandomWrite = false;
    bool m_MarkSurfacesOnCreate = false;
    bool m_DepthResolveSurfaceFlag = false;
    bool m_AllowInvertedProjection = true;
    TextureID m_SecondaryTexID;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_ResolvedColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    int m_RegisteredMemorySize = 0;
    RenderTexture* m_ListPrev = nullptr;
    RenderTexture* m_ListNext = nullptr;
    bool m_InLiveList = false;
    bool m_SecondaryTexIDUsed = false;
};
