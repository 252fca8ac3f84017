/*
 * Supplies a GfxDeviceClient whose drawing, surface and upload operations have empty bodies, so a
 * test sees only what the base class does by itself. Calls to these overrides end here and write
 * no command to the stream. Beyond that it opens up a little of the base's state: the
 * threaded-mode query, the last issued fence and the patch record of context 1.
 */
#pragma once
// A client for the tests of the client's own operations (construction, queues, frames, fences,
// ownership): the device operations that are encoded elsewhere do nothing here.
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

class ClientCoreTestClient : public GfxDeviceClient
{
public:
    // The queue defaults to 65536 bytes; a test that wants to fill it quickly can pass a smaller
    // size.
    ClientCoreTestClient(bool threaded, uint32_t flags, size_t queueSize = 64 * 1024)
        : GfxDeviceClient(threaded, flags, queueSize)
    {
    }
    using GfxDeviceClient::IsThreadedMode;
    // Writes the base's counter directly, so a test can begin at a chosen fence value without
    // issuing all the fences before it.
    void SetLastIssuedFence(uint32_t fence) { m_LastIssuedFence = fence; }

    void SetTextures(int, int, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    void SetShadersMainThread(const SubPrograms&, const ShaderPropertySheet*, const ShaderPropertySheet*) override {}
    void DestroySubProgram(Lumivex::SubProgram*) override {}
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    // Here and below, an empty-brace return yields a default handle, 0, false or a null pointer,
    // so callers must not expect a usable object.
    RenderSurfaceHandle GetActiveRenderColorSurface(int) const override { return {}; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return {}; }
    int GetActiveRenderTargetCount() const override { return {}; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return {}; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return {}; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReloadResources() override {}
    DynamicVBO* CreateDynamicVBO() override { return {}; }
    void SetRenderTargetsImpl(const GfxRenderTargetSetup&) override {}
    // The patches of the recording in progress.
    GfxPatchInfo& RecordingPatches() { return m_Contexts[1]->patchInfo; }
};
