#include <gtest/gtest.h>

#include <climits>

#include "Runtime/GI/EnlightenHelpers.h"

TEST(GIGuids, AHashAndItsGuidAreTheSameBytesWithBytes0To7AsTheFirstWord)
{
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    Hash128 hash;
    hash.Set(bytes, 16);
    const Geo::GeoGuid guid = Hash128ToGuid(hash);
    EXPECT_EQ(0x0807060504030201ULL, guid.A);
    EXPECT_EQ(0x100F0E0D0C0B0A09ULL, guid.B);
    EXPECT_EQ(hash, GuidToHash128(guid));
    // Guid order is word 0 first, so a hash differing in byte 0 sorts before one differing in byte 8.
    EXPECT_LT(Hash128ToGuid(Hash128(1, 9)), Hash128ToGuid(Hash128(2, 0)));
}

TEST(GIGuids, InstanceIdentifiersRoundTripThroughTheirGuids)
{
    struct Case
    {
        int id;
        uint64_t word1;
    };
    const Case cases[] = {
        {0, 0}, {7, 0x7}, {-5, 0xFFFFFFFF00000005ULL}, {INT_MAX, 0x7FFFFFFFULL}, {INT_MIN, 0xFFFFFFFF80000000ULL}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const Geo::GeoGuid guid = InstanceIdToGuid(c.id);
        EXPECT_EQ(0u, guid.A);
        EXPECT_EQ(c.word1, guid.B);
        EXPECT_EQ(c.id, GuidToInstanceId(guid));
    }
}
