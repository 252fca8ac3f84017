/*
 * Fixes the byte layout of the commands that the client thread writes and the render thread reads
 * back. Records hold plain values, texture and buffer IDs, and raw addresses; they own nothing, so
 * whatever an address points to must live until the command has run. Client surfaces, buffers and
 * declarations appear as proxies, which the reader has to turn into the real objects before
 * calling the device. Adding, removing or widening a field changes both sides at once and has to
 * be matched in the size checks at the end.
 */
#pragma once
// The payload records of the threaded command stream, laid out as plain structures: each field at
// its natural alignment, one-byte bools, explicit padding. Writer and reader share these, and the
// sizes are part of the format, so each one is pinned here.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Textures/AsyncFence.h"

// Only pointers to these types are stored, so the record layout does not depend on their
// definitions.
class GpuProgram;
class ImageReference;
struct ComputeShaderKernel;
struct GpuProgramParameters;
struct ClientDeviceRenderSurface;
struct ThreadedVertexDeclaration;
struct ThreadedGPUSkinPoseBuffer;
struct ClientDeviceComputeProgram;
class ThreadedBuffer;

struct GfxCmdClear
{
    uint32_t clearFlags;
    float color[4];
    float depth;
    uint32_t stencil;
};
// Holds only the number of textures; the textures themselves are not part of the record.
struct GfxCmdSetTextures
{
    int32_t shaderType;
    int32_t count;
};
struct GfxCmdSetTextureParams
{
    TextureID texture;
    int32_t dimension, filter, wrap, anisoLevel;
    float mipBias;
    bool hasMipMap;
    // Fills bytes 25 to 27, so that colorSpace starts at 28 and the record ends at 36.
    uint8_t pad[3];
    int32_t colorSpace, shadowSamplingMode;
};
// Twelve pointers make up the pinned 96 bytes, so the size check holds only where a pointer has 8
// bytes.
struct GfxCmdSetShaders
{
    GpuProgram* programs[6];
    const GpuProgramParameters* params[6];
};
struct GfxCmdUpdateConstantBuffer
{
    int32_t id;
    // Brings the 64-bit size to offset 8; pad2 then rounds the 17 bytes used up to 24.
    uint32_t pad;
    uint64_t size;
    bool hasData;
    uint8_t pad2[7];
};
struct GfxCmdBeginDynamicBatching
{
    uint32_t channels;
    uint32_t availableChannels;
    uint32_t stride;
    uint32_t pad;
    ThreadedVertexDeclaration* declaration;
    uint64_t vertexCount;
    uint64_t indexCount;
    int32_t topology;
    uint32_t pad2;
};
// The mesh's vertex description is copied by value; the device reads it as its own record.
struct alignas(8) GfxCmdVertexBufferData
{
    uint8_t bytes[96];
};
// A matrix travels as 16 floats at 4-byte alignment, whatever the matrix type's own alignment.
struct GfxCmdMatrix
{
    float m[16];
};
struct GfxCmdDynamicBatchMesh
{
    GfxCmdMatrix matrix;
    GfxCmdVertexBufferData vertexData;
    uint32_t firstVertex, vertexCount;
    // Only the address travels, so the index array must stay unchanged until the batch command has
    // been read.
    const uint16_t* indices;
    uint32_t indexCount, transformFlags;
};
// Both source.buffer and the three pointers after it refer to client proxies, so source cannot be
// handed to the device as it stands.
struct GfxCmdSkinOnGPU
{
    VertexStreamSource source; // its buffer a ThreadedBuffer
    ThreadedBuffer* sourceBuffer;
    ThreadedGPUSkinPoseBuffer* poseBuffer;
    ThreadedBuffer* destination;
    int32_t vertexCount, boneCount;
    uint32_t channelMask;
    bool lastThisFrame;
    uint8_t pad[3];
};
struct GfxCmdSurfacePair
{
    ClientDeviceRenderSurface* first;
    ClientDeviceRenderSurface* second;
};
struct GfxCmdSetSurfaceFlags
{
    ClientDeviceRenderSurface* surface;
    uint32_t flags, keepFlags;
};
struct GfxCmdRegisterNativeTexture
{
    TextureID texture;
    uint32_t pad;
    int64_t nativeTexture;
    int32_t dimension;
    // Trailing padding made explicit: the 8-byte alignment of nativeTexture would round 20 bytes
    // up to 24 anyway.
    uint32_t pad2;
};
struct GfxCmdUploadTexture2D
{
    TextureID texture;
    int32_t dimension, dataSize, width, height, format, mipCount;
    uint32_t uploadFlags;
    int32_t usageMode, colorSpace;
};
struct GfxCmdUploadTextureSubData2D
{
    TextureID texture;
    int32_t dataSize, mipLevel, x, y, width, height, format, colorSpace;
};
struct GfxCmdUploadTextureCube
{
    TextureID texture;
    int32_t dataSize, faceDataSize, size, format, mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};
