// The shape module's mesh kinds: a mesh asset, a mesh renderer's mesh or a skinned mesh renderer's
// mesh. The main thread caches the mesh and a table of its triangles (area, colour, corners), largest
// first, and holds the mesh's vertex data over each update that may emit; the update job then starts
// particles on the mesh's vertices, edges or triangle surfaces along its normals, tinted by its
// vertex colours or by the renderer's material colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5F;
}

// The renderer of a renderer kind, when its reference resolves.
Renderer* ShapeRenderer(const ShapeModule& shape)
{
    if (shape.type == kShapeMeshRenderer && !shape.meshRenderer.IsNull())
        return static_cast<MeshRenderer*>(shape.meshRenderer);
    if (shape.type == kShapeSkinnedMeshRenderer && !shape.skinnedMeshRenderer.IsNull())
        return static_cast<SkinnedMeshRenderer*>(shape.skinnedMeshRenderer);
    return nullptr;
}

// Null means there is nothing to emit from: no reference, a renderer that went, or a renderer
// without a mesh. AcquireMeshData compares this result with cachedMesh to notice that a renderer
// now shows another mesh.
Mesh* ResolveShapeMesh(const ShapeModule& shape)
{
    if (shape.type == kShapeMeshRenderer)
    {
        MeshRenderer* renderer = shape.meshRenderer.IsNull() ? nullptr : static_cast<MeshRenderer*>(shape.meshRenderer);
        const PPtr<Mesh> mesh = renderer != nullptr ? renderer->GetSharedMesh() : PPtr<Mesh>();
        return mesh.IsNull() ? nullptr : static_cast<Mesh*>(mesh);
    }
    if (shape.type == kShapeSkinnedMeshRenderer)
    {
        SkinnedMeshRenderer* renderer =
            shape.skinnedMeshRenderer.IsNull() ? nullptr : static_cast<SkinnedMeshRenderer*>(shape.skinnedMeshRenderer);
        return renderer != nullptr ? renderer->GetMesh() : nullptr;
    }
    return shape.mesh.IsNull() ? nullptr : static_cast<Mesh*>(shape.mesh);
}

// The colour of sub-mesh h: the renderer's material colour ("_Color", else "_TintColor") when asked
// for and there is one, else white.
ColorRGBA32 SubMeshColor(const ShapeModule& shape, uint32_t h)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    Renderer* renderer = shape.useMeshColors ? ShapeRenderer(shape) : nullptr;
    // A mesh may have more sub-meshes than its renderer has materials; with two materials,
    // sub-mesh 2 stays white. White is neutral, since MultiplyByte(x, 255) gives x back.
    if (renderer == nullptr || int(h) >= renderer->GetMaterialCount())
        return white;
    const PPtr<Material>& reference = renderer->GetMaterialArray()[h];
    Material* material = reference.IsNull() ? nullptr : static_cast<Material*>(reference);
    if (material == nullptr)
        return white;
    // The first property the material has wins, so "_TintColor" counts only for a material without
    // "_Color".
    for (const char* name : {"_Color", "_TintColor"})
    {
        const Lumivex::FastPropertyName property(name);
        if (!material->HasProperty(property))
            continue;
        const ColorRGBAf c = material->GetColor(property);
        // NaN is replaced before the clamp, which would let it through to a byte conversion with
        // no defined result. Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
        auto byte = [](float v) { return uint8_t(std::clamp(std::isnan(v) ? 0.0F : v, 0.0F, 1.0F) * 255.0F + 0.5F); };
        return ColorRGBA32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    }
    return white;
}

// The rounded product of two bytes over 255.
uint8_t MultiplyByte(uint32_t a, uint32_t b)
{
    // Shifts stand in for the division by 255: for 200 and 100, x is 20128, x >> 8 is 78, and
    // 20206 >> 8 gives 78, the rounding of 78.43.
    const uint32_t x = a * b + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}

// A vertex channel as the sampler reads it: its bytes and step (null for a channel it cannot read).
struct ChannelReader
{
    const uint8_t* data = nullptr;
    uint32_t step = 0;
};

ChannelReader ReaderOf(const VertexData& vertices, ShaderChannel channel, uint8_t format, int dimension)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    // The format must match exactly, but extra components are fine: a four-float position passes
    // for dimension 3, and the reader takes its first three.
    if (!info.IsValid() || info.format != format || int(info.dimension) < dimension || vertices.GetDataPtr() == nullptr)
        return {};
    return {vertices.GetChannelDataPtr(channel), vertices.GetChannelStride(channel)};
}

