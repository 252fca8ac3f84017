#pragma once
// The one door through which the backend reaches Metal. The Objective-C++ layer of the macOS shell
// implements it over the framework it loads at run time; the portable backend sees only plain
// descriptor records and opaque handles, so its rules (passes, actions, frames) are ordinary C++.
// Calls come from the device thread, except that a completion handler runs on a thread of Metal's.
#include <cstdint>
#include <functional>

#include "Runtime/Core/Strings/CoreString.h"

namespace metal
{
// Opaque objects of the implementation (textures, command buffers, encoders); null is none.
using TextureHandle = void*;
using CommandBufferHandle = void*;
using EncoderHandle = void*;
using BufferHandle = void*;
using PipelineHandle = void*;
using LibraryHandle = void*;
using FunctionHandle = void*;
using DepthStencilHandle = void*;
using SamplerHandle = void*;
using AutoreleasePoolHandle = void*;

// Primitive types as Metal publishes them.
enum PrimitiveType : uint8_t
{
    kPrimitiveTypePoint = 0,
    kPrimitiveTypeLine = 1,
    kPrimitiveTypeLineStrip = 2,
    kPrimitiveTypeTriangle = 3,
    kPrimitiveTypeTriangleStrip = 4
};

// Vertex formats as Metal publishes them (those the engine's channels map to).
enum VertexFormat : uint8_t
{
    kVertexFormatInvalid = 0,
    kVertexFormatUChar2 = 1,
    kVertexFormatUChar3 = 2,
    kVertexFormatUChar4 = 3,
    kVertexFormatUChar4Normalized = 9,
    kVertexFormatHalf2 = 25,
    kVertexFormatHalf3 = 26,
    kVertexFormatHalf4 = 27,
    kVertexFormatFloat = 28,
    kVertexFormatFloat2 = 29,
    kVertexFormatFloat3 = 30,
    kVertexFormatFloat4 = 31
};

// Load and store actions as Metal publishes them.
enum LoadAction : uint8_t
{
    kLoadActionDontCare = 0,
    kLoadActionLoad = 1,
    kLoadActionClear = 2
};
enum StoreAction : uint8_t
{
    kStoreActionDontCare = 0,
    kStoreActionStore = 1,
    kStoreActionMultisampleResolve = 2
};

struct RenderPassAttachment
{
    TextureHandle texture = nullptr;
    TextureHandle resolveTexture = nullptr;
    int level = 0;
    int slice = 0;
    int depthPlane = 0;
    uint8_t loadAction = kLoadActionDontCare;
    uint8_t storeAction = kStoreActionDontCare;
};

struct RenderPassDescriptor
{
    enum
    {
        kMaxColorAttachments = 8
    };
    RenderPassAttachment color[kMaxColorAttachments];
    float clearColor[kMaxColorAttachments][4] = {};
    RenderPassAttachment depth;
    double clearDepth = 1.0;
    RenderPassAttachment stencil;
    uint32_t clearStencil = 0;
    int renderTargetArrayLength = 0;
};

// Blend factors and operations as Metal publishes them.
enum BlendFactor : uint8_t
{
    kBlendFactorZero = 0,
    kBlendFactorOne = 1,
    kBlendFactorSourceColor = 2,
    kBlendFactorOneMinusSourceColor = 3,
    kBlendFactorSourceAlpha = 4,
    kBlendFactorOneMinusSourceAlpha = 5,
    kBlendFactorDestinationColor = 6,
    kBlendFactorOneMinusDestinationColor = 7,
    kBlendFactorDestinationAlpha = 8,
    kBlendFactorOneMinusDestinationAlpha = 9,
    kBlendFactorSourceAlphaSaturated = 10
};
enum BlendOperation : uint8_t
{
    kBlendOperationAdd = 0,
    kBlendOperationSubtract = 1,
    kBlendOperationReverseSubtract = 2,
    kBlendOperationMin = 3,
    kBlendOperationMax = 4
};

// A render pipeline: attachments and the vertex layout. Attribute i is used when its format is
// not invalid; layout j when its stride is not 0 (step function 0 constant, 1 per vertex).
struct RenderPipelineDescriptor
{
    enum
    {
        kMaxAttributes = 8,
        kMaxLayouts = 31
    };
    struct Attribute
    {
        uint8_t format = kVertexFormatInvalid;
        int offset = 0;
        int bufferIndex = 0;
    };
    struct Layout
    {
        int stride = 0;
        uint8_t stepFunction = 1;
        int stepRate = 1;
    };
    // A colour attachment blends when blendingEnabled; factors and operations as Metal publishes them.
    struct ColorAttachment
    {
        uint64_t pixelFormat = 0;
        bool blendingEnabled = false;
        uint8_t rgbBlendOperation = kBlendOperationAdd;
        uint8_t alphaBlendOperation = kBlendOperationAdd;
        uint8_t sourceRGBBlendFactor = kBlendFactorOne;
        uint8_t destinationRGBBlendFactor = kBlendFactorZero;
        uint8_t sourceAlphaBlendFactor = kBlendFactorOne;
        uint8_t destinationAlphaBlendFactor = kBlendFactorZero;
        uint8_t writeMask = 15;
    };
    FunctionHandle vertexFunction = nullptr;
    FunctionHandle fragmentFunction = nullptr;
    int colorCount = 0;
    int sampleCount = 1;
    ColorAttachment colors[8];
    uint64_t depthAttachmentPixelFormat = 0;
    uint64_t stencilAttachmentPixelFormat = 0;
    bool alphaToCoverageEnabled = false;
    core::string label;
    Attribute attributes[kMaxAttributes];
    Layout layouts[kMaxLayouts];
};

// Compare functions and stencil operations as Metal publishes them.
enum CompareFunction : uint8_t
{
    kCompareNever = 0,
    kCompareLess = 1,
    kCompareEqual = 2,
    kCompareLessEqual = 3,
    kCompareGreater = 4,
    kCompareNotEqual = 5,
    kCompareGreaterEqual = 6,
    kCompareAlways = 7
};
enum StencilOperation : uint8_t
{
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilReplace = 2,
    kStencilIncrementClamp = 3,
    kStencilDecrementClamp = 4,
    kStencilInvert = 5,
    kStencilIncrementWrap = 6,
    kStencilDecrementWrap = 7
};

struct StencilDescriptor
{
    uint8_t compare = kCompareAlways;
    uint8_t stencilFail = kStencilKeep;
    uint8_t depthFail = kStencilKeep;
    uint8_t depthStencilPass = kStencilKeep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};

// A depth-stencil state; a face without a descriptor does no stencil test.
struct DepthStencilDescriptor
{
    uint8_t depthCompare = kCompareAlways;
    bool depthWrite = false;
    bool hasFront = false;
    bool hasBack = false;
    StencilDescriptor front;
    StencilDescriptor back;
    core::string label;
};

// Texture types, storage and usage as Metal publishes them.
enum TextureType : uint8_t
{
    kTextureType2D = 2,
    kTextureType2DArray = 3,
    kTextureType2DMultisample = 4,
    kTextureTypeCube = 5,
    kTextureTypeCubeArray = 6,
    kTextureType3D = 7
};
enum
{
    kResourceStorageModeManaged = 16,
    kResourceStorageModePrivate = 32,
    kTextureUsageShaderRead = 1,
    kTextureUsageShaderWrite = 2,
    kTextureUsageRenderTarget = 4
};

struct TextureDescriptor
{
    uint8_t textureType = kTextureType2D;
    int pixelFormat = 0;
    int width = 1, height = 1, depth = 1;
    int mipmapLevelCount = 1;
    int arrayLength = 1;
    int resourceOptions = 0;
    int usage = 0;
    // Above 1 only for the multisample type.
    int sampleCount = 1;
    // The texture's label (none when null).
    const char* label = nullptr;
};

struct Region
{
    int x = 0, y = 0, z = 0;
    int width = 0, height = 0, depth = 1;
};

// Filters (min and mag: 0 nearest, 1 linear; mip: 0 not mipmapped, 1 nearest, 2 linear) and
// address modes (0 clamp to edge, 2 repeat) as Metal publishes them.
struct SamplerDescriptor
{
    uint8_t minFilter = 0, magFilter = 0, mipFilter = 0;
    int maxAnisotropy = 1;
    uint8_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    core::string label;
};

struct Viewport
{
    double x = 0, y = 0, width = 0, height = 0, znear = 0, zfar = 1;
};

struct ScissorRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

class MetalApi
{
public:
    virtual ~MetalApi() = default;

