// The value array constant as a relocatable record: made, copied and freed through an allocator,
// valid after a byte copy of its block, read from the stored form into the transfer's allocator,
// and never read into memory an allocator refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"

namespace
{
// Hands out a fixed 16-aligned arena front to back and counts the blocks not yet freed; refuses
// everything once told to.
class ArenaAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        const size_t at = (m_Used + alignment - 1) / alignment * alignment;
        if (m_Refuse || at + size > sizeof(m_Arena))
            return nullptr;
        m_Used = at + size;
        ++m_Live;
        return m_Arena + at;
    }
    void Deallocate(void* block) override
    {
        if (block != nullptr)
            --m_Live;
    }
    alignas(16) uint8_t m_Arena[256] = {};
    size_t m_Used = 0;
    int m_Live = 0;
    bool m_Refuse = false;
};

std::vector<uint8_t> StoredEntries(std::initializer_list<velkran::ValueConstant> entries, bool swap)
{
    std::vector<uint32_t> words = {uint32_t(entries.size())};
    for (const velkran::ValueConstant& entry : entries)
        words.insert(words.end(), {entry.m_ID, entry.m_Type, entry.m_Index});
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
    {
        const uint32_t word = swap ? __builtin_bswap32(words[i]) : words[i];
        std::memcpy(bytes.data() + i * 4, &word, 4);
    }
    return bytes;
}

template<bool kSwap, class Record>
bool ReadStreamed(const std::vector<uint8_t>& bytes, Record& constant, velkran::memory::Allocator& allocator)
{
    MemoryBlockSource source(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.SetUserData(&allocator);
    reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
    constant.Transfer(reader);
    const bool failed = reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return !failed;
}

void ExpectEntries(const velkran::ValueArrayConstant& constant, const std::vector<velkran::ValueConstant>& expected)
{
    ASSERT_EQ(expected.size(), constant.m_ValueArray.m_Count);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].m_ID, constant.m_ValueArray[i].m_ID) << i;
        EXPECT_EQ(expected[i].m_Type, constant.m_ValueArray[i].m_Type) << i;
        EXPECT_EQ(expected[i].m_Index, constant.m_ValueArray[i].m_Index) << i;
    }
}
} // namespace

TEST(VelkranValueArrayConstant, MadeCopiedAndFreedThroughTheAllocatorLeavingNoBlock)
{
    ArenaAllocator arena;
    velkran::ValueArrayConstant* floats = velkran::CreateValueArrayConstant(velkran::kFloatType, 3, arena);
    ASSERT_NE(nullptr, floats);
    ExpectEntries(*floats, {{0, velkran::kFloatType, 0}, {0, velkran::kFloatType, 1}, {0, velkran::kFloatType, 2}});
    floats->m_ValueArray[1].m_ID = 42;
    velkran::ValueArrayConstant* copy = velkran::CreateValueArrayConstantCopy(*floats, 2, arena);
    ASSERT_NE(nullptr, copy);
    ExpectEntries(*copy, {{0, velkran::kFloatType, 0}, {42, velkran::kFloatType, 1}});
    EXPECT_NE(floats->m_ValueArray.data(), copy->m_ValueArray.data());
    velkran::ValueArrayConstant* empty = velkran::CreateValueArrayConstant(velkran::kBoolType, 0, arena);
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->m_ValueArray.m_Data.IsNull());
    EXPECT_EQ(5, arena.m_Live); // three records, two entry blocks
    velkran::DestroyValueArrayConstant(floats, arena);
    velkran::DestroyValueArrayConstant(copy, arena);
    velkran::DestroyValueArrayConstant(empty, arena);
    velkran::DestroyValueArrayConstant(nullptr, arena);
    EXPECT_EQ(0, arena.m_Live);

    // No block for the entries: no constant, and the record given back.
    ArenaAllocator small;
    small.m_Used = sizeof(small.m_Arena) - sizeof(velkran::ValueArrayConstant);
    EXPECT_EQ(nullptr, velkran::CreateValueArrayConstant(velkran::kFloatType, 4, small));
    EXPECT_EQ(0, small.m_Live);
}

