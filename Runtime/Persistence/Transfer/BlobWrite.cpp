/*
 * Writes blocks and relative pointers into a growing byte array. TransferPtrImpl predicts where
 * the next block will start, Push creates it there, and ReduceCopyImpl may then drop it in favour
 * of an equal earlier run. Positions are kept as offsets because growth can move the array.
 */
#include "Runtime/Persistence/Transfer/BlobWrite.h"

BlobWrite::BlobWrite(container& output, TransferInstructionFlags flags, BuildTargetPlatform platform)
    : ::TransferBase(flags), m_Output(output), m_Platform(platform), m_Use64Ptr(IsBuildTarget64BitBlob(platform)),
      m_SwapEndian((uint32_t(flags) & kTransferSwapEndian) != 0)
{
}

void BlobWrite::Push(size_t size, const void* source, size_t alignment)
{
    const size_t start = AlignUp(m_Output.size(), alignment);
    m_Context.push_back(TypeContext{start, 0, source, size});
    m_Output.resize_initialized(start + size, 0);
    // Fields inside this block must not open blocks of their own; the next non-null pointer sets
    // the flag again.
    m_Push = false;
}

void BlobWrite::TransferPtrImpl(bool isNotNull, ReduceCopyData* reduce, size_t alignment)
{
    m_Push = isNotNull;
    // Must match the start Push computes, so nothing may be appended in between. With 20 bytes out
    // and alignment 16, both give 32.
    const size_t target = AlignUp(m_Output.size(), alignment);
    const TypeContext& context = m_Context.back();
    const size_t position = context.dataStart + context.writeOffset;
    WritePtrValueAtLocation(position, isNotNull ? int64_t(target) - int64_t(position) : 0);
    if (reduce != nullptr)
    {
        if (isNotNull)
            *reduce = ReduceCopyData{position, target, m_Output.size()};
        else
            *reduce = ReduceCopyData{kNullReduceData, kNullReduceData, kNullReduceData};
    }
    m_Context.back().writeOffset += PointerSize();
}

void BlobWrite::ReduceCopyImpl(const ReduceCopyData& reduce, size_t alignment)
{
    // An alignment of zero would keep the search below from advancing.
    if (!m_ReduceCopy || reduce.dataStart == 0 || reduce.dataStart == kNullReduceData || alignment == 0)
        return;
    const size_t length = m_Output.size() - reduce.dataStart;
    const uint8_t* data = m_Output.data() + reduce.dataStart;
    // Stepping by the alignment keeps each candidate aligned, and a match must end before the new
    // data.
    for (size_t p = 0; p < reduce.dataStart && p + length <= reduce.blobSize; p += alignment)
    {
        if (memcmp(m_Output.data() + p, data, length) != 0)
            continue;
        WritePtrValueAtLocation(reduce.ptrPosition, int64_t(p) - int64_t(reduce.ptrPosition));
        // Drops the copy together with any padding before it.
        m_Output.resize_uninitialized(reduce.blobSize);
        return;
    }
}

void BlobWrite::WritePtrValueAtLocation(size_t position, int64_t value)
{
    if (m_Use64Ptr)
    {
        if (m_SwapEndian)
            SwapEndianBytes(value);
        memcpy(m_Output.data() + position, &value, 8);
    }
    else
    {
        // Narrowed before swapping, so the low four bytes are the ones kept.
        int32_t narrow = int32_t(value);
        if (m_SwapEndian)
            SwapEndianBytes(narrow);
        memcpy(m_Output.data() + position, &narrow, 4);
    }
}

bool BlobWrite::DoesBuildTargetSupportBlobification(BuildTargetPlatform, TransferInstructionFlags flags)
{
    return (uint32_t(flags) & kTransferBlobData) != 0;
}

bool BlobWrite::IsBuildTarget64BitBlob(BuildTargetPlatform platform)
{
    const int q = int(platform) + 2;
    // The range check keeps the shift valid. The mask has bits 0, 21, 26 and 27 set, so platform
    // values -2, 19, 24 and 25 give true.
    return q >= 0 && q <= 27 && ((0xC200001u >> q) & 1u) != 0;
}