    // An autorelease pool of the calling thread: what Metal autoreleases meanwhile is freed when it
    // is popped. Pools nest; a pop takes the innermost.
    virtual AutoreleasePoolHandle PushAutoreleasePool() = 0;
    virtual void PopAutoreleasePool(AutoreleasePoolHandle pool) = 0;

    // classNamed: on the framework bundle: whether the bundle has the class.
    virtual bool HasClass(const char* name) = 0;
    virtual core::string GetDeviceName() = 0;
    // supportsTextureSampleCount:, 1 yes, 0 no, -1 when the device does not answer the question.
    virtual int SupportsTextureSampleCount(int samples) = 0;

    // A new command buffer of the queue, enqueued at once (execution follows creation order).
    virtual CommandBufferHandle NewCommandBuffer() = 0;
    // Runs on a thread of Metal's once the GPU has completed the buffer; added before Commit.
    virtual void AddCompletedHandler(CommandBufferHandle buffer, std::function<void()> handler) = 0;
    virtual void Commit(CommandBufferHandle buffer) = 0;
    virtual void WaitUntilCompleted(CommandBufferHandle buffer) = 0;
    // Drops the backend's reference.
    virtual void Release(CommandBufferHandle buffer) = 0;

    virtual EncoderHandle NewRenderEncoder(CommandBufferHandle buffer, const RenderPassDescriptor& pass) = 0;
    virtual void SetViewport(EncoderHandle encoder, const Viewport& viewport) = 0;
    virtual void SetScissorRect(EncoderHandle encoder, const ScissorRect& rect) = 0;
    virtual void EndEncoding(EncoderHandle encoder) = 0;

