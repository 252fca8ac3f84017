#pragma once
// The stored record of a texture whose pixels lie in a resource file, for the streaming tests here
// and the live GL ones.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/TemporaryFolder.h"

// The stored record of a texture whose pixels lie in a resource file; cubes add their (empty)
// list of source textures.
struct StreamedTextureRecord
{
    core::string name = "streamed";
    int width = 0, height = 0, completeImageSize = 0, format = kTexFormatRGBA32, mipCount = 1;
    bool readable = false;
    int imageCount = 1, dimension = 2;
    TextureSettings settings;
    int usageMode = 0, colorSpace = 0;
    StreamingInfo stream;
    bool cube = false;
    std::vector<int32_t> sources;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(completeImageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(usageMode, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        uint32_t count = 0;
        transfer.TransferTypeless(&count, "image data");
        transfer.TransferTypelessData(0, nullptr);
        transfer.TransferResourceImage(kResourceImageStream, "m_StreamData", stream, nullptr, 0);
        if (cube)
        {
            transfer.Transfer(sources, "m_SourceTextures");
            transfer.Align();
        }
    }
};

inline void ReadStreamedRecord(Texture2D& texture, StreamedTextureRecord& record)
{
    const std::vector<uint8_t> bytes = WriteStreamed<false>(record);
    MemoryBlockSource source(bytes);
    StreamedBinaryRead<false> in;
    in.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
    texture.VirtualRedirectTransfer(in);
}

// Bytes that differ from texel to texel and from row to row.
inline std::vector<uint8_t> StreamedTexturePattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 31 + seed + (i >> 8));
    return bytes;
}

// A width x height RGBA32 record (six faces for a cube) whose bytes, returned in stored, lie at
// offset 8 of the file in the folder; a file named "missing.resS" is not written.
inline StreamedTextureRecord MakeStreamedRGBA32Record(TemporaryFolder& folder, const std::string& file, int width,
                                                      int height, bool cube, std::vector<uint8_t>& stored)
{
    StreamedTextureRecord record;
    record.width = width;
    record.height = height;
    record.completeImageSize = width * height * 4;
    record.imageCount = cube ? 6 : 1;
    record.dimension = cube ? kTexDimCUBE : kTexDim2D;
    record.cube = cube;
    record.stream.offset = 8;
    record.stream.size = uint32_t(record.completeImageSize * record.imageCount);
    record.stream.path = folder.PathOf(file).c_str();
    stored = StreamedTexturePattern(record.stream.size, uint8_t(width));
    if (file != "missing.resS")
        folder.WriteFile(file, std::string(8, 'h') + std::string(stored.begin(), stored.end()));
    return record;
}
