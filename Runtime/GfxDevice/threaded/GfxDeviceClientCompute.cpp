// The threaded client's compute, draws without vertex input, stereo, displays and debug names:
// each operation becomes its command (threaded or recording) or goes to the real device with the
// real objects behind the client's cells and proxies.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

namespace
{
// Each call handles at most this many constant buffers.
constexpr uint32_t kMaxComputeConstantBuffers = 16;

// The cast is unchecked, so the handle must be one this client gave out, whose object is a cell. A
// real device's own handle passed here would be misread. An empty handle gives a null cell, which
// callers test for or send on as a null pointer.
ClientDeviceComputeProgram* Cell(ComputeProgramHandle handle)
{
    return static_cast<ClientDeviceComputeProgram*>(handle.object);
}

// Same rule as for programs: the handle has to come from CreateComputeConstantBuffers of this
// client, because what it holds is the cell and not the real device's buffer.
ClientDeviceConstantBuffer* Cell(ConstantBufferHandle handle)
{
    return static_cast<ClientDeviceConstantBuffer*>(handle.object);
}

// Unwraps a client handle into the one the real device knows. The result is useful only once the
// cell is filled: without threading that happens inside CreateComputeProgram, with threading the
// render thread has to have run the create command first. An empty handle stays empty.
ComputeProgramHandle RealProgram(ComputeProgramHandle handle)
{
    return handle.IsValid() ? Cell(handle)->handle : ComputeProgramHandle();
}

// The buffer must be a ThreadedBuffer proxy, as the cast does not check it. Null passes through,
// so draws and naming can hand over an absent buffer without a test of their own.
GfxBuffer* RealBufferBehind(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr;
}

// The stream's bulk sizes are 32-bit and its reader refuses 2 GiB and more without reading on.
bool StreamableSize(size_t size, const char* operation)
{
    // The largest size let through is 2147483647 bytes; 2147483648 is refused. Every size accepted
    // here therefore fits the uint32_t casts that callers make when they stream the data.
    if (size <= 0x7FFFFFFFu)
        return true;
    ErrorString(
        Format("%s: %zu bytes are more than the render thread's stream carries; nothing is sent", operation, size)
            .c_str());
    return false;
}
} // namespace

// Without threading the data goes straight to the real device, with no size limit applied here.
// With threading the id, the size and the bytes go into the stream, and the call returns without
// waiting for the upload.
void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeBufferData(id, data, size);
        return;
    }
    // The mark is set before the arguments are checked, so a call that is then refused for null
    // data or for its size still leaves the context marked as not recordable.
    m_CurrentContext->notRecordable = true;
    if (data == nullptr || !StreamableSize(size, "SetComputeBufferData"))
        return;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetComputeBufferData);
    writer.Value<ComputeBufferID>(id);
    // The size is written as 64 bits in the command and again as the 32-bit length of the streamed
    // block. The order of id, size and bytes is the layout the command's reader has to follow.
    writer.Value<uint64_t>(size);
    writer.Streamed(data, uint32_t(size));
}

// A blocking read: the command carries the caller's destination pointer, the render thread fills
// that memory, and the method returns after the signal. The caller's memory only has to live for
// the length of the call.
void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->GetComputeBufferData(id, destination, size);
        return;
    }
    // A job client's stream is run when the render thread reaches the job's place in the main
    // stream, so a job must not stop halfway to wait for an answer. The call is reported and
    // dropped, and the destination is left untouched.
    if ((m_CreateFlags & kCreateJobClient) != 0)
    {
        AssertString("A graphics-job device cannot wait for the render thread; GetComputeBufferData is not sent");
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_GetComputeBufferData);
    writer.Value<ComputeBufferID>(id);
    writer.Value<uint64_t>(size);
    writer.Pointer(destination);
    // The command has to be submitted before the wait. Otherwise this thread could sleep on a
    // signal for a command that the render thread has not been shown yet.
    writer.Submit();
    WaitForSignal();
}

