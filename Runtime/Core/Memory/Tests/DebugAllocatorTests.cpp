/*
 * Checks the debug allocator at three levels: where single blocks lie and what they cost, the
 * faults that stray accesses must cause, and the start-up option that puts the labels on it. The
 * faults are provoked in death tests, because the expected outcome ends the process. For the
 * option the program runs itself again: the parent run sets an environment variable and judges
 * exit code and output, while the child run starts the runtime from its own command line and
 * inspects the memory manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Memory/DebugAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/RunProgram.h"

TEST(DebugAllocator, BlocksEndAtTheGuardPageAndAddressesGrow)
{
    DebugAllocator debug("TEST_DEBUG");
    const size_t page = debug.GetPageSize();
    // With size and alignment both 16 the block can end exactly on a page edge. A size of 100
    // could not, since an aligned start plus 100 is never a multiple of 16.
    char* first = static_cast<char*>(debug.Allocate(16, 16));
    ASSERT_NE(nullptr, first);
    // Two pages: the block's page and the guard page right after the block.
    EXPECT_EQ(0u, uintptr_t(first + 16) % page);
    // With 4096-byte pages the two pages are 8192 bytes, of which 8176 count as bookkeeping.
    EXPECT_EQ(2 * page, 16 + debug.GetBookKeepingMemorySize());
    memset(first, 1, 16);
    EXPECT_TRUE(debug.Contains(first));
    EXPECT_EQ(16u, debug.GetPtrSize(first));
    char* second = static_cast<char*>(debug.Allocate(100, 16));
    EXPECT_GT(second, first + 16) << "the next mapping starts after the first";
    debug.Deallocate(first);
    // Has the size of the block just released, so an allocator that reused addresses could return
    // that one.
    char* third = static_cast<char*>(debug.Allocate(16, 16));
    EXPECT_GT(third, second) << "released addresses are not handed out again";
    int local = 0;
    EXPECT_FALSE(debug.Contains(&local + 1));
    // Another allocator's block: no read before it.
    void* system = malloc(16);
    EXPECT_FALSE(debug.Contains(system));
    free(system);
    debug.Deallocate(second);
    debug.Deallocate(third);
    EXPECT_EQ(0u, debug.GetAllocatedMemorySize());
    EXPECT_EQ(0u, debug.GetBookKeepingMemorySize());
}

TEST(DebugAllocator, RefusesAlignmentsTheHeaderCannotRecord)
{
    // Regression: the 16-bit overhead wrapped and a later release unmapped the wrong length.
    DebugAllocator debug("TEST_DEBUG");
    // 65536 is one more than 16 bits can hold, and null is the refusal. The 4096 below shows that
    // large alignments within the range still work.
    EXPECT_EQ(nullptr, debug.Allocate(16, 65536));
    void* aligned = debug.Allocate(16, 4096);
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, uintptr_t(aligned) % 4096);
    debug.Deallocate(aligned);
}

TEST(DebugAllocatorDeathTest, GuardPagesAndReleasedBlocksFault)
{
    // This style runs the program anew for each death test instead of continuing in a plain fork,
    // which matters once other threads may exist.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block ends at the page edge, so index 16 is the first byte of the guard page. The
    // volatile pointer keeps the compiler from dropping an access whose result is unused.
    EXPECT_DEATH(
        {
            DebugAllocator debug("TEST_DEBUG");
            volatile char* block = static_cast<char*>(debug.Allocate(16, 16));
            block[16] = 1;
        },
        "");
    // In the default mode a mere read of the guard page must fault too.
    EXPECT_DEATH(
        {
            DebugAllocator debug("TEST_DEBUG");
            volatile char* block = static_cast<char*>(debug.Allocate(16, 16));
            (void)block[16];
        },
        "");
    // Read-only protection still has to stop writes. The mode is set before the block is
    // allocated.
    EXPECT_DEATH(
        {
            DebugAllocator debug("TEST_DEBUG");
            debug.SetBufferOverrunProtectionMode(DebugAllocator::kProtectReadOnly);
            volatile char* block = static_cast<char*>(debug.Allocate(16, 16));
            block[16] = 1;
        },
        "");
    // Even the first byte of a block must be out of reach once it is released.
    EXPECT_DEATH(
        {
            DebugAllocator debug("TEST_DEBUG");
            volatile char* block = static_cast<char*>(debug.Allocate(64, 16));
            debug.Deallocate(const_cast<char*>(block));
            block[0] = 1;
        },
        "");
    // Mode 1 lets reads of the guard page pass.
    DebugAllocator debug("TEST_DEBUG");
    debug.SetBufferOverrunProtectionMode(DebugAllocator::kProtectReadOnly);
    volatile char* block = static_cast<char*>(debug.Allocate(16, 16));
    // Runs in the test process itself, so a fault here would end the whole run. The untouched
    // guard page reads as 0.
    EXPECT_EQ(0, block[16]);
    debug.Deallocate(const_cast<char*>(block));
}

// The option puts every label on the debug allocator; run in a fresh copy of this program, whose
// manager starts with the option.
TEST(DebugAllocatorOption, EveryLabelIsServedByTheDebugAllocator)
{
    // The variable tells the two roles apart and carries the expected mode. Without it a child
    // would take the parent's branch and start children of its own.
    const char* child = getenv("TAVLO_DEBUG_ALLOCATOR_CHILD");
    if (child == nullptr)
    {
        // A missing value and one that is not a number both lead to mode 2.
        struct Case
        {
            const char* value;
            const char* mode;
        } cases[] = {{nullptr, "2"}, {"1", "1"}, {"0", "0"}, {"x", "2"}};
        for (const Case& c : cases)
        {
            ProgramOptions options;
            options.environment["TAVLO_DEBUG_ALLOCATOR_CHILD"] = c.mode;
            std::vector<std::string> arguments = {"--gtest_filter=DebugAllocatorOption.*", "-debugallocator"};
            if (c.value)
                arguments.push_back(c.value);
            const ProgramResult result = RunProgram("/proc/self/exe", arguments, options);
            EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
            // An exit code of 0 would also come from a filter that matches nothing; this line
            // proves that one test ran.
            EXPECT_NE(std::string::npos, result.output.find("[  PASSED  ] 1 test")) << result.output;
        }
        return;
    }
    // The child starts the runtime with its own command line.
    std::string commandLine;
    {
        FILE* file = fopen("/proc/self/cmdline", "rb");
        ASSERT_NE(nullptr, file);
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
            commandLine.append(buffer, count);
        fclose(file);
    }
    std::vector<std::string> words;
    for (size_t start = 0; start < commandLine.size();)
    {
        // The kernel ends each argument with a NUL. For a, NUL, bc, NUL the words start at 0 and
        // 2, and the next start, 5, equals the size and ends the loop without an empty word.
        const size_t end = commandLine.find('\0', start);
        words.push_back(commandLine.substr(start, end - start));
        start = end == std::string::npos ? commandLine.size() : end + 1;
    }
    // These pointers lead into the strings of words, which must stay unchanged while argv is in
    // use.
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    RuntimeInitialize(int(argv.size()), argv.data());
    MemoryManager& manager = GetMemoryManager();
    // Has to hold before the cast below, which treats the default label's allocator as a
    // DebugAllocator without checking.
    ASSERT_TRUE(manager.IsDebugAllocatorInUse());
    EXPECT_EQ(atoi(child), manager.GetDebugAllocatorMode());
    DebugAllocator* debug = static_cast<DebugAllocator*>(manager.GetAllocator(kMemDefault));
    EXPECT_STREQ("ALLOC_DEBUG", debug->GetName());
    EXPECT_EQ(atoi(child), debug->GetBufferOverrunProtectionMode());
    for (MemLabelIdentifier label : {kMemDefault, kMemTexture, kMemTempJobAlloc, kMemTempAlloc, kMemThread})
    {
        void* block = malloc_internal(100, 16, label, 0, __FILE__, __LINE__);
        EXPECT_TRUE(debug->Contains(block)) << label;
        free_alloc_internal(block, label);
    }
    EXPECT_EQ(0u, manager.GetTempAllocatorSize()) << "no thread has a stack";
    // The child ends cleanly, so the leak checker finds nothing the start-up left running.
    RuntimeCleanup();
}
