/*
 * Merges geometry in two halves that share no state beyond the list of parts. The vertex half
 * first scans the parts for channels, UV widths and bind poses, then sizes the destination once,
 * and finally lets one writer per channel walk the parts again. All of those walks skip parts by
 * the same IsUsableForVertices test and advance by the part's whole vertex count, which keeps a
 * given vertex at the same place in each channel. The index half turns sub-meshes into triangle
 * lists and shifts them by matching vertex offsets. CombineMeshes filters the parts with messages
 * and runs the vertex half before the index half.
 */
#include "Runtime/Meshes/MeshCombiner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// Serves both as the tolerance when a transform is classified and as the length at or below which
// a direction counts as zero.
const float kTransformEpsilon = 0.00001F;

// A mesh can report vertices while holding no readable copy of them, so both the count and the
// data pointer are tested.
bool HasCPUVertices(const Mesh& mesh)
{
    return mesh.GetVertexCount() != 0 && mesh.GetVertexData().GetDataPtr() != nullptr;
}

// Dereferences part.mesh, so callers must have ruled out a null mesh first.
bool IsValidSubMesh(const CombineInstance& part)
{
    return part.subMeshIndex >= 0 && uint32_t(part.subMeshIndex) < part.mesh->GetSubMeshCount();
}

// The test order matters: the null check must precede the two helpers that dereference the mesh.
// Additional streams need an equal vertex count because the writers read the mesh's number of
// vertices from whichever of the two supplies a channel.
bool IsUsableForVertices(const CombineInstance& part)
{
    return part.mesh != nullptr && HasCPUVertices(*part.mesh) && IsValidSubMesh(part) &&
           (part.additionalStreamsMesh == nullptr ||
            part.additionalStreamsMesh->GetVertexCount() == part.mesh->GetVertexCount());
}

// x and y are the scale, z and w the offset. The comparison is exact, so a value even slightly off
// (1, 1, 0, 0) is applied and may add a UV set to the result.
bool IsIdentityScaleOffset(const Vector4f& st)
{
    return st.x == 1.0F && st.y == 1.0F && st.z == 0.0F && st.w == 0.0F;
}

// The mesh a part's channel comes from: the additional streams when they have it.
const Mesh& ChannelSource(const CombineInstance& part, ShaderChannel channel)
{
    // Falling back to part.mesh does not promise that it has the channel; callers still have to
    // handle a channel that neither mesh holds.
    const Mesh* extra = part.additionalStreamsMesh;
    if (extra != nullptr && extra->GetVertexData().HasChannel(channel))
        return *extra;
    return *part.mesh;
}

// One bit per channel, at the position of its ShaderChannel value; the union matches the choice
// ChannelSource makes for each channel.
uint32_t PartChannelMask(const CombineInstance& part)
{
    uint32_t mask = part.mesh->GetAvailableChannels();
    if (part.additionalStreamsMesh != nullptr)
        mask |= part.additionalStreamsMesh->GetAvailableChannels();
    return mask;
}

// The sum is formed in 64 bits and clamped at UINT32_MAX, so a huge input stays above the vertex
// limit instead of wrapping to a small total that would pass: 4294967295 + 10 would otherwise
// become 9.
uint32_t TotalVertexCount(const CombineInstances& parts)
{
    uint32_t total = 0;
    for (const CombineInstance& part : parts)
        if (IsUsableForVertices(part))
            total = std::min<uint64_t>(uint64_t(total) + part.mesh->GetVertexCount(), UINT32_MAX);
    return total;
}

void LogTooManyVertices(const char* name, uint32_t total)
{
    ErrorString(Format("Cannot combine meshes into %s: the combined mesh would have %u vertices, but 16-bit "
                       "indices address at most %u.",
                       name, total, kMaxCombinedVertexCount)
                    .c_str());
}

// Avoids dividing by a length near zero: a degenerate direction, such as one squashed flat by the
// transform, becomes a zero vector rather than infinities or NaN.
[[gnu::always_inline]] inline Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kTransformEpsilon ? v / length : Vector3f(0.0F, 0.0F, 0.0F);
}