// v is not checked here, so callers compare it with the vertex count first. The copy by memcpy
// puts no alignment demand on the vertex bytes. A null reader yields zero, which is how a mesh
// without normals gets zero normals.
Vector3f ReadVector(const ChannelReader& reader, uint32_t v)
{
    Vector3f out(0, 0, 0);
    if (reader.data != nullptr)
        memcpy(&out, reader.data + size_t(v) * reader.step, sizeof(out));
    return out;
}
} // namespace

void ShapeModule::UpdateCachedMesh(UserListNode& node)
{
    cachedMesh = ResolveShapeMesh(*this);
    cachedMeshBounds =
        cachedMesh != nullptr && cachedMesh->GetSubMeshCount() > 0 ? cachedMesh->GetSubMesh(0).localAABB : AABB::zero;
    // The node leaves the former mesh's users even when no new mesh was found; otherwise it would
    // go on hearing from a mesh this module no longer uses.
    node.Clear();
    if (cachedMesh != nullptr)
    {
        cachedMesh->GetObjectUsers().AddUser(node);
        const int subMeshes = int(cachedMesh->GetSubMeshCount());
        // Index 5 on a mesh of three sub-meshes becomes 2. The inner max keeps the upper limit at
        // 0 for a mesh with none, as clamp needs ordered limits. This has to precede
        // DidModifyMeshData, which picks its sub-mesh by this index.
        meshMaterialIndex = std::clamp(meshMaterialIndex, 0, std::max(subMeshes - 1, 0));
    }
    DidModifyMeshData();
}

void ShapeModule::DidModifyMeshData()
{
    triangles.clear();
    totalArea = 0.0F;
    if (cachedMesh == nullptr)
        return;
    const VertexData& vertices = cachedMesh->GetVertexData();
    const ChannelReader positions = ReaderOf(vertices, kShaderChannelVertex, kChannelFormatFloat, 3);
    const uint32_t vertexCount = vertices.GetVertexCount();
    for (uint32_t h = 0; h < cachedMesh->GetSubMeshCount(); ++h)
    {
        // Skipped before the topology test, so a line or point sub-mesh that was not selected does
        // not empty the table.
        if (useMeshMaterialIndex && int(h) != meshMaterialIndex)
            continue;
        const SubMesh& sub = cachedMesh->GetSubMesh(h);
        const uint16_t* indices = cachedMesh->GetSubMeshBuffer16(h);
        const bool strip = sub.topology == kPrimitiveTriangleStrip;
        if (indices == nullptr || (sub.topology != kPrimitiveTriangles && !strip))
        {
            // A sub-mesh of another kind empties the table: nothing emits until the mesh changes.
            triangles.clear();
            totalArea = 0.0F;
            cachedMesh = nullptr;
            return;
        }
        TempIndices16 listed;
        const uint16_t* list = indices;
        // Whole triangles only: 10 indices make 3, and the last index is ignored.
        size_t count = sub.indexCount / 3;
        if (strip)
        {
            // Strips are unrolled into separate triples so that the loop below reads both
            // topologies alike. list then points into listed, which must outlive that loop.
            Destripify(indices, sub.indexCount, listed);
            list = listed.data();
            count = listed.size() / 3;
        }
        // Read once and copied into each entry of the sub-mesh, so a later change of the
        // material's colour shows only after the table is rebuilt.
        const ColorRGBA32 color = SubMeshColor(*this, h);
        float area = 0.0F;
        for (size_t t = 0; t < count; ++t)
        {
            MeshTriangleData entry{color, 0.0F, {list[3 * t], list[3 * t + 1], list[3 * t + 2]}};
            // Corners past the vertices (or no positions) weigh nothing and are never read.
            if (positions.data != nullptr && entry.indices[0] < vertexCount && entry.indices[1] < vertexCount &&
                entry.indices[2] < vertexCount)
                entry.area =
                    TriangleArea3D(ReadVector(positions, entry.indices[0]), ReadVector(positions, entry.indices[1]),
                                   ReadVector(positions, entry.indices[2]));
            // One NaN or infinite area would spoil totalArea, and a NaN would also break the
            // ordering that the sort relies on.
            if (!std::isfinite(entry.area))
                entry.area = 0.0F;
            // When an entry cannot be added, the partial table goes too, so that triangles and
            // totalArea keep describing the same set. Unlike the topology case above, cachedMesh
            // stays set.
            if (!triangles.push_back(entry))
            {
                triangles.clear();
                totalArea = 0.0F;
                return;
            }
            area += entry.area;
        }
        // Added up in mesh order, whereas StartMesh adds the sorted table. Float rounding can make
        // the two sums differ slightly, which is why its search needs a fallback.
        totalArea += area;
    }
    // Largest first lets the linear search in StartMesh stop early: with areas 6, 3 and 1, about
    // six draws in ten end at the first entry.
    std::sort(triangles.begin(), triangles.end(),
              [](const MeshTriangleData& a, const MeshTriangleData& b) { return a.area > b.area; });
}

