/*
 * Turns device calls into lines of text, appended to one vector in the order they arrive, so that
 * two runs can be compared string by string. Objects are logged by address, so lines match when
 * both runs use the same objects. Where the bytes matter they appear as hex, and KeepData holds a
 * copy of the latest bulk data for closer checks. Return values are fixed markers, a pointer into
 * a small scratch buffer, or a result chosen through a public flag. SetRenderTargetsImpl alone
 * also forwards to the base class.
 */
#pragma once
// A device for the command-stream tests: it writes every call it receives into a call log as text,
// so that a stream replayed by the worker can be compared with the same calls made directly.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/AsyncFence.h"

// No lock guards the fields, so a test must read them when no other thread is still making calls
// on the device.
class WorkerTestDevice : public NullGfxDevice
{
public:
    // The size of this log also feeds the handles returned by CreateGpuProgram, so clearing it
    // between calls lets handle values repeat.
    std::vector<std::string> calls;
    // Bulk data the device was given: its address and bytes.
    const void* lastData = nullptr;
    // A copy, so it stays readable after the source memory is reused, when lastData is good for
    // comparing addresses alone. The next KeepData overwrites both.
    std::vector<uint8_t> lastBytes;
    // Backs the pointers handed out by BeginBufferWrite for every buffer alike. Resizing it while
    // a write is open would leave that pointer dangling.
    std::vector<uint8_t> bufferMemory = std::vector<uint8_t>(256, 0);
    // When set, both surface creation calls still log but return false.
    bool failSurfaceCreation = false;
    // Lookups are counted here and not logged, so two runs may ask for declarations a different
    // number of times and still have equal logs.
    int declarationRequests = 0;

