#pragma once
// How a run of instanced draws is cut up: instances go into chunks of at most maxInstances slots
// (one instance-data sheet each); fill ranges are the stretches of a chunk whose instances share
// one custom-property layout (their values are copied at one offset), draw groups the stretches
// that share one mesh and sub-mesh (one draw each, its first slot passed to the shader as the base
// instance). Also the per-instance level-of-detail fade as the shader reads it. Pure functions.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

enum : uint32_t
{
    // A sheet array holds at most this many elements, so no chunk may be longer.
    kMaxInstancesPerChunk = 1023
};

// The chunk length of a layout whose smallest instancing array has arrayLength elements.
uint32_t ClampMaxInstances(uint32_t arrayLength);

// The fade as stored for the shader: a negative or zero fade as its magnitude, else in sixteen
// steps (1.0 gives 0.9375).
float QuantizeLODFade(float fade);

struct InstancingPropertyKey
{
    uint32_t layoutHash = 0;
    size_t valueBytes = 0;
    bool operator==(const InstancingPropertyKey& o) const
    {
        return layoutHash == o.layoutHash && valueBytes == o.valueBytes;
    }
};

struct InstancingMeshKey
{
    uint32_t meshID = 0;
    int subMesh = 0;
    bool operator==(const InstancingMeshKey& o) const { return meshID == o.meshID && subMesh == o.subMesh; }
};

struct InstancingFillRange
{
    uint32_t start;
    uint32_t count;
    uint32_t slotOffset;
};

struct InstancingDrawGroup
{
    uint32_t start;
    uint32_t count;
    uint32_t baseSlot;
    bool extractMesh; // the mesh differs from the previous group's
};

// Cuts count instances (count at least 1, maxInstances at least 1) into fill ranges and draw groups.
void PartitionInstances(const InstancingPropertyKey* propertyKeys, const InstancingMeshKey* meshKeys, uint32_t count,
                        uint32_t maxInstances, dynamic_array<InstancingFillRange>& fillRanges,
                        dynamic_array<InstancingDrawGroup>& drawGroups);
