#pragma once
// The threaded client device: the device the main thread (and each graphics job) draws through
// while the real device runs on the render thread. It encodes every operation as a command in its
// current stream (the ring stream the worker reads, or the growable stream of a display list being
// recorded), or, while it is not in threaded mode, calls the real device with the real objects
// behind its proxies. This class encodes the client's construction and queues, the pacing against
// the render thread (frames, presents, CPU fences, ownership), fixed-function state and matrices,
// buffers, draws, surfaces and uploads, textures, shaders, render targets, readback, recording and
// statistics. The start-up makes one (CreateClientGfxDevice) unless the device is forced direct.
//
// Threads: one thread writes a client (the main thread, or the graphics-job thread the client is
// reserved for); nothing here locks. The waits block only on the worker's semaphores.
#include <array>
#include <cstddef>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/Meshes/VertexData.h"

class DisplayListContext;
struct ClientDeviceBlendState;
struct ClientDeviceDepthState;
struct ClientDeviceStencilState;
struct ClientDeviceRasterState;
class GfxDeviceWorker;
class ThreadedStreamBuffer;
struct ThreadedVertexDeclaration;
class ThreadedVertexDeclarationCache;

class GfxDeviceClient : public GfxDevice
{
public:
    enum : uint32_t
    {
        // Creation flags the client reads itself.
        kCreateNoWorker = 0x08,
        kCreateJobClient = 0x20,
        kDefaultQueueSize = 0x800000
    };

    ~GfxDeviceClient() override;

    // Whether the client owns a live queue that a render thread reads (fixed at construction).
    bool IsSerializingClient() const { return m_Serializing; }
    uint32_t GetCreateFlags() const { return m_CreateFlags; }
    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    int GetThreadOwnershipCount() const { return m_ThreadOwnershipCount; }
    bool IsPresentPending() const { return m_PresentPending; }
    // Attaches the real device (null detaches it: renderer 4, one buffered frame, GPU 0).
    void SetRealGfxDevice(GfxThreadableDevice* device);
    // The worker of another client, which this client neither stops nor deletes (graphics jobs).
    void ShareWorker(GfxDeviceWorker* worker);
    // (Re)creates the queues: the live ring of queueSize bytes when serializing, the growable
    // recording queue always; the current context and queue become context 0's. The queue objects
    // stay the same, so the worker keeps reading the right one; call it only while no render
    // thread reads the ring (before the worker starts or after it quit).
    void AllocCommandQueue(size_t queueSize);
    // Frees both queues' memory; the current queue and context become null.
    void ReleaseCommandQueue();
    // False for a serializing client whose live ring could not be had: nothing may be written for
    // a render thread then.
    bool HasLiveQueue() const;
    // Turns a serializing client that has no render thread to read its ring (the ring or the
    // thread could not be had) into one that calls its real device on the calling thread. Only
    // before anything was written to the ring.
    void RunOnCallingThread();
    // Publishes everything written so far to the reader.
    void SubmitCommands();
    // Blocks until the worker answers a synchronous command; returns at once without a worker or
    // for a graphics-job client.
    void WaitForSignal();
    void WaitForPendingPresent();

