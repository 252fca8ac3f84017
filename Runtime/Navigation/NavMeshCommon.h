#pragma once
// What the navigation mesh, its queries and the crowd's helpers share: references, status words,
// the five allocation hooks every navigation allocation goes through, and the small x-z geometry
// routines. Points are float triples (x, y, z) with y up; "2D" means the x-z plane.
#include <cmath>
#include <cstdint>

// A polygon or off-mesh connection of the mesh: bits 0-15 polygon index (or connection slot),
// bits 16-19 kind, bits 20-47 tile slot, bits 48-63 the slot's salt. 0 is no reference.
typedef uint64_t dtNavRef;
typedef uint32_t dtStatusCode;

enum : dtStatusCode
{
    kNavFailure = 0x80000000u,
    kNavSuccess = 0x40000000u,
    kNavInProgress = 0x20000000u,
    kNavStatusDetailMask = 0x0FFFFFFFu,
    kNavWrongMagic = 0x1,
    kNavWrongVersion = 0x2,
    kNavOutOfMemory = 0x4,
    kNavInvalidParam = 0x8,
    kNavBufferTooSmall = 0x10,
    kNavOutOfNodes = 0x20,
    kNavPartialResult = 0x40
};

inline bool dtStatusFailed(dtStatusCode status) { return (status & kNavFailure) != 0; }
inline bool dtStatusSucceed(dtStatusCode status) { return (status & kNavSuccess) != 0; }
inline bool dtStatusInProgress(dtStatusCode status) { return (status & kNavInProgress) != 0; }
inline bool dtStatusDetail(dtStatusCode status, dtStatusCode detail) { return (status & detail) != 0; }

enum : uint32_t
{
    kRefKindPolygon = 0,
    kRefKindOffMesh = 1
};

inline uint32_t dtRefPolyIndex(dtNavRef ref) { return uint32_t(ref & 0xFFFF); }
inline uint32_t dtRefKind(dtNavRef ref) { return uint32_t((ref >> 16) & 0xF); }
inline uint32_t dtRefTileIndex(dtNavRef ref) { return uint32_t((ref >> 20) & 0x0FFFFFFF); }
inline uint32_t dtRefSalt(dtNavRef ref) { return uint32_t(ref >> 48); }
inline dtNavRef dtEncodeRef(uint32_t salt, uint32_t tileIndex, uint32_t kind, uint32_t index)
{
    return (dtNavRef(salt & 0xFFFF) << 48) | (dtNavRef(tileIndex & 0x0FFFFFFF) << 20) | (dtNavRef(kind & 0xF) << 16) |
           dtNavRef(index & 0xFFFF);
}

// Allocation hooks: process-wide, null until the navigation manager installs them. Sizes are byte
// counts; a null result means out of memory. Nothing checks that hooks are installed.
typedef void* (*dtAllocFunc)(int size);
typedef void (*dtFreeFunc)(void* pointer);
typedef void* (*dtReallocFunc)(void* pointer, int size);
void dtAllocSetCustom(dtAllocFunc alloc, dtFreeFunc free, dtAllocFunc allocTemp, dtFreeFunc freeTemp,
                      dtReallocFunc realloc);
void* dtAlloc(int size);
void* dtRealloc(void* pointer, int size);
void dtFree(void* pointer);
void* dtAllocTemp(int size);
void dtFreeTemp(void* pointer);

// Geometry.
void dtClosestPtPointTriangle(float* closest, const float* p, const float* a, const float* b, const float* c);
bool dtClosestHeightPointTriangle(const float* p, const float* a, const float* b, const float* c, float& height);
bool dtIntersectSegmentPoly2D(const float* p0, const float* p1, const float* verts, int count, float& tmin,
                              float& tmax, int& entryEdge, int& exitEdge);
float dtDistancePtSegSqr(const float* point, const float* p, const float* q, float& t);
bool dtPointInPolygon(const float* point, const float* verts, int count);
bool dtDistancePtPolyEdgesSqr(const float* point, const float* verts, int count, float* distances, float* parameters);
bool dtOverlapPolyPoly2D(const float* a, int countA, const float* b, int countB);
uint8_t classifyPoint(const float* point, const float* boxMin, const float* boxMax);
float dtDistancePtAABB(const float* point, const float* boxMin, const float* boxMax);
// Points equal: squared 3D distance below (1/16384)^2.
bool dtVequal(const float* p, const float* q);

inline float dtVdistSqr(const float* a, const float* b)
{
    const float x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
    return x * x + y * y + z * z;
}
inline float dtVdist(const float* a, const float* b) { return std::sqrt(dtVdistSqr(a, b)); }
// Squared x-z distance from point to the segment p-q, and in t the parameter of the nearest point
// (0 for a segment without length). Inline: the wall and edge searches call it for every edge.
inline float dtDistancePtSegSqr2D(const float* point, const float* p, const float* q, float& t)
{
    const float pqx = q[0] - p[0], pqz = q[2] - p[2];
    float dx = point[0] - p[0], dz = point[2] - p[2];
    const float d = pqx * pqx + pqz * pqz;
    t = 0.0f;
    if (d != 0.0f)
    {
        t = (pqx * dx + pqz * dz) / d;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        dx = p[0] + t * pqx - point[0];
        dz = p[2] + t * pqz - point[2];
    }
    return dx * dx + dz * dz;
}
inline void dtVcopy(float* out, const float* a)
{
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}
inline void dtVlerp(float* out, const float* a, const float* b, float t)
{
    out[0] = a[0] + (b[0] - a[0]) * t;
    out[1] = a[1] + (b[1] - a[1]) * t;
    out[2] = a[2] + (b[2] - a[2]) * t;
}
// The signed x-z area of triangle a, b, c (positive when c lies to the right of a-b).
inline float dtTriArea2D(const float* a, const float* b, const float* c)
{
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
}
