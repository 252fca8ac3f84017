#pragma once
// Test and benchmark data for the decompressors: compressible text and encoders from the libraries
// themselves (liblz4, the LZMA SDK encoder), so the engine's decoders meet real producers' output.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <lz4.h>
#include <lz4hc.h>
#include <lzma/LzmaEnc.h>

namespace compressiontest
{
using Bytes = std::vector<uint8_t>;

// Words drawn with a fixed generator: repetitive enough to compress, varied enough to need matches
// of every length.
inline Bytes MakeText(size_t size, uint32_t seed = 12345)
{
    static const char* const kWords[] = {"transform ", "hierarchy ", "mesh ", "renderer ", "the ",     "a ",
                                         "particle ",  "collision ", "\n",    "0123 ",     "shader\t", "zx"};
    Bytes out;
    out.reserve(size);
    uint32_t state = seed;
    while (out.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        const char* word = kWords[(state >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        for (; *word != 0 && out.size() < size; ++word)
            out.push_back(uint8_t(*word));
        if ((state & 0xF00) == 0)
            out.push_back(uint8_t(state >> 24)); // a few raw bytes
    }
    return out;
}

inline Bytes Lz4Compress(const Bytes& src, bool highCompression)
{
    Bytes out(size_t(LZ4_compressBound(int(src.size()))));
    const int n = highCompression
                      ? LZ4_compress_HC(reinterpret_cast<const char*>(src.data()), reinterpret_cast<char*>(out.data()),
                                        int(src.size()), int(out.size()), LZ4HC_CLEVEL_DEFAULT)
                      : LZ4_compress_default(reinterpret_cast<const char*>(src.data()),
                                             reinterpret_cast<char*>(out.data()), int(src.size()), int(out.size()));
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

inline void* SdkAlloc(void*, size_t size)
{
    return malloc(size);
}
inline void SdkFree(void*, void* address)
{
    free(address);
}

// The engine's LZMA layout: the five property bytes, then the raw stream; a dictionary of 0 is the
// level's own.
inline Bytes LzmaCompress(const Bytes& src, bool endMark, int level = 5, uint32_t dictionary = 0)
{
    ISzAlloc alloc = {SdkAlloc, SdkFree};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.numThreads = 1;
    props.writeEndMark = endMark ? 1 : 0;
    if (dictionary != 0)
        props.dictSize = dictionary;
    Bytes out(src.size() + src.size() / 2 + 1024);
    SizeT propsSize = LZMA_PROPS_SIZE;
    SizeT destLen = out.size() - LZMA_PROPS_SIZE;
    const SRes result = LzmaEncode(out.data() + LZMA_PROPS_SIZE, &destLen, src.data(), src.size(), &props, out.data(),
                                   &propsSize, endMark ? 1 : 0, nullptr, &alloc, &alloc);
    if (result != SZ_OK || propsSize != LZMA_PROPS_SIZE)
        return {};
    out.resize(LZMA_PROPS_SIZE + destLen);
    return out;
}
} // namespace compressiontest
