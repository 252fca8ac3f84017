// Cube-face edge fixup and the cubemap convolution filter: seams agree after the fixup, the filter
// equals a brute-force weighted mean over every texel of the cube inside the cone, spherical
// harmonics keep a constant cube constant, and progress is reported per face.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Textures/CubemapConvolution.h"
#include "Runtime/Textures/CubemapEdgeFixup.h"

namespace
{
// Six square faces of repeatable noise. Two levels built with the same size, channels and seed are
// identical, so one can be altered and the other kept as the reference.
struct CubeLevel
{
    CImageSurface faces[6];
    CubeLevel(int size, int channels, uint32_t seed)
    {
        for (CImageSurface& face : faces)
        {
            face.Init(size, size, channels);
            for (int i = 0; i < size * size * channels; ++i)
            {
                // The unsigned product wraps at 32 bits by definition. Dropping the low 8 bits
                // leaves 24, which a float holds exactly, so the values lie in [0, 1). A seed of 0
                // works too: its first value is about 0.236. The seed runs on from face to face,
                // so the faces differ.
                seed = seed * 1664525u + 1013904223u;
                face.m_Pixels[i] = float(seed >> 8) / float(1 << 24);
            }
        }
    }
    void Fill(float value)
    {
        for (CImageSurface& face : faces)
            for (int i = 0; i < face.m_Width * face.m_Height * face.m_ChannelCount; ++i)
                face.m_Pixels[i] = value;
    }
};

struct EdgeTexel
{
    int x, y;
};
// Texel k of an edge walk (0 left, 1 right, 2 top, 3 bottom), reversed as the fixup pairs them.
EdgeTexel AlongEdge(int edge, int k, int size, bool reversed)
{
    // On a face of size 8, k = 2 reversed gives i = 5, so the right edge yields texel (7, 5)
    // instead of (7, 2).
    const int last = size - 1, i = reversed ? last - k : k;
    switch (edge)
    {
    case 0:
        return {0, i};
    case 1:
        return {last, i};
    case 2:
        return {i, 0};
    default:
        return {i, last};
    }
}

// The filter runs the rows of each face as jobs.
class CubemapFilterTest : public testing::Test
{
protected:
    // Only the tests on this fixture start the job system; the edge, geometry and spherical
    // harmonics tests run without it.
    void SetUp() override { CreateJobSystem(); }
    void TearDown() override { DestroyJobSystem(); }
};

TEST(CubemapEdgeFixup, EdgesAndCornersAgreeAndOnlyTheFixupWidthChanges)
{
    const int size = 8;
    // Type 9 stands for a value outside 1 to 4: the borders must still agree, but nothing further
    // in may move.
    for (int type : {1, 2, 3, 4, 9})
        for (int width : {1, 3, 100})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " width " << width);
            CubeLevel level(size, 3, 7);
            CubeLevel before(size, 3, 7);
            FixupCubeEdges(level.faces, type, width);
            for (int face = 0; face < 6; ++face)
                for (int edge = 0; edge < 4; ++edge)
                {
                    // The table gives, for a face and one of its edges, the neighbouring face and
                    // which of that face's edges touches it.
                    const int other = sg_CubeNgh[face][edge][0], otherEdge = sg_CubeNgh[face][edge][1];
                    // The walk runs backwards when both edges have the same number or when the
                    // numbers add up to 3, such as right (1) with top (2). There k = 0 is texel
                    // (7, 0) on both faces.
                    const bool reversed = otherEdge == edge || edge + otherEdge == 3;
                    // The walk includes both end texels. Three faces meet at a corner, so
                    // comparing every pair of edges also makes all three corner texels agree.
                    for (int k = 0; k < size; ++k)
                    {
                        const EdgeTexel a = AlongEdge(edge, k, size, false),
                                        b = AlongEdge(otherEdge, k, size, reversed);
                        for (int c = 0; c < 3; ++c)
                            ASSERT_FLOAT_EQ(level.faces[face].GetSurfaceTexelPtr(a.x, a.y)[c],
                                            level.faces[other].GetSurfaceTexelPtr(b.x, b.y)[c])
                                << "face " << face << " edge " << edge << " k " << k;
                    }
                }
            // Texels deeper than the effective width (min(width, size / 2)) - 1 stay as they were.
            const int depth = std::min(width, size / 2);
            // Widths 1, 3 and 100 give depths 1, 3 and 4. At depth 1 just the border texels are
            // averaged, so every inner texel must keep its value.
            const bool moves = depth > 1 && type >= 1 && type <= 4;
            for (int face = 0; face < 6; ++face)
                for (int y = 1; y < size - 1; ++y)
                    for (int x = 1; x < size - 1; ++x)
                    {
                        // Distance to the nearest border: texel (2, 5) on a face of size 8 gives
                        // 2. With width 3 it may change and is skipped, while texel (3, 3) has
                        // distance 3 and must be untouched.
                        const int inward = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
                        if (inward < depth && moves)
                            continue;
                        EXPECT_EQ(before.faces[face].GetSurfaceTexelPtr(x, y)[0],
                                  level.faces[face].GetSurfaceTexelPtr(x, y)[0]);
                    }
        }
}

