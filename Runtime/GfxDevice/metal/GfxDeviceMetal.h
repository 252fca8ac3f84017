#pragma once
// The graphics device over Metal (renderer 16). It records through MetalApi: render passes open
// only when something draws or clears, a clear before the first draw becomes the pass's load
// action, and at most four frames are in flight. Compute programs exist only while the
// capabilities report compute support (they do not by default, so those calls keep the null
// device's behaviour); compute buffers and indirect draws work either way.
// Device thread only, like every device.
#include <atomic>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include <set>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/ClearFramebufferMetal.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/GfxDevice/metal/MetalContext.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Textures/TextureFormat.h"

struct GraphicsCaps;

namespace metal
{
class MetalShell;
struct ComputeProgramMetal;

// The active render-target setup, its viewport and scissor (pixels, origin top left) and whether
// its pass is open. The back-buffer records are refreshed from the shell's drawable every frame.
struct FBOSetup
{
    RectT<int> viewport;
    RectT<int> scissor;
};
extern GfxRenderTargetSetup g_TavloFBO;
extern FBOSetup g_TavloFBOSetup;
extern bool g_TavloFBOActivated;
extern RenderSurfaceMetal g_BackBufferColorSurface;
extern RenderSurfaceMetal g_BackBufferDepthSurface;

// A vertex layout as Metal reads it: per engine channel a word of stream (bits 0-7), byte offset
// (8-15), format (16-23) and dimension (24-31); dimension 0 means the mesh lacks the channel.
struct VertexDeclarationMetal
{
    VertexChannelsInfo info;
    uint32_t channels[kShaderChannelCount] = {};
};
uint32_t MakeChannelWord(int stream, int offset, int format, int dimension);
// The Metal vertex format of an engine channel format and dimension (invalid when none fits).
uint8_t GetVertexFormat(int format, int dimension);

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// One Metal buffer of an engine buffer and the write in progress on it.
struct BufferDescriptor
{
    BufferHandle buffer = nullptr;
    int64_t writeOffset = -1;
    int64_t writeSize = -1;
    int32_t frame = 0; // when it last became the current one
};

// Every buffer is in managed storage: what the CPU writes reaches the GPU once its range is
// published, which these do.
// A new buffer of length bytes, a copy of bytes when given (zeroes otherwise); null when Metal
// makes none.
BufferHandle CreateBuffer(MetalApi& api, const void* bytes, size_t length);
// Copies into the buffer at offset and publishes that range; no write is in progress after.
void CopyToBuffer(MetalApi& api, BufferDescriptor& descriptor, const void* source, size_t offset, size_t length);
// Where the CPU writes size bytes at offset (null without a buffer or past its end); the write
// is in progress until EndWriteBuffer publishes what was written of it.
uint8_t* BeginWriteBuffer(MetalApi& api, BufferDescriptor& descriptor, size_t offset, size_t size);
void EndWriteBuffer(MetalApi& api, BufferDescriptor& descriptor, size_t written);
// Rewrites the descriptor's buffer from offset 0 when its length is size and forceNew is false,
// else replaces it with a new one of size bytes (from data when given); outSize is the length
// of the buffer held after (0 when none could be made).
void UpdateBuffer(MetalApi& api, BufferDescriptor& descriptor, bool forceNew, const void* data, size_t size,
                  size_t& outSize);
void ReleaseBuffer(MetalApi& api, BufferDescriptor& descriptor);

// An engine vertex or index buffer. A static one (mode 0) holds one Metal buffer; a dynamic one
// holds four and moves to the next in each frame it is written, so that a frame's writes never
// touch a buffer the GPU may still read.
class BufferMetal : public GfxBuffer
{
public:
    ~BufferMetal() override;
    BufferMetal(const BufferMetal&) = delete;
    BufferMetal& operator=(const BufferMetal&) = delete;

    // The Metal buffer draws read.
    BufferHandle Current() const { return descriptors[current].buffer; }
    // The start of the buffer may be written again while the GPU reads the old contents.
    void NotifyCircularBufferWrap() override;
    // Moves a dynamic buffer on once a frame and opens a write into its current Metal buffer.
    uint8_t* BeginWrite(size_t offset, size_t size);
    void EndWrite(size_t written);
    // metal::UpdateBuffer on one descriptor; the buffer's length, 0 when none could be had.
    size_t UpdateDescriptor(BufferDescriptor& descriptor, bool forceNew, const void* data, size_t size);
    void ReleaseDescriptor(BufferDescriptor& descriptor) { ReleaseBuffer(m_Api, descriptor); }