void ShapeModule::DidDeleteMesh(UserListNode& node)
{
    node.Clear();
    cachedMesh = nullptr;
    triangles.clear();
    totalArea = 0.0F;
}

void ShapeModule::AcquireMeshData(UserListNode& node, const Matrix4x4f& worldToLocal)
{
    // A second call before ReleaseMeshData does nothing, so one acquire is matched by one release.
    if (!IsMeshKind() || meshData != nullptr)
        return;
    // An unusable mesh (or a renderer that went) is looked at again on every acquire.
    if (cachedMesh == nullptr || (type != kShapeMesh && ShapeRenderer(*this) == nullptr) ||
        cachedMesh != ResolveShapeMesh(*this))
        UpdateCachedMesh(node);
    // Still possible after a mesh was resolved, because DidModifyMeshData drops a mesh whose
    // sub-mesh is not made of triangles.
    if (cachedMesh == nullptr)
        return;
    meshData = cachedMesh->AcquireSharedMeshData();
    if (type == kShapeSkinnedMeshRenderer)
        if (SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(ShapeRenderer(*this)))
            skinInfo = renderer->PrepareSkinCustom(worldToLocal);
}

void ShapeModule::ReleaseMeshData()
{
    if (meshData != nullptr)
        meshData->Release();
    // The null pointer is what allows the next AcquireMeshData to take the data again.
    meshData = nullptr;
    SkinMeshInfo::Deallocate(skinInfo);
    skinInfo = nullptr;
}

