#pragma once
// The tessellator's record and the sweep that computes the interior of its mesh.
#include "Runtime/Meshes/Geometry/Tessellator.h"

struct BucketAlloc;
struct Dict;
struct DictNode;
struct PriorityQ;
struct TESShalfEdge;
struct TESSmesh;
struct TESSvertex;

// The part of the plane between two neighbouring edges that cross the sweep line.
struct ActiveRegion
{
    TESShalfEdge* upperEdge; // directed right to left
    DictNode* node;
    int winding;
    bool isInside;
    bool isSentinel;
    bool isDirty;     // an edge changed and has not been tested for intersection yet
    bool isTemporary; // a stand-in edge at a vertex with no edge to the right, replaced later
};

struct TESStesselator
{
    TESSmesh* mesh;
    bool failed;
    float normal[3];
    float sAxis[3];
    float tAxis[3];
    float boundsMin[2];
    float boundsMax[2];
    int windingRule;
    Dict* edgeDictionary;
    PriorityQ* eventQueue;
    TESSvertex* currentEvent;
    BucketAlloc* regionPool;
    int nextInputIndex;
    float* vertices;
    int* vertexIndices;
    int vertexCount;
    int* elements;
    int elementCount;
    TESSalloc alloc;
};

// Removes degenerate edges, sweeps every vertex and leaves each face marked inside or outside, the
// inside ones monotone. false when memory ran out; the event queue and dictionary are released
// either way, the mesh stays for the caller to delete.
bool tessComputeInterior(TESStesselator* tess);
