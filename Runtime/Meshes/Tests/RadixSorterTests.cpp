/*
 * Sorts keys with RadixSorter and checks the indices it returns, first on small hand-traced
 * arrays, then on a million random keys against std::stable_sort. A sorter starts from the order
 * its last call left, so chained sorts refine one another, and an unrelated sort needs
 * ResetIndices or a new sorter if the order of ties matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/Meshes/RadixSorter.h"

namespace
{
// Sorting indices instead of keys makes ties visible: keys {5, 1, 5} give {1, 0, 2}.
template<class T>
std::vector<uint32_t> StableOrder(const std::vector<T>& keys)
{
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

std::vector<uint32_t> Indices(const RadixSorter& s, size_t n)
{
    return std::vector<uint32_t>(s.GetIndices(), s.GetIndices() + n);
}
} // namespace

TEST(RadixSorter, SmallCases)
{
    // Read as unsigned, -1 is 0xFFFFFFFF and -2 is 0xFFFFFFFE, so the same bits sort after 0 and 1
    // when the last argument is false.
    const int32_t mixed[] = {-1, 0, 1, -2};
    RadixSorter s;
    s.Sort(reinterpret_cast<const uint32_t*>(mixed), 4, true);
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 1, 2}), Indices(s, 4));
    RadixSorter u;
    u.Sort(reinterpret_cast<const uint32_t*>(mixed), 4, false);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 0}), Indices(u, 4));

    const float negatives[] = {-1.25F, -1.5F, -1.25F, -3.0F};
    RadixSorter f;
    f.Sort(negatives, 2);
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), Indices(f, 2));
    f.Sort(negatives, 4);
    // Indices 0 and 2 both hold -1.25 and may come out in either order, so just the first two
    // places are checked.
    EXPECT_EQ(3U, f.GetIndices()[0]);
    EXPECT_EQ(1U, f.GetIndices()[1]);

    const float zeros[] = {1.0F, 0.0F, -0.0F, -2.0F};
    RadixSorter z;
    z.Sort(zeros, 4);
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}), Indices(z, 4));

    const uint32_t sorted[] = {1, 1, 5, 9, 9, 200};
    RadixSorter id;
    id.Sort(sorted, 6, false);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Indices(id, 6));
    id.Sort(sorted, 0, false); // reads nothing
}

TEST(RadixSorter, MatchesStableSortForEveryKeyKind)
{
    const size_t n = 1000000;
    std::mt19937 rng(5);
    std::vector<uint32_t> unsignedKeys(n);
    std::vector<int32_t> signedKeys(n);
    std::vector<float> floatKeys(n);
    std::uniform_real_distribution<float> dist(-1e6F, 1e6F);
    for (size_t i = 0; i < n; ++i)
    {
        unsignedKeys[i] = i % 3 == 0 ? rng() & 0xFFFF : rng(); // some duplicates
        signedKeys[i] = int32_t(rng()) >> (i % 2 ? 16 : 0);
        floatKeys[i] = i % 7 == 0 ? (i % 14 == 0 ? 0.0F : -0.0F) : dist(rng);
    }
    RadixSorter s;
    s.Sort(unsignedKeys.data(), uint32_t(n), false);
    EXPECT_EQ(StableOrder(unsignedKeys), Indices(s, n));
    s.ResetIndices(); // else the unsigned order breaks ties
    s.Sort(reinterpret_cast<const uint32_t*>(signedKeys.data()), uint32_t(n), true);
    EXPECT_EQ(StableOrder(signedKeys), Indices(s, n));

    // Floats: equal negative keys may come out reversed, so compare the keys in sorted order.
    RadixSorter f;
    f.Sort(floatKeys.data(), uint32_t(n));
    std::vector<float> expected = floatKeys;
    std::sort(expected.begin(), expected.end());
    std::vector<float> got(n);
    for (size_t i = 0; i < n; ++i)
        got[i] = floatKeys[f.GetIndices()[i]];
    // Float == takes 0.0F and -0.0F as equal, so the order std::sort gives the zeros doesn't
    // matter.
    EXPECT_EQ(expected, got);
    // Equal keys would hide an index that appears twice in place of another, so check that the
    // indices are a permutation.
    std::vector<uint32_t> all(f.GetIndices(), f.GetIndices() + n);
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(i, all[i]);
}

TEST(RadixSorter, ChainedSortsGiveLexicographicOrder)
{
    const size_t n = 5000;
    std::mt19937 rng(9);
    std::vector<uint32_t> a(n), b(n), c(n);
    for (size_t i = 0; i < n; ++i)
    {
        a[i] = rng() % 5;
        b[i] = rng() % 7;
        c[i] = rng() % 300;
    }
    RadixSorter s;
    // Least significant key first: each later sort is stable and keeps the earlier order among its
    // ties.
    s.Sort(c.data(), uint32_t(n), false).Sort(b.data(), uint32_t(n), false).Sort(a.data(), uint32_t(n), false);
    const std::vector<uint32_t> got = Indices(s, n);
    for (size_t k = 1; k < n; ++k)
    {
        const uint32_t p = got[k - 1], q = got[k];
        // With the index last in the tuple, entries equal in a, b and c must stay in ascending
        // index order.
        ASSERT_LE(std::tie(a[p], b[p], c[p], p), std::tie(a[q], b[q], c[q], q)) << k;
    }
}
