/*
 * Keeps a navigation mesh as tiles found by hashed grid coordinates, with their polygons joined by
 * links from one shared pool. addTile checks a baked block, reads it in place and links it to the
 * tiles around it; removeTile undoes that and changes the slot's salt, so old references stop
 * matching. Off-mesh connections live in their own pool and attach to the ground under each end,
 * or wait for a tile that brings some. Box queries feed polygons in batches to a callback, which
 * the nearest-polygon searches build on. Without the lookup table made by init, addTile refuses
 * every block.
 */
#include "Runtime/Navigation/NavMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Must stay a power of two, because computeTileHash masks with this number minus one.
const int kTileBuckets = 1024;
// Bounds the stack arrays that receive the tiles of one coordinate, which differ by layer. Tiles
// past this count are left out of linking and box queries.
const int kMaxTilesPerCoordinate = 32;
const int kQueryBatch = 32;

// Grows a pool whose free list chains through each element's next: 4 elements first, then twice
// as many; the new elements join the free list in ascending order. False (pool unchanged) when the
// capacity cannot grow or the memory cannot be had.
template<typename T, typename Init>
bool GrowPool(T*& array, uint32_t& capacity, int32_t& freeHead, Init init)
{
    const uint32_t grown = capacity == 0 ? 4u : capacity * 2u;
    // Doubling 2^31 wraps to 0, which the first test catches. The second keeps the byte count
    // within the int that dtRealloc takes.
    if (grown <= capacity || uint64_t(grown) * sizeof(T) > 0x7FFFFFFFu)
        return false;
    // The array may move here, so pointers and references taken into the pool before a growth are
    // dead afterwards, while indices stay good. That is why links, tiles and connections refer to
    // one another by index.
    T* moved = static_cast<T*>(dtRealloc(array, int(uint64_t(grown) * sizeof(T))));
    if (moved == nullptr)
        return false;
    array = moved;
    for (uint32_t i = capacity; i < grown; ++i)
    {
        // The new memory holds arbitrary bytes, so init has to set up the whole element before
        // next is written.
        init(array[i]);
        array[i].next = i + 1 < grown ? int32_t(i + 1) : -1;
    }
    // Growing from 4 to 8 chains the slots 4, 5, 6, 7, -1 and sets the head to 4. The old head is
    // overwritten, so this may be called only when the free list is empty.
    freeHead = int32_t(capacity);
    capacity = grown;
    return true;
}

const dtTileHeader* HeaderOf(const uint8_t* data)
{
    return reinterpret_cast<const dtTileHeader*>(data);
}

// Sides go round the tile in eighths of a turn, so the opposite of side s is (s + 4) & 7: side 3
// is (-1, 1) and side 7 is (1, -1).
void NeighbourCoordinate(int x, int y, int side, int& nx, int& ny)
{
    static const int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    nx = x + kDx[side & 7];
    ny = y + kDy[side & 7];
}
} // namespace

dtNavMesh* dtAllocNavMesh()
{
    // The object is built by placement new in memory from dtAlloc, so it has to be released with
    // dtFreeNavMesh and never with delete.
    void* memory = dtAlloc(int(sizeof(dtNavMesh)));
    return memory != nullptr ? new (memory) dtNavMesh() : nullptr;
}

void dtFreeNavMesh(dtNavMesh* mesh)
{
    if (mesh == nullptr)
        return;
    mesh->~dtNavMesh();
    dtFree(mesh);
}

dtNavMesh::dtNavMesh() = default;

dtNavMesh::~dtNavMesh()
{
    // A free slot has a null header and owns nothing. The block at firstLink also holds the tile's
    // border edges, so one dtFree releases both.
    for (uint32_t i = 0; i < m_TileCapacity; ++i)
    {
        dtMeshTile& tile = m_Tiles[i];
        if (tile.header == nullptr)
            continue;
        if ((tile.flags & kTileFreeData) != 0)
            dtFree(tile.data);
        dtFree(tile.firstLink);
    }
    dtFree(m_TileLookup);
    dtFree(m_OffMeshConnections);
    dtFree(m_Links);
    dtFree(m_Tiles);
}

dtStatusCode dtNavMesh::init(const dtNavMeshParams& params)
{
    m_Params = params;
    // The new table is obtained before the old one is released, so a failed allocation leaves the
    // lookup as it was.
    int32_t* lookup = static_cast<int32_t*>(dtAlloc(int(sizeof(int32_t)) * kTileBuckets));
    if (lookup == nullptr)
        return kNavFailure | kNavOutOfMemory;
    dtFree(m_TileLookup);
    m_TileLookup = lookup;
    m_TileLookupSize = kTileBuckets;
    m_TileLookupMask = kTileBuckets - 1;
    // -1 marks an empty bucket and also ends each chain, since 0 is a real tile index.
    for (int i = 0; i < kTileBuckets; ++i)
        m_TileLookup[i] = -1;
    return kNavSuccess;
}

int dtNavMesh::computeTileHash(int x, int y) const
{
    // Unsigned arithmetic makes negative coordinates wrap instead of overflowing. Different
    // coordinates can land in one bucket, so whoever walks a chain has to compare x and y again.
    const uint32_t h = 0x8DA6B343u * uint32_t(x) + 0xD8163841u * uint32_t(y);
    return int(h & uint32_t(m_TileLookupMask));
}

void dtNavMesh::calcTileLoc(const float* pos, int* x, int* y) const
{
    // The limit of 2^24 keeps the conversion to int defined for huge or infinite positions. Floor
    // matters below zero: with a tile size of 10, x = -0.5 gives -0.05 and so tile -1, where a
    // plain cast would give tile 0.
    const float limit = 16777216.0f;
    float qx = pos[0] / m_Params.tileSize, qy = pos[2] / m_Params.tileSize;
    // NaN clamps to the lower limit, as the comparisons below leave it: keep a finite coordinate.
    qx = !(qx > -limit) ? -limit : qx > limit ? limit : qx;
    qy = !(qy > -limit) ? -limit : qy > limit ? limit : qy;
    *x = int(std::floor(qx));
    *y = int(std::floor(qy));
}