TEST(VelkranValueArrayConstant, EntriesMadeFromTypesAreNumberedWithinTheirSectionAndSizeTheValueArray)
{
    ArenaAllocator arena;
    const velkran::ValueType types[] = {velkran::kPositionType, velkran::kFloatType, velkran::kPositionType,
                                        velkran::kTriggerType,  velkran::kBoolType,  velkran::kInt32Type,
                                        velkran::kLastType};
    velkran::ValueArrayConstant* constant = velkran::CreateValueArrayConstant(std::span(types), arena);
    ASSERT_NE(nullptr, constant);
    ExpectEntries(*constant, {{0, velkran::kPositionType, 0},
                              {0, velkran::kFloatType, 0},
                              {0, velkran::kPositionType, 1},
                              {0, velkran::kTriggerType, 0},
                              {0, velkran::kBoolType, 1},
                              {0, velkran::kInt32Type, 0},
                              {0, velkran::kLastType, 0}});
    const velkran::ValueArray values = velkran::CreateValueArray(*constant);
    EXPECT_EQ(2u, values.m_PositionValues.size());
    EXPECT_EQ(1u, values.m_FloatValues.size());
    EXPECT_EQ(1u, values.m_IntValues.size());
    EXPECT_EQ(2u, values.m_BoolValues.size());
    EXPECT_TRUE(values.m_QuaternionValues.empty() && values.m_ScaleValues.empty());
    velkran::DestroyValueArrayConstant(constant, arena);
    EXPECT_EQ(0, arena.m_Live);
}

TEST(VelkranValueArrayConstant, ABlockCopiedByteForByteToAnotherAddressHoldsTheSameEntries)
{
    ArenaAllocator arena;
    velkran::ValueArrayConstant* constant = velkran::CreateValueArrayConstant(
        std::vector<velkran::ValueConstant>{{7, velkran::kPositionType, 0}, {9, velkran::kTriggerType, 3}}, arena);
    ASSERT_NE(nullptr, constant);
    alignas(16) uint8_t moved[sizeof(arena.m_Arena)];
    std::memcpy(moved, arena.m_Arena, arena.m_Used);
    std::memset(arena.m_Arena, 0xCD, sizeof(arena.m_Arena));
    const auto* relocated = reinterpret_cast<const velkran::ValueArrayConstant*>(
        moved + (reinterpret_cast<uint8_t*>(constant) - arena.m_Arena));
    ExpectEntries(*relocated, {{7, velkran::kPositionType, 0}, {9, velkran::kTriggerType, 3}});
    const auto* first = reinterpret_cast<const uint8_t*>(relocated->m_ValueArray.data());
    EXPECT_TRUE(first >= moved && first < moved + arena.m_Used);
}

TEST(VelkranValueArrayConstant, TheStoredFormReadsIntoTheTransfersAllocatorAndARefusedBlockReadsNothing)
{
    const std::vector<velkran::ValueConstant> entries = {{11, velkran::kFloatType, 0}, {12, velkran::kInt32Type, 0}};
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "byte-swapped" : "plain");
        const std::vector<uint8_t> bytes = StoredEntries({entries[0], entries[1]}, swap);
        ArenaAllocator arena;
        velkran::ValueArrayConstant constant;
        EXPECT_TRUE(swap ? ReadStreamed<true>(bytes, constant, arena) : ReadStreamed<false>(bytes, constant, arena));
        ExpectEntries(constant, entries);
        const auto* first = reinterpret_cast<const uint8_t*>(constant.m_ValueArray.data());
        EXPECT_TRUE(first >= arena.m_Arena && first < arena.m_Arena + sizeof(arena.m_Arena));

        ArenaAllocator refusing;
        refusing.m_Refuse = true;
        velkran::ValueArrayConstant unplaced;
        EXPECT_FALSE(swap ? ReadStreamed<true>(bytes, unplaced, refusing)
                          : ReadStreamed<false>(bytes, unplaced, refusing));
        EXPECT_EQ(0u, unplaced.m_ValueArray.m_Count);
        EXPECT_TRUE(unplaced.m_ValueArray.m_Data.IsNull());
    }
}

TEST(VelkranValueArrayConstant, AHolderCopiesItsEntriesAndKeepsThemThroughMoves)
{
    velkran::ValueArrayConstantHolder holder = {{1, velkran::kFloatType, 0}};
    holder.Append({2, velkran::kBoolType, 0});
    velkran::ValueArrayConstantHolder copy = holder;
    EXPECT_NE(holder->m_ValueArray.data(), copy->m_ValueArray.data());
    copy->m_ValueArray[0].m_ID = 5;
    ExpectEntries(*holder, {{1, velkran::kFloatType, 0}, {2, velkran::kBoolType, 0}});
    std::vector<velkran::ValueArrayConstantHolder> list;
    list.push_back(std::move(copy));
    list.emplace_back();
    ExpectEntries(*list[0], {{5, velkran::kFloatType, 0}, {2, velkran::kBoolType, 0}});
    EXPECT_EQ(0u, list[1]->m_ValueArray.m_Count);
    EXPECT_EQ(-1, velkran::FindValueIndex(holder.get(), 9));
    EXPECT_EQ(1, velkran::FindValueIndex(holder.get(), 2));

    // Read into, a holder's entries are replaced and the old ones freed; with the holder gone, nothing
    // of it is left in its allocator.
    ArenaAllocator arena;
    {
        velkran::ValueArrayConstantHolder counted(&arena);
        counted.Assign({{1, velkran::kFloatType, 0}, {2, velkran::kFloatType, 1}});
        EXPECT_EQ(2, arena.m_Live);
        EXPECT_TRUE(ReadStreamed<false>(StoredEntries({{8, velkran::kScaleType, 0}}, false), counted, arena));
        ExpectEntries(*counted, {{8, velkran::kScaleType, 0}});
        EXPECT_EQ(2, arena.m_Live);
    }
    EXPECT_EQ(0, arena.m_Live);
}

