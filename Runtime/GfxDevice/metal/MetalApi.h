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

    // Raster state of the open encoder: cull 0 none, 1 front, 2 back.
    virtual void SetCullMode(EncoderHandle encoder, int cull) = 0;
    virtual void SetFrontFacingWinding(EncoderHandle encoder, bool counterClockwise) = 0;
    virtual void SetDepthBias(EncoderHandle encoder, float bias, float slopeScale, float clamp) = 0;
    virtual void SetTriangleFillMode(EncoderHandle encoder, bool lines) = 0;

    // A buffer in managed storage holding a copy of data, its whole range published.
    virtual BufferHandle NewBuffer(const void* data, size_t size) = 0;
    virtual void ReleaseBuffer(BufferHandle buffer) = 0;
    // Buffer binding at an index (0..30) of a target: 0 compute, 1 vertex, 2 fragment.
    virtual void SetBuffer(EncoderHandle encoder, int target, BufferHandle buffer, size_t offset, int index) = 0;
    // Moves the offset of the buffer already bound at the index.
    virtual void SetBufferOffset(EncoderHandle encoder, int target, size_t offset, int index) = 0;
};
} // namespace metal
