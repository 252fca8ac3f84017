#pragma once
// Compressor and decompressor objects selected by the CompressionType stored in the engine's data.
// The objects hold no state, so one object may serve several threads; a stream context belongs to
// one reader at a time. Failure is a false result (or a null object), never an exception.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

// Stored in files: the values are fixed.
enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3, // ordinary LZ4 block data; only the compressor differs
    kCompressionCount
};

// Handed through to a compressor; the LZ4 compressor ignores it. Archives default to 5.
enum CompressionLevel : int32_t
{
    kCompressionLevelNone = 0,
    kCompressionLevelFastest = 1,
    kCompressionLevelFast = 2,
    kCompressionLevelNormal = 3,
    kCompressionLevelHigh = 4,
    kCompressionLevelMaximum = 5
};

class Compressor
{
public:
    virtual ~Compressor() = default;
    virtual CompressionType GetType() const = 0;
    // Worst-case output size for size input bytes.
    virtual size_t CalculateCompressedBufferSize(size_t size) const = 0;
    // Compresses into at most dstSize bytes; on success dstSize holds the compressed size.
    virtual bool CompressMemory(const void* src, size_t srcSize, void* dst, size_t& dstSize,
                                CompressionLevel level) const = 0;
    virtual bool CompressStreamInit(void*& context, CompressionLevel level) const = 0;
    virtual void CompressStreamDeinit(void* context) const = 0;
    virtual bool CompressStream(void* context, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                                bool finish) const = 0;
};

class Decompressor
{
public:
    virtual ~Decompressor() = default;
    virtual CompressionType GetType() const = 0;
    // Decodes one block; on success srcSize/dstSize hold the bytes consumed and produced.
    virtual bool DecompressMemory(const void* src, size_t& srcSize, void* dst, size_t& dstSize) const = 0;
    // Creates the stream context when it is null, otherwise resets it.
    virtual bool DecompressStreamInit(void*& context) const = 0;
    // After DecompressStreamInit: the stream decodes to at most outputSize bytes in all, so no
    // window larger than that is needed, whatever the stored data asks for.
    virtual void LimitStreamOutput(void* context, uint64_t outputSize) const
    {
        (void)context;
        (void)outputSize;
    }
    virtual void DecompressStreamDeinit(void* context) const = 0;
    // On return the sizes hold the input consumed and the output produced by this call.
    virtual bool DecompressStream(void* context, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                                  bool finish) const = 0;
};

// A new object allocated under label (release it with TAVLO_DELETE and the same label), or null:
// type 0 gives null silently, an unsupported type logs an error and gives null.
Compressor* CreateCompressor(int type, MemLabelIdentifier label);
Decompressor* CreateDecompressor(int type, MemLabelIdentifier label);
