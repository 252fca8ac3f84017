#include "Runtime/Meshes/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
const int kUVSetCount = 4;
const uint32_t kWeightSteps = 31; // weights are stored in 31sts

// A mesh holds at most this many vertices (16-bit indices).
const uint32_t kMaxCompressedVertices = 65535;
// A vector of width 0 stores no bytes at all, so its bytes bound nothing: its count is held to the
// most a mesh's largest stream can have (every vertex with four texture sets of four values).
const uint32_t kMaxItemsWithoutBytes = kMaxCompressedVertices * 16;

// The width and the bytes a vector holds cover its stored count; checked before anything is sized
// from that count.
bool StreamFits(uint32_t count, uint8_t bitSize, size_t bytes)
{
    if (bitSize == 0)
        return count <= kMaxItemsWithoutBytes;
    return bitSize <= 32 && (uint64_t(count) * bitSize + 7) / 8 <= bytes;
}

bool Fits(const PackedFloatVector& v)
{
    return StreamFits(v.m_NumItems, v.m_BitSize, v.m_Data.size());
}

bool Fits(const PackedIntVector& v)
{
    return StreamFits(v.m_NumItems, v.m_BitSize, v.m_Data.size());
}

bool UnpackAll(const PackedIntVector& v, dynamic_array<uint32_t>& out)
{
    return Fits(v) && out.resize_uninitialized(v.m_NumItems, kExactResize) && v.UnpackInts(out.data());
}

struct UVSet
{
    bool present = false;
    int dimension = 2;
};

// Everything the record holds, decoded and checked, so that the mesh is only touched once the
// whole record is known to be sound.
struct DecodedMesh
{
    // Parentheses, not braces: a label in braces would be taken as a one-element list.
    DecodedMesh()
        : positions(kMemTempAlloc),
          indices(kMemTempAlloc), uvs{dynamic_array<float>(kMemTempAlloc), dynamic_array<float>(kMemTempAlloc),
                                      dynamic_array<float>(kMemTempAlloc), dynamic_array<float>(kMemTempAlloc)},
          normals(kMemTempAlloc), normalSigns(kMemTempAlloc), tangents(kMemTempAlloc), tangentSigns(kMemTempAlloc),
          colors(kMemTempAlloc), skin(kMemTempAlloc)
    {
    }

    uint32_t vertexCount = 0;
    dynamic_array<float> positions;
    dynamic_array<uint16_t> indices;
    UVSet uvSets[kUVSetCount];
    dynamic_array<float> uvs[kUVSetCount];
    dynamic_array<float> normals;
    dynamic_array<uint32_t> normalSigns;
    dynamic_array<float> tangents;
    dynamic_array<uint32_t> tangentSigns;
    dynamic_array<float> colors;
    bool floatColors = false;
    bool hasSkin = false;
    dynamic_array<BoneInfluence> skin;
};

struct UnitVector
{
    float x, y, z;
};

// Rebuilds x, y, z from a packed (x, y) and the sign of z: a pair outside the unit circle is pushed
// onto it with z = 0.
inline UnitVector RebuildUnitVector(float x, float y, bool positiveZ)
{
    const float zz = (1.0F - x * x) - y * y;
    float z = 0.0F;
    if (zz >= 0.0F)
        z = std::sqrt(zz);
    else
    {
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    return UnitVector{x, y, positiveZ ? z : -z};
}

// One float into a vertex channel (possibly unaligned), stored from a register: values gathered in
// a local array and copied as one block would wait for the small stores to reach memory first.
inline void StoreFloat(uint8_t* at, float value)
{
    memcpy(at, &value, sizeof(value));
}

// Walks the variable-length weight stream into one influence per vertex. False when an index is
// missing for a weight or the stream runs past the last vertex.
bool DecodeSkin(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& bones, uint32_t vertexCount,
                dynamic_array<BoneInfluence>& skin)
{
    if (!skin.resize_initialized(vertexCount, BoneInfluence(), kExactResize))
        return false;
    // Stored weights are nearly always 0 to 31 steps: their values once, the same division.
    float steps[kWeightSteps + 1];
    for (uint32_t q = 0; q <= kWeightSteps; ++q)
        steps[q] = float(double(q) / double(kWeightSteps));
    auto weightOf = [&](uint32_t q) { return q <= kWeightSteps ? steps[q] : float(double(q) / double(kWeightSteps)); };
    size_t cursor = 0;
    uint32_t vertex = 0;
    int slot = 0;
    uint32_t sum = 0;
    for (size_t w = 0; w < weights.size(); ++w)
    {
        if (vertex >= vertexCount || cursor >= bones.size())
            return false;
        BoneInfluence& influence = skin[vertex];
        influence.weight[slot] = weightOf(weights[w]);
        influence.boneIndex[slot] = int32_t(bones[cursor++]);
        sum += weights[w];
        if (sum >= kWeightSteps)
        {
            // The remaining slots stay as zeroed.
            ++vertex;
            slot = 0;
            sum = 0;
        }
        else if (slot == 2)
        {
            if (cursor >= bones.size())
                return false;
            influence.weight[3] = weightOf(kWeightSteps - sum);
            influence.boneIndex[3] = int32_t(bones[cursor++]);
            ++vertex;
            slot = 0;
            sum = 0;
        }
        else
            ++slot;
    }
    return true;
}
} // namespace

