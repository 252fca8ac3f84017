/*
 * Round-trips a controller's memory through its stored forms and checks the builders of an
 * instance's input, workspace and memory. A state made of machines, layer weights and values goes
 * through a block writer or a transfer back-end, is read back into plain contents and is compared
 * with its source; one test also pins the byte offsets of the block. The builder tests run on two
 * allocators: one frees its blocks when it is destroyed, the other counts live blocks and can
 * refuse requests, which shows what a half-finished build leaves behind. Machines made by the
 * tests borrow their weights from one static store, so copies of them can outlive the helper that
 * filled them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "Runtime/Animation/Velkran/ControllerMemory.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace
{
using velkran::animation::ControllerMemory;
using velkran::animation::ControllerMemoryContents;
using velkran::animation::ControllerMemoryState;
using velkran::statemachine::StateMachineMemory;

// Storage for the weights of the machines the tests make, kept for the program's life: a machine's
// record points at its weights.
float* KeptWeights(size_t count)
{
    // Adding at the back of a deque leaves its existing elements in place, and no vector in it is
    // resized later, so a pointer handed out earlier stays valid through further calls. The new
    // vector starts as count zeros.
    static std::deque<std::vector<float>> kept;
    return kept.emplace_back(count).data();
}

// Every field of a machine's memory set apart from its default and from the other fields.
StateMachineMemory DistinctMachine(uint32_t seed, size_t motionSets)
{
    // With motionSets at 0 the weight array is left as constructed, which gives the tests a
    // machine with a count of zero and no weights to point at.
    StateMachineMemory memory;
    if (motionSets != 0)
    {
        float* weights = KeptWeights(motionSets);
        // Multiples of one eighth are exact in binary, so they can be compared by plain equality.
        // Seed 5 with two motion sets gives 0.75 and 0.875.
        for (size_t i = 0; i < motionSets; ++i)
            weights[i] = 0.125f * float(seed + i + 1);
        memory.m_MotionSetAutoWeightArray.m_Data.Set(weights);
        memory.m_MotionSetAutoWeightArray.m_Count = uint32_t(motionSets);
    }
    // The half keeps the float fields apart from the whole-numbered indices. The loop below adds
    // one before each store, so seed 0 puts 1.5 in the first field listed and 12.5 in the twelfth.
    float f = float(seed) + 0.5f;
    memory.m_CurrentStateIndex = seed + 1;
    memory.m_NextStateIndex = seed + 2;
    memory.m_ExitStateIndex = seed + 3;
    memory.m_TransitionIndex = velkran::statemachine::kNone; // -1 in the image
    memory.m_TransitionSourceStateIndex = seed + 4;
    // Two bits set at once make 6, which differs from the 1 a freshly created memory holds.
    memory.m_TransitionType = 2 | 4;
    for (float* field :
         {&memory.m_CurrentStatePreviousTime, &memory.m_NextStatePreviousTime, &memory.m_CurrentStateDuration,
          &memory.m_NextStateDuration, &memory.m_ExitStateDuration, &memory.m_CurrentStateSpeedModifier,
          &memory.m_NextStateSpeedModifier, &memory.m_ExitStateSpeedModifier, &memory.m_TransitionStartTime,
          &memory.m_TransitionTime, &memory.m_TransitionDuration, &memory.m_TransitionOffset})
        *field = (f += 1.0f);
    // Alternate flags, shifted by the seed, so a flag read from its neighbour shows.
    bool* flags[] = {&memory.m_InInterruptedTransition, &memory.m_InTransition,    &memory.m_InDynamicTransition,
                     &memory.m_ActiveGotoState,         &memory.m_FixedTransition, &memory.m_CleanAfterTransition,
                     &memory.m_ResetPlayableGraph};
    // Seed 0 sets flags 0, 2, 4 and 6, and seed 5 sets 1, 3 and 5, so two neighbours in the list
    // differ whatever the seed. The bound is the length of the list above and has to grow with it.
    for (size_t i = 0; i < 7; ++i)
        *flags[i] = (i + seed) % 2 == 0;
    return memory;
}

// Uses EXPECT rather than ASSERT throughout, so a single run reports all the fields that differ.
// Exact float equality is right here because the values are copied between forms and not computed
// again.
void ExpectSameMachine(const StateMachineMemory& a, const StateMachineMemory& b)
{
    // The elements are compared, not the pointers, since the two machines keep their weights in
    // different storage. Two machines without motion sets compare as two empty vectors.
    EXPECT_EQ(std::vector<float>(a.m_MotionSetAutoWeightArray.begin(), a.m_MotionSetAutoWeightArray.end()),
              std::vector<float>(b.m_MotionSetAutoWeightArray.begin(), b.m_MotionSetAutoWeightArray.end()));
    EXPECT_EQ(a.m_CurrentStateIndex, b.m_CurrentStateIndex);
    EXPECT_EQ(a.m_NextStateIndex, b.m_NextStateIndex);
    EXPECT_EQ(a.m_ExitStateIndex, b.m_ExitStateIndex);
    EXPECT_EQ(a.m_TransitionIndex, b.m_TransitionIndex);
    EXPECT_EQ(a.m_TransitionSourceStateIndex, b.m_TransitionSourceStateIndex);
    EXPECT_EQ(a.m_TransitionType, b.m_TransitionType);
    // Pointers to members let one loop compare all the floats. The number in a failure message is
    // a position in this list, so "float field 8" is m_TransitionStartTime. A field added to the
    // machine needs an entry here and a value in DistinctMachine, or its loss would go unnoticed.
    const float StateMachineMemory::*floats[] = {
        &StateMachineMemory::m_CurrentStatePreviousTime, &StateMachineMemory::m_NextStatePreviousTime,
        &StateMachineMemory::m_CurrentStateDuration,     &StateMachineMemory::m_NextStateDuration,
        &StateMachineMemory::m_ExitStateDuration,        &StateMachineMemory::m_CurrentStateSpeedModifier,
        &StateMachineMemory::m_NextStateSpeedModifier,   &StateMachineMemory::m_ExitStateSpeedModifier,
        &StateMachineMemory::m_TransitionStartTime,      &StateMachineMemory::m_TransitionTime,
        &StateMachineMemory::m_TransitionDuration,       &StateMachineMemory::m_TransitionOffset};
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(a.*floats[i], b.*floats[i]) << "float field " << i;
    // Same order as the flag list in DistinctMachine, so "flag 3" is m_ActiveGotoState in both.
    const bool StateMachineMemory::*flags[] = {
        &StateMachineMemory::m_InInterruptedTransition, &StateMachineMemory::m_InTransition,
        &StateMachineMemory::m_InDynamicTransition,     &StateMachineMemory::m_ActiveGotoState,
        &StateMachineMemory::m_FixedTransition,         &StateMachineMemory::m_CleanAfterTransition,
        &StateMachineMemory::m_ResetPlayableGraph};
    for (size_t i = 0; i < std::size(flags); ++i)
        EXPECT_EQ(a.*flags[i], b.*flags[i]) << "flag " << i;
}

// Copies the bytes out instead of casting the pointer, so any position can be read whatever its
// alignment, and without breaking the aliasing rules. T has to be trivially copyable, and the
// caller keeps position plus its size inside the image.
template<class T>
T ImageValueAt(const uint8_t* image, size_t position)
{
    T value;
    memcpy(&value, image + position, sizeof(T));
    return value;
}

// A 16-aligned place elsewhere in memory, the written block copied there and the original wiped.
struct MovedImage
{
    // Owns the bytes that at points into, so it must not be resized once the constructor has run.
    std::vector<uint8_t> storage;
    uint8_t* at = nullptr;
    explicit MovedImage(BlobWrite::container& blob)
    {
        // The 32 extra bytes cover the shift to an aligned start, which is 16 at most. The 0xCD
        // fill makes bytes outside the copied block recognisable.
        storage.assign(blob.size() + 32, 0xCD);
        // Steps forward to the next multiple of 16: a buffer address that leaves 8 over moves on
        // by 8, and one already aligned moves on by a full 16, which still fits in the extra
        // space.
        at = storage.data() + 16 - reinterpret_cast<uintptr_t>(storage.data()) % 16;
        memcpy(at, blob.data(), blob.size());
        // Wiping the source makes a pointer that still leads into the old block read 0xEE bytes,
        // so a block holding absolute addresses would fail the comparisons. This is why the
        // constructor takes the blob by non-const reference.
        memset(blob.data(), 0xEE, blob.size());
    }
    // Views the copied bytes as the record, which sits at the very start of the block. The
    // reference is good for as long as this object lives.
    const ControllerMemory& Memory() const { return *reinterpret_cast<const ControllerMemory*>(at); }
};

// Goes from state to block, to a copy at another address, and back to contents. Passing means the
// block holds no address of its own first location.
TEST(VelkranControllerMemory, ASnapshotCopiedByteForByteElsewhereReadsBackEqual)
{
    // Motion-set counts of three, none and one cover an array with several entries, an empty one
    // and a single one. The odd seed 21 also flips the flag pattern of the other two machines.
    const std::vector<StateMachineMemory> machines = {DistinctMachine(0, 3), DistinctMachine(10, 0),
                                                      DistinctMachine(21, 1)};
    const std::vector<float> weights = {1.0f, 0.25f, 0.75f};
    velkran::ValueArray values;
    values.m_PositionValues = {Vector3f(1, 2, 3), Vector3f(-4, -5, -6)};
    values.m_QuaternionValues = {Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)};
    values.m_ScaleValues = {Vector3f(2, 2, 2)};
    values.m_FloatValues = {3.5f, -1.0f};
    values.m_IntValues = {7, -9, 11};
    values.m_BoolValues = {1, 0, 1, 1, 0};

    // The block is sized by its writer. After the move below its bytes are wiped, and the rest of
    // the test uses nothing of it but its size.
    BlobWrite::container blob(kMemTempAlloc);
    ASSERT_TRUE(velkran::animation::WriteControllerMemoryBlob(
        ControllerMemoryState{machines, weights, &values, 2, true}, blob));
    const MovedImage moved(blob);
    const ControllerMemoryContents read = velkran::animation::ReadControllerMemoryBlob(moved.Memory());

    // A fatal check, because the loop below indexes the read machines by the source's count.
    ASSERT_EQ(machines.size(), read.m_StateMachines.size());
    for (size_t i = 0; i < machines.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameMachine(machines[i], read.m_StateMachines[i]);
    }
    EXPECT_EQ(weights, read.m_LayerWeights);
    ASSERT_TRUE(read.m_HasValues);
    ASSERT_EQ(2u, read.m_Values.m_PositionValues.size());
    // The second element shows the stride. The lanes stored are 1, 2, 3, 0, -4, -5, -6, 0;
    // stepping by three lanes instead of four would start at the padding zero and give a y of -4.
    EXPECT_EQ(-5.0f, read.m_Values.m_PositionValues[1].y);
    EXPECT_EQ(-6.0f, read.m_Values.m_PositionValues[1].z);
    ASSERT_EQ(1u, read.m_Values.m_QuaternionValues.size());
    EXPECT_EQ(0.9f, read.m_Values.m_QuaternionValues[0].w);
    ASSERT_EQ(1u, read.m_Values.m_ScaleValues.size());
    EXPECT_EQ(2.0f, read.m_Values.m_ScaleValues[0].z);
    EXPECT_EQ(values.m_FloatValues, read.m_Values.m_FloatValues);
    EXPECT_EQ(values.m_IntValues, read.m_Values.m_IntValues);
    EXPECT_EQ(values.m_BoolValues, read.m_Values.m_BoolValues);
    EXPECT_EQ(2, read.m_FirstEval);
    EXPECT_TRUE(read.m_InPlayback);

    // Every offset lands inside the block, and the vector sections are 16-aligned four-lane values
    // with a zero fourth lane for positions.
    const ControllerMemory& memory = moved.Memory();
    // The range is half open: an address equal to the end of the block counts as outside.
    const auto inside = [&](const void* p)
    { return p >= moved.at && static_cast<const uint8_t*>(p) < moved.at + blob.size(); };
    EXPECT_TRUE(inside(memory.m_StateMachineMemory.Get()));
    EXPECT_TRUE(inside(memory.m_Values->m_BoolValues.Get()));
    const math::float4* positions = memory.m_Values->m_PositionValues.Get();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(positions) % 16);
    EXPECT_EQ(0.0f, positions[0].w);
    EXPECT_EQ(3.0f, positions[0].z);
}

// Pins the block byte by byte, so a change in the record's layout or in the order of its parts
// fails here even if writer and reader still agree with each other.
TEST(VelkranControllerMemory, TheBlockFollowsTheRecordOrderWithZeroPadding)
{
    // One machine of two motion sets, two layers, no value array.
    const std::vector<StateMachineMemory> machines = {DistinctMachine(5, 2)};
    const std::vector<float> weights = {0.0f, 0.5f};
    BlobWrite::container blob(kMemTempAlloc);
    // One motion-set array and one layer array are enough to fix every offset below by hand. The
    // values are left null to show how an absent part is stored.
    ASSERT_TRUE(velkran::animation::WriteControllerMemoryBlob(
        ControllerMemoryState{machines, weights, nullptr, 1, false}, blob));
    const uint8_t* image = blob.data();

    // The memory record: count, 4 padding, pointer, count, 4 padding, pointer, values, first eval,
    // the playback flag, padded to 48.
    EXPECT_EQ(1u, ImageValueAt<uint32_t>(image, 0));
    EXPECT_EQ(0u, ImageValueAt<uint32_t>(image, 4));
    // A pointer is stored as a signed 64-bit distance from its own position: the field at 8 holds
    // 40, and 8 + 40 = 48. Moving the whole block leaves that distance unchanged.
    EXPECT_EQ(48 - 8, ImageValueAt<int64_t>(image, 8)); // the machine pointer array right after
    EXPECT_EQ(2u, ImageValueAt<uint32_t>(image, 16));
    EXPECT_EQ(0u, ImageValueAt<uint32_t>(image, 20));
    // A distance of zero stands for null, so a pointer cannot lead to its own position.
    EXPECT_EQ(0, ImageValueAt<int64_t>(image, 32)); // no value array record
    EXPECT_EQ(1, ImageValueAt<int32_t>(image, 40));
    EXPECT_EQ(0, image[44]);
    EXPECT_EQ(0, image[45] | image[46] | image[47]);
    // The pointer array (one entry at 48), the machine record at 56 (8-aligned, 96 bytes: count,
    // padding, pointer, eighteen 32-bit members, seven flags, padding), its two weights at 152.
    EXPECT_EQ(56 - 48, ImageValueAt<int64_t>(image, 48));
    EXPECT_EQ(2u, ImageValueAt<uint32_t>(image, 56));
    // The machine record starts at 56 and its pointer field at 64, so the stored 88 leads to 152,
    // just past the 96-byte record.
    EXPECT_EQ(152 - 64, ImageValueAt<int64_t>(image, 64));
    // Seed 5 gives the current state index 5 + 1 = 6. Three more 32-bit members bring the
    // transition index to 84.
    EXPECT_EQ(6u, ImageValueAt<uint32_t>(image, 72)); // m_CurrentStateIndex
    EXPECT_EQ(-1, ImageValueAt<int32_t>(image, 84));  // m_TransitionIndex
    // The eighteen members fill 72 to 143 and the seven flags 144 to 150, which leaves this single
    // byte of padding.
    EXPECT_EQ(0, image[151]);
    // The second weight, 0.125 * 7 = 0.875, sits four bytes into the array at 152.
    EXPECT_EQ(machines[0].m_MotionSetAutoWeightArray[1], ImageValueAt<float>(image, 156));
    // The layer weights follow (the memory's pointer at 24 is relative to itself).
    EXPECT_EQ(160 - 24, ImageValueAt<int64_t>(image, 24));
    EXPECT_EQ(0.5f, ImageValueAt<float>(image, 164));
    // Two layer weights at 160 take eight bytes, and no padding is added after them.
    EXPECT_EQ(168u, blob.size()); // the block ends with its last record

    // Reads the block where it was written, so the reader is shown to work both in place and, in
    // the test above, after a move.
    const ControllerMemoryContents read =
        velkran::animation::ReadControllerMemoryBlob(*reinterpret_cast<const ControllerMemory*>(image));
    EXPECT_FALSE(read.m_HasValues);
}

TEST(VelkranControllerMemory, AnEmptyMemoryIsOneRecordWithNullPointers)
{
    BlobWrite::container blob(kMemTempAlloc);
    ASSERT_TRUE(velkran::animation::WriteControllerMemoryBlob(ControllerMemoryState{}, blob));
    // With no machines, layers or values the block is the bare 48-byte record, and its pointers
    // are null rather than leading to empty arrays.
    ASSERT_EQ(48u, blob.size());
    const ControllerMemory& memory = *reinterpret_cast<const ControllerMemory*>(blob.data());
    EXPECT_TRUE(memory.m_StateMachineMemory.IsNull());
    EXPECT_TRUE(memory.m_LayerWeights.IsNull());
    EXPECT_TRUE(memory.m_Values.IsNull());
    const ControllerMemoryContents read = velkran::animation::ReadControllerMemoryBlob(memory);
    EXPECT_TRUE(read.m_StateMachines.empty());
    EXPECT_TRUE(read.m_LayerWeights.empty());
}
TEST(VelkranControllerMemory, TheDirectWriterLaysOutTheBytesTheBlobWriterDoes)
{
    // Each machine with its own motion-set count (none among them, odd counts leaving a gap), values
    // with or without each section, many machines; written over a block of stale bytes, so padding
    // the direct writer left unwritten shows.
    velkran::ValueArray full;
    full.m_PositionValues = {Vector3f(1, 2, 3)};
    full.m_QuaternionValues = {Quaternionf(0, 0, 0, 1), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)};
    full.m_ScaleValues = {Vector3f(1, 1, 1)};
    full.m_FloatValues = {1.5f};
    full.m_IntValues = {4, 5};
    full.m_BoolValues = {1, 1, 0};
    velkran::ValueArray boolsOnly;
    boolsOnly.m_BoolValues = {1};
    // The cases vary the parts independently: nothing at all, machines without layers, layers and
    // values without machines, and a large mix. The null values case also covers a record with no
    // value array.
    const struct
    {
        size_t machines;
        size_t layers;
        const velkran::ValueArray* values;
    } cases[] = {{0, 0, nullptr}, {1, 1, &boolsOnly}, {3, 2, &full}, {2, 0, &boolsOnly}, {0, 3, &full}, {67, 5, &full}};
    for (const auto& c : cases)
    {
        // Names the case by its machine count. Zero machines occurs twice, once with everything
        // empty and once with three layers and the full values.
        SCOPED_TRACE(c.machines);
        std::vector<StateMachineMemory> machines;
        // The index serves as the seed and, modulo 6, as the motion-set count, so machine 0 has no
        // weights and the 67 machines run through the counts 0 to 5 eleven times.
        for (size_t i = 0; i < c.machines; ++i)
            machines.push_back(DistinctMachine(uint32_t(i), i % 6));
        const std::vector<float> weights(c.layers, 0.5f);
        const ControllerMemoryState state{machines, weights, c.values, 1, c.machines % 2 == 1};
        BlobWrite::container direct(kMemTempAlloc);
        BlobWrite::container transferred(kMemTempAlloc);
        // Larger than any case needs: 67 machine records of 96 bytes take 6432 bytes, and their
        // pointers, weights and values add far less than the rest. The writer has to bring the
        // size down itself, which the size check below confirms.
        ASSERT_TRUE(direct.resize_uninitialized(16384));
        memset(direct.data(), 0xA5, direct.size());
        ASSERT_TRUE(velkran::animation::WriteControllerMemoryBlob(state, direct));
        velkran::animation::WriteControllerMemoryBlobByTransfer(state, transferred);
        // Has to pass before the memcmp, which would otherwise read past the shorter block.
        ASSERT_EQ(transferred.size(), direct.size());
        EXPECT_EQ(0, memcmp(transferred.data(), direct.data(), direct.size()));
    }
}

// Keeps every block a reader takes and frees them all at the end, as an owner's allocator does.
class KeepingAllocator : public velkran::memory::Allocator
{
public:
    ~KeepingAllocator() override
    {
        for (void* block : m_Blocks)
            TAVLO_FREE(kMemTempAlloc, block);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = TAVLO_MALLOC_ALIGNED(kMemTempAlloc, size, int(alignment));
        m_Blocks.push_back(block);
        return block;
    }
    // Does nothing on purpose: the destructor frees the whole list, so freeing a block here as
    // well would release it twice.
    void Deallocate(void*) override {}

private:
    // Records read into these blocks are valid only while the allocator lives, so the tests
    // declare it before the record that points into them.
    std::vector<void*> m_Blocks;
};

// A memory record read or written through the transfer back-ends, at the root of the stream.
struct StoredMemory
{
    // Borrowed, not owned: the caller keeps the record alive for the whole transfer.
    ControllerMemory* memory;
    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Passes straight through without adding a field of its own, so the machine count is the
        // first thing in the stream. The test that falsifies that count relies on this.
        memory->Transfer(transfer);
    }
};

// kSwap must match the order the bytes were written in. The allocator supplies the arrays the read
// creates, so it has to outlive the use of memory.
template<bool kSwap>
void ReadStreamedMemory(const std::vector<uint8_t>& bytes, ControllerMemory& memory, KeepingAllocator& allocator)
{
    MemoryBlockSource source(bytes);
    StreamedBinaryRead<kSwap> reader;
    // Set before the transfer starts, since the transfer takes the allocator from the reader when
    // it reaches the first array.
    reader.SetUserData(&allocator);
    reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
    StoredMemory stored{&memory};
    stored.Transfer(reader);
    reader.GetCachedReader().End();
}

// The stored form of a memory (vectors of machines and weights, the value array, the flags): read
// back by the streamed readers of both byte orders and the safe one into records allocated from
// the transfer's allocator, it holds what was written; a lying machine count sizes nothing.
TEST(VelkranControllerMemory, AStoredMemoryReadsBackThroughEveryReaderIntoTheTransfersAllocator)
{
    const std::vector<StateMachineMemory> machines = {DistinctMachine(0, 3), DistinctMachine(10, 0)};
    const std::vector<float> weights = {1.0f, 0.25f};
    velkran::ValueArray values;
    values.m_PositionValues = {Vector3f(1, 2, 3)};
    values.m_FloatValues = {3.5f, -1.0f};
    values.m_BoolValues = {1, 0, 1};
    BlobWrite::container blob(kMemTempAlloc);
    ASSERT_TRUE(velkran::animation::WriteControllerMemoryBlob(
        ControllerMemoryState{machines, weights, &values, 2, true}, blob));
    const MovedImage image(blob);
    // The same member serves reading and writing, so it is not const. Casting is well defined here
    // because the record lies in the ordinary mutable bytes of the moved image.
    StoredMemory stored{const_cast<ControllerMemory*>(&image.Memory())};
    const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
    const TypeTree tree = StoredLayoutOf(stored);
    // Shared by the three readers; the label tells which one a failure came from.
    const auto expectSame = [&](const ControllerMemory& memory, const char* how)
    {
        const ControllerMemoryContents read = velkran::animation::ReadControllerMemoryBlob(memory);
        ASSERT_EQ(machines.size(), read.m_StateMachines.size()) << how;
        for (size_t i = 0; i < machines.size(); ++i)
            ExpectSameMachine(machines[i], read.m_StateMachines[i]);
        EXPECT_EQ(weights, read.m_LayerWeights) << how;
        ASSERT_TRUE(read.m_HasValues) << how;
        ASSERT_EQ(1u, read.m_Values.m_PositionValues.size()) << how;
        EXPECT_EQ(3.0f, read.m_Values.m_PositionValues[0].z) << how;
        EXPECT_EQ(values.m_FloatValues, read.m_Values.m_FloatValues) << how;
        EXPECT_EQ(values.m_BoolValues, read.m_Values.m_BoolValues) << how;
        EXPECT_EQ(2, read.m_FirstEval) << how;
        EXPECT_TRUE(read.m_InPlayback) << how;
    };
    {
        KeepingAllocator allocator;
        ControllerMemory memory;
        ReadStreamedMemory<false>(bytes, memory, allocator);
        expectSame(memory, "streamed");
        StoredMemory again{&memory};
        // Writing the record out again also covers what expectSame does not look at, such as the x
        // and y of the position.
        EXPECT_EQ(bytes, WriteStreamed<false>(again)) << "rewritten byte for byte";
    }
    {
        KeepingAllocator allocator;
        ControllerMemory memory;
        ReadStreamedMemory<true>(WriteStreamed<true>(stored), memory, allocator);
        expectSame(memory, "byte-swapped");
    }
    {
        KeepingAllocator allocator;
        ControllerMemory memory;
        StoredMemory into{&memory};
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        reader.SetUserData(&allocator);
        SafeReadInto(into, blocks, tree, kNoTransferInstructionFlags, reader);
        expectSame(memory, "safe");
    }
    // The machine count comes first.
    for (const uint32_t lie : {0x7FFFFFFFu, 0x80000000u})
    {
        std::vector<uint8_t> lying = bytes;
        std::memcpy(lying.data(), &lie, 4);
        // The ceiling is 64 MiB, while the smaller count would need about 16 GiB for its 8-byte
        // pointers alone. An array sized from the count before checking the data behind it could
        // not be allocated.
        const int status = RunUnderAddressSpaceCeiling(64u << 20,
                                                       [&]()
                                                       {
                                                           KeepingAllocator allocator;
                                                           ControllerMemory memory;
                                                           ReadStreamedMemory<false>(lying, memory, allocator);
                                                           // The record must be left with no machines. Any
                                                           // other count returns 1 and shows up in the status.
                                                           return memory.m_StateMachineCount == 0 ? 0 : 1;
                                                       });
        EXPECT_EQ(0, status) << lie;
    }
}
// Counts the blocks it hands out and not yet back, and refuses every request after `granted`.
class RefusingAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // Compares the blocks given so far with the limit: with a limit of 1 the first request
        // passes and the second gets null. Handing a block back does not lower m_Given, so it
        // earns no further request.
        if (m_Granted >= 0 && m_Given >= m_Granted)
            return nullptr;
        ++m_Given;
        ++m_Live;
        // Recorded in the order of the requests, and only for those granted, so a test can check
        // the order in which a builder asks for its blocks.
        m_Alignments.push_back(alignment);
        return TAVLO_MALLOC_ALIGNED(kMemTempAlloc, size, int(alignment));
    }
    void Deallocate(void* block) override
    {
        // A null is ignored before the count changes, so a builder may hand back a block it did
        // not get without upsetting m_Live.
        if (block == nullptr)
            return;
        --m_Live;
        TAVLO_FREE(kMemTempAlloc, block);
    }
    int m_Granted = -1; // -1: every request granted
    int m_Given = 0;
    int m_Live = 0;
    std::vector<size_t> m_Alignments;
};

// Each of the blocks a builder takes refused in turn: no record, and every block already taken
// given back.
template<class Create>
void ExpectEachRefusalLeavesNothing(int blocks, Create create)
{
    // blocks has to be the number of requests a full build makes. With 2 the loop refuses the
    // first request, then the second; a higher number would let a build succeed and fail the null
    // check, and a lower one would skip the last requests.
    for (int granted = 0; granted < blocks; ++granted)
    {
        RefusingAllocator refusing;
        refusing.m_Granted = granted;
        EXPECT_EQ(nullptr, create(refusing)) << granted;
        EXPECT_EQ(0, refusing.m_Live) << granted;
    }
}

// An instance's input: speed factor 1 and one zeroed go-to request per layer, from the allocator
// and back to it; a constant without layers has no requests; a refused block leaves nothing.
TEST(ControllerInputTest, ItHoldsAZeroedRequestPerLayerAndGivesEveryBlockBack)
{
    namespace va = velkran::animation;
    // Kept apart from the allocator under test, so the constants' blocks do not enter its counts.
    RefusingAllocator records;
    va::LayerConstant* layers[3] = {va::CreateLayerConstant(0, 0, records), va::CreateLayerConstant(0, 1, records),
                                    va::CreateLayerConstant(1, 0, records)};
    va::ControllerConstant* constant = va::CreateControllerConstant(3, layers, 0, nullptr, nullptr, nullptr, records);
    va::ControllerConstant* empty = va::CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, records);
    ASSERT_NE(nullptr, constant);
    ASSERT_NE(nullptr, empty);

    RefusingAllocator allocator;
    va::ControllerInput* input = va::CreateControllerInput(*constant, allocator);
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(1.0f, input->m_SpeedFactor);
    ASSERT_NE(nullptr, input->m_GotoStateArray);
    // The record asks for 8 and the request array for 4. This is checked before the second build
    // because the list is not cleared in between. The extra parentheses keep the macro from
    // splitting the braces at the comma.
    EXPECT_EQ((std::vector<size_t>{8, 4}), allocator.m_Alignments);
    for (int layer = 0; layer < 3; ++layer)
    {
        const velkran::statemachine::GotoStateRequest& request = input->m_GotoStateArray[layer];
        EXPECT_EQ(0u, request.m_StateID);
        EXPECT_EQ(0.0f, request.m_NormalizedTime);
        EXPECT_EQ(0.0f, request.m_TransitionDuration);
        EXPECT_EQ(0.0f, request.m_TransitionTime);
        EXPECT_EQ(0.0f, request.m_FixedTime);
        EXPECT_FALSE(request.m_InFixedTime);
    }
    // Two blocks whatever the number of layers: the requests share one array.
    EXPECT_EQ(2, allocator.m_Live);
    va::DestroyControllerInput(input, allocator);
    EXPECT_EQ(0, allocator.m_Live);

    // The same allocator is reused, so the count of 1 below also relies on the first input having
    // been given back in full.
    va::ControllerInput* bare = va::CreateControllerInput(*empty, allocator);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(nullptr, bare->m_GotoStateArray);
    EXPECT_EQ(1, allocator.m_Live);
    va::DestroyControllerInput(bare, allocator);
    va::DestroyControllerInput(nullptr, allocator);
    EXPECT_EQ(0, allocator.m_Live);

    ExpectEachRefusalLeavesNothing(2, [&](RefusingAllocator& refusing)
                                   { return va::CreateControllerInput(*constant, refusing); });

    // The constants go before the layers they were built from. The layers were created separately
    // and are given back separately, and the zero below shows that nothing is freed twice or
    // forgotten.
    va::DestroyControllerConstant(empty, records);
    va::DestroyControllerConstant(constant, records);
    for (va::LayerConstant* layer : layers)
        va::DestroyLayerConstant(layer, records);
    EXPECT_EQ(0, records.m_Live);
}
// An instance's workspace: an output per machine, motion set weights for the machine with the
// most, a byte per bool or trigger parameter, all zeroed; arrays with nothing to hold stay null;
// each block refused in turn leaves nothing.
TEST(ControllerWorkspaceTest, ItIsSizedForTheConstantAndGivesEveryBlockBack)
{
    namespace va = velkran::animation;
    namespace sm = velkran::statemachine;
    RefusingAllocator records;
    // These machines live on the stack and only their addresses go into the constant, so they have
    // to outlast it.
    sm::StateMachineConstant machines[2];
    machines[0].m_MotionSetCount = 1;
    machines[1].m_MotionSetCount = 3;
    sm::StateMachineConstant* machineList[2] = {&machines[0], &machines[1]};
    // One bool and two triggers make the three bytes expected below; the float and the int take
    // none.
    const velkran::ValueType types[] = {velkran::kFloatType, velkran::kBoolType, velkran::kTriggerType,
                                        velkran::kInt32Type, velkran::kTriggerType};
    velkran::ValueArrayConstant* parameters = velkran::CreateValueArrayConstant(types, records);
    const velkran::ValueType floats[] = {velkran::kFloatType};
    velkran::ValueArrayConstant* noBools = velkran::CreateValueArrayConstant(floats, records);
    sm::StateMachineConstant still;
    still.m_MotionSetCount = 0;
    sm::StateMachineConstant* stillList[1] = {&still};
    va::ControllerConstant* constant =
        va::CreateControllerConstant(0, nullptr, 2, machineList, parameters, nullptr, records);
    va::ControllerConstant* plain = va::CreateControllerConstant(0, nullptr, 1, stillList, noBools, nullptr, records);
    ASSERT_NE(nullptr, constant);
    ASSERT_NE(nullptr, plain);

    RefusingAllocator allocator;
    va::ControllerWorkspace* workspace = va::CreateControllerWorkspace(*constant, allocator);
    ASSERT_NE(nullptr, workspace);
    ASSERT_EQ(2u, workspace->m_StateMachineCount);
    ASSERT_NE(nullptr, workspace->m_StateMachineOutput);
    EXPECT_NE(nullptr, workspace->m_StateMachineOutput[0]);
    EXPECT_NE(nullptr, workspace->m_StateMachineOutput[1]);
    // The larger of the two machines' counts, 1 and 3, not their sum of 4: one weight array serves
    // both machines.
    ASSERT_EQ(3u, workspace->m_MotionSetWeightCount);
    ASSERT_EQ(3u, workspace->m_TriggerConsumedCount);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0.0f, workspace->m_MotionSetWeights[i]);
        EXPECT_EQ(0u, workspace->m_TriggerConsumed[i]);
    }
    // Taken from a complete build and passed to the refusal check further down, so the two stay in
    // step if the builder's number of blocks changes.
    const int blocks = allocator.m_Live; // record, pointers, two outputs, weights, bytes
    EXPECT_EQ(6, blocks);
    va::DestroyControllerWorkspace(workspace, allocator);
    EXPECT_EQ(0, allocator.m_Live);

    // One machine without motion sets and a table without bools: the machine still gets its
    // output, but the two arrays that would be empty are not allocated.
    va::ControllerWorkspace* bare = va::CreateControllerWorkspace(*plain, allocator);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(nullptr, bare->m_MotionSetWeights);
    EXPECT_EQ(nullptr, bare->m_TriggerConsumed);
    va::DestroyControllerWorkspace(bare, allocator);
    va::DestroyControllerWorkspace(nullptr, allocator);
    EXPECT_EQ(0, allocator.m_Live);

    ExpectEachRefusalLeavesNothing(blocks, [&](RefusingAllocator& refusing)
                                   { return va::CreateControllerWorkspace(*constant, refusing); });

    va::DestroyControllerConstant(plain, records);
    va::DestroyControllerConstant(constant, records);
    velkran::DestroyValueArrayConstant(noBools, records);
    velkran::DestroyValueArrayConstant(parameters, records);
    EXPECT_EQ(0, records.m_Live);
}
// An instance's memory: each machine at its default state with a zeroed weight per motion set, each
// layer at its default weight, the parameters at their defaults (sections sized by the table, a
// default the record lacks left at its start value); every block back, each refused in turn
// leaving nothing.
TEST(ControllerMemoryTest, ItStartsAtTheDefaultsAndGivesEveryBlockBack)
{
    namespace va = velkran::animation;
    namespace sm = velkran::statemachine;
    KeepingAllocator records; // the constant's records, freed at the end
    // Both default states and both motion-set counts differ, so a value taken from the wrong
    // machine shows.
    sm::StateMachineConstant machines[2];
    machines[0].m_DefaultState = 1;
    machines[0].m_MotionSetCount = 3;
    machines[1].m_DefaultState = 0;
    machines[1].m_MotionSetCount = 0;
    sm::StateMachineConstant* machineList[2] = {&machines[0], &machines[1]};
    va::LayerConstant* layers[2] = {va::CreateLayerConstant(0, 0, records), va::CreateLayerConstant(1, 0, records)};
    layers[1]->m_DefaultWeight = 0.75f;
    // The table decides the section sizes: two floats, two bytes for the bool and the trigger, one
    // int, two scales, one position and one quaternion.
    const velkran::ValueType types[] = {velkran::kFloatType,    velkran::kBoolType,  velkran::kInt32Type,
                                        velkran::kTriggerType,  velkran::kFloatType, velkran::kScaleType,
                                        velkran::kPositionType, velkran::kScaleType, velkran::kQuaternionType};
    velkran::ValueArrayConstant* parameters = velkran::CreateValueArrayConstant(types, records);
    velkran::ValueArray defaults;
    defaults.m_FloatValues = {2.5f}; // fewer than the table has: the second float stays 0
    defaults.m_IntValues = {7};
    defaults.m_BoolValues = {1, 1, 1}; // more than the table has: the third is not copied
    // One scale for a table with two: the second one keeps its start value, which for a scale is
    // one on each axis and not zero.
    defaults.m_ScaleValues = {Vector3f(2.0f, 3.0f, 4.0f)};
    defaults.m_PositionValues = {Vector3f(5.0f, 6.0f, 7.0f)};
    velkran::ValueArrayRecord* record = velkran::CreateValueArrayRecord(defaults, records);
    va::ControllerConstant* constant =
        va::CreateControllerConstant(2, layers, 2, machineList, parameters, record, records);
    va::ControllerConstant* empty = va::CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, records);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, constant);
    ASSERT_NE(nullptr, empty);

    RefusingAllocator allocator;
    va::ControllerMemory* memory = va::CreateControllerMemory(*constant, allocator);
    ASSERT_NE(nullptr, memory);
    const int blocks = allocator.m_Live; // record, pointers, layer weights, values, two machines, one weight array
    EXPECT_EQ(7, blocks);
    // Gives the order as well: record, machine pointers, layer weights, values, the first machine
    // followed by its weights, then the second machine, which has none. The values ask for 16
    // because of the four-lane vectors among them.
    EXPECT_EQ((std::vector<size_t>{8, 8, 4, 16, 8, 4, 8}), allocator.m_Alignments);
    EXPECT_EQ(0, memory->m_FirstEval);
    EXPECT_FALSE(memory->m_InPlayback);
    ASSERT_EQ(2u, memory->m_LayerCount);
    EXPECT_EQ(0.0f, memory->m_LayerWeights[0]);
    EXPECT_EQ(0.75f, memory->m_LayerWeights[1]);
    ASSERT_EQ(2u, memory->m_StateMachineCount);
    const sm::StateMachineMemory& first = *memory->m_StateMachineMemory[0];
    const sm::StateMachineMemory& second = *memory->m_StateMachineMemory[1];
    EXPECT_EQ(1u, first.m_CurrentStateIndex);
    ASSERT_EQ(3u, first.m_MotionSetAutoWeightArray.m_Count);
    for (uint32_t set = 0; set < 3; ++set)
        EXPECT_EQ(0.0f, first.m_MotionSetAutoWeightArray[set]);
    EXPECT_EQ(0u, second.m_CurrentStateIndex);
    EXPECT_EQ(0u, second.m_MotionSetAutoWeightArray.m_Count);
    // No block is taken for an empty weight array, which is why two machines add three blocks and
    // not four.
    EXPECT_TRUE(second.m_MotionSetAutoWeightArray.m_Data.IsNull());
    EXPECT_EQ(sm::kNone, second.m_TransitionIndex);
    EXPECT_EQ(sm::kNone, second.m_TransitionSourceStateIndex);
    EXPECT_EQ(1u, second.m_TransitionType);

    // What the memory holds reads back as a fresh instance's live state.
    const ControllerMemoryContents read = velkran::animation::ReadControllerMemoryBlob(*memory);
    ASSERT_TRUE(read.m_HasValues);
    EXPECT_EQ((std::vector<float>{2.5f, 0.0f}), read.m_Values.m_FloatValues.ToVector());
    EXPECT_EQ((std::vector<int32_t>{7}), read.m_Values.m_IntValues.ToVector());
    EXPECT_EQ((std::vector<uint8_t>{1, 1}), read.m_Values.m_BoolValues.ToVector());
    ASSERT_EQ(2u, read.m_Values.m_ScaleValues.size());
    EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), read.m_Values.m_ScaleValues[0]);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), read.m_Values.m_ScaleValues[1]);
    ASSERT_EQ(1u, read.m_Values.m_PositionValues.size());
    EXPECT_EQ(Vector3f(5.0f, 6.0f, 7.0f), read.m_Values.m_PositionValues[0]);
    ASSERT_EQ(1u, read.m_Values.m_QuaternionValues.size());
    EXPECT_EQ(1.0f, read.m_Values.m_QuaternionValues[0].w) << "the identity";
    ExpectSameMachine(first, read.m_StateMachines[0]);
    ExpectSameMachine(second, read.m_StateMachines[1]);
    va::DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(0, allocator.m_Live);

    // Nothing to hold: the record and an empty value array.
    va::ControllerMemory* bare = va::CreateControllerMemory(*empty, allocator);
    ASSERT_NE(nullptr, bare);
    // Unlike the block writer given null values, this builder makes a value array even without
    // parameters, so the empty case takes two blocks.
    EXPECT_EQ(2, allocator.m_Live);
    EXPECT_TRUE(bare->m_StateMachineMemory.IsNull());
    EXPECT_TRUE(bare->m_LayerWeights.IsNull());
    ASSERT_FALSE(bare->m_Values.IsNull());
    // The counts are added so that one check covers three sections.
    EXPECT_EQ(0u, bare->m_Values->m_FloatCount + bare->m_Values->m_BoolCount + bare->m_Values->m_ScaleCount);
    va::DestroyControllerMemory(bare, allocator);
    va::DestroyControllerMemory(nullptr, allocator);
    EXPECT_EQ(0, allocator.m_Live);

    // Seven runs, one for each block counted above. A refusal late in the build has to give back
    // the machines and weights already made, not just the record.
    ExpectEachRefusalLeavesNothing(blocks, [&](RefusingAllocator& refusing)
                                   { return va::CreateControllerMemory(*constant, refusing); });
}
} // namespace