int dtNavMesh::allocTile()
{
    // The pool grows only once the free list has run out, as GrowPool requires. Growth can move
    // m_Tiles, so callers take their tile reference after this call.
    if (m_TileFreeHead < 0 && !GrowPool(m_Tiles, m_TileCapacity, m_TileFreeHead,
                                        [](dtMeshTile& tile)
                                        {
                                            memset(&tile, 0, sizeof(tile));
                                            tile.salt = 1;
                                        }))
        return -1;
    const int index = m_TileFreeHead;
    // A slot's next has two uses: it chains the free list while the slot is free and the hash
    // bucket once addTile has filled it.
    m_TileFreeHead = m_Tiles[index].next;
    return index;
}

// The link pool grows as the tile pool does (4 first, then twice as many), its new slots left
// unwritten: every caller of allocLink sets all of a link's fields. False (pool unchanged) when it
// cannot grow or the memory cannot be had.
bool dtNavMesh::growLinks()
{
    const uint32_t grown = m_LinkCapacity == 0 ? 4u : m_LinkCapacity * 2u;
    if (grown <= m_LinkCapacity || uint64_t(grown) * sizeof(dtLink) > 0x7FFFFFFFu)
        return false;
    dtLink* moved = static_cast<dtLink*>(dtRealloc(m_Links, int(uint64_t(grown) * sizeof(dtLink))));
    if (moved == nullptr)
        return false;
    m_Links = moved;
    m_LinkCapacity = grown;
    return true;
}

void dtNavMesh::freeLink(int link)
{
    // This overwrites the link's next, so a loop that frees links has to read next first.
    m_Links[link].next = m_LinkFreeHead;
    m_LinkFreeHead = link;
}

dtNavRef dtNavMesh::polyRef(const dtMeshTile& tile, int poly) const
{
    // The base is encoded with polygon 0, which leaves those bits clear for the index to be put in
    // with a plain OR.
    return getPolyRefBase(&tile) | dtNavRef(poly);
}

