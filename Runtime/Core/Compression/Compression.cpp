#include "Runtime/Core/Compression/Compression.h"

#include <cstdio>

#include "Runtime/Core/Compression/Lz4Compression.h"
#include "Runtime/Core/Compression/LzmaDecompressor.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
void ReportUnsupported(const char* format, int type)
{
    char message[96];
    snprintf(message, sizeof(message), format, type);
    ErrorString(message);
}
}

Compressor* CreateCompressor(int type, MemLabelIdentifier label)
{
    switch (type)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLz4:
            return TAVLO_NEW(Lz4Compressor, label)();
        default:
            ReportUnsupported("Compressing this format (%d) is not supported on this platform.", type);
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
        case kCompressionLz4HC:
            return TAVLO_NEW(Lz4Decompressor, label)();
        default:
            ReportUnsupported("Decompressing this format (%d) is not supported on this platform.", type);
            return nullptr;
    }
}
