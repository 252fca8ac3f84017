#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "Runtime/Core/Geometry/PlaneColliderCache.h"
#include "Runtime/Core/Hashing/MurmurHash.h"

using Cache = PlaneColliderCache_dense_hashmap;

namespace
{
uint64_t ExpectedKey(int32_t x, int32_t y, int32_t z, uint32_t code)
{
    const int32_t cell[3] = {x, y, z};
    return MurmurHash64A(cell, 12, 0xDEADBEEF186726FEULL) ^ code;
}
} // namespace

TEST(PlaneColliderCache, DirectionCodesPreferXThenYThenZ)
{
    struct Case
    {
        Vector3f direction;
        uint32_t code;
    } cases[] = {
        {Vector3f(1, 0, 0), 0},  {Vector3f(-1, 0, 0), 1},    {Vector3f(0, 2, 0), 2}, {Vector3f(0, -2, 1), 3},
        {Vector3f(0, 0, 3), 4},  {Vector3f(0.1F, 0, -3), 5}, {Vector3f(1, 1, 0), 0}, {Vector3f(-1, 1, 1), 1},
        {Vector3f(0, -1, 1), 3}, {Vector3f(0, 1, -1), 2},    {Vector3f(0, 0, 0), 1}, {Vector3f(-0.0F, 0, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, Cache::CalculateDirectionCode(c.direction))
            << c.direction.x << "," << c.direction.y << "," << c.direction.z;
}

TEST(PlaneColliderCache, KeysHashTheFlooredCellWithATallVerticalCell)
{
    struct Case
    {
        Vector3f position;
        float cellSize;
        int32_t x, y, z;
    } cases[] = {
        {Vector3f(0, 0, 0), 1, 0, 0, 0},
        {Vector3f(-0.5F, 0, 0), 1, -1, 0, 0},
        {Vector3f(0, 3, 0), 1, 0, 0, 0}, // the vertical cell is 4 s tall
        {Vector3f(0, 4, 0), 1, 0, 1, 0},
        {Vector3f(0, -0.1F, 0), 1, 0, -1, 0},
        {Vector3f(5.5F, 9, -7), 2, 2, 1, -4},
        // Quotients that are not finite or do not fit an integer convert without undefined behaviour.
        {Vector3f(1, 1, 1), 0, INT_MIN, INT_MIN, INT_MIN},
        {Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 3e38F), 1, INT_MIN, 0, INT_MIN},
        {Vector3f(-3e9F, 2147483520.0F, 0), 0.5F, INT_MIN, 1073741760, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.y << "," << c.position.z << " s "
                                        << c.cellSize);
        EXPECT_EQ(ExpectedKey(c.x, c.y, c.z, 0), Cache::CalculateKey(c.position, Vector3f(1, 0, 0), c.cellSize));
        EXPECT_EQ(ExpectedKey(c.x, c.y, c.z, 5), Cache::CalculateKey(c.position, Vector3f(0, 0, -1), c.cellSize));
    }
}

TEST(PlaneColliderCache, ReplaceAndFindShareEntriesByCellAndDirection)
{
    Cache cache;
    EXPECT_EQ(32u, cache.bucket_count());
    const float s = 2;
    Vector3f point, normal;
    int32_t id1 = 0, id2 = 0;
    EXPECT_FALSE(cache.Find(Vector3f(0, 0, 0), Vector3f(1, 0, 0), point, normal, id1, id2, s));
    EXPECT_EQ(0, id1);

    cache.Replace(Vector3f(0.5F, 1, 0.5F), Vector3f(1, 0.2F, 0), Vector3f(1, 2, 3), Vector3f(0, 1, 0), 7, 8, s);
    // Same cell (0, 6 is still below 4 s = 8) and same dominant signed axis.
    ASSERT_TRUE(cache.Find(Vector3f(1.9F, 6, 0), Vector3f(1, 1, 0), point, normal, id1, id2, s));
    EXPECT_EQ(Vector3f(1, 2, 3), point);
    EXPECT_EQ(Vector3f(0, 1, 0), normal);
    EXPECT_EQ(7, id1);
    EXPECT_EQ(8, id2);
    EXPECT_FALSE(cache.Find(Vector3f(1.9F, 6, 0), Vector3f(-1, 0, 0), point, normal, id1, id2, s));
    EXPECT_FALSE(cache.Find(Vector3f(2.1F, 6, 0), Vector3f(1, 0, 0), point, normal, id1, id2, s));

    cache.Replace(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(4, 5, 6), Vector3f(1, 0, 0), -1, 42, s);
    EXPECT_EQ(1u, cache.size());
    ASSERT_TRUE(cache.Find(Vector3f(0.5F, 1, 0.5F), Vector3f(1, 0, 0), point, normal, id1, id2, s));
    EXPECT_EQ(Vector3f(4, 5, 6), point);
    EXPECT_EQ(-1, id1);
    EXPECT_EQ(42, id2);

    // Growth keeps every entry.
    for (int i = 0; i < 1000; ++i)
        cache.Replace(Vector3f(float(i) * s, 0, 0), Vector3f(0, 0, 1), Vector3f(float(i), 0, 0), Vector3f(0, 0, 1), i,
                      -i, s);
    EXPECT_EQ(1001u, cache.size());
    for (int i = 0; i < 1000; i += 37)
    {
        ASSERT_TRUE(cache.Find(Vector3f(float(i) * s + 0.1F, 0, 0), Vector3f(0, 0, 1), point, normal, id1, id2, s));
        EXPECT_EQ(i, id1);
    }
}

// Regression: a computed key equal to the map's reserved empty or deleted key was inserted, which
// breaks the map, or was found although never stored.
TEST(PlaneColliderCache, ReservedKeysAreNeverStoredOrFound)
{
    Cache cache;
    const Cache::PlaneData data = {Vector3f(1, 1, 1), Vector3f(0, 1, 0), 1, 2};
    cache.ReplaceByKey(123, data);
    Cache::PlaneData found = {};
    for (uint64_t reserved : {Cache::kEmptyKey, Cache::kDeletedKey})
    {
        EXPECT_FALSE(cache.FindByKey(reserved, found));
        cache.ReplaceByKey(reserved, data);
        EXPECT_FALSE(cache.FindByKey(reserved, found));
    }
    EXPECT_EQ(1u, cache.size());
    ASSERT_TRUE(cache.FindByKey(123, found));
    EXPECT_EQ(2, found.id2);
    EXPECT_FALSE(cache.FindByKey(124, found));
}

// Regression: the cache grew by an entry for every new cell met, without end, for a system sweeping
// a large world; it now empties itself when full and keeps its table's size.
TEST(PlaneColliderCache, StaysWithinItsBoundHoweverManyCellsAreMet)
{
    Cache cache;
    const Cache::PlaneData data = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1, 1};
    const float s = 0.5F;
    auto at = [s](int i) { return Vector3f(float(i % 1000) * s, 0, float(i / 1000) * s); };
    Cache::PlaneData found = {};
    size_t buckets = 0;
    for (int i = 0; i < 200000; ++i)
    {
        cache.ReplaceByKey(Cache::CalculateKey(at(i), Vector3f(0, -1, 0), s), data);
        ASSERT_LE(cache.size(), Cache::kMaxEntries) << i;
        if (size_t(i) + 1 == Cache::kMaxEntries)
        {
            buckets = cache.bucket_count();
            // Overwriting a present key when full keeps everything.
            cache.ReplaceByKey(Cache::CalculateKey(at(0), Vector3f(0, -1, 0), s), data);
            ASSERT_EQ(Cache::kMaxEntries, cache.size());
            EXPECT_TRUE(cache.FindByKey(Cache::CalculateKey(at(1), Vector3f(0, -1, 0), s), found));
        }
    }
    EXPECT_EQ(buckets, cache.bucket_count()) << "the table does not grow once full";
    // The newest entries are served; the ones before the last emptying are gone.
    EXPECT_TRUE(cache.FindByKey(Cache::CalculateKey(at(199999), Vector3f(0, -1, 0), s), found));
    EXPECT_FALSE(cache.FindByKey(Cache::CalculateKey(at(0), Vector3f(0, -1, 0), s), found));
}
