/*
 * Implements compute buffers, compute programs and their dispatch for the Metal device. A dispatch
 * runs in a fixed order: SetComputeProgram opens a compute encoder, the update and set calls bind
 * constants, textures and buffers to it, and DispatchComputeProgram encodes the work and ends the
 * encoder. Binding a buffer for writing marks its record as needing synchronisation and keeps a
 * reference to the command buffer that will write it. CPU reads and writes later use that record
 * to wait for the GPU through Sync. A buffer with a counter holds it in its first four bytes with
 * the elements after it, which is why offsets differ between the methods.
 */
#include "Runtime/GfxDevice/metal/ComputeMetal.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

namespace metal
{
namespace
{
// Keeps a reference to cb in slot, dropping the one the slot held.
void KeepCommandBuffer(MetalApi& api, CommandBufferHandle& slot, CommandBufferHandle cb)
{
    // Returning early leaves the reference count alone, so binding one buffer many times within a
    // command buffer holds a single reference. Passing null for cb empties the slot.
    if (slot == cb)
        return;
    if (cb != nullptr)
        api.Retain(cb);
    if (slot != nullptr)
        api.Release(slot);
    slot = cb;
}

ComputeProgramMetal* AsProgram(ComputeProgramHandle handle)
{
    return static_cast<ComputeProgramMetal*>(handle.object);
}
} // namespace

// A program blob is shader source followed by twelve bytes: three little-endian 32-bit thread
// counts for x, y and z. For a blob of 100 bytes they start at 88, 92 and 96, and the bytes 08 00
// 00 00 read as 8.
bool ReadThreadGroupSize(const uint8_t* blob, size_t size, uint32_t threads[3])
{
    if (blob == nullptr || size < 12)
        return false;
    for (int i = 0; i < 3; ++i)
    {
        // Put together byte by byte, since the source text before the counts can have any length
        // and leave them unaligned.
        const uint8_t* at = blob + size - 12 + 4 * i;
        threads[i] = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    }
    return true;
}

// Makes the GPU's writes readable by the CPU, blocking until they are. cb is the command buffer
// that holds the last write, or null when only needsSync is known. The caller must keep its
// reference to cb until this returns, because its status is read again after the commit.
void ComputeBufferMetal::Sync(CommandBufferHandle cb, GfxDeviceMetal& device)
{
    MetalApi& api = device.GetApi();
    MetalContext& context = device.GetContext();
    // Blits need every encoder ended; the active setup stays and its pass reopens on what it stored.
    auto runBlit = [&](bool wait)
    {
        // Remembered before anything is suspended, so that a pass is resumed only if one was open
        // on entry.
        const bool passOpen = g_TavloFBOActivated;
        GfxDeviceMetal::SuspendedSetup suspended;
        if (passOpen)
            suspended = device.SuspendActiveSetup();
        context.EndComputeEncoding();
        if (context.GetCommandBuffer() == nullptr)
            context.CreateCommandBuffer();
        api.SynchronizeBuffer(context.GetCommandBuffer(), buffer.buffer);
        needsSync = false;
        context.CommitCommandBuffer(wait);
        // The committed command buffer takes no more work, so a fresh one has to exist before the
        // pass reopens.
        context.CreateCommandBuffer();
        if (passOpen)
            device.ResumeSetup(suspended);
    };
    if (cb != nullptr)
    {
        // The writer is still being recorded: it is the current command buffer, which goes to the
        // GPU now with the synchronisation behind the writes.
        if (api.GetStatus(cb) <= MetalApi::kStatusEnqueued)
            runBlit(false);
        // The status is read again because runBlit may just have committed cb. This wait also
        // covers the synchronisation, which was recorded into the same command buffer.
        if (api.GetStatus(cb) < MetalApi::kStatusCompleted)
            api.WaitUntilCompleted(cb);
    }
    // Still set when cb was null or had already been committed without the synchronisation. That
    // blit then goes into a command buffer of its own, and this time the commit waits.
    if (needsSync)
        runBlit(true);
}

// Copies the counter on the GPU's timeline, so it picks up the value left by dispatches recorded
// earlier. The caller must have ended any open encoder and made sure there is a command buffer.
void ComputeBufferMetal::CopyCounter(ComputeBufferMetal& destination, size_t offset, GfxDeviceMetal& device)
{
    MetalApi& api = device.GetApi();
    MetalContext& context = device.GetContext();
    // The offset counts from the destination's elements, not from its start: offset 8 in a buffer
    // that has its own counter is byte 12.
    const size_t at = size_t(destination.dataOffset) + offset;
    if (context.GetCommandBuffer() == nullptr || at + 4 > api.GetLength(destination.buffer.buffer))
        return;
    api.CopyBuffer(context.GetCommandBuffer(), buffer.buffer, 0, destination.buffer.buffer, at, 4);
    // The destination now has a GPU write pending like any dispatch output, so a later CPU read of
    // it waits.
    destination.needsSync = true;
    KeepCommandBuffer(api, destination.pendingWrite, context.GetCommandBuffer());
}
} // namespace metal

