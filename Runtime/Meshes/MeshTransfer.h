#pragma once
// The stored form of a mesh, one body for every transfer kind. Include from MeshTransfer.cpp only:
// it pulls in every transfer kind.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

const CompressedMeshCodec& GetCompressedMeshCodec();

namespace MeshTransferDetail
{
// Whether the reader hands over bytes in the opposite order, so that raw blocks need swapping.
template<class TransferFunction>
bool SwapsRawBytes(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        return transfer.ConvertEndianess();
    else
        return false;
}

template<class TransferFunction>
bool IsCloning(const TransferFunction& transfer)
{
    return (uint32_t(transfer.GetFlags()) & kTransferCloning) != 0;
}

// Legacy "ColorRGBA" (version 2): the reader swaps "rgba" as a number, so a swapped record is
// swapped back to keep its four bytes in stored order.
struct LegacyColor
{
    ColorRGBA32 color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = 0;
        transfer.Transfer(rgba, "rgba");
        if (SwapsRawBytes(transfer))
            SwapEndianBytes(rgba);
        color.SetPacked(rgba);
    }
};

// The per-channel arrays of meshes stored before the vertex block existed.
struct LegacyVertexArrays
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<Vector2f> uv1{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    dynamic_array<LegacyColor> colors{kMemTempAlloc};

    void Transfer(SafeBinaryRead& transfer, TransferMetaFlags flags)
    {
        transfer.Transfer(vertices, "m_Vertices", flags);
        transfer.Transfer(uv, "m_UV", flags);
        transfer.Transfer(uv1, "m_UV1", flags);
        transfer.Transfer(tangents, "m_Tangents", flags);
        transfer.Transfer(normals, "m_Normals", flags);
        transfer.Transfer(colors, "m_Colors", flags);
    }
};

// A bind pose as the readers size it: a matrix's own constructor leaves it unset, while a pose that
// an array resize adds and the record does not fill must stay all zero.
struct StoredBindPose
{
    Matrix4x4f matrix;

    StoredBindPose() { memset(matrix.m_Data, 0, sizeof(matrix.m_Data)); }
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        matrix.Transfer(transfer);
    }
};

template<class TransferFunction>
void TransferBindPoses(TransferFunction& transfer, dynamic_array<Matrix4x4f>& poses, TransferMetaFlags flags)
{
    dynamic_array<StoredBindPose> stored(kMemTempAlloc);
    stored.resize_uninitialized(poses.size());
    for (size_t i = 0; i < poses.size(); ++i)
        stored[i].matrix = poses[i];
    transfer.Transfer(stored, "m_BindPose", flags);
    if (!transfer.IsReading())
        return;
    poses.clear_dealloc();
    if (!poses.resize_uninitialized(stored.size(), kExactResize))
        return;
    for (size_t i = 0; i < stored.size(); ++i)
        poses[i] = stored[i].matrix;
}

// Moves the legacy arrays into the mesh's vertex block (defined in MeshTransfer.cpp).
void ApplyLegacyVertexArrays(Mesh& mesh, SharedMeshData& shared, const LegacyVertexArrays& arrays);
} // namespace MeshTransferDetail

// Every field of the record carries meta flag 1 (hidden in the editor). Under cloning the geometry
// always travels in full; otherwise a compression value other than 0 stores only the compressed form.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    using namespace MeshTransferDetail;
    const TransferMetaFlags flags = TransferMetaFlags(kHideInEditorMetaFlag);
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    UnshareMeshData();
    SharedMeshData& shared = *m_SharedData;
    const bool colorsInDeviceOrder = (m_StateBits & kColorsInDeviceOrder) != 0;
    UnswizzleVertexColors(true);

    const bool cloning = IsCloning(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // A mesh holds no references: only the vertex block is visited.
        transfer.PushMetaFlag(flags);
        if (m_MeshCompression == 0 || cloning)
            transfer.Transfer(shared.m_VertexData, "m_VertexData", flags);
        else
        {
            VertexData empty;
            transfer.Transfer(empty, "m_VertexData", flags);
        }
        transfer.PopMetaFlag();
        if (colorsInDeviceOrder)
            m_StateBits |= kColorsInDeviceOrder;
        return;
    }
    else
    {
        transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", flags);
        transfer.Transfer(m_Shapes, "m_Shapes", flags);
        TransferBindPoses(transfer, shared.m_Skinning.m_BindPose, flags);
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", flags);
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", flags);
        // Without a coder the geometry is stored in full and said to be so.
        uint8_t compression = m_MeshCompression;
        if (transfer.IsWriting() && !cloning && GetCompressedMeshCodec().compress == nullptr)
            compression = 0;
        transfer.Transfer(compression, "m_MeshCompression", flags);
        if (transfer.IsReading())
            m_MeshCompression = compression;
        transfer.Transfer(m_IsReadable, "m_IsReadable", flags);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", flags);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", flags);
        transfer.Align();

        if (compression == 0 || cloning)
        {
            transfer.Transfer(shared.m_IndexBuffer, "m_IndexBuffer", flags);
            if (transfer.IsReading() && SwapsRawBytes(transfer))
                ByteSwapIndices();
            transfer.Transfer(shared.m_Skinning.m_Skin, "m_Skin", flags);
            if (transfer.IsReading())
                ClearSkinCache();
            bool legacy = false;
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                legacy = transfer.IsVersionSmallerOrEqual(5);
                if (legacy)
                {
                    LegacyVertexArrays arrays;
                    arrays.Transfer(transfer, flags);
                    ApplyLegacyVertexArrays(*this, shared, arrays);
                }
            }
            if (!legacy)
            {
                transfer.Transfer(shared.m_VertexData, "m_VertexData", flags);
                if (transfer.IsReading() && SwapsRawBytes(transfer))
                    shared.m_VertexData.SwapEndianess();
            }
            transfer.Align();
            CompressedMesh unused;
            transfer.Transfer(unused, "m_CompressedMesh", flags);
        }
        else
        {
            // The full fields travel empty; readers read whatever is there and drop it.
            dynamic_array<uint8_t> indices(kMemTempAlloc);
            dynamic_array<BoneInfluence> skin(kMemTempAlloc);
            VertexData vertices;
            transfer.Transfer(indices, "m_IndexBuffer", flags);
            transfer.Transfer(skin, "m_Skin", flags);
            transfer.Transfer(vertices, "m_VertexData", flags);
            transfer.Align();
            CompressedMesh compressed;
            // The quality table has four rows; a larger stored value uses the last.
            if (transfer.IsWriting())
                GetCompressedMeshCodec().compress(compressed, *this, std::min<int>(compression, kMeshCompressionHigh));
            transfer.Transfer(compressed, "m_CompressedMesh", flags);
            bool present = transfer.IsReading();
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                present = transfer.LastFieldWasRead();
            if (present)
            {
                if (GetCompressedMeshCodec().decompress == nullptr)
                    ErrorStringObject("The mesh's compressed geometry cannot be read: no compressed mesh reader is "
                                      "installed. Its geometry stays as it was.",
                                      GetInstanceID());
                else
                {
                    GetCompressedMeshCodec().decompress(compressed, *this);
                    ClearSkinCache();
                }
            }
        }

        if (colorsInDeviceOrder)
            m_StateBits |= kColorsInDeviceOrder;
        transfer.Transfer(m_LocalAABB, "m_LocalAABB", flags);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", flags);
        m_CollisionMesh.Transfer(transfer, GetInstanceID());
    }
}