// How directions are carried through one part's transform.
struct DirectionTransform
{
    // Normals and tangents need separate matrices only under non-uniform scale; in the other cases
    // both members hold the same one.
    Matrix3x3f normalMatrix;
    Matrix3x3f tangentMatrix;
    // Set only when the matrices may change a direction's length by an amount that depends on the
    // direction.
    bool normalize = false;
};

DirectionTransform MakeDirectionTransform(const Matrix4x4f& m)
{
    DirectionTransform result;
    result.tangentMatrix = Matrix3x3f(m);
    const int type = ComputeTransformType(m, kTransformEpsilon);
    if (type & kNonUniformScaleTransform)
    {
        // The inverse transpose keeps normals perpendicular to the surface. With scale (2, 1, 1),
        // the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then (0.447, 0.894, 0) once
        // normalized, and still has a zero dot product with the surface direction (0.707, -0.707,
        // 0), which became (1.414, -0.707, 0).
        result.normalMatrix = result.tangentMatrix;
        result.normalMatrix.InvertTranspose();
        result.normalize = true;
    }
    else if (type & kUniformScaleTransform)
    {
        // Dividing the scale out once here, for example multiplying by 0.5 for a scale of 2,
        // leaves unit directions at unit length, so no vertex needs normalizing.
        result.tangentMatrix *= 1.0F / ComputeUniformScale(m);
        result.normalMatrix = result.tangentMatrix;
    }
    else
        result.normalMatrix = result.tangentMatrix;
    return result;
}

// Fills one channel of the destination for all usable parts, each at its running offset.
class VertexChannelWriter
{
public:
    // The base pointer and stride are taken once, so the vertex data must not be resized while a
    // writer is in use.
    VertexChannelWriter(VertexData& data, ShaderChannel channel)
        : m_Base(data.GetChannelDataPtr(channel)), m_Stride(data.GetChannelStride(channel))
    {
    }
    // Neither the type nor the range is checked: T must match what the destination layout stores
    // for the channel. The vertex number is widened to size_t before multiplying so that the byte
    // offset is not computed in 32 bits.
    template<class T>
    T& At(uint32_t vertex) const
    {
        return *reinterpret_cast<T*>(m_Base + size_t(vertex) * m_Stride);
    }
    float* Floats(uint32_t vertex) const { return reinterpret_cast<float*>(m_Base + size_t(vertex) * m_Stride); }

private:
    uint8_t* m_Base;
    uint32_t m_Stride;
};

// The channel's first vertex when it is stored as at least dimension 32-bit floats, so that it can
// be read in place; null otherwise (it is then extracted, with conversion).
const uint8_t* FloatChannelInPlace(const Mesh& source, ShaderChannel channel, int dimension, uint32_t& stride)
{
    // stride is set only on success, so callers must test the returned pointer before using it. A
    // channel wider than asked for also qualifies, since the stride steps over the extra
    // components: a four-float normal is read as its first three.
    const VertexData& data = source.GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    if (!info.IsValid() || info.format != kChannelFormatFloat || info.dimension < dimension)
        return nullptr;
    stride = data.GetChannelStride(channel);
    return data.GetChannelDataPtr(channel);
}