// On success the tile points straight into data, which must then outlive it; with kTileFreeData
// the mesh frees the block itself. On failure the block is never freed here, so it stays with the
// caller whatever the flags say.
dtStatusCode dtNavMesh::addTile(const uint8_t* data, int dataSize, int flags, int layer, dtNavRef* result)
{
    if (data == nullptr || dataSize < 0 || m_TileLookup == nullptr)
        return kNavFailure | kNavInvalidParam;
    // A block too short for its header is one whose length does not match its counts.
    if (dataSize < 8)
        return kNavFailure;
    const dtTileHeader* header = HeaderOf(data);
    if (header->magic != kNavMeshMagic)
        return kNavFailure | kNavWrongMagic;
    if (header->version != int32_t(kNavMeshVersion))
        return kNavFailure | kNavWrongVersion;
    // The full header length is tested after magic and version, so a short block of another format
    // is reported as that and not as a plain failure.
    if (dataSize < int(sizeof(dtTileHeader)))
        return kNavFailure;
    // One layer holds at most one tile at a coordinate. To replace a tile, remove the old one
    // first.
    if (getTileAt(layer, header->x, header->y) != nullptr)
        return kNavFailure;
    // The counts must account for the size exactly; a block with spare bytes at the end is refused
    // too.
    if (dtNavMeshDataSize(*header) != dataSize)
        return kNavFailure;
    // The block is read in place: its sections must be aligned for their fields, and its counts,
    // indices and ranges are checked once here. A block that breaks them is not of the format this
    // mesh reads, which its loader reports as such.
    if ((reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return kNavFailure | kNavInvalidParam;
    // Has to pass before anything below follows the block's indices, beginning with the listing of
    // border edges.
    if (!dtNavMeshDataIsConsistent(data, dataSize))
        return kNavFailure | kNavWrongMagic;

    // The polygons' link heads and the tile's border edges share one block.
    dtMeshTile probe = {};
    // A temporary tile with just the header, vertices and polygons serves the listing, so the edge
    // count is known and the memory obtained before a slot is taken. A failed allocation then
    // leaves the mesh unchanged.
    probe.header = const_cast<dtTileHeader*>(header);
    probe.verts = reinterpret_cast<float*>(const_cast<uint8_t*>(data) + sizeof(dtTileHeader));
    probe.polys =
        reinterpret_cast<dtPoly*>(const_cast<uint8_t*>(data) + sizeof(dtTileHeader) + 12 * size_t(header->vertCount));
    // Listed once into a buffer when they fit it (a tile with more is listed again into its block).
    dtBorderEdge listed[256];
    const int borderEdgeCount = listBorderEdges(probe, listed, 256);
    // Rounds the link heads up to a multiple of 8 so that the border edges behind them start
    // aligned. For 3 polygons, 12 + 7 = 19 is masked to 16, and the edges begin at byte 16.
    const size_t headBytes = (sizeof(int32_t) * size_t(header->polygonCount) + 7) & ~size_t(7);
    int32_t* firstLink = nullptr;
    if (header->polygonCount > 0)
    {
        firstLink = static_cast<int32_t*>(dtAlloc(int(headBytes + sizeof(dtBorderEdge) * size_t(borderEdgeCount))));
        if (firstLink == nullptr)
            return kNavFailure | kNavOutOfMemory;
    }
    const int index = allocTile();
    if (index < 0)
    {
        dtFree(firstLink);
        return kNavFailure | kNavOutOfMemory;
    }
    dtMeshTile& tile = m_Tiles[index];
    const int bucket = computeTileHash(header->x, header->y);
    // New tiles go to the front of their bucket, so lookups meet the latest one first.
    tile.next = m_TileLookup[bucket];
    m_TileLookup[bucket] = index;

    uint8_t* bytes = const_cast<uint8_t*>(data);
    // The sections lie back to back in this order, and each step is the byte size of one element
    // times its count: 12 for a vertex of three floats, 8 for a detail triangle of four 16-bit
    // values. A change to one of these types has to change its step and the expected data size
    // with it.
    uint8_t* p = bytes + sizeof(dtTileHeader);
    tile.verts = reinterpret_cast<float*>(p);
    p += 12 * size_t(header->vertCount);
    tile.polys = reinterpret_cast<dtPoly*>(p);
    p += 32 * size_t(header->polygonCount);
    tile.detailMeshes = reinterpret_cast<dtDetailMeshRange*>(p);
    p += 12 * size_t(header->detailMeshCount);
    tile.detailVerts = reinterpret_cast<float*>(p);
    p += 12 * size_t(header->detailVertexCount);
    tile.detailTris = reinterpret_cast<uint16_t*>(p);
    p += 8 * size_t(header->detailTriangleCount);
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<dtTileBVNode*>(p) : nullptr;
    tile.layer = layer;
    tile.header = reinterpret_cast<dtTileHeader*>(bytes);
    tile.data = bytes;
    tile.dataSize = dataSize;
    tile.flags = flags;
    tile.firstLink = firstLink;
    // -1 is an empty link list. This must be set before the connect calls below push links onto
    // these heads.
    for (int i = 0; i < header->polygonCount; ++i)
        firstLink[i] = -1;
    tile.borderEdges = nullptr;
    tile.borderEdgeCount = 0;
    if (borderEdgeCount > 0)
    {
        dtBorderEdge* edges = reinterpret_cast<dtBorderEdge*>(reinterpret_cast<uint8_t*>(firstLink) + headBytes);
        if (borderEdgeCount <= 256)
            memcpy(static_cast<void*>(edges), listed, sizeof(dtBorderEdge) * size_t(borderEdgeCount));
        else
            listBorderEdges(tile, edges, borderEdgeCount);
        tile.borderEdges = edges;
        tile.borderEdgeCount = borderEdgeCount;
    }

    connectIntLinks(m_Tiles[index]);

    const dtMeshTile* found[kMaxTilesPerCoordinate];
    int count = getTilesAt(header->x, header->y, found, kMaxTilesPerCoordinate);
    for (int i = 0; i < count; ++i)
    {
        // The new tile is already in the lookup and so turns up among the tiles of its own
        // coordinate; it must not be linked to itself. The index also gives write access, since
        // the lookup returns const pointers.
        const int other = int(found[i] - m_Tiles);
        if (other == index)
            continue;
        // Side -1 stands for two layers on the same coordinate. Each call handles one direction,
        // hence the pair.
        connectExtLinks(m_Tiles[index], m_Tiles[other], -1);
        connectExtLinks(m_Tiles[other], m_Tiles[index], -1);
    }
    for (int side = 0; side < 8; ++side)
    {
        count = getNeighbourTilesAt(header->x, header->y, side, found, kMaxTilesPerCoordinate);
        for (int i = 0; i < count; ++i)
        {
            const int other = int(found[i] - m_Tiles);
            connectExtLinksBothWays(m_Tiles[index], m_Tiles[other], side);
        }
    }
    // Box queries keep to the tile bounds: they take in the new tile before waiting connections look
    // for ground in it.
    m_TileMinX = header->x < m_TileMinX ? header->x : m_TileMinX;
    m_TileMinY = header->y < m_TileMinY ? header->y : m_TileMinY;
    m_TileMaxX = header->x > m_TileMaxX ? header->x : m_TileMaxX;
    m_TileMaxY = header->y > m_TileMaxY ? header->y : m_TileMaxY;
    connectOffMeshConnectionsToTile(m_Tiles[index]);

    if (result != nullptr)
        *result = getTileRef(&m_Tiles[index]);
    ++m_TileCount;
    return kNavSuccess;
}

// Hands the block back through data and dataSize when the caller owns it. With kTileFreeData the
// block is freed here and both come back as null and 0.
dtStatusCode dtNavMesh::removeTile(dtNavRef tileRef, const uint8_t** data, int* dataSize)
{
    if (tileRef == 0)
        return kNavFailure | kNavInvalidParam;
    const uint32_t index = dtRefTileIndex(tileRef);
    // Slots are reused, so the index alone proves nothing: the salt must match and the slot must
    // be in use.
    if (index >= m_TileCapacity || m_Tiles[index].salt != dtRefSalt(tileRef) || m_Tiles[index].header == nullptr)
        return kNavFailure | kNavInvalidParam;
    dtMeshTile& tile = m_Tiles[index];
    const int bucket = computeTileHash(tile.header->x, tile.header->y);
    // The walk holds the address of the index that leads to each tile, so the bucket head and a
    // next field inside the chain are unhooked in the same way.
    for (int32_t* at = &m_TileLookup[bucket]; *at != -1; at = &m_Tiles[*at].next)
        if (*at == int32_t(index))
        {
            *at = tile.next;
            break;
        }
    // All unlinking comes before the block is freed, because the header with the tile's
    // coordinates lies inside that block.
    unconnectLinks(tile);
    unconnectOffMeshConnectionsToTile(tile);
    const dtMeshTile* found[kMaxTilesPerCoordinate];
    // Side -1 covers the other layers on this coordinate and 0 to 7 the neighbours. Their links
    // into this slot must go, since a later tile may take the same index.
    for (int side = -1; side < 8; ++side)
    {
        const int count =
            side < 0 ? getTilesAt(tile.header->x, tile.header->y, found, kMaxTilesPerCoordinate)
                     : getNeighbourTilesAt(tile.header->x, tile.header->y, side, found, kMaxTilesPerCoordinate);
        for (int i = 0; i < count; ++i)
            if (found[i] != &tile)
                dropLinksInto(m_Tiles[found[i] - m_Tiles], index);
    }
    if ((tile.flags & kTileFreeData) != 0)
    {
        dtFree(tile.data);
        tile.data = nullptr;
        tile.dataSize = 0;
        if (data != nullptr)
            *data = nullptr;
        if (dataSize != nullptr)
            *dataSize = 0;
    }
    else
    {
        if (data != nullptr)
            *data = tile.data;
        if (dataSize != nullptr)
            *dataSize = tile.dataSize;
    }
    dtFree(tile.firstLink);
    tile.firstLink = nullptr;
    tile.borderEdges = nullptr;
    tile.borderEdgeCount = 0;
    tile.header = nullptr;
    tile.polys = nullptr;
    tile.verts = nullptr;
    tile.detailMeshes = nullptr;
    tile.detailVerts = nullptr;
    tile.detailTris = nullptr;
    tile.bvTree = nullptr;
    tile.data = nullptr;
    tile.dataSize = 0;
    tile.flags = 0;
    // The new salt makes every reference to the removed tile and its polygons fail. It runs from 1
    // to 0xFFFF and then back to 1; leaving out 0 keeps the reference of tile 0 apart from the
    // null reference.
    tile.salt = tile.salt >= 0xFFFF ? 1 : tile.salt + 1;
    tile.next = m_TileFreeHead;
    m_TileFreeHead = int32_t(index);
    // The tile bounds used by box queries are not shrunk here, so a query may visit coordinates
    // that are now empty, which costs only the lookups.
    --m_TileCount;
    return kNavSuccess;
}

const dtMeshTile* dtNavMesh::getTileAt(int layer, int x, int y) const
{
    if (m_TileLookup == nullptr)
        return nullptr;
    for (int32_t i = m_TileLookup[computeTileHash(x, y)]; i != -1; i = m_Tiles[i].next)
    {
        const dtMeshTile& tile = m_Tiles[i];
        if (tile.header != nullptr && tile.header->x == x && tile.header->y == y && tile.layer == layer)
            return &tile;
    }
    return nullptr;
}

dtNavRef dtNavMesh::getTileRefAt(int layer, int x, int y) const
{
    return getTileRef(getTileAt(layer, x, y));
}

int dtNavMesh::getTilesAt(int x, int y, const dtMeshTile** tiles, int maxTiles) const
{
    int count = 0;
    if (m_TileLookup == nullptr)
        return 0;
    // Stops at maxTiles without telling the caller that more tiles exist. The coordinates are
    // compared because a bucket can mix several.
    for (int32_t i = m_TileLookup[computeTileHash(x, y)]; i != -1 && count < maxTiles; i = m_Tiles[i].next)
    {
        const dtMeshTile& tile = m_Tiles[i];
        if (tile.header != nullptr && tile.header->x == x && tile.header->y == y)
            tiles[count++] = &tile;
    }
    return count;
}

int dtNavMesh::getNeighbourTilesAt(int x, int y, int side, const dtMeshTile** tiles, int maxTiles) const
{
    int nx = 0, ny = 0;
    NeighbourCoordinate(x, y, side, nx, ny);
    return getTilesAt(nx, ny, tiles, maxTiles);
}

dtNavRef dtNavMesh::getTileRef(const dtMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    // The index comes from pointer subtraction, so the tile must be an element of m_Tiles and not
    // a copy.
    const uint32_t index = uint32_t(tile - m_Tiles);
    return dtEncodeRef(tile->salt, index, 0, 0);
}

const dtMeshTile* dtNavMesh::getTileByRef(dtNavRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = dtRefTileIndex(ref);
    if (index >= m_TileCapacity || m_Tiles[index].salt != dtRefSalt(ref))
        return nullptr;
    return &m_Tiles[index];
}

dtNavRef dtNavMesh::getPolyRefBase(const dtMeshTile* tile) const
{
    return getTileRef(tile);
}

bool dtNavMesh::isValidPolyRef(dtNavRef ref) const
{
    if (ref == 0)
        return false;
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        // For a connection the polygon field of the reference carries its slot and the tile field
        // is 0. The salt changes when the slot is released, so references to a removed connection
        // fail here.
        const uint32_t slot = dtRefPolyIndex(ref);
        return slot < m_OffMeshCapacity && m_OffMeshConnections[slot].salt == dtRefSalt(ref);
    }
    const uint32_t index = dtRefTileIndex(ref);
    if (index >= m_TileCapacity)
        return false;
    const dtMeshTile& tile = m_Tiles[index];
    return tile.salt == dtRefSalt(ref) && tile.header != nullptr &&
           dtRefPolyIndex(ref) < uint32_t(tile.header->polygonCount);
}

dtStatusCode dtNavMesh::getTileAndPolyByRef(dtNavRef ref, const dtMeshTile** tile, const dtPoly** poly) const
{
    if (ref == 0)
        return kNavFailure;
    // A connection has no tile or polygon, so this is a success with both outputs null, and
    // callers must test them before use. The salt is not looked at on this path; isValidPolyRef
    // tells whether the connection still exists.
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        *tile = nullptr;
        *poly = nullptr;
        return kNavSuccess;
    }
    if (!isValidPolyRef(ref))
        return kNavFailure | kNavInvalidParam;
    *tile = &m_Tiles[dtRefTileIndex(ref)];
    *poly = &(*tile)->polys[dtRefPolyIndex(ref)];
    return kNavSuccess;
}

