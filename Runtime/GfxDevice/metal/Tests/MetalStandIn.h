#pragma once
// A validating stand-in of Metal for the backend's tests: it records render passes, viewports and
// scissors, completes committed command buffers on a GPU thread of its own (after a delay when
// asked) and fails the running test on what Metal's validation rejects.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalShell.h"

namespace metal
{
class StandInMetal : public MetalApi
{
public:
    struct Texture
    {
        int width = 0;
        int height = 0;
        TextureDescriptor descriptor;
        std::string label;
        // The pixels of each (level, slice) written so far, for the 8-bit RGBA and BGRA formats:
        // rows top down, four bytes a pixel; absent is zeroes.
        std::map<std::pair<int, int>, std::vector<uint8_t>> pixels;
    };
    // One replaceRegion: call, with a copy of the bytes it read (rows of bytesPerRow, or of the
    // pixel format's own size when that is 0).
    struct Upload
    {
        TextureHandle texture = nullptr;
        Region region;
        int level = 0;
        int slice = 0;
        size_t bytesPerRow = 0;
        size_t bytesPerImage = 0;
        std::vector<uint8_t> bytes;
    };
    enum
    {
        kTextureIndices = 31,
        kSamplerIndices = 16
    };
    struct Bind
    {
        int target = 0;
        int index = 0;
        BufferHandle buffer = nullptr; // null: only the offset moved
        size_t offset = 0;
    };
    struct Raster
    {
        int cull = -1;
        bool counterClockwise = false;
        float bias = 0, slopeScale = 0, clamp = 0;
        bool lines = false;
        bool operator==(const Raster& o) const
        {
            return cull == o.cull && counterClockwise == o.counterClockwise && bias == o.bias &&
                   slopeScale == o.slopeScale && clamp == o.clamp && lines == o.lines;
        }
    };
    struct Draw
    {
        PipelineHandle pipeline = nullptr;
        int primitive = 0;
        int start = 0; // first vertex, or the index buffer's byte offset
        int count = 0;
        int instances = 0;
        BufferHandle indices = nullptr;
        // An indirect draw's argument buffer and offset (null for a direct one).
        BufferHandle arguments = nullptr;
        size_t argumentOffset = 0;
        // What the vertex (0) and fragment (1) stages had bound when the draw was encoded.
        TextureHandle textures[2][kTextureIndices] = {};
        SamplerHandle samplers[2][kSamplerIndices] = {};
    };
    struct Pass
    {
        std::vector<Draw> draws;
        int pipelineSets = 0;
        PipelineHandle pipeline = nullptr;
        Raster raster;
        int rasterSets = 0;
        DepthStencilHandle depthStencil = nullptr;
        int depthStencilSets = 0;
        int64_t stencilReference = -1;
        std::vector<Bind> binds;
        RenderPassDescriptor descriptor;
        std::vector<Viewport> viewports;
        std::vector<ScissorRect> scissors;
        int commandBuffer = 0;
        bool ended = false;
        TextureHandle textures[2][kTextureIndices] = {};
        SamplerHandle samplers[2][kSamplerIndices] = {};
    };

    // One thread-group dispatch of a compute encoder (its counts from arguments when indirect).
    struct Dispatch
    {
        PipelineHandle pipeline = nullptr;
        int groups[3] = {};
        int threads[3] = {};
        BufferHandle arguments = nullptr;
        size_t argumentOffset = 0;
    };
    struct ComputePass
    {
        int commandBuffer = 0;
        bool ended = false;
        PipelineHandle pipeline = nullptr;
        int pipelineSets = 0;
        std::vector<Bind> binds;
        TextureHandle textures[kTextureIndices] = {};
        SamplerHandle samplers[kSamplerIndices] = {};
        std::vector<Dispatch> dispatches;
    };
    // What a dispatch sees when the GPU runs it: the kernel's function, the group counts and sizes,
    // and the GPU's view of the buffer bound at each index with its offset.
    struct KernelRun
    {
        FunctionHandle function = nullptr;
        int groups[3] = {};
        int threads[3] = {};
        std::map<int, std::pair<std::vector<uint8_t>*, size_t>> buffers;
    };

    StandInMetal();
    ~StandInMetal() override;

