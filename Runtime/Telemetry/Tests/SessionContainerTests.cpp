// Archived session containers: the folder and its files byte for byte, restoring them (including
// edited and oversized archives), the request bodies built from a container, and deletion.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <sys/stat.h>

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceClock.h"
#include "Runtime/Telemetry/CloudWebService/SessionContainer.h"
#include "Tests/Support/TemporaryFolder.h"

namespace TavloEngine::CloudWebService
{

namespace
{
// Writes, restores and deletes session containers in a temporary folder and compares the results
// with exact file contents and request bodies. A hand-set clock and a pinned folder counter make
// the folder names predictable. Events enter through AddEvent, Archive puts them on disk, and
// Restore rebuilds a second container from the folder name through a caller's buffer. Other tests
// write the one-letter files by hand to show which stored lines and headers a restore accepts. The
// body builders are then checked on what the queue holds.
uint64_t s_ArchiveTestNow = 0;
uint64_t ArchiveTestClock()
{
    return s_ArchiveTestNow;
}

// The caller owns one reference to the returned event and must Release it. AddEvent leaves the
// queue with a reference of its own, so the helpers below release right after adding and the event
// stays readable.
CloudEventInfo* Record(const std::string& json, uint32_t flags = 0)
{
    CloudEventInfo* info = CloudEventInfo::Create();
    info->m_EventData = json;
    info->m_EventFlags = flags;
    return info;
}

// The length is passed and the whole text has to be a single JSON value, since rapidjson reports
// anything after the root as an error. That suits the array body and the delete report. The line
// format has several roots and is compared as text instead.
bool ParsesAsJson(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    return !document.HasParseError();
}

class SessionContainerTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        // The counter is static and moves on with events added by other tests, so it is set again
        // here along with the clock. Every folder name expected below depends on both values.
        s_ArchiveTestNow = 1700000000;
        SetCloudServiceClock(ArchiveTestClock);
        SessionContainer::SetFolderCounter(7);
        m_Container.m_RootFolder = m_Folder.PathOf("ArchivedEvents");
    }
    void TearDown() override { SetCloudServiceClock(nullptr); }

    void Add(const std::string& json, uint32_t flags = 0)
    {
        CloudEventInfo* info = Record(json, flags);
        m_Container.AddEvent(info);
        info->Release();
    }

    std::string FileOf(const SessionContainer& container, const char* name) const
    {
        return TemporaryFolder::ReadFile(container.FolderPath() + "/" + name);
    }

    SessionContainer m_Container;
    // Five bytes are fewer than almost any stored line, so a restore through this buffer has to
    // join lines and headers across several reads.
    char m_Buffer[5] = {};
};
} // namespace

TEST_F(SessionContainerTest, ArchiveWritesTheNamedFolderWithItsLineAndHeaderFiles)
{
    m_Container.m_SessionHeader.m_Text = R"({"sessionid":"1"})";
    Add(R"({"type":"a"})");
    Add(R"({"type":"b"})", kCloudEventFlagHighPriority);
    // Flags are a bit set: 3 is high priority (1) plus cache immediately (2). This event therefore
    // counts as a priority event too, which gives the count of 2 checked below.
    Add(R"({"type":"c"})", 3);
    EXPECT_TRUE(m_Container.m_Dirty);
    ASSERT_TRUE(m_Container.Archive());
    EXPECT_FALSE(m_Container.m_Dirty);

    // Hash128 takes its two seeds through the same variables it returns the hash in, so both must
    // be set before the call. Only the low 32 bits of the first word go into the folder name.
    uint64_t word0 = 0x12345678, word1 = 0x12345678;
    SpookyHash::Hash128(m_Container.m_SessionHeader.m_Text.data(), m_Container.m_SessionHeader.m_Text.size(), &word0,
                        &word1);
    char expected[64];
    // The number before the dot is time * 100000 + counter, here 170000000000007. Five decimal
    // digits are enough for the counter, whose highest value is 65535, so it cannot run into the
    // time.
    snprintf(expected, sizeof(expected), "%llu.%08x", 1700000000ull * 100000 + 7, uint32_t(word0));
    EXPECT_EQ(m_Container.m_FolderName, expected);
    // The time fills the upper 32 bits of the id. The lower 32 bits hold an index, which is 0 for
    // this container.
    EXPECT_EQ(m_Container.GetDataId(), (1700000000ull << 32));
    EXPECT_EQ(SessionContainer::GetFolderCounter(), 8);
    // Flags are written as a decimal prefix in brackets, and an event without flags gets no
    // prefix. Each line ends in a newline, which the restore relies on.
    EXPECT_EQ(FileOf(m_Container, "e"), "{\"type\":\"a\"}\n(1){\"type\":\"b\"}\n(3){\"type\":\"c\"}\n");
    EXPECT_EQ(FileOf(m_Container, "s"), R"({"sessionid":"1"})");
    // The group text is still empty, so no "g" file is written. It appears in the second archive,
    // once the text is set.
    EXPECT_FALSE(IsFileCreated(m_Container.FolderPath() + "/g"));
    EXPECT_EQ(m_Container.m_EventQueue.PriorityCount(), 2u);

    // A second archive after a purge rewrites the same folder with what is left.
    m_Container.PurgeEvents(2);
    // The purge took the two oldest events, leaving the one with flags 3. Setting the group now
    // shows that a later archive can add a file to the existing folder.
    m_Container.m_GroupData.m_Text = "2";
    ASSERT_TRUE(m_Container.Archive());
    EXPECT_EQ(m_Container.m_FolderName, expected);
    EXPECT_EQ(FileOf(m_Container, "e"), "(3){\"type\":\"c\"}\n");
    EXPECT_EQ(FileOf(m_Container, "g"), "2");
    EXPECT_EQ(m_Container.m_EventQueue.PriorityCount(), 1u);
    // Counting the entries in the root shows that the second archive did not leave another folder
    // beside the first.
    std::set<std::string> folders;
    GetFolderContentsAtPath(m_Container.m_RootFolder, folders);
    EXPECT_EQ(folders.size(), 1u);
}