struct GfxCmdUploadTexture3D
{
    TextureID texture;
    int32_t dataSize, width, height, depth, format, mipCount;
    uint32_t uploadFlags;
};
struct GfxCmdUploadTexture2DArray
{
    TextureID texture;
    uint32_t pad;
    uint64_t elementSize;
    int32_t width, height, elementCount, format, mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
    // Seven 4-byte fields follow elementSize here, so one more word is needed to reach 48; the
    // cube array record has six and ends evenly at 40.
    uint32_t pad2;
};
struct GfxCmdUploadTextureCubeArray
{
    TextureID texture;
    uint32_t pad;
    uint64_t elementSize;
    int32_t size, cubeCount, format, mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};
struct GfxCmdCreateSparseTexture
{
    TextureID texture;
    int32_t width, height, format, mipCount, colorSpace;
    // Written through by the reader, so the sender must keep the target alive and may read it only
    // once the command has run. The six 4-byte fields before it put it at offset 24 without
    // padding.
    SparseTextureInfo* result;
};
struct GfxCmdUploadSparseTextureTile
{
    TextureID texture;
    int32_t tileX, tileY, mip, dataSize, dstPitch;
};
struct GfxCmdCopyTexturePair
{
    TextureID source, destination;
};
struct GfxCmdCopyTextureRegion
{
    TextureID source;
    int32_t srcElement, srcMip, srcMipCount;
    TextureID destination;
    int32_t dstElement, dstMip, dstMipCount;
};
// The arguments are untyped runs of seven and five integers. Writer and reader must agree on their
// order, since neither the compiler nor the size check notices a swap.
struct GfxCmdCopyTextureRegionMip
{
    TextureID source;
    int32_t srcArgs[7];
    TextureID destination;
    int32_t dstArgs[5];
};
struct GfxCmdPresentFrame
{
    bool signalEvent;
    bool withChannels;
    uint8_t pad[2];
    uint32_t presentFrameNumber;
};
struct GfxCmdVector3
{
    float x, y, z;
};
struct GfxCmdVector4
{
    float x, y, z, w;
};
struct GfxCmdImmediateTexCoord
{
    int32_t unit;
    float x, y, z;
};
struct GfxCmdImmediateBegin
{
    int32_t topology;
    bool withChannels;
    uint8_t pad[3];
};
struct GfxCmdCaptureScreenshot
{
    int32_t left, bottom, width, height;
    // Both addresses belong to the sender: the reader fills the pixels and reports through result,
    // so the sender has to wait for the command before using either.
    uint8_t* pixels;
    bool* result;
};
struct GfxCmdReadbackImage
{
    ImageReference* image;
    int32_t left, bottom, width, height, destX, destY;
    bool* result;
};
struct GfxCmdGrabIntoRenderTexture
{
    ClientDeviceRenderSurface* color;
    ClientDeviceRenderSurface* depth;
    int32_t x, y, width, height;
};
struct GfxCmdUpdateBuffer
{
    ThreadedBuffer* buffer;
    GfxBufferMode mode;
    GfxBufferLabel label;
    uint64_t size;
    uint32_t flags;
    // A full word instead of a bool brings the record to 32 bytes with no padding to spell out.
    uint32_t hasData; // bool32
};
struct GfxCmdEndBufferWrite
{
    ThreadedBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};
