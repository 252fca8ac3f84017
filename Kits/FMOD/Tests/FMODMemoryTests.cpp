// The kit's memory through the hooks a program installs: each block is asked for with its kind
// and given back with the same kind, and the hooks cannot change while kit memory is live.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "Kits/FMOD/FMODSystem.h"
#include "Tests/Support/AudioTestWriter.h"

namespace
{
// Hooks can be called from the kit's own threads as well as the test's, so the records below are
// touched only under this lock.
std::mutex s_Lock;
// Blocks now live, by address. A free with the wrong kind leaves its entry here, so it fails the
// emptiness check as well as the mismatch count.
std::map<void*, FMOD_MEMORY_TYPE> s_Blocks;
// These counts never go down, so they can still be read after the blocks have gone back.
std::map<FMOD_MEMORY_TYPE, int> s_Asked;
int s_Mismatched = 0;

void* CountingAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    void* block = malloc(size);
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Blocks[block] = type;
    ++s_Asked[type];
    return block;
}
void* CountingRealloc(void*, unsigned int, FMOD_MEMORY_TYPE, const char*)
{
    // A resize always fails here; the old block stays valid and recorded.
    return nullptr;
}
void CountingFree(void* block, FMOD_MEMORY_TYPE type, const char*)
{
    {
        // The entry must go before the memory does: once freed, the address can be handed to
        // another thread's allocation, whose new entry a late erase would remove.
        std::lock_guard<std::mutex> lock(s_Lock);
        const auto found = s_Blocks.find(block);
        if (found == s_Blocks.end() || found->second != type)
            ++s_Mismatched;
        else
            s_Blocks.erase(found);
    }
    free(block);
}

TEST(FMODMemory, KitMemoryGoesThroughTheHooksByItsKind)
{
    ASSERT_EQ(FMOD_ERR_INVALID_PARAM,
              FMOD_Memory_Initialize(&s_Lock, 16, &CountingAlloc, &CountingRealloc, &CountingFree, FMOD_MEMORY_ALL))
        << "no fixed pool";
    ASSERT_EQ(FMOD_OK,
              FMOD_Memory_Initialize(nullptr, 0, &CountingAlloc, &CountingRealloc, &CountingFree, FMOD_MEMORY_ALL));
    {
        FMOD::System system;
        ASSERT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        ASSERT_EQ(FMOD_OK, system.init(4));
        const std::vector<uint8_t> wav =
            EncodeTestSound(MakeSine(440, 0.5f, 44100, 4410), 44100, TestSoundFormat::kWav16);
        FMOD_CREATESOUNDEXINFO info;
        // Memory data carries no size of its own, so the length has to be given.
        info.length = uint32_t(wav.size());
        FMOD::Sound* sample = nullptr;
        FMOD::Sound* stream = nullptr;
        ASSERT_EQ(FMOD_OK, system.createSound(reinterpret_cast<const char*>(wav.data()),
                                              FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sample));
        ASSERT_EQ(FMOD_OK, system.createSound(reinterpret_cast<const char*>(wav.data()),
                                              FMOD_OPENMEMORY | FMOD_CREATESTREAM, &info, &stream));
        {
            // Let go before the releases below, since CountingFree takes this same non-recursive
            // mutex.
            std::lock_guard<std::mutex> lock(s_Lock);
            EXPECT_GT(s_Asked[FMOD_MEMORY_SAMPLEDATA], 0);
            EXPECT_GT(s_Asked[FMOD_MEMORY_STREAM_DECODE], 0);
        }
        // Hooks of another kind cannot take over blocks the first ones gave.
        EXPECT_EQ(FMOD_ERR_INITIALIZED, FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0));
        sample->release();
        stream->release();
    }
    // Taken only once the system's destructor has run, as its frees need the lock too.
    std::lock_guard<std::mutex> lock(s_Lock);
    EXPECT_GT(s_Asked[FMOD_MEMORY_DSP_OUTPUTBUFFER], 0) << "the mixer's block";
    EXPECT_TRUE(s_Blocks.empty()) << "every block went back";
    EXPECT_EQ(0, s_Mismatched);
    // The call refused earlier now succeeds, as no block is live.
    EXPECT_EQ(FMOD_OK, FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0));
}
} // namespace
