/*
 * Wraps the LZ4 library's block functions. The library takes int sizes, so each method checks its
 * size_t arguments before the casts.
 */
#include "Runtime/Core/Compression/Lz4Compression.h"

#include <lz4.h>

size_t Lz4Compressor::CalculateCompressedBufferSize(size_t size) const
{
    if (!Lz4Decompressor::ValidateBufferSize(size))
        return 0;
    return size_t(LZ4_compressBound(int(size)));
}

bool Lz4Compressor::CompressMemory(const void* src, size_t srcSize, void* dst, size_t& dstSize, CompressionLevel) const
{
    if (!Lz4Decompressor::ValidateBufferSize(srcSize) || !Lz4Decompressor::ValidateBufferSize(dstSize))
        return false;
    // The library returns 0 when the result does not fit dstSize; a buffer of
    // CalculateCompressedBufferSize bytes avoids that.
    const int produced =
        LZ4_compress_default(static_cast<const char*>(src), static_cast<char*>(dst), int(srcSize), int(dstSize));
    dstSize = produced > 0 ? size_t(produced) : 0;
    return produced > 0;
}

bool Lz4Decompressor::DecompressMemory(const void* src, size_t& srcSize, void* dst, size_t& dstSize) const
{
    if (!ValidateBufferSize(srcSize) || !ValidateBufferSize(dstSize))
        return false;
    // srcSize must be the exact length of the block. It stays as it is on success, since the
    // library consumes the whole block.
    const int produced =
        LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst), int(srcSize), int(dstSize));
    // The decoder's negative error code must not read as a huge length.
    dstSize = produced > 0 ? size_t(produced) : 0;
    return produced > 0;
}
