#pragma once
// Generated procedural images kept on disk in the download cache, so that a later run uploads them
// without generating: one folder per material (named from its hash), one file per output.
//
// A file: magic 01 0D 00 F0, width (2 bytes), height (2), kit pixel format (1), channel order (1),
// mipmap count as generated (1, 0 = full chain), a reserved byte, the LZ4 block's size C (4), the
// chain's size U (4), then one plain LZ4 block of C bytes; little-endian. The cache is writable by the
// user, so a file counts only when every stored size agrees with the others and with the output.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "Kits/Substance/Substance.h"

class Cache;
class ProceduralMaterialData;
struct ProceduralTextureData;

constexpr uint32_t kProceduralCacheMagic = 0xF0000D01u;
constexpr size_t kProceduralCacheHeaderSize = 20;

// The sixteen hash bytes each as an unsigned decimal, concatenated ("0000000000000000" for zeros).
std::string GetProceduralCacheFolderName(const uint8_t hash[16]);
// "%u.cache" of the output's graph UID.
std::string GetProceduralCacheFilename(const ProceduralTextureData& texture);
// Bytes of a kit image's whole chain (mipmaps 0 = full chain); 0 for a format without a size.
size_t GetProceduralChainBytes(uint32_t pixelFormat, int width, int height, uint32_t mipmaps);

// Checks a cached file's bytes against the output it stands for (expected: level-0 width, height and
// kit pixel format) and, with out, decompresses the chain into a buffer of the substance system's
// allocator (out's buffer, freed with SubstanceSystem::FreeImage). False, with out untouched, for
// anything that does not agree.
bool ParseCachedTexture(const uint8_t* bytes, size_t size, const SubstanceTexture& expected, SubstanceTexture* out);
// The same from a file; a missing or unreadable file is false.
bool ReadCachedTexture(const std::string& path, const SubstanceTexture& expected, SubstanceTexture* out);
// Writes image's chain as a cache file; cache, when not null, first makes room for it (silently
// false when it cannot). Allocation, compression and write failures are logged.
bool WriteCachedTexture(const std::string& path, const SubstanceTexture& image, Cache* cache);

// The kit pixel format of a texture format.
uint32_t KitPixelFormat(int textureFormat);

// Worker, before a generation of a material with a cached loading behaviour: reads every output's
// file of folder into results (by texture instance id) and their graph UIDs into cached; damaged
// files are deleted and unlisted, a folder whose list empties is deleted. True only when every
// output came from the cache.
bool ReadProceduralCache(const ProceduralMaterialData& data, const std::string& folder,
                         std::map<int32_t, SubstanceTexture>& results, std::set<uint32_t>& cached);
// Worker, after it: writes the outputs not in cached, lists them in the folder's info file and
// adds them to cache (when not null); once written, the data writes no more.
void WriteProceduralCache(ProceduralMaterialData& data, const std::string& folder,
                          const std::map<int32_t, SubstanceTexture>& results, const std::set<uint32_t>& cached,
                          Cache* cache);
