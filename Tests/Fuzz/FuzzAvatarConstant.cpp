// An avatar constant through every read form (streamed in either byte order, or the safe reader
// against the constant's layout stored as version 1, 2 or 3, so the old-data steps run), then its
// validation; a constant that passes is copied into one block, moved byte for byte to another
// address and evaluated there for one frame by every avatar step, which indexes by what it stored
// without checking again. The input is one form byte, then the stored bytes.
#include <cstring>
#include <vector>

#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/AvatarConstantWriter.h"

namespace va = velkran::animation;

namespace
{
constexpr uint8_t kFormCount = 5;

// Forms 2, 3 and 4 are the safe reader over a layout of version 1, 2 and 3.
int ReaderOf(uint8_t form)
{
    return form < 2 ? form : 2;
}

void WriteSeeds(const std::string& folder)
{
    const struct
    {
        const char* name;
        va::AvatarConstant (*make)();
    } fixtures[] = {{"generic", MakeGenericAvatarConstant},
                    {"humanoid", MakeHandedHumanoidAvatarConstant},
                    {"root-motion", MakeRootMotionAvatarConstant}};
    for (const auto& fixture : fixtures)
    {
        va::AvatarConstant constant = fixture.make();
        for (uint8_t form = 0; form < kFormCount; ++form)
        {
            // Old data: version 1 stored no root-motion skeleton, versions 1 and 2 no trusted
            // reverse map.
            va::AvatarConstant stored = constant;
            if (form == 2)
            {
                stored.m_RootMotionSkeleton = {};
                stored.m_RootMotionSkeletonIndexArray.clear();
            }
            if (form == 2 || form == 3)
                stored.m_HumanSkeletonReverseIndexArray.clear();
            fuzz::Bytes seed{form};
            fuzz::Append(seed, WriteAvatarConstant(stored, form == 1));
            fuzz::WriteSeed(folder, std::string(fixture.name) + "-form" + std::to_string(form), seed);
        }
    }
}

void Evaluate(const va::AvatarConstant& constant)
{
    velkran::memory::ChainedAllocator blocks;
    va::AvatarInput input;
    input.m_DeltaTime = 1.0f / 30.0f;
    input.m_ApplyFootIK = true;
    va::AvatarMemory memory;
    va::AvatarWorkspace* workspace = va::CreateAvatarWorkspace(constant, blocks);
    va::AvatarOutput* output = va::CreateAvatarOutput(constant, false, true, blocks);
    if (workspace != nullptr && output != nullptr &&
        va::AllocateAvatarOuputForBindings(*output, true, velkran::ValueArrayConstant(), blocks))
    {
        va::MotionOutputClear(*output->m_MotionOutput);
        output->m_MotionOutput->m_DeltaTime = input.m_DeltaTime;
        va::UpdateAvatarMemoryFirstEvalFlag(memory, input.m_DeltaTime);
        va::EvaluateAvatarDX(constant, input, memory, *workspace, *output);
        va::EvaluateAvatarX(constant, input, *output, memory, *workspace);
        va::EvaluateAvatarRetarget(constant, input, *output, memory, *workspace, true);
        va::EvaluateAvatarIK(constant, input, *output, memory, *workspace, true);
        va::EvaluateAvatarEnd(constant, input, *output, memory, *workspace);
    }
    va::DestroyAvatarOutput(output, blocks);
    va::DestroyAvatarWorkspace(workspace, blocks);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TypeTree layouts[] = {AvatarConstantLayout(1), AvatarConstantLayout(2), AvatarConstantLayout(3)};
    fuzz::Input input(data, size);
    const uint8_t form = input.Byte() % kFormCount;
    const TypeTree& layout = layouts[form < 2 ? 2 : form - 2];
    velkran::memory::ChainedAllocator blocks;
    va::AvatarConstant constant;
    if (!ReadAvatarConstant(ReaderOf(form), input.Rest(), layout, constant, blocks) ||
        va::ValidateAvatarConstant(constant) != nullptr)
        return 0;
    const size_t blockSize = va::AvatarConstantBlockSize(constant);
    velkran::memory::ChainedAllocator block;
    block.Reserve(blockSize);
    const va::AvatarConstant* copy = va::CopyAvatarConstant(block, constant);
    if (copy == nullptr)
        return 0;
    std::vector<uint8_t> elsewhere(blockSize + 16);
    void* at = elsewhere.data() + (16 - reinterpret_cast<uintptr_t>(elsewhere.data()) % 16) % 16;
    std::memcpy(at, copy, blockSize);
    block.Release();
    Evaluate(*static_cast<const va::AvatarConstant*>(at));
    return 0;
}