// Does no bounds or salt check: the reference must already be known to be valid. Connections give
// null for both outputs here too.
void dtNavMesh::getTileAndPolyByRefUnsafe(dtNavRef ref, const dtMeshTile** tile, const dtPoly** poly) const
{
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    *tile = &m_Tiles[dtRefTileIndex(ref)];
    *poly = &(*tile)->polys[dtRefPolyIndex(ref)];
}

const dtOffMeshConnection* dtNavMesh::getOffMeshConnectionByRef(dtNavRef ref) const
{
    if (dtRefKind(ref) != kRefKindOffMesh || !isValidPolyRef(ref))
        return nullptr;
    return &m_OffMeshConnections[dtRefPolyIndex(ref)];
}

dtStatusCode dtNavMesh::getOffMeshConnectionEndPoints(dtNavRef prevRef, dtNavRef offMeshRef, float* startPos,
                                                      float* endPos) const
{
    const dtOffMeshConnection* c = getOffMeshConnectionByRef(offMeshRef);
    if (c == nullptr || startPos == nullptr || endPos == nullptr)
        return kNavFailure | kNavInvalidParam;
    // The end the previous polygon is attached to is where the traversal starts.
    for (int32_t l = c->firstLink; l != -1; l = m_Links[l].next)
        if (m_Links[l].ref == prevRef)
        {
            // The link's edge holds the end it belongs to, 0 or 1. If prevRef is attached at end
            // 1, the start is read from givenPos[3] and the end from givenPos[0], so the
            // connection is crossed backwards.
            const int first = m_Links[l].edge;
            if (first > 1)
                return kNavFailure;
            dtVcopy(startPos, &c->givenPos[first * 3]);
            dtVcopy(endPos, &c->givenPos[(1 - first) * 3]);
            return kNavSuccess;
        }
    return kNavFailure;
}