    // A texture of the given size (and pixel format, none by default); the stand-in owns it.
    TextureHandle NewTexture(int width, int height, int pixelFormat = 0);
    // Bytes a pixel of the formats whose pixels the stand-in holds (8-bit RGBA and BGRA), else 0.
    static int HeldBytesPerPixel(int pixelFormat);
    // The pixel at (x, y) (origin top left) of a level and slice, as stored (0 when never written).
    uint32_t PixelOf(TextureHandle texture, int x, int y, int level = 0, int slice = 0) const;
    // Textures of a descriptor start with one reference; a texture whose references reach 0 is
    // released. Uploads fail the test outside the texture's levels, slices and mip sizes.
    TextureHandle NewTexture(const TextureDescriptor& descriptor) override;
    void RetainTexture(TextureHandle texture) override;
    void ReleaseTexture(TextureHandle texture) override;
    uint64_t GetTexturePixelFormat(TextureHandle texture) override;
    void ReplaceRegion(TextureHandle texture, const Region& region, int level, int slice, const void* bytes,
                       size_t bytesPerRow, size_t bytesPerImage) override;
    SamplerHandle NewSamplerState(const SamplerDescriptor& descriptor) override;
    void ReleaseSamplerState(SamplerHandle sampler) override;
    void SetTexture(EncoderHandle encoder, int target, TextureHandle texture, int index) override;
    void SetSamplerState(EncoderHandle encoder, int target, SamplerHandle sampler, int index) override;
    TextureDescriptor TextureOf(TextureHandle texture) const;
    std::string LabelOf(TextureHandle texture) const;
    void SetTextureLabel(TextureHandle texture, const char* label) override;
    core::string GetTextureLabel(TextureHandle texture) override;
    // References left on a texture made from a descriptor (0 once released or unknown).
    int ReferencesOf(TextureHandle texture) const;
    SamplerDescriptor SamplerOf(SamplerHandle sampler) const;
    std::vector<Upload> Uploads() const;
    // Textures made from a descriptor or retained, with references left.
    int LiveTextures() const;
    int LiveSamplers() const;
    int SamplersMade() const;
    // Texture creation fails while set.
    bool m_RefuseTextures = false;

    // Pools are counted per thread; a pop of another than the innermost fails the test.
    AutoreleasePoolHandle PushAutoreleasePool() override;
    void PopAutoreleasePool(AutoreleasePoolHandle pool) override;
    int PoolsPushed() const { return m_PoolsPushed.load(); }
    int PoolsPopped() const { return m_PoolsPopped.load(); }
    // Encoders opened, draws encoded and commits made on a thread other than the one that made the
    // stand-in while that thread had no pool open.
    int CallsOutsidePools() const { return m_CallsOutsidePools.load(); }

