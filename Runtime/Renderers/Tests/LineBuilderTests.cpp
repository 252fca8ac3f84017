// The ribbon builder: vertex counts, hand-worked vertices of small lines (ends, miters, hairpins,
// rounded corners, caps, texture modes), the gradient's byte arithmetic, and the parameter block's
// sharing and stored forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Renderers/LineBuilder.h"

namespace
{
// Sentinel vertices after the reserved range show any write past it.
const size_t kLineGuardVertices = 8;

struct BuiltLine
{
    std::vector<LineVertex> vertices;
    bool guardIntact = true;
};

BuiltLine BuildTestLine(const LineParameters& parameters, const std::vector<Vector3f>& points,
                        const Matrix4x4f& to = Matrix4x4f::identity, const Matrix4x4f& from = Matrix4x4f::identity)
{
    const uint64_t count = GetLineVertexCount(points.size(), parameters);
    std::vector<LineVertex> storage(count + kLineGuardVertices);
    std::vector<uint8_t> pattern(sizeof(LineVertex) * storage.size(), 0xA5);
    memcpy(storage.data(), pattern.data(), pattern.size());
    Build3DLine(storage.data(), parameters, to, from, points.data(), points.size());
    BuiltLine out;
    out.guardIntact = memcmp(storage.data() + count, pattern.data(), sizeof(LineVertex) * kLineGuardVertices) == 0;
    out.vertices.assign(storage.begin(), storage.begin() + count);
    return out;
}

void ExpectLinePosition(const LineVertex& vertex, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(x, vertex.position.x, 1e-4F) << what;
    EXPECT_NEAR(y, vertex.position.y, 1e-4F) << what;
    EXPECT_NEAR(z, vertex.position.z, 1e-4F) << what;
}

struct LineParametersHolder
{
    LineParameters* block = TAVLO_NEW(LineParameters, kMemRenderer)(kMemRenderer);
    ~LineParametersHolder() { block->Release(); }
    LineParameters& operator*() { return *block; }
    LineParameters* operator->() { return block; }
};
} // namespace

TEST(LineBuilder, VertexCountsClampCornerAndCapCountsAndNeverWrap)
{
    // Script-set corner counts in the millions made the 32-bit vertex count wrap and the builder
    // write past its chunk.
    struct Case
    {
        uint64_t points;
        int corners;
        int caps;
        uint64_t expected;
    } const cases[] = {
        {2, 0, 0, 4},
        {3, 4, 0, 6 + 8},
        {2, 0, 2, 4 + 16},
        {5, -3, -1, 10},
        {4, 200, 0, 8 + 2 * 90 * 2},
        {3, 1000000, 1000000, 6 + 2 * 90 + 4 * 90 + 8},
        {uint64_t(1) << 31, 90, 0, (uint64_t(1) << 32) + 180 * ((uint64_t(1) << 31) - 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetLineVertexCount(c.points, c.corners, c.caps))
            << c.points << " " << c.corners << " " << c.caps;

    // The builder writes exactly that many, whatever the stored counts.
    LineParametersHolder parameters;
    const std::vector<Vector3f> points = {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(1, 1, -5),
                                          Vector3f(3, 1, -5)};
    const int counts[] = {0, 1, 4, 90, 1000000, -7};
    for (int corners : counts)
        for (int caps : counts)
        {
            parameters->numCornerVertices = corners;
            parameters->numCapVertices = caps;
            const BuiltLine line = BuildTestLine(*parameters, points);
            EXPECT_TRUE(line.guardIntact) << corners << " " << caps;
            for (const LineVertex& v : line.vertices)
                ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y)) << corners << " " << caps;
        }
}

TEST(LineBuilder, StraightLineEndsUseTheNormalOfTheSegmentAtTheirSecondPoint)
{
    LineParametersHolder parameters;
    const BuiltLine line = BuildTestLine(*parameters, {Vector3f(0, 0, -5), Vector3f(2, 0, -5)});
    ASSERT_EQ(4u, line.vertices.size());
    ExpectLinePosition(line.vertices[0], 0, -0.5F, -5, "start v1");
    ExpectLinePosition(line.vertices[1], 0, 0.5F, -5, "start v0");
    ExpectLinePosition(line.vertices[2], 2, -0.5F, -5, "end v1");
    ExpectLinePosition(line.vertices[3], 2, 0.5F, -5, "end v0");
    const float expectedUV[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedUV[i][0], line.vertices[i].uv.x) << i;
        EXPECT_EQ(expectedUV[i][1], line.vertices[i].uv.y) << i;
        EXPECT_EQ(0xFFFFFFFFu, line.vertices[i].color.GetPacked()) << i;
    }

    // fromLineSpace places every vertex; toLineSpace only moves the points into line space.
    Matrix4x4f to, from;
    to.SetTranslate(Vector3f(0, 0, -5));
    from.SetTranslate(Vector3f(10, 0, 5));
    const BuiltLine moved = BuildTestLine(*parameters, {Vector3f(0, 0, 0), Vector3f(2, 0, 0)}, to, from);
    ExpectLinePosition(moved.vertices[0], 10, -0.5F, 0, "moved start");
    ExpectLinePosition(moved.vertices[3], 12, 0.5F, 0, "moved end");
}

