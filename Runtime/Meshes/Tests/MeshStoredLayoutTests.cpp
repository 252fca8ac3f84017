/*
 * Writes meshes to their stored form and reads them back, in both byte orders, through the
 * streamed reader and the type-tree-driven safe reader. RichMesh supplies a mesh that uses many
 * fields, and Describe turns a mesh into text for comparison. Small structs write older or partial
 * records under the same type and field names, while doubles for the geometry coder and physics
 * module record what they are handed. Damaged records are read and then passed to AwakeFromLoad,
 * where geometry is checked against its buffers. The coder and physics slots are global, so the
 * fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"

namespace
{
// Gives two lowercase digits per byte in memory order. A size of 0 returns an empty string without
// reading the pointer.
std::string Hex(const void* data, size_t size)
{
    std::string text;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Two digits and the terminating zero fit in four bytes. Reading through uint8_t keeps the
    // printed value between 00 and ff; a negative char would print as eight digits and be cut.
    char buffer[4];
    for (size_t i = 0; i < size; ++i)
    {
        snprintf(buffer, sizeof(buffer), "%02x", p[i]);
        text += buffer;
    }
    return text;
}

// Everything a mesh keeps in its stored form, as text so that a difference shows where it is.
std::string Describe(const Mesh& mesh)
{
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    const VertexData& data = shared.m_VertexData;
    std::string text = std::string("name ") + mesh.GetName() + "\n";
    text += "vertices " + std::to_string(data.GetVertexCount()) + " channels " + std::to_string(data.GetChannelMask());
    // The block is compared byte for byte, so layout and padding count as well as values. A mesh
    // without a block gives empty text.
    text += " block " + (data.GetDataPtr() ? Hex(data.GetDataPtr(), data.GetDataSize()) : std::string()) + "\n";
    text += "indices " + Hex(shared.m_IndexBuffer.data(), shared.m_IndexBuffer.size()) + "\n";
    for (const SubMesh& sm : shared.m_SubMeshes)
        text += "sub " + std::to_string(sm.firstByte) + " " + std::to_string(sm.indexCount) + " " +
                std::to_string(sm.topology) + " " + std::to_string(sm.firstVertex) + " " +
                std::to_string(sm.vertexCount) + " " + Hex(&sm.localAABB, sizeof(AABB)) + "\n";
    // The byte counts are written out: 64 is sixteen 4-byte floats of a pose, and the 32 below is
    // four weights plus four bone indices. They must follow any change to those types.
    text += "bind " + Hex(shared.m_Skinning.m_BindPose.data(), shared.m_Skinning.m_BindPose.size() * 64) + "\n";
    text += "skin " + Hex(shared.m_Skinning.m_Skin.data(), shared.m_Skinning.m_Skin.size() * 32) + "\n";
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    text += "deltas " + Hex(shapes.vertices.data(), shapes.vertices.size() * sizeof(BlendShapeVertex)) + "\n";
    for (const BlendShape& s : shapes.shapes)
        text += "shape " + std::to_string(s.firstVertex) + " " + std::to_string(s.vertexCount) + " " +
                std::to_string(s.hasNormals) + std::to_string(s.hasTangents) + "\n";
    for (const BlendShapeChannel& c : shapes.channels)
        text += std::string("channel ") + c.name.c_str() + " " + std::to_string(c.nameHash) + " " +
                std::to_string(c.frameIndex) + " " + std::to_string(c.frameCount) + "\n";
    text += "weights " + Hex(shapes.fullWeights.data(), shapes.fullWeights.size() * 4) + "\n";
    // This line has to stay last and hold the first "compression" in the text, because several
    // tests cut the text at that word and compare what precedes it. A field added after it would
    // drop out of those comparisons, as the readable flag and bounds do.
    text += "compression " + std::to_string(mesh.GetMeshCompression()) + " readable " +
            std::to_string(mesh.CanAccessFromScript()) + " bounds " + Hex(&mesh.GetBounds(), sizeof(AABB)) + "\n";
    return text;
}

// The byte order is a template argument of the writer, so the runtime flag picks one of two
// instantiations. With swap set, a mesh that stores raw geometry must already hold its blocks in
// the other order; see OtherByteOrder.
std::vector<uint8_t> WriteMesh(Mesh& mesh, bool swap, TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    return swap ? TransferTest::Write<true>(mesh, flags) : TransferTest::Write<false>(mesh, flags);
}

// Records what the mesh hands to the compressed form's coder; packs only the vertex count.
struct CodecDouble
{
    // The coder is installed as plain function pointers with no object behind them, so the records
    // have to be static. They outlive a test unless TearDown clears them.
    static inline std::vector<int> s_Compressed;
    static inline std::vector<uint32_t> s_Decompressed;

    static void Compress(CompressedMesh& out, Mesh& mesh, int compression)
    {
        s_Compressed.push_back(compression);
        // For the four vertices of RichMesh this stores 12, the number the reading side is later
        // expected to hand to Decompress.
        out.m_Vertices.m_NumItems = 3 * mesh.GetVertexCount();
    }
    static bool Decompress(const CompressedMesh& in, Mesh&)
    {
        // The mesh is left untouched and success is reported, so tests using this double can check
        // that the call was made but not the geometry that results.
        s_Decompressed.push_back(in.m_Vertices.m_NumItems);
        return true;
    }
};

// Logs each cooking call as text and answers with the address of one of its own members. The two
// addresses differ, which lets a test tell whether the convex and triangle results reached the
// right slots.
struct PhysicsDouble : IPhysics
{
    void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size) override
    {
        calls.push_back(std::string(convex ? "convex " : "triangles ") + Hex(bytes, size));
        return convex ? &convexMesh : &triangleMesh;
    }
    std::vector<std::string> calls;
    int convexMesh = 0;
    int triangleMesh = 0;
};

// The full-geometry fields of a stored mesh, found by name in its record.
struct StoredGeometry
{
    std::vector<uint8_t> indices;
    std::vector<BoneInfluence> skin;
    VertexData vertices;
    // The starting value matches none of the compression settings under test, so a field that was
    // never read cannot pass for one that was.
    uint8_t compression = 0xFF;

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The safe reader matches fields by name through the type tree, so these four are enough
        // and the rest of the record is passed over.
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(vertices, "m_VertexData");
    }
};
// A "SubMesh" of version 1, which held "isTriStrip" in place of the topology.
struct StoredSubMeshV1
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t isTriStrip = 0;
    // Turns the strip field off for records that lack it. The layout and the bytes are both
    // produced by Transfer, so the value must not change between the two, and it is shared by all
    // instances, so a test has to put it back to true.
    static inline bool s_WithStripField = true;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        if (s_WithStripField)
            transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

struct StoredColor
{
    uint8_t bytes[4];
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // A machine of either byte order stores the colour's four bytes as they lie in memory.
        uint32_t rgba;
        memcpy(&rgba, bytes, 4);
        // The swapping writer reverses each 32-bit value, so reversing it beforehand cancels out:
        // bytes 1, 2, 3, 4 become 4, 3, 2, 1 here and leave the writer as 1, 2, 3, 4.
        if constexpr (std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>)
            SwapEndianBytes(rgba);
        transfer.Transfer(rgba, "rgba");
    }
};

// A "Mesh" of version 5: per-channel arrays in place of the vertex block.
struct StoredMeshV5
{
    // The arrays are independent, so a record may hold fewer uvs or colours than vertices. In
    // later records these channels lie together in m_VertexData.
    std::vector<StoredSubMeshV1> subMeshes;
    std::vector<uint8_t> indices;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv;
    std::vector<StoredColor> colors;

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree, where the mesh's reader can tell this layout from
        // the current version 8.
        transfer.SetVersion(5);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(colors, "m_Colors");
    }
};

// A bind pose stored without any of its sixteen fields.
struct StoredEmptyPose
{
    // Gives each element some bytes of its own while offering no name that a matrix field could
    // match.
    uint32_t unrelated = 7;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(unrelated, "unrelated");
    }
};

struct StoredPoses
{
    std::vector<StoredEmptyPose> poses;
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This is the current version, so the missing matrix fields are met by the ordinary
        // reading path and not by a conversion of older records.
        transfer.SetVersion(8);
        transfer.Transfer(poses, "m_BindPose");
    }
};

// Reads the record as the type tree of its own layout says, in the given byte order.
bool SafeReadStored(Mesh& mesh, StoredMeshV5& stored, bool swap)
{
    // The tree and the bytes come from the same object, so they agree on which fields exist. The
    // swap flag must match the writer's byte order, since the tree does not carry it.
    const TypeTree tree = StoredLayoutOf(stored);
    const std::vector<uint8_t> bytes = swap ? WriteStreamed<true>(stored) : WriteStreamed<false>(stored);
    return TransferTest::SafeReadObject(mesh, tree, bytes, swap ? kTransferSwapEndian : kNoTransferInstructionFlags);
}
} // namespace

class MeshStoredLayoutTest : public MeshTest
{
protected:
    // The tests install the coder they need; the engine's own packing is put back afterwards.
    void SetUp() override
    {
        MeshTest::SetUp();
        m_EngineCodec = GetCompressedMeshCodec();
        // An empty coder is the starting state of these tests: a mesh asking for compression is
        // then stored in full until a test installs a coder.
        SetCompressedMeshCodec(CompressedMeshCodec());
    }
    void TearDown() override
    {
        SetCompressedMeshCodec(m_EngineCodec);
        // A physics double is a local of its test, so the global slot must not keep pointing at it
        // when later tests run.
        SetIPhysics(nullptr);
        CodecDouble::s_Compressed.clear();
        CodecDouble::s_Decompressed.clear();
        MeshTest::TearDown();
    }
    static void InstallCodec()
    {
        CompressedMeshCodec codec;
        codec.compress = &CodecDouble::Compress;
        codec.decompress = &CodecDouble::Decompress;
        SetCompressedMeshCodec(codec);
    }

    // A copy whose raw blocks (vertex block, index bytes) are in the other byte order, as a machine
    // of that order holds them before it writes.
    Mesh& OtherByteOrder(Mesh& source)
    {
        // The clone keeps the source in native order, so a caller can go on using it. The cloning
        // flag keeps the geometry out of the compressed form even when the source asks for
        // compression.
        Mesh& copy = NewMesh();
        EXPECT_TRUE(
            TransferTest::Read<false>(copy, TransferTest::Write<false>(source, kTransferCloning), kTransferCloning));
        // The writer swaps ordinary fields but copies the vertex block and index bytes as they
        // lie, so both need turning here. Until it is written and read back, the copy's geometry
        // makes no sense on this machine.
        copy.GetSharedMeshDataForWriting().m_VertexData.SwapEndianess();
        copy.ByteSwapIndices();
        return copy;
    }

    // Holds the coder found in SetUp until TearDown puts it back; the test of the engine's own
    // packing installs it again for itself.
    CompressedMeshCodec m_EngineCodec;

    // Four vertices with normals, colours and uvs, a triangle and a strip sub-mesh, skin, two bind
    // poses and one blend shape.
    Mesh& RichMesh()
    {
        Mesh& mesh = NewMesh(4);
        mesh.SetName("rich");
        const Vector3f normals[4] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0.5F, 0.5F, 0}};
        mesh.SetNormals(normals, 4);
        const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
        mesh.SetColors(colors, 4);
        const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0.25F, 0.75F}};
        mesh.SetUv(0, uvs, 4);
        // Both sub-meshes must exist before SetIndices can address number 1.
        mesh.SetSubMeshCount(2);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        const uint16_t strip[4] = {3, 2, 1, 0};
        // Six triangle indices and four strip indices of 16 bits make 20 index bytes in total. The
        // tests of damaged sub-meshes rely on that size.
        EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
        EXPECT_TRUE(mesh.SetIndices(strip, 4, 1, kPrimitiveTriangleStrip));
        Matrix4x4f poses[2];
        // The elements within a pose all differ, and so do the two poses, so a shifted, transposed
        // or exchanged matrix changes the described text.
        for (int i = 0; i < 16; ++i)
        {
            poses[0][i] = float(i) + 0.5F;
            poses[1][i] = -float(i);
        }
        mesh.SetBindPoses(poses, 2);
        BoneInfluence skin[4];
        // Even vertices lean on bone 0 and odd ones on bone 1. Both indices stay below the two
        // bind poses, and the weights sum to 1.
        for (int i = 0; i < 4; ++i)
        {
            skin[i].weight[0] = 0.75F;
            skin[i].weight[1] = 0.25F;
            skin[i].boneIndex[0] = i % 2;
            skin[i].boneIndex[1] = 1 - i % 2;
        }
        EXPECT_TRUE(mesh.SetBoneWeights(skin, 4));
        BlendShapeData shapes;
        BlendShapeVertex delta;
        delta.vertex = Vector3f(0.5F, 0, 0);
        // Entry index 2 lies below the vertex count of 4, and the single frame, channel and full
        // weight agree with one another. Loading would otherwise drop the shapes, and the tests
        // that break one rule at a time start from this valid state.
        delta.index = 2;
        shapes.vertices.push_back(delta);
        shapes.shapes.push_back(BlendShape{0, 1, true, false});
        BlendShapeChannel channel;
        channel.name.assign("smile", kMemString);
        channel.nameHash = 0x1234;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.fullWeights.push_back(100.0F);
        // A swap, not a copy: the mesh takes these arrays, and the local is left with what the
        // mesh held before.
        mesh.SwapBlendShapeData(shapes);
        return mesh;
    }
};

TEST_F(MeshStoredLayoutTest, RoundTripsThroughEveryTransferKindAndByteOrder)
{
    Mesh& source = RichMesh();
    const std::string expected = Describe(source);
    TypeTree tree;
    // One tree serves all the safe cases, as the declared layout depends on neither byte order nor
    // compression.
    GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
    struct Case
    {
        const char* name;
        bool swap;
        bool safe;
        uint8_t compression;
        TransferInstructionFlags flags;
    } cases[] = {
        {"streamed", false, false, 0, kNoTransferInstructionFlags},
        {"byte-swapped", true, false, 0, kNoTransferInstructionFlags},
        {"safe", false, true, 0, kNoTransferInstructionFlags},
        {"safe byte-swapped", true, true, 0, kTransferSwapEndian},
        {"clone of a compressed mesh", false, false, 2, kTransferCloning},
        {"byte-swapped clone of a compressed mesh", true, false, 2, kTransferCloning},
    };
    // Installed so that an unwanted call would be recorded; the empty lists at the end prove
    // something only because a coder was there to be called.
    InstallCodec();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The source is shared by all cases, so the setting is written anew each time and must be
        // in place before OtherByteOrder clones it.
        source.SetMeshCompression(c.compression);
        const std::vector<uint8_t> bytes = WriteMesh(c.swap ? OtherByteOrder(source) : source, c.swap, c.flags);
        Mesh& copy = NewMesh();
        bool ok;
        if (c.safe)
            ok = TransferTest::SafeReadObject(copy, tree, bytes, c.flags);
        else
            ok = c.swap ? TransferTest::Read<true>(copy, bytes, c.flags)
                        : TransferTest::Read<false>(copy, bytes, c.flags);
        EXPECT_TRUE(ok);
        const std::string described = Describe(copy);
        // The comparison stops before the compression line, since that value differs from case to
        // case while expected was taken once. It is checked separately below.
        EXPECT_EQ(expected.substr(0, expected.find("compression")), described.substr(0, described.find("compression")));
        EXPECT_EQ(c.compression, copy.GetMeshCompression());
    }
    // In-memory copies never go through the compressed form.
    EXPECT_TRUE(CodecDouble::s_Compressed.empty());
    EXPECT_TRUE(CodecDouble::s_Decompressed.empty());
    EXPECT_EQ(0u, m_Log.Lines().size());
}

TEST_F(MeshStoredLayoutTest, DeclaredLayoutIsTheSameCompressedOrNot)
{
    Mesh& mesh = RichMesh();
    TypeTree full;
    GenerateTypeTree(mesh, full, kNoTransferInstructionFlags);
    // The coder has to be present before the second tree is made. Without one, a mesh asking for
    // compression is stored in full, and the two trees would be equal for the wrong reason.
    InstallCodec();
    mesh.SetMeshCompression(2);
    TypeTree compressed;
    GenerateTypeTree(mesh, compressed, kNoTransferInstructionFlags);
    EXPECT_EQ(TransferTest::DescribeTree(full), TransferTest::DescribeTree(compressed));

    // The record's own fields in stored order, with their types, widths and meta flags (1 on every
    // field, 0x4000 aligned after, 0x8000 holding an aligned child).
    std::string top;
    // Depth 1 holds the direct fields of the record; the root at depth 0 and nested members are
    // skipped.
    for (size_t i = 0; i < full.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&full, i);
        if (it.GetNode()->m_Depth == 1)
            top += std::string(it.Type()) + " " + it.Name() + " " + std::to_string(it.GetNode()->m_ByteSize) + " " +
                   std::to_string(it.GetNode()->m_MetaFlag) + "\n";
    }
    // The last two columns are decimal: 16385 is 0x4000 + 1, 32769 is 0x8000 + 1 and 49153 is
    // 0xC000 + 1. A width of -1 marks a field without a fixed size. The one-byte fields from
    // m_MeshCompression to m_KeepIndices fill four bytes, after which the alignment flag applies.
    EXPECT_EQ("string m_Name -1 32768\n"
              "vector m_SubMeshes -1 32769\n"
              "BlendShapeData m_Shapes -1 32769\n"
              "vector m_BindPose -1 32769\n"
              "vector m_BoneNameHashes -1 32769\n"
              "unsigned int m_RootBoneNameHash 4 1\n"
              "UInt8 m_MeshCompression 1 1\n"
              "bool m_IsReadable 1 1\n"
              "bool m_KeepVertices 1 1\n"
              "bool m_KeepIndices 1 16385\n"
              "vector m_IndexBuffer -1 32769\n"
              "vector m_Skin -1 32769\n"
              "VertexData m_VertexData -1 49153\n"
              "CompressedMesh m_CompressedMesh -1 32769\n"
              "AABB m_LocalAABB 24 1\n"
              "int m_MeshUsageFlags 4 1\n"
              "vector m_BakedConvexCollisionMesh -1 32769\n"
              "vector m_BakedTriangleCollisionMesh -1 32769\n",
              top);
    EXPECT_EQ(8, full.Root().GetNode()->m_Version);
}

TEST_F(MeshStoredLayoutTest, CompressedMeshStoresOnlyTheCompressedForm)
{
    // A compression value above 3 indexed past the four-row quality table.
    Mesh& mesh = RichMesh();
    InstallCodec();
    TypeTree tree;
    GenerateTypeTree(mesh, tree, kNoTransferInstructionFlags);
    const struct
    {
        // The setting asked for and the quality row handed to the coder are listed apart: 7 is
        // limited to row 3 for the coder, while the record still stores 7.
        uint8_t compression;
        int row;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.compression));
        // Cleared for each case, so the exact comparisons below also prove that there was one call
        // per write and one per read.
        CodecDouble::s_Compressed.clear();
        CodecDouble::s_Decompressed.clear();
        mesh.SetMeshCompression(c.compression);
        const std::vector<uint8_t> bytes = WriteMesh(mesh, false);
        EXPECT_EQ(std::vector<int>{c.row}, CodecDouble::s_Compressed);

        // Reads the raw fields instead of loading a mesh, because a loaded mesh could not show
        // whether its geometry came from the full fields or from the compressed form.
        StoredGeometry stored;
        BlockedBytes blocked(bytes);
        SafeBinaryRead reader;
        SafeReadInto(stored, blocked, tree, kNoTransferInstructionFlags, reader);
        EXPECT_EQ(c.compression, stored.compression);
        // The full-geometry fields remain in the record so that its layout does not change, but
        // they hold nothing.
        EXPECT_TRUE(stored.indices.empty());
        EXPECT_TRUE(stored.skin.empty());
        EXPECT_EQ(0u, stored.vertices.GetVertexCount());
        EXPECT_EQ(0u, stored.vertices.GetChannelMask());

        Mesh& copy = NewMesh();
        EXPECT_TRUE(TransferTest::Read<false>(copy, bytes));
        // Four vertices times three, as packed by CodecDouble::Compress, so the number travelled
        // through the record.
        EXPECT_EQ(std::vector<uint32_t>{12}, CodecDouble::s_Decompressed);
    }
}

TEST_F(MeshStoredLayoutTest, WithoutACoderTheGeometryIsStoredInFull)
{
    Mesh& mesh = RichMesh();
    mesh.SetMeshCompression(2);
    const std::vector<uint8_t> bytes = WriteMesh(mesh, false);
    Mesh& copy = NewMesh();
    EXPECT_TRUE(TransferTest::Read<false>(copy, bytes));
    // The record stores compression 0, not the 2 that was asked for, because it holds full
    // geometry. A stored 2 would send the reader to an empty compressed form.
    EXPECT_EQ(0, copy.GetMeshCompression());
    EXPECT_EQ(mesh.GetVertexCount(), copy.GetVertexCount());
    EXPECT_EQ(mesh.GetTotalIndexCount(), copy.GetTotalIndexCount());

    // A compressed record met without a reader for it keeps the mesh's geometry, logged.
    InstallCodec();
    const std::vector<uint8_t> compressed = WriteMesh(mesh, false);
    // The coder is taken away between writing and reading, which gives a compressed record that
    // nothing can unpack.
    SetCompressedMeshCodec(CompressedMeshCodec());
    // The target already has geometry, so a reader that cleared it before giving up would be
    // noticed.
    Mesh& other = RichMesh();
    const std::string before = Describe(other);
    EXPECT_TRUE(TransferTest::Read<false>(other, compressed));
    // One line in total also shows that the full-geometry round trip above logged nothing.
    ASSERT_EQ(1u, m_Log.Lines().size());
    EXPECT_EQ("The mesh's compressed geometry cannot be read: no compressed mesh reader is installed. Its geometry "
              "stays as it was.",
              MessageOf());
    const std::string after = Describe(other);
    EXPECT_EQ(before.substr(0, before.find("compression")), after.substr(0, after.find("compression")));
}

TEST_F(MeshStoredLayoutTest, TheEngineCoderStoresCompressedMeshesAndReadsThemBack)
{
    // The engine's own packing is installed by default: a mesh asking for compression is stored in the
    // compressed form and comes back with its counts, indices and positions within the packing's step.
    SetCompressedMeshCodec(m_EngineCodec);
    Mesh& mesh = RichMesh();
    mesh.SetMeshCompression(1);
    for (bool swap : {false, true})
    {
        // The compressed form holds no raw blocks, so the native mesh is written in either order.
        const std::vector<uint8_t> bytes = WriteMesh(mesh, swap);
        Mesh& copy = NewMesh();
        ASSERT_TRUE(swap ? TransferTest::Read<true>(copy, bytes) : TransferTest::Read<false>(copy, bytes));
        EXPECT_EQ(1, copy.GetMeshCompression());
        ASSERT_EQ(mesh.GetVertexCount(), copy.GetVertexCount());
        // Counts must match exactly, whereas positions get a tolerance because the packing rounds
        // them.
        EXPECT_EQ(mesh.GetTotalIndexCount(), copy.GetTotalIndexCount());
        std::vector<Vector3f> before(mesh.GetVertexCount()), after(copy.GetVertexCount());
        mesh.ExtractVertexArray(before.data());
        copy.ExtractVertexArray(after.data());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(before[i].x, after[i].x, 1e-2F) << i << (swap ? " swapped" : "");
    }
    EXPECT_EQ(0u, m_Log.Lines().size()) << m_Log.Text();
}

TEST_F(MeshStoredLayoutTest, OlderRecordsAreConverted)
{
    struct Case
    {
        const char* name;
        bool swap;
        bool stripField;
    } cases[] = {{"native", false, true}, {"byte-swapped", true, true}, {"without isTriStrip", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Must be set before SafeReadStored, which derives both the layout and the bytes from it.
        StoredSubMeshV1::s_WithStripField = c.stripField;
        StoredMeshV5 stored;
        // The values are first byte, index count and strip flag: sub-mesh 0 is a strip of three
        // indices from byte 0, sub-mesh 1 holds one index from byte 2.
        stored.subMeshes = {{0, 3, 1}, {2, 1, 0}};
        // Both forms spell the 16-bit indices 1, 2, 3, low byte first for the native record and
        // high byte first for the swapped one. They are written out by hand because a byte array
        // is not swapped by the writer.
        stored.indices = c.swap ? std::vector<uint8_t>{0, 1, 0, 2, 0, 3} : std::vector<uint8_t>{1, 0, 2, 0, 3, 0};
        for (int i = 0; i < 4; ++i)
            stored.vertices.push_back(Vector3f(float(i), 2.0F, 3.0F));
        // Two uvs and one colour for four vertices, deliberately shorter than the positions, to
        // show what the uncovered vertices receive.
        stored.uv = {{0.5F, 0.25F}, {0.75F, 1.0F}};
        stored.colors = {{{1, 2, 3, 4}}};
        Mesh& mesh = NewMesh();
        ASSERT_TRUE(SafeReadStored(mesh, stored, c.swap));
        StoredSubMeshV1::s_WithStripField = true;

        EXPECT_EQ(4u, mesh.GetVertexCount());
        EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0),
                  mesh.GetAvailableChannels());
        Vector3f positions[4];
        mesh.ExtractVertexArray(positions);
        EXPECT_EQ(3.0F, positions[3].x);
        EXPECT_EQ(2.0F, positions[3].y);
        // Only the vertices the shorter array covers receive texture coordinates.
        float uv[8];
        mesh.ExtractUvArray(0, uv, 2);
        EXPECT_EQ(std::vector<float>({0.5F, 0.25F, 0.75F, 1.0F, 0, 0, 0, 0}), std::vector<float>(uv, uv + 8));
        // The colour's bytes keep their stored order in either byte order.
        ColorRGBA32 colors[4];
        mesh.ExtractColorArray(colors);
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), colors[0]);
        // The record holds one colour, so vertex 1 reads as zero and not as a repeat of the last
        // one.
        EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), colors[1]);
        // Index bytes are swapped in 16-bit pairs into the machine's order.
        ASSERT_EQ(3u, mesh.GetTotalIndexCount());
        // The total of 3 follows from the six index bytes; the counts of the two overlapping
        // sub-meshes would add up to 4.
        EXPECT_EQ(1, mesh.GetSubMeshBuffer16(0)[0]);
        EXPECT_EQ(3, mesh.GetSubMeshBuffer16(0)[2]);
        ASSERT_EQ(2u, mesh.GetSubMeshCount());
        // A set strip flag becomes the strip topology. When the record has no such field, the
        // sub-mesh falls back to plain triangles.
        EXPECT_EQ(c.stripField ? kPrimitiveTriangleStrip : kPrimitiveTriangles, mesh.GetSubMesh(0).topology);
        EXPECT_EQ(kPrimitiveTriangles, mesh.GetSubMesh(1).topology);
        EXPECT_EQ(3u, mesh.GetSubMesh(0).indexCount);
        EXPECT_EQ(2u, mesh.GetSubMesh(1).firstByte);
    }
}

TEST_F(MeshStoredLayoutTest, BakedCollisionBytesGoToThePhysicsModuleAndAreNeverWritten)
{
    // Baked collision bytes read with no physics module went through a null physics slot.
    Mesh& mesh = RichMesh();
    std::vector<uint8_t> bytes = WriteMesh(mesh, false);
    // The two empty baked arrays end the record: replace them with 3 and 2 cooked bytes.
    ASSERT_GE(bytes.size(), 8u);
    // Each empty array is a 4-byte count of 0. This confirms that the tail really is those two
    // counts before it is cut off.
    ASSERT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(bytes.end() - 8, bytes.end()));
    bytes.resize(bytes.size() - 8);
    // Each array is a little-endian count, its bytes and padding to a multiple of four: 4 + 3 + 1
    // and 4 + 2 + 2, which makes 16 bytes.
    const uint8_t baked[] = {3, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0, 2, 0, 0, 0, 0xB1, 0xB2, 0, 0};
    bytes.insert(bytes.end(), baked, baked + sizeof(baked));

    // No physics module: the bytes are skipped; the module would cook from the geometry later.
    Mesh& withoutPhysics = NewMesh();
    EXPECT_TRUE(TransferTest::Read<false>(withoutPhysics, bytes));
    EXPECT_EQ(nullptr, withoutPhysics.GetCollisionMeshData().m_NxConvexMesh);
    // The geometry stored ahead of the baked arrays is still loaded.
    EXPECT_EQ(4u, withoutPhysics.GetVertexCount());

    PhysicsDouble physics;
    SetIPhysics(&physics);
    Mesh& loaded = NewMesh();
    EXPECT_TRUE(TransferTest::Read<false>(loaded, bytes));
    // Convex comes first, in the order of the record. The hex shows that the padding bytes are not
    // passed on.
    EXPECT_EQ(std::vector<std::string>({"convex a1a2a3", "triangles b1b2"}), physics.calls);
    EXPECT_EQ(&physics.convexMesh, loaded.GetCollisionMeshData().m_NxConvexMesh);
    EXPECT_EQ(&physics.triangleMesh, loaded.GetCollisionMeshData().m_NxTriangleMesh);

    // Empty fields call nothing, and the writer stores both empty.
    physics.calls.clear();
    // The mesh written here does hold two collision meshes, so the empty fields come from the
    // writer and not from missing data.
    const std::vector<uint8_t> rewritten = WriteMesh(loaded, false);
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(rewritten.end() - 8, rewritten.end()));
    Mesh& again = NewMesh();
    EXPECT_TRUE(TransferTest::Read<false>(again, rewritten));
    // The module is still installed, so the empty list means that the reader makes no call for a
    // zero count.
    EXPECT_TRUE(physics.calls.empty());
}

TEST_F(MeshStoredLayoutTest, LyingCountsAreRefusedWithoutLargeAllocations)
{
    Mesh& mesh = RichMesh();
    const std::vector<uint8_t> good = WriteMesh(mesh, false);
    TypeTree tree;
    GenerateTypeTree(mesh, tree, kNoTransferInstructionFlags);
    // The name "rich" takes 4 + 4 bytes; the sub-mesh count follows.
    uint32_t subMeshCount;
    memcpy(&subMeshCount, good.data() + 8, 4);
    ASSERT_EQ(2u, subMeshCount);
    // Two counts far beyond the record, the second being -1 when taken as signed, and one that is
    // a single element too high and shifts whatever follows it.
    for (const uint32_t lie : {0x7FFFFFFFu, 0xFFFFFFFFu, 3u})
    {
        SCOPED_TRACE(lie);
        std::vector<uint8_t> bytes = good;
        memcpy(bytes.data() + 8, &lie, 4);
        Mesh& streamed = NewMesh();
        // The result is not checked, since a reader may refuse the record or make do with part of
        // it. What matters is that the mesh can be woken afterwards and has not grown to the false
        // count.
        TransferTest::Read<false>(streamed, bytes);
        Mesh& safe = NewMesh();
        TransferTest::SafeReadObject(safe, tree, bytes);
        for (Mesh* read : {&streamed, &safe})
        {
            read->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_LE(read->GetSubMeshCount(), 3u);
        }
    }
    // A lying word at every aligned position, in every reader; what is read is then checked on wake.
    for (size_t at = 0; at + 4 <= good.size(); at += 4)
    {
        // 0x40000000 stays positive as a signed number, yet times 4 it is 2^32, which wraps to 0
        // in 32 bits and could slip past a size check made after the multiplication.
        for (const uint32_t lie : {0xFFFFFFFFu, 0x40000000u})
        {
            // Starts from the good record each time, so exactly one word is false.
            std::vector<uint8_t> bytes = good;
            memcpy(bytes.data() + at, &lie, 4);
            Mesh& streamed = NewMesh();
            TransferTest::Read<false>(streamed, bytes);
            Mesh& swapped = NewMesh();
            // The record is in native order, so this reader sees the intact counts reversed too: 2
            // becomes 0x02000000. That gives further implausible input.
            TransferTest::Read<true>(swapped, bytes);
            Mesh& safe = NewMesh();
            TransferTest::SafeReadObject(safe, tree, bytes);
            // Nothing is compared here; the test passes if reading and waking finish without a
            // crash.
            for (Mesh* read : {&streamed, &swapped, &safe})
                read->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
    }
    // Every record cut short reads without running past its end.
    for (size_t length = 0; length < good.size(); length += 7)
    {
        // Steps of 7 move the cut through all four positions within a 4-byte word (0, 7, 14, 21
        // leave 0, 3, 2, 1), and the first length of 0 is an empty record.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + length);
        Mesh& streamed = NewMesh();
        TransferTest::Read<false>(streamed, cut);
        Mesh& safe = NewMesh();
        TransferTest::SafeReadObject(safe, tree, cut);
        streamed.AwakeFromLoad(kDefaultAwakeFromLoad);
        safe.AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

TEST_F(MeshStoredLayoutTest, LoadedGeometryOutsideItsBuffersIsEmptiedBeforeUse)
{
    // A loaded sub-mesh or skin that reached past the index bytes or the vertex count was trusted.
    struct Case
    {
        const char* name;
        // The index buffer has 20 bytes. First byte 1 would split 16-bit indices; first byte 12
        // with six indices ends at 12 + 12 = 24, past the end.
        uint32_t firstByte;
        // 0x80000000 indices of two bytes make 2^32 bytes, which is 0 in 32-bit arithmetic. The
        // end would then seem to be byte 2, so the check has to be made without wrapping.
        uint32_t indexCount;
        // With four vertices the valid indices are 0 to 3, so 4 is the first that names none.
        uint16_t badIndex; // written at index 1 of sub-mesh 0 when not 0
        uint32_t vertexCount;
        size_t skinCount;
        // Null marks the case that must load unchanged and without a log line.
        const char* message;
        int topology = 0; // stored for sub-mesh 0 when not 0
    } cases[] = {
        {"good", 0, 6, 0, 4, 4, nullptr},
        {"odd first byte", 1, 2, 0, 4, 4,
         "Mesh 'rich': sub-mesh 0 lies outside the index buffer or uses a vertex past the vertex count (4); it is "
         "left empty."},
        {"past the index bytes", 12, 6, 0, 4, 4,
         "Mesh 'rich': sub-mesh 0 lies outside the index buffer or uses a vertex past the vertex count (4); it is "
         "left empty."},
        {"count wrapping 32 bits", 2, 0x80000000u, 0, 4, 4,
         "Mesh 'rich': sub-mesh 0 lies outside the index buffer or uses a vertex past the vertex count (4); it is "
         "left empty."},
        {"index past the vertices", 0, 6, 4, 4, 4,
         "Mesh 'rich': sub-mesh 0 lies outside the index buffer or uses a vertex past the vertex count (4); it is "
         "left empty."},
        {"vertex range past the vertices", 0, 6, 0, 5, 4,
         "Mesh 'rich': sub-mesh 0 lies outside the index buffer or uses a vertex past the vertex count (4); it is "
         "left empty."},
        {"short skin", 0, 6, 0, 4, 3, "Mesh 'rich': the skin holds 3 bone influences for 4 vertices; it is dropped."},
        // Topologies outside the enumeration loaded and reached the draw.
        {"topology 99", 0, 6, 0, 4, 4,
         "Mesh 'rich': sub-mesh 0 lies outside the index buffer or uses a vertex past the vertex count (4); it is "
         "left empty.",
         99},
        {"topology -1", 0, 6, 0, 4, 4,
         "Mesh 'rich': sub-mesh 0 lies outside the index buffer or uses a vertex past the vertex count (4); it is "
         "left empty.",
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        Mesh& mesh = RichMesh();
        // Taken before the fields are overwritten. The good case writes the values already there,
        // so its loaded mesh must match this text in full, bounds included.
        const std::string before = Describe(mesh);
        // Writes straight into the shared data, so the values reach the record without passing
        // through SetIndices or SetBoneWeights.
        SharedMeshData& record = mesh.GetSharedMeshDataForWriting();
        record.m_SubMeshes[0].firstByte = c.firstByte;
        record.m_SubMeshes[0].indexCount = c.indexCount;
        // Byte offset 2 is the second 16-bit index.
        if (c.badIndex != 0)
            memcpy(record.m_IndexBuffer.data() + 2, &c.badIndex, 2);
        record.m_SubMeshes[0].vertexCount = c.vertexCount;
        if (c.topology != 0)
            record.m_SubMeshes[0].topology = GfxPrimitiveType(c.topology);
        record.m_Skinning.m_Skin.resize_initialized(c.skinCount);
        const std::vector<uint8_t> bytes = WriteMesh(mesh, false);
        Mesh& loaded = NewMesh();
        ASSERT_TRUE(TransferTest::Read<false>(loaded, bytes));
        // Reading succeeds even for damaged geometry; the checks, the log line and the emptying
        // belong to this call, so a loaded mesh has to be woken before its geometry is used.
        loaded.AwakeFromLoad(kDefaultAwakeFromLoad);
        if (c.message == nullptr)
        {
            EXPECT_EQ(0u, m_Log.Lines().size());
            EXPECT_EQ(before, Describe(loaded));
            continue;
        }
        ASSERT_EQ(1u, m_Log.Lines().size());
        EXPECT_EQ(c.message, MessageOf());
        if (c.skinCount != 4)
        {
            // A skin of the wrong length is dropped whole, as its entries are matched to vertices
            // by position. The sub-meshes are not affected.
            EXPECT_TRUE(loaded.GetSharedMeshData().m_Skinning.m_Skin.empty());
            EXPECT_EQ(6u, loaded.GetSubMesh(0).indexCount);
        }
        else
        {
            // The sub-mesh is emptied but not removed, so sub-mesh 1 keeps its number and its four
            // indices.
            EXPECT_EQ(0u, loaded.GetSubMesh(0).indexCount);
            EXPECT_EQ(0u, loaded.GetSubMesh(0).vertexCount);
            EXPECT_EQ(4u, loaded.GetSubMesh(1).indexCount);
        }
    }
}

TEST_F(MeshStoredLayoutTest, BindPosesAddedButNotStoredStayZero)
{
    // Poses that an array resize added kept the matrix constructor's unset values when the record lacked
    // their fields.
    StoredPoses stored;
    stored.poses.resize(3);
    const TypeTree tree = StoredLayoutOf(stored);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(TransferTest::SafeReadObject(mesh, tree, bytes));
    const dynamic_array<Matrix4x4f>& poses = mesh.GetSharedMeshData().m_Skinning.m_BindPose;
    // The element count is taken over although no field inside the elements matches.
    ASSERT_EQ(3u, poses.size());
    for (const Matrix4x4f& pose : poses)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(0.0F, pose[i]);
}

TEST_F(MeshStoredLayoutTest, LoadedBlendShapesThatBreakTheirRulesAreDropped)
{
    // Loaded blend shapes were trusted: an entry index past the vertex count was written through when
    // the shapes were applied.
    struct Case
    {
        const char* name;
        // RichMesh has four vertices and one each of entries, frames, channels and full weights.
        // Index 4 is therefore just past the vertices, and two frame entries or two channel frames
        // reach one past what exists.
        uint32_t entryIndex;
        uint32_t frameEntries;
        int32_t channelFrames;
        // Empties the full weights, leaving none for the single frame.
        bool dropWeight;
        bool valid;
    } cases[] = {
        {"good", 2, 1, 1, false, true},
        {"entry index past the vertices", 4, 1, 1, false, false},
        {"frame entries past the entries", 2, 2, 1, false, false},
        {"channel frames past the frames", 2, 1, 2, false, false},
        {"full weights fewer than frames", 2, 1, 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        Mesh& mesh = RichMesh();
        // Works on a copy, which is swapped back in after the change; the local then holds the
        // mesh's original shapes.
        BlendShapeData shapes = mesh.GetBlendShapeData();
        shapes.vertices[0].index = c.entryIndex;
        shapes.shapes[0].vertexCount = c.frameEntries;
        shapes.channels[0].frameCount = c.channelFrames;
        if (c.dropWeight)
            shapes.fullWeights.clear();
        mesh.SwapBlendShapeData(shapes);
        // Taken after the change, so it describes what is actually stored; the valid case must
        // give this same text once loaded.
        const std::string before = Describe(mesh);
        const std::vector<uint8_t> bytes = WriteMesh(mesh, false);
        Mesh& loaded = NewMesh();
        ASSERT_TRUE(TransferTest::Read<false>(loaded, bytes));
        loaded.AwakeFromLoad(kDefaultAwakeFromLoad);
        if (c.valid)
        {
            EXPECT_EQ(0u, m_Log.Lines().size());
            EXPECT_EQ(before, Describe(loaded));
            continue;
        }
        ASSERT_EQ(1u, m_Log.Lines().size());
        EXPECT_EQ("Mesh 'rich': the blend shapes do not fit their frames or the 4 vertices; they are dropped.",
                  MessageOf());
        const BlendShapeData& kept = loaded.GetBlendShapeData();
        // The four arrays refer to one another by position and count, so they are dropped
        // together; keeping some of them would leave ranges that point at nothing.
        EXPECT_TRUE(kept.vertices.empty() && kept.shapes.empty() && kept.channels.empty() && kept.fullWeights.empty());
        EXPECT_EQ(6u, loaded.GetSubMesh(0).indexCount); // the rest of the mesh is kept
    }
}