    bool HasClass(const char* name) override { return m_MissingClasses.count(name) == 0; }
    core::string GetDeviceName() override { return m_Name.c_str(); }
    int SupportsTextureSampleCount(int samples) override;
    CommandBufferHandle NewCommandBuffer() override;
    void AddCompletedHandler(CommandBufferHandle buffer, std::function<void()> handler) override;
    void Commit(CommandBufferHandle buffer) override;
    void WaitUntilCompleted(CommandBufferHandle buffer) override;
    void Release(CommandBufferHandle) override {}
    EncoderHandle NewRenderEncoder(CommandBufferHandle buffer, const RenderPassDescriptor& pass) override;
    void SetViewport(EncoderHandle encoder, const Viewport& viewport) override;
    void SetScissorRect(EncoderHandle encoder, const ScissorRect& rect) override;
    void EndEncoding(EncoderHandle encoder) override;
    void GenerateMipmaps(CommandBufferHandle buffer, TextureHandle texture) override;
    // Fails the test on a region outside the level, a buffer too small or a texture whose pixels
    // the stand-in does not hold; the copy runs when the GPU runs the command buffer.
    void CopyTextureToBuffer(CommandBufferHandle buffer, TextureHandle texture, int slice, int level,
                             const Region& region, BufferHandle destination, size_t offset, size_t bytesPerRow,
                             size_t bytesPerImage) override;
    int CopiesToBuffers() const;
    // Fails the test on regions outside either texture or differing pixel formats or sample counts.
    void CopyTexture(CommandBufferHandle buffer, TextureHandle source, int sourceSlice, int sourceLevel,
                     const Region& region, TextureHandle destination, int destinationSlice,
                     int destinationLevel) override;
    // The textures whose mipmaps were generated, in order.
    std::vector<TextureHandle> MipmapsGenerated() const;
    void SetCullMode(EncoderHandle encoder, int cull) override;
    void SetFrontFacingWinding(EncoderHandle encoder, bool counterClockwise) override;
    void SetDepthBias(EncoderHandle encoder, float bias, float slopeScale, float clamp) override;
    void SetTriangleFillMode(EncoderHandle encoder, bool lines) override;
    BufferHandle NewBuffer(const void* data, size_t size) override;
    void ReleaseBuffer(BufferHandle buffer) override;
    uint8_t* GetContents(BufferHandle buffer) override;
    void DidModifyRange(BufferHandle buffer, size_t location, size_t length) override;
    size_t GetLength(BufferHandle buffer) override;
    // The bytes of each buffer published so far (from 0).
    size_t PublishedBytes(BufferHandle buffer) const;
    // Managed storage: a buffer that a committed command buffer reads must hold no unpublished
    // write at the commit, and may not be written again until the GPU completed it; either fails
    // the test. These count the commits and buffers checked.
    int ReadBuffersChecked() const;
    void SetBuffer(EncoderHandle encoder, int target, BufferHandle buffer, size_t offset, int index) override;
    void SetBufferOffset(EncoderHandle encoder, int target, size_t offset, int index) override;
    // Source compiles unless it holds "#error <text>"; "#warning <text>" comes back as the error with
    // the library. Its functions are the names after "vertex ", "fragment " and "kernel " up to "(".
    LibraryHandle NewLibraryWithSource(const char* source, size_t length, bool fastMath, core::string& error,
                                       core::string& reason) override;
    FunctionHandle NewFunctionWithName(LibraryHandle library, const char* name) override;
    void ReleaseLibrary(LibraryHandle library) override;
    void ReleaseFunction(FunctionHandle function) override;
    // The name a function was made with.
    std::string FunctionName(FunctionHandle function) const;
    int LiveLibraries() const;
    int LiveFunctions() const;
    DepthStencilHandle NewDepthStencilState(const DepthStencilDescriptor& descriptor) override;
    void ReleaseDepthStencilState(DepthStencilHandle state) override;
    void SetDepthStencilState(EncoderHandle encoder, DepthStencilHandle state) override;
    void SetStencilReferenceValue(EncoderHandle encoder, uint32_t value) override;
    // The descriptor a depth-stencil state was made from.
    DepthStencilDescriptor DepthStencilOf(DepthStencilHandle state) const;
    int LiveDepthStencilStates() const;
    PipelineHandle NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, core::string& error,
                                          core::string& reason) override;
    // Refused (with m_RefusePipelines) as render pipelines are; fails the test on a function that
    // is not alive.
    PipelineHandle NewComputePipelineState(FunctionHandle function, core::string& error, core::string& reason) override;
    // The functions of the compute pipelines made, in order.
    std::vector<FunctionHandle> ComputePipelines() const;
    void ReleasePipeline(PipelineHandle pipeline) override;
    void SetRenderPipelineState(EncoderHandle encoder, PipelineHandle pipeline) override;
    void DrawPrimitives(EncoderHandle encoder, int primitive, int vertexStart, int vertexCount,
                        int instanceCount) override;
    void DrawIndexedPrimitives(EncoderHandle encoder, int primitive, int indexCount, BufferHandle indices,
                               size_t indexOffset, int instanceCount) override;
    // The descriptors of the pipelines made, in order; the handle of pipeline i is Pipelines()[i]'s address.
    std::vector<RenderPipelineDescriptor> Pipelines() const;
    PipelineHandle PipelineAt(size_t i) const;
    int LivePipelines() const;
    // Pipeline creation fails while set (with these texts).
    bool m_RefusePipelines = false;

    // Buffer creation fails while set.
    bool m_RefuseBuffers = false;
    // The contents of a buffer the stand-in made.
    std::vector<uint8_t> Contents(BufferHandle buffer) const;
    int LiveBuffers() const;