TEST(CubemapEdgeFixup, SingleTexelFacesAreAveragedAndTheDirectionTypesLeaveLargerFacesAlone)
{
    CubeLevel one(1, 1, 0);
    // The sum is 6 over six faces, so each face must end at 1. Such a face has no separate edges,
    // and the average is taken even for type 5.
    const float reds[6] = {0, 6, 0, 0, 0, 0};
    for (int f = 0; f < 6; ++f)
        one.faces[f].m_Pixels[0] = reds[f];
    FixupCubeEdges(one.faces, 5, 1);
    for (const CImageSurface& face : one.faces)
        EXPECT_FLOAT_EQ(1.0f, face.m_Pixels[0]);

    CubeLevel level(4, 4, 3), before(4, 4, 3);
    // All calls work on the same level, so a change made by any one of them is still there at the
    // final comparison.
    for (int type : {0, 5, 6, 7})
        FixupCubeEdges(level.faces, type, 2);
    // A width of 0 switches the fixup off even for a type that otherwise averages the edges.
    FixupCubeEdges(level.faces, 2, 0);
    // 4 x 4 texels of 4 channels make the 64 floats per face. The comparison is exact, because
    // untouched data needs no tolerance.
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(std::vector<float>(before.faces[f].m_Pixels, before.faces[f].m_Pixels + 64),
                  std::vector<float>(level.faces[f].m_Pixels, level.faces[f].m_Pixels + 64));
}

TEST(CubemapConvolution, TexelGeometryCoversTheSphere)
{
    // Size 1 is the extreme case, where a single texel spans a whole face and covers a sixth of
    // the sphere. Size 9 adds a face that has a texel exactly in its middle.
    for (int size : {1, 4, 9})
    {
        double total = 0;
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    total += TexelCoordSolidAngle(face, float(x), float(y), size);
                    float direction[3];
                    TexelCoordToVect(face, float(x), float(y), size, direction, 0);
                    EXPECT_NEAR(1.0,
                                std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                          direction[2] * direction[2]),
                                1e-5);
                    // The starting value -1 matches no face, so a lookup that failed to write its
                    // result would fail the check below.
                    int found = -1, u = -1, v = -1;
                    VectToTexelCoord(direction, size, &found, &u, &v);
                    EXPECT_EQ(face, found);
                }
        // The solid angles of all texels together must make up the full sphere, 4 pi, whatever the
        // resolution.
        EXPECT_NEAR(4 * M_PI, total, 1e-4) << size;
    }
    // Face centres point along the face normals.
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
    {
        float direction[3];
        // With size 1 the centre of the only texel is the centre of the face, so the direction is
        // the normal itself.
        TexelCoordToVect(face, 0, 0, 1, direction, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(normals[face][i], direction[i]);
    }
}