// An unknown id gives null, which the callers here treat as nothing to do. Id 0 is never found
// because CreateComputeBuffer refuses it.
const metal::ComputeBufferMetal* GfxDeviceMetal::FindComputeBuffer(ComputeBufferID id) const
{
    const auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? &found->second : nullptr;
}

metal::ComputeBufferMetal* GfxDeviceMetal::FindComputeBuffer(ComputeBufferID id)
{
    const auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? &found->second : nullptr;
}

void GfxDeviceMetal::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (id == 0 || m_ComputeBuffers.count(id) != 0)
        return;
    // Counts and strides come from scripts: a size that overflows is refused like one Metal refuses.
    const bool hasCounter = (flags & (2u | 4u)) != 0;
    size_t size = 0;
    // 2^62 elements of 8 bytes would need 2^65, which does not fit in size_t. Sizes that do fit
    // are still refused above 2^40 bytes, which also leaves room to add the counter's four bytes
    // below.
    if (__builtin_mul_overflow(count, stride, &size) || size > (size_t(1) << 40))
    {
        ErrorString(Format("Metal: compute buffer of %zu elements of %zu bytes is too large", count, stride).c_str());
        return;
    }
    if (size == 0)
    {
        printf_console("Metal: compute buffer with 0 size was requested\n");
        // The id still gets a real buffer, so later calls find it; with a counter it is 4 + 1 = 5
        // bytes long.
        size = 1;
    }
    metal::ComputeBufferMetal record;
    record.dataOffset = hasCounter ? 4 : 0;
    record.buffer.buffer = metal::CreateBuffer(m_Api, nullptr, size + size_t(record.dataOffset));
    // On failure nothing is registered, so later calls with this id do nothing and the id can be
    // created again.
    if (record.buffer.buffer == nullptr)
        return;
    m_Api.SetBufferLabel(record.buffer.buffer, Format("Compute_%u", id).c_str());
    m_ComputeBuffers.emplace(id, record);
}

void GfxDeviceMetal::DestroyComputeBuffer(ComputeBufferID id)
{
    const auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end())
        return;
    metal::ComputeBufferMetal& record = found->second;
    // A binding of it would otherwise look current to a later buffer at the same address.
    for (auto& target : m_Bindings)
        for (BufferBinding& binding : target)
            if (binding.buffer == record.buffer.buffer)
                binding = BufferBinding();
    // Both references must go before the record is erased, since the slots hold the only record of
    // them.
    metal::KeepCommandBuffer(m_Api, record.pendingWrite, nullptr);
    metal::KeepCommandBuffer(m_Api, record.counterWrite, nullptr);
    metal::ReleaseBuffer(m_Api, record.buffer);
    m_ComputeBuffers.erase(found);
}