TEST_F(SessionContainerTest, TheFolderCounterWrapsAndFolderNamesParseTheirLeadingDigits)
{
    SessionContainer::SetFolderCounter(65535);
    Add("{}");
    // The counter value is taken when the first event is added, before any archive. The shared
    // counter then goes from 65535 to 0.
    EXPECT_EQ(m_Container.m_FolderCounterValue, 65535);
    EXPECT_EQ(SessionContainer::GetFolderCounter(), 0);
    // The leading digits are split by 100000: 170000000000007 gives time 1700000000 and counter 7.
    // The dot is not required, so "99999" is all counter. A name without leading digits, or with a
    // number too large for 64 bits, gives 0 for both.
    const struct
    {
        const char* name;
        uint32_t time;
        uint32_t counter;
    } cases[] = {{"170000000000007.0badf00d", 1700000000, 7},
                 {"abc.12345678", 0, 0},
                 {"99999", 0, 99999},
                 {"", 0, 0},
                 {"99999999999999999999999.1", 0, 0}};
    for (const auto& c : cases)
    {
        // Both start at 1 so that a conversion which left them untouched would fail the rows that
        // expect 0.
        uint32_t time = 1, counter = 1;
        SessionContainer::ConvertFromFolderTime(std::string(c.name), time, counter);
        EXPECT_EQ(time, c.time) << c.name;
        EXPECT_EQ(counter, c.counter) << c.name;
    }
    EXPECT_EQ(SessionContainer::GetIndexFromDataId((uint64_t(5) << 32) | 3), 3);
}

TEST_F(SessionContainerTest, RestoreReadsBackWhatArchiveWroteThroughASmallBuffer)
{
    m_Container.m_SessionHeader.m_Text = R"({"s":1})";
    m_Container.m_GroupData.m_Text = "2";
    Add(R"({"type":"first","msg":{"ts":1}})", kCloudEventFlagCacheImmediately);
    Add(R"({"type":"second"})");
    ASSERT_TRUE(m_Container.Archive());

    SessionContainer restored;
    restored.m_RootFolder = m_Container.m_RootFolder;
    ASSERT_TRUE(restored.Restore(m_Container.m_FolderName, m_Buffer, sizeof(m_Buffer)));
    EXPECT_FALSE(restored.m_Dirty);
    EXPECT_EQ(restored.m_FirstEventTime, 1700000000u);
    // The shared counter already stands at 8 after the first event, so 7 can only have come from
    // the folder name.
    EXPECT_EQ(restored.m_FolderCounterValue, 7);
    EXPECT_EQ(restored.m_SessionHeader.m_Text, R"({"s":1})");
    EXPECT_EQ(restored.m_GroupData.m_Text, "2");
    ASSERT_EQ(restored.m_EventQueue.Size(), 2u);
    EXPECT_EQ(restored.m_EventQueue.At(0)->m_EventData, R"({"type":"first","msg":{"ts":1}})");
    EXPECT_EQ(restored.m_EventQueue.At(0)->m_EventFlags, 2u);
    EXPECT_EQ(restored.m_EventQueue.At(1)->m_EventData, R"({"type":"second"})");
    // The restored queue is the sole owner: the reference from creating the event has been
    // released, and dropping the event from the queue would free it.
    EXPECT_EQ(restored.m_EventQueue.At(1)->m_RefCount.load(), 1);
    EXPECT_FALSE(restored.Restore("missing.00000000", m_Buffer, sizeof(m_Buffer)));
}

