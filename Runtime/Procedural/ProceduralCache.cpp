/*
 * Keeps the generated textures of a procedural material on disk, one LZ4-compressed file per
 * texture, in a folder named after the material's hash. WriteProceduralCache stores the results
 * that did not come from the cache, and ReadProceduralCache loads them back and reports which ones
 * it found. An info file in the folder lists the texture files, and both functions keep it in step
 * with what is really there, deleting the folder when the list runs empty. A file is accepted only
 * when its header agrees with the size and format the material expects now.
 */
#include "Runtime/Procedural/ProceduralCache.h"

#include <lz4.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Kits/Substance/SubstanceRender.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
// Assembles the value byte by byte, low byte first, so neither the host's byte order nor the
// pointer's alignment matters: 78 56 34 12 gives 0x12345678. Each byte is widened before the
// shift, which keeps a high top byte out of the sign bit of an int.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

// Bytes are written in decimal without padding, so the name has 16 to 48 digits; a hash starting
// 0, 10, 255 starts the name with "010255".
std::string GetProceduralCacheFolderName(const uint8_t hash[16])
{
    std::string name;
    for (int i = 0; i < 16; ++i)
        name += Format("%d", int(hash[i]));
    return name;
}

std::string GetProceduralCacheFilename(const ProceduralTextureData& texture)
{
    return Format("%u.cache", texture.GetGraphUID());
}

// Adds up the levels from the largest down, halving each side and holding it at 1: 4x2 is followed
// by 2x1 and 1x1. The result 0 means there is no usable chain (an empty side, or a level without a
// size), and callers treat it as a failure.
size_t GetProceduralChainBytes(uint32_t pixelFormat, int width, int height, uint32_t mipmaps)
{
    if (width <= 0 || height <= 0)
        return 0;
    size_t bytes = 0;
    const int levels = SubstanceMipCount(width, height, mipmaps);
    for (int m = 0, w = width, h = height; m<levels; ++m, w = w> 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    {
        const size_t level = SubstanceLevelBytes(pixelFormat, w, h);
        if (level == 0)
            return 0;
        bytes += level;
    }
    return bytes;
}

// Checks the header before any allocation. A null out asks for this check alone, without
// decompressing. On success out receives a buffer from SubstanceSystem::OnMalloc that the caller
// must free through SubstanceSystem; on failure out is left untouched.
bool ParseCachedTexture(const uint8_t* bytes, size_t size, const SubstanceTexture& expected, SubstanceTexture* out)
{
    if (bytes == nullptr || size < kProceduralCacheHeaderSize || ReadU32(bytes) != kProceduralCacheMagic)
        return false;
    const uint32_t compressed = ReadU32(bytes + 12), uncompressed = ReadU32(bytes + 16);
    // The length must match exactly, so a truncated file and one with trailing bytes both fail.
    // The sum is made in 64 bits, where a stored size near 4 GB cannot wrap round to a small one.
    if (compressed == 0 || uncompressed == 0 || size != kProceduralCacheHeaderSize + uint64_t(compressed))
        return false;
    SubstanceTexture header{};
    header.level0Width = ReadU16(bytes + 4);
    header.level0Height = ReadU16(bytes + 6);
    header.pixelFormat = bytes[8];
    header.channelsOrder = bytes[9];
    header.mipmapCount = bytes[10];
    // Only size and format are compared; channel order and mipmap count are taken from the file as
    // they are.
    if (header.level0Width != expected.level0Width || header.level0Height != expected.level0Height ||
        header.pixelFormat != expected.pixelFormat)
        return false;
    // The stored size must be the chain the header describes, or the upload would read past it.
    const size_t chain =
        GetProceduralChainBytes(header.pixelFormat, header.level0Width, header.level0Height, header.mipmapCount);
    // LZ4's input limit also keeps the size within an int for the casts below.
    if (chain == 0 || chain != uncompressed || uncompressed > uint32_t(LZ4_MAX_INPUT_SIZE))
        return false;
    if (out == nullptr)
        return true;
    uint8_t* buffer = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(uncompressed, 16));
    if (buffer == nullptr)
        return false;
    const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(bytes + kProceduralCacheHeaderSize),
                                             reinterpret_cast<char*>(buffer), int(compressed), int(uncompressed));
    // LZ4 returns a negative number for malformed data. A short result fails too, since the rest
    // of the buffer would be uninitialised.
    if (produced != int(uncompressed))
    {
        SubstanceSystem::OnFree(buffer);
        return false;
    }
    header.buffer = buffer;
    *out = header;
    return true;
}