void GfxDeviceMetal::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    metal::ComputeBufferMetal* record = FindComputeBuffer(id);
    if (record == nullptr || data == nullptr)
        return;
    // The GPU's last write lands first, or it would overwrite these bytes afterwards.
    if (record->pendingWrite != nullptr || record->needsSync)
    {
        record->Sync(record->pendingWrite, *this);
        // The writer has completed by now, so its command buffer need not be kept any longer.
        metal::KeepCommandBuffer(m_Api, record->pendingWrite, nullptr);
    }
    // Ten elements of 16 bytes with a counter make a buffer of 164 bytes, so room is 160 and a
    // request for 200 copies 160. The counter is never overwritten from here.
    const size_t room = m_Api.GetLength(record->buffer.buffer) - size_t(record->dataOffset);
    metal::CopyToBuffer(m_Api, record->buffer, data, size_t(record->dataOffset), std::min(size, room));
}

void GfxDeviceMetal::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    metal::ComputeBufferMetal* record = FindComputeBuffer(id);
    if (record == nullptr || destination == nullptr)
        return;
    // Never a copy of what a dispatch is still writing: wait for its command buffer first.
    if (record->pendingWrite != nullptr || record->needsSync)
    {
        record->Sync(record->pendingWrite, *this);
        metal::KeepCommandBuffer(m_Api, record->pendingWrite, nullptr);
    }
    const size_t room = m_Api.GetLength(record->buffer.buffer) - size_t(record->dataOffset);
    // Starts after the counter, so the caller receives elements only. Bytes of the destination
    // beyond the buffer's room are left as they were.
    memcpy(destination, m_Api.GetContents(record->buffer.buffer) + record->dataOffset, std::min(size, room));
}

void GfxDeviceMetal::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    metal::ComputeBufferMetal* record = FindComputeBuffer(id);
    if (record == nullptr || record->dataOffset == 0)
        return;
    // A dispatch that moves the counter must finish first, or its result would replace the value
    // set here.
    if (record->counterWrite != nullptr)
    {
        record->Sync(record->counterWrite, *this);
        metal::KeepCommandBuffer(m_Api, record->counterWrite, nullptr);
    }
    // Touches bytes 0 to 3 only, so the elements keep their contents.
    metal::CopyToBuffer(m_Api, record->buffer, &value, 0, 4);
}

void GfxDeviceMetal::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    metal::ComputeBufferMetal* from = FindComputeBuffer(source);
    metal::ComputeBufferMetal* to = FindComputeBuffer(destination);
    if (from == nullptr || to == nullptr)
        return;
    // A blit: the open pass ends (its setup stays active) and so does a compute encoder.
    const bool passOpen = metal::g_TavloFBOActivated;
    SuspendedSetup suspended;
    if (passOpen)
        suspended = SuspendActiveSetup();
    m_Context.EndComputeEncoding();
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    // Both encoders had to end first, as a copy cannot be recorded while a render or compute
    // encoder is open on the command buffer.
    from->CopyCounter(*to, offset, *this);
    if (passOpen)
        ResumeSetup(suspended);
}

void GfxDeviceMetal::SetComputeBufferForShader(ComputeBufferID id, int index, int, int stage)
{
    const metal::ComputeBufferMetal* record = FindComputeBuffer(id);
    if (record == nullptr || index < 0 || index >= kBufferIndices)
        return;
    // Draw shaders are bound past the counter, so their element 0 is the first real element. Stage
    // 1 keeps its number and any other stage is bound as 2.
    SetBufferFiltered(stage == 1 ? 1 : 2, record->buffer.buffer, size_t(record->dataOffset), index);
}

