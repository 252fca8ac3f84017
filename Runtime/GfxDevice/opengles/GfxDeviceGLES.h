#pragma once
// The OpenGL device. It keeps the render state objects and applies only what differs from the last
// applied object, clears, sets viewports and scissors, makes offscreen render surfaces as GL
// framebuffers, renders into them or the window, reads pixels back and presents through the
// platform context. Runs on the thread that owns the GL context (the render thread when threaded).
#include <array>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateSetsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

class DataBufferGLES;

class ApiGLES;
class ConstantBuffersGLES;
struct GLESTexture;
class DisplayManagerGLES;
class GlslGpuProgramGLES;
class GfxFramebufferGLES;
class GfxContextGLES;

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Makes the master context current, loads the GL entry points and fills the caps; false when
    // there is no master context or the level is not one of 1-12 (ES 2.0 to OpenGL 4.5).
    bool Init(int level);
    // The sample count of the colour target drawn into now (1 when it is not multisampled).
    int GetCurrentTargetAA() const;
    // Multisampled rasterisation on or off, where GL lets it be switched (desktop levels).
    void SetAntiAliasFlag(bool on);
    int GetDeviceLevel() const override { return m_Level; }
    void InvalidateState() override;
    void OnDeviceCreated(bool callingFromRenderThread) override;
    // Behind a render thread the GL context follows the device's owner: the releasing thread
    // makes it not current, the acquiring thread makes it current. Direct, nothing moves.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    void RenderTargetBarrier() override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;

    void SetBackfaceMode(bool backface) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled; }
    RectInt GetScissorRect() const override;

    // Textures and programs of this device are not made here yet: these accept and do nothing.
    void SetTextures(int shaderType, int count, const GfxTextureParam* textures) override;
    // A texture's filter, wrap, anisotropy, mip bias and compare mode, set on its GL texture (made when
    // it has none yet); dimensions other than 2D, 3D, cube, 2D array and cube array are ignored.
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMap, int colorSpace, int shadowSamplingMode) override;
    // Applies the current program again with the values the sheet itself holds.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    bool IsShaderActive(int shaderType) const override;
    void DestroyGpuProgram(const GpuProgram* program) override;
    // A constant buffer of that name and size, made (zeroed) when new, its contents replaced when
    // data is given; uploaded and bound by the next draw that uses it.
    void UpdateConstantBuffer(int id, size_t size, const void* data) override;
    ConstantBuffersGLES& GetConstantBuffersGLES();
    // A storage buffer a program reads, bound at its binding with its counter when it has one.
    void SetProgramComputeBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset);
    // Frees the variant with its device program and the GL objects behind it (on the render thread
    // when threaded: the command comes after every draw that used it).
    void DestroySubProgram(Lumivex::SubProgram* subProgram) override;
    // Resolves (or copies) the source colour surface into the destination's texture.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // Copies the current target's depth into the destination's depth texture (the source is not read).
    void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;

    // Textures go up through the GL texture records of the texture-id map.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int depth, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    // The data holds each cube's six faces one after another, elementSize bytes per face.
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    // 2D textures committed page by page; a GL without sparse textures gives pages of 1 x 1 and keeps
    // no record, so that uploads of pages do nothing.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                          int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int dataPitch) override;
    // Copies between textures of one format group: whole textures, one element and mip, or a region.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTexture(TextureID source, int sourceElement, int sourceMip, int, TextureID destination,
                     int destinationElement, int destinationMip, int) override;
    void CopyTexture(TextureID source, int sourceElement, int sourceMip, int, int sourceX, int sourceY, int width,
                     int height, TextureID destination, int destinationElement, int destinationMip, int,
                     int destinationX, int destinationY) override;
    // A GL texture made elsewhere stands behind the identifier (and stays its maker's).
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void GenerateRenderSurfaceMips(RenderSurfaceBase* surface) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    // Debug labels: a surface's texture (its renderbuffer without one), a buffer's GL buffer.
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    // Colour surfaces whose mip chains are generated when the device next changes context (or
    // targets): the queue the contexts share. A surface queued twice is generated once.
    void AddPendingMipGen(RenderSurfaceBase* surface);
    void CancelPendingMipGen(RenderSurfaceBase* surface);
    void ProcessPendingMipGens();
    size_t GetPendingMipGenCount();
    // Draws of the current program without vertex arrays.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indices, int indexCount, int instanceCount,
                                 int startIndex) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override;
    // Eight targets a draw may write at random, each a texture (bound as an image) or a buffer;
    // bound by every draw until cleared. An index outside 0-7 is warned about and ignored.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteMaxIndex != -1; }
    void SetImageTexture(TextureID texture, int unit);
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    // Reads the current colour target into the image region at (destX, destY), clipped to the image;
    // false for image formats that cannot be read.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    // Copies the region (x, y, width, height) of the current colour target into level 0 of the
    // colour surface's texture at (0, 0), resolving a multisampled target first. Nothing for the back
    // buffer or no surface.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    // Before every draw: the pending framebuffer, the built-in matrices that changed (into the
    // default block or the constant buffer holding them), constant buffers, memory barriers.
    void BeforeDrawCall() override;
    DynamicVBO* CreateDynamicVBO() override;

    int GetPresentMode() override { return 0; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return ContextGLES::IsValid(); }
    // Restores a lost context (reloading resources when it asks) and forgets the GL state known;
    // false when the context cannot be restored.
    bool HandleInvalidState() override;
    void ReloadResources() override;
    void Flush() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void SetActiveContext(void* context) override;
    // A listed, available secondary display gets its own fullscreen window and context.
    bool ActivateDisplay(uint32_t index) override;
    // Draws go on in that activated display's context, over its whole window.
    bool SetDisplayTarget(uint32_t index) override;
    // The window's framebuffer draws into the left (0) or the right back buffer only.
    void SetStereoTarget(int eye) override;
    DisplayManagerGLES& GetDisplayManager();

    // Vertex and index buffers on the GL buffer manager (the null device's until GL is loaded).
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeIndexBufferPointer(GfxBuffer* buffer) override;

    // Compute: programs are GL program names, constant buffers uniform buffers and compute
    // buffers shader storage buffers, bound at the slots the kernel's tables give.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB, 8>& constantBuffers,
                                        dynamic_array<ComputeShaderParam, 4>& uniforms, bool resolved) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* handles) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override;
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles, uint32_t dirty, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureDimensions,
                                const int* textureBindPoints, uint32_t samplerCount, const uint32_t* samplers,
                                uint32_t inCount, const ComputeBufferID* inBuffers, const int* inBindPoints,
                                const ComputeBufferCounter* inCounters, uint32_t outCount,
                                const ComputeBufferID* outBuffers, const TextureID* outTextures,
                                const int* outTextureDimensions, const uint32_t* outBindPoints,
                                const ComputeBufferCounter* outCounters) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    // A buffer made with a counter (flags 0x2 or 0x4) keeps it in a private 4-byte buffer; bound
    // with a counter, the value moves into the shared counter buffer's slot at the counter's offset
    // (slot = offset / 4), after the slot's previous holder got its value back.
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    intptr_t GetNativeComputeBufferPointer(ComputeBufferID id) override;
    void SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size,
                           const void* data) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t offset) override;
    // Drawing: the pass's program with its values and textures, then the mesh buffers through it.
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                              const uint8_t* const* data) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;

    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    size_t RenderSurfaceStructMemorySize(bool) override { return sizeof(RenderSurfaceGLES); }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;

    // The device's render state (the state objects applied last and the sets that own them).
    const DeviceStateGLES& GetState() const { return m_State; }

    // The framebuffer that drawing goes to now (0: the window's).
    uint32_t GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    // The framebuffer of the back buffer (0 unless offscreen surfaces stand in for it).
    uint32_t GetBackBufferFramebuffer();

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID source) override;

