/*
 * Gives display-list tests a client device whose threading state they set by hand. Configure
 * writes the base's flags and pointers directly, and the code under test then reads them as if a
 * real client had reached that state. The overrides do nothing and answer with default values, so
 * no device work happens and no command is written by them. Configure has to run before any call
 * that depends on the state.
 */
#pragma once
// A client device for the display-list tests: only the client state that a display-list call reads
// (threaded flag, current stream, worker); every device operation does nothing.
#include "Runtime/GfxDevice/GfxDeviceClient.h"

class DisplayListTestClient : public GfxDeviceClient
{
public:
    // Sets all four members together, so each call replaces the earlier configuration completely.
    // The stream and the worker are taken as plain pointers and must outlive the calls that use
    // them.
    void Configure(bool threaded, bool recording, ThreadedStreamBuffer* stream, GfxDeviceWorker* worker)
    {
        m_Threaded = threaded;
        // Only the flag is changed: no recording is begun and no stream is created, so the stream
        // argument has to suit the flag.
        m_IsRecording = recording;
        m_CurrentStream = stream;
        m_Worker = worker;
    }

    void Clear(uint32_t, const float*, float, uint32_t) override {}
    // The create functions return null, so a state object obtained from this client must not be
    // dereferenced.
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return {}; }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return {}; }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return {}; }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return {}; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return {}; }
    void SetUserBackfaceMode(bool) override {}
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return {}; }
    void SetBackfaceMode(bool) override {}
    void SetViewport(const RectInt&) override {}
    // The setters keep nothing, so a getter does not give back what was set: after SetViewport
    // this still returns a default rectangle.
    RectInt GetViewport() const override { return {}; }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return {}; }
    RectInt GetScissorRect() const override { return {}; }
    void SetTextures(int, int, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    void SetShadersMainThread(const SubPrograms&, const ShaderPropertySheet*, const ShaderPropertySheet*) override {}
    void DestroySubProgram(Lumivex::SubProgram*) override {}
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int) const override { return {}; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return {}; }
    int GetActiveRenderTargetCount() const override { return {}; }
    size_t RenderSurfaceStructMemorySize(bool) override { return {}; }
    // Platform creation reports false, which a caller will take as failure; tests that need
    // surfaces cannot use this client.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int) override { return {}; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int) override { return {}; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    int GetPresentMode() override { return {}; }
    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override {}
    // Also false whatever happened before, as no state is tracked here.
    bool IsValidState() override { return {}; }
    void FinishRendering() override {}
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return {}; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return {}; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReloadResources() override {}
    DynamicVBO* CreateDynamicVBO() override { return {}; }
    void SetRenderTargetsImpl(const GfxRenderTargetSetup&) override {}
};