// The value travels in the command itself, so the counter changes in stream order, after the
// commands written before it and ahead of those that follow.
void GfxDeviceClient::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeBufferCounterValue(id, value);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetComputeBufferCounterValue);
    writer.Value<ComputeBufferID>(id);
    writer.Value<uint32_t>(value);
}

// Only ids and the offset are sent, and the count itself does not come back to this thread. Source
// is written before destination; both have the same type, so swapping them would compile and copy
// the wrong way.
void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyComputeBufferCount(source, destination, offset);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_CopyComputeBufferCount);
    writer.Value<ComputeBufferID>(source);
    writer.Value<ComputeBufferID>(destination);
    writer.Value<uint32_t>(offset);
}

// The caller picks the id, so nothing has to come back from the render thread and no cell is
// needed. Later commands can name the id at once, since they stand behind this one in the stream.
void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CreateComputeBuffer(id, count, stride, flags);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_CreateComputeBuffer);
    writer.Value<ComputeBufferID>(id);
    // Count and stride are written as fixed 64-bit values, so the command's layout does not depend
    // on the width of size_t.
    writer.Value<uint64_t>(count);
    writer.Value<uint64_t>(stride);
    writer.Value<uint32_t>(flags);
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID id)
{
    // Id 0 stands for no buffer, as it does in UpdateComputeResources, so destroying it does
    // nothing in either mode.
    if (id == 0)
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyComputeBuffer(id);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DestroyComputeBuffer);
    writer.Value<ComputeBufferID>(id);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // The flag is kept on the client and changes at the time of the call, not when the render
    // thread runs the command. It is set for whatever texture is passed, an empty one included;
    // ClearRandomWriteTargets sets it back.
    m_HasRandomWriteTarget = true;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetRandomWriteTargetTexture(index, texture);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetRandomWriteTargetTexture);
    writer.Value<int32_t>(index);
    writer.Value(texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    // Texture and buffer targets share this one flag, so it tells that some target was set since
    // the last clear, but not which kind or at which index.
    m_HasRandomWriteTarget = true;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetRandomWriteTargetBuffer);
    writer.Value<int32_t>(index);
    writer.Value<ComputeBufferID>(buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    // One clear drops the flag for textures and buffers together, before the mode is looked at, so
    // the client's view is the same with or without a render thread.
    m_HasRandomWriteTarget = false;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ClearRandomWriteTargets();
        return;
    }
    GfxCommandWriter(*m_CurrentStream, m_IsRecording).Command(kGfxCmd_ClearRandomWriteTargets);
}

// Returns a handle to a client cell rather than to the real program. With threading the handle is
// usable at once, although the program does not exist yet: later commands carry the cell's
// address, and stream order puts them behind the creation that fills it. A valid handle therefore
// proves that a cell exists, not that the real device accepted the code.
ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr)
            return ComputeProgramHandle();
        ClientDeviceComputeProgram* cell = TAVLO_NEW(ClientDeviceComputeProgram, kMemGfxThread)();
        cell->handle = m_RealDevice->CreateComputeProgram(code, size);
        return ComputeProgramHandle(cell);
    }
    m_CurrentContext->notRecordable = true;
    // Checked before the cell is allocated, so a refused call returns an empty handle and leaves
    // no cell behind. The other compute program methods ignore such a handle.
    if (code == nullptr || !StreamableSize(size, "CreateComputeProgram"))
        return ComputeProgramHandle();
    ClientDeviceComputeProgram* cell = TAVLO_NEW(ClientDeviceComputeProgram, kMemGfxThread)();
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_CreateComputeProgram);
    // The render thread gets the cell's address to store the real handle in. From here on the cell
    // must stay alive until DestroyComputeProgram hands it back through the same stream.
    writer.Pointer(cell);
    writer.Value<uint64_t>(size);
    writer.Streamed(code, uint32_t(size));
    return ComputeProgramHandle(cell);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (!program.IsValid())
        return;
    // The cell is taken out before the caller's handle is reset, because the handle is the way to
    // reach it. Resetting the caller's handle also makes a second destroy through the same
    // variable a no-op.
    ClientDeviceComputeProgram* cell = Cell(program);
    program.Reset();
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyComputeProgram(cell->handle);
        // The cell is freed even without a real device. It is freed after the device call, which
        // still reads the real handle from it.
        TAVLO_DELETE(cell, kMemGfxThread);
        return;
    }
    // The render thread destroys the program and frees the cell.
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DestroyComputeProgram);
    writer.Pointer(cell);
}