TEST(LineBuilder, MitersOfRightAnglesHairpinsAndShortSegments)
{
    LineParametersHolder parameters;
    // A right angle: the corner's edge points lie sqrt(2) half widths from the point.
    const BuiltLine corner = BuildTestLine(*parameters, {Vector3f(0, 0, -5), Vector3f(2, 0, -5), Vector3f(2, 2, -5)});
    ASSERT_EQ(6u, corner.vertices.size());
    ExpectLinePosition(corner.vertices[2], 2.5F, -0.5F, -5, "outer corner");
    ExpectLinePosition(corner.vertices[3], 1.5F, 0.5F, -5, "inner corner");
    ExpectLinePosition(corner.vertices[4], 2.5F, 2, -5, "end v1");

    // A hairpin falls back to the offset of the segment before the point.
    const BuiltLine hairpin = BuildTestLine(*parameters, {Vector3f(0, 0, -5), Vector3f(2, 0, -5), Vector3f(0, 0, -5)});
    ExpectLinePosition(hairpin.vertices[2], 2, -0.5F, -5, "hairpin v1");
    ExpectLinePosition(hairpin.vertices[3], 2, 0.5F, -5, "hairpin v0");

    // A U turn over a segment shorter than the half width: each of its points averages its miter,
    // (1, -1) and (1, 1), with the other's.
    parameters->widthMultiplier = 2.0F;
    const BuiltLine shortSegment = BuildTestLine(
        *parameters, {Vector3f(0, 0, -5), Vector3f(4, 0, -5), Vector3f(4, 0.5F, -5), Vector3f(0, 0.5F, -5)});
    ASSERT_EQ(8u, shortSegment.vertices.size());
    ExpectLinePosition(shortSegment.vertices[2], 5, 0, -5, "next segment short v1");
    ExpectLinePosition(shortSegment.vertices[3], 3, 0, -5, "next segment short v0");
    ExpectLinePosition(shortSegment.vertices[4], 5, 0.5F, -5, "own segment short v1");
    ExpectLinePosition(shortSegment.vertices[5], 3, 0.5F, -5, "own segment short v0");
}

TEST(LineBuilder, RoundedCornersSweepRimPointsAroundThePivot)
{
    LineParametersHolder parameters;
    parameters->numCornerVertices = 4;
    const BuiltLine line = BuildTestLine(*parameters, {Vector3f(0, 0, -5), Vector3f(2, 0, -5), Vector3f(2, 2, -5)});
    ASSERT_EQ(4u + 10u, line.vertices.size());
    // The pivot is the inner edge point; the five rim points lie a full width from it, swept from
    // the first segment's normal to the second's.
    const Vector3f pivot(1.5F, 0.5F, -5);
    const Vector3f rims[5] = {Vector3f(1.5F, -0.5F, -5), Vector3f(1.8827F, -0.4239F, -5),
                              Vector3f(2.2071F, -0.2071F, -5), Vector3f(2.4239F, 0.1173F, -5),
                              Vector3f(2.5F, 0.5F, -5)};
    for (int j = 0; j < 5; ++j)
    {
        const LineVertex& first = line.vertices[2 + 2 * j];
        const LineVertex& second = line.vertices[3 + 2 * j];
        // The rim point carries v 1 and comes first on this side of the line.
        ExpectLinePosition(first, rims[j].x, rims[j].y, rims[j].z, "rim");
        ExpectLinePosition(second, pivot.x, pivot.y, pivot.z, "pivot");
        EXPECT_EQ(1.0F, first.uv.y);
        EXPECT_EQ(0.0F, second.uv.y);
    }
}

