/*
 * Declares the block codecs for LZ4, whose size limit is one shared check in the decompressor.
 * Neither class has data members, and all work is done on the caller's buffers.
 */
#pragma once
// LZ4 block compression (level ignored, no streaming) and decompression of LZ4 and LZ4HC blocks.
#include "Runtime/Core/Compression/Compression.h"

class Lz4Compressor final : public Compressor
{
public:
    CompressionType GetType() const override { return kCompressionLz4; }
    // Gives 0 for a size the shared check refuses; 2147483646 is the largest it lets through.
    size_t CalculateCompressedBufferSize(size_t size) const override;
    bool CompressMemory(const void* src, size_t srcSize, void* dst, size_t& dstSize,
                        CompressionLevel level) const override;
    // Refuses without touching the context, so there is nothing for CompressStreamDeinit to
    // release.
    bool CompressStreamInit(void*&, CompressionLevel) const override { return false; }
    void CompressStreamDeinit(void*) const override {}
    bool CompressStream(void*, const void*, size_t&, void*, size_t&, bool) const override { return false; }
};

class Lz4Decompressor final : public Decompressor
{
public:
    // LZ4 works with int sizes.
    static bool ValidateBufferSize(size_t size) { return size < 2147483647u; }

    CompressionType GetType() const override { return kCompressionLz4; }
    bool DecompressMemory(const void* src, size_t& srcSize, void* dst, size_t& dstSize) const override;
    // Streaming is refused here too: a caller has to hand over a whole block through
    // DecompressMemory.
    bool DecompressStreamInit(void*&) const override { return false; }
    void DecompressStreamDeinit(void*) const override {}
    bool DecompressStream(void*, const void*, size_t&, void*, size_t&, bool) const override { return false; }
};