// Value arrays made in an allocator: sized by the layout (scales 1, rotations identity), copies
// of the same size land in place, a refused section leaves the array empty with nothing held, and
// a copy too large for the allocator moves the section to the heap with its values whole.
TEST(VelkranValueArray, SectionsLieInTheirAllocatorAndOutgrowItOntoTheHeap)
{
    const velkran::ValueArrayConstantHolder layout{{1, velkran::kPositionType, 0}, {2, velkran::kQuaternionType, 0},
                                                   {3, velkran::kScaleType, 0},    {4, velkran::kFloatType, 0},
                                                   {5, velkran::kFloatType, 1},    {6, velkran::kBoolType, 0}};
    ArenaAllocator arena;
    {
        velkran::ValueArray values;
        ASSERT_TRUE(velkran::AllocateValueArray(values, *layout, arena));
        EXPECT_EQ(5, arena.m_Live) << "one block per non-empty section";
        EXPECT_TRUE(values.m_ScaleValues[0] == Vector3f(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(1.0f, values.m_QuaternionValues[0].w);
        EXPECT_EQ(&arena, values.m_FloatValues.GetAllocator());

        velkran::ValueArray source = velkran::CreateValueArray(*layout);
        source.m_FloatValues = {2.0f, 3.0f};
        const float* storage = values.m_FloatValues.data();
        values = source;
        EXPECT_EQ(storage, values.m_FloatValues.data()) << "copied in place";
        EXPECT_EQ(3.0f, values.m_FloatValues[1]);
        EXPECT_EQ(&arena, values.m_FloatValues.GetAllocator());

        arena.m_Refuse = true;
        source.m_FloatValues = {4.0f, 5.0f, 6.0f};
        values.m_FloatValues = source.m_FloatValues;
        EXPECT_EQ(&velkran::GetHeapAllocator(), values.m_FloatValues.GetAllocator());
        EXPECT_EQ(source.m_FloatValues, values.m_FloatValues);
        EXPECT_EQ(4, arena.m_Live) << "the arena's block went back";

        velkran::ValueArrayMask mask;
        EXPECT_FALSE(velkran::AllocateValueArrayMask(mask, *layout, arena));
        EXPECT_TRUE(mask.m_FloatValues.empty());
        EXPECT_EQ(4, arena.m_Live);
    }
    EXPECT_EQ(0, arena.m_Live);
}

// A section borrowing another record's storage writes there, outgrows it onto the heap without
// freeing it, and leaves it alone when it goes.
TEST(VelkranValueArray, ABorrowingSectionWritesIntoItsStorageAndNeverFreesIt)
{
    float storage[3] = {1.0f, 2.0f, 3.0f};
    ArenaAllocator arena;
    {
        velkran::ValueSection<float> section;
        ASSERT_TRUE(section.Allocate(2, 0.0f, arena));
        section.Borrow(storage, 3);
        EXPECT_EQ(0, arena.m_Live) << "its own block went back";
        EXPECT_EQ(2.0f, section[1]);
        const velkran::ValueSection<float> source{7.0f, 8.0f, 9.0f};
        section = source;
        EXPECT_EQ(storage, section.data()) << "copied in place";
        EXPECT_EQ(8.0f, storage[1]);
        section.push_back(10.0f);
        EXPECT_NE(storage, section.data());
        EXPECT_EQ(&velkran::GetHeapAllocator(), section.GetAllocator());
        EXPECT_EQ((std::vector<float>{7.0f, 8.0f, 9.0f, 10.0f}), section.ToVector());
        EXPECT_EQ(9.0f, storage[2]) << "left as it was";
    }
    {
        velkran::ValueSection<float> borrowed;
        borrowed.Borrow(storage, 3);
        velkran::ValueSection<float> moved = std::move(borrowed);
        EXPECT_EQ(storage, moved.data());
    } // neither frees the storage (the sanitizers see a bad free)
    EXPECT_EQ(7.0f, storage[0]);
}

namespace ValueArrayDeltaTests
{
Quaternionf TurnAboutY(float angle)
{
    return Quaternionf(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
}

// Two values of each kind: the first marked, the second not.
velkran::ValueArray TwoOfEach(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                              float number, int32_t integer)
{
    velkran::ValueArray values;
    values.m_PositionValues = {position, position};
    values.m_QuaternionValues = {rotation, rotation};
    values.m_ScaleValues = {scale, scale};
    values.m_FloatValues = {number, number};
    values.m_IntValues = {integer, integer};
    return values;
}

velkran::ValueArrayMask FirstMarked()
{
    velkran::ValueArrayMask mask;
    mask.m_PositionValues = {1, 0};
    mask.m_QuaternionValues = {1, 0};
    mask.m_ScaleValues = {1, 0};
    mask.m_FloatValues = {1, 0};
    mask.m_IntValues = {1, 0};
    return mask;
}

void ExpectTurnAboutY(float angle, const Quaternionf& q, const char* what)
{
    const Quaternionf expected = TurnAboutY(angle);
    // q and -q are one rotation.
    EXPECT_NEAR(1.0f, std::fabs(Dot(expected, q)), 1e-6f) << what;
    EXPECT_NEAR(1.0f, Dot(q, q), 1e-6f) << what << ": normalised";
}

// An additive clip's values become their differences from the reference pose: positions, scales
// and floats subtracted, rotations seen from the reference's; integers and unmarked values stay.
TEST(VelkranValueArray, SubMakesTheMarkedValuesDifferencesFromTheReference)
{
    velkran::ValueArray values = TwoOfEach(Vector3f(3, 5, 7), TurnAboutY(0.9f), Vector3f(2, 2, 2), 10.0f, 4);
    const velkran::ValueArray reference = TwoOfEach(Vector3f(1, 1, 1), TurnAboutY(0.3f), Vector3f(1, 0.5f, 1), 4.0f, 9);
    const velkran::ValueArray before = values;
    velkran::ValueArraySub(reference, values, FirstMarked());
    EXPECT_EQ(Vector3f(2, 4, 6), values.m_PositionValues[0]);
    EXPECT_EQ(Vector3f(1, 1.5f, 1), values.m_ScaleValues[0]) << "subtracted, not divided";
    EXPECT_EQ(6.0f, values.m_FloatValues[0]);
    ExpectTurnAboutY(0.6f, values.m_QuaternionValues[0], "the turn from the reference's");
    EXPECT_EQ(4, values.m_IntValues[0]) << "integers are no difference";
    EXPECT_EQ(before.m_PositionValues[1], values.m_PositionValues[1]) << "not marked";
    EXPECT_EQ(before.m_QuaternionValues[1].y, values.m_QuaternionValues[1].y) << "not marked";
    EXPECT_EQ(before.m_FloatValues[1], values.m_FloatValues[1]) << "not marked";
}

// The loop pose adds the share of the step from the clip's stop to its start: nothing at the
// start of the loop, the whole step at its end, so that a value at the stop meets the start.
TEST(VelkranValueArray, LoopAddsTheShareOfTheStepFromStopToStart)
{
    const velkran::ValueArray start = TwoOfEach(Vector3f(0, 0, 0), TurnAboutY(0.0f), Vector3f(1, 1, 1), 0.0f, 0);
    const velkran::ValueArray stop = TwoOfEach(Vector3f(4, 0, 2), TurnAboutY(1.2f), Vector3f(3, 1, 1), 8.0f, 7);
    const struct
    {
        float amount;
        Vector3f position;
        float angle, scaleX, number;
    } cases[] = {
        {0.0f, Vector3f(4, 0, 2), 1.2f, 3.0f, 8.0f}, // at the start: as sampled
        {1.0f, Vector3f(0, 0, 0), 0.0f, 1.0f, 0.0f}, // at the stop: the start's
        {0.5f, Vector3f(2, 0, 1), 0.0f, 2.0f, 4.0f}, // half the step (the angle is checked below)
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amount);
        velkran::ValueArray values = stop;
        velkran::ValueArrayLoop(start, stop, values, c.amount, FirstMarked());
        EXPECT_EQ(c.position, values.m_PositionValues[0]);
        EXPECT_EQ(c.scaleX, values.m_ScaleValues[0].x);
        EXPECT_EQ(c.number, values.m_FloatValues[0]);
        EXPECT_EQ(7, values.m_IntValues[0]);
        EXPECT_EQ(stop.m_FloatValues[1], values.m_FloatValues[1]) << "not marked";
        EXPECT_EQ(stop.m_PositionValues[1], values.m_PositionValues[1]) << "not marked";
        if (c.amount != 0.5f)
            ExpectTurnAboutY(c.angle, values.m_QuaternionValues[0], "the rotation");
        else
        {
            // Half the turn's vector part: a turn back by 2 atan(tan(0.6) / 2), less than half of it.
            ExpectTurnAboutY(1.2f - 2.0f * std::atan(0.5f * std::tan(0.6f)), values.m_QuaternionValues[0],
                             "half the loop");
        }
    }
}
} // namespace ValueArrayDeltaTests