// Fills the caller's kernel, constant buffers and parameters in place. With threading the command
// carries the addresses of those objects, so the method blocks until the render thread has
// finished with them.
void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                     dynamic_array<ComputeShaderCB, 8>& constantBuffers,
                                                     dynamic_array<ComputeShaderParam, 4>& params, bool preResolved)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResolveComputeProgramResources(RealProgram(program), kernel, constantBuffers, params,
                                                         preResolved);
        return;
    }
    // The same limit as in GetComputeBufferData: waiting is not possible from inside a job, so the
    // call is reported and the caller's records stay as they were.
    if ((m_CreateFlags & kCreateJobClient) != 0)
    {
        AssertString("A graphics-job device cannot wait for the render thread; ResolveComputeProgramResources is not "
                     "sent");
        return;
    }
    GfxCmdResolveComputeProgramResources command = {};
    command.program = Cell(program);
    // These are the addresses of the caller's own objects, not copies. They remain valid only
    // because WaitForSignal below keeps this call from returning early; without the wait the
    // render thread could write into objects that are gone.
    command.kernel = &kernel;
    command.constantBuffers = &constantBuffers;
    command.params = &params;
    command.preResolved = preResolved;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_ResolveComputeProgramResources);
    writer.Value(command);
    writer.Submit();
    WaitForSignal();
}

// Gives out one cell per buffer, then has the real buffers created behind them. Handles are
// written to the caller's array in both modes, even when there is no real device; their cells then
// hold empty real handles and still have to be given back to DestroyComputeConstantBuffers.
void GfxDeviceClient::CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* buffers)
{
    // The bound protects the fixed arrays below. With a count of 17 the method returns before it
    // allocates or writes anything, so the caller's handles keep their old values.
    if (count > kMaxComputeConstantBuffers || sizes == nullptr || buffers == nullptr)
        return;
    ClientDeviceConstantBuffer* cells[kMaxComputeConstantBuffers] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        cells[i] = TAVLO_NEW(ClientDeviceConstantBuffer, kMemGfxThread)();
        // The size is stored in the cell because the threaded command carries nothing but the
        // count and the cell pointers. It has to be set before those pointers are written to the
        // stream.
        cells[i]->size = sizes[i];
        buffers[i] = ConstantBufferHandle(cells[i]);
    }
    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr)
            return;
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        // The real handles are collected in a local array first, since the device writes plain
        // handles in a row while the client keeps each one inside its own cell.
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
        for (uint32_t i = 0; i < count; ++i)
            cells[i]->handle = real[i];
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_CreateComputeConstantBuffers);
    writer.Value<uint32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
        writer.Pointer(cells[i]);
}

// Takes the cells back and empties the caller's handles. A count above the limit is ignored as a
// whole, and the handles then keep their cells.
void GfxDeviceClient::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers)
{
    if (count > kMaxComputeConstantBuffers || buffers == nullptr)
        return;
    if (!m_Threaded)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        for (uint32_t i = 0; i < count; ++i)
        {
            // Empty handles are skipped but keep their slot. With three buffers of which the
            // second is empty, real holds the first handle, an empty one and the third, and the
            // device is still called with a count of 3.
            if (ClientDeviceConstantBuffer* cell = Cell(buffers[i]))
            {
                // The real handle is copied out before its cell is deleted, because the device is
                // called once for the whole group after the loop.
                real[i] = cell->handle;
                TAVLO_DELETE(cell, kMemGfxThread);
            }
        }
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyComputeConstantBuffers(count, real);
    }
    else
    {
        // The render thread destroys the buffers and frees the cells.
        GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
        writer.Command(kGfxCmd_DestroyComputeConstantBuffers);
        writer.Value<uint32_t>(count);
        for (uint32_t i = 0; i < count; ++i)
            writer.Pointer(Cell(buffers[i]));
    }
    // Resetting comes last because both branches still read the cells through these handles.
    for (uint32_t i = 0; i < count; ++i)
        buffers[i].Reset();
}

