#include "Runtime/Navigation/NavMesh.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
const int kTileBuckets = 1024;
const int kMaxTilesPerCoordinate = 32;
const int kQueryBatch = 32;

// Grows a pool whose free list chains through each element's next: 4 elements first, then twice
// as many; the new elements join the free list in ascending order. False (pool unchanged) when the
// capacity cannot grow or the memory cannot be had.
template<typename T, typename Init>
bool GrowPool(T*& array, uint32_t& capacity, int32_t& freeHead, Init init)
{
    const uint32_t grown = capacity == 0 ? 4u : capacity * 2u;
    if (grown <= capacity || uint64_t(grown) * sizeof(T) > 0x7FFFFFFFu)
        return false;
    T* moved = static_cast<T*>(dtRealloc(array, int(uint64_t(grown) * sizeof(T))));
    if (moved == nullptr)
        return false;
    array = moved;
    for (uint32_t i = capacity; i < grown; ++i)
    {
        init(array[i]);
        array[i].next = i + 1 < grown ? int32_t(i + 1) : -1;
    }
    freeHead = int32_t(capacity);
    capacity = grown;
    return true;
}

const dtTileHeader* HeaderOf(const uint8_t* data) { return reinterpret_cast<const dtTileHeader*>(data); }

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
    int32_t* lookup = static_cast<int32_t*>(dtAlloc(int(sizeof(int32_t)) * kTileBuckets));
    if (lookup == nullptr)
        return kNavFailure | kNavOutOfMemory;
    dtFree(m_TileLookup);
    m_TileLookup = lookup;
    m_TileLookupSize = kTileBuckets;
    m_TileLookupMask = kTileBuckets - 1;
    for (int i = 0; i < kTileBuckets; ++i)
        m_TileLookup[i] = -1;
    return kNavSuccess;
}

int dtNavMesh::computeTileHash(int x, int y) const
{
    const uint32_t h = 0x8DA6B343u * uint32_t(x) + 0xD8163841u * uint32_t(y);
    return int(h & uint32_t(m_TileLookupMask));
}

void dtNavMesh::calcTileLoc(const float* pos, int* x, int* y) const
{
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
    if (m_TileFreeHead < 0 && !GrowPool(m_Tiles, m_TileCapacity, m_TileFreeHead,
                                        [](dtMeshTile& tile)
                                        {
                                            memset(&tile, 0, sizeof(tile));
                                            tile.salt = 1;
                                        }))
        return -1;
    const int index = m_TileFreeHead;
    m_TileFreeHead = m_Tiles[index].next;
    return index;
}

int dtNavMesh::allocLink()
{
    if (m_LinkFreeHead < 0 &&
        !GrowPool(m_Links, m_LinkCapacity, m_LinkFreeHead, [](dtLink& link) { memset(&link, 0, sizeof(link)); }))
        return -1;
    const int index = m_LinkFreeHead;
    m_LinkFreeHead = m_Links[index].next;
    return index;
}

void dtNavMesh::freeLink(int link)
{
    m_Links[link].next = m_LinkFreeHead;
    m_LinkFreeHead = link;
}

dtNavRef dtNavMesh::polyRef(const dtMeshTile& tile, int poly) const { return getPolyRefBase(&tile) | dtNavRef(poly); }