    // Encodes a blit pass generating the texture's mipmaps; no render encoder may be open.
    virtual void GenerateMipmaps(CommandBufferHandle buffer, TextureHandle texture) = 0;
    // Encodes a blit pass copying a region (origin top left) of a texture's level and slice into a
    // buffer, rows bytesPerRow apart from offset; no render encoder may be open. The managed buffer
    // is synchronized in the same pass: its contents hold the pixels once the command buffer completed.
    // Encodes a blit pass copying a region (origin top left) of a texture's level and slice to the
    // origin of another texture of the same pixel format; no render encoder may be open.
    virtual void CopyTexture(CommandBufferHandle buffer, TextureHandle source, int sourceSlice, int sourceLevel,
                             const Region& region, TextureHandle destination, int destinationSlice,
                             int destinationLevel) = 0;
    virtual void CopyTextureToBuffer(CommandBufferHandle buffer, TextureHandle texture, int slice, int level,
                                     const Region& region, BufferHandle destination, size_t offset, size_t bytesPerRow,
                                     size_t bytesPerImage) = 0;

    // Raster state of the open encoder: cull 0 none, 1 front, 2 back.
    virtual void SetCullMode(EncoderHandle encoder, int cull) = 0;
    virtual void SetFrontFacingWinding(EncoderHandle encoder, bool counterClockwise) = 0;
    virtual void SetDepthBias(EncoderHandle encoder, float bias, float slopeScale, float clamp) = 0;
    virtual void SetTriangleFillMode(EncoderHandle encoder, bool lines) = 0;

    // A buffer in managed storage holding a copy of data (zeroes when data is null), its whole
    // range published.
    virtual BufferHandle NewBuffer(const void* data, size_t size) = 0;
    // The CPU's view of a managed buffer; what is written there reaches the GPU once published.
    virtual uint8_t* GetContents(BufferHandle buffer) = 0;
    virtual void DidModifyRange(BufferHandle buffer, size_t location, size_t length) = 0;
    virtual size_t GetLength(BufferHandle buffer) = 0;
    virtual void ReleaseBuffer(BufferHandle buffer) = 0;
    // Buffer binding at an index (0..30) of a target: 0 compute, 1 vertex, 2 fragment.
    virtual void SetBuffer(EncoderHandle encoder, int target, BufferHandle buffer, size_t offset, int index) = 0;
    // Moves the offset of the buffer already bound at the index.
    virtual void SetBufferOffset(EncoderHandle encoder, int target, size_t offset, int index) = 0;

    // Compiles shading-language source (length bytes, no terminator needed) synchronously. A
    // library may come with a non-empty error (warnings); none with one is a failure.
    virtual LibraryHandle NewLibraryWithSource(const char* source, size_t length, bool fastMath, core::string& error,
                                               core::string& reason) = 0;
    // The library's function of that name, or null; it outlives the library.
    virtual FunctionHandle NewFunctionWithName(LibraryHandle library, const char* name) = 0;
    virtual void ReleaseLibrary(LibraryHandle library) = 0;
    virtual void ReleaseFunction(FunctionHandle function) = 0;

    // A texture in the descriptor's storage, with one reference; null when Metal makes none.
    virtual TextureHandle NewTexture(const TextureDescriptor& descriptor) = 0;
    virtual void RetainTexture(TextureHandle texture) = 0;
    virtual void ReleaseTexture(TextureHandle texture) = 0;
    // The texture's pixelFormat.
    virtual uint64_t GetTexturePixelFormat(TextureHandle texture) = 0;
    // replaceRegion:mipmapLevel:slice:withBytes:bytesPerRow:bytesPerImage:.
    virtual void ReplaceRegion(TextureHandle texture, const Region& region, int level, int slice, const void* bytes,
                               size_t bytesPerRow, size_t bytesPerImage) = 0;
    virtual SamplerHandle NewSamplerState(const SamplerDescriptor& descriptor) = 0;
    virtual void ReleaseSamplerState(SamplerHandle sampler) = 0;
    // Texture (0..30) and sampler (0..15) bindings of a target: 0 compute, 1 vertex, 2 fragment.
    virtual void SetTexture(EncoderHandle encoder, int target, TextureHandle texture, int index) = 0;
    virtual void SetSamplerState(EncoderHandle encoder, int target, SamplerHandle sampler, int index) = 0;