bool ReadCachedTexture(const std::string& path, const SubstanceTexture& expected, SubstanceTexture* out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // No valid file is longer than the header, the largest chain and LZ4's worst case of it.
    const long limit = long(kProceduralCacheHeaderSize) +
                       LZ4_compressBound(int(GetProceduralChainBytes(expected.pixelFormat, expected.level0Width,
                                                                     expected.level0Height, 0)));
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    // The length is bounded before it sizes the vector, so an oversized file costs no memory. A
    // failed ftell gives -1 and is caught here as well.
    ok = ok && length >= 0 && length <= limit && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(size_t(length));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok && ParseCachedTexture(bytes.data(), bytes.size(), expected, out);
}

// Compresses first and writes the header afterwards, because the header holds the compressed size.
// Opening the file already empties an earlier one, and a failure can leave it empty or partial;
// the caller is expected to remove it when the result is false.
bool WriteCachedTexture(const std::string& path, const SubstanceTexture& image, Cache* cache)
{
    const size_t chain =
        GetProceduralChainBytes(image.pixelFormat, image.level0Width, image.level0Height, image.mipmapCount);
    if (image.buffer == nullptr || chain == 0 || chain > size_t(LZ4_MAX_INPUT_SIZE))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The worst-case size for this input, so compression cannot fail for want of room.
    const int bound = LZ4_compressBound(int(chain));
    char* block = static_cast<char*>(TAVLO_MALLOC_ALIGNED(kMemTempAlloc, size_t(bound), 16));
    if (block == nullptr)
    {
        std::fclose(file);
        ErrorString(Format("Could not allocate %d bytes for cache data compression", bound).c_str());
        return false;
    }
    const int compressed = LZ4_compress_default(static_cast<const char*>(image.buffer), block, int(chain), bound);
    bool ok = compressed > 0;
    if (!ok)
        ErrorString("LZ4 compression failure during cache data compression");
    // Space is requested for the exact file size, header included, and nothing is written when it
    // is refused. Without a cache no space is requested.
    if (ok && cache != nullptr && !cache->FreeSpace(int64_t(compressed) + int64_t(kProceduralCacheHeaderSize)))
        ok = false;
    else if (ok)
    {
        uint8_t header[kProceduralCacheHeaderSize] = {};
        PutU32(header, kProceduralCacheMagic);
        // Sides go low byte first, as ReadU16 expects: 1024 is stored as 00 04. Header bytes that
        // are not assigned stay zero.
        header[4] = uint8_t(image.level0Width);
        header[5] = uint8_t(image.level0Width >> 8);
        header[6] = uint8_t(image.level0Height);
        header[7] = uint8_t(image.level0Height >> 8);
        header[8] = image.pixelFormat;
        header[9] = image.channelsOrder;
        header[10] = image.mipmapCount;
        PutU32(header + 12, uint32_t(compressed));
        PutU32(header + 16, uint32_t(chain));
        ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
             std::fwrite(block, 1, size_t(compressed), file) == size_t(compressed);
        if (!ok)
            ErrorString("Error while writing compressed cache data");
    }
    TAVLO_FREE(kMemTempAlloc, block);
    // Closing flushes buffered data, so a full disk may only show up here. The test of ok avoids
    // reporting a second error after an earlier one.
    if (std::fclose(file) != 0 && ok)
    {
        ErrorString("Error while writing compressed cache data");
        ok = false;
    }
    return ok;
}

namespace
{
// The output a cached file must match: the graph's "$outputsize" (log2 sides) and the texture's kit
// format.
SubstanceTexture ExpectedOutput(const ProceduralMaterialData& data, const ProceduralTextureData& texture)
{
    SubstanceTexture expected{};
    expected.pixelFormat = uint8_t(KitPixelFormat(texture.m_Format));
    for (const SubstanceInput& input : data.m_Inputs)
        if (input.name == "$outputsize")
        {
            const float x = input.value.x, y = input.value.y;
            // Inputs of 10 and 9 give 1024x512. The limit of 15 gives 32768, the largest power of
            // two that fits 16 bits. Outside the range the sides stay 0, and no file can match
            // because a chain with an empty side has 0 bytes.
            if (x >= 0 && x <= 15 && y >= 0 && y <= 15)
            {
                expected.level0Width = uint16_t(1u << int(x));
                expected.level0Height = uint16_t(1u << int(y));
            }
        }
    return expected;
}

bool UsesCache(const ProceduralMaterialData& data)
{
    return (data.m_LoadingBehavior == kProceduralCache || data.m_LoadingBehavior == kProceduralDoNothingAndCache) &&
           !data.IsFlagged(kProceduralFlagCacheInvalid);
}

void Unlist(std::vector<std::string>& files, const std::string& path)
{
    // The three-argument std::remove is the algorithm that shifts the kept entries forward; the
    // one-argument form used elsewhere here deletes a file.
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}
} // namespace

