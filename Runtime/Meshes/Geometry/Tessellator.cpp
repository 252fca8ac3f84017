/*
 * Turns polygon contours into triangles, convex polygons or boundary loops. tessAddContour links
 * the points of each contour into one shared half-edge mesh; tessTesselate then projects that mesh
 * onto a plane, has tessComputeInterior mark the inside faces, splits or merges them for the
 * requested element type and copies the result into flat arrays that the getters expose. Contours
 * must therefore be added before each tessTesselate call, which uses the mesh up whether it
 * succeeds or fails. The TESStesselator owns the mesh, the region pool and the output arrays, all
 * obtained through its allocation hooks. Failures travel upward as null or zero results and end in
 * FailTesselate.
 */
#include "Runtime/Meshes/Geometry/Tessellator.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Runtime/Meshes/Geometry/TessBucketAlloc.h"
#include "Runtime/Meshes/Geometry/TessGeometry.h"
#include "Runtime/Meshes/Geometry/TessMesh.h"
#include "Runtime/Meshes/Geometry/TessSweep.h"

namespace
{
// The default hooks ignore their context argument, since the C heap needs none.
void* heapAlloc(void*, unsigned int size)
{
    return std::malloc(size);
}
void* heapRealloc(void*, void* pointer, unsigned int size)
{
    return std::realloc(pointer, size);
}
void heapFree(void*, void* pointer)
{
    std::free(pointer);
}
} // namespace

// The null context and zero counts are valid input for tessNewTess, which replaces zero bucket
// counts with its own defaults, such as 512 edges.
const TESSalloc kTessDefaultAlloc = {heapAlloc, heapRealloc, heapFree, nullptr, 0, 0, 0, 0, 0, 0};

