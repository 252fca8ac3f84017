// The worker's decoders of the commands for textures (GfxDevice.h section 12).
// Each reads its payload in the order the client wrote it (GfxCommandStream.h) and runs it on the
// real device; GfxDeviceWorkerCommands.cpp dispatches to them from the command list.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorkerDecoding.h"

// The stream carries the client's surface proxy, so RealSurface has to turn it into the surface
// the device knows before the call. The device works through m_Device alone and is not given the
// proxy.
bool GfxDeviceWorker::DecodeGenerateRenderSurfaceMips(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.GenerateRenderSurfaceMips(RealSurface(ReadPointer<ClientDeviceRenderSurface>(stream)));
    // Stream space is given back only once the command has used what it read; the upload decoders
    // below depend on the same order for their bulk data.
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeRegisterNativeTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    // The whole record is copied out of the stream in one read, so its fields stay usable whatever
    // is read afterwards. The native texture is cast to intptr_t for the device call.
    const GfxCmdRegisterNativeTexture p = ReadItem<GfxCmdRegisterNativeTexture>(stream);
    device.RegisterNativeTexture(p.texture, intptr_t(p.nativeTexture), p.dimension);
    return true;
}

bool GfxDeviceWorker::DecodeUnregisterNativeTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.UnregisterNativeTexture(ReadItem<TextureID>(stream));
    return true;
}

