// Navigation tile blocks as stored navigation data and tile carving hand them to the mesh: one or
// two blocks (the second at a neighbouring coordinate or on another layer) are added in place,
// then box and nearest queries, a path search and its straight path run over them, and the tiles
// are removed. Input: a flag byte, then 32-bit lengths each followed by a block. Flag 4: the blocks
// are of the other byte order and go through the stored asset's conversion first.
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Fuzz/FuzzNavMeshForeignSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

#include <cstring>

namespace
{
void AppendBlock(fuzz::Bytes& seed, const std::vector<uint8_t>& block)
{
    fuzz::Append(seed, uint32_t(block.size()));
    seed.insert(seed.end(), block.begin(), block.end());
}

void WriteSeeds(const std::string& folder)
{
    NavMeshGridTile plain;
    plain.cellsX = 4;
    plain.cellsZ = 3;
    NavMeshGridTile holes = plain;
    holes.walkable = [](int i, int j) { return (i + j) % 3 != 0; };
    holes.withTree = false;
    NavMeshGridTile neighbour = plain;
    neighbour.tileX = 1;
    neighbour.originX = 4.0f;
    fuzz::Bytes one{0};
    AppendBlock(one, WriteNavMeshGridTile(plain));
    fuzz::WriteSeed(folder, "one", one);
    fuzz::Bytes two{1};
    AppendBlock(two, WriteNavMeshGridTile(holes));
    AppendBlock(two, WriteNavMeshGridTile(neighbour));
    fuzz::WriteSeed(folder, "two", two);
    fuzz::Bytes foreign{4 | 1};
    AppendBlock(foreign, fuzz::ForeignNavMeshBlock(WriteNavMeshGridTile(holes)));
    AppendBlock(foreign, fuzz::ForeignNavMeshBlock(WriteNavMeshGridTile(neighbour)));
    fuzz::WriteSeed(folder, "two-foreign", foreign);
}

NavMeshManager* s_Manager = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_Manager = new NavMeshManager(); // installs the allocation hooks
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t flags = input.Byte();
    dtNavMesh* mesh = dtAllocNavMesh();
    const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    mesh->init(params);
    std::vector<uint8_t*> blocks;
    std::vector<dtNavRef> refs;
    for (int b = 0; b < 2 && input.Remaining() >= 4; ++b)
    {
        uint32_t length = 0;
        memcpy(&length, input.Cursor(), 4);
        input.Skip(4);
        if (length > input.Remaining())
            length = uint32_t(input.Remaining());
        // Aligned as the loaders' copies are.
        uint8_t* block = static_cast<uint8_t*>(dtAlloc(int(length) + 1));
        memcpy(block, input.Cursor(), length);
        input.Skip(length);
        blocks.push_back(block);
        if ((flags & 4) != 0 && length > 0)
        {
            std::vector<uint8_t> stored(block, block + length);
            ConvertNavMeshTileByteOrder(stored);
            memcpy(block, stored.data(), length);
        }
        dtNavRef ref = 0;
        if (!dtStatusFailed(mesh->addTile(block, int(length), 0, (flags & 2) != 0 ? b : 0, &ref)))
            refs.push_back(ref);
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, 64);
    dtQueryFilter filter;
    const float center[3] = {2.0f, 0.0f, 1.5f}, half[3] = {8.0f, 4.0f, 8.0f};
    dtNavRef polys[64];
    int count = 0;
    query->queryPolygons(center, half, &filter, polys, &count, 64);
    dtNavRef start = 0, end = 0;
    float startPos[3], endPos[3];
    const float a[3] = {0.5f, 0.0f, 0.5f}, b[3] = {6.5f, 0.0f, 2.5f};
    query->findNearestPoly(a, half, &filter, &start, startPos);
    query->findNearestPoly(b, half, &filter, &end, endPos);
    if (!dtStatusFailed(query->initSlicedFindPath(start, end, startPos, endPos, &filter)))
    {
        query->updateSlicedFindPath(256, nullptr);
        int length = 0;
        query->finalizeSlicedFindPath(&length);
        dtNavRef path[64];
        int pathCount = 0;
        if (!dtStatusFailed(query->getPath(path, &pathCount, 64)) && pathCount > 0)
        {
            float corners[16 * 3];
            int cornerCount = 0;
            query->findStraightPath(startPos, endPos, path, pathCount, corners, nullptr, nullptr, &cornerCount, 16);
        }
    }
    for (int i = 0; i < count; ++i)
    {
        float h = 0.0f;
        query->getPolyHeight(polys[i], center, &h);
    }
    dtFreeNavMeshQuery(query);
    for (dtNavRef ref : refs)
        mesh->removeTile(ref, nullptr, nullptr);
    dtFreeNavMesh(mesh);
    for (uint8_t* block : blocks)
        dtFree(block);
    return 0;
}