namespace
{
// Returns null both when the size does not fit the hooks and when the hook itself fails, so
// callers test for one condition. With 4-byte elements the limit is 1073741823 of them.
void* AllocOutput(TESStesselator* tess, size_t count, size_t elementSize)
{
    // The hooks take 32-bit sizes: a larger output cannot be had.
    if (count > 0xffffffffu / elementSize)
        return nullptr;
    const size_t bytes = count * elementSize;
    // An empty result still asks for one byte. Callers read null as failure, and an allocator may
    // answer a zero-byte request with null, which would turn a valid empty output into an error.
    return tess->alloc.allocFn(tess->alloc.context, unsigned(bytes == 0 ? 1 : bytes));
}

// Runs before a new tessellation, after a failure and on deletion. Resetting the pointers and
// counts makes a repeated call harmless and keeps the getters from handing out released arrays.
void FreeOutput(TESStesselator* tess)
{
    if (tess->vertices != nullptr)
        tess->alloc.freeFn(tess->alloc.context, tess->vertices);
    if (tess->vertexIndices != nullptr)
        tess->alloc.freeFn(tess->alloc.context, tess->vertexIndices);
    if (tess->elements != nullptr)
        tess->alloc.freeFn(tess->alloc.context, tess->elements);
    tess->vertices = nullptr;
    tess->vertexIndices = nullptr;
    tess->elements = nullptr;
    tess->vertexCount = 0;
    tess->elementCount = 0;
}

// Index of the component with the largest magnitude. Ties go to the lower index: (3, -5, 5) gives
// 1, because 5 is not greater than 5.
int LongAxis(const float v[3])
{
    int i = 0;
    if (std::abs(v[1]) > std::abs(v[0]))
        i = 1;
    if (std::abs(v[2]) > std::abs(v[i]))
        i = 2;
    return i;
}

// The largest product the sweep forms is the squared length of a cross product of two coordinate
// differences in the computed normal: at most 192 c^4 for coordinates up to c, which stays below
// the float maximum (2^128) for c up to 2^30. The sign tests at the sentinels, which lie up to three
// extents out, and the orientation's area sum stay far below it then.
const float kTessMaxCoordinate = 1073741824.0F; // 2^30

// Infinities fail the comparison as well. 1.0e9 passes, while 2.0e9 lies beyond 2^30 and is
// refused.
bool IsSweepableCoordinate(float c)
{
    return std::fabs(c) <= kTessMaxCoordinate; // false for NaN too
}

// Needs at least one vertex in the mesh, as the first one seeds the extents. The result is not
// scaled to unit length, and its sign depends on which vertices happen to be the extremes.
void ComputeNormal(TESStesselator* tess, float norm[3])
{
    TESSvertex* vHead = &tess->mesh->vertexHead;
    TESSvertex* v = vHead->nextVertex;
    float minVal[3], maxVal[3];
    TESSvertex* minVert[3];
    TESSvertex* maxVert[3];
    for (int i = 0; i < 3; ++i)
    {
        minVal[i] = maxVal[i] = v->position[i];
        minVert[i] = maxVert[i] = v;
    }
    for (v = vHead->nextVertex; v != vHead; v = v->nextVertex)
    {
        for (int i = 0; i < 3; ++i)
        {
            const float c = v->position[i];
            if (c < minVal[i])
            {
                minVal[i] = c;
                minVert[i] = v;
            }
            if (c > maxVal[i])
            {
                maxVal[i] = c;
                maxVert[i] = v;
            }
        }
    }

    // Picks the axis with the longest extent. Its two extreme vertices are far apart, which gives
    // the cross products below a long common side.
    int i = 0;
    if (maxVal[1] - minVal[1] > maxVal[0] - minVal[0])
        i = 1;
    if (maxVal[2] - minVal[2] > maxVal[i] - minVal[i])
        i = 2;
    if (minVal[i] >= maxVal[i])
    {
        // Every vertex at one place: any normal will do.
        norm[0] = 0;
        norm[1] = 0;
        norm[2] = 1;
        return;
    }

    // The largest cross product with the longest extent's chord.
    float maxLen2 = 0;
    // For a rectangle with corners (0,0), (4,0), (4,2), (0,2) at z = 0, the x axis wins. With
    // (0,0) and (4,0) as extremes d1 is (-4,0,0); the vertex (4,2) gives d2 = (0,2,0) and the
    // normal (0,0,-8). It points down z although the contour is counter-clockwise, which
    // CheckOrientation later makes up for.
    const TESSvertex* v1 = minVert[i];
    const TESSvertex* v2 = maxVert[i];
    float d1[3], d2[3], tNorm[3];
    for (int k = 0; k < 3; ++k)
        d1[k] = v1->position[k] - v2->position[k];
    for (v = vHead->nextVertex; v != vHead; v = v->nextVertex)
    {
        for (int k = 0; k < 3; ++k)
            d2[k] = v->position[k] - v2->position[k];
        tNorm[0] = d1[1] * d2[2] - d1[2] * d2[1];
        tNorm[1] = d1[2] * d2[0] - d1[0] * d2[2];
        tNorm[2] = d1[0] * d2[1] - d1[1] * d2[0];
        const float tLen2 = tNorm[0] * tNorm[0] + tNorm[1] * tNorm[1] + tNorm[2] * tNorm[2];
        // Squared lengths are enough for comparing, so no square root is taken.
        if (tLen2 > maxLen2)
        {
            maxLen2 = tLen2;
            norm[0] = tNorm[0];
            norm[1] = tNorm[1];
            norm[2] = tNorm[2];
        }
    }
    if (maxLen2 <= 0)
    {
        // All on one line.
        norm[0] = norm[1] = norm[2] = 0;
        norm[LongAxis(d1)] = 1;
    }
}

// Makes the contours' total signed area non-negative, whatever the computed normal's sign.
void CheckOrientation(TESStesselator* tess)
{
    // Sums twice the signed area, edge by edge. A counter-clockwise unit square gets its whole sum
    // from the top edge, (1 - 0) * (1 + 1) = 2; the other three edges add 0.
    float area = 0;
    TESSface* fHead = &tess->mesh->faceHead;
    for (TESSface* f = fHead->nextFace; f != fHead; f = f->nextFace)
    {
        TESShalfEdge* e = f->edge;
        // A contour loop has a face on either side. Only the side whose edges carry +1 is summed,
        // since the other runs the same loop backwards and would cancel it.
        if (e->windingDelta <= 0)
            continue;
        do
        {
            area += (e->origin->sweepS - Dst(e)->sweepS) * (e->origin->sweepT + Dst(e)->sweepT);
            e = e->leftNext;
        } while (e != f->edge);
    }
    // Mirroring t reverses the sign of every area. The axis is negated along with the vertices so
    // that tAxis still describes how sweepT was obtained.
    if (area < 0)
    {
        TESSvertex* vHead = &tess->mesh->vertexHead;
        for (TESSvertex* v = vHead->nextVertex; v != vHead; v = v->nextVertex)
            v->sweepT = -v->sweepT;
        for (int i = 0; i < 3; ++i)
            tess->tAxis[i] = -tess->tAxis[i];
    }
}

// Fills sweepS and sweepT of each vertex, the two axes and the bounds. These are inputs of the
// sweep, so this has to run before tessComputeInterior.
void tessProjectPolygon(TESStesselator* tess)
{
    TESSvertex* vHead = &tess->mesh->vertexHead;
    // Works on a copy: tess->normal stays zero when no normal was given, so a later call computes
    // a fresh one for its own contours.
    float norm[3] = {tess->normal[0], tess->normal[1], tess->normal[2]};
    bool computedNormal = false;
    if (norm[0] == 0 && norm[1] == 0 && norm[2] == 0)
    {
        if (vHead->nextVertex != vHead)
        {
            ComputeNormal(tess, norm);
        }
        else
        {
            // ComputeNormal reads the first vertex, so a mesh without vertices gets a fixed normal
            // instead.
            norm[2] = 1;
        }
        computedNormal = true;
    }

    // Projects by dropping the coordinate along the normal's longest component. The normal (0,0,1)
    // gives s = x and t = y, while (0,0,-1) gives s = x and t = -y, so the polygon is seen from
    // the side the normal points to.
    const int i = LongAxis(norm);
    float* s = tess->sAxis;
    float* t = tess->tAxis;
    s[i] = 0;
    s[(i + 1) % 3] = 1;
    s[(i + 2) % 3] = 0;
    t[i] = 0;
    t[(i + 1) % 3] = norm[i] > 0 ? -0.0F : 0.0F;
    t[(i + 2) % 3] = norm[i] > 0 ? 1.0F : -1.0F;

    for (TESSvertex* v = vHead->nextVertex; v != vHead; v = v->nextVertex)
    {
        v->sweepS = v->position[0] * s[0] + v->position[1] * s[1] + v->position[2] * s[2];
        v->sweepT = v->position[0] * t[0] + v->position[1] * t[1] + v->position[2] * t[2];
    }
    // Only a computed normal has an arbitrary sign. A normal from the caller fixes the orientation
    // and must not be overridden.
    if (computedNormal)
        CheckOrientation(tess);

    // The bounds come after CheckOrientation because it may negate sweepT, which would swap and
    // negate the t limits. Without vertices they are left as they were.
    bool first = true;
    for (TESSvertex* v = vHead->nextVertex; v != vHead; v = v->nextVertex)
    {
        if (first)
        {
            tess->boundsMin[0] = tess->boundsMax[0] = v->sweepS;
            tess->boundsMin[1] = tess->boundsMax[1] = v->sweepT;
            first = false;
            continue;
        }
        if (v->sweepS < tess->boundsMin[0])
            tess->boundsMin[0] = v->sweepS;
        if (v->sweepS > tess->boundsMax[0])
            tess->boundsMax[0] = v->sweepS;
        if (v->sweepT < tess->boundsMin[1])
            tess->boundsMin[1] = v->sweepT;
        if (v->sweepT > tess->boundsMax[1])
            tess->boundsMax[1] = v->sweepT;
    }
}

// Triangulates an inside face that the sweep left monotone in s, edges counter-clockwise.
int tessMeshTessellateMonoRegion(TESSmesh* mesh, TESSface* face)
{
    // Walks two chains from the rightmost vertex towards the left: up along one side, lo along the
    // other. Each step handles the chain whose next vertex lies further right and cuts off the
    // corners that can already form triangles. A face of n vertices needs n - 3 new edges, so a
    // triangle passes through unchanged.
    TESShalfEdge* up = face->edge;
    // up's origin becomes the face's rightmost vertex, lo the edge that ends there.
    while (tesvertLeq(Dst(up), up->origin))
        up = LeftPrev(up);
    while (tesvertLeq(up->origin, Dst(up)))
        up = up->leftNext;
    TESShalfEdge* lo = LeftPrev(up);

    while (up->leftNext != lo)
    {
        if (tesvertLeq(Dst(up), lo->origin))
        {
            // up's destination is further left: cut triangles off at lo's origin.
            while (lo->leftNext != up &&
                   (tesedgeGoesLeft(lo->leftNext) || tesedgeSign(lo->origin, Dst(lo), Dst(lo->leftNext)) <= 0))
            {
                TESShalfEdge* temp = tessMeshConnect(mesh, lo->leftNext, lo);
                if (temp == nullptr)
                    return 0;
                // The new edge closes the triangle on one side; its symmetric half borders the
                // rest of the face and takes the place of the two edges cut off.
                lo = temp->symmetric;
            }
            lo = LeftPrev(lo);
        }
        else
        {
            while (lo->leftNext != up &&
                   (tesedgeGoesRight(LeftPrev(up)) || tesedgeSign(Dst(up), up->origin, LeftPrev(up)->origin) >= 0))
            {
                TESShalfEdge* temp = tessMeshConnect(mesh, up, LeftPrev(up));
                if (temp == nullptr)
                    return 0;
                up = temp->symmetric;
            }
            up = up->leftNext;
        }
    }
    // What is left is a fan around the leftmost vertex.
    while (lo->leftNext->leftNext != up)
    {
        TESShalfEdge* temp = tessMeshConnect(mesh, lo->leftNext, lo);
        if (temp == nullptr)
            return 0;
        lo = temp->symmetric;
    }
    return 1;
}

// Stops at the first failed connect and leaves the mesh partly split, so the caller has to discard
// it.
int tessMeshTessellateInterior(TESSmesh* mesh)
{
    TESSface* next;
    for (TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = next)
    {
        // New faces go before f in the list, so they are not visited again.
        next = f->nextFace;
        if (f->inside && !tessMeshTessellateMonoRegion(mesh, f))
            return 0;
    }
    return 1;
}

// Keeps only the edges between an inside and an outside face, directed with the inside on the left.
int tessMeshSetWindingNumber(TESSmesh* mesh, int value)
{
    TESShalfEdge* eNext;
    for (TESShalfEdge* e = mesh->edgeHead.nextEdge; e != &mesh->edgeHead; e = eNext)
    {
        // Read before the edge can be deleted, since e and its link may be gone afterwards.
        eNext = e->nextEdge;
        // With value 1, an edge whose left face is inside gets 1 and one whose right face is
        // inside gets -1. Edges with the same state on both sides separate nothing and are
        // removed.
        if (RightFace(e)->inside != e->leftFace->inside)
        {
            e->windingDelta = e->leftFace->inside ? value : -value;
        }
        else if (!tessMeshDelete(mesh, e))
        {
            return 0;
        }
    }
    return 1;
}

// Index of the face across the edge, or kTessUndef at the border of the interior. It is valid only
// once OutputPolymesh has numbered the faces.
int NeighbourFace(const TESShalfEdge* edge)
{
    const TESSface* f = RightFace(edge);
    if (f == nullptr || !f->inside)
        return kTessUndef;
    return f->outputIndex;
}

// Works in two passes over the same face list: the first numbers and counts, the second writes.
// Neighbour indices can point to faces later in the list, so all numbers must exist before any row
// is written.
bool OutputPolymesh(TESStesselator* tess, TESSmesh* mesh, int elementType, int polySize, int vertexSize)
{
    // The sweep's faces are already triangles here, so merging matters only when more than three
    // corners are allowed.
    if (polySize > 3 && !tessMeshMergeConvexFaces(mesh, polySize))
        return false;

    for (TESSvertex* v = mesh->vertexHead.nextVertex; v != &mesh->vertexHead; v = v->nextVertex)
        v->outputIndex = kTessUndef;

    size_t faceCount = 0;
    size_t vertexCount = 0;
    for (TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = f->nextFace)
    {
        f->outputIndex = kTessUndef;
        if (!f->inside)
            continue;
        const TESShalfEdge* edge = f->edge;
        int faceVertices = 0;
        do
        {
            // Vertices are numbered when an inside face first reaches them and are shared by later
            // faces. Those that no inside face uses keep kTessUndef and are left out of the
            // output.
            TESSvertex* v = edge->origin;
            if (v->outputIndex == kTessUndef)
                v->outputIndex = int(vertexCount++);
            ++faceVertices;
            edge = edge->leftNext;
        } while (edge != f->edge);
        // A face with more corners than polySize would overrun its row in elements, and the counts
        // must fit the int fields they end up in.
        if (faceVertices > polySize || vertexCount > 0x7fffffff || faceCount >= 0x7fffffff)
            return false;
        f->outputIndex = int(faceCount++);
    }

    // Connected polygons take a second group of polySize slots for the neighbours. Two triangles
    // with polySize 3 need 2 * 3 * 2 = 12 ints.
    const size_t slots = faceCount * size_t(polySize) * (elementType == kTessConnectedPolygons ? 2 : 1);
    tess->elements = static_cast<int*>(AllocOutput(tess, slots, sizeof(int)));
    if (tess->elements == nullptr)
        return false;
    tess->vertices = static_cast<float*>(AllocOutput(tess, vertexCount * size_t(vertexSize), sizeof(float)));
    if (tess->vertices == nullptr)
        return false;
    tess->vertexIndices = static_cast<int*>(AllocOutput(tess, vertexCount, sizeof(int)));
    if (tess->vertexIndices == nullptr)
        return false;
    // Set only after all three allocations have succeeded; on an earlier return, the caller's
    // FailTesselate releases the arrays already obtained.
    tess->elementCount = int(faceCount);
    tess->vertexCount = int(vertexCount);

    for (const TESSvertex* v = mesh->vertexHead.nextVertex; v != &mesh->vertexHead; v = v->nextVertex)
    {
        if (v->outputIndex == kTessUndef)
            continue;
        float* out = &tess->vertices[size_t(v->outputIndex) * size_t(vertexSize)];
        for (int k = 0; k < vertexSize; ++k)
            out[k] = v->position[k];
        tess->vertexIndices[v->outputIndex] = v->inputIndex;
    }

    int* elements = tess->elements;
    for (const TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = f->nextFace)
    {
        if (!f->inside)
            continue;
        const TESShalfEdge* edge = f->edge;
        int faceVertices = 0;
        do
        {
            *elements++ = edge->origin->outputIndex;
            ++faceVertices;
            edge = edge->leftNext;
        } while (edge != f->edge);
        // Pads short rows to a fixed width: a four-cornered face with polySize 6 writes four
        // indices and two kTessUndef.
        for (int i = faceVertices; i < polySize; ++i)
            *elements++ = kTessUndef;

        if (elementType == kTessConnectedPolygons)
        {
            // Starts again from the same edge, so neighbour k lies across the edge that leaves the
            // row's corner k.
            edge = f->edge;
            do
            {
                *elements++ = NeighbourFace(edge);
                edge = edge->leftNext;
            } while (edge != f->edge);
            for (int i = faceVertices; i < polySize; ++i)
                *elements++ = kTessUndef;
        }
    }
    return true;
}

// Writes each inside face as one loop. Unlike OutputPolymesh it shares no vertices: a vertex on
// two loops is written twice, which keeps every loop a contiguous range.
bool OutputContours(TESStesselator* tess, TESSmesh* mesh, int vertexSize)
{
    size_t vertexCount = 0;
    size_t elementCount = 0;
    for (const TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = f->nextFace)
    {
        if (!f->inside)
            continue;
        const TESShalfEdge* edge = f->edge;
        do
        {
            ++vertexCount;
            edge = edge->leftNext;
        } while (edge != f->edge);
        ++elementCount;
    }
    if (vertexCount > 0x7fffffff)
        return false;

    tess->elements = static_cast<int*>(AllocOutput(tess, elementCount * 2, sizeof(int)));
    if (tess->elements == nullptr)
        return false;
    tess->vertices = static_cast<float*>(AllocOutput(tess, vertexCount * size_t(vertexSize), sizeof(float)));
    if (tess->vertices == nullptr)
        return false;
    tess->vertexIndices = static_cast<int*>(AllocOutput(tess, vertexCount, sizeof(int)));
    if (tess->vertexIndices == nullptr)
        return false;
    tess->elementCount = int(elementCount);
    tess->vertexCount = int(vertexCount);

    float* vertices = tess->vertices;
    int* vertexIndices = tess->vertexIndices;
    int* elements = tess->elements;
    int startVertex = 0;
    for (const TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = f->nextFace)
    {
        if (!f->inside)
            continue;
        int count = 0;
        const TESShalfEdge* edge = f->edge;
        do
        {
            for (int k = 0; k < vertexSize; ++k)
                *vertices++ = edge->origin->position[k];
            *vertexIndices++ = edge->origin->inputIndex;
            ++count;
            edge = edge->leftNext;
        } while (edge != f->edge);
        // Each element is a pair of first vertex and vertex count. Loops of 4 and 3 vertices give
        // (0,4) and (4,3).
        elements[0] = startVertex;
        elements[1] = count;
        elements += 2;
        startVertex += count;
    }
    return true;
}

// Everything a failed call made goes, so nothing of it can be read or leak.
int FailTesselate(TESStesselator* tess)
{
    if (tess->mesh != nullptr)
    {
        tessMeshDeleteMesh(&tess->alloc, tess->mesh);
        tess->mesh = nullptr;
    }
    FreeOutput(tess);
    tess->failed = true;
    return 0;
}
} // namespace