    BufferDescriptor descriptors[4];
    bool dynamic = false;
    int32_t current = 0;
    int32_t lastRotationFrame = 0;

protected:
    BufferMetal(GfxBufferTarget target, MetalApi& api) : GfxBuffer(target), m_Api(api) {}

private:
    MetalApi& m_Api;
};

// The index and vertex buffers differ only in the kind they report.
template<GfxBufferTarget kTarget>
class BufferMetalImpl : public BufferMetal
{
public:
    explicit BufferMetalImpl(MetalApi& api) : BufferMetal(kTarget, api) {}
};
using IndexBufferMetal = BufferMetalImpl<kGfxBufferTargetIndex>;
using VertexBufferMetal = BufferMetalImpl<kGfxBufferTargetVertex>;

// What a render pipeline is built from; compared byte by byte, so it is zero-filled first.
struct PipeKey
{
    const GpuProgram* vertexProgram;
    const GpuProgram* fragmentProgram;
    const VertexDeclarationMetal* declaration;
    const DeviceBlendState* blendState;
    uint32_t channelMask;
    uint8_t strides[4];
    uint64_t colorFormats[8]; // 0 beyond the active colour targets
    uint64_t depthFormat;
    uint64_t stencilFormat;
    int32_t sampleCount;
    uint8_t depthWrite;
    uint8_t stencilPresent;
    uint8_t missingChannels;
    uint8_t padding;
    int32_t vertexBufferBase;
    int32_t padding2;
    PipeKey() { memset(this, 0, sizeof(*this)); }
    bool operator<(const PipeKey& other) const { return memcmp(this, &other, sizeof(*this)) < 0; }
};

// What a compute pipeline is built from: the kernel function alone.
struct ComputePipeKey
{
    FunctionHandle function = nullptr;
    bool operator<(const ComputePipeKey& other) const { return function < other.function; }
};

// A compute buffer: the elements start at the data offset, behind the 32-bit counter of append
// and counter buffers. The command buffers of the last GPU writes of the elements and of the
// counter are kept (with a reference) until the CPU next reads or writes them; needsSync says
// the GPU wrote the buffer since its CPU copy was last made current.
struct ComputeBufferMetal
{
    BufferDescriptor buffer;
    int32_t dataOffset = 0;
    CommandBufferHandle pendingWrite = nullptr;
    CommandBufferHandle counterWrite = nullptr;
    bool needsSync = false;

    // Makes the CPU copy hold what the GPU wrote through cb, waiting for cb when it has not
    // completed; never returns with cb's writes partly copied.
    void Sync(CommandBufferHandle cb, GfxDeviceMetal& device);
    // A blit on the current command buffer copies the counter into destination's elements at
    // offset bytes.
    void CopyCounter(ComputeBufferMetal& destination, size_t offset, GfxDeviceMetal& device);
};

// The colour attachment of a blend target record: blending off only for the identity record
// (One, Zero, Add) writing every channel; factors and operations translated to Metal's.
RenderPipelineDescriptor::ColorAttachment MakeColorAttachment(uint64_t pixelFormat,
                                                              const GfxBlendState::RenderTarget* blend);

// What a depth-stencil state is built from; compared byte by byte, so it is zero-filled first.
struct DepthStencilKey
{
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    uint8_t invertProjection;
    uint8_t depthPresent;
    uint8_t stencilPresent;
    uint8_t padding[5];
    DepthStencilKey() { memset(this, 0, sizeof(*this)); }
    bool operator<(const DepthStencilKey& other) const { return memcmp(this, &other, sizeof(*this)) < 0; }
};
// The Metal descriptor of a key: depth compares mirrored for the reversed depth range, stencil
// faces only where the state tests them and the surface has stencil.
DepthStencilDescriptor MakeDepthStencilDescriptor(const DepthStencilKey& key);

// Equal engine records are one device state for the device's lifetime.
template<class Record>
struct RecordBytesLess
{
    bool operator()(const Record& a, const Record& b) const { return memcmp(&a, &b, sizeof(Record)) < 0; }
};

// Binds the descriptor classes by name; false (naming the first missing one) when the bundle
// lacks one, since every object of that class would be nil later.
bool InitMetalSupport(MetalApi& api);
} // namespace metal