void WritePositions(const CombineInstances& parts, VertexData& data, bool useTransforms)
{
    VertexChannelWriter out(data, kShaderChannelVertex);
    dynamic_array<Vector3f> values(kMemTempAlloc);
    uint32_t offset = 0;
    for (const CombineInstance& part : parts)
    {
        if (!IsUsableForVertices(part))
            continue;
        const uint32_t count = part.mesh->GetVertexCount();
        uint32_t stride = 0;
        // Fast path: points go straight from the source stream to the destination stream with both
        // strides, without the temporary array.
        if (const uint8_t* in =
                FloatChannelInPlace(ChannelSource(part, kShaderChannelVertex), kShaderChannelVertex, 3, stride))
        {
            Vector3f* first = &out.At<Vector3f>(offset);
            const size_t outStride = data.GetChannelStride(kShaderChannelVertex);
            if (useTransforms)
                TransformPoints3x4(part.transform, reinterpret_cast<const Vector3f*>(in), stride, first, outStride,
                                   int(count));
            else
                for (uint32_t i = 0; i < count; ++i)
                    memcpy(&out.At<Vector3f>(offset + i), in + size_t(i) * stride, sizeof(Vector3f));
            offset += count;
            continue;
        }
        // Emptying first makes the resize refill the whole array, so nothing from the previous
        // part survives where extraction leaves elements unwritten.
        values.clear(); // resize_initialized fills only new elements
        values.resize_initialized(count, Vector3f(0, 0, 0));
        ChannelSource(part, kShaderChannelVertex).ExtractVertexArray(values.data());
        if (useTransforms)
            TransformPoints3x4(part.transform, values.data(), values.data(), int(count));
        for (uint32_t i = 0; i < count; ++i)
            out.At<Vector3f>(offset + i) = values[i];
        offset += count;
    }
}