TESStesselator* tessNewTess(const TESSalloc* hooks)
{
    if (hooks == nullptr)
        hooks = &kTessDefaultAlloc;
    TESStesselator* tess = static_cast<TESStesselator*>(hooks->allocFn(hooks->context, sizeof(TESStesselator)));
    if (tess == nullptr)
        return nullptr;
    // Zeroing matters beyond tidiness: null pointers mean nothing is owned yet, and a zero normal
    // tells tessProjectPolygon to compute one.
    std::memset(tess, 0, sizeof(*tess));
    // The hooks are copied, so the caller's structure need not outlive this call; whatever its
    // context points to must.
    tess->alloc = *hooks;
    if (tess->alloc.edgeBucketItems == 0)
        tess->alloc.edgeBucketItems = 512;
    if (tess->alloc.vertexBucketItems == 0)
        tess->alloc.vertexBucketItems = 512;
    if (tess->alloc.faceBucketItems == 0)
        tess->alloc.faceBucketItems = 256;
    if (tess->alloc.dictNodeBucketItems == 0)
        tess->alloc.dictNodeBucketItems = 512;
    tess->alloc.regionBucketItems = ClampTessBucketItems(tess->alloc.regionBucketItems, 256);
    tess->windingRule = kTessWindingOdd;

    tess->regionPool =
        createBucketAlloc(&tess->alloc, "Regions", sizeof(ActiveRegion), unsigned(tess->alloc.regionBucketItems));
    if (tess->regionPool == nullptr)
    {
        hooks->freeFn(hooks->context, tess);
        return nullptr;
    }
    return tess;
}