// Sends one block of data together with a size, an offset and a bind point for each buffer. With
// threading, sizes, offsets and bindPoints are read for every index below count, whatever
// dirtyMask says, so each must have count entries.
void GfxDeviceClient::UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                                   size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int* bindPoints)
{
    if (count == 0 || count > kMaxComputeConstantBuffers || buffers == nullptr)
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr)
            return;
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        // The real device must not see client cells, so a parallel array of real handles is built.
        // An empty handle keeps its index, which keeps sizes, offsets, bind points and the bits of
        // dirtyMask lined up with their buffers.
        for (uint32_t i = 0; i < count; ++i)
            real[i] = buffers[i].IsValid() ? Cell(buffers[i])->handle : ConstantBufferHandle();
        m_RealDevice->UpdateComputeConstantBuffers(count, real, dirtyMask, dataSize, data, sizes, offsets, bindPoints);
        return;
    }
    // Null data is accepted when dataSize is 0. A refused call returns before the command is
    // begun, so no half-written command is left in the stream.
    if ((dataSize != 0 && data == nullptr) || !StreamableSize(dataSize, "UpdateComputeConstantBuffers"))
        return;
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UpdateComputeConstantBuffers);
    writer.Value<uint32_t>(count);
    writer.Value<uint32_t>(dirtyMask);
    // Four values are written per buffer, so with a count of 2 the reader meets pointer, size,
    // offset and bind point twice, and then the data size and the bytes.
    for (uint32_t i = 0; i < count; ++i)
    {
        writer.Pointer(Cell(buffers[i]));
        writer.Value<uint32_t>(sizes[i]);
        writer.Value<uint32_t>(offsets[i]);
        writer.Value<int32_t>(bindPoints[i]);
    }
    writer.Value<uint64_t>(dataSize);
    writer.Streamed(data, uint32_t(dataSize));
    writer.Submit();
}

// Sends the textures, samplers, inputs and outputs of a kernel as one command of variable length.
// An array is read only as far as its count, so it may be null when the count is 0. Beyond that,
// the counters of both groups and the output buffers, textures and dimensions may be null and get
// default values.
void GfxDeviceClient::UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* dimensions,
                                             const int* textureBindPoints, uint32_t samplerCount,
                                             const uint32_t* samplers, uint32_t inCount,
                                             const ComputeBufferID* inBuffers, const int* inBindPoints,
                                             const ComputeBufferCounter* inCounters, uint32_t outCount,
                                             const ComputeBufferID* outBuffers, const TextureID* outTextures,
                                             const int* outDimensions, const uint32_t* outBindPoints,
                                             const ComputeBufferCounter* outCounters)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateComputeResources(textureCount, textures, dimensions, textureBindPoints, samplerCount,
                                                 samplers, inCount, inBuffers, inBindPoints, inCounters, outCount,
                                                 outBuffers, outTextures, outDimensions, outBindPoints, outCounters);
        return;
    }
    // Every array is copied into the command.
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_UpdateComputeResources);
    // Each group is its count followed by that many records, and the reader can find the next
    // group only by following the counts. Two textures, no samplers, one input and no outputs give
    // 2, two records, 0, 1, one record, 0.
    writer.Value<uint32_t>(textureCount);
    for (uint32_t i = 0; i < textureCount; ++i)
        writer.Value(GfxCmdComputeTexture{textures[i], dimensions[i], textureBindPoints[i]});
    writer.Value<uint32_t>(samplerCount);
    for (uint32_t i = 0; i < samplerCount; ++i)
        writer.Value<uint32_t>(samplers[i]);
    writer.Value<uint32_t>(inCount);
    for (uint32_t i = 0; i < inCount; ++i)
    {
        // Without a counter array both fields become -1, so the record has the same size and shape
        // whether or not counters were given.
        const ComputeBufferCounter counter = inCounters != nullptr ? inCounters[i] : ComputeBufferCounter{-1, -1};
        writer.Value(GfxCmdComputeInput{inBuffers[i], inBindPoints[i], {counter.bindpoint, counter.offset}});
    }
    writer.Value<uint32_t>(outCount);
    for (uint32_t i = 0; i < outCount; ++i)
    {
        const ComputeBufferCounter counter = outCounters != nullptr ? outCounters[i] : ComputeBufferCounter{-1, -1};
        // An output is described by a buffer, a texture or both. What the caller left out is
        // written as buffer id 0, an empty TextureID or dimension 0, while the bind point is
        // always read and so is required for each output.
        writer.Value(GfxCmdComputeOutput{outBuffers != nullptr ? outBuffers[i] : 0,
                                         outTextures != nullptr ? outTextures[i] : TextureID(),
                                         outDimensions != nullptr ? outDimensions[i] : 0,
                                         outBindPoints[i],
                                         {counter.bindpoint, counter.offset}});
    }
    writer.Submit();
}

