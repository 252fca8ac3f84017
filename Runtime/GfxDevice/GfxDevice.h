#pragma once
// The graphics device: the one interface through which the engine draws. A backend derives from
// it (through GfxThreadableDevice when the render thread may drive it) and overrides only what it
// supports; the base owns the state every backend shares (built-in values, matrices, statistics,
// buffer lists, back-buffer surfaces, identifier counters) and gives the rest a body that does
// nothing or answers "none". The order of the virtual operations is part of the interface: the
// threaded command stream and the backends rely on it. Called from the thread that owns the
// device, except the texture and compute-buffer identifiers, which any thread may create.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// What the vertices of a draw or of immediate mode make.

// Types the device only passes through; they belong to the mesh, shader, texture and job layers.
class DrawImmediate;
class DynamicVBO;
class GfxDisplayList;
class GfxDeviceWorker;
class ThreadedStreamBuffer;
class JobBatchDispatcher;
class ImageReference;
class ShaderPropertySheet;
class VertexDeclaration;
struct VertexChannelsInfo;
struct VertexBufferData;
struct SubPrograms;
struct SharedMeshData;
struct SharedTextureData;
struct GPUSkinPoseBuffer;
struct GpuProgramParameters;
struct ComputeShaderKernel;
struct ComputeShaderCB;
struct ComputeShaderParam;
struct ComputeBufferCounter;
struct AsyncFence;
namespace Lumivex
{
class SubProgram;
}

// The built-in vectors and matrices that the device itself writes.
enum
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderVecProjectionParams = 38,
    kShaderVecStereoEyeIndex = 109
};

// Bits of the device's matrix dirty set.
enum
{
    kWorldMatrixDirty = 1 << 0,
    kViewMatrixDirty = 1 << 1,
    kProjMatrixDirty = 1 << 2
};

// A render surface created with this bit in its create flags has no GPU object: the backend could
// not make one. The description is still a surface the caller owns and destroys.
enum
{
    kSurfaceCreateFailedPlatform = 0x40
};

// Makes the backend program of a program type; the base CreateGpuProgram forwards here. Installed
// once at start-up by the shader layer.
using GpuProgramFactory = GpuProgram* (*)(int programType, const dynamic_array<uint8_t>& source,
                                          CreateGpuProgramOutput& output);
void SetGpuProgramFactory(GpuProgramFactory factory);

class GfxDevice
{
public:
    enum ImmediateShapeType : int32_t
    {
        kShapeCube = 0,
        kShapeDodecahedron = 1
    };

    GfxDevice();

    // 1. Lifetime and plug-in hooks.
    virtual ~GfxDevice();
    virtual void InvalidateState();
    virtual void BeforePluginRender() { InvalidateState(); }
    virtual void AfterPluginRender() { InvalidateState(); }
    virtual int GetDeviceLevel() const { return 0; }
    virtual void SetActiveTier(GraphicsTier tier);
    virtual void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void RenderTargetBarrier() {}