// The filter's result for one destination texel, from every source texel of the cube.
std::vector<double> BruteForce(const CubeLevel& source, const float* centre, float cosThreshold, int type,
                               bool solidAngle, const float* table)
{
    // Every texel of the cube is tested, 384 of them for size 8, with no shortcut by face or
    // region. The sums are doubles, so rounding here stays far below the tolerance of the
    // comparison.
    const int size = source.faces[0].m_Width;
    std::vector<double> sums(3, 0.0);
    double weights = 0;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                float n[3];
                TexelCoordToVect(face, float(x), float(y), size, n, 0);
                // Both vectors have unit length, so the dot product is the cosine of the angle
                // between them. A smaller cosine means a wider angle, hence texels below the
                // threshold lie outside the cone.
                const float c = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
                if (c < cosThreshold)
                    continue;
                // Type 1 takes its weight from the table, where a cosine of 1 reads entry 4095.
                // The index needs a cosine that is not negative, which holds because the caller's
                // cone reaches at most 90 degrees from its centre. Other types weigh each texel
                // equally.
                double w = type == 1 ? table[int(c * 4095)] : 1.0;
                if (solidAngle)
                    w *= TexelCoordSolidAngle(face, float(x), float(y), size);
                for (int i = 0; i < 3; ++i)
                    sums[i] += w * source.faces[face].GetSurfaceTexelPtr(x, y)[i];
                weights += w;
            }
    // A narrow cone can fall between the texel centres, and dividing by a zero weight would give
    // no usable colour.
    if (weights == 0)
    {
        // No texel in the cone: the source texel in the centre's direction.
        const float* nearest = GetCubeMapTexelPtr(centre, const_cast<CImageSurface*>(source.faces));
        return {nearest[0], nearest[1], nearest[2]};
    }
    for (double& s : sums)
        s /= weights;
    return sums;
}

TEST_F(CubemapFilterTest, FilteredTexelsAreTheWeightedMeanOfEverySourceTexelInTheCone)
{
    const int size = 8;
    CubeLevel source(size, 3, 11);
    for (const auto& c : {std::make_pair(0, false), std::make_pair(1, true)})
        for (float filterAngle : {0.0f, 50.0f, 120.0f})
        {
            SCOPED_TRACE(testing::Message() << "type " << c.first << " angle " << filterAngle);
            // The destination starts as noise, so a texel the filter failed to write would not
            // match. Its size differs from the source, which keeps the two resolutions from being
            // mixed up unnoticed.
            CubeLevel destination(4, 3, 0);
            PrecomputeContext context;
            // The tables must be built for the same type, source size and angle as the filter call
            // that follows. BruteForce reads the same weights, so this test checks which texels
            // are gathered and how they are combined, not the table's own values.
            PrecomputeFilterLookupTables(&context, unsigned(c.first), size, filterAngle, 0, 1.0f);
            ProgressContext progress;
            FilterCubeSurfaces(source.faces, destination.faces, filterAngle, c.first, c.second, 1.0f, 0, 0, 0, 1.0f,
                               context, progress);
            const float texelAngle = std::atan2(1.0f, float(size)) * 57.295776f;
            // The filter angle spans the whole cone, so half of it is the reach from the centre:
            // 50 gives 25 and 120 gives 60 degrees. An angle of 0 is raised to that of one source
            // texel, atan(1 / 8) or about 7.1 degrees.
            const float angle = std::min(90.0f, std::max(texelAngle, filterAngle * 0.5f));
            const float cosThreshold = std::cos(angle * 0.017453292f);
            for (int face = 0; face < 6; ++face)
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                    {
                        float centre[3];
                        // The centre is computed with the destination's size, 4, while BruteForce
                        // uses the source's size, 8, for its texels.
                        TexelCoordToVect(face, float(x), float(y), 4, centre, 0);
                        const std::vector<double> expected =
                            BruteForce(source, centre, cosThreshold, c.first, c.second, context.m_Table);
                        for (int i = 0; i < 3; ++i)
                            ASSERT_NEAR(expected[size_t(i)], destination.faces[face].GetSurfaceTexelPtr(x, y)[i], 1e-5)
                                << "face " << face << " texel " << x << ", " << y;
                    }
        }
}