// The two counts give the number of streams and ranges of the draw; the record has neither the
// arrays nor pointers to them.
struct GfxCmdDrawBuffers
{
    ThreadedBuffer* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    ThreadedVertexDeclaration* declaration;
    uint32_t channels;
    uint32_t pad;
};
struct GfxCmdDynamicVBOReleaseChunk
{
    uint32_t stride, vertexCount, indexCount;
    int32_t topology;
    DynamicVBOChunkHandle handle;
};
struct GfxCmdDynamicVBODrawChunk
{
    uint32_t channels;
    uint32_t availableChannels;
    ThreadedVertexDeclaration* declaration;
    // The 24-byte handle is embedded by value, so a change to its type moves paramCount and
    // resizes this record and the release record.
    DynamicVBOChunkHandle handle;
    int32_t paramCount;
    uint32_t pad;
};
struct GfxCmdResolveComputeProgramResources
{
    ClientDeviceComputeProgram* program;
    ComputeShaderKernel* kernel;
    // This is the address of the container, not of its elements, because growing may move the
    // elements. The reader must cast back to exactly the type named here.
    void* constantBuffers; // dynamic_array<ComputeShaderCB>, grown in place
    void* params;          // dynamic_array<ComputeShaderParam>, grown in place
    bool preResolved;
    uint8_t pad[7];
};
// The entries of UpdateComputeResources; a counter is its bind point and offset.
struct GfxCmdComputeTexture
{
    TextureID texture;
    int32_t dimension, bindPoint;
};
struct GfxCmdComputeInput
{
    ComputeBufferID buffer;
    int32_t bindPoint;
    int32_t counter[2];
};
// Has room for both a buffer and a texture, unlike the input record, which takes buffers only.
struct GfxCmdComputeOutput
{
    ComputeBufferID buffer;
    TextureID texture;
    int32_t dimension;
    uint32_t bindPoint;
    int32_t counter[2];
};
struct GfxCmdTextureName
{
    TextureID texture;
    // Length of a name whose characters are not in this record.
    uint32_t length;
};
struct GfxCmdObjectName
{
    const void* object;
    uint32_t length;
    uint32_t pad;
};
struct GfxCmdPair32
{
    uint32_t first, second;
};

// These checks catch a changed size but not two fields of equal size trading places; such a swap
// must be made with writer and reader in mind.
static_assert(sizeof(GfxCmdClear) == 28);
static_assert(sizeof(GfxCmdSetTextureParams) == 36);
static_assert(sizeof(GfxCmdSetShaders) == 96);
static_assert(sizeof(GfxCmdUpdateConstantBuffer) == 24);
static_assert(sizeof(GfxCmdBeginDynamicBatching) == 48);
static_assert(sizeof(GfxCmdDynamicBatchMesh) == 184);
static_assert(sizeof(GfxCmdSkinOnGPU) == 56);
static_assert(sizeof(GfxCmdRegisterNativeTexture) == 24);
static_assert(sizeof(GfxCmdUploadTexture2D) == 40);
static_assert(sizeof(GfxCmdUploadTextureSubData2D) == 36);
static_assert(sizeof(GfxCmdUploadTextureCube) == 32);
static_assert(sizeof(GfxCmdUploadTexture3D) == 32);
static_assert(sizeof(GfxCmdUploadTexture2DArray) == 48);
static_assert(sizeof(GfxCmdUploadTextureCubeArray) == 40);
static_assert(sizeof(GfxCmdCreateSparseTexture) == 32);
static_assert(sizeof(GfxCmdUploadSparseTextureTile) == 24);
static_assert(sizeof(GfxCmdCopyTextureRegion) == 32);
static_assert(sizeof(GfxCmdCopyTextureRegionMip) == 56);
static_assert(sizeof(GfxCmdPresentFrame) == 8);
static_assert(sizeof(GfxCmdCaptureScreenshot) == 32);
static_assert(sizeof(GfxCmdReadbackImage) == 40);
static_assert(sizeof(GfxCmdGrabIntoRenderTexture) == 32);
static_assert(sizeof(GfxCmdUpdateBuffer) == 32);
static_assert(sizeof(GfxCmdEndBufferWrite) == 24);
static_assert(sizeof(GfxCmdDrawBuffers) == 32);
static_assert(sizeof(GfxCmdDynamicVBOReleaseChunk) == 40);
static_assert(sizeof(GfxCmdDynamicVBODrawChunk) == 48);
static_assert(sizeof(GfxCmdResolveComputeProgramResources) == 40);
static_assert(sizeof(GfxCmdObjectName) == 16);
static_assert(sizeof(GfxCmdComputeTexture) == 12 && sizeof(GfxCmdComputeInput) == 16);
static_assert(sizeof(GfxCmdComputeOutput) == 24);
// The types from here on are defined in other headers. Some are embedded above, such as
// VertexStreamSource in GfxCmdSkinOnGPU, so a change there is stopped here before it shifts a
// record.
static_assert(sizeof(VertexStreamSource) == 16);
static_assert(sizeof(GeometryJobInstruction) == 48);
static_assert(sizeof(DynamicVBOChunkHandle) == 24);
static_assert(sizeof(DynamicVBO::DrawParams) == 20);
static_assert(sizeof(GfxRenderTargetSetup) == 112);
static_assert(sizeof(AsyncFence) == 16);
static_assert(sizeof(RectInt) == 16);
// With 16-byte alignment GfxCmdDynamicBatchMesh would grow from 184 to 192 bytes.
static_assert(sizeof(GfxCmdMatrix) == 64 && alignof(GfxCmdMatrix) == 4);