void ShapeModule::StartMesh(const ParticleSystemState& state, ParticleSystemParticles& particles,
                            const Matrix4x4f& emitter, size_t from)
{
    // An empty table must return here: its count is used below as a modulus, and count - 1 as an
    // index.
    if (meshData == nullptr || triangles.empty() || placementMode < kShapeMeshVertex ||
        placementMode > kShapeMeshTriangle)
        return;
    const VertexData& vertices = meshData->m_VertexData;
    const ChannelReader positions = ReaderOf(vertices, kShaderChannelVertex, kChannelFormatFloat, 3);
    if (positions.data == nullptr)
        return;
    const ChannelReader normals = ReaderOf(vertices, kShaderChannelNormal, kChannelFormatFloat, 3);
    // Vertex colours take precedence over the sub-mesh colour kept in the table, which is used
    // when this reader is null.
    const ChannelReader colors =
        useMeshColors ? ReaderOf(vertices, kShaderChannelColor, kChannelFormatColor, 4) : ChannelReader();
    const uint32_t vertexCount = vertices.GetVertexCount();
    const size_t end = particles.array_size();
    const size_t count = triangles.size();
    const Vector3f& scale = state.shapeScale;
    ColorRGBA32* particleColors = particles.Colors();
    // A skinned renderer's corners follow its bones as they stand now (the areas stay the rest pose's).
    const SkinMeshInfo* skin =
        skinInfo != nullptr && skinInfo->boneCount > 0 && skinInfo->compactSkin != nullptr ? skinInfo : nullptr;
    const auto Deform = [&](uint32_t v, Vector3f& position, Vector3f& normal)
    {
        if (skin == nullptr || v >= uint32_t(skin->vertexCount))
            return;
        // Three views of one buffer, as one, two or four influences per vertex; bonesPerVertex
        // goes along to tell which one fits.
        const int32_t* index = static_cast<const int32_t*>(skin->compactSkin) + v;
        const BoneInfluence2* two = static_cast<const BoneInfluence2*>(skin->compactSkin) + v;
        const BoneInfluence* four = static_cast<const BoneInfluence*>(skin->compactSkin) + v;
        Matrix4x4f blended;
        const Matrix4x4f* pose = CalculateSkinPose(blended, skin->bonesPerVertex, skin->cachedPose, index, two, four);
        if (pose == nullptr)
            return;
        position = pose->MultiplyPoint3(position);
        normal = pose->MultiplyVector3(normal);
    };
    // The triangle whose running area first reaches the draw (the last one when rounding leaves the
    // draw above the table's sum).
    const auto byArea = [&](float u)
    {
        // With areas 6, 3 and 1, u = 0.3 gives g = 7; the sums run 6, 9, so entry 1 is taken. If
        // all areas are 0, g is 0 and the first entry is returned.
        const float g = totalArea * (1.0F - u);
        float sum = 0.0F;
        for (size_t t = 0; t < count; ++t)
        {
            sum += triangles[t].area;
            if (sum >= g)
                return t;
        }
        return count - 1;
    };
    // Lane k of a block is particle block + k from the run's first particle, as the primitive kinds
    // place theirs; every lane draws, the last group's missing particles included.
    for (size_t block = from; block < end; block += 4)
    {
        for (size_t lane = 0; lane < 4; ++lane)
        {
            Rand& r = random.lanes[lane];
            size_t t;
            float w[3] = {0, 0, 0};
            if (placementMode == kShapeMeshVertex)
            {
                // Area plays no part here: each triangle corner is about equally likely, so a
                // vertex shared by six triangles comes up six times as often as one used once.
                t = r.Get() % uint32_t(count);
                w[r.Get() % 3u] = 1.0F;
            }
            else
            {
                t = byArea(r.GetFloat());
                if (placementMode == kShapeMeshEdge)
                {
                    // e walks round the outline, one unit per edge: 0.25 gives weights 0.75, 0.25,
                    // 0; 1.5 gives 0, 0.5, 0.5; 2.25 gives 0.25, 0, 0.75. Each edge gets an equal
                    // share of the draws whatever its length.
                    const float e = (1.0F - r.GetFloat()) * 3.0F;
                    auto c = [](float v) { return std::clamp(v, 0.0F, 1.0F); };
                    w[0] = c(1.0F - e) + c(e - 2.0F);
                    w[1] = c(e) - c(e - 1.0F);
                    w[2] = c(e - 1.0F) - c(e - 2.0F);
                }
                else
                {
                    float a = r.GetFloat(), b = r.GetFloat();
                    // A pair beyond the diagonal of the unit square is mirrored back, which keeps
                    // the spread over the triangle even without drawing again: 0.8 and 0.7 become
                    // 0.2 and 0.3, leaving 0.5 for the third corner.
                    if (a + b > 1.0F)
                    {
                        a = 1.0F - a;
                        b = 1.0F - b;
                    }
                    w[0] = a;
                    w[1] = b;
                    w[2] = 1.0F - a - b;
                }
            }
            const MeshTriangleData& triangle = triangles[t];
            Vector3f p(0, 0, 0), n(0, 0, 0);
            uint32_t channel[4] = {0, 0, 0, 0};
            bool readable = true;
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t v = triangle.indices[k];
                // Tested before the weight, so one bad corner rejects the triangle even where it
                // would not count. The loop ends, but the lane still goes through StoreSample
                // below.
                if (v >= vertexCount)
                {
                    readable = false;
                    break;
                }
                if (w[k] == 0.0F)
                    continue;
                Vector3f cp = ReadVector(positions, v), cn = ReadVector(normals, v);
                Deform(v, cp, cn);
                p += cp * w[k];
                n += cn * w[k];
                if (colors.data != nullptr)
                {
                    ColorRGBA32 c;
                    memcpy(&c, colors.data + size_t(v) * colors.step, sizeof(c));
                    // The fraction is cut off: a weight of 0.5 becomes 127, so two white corners
                    // at one half each add up to 254. The min below caps the sum before it is
                    // narrowed to a byte.
                    const uint32_t weight = uint32_t(w[k] * 255.0F);
                    const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
                    for (int q = 0; q < 4; ++q)
                        channel[q] = std::min<uint32_t>(255u, channel[q] + MultiplyByte(bytes[q], weight));
                }
            }
            const ColorRGBA32 sampled = colors.data != nullptr ? ColorRGBA32(uint8_t(channel[0]), uint8_t(channel[1]),
                                                                             uint8_t(channel[2]), uint8_t(channel[3]))
                                                               : triangle.color;
            // meshScale sizes the position only; the offset along the normal is not scaled by it.
            // A point 2 along its unit normal, with scale 0.5 and offset 0.1, ends at 1.1.
            p = p * meshScale + n * meshNormalOffset;
            Vector3f d = n;
            StoreSample(r, p, d, randomDirectionAmount, scale);
            const size_t i = block + lane;
            // This test comes after StoreSample, which is handed the lane's generator, so a
            // skipped particle does not change the sequence. For particles 10 to 15, the second
            // block starts at 14 and its lanes 2 and 3 draw but write nothing.
            if (i >= end || !readable)
                continue;
            WriteStart(particles, i, p, d, emitter);
            // The tint multiplies the colour the particle already has, so that colour must be set
            // before this call: 200 tinted by 128 becomes 100.
            ColorRGBA32& c = particleColors[i];
            c = ColorRGBA32(MultiplyByte(c.r, sampled.r), MultiplyByte(c.g, sampled.g), MultiplyByte(c.b, sampled.b),
                            MultiplyByte(c.a, sampled.a));
        }
    }
}