CompressedMeshQuality CompressedMesh::GetQuality(MeshCompression compression)
{
    static const CompressedMeshQuality kQuality[] = {
        {-1, -1, -1, -1},
        {20, 8, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };
    return kQuality[compression];
}

bool CompressedMesh::Validate() const
{
    // Counts are compared in 64 bits so that a stored count near 2^32 cannot wrap into a match.
    const uint64_t vertices = m_Vertices.m_NumItems / 3;
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * vertices || m_NormalSigns.m_NumItems != vertices))
        return false;
    if (m_Tangents.m_NumItems != 0 &&
        (m_Tangents.m_NumItems != 2 * vertices || m_TangentSigns.m_NumItems != 2 * vertices))
        return false;
    return m_FloatColors.m_NumItems == 0 || m_FloatColors.m_NumItems == 4 * vertices;
}

void CompressedMesh::Compress(const Mesh& mesh, const CompressedMeshQuality& quality)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    const VertexData& data = mesh.GetVertexData();
    const int chunks = int(vertexCount);

    // Channels are read through the mesh's extract calls, which convert any stored format to floats.
    dynamic_array<float> scratch(kMemTempAlloc);
    scratch.resize_initialized(size_t(vertexCount) * 3, 0.0F, kExactResize);
    mesh.ExtractVertexArray(reinterpret_cast<Vector3f*>(scratch.data()));
    m_Vertices.PackFloats(scratch.data(), 3, 12, chunks, quality.positionBits, false);

    const SharedMeshData& shared = mesh.GetSharedMeshData();
    m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(shared.m_IndexBuffer.data()),
                         int(shared.m_IndexBuffer.size() / 2));

    m_UVInfo = 0;
    int uvFloats = 0;
    for (int k = 0; k < kUVSetCount; ++k)
    {
        const int dimension = std::min<int>(data.GetChannel(kShaderChannelTexCoord0 + k).dimension, 4);
        if (dimension > 0)
        {
            m_UVInfo |= uint32_t((dimension - 1) | 4) << (4 * k);
            uvFloats += dimension;
        }
    }
    m_UV = PackedFloatVector();
    if (uvFloats != 0)
    {
        dynamic_array<float> uvs(kMemTempAlloc);
        uvs.resize_initialized(size_t(vertexCount) * uvFloats, 0.0F, kExactResize);
        size_t offset = 0;
        for (int k = 0; k < kUVSetCount; ++k)
        {
            const int dimension = std::min<int>(data.GetChannel(kShaderChannelTexCoord0 + k).dimension, 4);
            if (dimension == 0)
                continue;
            mesh.ExtractUvArray(k, uvs.data() + offset, dimension);
            offset += size_t(vertexCount) * dimension;
        }
        m_UV.PackFloats(uvs.data(), uvFloats * chunks, 4 * uvFloats * chunks, 1, quality.uvBits, true);
    }

    m_Normals = PackedFloatVector();
    m_NormalSigns = PackedIntVector();
    if (data.HasChannel(kShaderChannelNormal))
    {
        scratch.resize_initialized(size_t(vertexCount) * 3, 0.0F, kExactResize);
        mesh.ExtractNormalArray(reinterpret_cast<Vector3f*>(scratch.data()));
        dynamic_array<float> pairs(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        pairs.resize_uninitialized(size_t(vertexCount) * 2, kExactResize);
        signs.resize_uninitialized(vertexCount, kExactResize);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            pairs[2 * v] = scratch[3 * v];
            pairs[2 * v + 1] = scratch[3 * v + 1];
            signs[v] = scratch[3 * v + 2] > 0.0F ? 1 : 0;
        }
        m_Normals.PackFloats(pairs.data(), 2, 8, chunks, quality.normalBits, false);
        m_NormalSigns.PackInts(signs.data(), int(signs.size()));
    }

    m_Tangents = PackedFloatVector();
    m_TangentSigns = PackedIntVector();
    if (data.HasChannel(kShaderChannelTangent))
    {
        scratch.resize_initialized(size_t(vertexCount) * 4, 0.0F, kExactResize);
        mesh.ExtractTangentArray(reinterpret_cast<Vector4f*>(scratch.data()));
        dynamic_array<float> pairs(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        pairs.resize_uninitialized(size_t(vertexCount) * 2, kExactResize);
        signs.resize_uninitialized(size_t(vertexCount) * 2, kExactResize);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            pairs[2 * v] = scratch[4 * v];
            pairs[2 * v + 1] = scratch[4 * v + 1];
            signs[2 * v] = scratch[4 * v + 2] > 0.0F ? 1 : 0;
            signs[2 * v + 1] = scratch[4 * v + 3] > 0.0F ? 1 : 0;
        }
        m_Tangents.PackFloats(pairs.data(), 2, 8, chunks, quality.normalBits, false);
        m_TangentSigns.PackInts(signs.data(), int(signs.size()));
    }

    m_FloatColors = PackedFloatVector();
    if (data.HasChannel(kShaderChannelColor))
    {
        scratch.resize_initialized(size_t(vertexCount) * 4, 0.0F, kExactResize);
        mesh.ExtractColorArray(reinterpret_cast<ColorRGBAf*>(scratch.data()));
        m_FloatColors.PackFloats(scratch.data(), 4, 16, chunks, quality.colorBits, false);
    }

    m_Weights = PackedIntVector();
    m_BoneIndices = PackedIntVector();
    const dynamic_array<BoneInfluence>& skin = shared.m_Skinning.m_Skin;
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        const size_t count = std::min<size_t>(skin.size(), vertexCount);
        for (size_t v = 0; v < count; ++v)
        {
            const BoneInfluence& influence = skin[v];
            const int last = influence.weight[3] != 0.0F   ? 3
                             : influence.weight[2] != 0.0F ? 2
                             : influence.weight[1] != 0.0F ? 1
                                                           : 0;
            auto emit = [&](int slot)
            {
                // Truncated; a weight outside [0, 1] (or NaN) is held inside so that the conversion is defined.
                const float scaled = influence.weight[slot] * float(kWeightSteps);
                const uint32_t q = scaled > 0.0F ? uint32_t(std::min(scaled, float(kWeightSteps))) : 0;
                weights.push_back(q);
                bones.push_back(uint32_t(influence.boneIndex[slot]));
                return q;
            };
            uint32_t sum = emit(0);
            if (last >= 1 && sum < kWeightSteps)
            {
                sum += emit(1);
                if (last >= 2 && sum <= kWeightSteps - 1)
                    sum += emit(2);
            }
            if (last == 3)
            {
                // The fourth weight is implied by the other three.
                if (sum <= kWeightSteps - 1)
                    bones.push_back(uint32_t(influence.boneIndex[3]));
            }
            else if (sum <= kWeightSteps - 1)
                weights.back() += kWeightSteps - sum;
        }
        m_Weights.PackInts(weights.data(), int(weights.size()));
        m_BoneIndices.PackInts(bones.data(), int(bones.size()));
    }
}