TEST(LineBuilder, CapsAddHalfDiscsAndTextureModesScaleU)
{
    LineParametersHolder parameters;
    parameters->numCapVertices = 2;
    const BuiltLine capped = BuildTestLine(*parameters, {Vector3f(0, 0, -5), Vector3f(5, 0, -5)});
    ASSERT_EQ(20u, capped.vertices.size());
    const float rimV[4] = {0, 1.0F / 3, 2.0F / 3, 1};
    for (int j = 0; j < 4; ++j)
    {
        // The start cap: rim then centre, the rim from the normal round to its opposite.
        EXPECT_NEAR(rimV[j], capped.vertices[2 * j].uv.y, 1e-6F) << j;
        EXPECT_EQ(0.5F, capped.vertices[2 * j + 1].uv.y) << j;
        ExpectLinePosition(capped.vertices[2 * j + 1], 0, 0, -5, "start cap centre");
        EXPECT_NEAR(0.5F, Magnitude(capped.vertices[2 * j].position - Vector3f(0, 0, -5)), 1e-5F) << j;
        EXPECT_LE(capped.vertices[2 * j].position.x, 1e-5F) << "the start cap lies behind the start " << j;
        // The end cap: centre then rim, ahead of the end.
        EXPECT_EQ(0.5F, capped.vertices[12 + 2 * j].uv.y) << j;
        EXPECT_NEAR(rimV[j], capped.vertices[13 + 2 * j].uv.y, 1e-6F) << j;
        EXPECT_GE(capped.vertices[13 + 2 * j].position.x, 5 - 1e-5F) << j;
    }

    struct Mode
    {
        int textureMode;
        float endU;
    } const modes[] = {{kLineTextureStretch, 1.0F}, {kLineTextureTile, 5.0F}, {7, 1.0F}};
    parameters->numCapVertices = 0;
    for (const Mode& mode : modes)
    {
        parameters->textureMode = mode.textureMode;
        const BuiltLine line = BuildTestLine(*parameters, {Vector3f(0, 0, -5), Vector3f(3, 0, -5), Vector3f(5, 0, -5)});
        EXPECT_EQ(0.0F, line.vertices[0].uv.x) << mode.textureMode;
        EXPECT_NEAR(mode.endU * 0.6F, line.vertices[2].uv.x, 1e-6F) << mode.textureMode;
        EXPECT_EQ(mode.endU, line.vertices[5].uv.x) << mode.textureMode;
    }
}

TEST(LineBuilder, ALineOfLengthZeroIsFiniteAndTakesTheStartValues)
{
    // All points on one spot (a trail's first point under its head) gave t = 0 x infinity = NaN.
    LineParametersHolder parameters;
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0, 2), AnimationCurve::Keyframe(1, 4)};
    parameters->widthCurve.Assign(keys, keys + 2);
    parameters->colorGradient.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    const BuiltLine line = BuildTestLine(*parameters, {Vector3f(1, 1, -5), Vector3f(1, 1, -5), Vector3f(1, 1, -5)});
    ASSERT_EQ(6u, line.vertices.size());
    for (const LineVertex& v : line.vertices)
    {
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        EXPECT_EQ(0.0F, v.uv.x);
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), v.color);
    }
    // Width 2 at t = 0: the end vertices lie one unit from the point.
    EXPECT_NEAR(1.0F, Magnitude(line.vertices[0].position - Vector3f(1, 1, -5)), 1e-5F);
}

TEST(LineBuilder, GradientBytesInBothModes)
{
    struct Case
    {
        GradientMode mode;
        int colorKeys;
        int alphaKeys;
        float t;
        uint32_t expected;
    } const cases[] = {
        // Keys: 0 = (0, 0, 0, 0) at 0, 1 = (255, 200, 100, 255) at 0.5, 2 = (100, 100, 100, 0) at 1.
        {kGradientModeBlend, 3, 3, 0.0F, 0x00000000u},
        // Halfway into the first span: f = 127.
        {kGradientModeBlend, 3, 3, 0.25F, ColorRGBA32(127, 99, 50, 127).GetPacked()},
        // Falling bytes blend through the signed 16-bit product with an arithmetic shift.
        {kGradientModeBlend, 3, 3, 0.75F, ColorRGBA32(178, 150, 100, 128).GetPacked()},
        // f = 255 does not quite reach the last key.
        {kGradientModeBlend, 3, 3, 1.0F, ColorRGBA32(101, 100, 100, 1).GetPacked()},
        // Fixed: the first key whose time is not below t.
        {kGradientModeFixed, 3, 3, 0.25F, ColorRGBA32(255, 200, 100, 255).GetPacked()},
        {kGradientModeFixed, 3, 3, 0.0F, ColorRGBA32(255, 200, 100, 255).GetPacked()},
        {kGradientModeFixed, 3, 3, 0.51F, ColorRGBA32(100, 100, 100, 0).GetPacked()},
        // Fewer than two colour keys: white; fewer than two alpha keys: the colour step's alpha.
        {kGradientModeBlend, 1, 3, 0.0F, 0x00FFFFFFu},
        {kGradientModeFixed, 1, 1, 0.3F, 0xFFFFFFFFu},
        {kGradientModeBlend, 3, 0, 1.0F, ColorRGBA32(101, 100, 100, 1).GetPacked()},
        {kGradientModeBlend, 3, 1, 0.25F, ColorRGBA32(127, 99, 50, 127).GetPacked()},
    };
    for (const Case& c : cases)
    {
        Gradient gradient;
        gradient.m_Keys[0] = ColorRGBA32(0, 0, 0, 0);
        gradient.m_Keys[1] = ColorRGBA32(255, 200, 100, 255);
        gradient.m_Keys[2] = ColorRGBA32(100, 100, 100, 0);
        const uint16_t times[3] = {0, 32768, 65535};
        memcpy(gradient.m_ColorTimes, times, sizeof(times));
        memcpy(gradient.m_AlphaTimes, times, sizeof(times));
        gradient.m_Mode = c.mode;
        gradient.m_NumColorKeys = uint8_t(c.colorKeys);
        gradient.m_NumAlphaKeys = uint8_t(c.alphaKeys);
        EXPECT_EQ(ColorRGBA32(c.expected), EvaluateLineGradient(gradient, c.t))
            << c.mode << " " << c.colorKeys << " " << c.alphaKeys << " " << c.t;
    }
}

