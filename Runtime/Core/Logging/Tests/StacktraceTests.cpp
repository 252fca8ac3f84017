/*
 * Captures the current call stack as text, as raw addresses and as a SavedStacktrace, and checks
 * the limits of each form. Raw captures end in a null pointer, which the tests use to count
 * frames, so an array holds one frame less than its size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Stacktrace.h"

namespace
{
TEST(Stacktrace, CurrentStackAsTextHasOneLinePerFrame)
{
    const std::string text = GetStacktrace(0);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    // The engine's own frames are named; the trace starts below GetStacktrace itself.
    EXPECT_EQ(std::string::npos, text.find("GetStacktrace")) << text;

    char buffer[4096];
    // The last argument limits the number of frames, and each frame is one line.
    GetStacktrace(buffer, sizeof(buffer), 3);
    size_t lines = 0;
    for (const char* p = buffer; *p != 0; ++p)
        lines += *p == '\n';
    EXPECT_EQ(3u, lines) << buffer;
}

TEST(Stacktrace, SavedStacksHashTheirAddresses)
{
    void* frames[64];
    const uint32_t hash = GetStacktracetNativeOption(frames, 64, 0);
    int count = 0;
    while (frames[count] != nullptr)
        ++count;
    ASSERT_GT(count, 0);
    ASSERT_LE(count, 63);
    uint32_t expected = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(frames[i]));
        // Folds in the low 32 bits of each address. The running hash is shifted before the next
        // one, so the order of the frames counts too.
        expected = a ^ expected ^ (expected >> 21) ^ (expected << 7);
    }
    EXPECT_EQ(expected, hash);

    void* few[3];
    GetStacktracetNativeOption(few, 3, 0);
    EXPECT_NE(nullptr, few[0]);
    EXPECT_NE(nullptr, few[1]);
    EXPECT_EQ(nullptr, few[2]);

    void* none[8];
    // Skipping more frames than the stack has leaves an empty capture: hash 0 and the end marker
    // in the first slot.
    EXPECT_EQ(0u, GetStacktracetNativeOption(none, 8, 100000));
    EXPECT_EQ(nullptr, none[0]);

    // Two captures from one call site are equal stacks (the count keeps the loop from unrolling).
    SavedStacktrace saved[2];
    volatile int captures = 2;
    for (int i = 0; i < captures; ++i)
        GetStacktrace(saved[i], 32, 0);
    EXPECT_EQ(saved[0].hash, saved[1].hash);
    ASSERT_EQ(saved[0].frames.size(), saved[1].frames.size());
    EXPECT_FALSE(saved[0].frames.empty());
    const std::string readable = GetReadableStackTrace(saved[0]);
    size_t lines = 0;
    for (char c : readable)
        lines += c == '\n';
    EXPECT_EQ(saved[0].frames.size(), lines);
    // No scripting runtime: no managed frames.
    EXPECT_TRUE(GetManagedStacktraceDetails(saved[0]).empty());
}

TEST(Stacktrace, ReadableTextIsCutToTheDestination)
{
    void* frames[16];
    GetStacktracetNativeOption(frames, 16, 0);
    int count = 0;
    while (frames[count] != nullptr)
        ++count;
    char small[16];
    memset(small, 'x', sizeof(small));
    GetReadableStackTrace(small, sizeof(small), frames, count);
    // 15 characters and the terminator fill the 16 bytes exactly.
    EXPECT_EQ(15u, strlen(small));
}
} // namespace
