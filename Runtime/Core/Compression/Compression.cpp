/*
 * Turns a format number into a newly allocated codec object. The two functions accept different
 * sets: LZMA and LZ4HC data can be decompressed but not compressed here.
 */
#include "Runtime/Core/Compression/Compression.h"

#include "Runtime/Core/Compression/Lz4Compression.h"
#include "Runtime/Core/Compression/LzmaDecompressor.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

Compressor* CreateCompressor(int type, MemLabelIdentifier label)
{
    switch (type)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLz4:
        return TAVLO_NEW(Lz4Compressor, label)();
    default:
        ErrorString(Format("Compressing this format (%d) is not supported on this platform.", type).c_str());
        return nullptr;
    }
}

Decompressor* CreateDecompressor(int type, MemLabelIdentifier label)
{
    switch (type)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLzma:
        return TAVLO_NEW(LzmaDecompressor, label)();
    case kCompressionLz4:
    // The object made for LZ4HC is the plain LZ4 decoder, so its GetType() answers kCompressionLz4
    // (2) and not the 3 that was asked for.
    case kCompressionLz4HC:
        return TAVLO_NEW(Lz4Decompressor, label)();
    default:
        ErrorString(Format("Decompressing this format (%d) is not supported on this platform.", type).c_str());
        return nullptr;
    }
}