void WriteNormals(const CombineInstances& parts, VertexData& data, bool useTransforms)
{
    VertexChannelWriter out(data, kShaderChannelNormal);
    dynamic_array<Vector3f> values(kMemTempAlloc);
    uint32_t offset = 0;
    for (const CombineInstance& part : parts)
    {
        if (!IsUsableForVertices(part))
            continue;
        const uint32_t count = part.mesh->GetVertexCount();
        const Mesh& source = ChannelSource(part, kShaderChannelNormal);
        uint32_t stride = 0;
        // Taken when normals are stored as floats. Both this path and the extracting one below
        // apply the same matrix and the same normalize rule, so a change to one has to be made in
        // the other.
        if (const uint8_t* in = FloatChannelInPlace(source, kShaderChannelNormal, 3, stride))
        {
            const DirectionTransform t = MakeDirectionTransform(part.transform);
            for (uint32_t i = 0; i < count; ++i)
            {
                Vector3f n;
                memcpy(&n, in + size_t(i) * stride, sizeof(n));
                if (useTransforms)
                {
                    n = t.normalMatrix.MultiplyVector3(n);
                    if (t.normalize)
                        n = NormalizeOrZero(n);
                }
                out.At<Vector3f>(offset + i) = n;
            }
            offset += count;
            continue;
        }
        values.clear(); // resize_initialized fills only new elements
        // Another part has normals but this one does not, so its vertices get an up vector. It is
        // set before the transform step and is therefore rotated with the part.
        if (!source.GetVertexData().HasChannel(kShaderChannelNormal))
            values.resize_initialized(count, Vector3f(0, 1, 0), kExactResize);
        else
        {
            values.resize_initialized(count, Vector3f(0, 0, 0));
            source.ExtractNormalArray(values.data());
        }
        if (useTransforms)
        {
            const DirectionTransform t = MakeDirectionTransform(part.transform);
            for (Vector3f& n : values)
            {
                n = t.normalMatrix.MultiplyVector3(n);
                if (t.normalize)
                    n = NormalizeOrZero(n);
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            out.At<Vector3f>(offset + i) = values[i];
        offset += count;
    }
}

void WriteTangents(const CombineInstances& parts, VertexData& data, bool useTransforms)
{
    VertexChannelWriter out(data, kShaderChannelTangent);
    dynamic_array<Vector4f> values(kMemTempAlloc);
    uint32_t offset = 0;
    for (const CombineInstance& part : parts)
    {
        if (!IsUsableForVertices(part))
            continue;
        const uint32_t count = part.mesh->GetVertexCount();
        const Mesh& source = ChannelSource(part, kShaderChannelTangent);
        uint32_t stride = 0;
        // Four floats are required here, because w is read along with the direction; a
        // three-component channel takes the extracting path.
        if (const uint8_t* in = FloatChannelInPlace(source, kShaderChannelTangent, 4, stride))
        {
            const DirectionTransform t = MakeDirectionTransform(part.transform);
            for (uint32_t i = 0; i < count; ++i)
            {
                Vector4f tangent;
                memcpy(&tangent, in + size_t(i) * stride, sizeof(tangent));
                if (useTransforms)
                {
                    // Only x, y and z go through the matrix. A tangent lies in the surface, so it
                    // uses the plain matrix rather than the inverse transpose, and w is carried
                    // over unchanged.
                    Vector3f v = t.tangentMatrix.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
                    if (t.normalize)
                        v = NormalizeOrZero(v);
                    tangent = Vector4f(v.x, v.y, v.z, tangent.w);
                }
                out.At<Vector4f>(offset + i) = tangent;
            }
            offset += count;
            continue;
        }
        values.clear(); // resize_initialized fills only new elements
        // Parts without tangents get the x axis with w = 1, which is then transformed like a
        // stored tangent.
        if (!source.GetVertexData().HasChannel(kShaderChannelTangent))
            values.resize_initialized(count, Vector4f(1, 0, 0, 1), kExactResize);
        else
        {
            values.resize_initialized(count, Vector4f(0, 0, 0, 0));
            source.ExtractTangentArray(values.data());
        }
        if (useTransforms)
        {
            const DirectionTransform t = MakeDirectionTransform(part.transform);
            for (Vector4f& tangent : values)
            {
                Vector3f v = t.tangentMatrix.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
                if (t.normalize)
                    v = NormalizeOrZero(v);
                tangent = Vector4f(v.x, v.y, v.z, tangent.w);
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            out.At<Vector4f>(offset + i) = values[i];
        offset += count;
    }
}

// destinationDimension is the combined mesh's width for this set, which may exceed the part's own;
// components the part lacks are written as 0.
void WriteTexCoords(const CombineInstances& parts, VertexData& data, int set, int destinationDimension)
{
    const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + set);
    VertexChannelWriter out(data, channel);
    uint32_t offset = 0;
    for (const CombineInstance& part : parts)
    {
        if (!IsUsableForVertices(part))
            continue;
        const uint32_t count = part.mesh->GetVertexCount();
        // The mesh is chosen by the requested set, and the search below then stays inside that
        // mesh. If the additional streams lack the set, the lower sets of part.mesh are searched,
        // not those of the streams.
        const Mesh& source = ChannelSource(part, channel);
        const VertexData& sourceData = source.GetVertexData();
        // The highest set at or below this one: a part with only its first set fills the others from it.
        int sourceSet = set;
        while (sourceSet > 0 && !sourceData.HasChannel(ShaderChannel(kShaderChannelTexCoord0 + sourceSet)))
            --sourceSet;
        const ShaderChannel sourceChannel = ShaderChannel(kShaderChannelTexCoord0 + sourceSet);
        const ChannelInfo& info = sourceData.GetChannel(sourceChannel);
        // Float sets are read in place; other formats give zeros.
        const int copied = info.IsValid() && info.format == kChannelFormatFloat
                               ? std::min<int>(info.dimension, destinationDimension)
                               : 0;
        // With nothing to copy, the pointer is null and the stride 0; the loop below then never
        // reads through it, because c < copied is false from the first component.
        const uint8_t* in = copied != 0 ? sourceData.GetChannelDataPtr(sourceChannel) : nullptr;
        const size_t inStride = copied != 0 ? sourceData.GetChannelStride(sourceChannel) : 0;
        // Only the second and third sets carry a scale and offset. They are applied after any
        // fallback, so a part with just its first set gets lightmap UVs derived from that set.
        const Vector4f* st = set == 1   ? &part.lightmapScaleOffset
                             : set == 2 ? &part.realtimeLightmapScaleOffset
                                        : nullptr;
        const bool scaled = st != nullptr && destinationDimension >= 2 && !IsIdentityScaleOffset(*st);
        for (uint32_t i = 0; i < count; ++i)
        {
            float* v = out.Floats(offset + i);
            const float* from = reinterpret_cast<const float*>(in + size_t(i) * inStride);
            for (int c = 0; c < destinationDimension; ++c)
                v[c] = c < copied ? from[c] : 0.0F;
            if (scaled)
            {
                // With a scale-offset of (0.5, 0.5, 0.25, 0), the coordinate (1, 1) lands at
                // (0.75, 0.5).
                v[0] = v[0] * st->x + st->z;
                v[1] = v[1] * st->y + st->w;
            }
        }
        offset += count;
    }
}

void WriteColors(const CombineInstances& parts, VertexData& data)
{
    VertexChannelWriter out(data, kShaderChannelColor);
    dynamic_array<ColorRGBA32> values(kMemTempAlloc);
    uint32_t offset = 0;
    for (const CombineInstance& part : parts)
    {
        if (!IsUsableForVertices(part))
            continue;
        const uint32_t count = part.mesh->GetVertexCount();
        values.clear(); // resize_initialized fills only new elements
        const Mesh& source = ChannelSource(part, kShaderChannelColor);
        // A part without colours becomes opaque white, while stored colours go through
        // ExtractColorArray whatever their format, as there is no in-place path here.
        if (!source.GetVertexData().HasChannel(kShaderChannelColor))
            values.resize_initialized(count, ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF), kExactResize);
        else
        {
            values.resize_initialized(count, ColorRGBA32(0, 0, 0, 0));
            source.ExtractColorArray(values.data());
        }
        for (uint32_t i = 0; i < count; ++i)
            out.At<ColorRGBA32>(offset + i) = values[i];
        offset += count;
    }
}

// Needs both influences and bind poses; a single such part makes the vertex half write skin data
// for the whole result.
bool IsSkinnedPart(const CombineInstance& part)
{
    const MeshSkinningData& skin = part.mesh->GetSharedMeshData().m_Skinning;
    return !skin.m_Skin.empty() && !skin.m_BindPose.empty();
}

// totalBindPoses must be the sum over exactly the usable parts, since the poses are stored at a
// running offset with no bounds check.
void WriteSkin(const CombineInstances& parts, Mesh& destination, uint32_t totalVertices, uint32_t totalBindPoses)
{
    dynamic_array<Matrix4x4f> bindPoses(kMemTempAlloc);
    bindPoses.resize_initialized(totalBindPoses, Matrix4x4f::identity);
    dynamic_array<uint32_t> hashes(kMemTempAlloc);
    hashes.resize_initialized(totalBindPoses, 0u);
    SharedMeshData& record = destination.GetSharedMeshDataForWriting();
    dynamic_array<BoneInfluence>& skin = record.m_Skinning.m_Skin;
    skin.clear();
    // Parts without influences still take up vertices, so their range keeps the default
    // BoneInfluence and the array stays one entry per combined vertex.
    skin.resize_initialized(totalVertices, BoneInfluence());
    uint32_t vertexOffset = 0, poseOffset = 0;
    for (const CombineInstance& part : parts)
    {
        if (!IsUsableForVertices(part))
            continue;
        const SharedMeshData& source = part.mesh->GetSharedMeshData();
        const uint32_t count = part.mesh->GetVertexCount();
        const dynamic_array<BoneInfluence>& influences = source.m_Skinning.m_Skin;
        if (influences.size() == count)
            for (uint32_t i = 0; i < count; ++i)
            {
                BoneInfluence influence = influences[i];
                // Bone numbers are relative to the part's own bind poses and must follow them in
                // the joined list: if the first part has 3 poses, bone 1 of the second becomes
                // bone 4.
                for (int32_t& bone : influence.boneIndex)
                    bone += int32_t(poseOffset);
                skin[vertexOffset + i] = influence;
            }
        const dynamic_array<Matrix4x4f>& poses = source.m_Skinning.m_BindPose;
        const dynamic_array<uint32_t>& partHashes = part.mesh->GetBoneNameHashes();
        // Poses are appended even when the part's influences were not copied, which keeps
        // poseOffset in step with the total counted by the caller. Hashes are copied only when
        // there is one per pose; otherwise they stay 0.
        for (size_t i = 0; i < poses.size(); ++i)
        {
            bindPoses[poseOffset + i] = poses[i];
            if (partHashes.size() == poses.size())
                hashes[poseOffset + i] = partHashes[i];
        }
        vertexOffset += count;
        poseOffset += uint32_t(poses.size());
    }
    destination.ClearSkinCache();
    destination.SetBindPoses(bindPoses.data(), totalBindPoses);
    destination.SetBoneNameHashes(hashes.data(), totalBindPoses);
}

// The number of indices ExtractMeshIndices writes for the part: its sub-mesh's triangle list.
// Counted from the list itself, because strips and quads (never uploaded or not) expand.
uint32_t TriangleListIndexCount(dynamic_array<uint32_t>& scratch, const CombineInstance& part)
{
    // Overwrites scratch with the part's triangle list and returns its length. A quad sub-mesh
    // with 4 stored indices counts as 6, because it becomes two triangles.
    if (part.mesh == nullptr || !IsValidSubMesh(part))
        return 0;
    const GfxPrimitiveType topology = part.mesh->GetSubMesh(uint32_t(part.subMeshIndex)).topology;
    if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip && topology != kPrimitiveQuads)
        return 0;
    part.mesh->GetTriangles(scratch, uint32_t(part.subMeshIndex));
    return uint32_t(scratch.size());
}
} // namespace

