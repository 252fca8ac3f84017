/*
 * Handles what a mesh does around its stored form: it holds the coder that packs geometry, copies
 * the channel arrays of old records into the vertex block, and checks loaded geometry before it is
 * used. The transfer body in the header asks for the coder on each write or read of compressed
 * geometry, so installing another takes effect with the next transfer. Old arrays are first sized
 * into a vertex layout and then copied channel by channel. Validation does not fail a load; it
 * empties or drops the part that does not fit and logs an error against the mesh.
 */
#include "Runtime/Meshes/MeshTransfer.h"

#include <cstring>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

namespace
{
// The row must already lie within the quality table; Mesh::Transfer clamps the stored value before
// it calls the coder.
void CompressWithQualityRow(CompressedMesh& out, Mesh& mesh, int compression)
{
    out.Compress(mesh, CompressedMesh::GetQuality(MeshCompression(compression)));
}

bool DecompressInto(const CompressedMesh& in, Mesh& mesh)
{
    return in.Decompress(mesh);
}

// The engine's own packing is the coder unless a test installs another.
CompressedMeshCodec s_CompressedMeshCodec = {CompressWithQualityRow, DecompressInto};
} // namespace

// Both pointers are replaced together and either may be null. Without compress, a non-cloning
// write stores compression 0 and the full geometry; without decompress, a read of compressed
// geometry logs an error and leaves the mesh's geometry as it was.
void SetCompressedMeshCodec(const CompressedMeshCodec& codec)
{
    s_CompressedMeshCodec = codec;
}

const CompressedMeshCodec& GetCompressedMeshCodec()
{
    return s_CompressedMeshCodec;
}

void* CollisionMeshData::CreateFromStream(bool convex, const dynamic_array<uint8_t>& bytes, int)
{
    IPhysics* physics = GetIPhysics();
    // Without a physics module there is no collision mesh, and the caller gets null.
    if (physics == nullptr)
        return nullptr;
    return physics->CreateNxMeshFromNxStream(convex, bytes.data(), uint32_t(bytes.size()));
}

namespace MeshTransferDetail
{
namespace
{
// Copies count elements of size bytes into the channel when it is stored as format with at least
// dimension components; any other channel receives nothing.
void CopyIntoChannel(VertexData& data, ShaderChannel channel, uint8_t format, uint8_t dimension, const void* source,
                     size_t size, uint32_t count)
{
    const ChannelInfo& info = data.GetChannel(channel);
    // A mismatch is skipped silently, because the bytes are copied raw and would be misread under
    // another format or overrun a narrower channel.
    if (!info.IsValid() || info.format != format || info.dimension < dimension)
        return;
    uint8_t* at = data.GetChannelDataPtr(channel);
    const uint32_t stride = data.GetChannelStride(channel);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    // The source is tightly packed while the channel is interleaved, so the two pointers advance
    // by different steps. Only size bytes of each vertex are written; its other channels stay
    // untouched.
    for (uint32_t i = 0; i < count; ++i, at += stride, from += size)
        memcpy(at, from, size);
}
} // namespace

// The shared record must be the mesh's own current one: the resize goes through the mesh, the
// copies through the record. The position array alone sets the vertex count, so without positions
// nothing is copied, whatever the other arrays hold.
void ApplyLegacyVertexArrays(Mesh& mesh, SharedMeshData& shared, const LegacyVertexArrays& arrays)
{
    const uint32_t n = uint32_t(arrays.vertices.size());
    uint32_t mask = 0;
    if (n != 0)
        mask |= 1u << kShaderChannelVertex;
    if (!arrays.normals.empty())
        mask |= 1u << kShaderChannelNormal;
    if (!arrays.colors.empty())
        mask |= 1u << kShaderChannelColor;
    if (!arrays.uv.empty())
        mask |= 1u << kShaderChannelTexCoord0;
    if (!arrays.uv1.empty())
        mask |= 1u << kShaderChannelTexCoord1;
    if (!arrays.tangents.empty())
        mask |= 1u << kShaderChannelTangent;
    // The block is laid out again only when the count or the channel set differs. A layout that is
    // kept may use other formats, which CopyIntoChannel checks for.
    if (mesh.GetVertexCount() != n || mesh.GetAvailableChannels() != mask)
        mesh.ResizeVertices(n, mask, 0, VertexLayouts::kVertexChannelsDefault, mesh.CalculateStreamsLayout());
    VertexData& data = shared.m_VertexData;
    // Arrays may differ in length from the positions. With 100 vertices, 80 normals copy 80 and
    // 120 normals copy 100, so no copy runs past the block.
    auto upTo = [n](size_t length) { return uint32_t(std::min<size_t>(n, length)); };
    CopyIntoChannel(data, kShaderChannelVertex, kChannelFormatFloat, 3, arrays.vertices.data(), sizeof(Vector3f),
                    upTo(arrays.vertices.size()));
    CopyIntoChannel(data, kShaderChannelNormal, kChannelFormatFloat, 3, arrays.normals.data(), sizeof(Vector3f),
                    upTo(arrays.normals.size()));
    CopyIntoChannel(data, kShaderChannelTexCoord0, kChannelFormatFloat, 2, arrays.uv.data(), sizeof(Vector2f),
                    upTo(arrays.uv.size()));
    CopyIntoChannel(data, kShaderChannelTexCoord1, kChannelFormatFloat, 2, arrays.uv1.data(), sizeof(Vector2f),
                    upTo(arrays.uv1.size()));
    CopyIntoChannel(data, kShaderChannelTangent, kChannelFormatFloat, 4, arrays.tangents.data(), sizeof(Vector4f),
                    upTo(arrays.tangents.size()));
    CopyIntoChannel(data, kShaderChannelColor, kChannelFormatColor, 4, arrays.colors.data(), sizeof(LegacyColor),
                    upTo(arrays.colors.size()));
}
} // namespace MeshTransferDetail

