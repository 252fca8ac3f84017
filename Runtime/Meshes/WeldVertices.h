#pragma once
// Two vertex welders. WeldVertices merges vertices whose channels agree within a tolerance and hands
// back a remap and the surviving vertices, leaving the data to the caller. WeldVertexArray merges
// exactly equal positions (and bone influences) in place and rewrites a 16-bit index list; its kept
// numbers are 16-bit, so it serves at most 65536 positions.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"

struct WeldVerticesInput
{
    struct Channel
    {
        uint32_t format = kChannelFormatFloat; // a VertexChannelFormat
        uint64_t componentCount = 0;
        const void* data = nullptr; // vertex 0's value
        uint64_t stride = 0;
        float tolerance = 0;
    };
    dynamic_array<Channel> channels;
    uint64_t vertexCount = 0;
};

struct WeldVerticesOutput
{
    dynamic_array<uint32_t> uniqueVertices; // source index of each new vertex, increasing
    dynamic_array<uint32_t> remap;          // new number of each source vertex
};

// The tolerance welder; the first channel must be float3 positions ("WeldVertices expects float3
// positions as first channel" otherwise, output untouched).
void WeldVertices(const WeldVerticesInput& input, WeldVerticesOutput& output);
// Every present channel of the vertex data at one tolerance, plus extra as an exact 4-byte channel
// when it holds one value per vertex.
void WeldVertices(const VertexDataInfo& vertexData, const dynamic_array<uint32_t>& extra, float tolerance,
                  WeldVerticesOutput& output);

// The exact welder: true when something merged (arrays compacted, indices remapped); false leaves
// everything unchanged, as it does for more than 65536 positions or indices naming no position.
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap);
// With influences (empty means positions only): weights within 0.000001 and equal bone indices.
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& influences,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
