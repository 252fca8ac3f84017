#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/SystemAllocator.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RunProgram.h"

namespace
{
// The system-backed set-up of the sanitizer builds forgets a block when it is released; the
// engine's heaps answer Contains by range, so a released block may still lie in their memory, and
// they round sizes up to their size classes.
#if ENGINE_SYSTEM_ALLOCATOR
constexpr bool kExactOwnership = true;
#else
constexpr bool kExactOwnership = false;
#endif

// Reads one line of the memory overview, "[ NAME ] used: NB | peak: NB | reserved: NB ", into its name.
bool ParseOverviewLine(const std::string& line, std::string& name)
{
    if (line.compare(0, 2, "[ ") != 0)
        return false;
    const size_t close = line.find(" ] ", 2);
    if (close == std::string::npos || close == 2)
        return false;
    name = line.substr(2, close - 2);
    if (name.find_first_of(" \t") != std::string::npos)
        return false;
    size_t at = close + 3;
    for (const char* field : {"used: ", "| peak: ", "| reserved: "})
    {
        const size_t length = std::char_traits<char>::length(field);
        if (line.compare(at, length, field) != 0)
            return false;
        at += length;
        const size_t digits = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9')
            ++at;
        if (at == digits || line.compare(at, 2, "B ") != 0)
            return false;
        at += 2;
    }
    return at == line.size();
}

// A custom allocator that can be told to refuse every request.
class FailingAllocator : public SystemAllocator
{
public:
    FailingAllocator() : SystemAllocator("TEST_FAILING") {}
    void* Allocate(size_t size, int alignment) override
    {
        return m_Fail ? nullptr : SystemAllocator::Allocate(size, alignment);
    }
    void* Reallocate(void* block, size_t size, int alignment) override
    {
        return m_Fail ? nullptr : SystemAllocator::Reallocate(block, size, alignment);
    }
    bool m_Fail = true;
};

class MemoryManagerTest : public testing::Test
{
protected:
    void SetUp() override { RuntimeInitialize(); }
    MemoryManager& Manager() { return GetMemoryManager(); }
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The captured line of the given type whose text starts with prefix, or null.
const LogCapture::Line* FindLine(const std::vector<LogCapture::Line>& lines, LogType type, const std::string& prefix)
{
    for (const LogCapture::Line& line : lines)
    {
        if (line.type == type && StartsWith(line.text, prefix))
            return &line;
    }
    return nullptr;
}
} // namespace

TEST_F(MemoryManagerTest, LabelsReachTheAllocatorsOfTheDefaultSetUp)
{
    ASSERT_TRUE(Manager().IsActive());
    if (Manager().IsDebugAllocatorInUse())
        GTEST_SKIP() << "started with the debug allocator";
    struct Case
    {
        MemLabelIdentifier label;
        const char* name;
    } cases[] = {{MemLabelIdentifier(0), "ALLOC_DEFAULT"},
                 {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
                 {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
                 {kMemTempOverflow, "ALLOC_DEFAULT"},
                 {kMemRegularLabels, "ALLOC_DEFAULT"},
                 {kMemThread, "ALLOC_DEFAULT_THREAD"},
                 {kMemVertexData, "ALLOC_GFX"},
                 {kMemTexture, "ALLOC_GFX"},
                 {kMemGfxThread, "ALLOC_GFX_THREAD"},
                 {kMemTextureCache, "ALLOC_CACHEOBJECTS"},
                 {kMemSerialization, "ALLOC_CACHEOBJECTS"},
                 {kMemFile, "ALLOC_CACHEOBJECTS"},
                 {kMemTypeTree, "ALLOC_TYPETREE"},
                 {kMemProfiler, "ALLOC_PROFILER"},
                 {kMemMemoryProfiler, "ALLOC_PROFILER"},
                 {kMemMemoryProfilerString, "ALLOC_PROFILER"},
                 {kMemString, "ALLOC_DEFAULT"},
                 {kMemHolographicAnchors, "ALLOC_DEFAULT"}};
    for (const Case& c : cases)
    {
        BaseAllocator* allocator = Manager().GetAllocator(c.label);
        ASSERT_NE(nullptr, allocator) << c.label;
        EXPECT_STREQ(c.name, allocator->GetName()) << "label " << c.label;
        if (c.label == kMemTempAlloc)
            continue;
        void* block = malloc_internal(200, 16, c.label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(nullptr, block);
        EXPECT_TRUE(allocator->Contains(block)) << "label " << c.label;
        free_alloc_internal(block, c.label);
        if (kExactOwnership)
        {
            EXPECT_FALSE(allocator->Contains(block)) << "label " << c.label;
        }
    }
    const char* listed[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB", "ALLOC_GFX",        "ALLOC_CACHEOBJECTS",
                            "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(7, Manager().GetAllocatorCount());
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(listed[i], Manager().GetAllocatorName(i));
    EXPECT_STREQ("Custom", Manager().GetAllocatorName(7));
    EXPECT_EQ(7, Manager().GetAllocatorIndex(Manager().GetFallbackAllocator()));
    EXPECT_STREQ("String", MemoryManager::GetMemcatName(kMemString));
    EXPECT_STREQ("Custom", MemoryManager::GetMemcatName(MemLabelIdentifier(127)));
    EXPECT_STREQ("Custom", MemoryManager::GetMemcatName(MemLabelIdentifier(900)));
}

TEST_F(MemoryManagerTest, TempAllocWithoutAStackOverflowsToTempOverflow)
{
    if (!kExactOwnership)
        GTEST_SKIP() << "the main thread has a stack allocator";
    void* block = malloc_internal(64, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(Manager().GetAllocator(kMemTempOverflow), Manager().GetAllocatorContainingPtr(block));
    EXPECT_FALSE(Manager().SetTempAllocatorRequestedSize(1048575));
    EXPECT_EQ(0u, Manager().GetTempAllocatorSize());
    free_alloc_internal(block, kMemTempAlloc);
    EXPECT_EQ(nullptr, Manager().GetAllocatorContainingPtr(block));
}

// The entry points serve TempAlloc stack blocks and cached small blocks themselves and pass the
// rest on; every edge of that split must end where the routing would.
TEST_F(MemoryManagerTest, EntryPointShortcutsEndWhereTheRoutingDoes)
{
    if (kExactOwnership)
        GTEST_SKIP() << "no stacks or buckets in the system-backed set-up";
    // The counts below are process-wide: the read thread that start-up launched may still be
    // setting itself up (its stack, its name, its bucket cache), so it is stopped while they are read.
    CleanupAsyncReadManager();
    // Made before any count is read: the vector's own storage comes from the heaps.
    std::vector<unsigned char*> small;
    small.reserve(100);
    MemoryManager& manager = Manager();
    BaseAllocator* stack = manager.GetAllocator(kMemTempAlloc);
    BaseAllocator* jobTemp = manager.GetAllocator(kMemTempJobAlloc);
    const size_t stackBytes = stack->GetAllocatedMemorySize();

    // Out of order: the middle block is flagged, the top pops both, then the bottom empties it.
    void* temp[3];
    for (void*& block : temp)
        block = malloc_internal(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    free_alloc_internal(temp[1], kMemTempAlloc);
    free_alloc_internal(temp[2], kMemTempAlloc);
    EXPECT_EQ(stackBytes + 100, stack->GetAllocatedMemorySize());
    free_alloc_internal(temp[0], kMemTempAlloc);
    EXPECT_EQ(stackBytes, stack->GetAllocatedMemorySize());

    // Past the main thread's stack it goes on to the job temporary allocator, whose own overflow
    // (TempOverflow, the default allocator) holds a block this large; released under TempAlloc.
    BaseAllocator* dual = manager.GetAllocator(kMemDefault);
    ASSERT_EQ(dual, manager.GetAllocator(kMemTempOverflow));
    const size_t heapBytes = dual->GetAllocatedMemorySize();
    const size_t jobBytes = jobTemp->GetAllocatedMemorySize();
    void* large = malloc_internal(2 * 1024 * 1024, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(stackBytes, stack->GetAllocatedMemorySize());
    EXPECT_EQ(jobBytes, jobTemp->GetAllocatedMemorySize());
    EXPECT_LE(heapBytes + 2 * 1024 * 1024, dual->GetAllocatedMemorySize());
    free_alloc_internal(large, kMemTempAlloc);
    EXPECT_EQ(heapBytes, dual->GetAllocatedMemorySize());

    // More small blocks than a thread caches (refills, then frees past a full cache), a zero-size
    // request and a heap block, each through the label of a dual-thread allocator.
    BaseAllocator* bucket = manager.GetBucketAllocator();
    const size_t bucketBytes = bucket->GetAllocatedMemorySize();
    for (int i = 0; i < 100; ++i)
    {
        small.push_back(
            static_cast<unsigned char*>(malloc_internal(i % 2 ? 48 : 0, 16, kMemDefault, 0, __FILE__, __LINE__)));
        ASSERT_NE(nullptr, small.back());
        ASSERT_TRUE(bucket->Contains(small.back())) << i;
        small.back()[0] = (unsigned char)i;
    }
    unsigned char* heap = static_cast<unsigned char*>(malloc_internal(5000, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_NE(nullptr, heap);
    EXPECT_FALSE(bucket->Contains(heap));
    EXPECT_EQ(dual, manager.GetAllocatorContainingPtr(heap));
    EXPECT_LT(heapBytes, dual->GetAllocatedMemorySize());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ((unsigned char)i, small[i][0]) << i;
    for (unsigned char* block : small)
        free_alloc_internal(block, kMemDefault);
    free_alloc_internal(heap, kMemDefault);
    EXPECT_EQ(bucketBytes, bucket->GetAllocatedMemorySize());
    EXPECT_EQ(heapBytes, dual->GetAllocatedMemorySize());
    InitializeAsyncReadManager();
}

TEST_F(MemoryManagerTest, BlocksFreedUnderAnotherLabelReachTheirOwner)
{
    BaseAllocator* gfx = Manager().GetAllocator(kMemTexture);
    const int before = gfx->GetNumberOfAllocations();
    void* block = malloc_internal(300, 16, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_EQ(before + 1, gfx->GetNumberOfAllocations());
    free_alloc_internal(block, kMemString);
    EXPECT_EQ(before, gfx->GetNumberOfAllocations());
    void* other = malloc_internal(300, 16, kMemTypeTree, kAllocateOptionNone, __FILE__, __LINE__);
    free_internal(other);
    EXPECT_EQ(nullptr, Manager().GetAllocatorContainingPtr(other));
    free_internal(nullptr);
    free_alloc_internal(nullptr, kMemDefault);
}

TEST_F(MemoryManagerTest, ReallocateUnderAnotherLabelMovesTheBlock)
{
    struct Case
    {
        size_t first;
        size_t second;
    } cases[] = {{100, 40}, {40, 4000}};
    for (const Case& c : cases)
    {
        unsigned char* block =
            static_cast<unsigned char*>(malloc_internal(c.first, 16, kMemTexture, 0, __FILE__, __LINE__));
        ASSERT_NE(nullptr, block);
        for (size_t i = 0; i < c.first; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        unsigned char* moved =
            static_cast<unsigned char*>(realloc_internal(block, c.second, 16, kMemDefault, 0, __FILE__, __LINE__));
        ASSERT_NE(nullptr, moved);
        EXPECT_EQ(Manager().GetAllocator(kMemDefault), Manager().GetAllocatorContainingPtr(moved));
        if (kExactOwnership)
        {
            EXPECT_FALSE(Manager().GetAllocator(kMemTexture)->Contains(block));
        }
        const size_t copied = c.first < c.second ? c.first : c.second;
        for (size_t i = 0; i < copied; ++i)
            ASSERT_EQ(static_cast<unsigned char>(i * 7), moved[i]) << i;
        EXPECT_LE(c.second, Manager().GetAllocator(kMemDefault)->GetPtrSize(moved));
        free_alloc_internal(moved, kMemDefault);
    }
    // Size 0 releases; a null block allocates.
    void* block = realloc_internal(nullptr, 10, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(nullptr, realloc_internal(block, 0, 16, kMemDefault, 0, __FILE__, __LINE__));
    if (kExactOwnership)
    {
        EXPECT_EQ(nullptr, Manager().GetAllocatorContainingPtr(block));
    }
}

// Fault: reallocating a block no allocator owns asked a missing owner for the block's size.
TEST_F(MemoryManagerTest, ReallocatingAnUnownedBlockFails)
{
    alignas(16) static char notOurs[64];
    LogCapture log;
    EXPECT_EQ(nullptr, realloc_internal(notOurs, 128, 16, kMemDefault, 0, __FILE__, __LINE__));
    EXPECT_NE(nullptr, FindLine(log.Lines(), kLogTypeError, "Reallocating a block that no allocator owns"))
        << log.Text();
}

TEST_F(MemoryManagerTest, EntryPointRules)
{
    // Zero sizes, alignment rounding, zeroed memory.
    void* tiny = malloc_internal(0, 4, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, tiny);
    EXPECT_LE(1u, Manager().GetAllocatorContainingPtr(tiny)->GetPtrSize(tiny));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(tiny) % 16);
    free_alloc_internal(tiny, kMemDefault);
    void* wide = malloc_internal(24, 64, kMemDefault, 0, __FILE__, __LINE__);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
    free_alloc_internal(wide, kMemDefault);

    struct Case
    {
        const char* what;
        bool calloc;
        AllocateOptions options;
        LogType type;
    } cases[] = {{"overflowing size", false, kAllocateOptionNone, kLogTypeError},
                 {"overflowing size, may fail", false, kAllocateOptionMayFail, kLogTypeWarning},
                 {"overflowing count x size", true, kAllocateOptionNone, kLogTypeError},
                 {"overflowing count x size, may fail", true, kAllocateOptionMayFail, kLogTypeWarning}};
    for (const Case& c : cases)
    {
        LogCapture log;
        void* block = c.calloc ? calloc_internal(SIZE_MAX / 2, 3, 16, kMemDefault, c.options, __FILE__, __LINE__)
                               : malloc_internal(SIZE_MAX - 65536, 16, kMemDefault, c.options, __FILE__, __LINE__);
        EXPECT_EQ(nullptr, block) << c.what;
        ASSERT_EQ(1u, log.Count()) << c.what << ": " << log.Text();
        EXPECT_EQ(c.type, log.Lines()[0].type) << c.what;
        EXPECT_TRUE(StartsWith(log.Text(), "Overflow in memory allocator.")) << c.what << ": " << log.Text();
    }
}

TEST_F(MemoryManagerTest, GlobalNewAndDeleteGoThroughTheManager)
{
#if ENGINE_SYSTEM_ALLOCATOR || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's runtime replaces them ahead of the engine library, whatever the set-up.
    GTEST_SKIP() << "the sanitizer builds leave plain new and delete to the sanitizer";
#else
    BaseAllocator* newDelete = Manager().GetAllocator(kMemNewDelete);
    int* value = new int(5);
    EXPECT_EQ(newDelete, Manager().GetAllocatorContainingPtr(value));
    delete value;
    if (kExactOwnership)
    {
        EXPECT_EQ(nullptr, Manager().GetAllocatorContainingPtr(value));
    }
    // new of 0 bytes asks for 4, the non-throwing form for 0 (served as 1).
    void* empty = operator new(0);
    void* emptyNothrow = operator new(0, std::nothrow);
    ASSERT_NE(nullptr, empty);
    ASSERT_NE(nullptr, emptyNothrow);
    EXPECT_NE(empty, emptyNothrow);
    EXPECT_LE(4u, newDelete->GetPtrSize(empty));
    EXPECT_LE(1u, newDelete->GetPtrSize(emptyNothrow));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(empty) % 16);
    operator delete(empty);
    operator delete(emptyNothrow, std::nothrow);
    // The standard containers' blocks too.
    std::vector<int> numbers(1000, 1);
    EXPECT_EQ(newDelete, Manager().GetAllocatorContainingPtr(numbers.data()));
    operator delete(nullptr);
#endif
}

TEST_F(MemoryManagerTest, OutOfMemoryReportNamesTheRequestAndListsTheAllocators)
{
    FailingAllocator failing;
    const MemLabelIdentifier label = Manager().AddCustomAllocator(&failing);
    ASSERT_GE(label, kMemFirstCustomLabel);
    LogCapture log;
    EXPECT_EQ(nullptr, malloc_internal(1000, 16, label, kAllocateOptionNone, "Source/Texture.cpp", 42));
    const std::string head = "Could not allocate memory: System out of memory!\n"
                             "Trying to allocate: 1000B with 16 alignment. MemoryLabel: Custom\n"
                             "Allocation happend at: Line:42 in Source/Texture.cpp\n"
                             "Memory overview\n\n";
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    const std::string& console = lines[0].text;
    ASSERT_TRUE(StartsWith(console, head)) << console;
    // One line per listed allocator, in list order, on the console; then the same text as an error.
    std::istringstream overview(console.substr(head.size()));
    std::string line;
    for (int i = 0; i < Manager().GetAllocatorCount(); ++i)
    {
        ASSERT_TRUE(std::getline(overview, line));
        std::string name;
        ASSERT_TRUE(ParseOverviewLine(line, name)) << line;
        EXPECT_EQ(Manager().GetAllocatorName(i), name);
    }
    EXPECT_FALSE(std::getline(overview, line)) << "nothing after the overview: " << line;
    EXPECT_NE(nullptr, FindLine(lines, kLogTypeError, console)) << log.Text();

    // Realloc failure in the owning allocator reports too; may-fail is silent.
    failing.m_Fail = false;
    void* block = malloc_internal(10, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(nullptr, block);
    failing.m_Fail = true;
    log.Clear();
    EXPECT_EQ(nullptr, malloc_internal(1000, 16, label, kAllocateOptionMayFail, __FILE__, __LINE__));
    EXPECT_EQ(nullptr, realloc_internal(block, 5000, 16, label, kAllocateOptionMayFail, __FILE__, __LINE__));
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(nullptr, realloc_internal(block, 5000, 16, label, kAllocateOptionNone, "f.cpp", 7));
    EXPECT_NE(nullptr, FindLine(log.Lines(), kLogTypeError,
                                "Could not allocate memory: System out of memory!\nTrying to allocate: 5000B with 16 "
                                "alignment. MemoryLabel: Custom\nAllocation happend at: Line:7 in f.cpp\n"))
        << log.Text();
    EXPECT_TRUE(failing.Contains(block)); // the old block is kept
    free_alloc_internal(block, label);
    Manager().RemoveCustomAllocator(label);
}

// A place that asked every frame for memory that was refused logged the whole report every frame:
// each place (file, line and label) is reported once.
TEST_F(MemoryManagerTest, ARefusalIsReportedOnceForEachPlaceThatAsks)
{
    FailingAllocator failing;
    const MemLabelIdentifier label = Manager().AddCustomAllocator(&failing);
    LogCapture log;
    const auto reports = [&]
    {
        size_t n = 0;
        for (const LogCapture::Line& line : log.Lines())
            if (line.type == kLogTypeError && StartsWith(line.text, "Could not allocate memory"))
                ++n;
        return n;
    };
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(nullptr, malloc_internal(1000 + frame, 16, label, kAllocateOptionNone, "Source/Line.cpp", 88));
    EXPECT_EQ(1u, reports()) << log.Text();
    EXPECT_EQ(nullptr, malloc_internal(1000, 16, label, kAllocateOptionNone, "Source/Line.cpp", 89));
    EXPECT_EQ(nullptr, malloc_internal(1000, 16, label, kAllocateOptionNone, "Source/Mesh.cpp", 88));
    EXPECT_EQ(3u, reports()) << log.Text();
    Manager().RemoveCustomAllocator(label);
}

// Fault: a failed growth left a null block and push_back then wrote at index size.
TEST_F(MemoryManagerTest, FailedArrayGrowthKeepsTheElements)
{
    FailingAllocator failing;
    failing.m_Fail = false;
    const MemLabelIdentifier label = Manager().AddCustomAllocator(&failing);
    {
        dynamic_array<int> array(label);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(array.push_back(i));
        const int* block = array.data();
        failing.m_Fail = true;
        LogCapture log;
        EXPECT_FALSE(array.push_back(4));
        EXPECT_EQ(nullptr, array.insert(array.begin(), 3, 9));
        EXPECT_FALSE(array.resize_initialized(100, 1));
        EXPECT_NE(nullptr, FindLine(log.Lines(), kLogTypeError, "Could not allocate memory: System out of memory!\n"))
            << log.Text();
        EXPECT_EQ(block, array.data());
        EXPECT_EQ(4u, array.size());
        EXPECT_EQ(4u, array.capacity());
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), std::vector<int>(array.begin(), array.end()));
        failing.m_Fail = false;
        EXPECT_TRUE(array.push_back(4));
        EXPECT_EQ(5u, array.size());
    }
    EXPECT_EQ(0, failing.GetNumberOfAllocations());
    Manager().RemoveCustomAllocator(label);
}

// A temporary array stopped growing at about 1 MiB: a job block too large for the job allocator's
// blocks, or a main-thread temporary block that had spilled past its stack, could not be
// reallocated ("Reallocating a block that no allocator owns").
TEST_F(MemoryManagerTest, TemporaryArraysGrowPastTheirAllocatorsOnEveryThread)
{
    constexpr size_t kBytes = 16 * 1024 * 1024;
    if (!kExactOwnership)
    {
        ASSERT_LT(Manager().GetTempAllocatorSize(), kBytes) << "the main thread's stack must be outgrown";
    }
    struct Case
    {
        MemLabelIdentifier label;
        bool onWorker;
    };
    const Case cases[] = {
        {kMemTempAlloc, false}, {kMemTempJobAlloc, false}, {kMemTempAlloc, true}, {kMemTempJobAlloc, true}};
    // Grows one element at a time, so every size on the way is reallocated, then checks them all.
    struct Growth
    {
        MemLabelIdentifier label;
        size_t kept = 0; // elements that grew and read back in order
        static void* Run(void* data)
        {
            Growth& growth = *static_cast<Growth*>(data);
            dynamic_array<uint32_t> array(growth.label);
            const size_t count = kBytes / sizeof(uint32_t);
            for (size_t i = 0; i < count && array.push_back(uint32_t(i * 2654435761u)); ++i)
            {
            }
            while (growth.kept < array.size() && array[growth.kept] == uint32_t(growth.kept * 2654435761u))
                ++growth.kept;
            return nullptr;
        }
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        Growth growth;
        growth.label = c.label;
        if (c.onWorker)
        {
            Thread worker;
            ASSERT_TRUE(worker.Run(&Growth::Run, &growth));
            worker.WaitForExit();
        }
        else
        {
            Growth::Run(&growth);
        }
        EXPECT_EQ(kBytes / sizeof(uint32_t), growth.kept) << "label " << c.label << (c.onWorker ? " on a worker" : "");
    }
    EXPECT_EQ("", log.Text());
}

#if defined(__SANITIZE_ADDRESS__)
namespace
{
constexpr size_t kLostBlockSize = 7777;

// Takes a block from the allocator and forgets it, as an owner that leaks it does.
__attribute__((noinline)) void LoseABlock(SystemAllocator& allocator)
{
    volatile char* block = static_cast<volatile char*>(allocator.Allocate(kLostBlockSize, 16));
    block[0] = 1;
}
} // namespace
#endif

// The system-backed heaps of the sanitizer builds record every block they hand out; with the
// addresses hidden, a block its owner lost is reported by the leak checker at
// exit although the allocator that recorded it is reachable to the end, and the allocator still
// knows, sizes and frees its blocks.
TEST(SystemAllocatorDeathTest, ABlockItsOwnerLostIsReportedAsALeakWhenTheRecordsHideTheAddresses)
{
    SystemAllocator hiding("TEST_HIDING", true);
    void* block = hiding.Allocate(100, 64);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
    EXPECT_TRUE(hiding.Contains(block));
    EXPECT_EQ(100u, hiding.GetPtrSize(block));
    block = hiding.Reallocate(block, 300, 16);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(300u, hiding.GetPtrSize(block));
    EXPECT_TRUE(hiding.CheckIntegrity());
    EXPECT_TRUE(hiding.TryDeallocate(block));
    EXPECT_FALSE(hiding.Contains(block));
    EXPECT_EQ(0, hiding.GetNumberOfAllocations());
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the address sanitizer build checks for leaks";
#else
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS"})
    {
        const char* options = getenv(name);
        if (options != nullptr && strstr(options, "detect_leaks=0") != nullptr)
            GTEST_SKIP() << "leak detection is turned off in " << name;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static SystemAllocator* s_Allocator = new SystemAllocator("TEST_LOST", true);
            LoseABlock(*s_Allocator);
            exit(0);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
        "Direct leak of 7777 byte\\(s\\) in 1 object");
#endif
}

#if defined(__SANITIZE_ADDRESS__) && defined(ENGINE_SYSTEM_ALLOCATOR)
namespace
{
// Takes a block from the memory manager and forgets it, as an engine object that leaks one does.
__attribute__((noinline)) void LoseAnEngineBlock()
{
    volatile char* block = static_cast<volatile char*>(TAVLO_MALLOC(kMemDefault, kLostBlockSize));
    block[0] = 1;
}
} // namespace

// The address sanitizer build's test runs hide the addresses in the records of every engine heap,
// so that a test program (or a player it starts) that loses an engine block fails its run. Run by
// hand without TAVLO_LEAK_CHECK_ENGINE_BLOCKS=1, the program leaves that to its test registration.
TEST(SystemAllocatorDeathTest, TheSanitizerBuildsTestRunsReportAnEngineBlockItsOwnerLost)
{
    if (getenv("TAVLO_TEST_BINARY_DIR") == nullptr)
        GTEST_SKIP() << "not run by the build's test registration";
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS"})
    {
        const char* options = getenv(name);
        if (options != nullptr && strstr(options, "detect_leaks=0") != nullptr)
            GTEST_SKIP() << "leak detection is turned off in " << name;
    }
    EXPECT_TRUE(SystemAllocator::HidesAddressesByDefault());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LoseAnEngineBlock();
            exit(0);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
        "Direct leak of 7777 byte\\(s\\) in 1 object");
}
#endif

TEST(MemoryManagerCustomLabels, SlotsAreHandedOutAndReused)
{
    MemoryManager* manager = new MemoryManager(); // a fresh manager with every slot free
    SystemAllocator a("A"), b("B");
    EXPECT_EQ(127, manager->AddCustomAllocator(&a));
    EXPECT_EQ(128, manager->AddCustomAllocator(&b));
    EXPECT_EQ(&a, manager->GetCustomAllocator(MemLabelIdentifier(127)));
    manager->RemoveCustomAllocator(MemLabelIdentifier(127));
    EXPECT_EQ(nullptr, manager->GetCustomAllocator(MemLabelIdentifier(127)));
    EXPECT_EQ(127, manager->AddCustomAllocator(&b));
    delete manager;
}

TEST(MemoryManagerCustomLabels, TheFiveHundredThirteenthIsRefused)
{
    MemoryManager* manager = new MemoryManager();
    SystemAllocator allocator("Many");
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        ASSERT_EQ(127 + i, manager->AddCustomAllocator(&allocator));
    {
        LogCapture log;
        EXPECT_EQ(kMemInvalidLabel, manager->AddCustomAllocator(&allocator));
        EXPECT_NE(nullptr,
                  FindLine(log.Lines(), kLogTypeError,
                           "Could not register the custom allocator: all 512 custom allocator slots are in use"))
            << log.Text();
    }
    manager->RemoveCustomAllocator(MemLabelIdentifier(200));
    {
        LogCapture log;
        manager->RemoveCustomAllocator(MemLabelIdentifier(200)); // removing twice would corrupt the chain
        EXPECT_NE(nullptr, FindLine(log.Lines(), kLogTypeError, "Memory label 200 has no allocator")) << log.Text();
    }
    EXPECT_EQ(200, manager->AddCustomAllocator(&allocator));
    EXPECT_EQ(kMemInvalidLabel, manager->AddCustomAllocator(&allocator));
    delete manager;
}

// Fault: a free custom label, or one past the 512 slots, was taken for an allocator.
TEST_F(MemoryManagerTest, UnknownLabelsAreRefused)
{
    struct Case
    {
        int label;
        const char* text;
    } cases[] = {{127 + 511, "Memory label 638 has no allocator"},
                 {127 + 512, "Memory label 639 has no allocator"},
                 {-3, "Memory label -3 has no allocator"}};
    ASSERT_EQ(nullptr, Manager().GetCustomAllocator(MemLabelIdentifier(127 + 511)));
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, malloc_internal(16, 16, MemLabelIdentifier(c.label), 0, __FILE__, __LINE__));
        EXPECT_EQ(nullptr, Manager().GetAllocator(MemLabelIdentifier(c.label)));
        EXPECT_NE(nullptr, FindLine(log.Lines(), kLogTypeError, c.text)) << log.Text();
    }
}

TEST(MemoryManagerCustomLabels, ConcurrentRegistrationsNeverShareALabel)
{
    MemoryManager* manager = new MemoryManager();
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::atomic<int> owners[kMaxCustomAllocators];
    for (auto& owner : owners)
        owner.store(-1);
    std::atomic<bool> shared{false};
    struct Context
    {
        MemoryManager* manager;
        std::atomic<int>* owners;
        std::atomic<bool>* shared;
        int index;
        SystemAllocator* allocator;
    };
    std::vector<SystemAllocator*> allocators;
    std::vector<Context> contexts(kThreads);
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        allocators.push_back(new SystemAllocator("Mine"));
        contexts[i] = {manager, owners, &shared, i, allocators.back()};
        ASSERT_TRUE(threads[i].Run(
            [](void* data) -> void*
            {
                Context* c = static_cast<Context*>(data);
                for (int r = 0; r < kRounds; ++r)
                {
                    const MemLabelIdentifier label = c->manager->AddCustomAllocator(c->allocator);
                    const int slot = label - kMemFirstCustomLabel;
                    int expected = -1;
                    if (slot < 0 || !c->owners[slot].compare_exchange_strong(expected, c->index))
                        c->shared->store(true);
                    if (c->manager->GetCustomAllocator(label) != c->allocator)
                        c->shared->store(true);
                    c->owners[slot].store(-1);
                    c->manager->RemoveCustomAllocator(label);
                }
                return nullptr;
            },
            &contexts[i]));
    }
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_FALSE(shared.load());
    SystemAllocator last("Last");
    const MemLabelIdentifier label = manager->AddCustomAllocator(&last);
    EXPECT_GE(label, 127);
    EXPECT_LT(label, 127 + kThreads); // only as many slots as threads were ever in use
    for (SystemAllocator* a : allocators)
        delete a;
    delete manager;
}

TEST_F(MemoryManagerTest, WorkerThreadsAllocateAndStatisticsAddUp)
{
    const size_t before = Manager().GetTotalAllocatedMemory();
    constexpr int kThreads = 4;
    struct Context
    {
        std::vector<void*> blocks;
    } contexts[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        ASSERT_TRUE(threads[i].Run(
            [](void* data) -> void*
            {
                Context* c = static_cast<Context*>(data);
                for (int n = 0; n < 100; ++n)
                    c->blocks.push_back(malloc_internal(1000, 16, kMemAudio, 0, __FILE__, __LINE__));
                return nullptr;
            },
            &contexts[i]));
    }
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_GE(Manager().GetTotalAllocatedMemory(), before + kThreads * 100 * 1000 - 100000);
    EXPECT_GE(Manager().GetTotalReservedMemory(), Manager().GetTotalAllocatedMemory());
    for (Context& c : contexts)
        for (void* block : c.blocks)
        {
            ASSERT_NE(nullptr, block);
            free_alloc_internal(block, kMemAudio);
        }
    EXPECT_TRUE(ValidateAllocatorIntegrity(kMemAudio));
    Manager().FrameMaintenance(false);
}

// The early part of a run: before RuntimeInitialize everything comes from the fallback allocator.
// Runs in a fresh copy of this program, since the manager of this process may be started already.
TEST(MemoryManagerStartup, BlocksTakenBeforeStartAreReleasedAfterIt)
{
    if (getenv("TAVLO_MEMORY_PRESTART_CHILD") == nullptr)
    {
        ProgramOptions options;
        options.environment["TAVLO_MEMORY_PRESTART_CHILD"] = "1";
        const ProgramResult result =
            RunProgram("/proc/self/exe",
                       {"--gtest_filter=MemoryManagerStartup.BlocksTakenBeforeStartAreReleasedAfterIt"}, options);
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.output.find("[  PASSED  ] 1 test")) << result.output;
        return;
    }
    MemoryManager& manager = GetMemoryManager();
    ASSERT_FALSE(manager.IsActive());
    BaseAllocator* fallback = manager.GetFallbackAllocator();
    EXPECT_STREQ("ALLOC_FALLBACK", fallback->GetName());
    const int early = manager.GetEarlyTempAllocationCount();
    void* texture = malloc_internal(100, 16, kMemTexture, 0, __FILE__, __LINE__);
    void* temp = malloc_internal(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    EXPECT_EQ(fallback, manager.GetAllocatorContainingPtr(texture));
    EXPECT_EQ(fallback, manager.GetAllocatorContainingPtr(temp));
    EXPECT_EQ(early + 1, manager.GetEarlyTempAllocationCount());
    free_alloc_internal(temp, kMemTempAlloc);
    EXPECT_EQ(early, manager.GetEarlyTempAllocationCount());

    RuntimeInitialize();
    ASSERT_TRUE(manager.IsActive());
    const int count = fallback->GetNumberOfAllocations();
    free_alloc_internal(texture, kMemTexture);
    EXPECT_EQ(count - 1, fallback->GetNumberOfAllocations());
    if (kExactOwnership)
    {
        EXPECT_EQ(nullptr, manager.GetAllocatorContainingPtr(texture));
    }
    RuntimeCleanup();
}

// With "-debugallocator 1" on the command line every label is served by the debug allocator; the
// arguments must be known before the set-up, which RuntimeInitialize (argc, argv) guarantees.
TEST(MemoryManagerStartup, DebugAllocatorOptionSelectsTheDebugSetUp)
{
    const char* child = getenv("TAVLO_MEMORY_DEBUG_CHILD");
    if (child == nullptr)
    {
        struct Case
        {
            const char* value;
            const char* mode;
        } cases[] = {{"1", "1"}, {"0", "0"}, {"", "2"}, {"x", "2"}};
        for (const Case& c : cases)
        {
            ProgramOptions options;
            options.environment["TAVLO_MEMORY_DEBUG_CHILD"] = c.value;
            options.environment["TAVLO_MEMORY_DEBUG_MODE"] = c.mode;
            const ProgramResult result =
                RunProgram("/proc/self/exe",
                           {"--gtest_filter=MemoryManagerStartup.DebugAllocatorOptionSelectsTheDebugSetUp"}, options);
            EXPECT_EQ(0, result.exitCode) << c.value << ": " << result.output << result.errors;
            EXPECT_NE(std::string::npos, result.output.find("[  PASSED  ] 1 test")) << result.output;
        }
        return;
    }
    std::vector<const char*> arguments = {"Lumbrel", "-debugallocator"};
    if (child[0] != '\0')
        arguments.push_back(child);
    RuntimeInitialize(int(arguments.size()), arguments.data());
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsDebugAllocatorInUse());
    EXPECT_EQ(atoi(getenv("TAVLO_MEMORY_DEBUG_MODE")), manager.GetDebugAllocatorMode());
    ASSERT_EQ(2, manager.GetAllocatorCount());
    EXPECT_STREQ("ALLOC_DEBUG", manager.GetAllocatorName(0));
    EXPECT_STREQ("ALLOC_TEMP_THREAD", manager.GetAllocatorName(1));
    for (MemLabelIdentifier label : {kMemDefault, kMemTexture, kMemThread, kMemTempJobAlloc, kMemProfiler})
        EXPECT_STREQ("ALLOC_DEBUG", manager.GetAllocator(label)->GetName()) << label;
    void* temp = malloc_internal(64, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    EXPECT_STREQ("ALLOC_DEBUG", manager.GetAllocatorContainingPtr(temp)->GetName());
    free_alloc_internal(temp, kMemTempAlloc);
    // The child ends cleanly, so the leak checker finds nothing the start-up left running.
    RuntimeCleanup();
}

TEST_F(MemoryManagerTest, MainThreadAndWorkersUseTheirOwnHeaps)
{
    if (Manager().IsDebugAllocatorInUse())
        GTEST_SKIP() << "started with the debug allocator";
    // The worker heaps are reachable through the labels routed to them directly.
    BaseAllocator* defaultWorkers = Manager().GetAllocator(kMemThread);
    BaseAllocator* gfxWorkers = Manager().GetAllocator(kMemGfxThread);
    struct Blocks
    {
        void* regular;
        void* texture;
    };
    auto allocate = []()
    {
        return Blocks{malloc_internal(200, 16, kMemDefault, 0, __FILE__, __LINE__),
                      malloc_internal(200, 16, kMemTexture, 0, __FILE__, __LINE__)};
    };
    const Blocks onMain = allocate();
    Blocks onWorker{};
    struct Context
    {
        Blocks (*allocate)();
        Blocks* result;
    } context{+allocate, &onWorker};
    Thread worker;
    ASSERT_TRUE(worker.Run(
        [](void* data) -> void*
        {
            Context* c = static_cast<Context*>(data);
            *c->result = c->allocate();
            return nullptr;
        },
        &context));
    worker.WaitForExit();
    EXPECT_FALSE(defaultWorkers->Contains(onMain.regular));
    EXPECT_FALSE(gfxWorkers->Contains(onMain.texture));
    EXPECT_TRUE(defaultWorkers->Contains(onWorker.regular));
    EXPECT_TRUE(gfxWorkers->Contains(onWorker.texture));
    // Whatever thread took them, the label's allocator answers for and releases both.
    for (const Blocks& b : {onMain, onWorker})
    {
        EXPECT_EQ(Manager().GetAllocator(kMemDefault), Manager().GetAllocatorContainingPtr(b.regular));
        EXPECT_EQ(Manager().GetAllocator(kMemTexture), Manager().GetAllocatorContainingPtr(b.texture));
        // Whether a freed block still lies in a pool its heap keeps depends on what else lives
        // there (start-up allocations do), so the release is checked by the counts alone.
        const int regularBefore = Manager().GetAllocator(kMemDefault)->GetNumberOfAllocations();
        const int textureBefore = Manager().GetAllocator(kMemTexture)->GetNumberOfAllocations();
        free_alloc_internal(b.regular, kMemDefault);
        free_alloc_internal(b.texture, kMemTexture);
        EXPECT_EQ(regularBefore - 1, Manager().GetAllocator(kMemDefault)->GetNumberOfAllocations());
        EXPECT_EQ(textureBefore - 1, Manager().GetAllocator(kMemTexture)->GetNumberOfAllocations());
    }
}

// Large temporary blocks (a collection's arrays, a load's buffers) come back without the system
// handing out their pages again: the system allocator keeps what is freed rather than giving it
// back at once. Three blocks under the size from which the system maps blocks, together larger
// than what it keeps by its own default adjustment.
TEST_F(MemoryManagerTest, LargeBlocksFreedAndTakenAgainAreNotFaultedInAgain)
{
#if ENGINE_SYSTEM_ALLOCATOR || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the system allocator here is not glibc's";
#else
    constexpr size_t kSize = 24 * 1024 * 1024;
    constexpr size_t kPages = 3 * kSize / 4096;
    const auto round = []
    {
        void* blocks[3];
        for (void*& block : blocks)
        {
            block = malloc_internal(kSize, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
            if (block != nullptr)
                memset(block, 1, kSize);
        }
        bool all = true;
        for (void* block : blocks)
        {
            all = all && block != nullptr;
            free_alloc_internal(block, kMemDefault);
        }
        return all;
    };
    const auto faults = []
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return size_t(usage.ru_minflt) + size_t(usage.ru_majflt);
    };
    ASSERT_TRUE(round());
    const size_t before = faults();
    ASSERT_TRUE(round());
    const size_t again = faults() - before;
    EXPECT_LT(again, kPages / 10) << again << " page faults for " << kPages << " pages written again";
#endif
}
