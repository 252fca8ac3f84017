// A built game's connect settings read by the player at start-up from its global managers: the
// record with every sub-settings loads quietly and whole; one whose first URL claims more bytes than the
// record holds is said to be damaged once and the player still plays and ends normally.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A record is tied to the player's settings by both numbers: the class on its type entry and the
// path ID on its object. The path ID is one more than the slot, 22 + 1 = 23.
const int32_t kConnectSettingsClass = 310;
const int64_t kConnectSettingsFileID = 23; // slot 22

// Builds a record's raw bytes in call order. Each call returns the record itself so that calls
// chain. Flags take one byte and are not padded, so a run of them needs Align() before a word or
// string.
class StoredRecord
{
public:
    StoredRecord& Flag(bool value)
    {
        bytes.push_back(value ? 1 : 0);
        return *this;
    }
    // Pads with zeros until the whole record's size is a multiple of four: two flags gain two
    // bytes, and an aligned record gains none.
    StoredRecord& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // Low byte first whatever the host's byte order: 0xFFFFDFFF is stored as FF DF FF FF.
    StoredRecord& Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    // A length word, the characters without a terminator, then padding: "1234567" takes 4 + 7 + 1
    // = 12 bytes.
    StoredRecord& String(const std::string& text)
    {
        Word(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Align();
    }
    std::vector<uint8_t> bytes;
};

// The bytes carry no field names, so the order and the alignment here are the layout itself; one
// flag more or less shifts what follows it.
std::vector<uint8_t> EverySetting()
{
    StoredRecord record;
    record.Flag(true)
        .Flag(true)
        .Align()
        .String("http://127.0.0.1:9/events")
        .String("http://127.0.0.1:9/config")
        .Align();
    record.String("http://127.0.0.1:9/crash").Flag(true).Align();
    record.Flag(true).Flag(true).Align();
    record.Flag(true)
        .Flag(false)
        .Flag(true)
        .Align()
        .String("http://127.0.0.1:9/a/events")
        .String("http://127.0.0.1:9/a");
    record.Align();
    record.Flag(true).Flag(false).Flag(true).Align().Word(0xFFFFDFFFU).String("1234567").String("7654321");
    return record.bytes;
}

class ConnectSettingsGame : public testing::Test
{
protected:
    // Takes the settings as raw bytes and does not check them, so a test can pass a damaged
    // record. Setup is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    ProgramResult Play(const std::vector<uint8_t>& settings)
    {
        const std::string executable = m_Folder.PathOf("Game.x86_64");
        EXPECT_TRUE(PlaceProgram(LUMBREL_PATH, executable));
        const std::string data = m_Folder.PathOf("Game_Data");
        EXPECT_TRUE(InstallManagedRuntime(data, true));
        GlobalGameManagersTestFiles files = MakeDefaultGlobalGameManagersTestFiles();
        TestSerializedFile::Type type;
        type.classID = kConnectSettingsClass;
        files.managers.types.push_back(type);
        TestSerializedFile::Object object;
        object.pathID = kConnectSettingsFileID;
        // The object refers to its type by index, so the type has to be appended first.
        object.type = int32_t(files.managers.types.size() - 1);
        object.data = settings;
        files.managers.objects.push_back(object);
        const std::vector<uint8_t> managers = WriteTestSerializedFile(files.managers);
        const std::vector<uint8_t> assets = WriteTestSerializedFile(files.assets);
        m_Folder.WriteFile("Game_Data/globalgamemanagers", std::string(managers.begin(), managers.end()));
        m_Folder.WriteFile("Game_Data/globalgamemanagers.assets", std::string(assets.begin(), assets.end()));
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", ":255"},
                               {"TAVLO_LOG_FILE", ""}};
        options.timeoutSeconds = 60;
        return RunProgram(executable, {"-batchmode", "-nographics", "-logfile", "-quit-after-frames", "5"}, options);
    }
    // Counts matches that do not overlap: "aa" is found twice in "aaaa". The text looked for must
    // not be empty, as the search advances by its length.
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++count;
        return count;
    }

    // GoogleTest makes a new fixture for each test, so the two games share no files.
    TemporaryFolder m_Folder;
};
} // namespace

TEST_F(ConnectSettingsGame, TheSettingsWithEverySubSettingsLoadQuietly)
{
    const ProgramResult result = Play(EverySetting());
    ASSERT_FALSE(result.timedOut) << result.output;
    // Missing messages alone would also fit a player that stopped early, so the exit code is
    // checked too.
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_EQ(std::string::npos, result.output.find("corrupted")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Failed to load")) << result.output;
    // The record laid out as written reads to its last byte.
    EXPECT_EQ(std::string::npos, result.output.find("Mismatched serialization")) << result.output;
}

TEST_F(ConnectSettingsGame, AUrlLongerThanItsRecordIsSaidOnceAndThePlayerPlaysOn)
{
    StoredRecord damaged;
    // The length word claims 2147483632 bytes, but only four follow it in a record of twelve.
    damaged.Flag(true).Flag(false).Align().Word(0x7FFFFFF0U).Word(0x41414141U);
    const ProgramResult result = Play(damaged.bytes);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_EQ(1U, Count(result.output, "is corrupted!")) << result.output;
    EXPECT_NE(std::string::npos,
              result.output.find("Mismatched serialization in the builtin class 'TavloConnectSettings'"))
        << result.output;
}
