#pragma once
// The blend shapes of a mesh: named channels of frames, each frame a run of sparse per-vertex deltas
// sorted by vertex index. Channel c is driven by weight c of a skinned renderer; a frame applies in full
// at its full weight and frames of a channel are cross-faded between their full weights. Writing and
// clearing run on the main thread; application only reads the data and may run on any thread.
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
    // Recomputes both flags from the frame's entries (a delta counts when longer than 1e-5).
    void UpdateFlags(const dynamic_array<BlendShapeVertex>& vertices);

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

struct SkinMeshInfo;

// The first channel whose name equals name byte for byte; -1 when none.
int GetChannelIndex(const BlendShapeData& data, const char* name);

// Appends one frame's entries (vertices whose position, normal or tangent delta is longer than 1e-5)
// to vertices and fills shape. normals and tangents may be null (stored as zero deltas).
void SetBlendShapeVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals, const Vector3f* deltaTangents,
                           dynamic_array<BlendShapeVertex>& vertices, BlendShape& shape, uint32_t vertexCount);
// Expands one frame into dense arrays of vertexCount elements; normals and tangents may be null and
// read back zero when the frame has none.
void GetBlendShapeVertices(Vector3f* deltaVertices, Vector3f* deltaNormals, Vector3f* deltaTangents,
                           const dynamic_array<BlendShapeVertex>& vertices, const BlendShape& shape,
                           uint32_t vertexCount);
// Sets the name, its CRC-32 (0 for the empty name), the first frame and the frame count.
void InitializeChannel(const char* name, int frameIndex, int frameCount, BlendShapeChannel& channel);

// Whether stored blend shapes keep the rules application relies on for a mesh of vertexCount vertices:
// channel frame runs inside the frames, one full weight per frame, frame runs inside the entries, and
// each run strictly increasing in vertex index below vertexCount.
bool AreBlendShapesValid(const BlendShapeData& data, uint32_t vertexCount);

// The source vertices of info with every weighted frame added, written to destination
// (vertexCount x inStride bytes).
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* destination);
// Adds one frame scaled by weight (ignored at 1e-4 or less, capped at 1) onto interleaved vertices.
void ApplyBlendShape(const BlendShape& shape, const dynamic_array<BlendShapeVertex>& vertices, float weight,
                     const SkinMeshInfo& info, uint8_t* destination);
// The same weights applied to four vertices held as lanes: indices names them, positions and normals
// are x[4], y[4], z[4] blocks. Tangents are not touched.
void ApplyBlendShapesToVertices(const SkinMeshInfo& info, const int32_t* indices, float* positions, float* normals);
void ApplyBlendShapesToVertices(const BlendShape& shape, const dynamic_array<BlendShapeVertex>& vertices, float weight,
                                const SkinMeshInfo& info, const int32_t* indices, float* positions, float* normals);