void dtNavMesh::bumpChangeStamp()
{
    // Skips 0 when the counter wraps, so a bumped stamp is never 0.
    if (++m_ChangeStamp == 0)
        m_ChangeStamp = 1;
}

namespace
{
// The polygon nearest in 3D to a point, among those the box meets.
class NearestPolygonQuery : public dtQueryCallback
{
public:
    NearestPolygonQuery(const dtNavMesh& mesh, const float* center) : m_Mesh(mesh), m_Center(center) {}
    void processPolygons(const dtMeshTile* tile, const dtNavRef* refs, const dtPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            float closest[3];
            m_Mesh.closestPointOnPolyInTile(tile, polys[i], m_Center, closest);
            const float d = dtVdistSqr(m_Center, closest);
            // Strictly less, so of several polygons at the same distance the first one reported
            // wins.
            if (d < m_Distance)
            {
                m_Distance = d;
                m_Ref = refs[i];
                dtVcopy(m_Nearest, closest);
            }
        }
    }
    dtNavRef m_Ref = 0;
    float m_Nearest[3] = {0, 0, 0};

private:
    const dtNavMesh& m_Mesh;
    const float* m_Center;
    float m_Distance = 3.402823466e38f;
};
} // namespace

// Tries to attach each end that has no polygon yet. Ends already attached are passed over, so it
// can be called again whenever new ground appears.
void dtNavMesh::connectOffMeshConnection(int slot)
{
    dtOffMeshConnection& c = m_OffMeshConnections[slot];
    const dtNavRef self = dtEncodeRef(c.salt, 0, kRefKindOffMesh, uint32_t(slot));
    const float extents[3] = {m_Params.walkableRadius, m_Params.walkableClimb, m_Params.walkableRadius};
    for (int end = 0; end < 2; ++end)
    {
        if (c.polyRefs[end] != 0)
            continue;
        const float* given = &c.givenPos[end * 3];
        NearestPolygonQuery nearest(*this, given);
        queryPolygons(given, extents, &nearest);
        const float dx = nearest.m_Nearest[0] - given[0], dz = nearest.m_Nearest[2] - given[2];
        // The box search also admits its corners, so the distance is tested again as a circle.
        // With a radius of 0.5, a point 0.5 away on both axes lies in the box, but 0.25 + 0.25 =
        // 0.5 exceeds 0.25 and the end stays unattached.
        if (nearest.m_Ref == 0 || dx * dx + dz * dz > m_Params.walkableRadius * m_Params.walkableRadius ||
            std::fabs(nearest.m_Nearest[1] - given[1]) > m_Params.walkableClimb ||
            dtRefKind(nearest.m_Ref) != kRefKindPolygon || !isValidPolyRef(nearest.m_Ref))
            continue;
        // pos takes the point on the ground, while givenPos keeps the requested one for a later
        // search.
        dtVcopy(&c.pos[end * 3], nearest.m_Nearest);
        c.polyRefs[end] = nearest.m_Ref;
        const int out = allocLink();
        if (out >= 0)
        {
            // The link from the connection to the polygon. Its edge field stores the end, which
            // getOffMeshConnectionEndPoints and the unlinking of a leaving tile rely on.
            m_Links[out] = {nearest.m_Ref, c.firstLink, uint8_t(end), kLinkInternal, 0, 0};
            c.firstLink = out;
        }
        // Bit 0 of direction makes the connection two-way. Without it, the polygon at end 1 gets
        // no link back, so the connection cannot be entered from there.
        if (end == 1 && (c.direction & 1) == 0)
            continue;
        const int back = allocLink();
        if (back < 0)
            continue;
        dtMeshTile& tile = m_Tiles[dtRefTileIndex(nearest.m_Ref)];
        int32_t& head = tile.firstLink[dtRefPolyIndex(nearest.m_Ref)];
        // The link from the polygon to the connection goes to the front of the polygon's list,
        // beside its links to neighbouring polygons.
        m_Links[back] = {self, head, uint8_t(end), kLinkInternal, 0, 0};
        head = back;
    }
}

// Removes the links in both directions but leaves polyRefs as they are. Both callers release the
// slot right after, and addOffMeshConnection clears it on reuse.
void dtNavMesh::unconnectOffMeshConnection(int slot)
{
    dtOffMeshConnection& c = m_OffMeshConnections[slot];
    const dtNavRef self = dtEncodeRef(c.salt, 0, kRefKindOffMesh, uint32_t(slot));
    while (c.firstLink != -1)
    {
        const int link = c.firstLink;
        // The head moves on before freeLink reuses the link's next for the free list.
        c.firstLink = m_Links[link].next;
        removeLinkBetween(m_Links[link].ref, self);
        freeLink(link);
    }
}

// Connections waiting for ground under an end point may find it in the new tile (or anywhere:
// the search is by position).
void dtNavMesh::connectOffMeshConnectionsToTile(const dtMeshTile&)
{
    for (int32_t c = m_OffMeshFirst; c != -1; c = m_OffMeshConnections[c].next)
        if (m_OffMeshConnections[c].polyRefs[0] == 0 || m_OffMeshConnections[c].polyRefs[1] == 0)
            connectOffMeshConnection(c);
}

// The ends lying in a leaving tile let go of it and wait for ground again. The polygon under the end
// of a one-way connection holds no link back, so its tile's own unlinking never reaches them.
void dtNavMesh::unconnectOffMeshConnectionsToTile(const dtMeshTile& tile)
{
    const uint32_t tileIndex = uint32_t(&tile - m_Tiles);
    for (int32_t slot = m_OffMeshFirst; slot != -1; slot = m_OffMeshConnections[slot].next)
    {
        dtOffMeshConnection& c = m_OffMeshConnections[slot];
        const dtNavRef self = dtEncodeRef(c.salt, 0, kRefKindOffMesh, uint32_t(slot));
        for (int end = 0; end < 2; ++end)
        {
            const dtNavRef poly = c.polyRefs[end];
            if (poly == 0 || dtRefKind(poly) != kRefKindPolygon || dtRefTileIndex(poly) != tileIndex)
                continue;
            // The address of the current index is kept so that links of the other end can be
            // stepped over and those of this end cut out, wherever they stand in the list.
            for (int32_t* at = &c.firstLink; *at != -1;)
            {
                const int link = *at;
                if (m_Links[link].edge != end)
                {
                    at = &m_Links[link].next;
                    continue;
                }
                removeLinkBetween(m_Links[link].ref, self);
                *at = m_Links[link].next;
                freeLink(link);
            }
            // A polygon reference of 0 is what connectOffMeshConnectionsToTile looks for, so this
            // end is searched again with the next tile added.
            c.polyRefs[end] = 0;
            dtVcopy(&c.pos[end * 3], &c.givenPos[end * 3]);
        }
    }
}