// Returns true only when every texture with an instance identifier was loaded. After a partial
// success it returns false, yet the loaded images stay in results and their graph UIDs in cached,
// so the caller must look at these and not at the return value alone.
bool ReadProceduralCache(const ProceduralMaterialData& data, const std::string& folder,
                         std::map<int32_t, SubstanceTexture>& results, std::set<uint32_t>& cached)
{
    if (!UsesCache(data) || folder.empty())
        return false;
    std::vector<std::string> files;
    if (!CachingManager::ReadInfoFile(folder, nullptr, &files) || files.empty())
        return false;
    bool failed = false;
    for (const ProceduralTextureData& texture : data.m_Textures)
    {
        const int32_t id = texture.texture.GetInstanceID();
        if (id == 0)
            continue;
        const std::string path = folder + "/" + GetProceduralCacheFilename(texture);
        SubstanceTexture image{};
        if (ReadCachedTexture(path, ExpectedOutput(data, texture), &image))
        {
            // An image already held under this identifier is freed first, or its buffer would
            // leak. For a new identifier results[id] creates a zeroed entry.
            SubstanceSystem::FreeImage(results[id]);
            results[id] = image;
            cached.insert(texture.GetGraphUID());
        }
        else
        {
            // A missing or unusable file is deleted and unlisted. Its UID stays out of cached,
            // which lets WriteProceduralCache store a new one.
            std::remove(path.c_str());
            Unlist(files, path);
            failed = true;
        }
    }
    if (files.empty())
    {
        DeleteFileOrDirectoryIfExists(folder, true);
        return false;
    }
    // One timestamp goes to both the info file and the cache's own record, so the two agree on the
    // last use.
    const int64_t now = CachingManager::GenerateTimeStamp();
    CachingManager::WriteInfoFile(folder, files, now);
    if (Cache* cache = GetCachingManager().GetCurrentCache())
        cache->UpdateTimestamp(folder, now);
    return !failed;
}

// Does its work once per material: the flag set at the end makes later calls return early. It is
// not set when no file could be listed, so a later call tries again.
void WriteProceduralCache(ProceduralMaterialData& data, const std::string& folder,
                          const std::map<int32_t, SubstanceTexture>& results, const std::set<uint32_t>& cached,
                          Cache* cache)
{
    if (!UsesCache(data) || data.IsFlagged(kProceduralFlagCacheWritten) || folder.empty())
        return;
    std::vector<std::string> files;
    // The result is not checked: entries that are read are kept, and the loop below adds the files
    // it writes.
    CachingManager::ReadInfoFile(folder, nullptr, &files);
    for (const auto& result : results)
    {
        const ProceduralTextureData* texture = nullptr;
        for (const ProceduralTextureData& candidate : data.m_Textures)
            if (candidate.texture.GetInstanceID() == result.first)
            {
                texture = &candidate;
                break;
            }
        // Skips results that belong to no texture of the material, and those just read from the
        // cache, whose files are already in place.
        if (texture == nullptr || cached.count(texture->GetGraphUID()) != 0)
            continue;
        const std::string path = folder + "/" + GetProceduralCacheFilename(*texture);
        if (!WriteCachedTexture(path, result.second, cache))
        {
            std::remove(path.c_str());
            Unlist(files, path);
        }
        else if (std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    }
    if (files.empty())
    {
        DeleteFileOrDirectoryIfExists(folder, true);
        return;
    }
    if (cache != nullptr)
    {
        // Measures every listed file, not just the new ones, because the folder is registered with
        // a single total. The max keeps a failed ftell (-1) from lowering the sum.
        int64_t total = 0;
        for (const std::string& file : files)
            if (FILE* f = std::fopen(file.c_str(), "rb"))
            {
                if (std::fseek(f, 0, SEEK_END) == 0)
                    total += std::max<long>(0, std::ftell(f));
                std::fclose(f);
            }
        cache->AddToCache(folder, total);
    }
    CachingManager::WriteInfoFile(folder, files);
    data.EnableFlag(kProceduralFlagCacheWritten);
}

// Answers from the headers alone: each texture needs a file that matches its expected output, and
// one mismatch is enough for false. Compressed data is not decoded until ReadProceduralCache.
bool ProceduralMaterial::IsCachedDataAvailable() const
{
    Cache* cache = GetCachingManager().GetCurrentCache();
    if (cache == nullptr)
        return false;
    const std::string folder = cache->GetFolder(GetProceduralCacheFolderName(m_Hash), false);
    std::vector<std::string> files;
    if (folder.empty() || !CachingManager::ReadInfoFile(folder, nullptr, &files) || files.empty())
        return false;
    // A temporary that carries only the inputs, the one part of the data ExpectedOutput reads.
    ProceduralMaterialData data;
    data.m_Inputs = m_Inputs;
    for (const ProceduralTextureData& texture : m_Textures)
        if (!ReadCachedTexture(folder + "/" + GetProceduralCacheFilename(texture), ExpectedOutput(data, texture),
                               nullptr))
            return false;
    return true;
}