bool CombineMeshVerticesForStaticBatching(const CombineInstances& parts, const char* name, Mesh& destination,
                                          bool useTransforms)
{
    // Counted and checked before the destination is touched, which is what lets a refusal leave it
    // intact. A total of 65535 passes and 65536 is refused.
    const uint32_t totalVertices = TotalVertexCount(parts);
    if (totalVertices > kMaxCombinedVertexCount)
    {
        LogTooManyVertices(name, totalVertices);
        return false;
    }

    // Positions are always present, even when no part is usable and the result has no vertices.
    uint32_t mask = 1u << kShaderChannelVertex;
    int dimensions[4] = {0, 0, 0, 0};
    bool skinned = false;
    uint32_t totalBindPoses = 0;
    for (const CombineInstance& part : parts)
    {
        if (!IsUsableForVertices(part))
            continue;
        uint32_t partMask = PartChannelMask(part);
        int partDimensions[4];
        for (int k = 0; k < 4; ++k)
        {
            const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + k);
            // Uses the same source choice as WriteTexCoords, so the width measured here belongs to
            // the mesh that will be read.
            partDimensions[k] = ChannelSource(part, channel).GetVertexData().GetChannel(channel).dimension;
        }
        // A scale-offset other than identity needs a UV set to be stored in. A part with only a
        // two-component first set and a lightmap scale of 0.5 therefore adds the second set to the
        // mask, also two components wide, and WriteTexCoords fills it from the first.
        if (partMask & (1u << kShaderChannelTexCoord0))
        {
            if (!(partMask & (1u << kShaderChannelTexCoord1)) && !IsIdentityScaleOffset(part.lightmapScaleOffset))
            {
                partMask |= 1u << kShaderChannelTexCoord1;
                partDimensions[1] = partDimensions[0];
            }
            if (!(partMask & (1u << kShaderChannelTexCoord2)) &&
                !IsIdentityScaleOffset(part.realtimeLightmapScaleOffset))
            {
                partMask |= 1u << kShaderChannelTexCoord2;
                partDimensions[2] = partDimensions[0];
            }
        }
        mask |= partMask;
        for (int k = 0; k < 4; ++k)
            dimensions[k] = std::max(dimensions[k], partDimensions[k]);
        skinned = skinned || IsSkinnedPart(part);
        totalBindPoses += uint32_t(part.mesh->GetSharedMeshData().m_Skinning.m_BindPose.size());
    }
    // A part lacking a set fills it from a lower one, so no set may be narrower than those before
    // it. Widths of 4, 2, 0, 0 become 4, 4, 4, 4; sets absent from the mask are still not written.
    for (int k = 1; k < 4; ++k)
        dimensions[k] = std::max(dimensions[k], dimensions[k - 1]);

    // Only the UV sets are overridden, as floats of the computed widths. The other channels keep
    // the default layout, on which the writers' direct Vector3f, Vector4f and ColorRGBA32 stores
    // depend.
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    for (int k = 0; k < 4; ++k)
        layout.channels[kShaderChannelTexCoord0 + k] = {kChannelFormatFloat, uint8_t(dimensions[k])};
    // The parts are read only after this point, so no part may use the destination as a source:
    // its vertices would be gone before they were copied.
    destination.Clear(true);
    destination.ResizeVertices(totalVertices, mask, mask, layout);
    destination.SetName(name);
    // Paired with SwizzleVertexColorsIfNeeded below: WriteColors stores plain ColorRGBA32 values
    // between the two calls.
    destination.UnswizzleVertexColors(false);

    // Fetched after the resize, because the writers keep raw pointers into this data.
    VertexData& data = destination.GetSharedMeshDataForWriting().m_VertexData;
    if (totalVertices != 0)
    {
        WritePositions(parts, data, useTransforms);
        if (mask & (1u << kShaderChannelNormal))
            WriteNormals(parts, data, useTransforms);
        if (mask & (1u << kShaderChannelTangent))
            WriteTangents(parts, data, useTransforms);
        for (int k = 0; k < 4; ++k)
            if (mask & (1u << (kShaderChannelTexCoord0 + k)))
                WriteTexCoords(parts, data, k, dimensions[k]);
        if (mask & (1u << kShaderChannelColor))
        {
            WriteColors(parts, data);
            destination.SwizzleVertexColorsIfNeeded(true);
        }
    }
    if (skinned)
        WriteSkin(parts, destination, totalVertices, totalBindPoses);
    destination.SetChannelsDirty(mask, false);
    return true;
}

