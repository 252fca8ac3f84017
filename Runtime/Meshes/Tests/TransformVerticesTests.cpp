/*
 * Checks the vertex transforms that write position, normal, colour, texture coordinates and
 * tangent as one packed byte stream. The expected stream is built with glm and mostly compared
 * byte for byte, so the order of the float operations counts as well as the values. GLM_FORCE_PURE
 * must come before the glm headers, to keep glm on plain scalar arithmetic. Two entry points are
 * covered: one reads interleaved vertices through offsets and flags, the other takes a strided
 * iterator per channel. They treat scale differently, so each has its own reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#define GLM_FORCE_PURE
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Meshes/TransformVertices.h"

namespace
{
// Source vertices: position at 0, normal at 12, tangent at 24, stride 48; the extra source holds a
// colour and four further bytes per vertex, stride 12.
struct SourceVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    // Makes the stride 48 where the channels need 40, so a loop that stepped by the packed size
    // would read the wrong vertex.
    float unused[2];
};
// Transform passes 48 as a literal, and the tests pass 12 and 24 as offsets, so the layout must
// not change on its own.
static_assert(sizeof(SourceVertex) == 48, "stride 48");

std::vector<SourceVertex> MakeVertices(int count)
{
    std::vector<SourceVertex> vertices;
    vertices.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // Vertex 0 has a unit normal and a unit tangent; later ones grow with f and are no longer
        // unit length, so any renormalising would show. The tangent's w alternates between 1 and
        // -1.
        const float f = float(i) + 1.0F;
        vertices[size_t(i)] = {{f * 0.3F, -f * 1.7F, f * 2.1F},
                               {0.6F, -0.48F * f, 0.64F},
                               {0.8F, 0.0F, -0.6F * f, i % 2 ? -1.0F : 1.0F},
                               {0, 0}};
    }
    return vertices;
}

Matrix4x4f FromGlm(const glm::mat4& m)
{
    return Matrix4x4f(glm::value_ptr(m));
}

// A rotation, a non-uniform scale and a translation, with values that round.
glm::mat4 SkewedMatrix()
{
    glm::mat4 m(1.0F);
    m[0] = glm::vec4(0.7F, 0.31F, -0.2F, 0.0F);
    m[1] = glm::vec4(-0.29F, 1.9F, 0.45F, 0.0F);
    m[2] = glm::vec4(0.13F, -0.6F, 0.83F, 0.0F);
    m[3] = glm::vec4(10.5F, -3.25F, 0.125F, 1.0F);
    return m;
}

// Adds raw bytes without padding, so the order of the calls is the layout of the expected stream.
void Append(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// The expected stream, computed with glm: position as the upper 3x3 times p plus the translation,
// normals by the normal matrix, tangents by the plain upper 3x3.
std::vector<uint8_t> Reference(const glm::mat4& m, const glm::mat3& normalMatrix, const std::vector<SourceVertex>& src,
                               bool hasNormal, bool hasTangent, const uint8_t* extra, int extraStride, int extraSize,
                               uint32_t flags)
{
    const glm::mat3 upper(m);
    // Added after the 3x3 product, as a separate step. Summing in another order can change the
    // last bit and break the exact comparison.
    const glm::vec3 translation(m[3]);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < src.size(); ++i)
    {
        const glm::vec3 p = upper * glm::make_vec3(src[i].position) + translation;
        Append(out, glm::value_ptr(p), 12);
        // A source normal wins over kNormalsFill. Without one, the default (0, 0, 1) times the
        // normal matrix is simply that matrix's third column.
        if (hasNormal)
        {
            const glm::vec3 n = normalMatrix * glm::make_vec3(src[i].normal);
            Append(out, glm::value_ptr(n), 12);
        }
        else if (flags & kNormalsFill)
            Append(out, glm::value_ptr(normalMatrix[2]), 12);
        if (flags & kColorsFill)
        {
            const uint32_t white = 0xFFFFFFFF;
            Append(out, &white, 4);
        }
        if (flags & kTexCoord0Fill)
        {
            const float zero[2] = {0, 0};
            Append(out, zero, 8);
        }
        // The extra bytes go between the texture coordinate and the tangent, and in whole words
        // only: a size of 6 copies 4 bytes and a size of 3 none. The source still advances by
        // extraStride.
        if (extra != nullptr)
            Append(out, extra + i * size_t(extraStride), size_t(extraSize / 4) * 4);
        if (hasTangent)
        {
            const glm::vec4 t = glm::make_vec4(src[i].tangent);
            // Only xyz is transformed; w passes through unchanged.
            const glm::vec4 r(upper * glm::vec3(t), t.w);
            Append(out, glm::value_ptr(r), 16);
        }
        else if (flags & kTangentsFill)
        {
            // The default tangent (1, 0, 0) picks out the matrix's first column, with w set to 1.
            const glm::vec4 r(glm::vec3(m[0]), 1.0F);
            Append(out, glm::value_ptr(r), 16);
        }
    }
    return out;
}

// Runs the transform into a buffer with guard bytes behind the expected length.
std::vector<uint8_t> Transform(const Matrix4x4f& matrix, const std::vector<SourceVertex>& src, int normalOffset,
                               int tangentOffset, const uint8_t* extra, int extraStride, int extraSize, uint32_t flags,
                               size_t expectedSize)
{
    // Bytes the transform skips stay 0xCD and then differ from the expected stream; bytes it
    // writes too far alter the 64 behind it.
    std::vector<uint8_t> out(expectedSize + 64, 0xCD);
    // An offset of -1 means the source lacks that channel. With no vertices the source pointer is
    // null, so the transform must not read it.
    TransformVerticesStridedREF(out.data(), matrix, int(src.size()),
                                src.empty() ? nullptr : reinterpret_cast<const uint8_t*>(src.data()), normalOffset,
                                tangentOffset, 48, extra, extraStride, extraSize, flags);
    EXPECT_EQ(std::vector<uint8_t>(64, 0xCD), std::vector<uint8_t>(out.end() - 64, out.end())) << "wrote too much";
    out.resize(expectedSize);
    return out;
}

// Copies with memcpy because the stream is plain bytes. The caller must leave at least 12 bytes
// after at.
Vector3f Vector3At(const std::vector<uint8_t>& bytes, size_t at)
{
    Vector3f v;
    memcpy(&v, bytes.data() + at, 12);
    return v;
}
} // namespace

TEST(TransformVertices, EveryLoopMatchesTheReferenceBitForBit)
{
    const glm::mat4 m = SkewedMatrix();
    const Matrix4x4f matrix = FromGlm(m);
    const std::vector<SourceVertex> src = MakeVertices(5);
    std::vector<uint8_t> extra(5 * 12);
    // The 60 values all differ, so a wrong offset or stride in the extra source can't match by
    // chance.
    for (size_t i = 0; i < extra.size(); ++i)
        extra[i] = uint8_t(i * 7 + 1);
    // No case below sets kNormalizeNormals, so normals go through the plain 3x3 throughout.
    const glm::mat3 plain(m);
    // The cases combine present, absent and filled channels. With every fill and 8 extra bytes a
    // vertex takes 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes, or 300 for the five.
    const struct
    {
        bool normal;
        bool tangent;
        uint32_t flags;
        int extraSize; // -1: no extra source
    } cases[] = {
        {false, false, 0, -1},
        {true, false, 0, 8},
        {false, true, 0, 8},
        {true, true, 0, 8},
        {true, true, 0, 3}, // under one word: nothing copied
        {true, true, 0, 6}, // one word copied
        {false, false, kNormalsFill | kColorsFill | kTexCoord0Fill | kTangentsFill, 8},
        {true, false, kColorsFill | kTangentsFill, 12},
        {false, true, kNormalsFill | kTexCoord0Fill, -1},
        {true, true, kColorsFill, 6},
        {false, false, kColorsFill, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.normal << c.tangent << " flags " << c.flags << " extra " << c.extraSize);
        // A size of -1 becomes a null source with size 0, unlike size 3, which passes a real
        // pointer and still copies nothing.
        const uint8_t* extraSource = c.extraSize >= 0 ? extra.data() : nullptr;
        const int extraSize = c.extraSize >= 0 ? c.extraSize : 0;
        const std::vector<uint8_t> expected =
            Reference(m, plain, src, c.normal, c.tangent, extraSource, 12, extraSize, c.flags);
        EXPECT_EQ(expected, Transform(matrix, src, c.normal ? 12 : -1, c.tangent ? 24 : -1, extraSource, 12, extraSize,
                                      c.flags, expected.size()));
    }
    // No vertices: nothing is written.
    EXPECT_TRUE(Transform(matrix, {}, 12, 24, extra.data(), 12, 8, kColorsFill, 0).empty());
}

TEST(TransformVertices, DefaultsAndNormalMatrices)
{
    const std::vector<SourceVertex> one = MakeVertices(1);
    // A pure translation fills the default normal (0, 0, 1).
    {
        const Matrix4x4f translation = FromGlm(
            glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(5, 6, 7, 1)));
        const std::vector<uint8_t> out = Transform(translation, one, -1, -1, nullptr, 0, 0, kNormalsFill, 24);
        EXPECT_EQ(Vector3f(0, 0, 1), Vector3At(out, 12));
    }
    // A quarter turn about z fills the default tangent with the turned x axis, w 1.
    {
        const Matrix4x4f turn = FromGlm(
            glm::mat4(glm::vec4(0, 1, 0, 0), glm::vec4(-1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1)));
        const std::vector<uint8_t> out = Transform(turn, one, -1, -1, nullptr, 0, 0, kTangentsFill, 28);
        float tangent[4];
        // With no normal in the stream, the tangent directly follows the 12-byte position.
        memcpy(tangent, out.data() + 12, 16);
        EXPECT_EQ(std::vector<float>({0, 1, 0, 1}), std::vector<float>(tangent, tangent + 4));
    }
    // Scale (2, 1, 1): normals by the plain 3x3 double x; by its inverse transpose they halve it.
    {
        const Matrix4x4f scale = FromGlm(
            glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1)));
        // This is 0.6, so the two results below are 1.2 and 0.3. Despite its name,
        // kNormalizeNormals selects the inverse transpose and doesn't restore unit length: y and z
        // stay as they were while x is halved.
        const float nx = one[0].normal[0];
        EXPECT_EQ(2.0F * nx, Vector3At(Transform(scale, one, 12, -1, nullptr, 0, 0, 0, 24), 12).x);
        EXPECT_EQ(0.5F * nx, Vector3At(Transform(scale, one, 12, -1, nullptr, 0, 0, kNormalizeNormals, 24), 12).x);
        // Tangents keep the plain 3x3 even with the inverse-transpose flag.
        const std::vector<uint8_t> out = Transform(scale, one, -1, 24, nullptr, 0, 0, kNormalizeNormals, 28);
        EXPECT_EQ(2.0F * one[0].tangent[0], Vector3At(out, 12).x);
    }
    // With the flag on a skewed matrix the normal matrix is the inverse transpose.
    {
        const glm::mat4 m = SkewedMatrix();
        // The cut to 3x3 comes first, so the translation plays no part in the inverse.
        const glm::mat3 inverseTranspose = glm::transpose(glm::inverse(glm::mat3(m)));
        const std::vector<uint8_t> out = Transform(FromGlm(m), one, 12, -1, nullptr, 0, 0, kNormalizeNormals, 24);
        const glm::vec3 expected = inverseTranspose * glm::make_vec3(one[0].normal);
        const Vector3f n = Vector3At(out, 12);
        // A tolerance is used here since an inverse can be computed in more than one order of
        // operations, each rounding differently.
        EXPECT_NEAR(expected.x, n.x, 1e-5F);
        EXPECT_NEAR(expected.y, n.y, 1e-5F);
        EXPECT_NEAR(expected.z, n.z, 1e-5F);
    }
}

TEST(TransformVertices, SeparatePointersRemoveOnlyAUniformScale)
{
    struct Separate
    {
        Vector3f position;
        Vector3f normal;
        ColorRGBA32 color;
        Vector2f uv0;
        Vector2f uv1;
        Vector4f tangent;
    };
    std::vector<Separate> src(3);
    for (int i = 0; i < 3; ++i)
        src[size_t(i)] = {Vector3f(float(i), 1.5F, -2.0F),  Vector3f(0.6F, 0.0F, 0.8F),
                          ColorRGBA32(uint8_t(i), 2, 3, 4), Vector2f(0.25F * float(i), 0.5F),
                          Vector2f(1.0F, -float(i)),        Vector4f(0.0F, 0.6F, 0.8F, -1.0F)};
    const int stride = int(sizeof(Separate));
    // Runs three vertices and returns how many bytes were written. The function takes the output
    // pointer by reference and moves it past its last write, so the difference from the start is
    // the size. Default-constructed iterators mark absent channels, which take no room: 60 bytes
    // per vertex with all of them, 24 with position and normal alone.
    auto run = [&](const glm::mat4& m, bool all, std::vector<uint8_t>& out)
    {
        out.assign(3 * 64, 0xCD);
        uint8_t* at = out.data();
        TransformVerticesStridedSeparatePointersREF(
            at, FromGlm(m), 3, StrideIterator<Vector3f>(&src[0].position, stride),
            StrideIterator<Vector3f>(&src[0].normal, stride),
            all ? StrideIterator<ColorRGBA32>(&src[0].color, stride) : StrideIterator<ColorRGBA32>(),
            all ? StrideIterator<Vector2f>(&src[0].uv0, stride) : StrideIterator<Vector2f>(),
            all ? StrideIterator<Vector2f>(&src[0].uv1, stride) : StrideIterator<Vector2f>(),
            all ? StrideIterator<Vector4f>(&src[0].tangent, stride) : StrideIterator<Vector4f>());
        return size_t(at - out.data());
    };
    std::vector<uint8_t> out;
    // Every channel: 12 + 12 + 4 + 8 + 8 + 16 bytes per vertex, against the glm reference.
    const glm::mat4 m =
        glm::mat4(glm::vec4(0, 2, 0, 0), glm::vec4(-2, 0, 0, 0), glm::vec4(0, 0, 2, 0), glm::vec4(1, 2, 3, 1));
    ASSERT_EQ(3u * 60u, run(m, true, out));
    const glm::mat3 upper(m);
    const glm::vec3 column0(m[0]);
    // The scale is measured on the first column alone: its length is 2 here, so the factor is 0.5.
    // That is right for a uniform scale only.
    const float scale = 1.0F / std::sqrt(column0.x * column0.x + column0.y * column0.y + column0.z * column0.z);
    const glm::mat3 rotation = upper * scale;
    std::vector<uint8_t> expected;
    for (const Separate& v : src)
    {
        const glm::vec3 p = upper * glm::vec3(v.position.x, v.position.y, v.position.z) + glm::vec3(m[3]);
        const glm::vec3 n = rotation * glm::vec3(v.normal.x, v.normal.y, v.normal.z);
        // Tangents lose the scale along with normals here, whereas the interleaved transform
        // leaves it in its tangents.
        const glm::vec4 t(rotation * glm::vec3(v.tangent.x, v.tangent.y, v.tangent.z), v.tangent.w);
        Append(expected, glm::value_ptr(p), 12);
        Append(expected, glm::value_ptr(n), 12);
        Append(expected, &v.color, 4);
        Append(expected, &v.uv0, 8);
        Append(expected, &v.uv1, 8);
        Append(expected, glm::value_ptr(t), 16);
    }
    EXPECT_EQ(expected, std::vector<uint8_t>(out.begin(), out.begin() + 180));

    // Positions and normals only: a uniform scale keeps unit normals, (2, 1, 1) does not.
    ASSERT_EQ(3u * 24u, run(glm::scale(glm::mat4(1.0F), glm::vec3(2.0F)), false, out));
    // The source normal (0.6, 0, 0.8) is doubled by the matrix and halved by the factor, so its
    // length is 1 again.
    EXPECT_FLOAT_EQ(1.0F, Magnitude(Vector3At(out, 12)));
    run(glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1)), false,
        out);
    // The first column has length 2, so the whole matrix is halved to a scale of (1, 0.5, 0.5).
    // The normal (0.6, 0, 0.8) becomes (0.6, 0, 0.4), which is no longer unit length.
    EXPECT_FLOAT_EQ(0.6F, Vector3At(out, 12).x);
    EXPECT_FLOAT_EQ(0.4F, Vector3At(out, 12).z);
}
