// The muscle clip constant and its clip as records of an allocator: made, copied and freed through
// it block for block, and nothing kept when it refuses any block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/RootMotion.h"

namespace va = velkran::animation;

namespace
{

// Heap blocks counted while live; refuses every block once its budget of grants is spent.
class BudgetAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Budget == 0)
            return nullptr;
        --m_Budget;
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        if (block != nullptr)
            ++m_Live;
        return block;
    }
    void Deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        --m_Live;
        std::free(block);
    }
    int m_Live = 0;
    int m_Budget = 1 << 30;
};

va::ClipDraft ThreePartClipDraft()
{
    va::ClipDraft draft;
    draft.m_StreamedClip = va::BuildStreamedClip({{{0.0f, 0.0f, 0.0f, 1.0f, 2.0f}}, {{0.0f, 0.0f, 0.0f, 0.0f, 5.0f}}});
    draft.m_DenseClip = {3, 1, 2.0f, 0.0f, {0.0f, 1.0f, 4.0f}};
    draft.m_ConstantClip.data = {7.0f, 8.0f};
    draft.m_Binding = {{11, velkran::kFloatType, 0}, {12, velkran::kPositionType, 0}};
    return draft;
}

std::vector<float> SampledCurves(const va::Clip& clip, float time)
{
    va::ClipMemory* memory = va::CreateClipMemory(clip);
    va::ClipOutput* output = va::CreateClipOutput(clip);
    va::EvaluateClip(clip, va::ClipInput{time}, *memory, *output);
    std::vector<float> values(output->m_Values.begin(), output->m_Values.end());
    va::DestroyClipOutput(output);
    va::DestroyClipMemory(memory);
    return values;
}

// A constant with its clip and start/stop values: every block it took is given back when it is
// destroyed, and so are a clip copy's.
TEST(VelkranClipMuscleConstant, MadeFilledCopiedAndDestroyedLeavingNoBlock)
{
    BudgetAllocator allocator;
    va::ClipMuscleConstant* constant = va::CreateClipMuscleConstant(allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(constant) % 16);
    EXPECT_EQ(1.0f, constant->m_StopTime);
    EXPECT_EQ(-1, constant->m_IndexArray[154]);
    ASSERT_FALSE(constant->m_Clip.IsNull()) << "a default clip to read into";
    EXPECT_EQ(0u, constant->GetTotalCurveCount());

    va::Clip* clip = va::CreateClip(ThreePartClipDraft(), allocator);
    ASSERT_NE(nullptr, clip);
    va::DestroyClip(constant->m_Clip.Get(), allocator);
    constant->SetClip(clip);
    ASSERT_TRUE(constant->m_ValueArrayDelta.Assign(allocator, constant->GetTotalCurveCount(), va::ValueDelta()));
    ASSERT_TRUE(constant->m_ValueArrayReferencePose.Assign(allocator, {1, 2, 3, 4, 5}));
    EXPECT_EQ(5u, constant->GetTotalCurveCount());
    EXPECT_EQ(8.0f, constant->m_ConstantValues[1]);
    const char* reason = "unchecked";
    EXPECT_TRUE(va::IsValidMuscleClip(*constant, &reason)) << reason;

    va::Clip* copy = va::CreateClipCopy(*constant->m_Clip, allocator);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(copy->m_StreamedClip.data.data(), constant->m_Clip->m_StreamedClip.data.data());
    for (float time : {0.0f, 0.6f, 2.0f})
        EXPECT_EQ(SampledCurves(*constant->m_Clip, time), SampledCurves(*copy, time)) << time;
    ASSERT_EQ(2u, copy->m_Binding->m_ValueArray.m_Count);
    EXPECT_EQ(12u, copy->m_Binding->m_ValueArray[1].m_ID);

    va::DestroyClip(copy, allocator);
    va::DestroyClipMuscleConstant(constant, allocator);
    va::DestroyClipMuscleConstant(nullptr, allocator);
    EXPECT_EQ(0, allocator.m_Live);
}

// Refused at each of its blocks in turn, making a constant or a clip gives nothing and keeps
// nothing; with every block granted it is made.
TEST(VelkranClipMuscleConstant, ARefusedBlockMakesNothingAndKeepsNothing)
{
    const va::ClipDraft draft = ThreePartClipDraft();
    for (int granted = 0;; ++granted)
    {
        SCOPED_TRACE(granted);
        BudgetAllocator allocator;
        allocator.m_Budget = granted;
        va::ClipMuscleConstant* constant = va::CreateClipMuscleConstant(allocator);
        va::Clip* clip = va::CreateClip(draft, allocator);
        if (constant != nullptr && clip != nullptr)
        {
            EXPECT_EQ(va::GetClipCurveCount(*constant), 0u);
            EXPECT_EQ(5u, clip->GetTotalCurveCount());
            va::DestroyClip(clip, allocator);
            va::DestroyClipMuscleConstant(constant, allocator);
            EXPECT_EQ(0, allocator.m_Live);
            // The constant and its default clip; a clip's record, its binding and entries, its three arrays.
            EXPECT_EQ(2 + 6, granted);
            break;
        }
        va::DestroyClip(clip, allocator);
        va::DestroyClipMuscleConstant(constant, allocator);
        EXPECT_EQ(0, allocator.m_Live);
        ASSERT_LT(granted, 64);
    }
}

// A builder's blob taken over whole: its copy of another constant shares none of its blocks.
TEST(VelkranClipMuscleConstant, ABlobsCopyOfAConstantLiesInItsOwnChain)
{
    va::MuscleClipBlob original = va::CreateClipMuscleConstant(ThreePartClipDraft());
    ASSERT_TRUE(original);
    original->m_ValueArrayDelta[0].m_Stop = 2.0f;
    const va::MuscleClipBlob copy(*original);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy.Allocator().Contains(copy.get()));
    EXPECT_TRUE(copy.Allocator().Contains(copy->m_Clip.Get()));
    EXPECT_TRUE(copy.Allocator().Contains(copy->m_Clip->m_DenseClip.m_SampleArray.data()));
    EXPECT_TRUE(copy.Allocator().Contains(copy->m_ValueArrayDelta.data()));
    EXPECT_TRUE(copy.Allocator().Contains(copy->m_ConstantValues.data()));
    EXPECT_FALSE(original.Allocator().Contains(copy->m_Clip->m_Binding.Get()));
    EXPECT_EQ(2.0f, copy->m_ValueArrayDelta[0].m_Stop);
    EXPECT_EQ(SampledCurves(*original->m_Clip, 0.6f), SampledCurves(*copy->m_Clip, 0.6f));
}
} // namespace
