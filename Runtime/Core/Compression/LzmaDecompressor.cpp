#include "Runtime/Core/Compression/LzmaDecompressor.h"

#include <lzma/LzmaDec.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The property bytes come from the data and size the decoder's tables, so an allocation the data
// asks for may fail quietly: the call then returns false instead of reporting out of memory.
void* SzAlloc(void*, size_t size)
{
    return malloc_internal(size, kDefaultMemoryAlignment, kMemFile, kAllocateOptionMayFail, __FILE__, __LINE__);
}

void SzFree(void*, void* address)
{
    if (address != nullptr)
        free_alloc_internal(address, kMemFile);
}

ISzAlloc s_LzmaAllocator = {SzAlloc, SzFree};

struct LzmaStreamContext
{
    CLzmaDec decoder;
    bool propertiesRead;
    // The whole output of the stream, when the caller knows it: the dictionary need not be larger.
    uint64_t outputLimit;
    // The dictionary the stream names; the window grows towards it with what is really decoded.
    SizeT dictionarySize;
};

// A stream's window starts this small: the stored property bytes and sizes may name gigabytes that
// a few bytes of input never produce, so memory follows the output instead.
constexpr SizeT kFirstWindowSize = SizeT(64) << 10;

// Until it first wraps, the window holds the output linearly from its start, so it can move to a
// larger block with the decoder's positions unchanged.
bool GrowWindow(CLzmaDec& decoder, SizeT dictionarySize)
{
    const SizeT size = std::min(dictionarySize, std::max(decoder.dicBufSize * 2, kFirstWindowSize));
    Byte* const window = static_cast<Byte*>(SzAlloc(nullptr, size));
    if (window == nullptr)
        return false;
    if (decoder.dic != nullptr)
    {
        memcpy(window, decoder.dic, decoder.dicPos);
        SzFree(nullptr, decoder.dic);
    }
    decoder.dic = window;
    decoder.dicBufSize = size;
    return true;
}

// LzmaDec_DecodeToBuf over a window that grows up to the dictionary before it wraps.
SRes DecodeIntoGrowingWindow(LzmaStreamContext& stream, Byte* dest, SizeT* destLen, const Byte* src,
                             SizeT* srcLen, ELzmaFinishMode finishMode, ELzmaStatus* status)
{
    CLzmaDec& decoder = stream.decoder;
    SizeT outSize = *destLen;
    SizeT inSize = *srcLen;
    *srcLen = *destLen = 0;
    for (;;)
    {
        if (decoder.dicPos == decoder.dicBufSize)
        {
            if (decoder.dicBufSize < stream.dictionarySize)
            {
                if (!GrowWindow(decoder, stream.dictionarySize))
                    return SZ_ERROR_MEM;
            }
            else
                decoder.dicPos = 0;
        }
        const SizeT dicPos = decoder.dicPos;
        SizeT limit = dicPos + outSize;
        ELzmaFinishMode mode = finishMode;
        if (outSize > decoder.dicBufSize - dicPos)
        {
            limit = decoder.dicBufSize;
            mode = LZMA_FINISH_ANY;
        }
        SizeT inCurrent = inSize;
        const SRes result = LzmaDec_DecodeToDic(&decoder, limit, src, &inCurrent, mode, status);
        src += inCurrent;
        inSize -= inCurrent;
        *srcLen += inCurrent;
        const SizeT produced = decoder.dicPos - dicPos;
        memcpy(dest, decoder.dic + dicPos, produced);
        dest += produced;
        outSize -= produced;
        *destLen += produced;
        if (result != SZ_OK)
            return result;
        if (produced == 0 || outSize == 0)
            return SZ_OK;
    }
}

void ResetStreamContext(LzmaStreamContext& context)
{
    // Safe on a decoder that never allocated: it frees null tables and clears the pointers.
    LzmaDec_Free(&context.decoder, &s_LzmaAllocator);
    context.decoder.dicBufSize = 0;
    context.decoder.dicPos = 0;
    context.dictionarySize = 0;
    context.propertiesRead = false;
    context.outputLimit = UINT64_MAX;
}

// Handed to the decoder in place of a null input: it does arithmetic on the pointer it is given.
const Byte kNoInput = 0;
} // namespace