void GfxDeviceMetal::SetComputeBuffer(ComputeBufferID id, int index, int, bool written)
{
    metal::ComputeBufferMetal* record = FindComputeBuffer(id);
    if (record == nullptr || index < 0 || index >= kBufferIndices)
        return;
    // Compute shaders get the buffer from byte 0, counter included, unlike the binding for draw
    // shaders.
    SetBufferFiltered(0, record->buffer.buffer, 0, index);
    const metal::CommandBufferHandle current = m_Context.GetCommandBuffer();
    if (written)
    {
        record->needsSync = true;
        metal::KeepCommandBuffer(m_Api, record->pendingWrite, current);
    }
    // A buffer with a counter is tracked even when written is false, because the shader can move
    // the counter without storing any element.
    if (record->dataOffset != 0)
    {
        record->needsSync = true;
        metal::KeepCommandBuffer(m_Api, record->counterWrite, current);
    }
}

// Needs the encoder opened by SetComputeProgram; without one, or with an index out of range, the
// call does nothing.
void GfxDeviceMetal::SetComputeTexture(TextureID texture, int index)
{
    metal::EncoderHandle encoder = m_Context.GetComputeEncoder();
    if (encoder != nullptr && index >= 0 && index < kTextureSlots)
        m_Textures.SetTexture(0, index, index, texture, encoder);
}

// Each failure releases what was made so far and returns an empty handle, so the caller never sees
// a partly built program.
ComputeProgramHandle GfxDeviceMetal::CreateComputeProgram(const uint8_t* blob, size_t size)
{
    if (!GetGraphicsCaps().hasComputeShaders)
        return ComputeProgramHandle();
    uint32_t threads[3];
    metal::LibraryHandle library =
        metal::ReadThreadGroupSize(blob, size, threads)
            ? metal::CreateMTLLibraryFromSource(m_Api, reinterpret_cast<const char*>(blob), size - 12)
            : nullptr;
    if (library == nullptr)
    {
        printf_console("Metal: Failed to create compute library\n");
        return ComputeProgramHandle();
    }
    metal::FunctionHandle function = m_Api.NewFunctionWithName(library, "computeMain");
    m_Api.ReleaseLibrary(library);
    if (function == nullptr)
    {
        printf_console("Metal: Failed to get shader entry point\n");
        return ComputeProgramHandle();
    }
    metal::ComputePipeKey key;
    key.function = function;
    const metal::PipelineHandle pipeline = GetComputePipeline(key);
    if (pipeline == nullptr)
    {
        // The cache entry goes before the function is released; otherwise a later function at the
        // same address would find this failed result.
        m_ComputePipelines.erase(key);
        m_Api.ReleaseFunction(function);
        return ComputeProgramHandle();
    }
    metal::ComputeProgramMetal* program = TAVLO_NEW(metal::ComputeProgramMetal, kMemGfxDevice)();
    program->function = function;
    program->pipeline = pipeline;
    // Metal takes the threadgroup size with each dispatch, so it has to be kept next to the
    // pipeline.
    memcpy(program->threads, threads, sizeof(threads));
    ComputeProgramHandle handle(program);
    // Sizes come from the blob: their product is taken without wrapping.
    const uint64_t total = uint64_t(threads[0]) * uint64_t(threads[1]) * uint64_t(threads[2]);
    const int most = m_Api.GetMaxTotalThreadsPerThreadgroup(pipeline);
    // Clamping at 0 keeps a negative limit from turning into a huge unsigned one, which would let
    // any size pass.
    if (total == 0 || total > uint64_t(std::max(most, 0)))
    {
        printf_console("Metal: Compute shader has %d threads in a threadgroup which is more than the supported max "
                       "of %d in this device\n",
                       int(std::min<uint64_t>(total, INT32_MAX)), most);
        // The program already owns its function and pipeline, so this one call releases both along
        // with the cache entry.
        DestroyComputeProgram(handle);
        return ComputeProgramHandle();
    }
    return handle;
}