uint32_t ExtractMeshIndices(dynamic_array<uint32_t>& scratch, const CombineInstance& part, bool useVertexOffsets,
                            uint32_t& runningVertexOffset, uint16_t* destination)
{
    if (part.mesh == nullptr || !IsValidSubMesh(part))
        return 0;
    // Each part copied its whole mesh, not just the chosen sub-mesh, so the running offset moves
    // by the full vertex count. Two parts naming different sub-meshes of one 100-vertex mesh start
    // at 0 and 100.
    const uint32_t offset = useVertexOffsets ? uint32_t(part.vertexOffset) : runningVertexOffset;
    runningVertexOffset += part.mesh->GetVertexCount();
    part.mesh->GetTriangles(scratch, uint32_t(part.subMeshIndex));
    const uint32_t count = uint32_t(scratch.size());
    // A caller's offset that moves indices outside 16 bits would wrap them onto other vertices.
    if (useVertexOffsets && count != 0)
    {
        const uint32_t highest = *std::max_element(scratch.begin(), scratch.end());
        if (part.vertexOffset < 0 || uint64_t(offset) + highest > kMaxCombinedVertexCount)
        {
            ErrorString(Format("Cannot combine the triangles of mesh %s: vertex offset %d puts its indices past "
                               "what 16-bit indices address.",
                               part.mesh->GetName(), part.vertexOffset)
                            .c_str());
            return 0;
        }
    }
    // A mirroring transform turns every triangle inside out unless the winding is reversed.
    const bool reverse = Matrix3x3f(part.transform).GetDeterminant() < 0.0F;
    // Reading the list backwards reverses each triangle's winding, and the order of the triangles
    // with it: 0 1 2, 2 1 3 becomes 3 1 2, 2 1 0.
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = uint16_t(offset + scratch[reverse ? count - 1 - i : i]);
    return count;
}