namespace
{
bool Decode(const CompressedMesh& record, DecodedMesh& out)
{
    const uint32_t vertexCount = record.m_Vertices.m_NumItems / 3;
    if (vertexCount > kMaxCompressedVertices)
        return false;
    out.vertexCount = vertexCount;
    const uint64_t perVertex = vertexCount;

    if (!Fits(record.m_Vertices) ||
        !out.positions.resize_uninitialized(size_t(record.m_Vertices.m_NumItems), kExactResize) ||
        !record.m_Vertices.UnpackFloats(out.positions.data(), 3, 12))
        return false;

    // Each index keeps its low 16 bits.
    if (!Fits(record.m_Triangles) ||
        !out.indices.resize_uninitialized(size_t(record.m_Triangles.m_NumItems), kExactResize) ||
        !record.m_Triangles.UnpackInts(out.indices.data()))
        return false;
    // An index past the vertices would only be caught by the mesh's own load check, after the
    // record had already replaced the mesh's geometry.
    for (const uint16_t index : out.indices)
        if (index >= vertexCount)
            return false;

    // Older records have no set description: 2V values are set 0, 4V sets 0 and 1, all of two.
    if (record.m_UVInfo != 0)
    {
        for (int k = 0; k < kUVSetCount; ++k)
        {
            const uint32_t group = (record.m_UVInfo >> (4 * k)) & 0xF;
            out.uvSets[k].present = (group & 4) != 0;
            out.uvSets[k].dimension = int(group & 3) + 1;
        }
    }
    else
    {
        out.uvSets[0].present = record.m_UV.m_NumItems != 0;
        // An empty vector holds no second set, even though 0 = 4V for a record of no vertices.
        out.uvSets[1].present = record.m_UV.m_NumItems != 0 && record.m_UV.m_NumItems == 4 * perVertex;
    }
    if (!Fits(record.m_UV))
        return false;
    uint64_t uvOffset = 0;
    for (int k = 0; k < kUVSetCount; ++k)
    {
        if (!out.uvSets[k].present)
            continue;
        const int dimension = out.uvSets[k].dimension;
        const uint64_t count = uint64_t(dimension) * perVertex;
        // Each set must lie inside the values the vector says it holds, not only inside its bytes.
        if (uvOffset + count > record.m_UV.m_NumItems || !out.uvs[k].resize_uninitialized(count, kExactResize) ||
            !record.m_UV.UnpackFloats(out.uvs[k].data(), dimension, 4 * dimension, int(uvOffset), int(vertexCount)))
            return false;
        uvOffset += count;
    }

    if (record.m_Normals.m_NumItems != 0)
    {
        if (!Fits(record.m_Normals) || !out.normals.resize_uninitialized(2 * perVertex, kExactResize) ||
            !record.m_Normals.UnpackFloats(out.normals.data(), 2, 8) ||
            !UnpackAll(record.m_NormalSigns, out.normalSigns))
            return false;
    }
    if (record.m_Tangents.m_NumItems != 0)
    {
        if (!Fits(record.m_Tangents) || !out.tangents.resize_uninitialized(2 * perVertex, kExactResize) ||
            !record.m_Tangents.UnpackFloats(out.tangents.data(), 2, 8) ||
            !UnpackAll(record.m_TangentSigns, out.tangentSigns))
            return false;
    }
    if (record.m_FloatColors.m_NumItems != 0)
    {
        const PackedFloatVector& colors = record.m_FloatColors;
        if (!Fits(colors) || !out.colors.resize_uninitialized(4 * perVertex, kExactResize) ||
            !colors.UnpackFloats(out.colors.data(), 4, 16))
            return false;
        out.floatColors = colors.m_Start < 0.0F || colors.m_Start + colors.m_Range > 1.0F;
    }

    if (record.m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        if (!UnpackAll(record.m_Weights, weights) || !UnpackAll(record.m_BoneIndices, bones) ||
            !DecodeSkin(weights, bones, vertexCount, out.skin))
            return false;
        out.hasSkin = true;
    }
    return true;
}

// Whether laying the mesh's vertices out again for these channels would give exactly the layout
// they have (worked out on a copy of the description, as the resize would).
bool KeepsItsLayout(const Mesh& mesh, uint32_t vertexCount, uint32_t channels, const VertexChannelsLayout& layout)
{
    const VertexDataInfo& current = mesh.GetVertexData();
    if (vertexCount == 0 || channels == 0 || current.GetVertexCount() != vertexCount ||
        current.GetChannelMask() != channels || current.GetDataPtr() == nullptr)
        return false;
    VertexDataInfo probe(current);
    probe.UpdateStreams(vertexCount, channels, 0, mesh.CalculateStreamsLayout(), layout);
    if (probe.GetChannelMask() != channels || probe.GetDataSize() != current.GetDataSize() ||
        !(probe.GetChannelsInfo() == current.GetChannelsInfo()))
        return false;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (!(probe.GetStream(s) == current.GetStream(s)))
            return false;
    }
    return true;
}

