// The worker's decoders of the commands for plug-in markers and compute (GfxDevice.h sections 17 and 18).
// Each reads its payload in the order the client wrote it (GfxCommandStream.h) and runs it on the
// real device; GfxDeviceWorkerCommands.cpp dispatches to them from the command list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

// Replays plug-in markers and compute commands on the real device. Compute buffers and textures
// are named by IDs that pass straight through, while programs and constant buffers are named by
// pointers to client cells whose handle is filled in here on creation. Later commands read the
// handle through the cell, so creation must be decoded before use and nothing may name a cell
// after its destroy command, which deletes it. Bulk bytes pass through the worker's temporary
// buffer on their way to the device. Two commands that write results into the caller's memory
// finish with Signal.
bool GfxDeviceWorker::DecodeInsertCustomMarker(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.InsertCustomMarker(ReadItem<int32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeInsertCustomMarkerCallback(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The function's address travels as a 64-bit integer and is turned back into a pointer taking
    // one int, so the client must have sent a function of exactly that signature.
    auto callback = ReadPointer<void(int)>(stream);
    const int32_t eventID = ReadItem<int32_t>(stream);
    device.InsertCustomMarkerCallback(callback, eventID);
    return true;
}

bool GfxDeviceWorker::DecodeSetComputeBufferData(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
    const uint64_t size = ReadItem<uint64_t>(stream);
    // The check must precede the casts to 32 bits below: a size of 4294967312 would otherwise
    // shrink to 16, and the device would then be told a size far larger than the bytes read.
    if (!IsTransportableSize(size, kGfxCmd_SetComputeBufferData))
        return true;
    // The worker's scratch memory is reused between commands, so nothing is freed here and the
    // pointer should not be kept beyond this call.
    void* data = GrowTempBuffer(size_t(size));
    if (!ReadStreamedWhole(stream, data, uint32_t(size)))
        return true;
    device.SetComputeBufferData(buffer, data, size_t(size));
    return true;
}

bool GfxDeviceWorker::DecodeGetComputeBufferData(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
    const uint64_t size = ReadItem<uint64_t>(stream);
    // This is an address in the caller's memory, which the device fills directly without a trip
    // back through the stream. It has to stay valid until the signal below.
    void* destination = ReadPointer<void>(stream);
    device.GetComputeBufferData(buffer, destination, size_t(size));
    stream.ReadReleaseData();
    // Signalled last: a thread waiting for the result may read the destination as soon as it
    // wakes, so the data must be there already.
    Signal();
    return true;
}

bool GfxDeviceWorker::DecodeSetComputeBufferCounterValue(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
    device.SetComputeBufferCounterValue(buffer, ReadItem<uint32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeCopyComputeBufferCount(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // Source comes before destination in the payload; both are plain IDs, so the compiler would
    // not notice if the two reads were swapped.
    const ComputeBufferID source = ReadItem<ComputeBufferID>(stream);
    const ComputeBufferID destination = ReadItem<ComputeBufferID>(stream);
    device.CopyComputeBufferCount(source, destination, ReadItem<uint32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetRandomWriteTargetTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const int32_t index = ReadItem<int32_t>(stream);
    device.SetRandomWriteTargetTexture(index, ReadItem<TextureID>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeSetRandomWriteTargetBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const int32_t index = ReadItem<int32_t>(stream);
    device.SetRandomWriteTargetBuffer(index, ReadItem<ComputeBufferID>(stream));
    return true;
}

// The command has no payload, so the stream is left unread and its parameter unnamed.
bool GfxDeviceWorker::DecodeClearRandomWriteTargets(ThreadedStreamBuffer&)
{
    GfxThreadableDevice& device = *m_Device;
    device.ClearRandomWriteTargets();
    return true;
}

bool GfxDeviceWorker::DecodeCreateComputeProgram(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
    const uint64_t size = ReadItem<uint64_t>(stream);
    if (!IsTransportableSize(size, kGfxCmd_CreateComputeProgram))
        return true;
    void* bytes = GrowTempBuffer(size_t(size));
    if (!ReadStreamedWhole(stream, bytes, uint32_t(size)))
        return true;
    const ComputeProgramHandle program = device.CreateComputeProgram(static_cast<uint8_t*>(bytes), size_t(size));
    // Filled only once the device has returned the program. If the size is refused or the bytes
    // stop short, the decoder leaves earlier and the cell keeps the handle it had.
    if (cell != nullptr)
        cell->handle = program;
    return true;
}

bool GfxDeviceWorker::DecodeDestroyComputeProgram(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    if (ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream))
    {
        // The handle lives inside the cell, so the device has to destroy the program before the
        // cell is deleted.
        device.DestroyComputeProgram(cell->handle);
        TAVLO_DELETE(cell, kMemGfxThread);
    }
    return true;
}

bool GfxDeviceWorker::DecodeResolveComputeProgramResources(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdResolveComputeProgramResources p = ReadItem<GfxCmdResolveComputeProgramResources>(stream);
    // The record carries these arrays as untyped pointers, so the template arguments must match
    // the client's arrays exactly; the compiler cannot check it.
    auto* constantBuffers = static_cast<dynamic_array<ComputeShaderCB, 8>*>(p.constantBuffers);
    auto* params = static_cast<dynamic_array<ComputeShaderParam, 4>*>(p.params);
    // All four pointers are dereferenced in the call, so a single null skips the resolve.
    if (p.program != nullptr && p.kernel != nullptr && constantBuffers != nullptr && params != nullptr)
        device.ResolveComputeProgramResources(p.program->handle, *p.kernel, *constantBuffers, *params, p.preResolved);
    // Sent even when the resolve was skipped, so that a waiting caller is not left blocked by a
    // null pointer.
    Signal();
    return true;
}

bool GfxDeviceWorker::DecodeCreateComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const uint32_t count = ReadItem<uint32_t>(stream);
    ClientDeviceConstantBuffer* const* cells =
        ReadArray<ClientDeviceConstantBuffer*>(stream, count, kGfxCmd_CreateComputeConstantBuffers);
    if (cells == nullptr)
        return true;
    dynamic_array<uint32_t> sizes(kMemTempAlloc);
    dynamic_array<ConstantBufferHandle> handles(kMemTempAlloc);
    sizes.resize_initialized(count);
    handles.resize_initialized(count);
    // A null cell takes part with size 0 to keep the arrays in step. Cells A of size 64, null and
    // B of size 16 give sizes 64, 0, 16; afterwards A takes handle 0, B takes handle 2 and handle
    // 1 is passed over.
    for (uint32_t i = 0; i < count; ++i)
        sizes[i] = cells[i] != nullptr ? cells[i]->size : 0;
    device.CreateComputeConstantBuffers(count, sizes.data(), handles.data());
    for (uint32_t i = 0; i < count; ++i)
        if (cells[i] != nullptr)
            cells[i]->handle = handles[i];
    // The cell array is read in place, inside the stream's memory, so the space is released only
    // after its last use in the loop above.
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeDestroyComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const uint32_t count = ReadItem<uint32_t>(stream);
    ClientDeviceConstantBuffer* const* cells =
        ReadArray<ClientDeviceConstantBuffer*>(stream, count, kGfxCmd_DestroyComputeConstantBuffers);
    if (cells == nullptr)
        return true;
    dynamic_array<ConstantBufferHandle> handles(kMemTempAlloc);
    handles.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ClientDeviceConstantBuffer* cell = cells[i];
        // The slot keeps its initial handle, so the count given to the device still matches the
        // array.
        if (cell == nullptr)
            continue;
        // Copied out before the cell is deleted on the next line, because the device destroys the
        // whole batch only after the loop, from these copies.
        handles[i] = cell->handle;
        TAVLO_DELETE(cell, kMemGfxThread);
    }
    device.DestroyComputeConstantBuffers(count, handles.data());
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCreateComputeBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
    // Count and stride have a fixed 64-bit form in the stream and are narrowed to the platform's
    // size_t only for the call.
    const uint64_t count = ReadItem<uint64_t>(stream);
    const uint64_t stride = ReadItem<uint64_t>(stream);
    device.CreateComputeBuffer(buffer, size_t(count), size_t(stride), ReadItem<uint32_t>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeDestroyComputeBuffer(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.DestroyComputeBuffer(ReadItem<ComputeBufferID>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeUpdateComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const uint32_t count = ReadItem<uint32_t>(stream);
    const uint32_t dirtyMask = ReadItem<uint32_t>(stream);
    // The count sizes four arrays, so it is bounded first: 65535 passes, 65536 does not. The
    // all-ones size is certain to fail IsTransportableSize, which logs the command and yields
    // false, so here RunAssignedCommand reports false to its caller, unlike the other rejections
    // in these decoders.
    if (count > 0xFFFFu)
        return IsTransportableSize(~uint64_t(0), kGfxCmd_UpdateComputeConstantBuffers);
    dynamic_array<ConstantBufferHandle> handles(kMemTempAlloc);
    dynamic_array<uint32_t> sizes(kMemTempAlloc), offsets(kMemTempAlloc);
    dynamic_array<int> bindPoints(kMemTempAlloc);
    handles.resize_initialized(count);
    sizes.resize_initialized(count);
    offsets.resize_initialized(count);
    bindPoints.resize_initialized(count);
    // Entries arrive interleaved as cell, size, offset and bind point, while the device wants a
    // separate array for each. Element i of all four arrays describes the same buffer, and a null
    // cell keeps its place with a default handle.
    for (uint32_t i = 0; i < count; ++i)
    {
        const ClientDeviceConstantBuffer* cell = ReadPointer<ClientDeviceConstantBuffer>(stream);
        handles[i] = cell != nullptr ? cell->handle : ConstantBufferHandle();
        sizes[i] = ReadItem<uint32_t>(stream);
        offsets[i] = ReadItem<uint32_t>(stream);
        bindPoints[i] = ReadItem<int32_t>(stream);
    }
    // The contents for all the buffers come as one streamed block after the entries, so its size
    // can be read only once the loop has consumed every entry.
    const uint64_t dataSize = ReadItem<uint64_t>(stream);
    if (!IsTransportableSize(dataSize, kGfxCmd_UpdateComputeConstantBuffers))
        return true;
    uint8_t* data = static_cast<uint8_t*>(GrowTempBuffer(size_t(dataSize)));
    if (!ReadStreamedWhole(stream, data, uint32_t(dataSize)))
        return true;
    device.UpdateComputeConstantBuffers(count, handles.data(), dirtyMask, size_t(dataSize), data, sizes.data(),
                                        offsets.data(), bindPoints.data());
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeSetComputeProgram(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
    // A null cell still reaches the device, as a default handle, rather than being skipped;
    // otherwise the previously set program would stay in place.
    device.SetComputeProgram(cell != nullptr ? cell->handle : ComputeProgramHandle());
    return true;
}

bool GfxDeviceWorker::DecodeUpdateComputeResources(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    using TextureEntry = GfxCmdComputeTexture;
    using InputEntry = GfxCmdComputeInput;
    using OutputEntry = GfxCmdComputeOutput;
    // Each of the four arrays is preceded by its own count, so a count must be read before its
    // array and each array before the next count. The pointers refer to the stream's memory and
    // stay in use until the call below, which is why the release waits until the end.
    const uint32_t textureCount = ReadItem<uint32_t>(stream);
    const TextureEntry* textures = ReadArray<TextureEntry>(stream, textureCount, kGfxCmd_UpdateComputeResources);
    const uint32_t samplerCount = ReadItem<uint32_t>(stream);
    const uint32_t* samplers = ReadArray<uint32_t>(stream, samplerCount, kGfxCmd_UpdateComputeResources);
    const uint32_t inputCount = ReadItem<uint32_t>(stream);
    const InputEntry* inputs = ReadArray<InputEntry>(stream, inputCount, kGfxCmd_UpdateComputeResources);
    const uint32_t outputCount = ReadItem<uint32_t>(stream);
    const OutputEntry* outputs = ReadArray<OutputEntry>(stream, outputCount, kGfxCmd_UpdateComputeResources);
    // An empty group is normal and gives null with a zero count. Null with any other count means
    // the group could not be read, and then the whole update is dropped rather than applied in
    // part.
    if ((textures == nullptr && textureCount != 0) || (samplers == nullptr && samplerCount != 0) ||
        (inputs == nullptr && inputCount != 0) || (outputs == nullptr && outputCount != 0))
        return true;
    dynamic_array<TextureID> textureIDs(kMemTempAlloc), outputTextures(kMemTempAlloc);
    dynamic_array<int> textureDims(kMemTempAlloc), textureBinds(kMemTempAlloc), inputBinds(kMemTempAlloc),
        outputDims(kMemTempAlloc);
    dynamic_array<ComputeBufferID> inputBuffers(kMemTempAlloc), outputBuffers(kMemTempAlloc);
    dynamic_array<uint32_t> outputBinds(kMemTempAlloc);
    dynamic_array<int32_t> inputCounters(kMemTempAlloc), outputCounters(kMemTempAlloc);
    // Records are split into one array per field, as the device expects. Samplers need no such
    // step: they already arrive as a plain array and are passed from the stream directly.
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        textureIDs.push_back(textures[i].texture);
        textureDims.push_back(textures[i].dimension);
        textureBinds.push_back(textures[i].bindPoint);
    }
    for (uint32_t i = 0; i < inputCount; ++i)
    {
        inputBuffers.push_back(inputs[i].buffer);
        inputBinds.push_back(inputs[i].bindPoint);
        // Two words are pushed per input, so input i owns elements 2i and 2i+1: three inputs give
        // six words, seen by the device as three counters. The order of the pair must be kept.
        inputCounters.push_back(inputs[i].counter[0]);
        inputCounters.push_back(inputs[i].counter[1]);
    }
    for (uint32_t i = 0; i < outputCount; ++i)
    {
        // Each output carries both a buffer and a texture ID, and both are pushed whatever they
        // hold, so all output arrays have outputCount entries and the same index.
        outputBuffers.push_back(outputs[i].buffer);
        outputTextures.push_back(outputs[i].texture);
        outputDims.push_back(outputs[i].dimension);
        outputBinds.push_back(outputs[i].bindPoint);
        outputCounters.push_back(outputs[i].counter[0]);
        outputCounters.push_back(outputs[i].counter[1]);
    }
    // A counter is two 32-bit words, gathered as such.
    device.UpdateComputeResources(textureCount, textureIDs.data(), textureDims.data(), textureBinds.data(),
                                  samplerCount, samplers, inputCount, inputBuffers.data(), inputBinds.data(),
                                  reinterpret_cast<const ComputeBufferCounter*>(inputCounters.data()), outputCount,
                                  outputBuffers.data(), outputTextures.data(), outputDims.data(), outputBinds.data(),
                                  reinterpret_cast<const ComputeBufferCounter*>(outputCounters.data()));
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeDispatchComputeProgram(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
    // Three reads of the same type follow one another, so they are separate statements; placed
    // inside the call, the compiler could mix up x, y and z.
    const uint32_t x = ReadItem<uint32_t>(stream);
    const uint32_t y = ReadItem<uint32_t>(stream);
    const uint32_t z = ReadItem<uint32_t>(stream);
    device.DispatchComputeProgram(cell != nullptr ? cell->handle : ComputeProgramHandle(), x, y, z);
    return true;
}

bool GfxDeviceWorker::DecodeDispatchComputeProgramIndirect(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const ClientDeviceComputeProgram* cell = ReadPointer<ClientDeviceComputeProgram>(stream);
    const ComputeBufferID buffer = ReadItem<ComputeBufferID>(stream);
    const uint32_t offset = ReadItem<uint32_t>(stream);
    // The buffer and offset select the indirect overload of DispatchComputeProgram; the decoder
    // above calls the one taking three numbers. A missing cell again becomes a default handle.
    device.DispatchComputeProgram(cell != nullptr ? cell->handle : ComputeProgramHandle(), buffer, offset);
    return true;
}