void CombineMeshIndicesForStaticBatching(const CombineInstances& parts, Mesh& destination, bool mergeSubMeshes,
                                         bool useVertexOffsets)
{
    dynamic_array<uint32_t> scratch(kMemTempAlloc);
    // Sized from the triangle lists that will be written (every part with a mesh and a valid
    // sub-mesh), not from stored index counts: quads and strips grow when turned into triangles.
    uint32_t bound = 0;
    for (const CombineInstance& part : parts)
    {
        const uint32_t count = TriangleListIndexCount(scratch, part);
        // Merged parts are laid end to end and need the sum; separate sub-meshes reuse the buffer
        // one after another and need only the largest. Lists of 36 and 60 indices give 96 or 60.
        bound = mergeSubMeshes ? bound + count : std::max(bound, count);
    }
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // The extra element keeps the buffer non-empty when no part yields a triangle.
    indices.resize_uninitialized(size_t(bound) + 1);
    scratch.reserve(size_t(bound) + 1);

    uint32_t runningOffset = 0;
    if (mergeSubMeshes)
    {
        destination.SetSubMeshCount(1, true);
        uint32_t total = 0;
        for (const CombineInstance& part : parts)
            total += ExtractMeshIndices(scratch, part, useVertexOffsets, runningOffset, indices.data() + total);
        destination.SetIndicesComplex(indices.data(), total, 0, kPrimitiveTriangles, kIndices16Bit);
        return;
    }
    // Sub-mesh j belongs to part j even when parts in between give nothing, so callers can map
    // parts to sub-meshes by position.
    destination.SetSubMeshCount(uint32_t(parts.size()), true);
    for (size_t j = 0; j < parts.size(); ++j)
    {
        if (parts[j].mesh == nullptr)
            continue;
        const uint32_t count = ExtractMeshIndices(scratch, parts[j], useVertexOffsets, runningOffset, indices.data());
        destination.SetIndicesComplex(indices.data(), count, uint32_t(j), kPrimitiveTriangles, kIndices16Bit);
    }
}