bool LzmaDecompressor::DecompressMemory(const void* src, size_t& srcSize, void* dst, size_t& dstSize) const
{
    if (src == nullptr || srcSize < kPropertySize)
        return false;
    const Byte* const properties = static_cast<const Byte*>(src);
    SizeT consumed = srcSize - kPropertySize;
    SizeT produced = dstSize;
    ELzmaStatus status;
    // Running out of input before the output is full is SZ_ERROR_INPUT_EOF, so a truncated block fails.
    const SRes result = LzmaDecode(static_cast<Byte*>(dst), &produced, properties + kPropertySize, &consumed,
                                   properties, kPropertySize, LZMA_FINISH_ANY, &status, &s_LzmaAllocator);
    if (result != SZ_OK)
        return false;
    srcSize = consumed + kPropertySize;
    dstSize = produced;
    return true;
}

bool LzmaDecompressor::DecompressStreamInit(void*& context) const
{
    if (context == nullptr)
    {
        void* block = TAVLO_MALLOC(kMemFile, sizeof(LzmaStreamContext));
        if (block == nullptr)
            return false;
        LzmaStreamContext* created = new (block) LzmaStreamContext;
        LzmaDec_Construct(&created->decoder);
        created->decoder.dicBufSize = 0;
        created->decoder.dicPos = 0;
        created->dictionarySize = 0;
        created->propertiesRead = false;
        created->outputLimit = UINT64_MAX;
        context = created;
        return true;
    }
    ResetStreamContext(*static_cast<LzmaStreamContext*>(context));
    return true;
}

void LzmaDecompressor::LimitStreamOutput(void* context, uint64_t outputSize) const
{
    if (context != nullptr)
        static_cast<LzmaStreamContext*>(context)->outputLimit = outputSize;
}

void LzmaDecompressor::DecompressStreamDeinit(void* context) const
{
    if (context == nullptr)
        return;
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    ResetStreamContext(*stream);
    stream->~LzmaStreamContext();
    TAVLO_FREE(kMemFile, stream);
}

bool LzmaDecompressor::DecompressStream(void* context, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                                        bool finish) const
{
    if (context == nullptr)
        return false;
    LzmaStreamContext& stream = *static_cast<LzmaStreamContext*>(context);
    const Byte* input = src != nullptr ? static_cast<const Byte*>(src) : &kNoInput;
    size_t available = src != nullptr ? srcSize : 0;
    size_t consumed = 0;

    if (!stream.propertiesRead)
    {
        if (available < kPropertySize)
            return false;
        // The stored dictionary size (up to 4 GiB) is allocated before anything is decoded.
        Byte properties[kPropertySize];
        memcpy(properties, input, kPropertySize);
        const uint32_t dictionary = uint32_t(properties[1]) | uint32_t(properties[2]) << 8 |
                                    uint32_t(properties[3]) << 16 | uint32_t(properties[4]) << 24;
        if (dictionary > stream.outputLimit)
        {
            const uint32_t limited = uint32_t(stream.outputLimit);
            for (int i = 0; i < 4; ++i)
                properties[1 + i] = Byte(limited >> (8 * i));
        }
        // Only the probability tables now; the window follows the output (DecodeIntoGrowingWindow).
        if (LzmaDec_AllocateProbs(&stream.decoder, properties, kPropertySize, &s_LzmaAllocator) != SZ_OK)
            return false;
        stream.dictionarySize = stream.decoder.prop.dicSize;
        if (!GrowWindow(stream.decoder, stream.dictionarySize))
            return false;
        LzmaDec_Init(&stream.decoder);
        stream.propertiesRead = true;
        input += kPropertySize;
        available -= kPropertySize;
        consumed = kPropertySize;
    }

    Byte* const output = static_cast<Byte*>(dst);
    size_t produced = 0;
    while (produced < dstSize)
    {
        SizeT outLength = dstSize - produced;
        SizeT inLength = available;
        ELzmaStatus status;
        const SRes result = DecodeIntoGrowingWindow(stream, output + produced, &outLength, input, &inLength,
                                                    finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        produced += outLength;
        consumed += inLength;
        input += inLength;
        available -= inLength;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // A stream already past its end mark makes no progress; stop instead of spinning.
        if (outLength == 0 && inLength == 0)
            break;
    }
    srcSize = consumed;
    dstSize = produced;
    return true;
}
