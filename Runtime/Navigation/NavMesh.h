#pragma once
// The navigation mesh at run time: a growable pool of tiles found by coordinate through a
// 1024-bucket hash, a 64-bit reference for every polygon, and one shared pool of links joining
// the polygons into a graph. Tile blocks are read in place. Several data sets ("layers") can be
// loaded side by side; a tile links with the tiles at its own and the neighbouring locations
// whatever their layer, so agents cross from one data set into the next.
//
// No lock: tiles change on the main thread while no query runs; queries only read. The pools grow
// by reallocation, so callers keep references and indices, never pointers, across changes.
#include "Runtime/Navigation/NavMeshCommon.h"
#include "Runtime/Navigation/NavMeshTileData.h"

struct dtNavMeshParams
{
    float tileSize;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
};

enum dtTileFlags : int
{
    kTileFreeData = 1 // the mesh owns the block and frees it on removal
};

enum : uint8_t
{
    kLinkInternal = 0xFF
};

struct dtLink
{
    dtNavRef ref; // the polygon or connection reached
    int32_t next; // next link of the same owner (or next free link), -1 ends
    uint8_t edge;
    uint8_t side; // border side 0-7, kLinkInternal inside a tile
    uint8_t bmin;
    uint8_t bmax;
};

// A border edge of a tile facing a side along an axis, with its ends' stretch along the border.
struct dtBorderEdge
{
    int32_t poly;
    int32_t edge;
    uint16_t word; // the edge's neighbour word
    float border;  // the first end's place across the border
    float lo, hi;  // the ends along the border, lo <= hi
};

struct dtMeshTile
{
    int32_t layer;
    uint32_t salt;
    dtTileHeader* header; // null while the slot is free
    int32_t* firstLink;   // per polygon: its first link, -1 for none
    dtPoly* polys;
    float* verts;
    dtDetailMeshRange* detailMeshes;
    float* detailVerts;
    uint16_t* detailTris; // four words per triangle
    dtTileBVNode* bvTree; // null without a tree
    uint8_t* data;
    int32_t dataSize;
    int32_t flags;
    int32_t next; // bucket chain while in use, free list while free
    // Its edges with the external bit whose side is 0, 2, 4 or 6, in polygon and edge order (in the
    // block of firstLink): what linking with a neighbour tile reads instead of every polygon.
    const dtBorderEdge* borderEdges;
    int32_t borderEdgeCount;
};

// What a new off-mesh connection is made of.
struct dtOffMeshConnectionParams
{
    float startPos[3];
    float endPos[3];
    float radius;
    float costModifier; // -1: the area's cost
    uint8_t direction;  // bit 0: crossable from the end to the start too
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
};

// An off-mesh connection slot: two end points joined outside the polygons, each attached to the
// polygon nearest to it (pos holds the attached points, the given ones while unattached). They live
// beside the tiles and attach by themselves to tiles that come later.
struct dtOffMeshConnection
{
    uint32_t salt;
    int32_t next;
    int32_t firstLink;
    float pos[6];
    dtNavRef polyRefs[2];
    float costModifier;
    uint32_t flags;
    uint8_t area;
    uint8_t direction;
    uint16_t linkType;
    uint32_t userId;
    float radius;
    float givenPos[6];
};

class dtQueryCallback
{
public:
    virtual ~dtQueryCallback() = default;
    virtual void processPolygons(const dtMeshTile* tile, const dtNavRef* refs, const dtPoly* const* polys,
                                 int count) = 0;
};

class dtNavMesh
{
public:
    dtNavMesh();
    dtNavMesh(const dtNavMesh&) = delete;
    dtNavMesh& operator=(const dtNavMesh&) = delete;
    ~dtNavMesh();

    dtStatusCode init(const dtNavMeshParams& params);
    const dtNavMeshParams& getParams() const { return m_Params; }

    dtStatusCode addTile(const uint8_t* data, int dataSize, int flags, int layer, dtNavRef* result);
    dtStatusCode removeTile(dtNavRef tileRef, const uint8_t** data, int* dataSize);

    const dtMeshTile* getTileAt(int layer, int x, int y) const;
    dtNavRef getTileRefAt(int layer, int x, int y) const;
    int getTilesAt(int x, int y, const dtMeshTile** tiles, int maxTiles) const;
    int getNeighbourTilesAt(int x, int y, int side, const dtMeshTile** tiles, int maxTiles) const;
    void calcTileLoc(const float* pos, int* x, int* y) const;

    dtNavRef getTileRef(const dtMeshTile* tile) const;
    const dtMeshTile* getTileByRef(dtNavRef ref) const;
    int getMaxTiles() const { return int(m_TileCapacity); }
    const dtMeshTile* getTile(int i) const { return &m_Tiles[i]; }
    int getTileCount() const { return m_TileCount; }