void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle program, ComputeShaderParam& param, size_t size,
                                        const void* data)
{
    if (!program.IsValid())
        return;
    // No command carries a loose uniform: the calling thread borrows the device, which also has the
    // render thread run everything written before, so the program's cell is filled and in order.
    const bool borrow = m_Serializing && m_Threaded;
    if (borrow && (m_CreateFlags & kCreateJobClient) != 0)
    {
        AssertString("A graphics-job device cannot borrow the render thread's device; SetComputeUniform is ignored");
        return;
    }
    if (m_IsRecording)
        m_CurrentContext->notRecordable = true;
    // Taken after the early returns, and nothing between here and the release leaves the method,
    // so each acquire is paired with its release.
    if (borrow)
        AcquireThreadOwnership();
    // The real handle is read from the cell here, after ownership was acquired, and not earlier:
    // the render thread may only just have filled the cell of a program created shortly before.
    if (m_RealDevice != nullptr)
        m_RealDevice->SetComputeUniform(RealProgram(program), param, size, data);
    if (borrow)
        ReleaseThreadOwnership();
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle program)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeProgram(RealProgram(program));
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetComputeProgram);
    // The cell's address is sent, not the real handle inside it. This thread cannot rely on that
    // handle yet, because the create command may still be waiting in the stream.
    writer.Pointer(Cell(program));
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DispatchComputeProgram(RealProgram(program), x, y, z);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DispatchComputeProgram);
    writer.Pointer(Cell(program));
    writer.Value<uint32_t>(x);
    writer.Value<uint32_t>(y);
    writer.Value<uint32_t>(z);
}

// The indirect form sends the id of an argument buffer and an offset in place of three numbers. It
// has its own command, because the payload differs from that of the direct form.
void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t offset)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DispatchComputeProgram(RealProgram(program), arguments, offset);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DispatchComputeProgramIndirect);
    writer.Pointer(Cell(program));
    writer.Value<ComputeBufferID>(arguments);
    writer.Value<uint32_t>(offset);
}

// The real device gets the call directly or, with threading, as three 32-bit integers after the
// command. No buffer is involved, so there is no proxy to unwrap.
void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DrawNullGeometry);
    writer.Value<int32_t>(topology);
    writer.Value<int32_t>(vertexCount);
    writer.Value<int32_t>(instanceCount);
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawNullGeometryIndirect(topology, arguments, offset);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DrawNullGeometryIndirect);
    writer.Value<int32_t>(topology);
    writer.Value<ComputeBufferID>(arguments);
    writer.Value<uint32_t>(offset);
}

// The index buffer is the caller's proxy. Without threading it is swapped for the real buffer, as
// the real device does not know proxies; with threading the proxy itself is sent.
void GfxDeviceClient::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indices, int indexCount,
                                              int instanceCount, int baseVertex)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawIndexedNullGeometry(topology, RealBufferBehind(indices), indexCount, instanceCount,
                                                  baseVertex);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DrawIndexedNullGeometry);
    writer.Value<int32_t>(topology);
    // The proxy's address goes into the stream, so the proxy must still exist when the command is
    // run. This thread does not look at realBuffer here.
    writer.Pointer(indices);
    writer.Value<int32_t>(indexCount);
    writer.Value<int32_t>(instanceCount);
    writer.Value<int32_t>(baseVertex);
}