// Resets only the handle it is given; other copies still point at the deleted program and must not
// be used.
void GfxDeviceMetal::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    metal::ComputeProgramMetal* program = metal::AsProgram(handle);
    if (program == nullptr)
        return;
    if (m_CurrentComputeProgram == program)
    {
        m_CurrentComputeProgram = nullptr;
        m_LastComputePipeline = nullptr;
    }
    // The cache names the pipeline by its function: both go, so that no later function at the
    // same address finds this pipeline.
    metal::ComputePipeKey key;
    key.function = program->function;
    m_ComputePipelines.erase(key);
    if (program->pipeline != nullptr)
        m_Api.ReleasePipeline(program->pipeline);
    if (program->function != nullptr)
        m_Api.ReleaseFunction(program->function);
    TAVLO_DELETE(program, kMemGfxDevice);
    handle.Reset();
}

// Goes over the blocks twice: space for all of them is reserved first, and only after
// EndAllocConstants are they filled and bound. Both loops have to skip the same entries, those
// with a negative bind point.
void GfxDeviceMetal::UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle*, uint32_t, size_t,
                                                  const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindPoints)
{
    if (data == nullptr || sizes == nullptr || offsets == nullptr || bindPoints == nullptr)
        return;
    bool writing = false;
    const uint32_t slots = std::min<uint32_t>(count, uint32_t(metal::ConstantBuffersMetal::kBindIndices));
    for (uint32_t i = 0; i < slots; ++i)
    {
        if (bindPoints[i] < 0)
            continue;
        // Allocation starts at the first block that is needed, so a call with nothing to bind
        // leaves the constant buffers untouched.
        if (!writing)
        {
            m_ConstantBuffers.Sync();
            m_ConstantBuffers.BeginAllocConstants();
            writing = true;
        }
        m_ConstantBuffers.AllocConstantSpace(0, int(sizes[i]), int(i));
    }
    if (!writing)
        return;
    m_ConstantBuffers.EndAllocConstants();
    for (uint32_t i = 0; i < slots; ++i)
    {
        if (bindPoints[i] < 0)
            continue;
        uint8_t* at = m_ConstantBuffers.GetConstants(0, int(i));
        if (at != nullptr)
            memcpy(at, data + offsets[i], sizes[i]);
        m_ConstantBuffers.BindBuffer(*this, 0, int(i));
    }
    m_ConstantBuffers.Sync();
}

void GfxDeviceMetal::UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int*,
                                            const int* textureBindPoints, uint32_t, const uint32_t*,
                                            uint32_t bufferCount, const ComputeBufferID* buffers,
                                            const int* bufferBindPoints, const ComputeBufferCounter*,
                                            uint32_t outputCount, const ComputeBufferID* outputBuffers,
                                            const TextureID* outputTextures, const int*,
                                            const uint32_t* outputBindPoints, const ComputeBufferCounter*)
{
    // Sets the pipeline if the encoder lacks it, then the bindings follow. Without an open encoder
    // there is nothing to bind to, and the method returns.
    CommonComputeSetup();
    if (m_Context.GetComputeEncoder() == nullptr)
        return;
    for (uint32_t i = 0; textures != nullptr && textureBindPoints != nullptr && i < textureCount; ++i)
        if (textures[i].m_ID != 0)
            SetComputeTexture(textures[i], textureBindPoints[i] & 0xFFFF);
    for (uint32_t i = 0; buffers != nullptr && bufferBindPoints != nullptr && i < bufferCount; ++i)
    {
        metal::ComputeBufferMetal* record = FindComputeBuffer(buffers[i]);
        if (record == nullptr || bufferBindPoints[i] < 0 || bufferBindPoints[i] >= kBufferIndices)
            continue;
        // Bound from byte 0, as in SetComputeBuffer, so a shader finds the counter at the same
        // place whether it reads or writes the buffer.
        SetBufferFiltered(0, record->buffer.buffer, 0, bufferBindPoints[i]);
        // An append or consume buffer's counter moves even when it is only read.
        if (record->dataOffset != 0)
        {
            record->needsSync = true;
            metal::KeepCommandBuffer(m_Api, record->counterWrite, m_Context.GetCommandBuffer());
        }
    }
    for (uint32_t i = 0; outputBindPoints != nullptr && i < outputCount; ++i)
    {
        const uint32_t bindPoint = outputBindPoints[i];
        // The top bit tells textures from buffers: 0x80000002 binds an output texture at index 2,
        // while plain 2 binds an output buffer there.
        if ((bindPoint & 0x80000000u) != 0)
        {
            if (outputTextures != nullptr && outputTextures[i].m_ID != 0)
                SetComputeTexture(outputTextures[i], int(bindPoint & 0xFFFFu));
        }
        else if (outputBuffers != nullptr)
            SetComputeBuffer(outputBuffers[i], int(bindPoint), 0, true);
    }
}