    dtNavRef getPolyRefBase(const dtMeshTile* tile) const;
    bool isValidPolyRef(dtNavRef ref) const;
    dtStatusCode getTileAndPolyByRef(dtNavRef ref, const dtMeshTile** tile, const dtPoly** poly) const;
    void getTileAndPolyByRefUnsafe(dtNavRef ref, const dtMeshTile** tile, const dtPoly** poly) const;
    const dtLink* getFirstLink(dtNavRef ref) const;
    const dtLink& getLink(int index) const { return m_Links[index]; }
    uint32_t getPolyFlags(dtNavRef ref) const;
    uint8_t getPolyArea(dtNavRef ref) const;
    void getPolyFlagsAndArea(dtNavRef ref, uint32_t* flags, uint8_t* area) const;
    int getPolyGeometry(dtNavRef ref, float* verts, dtNavRef* neighbours, int maxNeighboursPerEdge) const;
    // The connection's given end points in the order of travel from prevRef's side; fails for a
    // reference that is no valid connection or a polygon it does not start from.
    dtStatusCode getOffMeshConnectionEndPoints(dtNavRef prevRef, dtNavRef offMeshRef, float* startPos,
                                               float* endPos) const;
    // The connection of a kind-1 reference, or null.
    const dtOffMeshConnection* getOffMeshConnectionByRef(dtNavRef ref) const;
    // The new connection's reference; 0 with no tile or no slot to be had.
    dtNavRef addOffMeshConnection(const dtOffMeshConnectionParams& params);
    dtStatusCode removeOffMeshConnection(dtNavRef ref);
    dtStatusCode setOffMeshConnectionFlags(dtNavRef ref, uint32_t flags);
    // A negative (or NaN) cost means the area's.
    dtStatusCode setOffMeshConnectionCostModifier(dtNavRef ref, float cost);
    dtStatusCode getOffMeshConnectionUserId(dtNavRef ref, uint32_t* userId) const;
    // The same record as getOffMeshConnectionByRef, writable; null for an invalid reference.
    dtOffMeshConnection* getOffMeshConnectionUnsafe(dtNavRef ref);
    // The connections in use, newest first; null at the end or for a null argument.
    const dtOffMeshConnection* getFirstOffMeshConnection() const;
    const dtOffMeshConnection* getNextOffMeshConnection(const dtOffMeshConnection* connection) const;
    // Unlinks and frees every connection (their references stop validating); the change stamp stays.
    void clearAllOffMeshConnection();

    // Unfiltered spatial queries (Part of the query object's contract too).
    dtStatusCode queryPolygons(const float* center, const float* halfExtents, dtQueryCallback* callback) const;
    void queryPolygonsInTile(const dtMeshTile* tile, const float* qmin, const float* qmax,
                             dtQueryCallback* callback) const;
    dtNavRef findNearestPoly(const float* center, const float* halfExtents, float* nearestPt) const;
    // A polygon edge refined by the polygon's detail vertices lying on it, first vertex to second,
    // thinned to at most maxPoints (at least 2) points.
    dtStatusCode getPolyEdgeDetailPoints(const dtMeshTile& tile, int poly, int edge, float* points, int* count,
                                         int maxPoints) const;
    void closestPointOnPolyInTile(const dtMeshTile* tile, const dtPoly* poly, const float* pos, float* closest) const;

    int32_t tileMinX() const { return m_TileMinX; }
    int32_t tileMinY() const { return m_TileMinY; }
    int32_t tileMaxX() const { return m_TileMaxX; }
    int32_t tileMaxY() const { return m_TileMaxY; }
    uint32_t getChangeStamp() const { return m_ChangeStamp; }
    uint32_t getLinkCapacity() const { return m_LinkCapacity; }
    // The hash bucket of a tile coordinate.
    int computeTileHash(int x, int y) const;

private:
    // Tests set the change stamp to where it wraps, some four billion changes away.
    friend struct dtNavMeshTestAccess;