dtStatusCode dtNavMesh::addTile(const uint8_t* data, int dataSize, int flags, int layer, dtNavRef* result)
{
    if (data == nullptr || dataSize < int(sizeof(dtTileHeader)) || m_TileLookup == nullptr)
        return kNavFailure | kNavInvalidParam;
    const dtTileHeader* header = HeaderOf(data);
    if (header->magic != kNavMeshMagic)
        return kNavFailure | kNavWrongMagic;
    if (header->version != int32_t(kNavMeshVersion))
        return kNavFailure | kNavWrongVersion;
    if (getTileAt(layer, header->x, header->y) != nullptr)
        return kNavFailure;
    if (dtNavMeshDataSize(*header) != dataSize)
        return kNavFailure;
    // The block is read in place: its counts, indices and ranges are checked once here, and its
    // sections must be aligned for their fields.
    if ((reinterpret_cast<uintptr_t>(data) & 3) != 0 || !dtNavMeshDataIsConsistent(data, dataSize))
        return kNavFailure | kNavInvalidParam;

    int32_t* firstLink = nullptr;
    if (header->polyCount > 0)
    {
        firstLink = static_cast<int32_t*>(dtAlloc(int(sizeof(int32_t)) * header->polyCount));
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
    tile.next = m_TileLookup[bucket];
    m_TileLookup[bucket] = index;

    uint8_t* bytes = const_cast<uint8_t*>(data);
    uint8_t* p = bytes + sizeof(dtTileHeader);
    tile.verts = reinterpret_cast<float*>(p);
    p += 12 * size_t(header->vertCount);
    tile.polys = reinterpret_cast<dtPoly*>(p);
    p += 32 * size_t(header->polyCount);
    tile.detailMeshes = reinterpret_cast<dtDetailMeshRange*>(p);
    p += 12 * size_t(header->detailMeshCount);
    tile.detailVerts = reinterpret_cast<float*>(p);
    p += 12 * size_t(header->detailVertCount);
    tile.detailTris = reinterpret_cast<uint16_t*>(p);
    p += 8 * size_t(header->detailTriCount);
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<dtTileBVNode*>(p) : nullptr;
    tile.layer = layer;
    tile.header = reinterpret_cast<dtTileHeader*>(bytes);
    tile.data = bytes;
    tile.dataSize = dataSize;
    tile.flags = flags;
    tile.firstLink = firstLink;
    for (int i = 0; i < header->polyCount; ++i)
        firstLink[i] = -1;

    connectIntLinks(m_Tiles[index]);

    const dtMeshTile* found[kMaxTilesPerCoordinate];
    int count = getTilesAt(header->x, header->y, found, kMaxTilesPerCoordinate);
    for (int i = 0; i < count; ++i)
    {
        const int other = int(found[i] - m_Tiles);
        if (other == index)
            continue;
        connectExtLinks(m_Tiles[index], m_Tiles[other], -1);
        connectExtLinks(m_Tiles[other], m_Tiles[index], -1);
    }
    for (int side = 0; side < 8; ++side)
    {
        count = getNeighbourTilesAt(header->x, header->y, side, found, kMaxTilesPerCoordinate);
        for (int i = 0; i < count; ++i)
        {
            const int other = int(found[i] - m_Tiles);
            connectExtLinks(m_Tiles[index], m_Tiles[other], side);
            connectExtLinks(m_Tiles[other], m_Tiles[index], (side + 4) % 8);
        }
    }
    // Off-mesh connections are not placed by this build: the in-use list is always empty.

    if (result != nullptr)
        *result = getTileRef(&m_Tiles[index]);
    ++m_TileCount;
    m_TileMinX = header->x < m_TileMinX ? header->x : m_TileMinX;
    m_TileMinY = header->y < m_TileMinY ? header->y : m_TileMinY;
    m_TileMaxX = header->x > m_TileMaxX ? header->x : m_TileMaxX;
    m_TileMaxY = header->y > m_TileMaxY ? header->y : m_TileMaxY;
    return kNavSuccess;
}

dtStatusCode dtNavMesh::removeTile(dtNavRef tileRef, const uint8_t** data, int* dataSize)
{
    if (tileRef == 0)
        return kNavFailure | kNavInvalidParam;
    const uint32_t index = dtRefTileIndex(tileRef);
    if (index >= m_TileCapacity || m_Tiles[index].salt != dtRefSalt(tileRef) || m_Tiles[index].header == nullptr)
        return kNavFailure | kNavInvalidParam;
    dtMeshTile& tile = m_Tiles[index];
    const int bucket = computeTileHash(tile.header->x, tile.header->y);
    for (int32_t* at = &m_TileLookup[bucket]; *at != -1; at = &m_Tiles[*at].next)
        if (*at == int32_t(index))
        {
            *at = tile.next;
            break;
        }
    unconnectLinks(tile);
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
    tile.salt = tile.salt >= 0xFFFF ? 1 : tile.salt + 1;
    tile.next = m_TileFreeHead;
    m_TileFreeHead = int32_t(index);
    --m_TileCount;
    return kNavSuccess;
}

void dtNavMesh::connectIntLinks(dtMeshTile& tile)
{
    const dtNavRef base = getPolyRefBase(&tile);
    const int polyCount = tile.header->polyCount;
    for (int i = 0; i < polyCount; ++i)
    {
        // Taking a link may move the pool, never the tile's own arrays.
        const dtPoly& poly = tile.polys[i];
        for (int j = poly.vertCount - 1; j >= 0; --j)
        {
            const int16_t neighbour = int16_t(poly.neis[j]);
            if (neighbour < 1)
                continue;
            const int link = allocLink();
            if (link < 0)
                continue;
            dtLink& l = m_Links[link];
            l.ref = base | dtNavRef(neighbour - 1);
            l.edge = uint8_t(j);
            l.side = kLinkInternal;
            l.bmin = 0;
            l.bmax = 0;
            l.next = tile.firstLink[i];
            tile.firstLink[i] = link;
        }
    }
}

// Border links across tiles are not made by this build: facing tiles stay unlinked.
void dtNavMesh::connectExtLinks(dtMeshTile&, dtMeshTile&, int) {}

void dtNavMesh::removeLinkBetween(dtNavRef from, dtNavRef to)
{
    if (dtRefKind(from) == kRefKindOffMesh)
        return; // no connection validates in this build
    if (!isValidPolyRef(from))
        return;
    dtMeshTile& tile = m_Tiles[dtRefTileIndex(from)];
    const uint32_t poly = dtRefPolyIndex(from);
    for (int32_t* at = &tile.firstLink[poly]; *at != -1; at = &m_Links[*at].next)
        if (m_Links[*at].ref == to)
        {
            const int link = *at;
            *at = m_Links[link].next;
            freeLink(link);
            return;
        }
}

void dtNavMesh::unconnectLinks(dtMeshTile& tile)
{
    const int polyCount = tile.header->polyCount;
    for (int i = 0; i < polyCount; ++i)
    {
        const dtNavRef self = polyRef(tile, i);
        int link = tile.firstLink[i];
        while (link != -1)
        {
            const int next = m_Links[link].next;
            // The neighbour in the same tile drops its own link when its turn comes.
            removeLinkBetween(m_Links[link].ref, self);
            freeLink(link);
            link = next;
        }
        tile.firstLink[i] = -1;
    }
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

dtNavRef dtNavMesh::getTileRefAt(int layer, int x, int y) const { return getTileRef(getTileAt(layer, x, y)); }

int dtNavMesh::getTilesAt(int x, int y, const dtMeshTile** tiles, int maxTiles) const
{
    int count = 0;
    if (m_TileLookup == nullptr)
        return 0;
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

dtNavRef dtNavMesh::getPolyRefBase(const dtMeshTile* tile) const { return getTileRef(tile); }

bool dtNavMesh::isValidPolyRef(dtNavRef ref) const
{
    if (ref == 0)
        return false;
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        const uint32_t slot = dtRefPolyIndex(ref);
        return slot < m_OffMeshCapacity && m_OffMeshConnections[slot].salt == dtRefSalt(ref);
    }
    const uint32_t index = dtRefTileIndex(ref);
    if (index >= m_TileCapacity)
        return false;
    const dtMeshTile& tile = m_Tiles[index];
    return tile.salt == dtRefSalt(ref) && tile.header != nullptr &&
           dtRefPolyIndex(ref) < uint32_t(tile.header->polyCount);
}

dtStatusCode dtNavMesh::getTileAndPolyByRef(dtNavRef ref, const dtMeshTile** tile, const dtPoly** poly) const
{
    if (ref == 0)
        return kNavFailure;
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
    const int first = c->polyRefs[1] == prevRef && prevRef != 0 ? 1 : 0;
    dtVcopy(startPos, &c->pos[first * 3]);
    dtVcopy(endPos, &c->pos[(1 - first) * 3]);
    return kNavSuccess;
}

const dtLink* dtNavMesh::getFirstLink(dtNavRef ref) const
{
    if (!isValidPolyRef(ref))
        return nullptr;
    int32_t first = -1;
    if (dtRefKind(ref) == kRefKindOffMesh)
        first = m_OffMeshConnections[dtRefPolyIndex(ref)].firstLink;
    else
        first = m_Tiles[dtRefTileIndex(ref)].firstLink[dtRefPolyIndex(ref)];
    return first != -1 ? &m_Links[first] : nullptr;
}

uint32_t dtNavMesh::getPolyFlags(dtNavRef ref) const
{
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
        for (int i = 0; i < count * maxNeighboursPerEdge; ++i)
            neighbours[i] = 0;
        for (int32_t l = tile.firstLink[index]; l != -1; l = m_Links[l].next)
        {
            const dtLink& link = m_Links[l];
            if (dtRefKind(link.ref) == kRefKindOffMesh || link.edge >= count)
                continue;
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
    minx = minx < m_TileMinX ? m_TileMinX : minx;
    miny = miny < m_TileMinY ? m_TileMinY : miny;
    maxx = maxx > m_TileMaxX ? m_TileMaxX : maxx;
    maxy = maxy > m_TileMaxY ? m_TileMaxY : maxy;
    const dtMeshTile* tiles[kMaxTilesPerCoordinate];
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
            const float lo = qmin[i] < h.bmin[i] ? h.bmin[i] : qmin[i] > h.bmax[i] ? h.bmax[i] : qmin[i];
            const float hi = qmax[i] < h.bmin[i] ? h.bmin[i] : qmax[i] > h.bmax[i] ? h.bmax[i] : qmax[i];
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
        for (int p = 0; p < h.polyCount; ++p)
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
    if (n > 0)
        callback->processPolygons(tile, refs, polys, n);
}

void dtNavMesh::closestPointOnPolyInTile(const dtMeshTile* tile, const dtPoly* poly, const float* pos,
                                         float* closest) const
{
    const int index = int(poly - tile->polys);
    const dtDetailMeshRange& d = tile->detailMeshes[index];
    float best = 3.4028235e38f;
    for (int t = 0; t < d.triCount; ++t)
    {
        const uint16_t* tri = &tile->detailTris[(size_t(d.triBase) + t) * 4];
        const float* v[3];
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

dtNavRef dtNavMesh::findNearestPoly(const float* center, const float* halfExtents, float* nearestPt) const
{
    NearestPolyOfMesh nearest(*this, center);
    queryPolygons(center, halfExtents, &nearest);
    if (nearestPt != nullptr)
        dtVcopy(nearestPt, nearest.bestPoint);
    return nearest.bestRef;
}