    // 2. Fixed-function state.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilRefWhenStencilWasSkipped(int stencilRef) { m_StencilRefWhenSkipped = stencilRef; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    virtual void SetForceCullMode(int mode) = 0; // CullMode, -1 none
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // 3. Matrices (column-major).
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    // Resets the world matrix and recomputes view-projection.
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    // Adjusts the projection to the real device's conventions; view-projection is left as it was.
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const;
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_UserProjectionMatrix; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const;
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords, bool invertY) const;

    // 4. Rasterizer, viewport and scissor.
    virtual void SetBackfaceMode(bool backface) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    // 5. Textures, shader properties and programs.
    virtual void SetTextures(int shaderType, int count, const GfxTextureParam* textures) = 0;
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                                  bool hasMipMap, int colorSpace, int shadowSamplingMode) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties)
    {
        SetShaderPropertiesCopied(properties);
    }
    // Null when the backend makes no programs.
    virtual GpuProgram* CreateGpuProgram(int shaderImplType, const dynamic_array<uint8_t>& source,
                                         CreateGpuProgramOutput& output);
    virtual void SetShadersMainThread(const SubPrograms& programs, const ShaderPropertySheet* localProps,
                                      const ShaderPropertySheet* globalProps) = 0;
    virtual bool IsShaderActive(int shaderType) const = 0;
    virtual void DestroySubProgram(Lumivex::SubProgram* subProgram) = 0;
    virtual void DestroyGpuProgram(const GpuProgram* program);
    virtual void UpdateConstantBuffer(int, size_t, const void*) {}

    // 6. Buffers and drawing.
    virtual GfxBuffer* CreateIndexBuffer() { return nullptr; }
    virtual GfxBuffer* CreateVertexBuffer() { return nullptr; }
    virtual void UpdateBuffer(GfxBuffer*, GfxBufferMode, GfxBufferLabel, size_t, const void*, uint32_t) {}
    // Null when the buffer has no memory to write into: the caller skips the write.
    virtual void* BeginBufferWrite(GfxBuffer*, size_t, size_t) { return nullptr; }
    virtual void EndBufferWrite(GfxBuffer*, size_t) {}
    virtual void DeleteBuffer(GfxBuffer*) {}
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) { return nullptr; }
    virtual void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                             VertexDeclaration*, const ChannelAssigns&)
    {
    }

    // 7. Geometry and asynchronous jobs.
    // A batch's fence comes from GetGeometryJobFenceIDs().CreateID() on this device.
    virtual void ScheduleGeometryJobsInternal(void (*function)(GeometryJobData*),
                                              const GeometryJobInstruction* instructions, uint32_t count);
    virtual void ScheduleDynamicVBOGeometryJobsInternal(void (*function)(DynamicVBOGeometryJobData*, uint32_t),
                                                        void (*cleanup)(DynamicVBOGeometryJobData*),
                                                        DynamicVBOGeometryJobData* data, uint32_t count,
                                                        GfxPrimitiveType primitiveType, DynamicVBOChunkHandle* chunk);
    // Waits for the fence's jobs and ends their writes; a fence already put or released does nothing.
    virtual void PutGeometryJobFence(UniqueSmallID fence);
    // Puts every fence and releases every fence identifier; once per rendered frame.
    virtual void EndGeometryJobFrame();
    // Completes every fence ScheduleAsyncJob recorded this frame.
    virtual void EndAsyncJobFrame();

    // 8. Dynamic batching: meshes transformed on the CPU into one chunk of the dynamic vertex buffer,
    // drawn at the end. Inactive (every call ignored) when no chunk was obtained.
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                      VertexDeclaration* declaration, size_t vertexCount, size_t indexCount,
                                      GfxPrimitiveType topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                  uint32_t transformFlags);
    virtual void EndDynamicBatching(TransformType transformType);
    bool IsDynamicBatchingActive() const { return m_DynamicBatch.active; }
    static int GetMaxStaticBatchIndices() { return 49152; }

    // 9. Statistics and shared payloads.
    virtual void AddSetPassStat() { ++m_Stats.GetDrawStats().setPassCalls; }
    // Drop the reference a caller handed to the device with the data it uploads; the thread that
    // takes the count to zero destroys the data. A threaded device drops it on the render thread,
    // after the commands that read the data.
    virtual void ReleaseSharedMeshData(SharedMeshData* data);
    virtual void ReleaseSharedTextureData(SharedTextureData* data);
    // Drops one reference; the thread that takes the count to zero deletes the header.
    virtual void ReleaseAsyncCommandHeader(GfxDeviceAsyncCommand::Arg* header);
    // Drops one reference from a scratch record made with new; the last deletes it. A caller gives
    // up its own reference this way, so that jobs still running on the record keep it alive.
    static void ReleaseAsyncScratch(GfxDeviceAsyncCommand::ArgScratch* scratch);

    // 10. GPU skinning.
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f*, int) {}
    virtual void SkinOnGPU(const VertexStreamSource&, GfxBuffer*, GPUSkinPoseBuffer*, GfxBuffer*, int, int, uint32_t,
                           bool)
    {
    }

    // 11. Render surfaces. A surface the backend failed to make is still returned, with
    // kSurfaceCreateFailedPlatform in its create flags. Destroying a back-buffer surface does nothing.
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
                                                         int depth, int dimension, int format, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
                                                         int dimension, int depthFormat, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& handle);
    // Copies (resolving samples) the source's colour into the destination; into a back-buffer
    // surface over the current viewport.
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}
    virtual void DiscardContents(RenderSurfaceHandle& handle) = 0;
    virtual void IgnoreNextUnresolveOnCurrentRenderTarget() {}
    virtual void IgnoreNextUnresolveOnRS(RenderSurfaceHandle) {}
    // The render targets in use; a colour index without a stored surface answers the back buffer's.
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetActiveRenderSurfaceWidth() const;
    virtual int GetActiveRenderSurfaceHeight() const;
    // Any thread: the back buffer's size as a device whose back buffer is sized per frame on its
    // own thread (from each frame's drawable) last learnt it; false for a device whose back-buffer
    // record is sized by the thread that drives it, where the record itself answers.
    virtual bool GetSharedBackBufferSize(int& /*width*/, int& /*height*/) const { return false; }
    virtual RenderSurfaceHandle GetBackBufferColorSurface() { return m_BackBufferColor; }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    // Copies the descriptions into the device's own back-buffer surfaces, which stay back buffers.
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual size_t RenderSurfaceStructMemorySize(bool colorSurface) = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) = 0;
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) = 0;
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase*, TextureID) {}
    virtual bool IsRenderTargetConfigValid(uint32_t width, uint32_t height, int format, int depthFormat);
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepFlags) = 0;

    // 12. Textures. Identifiers come from one process-wide counter: the first is 11.
    virtual TextureID CreateTextureID() { return NextTextureID(); }
    virtual void FreeTextureID(TextureID) {}
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                 int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                 int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                        int y, int width, int height, int format, int colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                   int format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t, int) {}
    virtual void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, int, int, uint32_t, int) {}
    virtual void GenerateRenderSurfaceMips(RenderSurfaceBase*) {}
    virtual void CopyTexture(TextureID, TextureID) {}
    virtual void CopyTexture(TextureID, int, int, int, TextureID, int, int, int) {}
    virtual void CopyTexture(TextureID, int, int, int, int, int, int, int, TextureID, int, int, int, int, int) {}
    virtual SparseTextureInfo CreateSparseTexture(TextureID, int, int, int, int, int) { return SparseTextureInfo(); }
    virtual void UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) {}

    // 13. Frames and presentation.
    virtual int GetPresentMode() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrame(const ChannelAssigns*) { PresentFrame(); }
    virtual void SwapDynamicVBOBuffers(uint32_t frameIndex);
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void ResetDynamicResources() {}
    virtual void Flush() {}
    virtual void FinishRendering() = 0;
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t) {}
    // A device on its own thread hands its GL ownership to the calling thread and back; a device
    // driven from one thread has nothing to hand over.
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // 14. Immediate-mode geometry: the colour and texture coordinate in effect when a vertex is given
    // belong to it; ImmediateEnd draws what was given with the channel binding of ImmediateBegin.
    // A device that cannot draw accepts the calls and draws nothing.
    // A cube (quads, 24 vertices) or a dodecahedron (triangles, 108 vertices) around (x, y, z).
    virtual void ImmediateShape(float x, float y, float z, float scale, ImmediateShapeType shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    // The coordinate for every texture unit.
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels);
    virtual void ImmediateEnd();

    // 15. Recording and readback.
    virtual bool BeginRecording() { return false; }
    virtual bool EndRecording(GfxDisplayList**, const ShaderPropertySheet&) { return false; }
    // Writes the pixels of the given area into the caller's buffer; true on success.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                               int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                                       int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    // The platform made another GL context current; the GL devices follow it.
    virtual void SetActiveContext(void*) {}

    // 16. Statistics and debugging names.
    virtual void ResetFrameStats() { m_Stats.ResetFrame(); }
    virtual void BeginFrameStats() { m_Stats.BeginFrameStats(); }
    virtual void EndFrameStats() { m_Stats.EndClientFrameStats(); }
    virtual void SaveDrawStats();
    virtual void RestoreDrawStats();
    virtual void SynchronizeStats() {}
    virtual void SetGlobalDepthBias(float depthBias, float slopeDepthBias);
    virtual void SetTextureName(TextureID, const char*) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase*, const char*) {}
    virtual void SetBufferName(GfxBuffer*, const char*) {}
    virtual void SetGpuProgramName(GpuProgram*, const char*) {}
    virtual void SetNextDrawCallType(int) {}
    virtual void ReloadResources() = 0;
    virtual void WakeRenderThread() {}

    // 17. Formats and native access.
    virtual int GetDefaultRTFormat() const { return 0; }
    virtual int GetDefaultHDRRTFormat() const { return 2; }
    // The backend's own device object that plug-ins receive; null for the null device.
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual intptr_t GetNativeTexturePointer(TextureID) { return 0; }
    virtual intptr_t GetNativeVertexBufferPointer(GfxBuffer*) { return 0; }
    virtual intptr_t GetNativeIndexBufferPointer(GfxBuffer*) { return 0; }
    virtual intptr_t GetNativeComputeBufferPointer(ComputeBufferID) { return 0; }
    virtual intptr_t GetNativeRenderSurfacePointer(RenderSurfaceBase* surface) { return intptr_t(surface); }
    // A plug-in event in the device's command order: the identifier goes to every native plug-in's
    // render-event entry point. The callback form calls one plug-in function with the identifier
    // inside the plug-in rendering bracket.
    virtual void InsertCustomMarker(int eventID);
    virtual void InsertCustomMarkerCallback(void (*callback)(int), int eventID);

    // 18. Compute. Identifiers come from one process-wide counter: the first is 1.
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID) {}
    virtual void SetComputeBufferData(ComputeBufferID, const void*, size_t) {}
    virtual void GetComputeBufferData(ComputeBufferID, void*, size_t) {}
    virtual void SetComputeBufferCounterValue(ComputeBufferID, uint32_t) {}
    virtual void CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) {}
    virtual void SetRandomWriteTargetTexture(int, TextureID) {}
    virtual void SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() const { return false; }
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t*, size_t) { return ComputeProgramHandle(); }
    virtual void DestroyComputeProgram(ComputeProgramHandle&) {}
    // Completes a kernel's lists from its compiled program; may append to the variant's constant
    // buffers and fills the kernel's loose uniforms. Synchronous: it writes into what it is given.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel&,
                                                dynamic_array<ComputeShaderCB, 8>&,
                                                dynamic_array<ComputeShaderParam, 4>&, bool)
    {
    }
    virtual void CreateComputeConstantBuffers(uint32_t, const uint32_t*, ConstantBufferHandle*) {}
    virtual void DestroyComputeConstantBuffers(uint32_t, ConstantBufferHandle*) {}
    virtual void CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t) {}
    virtual void DestroyComputeBuffer(ComputeBufferID) {}
    virtual void SetComputeUniform(ComputeProgramHandle, ComputeShaderParam&, size_t, const void*) {}
    virtual void UpdateComputeConstantBuffers(uint32_t, ConstantBufferHandle*, uint32_t, size_t, const uint8_t*,
                                              const uint32_t*, const uint32_t*, const int*)
    {
    }
    virtual void UpdateComputeResources(uint32_t, const TextureID*, const int*, const int*, uint32_t, const uint32_t*,
                                        uint32_t, const ComputeBufferID*, const int*, const ComputeBufferCounter*,
                                        uint32_t, const ComputeBufferID*, const TextureID*, const int*, const uint32_t*,
                                        const ComputeBufferCounter*)
    {
    }
    virtual void SetComputeProgram(ComputeProgramHandle) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle, uint32_t, uint32_t, uint32_t) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle, ComputeBufferID, uint32_t) {}

    // 19. Drawing without vertex input.
    virtual void DrawNullGeometry(GfxPrimitiveType, int, int) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) {}
    virtual void DrawIndexedNullGeometry(GfxPrimitiveType, GfxBuffer*, int, int, int) {}
    virtual void DrawIndexedNullGeometryIndirect(GfxPrimitiveType, GfxBuffer*, ComputeBufferID, uint32_t) {}

    // 20. Stereo, displays and multi-GPU.
    virtual void SetStereoTarget(int) {}
    virtual void SetSinglePassStereo(SinglePassStereo mode) { m_SinglePassStereo = mode; }
    // Passed to the VR device module when one is active; nothing otherwise.
    virtual void SendVRDeviceEvent(uint32_t eventType, uint32_t data);
    virtual int GetMultiGPUCount() { return 1; }
    virtual int GetCurrentGPU() { return 0; }
    // Shows the device on a secondary display; false when the backend has none.
    virtual bool ActivateDisplay(uint32_t) { return false; }
    // Display 0 is the player's own window, which every device draws to; false for another display
    // when the backend has none.
    virtual bool SetDisplayTarget(uint32_t display) { return display == 0; }

    // 21. Asynchronous uploads and threading.
    // The streaming texture upload sits above the device and installs these at start-up; without it
    // both do nothing. They run on the thread that owns this device.
    virtual void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, TextureID waitFor);
    virtual void SyncAsyncResourceUpload(TextureID texture, const AsyncFence& fence, int bufferSizeMB);
    using AsyncUploadFunc = void (*)(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID waitFor);
    using SyncAsyncUploadFunc = void (*)(GfxDevice& device, TextureID texture, const AsyncFence& fence,
                                         int bufferSizeMB);
    static void SetAsyncUploadFunctions(AsyncUploadFunc upload, SyncAsyncUploadFunc sync);
    virtual bool IsPureThreaded() const { return false; }
    virtual bool PureThreadedWorkMayRunIntoNextFrame() const { return false; }
    virtual void CopyContextDataFrom(const GfxDevice* other);
    virtual void ExecuteAsync(int count, GfxDeviceAsyncCommand::Func function,
                              GfxDeviceAsyncCommand::ArgScratch** scratches, const GfxDeviceAsyncCommand::Arg* arg,
                              JobFence& dependsOn);

    // 22. Backend factories.
    virtual DynamicVBO* CreateDynamicVBO() = 0;