void Mesh::ValidateLoadedGeometry()
{
    const uint32_t vertexCount = m_SharedData->m_VertexData.GetVertexCount();
    const uint64_t indexBytes = m_SharedData->m_IndexBuffer.size();
    bool unshared = false;
    // Unshares on the first fault only, so a valid mesh never pays for a copy. The call may
    // replace m_SharedData, so references taken from the record before it, such as sm, must not be
    // used afterwards.
    auto privateRecord = [&]() -> SharedMeshData&
    {
        if (!unshared)
        {
            UnshareMeshData();
            unshared = true;
        }
        return *m_SharedData;
    };
    for (uint32_t i = 0; i < m_SharedData->m_SubMeshes.size(); ++i)
    {
        const SubMesh& sm = m_SharedData->m_SubMeshes[i];
        // 64 bits: a stored first byte and count near 2^32 must not wrap back inside the buffer.
        const uint64_t end = uint64_t(sm.firstByte) + uint64_t(sm.indexCount) * 2;
        // A topology outside the enumeration would reach the device's draw as it is stored.
        bool bad = (sm.firstByte & 1) != 0 || end > indexBytes ||
                   uint64_t(sm.firstVertex) + sm.vertexCount > vertexCount ||
                   unsigned(sm.topology) > unsigned(kPrimitivePoints);
        // The indices are read only once their range is known to lie in the buffer. For example,
        // firstByte 12 with 6 indices ends at 24, which just fits a buffer of 24 bytes.
        if (!bad)
        {
            const uint8_t* at = m_SharedData->m_IndexBuffer.data() + sm.firstByte;
            for (uint32_t k = 0; k < sm.indexCount && !bad; ++k)
            {
                uint16_t index;
                memcpy(&index, at + 2 * k, 2);
                bad = index >= vertexCount;
            }
        }
        if (!bad)
            continue;
        ErrorStringObject(Format("Mesh '%s': sub-mesh %u lies outside the index buffer or uses a vertex past the "
                                 "vertex count (%u); it is left empty.",
                                 GetName(), i, vertexCount)
                              .c_str(),
                          GetInstanceID());
        // The entry stays in the array with empty ranges, so the numbers of the other sub-meshes
        // do not shift.
        SubMesh& target = privateRecord().m_SubMeshes[i];
        target.firstByte = 0;
        target.indexCount = 0;
        target.firstVertex = 0;
        target.vertexCount = 0;
        target.triangleListFirstByte = 0;
        target.triangleListIndexCount = 0;
    }
    const size_t skinCount = m_SharedData->m_Skinning.m_Skin.size();
    // No skin at all is valid; otherwise there must be exactly one influence record per vertex.
    if (skinCount != 0 && skinCount != vertexCount)
    {
        ErrorStringObject(Format("Mesh '%s': the skin holds %u bone influences for %u vertices; it is dropped.",
                                 GetName(), unsigned(skinCount), vertexCount)
                              .c_str(),
                          GetInstanceID());
        privateRecord().m_Skinning.m_Skin.clear_dealloc();
        ClearSkinCache();
    }
    // Application writes through the stored vertex indices and searches the runs as sorted.
    if (!AreBlendShapesValid(m_Shapes, vertexCount))
    {
        ErrorStringObject(Format("Mesh '%s': the blend shapes do not fit their frames or the %u vertices; they "
                                 "are dropped.",
                                 GetName(), vertexCount)
                              .c_str(),
                          GetInstanceID());
        // The shapes belong to the mesh itself and not to the shared record, so nothing needs
        // unsharing here.
        ClearBlendShapes(m_Shapes);
    }
}
