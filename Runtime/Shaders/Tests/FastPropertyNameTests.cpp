/*
 * Checks how property names, keywords and shader tags are turned into numbers, and how the lock
 * word behaves. The property registry is state shared by the whole process, so tests that look at
 * numbering first restart it with StaticCleanup and then StaticInitialize. Names set while no
 * registry runs wait in a queue and are numbered at the next start, ahead of the names a test
 * adds. Expected numbers are therefore written relative to the count read just after a start. The
 * last test runs the three registries from several threads, then checks the collected numbers on
 * one thread.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tests/Support/LogCapture.h"

using Lumivex::FastPropertyName;

namespace
{
// Constructed before the registry exists: queued, and named when the registry is created.
FastPropertyName s_StaticColor("_StaticQueuedColor");
FastPropertyName s_StaticTime("_Time");

// A fresh registry for tests that look at the numbering. The program's static names take the
// first numbers of every registry; the test's names follow them from m_First.
class PropertyNameRegistry : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        CommonPropertyNames::StaticCleanup(nullptr);
        CommonPropertyNames::StaticInitialize(nullptr);
        // Read after the start, when the queued static names already have their numbers. Adding a
        // static ordinary name to the program shifts this value, so tests must add to m_First
        // instead of using fixed numbers.
        m_First = Lumivex::GetFastPropertyNameCount();
    }
    int m_First = 0;
};

TEST(FastPropertyNameHash, MatchesCrc32Masked)
{
    // The full CRC-32 of this text is 0xCBF43926; dropping the top four bits leaves 0x0BF43926.
    EXPECT_EQ(0x0BF43926u, Lumivex::GenerateFastPropertyName28BitHash("123456789"));
    EXPECT_EQ(0u, Lumivex::GenerateFastPropertyName28BitHash(""));
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i)
    {
        std::string name(random() % 40, ' ');
        // Bytes run from 1 to 255. A zero inside the name would end the C string early for the
        // hash, while crc32 would still read the full length.
        for (char& c : name)
            c = char(1 + random() % 255);
        const uint32_t expected = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
        EXPECT_EQ(expected & 0x0FFFFFFFu, Lumivex::GenerateFastPropertyName28BitHash(name.c_str()));
    }
}

TEST(FastPropertyNameStatic, QueuedObjectsAreNamedWhenTheRegistryStarts)
{
    EXPECT_LE(0, s_StaticColor.index);
    EXPECT_STREQ("_StaticQueuedColor", s_StaticColor.GetName());
    int number = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("_Time", &number));
    // A vector built-in is identified by 0x40000000 plus its parameter number, so the queued
    // static must agree with the number looked up here.
    EXPECT_EQ(int(0x40000000u + uint32_t(number)), s_StaticTime.index);
}

// A registry started again (the runtime cleaned up and started in one process) left the statics
// with the numbers of the registry that was gone, so they named other properties.
TEST(FastPropertyNameStatic, StaticsAreNamedAgainByEveryLaterRegistry)
{
    for (int start = 0; start < 2; ++start)
    {
        CommonPropertyNames::StaticCleanup(nullptr);
        CommonPropertyNames::StaticInitialize(nullptr);
        // Registered before the static is asked for its name. If the static had kept a stale
        // number, this name could now own it, and the comparisons below would show that.
        Lumivex::FastPropertyName other;
        other.Init("_NamedBeforeTheStaticAsks");
        EXPECT_STREQ("_StaticQueuedColor", s_StaticColor.GetName());
        EXPECT_NE(other.index, s_StaticColor.index);
    }
}

TEST_F(PropertyNameRegistry, OrdinaryNamesAreDenseAndStable)
{
    FastPropertyName a, b, c, again;
    a.Init("_MainTex2");
    b.Init("_Color2");
    c.Init("_Glossiness2");
    // Repeating a name returns its first number and uses up none: with m_First at 2 the four calls
    // give 2, 3, 4 and 3, and the count ends at 5.
    again.Init("_Color2");
    EXPECT_EQ(m_First + 0, a.index);
    EXPECT_EQ(m_First + 1, b.index);
    EXPECT_EQ(m_First + 2, c.index);
    EXPECT_EQ(m_First + 1, again.index);
    EXPECT_EQ(m_First + 3, Lumivex::GetFastPropertyNameCount());
    EXPECT_STREQ("_Color2", b.GetName());
    EXPECT_EQ(m_First + 2, Lumivex::GetFastPropertyIndexByName("_Glossiness2"));
    // The name is unknown here, and the result is the next free number, not -1.
    EXPECT_EQ(m_First + 3, Lumivex::GetFastPropertyIndexByName("_New"));
}

TEST_F(PropertyNameRegistry, NoNameAndUnknownIndices)
{
    FastPropertyName none;
    // A value other than -1, so that the check below proves Init wrote the index.
    none.index = 5;
    none.Init("<noninit>");
    EXPECT_EQ(-1, none.index);
    EXPECT_EQ(m_First, Lumivex::GetFastPropertyNameCount());
    EXPECT_STREQ("<noninit>", none.GetName());
    FastPropertyName past;
    // Must lie past the end of the registry, which holds as long as m_First is at most 1000.
    past.index = 1000;
    EXPECT_STREQ("<noninit>", past.GetName());
}

TEST_F(PropertyNameRegistry, BuiltinNamesCarryTheirClass)
{
    // The top two bits of an identifier give the class and the rest the number within it: 36 in
    // the 0x40000000 class is 0x40000024. Several names may share one identifier, so readBack is
    // the name the identifier gives back and can differ from the one passed in.
    struct Case
    {
        const char* name;
        uint32_t identifier;
        const char* readBack;
    };
    const Case cases[] = {
        {"_WorldSpaceCameraPos", 0x40000000u + 36, "_WorldSpaceCameraPos"},
        {"tavlo_LightColor", 0x40000000u, "tavlo_LightColor0"},
        {"_World2Shadow", 0x80000000u + 6, "tavlo_WorldToShadow0"},
        {"glstate_matrix_projection", 0x80000000u, "glstate_matrix_projection"},
        {"white", 0xC0000000u, "white"},
        {"tavlo_ProbeVolumeSH", 0xC0000000u + 21, "tavlo_ProbeVolumeSH"},
    };
    for (const Case& c : cases)
    {
        FastPropertyName name;
        name.Init(c.name);
        // Compared unsigned because identifiers from 0x80000000 up are negative when held in the
        // int index.
        EXPECT_EQ(c.identifier, uint32_t(name.index)) << c.name;
        EXPECT_TRUE(name.IsBuiltin()) << c.name;
        EXPECT_STREQ(c.readBack, name.GetName()) << c.name;
    }
    // Built-in names are in the map but take no registry index.
    EXPECT_EQ(m_First, Lumivex::GetFastPropertyNameCount());
    FastPropertyName ordinary("_First");
    EXPECT_EQ(m_First, ordinary.index);
    EXPECT_FALSE(ordinary.IsBuiltin());
}

TEST_F(PropertyNameRegistry, InitBy28BitHashFindsRegisteredNamesLastInNameOrder)
{
    FastPropertyName found;
    found.InitBy28BitHash(Lumivex::GenerateFastPropertyName28BitHash("_NotRegistered"));
    EXPECT_EQ(-1, found.index);

    // "_tmxjltl" and "_tqilrz" share the hash 0x06CAC913; "_tqilrz" is last in name order.
    FastPropertyName later("_tqilrz"), earlier("_tmxjltl"), builtin("_Time");
    ASSERT_EQ(Lumivex::GenerateFastPropertyName28BitHash("_tmxjltl"),
              Lumivex::GenerateFastPropertyName28BitHash("_tqilrz"));
    // "_tqilrz" was registered first, so a lookup that returned the latest registration would give
    // the other name and fail here.
    found.InitBy28BitHash(0x06CAC913u);
    EXPECT_EQ(later.index, found.index);
    found.InitBy28BitHash(Lumivex::GenerateFastPropertyName28BitHash("_Time"));
    EXPECT_EQ(builtin.index, found.index);
}

// Static names past the early queue's 500 entries were written beyond the array.
FastPropertyName s_QueuedNames[Lumivex::kMaxStaticInitializedFastProperties + 1];
// Static storage is needed because only static texts may wait in the queue. The longest text,
// "_Queued500", takes 11 of the 16 bytes.
char s_QueuedNameTexts[Lumivex::kMaxStaticInitializedFastProperties + 1][16];

TEST_F(PropertyNameRegistry, EarlyQueueOverflowIsReportedAndKeepsNoName)
{
    // SetUp has already measured m_First; the registry is now removed so that the Init calls below
    // go to the queue.
    CommonPropertyNames::StaticCleanup(nullptr);
    const size_t total = Lumivex::kMaxStaticInitializedFastProperties + 1;
    for (size_t i = 0; i < total; ++i)
        std::snprintf(s_QueuedNameTexts[i], sizeof(s_QueuedNameTexts[i]), "_Queued%zu", i);
    // The program's statics stay queued ahead of these: the queue is full after the room they leave.
    size_t room = 0;
    for (; room < total; ++room)
    {
        // The first logged message marks the refused name, so room ends as both its index and the
        // number of names accepted before it. If two statics already fill two of 500 places, names
        // 0 to 497 fit and room is 498.
        s_QueuedNames[room].Init(s_QueuedNameTexts[room]);
        if (m_Log.Count() != 0)
            break;
    }
    // There is one more name than the queue can hold, so one must be refused even if the queue
    // began empty. This also keeps room a valid index below.
    ASSERT_LT(room, total);
    EXPECT_EQ(1u, m_Log.Count());
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("'" + std::string(s_QueuedNameTexts[room]) + "' is left without an identifier"));
    CommonPropertyNames::StaticInitialize(nullptr);
    for (size_t i = 0; i < room; ++i)
        EXPECT_EQ(m_First + int(i), s_QueuedNames[i].index);
    EXPECT_EQ(-1, s_QueuedNames[room].index);
}

// A name made on the heap or a stack while no registry existed was queued by address, and the
// next registry wrote its identifier into whatever lay there by then. Only statics with static
// name texts wait for the registry now.
FastPropertyName s_NamedInTheGap;
TEST_F(PropertyNameRegistry, OnlyStaticsWaitForARegistryThatStartsLater)
{
    CommonPropertyNames::StaticCleanup(nullptr);
    std::vector<FastPropertyName> heap(1);
    // Here the text is a literal and lasts, but the object does not.
    heap[0].Init("_NamedOnTheHeap");
    FastPropertyName stack;
    stack.Init("_NamedOnAStack");
    const std::string text = "_NamedFromAHeapText";
    // The reverse case: the object is static, but its text belongs to a local string that is gone
    // after the test.
    s_NamedInTheGap.Init(text.c_str());
    EXPECT_EQ(-1, heap[0].index);
    EXPECT_EQ(-1, stack.index);
    EXPECT_EQ(-1, s_NamedInTheGap.index);
    // The memory now holds something else; the registry must leave it alone.
    heap[0].index = 0x5A5A5A5A;
    stack.index = 0x3C3C3C3C;
    s_NamedInTheGap.index = 0x0F0F0F0F;
    CommonPropertyNames::StaticInitialize(nullptr);
    EXPECT_EQ(0x5A5A5A5A, heap[0].index);
    EXPECT_EQ(0x3C3C3C3C, stack.index);
    EXPECT_EQ(0x0F0F0F0F, s_NamedInTheGap.index);
    EXPECT_EQ(m_First, Lumivex::GetFastPropertyNameCount());
    EXPECT_STREQ("_StaticQueuedColor", s_StaticColor.GetName());
}

TEST(ReadWriteSpinLockTest, WordCountsReadersAndMarksTheWriter)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(0u, lock.GetWord());
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(2u, lock.GetWord());
    lock.ReadUnlock();
    lock.ReadUnlock();
    // Both readers must have left first: a writer waits for them, and on this single thread nobody
    // else could release them.
    lock.WriteLock();
    EXPECT_EQ(0xFFFFFFF1u, lock.GetWord());
    lock.WriteUnlock();
    EXPECT_EQ(0u, lock.GetWord());
}

// Eight threads register one overlapping set of names, keywords and tags at once; each thread starts
// at another point of the list so that first registrations really race.
TEST(ShaderNameRegistries, ConcurrentRegistrationGivesOneDenseNumberPerName)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 10000;
    constexpr int kKeywords = 200;
    CommonPropertyNames::StaticCleanup(nullptr);
    CommonPropertyNames::StaticInitialize(nullptr);
    const int first = Lumivex::GetFastPropertyNameCount(); // the program's static names come first
    keywords::Cleanup();
    keywords::Initialize();
    // Tags are not restarted here, so a probe tag marks the highest number in use. The test's tags
    // must follow it directly, which requires that none of them was registered earlier.
    const int tagsBefore = shadertag::GetShaderTagID("_ConcurrencyProbeTag");

    std::vector<std::string> names, keywordNames, tagNames;
    for (int i = 0; i < kNames; ++i)
    {
        names.push_back("_Prop" + std::to_string(i));
        tagNames.push_back("Tag" + std::to_string(i));
    }
    for (int i = 0; i < kKeywords; ++i)
        keywordNames.push_back("KW_" + std::to_string(i));

    // Rows are threads and columns are names. Everything is sized before the threads start, so
    // each thread writes only to its own row and needs no lock.
    std::vector<std::vector<int>> propIds(kThreads, std::vector<int>(kNames)), tagIds = propIds;
    std::vector<std::vector<int>> keywordIds(kThreads, std::vector<int>(kKeywords));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                // Holds the threads until all eight have started; otherwise the first could finish
                // much of the list alone.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                for (int n = 0; n < kNames; ++n)
                {
                    // Thread 7 starts at 8659 and wraps to 0 after 1341 names; each thread still
                    // visits every name exactly once.
                    const int i = (n + t * 1237) % kNames;
                    FastPropertyName name(names[size_t(i)].c_str());
                    propIds[size_t(t)][size_t(i)] = name.index;
                    tagIds[size_t(t)][size_t(i)] = shadertag::GetShaderTagID(tagNames[size_t(i)]);
                    if (i < kKeywords)
                        keywordIds[size_t(t)][size_t(i)] = keywords::Create(keywordNames[size_t(i)].c_str());
                }
            });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(first + kNames, Lumivex::GetFastPropertyNameCount());
    // Keyword numbers start at 28 after Initialize, so the 200 new ones take 28 to 227.
    EXPECT_EQ(28 + kKeywords, keywords::GetTotalKeywordCount());
    std::vector<bool> seenProp(kNames), seenTag(kNames), seenKeyword(kKeywords);
    for (int i = 0; i < kNames; ++i)
    {
        const int prop = propIds[0][size_t(i)];
        const int tag = tagIds[0][size_t(i)];
        for (int t = 1; t < kThreads; ++t)
        {
            ASSERT_EQ(prop, propIds[size_t(t)][size_t(i)]);
            ASSERT_EQ(tag, tagIds[size_t(t)][size_t(i)]);
        }
        // The range is tested first so that seenProp is never indexed outside its bounds. 10000
        // different numbers within a range of 10000 leave no gap.
        ASSERT_TRUE(prop >= first && prop < first + kNames && !seenProp[size_t(prop - first)]);
        seenProp[size_t(prop - first)] = true;
        // Only the number is set, so the text must come from the registry.
        FastPropertyName check;
        check.index = prop;
        ASSERT_STREQ(names[size_t(i)].c_str(), check.GetName());
        // Tags begin one above the probe: if that is 4, they run from 5 to 10004 and map to slots
        // 0 to 9999.
        ASSERT_TRUE(tag > tagsBefore && tag <= tagsBefore + kNames && !seenTag[size_t(tag - tagsBefore - 1)]);
        seenTag[size_t(tag - tagsBefore - 1)] = true;
        ASSERT_EQ(tagNames[size_t(i)], shadertag::GetShaderTagName(tag));
    }
    for (int i = 0; i < kKeywords; ++i)
    {
        const int keyword = keywordIds[0][size_t(i)];
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(keyword, keywordIds[size_t(t)][size_t(i)]);
        ASSERT_TRUE(keyword >= 28 && keyword < 28 + kKeywords && !seenKeyword[size_t(keyword - 28)]);
        seenKeyword[size_t(keyword - 28)] = true;
        ASSERT_STREQ(keywordNames[size_t(i)].c_str(), keywords::GetKeywordName(keyword));
    }
}
} // namespace