TEST_F(SessionContainerTest, RestoredLinesFollowTheLineRules)
{
    const std::string name = "170000000000001.00000000";
    m_Folder.WriteFile("ArchivedEvents/" + name + "/s", "{}");
    // Five pieces give three events. The flags-only line is kept with empty data, the empty line
    // is skipped, and the last piece is dropped because no newline ends it, so a line cut short
    // never becomes an event.
    m_Folder.WriteFile("ArchivedEvents/" + name + "/e", "(12)\n\n(1){\"a\":1}\n{\"b\":2}\n{\"never\":3}");
    ASSERT_TRUE(m_Container.Restore(name, m_Buffer, sizeof(m_Buffer)));
    ASSERT_EQ(m_Container.m_EventQueue.Size(), 3u);
    EXPECT_EQ(m_Container.m_EventQueue.At(0)->m_EventFlags, 12u);
    EXPECT_EQ(m_Container.m_EventQueue.At(0)->m_EventData, "");
    EXPECT_EQ(m_Container.m_EventQueue.At(1)->m_EventFlags, 1u);
    EXPECT_EQ(m_Container.m_EventQueue.At(1)->m_EventData, "{\"a\":1}");
    EXPECT_EQ(m_Container.m_EventQueue.At(2)->m_EventData, "{\"b\":2}");
    EXPECT_EQ(m_Container.m_EventQueue.PriorityCount(), 1u);
    // The flags-only line is skipped by the bodies.
    std::string body;
    // Starting at 9 shows that the priority count is overwritten and not added to, since the
    // result is 1 and not 10.
    uint64_t priority = 9;
    // The return value counts the events put into the body, 2 here, and not the 3 in the queue.
    EXPECT_EQ(m_Container.GetJsonDataBlock(10, "common", body, priority), 2u);
    EXPECT_EQ(body, "{\"common\":{}}\n{\"a\":1}\n{\"b\":2}\n");
    EXPECT_EQ(priority, 1u);
}

TEST_F(SessionContainerTest, AnEditedArchiveCannotSpliceMembersIntoTheBodies)
{
    // Stored lines and headers used to be spliced into request bodies unchecked, so an edited "e"
    // or "s" file could add members or break every later body.
    const std::string name = "170000000000002.00000000";
    // Only the first and last lines are one JSON object alone. The others fail in turn for text
    // after the object, an array as root, a flag prefix that is not a number, and a string as
    // root.
    m_Folder.WriteFile("ArchivedEvents/" + name + "/e",
                       "{\"ok\":1}\n{\"a\":1},\"injected\":{\n(1)[1,2]\n(x){\"b\":2}\n\"text\"\n{\"ok\":2}\n");
    m_Folder.WriteFile("ArchivedEvents/" + name + "/s", "{\"s\":1},\"events\":[");
    // The header is an object followed by more text, so it is dropped, yet the restore succeeds
    // because usable events remain.
    ASSERT_TRUE(m_Container.Restore(name, m_Buffer, sizeof(m_Buffer)));
    EXPECT_EQ(m_Container.m_SessionHeader.m_Text, "");
    ASSERT_EQ(m_Container.m_EventQueue.Size(), 2u);
    EXPECT_EQ(m_Container.m_EventQueue.At(0)->m_EventData, "{\"ok\":1}");
    EXPECT_EQ(m_Container.m_EventQueue.At(1)->m_EventData, "{\"ok\":2}");
    std::string body;
    uint64_t priority = 0;
    // With the header text empty, the "header" member is left out altogether instead of being
    // written with an empty value.
    EXPECT_EQ(m_Container.GetJsonArrayDataBlock(10, "header", "events", body, priority), 2u);
    EXPECT_EQ(body, "{\"events\":[{\"ok\":1},{\"ok\":2}]}");

    // A header that is not one object alone makes a folder without events unreadable.
    const std::string headerOnly = "170000000000003.00000000";
    m_Folder.WriteFile("ArchivedEvents/" + headerOnly + "/s", "[1]");
    SessionContainer other;
    other.m_RootFolder = m_Container.m_RootFolder;
    EXPECT_FALSE(other.Restore(headerOnly, m_Buffer, sizeof(m_Buffer)));
}