    int allocTile();
    int allocLink();
    bool growLinks();
    void freeLink(int link);
    void connectIntLinks(dtMeshTile& tile);
    void connectExtLinks(dtMeshTile& tile, dtMeshTile& target, int side);
    // connectExtLinks from tile to target and back (towards side and its opposite).
    void connectExtLinksBothWays(dtMeshTile& tile, dtMeshTile& target, int side);
    int findConnectingPolys(const float* points, int count, const dtMeshTile* target, int side, dtNavRef* con,
                            float* conArea, int maxCon) const;
    // A target's border edges facing one side, gathered once for all the edges they may link with.
    typedef dtBorderEdge FacingEdge;
    // The tile's border edges whose word masked by 0x80FF is 0x8000 | side, as gatherFacingEdges
    // gathers them from polygon 0; false (count unset) where that would not fit one batch.
    static bool selectFacingEdges(const dtMeshTile& tile, int side, FacingEdge* edges, int* count);
    static int listBorderEdges(const dtMeshTile& tile, dtBorderEdge* out, int capacity);
    static int gatherFacingEdges(const dtMeshTile& target, uint16_t word, uint16_t mask, int borderAxis, int axis,
                                 int first, FacingEdge* edges, int* next);
    // findConnectingPolys over gathered edges (slabs: the points' slab pairs), adding to the found
    // connections up to maxCon; returns the new count.
    // The slab pairs of gathered edges, each worked out once when first needed.
    struct EdgeSlabs;
    // points: the polyline (only its first point is read), or the first point alone; with cache the
    // edges' slab pairs are read from it, worked out there where they are not yet.
    int matchFacingEdges(const float* points, const float* slabs, int count, const dtMeshTile& target, int side,
                         const FacingEdge* edges, int edgeCount, dtNavRef* con, float* conArea, int found, int maxCon,
                         EdgeSlabs* cache = nullptr) const;
    const float* edgeSlabs(EdgeSlabs& cache, const dtMeshTile& tile, const FacingEdge& e, int index, int* count) const;
    // The links of one border edge to what matching found for it.
    void addBorderLinks(dtMeshTile& tile, int poly, int edge, int side, const dtNavRef* found, const float* areas,
                        int count);
    void linkFacingEdges(dtMeshTile& tile, const FacingEdge* edges, int edgeCount, const dtMeshTile& target,
                         const FacingEdge* targetEdges, int targetEdgeCount, EdgeSlabs& cache, EdgeSlabs& targetCache);
    // connectExtLinks towards a side (and back when bothWays) over gathered edges; false, with nothing
    // linked, when either tile has too many to gather at once.
    bool connectExtLinksFacing(dtMeshTile& tile, dtMeshTile& target, int side, bool bothWays);
    void dropLinksInto(dtMeshTile& tile, uint32_t removedIndex);
    void removeLinkBetween(dtNavRef from, dtNavRef to);
    void unconnectLinks(dtMeshTile& tile);
    void connectOffMeshConnection(int slot);
    void unconnectOffMeshConnection(int slot);
    void connectOffMeshConnectionsToTile(const dtMeshTile& tile);
    void unconnectOffMeshConnectionsToTile(const dtMeshTile& tile);
    void bumpChangeStamp();
    dtNavRef polyRef(const dtMeshTile& tile, int poly) const;

    int32_t m_TileLookupSize = 0;
    int32_t m_TileLookupMask = 0;
    int32_t* m_TileLookup = nullptr;
    int32_t m_TileFreeHead = -1;
    uint32_t m_TileCapacity = 0;
    dtMeshTile* m_Tiles = nullptr;
    int32_t m_TileCount = 0;
    // Free links: those released (newest first), then every slot from m_LinkHigh up in order. The
    // slots past m_LinkHigh are never written before they are handed out.
    int32_t m_LinkFreeHead = -1;
    uint32_t m_LinkHigh = 0;
    uint32_t m_LinkCapacity = 0;
    dtLink* m_Links = nullptr;
    int32_t m_OffMeshFreeHead = -1;
    uint32_t m_OffMeshCapacity = 0;
    dtOffMeshConnection* m_OffMeshConnections = nullptr;
    int32_t m_OffMeshFirst = -1;
    uint32_t m_ChangeStamp = 1;
    int32_t m_TileMinX = 2147483647;
    int32_t m_TileMinY = 2147483647;
    int32_t m_TileMaxX = -2147483647 - 1;
    int32_t m_TileMaxY = -2147483647 - 1;
    dtNavMeshParams m_Params = {};
};

// Released links first, newest first, then the untouched slots in order: the order a free list
// through every slot, grown in order and pushed to on release, hands them out.
inline int dtNavMesh::allocLink()
{
    if (m_LinkFreeHead >= 0)
    {
        const int index = m_LinkFreeHead;
        m_LinkFreeHead = m_Links[index].next;
        return index;
    }
    if (m_LinkHigh == m_LinkCapacity && !growLinks())
        return -1;
    return int(m_LinkHigh++);
}

// A border polyline of n points as n (along the border, height) pairs in increasing order along the
// border: z on sides 0 and 4, x on sides 2 and 6; all zero on the diagonal sides, which never link.
void makeDetailEdgeSlabs(float* pairs, const float* points, int n, int side);

// Allocates (through dtAlloc) and constructs a mesh; null when the allocation fails.
dtNavMesh* dtAllocNavMesh();
// Frees the tiles' owned blocks and link heads, the pools and the mesh; null is ignored.
void dtFreeNavMesh(dtNavMesh* mesh);
