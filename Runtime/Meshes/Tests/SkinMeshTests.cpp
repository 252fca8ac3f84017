// CPU skinning: both kernel families against a glm reference in buffers that end at a guard page, and
// the deformation steps around them (copies, blend shapes, work records).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/CalculateNormals.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

namespace
{
// size bytes that end exactly where an inaccessible page begins, so any access past them faults.
class GuardedBuffer
{
public:
    // Rounds size up to whole pages and adds one page as the guard, then places the data against
    // the guard instead of at the start of the mapping. With 4096-byte pages, 12 bytes take two
    // pages and m_Data is at offset 4084. The start is therefore only as aligned as size allows;
    // sizes that are multiples of 4 keep floats aligned.
    explicit GuardedBuffer(size_t size) : m_Size(size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_Pages = (size + page - 1) / page + 1;
        m_Map = static_cast<uint8_t*>(
            mmap(nullptr, m_Pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(MAP_FAILED, static_cast<void*>(m_Map));
        EXPECT_EQ(0, mprotect(m_Map + (m_Pages - 1) * page, page, PROT_NONE));
        m_Data = m_Map + (m_Pages - 1) * page - size;
    }
    // Unmaps the guard page too, as m_Pages counts it. The object owns the mapping, so a copy
    // would unmap it twice; hence the deleted copy operations.
    ~GuardedBuffer() { munmap(m_Map, m_Pages * size_t(sysconf(_SC_PAGESIZE))); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* Data() { return m_Data; }
    // The offset is in bytes, not floats, so callers pass vertex index times stride.
    float* Float(size_t byteOffset) { return reinterpret_cast<float*>(m_Data + byteOffset); }

private:
    size_t m_Size;
    size_t m_Pages = 0;
    uint8_t* m_Map = nullptr;
    uint8_t* m_Data = nullptr;
};

// Both sides hold 16 floats column by column, so the translation lands in m_Data[12] to
// m_Data[14].
Matrix4x4f SkinFromGlm(const glm::mat4& m)
{
    return Matrix4x4f(glm::value_ptr(m));
}

// A palette of bones that rotate, scale and translate differently.
std::vector<Matrix4x4f> SkinTestPalette(int count)
{
    std::vector<Matrix4x4f> palette;
    for (int k = 0; k < count; ++k)
    {
        // The columns differ in length and aren't all perpendicular, so a transposed matrix or an
        // inverse-transpose normal matrix would give different results from the plain 3x3. Bone 0
        // moves by (0, 0, 0.5) and bone 4 by (4, -8, 0.5), which makes a wrong bone index show up
        // in the positions.
        glm::mat4 m(1.0F);
        const float a = 0.4F * float(k + 1);
        m[0] = glm::vec4(std::cos(a), std::sin(a), 0, 0);
        m[1] = glm::vec4(-std::sin(a) * 1.5F, std::cos(a) * 1.5F, 0.1F * k, 0);
        m[2] = glm::vec4(0, 0.2F, 0.8F + 0.1F * k, 0);
        m[3] = glm::vec4(float(k), -2.0F * k, 0.5F, 1);
        palette.push_back(SkinFromGlm(m));
    }
    return palette;
}

glm::mat4 SkinToGlm(const Matrix4x4f& m)
{
    return glm::make_mat4(m.GetPtr());
}

const float SkinIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One combination to run. Tangents are only ever requested together with normals, because the test
// puts them at byte 24, behind the normal.
struct KernelCase
{
    int bones;
    bool normals, tangents;
    bool wide;
    int vertexCount;
};

// Tightly packed size in bytes: 12 for positions alone, 24 with normals, 40 with tangents as well.
// No padding follows the last vertex, so its final byte touches the guard page.
int SkinStrideOf(const KernelCase& c)
{
    return 12 + (c.normals ? 12 : 0) + (c.tangents ? 16 : 0);
}
} // namespace

TEST(SkinMesh, KernelsMatchTheReferenceWithoutTouchingPastTheLastVertex)
{
    const int kBones = 5;
    const std::vector<Matrix4x4f> palette = SkinTestPalette(kBones);
    std::vector<KernelCase> cases;
    // Gives 3 * 3 * 2 * 3 = 54 cases. Channels 0, 1 and 2 mean positions, plus normals, plus
    // tangents.
    for (int bones : {1, 2, 4})
        for (int channels = 0; channels < 3; ++channels)
            for (bool wide : {true, false})
                for (int count : {1, 2, 7})
                    cases.push_back({bones, channels > 0, channels > 1, wide, count});
    for (const KernelCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bones << " bones, normals " << c.normals << ", tangents " << c.tangents
                                        << (c.wide ? ", wide" : ", scalar") << ", " << c.vertexCount << " vertices");
        const int stride = SkinStrideOf(c);
        const size_t bytes = size_t(stride) * c.vertexCount;
        // Guarding the source catches wide loads as well as stores: at stride 12, a 16-byte load
        // of the last position would reach 4 bytes into the guard page and fault.
        GuardedBuffer source(bytes), destination(bytes);
        std::vector<int32_t> one(c.vertexCount);
        std::vector<BoneInfluence2> two(c.vertexCount);
        std::vector<BoneInfluence> four(c.vertexCount);
        for (int i = 0; i < c.vertexCount; ++i)
        {
            float* v = source.Float(size_t(i) * stride);
            for (int f = 0; f < stride / 4; ++f)
                v[f] = 0.25F * float(i + 1) - 0.1F * float(f);
            // Float 9 is the tangent's w (byte 24 plus three floats). Alternating signs show a w
            // that is dropped or taken from a neighbouring vertex.
            if (c.tangents)
                v[9] = i % 2 == 0 ? -1.0F : 1.0F;
            // Runs 0, 3, 1, 4, 2, 0, 3 for seven vertices, so the longest case uses all five
            // bones, out of order.
            one[i] = (i * 3) % kBones;
            two[i].weight[0] = 0.7F;
            two[i].weight[1] = 0.3F;
            two[i].boneIndex[0] = i % kBones;
            two[i].boneIndex[1] = (i + 2) % kBones;
            // Not summing to 1: the kernels use weights as stored.
            const float w[4] = {0.4F, 0.3F, 0.2F, 0.05F};
            // The four bones of a vertex are distinct, since i to i + 3 modulo 5 never repeat. The
            // weights add up to 0.95, so a kernel that normalised them would be about 5% off.
            for (int k = 0; k < 4; ++k)
            {
                four[i].weight[k] = w[k];
                four[i].boneIndex[k] = (i + k) % kBones;
            }
        }
        // Bytes the kernel leaves unwritten read back as floats near -4.3e8 and fail the
        // comparison.
        memset(destination.Data(), 0xCD, bytes);
        SkinMeshInfo info;
        info.bonesPerVertex = c.bones;
        // The element type behind compactSkin depends on bonesPerVertex: a plain int32_t index for
        // one bone, BoneInfluence2 for two, BoneInfluence for four. The two fields must be set
        // together, as the void pointer carries no type. The casts give the conditional its common
        // type.
        info.compactSkin = c.bones == 1   ? static_cast<const void*>(one.data())
                           : c.bones == 2 ? static_cast<const void*>(two.data())
                                          : static_cast<const void*>(four.data());
        info.boneCount = kBones;
        // The palette is shared by all cases and read again for the reference below, so the
        // kernels must leave it unchanged.
        info.cachedPose = const_cast<Matrix4x4f*>(palette.data());
        info.inVertices = source.Data();
        info.outVertices = destination.Data();
        info.inStride = info.outStride = stride;
        // The offsets are set even when the channel is off; the two flags decide. At stride 12 the
        // last vertex's normal would lie on the guard page, so a kernel that ignored skinNormals
        // would fault.
        info.normalOffset = 12;
        info.tangentOffset = 24;
        info.skinNormals = c.normals;
        info.skinTangents = c.tangents;
        info.vertexCount = c.vertexCount;
        if (c.wide)
            SkinMeshMathLib(info);
        else
            SkinMesh(info);

        for (int i = 0; i < c.vertexCount; ++i)
        {
            // The reference blends whole matrices first and then transforms once, using the stored
            // weights without normalising them.
            glm::mat4 m(0.0F);
            if (c.bones == 1)
                m = SkinToGlm(palette[one[i]]);
            else if (c.bones == 2)
                m = two[i].weight[0] * SkinToGlm(palette[two[i].boneIndex[0]]) +
                    two[i].weight[1] * SkinToGlm(palette[two[i].boneIndex[1]]);
            else
                for (int k = 0; k < 4; ++k)
                    m += four[i].weight[k] * SkinToGlm(palette[four[i].boneIndex[k]]);
            const float* in = source.Float(size_t(i) * stride);
            const float* out = destination.Float(size_t(i) * stride);
            // With four bones the blended w is 0.95. It is dropped, not divided by, so the kernels
            // must not do a perspective divide either.
            const glm::vec3 p = glm::vec3(m * glm::vec4(in[0], in[1], in[2], 1));
            // Normals and tangents use the plain upper 3x3 and aren't renormalised.
            const glm::mat3 r(m);
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_NEAR(p[a], out[a], 1e-5F) << "position of vertex " << i;
                if (c.normals)
                {
                    EXPECT_NEAR((r * glm::vec3(in[3], in[4], in[5]))[a], out[3 + a], 1e-5F) << "normal " << i;
                }
                if (c.tangents)
                {
                    EXPECT_NEAR((r * glm::vec3(in[6], in[7], in[8]))[a], out[6 + a], 1e-5F) << "tangent " << i;
                }
            }
            if (c.tangents)
            {
                // Compared exactly: w is a sign to pass through, not a value to blend or scale.
                EXPECT_EQ(in[9], out[9]) << "tangent w of vertex " << i;
            }
        }
    }
}

TEST(SkinMesh, TwoHalfWeightsAverageTheirBones)
{
    std::vector<Matrix4x4f> palette(2);
    palette[0] = SkinFromGlm(glm::translate(glm::mat4(1.0F), glm::vec3(2, 0, 0)));
    palette[1] = SkinFromGlm(glm::translate(glm::mat4(1.0F), glm::vec3(0, 2, 0)));
    BoneInfluence2 influence;
    // Half of (2, 0, 0) plus half of (0, 2, 0) puts the origin at (1, 1, 0). The output starts at
    // 9, so an unwritten component fails.
    influence.weight[0] = influence.weight[1] = 0.5F;
    influence.boneIndex[0] = 0;
    influence.boneIndex[1] = 1;
    float in[3] = {0, 0, 0};
    float out[3] = {9, 9, 9};
    SkinMeshInfo info;
    info.bonesPerVertex = 2;
    info.compactSkin = &influence;
    info.boneCount = 2;
    info.cachedPose = palette.data();
    info.inVertices = in;
    info.outVertices = out;
    info.inStride = info.outStride = 12;
    info.vertexCount = 1;
    DeformSkinnedMesh(info);
    EXPECT_FLOAT_EQ(1, out[0]);
    EXPECT_FLOAT_EQ(1, out[1]);
    EXPECT_FLOAT_EQ(0, out[2]);

    Matrix4x4f blended;
    // Index 3 is the fourth row of the first column. CalculateSkinPose fills in the rows above it
    // and must leave this 42 alone.
    blended.m_Data[3] = 42; // the fourth row is the caller's
    ASSERT_EQ(&blended, CalculateSkinPose(blended, 2, palette.data(), nullptr, &influence, nullptr));
    EXPECT_FLOAT_EQ(1, blended.m_Data[12]);
    EXPECT_FLOAT_EQ(1, blended.m_Data[13]);
    EXPECT_EQ(42, blended.m_Data[3]);
    const int32_t index = 1;
    // With one bone nothing is blended: the result points into the palette itself, so it lives as
    // long as the palette and the output matrix isn't the one returned. Callers must use the
    // returned pointer.
    EXPECT_EQ(&palette[1], CalculateSkinPose(blended, 1, palette.data(), &index, nullptr, nullptr));
    EXPECT_EQ(nullptr, CalculateSkinPose(blended, 3, palette.data(), &index, &influence, nullptr));
}

TEST(SkinMesh, DeformationWithoutBonesCopiesScalesOrBlends)
{
    // Vertices: position then normal (24 bytes).
    const float source[2][6] = {{1, 2, 3, 0, 1, 0}, {-1, 0.5F, 4, 1, 0, 0}};
    BlendShapeData shapes;
    // Only vertex 1 moves. A weight of 50 against a full weight of 100 applies half the delta: -1
    // + 0.5 * 0.5 = -0.75.
    const Vector3f deltas[2] = {Vector3f(0, 0, 0), Vector3f(0.5F, 0, 0)};
    BlendShape shape;
    SetBlendShapeVertices(deltas, nullptr, nullptr, shapes.vertices, shape, 2);
    shapes.shapes.push_back(shape);
    shapes.fullWeights.push_back(100);
    BlendShapeChannel channel;
    InitializeChannel("push", 0, 1, channel);
    shapes.channels.push_back(channel);
    float weight = 50;
    // The translation by 7 is there to be ignored: vertex 0 must become (1 * 2, 2 * 3, 3 * 4) =
    // (2, 6, 12), not (9, 13, 19).
    Matrix4x4f scale = SkinFromGlm(glm::scale(glm::translate(glm::mat4(1.0F), glm::vec3(7, 7, 7)), glm::vec3(2, 3, 4)));
    struct Case
    {
        const char* name;
        bool withScale;
        bool withWeights;
        int bonesPerVertex;
        float expected[2][6];
    } cases[] = {
        {"byte copy", false, false, 0, {{1, 2, 3, 0, 1, 0}, {-1, 0.5F, 4, 1, 0, 0}}},
        // The 3x3 only: no translation, normals as copied.
        {"scaled copy", true, false, 0, {{2, 6, 12, 0, 1, 0}, {-2, 1.5F, 16, 1, 0, 0}}},
        {"blend shapes alone", false, true, 0, {{1, 2, 3, 0, 1, 0}, {-0.75F, 0.5F, 4, 1, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float out[2][6];
        memset(out, 0, sizeof(out));
        SkinMeshInfo info;
        info.inVertices = source;
        info.outVertices = out;
        info.inStride = info.outStride = 24;
        info.normalOffset = 12;
        info.skinNormals = true;
        info.vertexCount = 2;
        // Without bones, cachedPose is a single matrix and its presence alone turns the copy into
        // a scaled copy.
        info.cachedPose = c.withScale ? &scale : nullptr;
        if (c.withWeights)
        {
            info.blendshapeData = &shapes;
            info.blendshapeWeights = &weight;
            info.blendshapeCount = 1;
        }
        DeformSkinnedMesh(info);
        for (int v = 0; v < 2; ++v)
            for (int f = 0; f < 6; ++f)
                EXPECT_FLOAT_EQ(c.expected[v][f], out[v][f]) << "vertex " << v << " float " << f;
    }
}

TEST(SkinMesh, UnsupportedBoneCountsWriteNothingAndStoredThreeSkinsWithFour)
{
    // A renderer asking for three bones per vertex left its new buffer unwritten, so undefined bytes were
    // drawn.
    const Matrix4x4f palette = SkinFromGlm(glm::translate(glm::mat4(1.0F), glm::vec3(0, 0, 5)));
    BoneInfluence influence;
    // One weight is set, and the expected 6 below relies on BoneInfluence starting with its other
    // weights at zero.
    influence.weight[0] = 1;
    const float in[3] = {1, 1, 1};
    for (int requested : {3, 0, 5})
    {
        SCOPED_TRACE(requested);
        float out[3] = {-7, -7, -7};
        SkinMeshInfo info;
        info.bonesPerVertex = requested;
        info.compactSkin = &influence;
        info.boneCount = 1;
        info.cachedPose = const_cast<Matrix4x4f*>(&palette);
        info.inVertices = in;
        info.outVertices = out;
        info.inStride = info.outStride = 12;
        info.vertexCount = 1;
        DeformSkinnedMesh(info);
        // Skinning would leave 6 here and a plain copy 1, so -7 shows that neither happened, not
        // even for a request of 0.
        EXPECT_EQ(-7, out[2]);
        // The caller has to map the requested count first; 3, 0 and 5 all become 4, and z is then
        // 1 + 5 = 6.
        info.bonesPerVertex = GetSkinningBonesPerVertex(requested);
        EXPECT_EQ(4, info.bonesPerVertex);
        DeformSkinnedMesh(info);
        EXPECT_FLOAT_EQ(6, out[2]);
    }
    EXPECT_EQ(1, GetSkinningBonesPerVertex(1));
    EXPECT_EQ(2, GetSkinningBonesPerVertex(2));
    EXPECT_EQ(4, GetSkinningBonesPerVertex(4));
}

TEST(SkinMesh, WorkRecordsHoldTheirPaletteAndWeightsAndReleaseTheMesh)
{
    // A palette is expected if there are bones or a matrix is wanted, weights only if there are
    // shapes. The third case has a palette while boneCount stays 0, with room for one matrix.
    struct Case
    {
        int bones, shapes;
        bool wantsMatrix;
        bool pose, weights;
    } cases[] = {
        {3, 2, false, true, true}, {0, 0, false, false, false}, {0, 0, true, true, false}, {0, 4, false, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bones << " bones, " << c.shapes << " shapes");
        SkinMeshInfo* info = SkinMeshInfo::Allocate(c.bones, c.shapes, c.wantsMatrix);
        ASSERT_NE(nullptr, info);
        // Records start on a 64-byte boundary.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(info) % 64);
        EXPECT_EQ(c.pose, info->cachedPose != nullptr);
        EXPECT_EQ(c.weights, info->blendshapeWeights != nullptr);
        EXPECT_EQ(c.bones, info->boneCount);
        EXPECT_EQ(c.shapes, info->blendshapeCount);
        EXPECT_TRUE(info->deallocateAfterJob);
        EXPECT_EQ(nullptr, info->outVertices);
        // Every matrix and weight can be written without touching another's memory.
        if (info->cachedPose != nullptr)
            for (int k = 0; k < (c.bones > 0 ? c.bones : 1); ++k)
                info->cachedPose[k] = Matrix4x4f(SkinIdentity);
        if (info->blendshapeWeights != nullptr)
            for (int k = 0; k < c.shapes; ++k)
                info->blendshapeWeights[k] = 1;
        SkinMeshInfo::Deallocate(info);
    }
    SkinMeshInfo::Deallocate(nullptr);

    // The job writes into the mapped destination and drops its counted reference when it owns itself.
    SharedMeshData* shared = TAVLO_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    // The count is now two: one for this test and one that the record carries through meshDataRef.
    // The job drops the record's, which leaves 1.
    shared->Retain();
    const float in[3] = {1, 2, 3};
    float mapped[3] = {0, 0, 0};
    SkinMeshInfo* info = SkinMeshInfo::Allocate(0, 0, false);
    info->meshDataRef = shared;
    info->inVertices = in;
    info->inStride = info->outStride = 12;
    info->vertexCount = 1;
    // The destination goes into vertexData, while outVertices is still null from Allocate; the job
    // has to connect the two.
    info->vertexData = mapped;
    // Allocate set deallocateAfterJob, so the job frees the record. info must not be used or
    // deallocated after this call.
    DeformSkinnedMeshJob(info);
    EXPECT_EQ(2, mapped[1]);
    EXPECT_EQ(1u, shared->GetRefCount());
    shared->Release();
}

TEST(SkinMesh, SurfaceAreaIsMeasuredAfterTheTransform)
{
    // The positions are the corners of a unit square, so each triangle has area 0.5 before the
    // transform. Scaling by 2 and 3 gives 0.5 * 6 = 3. A leftover index that completes no triple
    // is ignored, and a triple naming position 9 of 4 is skipped without losing the valid one
    // before it.
    struct Case
    {
        const char* name;
        glm::mat4 matrix;
        std::vector<uint32_t> indices;
        float area;
    } cases[] = {
        {"unit right triangle", glm::mat4(1.0F), {0, 1, 2}, 0.5F},
        {"scaled by 2 and 3, translated",
         glm::scale(glm::translate(glm::mat4(1.0F), glm::vec3(5, 0, 0)), glm::vec3(2, 3, 1)),
         {0, 1, 2},
         3.0F},
        {"two triangles and a spare index", glm::mat4(1.0F), {0, 1, 2, 1, 3, 2, 0}, 1.0F},
        {"fewer than three indices", glm::mat4(1.0F), {0, 1}, 0.0F},
        {"a triple past the positions", glm::mat4(1.0F), {0, 1, 2, 0, 1, 9}, 0.5F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case because CalculateSurfaceArea overwrites the positions.
        dynamic_array<Vector3f> positions;
        positions.push_back(Vector3f(0, 0, 0));
        positions.push_back(Vector3f(1, 0, 0));
        positions.push_back(Vector3f(0, 1, 0));
        positions.push_back(Vector3f(1, 1, 0));
        dynamic_array<uint32_t> indices;
        for (uint32_t i : c.indices)
            indices.push_back(i);
        const Matrix4x4f matrix = SkinFromGlm(c.matrix);
        EXPECT_FLOAT_EQ(c.area, CalculateSurfaceArea(matrix, indices, positions));
        // In the scaled case no triangle uses position 3, yet it must move too: x goes from 1 to 1
        // * 2 + 5 = 7.
        const glm::vec4 moved = c.matrix * glm::vec4(1, 1, 0, 1);
        EXPECT_FLOAT_EQ(moved.x, positions[3].x); // transformed in place, as a point
    }
}