// The line check reads each stored line in place: what is kept is the text as written (escapes
// and all), a NUL inside a line drops it, and nesting past the bound drops the line (or header)
// without running the reader's recursion deep.
TEST_F(SessionContainerTest, RestoredLinesKeepTheirTextAndDeepOrNulLinesAreDropped)
{
    const std::string name = "170000000000004.00000000";
    // The file holds the escapes as backslash sequences, so there is no raw newline to split the
    // line. Decoding and rewriting the JSON would change this text and fail the comparison.
    const std::string escaped = "{\"t\":\"a\\\"b\\u00e9\\n\",\"n\":[1.5e3,-2,{\"x\":null}]}";
    // The object and its 199 arrays make 200 levels, which must still be accepted. The next string
    // has 100001 levels and must be refused.
    const std::string nested200 = "{\"d\":" + std::string(199, '[') + std::string(199, ']') + "}";
    const std::string nestedDeep = "{\"d\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The in-place reader stops at a NUL: what follows it would reach the bodies unchecked.
    std::string withNul = "{\"a\":1}";
    // The NUL is appended as a character because a string built from a literal would end there.
    // The text before it is a complete object, so it would pass if the check looked no further.
    withNul += '\0';
    withNul += ",\"injected\":2";
    const std::string lines =
        escaped + "\n" + withNul + "\n" + nested200 + "\n" + nestedDeep + "\n" + "(1)" + withNul + "\n{\"ok\":1}\n";
    m_Folder.WriteFile("ArchivedEvents/" + name + "/e", lines);
    m_Folder.WriteFile("ArchivedEvents/" + name + "/s", "{\"s\":1}");
    ASSERT_TRUE(m_Container.Restore(name, m_Buffer, sizeof(m_Buffer)));
    ASSERT_EQ(m_Container.m_EventQueue.Size(), 3u);
    EXPECT_EQ(m_Container.m_EventQueue.At(0)->m_EventData, escaped);
    EXPECT_EQ(m_Container.m_EventQueue.At(1)->m_EventData, nested200);
    EXPECT_EQ(m_Container.m_EventQueue.At(2)->m_EventData, "{\"ok\":1}");
    EXPECT_EQ(m_Container.m_SessionHeader.m_Text, "{\"s\":1}");

    const std::string deepHeader = "170000000000005.00000000";
    // There is no "e" file in this folder, so once the header is refused nothing is left to
    // restore and the call fails.
    m_Folder.WriteFile("ArchivedEvents/" + deepHeader + "/s", "{\"d\":" + std::string(100000, '{'));
    SessionContainer other;
    other.m_RootFolder = m_Container.m_RootFolder;
    EXPECT_FALSE(other.Restore(deepHeader, m_Buffer, sizeof(m_Buffer)));
}

TEST_F(SessionContainerTest, AFolderWithAnOversizedFileIsUnreadable)
{
    // A restore used to read a whole "e" file whatever its size.
    const std::string name = "170000000000004.00000000";
    std::string lines;
    // Whole lines are added until the size first exceeds the bound, so the file is too large by
    // less than one line. Each line is valid by itself, which leaves size as the only reason to
    // refuse.
    while (lines.size() <= kMaxArchivedFileSize)
        lines += "{\"padding\":\"0123456789012345678901234567890123456789012345678901234567890123\"}\n";
    m_Folder.WriteFile("ArchivedEvents/" + name + "/e", lines);
    m_Folder.WriteFile("ArchivedEvents/" + name + "/s", "{}");
    std::vector<char> buffer(4096);
    EXPECT_FALSE(m_Container.Restore(name, buffer.data(), buffer.size()));
    EXPECT_EQ(m_Container.m_EventQueue.Size(), 0u);
    // One line fewer than the bound is read.
    lines.resize(lines.rfind('\n', kMaxArchivedFileSize - 1) + 1);
    // The search begins at the last index within the bound, so the text now ends on a complete
    // line and is no longer than kMaxArchivedFileSize.
    m_Folder.WriteFile("ArchivedEvents/" + name + "/e", lines);
    EXPECT_TRUE(m_Container.Restore(name, buffer.data(), buffer.size()));
    // Each line is 79 bytes with its newline, so more than 1000 events means over 79000 bytes were
    // read through the 4096-byte buffer.
    EXPECT_GT(m_Container.m_EventQueue.Size(), 1000u);
}

