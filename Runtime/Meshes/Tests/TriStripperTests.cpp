#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "Runtime/Meshes/Adjacencies.h"
#include "Runtime/Meshes/Striper.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef std::array<uint32_t, 3> Tri;

// The same triangle with the same winding, started at its smallest index.
Tri Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<Tri> CanonicalList(const uint32_t* indices, size_t count)
{
    std::vector<Tri> tris;
    for (size_t i = 0; i + 2 < count; i += 3)
        tris.push_back(Canonical(indices[i], indices[i + 1], indices[i + 2]));
    std::sort(tris.begin(), tris.end());
    return tris;
}

std::vector<uint32_t> Strip(std::vector<uint32_t> list)
{
    TempIndices32 strip;
    EXPECT_TRUE(Stripify(list.data(), uint32_t(list.size()), strip));
    return std::vector<uint32_t>(strip.begin(), strip.end());
}

std::vector<uint32_t> Grid(uint32_t side)
{
    std::vector<uint32_t> list;
    for (uint32_t y = 0; y < side; ++y)
    {
        for (uint32_t x = 0; x < side; ++x)
        {
            const uint32_t a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            list.insert(list.end(), {a, c, b, b, c, d});
        }
    }
    return list;
}

// A closed latitude-longitude sphere with one vertex at each pole.
std::vector<uint32_t> Sphere(uint32_t rings, uint32_t segments)
{
    std::vector<uint32_t> list;
    const uint32_t top = 0, bottom = 1 + (rings - 1) * segments;
    auto at = [&](uint32_t ring, uint32_t seg) { return 1 + ring * segments + seg % segments; };
    for (uint32_t s = 0; s < segments; ++s)
    {
        list.insert(list.end(), {top, at(0, s), at(0, s + 1)});
        list.insert(list.end(), {bottom, at(rings - 2, s + 1), at(rings - 2, s)});
        for (uint32_t r = 0; r + 1 < rings - 1; ++r)
            list.insert(list.end(),
                        {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
    return list;
}
} // namespace

TEST(Stripify, SmallCases)
{
    EXPECT_EQ((std::vector<uint32_t>{7, 5, 6}), Strip({5, 6, 7}));
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}), Strip({0, 1, 2, 2, 1, 3}));
    EXPECT_TRUE(Strip({4}).empty());
    EXPECT_TRUE(Strip({4, 5}).empty());
    TempIndices32 strip = {9, 9};
    EXPECT_FALSE(Stripify(nullptr, 0, strip));
    EXPECT_TRUE(strip.empty());

    // Windings that disagree across the shared edge are not walked through it.
    const std::vector<uint32_t> disagree = {0, 1, 2, 1, 2, 3};
    const std::vector<uint32_t> joined = Strip(disagree);
    TempIndices32 back;
    Destripify(joined.data(), joined.size(), back);
    EXPECT_EQ(CanonicalList(disagree.data(), disagree.size()), CanonicalList(back.data(), back.size()));
    EXPECT_GT(joined.size(), 4U);
}

TEST(Stripify, EveryTriangleComesBackOnceInItsWinding)
{
    for (const std::vector<uint32_t>& list : {Grid(20), Sphere(12, 16), Grid(1)})
    {
        const std::vector<uint32_t> strip = Strip(list);
        EXPECT_EQ(list.size() / 3, CountTrianglesInStrip(strip.data(), strip.size()));
        TempIndices32 back;
        Destripify(strip.data(), strip.size(), back);
        EXPECT_EQ(CanonicalList(list.data(), list.size()), CanonicalList(back.data(), back.size()));
    }
}