void tessDeleteTess(TESStesselator* tess)
{
    if (tess == nullptr)
        return;
    // The hooks live inside the record being freed, so a copy serves the last call. The pool, mesh
    // and arrays go first because their release still uses the record.
    TESSalloc alloc = tess->alloc;
    deleteBucketAlloc(tess->regionPool);
    if (tess->mesh != nullptr)
        tessMeshDeleteMesh(&tess->alloc, tess->mesh);
    FreeOutput(tess);
    alloc.freeFn(alloc.context, tess);
}

// Can be called repeatedly; contours gather in one mesh and input indices run on across them.
// Errors are not returned but recorded in failed, which makes the next tessTesselate report 0.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count)
{
    if (tess->mesh == nullptr)
        tess->mesh = tessMeshNewMesh(&tess->alloc);
    if (tess->mesh == nullptr)
    {
        tess->failed = true;
        return;
    }
    if (count > 0 && pointer == nullptr)
    {
        tess->failed = true;
        return;
    }
    // Any size is brought to 2 or 3. With 2 the third coordinate stays 0.
    if (size < 2)
        size = 2;
    if (size > 3)
        size = 3;

    const unsigned char* src = static_cast<const unsigned char*>(pointer);
    TESShalfEdge* e = nullptr;
    for (int i = 0; i < count; ++i)
    {
        float coords[3] = {0, 0, 0};
        // Copying bytes puts no alignment demand on the input. The stride is in bytes too: size 2
        // with stride 12 reads two floats and skips the third.
        std::memcpy(coords, src, sizeof(float) * size_t(size));
        src += stride;
        // The sweep orders vertices by comparisons that a NaN or an infinity breaks, and products of
        // coordinate differences overflow into infinities past the range; refuse both here.
        if (!IsSweepableCoordinate(coords[0]) || !IsSweepableCoordinate(coords[1]) || !IsSweepableCoordinate(coords[2]))
        {
            tess->failed = true;
            return;
        }

        if (e == nullptr)
        {
            // The first vertex: an edge closed into a loop of one vertex.
            e = tessMeshMakeEdge(tess->mesh);
            if (e == nullptr)
            {
                tess->failed = true;
                return;
            }
            // A new edge has two separate end points; splicing it with its own symmetric half
            // joins them into one vertex and closes the loop.
            if (!tessMeshSplice(tess->mesh, e, e->symmetric))
            {
                tessMeshDelete(tess->mesh, e); // an isolated loop: needs no memory to remove
                tess->failed = true;
                return;
            }
        }
        else
        {
            // Each further vertex follows e around the left face.
            if (tessMeshSplitEdge(tess->mesh, e) == nullptr)
            {
                tess->failed = true;
                return;
            }
            e = e->leftNext;
        }

        // In both cases e now starts at the vertex just added, so its position and index are
        // filled in here.
        TESSvertex* v = e->origin;
        v->position[0] = coords[0];
        v->position[1] = coords[1];
        v->position[2] = coords[2];
        v->inputIndex = tess->nextInputIndex++;
        // A counter-clockwise contour adds +1 to the winding of the region it encloses.
        e->windingDelta = 1;
        e->symmetric->windingDelta = -1;
    }
}

