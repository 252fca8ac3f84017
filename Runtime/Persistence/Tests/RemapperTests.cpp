/*
 * Checks the two-way mapping between instance identifiers and stored addresses, an address being a
 * file index with a local identifier. Each test starts from an empty Remapper, and the expected
 * numbers follow from the order of calls: generated identifiers are even and rise from 2.
 * ExpectAddress and ExpectUnknown look from identifier to address, while GetOrGenerateInstanceID
 * covers the other direction and creates a pair when it finds none. Adding or moving such a call
 * therefore shifts the numbers expected after it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Runtime/Persistence/Remapper.h"
#include "Tests/Support/LogCapture.h"

namespace
{
SerializedObjectIdentifier Id(int file, long long local)
{
    return SerializedObjectIdentifier(file, local);
}

void ExpectAddress(const Remapper& remapper, int instanceID, int file, long long local)
{
    SerializedObjectIdentifier found;
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(instanceID, found)) << instanceID;
    EXPECT_EQ(found, Id(file, local)) << instanceID;
}

void ExpectUnknown(const Remapper& remapper, int instanceID)
{
    // Starts from an address that is neither the default nor in use, so a failed lookup that left
    // its output untouched would be noticed; it has to reset it to (-1, 0).
    SerializedObjectIdentifier found(7, 7);
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(instanceID, found)) << instanceID;
    EXPECT_EQ(found, Id(-1, 0)) << instanceID;
}
} // namespace

TEST(Remapper, HandsOutEvenIdentifiersOnceAndAnswersBothWays)
{
    Remapper remapper;
    // File index -1 stands for no file: the answer is identifier 0 and no pair is added.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(-1, 5)), 0);
    EXPECT_EQ(remapper.GetPairCount(), 0u);

    // New addresses take 2 and then 4, and asking again for the first returns 2. A negative local
    // identifier is as valid as a positive one.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, 5)), 2);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, -3)), 4);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, 5)), 2);
    ExpectAddress(remapper, 4, 1, -3);
    ExpectUnknown(remapper, 6);

    // A removed identifier is never handed out again.
    remapper.Remove(100);
    // Removing the unknown identifier 100 changed nothing; both pairs are still there.
    EXPECT_EQ(remapper.GetPairCount(), 2u);
    remapper.Remove(2);
    ExpectUnknown(remapper, 2);
    // The address had identifier 2, but after the removal it gets the next unused one, 6.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, 5)), 6);
}

TEST(Remapper, PreallocatedRangeIsComputedOnlyWhileOpen)
{
    Remapper remapper;
    // Five pairs take the identifiers 2 to 10, so the range below has to start at 12.
    for (int i = 0; i < 5; ++i)
        remapper.GetOrGenerateInstanceID(Id(9, i));
    ASSERT_EQ(remapper.GetHighestInstanceID(), 10);

    int first = 0, last = 0;
    // Reserves identifiers for locals 0 to 5 of file 3. Local n gets first + 2n, so six locals
    // span 12 to 22 and local 3 becomes 12 + 6 = 18.
    ASSERT_TRUE(remapper.PreallocateIDs(5, 3, first, last));
    EXPECT_EQ(first, 12);
    EXPECT_EQ(last, 22);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 22);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 3)), 18);
    ExpectAddress(remapper, 18, 3, 3);
    EXPECT_TRUE(remapper.IsPreallocatedID(12));
    EXPECT_TRUE(remapper.IsPreallocatedID(22));
    EXPECT_FALSE(remapper.IsPreallocatedID(24));
    // Identifiers of the range are computed, not stored, so the table still holds just the five
    // pairs from the loop.
    EXPECT_EQ(remapper.GetPairCount(), 5u);
    // Other files still go through the table, above the range.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(4, 3)), 24);

    // Closing the range forgets what was computed from it. The address that answered 18 now goes
    // through the table and gets 26, the next after 24.
    remapper.ClearPreallocateIDs();
    EXPECT_FALSE(remapper.IsPreallocatedID(18));
    ExpectUnknown(remapper, 18);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 3)), 26);
}

TEST(Remapper, LocalsOutsideTheRangeDoNotCollideWithOtherObjects)
{
    // Computing local 7 of a range over 0..2 would give first + 14, an identifier of a later object.
    Remapper remapper;
    int first = 0, last = 0;
    // Locals 0 to 2 of file 1 take 2, 4 and 6, and the table continues at 8.
    ASSERT_TRUE(remapper.PreallocateIDs(2, 1, first, last));
    ASSERT_EQ(first, 2);
    ASSERT_EQ(last, 6);
    const int other = remapper.GetOrGenerateInstanceID(Id(2, 0));
    const int outside = remapper.GetOrGenerateInstanceID(Id(1, 7));
    // By the range's formula local -1 would give 2 - 2 = 0, the value that means no object, so it
    // has to go through the table as well.
    const int negative = remapper.GetOrGenerateInstanceID(Id(1, -1));
    EXPECT_EQ(other, 8);
    EXPECT_EQ(outside, 10);
    EXPECT_EQ(negative, 12);
    ExpectAddress(remapper, outside, 1, 7);
    ExpectAddress(remapper, negative, 1, -1);
    // Local 2 lies inside the range and is still computed, 2 + 4 = 6, after the table was used for
    // its neighbours.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, 2)), 6);
}

TEST(Remapper, RefusesRangesAndIdentifiersPastTheLargestIdentifier)
{
    LogCapture log;
    Remapper remapper;
    // Both start at -1 so that the zeros expected after a refusal must have been written by the
    // call.
    int first = -1, last = -1;
    EXPECT_FALSE(remapper.PreallocateIDs(-1, 1, first, last));
    // One local too many: INT_MAX / 2 is 1073741823, and 2 + 2 * 1073741823 is 2147483648, one
    // past INT_MAX.
    EXPECT_FALSE(remapper.PreallocateIDs(INT_MAX / 2, 1, first, last));
    EXPECT_FALSE(remapper.PreallocateIDs(1LL << 40, 1, first, last));
    // A stored local identifier near the largest 64-bit value (twice it overflowed).
    EXPECT_FALSE(remapper.PreallocateIDs(7022344801102069763LL, 1, first, last));
    EXPECT_FALSE(remapper.PreallocateIDs(LLONG_MAX, 1, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    // Each of the five refusals logs one message, and none of them opens a range or moves the
    // highest identifier.
    EXPECT_EQ(log.Count(), 5u);
    EXPECT_FALSE(remapper.IsPreallocatedID(0));
    EXPECT_EQ(remapper.GetHighestInstanceID(), 0);

    // The largest range that fits leaves no identifier for anything else: no wrap to negatives.
    ASSERT_TRUE(remapper.PreallocateIDs(INT_MAX / 2 - 1, 1, first, last));
    EXPECT_EQ(last, INT_MAX - 1);
    log.Clear();
    // The next even number would pass INT_MAX, so the result is 0, with a message and without a
    // new pair.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(2, 0)), 0);
    // A search that may only match at position 0 is a prefix test; the captured text may go on
    // after the message.
    EXPECT_EQ(log.Text().rfind("Out of instance identifiers for stored objects.\n", 0), 0u) << log.Text();
    EXPECT_EQ(remapper.GetPairCount(), 0u);
    // The last local of the range is still answered, since it needs no new identifier.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, INT_MAX / 2 - 1)), INT_MAX - 1);
}

TEST(Remapper, SetupRemappingDropsBothEarlierPairs)
{
    Remapper remapper;
    remapper.SetupRemapping(7, Id(1, 4));
    remapper.SetupRemapping(9, Id(1, 5));
    remapper.SetupRemapping(7, Id(1, 5));
    // The third call clashes with both earlier ones, by identifier 7 and by address (1, 5), so a
    // single pair is left.
    EXPECT_EQ(remapper.GetPairCount(), 1u);
    ExpectAddress(remapper, 7, 1, 5);
    ExpectUnknown(remapper, 9);
    // Forced identifiers do not move the counter: despite 7 and 9, the first generated identifier
    // is 2.
    EXPECT_EQ(remapper.GetHighestInstanceID(), 0);
    // (1, 4) is forgotten: it gets a fresh identifier.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(1, 4)), 2);
}

TEST(Remapper, RemovesAWholeFileInAscendingLocalOrder)
{
    Remapper remapper;
    // Files are mixed on purpose of order: a, b and c get 2, 6 and 10 for the locals 30, -4 and
    // 10. Sorted by local that is b, c, a, which differs from the order of creation.
    const int a = remapper.GetOrGenerateInstanceID(Id(2, 30));
    const int before = remapper.GetOrGenerateInstanceID(Id(1, 1));
    const int b = remapper.GetOrGenerateInstanceID(Id(2, -4));
    const int after = remapper.GetOrGenerateInstanceID(Id(3, 0));
    const int c = remapper.GetOrGenerateInstanceID(Id(2, 10));

    // The entry already in the list shows that removed identifiers are appended and the list is
    // not cleared.
    std::vector<int> removed = {99};
    remapper.RemoveCompleteSerializedFileIndex(2, removed);
    EXPECT_EQ(removed, (std::vector<int>{99, b, c, a}));
    for (int gone : {a, b, c})
        ExpectUnknown(remapper, gone);
    ExpectAddress(remapper, before, 1, 1);
    ExpectAddress(remapper, after, 3, 0);

    // A file without pairs adds nothing to the list.
    remapper.RemoveCompleteSerializedFileIndex(2, removed);
    EXPECT_EQ(removed.size(), 4u);
}

// Forced pairs on the lookup indexes' own keys (identifiers 0 and 1, file index -1) and on negative
// identifiers are still answered, and every removal path makes the lookups forget.
TEST(Remapper, LookupsAgreeWithTheTableThroughEveryChange)
{
    Remapper remapper;
    remapper.SetupRemapping(1, Id(3, 9));
    remapper.SetupRemapping(-7, Id(3, 4));
    remapper.SetupRemapping(20, Id(-1, 1));
    ExpectAddress(remapper, 1, 3, 9);
    ExpectAddress(remapper, -7, 3, 4);
    ExpectAddress(remapper, 20, -1, 1);
    // Neither of these was ever set up; they lie next to forced identifiers, where a wrong match
    // would be easy to miss.
    ExpectUnknown(remapper, -9);
    ExpectUnknown(remapper, 22);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 9)), 1);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 4)), -7);

    // Moving a pair: the old identifier and the old address are both forgotten.
    remapper.SetupRemapping(1, Id(3, 10));
    ExpectAddress(remapper, 1, 3, 10);
    // The address left behind by the move is treated as new and takes 2, the first generated
    // identifier here.
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(3, 9)), 2);

    // Locals 100 to 399 give the file 300 pairs, the number the bulk removal has to report.
    for (long long local = 100; local < 400; ++local)
        remapper.GetOrGenerateInstanceID(Id(4, local));
    const int kept = remapper.GetOrGenerateInstanceID(Id(5, 1));
    remapper.Remove(-7);
    ExpectUnknown(remapper, -7);
    std::vector<int> removed;
    remapper.RemoveCompleteSerializedFileIndex(4, removed);
    ASSERT_EQ(removed.size(), 300u);
    for (int instanceID : removed)
        ExpectUnknown(remapper, instanceID);
    // The pair of file 5 was created after those of file 4 and must survive their removal.
    ExpectAddress(remapper, kept, 5, 1);
    // Forgotten addresses get new identifiers above all earlier ones.
    EXPECT_GT(remapper.GetOrGenerateInstanceID(Id(4, 100)), kept);
    EXPECT_GT(remapper.GetOrGenerateInstanceID(Id(3, 4)), kept);
    EXPECT_EQ(remapper.GetOrGenerateInstanceID(Id(5, 1)), kept);
}