    // The arguments pass through C varargs, so their types must match the format and strings must
    // come in as char pointers. A pointer from a temporary, as in Hex(...).c_str(), is fine
    // because the text is copied before the full expression ends.
    template<class... Args>
    void Log(const char* format, Args... args)
    {
        // snprintf cuts a line at 511 characters plus the terminator. Hex takes two characters per
        // byte, so 200 bytes of data already use 400 of them.
        char text[512];
        snprintf(text, sizeof(text), format, args...);
        calls.push_back(text);
    }
    void KeepData(const void* data, size_t size)
    {
        lastData = data;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Null data gives an empty range whatever the size: null with size 64 leaves lastBytes
        // empty and does not read memory.
        lastBytes.assign(bytes, bytes + (data != nullptr ? size : 0));
    }

    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        Log("Clear %u %g %g %g %g %g %u", flags, color[0], color[1], color[2], color[3], depth, stencil);
    }
    void SetViewport(const RectInt& r) override { Log("SetViewport %d %d %d %d", r.x, r.y, r.width, r.height); }
    void SetScissorRect(const RectInt& r) override { Log("SetScissorRect %d %d %d %d", r.x, r.y, r.width, r.height); }
    void SetBackfaceMode(bool backface) override { Log("SetBackfaceMode %d", int(backface)); }
    void SetUserBackfaceMode(bool enable) override { Log("SetUserBackfaceMode %d", int(enable)); }
    void SetWorldMatrix(const Matrix4x4f& m) override
    {
        // Samples six of the sixteen floats: the diagonal (0, 5, 10, 15) plus 1 and 12. Matrices
        // that differ elsewhere log the same line.
        const float* f = m.GetPtr();
        Log("SetWorldMatrix %g %g %g %g %g %g", f[0], f[1], f[5], f[10], f[12], f[15]);
    }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        Log("SetStencilState %p %d", static_cast<const void*>(state), ref);
    }
    void SetTextures(int shaderType, int count, const GfxTextureParam* textures) override
    {
        // Each texture is written as unit/sampler/id: shader type 1 with one texture on unit 2,
        // sampler 3, id 7 gives "SetTextures 1 2/3/7". Built as a string, the line is not subject
        // to the length limit of Log.
        std::string text = "SetTextures " + std::to_string(shaderType);
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(textures[i].textureUnit) + "/" + std::to_string(textures[i].samplerUnit) +
                    "/" + std::to_string(textures[i].textureID);
        calls.push_back(text);
    }
    void SetTextureName(TextureID texture, const char* name) override
    {
        Log("SetTextureName %u %s", texture.m_ID, name);
    }
    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        Log("SetBufferName %p %s", static_cast<void*>(buffer), name);
    }
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t flags, int usage, int colorSpace) override
    {
        // dataSize must not be negative: the cast to size_t would turn -1 into a huge byte count.
        KeepData(data, size_t(dataSize));
        Log("UploadTexture2D %u %d %d %d %d %d %d %u %d %d %s", texture.m_ID, dimension, dataSize, width, height,
            format, mipCount, flags, usage, colorSpace, Hex(data, size_t(dataSize)).c_str());
    }
    void CopyTexture(TextureID a, int b, int c, int d, TextureID e, int f, int g, int h) override
    {
        Log("CopyTexture %u %d %d %d %u %d %d %d", a.m_ID, b, c, d, e.m_ID, f, g, h);
    }
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        KeepData(data, size);
        // At most 16 bytes go into the line, while lastBytes has them all: a 20-byte update logs
        // 32 hex digits. The word "null" tells missing data apart from an empty update, which logs
        // no digits.
        Log("UpdateBuffer %p %d %d %zu %u %s", static_cast<void*>(buffer), mode, label, size, flags,
            data != nullptr ? Hex(data, size < 16 ? size : 16).c_str() : "null");
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        Log("BeginBufferWrite %p %zu %zu", static_cast<void*>(buffer), offset, size);
        // The range must fit the scratch memory: offset 200 with size 56 ends at 256 and succeeds,
        // while size 57 returns null. The call is logged in both cases.
        return offset + size <= bufferMemory.size() ? bufferMemory.data() + offset : nullptr;
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t size) override
    {
        Log("EndBufferWrite %p %zu", static_cast<void*>(buffer), size);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) override
    {
        ++declarationRequests;
        // A non-null marker, the same for every channel layout, that shows up as "decl" in the
        // DrawBuffers line. It points at no object and must not be dereferenced.
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(0x5000));
    }
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        // Streams and ranges are appended in array order, so the same draw with its ranges
        // reordered gives a different line.
        std::string text = Format("DrawBuffers %p decl %p channels %u", static_cast<void*>(indices),
                                  static_cast<void*>(declaration), channels.GetSourceMap());
        for (int i = 0; i < streamCount; ++i)
            text += Format(" stream %p/%u", static_cast<void*>(streams[i].buffer), streams[i].stride);
        for (int i = 0; i < rangeCount; ++i)
            text += Format(" range %d %u %u %u %u %u %u %u", ranges[i].topology, ranges[i].firstIndexByte,
                           ranges[i].indexCount, ranges[i].baseVertex, ranges[i].firstVertex, ranges[i].vertexCount,
                           ranges[i].instanceCount, ranges[i].baseInstance);
        calls.push_back(text);
    }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override
    {
        Log("CreateColorRenderSurfacePlatform %d %d %d", surface->width, surface->height, format);
        return !failSurfaceCreation;
    }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override
    {
        Log("CreateDepthRenderSurfacePlatform %d %d %d", surface->width, surface->height, format);
        return !failSurfaceCreation;
    }
    void PresentFrame() override { Log("PresentFrame"); }
    void PresentFrame(const ChannelAssigns* channels) override { Log("PresentFrame %u", channels->GetSourceMap()); }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        // Null channels are logged as -1, which keeps them distinct from an empty source map,
        // logged as 0.
        Log("ImmediateBegin %d %d", int(type), channels != nullptr ? int(channels->GetSourceMap()) : -1);
    }
    void ImmediateVertex(float x, float y, float z) override { Log("ImmediateVertex %g %g %g", x, y, z); }
    void ImmediateEnd() override { Log("ImmediateEnd"); }
    void ImmediateColor(float r, float g, float b, float a) override { Log("ImmediateColor %g %g %g %g", r, g, b, a); }
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override
    {
        Log("SetComputeBufferCounterValue %u %u", buffer, value);
    }
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override
    {
        KeepData(data, size);
        Log("SetComputeBufferData %u %zu", buffer, size);
    }
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override
    {
        Log("DispatchComputeProgram %p %u %u %u", program.object, x, y, z);
    }
    void DrawNullGeometry(GfxPrimitiveType type, int vertexCount, int instanceCount) override
    {
        Log("DrawNullGeometry %d %d %d", int(type), vertexCount, instanceCount);
    }
    void SendVRDeviceEvent(uint32_t a, uint32_t b) override { Log("SendVRDeviceEvent %u %u", a, b); }
    void SetGlobalDepthBias(float bias, float slope) override { Log("SetGlobalDepthBias %g %g", bias, slope); }
    void SetMaxBufferedFrames(int frames) override { Log("SetMaxBufferedFrames %d", frames); }
    GpuProgram* CreateGpuProgram(int type, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput&) override
    {
        // The source need not end in a zero byte; the std::string adds one for %s. Printing stops
        // at the first zero byte inside the source.
        Log("CreateGpuProgram %d %s", type, std::string(source.begin(), source.end()).c_str());
        // Log has already added its line, so the size is at least 1 and the first call on an empty
        // log returns 0x1001. Handles differ as long as the log keeps growing, and they must not
        // be dereferenced.
        return reinterpret_cast<GpuProgram*>(uintptr_t(0x1000 + calls.size()));
    }

    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int aniso, float bias, bool mips,
                          int colorSpace, int shadow) override
    {
        Log("SetTextureParams %u %d %d %d %d %g %d %d %d", texture.m_ID, dimension, filter, wrap, aniso, bias,
            int(mips), colorSpace, shadow);
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int count, int format, int mips, uint32_t flags, int colorSpace) override
    {
        // The data must hold elementSize times count bytes: two elements of 4 bytes give 16 hex
        // digits. KeepData is not called here, so lastData and lastBytes keep their earlier
        // contents.
        Log("UploadTexture2DArray %u %zu %d %d %d %d %d %u %d %s", texture.m_ID, elementSize, width, height, count,
            format, mips, flags, colorSpace, Hex(data, elementSize * size_t(count)).c_str());
    }
    void CopyTexture(TextureID a, int b, int c, int d, int e, int f, int g, int h, TextureID i, int j, int k, int l,
                     int m, int n) override
    {
        Log("CopyTexture %u %d %d %d %d %d %d %d %u %d %d %d %d %d", a.m_ID, b, c, d, e, f, g, h, i.m_ID, j, k, l, m,
            n);
    }
    void SyncAsyncResourceUpload(TextureID texture, const AsyncFence& fence, int bufferSize) override
    {
        Log("SyncAsyncResourceUpload %u %p %u %d", texture.m_ID, static_cast<void*>(fence.instruction), fence.version,
            bufferSize);
    }
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles, uint32_t dirty, size_t size,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* binds) override
    {
        std::string text =
            Format("UpdateComputeConstantBuffers %u %u %zu %s", count, dirty, size, Hex(data, size).c_str());
        // The four arrays must hold count entries each; an entry is logged as
        // handle/size/offset/bind.
        for (uint32_t i = 0; i < count; ++i)
            text += Format(" %p/%u/%u/%d", handles[i].object, sizes[i], offsets[i], binds[i]);
        calls.push_back(text);
    }
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                              const uint8_t* const* values) override
    {
        std::string text = "SetShadersThreadable";
        // All three arrays need kShaderTypeCount entries. A non-null values entry must point to at
        // least 4 bytes, which is all that is logged of it; a null one becomes "-".
        for (int i = 0; i < kShaderTypeCount; ++i)
            text += Format(" %p/%p/%s", static_cast<void*>(programs[i]), static_cast<const void*>(params[i]),
                           values[i] != nullptr ? Hex(values[i], 4).c_str() : "-");
        calls.push_back(text);
    }
    void DrawIndexedNullGeometry(GfxPrimitiveType type, GfxBuffer* indices, int a, int b, int c) override
    {
        Log("DrawIndexedNullGeometry %d %p %d %d %d", int(type), static_cast<void*>(indices), a, b, c);
    }

    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        // The sheet is reduced to its property count and the first float of the property at
        // position 0. The count is tested first because an empty sheet has no such position.
        Log("SetShaderPropertiesCopied %d %g", sheet.GetPropertyCount(),
            sheet.GetPropertyCount() > 0 ? *sheet.GetFloatValue(0) : 0.0f);
    }

    void ScheduleGeometryJobsInternal(void (*function)(GeometryJobData*), const GeometryJobInstruction* instructions,
                                      uint32_t count) override
    {
        std::string text = Format("ScheduleGeometryJobs %p", reinterpret_cast<void*>(function));
        for (uint32_t i = 0; i < count; ++i)
            text += Format(" %u/%p/%p/%u/%u/%p/%u/%u", instructions[i].fence, static_cast<void*>(instructions[i].data),
                           static_cast<void*>(instructions[i].vertexBuffer), instructions[i].vertexOffset,
                           instructions[i].vertexSize, static_cast<void*>(instructions[i].indexBuffer),
                           instructions[i].indexOffset, instructions[i].indexSize);
        calls.push_back(text);
    }

    // Writes two lowercase digits per byte in memory order: the bytes 0x0a, 0xff become "0aff".
    // Null gives an empty string whatever the size.
    static std::string Hex(const void* data, size_t size)
    {
        std::string text;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size && bytes != nullptr; ++i)
            text += Format("%02x", bytes[i]);
        return text;
    }

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override
    {
        // Two color slots are logged whatever colorCount says, so unused slots must also hold
        // equal values for two lines to match.
        Log("SetRenderTargets %d %p %p %p", setup.colorCount, static_cast<void*>(setup.color[0].object),
            static_cast<void*>(setup.color[1].object), static_cast<void*>(setup.depth.object));
        // The base class must still receive the setup, or its own handling of a target change
        // would be skipped.
        NullGfxDevice::SetRenderTargetsImpl(setup);
    }
};