TEST(LineBuilder, GradientKeyCountsAboveEightReadAsEight)
{
    // Stored key counts are bytes; counts above eight made the evaluator read key times past the
    // eight that exist.
    struct GradientWithTail
    {
        Gradient gradient;
        uint16_t tail[512];
    } storage;
    for (uint16_t& word : storage.tail)
        word = 0;
    Gradient& gradient = storage.gradient;
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
    {
        gradient.m_Keys[i] = ColorRGBA32(uint8_t(i * 10), 0, 0, uint8_t(i * 20));
        gradient.m_ColorTimes[i] = gradient.m_AlphaTimes[i] = uint16_t(i * 5000);
    }
    for (GradientMode mode : {kGradientModeBlend, kGradientModeFixed})
    {
        gradient.m_Mode = mode;
        gradient.m_NumColorKeys = gradient.m_NumAlphaKeys = 200;
        // Past the last key (at 35000) the last key's colour holds.
        EXPECT_EQ(ColorRGBA32(70, 0, 0, 140), EvaluateLineGradient(gradient, 1.0F)) << mode;
        EXPECT_EQ(ColorRGBA32(70, 0, 0, 140), EvaluateLineGradient(gradient, 0.9F)) << mode;
    }
}

TEST(LineBuilder, GradientsWhoseKeysAgreeGiveOneColourAndOthersStillBlend)
{
    // A uniform gradient is taken once for the whole line; keys that differ only in the byte one
    // step reads must still blend.
    struct Case
    {
        ColorRGBA32 first, second;
        int colorKeys, alphaKeys;
        float t;
        ColorRGBA32 expected;
    } const cases[] = {
        {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 40), 2, 2, 0.5F, ColorRGBA32(10, 20, 30, 40)},
        {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 40), 2, 2, -3.0F, ColorRGBA32(10, 20, 30, 40)},
        {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 40), 2, 0, 7.0F, ColorRGBA32(10, 20, 30, 40)},
        // Alpha keys 0 and 255: f = 127 halfway gives 127.
        {ColorRGBA32(10, 20, 30, 0), ColorRGBA32(10, 20, 30, 255), 2, 2, 0.5F, ColorRGBA32(10, 20, 30, 127)},
        {ColorRGBA32(10, 20, 30, 0), ColorRGBA32(10, 20, 30, 255), 1, 2, 0.5F, ColorRGBA32(255, 255, 255, 127)},
        // Without alpha keys the colour step's alpha blends: 40 + ((50 x 127 + 128) >> 8).
        {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 90), 2, 0, 0.5F, ColorRGBA32(10, 20, 30, 65)},
        // Equal alpha bytes under differing colours: the alpha holds, the colour blends.
        {ColorRGBA32(0, 20, 30, 90), ColorRGBA32(255, 20, 30, 90), 2, 2, 0.5F, ColorRGBA32(127, 20, 30, 90)},
    };
    for (GradientMode mode : {kGradientModeBlend, kGradientModeFixed})
        for (const Case& c : cases)
        {
            Gradient gradient;
            gradient.m_Mode = mode;
            gradient.m_Keys[0] = c.first;
            gradient.m_Keys[1] = c.second;
            gradient.m_ColorTimes[0] = gradient.m_AlphaTimes[0] = 0;
            gradient.m_ColorTimes[1] = gradient.m_AlphaTimes[1] = 65535;
            gradient.m_NumColorKeys = uint8_t(c.colorKeys);
            gradient.m_NumAlphaKeys = uint8_t(c.alphaKeys);
            // A fixed gradient takes the second key anywhere past the first's time.
            ColorRGBA32 expected = c.expected;
            if (mode == kGradientModeFixed && c.t > 0.0F)
            {
                const uint32_t color = c.colorKeys >= 2 ? c.second.GetPacked() : 0xFFFFFFFFu;
                const uint32_t alpha = c.alphaKeys >= 2 ? c.second.GetPacked() : color;
                expected = ColorRGBA32((alpha & 0xFF000000u) | (color & 0x00FFFFFFu));
            }
            EXPECT_EQ(expected.GetPacked(), EvaluateLineGradient(gradient, c.t).GetPacked())
                << mode << " t " << c.t << " keys " << c.colorKeys << "/" << c.alphaKeys;
        }
}