    virtual DepthStencilHandle NewDepthStencilState(const DepthStencilDescriptor& descriptor) = 0;
    virtual void ReleaseDepthStencilState(DepthStencilHandle state) = 0;
    virtual void SetDepthStencilState(EncoderHandle encoder, DepthStencilHandle state) = 0;
    virtual void SetStencilReferenceValue(EncoderHandle encoder, uint32_t value) = 0;

    // Null with the error's description and failure reason when Metal refuses the descriptor.
    virtual PipelineHandle NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, core::string& error,
                                                  core::string& reason) = 0;
    // A compute pipeline of a kernel function, without options or reflection; null with the
    // error's texts when Metal refuses it. Released with ReleasePipeline.
    virtual PipelineHandle NewComputePipelineState(FunctionHandle function, core::string& error,
                                                   core::string& reason) = 0;
    virtual void ReleasePipeline(PipelineHandle pipeline) = 0;
    virtual void SetRenderPipelineState(EncoderHandle encoder, PipelineHandle pipeline) = 0;
    virtual void DrawPrimitives(EncoderHandle encoder, int primitive, int vertexStart, int vertexCount,
                                int instanceCount) = 0;
    // Indices are 16-bit, read from the buffer at a byte offset.
    virtual void DrawIndexedPrimitives(EncoderHandle encoder, int primitive, int indexCount, BufferHandle indices,
                                       size_t indexOffset, int instanceCount) = 0;

    // A texture's label (what a frame capture names it); empty when it has none.
    virtual void SetTextureLabel(TextureHandle texture, const char* label) = 0;
    virtual core::string GetTextureLabel(TextureHandle texture) = 0;
    virtual void SetBufferLabel(BufferHandle buffer, const char* label) = 0;

    // Compute: an encoder of the command buffer (no other encoder may be open on it), its pipeline,
    // bindings through SetBuffer, SetTexture and SetSamplerState with target 0, and dispatches of
    // thread groups (their counts from three 32-bit values of a buffer for the indirect one).
    virtual EncoderHandle NewComputeEncoder(CommandBufferHandle buffer) = 0;
    virtual void SetComputePipelineState(EncoderHandle encoder, PipelineHandle pipeline) = 0;
    virtual int GetMaxTotalThreadsPerThreadgroup(PipelineHandle pipeline) = 0;
    virtual void DispatchThreadgroups(EncoderHandle encoder, int groupsX, int groupsY, int groupsZ, int threadsX,
                                      int threadsY, int threadsZ) = 0;
    virtual void DispatchThreadgroupsIndirect(EncoderHandle encoder, BufferHandle arguments, size_t offset,
                                              int threadsX, int threadsY, int threadsZ) = 0;
    // Blit passes (no render encoder may be open): synchronizeResource: of a managed buffer, after
    // which its CPU copy holds what the GPU wrote once the command buffer completed; a copy of
    // size bytes between buffers.
    virtual void SynchronizeBuffer(CommandBufferHandle buffer, BufferHandle resource) = 0;
    virtual void CopyBuffer(CommandBufferHandle buffer, BufferHandle source, size_t sourceOffset,
                            BufferHandle destination, size_t destinationOffset, size_t size) = 0;
    // Command-buffer status as Metal publishes it, and a reference the backend keeps (dropped with
    // Release).
    enum CommandBufferStatus
    {
        kStatusNotEnqueued = 0,
        kStatusEnqueued = 1,
        kStatusCommitted = 2,
        kStatusScheduled = 3,
        kStatusCompleted = 4,
        kStatusError = 5
    };
    virtual int GetStatus(CommandBufferHandle buffer) = 0;
    virtual void Retain(CommandBufferHandle buffer) = 0;
    // Draws whose arguments the GPU reads from a buffer at an offset: vertex count, instance count,
    // first vertex, first instance; or index count, instance count, first index, base vertex, first
    // instance (16-bit indices).
    virtual void DrawPrimitivesIndirect(EncoderHandle encoder, int primitive, BufferHandle arguments,
                                        size_t offset) = 0;
    virtual void DrawIndexedPrimitivesIndirect(EncoderHandle encoder, int primitive, BufferHandle indices,
                                               size_t indexOffset, BufferHandle arguments, size_t offset) = 0;
};
} // namespace metal