// Every refusal that returns early happens before the destination is modified. If all parts are
// skipped, the combine still runs and leaves the destination without vertices.
void CombineMeshes(const CombineInstances& parts, Mesh& destination, bool mergeSubMeshes, bool useTransforms)
{
    if (!destination.CanAccessFromScript())
    {
        ErrorString(Format("Cannot combine into mesh that does not allow access: %s", destination.GetName()).c_str());
        return;
    }
    CombineInstances kept(kMemTempAlloc);
    kept.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const CombineInstance& part = parts[i];
        if (part.mesh == nullptr)
        {
            WarningString(Format("Combine mesh instance %zu is null.", i).c_str());
            continue;
        }
        // Ends the whole operation rather than skipping the part, since clearing the destination
        // would destroy this part's source data.
        if (part.mesh == &destination)
        {
            ErrorString(Format("Cannot combine into a mesh that is also in the CombineInstances input: %s",
                               destination.GetName())
                            .c_str());
            return;
        }
        if (!IsValidSubMesh(part))
        {
            WarningString(
                Format("Submesh index %d is invalid for mesh %s.", int(part.subMeshIndex), part.mesh->GetName())
                    .c_str());
            continue;
        }
        if (!part.mesh->CanAccessFromScript())
        {
            WarningString(Format("Cannot combine mesh that does not allow access: %s", part.mesh->GetName()).c_str());
            continue;
        }
        // What still fails here is a mesh without readable vertices, or additional streams whose
        // vertex count differs.
        if (!IsUsableForVertices(part))
        {
            WarningString(Format("Cannot combine mesh: %s", part.mesh->GetName()).c_str());
            continue;
        }
        // Kept parts pass the tests of both halves, so the running vertex offsets of the index
        // half match where the vertex half placed each part.
        kept.push_back(part);
    }
    // A copy, because the vertex half sets the destination's name from the pointer it is given.
    const std::string name = destination.GetName();
    if (!CombineMeshVerticesForStaticBatching(kept, name.c_str(), destination, useTransforms))
        return;
    // Indices follow the vertices they refer to. The final false selects running offsets, so any
    // vertexOffset in the parts is ignored here.
    CombineMeshIndicesForStaticBatching(kept, destination, mergeSubMeshes, false);
    destination.RecalculateBounds();
    destination.UpdateVertexFormat();
}
