/*
 * Implements the device interface mostly through inline bodies that ignore their arguments. Many
 * queries answer with a constant, so setting a value and reading it back often does not
 * round-trip; the user backface mode and the frame flag are exceptions. Calls that could fail on a
 * real device, such as surface creation and readback, report success so that callers carry on.
 * BeginBufferWrite and GetVertexDeclaration return null instead, which their callers must allow
 * for. CreateNullGfxDevice, at the end, is the way to obtain the device.
 */
#pragma once
// The device of a player without graphics (renderer 4): it accepts every call and draws nothing.
// State objects, buffers, programs and render surfaces exist so that the engine's paths run
// unchanged, but there is no GPU work and no window. Same thread rules as any device.
#include "Runtime/GfxDevice/GfxDevice.h"

class NullGfxDevice : public GfxThreadableDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void Clear(uint32_t, const float[4], float, uint32_t) override {}
    void SetInvertProjectionMatrix(bool) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    // False even straight after SetSRGBWrite(true): code that saves the mode and restores it later
    // saves false, and restoring it has no effect.
    bool GetSRGBWrite() override { return false; }
    // Unlike the state setters around it, this one keeps its value, and GetUserBackfaceMode reads
    // it back.
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    void SetWorldMatrix(const Matrix4x4f&) override {}
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    // The setters above drop their argument, so these getters do not follow them: after
    // SetViewMatrix(m), GetViewMatrix still returns what the member held before. They return
    // references to members, which are valid only as long as the device lives.
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldViewMatrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    // No graphics API is behind this device, so there are no clip-space conventions to convert to
    // and the device projection is simply the plain one.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }

    void SetBackfaceMode(bool) override {}
    void SetViewport(const RectInt&) override {}
    // A constant rectangle, not the one last given to SetViewport. After SetViewport with 800 by
    // 600 this still answers (0, 0, 1, 1), so sizes must not be derived from it.
    RectInt GetViewport() const override { return RectInt(0, 0, 1, 1); }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    // Stays false after SetScissorRect too, as that call records nothing; GetScissorRect likewise
    // has a fixed answer.
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return RectInt(0, 0, 1, 1); }

    void SetTextures(int, int, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    GpuProgram* CreateGpuProgram(int, const dynamic_array<uint8_t>&, CreateGpuProgramOutput&) override;
    void SetShadersMainThread(const SubPrograms&, const ShaderPropertySheet*, const ShaderPropertySheet*) override {}
    // Binding programs through SetShadersMainThread leaves no trace, so the answer is false for
    // every argument.
    bool IsShaderActive(int) const override { return false; }
    // The null device makes no sub-programs, so none reaches it to destroy.
    void DestroySubProgram(Lumivex::SubProgram* subProgram) override;
    void DestroyGpuProgram(const GpuProgram* program) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    // Records what the buffer was told, so that the device's buffer counts see it; uploads nothing.
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void*,
                      uint32_t) override;
    // There is no memory to map, so the result is null whatever size is asked for. A caller must
    // test the pointer before it writes; EndBufferWrite accepts any arguments and does nothing.
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Null for every channel layout, so the result must not be dereferenced on this device.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) override { return nullptr; }

    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}

    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    // The same size for both values of the flag.
    size_t RenderSurfaceStructMemorySize(bool) override { return 32; }
    // Reports success without touching the surface record, so that the creation path goes on as on
    // a real device. Nothing is allocated here, which is why DestroyRenderSurfacePlatform has
    // nothing to release.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}

    // The uploads never read the pixel pointer or keep it, so the caller's memory is free for
    // reuse as soon as the call returns.
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}

    int GetPresentMode() override { return 0; }
    // The inherited flag is maintained although nothing is drawn, because code that opens a frame
    // only when none is open, as ScopedDeviceFrame does, depends on the device knowing its frame
    // state.
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override {}
    // With no GPU context there is nothing to lose, so no caller is ever sent down a device
    // recovery path.
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    // Success without writing a pixel.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return true; }
    // The image keeps whatever it held before the call, although the result is true.
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return true; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReloadResources() override {}
    // A generic dynamic vertex buffer on this device.
    DynamicVBO* CreateDynamicVBO() override;

    // Immediate mode draws nothing here.
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int, float, float, float) override {}
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override {}
    void ImmediateEnd() override {}

    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;

private:
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    RenderSurfaceHandle m_ActiveColor[kMaxSupportedRenderTargets];
    RenderSurfaceHandle m_ActiveDepth;
    // One by default, so the count is not zero before the first targets are set.
    int m_ActiveColorCount = 1;
    bool m_UserBackfaceMode = false;
};

// Fills the capabilities of the null device, prints them and makes the device.
GfxDevice* CreateNullGfxDevice();