    // Blocks until every committed buffer has completed.
    void WaitForIdle();
    // While held the GPU starts no committed buffer (the stand-in stays usable meanwhile).
    void HoldGpu(bool hold);
    // The passes recorded; read once the thread that encodes is done with the open one (its
    // offset records are made without the lock).
    std::vector<Pass> Passes() const;
    // Drops the records of the ended passes (the open one stays), so that a long run does not keep
    // every pass it ever encoded.
    void ForgetEndedPasses();
    int Commits() const;
    // The most buffers committed and not yet completed at any time.
    int MostUnfinished() const;

    // Compute encoders are the only encoder open on their command buffer. Dispatches run on the GPU
    // thread through m_Kernel; the buffers a dispatch has bound count as written by the GPU, and
    // their CPU copies see it only through SynchronizeBuffer.
    EncoderHandle NewComputeEncoder(CommandBufferHandle buffer) override;
    void SetComputePipelineState(EncoderHandle encoder, PipelineHandle pipeline) override;
    int GetMaxTotalThreadsPerThreadgroup(PipelineHandle) override { return m_MaxThreadsPerThreadgroup; }
    void DispatchThreadgroups(EncoderHandle encoder, int groupsX, int groupsY, int groupsZ, int threadsX, int threadsY,
                              int threadsZ) override;
    void DispatchThreadgroupsIndirect(EncoderHandle encoder, BufferHandle arguments, size_t offset, int threadsX,
                                      int threadsY, int threadsZ) override;
    void SynchronizeBuffer(CommandBufferHandle buffer, BufferHandle resource) override;
    void CopyBuffer(CommandBufferHandle buffer, BufferHandle source, size_t sourceOffset, BufferHandle destination,
                    size_t destinationOffset, size_t size) override;
    int GetStatus(CommandBufferHandle buffer) override;
    void Retain(CommandBufferHandle) override {}
    void DrawPrimitivesIndirect(EncoderHandle encoder, int primitive, BufferHandle arguments, size_t offset) override;
    void DrawIndexedPrimitivesIndirect(EncoderHandle encoder, int primitive, BufferHandle indices, size_t indexOffset,
                                       BufferHandle arguments, size_t offset) override;
    void SetBufferLabel(BufferHandle buffer, const char* label) override;
    std::string BufferLabelOf(BufferHandle buffer) const;
    std::vector<ComputePass> ComputePasses() const;
    int Synchronizations() const;
    // Blocks until at least count committed buffers wait for the GPU (while it is held); false when
    // that did not happen within the bound.
    bool WaitForQueued(size_t count, int seconds = 30);
    std::function<void(KernelRun&)> m_Kernel;
    int m_MaxThreadsPerThreadgroup = 1024;

