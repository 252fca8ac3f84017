#pragma once
// The blend shapes of a mesh: named channels of frames, each frame a run of sparse per-vertex deltas.
// The records, their clearing and channel look-up live here so far; writing and applying shapes come
// with the rest of the blend-shape code.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/ConstantStringSerialize.h"

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0; // the mesh vertex the entry moves; not trusted to be below the vertex count

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};

struct BlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        transfer.Align();
    }
};

struct BlendShapeChannel
{
    ConstantString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

struct BlendShapeData
{
    explicit BlendShapeData(MemLabelId label = kMemDynamicArray)
        : vertices(label), shapes(label), channels(label), fullWeights(label)
    {
    }

    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<BlendShape> shapes;
    dynamic_array<BlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};

// Frees every entry, frame, channel and weight.
void ClearBlendShapes(BlendShapeData& data);

// The first channel whose name hash is nameHash; -1 when none.
int GetChannelIndex(const BlendShapeData& data, uint32_t nameHash);
// The channel's name; "" for an index outside [0, channel count).
const char* GetChannelName(const BlendShapeData& data, int index);