int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
                  const float* normal)
{
    // Pointers obtained from the getters after an earlier call become invalid here, even if this
    // call then fails.
    FreeOutput(tess);
    // The current contours already carry their indices; this restarts the count at 0 for those
    // added afterwards.
    tess->nextInputIndex = 0;
    // A null normal leaves the one from an earlier call in force. If none was ever given it is
    // still zero and gets computed.
    if (normal != nullptr)
    {
        tess->normal[0] = normal[0];
        tess->normal[1] = normal[1];
        tess->normal[2] = normal[2];
    }
    tess->windingRule = windingRule;
    if (vertexSize < 2)
        vertexSize = 2;
    if (vertexSize > 3)
        vertexSize = 3;
    // Fewer than three slots could not hold a triangle.
    if (polySize < 3)
        polySize = 3;

    // No contour was added since the last call. This returns 0 without setting failed.
    if (tess->mesh == nullptr)
        return 0;

    tessProjectPolygon(tess);
    if (!tessComputeInterior(tess))
        return FailTesselate(tess);

    TESSmesh* mesh = tess->mesh;
    // Boundary output removes the edges between faces of equal state, so only outlines remain; the
    // other types split the monotone faces into triangles.
    const int rc =
        elementType == kTessBoundaryContours ? tessMeshSetWindingNumber(mesh, 1) : tessMeshTessellateInterior(mesh);
    if (rc == 0)
        return FailTesselate(tess);

    const bool written = elementType == kTessBoundaryContours
                             ? OutputContours(tess, mesh, vertexSize)
                             : OutputPolymesh(tess, mesh, elementType, polySize, vertexSize);
    // failed may date from tessAddContour. A contour that broke off halfway can still sweep
    // without error, and this test keeps its partial result from being returned.
    if (!written || tess->failed)
        return FailTesselate(tess);

    tessMeshDeleteMesh(&tess->alloc, mesh);
    tess->mesh = nullptr;
    return 1;
}

int tessGetVertexCount(const TESStesselator* tess)
{
    return tess->vertexCount;
}

// The array belongs to the tessellator and holds vertexCount times the clamped vertexSize floats.
// It lasts until the next tessTesselate or tessDeleteTess, and is null when there is no result.
const float* tessGetVertices(const TESStesselator* tess)
{
    return tess->vertices;
}

// Maps each output vertex to its input index, parallel to the vertex array.
const int* tessGetVertexIndices(const TESStesselator* tess)
{
    return tess->vertexIndices;
}

int tessGetElementCount(const TESStesselator* tess)
{
    return tess->elementCount;
}

// The layout follows the element type given to tessTesselate: rows of polySize indices, the same
// with a neighbour row after each, or pairs of start and count.
const int* tessGetElements(const TESStesselator* tess)
{
    return tess->elements;
}
