#pragma once
// The compressed form of a mesh asset's vertex channels, index buffer and bone weights: one record
// of bit-packed vectors, read by the mesh's transfer when mesh compression was on. A transient value:
// made, filled from a mesh or a stream, applied and dropped. Not thread-safe; main thread (it edits
// the mesh).
#include <cstdint>

#include "Runtime/Meshes/PackedBitVector.h"

class Mesh;

enum MeshCompression
{
    kMeshCompressionOff = 0,
    kMeshCompressionLow = 1,
    kMeshCompressionMed = 2,
    kMeshCompressionHigh = 3
};

// Bit counts per channel; normalBits serves normals and tangents.
struct CompressedMeshQuality
{
    int32_t positionBits;
    int32_t normalBits;
    int32_t uvBits;
    int32_t colorBits;
};

class CompressedMesh
{
public:
    // The table row of a compression value in 0 to 3 (not range-checked).
    static CompressedMeshQuality GetQuality(MeshCompression compression);
    // Positions come in threes, and normals, tangents, their signs and colours each hold nothing or
    // exactly their share per vertex.
    bool Validate() const;

    // Fills every vector from the mesh's positions, index buffer, texture sets, normals, tangents,
    // colours and skin at the row's bit counts.
    void Compress(const Mesh& mesh, const CompressedMeshQuality& quality);
    // Rebuilds the mesh's vertex channels, index buffer and skin. The whole record is decoded and
    // checked first (counts, widths and bytes held, texture sets inside m_UV, the weight walk inside
    // the bone indices and the vertex count): on any disagreement it logs "Corrupt compressed mesh",
    // returns false and leaves the mesh as it was. False too when the mesh's new vertex block or index
    // buffer cannot be allocated (logged there); the mesh then holds the new, partly filled layout.
    bool Decompress(Mesh& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    // Stored in an order that differs from the declared one.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedIntVector m_NormalSigns;
    PackedFloatVector m_Tangents;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_Weights;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    // Per texture-coordinate set k, bits 4k to 4k+3: dimension - 1 in the low two, bit 2 when present.
    uint32_t m_UVInfo = 0;
};