TEST_F(CubemapFilterTest, TheMipChainKeepsAConstantCubeAndReportsEachFace)
{
    CubeLevel source0(8, 4, 0), source1(4, 4, 0);
    source0.Fill(0.25f);
    source1.Fill(0.25f);
    // Two source levels and three destination levels of six faces each; face f of a level is at
    // level * 6 + f.
    std::vector<CImageSurface> sourceLevels(12), destinationLevels(18);
    // The chain's arrays hold the levels one after another.
    CImageSurface* source = sourceLevels.data();
    CImageSurface* destination = destinationLevels.data();
    const int sizes[3] = {8, 4, 2};
    for (int level = 0; level < 3; ++level)
        for (int face = 0; face < 6; ++face)
        {
            destination[level * 6 + face].Init(sizes[level], sizes[level], 4);
            // The source has no surfaces for the last destination level. Index 12 would lie past
            // the end of the array, so the filter has to make the 2 x 2 level from a level that
            // exists.
            if (level < 2)
            {
                source[level * 6 + face].Init(sizes[level], sizes[level], 4);
                for (int i = 0; i < sizes[level] * sizes[level] * 4; ++i)
                    source[level * 6 + face].m_Pixels[i] = 0.25f;
            }
        }
    std::vector<float> reported;
    CubemapgenOptions options;
    options.m_FilterType = 1;
    // Angles are indexed by destination level. Level 0 is not filtered, so it needs none.
    options.m_FilterAngles[1] = 40;
    options.m_FilterAngles[2] = 80;
    options.m_EdgeFixupType = 2;
    options.m_EdgeFixupWidth = 1;
    options.m_SolidAngleWeighting = true;
    options.m_ProgressUser = &reported;
    // The lambda captures nothing and gets the vector through m_ProgressUser, so the vector has to
    // outlive the filter call.
    options.m_ProgressCallback = [](void* user, float progress)
    { static_cast<std::vector<float>*>(user)->push_back(progress); };
    FilterCubeMapMipChain(source, destination, 3, options, 1.0f);
    // A weighted mean of equal values is that value, and so is an average across an edge, so
    // neither step may shift the constant at any level. This also shows that the weights are
    // normalised.
    for (int i = 0; i < 18; ++i)
        for (int t = 0; t < destination[i].m_Width * destination[i].m_Height * 4; ++t)
            ASSERT_NEAR(0.25f, destination[i].m_Pixels[t], 1e-6) << "surface " << i;
    // Level 0 is a copy; levels 1 and 2 report each face, ending at their share of the range.
    ASSERT_EQ(12u, reported.size());
    // Each of the three levels owns a third of the range, and each face a sixth of that, or 1/18.
    // Level 1 starts at 1/3, so its first report is about 0.389 and its sixth is 2/3.
    EXPECT_NEAR(1.0f / 3 + 1.0f / 18, reported[0], 1e-6);
    EXPECT_NEAR(2.0f / 3, reported[5], 1e-6);
    EXPECT_NEAR(1.0f, reported[11], 1e-6);
}

TEST(CubemapConvolution, SphericalHarmonicsKeepAConstantAndSmoothAGradient)
{
    // The source has three channels and the destination four, so the filter must supply the alpha
    // itself.
    CubeLevel source(8, 3, 0), destination(4, 4, 0);
    source.Fill(0.5f);
    PrecomputeContext context;
    SHFilterCubeMap(source.faces, destination.faces, true, 0, context);
    for (const CImageSurface& face : destination.faces)
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_NEAR(0.5f, face.m_Pixels[i * 4],
                        1e-3); // sampled on 8 x 8 faces, the higher bands are not quite orthogonal
            EXPECT_FLOAT_EQ(1.0f, face.m_Pixels[i * 4 + 3]) << "alpha 1 for a source without it";
        }
    // A source equal to the x of each direction: irradiance keeps the band-1 shape at 2/3 strength.
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                float d[3];
                TexelCoordToVect(face, float(x), float(y), 8, d, 0);
                // Only the first channel is replaced; the other two keep the constant from before
                // and are not checked again.
                source.faces[face].GetSurfaceTexelPtr(x, y)[0] = d[0];
            }
    SHFilterCubeMap(source.faces, destination.faces, true, 0, context);
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                float d[3];
                TexelCoordToVect(face, float(x), float(y), 4, d, 0);
                // Cosine weighting scales band 1 by 2/3 relative to band 0, which is why the
                // constant above kept its full value and the gradient does not. Around the
                // negative x direction the expected value falls to nearly -2/3, so the result must
                // not be clamped at zero.
                EXPECT_NEAR(2.0f / 3.0f * d[0], destination.faces[face].GetSurfaceTexelPtr(x, y)[0], 0.01f);
            }
}
} // namespace
