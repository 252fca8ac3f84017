/*
 * Builds, looks up, checks and applies sparse blend shape deltas. SetBlendShapeVertices and
 * InitializeChannel fill the data, and AreBlendShapesValid tests the index rules that the apply
 * functions rely on without checking them again. Application comes in two forms, one over a whole
 * interleaved vertex buffer and one over four vertices held as lanes. Both pass each channel
 * weight through ForEachWeightedFrame, which turns it into one or two frame weights, so the two
 * forms blend the same frames by the same amounts. Deltas are added in place, so contributions of
 * several channels accumulate.
 */
#include "Runtime/Meshes/BlendShapeData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

void ClearBlendShapes(BlendShapeData& data)
{
    data.vertices.clear_dealloc();
    data.shapes.clear_dealloc();
    data.channels.clear_dealloc();
    data.fullWeights.clear_dealloc();
}

// InitializeChannel stores hash 0 for an empty name, so looking up 0 can find an unnamed channel.
// Names that share a hash are not told apart here; the overload taking a name compares the text.
int GetChannelIndex(const BlendShapeData& data, uint32_t nameHash)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
    {
        if (data.channels[i].nameHash == nameHash)
            return int(i);
    }
    return -1;
}

const char* GetChannelName(const BlendShapeData& data, int index)
{
    if (index < 0 || size_t(index) >= data.channels.size())
        return "";
    return data.channels[size_t(index)].name.c_str();
}

namespace
{
const float kDeltaEpsilon = 1e-5F;
const float kWeightEpsilon = 1e-4F;

bool IsDeltaPresent(const Vector3f& delta)
{
    // Comparing squared lengths avoids a square root. The test is strict, so a delta of exactly
    // the threshold length counts as absent.
    return SqrMagnitude(delta) > kDeltaEpsilon * kDeltaEpsilon;
}

void AddScaled(uint8_t* at, const Vector3f& delta, float weight)
{
    // Going through memcpy lets the three floats sit at any byte offset of an interleaved vertex,
    // with no alignment needed.
    float value[3];
    memcpy(value, at, sizeof(value));
    value[0] += delta.x * weight;
    value[1] += delta.y * weight;
    value[2] += delta.z * weight;
    memcpy(at, value, sizeof(value));
}

// Calls apply(frame, frameWeight) for the one or two frames of a channel that weight w selects.
template<class Apply>
void ForEachWeightedFrame(const BlendShapeData& data, const BlendShapeChannel& channel, float w, Apply apply)
{
    // Written as a negated comparison so that a NaN weight also returns here, along with zero and
    // negative ones.
    if (!(w > kWeightEpsilon))
        return;
    // Frame numbers passed to apply index data.shapes directly, and fullWeights runs parallel to
    // it. The channel must have at least one frame, because full[0] is read without a test.
    const int first = channel.frameIndex;
    const float* full = data.fullWeights.data() + first;
    const float f0 = full[0];
    if (f0 > w || channel.frameCount == 1)
    {
        // Below the first full weight the frame fades in from nothing: with a full weight of 100,
        // w = 50 gives 0.5. A sole frame also comes here above its full weight, so w = 150 gives
        // 1.5, which the apply functions cap at 1.
        apply(first, w / f0);
        return;
    }
    int j = 0;
    // Finds the pair of frames around w, taking the full weights as ascending. With 20, 60, 100
    // and w = 70 it stops at j = 1, as 70 is above 60 but not above 100.
    while (j < channel.frameCount - 1 && w > full[j + 1])
        ++j;
    if (j == channel.frameCount - 1)
    {
        // Past the last full weight the last frame holds at full strength instead of being
        // extrapolated.
        apply(first + j, 1.0F);
        return;
    }
    // For full weights 60 and 100 and w = 70, a is 10 / 40 = 0.25, so the lower frame gets 0.75
    // and the upper 0.25.
    const float a = (w - full[j]) / (full[j + 1] - full[j]);
    apply(first + j, 1.0F - a);
    apply(first + j + 1, a);
}
} // namespace

void BlendShape::UpdateFlags(const dynamic_array<BlendShapeVertex>& vertices)
{
    hasNormals = false;
    hasTangents = false;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const BlendShapeVertex& v = vertices[firstVertex + i];
        hasNormals = hasNormals || IsDeltaPresent(v.normal);
        hasTangents = hasTangents || IsDeltaPresent(v.tangent);
    }
}

int GetChannelIndex(const BlendShapeData& data, const char* name)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
    {
        if (strcmp(data.channels[i].name.c_str(), name) == 0)
            return int(i);
    }
    return -1;
}

void SetBlendShapeVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals, const Vector3f* deltaTangents,
                           dynamic_array<BlendShapeVertex>& vertices, BlendShape& shape, uint32_t vertexCount)
{
    // Taken before anything is appended, so the run starts where the entries of earlier frames
    // end.
    shape.firstVertex = uint32_t(vertices.size());
    vertices.reserve(vertices.size() + vertexCount);
    shape.hasNormals = false;
    shape.hasTangents = false;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const bool normal = deltaNormals != nullptr && IsDeltaPresent(deltaNormals[i]);
        const bool tangent = deltaTangents != nullptr && IsDeltaPresent(deltaTangents[i]);
        shape.hasNormals = shape.hasNormals || normal;
        shape.hasTangents = shape.hasTangents || tangent;
        // A vertex is dropped when all of its deltas are negligible. If one of them counts, the
        // entry keeps the others as given, even those below the threshold.
        if (!normal && !tangent && !IsDeltaPresent(deltaVertices[i]))
            continue;
        BlendShapeVertex entry;
        entry.vertex = deltaVertices[i];
        if (deltaNormals != nullptr)
            entry.normal = deltaNormals[i];
        if (deltaTangents != nullptr)
            entry.tangent = deltaTangents[i];
        // Since i only rises, the run comes out strictly increasing in index, as the binary search
        // in ApplyBlendShapesToVertices needs.
        entry.index = i;
        vertices.push_back(entry);
    }
    shape.vertexCount = uint32_t(vertices.size()) - shape.firstVertex;
}

void GetBlendShapeVertices(Vector3f* deltaVertices, Vector3f* deltaNormals, Vector3f* deltaTangents,
                           const dynamic_array<BlendShapeVertex>& vertices, const BlendShape& shape,
                           uint32_t vertexCount)
{
    const Vector3f zero(0, 0, 0);
    // Vertices without an entry get no write in the second loop, so the arrays must be zeroed
    // first.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        deltaVertices[i] = zero;
        if (deltaNormals != nullptr)
            deltaNormals[i] = zero;
        if (deltaTangents != nullptr)
            deltaTangents[i] = zero;
    }
    for (uint32_t k = 0; k < shape.vertexCount; ++k)
    {
        const BlendShapeVertex& v = vertices[shape.firstVertex + k];
        // An entry that names a vertex beyond the caller's arrays is skipped, which keeps the
        // writes below in bounds.
        if (v.index >= vertexCount)
            continue;
        deltaVertices[v.index] = v.vertex;
        if (deltaNormals != nullptr && shape.hasNormals)
            deltaNormals[v.index] = v.normal;
        if (deltaTangents != nullptr && shape.hasTangents)
            deltaTangents[v.index] = v.tangent;
    }
}

void InitializeChannel(const char* name, int frameIndex, int frameCount, BlendShapeChannel& channel)
{
    channel.name.assign(name, kMemString);
    const size_t length = strlen(name);
    channel.nameHash = length == 0 ? 0 : CRC32(name, length);
    channel.frameIndex = frameIndex;
    channel.frameCount = frameCount;
}

bool AreBlendShapesValid(const BlendShapeData& data, uint32_t vertexCount)
{
    const uint64_t shapeCount = data.shapes.size();
    if (data.fullWeights.size() != shapeCount)
        return false;
    for (const BlendShapeChannel& channel : data.channels)
    {
        // Negative values are rejected before the casts: a frameIndex of -1 with a frameCount of 2
        // would wrap to a sum of 1 and could pass the range test.
        if (channel.frameIndex < 0 || channel.frameCount < 1 ||
            uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > shapeCount)
            return false;
    }
    const uint64_t entryCount = data.vertices.size();
    for (const BlendShape& shape : data.shapes)
    {
        // The sum is made in 64 bits, because in 32 bits a firstVertex of 4294967295 plus 2
        // entries would wrap to 1.
        if (uint64_t(shape.firstVertex) + shape.vertexCount > entryCount)
            return false;
        for (uint32_t k = 0; k < shape.vertexCount; ++k)
        {
            const uint32_t index = data.vertices[shape.firstVertex + k].index;
            // Requiring each index to exceed the one before rules out duplicates as well as
            // disorder.
            if (index >= vertexCount || (k > 0 && index <= data.vertices[shape.firstVertex + k - 1].index))
                return false;
        }
    }
    return true;
}

