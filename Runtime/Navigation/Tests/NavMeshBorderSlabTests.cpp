#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/NavMesh.h"

namespace
{
TEST(NavMeshBorderSlabs, PairsRunAlongTheBorderIncreasingAndDiagonalSidesGiveNone)
{
    // Three points of an edge running from (4, 1, 8) to (4, 3, 0) on a line of constant x.
    const float alongZ[9] = {4.0f, 1.0f, 8.0f, 4.0f, 2.5f, 3.0f, 4.0f, 3.0f, 0.0f};
    // The same shape on a line of constant z, running up in x.
    const float alongX[9] = {0.0f, 1.0f, 6.0f, 3.0f, 2.5f, 6.0f, 8.0f, 3.0f, 6.0f};
    const struct
    {
        const char* name;
        const float* points;
        int side;
        std::vector<float> pairs;
    } cases[] = {
        {"side 0, reversed to run up z", alongZ, 0, {0.0f, 3.0f, 3.0f, 2.5f, 8.0f, 1.0f}},
        {"side 4 likewise", alongZ, 4, {0.0f, 3.0f, 3.0f, 2.5f, 8.0f, 1.0f}},
        {"side 2, already running up x", alongX, 2, {0.0f, 1.0f, 3.0f, 2.5f, 8.0f, 3.0f}},
        {"side 6 likewise", alongX, 6, {0.0f, 1.0f, 3.0f, 2.5f, 8.0f, 3.0f}},
        {"side 2 of a line of constant x: no length along x, kept as given reversed",
         alongZ,
         2,
         {4.0f, 3.0f, 4.0f, 2.5f, 4.0f, 1.0f}},
        {"diagonal side 1", alongZ, 1, {0, 0, 0, 0, 0, 0}},
        {"diagonal side 3", alongX, 3, {0, 0, 0, 0, 0, 0}},
        {"diagonal side 5", alongZ, 5, {0, 0, 0, 0, 0, 0}},
        {"diagonal side 7", alongX, 7, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> pairs(6, -99.0f);
        makeDetailEdgeSlabs(pairs.data(), c.points, 3, c.side);
        EXPECT_EQ(c.pairs, pairs);
    }
}
} // namespace