// Fills the capability record from the Metal device.
void InitMetalGraphicsCaps(GraphicsCaps& caps, metal::MetalApi& api);

class GfxDeviceMetal : public NullGfxDevice
{
public:
    explicit GfxDeviceMetal(metal::MetalApi& api, metal::MetalShell& shell);
    ~GfxDeviceMetal() override;
    // The requested size until the first frame's drawable, then each frame's drawable's size.
    bool GetSharedBackBufferSize(int& width, int& height) const override;

    void InvalidateState() override;
    // Behind the render thread every command runs inside an autorelease pool of its own, so that
    // what Metal autoreleases for one command is freed before the next runs.
    void RunWorkerCommand(GfxDeviceWorker& worker, WorkerCommand command, ThreadedStreamBuffer& stream) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    // The scissor is always set on Metal (the whole target when disabled): callers that save and
    // restore it disable it again.
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return metal::g_TavloFBO.colorCount; }

    // The draws read the transforms, so they are the device base's, not the null device's.
    void SetWorldMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetWorldMatrix(matrix); }
    void SetViewMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetViewMatrix(matrix); }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetProjectionMatrix(matrix); }
    const Matrix4x4f& GetWorldViewMatrix() const override { return GfxDevice::GetWorldViewMatrix(); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GfxDevice::GetDeviceProjectionMatrix(); }
    // Immediate-mode geometry is drawn through the dynamic vertex buffer, as the device base does.
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        GfxDevice::ImmediateBegin(type, channels);
    }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_BlendState = state; }
    const DeviceBlendState* GetBlendState() const { return m_BlendState; }
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    const DeviceStencilState* GetStencilState() const { return m_StencilState; }
    int GetStencilReference() const { return m_StencilReference; }
    const DeviceRasterState* GetRasterState() const { return m_RasterState; }
    GpuProgram* GetActiveProgram(int stage) const { return m_ActivePrograms[stage]; }
    const GpuProgramParameters* GetActiveParams(int stage) const { return m_ActiveParams[stage]; }
    metal::MetalApi& GetApi() { return m_Api; }
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int reference) override;
    void SetRasterState(const DeviceRasterState* state) override;
    metal::DepthStencilHandle GetDepthStencil(const metal::DepthStencilKey& key);
    void SetBackfaceMode(bool backface) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float depthBias, float slopeDepthBias) override;
    // Draw setup: puts a changed raster state on the open encoder.
    void ApplyRasterState();
    // Draw setup: puts a changed depth-stencil state and the stencil reference on the open encoder.
    void ApplyDepthStencilState();
    // Draw setup: a new encoder gets every pending texture again.
    void ApplyPendingTextures();

    int GetPresentMode() override { return 1; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;

    // Opens the pass of the active setup if none is open, clearing nothing.
    void PrepareRenderTargetIfNeeded();
    // Ends the open pass; the back buffer becomes the target again.
    void FinishCurrentRenderTarget();
    metal::MetalContext& GetContext() { return m_Context; }
    // A pass of the caller's own (the final blit): the open pass ends, a new encoder opens on the
    // frame's command buffer with nothing bound, and EndOwnPass closes it; the next draw opens the
    // active setup's pass again.
    metal::EncoderHandle BeginOwnPass(const metal::RenderPassDescriptor& pass);
    void EndOwnPass();
    // Opens the next frame: a new frame number, a command buffer, the back buffer as the target.
    void StartFrame();

    // Every surface is a Metal record.
    size_t RenderSurfaceStructMemorySize(bool color) override
    {
        return color ? sizeof(metal::ColorRenderSurfaceMetal) : sizeof(metal::DepthRenderSurfaceMetal);
    }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    // A render texture's surfaces get their Metal textures here; a texture Metal does not make
    // leaves the surface without one, which passes skip, so creation always succeeds.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepFlags) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    // The pass that stored source resolved it already: destination takes its resolve texture.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // Copies the active depth target into the depth surface's texture (the colour one is unused).
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GenerateRenderSurfaceMips(RenderSurfaceBase* surface) override;
    // The surface's textures get the render texture's name as their labels.
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;

    enum
    {
        kBindingTargets = 3, // compute, vertex, fragment
        kBufferIndices = 31
    };
    // Every buffer binding goes through here: the same buffer again only moves its offset, the
    // same buffer and offset cost nothing.
    void SetBufferFiltered(int target, metal::BufferHandle buffer, size_t offset, int index);
    metal::BufferHandle GetDefaultAttributeBuffer() const { return m_DefaultAttributeBuffer; }

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t written) override;
    DynamicVBO* CreateDynamicVBO() override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;

    // Binds the programs of a pass and gives each of their constant buffers room in a new block.
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                              const uint8_t* const* values) override;
    bool IsShaderActive(int stage) const override;
    // Writes the sheet's own values over those of the bound programs in the current block.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    // Metal program types make Metal programs; others go to the shader layer's factory.
    GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& blob,
                                 CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(const GpuProgram* program) override;
    // Writes the built-in matrices the bound programs read and binds their constant buffers.
    void BeforeDrawCall() override;
    metal::ConstantBuffersMetal& GetConstantBuffers() { return m_ConstantBuffers; }
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indices, int indexCount, int instanceCount,
                                 int firstIndex) override;
    // A binding whose identifier differs from the slot's pending one (or any, after a new encoder)
    // goes to the encoder; the slot remembers what was bound, for the next encoder.
    void SetTextures(int stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMap, int colorSpace, int shadowSamplingMode) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int width, int height,
                              int sliceCount, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t sliceSize, int size, int faceCount,
                                int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // For plug-ins: the device (its MetalApi), and the Metal buffer a vertex or index buffer's
    // draws read now (0 for none).
    void* GetNativeGfxDevice() override { return &m_Api; }
    intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    // Debug labels of the Metal objects behind engine resources; what has nothing to label is left.
    // A program's name labels the pipelines made with it as fragment program.
    void SetTextureName(TextureID texture, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    // A plug-in that encodes with an encoder of its own ends the open pass first: the next draw
    // opens a new one on the back buffer, with nothing of the old encoder's bindings assumed.
    void EndPassForPlugin();
    metal::TexturesMetal& GetTextures() { return m_Textures; }

    // A screenshot reads the back buffer's colour (the shell binds it first), a readback the
    // active colour target; pixels have their origin bottom left. The open pass ends, the
    // frame's commands so far run to completion, and a blit copies the area out. False (nothing
    // written) when the surface has no texture of an 8-bit RGBA or BGRA format, the area lies
    // outside it, or no buffer could be had.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    // Copies an area (origin bottom left) of the open pass's colour target into the origin of the
    // surface's texture: a blit when the formats match, else read and converted between the 8-bit
    // RGBA and BGRA formats. Nothing without an open pass or for other formats.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    // The render pipeline of a key, built once; an empty one (after a console line) is kept too.
    metal::PipelineHandle GetPipeline(const metal::PipeKey& key);
    size_t GetPipelineCount() const { return m_Pipelines.size(); }
    // The compute pipeline of a kernel function, built once; an empty one is kept as above.
    metal::PipelineHandle GetComputePipeline(const metal::ComputePipeKey& key);
    size_t GetComputePipelineCount() const { return m_ComputePipelines.size(); }

    // Compute buffers. A buffer of count x stride bytes, zeroed, with a counter ahead of the
    // elements for append and counter buffers (flags 2, 4); the first buffer of an identifier
    // stays. Reads and writes of the contents wait for the GPU's writes first.
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    const metal::ComputeBufferMetal* FindComputeBuffer(ComputeBufferID id) const;
    metal::ComputeBufferMetal* FindComputeBuffer(ComputeBufferID id);
    // Says once per program that a value of its (offset and bytes from the shader asset) does not
    // fit in the room of its constant buffer, where it is not written.
    void ReportValueOutsideBuffer(const GpuProgram* program, int offset, size_t bytes, int room);
    // Binds a compute buffer's elements (the counter skipped) to a graphics stage at a buffer index
    // through the filtered binder: stage 1 the vertex stage, any other the fragment stage.
    void SetComputeBufferForShader(ComputeBufferID id, int index, int counter, int stage);
    // Binds a compute buffer (counter included) to the compute stage; written marks it as written
    // by the GPU in the current command buffer.
    void SetComputeBuffer(ComputeBufferID id, int index, int counter, bool written);
    // Binds a texture and its sampler to the compute stage at index.
    void SetComputeTexture(TextureID texture, int index);

    // Compute programs exist only while the capabilities report compute support (off by default on
    // this device, so these keep the null device's behaviour). A blob is the kernel's source with
    // its thread-group size as three little-endian 32-bit values behind it; its entry function is
    // "computeMain".
    ComputeProgramHandle CreateComputeProgram(const uint8_t* blob, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureDimensions,
                                const int* textureBindPoints, uint32_t samplerCount, const uint32_t* samplers,
                                uint32_t bufferCount, const ComputeBufferID* buffers, const int* bufferBindPoints,
                                const ComputeBufferCounter* bufferCounters, uint32_t outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                const int* outputTextureDimensions, const uint32_t* outputBindPoints,
                                const ComputeBufferCounter* outputCounters) override;
    // Ends the open pass and opens a compute encoder for the program.
    void SetComputeProgram(ComputeProgramHandle handle) override;
    // Puts the current program's pipeline on the compute encoder when it is not there yet.
    void CommonComputeSetup();
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t offset) override;
    // Draws whose arguments a compute buffer holds, read by the GPU at offset (its counter, if any,
    // not skipped); they add no statistics.
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override;

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;

    // A compute buffer's synchronisation blits between the active setup's passes.
    friend struct metal::ComputeBufferMetal;