void GfxDeviceMetal::SetComputeProgram(ComputeProgramHandle handle)
{
    metal::ComputeProgramMetal* program = metal::AsProgram(handle);
    if (program == nullptr)
        return;
    // The setup stays active (its pass reopens loading what it stored) for the draws after.
    if (metal::g_TavloFBOActivated)
        ResumeSetup(SuspendActiveSetup());
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    m_Context.CreateComputeEncoder();
    // The new encoder starts with nothing bound, so bindings remembered from an earlier one must
    // not be taken as current.
    InvalidateState();
    m_CurrentComputeProgram = program;
    // Makes CommonComputeSetup set the pipeline on the new encoder even when the same program is
    // chosen twice in a row.
    m_LastComputePipeline = nullptr;
}

// Sets the pipeline at most once for each encoder, so the update and dispatch methods can both
// call it and may come in either order.
void GfxDeviceMetal::CommonComputeSetup()
{
    metal::EncoderHandle encoder = m_Context.GetComputeEncoder();
    if (encoder == nullptr || m_CurrentComputeProgram == nullptr ||
        m_CurrentComputeProgram->pipeline == m_LastComputePipeline)
        return;
    m_Api.SetComputePipelineState(encoder, m_CurrentComputeProgram->pipeline);
    m_LastComputePipeline = m_CurrentComputeProgram->pipeline;
}

// x, y and z count threadgroups, not threads: 4 by 4 by 1 groups of an 8 by 8 by 1 program run 32
// by 32 threads.
void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    const metal::ComputeProgramMetal* program = metal::AsProgram(handle);
    if (program == nullptr)
        return;
    CommonComputeSetup();
    if (metal::EncoderHandle encoder = m_Context.GetComputeEncoder())
        m_Api.DispatchThreadgroups(encoder, int(x), int(y), int(z), int(program->threads[0]), int(program->threads[1]),
                                   int(program->threads[2]));
    // Ending the encoder lets render passes and blits follow on the same command buffer. The next
    // dispatch needs SetComputeProgram again to open another.
    m_Context.EndComputeEncoding();
}

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t offset)
{
    const metal::ComputeProgramMetal* program = metal::AsProgram(handle);
    if (program == nullptr)
        return;
    CommonComputeSetup();
    const metal::ComputeBufferMetal* record = FindComputeBuffer(arguments);
    metal::EncoderHandle encoder = m_Context.GetComputeEncoder();
    // The three counts must lie inside the buffer; an offset from a script past it dispatches nothing.
    const size_t at = record != nullptr ? size_t(record->dataOffset) + offset : 0;
    // The arguments are three 32-bit counts, twelve bytes that Metal wants at a multiple of four.
    // With a counter, offset 12 becomes byte 16 and the buffer must be at least 28 bytes long.
    if (record != nullptr && encoder != nullptr && at % 4 == 0 && at + 12 <= m_Api.GetLength(record->buffer.buffer))
        m_Api.DispatchThreadgroupsIndirect(encoder, record->buffer.buffer, at, int(program->threads[0]),
                                           int(program->threads[1]), int(program->threads[2]));
    // Runs even when the arguments were refused, so the encoder is closed on this path as well.
    m_Context.EndComputeEncoding();
}