void GfxDeviceClient::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indices,
                                                      ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawIndexedNullGeometryIndirect(topology, RealBufferBehind(indices), arguments, offset);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_DrawIndexedNullGeometryIndirect);
    writer.Value<int32_t>(topology);
    writer.Pointer(indices);
    writer.Value<ComputeBufferID>(arguments);
    writer.Value<uint32_t>(offset);
}

// Unlike SetSinglePassStereo, this passes on every call, even when the eye is the same as before.
void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetStereoTarget(eye);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetStereoTarget);
    writer.Value<int32_t>(eye);
}

void GfxDeviceClient::SetSinglePassStereo(SinglePassStereo mode)
{
    // Repeating the current mode sends nothing. This relies on m_SinglePassStereo matching what
    // was last sent, so code that changes the device's mode by another way would make this test
    // drop a needed change.
    if (mode == m_SinglePassStereo)
        return;
    m_SinglePassStereo = mode;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetSinglePassStereo(mode);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetSinglePassStereo);
    writer.Value<int32_t>(mode);
}

void GfxDeviceClient::SendVRDeviceEvent(uint32_t eventId, uint32_t data)
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SendVRDeviceEvent(eventId, data);
        return;
    }
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SendVRDeviceEvent);
    writer.Value(GfxCmdPair32{eventId, data});
}

// Asks the real device directly in both modes, without a command or a wait. With no real device
// the answer is 1.
int GfxDeviceClient::GetMultiGPUCount()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetMultiGPUCount() : 1;
}

// The meaning of the result depends on the mode. Without threading it is the real device's answer,
// or false when there is none. With threading it is true as soon as the command is submitted,
// which says nothing about whether the display could be used.
bool GfxDeviceClient::SetDisplayTarget(uint32_t display)
{
    if (!m_Threaded)
        return m_RealDevice != nullptr && m_RealDevice->SetDisplayTarget(display);
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(kGfxCmd_SetDisplayTarget);
    writer.Value<uint32_t>(display);
    writer.Submit();
    return true;
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    WriteObjectName(kGfxCmd_SetRenderSurfaceName, surface, name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    WriteObjectName(kGfxCmd_SetBufferName, buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    WriteObjectName(kGfxCmd_SetGpuProgramName, program, name);
}

// Shared body of the three naming methods; the command value tells what kind of object the untyped
// pointer stands for. Each kind reaches the real device differently: a surface through its
// internal handle, a buffer through its proxy, and a GPU program as it is.
void GfxDeviceClient::WriteObjectName(GfxCommand command, void* object, const char* name)
{
    if (!m_Threaded)
    {
        if (m_RealDevice == nullptr || object == nullptr)
            return;
        if (command == kGfxCmd_SetRenderSurfaceName)
            m_RealDevice->SetRenderSurfaceName(static_cast<ClientDeviceRenderSurface*>(object)->internalHandle, name);
        else if (command == kGfxCmd_SetBufferName)
            m_RealDevice->SetBufferName(RealBufferBehind(static_cast<GfxBuffer*>(object)), name);
        else
            m_RealDevice->SetGpuProgramName(static_cast<GpuProgram*>(object), name);
        return;
    }
    // Naming marks the context in the same way as uploading data or creating a program does, so a
    // name set during a recording has an effect on that recording.
    m_CurrentContext->notRecordable = true;
    GfxCmdObjectName record = {};
    record.object = object;
    // The length goes into the fixed record ahead of the characters, so the reader knows how many
    // bytes follow. NameLength and NameBytes must be given the same name, or the next command
    // would be read from the wrong place.
    record.length = GfxCommandWriter::NameLength(name);
    GfxCommandWriter writer(*m_CurrentStream, m_IsRecording);
    writer.Command(command);
    writer.Value(record);
    writer.NameBytes(name);
}