private:
    // What the open encoder was told (raster state, buffer bindings) is forgotten; the engine's
    // own state (forced cull, user backface) stays, unlike InvalidateState.
    void InvalidateEncoderState();
    void SetupMetalFBO(uint32_t clearFlags, const float color[4], double depth, uint32_t stencil);
    void SetRenderTarget(const GfxRenderTargetSetup& setup);
    void StartFrameRendering();
    void PrepareEndFrame();
    // An area of a colour surface's level and slice as an image of its own format (RGBA32 or
    // BGRA32) into out; false when it cannot be read.
    // Ends the open pass keeping the active setup; Resume makes it active again, its pass reopening
    // on what the ended one stored.
    struct SuspendedSetup
    {
        GfxRenderTargetSetup setup;
        metal::FBOSetup rectangles;
    };
    SuspendedSetup SuspendActiveSetup();
    void ResumeSetup(const SuspendedSetup& suspended);
    bool ReadColorSurface(const metal::RenderSurfaceMetal* surface, int level, int slice, int left, int bottom,
                          int width, int height, dynamic_array<uint8_t>& out, TextureFormat& format);
    metal::PipeKey CommonDrawSetup(const metal::VertexDeclarationMetal* declaration, const VertexStreamSource* streams,
                                   int streamCount, uint32_t channelMask);

    metal::MetalApi& m_Api;
    metal::MetalShell& m_Shell;
    metal::MetalContext m_Context;
    metal::FrameSemaphore m_FrameSemaphore;
    struct BufferBinding
    {
        metal::BufferHandle buffer = nullptr;
        int64_t offset = -1;
    };
    BufferBinding m_Bindings[kBindingTargets][kBufferIndices];
    // Four floats 1.0, bound for vertex channels a mesh lacks.
    metal::BufferHandle m_DefaultAttributeBuffer = nullptr;
    metal::VertexDeclarationCacheMetal m_VertexDeclarations;
    metal::ConstantBuffersMetal m_ConstantBuffers;
    metal::TexturesMetal m_Textures;
    metal::ClearFramebufferDrawQuad m_ClearQuad;
    enum
    {
        kShaderStages = 6,
        kTextureSlots = 32
    };
    // Per stage and slot the identifier bound last (-1: none to bind again).
    uint32_t m_PendingTextures[kShaderStages][kTextureSlots] = {};
    bool m_TexturesDirty = true;
    GpuProgram* m_ActivePrograms[kShaderStages] = {};
    const GpuProgramParameters* m_ActiveParams[kShaderStages] = {};
    // Programs already told that a built-in matrix of theirs lies outside its constant buffer.
    std::set<const GpuProgram*> m_ReportedMatrixOffsets;
    // And that a value of theirs does.
    std::set<const GpuProgram*> m_ReportedValueOffsets;
    // What the bound programs' built-in matrices ask of every draw, worked out at the first draw
    // after the programs or the block's layout change: where in the block each of the six goes
    // first (-1: read by none) and where again, the constant buffers to bind, and the block's
    // bytes outside the matrices, which are all a draw copies forward. Writes whose places overlap
    // (the offsets come from the shader asset) are made one after the other, in program order.
    struct MatrixWrite
    {
        uint8_t which;
        int32_t offset;
    };
    struct BufferBind
    {
        uint8_t stage, bindIndex;
    };
    struct MatrixPlan
    {
        int32_t first[6] = {-1, -1, -1, -1, -1, -1};
        std::vector<MatrixWrite> again;
        std::vector<MatrixWrite> inOrder;
        bool overlapping = false;
        bool writes = false;
        std::vector<BufferBind> binds;
        std::vector<metal::ConstantBuffersMetal::BlockSpan> copySpans;
        uint32_t layout = 0;
    };
    MatrixPlan m_MatrixPlan;
    bool m_MatrixPlanDirty = true;
    void BuildMatrixPlan();
    // Computes the six into out (null: not read), each from the draw's world, view and projection.
    void WriteBuiltinMatrices(float* const out[6]);
    // The view matrix's affine inverse, kept while the view stays the same.
    struct InverseViewCache
    {
        Matrix4x4f source;
        Matrix4x4f inverse;
        bool valid = false;
        bool invertible = false;
        void Update(const Matrix4x4f& view);
    };
    InverseViewCache m_InverseView;
    std::map<metal::PipeKey, metal::PipelineHandle> m_Pipelines;
    std::map<metal::ComputePipeKey, metal::PipelineHandle> m_ComputePipelines;
    std::map<ComputeBufferID, metal::ComputeBufferMetal> m_ComputeBuffers;
    // The program of the open compute encoder and the pipeline state last put on it.
    metal::ComputeProgramMetal* m_CurrentComputeProgram = nullptr;
    metal::PipelineHandle m_LastComputePipeline = nullptr;
    dynamic_array<uint8_t> m_OverrideValues;
    metal::PipelineHandle m_LastPipeline = nullptr;
    // The draw being set up has constant buffers but no ring memory for them.
    bool m_ConstantsMissing = false;
    std::map<GfxBlendState, DeviceBlendState, metal::RecordBytesLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthState, metal::RecordBytesLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilState, metal::RecordBytesLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterState, metal::RecordBytesLess<GfxRasterState>> m_RasterStates;
    std::map<metal::DepthStencilKey, metal::DepthStencilHandle> m_DepthStencils;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    int m_StencilReference = 0;
    bool m_DepthStencilDirty = true;
    const DeviceRasterState* m_RasterState = nullptr;
    bool m_RasterDirty = true;
    bool m_Backface = false;
    bool m_Wireframe = false;
    int64_t m_BackBufferFrame = -1;
    // The rectangles as the engine gave them, and what they became for the active target.
    RectInt m_Viewport;
    RectT<int> m_ViewportSent{-1, -1, -1, -1};
    RectInt m_Scissor;
    RectT<int> m_ScissorSent{-1, -1, -1, -1};
    // The back buffer's width (high half) and height, written where the frame's drawable is taken
    // and read by a client on the main thread while the render thread runs.
    std::atomic<uint64_t> m_SharedBackBufferSize{0};
    void PublishBackBufferSize(int width, int height);
};

namespace metal
{
// The active viewport and scissor (pixels of the target, origin top left): stored, and set on the
// render encoder when a pass is open. DisableScissor makes the scissor the whole colour surface 0.
void SetActiveViewport(GfxDeviceMetal& device, const RectT<int>& rect);
void SetActiveScissor(GfxDeviceMetal& device, const RectT<int>& rect);
void DisableScissor(GfxDeviceMetal& device);
} // namespace metal

// Null (after a console line) when the shell has no Metal device or the bundle lacks a class.
GfxDevice* CreateMetalGfxDevice();

// The real Metal device's current command buffer (null between a commit and the next frame, and
// when the real device is not Metal's): the shell presents its drawable on it, plug-ins encode
// into it.
extern "C" metal::CommandBufferHandle TavloCurrentMTLCommandBuffer();
// For plug-ins and the shell, on the real Metal device (nothing when it is not Metal's): the
// identifier samples the texture (retained), or the device's shared dummy texture.
extern "C" void Metal_UpdateNativeTexture(TextureID id, metal::TextureHandle texture);
extern "C" void Metal_RegisterDummyTexture2D(TextureID id);