TEST(LineParametersBlock, UnshareCopiesOnlyASharedBlock)
{
    LineParameters* block = TAVLO_NEW(LineParameters, kMemRenderer)(kMemRenderer);
    EXPECT_EQ(block, LineParameters::Unshare(block));

    block->widthMultiplier = 3;
    block->numCornerVertices = 5;
    block->colorGradient.m_Keys[0] = ColorRGBA32(1, 2, 3, 4);
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0, 2), AnimationCurve::Keyframe(1, 4)};
    block->widthCurve.Assign(keys, keys + 2);
    block->Retain(); // a job's reference
    LineParameters* own = LineParameters::Unshare(block);
    ASSERT_NE(block, own);
    EXPECT_EQ(1u, block->GetRefCount());
    EXPECT_EQ(1u, own->GetRefCount());
    own->widthMultiplier = 7;
    own->widthCurve.GetKey(1).value = 9;
    // The job's block keeps what it had.
    EXPECT_EQ(3.0F, block->widthMultiplier);
    EXPECT_EQ(4.0F, block->widthCurve.GetKey(1).value);
    EXPECT_EQ(5, own->numCornerVertices);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), own->colorGradient.m_Keys[0]);
    EXPECT_EQ(2, own->widthCurve.GetKeyCount());
    block->Release();
    own->Release();
}

namespace
{
// A first-version parameter block: two widths and two colours.
struct LineParametersVersion1
{
    float startWidth = 1;
    float endWidth = 1;
    ColorRGBA32 startColor;
    ColorRGBA32 endColor;

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
    }
};
} // namespace

TEST(LineParametersBlock, FirstVersionWidthsAndColoursConvert)
{
    struct Case
    {
        float startWidth, endWidth;
        float multiplier, startKey, endKey;
    } const cases[] = {{0.5F, 0.25F, 1.0F, 0.5F, 0.25F}, {4, 2, 4, 1, 0.5F}, {1, 3, 3, 1.0F / 3, 1}};
    for (const Case& c : cases)
    {
        LineParametersVersion1 old;
        old.startWidth = c.startWidth;
        old.endWidth = c.endWidth;
        old.startColor = ColorRGBA32(255, 0, 0, 255);
        old.endColor = ColorRGBA32(0, 0, 255, 51);
        const TypeTree tree = StoredLayoutOf(old);
        BlockedBytes bytes(WriteStreamed<false>(old));
        LineParameters parameters(kMemRenderer);
        SafeBinaryRead reader;
        SafeReadInto(parameters, bytes, tree, kNoTransferInstructionFlags, reader);
        EXPECT_EQ(c.multiplier, parameters.widthMultiplier) << c.startWidth;
        ASSERT_EQ(2, parameters.widthCurve.GetKeyCount()) << c.startWidth;
        EXPECT_EQ(0.0F, parameters.widthCurve.GetKey(0).time);
        EXPECT_FLOAT_EQ(c.startKey, parameters.widthCurve.GetKey(0).value) << c.startWidth;
        EXPECT_EQ(1.0F, parameters.widthCurve.GetKey(1).time);
        EXPECT_FLOAT_EQ(c.endKey, parameters.widthCurve.GetKey(1).value) << c.startWidth;
        const Gradient& gradient = parameters.colorGradient;
        ASSERT_EQ(2, gradient.m_NumColorKeys);
        ASSERT_EQ(2, gradient.m_NumAlphaKeys);
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), gradient.m_Keys[0]);
        EXPECT_EQ(ColorRGBA32(0, 0, 255, 51), gradient.m_Keys[1]);
        EXPECT_EQ(0, gradient.m_ColorTimes[0] + gradient.m_AlphaTimes[0]);
        EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
        EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    }
}

TEST(LineParametersBlock, StreamedRoundTripKeepsEveryField)
{
    LineParameters written(kMemRenderer);
    written.widthMultiplier = 2.5F;
    const AnimationCurve::Keyframe keys[3] = {AnimationCurve::Keyframe(0, 1), AnimationCurve::Keyframe(0.5F, 3),
                                              AnimationCurve::Keyframe(1, 2)};
    written.widthCurve.Assign(keys, keys + 3);
    written.colorGradient.m_Keys[1] = ColorRGBA32(9, 8, 7, 6);
    written.colorGradient.m_Mode = kGradientModeFixed;
    written.numCornerVertices = 3;
    written.numCapVertices = 4;
    written.alignment = kLineAlignLocal;
    written.textureMode = kLineTextureTile;
    const std::vector<uint8_t> bytes = TransferTest::Write(written);

    LineParameters read(kMemRenderer);
    // Evaluating first fills the cache, which reading must invalidate.
    EXPECT_EQ(1.0F, read.widthCurve.Evaluate(0.5F));
    EXPECT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(read));
    EXPECT_EQ(3.0F, read.widthCurve.Evaluate(0.5F));
}

