/*
 * Checks the hash-keyed sorted set, the comparison of two such sets and the sorted GUID vector
 * against hand-written results, and the comparison also against std::set_difference on generated
 * sets. HashSetOf fills a set with push_back in the order given, duplicates included, and the
 * SortedKeysOf overloads read the keys back in iteration order without sorting them. Sorting and
 * dropping duplicates is thus left to the container, and an expected vector fails on a wrong order
 * as well as on a wrong key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "Runtime/GI/Enlighten/SortedHashArray.h"

namespace
{
const Hash128 kKeyA(1, 0);
const Hash128 kKeyB(2, 0);
const Hash128 kKeyC(3, 0);

// Functor is the set's own key getter, so one helper serves sets of plain hashes and sets of
// records with further fields.
template<class Record, class Functor>
std::vector<Hash128> SortedKeysOf(const SortedHashArray<Record, Functor>& set)
{
    std::vector<Hash128> keys;
    for (const Record& record : set)
        keys.push_back(Functor()(record));
    return keys;
}

SortedHashArray<Hash128> HashSetOf(std::initializer_list<Hash128> hashes)
{
    SortedHashArray<Hash128> set;
    for (const Hash128& hash : hashes)
        set.push_back(hash);
    return set;
}

// Overload for the add and remove lists of a JobArray. The keys come out in the order the list
// holds them, so the tests also pin the order in which differences are reported.
template<class Record>
std::vector<Hash128> SortedKeysOf(const dynamic_array<Record>& records)
{
    std::vector<Hash128> keys;
    for (const Record& record : records)
        keys.push_back(DefaultHashFunctor()(record));
    return keys;
}
} // namespace

TEST(SortedHashArrayTest, KeysOrderByTheirFirstWordThenTheSecondUnsignedAndDuplicatesGo)
{
    // The words with the top bit set would be negative as signed numbers and sort first; the
    // expected order puts them last. Six keys go in, kKeyA and highSecond twice, so four remain.
    const Hash128 lowSecond(5, 1);
    const Hash128 highSecond(5, uint64_t(1) << 63);
    const Hash128 highFirst(uint64_t(1) << 63, 0);
    SortedHashArray<Hash128> set = HashSetOf({highFirst, highSecond, kKeyA, lowSecond, kKeyA, highSecond});
    EXPECT_EQ((std::vector<Hash128>{kKeyA, lowSecond, highSecond, highFirst}), SortedKeysOf(set));
    EXPECT_EQ(4u, set.size());
    EXPECT_NE(set.end(), set.find(highSecond));
    // (5, 2) would sit between lowSecond and highSecond. A search that returned the nearest
    // position without comparing the key would miss end() here.
    EXPECT_EQ(set.end(), set.find(Hash128(5, 2)));
}

TEST(SortedHashArrayTest, TheCombinedHashDependsOnTheKeysOnlyAndAnEmptySetHashesToZero)
{
    EXPECT_EQ(Hash128(), SortedHashArray<Hash128>().GetCombinedHash());
    SortedHashArray<Hash128> emptied = HashSetOf({kKeyA});
    emptied.clear();
    EXPECT_EQ(Hash128(), emptied.GetCombinedHash());

    // Order of appending and duplicates do not matter; other fields are not hashed.
    EXPECT_EQ(HashSetOf({kKeyA, kKeyB}).GetCombinedHash(), HashSetOf({kKeyB, kKeyA, kKeyB}).GetCombinedHash());
    EXPECT_NE(HashSetOf({kKeyA, kKeyB}).GetCombinedHash(), HashSetOf({kKeyA, kKeyC}).GetCombinedHash());
    SortedHashArray<LightData> one, other;
    one.push_back(LightData{kKeyA, 7});
    other.push_back(LightData{kKeyA, 9});
    EXPECT_EQ(one.GetCombinedHash(), other.GetCombinedHash());
    // A set of records and a set of bare hashes with the same keys hash alike, so sets of
    // different record types can be compared by their combined hash.
    EXPECT_EQ(one.GetCombinedHash(), HashSetOf({kKeyA}).GetCombinedHash());

    // A change after hashing is seen.
    SortedHashArray<Hash128> set = HashSetOf({kKeyA});
    // The hash is taken before the push on purpose: a value remembered from this call must not
    // survive the push or the removal below.
    const Hash128 before = set.GetCombinedHash();
    set.push_back(kKeyB);
    EXPECT_NE(before, set.GetCombinedHash());
    set.remove(kKeyB);
    EXPECT_EQ(before, set.GetCombinedHash());
}

TEST(SortedHashArrayTest, RemovalKeepsTheOthersInOrderAndAnAbsentKeyChangesNothing)
{
    SortedHashArray<Hash128> set = HashSetOf({kKeyC, kKeyA, kKeyB, Hash128(4, 0), Hash128(5, 0)});
    set.remove(kKeyA);
    EXPECT_EQ((std::vector<Hash128>{kKeyB, kKeyC, Hash128(4, 0), Hash128(5, 0)}), SortedKeysOf(set));
    const Hash128 hash = set.GetCombinedHash();
    set.remove(kKeyA);
    EXPECT_EQ(4u, set.size());
    EXPECT_EQ(hash, set.GetCombinedHash());

    // The batch to remove is unsorted and names a key that the set lacks, (9, 0). Of 2, 3, 4 and 5
    // the keys 3 and 4 stay.
    const Hash128 some[] = {Hash128(5, 0), kKeyB, Hash128(9, 0)};
    set.remove(some, 3);
    EXPECT_EQ((std::vector<Hash128>{kKeyC, Hash128(4, 0)}), SortedKeysOf(set));
}

TEST(SortedHashArrayTest, RemovingManyHashesGivesTheSameSetOnTheStackAndOffIt)
{
    // 499 indices fit the removal's stack list, 500 do not.
    for (const size_t count : {size_t(499), size_t(500), size_t(1200)})
    {
        SortedHashArray<LightData> lights;
        std::vector<Hash128> gone;
        for (size_t i = 0; i < count * 2; ++i)
        {
            // 7919 is prime and divides none of the three moduli 998, 1000 and 2400, so the
            // products run through each key from 1 to count * 2 once, in scattered order. With
            // count 500, i = 1 gives 7919 % 1000 + 1 = 920.
            lights.push_back(LightData{Hash128(i * 7919 % (count * 2) + 1, 0), int32_t(i)});
            // Odd i gives the even keys 2, 4, ... count * 2, so exactly count hashes are removed
            // and the odd keys stay.
            if (i % 2 == 1)
                gone.push_back(Hash128(i + 1, 0));
        }
        lights.remove(gone.data(), gone.size());
        std::vector<Hash128> kept;
        for (size_t i = 0; i < count * 2; i += 2)
            kept.push_back(Hash128(i + 1, 0));
        EXPECT_EQ(kept, SortedKeysOf(lights)) << count;
    }
}

TEST(SortedHashArrayTest, CompareHashesReportsAdditionsAndRemovalsInKeyOrder)
{
    struct Case
    {
        std::vector<Hash128> current, wanted, add, remove;
    };
    // Each row holds the current keys, the wanted keys, then the expected additions and removals.
    // Inputs are partly unsorted while the expected lists are in key order.
    const Case cases[] = {
        {{}, {}, {}, {}},
        {{}, {kKeyB, kKeyA}, {kKeyA, kKeyB}, {}},
        {{kKeyA, kKeyC}, {kKeyB, kKeyC}, {kKeyB}, {kKeyA}},
        {{kKeyC, kKeyB, kKeyA}, {}, {}, {kKeyA, kKeyB, kKeyC}},
        {{kKeyA, kKeyB, kKeyC}, {kKeyC, kKeyA, kKeyB}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SortedHashArray<LoadedSystemData> current;
        for (const Hash128& hash : c.current)
            current.push_back(LoadedSystemData{hash, Geo::GeoGuid::Create(hash.hashData.u64[0], 0)});
        SortedHashArray<Hash128> wanted;
        for (const Hash128& hash : c.wanted)
            wanted.push_back(hash);
        JobArray<Hash128, LoadedSystemData> out;
        // The return value counts both lists together: one addition and one removal give 2.
        EXPECT_EQ(int(c.add.size() + c.remove.size()), CompareHashes(current, wanted, out));
        EXPECT_EQ(c.add, SortedKeysOf(out.m_Add));
        EXPECT_EQ(c.remove, SortedKeysOf(out.m_Remove));
        for (const LoadedSystemData& removed : out.m_Remove)
            EXPECT_EQ(removed.hash.hashData.u64[0], removed.guid.A) << "the current set's own record";
    }

    // Equal keys with different other fields are no difference.
    SortedHashArray<LightData> sent, wanted;
    sent.push_back(LightData{kKeyA, 1});
    wanted.push_back(LightData{kKeyA, 2});
    JobArray<LightData, LightData> out;
    EXPECT_EQ(0, CompareHashes(sent, wanted, out));
    EXPECT_TRUE(out.m_Add.empty() && out.m_Remove.empty());
}

TEST(SortedVectorTest, InsertOneKeepsGuidsInOrderOnce)
{
    sorted_vector<Geo::GeoGuid> guids;
    // a and b share their first word and differ in the second, where b has the top bit set; b must
    // still land after a, at index 1 between a and c.
    const Geo::GeoGuid a = Geo::GeoGuid::Create(1, 9), b = Geo::GeoGuid::Create(1, uint64_t(1) << 63),
                       c = Geo::GeoGuid::Create(2, 0);
    EXPECT_TRUE(guids.insert_one(c).second);
    EXPECT_TRUE(guids.insert_one(a).second);
    const auto [position, inserted] = guids.insert_one(b);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(1, position - guids.begin());
    // A repeated GUID inserts nothing and returns the position of the one already there.
    const auto again = guids.insert_one(a);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(guids.begin(), again.first);
    EXPECT_EQ((std::vector<Geo::GeoGuid>{a, b, c}), std::vector<Geo::GeoGuid>(guids.begin(), guids.end()));
}

TEST(SortedHashArrayTest, CompareHashesAgreesWithTheStandardSetDifferenceOnRandomSetsWithDuplicates)
{
    // The key order written out: word 0 unsigned, then word 1.
    const auto before = [](const Hash128& a, const Hash128& b)
    {
        return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                      : a.hashData.u64[1] < b.hashData.u64[1];
    };
    // A fixed start makes a build draw the same sets on each run, so the round printed with a
    // failure can be repeated. The start must not be zero, since shifts and xors would keep it
    // zero.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    const auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 200; ++round)
    {
        // Keys from a small pool, so sets overlap and lists repeat keys; words with the top bit set.
        std::vector<Hash128> currentList, wantedList;
        // Each list gets 0 to 11 keys out of 4 * 3 = 12 possible ones. The shift by 62 puts the
        // top bit into two of the four first words.
        for (std::vector<Hash128>* list : {&currentList, &wantedList})
            for (uint64_t n = next() % 12; n-- > 0;)
                list->push_back(Hash128((next() % 4) << 62, next() % 3));
        SortedHashArray<Hash128> current, wanted;
        for (const Hash128& hash : currentList)
            current.push_back(hash);
        for (const Hash128& hash : wantedList)
            wanted.push_back(hash);
        // The expected sets are built from the raw lists with the standard algorithms and the
        // order above, so they share no code with the container under test. std::unique and
        // std::set_difference both rely on this sort.
        std::vector<Hash128> currentSet = currentList, wantedSet = wantedList;
        for (std::vector<Hash128>* set : {&currentSet, &wantedSet})
        {
            std::sort(set->begin(), set->end(), before);
            set->erase(std::unique(set->begin(), set->end()), set->end());
        }
        std::vector<Hash128> add, remove;
        // Additions are wanted minus current; the second call swaps the sets to get the removals.
        std::set_difference(wantedSet.begin(), wantedSet.end(), currentSet.begin(), currentSet.end(),
                            std::back_inserter(add), before);
        std::set_difference(currentSet.begin(), currentSet.end(), wantedSet.begin(), wantedSet.end(),
                            std::back_inserter(remove), before);

        JobArray<Hash128, Hash128> out;
        // A wrong count ends the test at once, as the later rounds would mostly repeat the same
        // failure.
        ASSERT_EQ(int(add.size() + remove.size()), CompareHashes(current, wanted, out)) << round;
        EXPECT_EQ(add, SortedKeysOf(out.m_Add)) << round;
        EXPECT_EQ(remove, SortedKeysOf(out.m_Remove)) << round;
        // Comparing must leave the current set's keys as they were.
        EXPECT_EQ(currentSet, SortedKeysOf(current)) << round;
    }
}