private:
    void InitCommonState();
    void ApplyBlendState(const DeviceBlendStateGLES* state);
    void ApplyBackfaceMode();
    void UpdateSRGBWrite();
    GfxFramebufferGLES& Framebuffers();
    // Makes the records of the GL context current on this thread the device's ones.
    void SwitchContextRecords(gl::ContextHandle handle);
    GfxRenderTargetSetup BackBufferSetup();
    uint32_t GetBackBufferFramebuffer(GfxFramebufferGLES& framebuffers);
    // Binds what the framebuffer cache has pending, as the device's draw and read framebuffer.
    void BindPendingFramebuffer();
    // Copies a colour surface's storage (a renderbuffer, else a texture) into the back buffer.
    void ResolveColorIntoBackBuffer(const RenderSurfaceBase& source, uint32_t sourceBuffer, uint32_t sourceTexture);
    // Deletes the compute buffers still held, while the context can.
    void DestroyComputeBuffersGLES();
    // Binds one storage buffer (binding kCounterOnlyBinding: only its counter) and moves its
    // counter into the shared counter buffer when the counter is given. A written buffer is stamped
    // with the next barrier serial, so the barrier after the next flush covers it.
    // A buffer read as an input (recordRender) counts as in flight for this frame.
    void SetComputeBuffer(ComputeBufferID id, int binding, const ComputeBufferCounter* counter, bool recordRender,
                          bool written);

public:
    // Memory barriers by serial (types are gl::MemoryBarrierType). A deferred barrier adds the
    // type's bit to the pending bits when the type was last issued before the resource's serial; an
    // immediate one issues it at once under the same condition. The flush issues the pending bits
    // the mask lets through and advances the serial; after it the mask is the draw mask again.
    enum : uint32_t
    {
        kDrawBarrierMask = 0x3C2F,
        kDispatchBarrierMask = 0x382C
    };
    void MemoryBarrierDeferred(uint64_t resourceSerial, int type);
    void MemoryBarrierImmediate(uint64_t resourceSerial, int type);
    void DoMemoryBarriers();
    void SetBarrierMask(uint32_t mask) { m_BarrierMask = mask; }
    uint64_t GetBarrierSerial() const { return m_BarrierSerialCounter; }
    uint32_t GetPendingBarrierBits() const { return m_PendingBarrierBits; }
    uint32_t GetBarrierMask() const { return m_BarrierMask; }