TEST(LineParametersBlock, StoredLayoutFlagsTheCurveAndGradientFieldsOnly)
{
    LineParameters parameters(kMemRenderer);
    const TypeTree tree = StoredLayoutOf(parameters);
    // Name -> whether its node carries meta flag 1; the names are unique within the layout.
    const std::pair<const char*, bool> expected[] = {
        {"widthMultiplier", false}, {"widthCurve", false},     {"colorGradient", false},   {"numCornerVertices", false},
        {"numCapVertices", false},  {"alignment", false},      {"textureMode", false},     {"m_Curve", true},
        {"m_PreInfinity", true},    {"m_PostInfinity", true},  {"m_RotationOrder", true},  {"key0", true},
        {"key7", true},             {"ctime0", true},          {"atime7", true},           {"m_Mode", true},
        {"m_NumColorKeys", true},   {"m_NumAlphaKeys", true}};
    for (const auto& [name, flagged] : expected)
    {
        int found = 0;
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeIterator node(&tree, i);
            if (node.Name() == nullptr || std::strcmp(node.Name(), name) != 0)
                continue;
            ++found;
            EXPECT_EQ(flagged, (node.GetNode()->m_MetaFlag & 1U) != 0) << name;
            if (std::strcmp(name, "key0") == 0)
            {
                const TypeTreeIterator rgba = node.Children();
                ASSERT_FALSE(rgba.IsNull());
                EXPECT_STREQ("rgba", rgba.Name());
                EXPECT_NE(0U, rgba.GetNode()->m_MetaFlag & 1U);
            }
        }
        EXPECT_EQ(1, found) << name;
    }
}

namespace
{
float RaiseLineTestMagnitude(float value)
{
    if (std::fabs(value) >= 0.01F)
        return value;
    return value < 0.0F ? -0.01F : 0.01F;
}

// StoreLineData written plainly, one point at a time, as the builder's four-lane form must match.
float StoreLineDataPlainly(LineBuilderData& data, const Matrix4x4f& toLineSpace, const Vector3f* points)
{
    const uint64_t n = data.pointCount;
    float total = 0.0F;
    for (uint64_t j = 0; j < n; ++j)
        data.positions[j] = toLineSpace.MultiplyPoint3(points[j]);
    for (uint64_t j = 0; j < n; ++j)
    {
        const uint64_t m = std::max<uint64_t>(j, 1);
        Vector3f d = data.positions[m - 1] - data.positions[m];
        data.segmentLengths[j] = j >= 1 ? Magnitude(d) : 0.0F;
        total += j >= 1 ? data.segmentLengths[j] : 0.0F;
        if (SqrMagnitude(d) < 1e-6F)
        {
            if (m < n - 1)
                d = data.positions[m] - data.positions[m + 1];
            else if (j > 0)
            {
                data.normals[j] = data.normals[j - 1];
                continue;
            }
            else
                d = Vector3f(1, 0, 0);
        }
        const Vector3f& p = data.positions[j];
        const Vector3f v(RaiseLineTestMagnitude(p.x), RaiseLineTestMagnitude(p.y), RaiseLineTestMagnitude(p.z));
        const Vector3f c = Cross(v, d);
        const float lengthSq = c.x * c.x + c.y * c.y;
        if (!(lengthSq > 0.0F) || !std::isfinite(lengthSq))
            data.normals[j] = j > 0 ? data.normals[j - 1] : Vector2f(0, 1);
        else
        {
            const float estimate = 1.0F / std::sqrt(lengthSq);
            const float scale = estimate * (1.5F - 0.5F * lengthSq * estimate * estimate);
            data.normals[j] = Vector2f(c.x * scale, c.y * scale);
        }
    }
    for (uint64_t c = 1; n > 2 && c + 1 < n; ++c)
    {
        const Vector2f a(data.normals[c].x * -1.0F, data.normals[c].y * -1.0F);
        const Vector2f b(data.normals[c + 1].x * -1.0F, data.normals[c + 1].y * -1.0F);
        Vector2f miter = lineIntersection(a, b);
        const float lengthSq = miter.x * miter.x + miter.y * miter.y;
        if (lengthSq > 16.0F)
        {
            const float scale = 4.0F / std::sqrt(lengthSq);
            miter = Vector2f(miter.x * scale, miter.y * scale);
        }
        data.miters[c - 1] = miter;
    }
    return total;
}

// Build3DLine as its per-point emitters define it: the line data, then for each point the gradient,
// the width curve and BuildLineSegment. The builder's own loop must write the same bytes. Both take
// their angles and rotations from the polynomial atan2 and sine/cosine: the emitters one value at a
// time, the builder four lanes at a time.
std::vector<LineVertex> BuildLineThroughEmitters(const LineParameters& parameters, const Matrix4x4f& to,
                                                 const Matrix4x4f& from, const std::vector<Vector3f>& points)
{
    const uint64_t n = points.size();
    std::vector<Vector3f> positions(n);
    std::vector<float> lengths(n);
    std::vector<Vector2f> normals(n), miters(n);
    LineBuilderData data;
    data.positions = positions.data();
    data.segmentLengths = lengths.data();
    data.normals = normals.data();
    data.miters = miters.data();
    data.pointCount = n;
    data.cornerVertices = std::clamp(parameters.numCornerVertices, 0, kMaxLineCornerOrCapVertices);
    data.capVertices = std::clamp(parameters.numCapVertices, 0, kMaxLineCornerOrCapVertices);
    const float total = StoreLineDataPlainly(data, to, points.data());
    const float uScale = parameters.textureMode == kLineTextureTile ? total : 1.0F;
    std::vector<LineVertex> out(GetLineVertexCount(n, parameters));
    LineVertex* cursor = out.data();
    float along = 0.0F;
    for (uint64_t i = 0; i < n; ++i)
    {
        along += lengths[i];
        const float t = total > 0.0F ? std::clamp(along * (1.0F / total), 0.0F, 1.0F) : 0.0F;
        const float width = parameters.widthCurve.EvaluateWithoutCache(t) * parameters.widthMultiplier;
        BuildLineSegment(i, cursor, from, data, width, t * uScale, EvaluateLineGradient(parameters.colorGradient, t));
    }
    EXPECT_EQ(out.data() + out.size(), cursor);
    return out;
}

// Small deterministic generator, so that every run draws the same lines.
struct LineTestRandom
{
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * float(Next() & 0xFFFF) / 65535.0F; }
    int Below(int n) { return int(Next() % uint32_t(n)); }
};

