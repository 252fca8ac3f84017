#pragma once
// Test-only writer of archive containers in the current layout (every block kind the reader
// knows, including LZMA chunks and streams that the engine itself never writes) and in the three
// legacy layouts. It shares no code with the engine's archive code, so the two check each other.
#include <cstdint>
#include <string>
#include <vector>

namespace archivetest
{
using Bytes = std::vector<uint8_t>;

struct NodeData
{
    std::string path;
    Bytes data;
    uint32_t flags = 4;
};

enum class BlockKind
{
    Stored,      // chunk blocks of type 0
    Lz4Chunk,    // chunk blocks of type 2
    Lz4HcChunk,  // chunk blocks of type 3 (high-compression LZ4, the same format)
    LzmaChunk,   // chunk blocks of type 1
    LzmaStream,  // one stream block of type 1
    StoredStream // one stream block of type 0
};

struct CurrentOptions
{
    BlockKind kind = BlockKind::Lz4Chunk;
    uint32_t chunkSize = 131072;
    int blobCompression = 0; // 0 stored, 2 LZ4
    bool blobAtEnd = false;
    int lzmaLevel = 5; // LZMA blocks; large fixtures use a fast level
};

// The nodes' data back to back, as the archive's uncompressed data holds it.
Bytes ConcatenateNodes(const std::vector<NodeData>& nodes);
Bytes WriteCurrentArchive(const std::vector<NodeData>& nodes, const CurrentOptions& options);
// "TavloRaw" (stored) or "TavloWeb" (one LZMA stream with the size field after the properties).
Bytes WriteLegacyWebOrRaw(const std::vector<NodeData>& nodes, bool web, uint32_t version = 3);
// "TavloArchive" with stored chunk blocks of chunkSize; the version field as given.
Bytes WriteLegacyArchive(const std::vector<NodeData>& nodes, uint32_t version, uint32_t chunkSize);

Bytes LzmaEncode(const Bytes& data, int level = 5);
Bytes Lz4Encode(const Bytes& data);
Bytes Lz4HcEncode(const Bytes& data);
// Text that compresses, and bytes that do not.
Bytes MakeText(size_t size, uint32_t seed = 1);
Bytes MakeRandom(size_t size, uint32_t seed = 1);
} // namespace archivetest