TEST(Stripify, EdgeOfThreeTrianglesFails)
{
    const uint32_t list[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    TempIndices32 strip = {1};
    EXPECT_FALSE(Stripify(list, 9, strip));
    EXPECT_TRUE(strip.empty());

    Striper striper;
    STRIPERCREATE create;
    create.faceCount = 3;
    create.indices32 = list;
    EXPECT_FALSE(striper.Init(create));
    STRIPERRESULT result;
    EXPECT_FALSE(striper.Compute(result));
}

// Compact vertex numbers are linked through buckets per vertex, sparse ones through the sort of the
// edge records: both must give every face the same links, degenerate faces included, and the same
// strip, and both must refuse an edge of three faces.
TEST(Stripify, CompactAndSparseVertexNumbersGiveTheSameLinksAndStrip)
{
    // A fan, two faces with a repeated vertex (whose two equal edges link the face to itself, both
    // through the first of them), a lone face.
    std::vector<uint32_t> odd = {0, 1, 2, 0, 2, 3, 0, 3, 4, 1, 1, 9, 10, 11, 10, 6, 7, 8};
    std::vector<uint32_t> nonManifold = {0, 1, 2, 1, 0, 3, 0, 1, 4, 5, 6, 7};
    std::vector<std::vector<uint32_t>> lists = {Grid(20), Sphere(12, 16), odd, nonManifold};
    for (const std::vector<uint32_t>& compact : lists)
    {
        // Far above twice the edge count, and still in the same order.
        std::vector<uint32_t> sparse;
        for (uint32_t v : compact)
            sparse.push_back(0x40000000U + v * 7919U);
        std::vector<uint16_t> narrow(compact.begin(), compact.end());
        const uint32_t faces = uint32_t(compact.size() / 3);

        Tavlo::Adjacencies bucketed, sorted, bucketed16, added;
        const bool ok = bucketed.Init(nullptr, compact.data(), faces);
        EXPECT_EQ(&compact != &lists[3], ok);
        ASSERT_EQ(ok, sorted.Init(nullptr, sparse.data(), faces));
        ASSERT_EQ(ok, bucketed16.Init(narrow.data(), nullptr, faces));
        // Records added one face at a time and linked by the sort.
        added.faces.resize_uninitialized(faces);
        added.edges.resize_uninitialized(size_t(faces) * 3);
        for (uint32_t t = 0; t < faces; ++t)
            added.AddTriangle(compact[3 * t], compact[3 * t + 1], compact[3 * t + 2]);
        ASSERT_EQ(ok, added.CreateDatabase());
        if (!ok)
        {
            EXPECT_EQ(0U, bucketed.faceCount);
            EXPECT_EQ(0U, sorted.faceCount);
            continue;
        }
        for (uint32_t t = 0; t < faces; ++t)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(sorted.faces[t].links[k], bucketed.faces[t].links[k]) << t << " " << k;
                EXPECT_EQ(added.faces[t].links[k], bucketed.faces[t].links[k]) << t << " " << k;
                EXPECT_EQ(bucketed.faces[t].links[k], bucketed16.faces[t].links[k]) << t << " " << k;
                EXPECT_EQ(sparse[3 * t + k], sorted.faces[t].vertexRefs[k]);
            }
        }
        std::vector<uint32_t> mapped;
        for (uint32_t v : Strip(compact))
            mapped.push_back(0x40000000U + v * 7919U);
        EXPECT_EQ(mapped, Strip(sparse));
    }
}

// Triangle counts of 2^30 and more overflowed the neighbour index stored in an adjacency link.
TEST(Stripify, TooManyTrianglesForTheLinksFail)
{
    const uint32_t list[] = {0, 1, 2};
    Striper striper;
    STRIPERCREATE create;
    create.faceCount = 1U << 30;
    create.indices32 = list;
    EXPECT_FALSE(striper.Init(create));
}

TEST(Destripify, WindingFollowsThePosition)
{
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    TempIndices16 tris = {9, 9, 9, 9, 9, 9};
    Destripify(strip, 6, tris);
    EXPECT_EQ((TempIndices16{9, 9, 9, 9, 9, 9, 0, 1, 2, 3, 2, 4}), tris);
    TempIndices32 wide;
    Destripify(strip, 4, wide);
    EXPECT_EQ((TempIndices32{0, 1, 2}), wide);
    Destripify(strip, 2, wide);
    EXPECT_EQ(3U, wide.size());
    EXPECT_EQ(2U, CountTrianglesInStrip(strip, 6));
    EXPECT_EQ(0U, CountTrianglesInStrip(strip, 2));

    const uint32_t square[] = {0, 1, 2, 3};
    uint32_t out[6];
    EXPECT_TRUE(Destripify(square, 4, out, 6));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), std::vector<uint32_t>(out, out + 6));
}

// The buffer form wrote every triangle of the strip whatever size the caller gave.
TEST(Destripify, BufferFormNeverWritesPastItsSize)
{
    const uint16_t strip[] = {0, 1, 2, 3, 4};
    uint16_t out[9];
    std::fill(out, out + 9, uint16_t(0xEEEE));
    LogCapture log;
    EXPECT_FALSE(Destripify(strip, 5, out, 4));
    EXPECT_NE(std::string::npos, log.Text().find("Destripify: the output buffer is too small"));
    EXPECT_EQ(0, out[0]);
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(0xEEEE, out[i]) << i;
}