bool Apply(const DecodedMesh& decoded, Mesh& mesh)
{
    const uint32_t vertexCount = decoded.vertexCount;
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    uint32_t channels = 0;
    if (!decoded.positions.empty())
        channels |= 1u << kShaderChannelVertex;
    if (!decoded.normals.empty())
        channels |= 1u << kShaderChannelNormal;
    if (!decoded.tangents.empty())
        channels |= 1u << kShaderChannelTangent;
    for (int k = 0; k < kUVSetCount; ++k)
    {
        if (!decoded.uvSets[k].present)
            continue;
        channels |= 1u << (kShaderChannelTexCoord0 + k);
        layout.channels[kShaderChannelTexCoord0 + k].dimension = uint8_t(decoded.uvSets[k].dimension);
    }
    if (!decoded.colors.empty())
    {
        channels |= 1u << kShaderChannelColor;
        if (decoded.floatColors)
            layout.channels[kShaderChannelColor] = {kChannelFormatFloat, 4};
    }

    // Re-laying out a block that already has the very layout asked for keeps its bytes and copies the
    // whole block for nothing; every byte is rewritten below.
    const uint32_t reformat = KeepsItsLayout(mesh, vertexCount, channels, layout) ? 0 : channels;
    mesh.ResizeVertices(vertexCount, channels, reformat, layout);
    mesh.UnswizzleVertexColors(false);
    SharedMeshData& shared = mesh.GetSharedMeshDataForWriting();
    const VertexData& data = shared.m_VertexData;
    if (vertexCount != 0 && channels != 0 && data.GetDataPtr() == nullptr)
        return false; // the vertex block could not be had; its allocation logged why

    // Each channel's vertex 0 and the stride to the next, looked up once per channel.
    struct Target
    {
        uint8_t* at;
        size_t stride;
    };
    auto target = [&](ShaderChannel channel) {
        return Target{data.GetChannelDataPtr(channel), size_t(data.GetChannelStride(channel))};
    };

    if (channels & (1u << kShaderChannelVertex))
    {
        const Target out = target(kShaderChannelVertex);
        for (uint32_t v = 0; v < vertexCount; ++v)
            memcpy(out.at + v * out.stride, &decoded.positions[3 * size_t(v)], 12);
    }
    for (int k = 0; k < kUVSetCount; ++k)
    {
        if (!decoded.uvSets[k].present)
            continue;
        const size_t dimension = size_t(decoded.uvSets[k].dimension);
        const Target out = target(ShaderChannel(kShaderChannelTexCoord0 + k));
        for (uint32_t v = 0; v < vertexCount; ++v)
            memcpy(out.at + v * out.stride, &decoded.uvs[k][dimension * v], 4 * dimension);
    }
    if (!decoded.normals.empty())
    {
        const Target out = target(kShaderChannelNormal);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const UnitVector normal = RebuildUnitVector(
                decoded.normals[2 * size_t(v)], decoded.normals[2 * size_t(v) + 1], decoded.normalSigns[v] != 0);
            uint8_t* at = out.at + v * out.stride;
            StoreFloat(at, normal.x);
            StoreFloat(at + 4, normal.y);
            StoreFloat(at + 8, normal.z);
        }
    }
    if (!decoded.tangents.empty())
    {
        const Target out = target(kShaderChannelTangent);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const UnitVector tangent =
                RebuildUnitVector(decoded.tangents[2 * size_t(v)], decoded.tangents[2 * size_t(v) + 1],
                                  decoded.tangentSigns[2 * size_t(v)] != 0);
            uint8_t* at = out.at + v * out.stride;
            StoreFloat(at, tangent.x);
            StoreFloat(at + 4, tangent.y);
            StoreFloat(at + 8, tangent.z);
            StoreFloat(at + 12, decoded.tangentSigns[2 * size_t(v) + 1] != 0 ? 1.0F : -1.0F);
        }
    }
    if (!decoded.colors.empty())
    {
        const Target out = target(kShaderChannelColor);
        if (decoded.floatColors)
        {
            for (uint32_t v = 0; v < vertexCount; ++v)
                memcpy(out.at + v * out.stride, &decoded.colors[4 * size_t(v)], 16);
        }
        else
        {
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const float* color = &decoded.colors[4 * size_t(v)];
                uint8_t* at = out.at + v * out.stride;
                for (int c = 0; c < 4; ++c)
                {
                    // A stored start or range may be NaN; it reads as 0 rather than as an undefined byte.
                    const float value = color[c];
                    const float unit = value > 0.0F ? (1.0F < value ? 1.0F : value) : 0.0F;
                    at[c] = uint8_t(unit * 255.0F + 0.5F);
                }
            }
        }
        if (!decoded.floatColors)
            mesh.SwizzleVertexColorsIfNeeded(true);
    }

    if (!shared.m_IndexBuffer.resize_uninitialized(decoded.indices.size() * 2, kExactResize))
    {
        shared.m_IndexBuffer.clear();
        mesh.SetChannelsDirty(channels, true);
        return false; // the allocation logged why
    }
    if (!decoded.indices.empty())
        memcpy(shared.m_IndexBuffer.data(), decoded.indices.data(), decoded.indices.size() * 2);
    if (decoded.hasSkin)
    {
        shared.m_Skinning.m_Skin.assign(decoded.skin.begin(), decoded.skin.end());
        mesh.ClearSkinCache();
    }
    mesh.SetChannelsDirty(channels, true);
    return true;
}
} // namespace

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    DecodedMesh decoded;
    if (!Validate() || !Decode(*this, decoded))
    {
        ErrorStringObject("Corrupt compressed mesh", mesh.GetInstanceID());
        return false;
    }
    return Apply(decoded, mesh);
}