bool GfxDeviceWorker::DecodeUploadTexture2D(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUploadTexture2D p = ReadItem<GfxCmdUploadTexture2D>(stream);
    // The sign is tested before the casts below, because a dataSize of -1 would become 4294967295
    // as uint32_t. The decoder leaves here without a device call and without touching the bulk
    // data.
    if (p.dataSize < 0)
        return IsTransportableSize(uint64_t(-1), kGfxCmd_UploadTexture2D);
    // Bit 0 of uploadFlags chooses how the bytes are fetched, so it has to agree with the way the
    // client wrote them: flags 0 goes with BufferData(..., false) on the writing side.
    const void* data = ReadBufferData(stream, uint32_t(p.dataSize), (p.uploadFlags & 1) != 0);
    // Null with a non-zero size means the bytes could not be had, and the device must not see such
    // an upload. Null with size 0 is not a failure and goes on to the device.
    if (data == nullptr && uint32_t(p.dataSize) != 0)
        return true;
    device.UploadTexture2D(p.texture, p.dimension, static_cast<const uint8_t*>(data), p.dataSize, p.width, p.height,
                           p.format, p.mipCount, p.uploadFlags, p.usageMode, p.colorSpace);
    // The device has to be done with data before this call and the release after it, since the
    // pointer came from ReadBufferData and the stream may reuse the space once it is released.
    ReadBufferDataComplete();
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeUploadTextureSubData2D(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUploadTextureSubData2D p = ReadItem<GfxCmdUploadTextureSubData2D>(stream);
    if (p.dataSize < 0)
        return IsTransportableSize(uint64_t(-1), kGfxCmd_UploadTextureSubData2D);
    // Unlike the full uploads, a partial upload has no flag to choose the transport: the last
    // argument is fixed to false, so the client must write these bytes the same way.
    const void* data = ReadBufferData(stream, uint32_t(p.dataSize), false);
    if (data == nullptr && uint32_t(p.dataSize) != 0)
        return true;
    device.UploadTextureSubData2D(p.texture, static_cast<const uint8_t*>(data), p.dataSize, p.mipLevel, p.x, p.y,
                                  p.width, p.height, p.format, p.colorSpace);
    ReadBufferDataComplete();
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeUploadTextureCube(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUploadTextureCube p = ReadItem<GfxCmdUploadTextureCube>(stream);
    if (p.dataSize < 0)
        return IsTransportableSize(uint64_t(-1), kGfxCmd_UploadTextureCube);
    // Only dataSize decides how many bytes leave the stream; faceDataSize is handed to the device
    // as it came.
    const void* data = ReadBufferData(stream, uint32_t(p.dataSize), (p.uploadFlags & 1) != 0);
    if (data == nullptr && uint32_t(p.dataSize) != 0)
        return true;
    device.UploadTextureCube(p.texture, static_cast<const uint8_t*>(data), p.dataSize, p.faceDataSize, p.size, p.format,
                             p.mipCount, p.uploadFlags, p.colorSpace);
    ReadBufferDataComplete();
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeUploadTexture3D(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUploadTexture3D p = ReadItem<GfxCmdUploadTexture3D>(stream);
    if (p.dataSize < 0)
        return IsTransportableSize(uint64_t(-1), kGfxCmd_UploadTexture3D);
    const void* data = ReadBufferData(stream, uint32_t(p.dataSize), (p.uploadFlags & 1) != 0);
    if (data == nullptr && uint32_t(p.dataSize) != 0)
        return true;
    device.UploadTexture3D(p.texture, static_cast<const uint8_t*>(data), p.dataSize, p.width, p.height, p.depth,
                           p.format, p.mipCount, p.uploadFlags);
    ReadBufferDataComplete();
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeUploadTexture2DArray(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUploadTexture2DArray p = ReadItem<GfxCmdUploadTexture2DArray>(stream);
    // The record holds the size of one element, so the total is worked out here: elementSize 8 and
    // elementCount 2 give 16 bytes. A negative count or an elementSize above 0x7FFFFFFF becomes
    // the largest 64-bit value, which the check below is meant to refuse.
    const uint64_t size =
        p.elementCount < 0 || p.elementSize > 0x7FFFFFFFu ? ~uint64_t(0) : p.elementSize * uint64_t(p.elementCount);
    // This check has to come before size is narrowed to uint32_t: a total of 0x100000010 would
    // otherwise be read as 16 bytes while the device was told of far more.
    if (!IsTransportableSize(size, kGfxCmd_UploadTexture2DArray))
        return true;
    const void* data = ReadBufferData(stream, uint32_t(size), (p.uploadFlags & 1) != 0);
    if (data == nullptr && uint32_t(size) != 0)
        return true;
    // The device receives the size of one element and the count, not the total read from the
    // stream, so both must be the values the total was made from.
    device.UploadTexture2DArray(p.texture, static_cast<const uint8_t*>(data), size_t(p.elementSize), p.width, p.height,
                                p.elementCount, p.format, p.mipCount, p.uploadFlags, p.colorSpace);
    ReadBufferDataComplete();
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeUploadTextureCubeArray(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUploadTextureCubeArray p = ReadItem<GfxCmdUploadTextureCubeArray>(stream);
    // elementSize is the size of one face here, hence the factor 6: elementSize 16 and cubeCount 2
    // give 16 * 2 * 6 = 192 bytes.
    const uint64_t size =
        p.cubeCount < 0 || p.elementSize > 0x7FFFFFFFu ? ~uint64_t(0) : p.elementSize * uint64_t(p.cubeCount) * 6;
    if (!IsTransportableSize(size, kGfxCmd_UploadTextureCubeArray))
        return true;
    const void* data = ReadBufferData(stream, uint32_t(size), (p.uploadFlags & 1) != 0);
    if (data == nullptr && uint32_t(size) != 0)
        return true;
    device.UploadTextureCubeArray(p.texture, static_cast<const uint8_t*>(data), size_t(p.elementSize), p.size,
                                  p.cubeCount, p.format, p.mipCount, p.uploadFlags, p.colorSpace);
    ReadBufferDataComplete();
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeDeleteTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    device.DeleteTexture(ReadItem<TextureID>(stream));
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCreateSparseTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdCreateSparseTexture p = ReadItem<GfxCmdCreateSparseTexture>(stream);
    const SparseTextureInfo info =
        device.CreateSparseTexture(p.texture, p.width, p.height, p.format, p.mipCount, p.colorSpace);
    // The result pointer leads to memory the client supplied, which must stay valid until the
    // Signal below. A null pointer means nobody wants the info, and the texture is still created.
    if (p.result != nullptr)
        *p.result = info;
    stream.ReadReleaseData();
    // Signal comes last, so that a client waiting on it finds *p.result already written.
    Signal();
    return true;
}

bool GfxDeviceWorker::DecodeUploadSparseTextureTile(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdUploadSparseTextureTile p = ReadItem<GfxCmdUploadSparseTextureTile>(stream);
    if (p.dataSize < 0)
        return IsTransportableSize(uint64_t(-1), kGfxCmd_UploadSparseTextureTile);
    // With size 0 the stream is not asked for data at all, and the device gets a null pointer with
    // size 0. The other uploads call ReadBufferData even then.
    const void* data = p.dataSize != 0 ? ReadBufferData(stream, uint32_t(p.dataSize), false) : nullptr;
    if (data == nullptr && p.dataSize != 0)
        return true;
    device.UploadSparseTextureTile(p.texture, p.tileX, p.tileY, p.mip, static_cast<const uint8_t*>(data), p.dataSize,
                                   p.dstPitch);
    ReadBufferDataComplete();
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCopyTexture(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdCopyTexturePair p = ReadItem<GfxCmdCopyTexturePair>(stream);
    device.CopyTexture(p.source, p.destination);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCopyTextureRegion(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdCopyTextureRegion p = ReadItem<GfxCmdCopyTextureRegion>(stream);
    device.CopyTexture(p.source, p.srcElement, p.srcMip, p.srcMipCount, p.destination, p.dstElement, p.dstMip,
                       p.dstMipCount);
    stream.ReadReleaseData();
    return true;
}

bool GfxDeviceWorker::DecodeCopyTextureRegionMip(ThreadedStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_Device;
    const GfxCmdCopyTextureRegionMip p = ReadItem<GfxCmdCopyTextureRegionMip>(stream);
    // Seven source values and five destination values travel as plain int32_t arrays, so the
    // compiler cannot notice a swapped index. The order in the record has to be exactly the
    // parameter order of this CopyTexture overload.
    const int32_t* s = p.srcArgs;
    const int32_t* d = p.dstArgs;
    device.CopyTexture(p.source, s[0], s[1], s[2], s[3], s[4], s[5], s[6], p.destination, d[0], d[1], d[2], d[3], d[4]);
    stream.ReadReleaseData();
    return true;
}