void RandomiseLineParameters(LineTestRandom& random, LineParameters& parameters)
{
    const int counts[] = {0, 0, 1, 2, 4, 7, 90, -3};
    parameters.numCornerVertices = counts[random.Below(8)];
    parameters.numCapVertices = counts[random.Below(8)];
    parameters.textureMode = random.Below(3);
    parameters.widthMultiplier = random.Below(8) == 0 ? 0.0F : random.Range(0.01F, 3.0F);
    AnimationCurve::Keyframe keys[3];
    const int keyCount = 1 + random.Below(3);
    for (int k = 0; k < keyCount; ++k)
        keys[k] = AnimationCurve::Keyframe(float(k) / float(keyCount), random.Range(0.0F, 2.0F));
    parameters.widthCurve.Assign(keys, keys + keyCount);
    Gradient& gradient = parameters.colorGradient;
    const GradientMode modes[] = {kGradientModeBlend, kGradientModeFixed};
    gradient.m_Mode = modes[random.Below(2)];
    gradient.m_NumColorKeys = uint8_t(random.Below(11));
    gradient.m_NumAlphaKeys = uint8_t(random.Below(11));
    uint16_t colorTime = 0, alphaTime = 0;
    for (int k = 0; k < Gradient::kMaxNumKeys; ++k)
    {
        gradient.m_Keys[k].SetPacked(random.Next() ^ (random.Next() << 24));
        // Mostly rising times, sometimes repeated ones.
        colorTime = uint16_t(std::min(65535, colorTime + random.Below(16000)));
        alphaTime = uint16_t(std::min(65535, alphaTime + random.Below(16000)));
        gradient.m_ColorTimes[k] = colorTime;
        gradient.m_AlphaTimes[k] = alphaTime;
    }
}

std::vector<Vector3f> RandomLinePoints(LineTestRandom& random)
{
    // Mostly short lines, some long enough to be built in several runs of points.
    std::vector<Vector3f> points(random.Below(8) == 0 ? 60 + size_t(random.Below(150)) : 2 + size_t(random.Below(40)));
    Vector3f p(random.Range(-5, 5), random.Range(-5, 5), random.Range(-8, 8));
    for (Vector3f& point : points)
    {
        point = p;
        switch (random.Below(6))
        {
        case 0:
            break; // the same spot again
        case 1:
            p = p + Vector3f(random.Range(-0.01F, 0.01F), random.Range(-0.01F, 0.01F), 0);
            break;
        default:
            p = p + Vector3f(random.Range(-2, 2), random.Range(-2, 2), random.Range(-2, 2));
            break;
        }
    }
    // Now and then a hairpin: back to where the line was two points ago.
    if (points.size() > 3 && random.Below(3) == 0)
        points[2] = points[0];
    return points;
}

