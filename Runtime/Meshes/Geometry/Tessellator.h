#pragma once
// Polygon tessellator: closed contours (holes, overlaps, self-intersections) become triangles,
// convex polygons of bounded size or the boundary contours of the filled area under a winding
// rule. A sweep line over single-precision floats. One tessellator is used by one thread at a
// time; separate tessellators share no state. Every block of memory comes from the hooks given to
// tessNewTess; a failed allocation makes the call report failure with no output. Nothing is logged.

// Allocation hooks and pool sizes. Zero sizes take the defaults; each tessellator keeps its own
// copy with the sizes clamped, so one record may serve several tessellators at once.
struct TESSalloc
{
    void* (*allocFn)(void* context, unsigned int size);
    // May be null: the event queue then cannot grow past its initial size.
    void* (*reallocFn)(void* context, void* pointer, unsigned int size);
    void (*freeFn)(void* context, void* pointer);
    void* context;
    int edgeBucketItems;     // 0: 512
    int vertexBucketItems;   // 0: 512
    int faceBucketItems;     // 0: 256
    int dictNodeBucketItems; // 0: 512
    int regionBucketItems;   // 0: 256
    int queueExtraSlots;     // below 8 counts as 8
};

// A region of winding number w is filled when:
enum TessWindingRule
{
    kTessWindingOdd = 0,      // w is odd
    kTessWindingNonzero = 1,  // w != 0
    kTessWindingPositive = 2, // w > 0
    kTessWindingNegative = 3, // w < 0
    kTessWindingAbsGeqTwo = 4 // |w| >= 2
};

enum TessElementType
{
    kTessPolygons = 0,
    kTessConnectedPolygons = 1,
    kTessBoundaryContours = 2
};

// Empty polygon slots, missing neighbours and vertices made at intersections.
const int kTessUndef = -1;

struct TESStesselator;

// The default hooks (malloc, realloc, free; default sizes).
extern const TESSalloc kTessDefaultAlloc;

// Null when the record cannot be allocated. hooks may be null for the defaults.
TESStesselator* tessNewTess(const TESSalloc* hooks);
void tessDeleteTess(TESStesselator* tess);

// One closed contour of count vertices of size floats (clamped to 2 ... 3), stride bytes apart.
// An allocation failure or a coordinate that is not finite or beyond +-2^30, where the sweep's
// arithmetic would overflow (the vertex and the rest of the contour are then dropped), marks the
// next tessTesselate failed.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);

// 1 on success, 0 on failure (then there is no output and the tessellator is fit only for
// tessDeleteTess). Consumes the contours; the output replaces any earlier output. With no contour
// added since the last call the result is 0. polySize below 3 counts as 3; vertexSize is clamped to
// 2 ... 3; normal may be null (computed from the contours).
int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                  const float* normal);

// The output; owned by the tessellator, valid until the next tessTesselate or tessDeleteTess.
// Polygons: elementCount x polySize vertex numbers (twice that for connected polygons, the second
// half the neighbouring element per edge), padded with kTessUndef. Contours: pairs of (first
// vertex, vertex count). vertexIndices give each output vertex's input number, kTessUndef for
// vertices made at intersections.
int tessGetVertexCount(const TESStesselator* tess);
const float* tessGetVertices(const TESStesselator* tess);
const int* tessGetVertexIndices(const TESStesselator* tess);
int tessGetElementCount(const TESStesselator* tess);
const int* tessGetElements(const TESStesselator* tess);
