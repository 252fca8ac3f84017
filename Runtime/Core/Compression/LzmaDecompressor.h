#pragma once
// LZMA data: the five property bytes (lc/lp/pb, then the dictionary size as 32-bit little endian)
// followed by the raw stream, with no size field and no end mark required.
#include "Runtime/Core/Compression/Compression.h"

class LzmaDecompressor final : public Decompressor
{
public:
    enum
    {
        kPropertySize = 5
    };

    CompressionType GetType() const override { return kCompressionLzma; }
    bool DecompressMemory(const void* src, size_t& srcSize, void* dst, size_t& dstSize) const override;
    bool DecompressStreamInit(void*& context) const override;
    // The dictionary the property bytes name is cut to the output size (a dictionary as large as
    // everything decoded is never short).
    void LimitStreamOutput(void* context, uint64_t outputSize) const override;
    void DecompressStreamDeinit(void* context) const override;
    // The first call of a stream takes the property bytes (fewer than five fail).
    bool DecompressStream(void* context, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                          bool finish) const override;
};