protected:
    virtual void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) = 0;

public:
    // Non-virtual operations.
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    // True only for a GfxThreadableDevice that takes prepared shader parameters.
    bool UsesThreadableShaders() const { return m_UsesThreadableShaders; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsRecording() const { return m_IsRecording; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    int GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetStencilRefWhenStencilWasSkipped() const { return m_StencilRefWhenSkipped; }
    SinglePassStereo GetSinglePassStereo() const { return m_SinglePassStereo; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    StereoscopicEye GetStereoActiveEye() const { return m_StereoActiveEye; }
    uint8_t GetMatrixDirtyFlags() const { return m_MatrixDirtyFlags; }
    void ClearMatrixDirtyFlags(uint8_t flags) { m_MatrixDirtyFlags = uint8_t(m_MatrixDirtyFlags & ~flags); }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    GfxDeviceStats& GetSavedStats() { return m_SavedStats; }
    const BuiltinShaderParamIndices* GetBuiltinParamIndices(int shaderType) const
    {
        return shaderType >= 0 && shaderType < kShaderTypeCount ? m_BuiltinParamIndices[shaderType] : nullptr;
    }

    // Resets the device's shared state as at construction; OnDelete releases what OnCreate made.
    void OnCreate();
    void OnDelete();
    // Every backend links a buffer it makes and unlinks it when it deletes it.
    void OnCreateBuffer(GfxBuffer* buffer);
    void OnDeleteBuffer(GfxBuffer* buffer);
    // The live buffers of label 0 (the device's internal buffers are not counted).
    int GetTotalBufferCount() const;
    uint64_t GetTotalBufferBytes() const;
    int GetBufferCount(GfxBufferLabel label, GfxBufferTarget target) const;
    uint64_t GetBufferBytes(GfxBufferLabel label, GfxBufferTarget target) const;
    UniqueIDGenerator& GetGeometryJobFenceIDs() { return m_GeometryJobFenceIDs; }
    const GeometryJobTasks& GetGeometryJobTasks() const { return m_GeometryJobTasks; }
    // A threaded client drives the real device's tasks with its own fence identifiers.
    GeometryJobTasks& GetGeometryJobTasks() { return m_GeometryJobTasks; }
    // Made through CreateDynamicVBO on first use.
    DynamicVBO& GetDynamicVBO();
    void DeleteDynamicVBO();
    // Destroys the immediate-mode object and the default vertex buffers; backends call it while
    // their buffers still work.
    void CleanupSharedBuffers();
    // A buffer of at least max(vertexCount, 1) constant 8-byte vertices; it only grows, in powers of two.
    VertexStreamSource GetDefaultVertexBuffer(GfxDefaultVertexBufferType type, size_t vertexCount);
    // Records the setup's cube face, mip level and depth slice and hands the setup to the backend.
    void SetRenderTargets(const GfxRenderTargetSetup& setup);
    // A new surface of the same kind holding a copy of the description (no GPU object of its own).
    RenderSurfaceBase* CloneRenderSurface(const RenderSurfaceBase* surface);
    RenderSurfaceBase* AliasRenderSurface(TextureID texture, RenderSurfaceBase* surface);
    void SetStereoActiveEye(StereoscopicEye eye);
    // Appends a fence to this frame's async job fences and schedules function(command) into it
    // through the dispatcher, after dependsOn; EndAsyncJobFrame completes it. The fence reference
    // holds until the next scheduling.
    JobFence& ScheduleAsyncJob(void (*function)(GfxDeviceAsyncCommand*), GfxDeviceAsyncCommand* command,
                               JobFence& dependsOn, JobBatchDispatcher& dispatcher);
    // The next identifier of the process-wide texture counter (any thread).
    static TextureID NextTextureID();
    // Turns a rectangle measured from the top into one measured from the bottom.
    static void FlipRectForViewport(RectInt& rect, int height);
    // After the device lost its resources: bit 2 uploads every texture again, bit 1 reports that
    // shaders cannot be reloaded here, bit 0 releases every render texture's surfaces (they are
    // made again when next used).
    static void CommonReloadResources(uint32_t flags);

    // The window's back buffer is resized (bytes per pixel of each buffer, samples).
    virtual void SetBackBufferSize(int width, int height, int colorBytes, int depthBytes, int stencilBytes,
                                   int samples);
    int GetBackBufferWidth() const { return m_BackBufferWidth; }
    int GetBackBufferDepthFormat() const { return m_BackBufferDepthFormat; }
    int GetBackBufferHeight() const { return m_BackBufferHeight; }

    enum
    {
        kShaderTypeCount = 6
    };

protected:
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_UserProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable uint8_t m_MatrixDirtyFlags = 0;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_UsesThreadableShaders = false;
    int m_ActiveCubeFace = -1;
    int m_ActiveMipLevel = 0;
    int m_ActiveDepthSlice = 0;
    StereoscopicEye m_StereoActiveEye = kStereoscopicEyeLeft;
    SinglePassStereo m_SinglePassStereo = kSinglePassStereoNone;
    GfxBuffer* m_DefaultVertexBuffers[kGfxDefaultVertexBufferCount] = {};
    const BuiltinShaderParamIndices* m_BuiltinParamIndices[kShaderTypeCount] = {};
    BuiltinShaderParamIndices m_NullParamIndices;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int m_StencilRefWhenSkipped = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    int m_ForceCullMode = -1;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int m_MaxBufferedFrames = 1;
    int m_BackBufferDepthFormat = 0;
    RenderSurfaceHandle m_BackBufferColor;
    RenderSurfaceHandle m_BackBufferDepth;
    int m_BackBufferWidth = 0;
    int m_BackBufferHeight = 0;
    dynamic_array<JobFence> m_AsyncJobFences;
    GeometryJobTasks m_GeometryJobTasks;
    UniqueIDGenerator m_GeometryJobFenceIDs{kMemDynamicArray};
    DynamicVBO* m_DynamicVBO = nullptr;
    // The batch being built between BeginDynamicBatching and EndDynamicBatching.
    struct DynamicBatchState
    {
        double startTime = 0.0;
        ChannelAssigns channels;
        uint32_t channelMask = 0;
        uint32_t vertexCount = 0; // asked for
        uint32_t indexCount = 0;
        uint32_t verticesWritten = 0;
        uint32_t indicesWritten = 0;
        uint32_t meshes = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        uint32_t stride = 0;
        VertexDeclaration* declaration = nullptr;
        DynamicVBOChunkHandle chunk;
        uint8_t* vertexCursor = nullptr;
        uint16_t* indexCursor = nullptr;
        bool active = false;
    } m_DynamicBatch;
    GfxBufferListNode* m_BufferListHeads[2] = {};
    DrawImmediate* m_Immediate = nullptr;
};

// The base of the devices that the render thread may drive.
class GfxThreadableDevice : public GfxDevice
{
public:
    // Logs that a threadable device takes its shaders through the threadable path.
    void SetShadersMainThread(const SubPrograms& programs, const ShaderPropertySheet* localProps,
                              const ShaderPropertySheet* globalProps) override;
    virtual void OnDeviceCreated(bool callingFromRenderThread) { (void)callingFromRenderThread; }
    virtual void SetShadersThreadable(GpuProgram**, const GpuProgramParameters**, const uint8_t* const*) {}
    // The render thread runs each command it reads through this, so that a backend can wrap every
    // command in a scope of its own (Metal: an autorelease pool); the base just runs it.
    using WorkerCommand = void (*)(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    virtual void RunWorkerCommand(GfxDeviceWorker& worker, WorkerCommand command, ThreadedStreamBuffer& stream)
    {
        command(worker, stream);
    }
};
