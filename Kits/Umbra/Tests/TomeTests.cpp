/*
 * Holds LoadTome and its views to a small baked corridor with two objects. WriteOcclusionTome
 * turns the bake into bytes, and the tests feed LoadTome those bytes whole, cut short, or with one
 * 32-bit word overwritten by Poke. The whole block must come back as a separate, equal copy whose
 * tables answer as written; the spoilt ones must give null and a status telling the kind of
 * refusal. Table damage is placed by offsets read from the good block's own header, so the cases
 * follow the tables wherever the writer puts them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kits/Umbra/Tome.h"
#include "Tests/Support/OcclusionBakeWriter.h"

namespace
{
// The first object lies in cell 0, the second in cells 0 and 1: three cell references in total, a
// number the last damage case below depends on.
OcclusionBake CorridorWithObjects()
{
    OcclusionBake bake = MakeOcclusionCorridor(3);
    bake.objects.push_back({{1, -1, -1}, {2, 1, 1}, 7, {0}});
    bake.objects.push_back({{9, -1, -1}, {11, 1, 1}, 8, {0, 1}});
    return bake;
}

// Writes four bytes in the host's byte order; offset counts bytes, and offset + 4 must stay within
// the vector.
void Poke(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

TEST(OcclusionTome, LoadsWhatTheWriterWroteAndHandsBackItsOwnCopyOfTheBytes)
{
    std::vector<uint8_t> bytes = WriteOcclusionTome(CorridorWithObjects());
    int status = -1;
    Umbra::Tome* tome = Umbra::LoadTome(bytes.data(), bytes.size(), status);
    ASSERT_NE(tome, nullptr);
    EXPECT_EQ(status, Umbra::kTomeOK);
    ASSERT_EQ(Umbra::GetTomeSize(tome), bytes.size());
    EXPECT_NE(static_cast<const void*>(tome), static_cast<const void*>(bytes.data()));
    EXPECT_EQ(std::memcmp(tome, bytes.data(), bytes.size()), 0);
    const Umbra::TomeHeader& h = Umbra::Header(tome);
    EXPECT_EQ(h.cellCount, 3u);
    EXPECT_EQ(h.portalCount, 2u);
    EXPECT_EQ(h.gateCount, 2u);
    EXPECT_EQ(h.objectCount, 2u);
    EXPECT_EQ(Umbra::Objects(tome)[1].userID, 8);
    // The second object's second reference, reached through its first index, is cell 1.
    EXPECT_EQ(Umbra::CellRefs(tome)[Umbra::Objects(tome)[1].cellRefFirst + 1], 1u);
    EXPECT_EQ(Umbra::FindGateIndex(tome, 1), 1u);
    EXPECT_EQ(Umbra::FindGateIndex(tome, 99), 2u);
    Umbra::FreeTome(tome);
}

TEST(OcclusionTome, RefusesEveryTruncationAndNoInput)
{
    std::vector<uint8_t> bytes = WriteOcclusionTome(CorridorWithObjects());
    int status = 0;
    EXPECT_EQ(Umbra::LoadTome(nullptr, 10, status), nullptr);
    EXPECT_EQ(status, Umbra::kTomeNotATome);
    EXPECT_EQ(Umbra::LoadTome(bytes.data(), 0, status), nullptr);
    // Lengths up to 75 are shorter than the header; longer ones disagree with the total size
    // stored in it. Status starts at the OK value each round, so a call that left it alone would
    // show.
    for (size_t length = 1; length < bytes.size(); ++length)
    {
        status = 0;
        EXPECT_EQ(Umbra::LoadTome(bytes.data(), length, status), nullptr) << length;
        EXPECT_NE(status, Umbra::kTomeOK) << length;
    }
}

// Each damage names a header word or a table entry and the value written there.
TEST(OcclusionTome, RefusesCountsOffsetsAndIndicesThatDoNotFitTheBlock)
{
    const std::vector<uint8_t> good = WriteOcclusionTome(CorridorWithObjects());
    Umbra::TomeHeader h;
    std::memcpy(&h, good.data(), sizeof h);
    struct Damage
    {
        const char* what;
        uint32_t offset, value;
        int status;
    };
    const float nan = __builtin_nanf("");
    uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    // 0x40000000 portals of 20 bytes make 0x500000000, which is 0 in 32 bits and would then seem
    // to fit. With two gates the gate-state size may be 2 to 16, so 1 and 0xFFFFFFF0 fall on
    // either side. The last case gives the first object 3 references beside the second's 2: 5 in a
    // table of 3.
    const Damage damages[] = {
        {"magic", 0, 0x12345678u, Umbra::kTomeNotATome},
        {"version 2", 4, 2, Umbra::kTomeUnknownVersion},
        {"total size one more", 8, h.totalSize + 1, Umbra::kTomeInconsistent},
        {"cell count huge", 12, 0xFFFFFFFFu, Umbra::kTomeInconsistent},
        {"cell offset past the end", 16, h.totalSize, Umbra::kTomeInconsistent},
        {"cell offset unaligned", 16, h.cellOffset + 2, Umbra::kTomeInconsistent},
        {"portal count wraps", 20, 0x40000000u, Umbra::kTomeInconsistent},
        {"gate-state size below gate count", 44, 1, Umbra::kTomeInconsistent},
        {"gate-state size far past the gates", 44, 0xFFFFFFF0u, Umbra::kTomeInconsistent},
        {"object offset inside the header", 52, 8, Umbra::kTomeInconsistent},
        {"portal's cell b past the cells", h.portalOffset + 4, 3, Umbra::kTomeInconsistent},
        {"portal joins a cell to itself", h.portalOffset + 4, 0, Umbra::kTomeInconsistent},
        {"portal's gate past the gates", h.portalOffset + 8, 2, Umbra::kTomeInconsistent},
        {"portal's vertices past the table", h.portalOffset + 12, h.vertexCount - 2, Umbra::kTomeInconsistent},
        {"portal with two vertices", h.portalOffset + 16, 2, Umbra::kTomeInconsistent},
        {"cell box not a number", h.cellOffset, nanBits, Umbra::kTomeInconsistent},
        {"cell box inside out", h.cellOffset + 12, 0xC1200000u /* -10 */, Umbra::kTomeInconsistent},
        {"object's cell references past the table", h.objectOffset + 28, h.cellRefCount, Umbra::kTomeInconsistent},
        {"cell reference past the cells", h.cellRefOffset, 3, Umbra::kTomeInconsistent},
        // Regression: object ranges that overlap, each inside the reference table but five references
        // together, wrote the per-cell object table past its end (it has room for three).
        {"objects' references together past the table", h.objectOffset + 32, 3, Umbra::kTomeInconsistent},
    };
    for (const Damage& damage : damages)
    {
        // A fresh copy for each case keeps the damages from adding up.
        std::vector<uint8_t> bytes = good;
        Poke(bytes, damage.offset, damage.value);
        int status = Umbra::kTomeOK;
        Umbra::Tome* tome = Umbra::LoadTome(bytes.data(), bytes.size(), status);
        EXPECT_EQ(tome, nullptr) << damage.what;
        EXPECT_EQ(status, damage.status) << damage.what;
        Umbra::FreeTome(tome);
    }
}
} // namespace