private:
    // Before an upload into the record's texture: the driver finish some need, the barrier that
    // puts earlier shader writes before it.
    void PrepareTextureUpload(GLESTexture& record);
    // Sets the object's built-in matrices that changed on the program of the pass.
    void SetDrawMatrices();
    void SetBuiltinMatrix(const BuiltinShaderParamIndices::MatrixParamData& slot, const Matrix4x4f& matrix);
    void BindRandomWriteTargets();

    int m_Level = 0;
    void* m_ActiveContext = nullptr;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int m_ActiveColorCount = 1;
    DeviceStateGLES m_State;
    DeviceStateSetsGLES m_StateSets;
    uint32_t m_ActiveFramebuffer = 0;
    RenderSurfaceGLES m_BackBufferColorGLES;
    RenderSurfaceGLES m_BackBufferDepthGLES;
    RenderSurfaceHandle m_ActiveColorGLES;
    RenderSurfaceHandle m_ActiveDepthGLES;
    // Before any context is made current through the device, one manager serves.
    std::unique_ptr<GfxFramebufferGLES> m_Framebuffers;
    std::unique_ptr<GfxContextGLES> m_Contexts;
    std::unique_ptr<DisplayManagerGLES> m_DisplayManager;
    // The data and the counter live in pooled buffers: a CPU write to one the GPU may still read
    // swaps it for another instead of waiting.
    struct ComputeBufferGLES
    {
        DataBufferGLES* buffer = nullptr;
        size_t size = 0;
        uint32_t flags = 0;
        DataBufferGLES* counterBuffer = nullptr; // null without a counter
        int32_t counterBinding = -1;
        int32_t counterOffset = 0;
        int32_t counterSlot = -1;
        uint64_t writeSerial = 0;   // barrier serial of the last shader write
        uint64_t counterSerial = 0; // barrier serial of the last counter move
    };
    enum
    {
        kCounterOnlyBinding = 0x7FFFFFFF,
        kCounterSlotCount = 256,
        kSharedCounterBytes = kCounterSlotCount * 4
    };
    std::unordered_map<ComputeBufferID, ComputeBufferGLES> m_ComputeBuffers;
    // The compute constant buffers by the identifier their handles carry.
    std::unordered_map<ComputeBufferID, DataBufferGLES*> m_ComputeConstantBuffers;
    // The atomic-counter buffer the counters are bound from, made on first use; each 4-byte slot
    // names the buffer whose counter it holds (0: none).
    DataBufferGLES* m_SharedCounterBuffer = nullptr;
    ComputeBufferID m_CounterSlots[kCounterSlotCount] = {};
    bool m_LoggedCounterOffset = false;
    bool m_Wireframe = false;
    uint64_t m_BarrierSerials[gl::kMemoryBarrierTypeCount] = {};
    uint64_t m_BarrierSerialCounter = 1;
    uint32_t m_PendingBarrierBits = 0;
    uint32_t m_BarrierMask = kDrawBarrierMask;
    // The linked program the last pass set, and the parameters its built-in matrices are found in.
    uint32_t m_DrawProgram = 0;
    const GpuProgramParameters* m_DrawParams = nullptr;
    GlslGpuProgramGLES* m_DrawGlsl = nullptr;
    // The constant buffers programs read, by name and size; made once GL is loaded.
    std::unique_ptr<ConstantBuffersGLES> m_ConstantBuffers;
    dynamic_array<uint8_t> m_OverrideValues;
    enum
    {
        kRandomWriteTargetCount = 8
    };
    int m_RandomWriteMaxIndex = -1;
    TextureID m_RandomWriteTextures[kRandomWriteTargetCount] = {};
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteTargetCount] = {};
    // A vertex declaration is the 32-byte channel layout it was made for, kept here for the device's life;
    // render jobs may ask for one while the main thread does.
    std::set<std::array<uint8_t, 32>> m_VertexDeclarations;
    Mutex m_VertexDeclarationsMutex;
};

// Made by the platform for renderer 8, 11 or 17; null when the device cannot start.
// The level name printed at start-up: " <OpenGL>" for level 0.
const char* GetGfxDeviceLevelString(int level);
// False (logged) when either texture has no GL object or their formats are of different groups.
bool CheckCopyTextureArguments(const ApiGLES& api, const GLESTexture* source, const GLESTexture* destination);
GfxDevice* CreateGLESGfxDevice(int renderer);
namespace gles
{
// Whether a grab may copy a colour target of the source format into a texture of the destination
// format with glCopyTexSubImage2D: equal formats; formats alike in being integer on desktop GL;
// otherwise two formats neither integer nor floating point whose base formats the source covers
// (at least the destination's colour channels and at least its alpha).
bool CanCopyFramebufferIntoTexture(gl::TexFormat source, gl::TexFormat destination, bool desktop);
} // namespace gles
// The end-of-frame step after a swap.
void GfxDeviceAdvanceFrameGLES();