// The reference is still checked in full, and null comes back for a stale one. Writing through the
// pointer does not bump the change stamp, and adding a connection may move the array it points
// into.
dtOffMeshConnection* dtNavMesh::getOffMeshConnectionUnsafe(dtNavRef ref)
{
    return const_cast<dtOffMeshConnection*>(getOffMeshConnectionByRef(ref));
}

const dtOffMeshConnection* dtNavMesh::getFirstOffMeshConnection() const
{
    // The list runs from the newest connection to the oldest, because new ones are put at its
    // head.
    return m_OffMeshFirst != -1 ? &m_OffMeshConnections[m_OffMeshFirst] : nullptr;
}

const dtOffMeshConnection* dtNavMesh::getNextOffMeshConnection(const dtOffMeshConnection* connection) const
{
    if (connection == nullptr || connection->next == -1)
        return nullptr;
    return &m_OffMeshConnections[connection->next];
}

void dtNavMesh::clearAllOffMeshConnection()
{
    while (m_OffMeshFirst != -1)
    {
        const int slot = m_OffMeshFirst;
        unconnectOffMeshConnection(slot);
        dtOffMeshConnection& c = m_OffMeshConnections[slot];
        // The live list's next must be read before the same field is reused to chain the free
        // list.
        m_OffMeshFirst = c.next;
        c.salt = c.salt >= 0xFFFF ? 1 : c.salt + 1;
        c.next = m_OffMeshFreeHead;
        m_OffMeshFreeHead = slot;
    }
}

dtNavRef dtNavMesh::addOffMeshConnection(const dtOffMeshConnectionParams& params)
{
    // Without a tile there is no ground to attach to, and 0 is returned. Once a tile exists the
    // connection is accepted even if neither end finds ground; it then waits.
    if (m_TileCount == 0)
        return 0;
    if (m_OffMeshFreeHead < 0 && !GrowPool(m_OffMeshConnections, m_OffMeshCapacity, m_OffMeshFreeHead,
                                           [](dtOffMeshConnection& c)
                                           {
                                               memset(&c, 0, sizeof(c));
                                               c.salt = 1;
                                           }))
        return 0;
    const int slot = m_OffMeshFreeHead;
    dtOffMeshConnection& c = m_OffMeshConnections[slot];
    // The free list moves on first, because the memset below wipes next.
    m_OffMeshFreeHead = c.next;
    // The salt has to survive the clearing. If it started again at 1, references to earlier users
    // of this slot could match once more.
    const uint32_t salt = c.salt;
    memset(&c, 0, sizeof(c));
    c.salt = salt;
    c.next = m_OffMeshFirst;
    m_OffMeshFirst = slot;
    dtVcopy(&c.givenPos[0], params.startPos);
    dtVcopy(&c.givenPos[3], params.endPos);
    // Until an end finds ground, pos shows the requested position.
    memcpy(c.pos, c.givenPos, sizeof(c.pos));
    c.radius = params.radius;
    // Every negative cost becomes -1, and so does NaN, which fails the comparison.
    // setOffMeshConnectionCostModifier applies the same rule.
    c.costModifier = params.costModifier >= 0.0f ? params.costModifier : -1.0f;
    c.direction = params.direction;
    c.flags = params.flags;
    c.area = params.area;
    c.linkType = params.linkType;
    c.userId = params.userId;
    c.firstLink = -1;
    // Runs last among the set-up steps: it reads the positions and direction, and pushes links
    // onto firstLink, which must be -1 by then.
    connectOffMeshConnection(slot);
    bumpChangeStamp();
    return dtEncodeRef(salt, 0, kRefKindOffMesh, uint32_t(slot));
}

dtStatusCode dtNavMesh::removeOffMeshConnection(dtNavRef ref)
{
    if (getOffMeshConnectionByRef(ref) == nullptr)
        return kNavFailure | kNavInvalidParam;
    const int slot = int(dtRefPolyIndex(ref));
    // The links go while the salt is still the old one, because the links back from the polygons
    // are found by the reference that contains it.
    unconnectOffMeshConnection(slot);
    for (int32_t* at = &m_OffMeshFirst; *at != -1; at = &m_OffMeshConnections[*at].next)
        if (*at == slot)
        {
            *at = m_OffMeshConnections[slot].next;
            break;
        }
    dtOffMeshConnection& c = m_OffMeshConnections[slot];
    c.salt = c.salt >= 0xFFFF ? 1 : c.salt + 1;
    c.next = m_OffMeshFreeHead;
    m_OffMeshFreeHead = slot;
    bumpChangeStamp();
    return kNavSuccess;
}

dtStatusCode dtNavMesh::setOffMeshConnectionFlags(dtNavRef ref, uint32_t flags)
{
    if (getOffMeshConnectionByRef(ref) == nullptr)
        return kNavFailure | kNavInvalidParam;
    m_OffMeshConnections[dtRefPolyIndex(ref)].flags = flags;
    bumpChangeStamp();
    return kNavSuccess;
}

dtStatusCode dtNavMesh::setOffMeshConnectionCostModifier(dtNavRef ref, float cost)
{
    if (getOffMeshConnectionByRef(ref) == nullptr)
        return kNavFailure | kNavInvalidParam;
    m_OffMeshConnections[dtRefPolyIndex(ref)].costModifier = cost >= 0.0f ? cost : -1.0f;
    bumpChangeStamp();
    return kNavSuccess;
}

dtStatusCode dtNavMesh::getOffMeshConnectionUserId(dtNavRef ref, uint32_t* userId) const
{
    const dtOffMeshConnection* c = getOffMeshConnectionByRef(ref);
    if (c == nullptr || userId == nullptr)
        return kNavFailure | kNavInvalidParam;
    *userId = c->userId;
    return kNavSuccess;
}