TEST_F(SessionContainerTest, BodiesInBothFormatsAndTheDeleteFailureReportParse)
{
    const struct
    {
        const char* header;
        size_t count;
        const char* lines;
        const char* array;
    } cases[] = {
        {R"({"h":1})", 10, "{\"common\":{\"h\":1}}\n{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n",
         R"({"header":{"h":1},"events":[{"a":1},{"b":2},{"c":3}]})"},
        {R"({"h":1})", 2, "{\"common\":{\"h\":1}}\n{\"a\":1}\n{\"b\":2}\n",
         R"({"header":{"h":1},"events":[{"a":1},{"b":2}]})"},
        {"", 10, "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n", R"({"events":[{"a":1},{"b":2},{"c":3}]})"},
    };
    for (const auto& c : cases)
    {
        SessionContainer container;
        container.m_SessionHeader.m_Text = c.header;
        for (const char* json : {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"})
        {
            // The character at index 2 is the key letter, so only {"b":2} gets flag 1. It is among
            // the first two events, which is why the priority count is 1 in every row, including
            // the one limited to 2.
            CloudEventInfo* info = Record(json, json[2] == 'b' ? 1 : 0);
            container.AddEvent(info);
            info->Release();
        }
        // The old text has to vanish from the result, because a body replaces the string and is
        // not appended to it.
        std::string lines = "stale", array;
        uint64_t priority = 0;
        EXPECT_EQ(container.GetJsonDataBlock(c.count, "common", lines, priority), std::min<size_t>(c.count, 3));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(priority, 1u);
        // The second body has the same events as the first: building a body does not take them out
        // of the queue.
        EXPECT_EQ(container.GetJsonArrayDataBlock(c.count, "header", "events", array, priority),
                  std::min<size_t>(c.count, 3));
        EXPECT_EQ(array, c.array);
        EXPECT_TRUE(ParsesAsJson(array));
        // A count of 0 returns 0 and leaves the output string as it was, so callers must look at
        // the return value before using the text.
        EXPECT_EQ(container.GetJsonDataBlock(0, "common", lines, priority), 0u);
        EXPECT_EQ(lines, c.lines);
    }

    m_Container.m_SessionHeader.m_Text = R"({"h":1})";
    // The quote and backslash have to be escaped in the report. No such folder is needed, as the
    // report is built from the members set here alone.
    m_Container.m_RootFolder = "/data/\"Archived\\Events";
    m_Container.m_FolderName = "1.2";
    m_Container.m_EventFileDeleted = true;
    m_Container.m_HeaderFileLocked = true;
    std::string report;
    // The 1 is the single error event in the body. The two flags set above show up as result 1 for
    // "e" and locked 1 for "s".
    EXPECT_EQ(m_Container.GetDeleteErrorJsonDataBlock("header", "events", report), 1u);
    EXPECT_EQ(report, R"({"header":{"h":1},"events":[{"type":"error","name":"delete_failed","custom_params":{)"
                      R"("path":"/data/\"Archived\\Events","folder":"1.2","files":[{"name":"e","result":1,"locked":0},)"
                      R"({"name":"s","result":0,"locked":1}]}}]})");
    EXPECT_TRUE(ParsesAsJson(report));
}

TEST_F(SessionContainerTest, DispatchedMarkerAndDeletion)
{
    m_Container.m_SessionHeader.m_Text = "{}";
    Add("{}");
    ASSERT_TRUE(m_Container.Archive());
    const std::string name = m_Container.m_FolderName;
    EXPECT_FALSE(m_Container.IsDispatched(name));
    // The mark is an empty file "d" inside the folder, so it lasts as long as the archive and goes
    // when the folder is deleted.
    m_Container.MarkAsDispatched(name);
    EXPECT_TRUE(m_Container.IsDispatched(name));
    EXPECT_EQ(FileOf(m_Container, "d"), "");
    EXPECT_TRUE(m_Container.DeleteArchive(name));
    EXPECT_FALSE(IsPathCreated(m_Container.FolderPath()));
    // Deleting a folder that is already gone counts as success, so a repeated delete is not
    // reported as a failure.
    EXPECT_TRUE(m_Container.DeleteArchive(name));

    m_Container.ResetData();
    EXPECT_TRUE(m_Container.m_FolderName.empty());
    EXPECT_EQ(m_Container.m_FolderTime, 0u);
    EXPECT_EQ(m_Container.m_EventQueue.Size(), 0u);
    EXPECT_FALSE(m_Container.m_InUse);
}

} // namespace TavloEngine::CloudWebService