void ApplyBlendShape(const BlendShape& shape, const dynamic_array<BlendShapeVertex>& vertices, float weight,
                     const SkinMeshInfo& info, uint8_t* destination)
{
    if (!(weight > kWeightEpsilon))
        return;
    // Limits the result of w / f0 for a sole frame driven past its full weight.
    weight = std::min(weight, 1.0F);
    const BlendShapeVertex* entries = vertices.data() + shape.firstVertex;
    const size_t stride = size_t(info.inStride);
    // One loop per channel set, so the per-entry loop carries no tests.
    if (info.skinNormals && info.skinTangents && shape.hasNormals && shape.hasTangents)
    {
        for (uint32_t k = 0; k < shape.vertexCount; ++k)
        {
            // The position is at the start of each vertex; normals and tangents are reached by
            // their offsets. The index is not checked, so it must be below the vertex count of
            // destination.
            uint8_t* at = destination + entries[k].index * stride;
            AddScaled(at, entries[k].vertex, weight);
            AddScaled(at + info.normalOffset, entries[k].normal, weight);
            AddScaled(at + info.tangentOffset, entries[k].tangent, weight);
        }
    }
    else if (info.skinNormals && shape.hasNormals)
    {
        for (uint32_t k = 0; k < shape.vertexCount; ++k)
        {
            uint8_t* at = destination + entries[k].index * stride;
            AddScaled(at, entries[k].vertex, weight);
            AddScaled(at + info.normalOffset, entries[k].normal, weight);
        }
    }
    else
    {
        for (uint32_t k = 0; k < shape.vertexCount; ++k)
            AddScaled(destination + entries[k].index * stride, entries[k].vertex, weight);
    }
}

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* destination)
{
    // The unmodified vertices go in first because the frames are added on top. The two buffers
    // must not overlap.
    memcpy(destination, info.inVertices, size_t(info.vertexCount) * size_t(info.inStride));
    const BlendShapeData& data = *info.blendshapeData;
    // Channels beyond the supplied weights add nothing, and weights beyond the last channel are
    // ignored.
    const int count = std::min(info.blendshapeCount, int(data.channels.size()));
    for (int c = 0; c < count; ++c)
    {
        ForEachWeightedFrame(data, data.channels[size_t(c)], info.blendshapeWeights[c],
                             [&](int frame, float weight) {
                                 ApplyBlendShape(data.shapes[size_t(frame)], data.vertices, weight, info, destination);
                             });
    }
}

void ApplyBlendShapesToVertices(const BlendShape& shape, const dynamic_array<BlendShapeVertex>& vertices, float weight,
                                const SkinMeshInfo& info, const int32_t* indices, float* positions, float* normals)
{
    if (!(weight > kWeightEpsilon))
        return;
    weight = std::min(weight, 1.0F);
    const BlendShapeVertex* begin = vertices.data() + shape.firstVertex;
    const BlendShapeVertex* end = begin + shape.vertexCount;
    const bool withNormals = info.skinNormals && shape.hasNormals;
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t index = uint32_t(indices[lane]);
        // The run is sorted by index, so each lane costs a binary search instead of a scan of the
        // frame. A vertex the frame does not move has no entry, and its lane stays as it is.
        const BlendShapeVertex* found =
            std::lower_bound(begin, end, index, [](const BlendShapeVertex& v, uint32_t i) { return v.index < i; });
        if (found == end || found->index != index)
            continue;
        // Lane 2, for example, has its x at element 2, y at 6 and z at 10.
        positions[lane] += weight * found->vertex.x;
        positions[4 + lane] += weight * found->vertex.y;
        positions[8 + lane] += weight * found->vertex.z;
        if (withNormals)
        {
            normals[lane] += weight * found->normal.x;
            normals[4 + lane] += weight * found->normal.y;
            normals[8 + lane] += weight * found->normal.z;
        }
    }
}

// Unlike ApplyBlendShapes this copies no source vertices: positions, and normals where they are
// skinned, must already hold the values of the four vertices, since deltas are added to them.
void ApplyBlendShapesToVertices(const SkinMeshInfo& info, const int32_t* indices, float* positions, float* normals)
{
    const BlendShapeData& data = *info.blendshapeData;
    const int count = std::min(info.blendshapeCount, int(data.channels.size()));
    for (int c = 0; c < count; ++c)
    {
        ForEachWeightedFrame(data, data.channels[size_t(c)], info.blendshapeWeights[c],
                             [&](int frame, float weight) {
                                 ApplyBlendShapesToVertices(data.shapes[size_t(frame)], data.vertices, weight, info,
                                                            indices, positions, normals);
                             });
    }
}