const dtLink* dtNavMesh::getFirstLink(dtNavRef ref) const
{
    if (!isValidPolyRef(ref))
        return nullptr;
    // Polygons and connections keep their list heads in different places but share one link pool,
    // so a caller can walk either list the same way. The returned pointer lasts only until the
    // pool grows.
    int32_t first = -1;
    if (dtRefKind(ref) == kRefKindOffMesh)
        first = m_OffMeshConnections[dtRefPolyIndex(ref)].firstLink;
    else
        first = m_Tiles[dtRefTileIndex(ref)].firstLink[dtRefPolyIndex(ref)];
    return first != -1 ? &m_Links[first] : nullptr;
}

uint32_t dtNavMesh::getPolyFlags(dtNavRef ref) const
{
    // An invalid reference yields 0, which matches no include flag, so callers that test flags
    // treat it as closed.
    uint32_t flags = 0;
    getPolyFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t dtNavMesh::getPolyArea(dtNavRef ref) const
{
    uint8_t area = 0;
    getPolyFlagsAndArea(ref, nullptr, &area);
    return area;
}

void dtNavMesh::getPolyFlagsAndArea(dtNavRef ref, uint32_t* flags, uint8_t* area) const
{
    // The outputs are zeroed before the reference is checked, so they are defined even when it is
    // stale. Either pointer may be null.
    if (flags != nullptr)
        *flags = 0;
    if (area != nullptr)
        *area = 0;
    if (!isValidPolyRef(ref))
        return;
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        const dtOffMeshConnection& c = m_OffMeshConnections[dtRefPolyIndex(ref)];
        if (flags != nullptr)
            *flags = c.flags;
        if (area != nullptr)
            *area = c.area;
        return;
    }
    const dtPoly& poly = m_Tiles[dtRefTileIndex(ref)].polys[dtRefPolyIndex(ref)];
    if (flags != nullptr)
        *flags = poly.flags;
    if (area != nullptr)
        *area = poly.area;
}

// verts needs room for three floats per vertex, and neighbours for maxNeighboursPerEdge entries
// per edge. The result is the vertex count, or 0 for a connection or an invalid reference.
int dtNavMesh::getPolyGeometry(dtNavRef ref, float* verts, dtNavRef* neighbours, int maxNeighboursPerEdge) const
{
    if (dtRefKind(ref) == kRefKindOffMesh || !isValidPolyRef(ref))
        return 0;
    const dtMeshTile& tile = m_Tiles[dtRefTileIndex(ref)];
    const uint32_t index = dtRefPolyIndex(ref);
    const dtPoly& poly = tile.polys[index];
    const int count = poly.vertCount;
    if (verts != nullptr)
        for (int i = 0; i < count; ++i)
            dtVcopy(&verts[i * 3], &tile.verts[poly.verts[i] * 3]);
    if (neighbours != nullptr && maxNeighboursPerEdge > 0)
    {
        // 0 marks a free place in a row, so the rows must be cleared before the links are sorted
        // in.
        for (int i = 0; i < count * maxNeighboursPerEdge; ++i)
            neighbours[i] = 0;
        for (int32_t l = tile.firstLink[index]; l != -1; l = m_Links[l].next)
        {
            const dtLink& link = m_Links[l];
            // A link to a connection stores the connection's end in edge, not a polygon edge.
            // Taken as one, it would show up as a neighbour across edge 0 or 1.
            if (dtRefKind(link.ref) == kRefKindOffMesh || link.edge >= count)
                continue;
            // With 4 places per edge, edge 2 owns entries 8 to 11. Neighbours that find their row
            // full are dropped.
            dtNavRef* row = &neighbours[link.edge * maxNeighboursPerEdge];
            for (int k = 0; k < maxNeighboursPerEdge; ++k)
                if (row[k] == 0)
                {
                    row[k] = link.ref;
                    break;
                }
        }
    }
    return count;
}

dtStatusCode dtNavMesh::queryPolygons(const float* center, const float* halfExtents, dtQueryCallback* callback) const
{
    float bmin[3], bmax[3];
    for (int i = 0; i < 3; ++i)
    {
        bmin[i] = center[i] - halfExtents[i];
        bmax[i] = center[i] + halfExtents[i];
    }
    int minx, miny, maxx, maxy;
    calcTileLoc(bmin, &minx, &miny);
    calcTileLoc(bmax, &maxx, &maxy);
    // Clamping to the bounds of the tiles added so far keeps a huge box from walking millions of
    // empty coordinates.
    minx = minx < m_TileMinX ? m_TileMinX : minx;
    miny = miny < m_TileMinY ? m_TileMinY : miny;
    maxx = maxx > m_TileMaxX ? m_TileMaxX : maxx;
    maxy = maxy > m_TileMaxY ? m_TileMaxY : maxy;
    const dtMeshTile* tiles[kMaxTilesPerCoordinate];
    // The 64-bit counters can step past the largest int, so the loops end even if a tile sits at
    // that coordinate.
    for (int64_t y = miny; y <= maxy; ++y)
        for (int64_t x = minx; x <= maxx; ++x)
        {
            const int count = getTilesAt(int(x), int(y), tiles, kMaxTilesPerCoordinate);
            for (int i = 0; i < count; ++i)
                queryPolygonsInTile(tiles[i], bmin, bmax, callback);
        }
    return kNavSuccess;
}