    void InvalidateState() override;
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}
    void SetMaxBufferedFrames(int frames) override;
    int GetPresentMode() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override { PresentFrame(nullptr); }
    void PresentFrame(const ChannelAssigns* channels) override;
    bool IsValidState() override;
    void Flush() override;
    void FinishRendering() override;
    // Fences count from 1 and skip 0 at the wrap; a client that does not serialize answers 0.
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    // Nested: the first acquire takes the real device from the render thread to the calling thread,
    // the matching last release hands it back. A release without an acquire is refused.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void WakeRenderThread() override;
    // On the main thread and outside a recording: submits and returns once the render thread has
    // run every command written before the call. Anywhere else it returns at once.
    void DoLockstep();

    // Fixed-function state, matrices, viewport and scissor. A state object is made once per
    // distinct description (compared byte for byte) and lives as long as the client; the queries
    // answer from the client's own copies and never wait.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetBackfaceMode(bool backface) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    RectInt GetScissorRect() const override { return m_ScissorRect; }
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    // The device projection flips for targets drawn upside down; setting the value it already has
    // does nothing. The second form sends the value whatever the cache says (re-sent state).
    void SetInvertProjectionMatrix(bool enable) override;
    void SendInvertProjectionMatrixCommand(bool enable);
    void UpdateViewProjectionMatrix() override;
    void RenderTargetBarrier() override;
    // Kept per display-list context; the real device is never told.
    void SetStencilRefWhenStencilWasSkipped(int stencilRef) override;
    void AddSetPassStat() override;
    void SetNextDrawCallType(int type) override;
    void UpdateConstantBuffer(int id, size_t size, const void* data) override;
    // Freed by whichever thread owns the real device: a queued command may still name the program.
    void DestroyGpuProgram(const GpuProgram* program) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;

    // Display-list recording: between the two every operation is written into the recording
    // stream, on a direct client too. The recorded work is also done once at EndRecording; a
    // recording that met an operation a replay must not repeat yields no list (false, null).
    // Recording does not nest.
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet& properties) override;
    // A replay must not repeat it: marks a recording unrecordable.
    void SetTextureName(TextureID texture, const char* name) override;

    // Frame statistics. The client keeps its own client statistics; the draw statistics come from
    // the render thread at SynchronizeStats, one synchronisation late (the values the render thread
    // had at the previous SynchronizeStats command).
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveDrawStats() override;
    void RestoreDrawStats() override;
    void SynchronizeStats() override;

    // Buffers, draws, surfaces and array uploads. Callers see proxies only; a proxy's real object
    // is filled in by the render thread (threaded) or at once (direct).
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Deletes a buffer a client made, and its real buffer, on the thread that owns the real device:
    // what the client's delete command does there.
    static void DeleteBufferOnRealDevice(GfxDevice& realDevice, GfxBuffer* buffer);
    // At most kMaxDrawStreams streams, each with a buffer; any other draw is refused (logged).
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    // Dynamic batching runs on the real device. The vertex and index data a mesh names stay the
    // caller's and must outlive the render thread's processing of the batch.
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* declaration, size_t vertexCount, size_t indexCount,
                              GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                          uint32_t transformFlags) override;
    void EndDynamicBatching(TransformType transformType) override;
    // GPU skinning: the pose buffer handed out is the client's own; the bone count of its last
    // update is kept on it. The matrices travel by value.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* sourceBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destination, int vertexCount, int boneCount, uint32_t channelMask,
                   bool lastThisFrame) override;
    size_t RenderSurfaceStructMemorySize(bool colorSurface) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    // Threaded, these answer true at once; a failure on the render thread sets
    // kSurfaceCreateFailedPlatform on the client's surface, which the caller reads after a
    // synchronisation.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    // The pixel data's size is computed in 64 bits; an upload larger than the stream can carry
    // (32 bits) is refused (logged).
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags,
                              int colorSpace) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;

    // Textures, shader properties and programs. Texture data always travels by value in the
    // stream unless the upload flags ask for the caller's pointer (bit 0).
    void SetTextures(int shaderType, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMap, int colorSpace, int shadowSamplingMode) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    // Created on the thread that owns the real device; a threaded client waits for it.
    GpuProgram* CreateGpuProgram(int shaderImplType, const dynamic_array<uint8_t>& source,
                                 CreateGpuProgramOutput& output) override;
    // The parameter values are prepared here, on the calling thread, and sent with the programs.
    void SetShadersMainThread(const SubPrograms& programs, const ShaderPropertySheet* localProps,
                              const ShaderPropertySheet* globalProps) override;
    void DestroySubProgram(Lumivex::SubProgram* subProgram) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;

    // Buffer contents. A threaded write goes into staging memory of the client's own and is sent by
    // value at EndBufferWrite; offset 0 with size 0 stands for the whole buffer.
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    // A proxy per distinct channel layout, kept for the client's life; the real declaration is made
    // on first use by whichever thread draws with it.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;

    // Render targets: the client answers the active targets from its own copy.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepFlags) override;

    // Surfaces: a description copy keeps each client surface's own real surface.
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID texture) override;
    void GenerateRenderSurfaceMips(RenderSurfaceBase* surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    bool IsRenderTargetConfigValid(uint32_t width, uint32_t height, int format, int depthFormat) override;
    int GetActiveRenderSurfaceWidth() const override;
    int GetActiveRenderSurfaceHeight() const override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // Texture copies and sparse textures: a replay must not repeat them (unrecordable).
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTexture(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination,
                     int dstElement, int dstMip, int dstMipCount) override;
    void CopyTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                     int srcMipCount, TextureID destination, int dstElement, int dstMip, int dstX, int dstY,
                     int dstMipCount) override;
    // Threaded, waits for the render thread's answer.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                          int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int dstPitch) override;
    // The references travel behind the commands that use the data, so the render thread drops them.
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseAsyncCommandHeader(GfxDeviceAsyncCommand::Arg* header) override;
    // Recovery ends the frame, lets the calling thread fix the device and begins the frame again.
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;

    // Immediate mode: each call is a command (a vertex submits); the real device's helper buffers
    // the geometry on the render thread.
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;
    // Kept in the device as well, so that re-sent state carries it.
    void SetGlobalDepthBias(float depthBias, float slopeDepthBias) override;
    // Resolve tracking (only while frame statistics run); no command.
    void IgnoreNextUnresolveOnCurrentRenderTarget() override;
    void IgnoreNextUnresolveOnRS(RenderSurfaceHandle surface) override;
    // A client surface's resolve-tracking value (0 for none).
    static uint32_t GetResolveTracking(RenderSurfaceHandle surface);
    // The calling thread borrows the real device for the question; null or 0 asks nothing.
    void* GetNativeGfxDevice() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    intptr_t GetNativeRenderSurfacePointer(RenderSurfaceBase* surface) override;
    void InsertCustomMarker(int eventID) override;
    void InsertCustomMarkerCallback(void (*callback)(int), int eventID) override;

    // Readback waits for the render thread; the caller's memory is written there.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    // The real device learns the new size too; threaded, the calling thread borrows the device for it.
    void SetBackBufferSize(int width, int height, int colorBytes, int depthBytes, int stencilBytes,
                           int samples) override;
    // The real device follows the newly current context and the client's back buffer follows the
    // real device's; threaded, the calling thread waits until the render thread has done so.
    void SetActiveContext(void* context) override;
    void BeforeDrawCall() override;
    void ReloadResources() override;
    // A ThreadedDynamicVBO: chunks are written into staging memory and sent at release.
    DynamicVBO* CreateDynamicVBO() override;
    void SwapDynamicVBOBuffers(uint32_t frameIndex) override;

    // Geometry jobs run on the real device's tasks (on the render thread when threaded). Their fence
    // identifiers come from this client's generator, which alone is checked; only the 24-bit index
    // travels.
    void ScheduleGeometryJobsInternal(void (*function)(GeometryJobData*), const GeometryJobInstruction* instructions,
                                      uint32_t count) override;
    void ScheduleDynamicVBOGeometryJobsInternal(void (*function)(DynamicVBOGeometryJobData*, uint32_t),
                                                void (*cleanup)(DynamicVBOGeometryJobData*),
                                                DynamicVBOGeometryJobData* data, uint32_t count,
                                                GfxPrimitiveType primitiveType, DynamicVBOChunkHandle* chunk) override;
    void PutGeometryJobFence(UniqueSmallID fence) override;
    void EndGeometryJobFrame() override;

    // Compute. Program and constant-buffer handles are client cells that the render thread fills
    // (threaded) or the client at once (direct), so a handle is usable in the next command before
    // its program exists. Bulk data streams in 4096-byte pieces; sizes the stream cannot carry
    // (2 GiB and more) are refused (logged). The two reads block until the render thread answered.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_HasRandomWriteTarget; }
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB, 8>& constantBuffers,
                                        dynamic_array<ComputeShaderParam, 4>& params, bool preResolved) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* buffers) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* dimensions,
                                const int* textureBindPoints, uint32_t samplerCount, const uint32_t* samplers,
                                uint32_t inCount, const ComputeBufferID* inBuffers, const int* inBindPoints,
                                const ComputeBufferCounter* inCounters, uint32_t outCount,
                                const ComputeBufferID* outBuffers, const TextureID* outTextures,
                                const int* outDimensions, const uint32_t* outBindPoints,
                                const ComputeBufferCounter* outCounters) override;
    // Threaded, the calling thread borrows the real device for the call.
    void SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size,
                           const void* data) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t offset) override;

    // Draws without vertex input, stereo, displays and debug names.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indices, int indexCount, int instanceCount,
                                 int baseVertex) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override;
    void SetStereoTarget(int eye) override;
    void SetSinglePassStereo(SinglePassStereo mode) override;
    void SendVRDeviceEvent(uint32_t eventId, uint32_t data) override;
    int GetMultiGPUCount() override;
    int GetCurrentGPU() override { return m_CurrentGPU; }
    // Direct: the real device's answer. Threaded: true at once; the render thread logs a refusal.
    bool SetDisplayTarget(uint32_t display) override;
    // Threaded: written and submitted, not waited for (the render thread uploads); direct: the real device.
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, TextureID waitFor) override;
    void SyncAsyncResourceUpload(TextureID texture, const AsyncFence& fence, int bufferSizeMB) override;
    // The real device gets the real surfaces (through the stream when threaded); the client's own
    // back-buffer surfaces take their descriptions.
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    int GetDeviceLevel() const override { return m_RealDevice != nullptr ? m_RealDevice->GetDeviceLevel() : 0; }
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // Graphics jobs: threaded with graphics jobs on (and job workers to run them), each scratch
    // record runs on a job thread into a client device of the pool, whose stream the render thread
    // runs where this call put it in the main stream, in main-stream order whatever order the jobs
    // finish in. Otherwise each record runs here, as on any device.
    void ExecuteAsync(int count, GfxDeviceAsyncCommand::Func function, GfxDeviceAsyncCommand::ArgScratch** scratches,
                      const GfxDeviceAsyncCommand::Arg* arg, JobFence& dependsOn) override;
    void CopyContextDataFrom(const GfxDevice* other) override;
    // Writes the cached inverted projection, user backface, forced cull mode, depth bias and sRGB
    // write into the current stream, so that what a job stream changed is undone after it.
    void RestoreCommandQueueValues();
    // Writes this client's clean-up (its shared buffers' deletions) into another client's queue: a
    // job client's own queue is never read again once the pool lets it go.
    void SubmitCleanupToQueue(ThreadedStreamBuffer* stream);

    // threaded: the client owns a ring queue of queueSize bytes for a render thread; a worker is made
    // unless flags hold kCreateNoWorker or kCreateJobClient (the creation function starts it).
    GfxDeviceClient(bool threaded, uint32_t flags, size_t queueSize);

    enum
    {
        kMaxDrawStreams = 4
    };

    // True when a worker thread reads the client's stream.
    bool IsThreaded() const { return m_Threaded; }
    // Whether the client writes commands at all: threaded, or recording a display list.
    bool IsSerializing() const { return m_Threaded || m_IsRecording; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    GfxDeviceWorker* GetGfxDeviceWorker() const { return m_Worker; }

    // The shader stages a replayed display list left active.
    void UpdateShadersActive(const bool stageActive[kShaderTypeCount])
    {
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            m_ShadersActive[stage] = stageActive[stage];
    }
    bool IsShaderActive(int shaderType) const override
    {
        return shaderType >= 0 && shaderType < kShaderTypeCount && m_ShadersActive[shaderType];
    }

    // The client's downcast of the calling thread's device; null when that device is no client.
    static GfxDeviceClient* FromDevice(GfxDevice& device) { return dynamic_cast<GfxDeviceClient*>(&device); }
    // Whether geometry jobs scheduled through the device run after the scheduling call returned (a
    // threaded client's render thread schedules them when it reaches the command): what the jobs
    // read must then be held by their data until its cleanup.
    static bool RunsGeometryJobsLater(GfxDevice& device)
    {
        const GfxDeviceClient* client = FromDevice(device);
        return client != nullptr && client->IsThreaded();
    }

protected:
    // The client of a display-list test: no queues and no worker of its own.
    GfxDeviceClient();
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;

    // Writes a command that the worker answers, submits and waits. A graphics-job client never
    // waits, so the worker's answer would release the main client's next wait: it may issue none,
    // and the command is refused (false, nothing written).
    bool WriteSynchronousCommand(GfxCommand command);
    // A debug name for a client object (threaded) or the real object behind it (direct).
    void WriteObjectName(GfxCommand command, void* object, const char* name);
    // Frees the client's state objects (after the render thread has stopped using them).
    void DestroyClientStates();
    void DestroyVertexDeclarations();
    // While set, operations go into the current queue instead of to the real device.
    bool IsThreadedMode() const { return m_Threaded; }

    uint32_t m_CreateFlags = 0;
    GfxThreadableDevice* m_RealDevice = nullptr;
    bool m_Serializing = false;
    bool m_WorkerShared = false;
    bool m_OwnsWorker = false;
    DisplayListContext* m_Contexts[2] = {};
    DisplayListContext* m_CurrentContext = nullptr;
    int m_RecordingDepth = 0;
    int m_ThreadOwnershipCount = 0;
    uint32_t m_LastIssuedFence = 0;
    int m_CurrentGPU = 0;
    bool m_PresentPending = false;
    uint32_t m_PresentFrameNumber = 0;
    template<class T>
    using StateKey = std::array<uint8_t, sizeof(T)>;
    // std::array orders its bytes as memcmp does.
    std::map<StateKey<GfxBlendState>, ClientDeviceBlendState*> m_BlendStates;
    std::map<StateKey<GfxDepthState>, ClientDeviceDepthState*> m_DepthStates;
    std::map<StateKey<GfxStencilState>, ClientDeviceStencilState*> m_StencilStates;
    std::map<StateKey<GfxRasterState>, ClientDeviceRasterState*> m_RasterStates;
    RectInt m_Viewport = {};
    RectInt m_ScissorRect = {};
    double m_WriterWaitAtFrameStart = 0.0;
    int m_ScissorState = -1; // -1 undetermined, 0 disabled, 1 enabled
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_Threaded = false;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    GfxDeviceWorker* m_Worker = nullptr;
    bool m_ShadersActive[kShaderTypeCount] = {};
    RenderSurfaceHandle m_ActiveColor[kMaxSupportedRenderTargets];
    RenderSurfaceHandle m_ActiveDepth;
    int m_ActiveColorCount = 1;
    // The staging memory of the one buffer write in progress.
    dynamic_array<uint8_t> m_WriteStaging{kMemGfxThread};
    GfxBuffer* m_WriteBuffer = nullptr;
    bool m_HasRandomWriteTarget = false;
    size_t m_WriteOffset = 0;
    // Set while the base's matrix bookkeeping recomputes the view-projection product for an operation
    // that the real device repeats itself.
    bool m_InBaseMatrixUpdate = false;
    // False for a serializing graphics-job client, which cannot have the device handed over.
    bool MayBorrowRealDevice() const;
    // Sets the resolve-tracking value of the active colour targets and/or the active depth target.
    void MarkActiveTargets(bool color, bool depth, uint32_t value);
    // The process's shared declaration cache, one reference held from construction to destruction.
    ThreadedVertexDeclarationCache* m_VertexDeclarationCache = nullptr;
    // A program's parameter values while they are prepared for the stream, kept from call to call so
    // that a program's set-up allocates nothing once the largest has been seen.
    dynamic_array<uint8_t> m_ShaderValues{kMemGfxThread};
};
