#pragma once
// The tessellator's half-edge mesh: vertices, faces and edge pairs in circular lists through dummy
// heads, every record from a pool. Operations that allocate return null or 0 when memory runs out
// and leave the mesh fit for deletion.
struct TESSalloc;
struct BucketAlloc;
struct TESShalfEdge;
struct ActiveRegion;

struct TESSvertex
{
    TESSvertex* nextVertex;
    TESSvertex* prevVertex;
    TESShalfEdge* edge; // some half-edge whose origin this is
    float position[3];
    float sweepS;
    float sweepT;
    int queueHandle;
    int outputIndex;
    int inputIndex; // -1 for vertices made at intersections
};

struct TESSface
{
    TESSface* nextFace;
    TESSface* prevFace;
    TESShalfEdge* edge; // some half-edge whose left face this is
    int outputIndex;
    bool inside;
};

struct TESShalfEdge
{
    TESShalfEdge* nextEdge; // edge list; runs through one half of each pair
    TESShalfEdge* symmetric;
    TESShalfEdge* originNext; // counter-clockwise around the origin
    TESShalfEdge* leftNext;   // counter-clockwise around the left face
    TESSvertex* origin;
    TESSface* leftFace;
    ActiveRegion* region; // while the sweep holds this as an upper edge
    int windingDelta;     // change of winding crossing from the right face to the left
};

struct TESSmesh
{
    TESSvertex vertexHead;
    TESSface faceHead;
    TESShalfEdge edgeHead;
    TESShalfEdge edgeHeadSym;
    BucketAlloc* edgePool;
    BucketAlloc* vertexPool;
    BucketAlloc* facePool;
};

inline TESSvertex* Dst(const TESShalfEdge* e)
{
    return e->symmetric->origin;
}
inline TESSface* RightFace(const TESShalfEdge* e)
{
    return e->symmetric->leftFace;
}
inline TESShalfEdge* OriginPrev(const TESShalfEdge* e)
{
    return e->symmetric->leftNext;
}
inline TESShalfEdge* LeftPrev(const TESShalfEdge* e)
{
    return e->originNext->symmetric;
}
inline TESShalfEdge* RightPrev(const TESShalfEdge* e)
{
    return e->symmetric->originNext;
}
inline TESShalfEdge* DstNext(const TESShalfEdge* e)
{
    return RightPrev(e)->symmetric;
}

// Clamps the three mesh bucket sizes in hooks (written back) and creates the pools.
TESSmesh* tessMeshNewMesh(TESSalloc* hooks);
TESShalfEdge* tessMeshMakeEdge(TESSmesh* mesh);
int tessMeshSplice(TESSmesh* mesh, TESShalfEdge* a, TESShalfEdge* b);
int tessMeshDelete(TESSmesh* mesh, TESShalfEdge* e);
TESShalfEdge* tessMeshAddEdgeVertex(TESSmesh* mesh, TESShalfEdge* e);
TESShalfEdge* tessMeshSplitEdge(TESSmesh* mesh, TESShalfEdge* e);
TESShalfEdge* tessMeshConnect(TESSmesh* mesh, TESShalfEdge* a, TESShalfEdge* b);
void tessMeshZapFace(TESSmesh* mesh, TESSface* f);
// Merges neighbouring inside faces while the result stays convex with at most maxVertices.
int tessMeshMergeConvexFaces(TESSmesh* mesh, int maxVertices);
void tessMeshDeleteMesh(TESSalloc* hooks, TESSmesh* mesh);
// Moves every face, vertex and edge of b into a and frees b, whose pools' buckets a takes over
// (so that nothing of b is lost or leaked); returns a. Both meshes must come from the same hooks.
TESSmesh* tessMeshUnion(TESSalloc* hooks, TESSmesh* a, TESSmesh* b);
// Dev-build consistency check of the links; true when sound.
bool tessMeshIsConsistent(const TESSmesh* mesh);