void dtNavMesh::queryPolygonsInTile(const dtMeshTile* tile, const float* qmin, const float* qmax,
                                    dtQueryCallback* callback) const
{
    dtNavRef refs[kQueryBatch];
    const dtPoly* polys[kQueryBatch];
    int n = 0;
    const dtNavRef base = getPolyRefBase(tile);
    auto add = [&](int poly)
    {
        refs[n] = base | dtNavRef(poly);
        polys[n] = &tile->polys[poly];
        // A full batch is handed over at once. The arrays are then reused, so a callback must copy
        // what it wants to keep.
        if (++n == kQueryBatch)
        {
            callback->processPolygons(tile, refs, polys, n);
            n = 0;
        }
    };
    const dtTileHeader& h = *tile->header;
    if (tile->bvTree != nullptr)
    {
        uint16_t bmin[3], bmax[3];
        for (int i = 0; i < 3; ++i)
        {
            // The box is clamped to the tile before it is quantised, since a negative or too large
            // product would not survive the conversion to 16 bits.
            const float lo = qmin[i] < h.bmin[i] ? h.bmin[i] : qmin[i] > h.bmax[i] ? h.bmax[i] : qmin[i];
            const float hi = qmax[i] < h.bmin[i] ? h.bmin[i] : qmax[i] > h.bmax[i] ? h.bmax[i] : qmax[i];
            // The minimum is rounded down to an even number and the maximum up to an odd one, so
            // rounding can only widen the box. With a factor of 10, offsets 0.75 and 1.15 become
            // 7.5 to 6 and 12.5 to 13.
            bmin[i] = uint16_t(uint32_t(h.bvQuantFactor * (lo - h.bmin[i])) & 0xFFFEu);
            bmax[i] = uint16_t(uint32_t(h.bvQuantFactor * (hi - h.bmin[i]) + 1.0f) | 1u);
        }
        int i = 0;
        const int end = h.bvNodeCount - 1;
        while (i < end)
        {
            const dtTileBVNode& node = tile->bvTree[i];
            const bool overlap = bmin[0] <= node.bmax[0] && bmax[0] >= node.bmin[0] && bmin[1] <= node.bmax[1] &&
                                 bmax[1] >= node.bmin[1] && bmin[2] <= node.bmax[2] && bmax[2] >= node.bmin[2];
            // A leaf's i is its polygon index; a negative i is minus the number of nodes to move
            // on when the box misses this one. An inner node with i = -5 at position 2 continues
            // at position 7, past its whole subtree.
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                add(node.i);
            if (overlap || leaf)
                ++i;
            else
                i += -node.i;
        }
    }
    else
    {
        // Without a tree, each polygon's bounds are computed from its vertices and tested against
        // the unrounded box.
        for (int p = 0; p < h.polygonCount; ++p)
        {
            const dtPoly& poly = tile->polys[p];
            float pmin[3], pmax[3];
            dtVcopy(pmin, &tile->verts[poly.verts[0] * 3]);
            dtVcopy(pmax, pmin);
            for (int v = 1; v < poly.vertCount; ++v)
            {
                const float* vert = &tile->verts[poly.verts[v] * 3];
                for (int k = 0; k < 3; ++k)
                {
                    pmin[k] = vert[k] < pmin[k] ? vert[k] : pmin[k];
                    pmax[k] = vert[k] > pmax[k] ? vert[k] : pmax[k];
                }
            }
            if (qmin[0] <= pmax[0] && qmax[0] >= pmin[0] && qmin[1] <= pmax[1] && qmax[1] >= pmin[1] &&
                qmin[2] <= pmax[2] && qmax[2] >= pmin[2])
                add(p);
        }
    }
    // Hands over the last, partly filled batch; without this up to 31 polygons would be lost.
    if (n > 0)
        callback->processPolygons(tile, refs, polys, n);
}

// Tries each detail triangle of the polygon and keeps the point nearest in 3D. If the polygon has
// no detail triangles, closest is not written, so a caller has to preset it to notice that.
void dtNavMesh::closestPointOnPolyInTile(const dtMeshTile* tile, const dtPoly* poly, const float* pos,
                                         float* closest) const
{
    // The detail ranges run parallel to the polygons, so poly must point into this tile's own
    // array for the subtraction to give its index.
    const int index = int(poly - tile->polys);
    const dtDetailMeshRange& d = tile->detailMeshes[index];
    float best = 3.4028235e38f;
    for (int t = 0; t < d.triCount; ++t)
    {
        // Each triangle takes four 16-bit values, of which the first three are its corners.
        const uint16_t* tri = &tile->detailTris[(size_t(d.triBase) + t) * 4];
        const float* v[3];
        // Corner numbers below the vertex count name the polygon's own vertices, the rest the
        // detail vertices from vertBase on. With 5 vertices and vertBase 20, corner 7 is detail
        // vertex 20 + (7 - 5) = 22.
        for (int k = 0; k < 3; ++k)
            v[k] = tri[k] < poly->vertCount ? &tile->verts[poly->verts[tri[k]] * 3]
                                            : &tile->detailVerts[(d.vertBase + (tri[k] - poly->vertCount)) * 3];
        float point[3];
        dtClosestPtPointTriangle(point, pos, v[0], v[1], v[2]);
        const float distance = dtVdistSqr(pos, point);
        if (distance < best)
        {
            best = distance;
            dtVcopy(closest, point);
        }
    }
}

namespace
{
// Keeps the nearest polygon over all batches and tiles of one query. The centre is held by
// pointer, so it has to outlive the query.
class NearestPolyOfMesh : public dtQueryCallback
{
public:
    NearestPolyOfMesh(const dtNavMesh& mesh, const float* center) : m_Mesh(mesh), m_Center(center) {}
    void processPolygons(const dtMeshTile* tile, const dtNavRef* refs, const dtPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            // A polygon without detail triangles has no closest point and is never the nearest.
            float point[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
            m_Mesh.closestPointOnPolyInTile(tile, polys[i], m_Center, point);
            const float distance = dtVdistSqr(m_Center, point);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                bestRef = refs[i];
                dtVcopy(bestPoint, point);
            }
        }
    }
    float bestDistance = 3.4028235e38f;
    dtNavRef bestRef = 0;
    float bestPoint[3] = {0, 0, 0};

private:
    const dtNavMesh& m_Mesh;
    const float* m_Center;
};
} // namespace

// Only polygons that the box query reports are measured, so a nearer one outside the box is not
// found.
dtNavRef dtNavMesh::findNearestPoly(const float* center, const float* halfExtents, float* nearestPt) const
{
    NearestPolyOfMesh nearest(*this, center);
    queryPolygons(center, halfExtents, &nearest);
    // When nothing is found the reference is 0 and the point is (0, 0, 0), which is a valid
    // position, so callers have to test the reference.
    if (nearestPt != nullptr)
        dtVcopy(nearestPt, nearest.bestPoint);
    return nearest.bestRef;
}