Matrix4x4f RandomLineMatrix(LineTestRandom& random)
{
    Matrix4x4f m;
    m.SetIdentity();
    if (random.Below(4) == 0)
        return m;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = random.Range(-2, 2);
    return m;
}
} // namespace

namespace
{
// First differing vertex between a build and the per-point emitters, as a message; empty when equal.
std::string CompareWithEmitters(const LineParameters& parameters, const std::vector<Vector3f>& points,
                                const Matrix4x4f& to, const Matrix4x4f& from)
{
    const std::vector<LineVertex> expected = BuildLineThroughEmitters(parameters, to, from, points);
    const BuiltLine built = BuildTestLine(parameters, points, to, from);
    std::ostringstream message;
    if (!built.guardIntact)
        return "wrote past its vertices";
    if (expected.size() != built.vertices.size())
        return "vertex counts differ";
    for (size_t v = 0; v < expected.size(); ++v)
        if (memcmp(&expected[v], &built.vertices[v], sizeof(LineVertex)) != 0)
        {
            message << "vertex " << v << " of " << expected.size() << " (points " << points.size() << ", corners "
                    << parameters.numCornerVertices << ", caps " << parameters.numCapVertices << "): ("
                    << built.vertices[v].position.x << ", " << built.vertices[v].position.y << ") colour " << std::hex
                    << built.vertices[v].color.GetPacked() << " expected (" << expected[v].position.x << ", "
                    << expected[v].position.y << ") colour " << expected[v].color.GetPacked();
            return message.str();
        }
    return std::string();
}

// 400 random lines (lengths 0, NaN and infinite points, segments along the eye ray included).
void ExpectRandomLinesMatchTheEmitters()
{
    LineParametersHolder parameters;
    LineTestRandom random{12345};
    const float nan = std::nanf("");
    const float infinity = INFINITY;
    for (int line = 0; line < 400; ++line)
    {
        RandomiseLineParameters(random, *parameters);
        std::vector<Vector3f> points = RandomLinePoints(random);
        if (line == 1)
            points.assign(points.size(), Vector3f(1, 2, 3)); // length 0
        if (line == 2)
            points[points.size() / 2].y = nan;
        if (line == 3)
            points[0].x = infinity;
        if (line == 4)
            for (size_t k = 0; k < points.size(); ++k)
                points[k] = Vector3f(1, 2, 3) * float(k + 1); // along the ray to the eye
        Matrix4x4f to = RandomLineMatrix(random);
        const Matrix4x4f from = RandomLineMatrix(random);
        if (line == 4)
            to = Matrix4x4f::identity;
        ASSERT_EQ("", CompareWithEmitters(*parameters, points, to, from)) << "line " << line;
    }
}

// Every point count from 2 to 40 with 1 to 6 corner steps: the corners' groups of four and their
// partial last groups, odd and even step counts, and the vector loops' ends at every offset.
void ExpectEveryGroupingMatchesTheEmitters()
{
    LineParametersHolder parameters;
    Matrix4x4f from;
    from.SetIdentity();
    from.Get(0, 1) = 0.25F;
    from.Get(2, 3) = 3.0F;
    for (int corners = 1; corners <= 6; ++corners)
        for (size_t count = 2; count <= 40; ++count)
        {
            parameters->numCornerVertices = corners;
            parameters->numCapVertices = int(count % 3);
            std::vector<Vector3f> points;
            for (size_t i = 0; i < count; ++i)
            {
                // Turns both ways, points on both sides of z = 0.
                const float a = float(i) * 0.9F;
                points.push_back(Vector3f(float(i), std::sin(a) * 2.0F, (i % 5 == 0 ? 1.0F : -4.0F) + std::cos(a)));
            }
            ASSERT_EQ("", CompareWithEmitters(*parameters, points, Matrix4x4f::identity, from)) << count << " points";
        }
}

// Restores the vector width the builds use.
struct WideLanesAllowed
{
    explicit WideLanesAllowed(bool allowed) { SetLineBuilderWideLanesAllowed(allowed); }
    ~WideLanesAllowed() { SetLineBuilderWideLanesAllowed(true); }
};
} // namespace

TEST(LineBuilder, BuildWritesWhatThePerPointEmittersWrite)
{
    ExpectRandomLinesMatchTheEmitters();
    ExpectEveryGroupingMatchesTheEmitters();
}

TEST(LineBuilder, FourLaneBuildsWriteWhatThePerPointEmittersWrite)
{
    // On a processor with AVX2 the builds take eight-lane forms; the four-lane ones must agree too.
    const WideLanesAllowed narrow(false);
    ExpectRandomLinesMatchTheEmitters();
    ExpectEveryGroupingMatchesTheEmitters();
}