    std::set<std::string> m_MissingClasses;
    std::string m_Name = "Stand-in GPU";
    // Answers of supportsTextureSampleCount: for 2, 4 and 8 samples (-1: no answer).
    int m_SampleAnswer[3] = {1, 1, 1};
    // The GPU takes a delay from here for each buffer (microseconds); empty means none.
    std::function<int()> m_CompletionDelay;

private:
    struct CommandBuffer
    {
        int id = 0;
        bool committed = false;
        bool completed = false;
        bool scheduled = false;
        std::vector<std::function<void()>> handlers;
        // What the GPU does when it runs the buffer (clears, resolves, copies), in encoding order;
        // run under the stand-in's lock.
        std::vector<std::function<void()>> work;
        // The managed buffers its passes read, as they were at the commit: the CPU writes none of
        // them until the GPU completed the buffer.
        std::vector<std::pair<const std::vector<uint8_t>*, std::vector<uint8_t>>> readBuffers;
    };
    // At a commit: what the command buffer's passes read is published and is kept to be checked.
    void TakeReadBuffers(CommandBuffer& record);
    // Before the GPU runs a buffer: fails the test on a read buffer written since the commit.
    void CheckReadBuffers(CommandBuffer& record);
    // The level and slice's pixels, made (zeroes) on first use.
    static std::vector<uint8_t>& PixelsOf(Texture& texture, int level, int slice);
    CommandBuffer* Find(CommandBufferHandle buffer);
    // The buffer a blit encodes into, failing the test on what Metal refuses of any blit.
    CommandBuffer* BlitBuffer(CommandBufferHandle buffer);
    void CheckPool();
    std::atomic<int> m_PoolsPushed{0}, m_PoolsPopped{0}, m_CallsOutsidePools{0};
    std::thread::id m_MadeOn = std::this_thread::get_id();
    Pass* OpenPass(EncoderHandle encoder, const char* what);
    // The open pass of a draw, failing the test on what Metal refuses in any draw.
    Pass* DrawPass(EncoderHandle encoder, const char* what, int instanceCount);
    // The last draw of the pass keeps what its stages had bound.
    static void RecordBindings(Pass& pass);
    void RecordOffset(EncoderHandle encoder, int target, size_t offset, int index);
    void RunGpu();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<CommandBuffer> m_Buffers;
    std::deque<Texture> m_Textures;
    std::map<const void*, int> m_TextureReferences;
    std::vector<Upload> m_Uploads;
    std::deque<SamplerDescriptor> m_Samplers;
    std::set<const void*> m_LiveSamplers;
    std::vector<TextureHandle> m_MipmapsGenerated;
    std::deque<std::vector<uint8_t>> m_BufferContents;
    std::set<const void*> m_LiveBuffers;
    std::map<const void*, size_t> m_Published;
    std::map<const void*, std::string> m_BufferLabels;
    // What the GPU sees of each managed buffer: its bytes as last published.
    std::map<const void*, std::vector<uint8_t>> m_GpuView;
    std::deque<RenderPipelineDescriptor> m_Pipelines;
    std::deque<FunctionHandle> m_ComputePipelines;
    std::deque<DepthStencilDescriptor> m_DepthStencils;
    std::set<const void*> m_LiveDepthStencils;
    std::deque<std::set<std::string>> m_Libraries;
    std::set<const void*> m_LiveLibraries;
    std::deque<std::string> m_Functions;
    std::set<const void*> m_LiveFunctions;
    std::set<const void*> m_LivePipelines;
    std::deque<CommandBuffer*> m_Queue;
    std::vector<Pass> m_Passes;
    std::vector<Bind> m_SpareBinds;
    int m_OpenPass = -1;
    // The thread that opened the open encoder (none while none is open).
    std::atomic<std::thread::id> m_EncodingThread{};
    int m_Commits = 0;
    int m_ReadBuffersChecked = 0;
    int m_CopiesToBuffers = 0;
    int m_Unfinished = 0;
    int m_MostUnfinished = 0;
    int m_HandlersRunning = 0;
    std::deque<ComputePass> m_ComputePasses;
    int m_OpenCompute = -1;
    // Buffers a dispatch wrote whose CPU copy has not been synchronised since.
    std::set<const void*> m_GpuWritten;
    int m_Synchronizations = 0;
    ComputePass* OpenCompute(EncoderHandle encoder, const char* what);
    // The dispatch's run on the GPU, in its command buffer's work.
    void QueueDispatch(const ComputePass& compute, const Dispatch& dispatch);
    bool IsCompute(EncoderHandle encoder) const { return encoder == &m_ComputePasses; }
    bool m_Stop = false;
    bool m_GpuHeld = false;
    std::thread m_Gpu;
};

// The shell's part: a drawable of a fixed size per frame, and counts of the frame calls.
class StandInShell : public MetalShell
{
public:
    StandInShell(StandInMetal* device, int width, int height);

    MetalApi* GetMetalDevice() override { return m_Device; }
    void InitMainScreenRenderingCallback() override { ++m_InitCalls; }
    void GetRequestedSize(double& width, double& height) override
    {
        width = m_RequestedWidth;
        height = m_RequestedHeight;
    }
    void StartFrameRendering() override { ++m_StartFrames; }
    void PresentContextCallback(CommandBufferHandle buffer) override { m_Presented.push_back(buffer); }
    void EndFrame() override { ++m_EndFrames; }
    void DestroySurface() override { ++m_Destroyed; }
    void PrepareScreenshot() override { ++m_ScreenshotPreparations; }
    RenderSurfaceMetal* GetBackbufferColor() override { return &m_Color; }
    RenderSurfaceMetal* GetBackbufferDepth() override { return &m_Depth; }

    StandInMetal* m_Device;
    double m_RequestedWidth = 1280.7;
    double m_RequestedHeight = 720.9;
    RenderSurfaceMetal m_Color;
    RenderSurfaceMetal m_Depth;
    int m_InitCalls = 0;
    int m_StartFrames = 0;
    int m_EndFrames = 0;
    int m_Destroyed = 0;
    int m_ScreenshotPreparations = 0;
    std::vector<CommandBufferHandle> m_Presented;
};
} // namespace metal
