// The cloud user identifier: kept in a preference, taken over from an older installation's values
// file, else made once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/CloudUserId.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Plants an identifier in the preference or in an older installation's values file and checks
// which one the lookup returns and stores. The preference and the copy kept for the process both
// outlive a test, so SetUp and TearDown empty both, and a case that needs a fresh lookup empties
// them again. The path is a namespace-scope string because the path callback captures nothing and
// so cannot reach the fixture's members.
std::string s_UserIdPersistentPath;

class CloudUserIdTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_UserIdPersistentPath = m_Folder.PathOf("persistent");
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_UserIdPersistentPath; };
        SetPlatformApplicationOperations(&operations);
        m_SavedPlayer = GetPlayerSettingsPtr();
        m_Player.cloudProjectId = "proj";
        SetPlayerSettingsPtr(&m_Player);
        PlayerPrefs::DeleteKey("tavlo.cloud_userid");
        TavloEngine::Connect::ForgetCloudUserId();
    }
    void TearDown() override
    {
        PlayerPrefs::DeleteKey("tavlo.cloud_userid");
        TavloEngine::Connect::ForgetCloudUserId();
        // m_Player dies with the fixture, so the global pointer has to go back to the settings
        // saved in SetUp.
        SetPlayerSettingsPtr(m_SavedPlayer);
        SetPlatformApplicationOperations(nullptr);
    }
    void WriteOldValues(const std::string& subFolder, const std::string& content)
    {
        // The folder name proj matches the cloudProjectId set in SetUp and the project passed to
        // GetOldUserId.
        const std::string folder = s_UserIdPersistentPath + "/Tavlo/proj/" + subFolder;
        CreateDirectoryRecursive(folder);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a lookup reads it. An earlier file is overwritten.
        std::ofstream(folder + "/values", std::ios::binary) << content;
    }
    static bool IsNewIdentifier(const std::string& id)
    {
        return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos &&
               id != "00000000000000000000000000000000";
    }

    TemporaryFolder m_Folder;
    PlayerSettings m_Player{kMemBaseObject, kCreateObjectDefault};
    PlayerSettings* m_SavedPlayer = nullptr;
};
} // namespace

TEST_F(CloudUserIdTest, AnOlderInstallationsIdentifierIsTakenOver)
{
    struct Case
    {
        const char* folder;
        const char* content;
        const char* expected; // null: a new identifier
    };
    const Case cases[] = {
        {"Analytics", R"({"sessionid":1,"userid":"abc123","x":2})", "abc123"},
        {"Cloud/Analytics", R"({"userid":"from-b"})", "from-b"},
        {"Analytics", R"({"userid":"no-closing-quote)", nullptr},
        {"Analytics", R"({"user":"abc"})", nullptr},
        {"Analytics", "", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        // Without this the second case would still find the first one's Analytics file, which is
        // preferred to Cloud/Analytics, and return abc123.
        DeleteFileOrDirectoryIfExists(s_UserIdPersistentPath, true);
        PlayerPrefs::DeleteKey("tavlo.cloud_userid");
        TavloEngine::Connect::ForgetCloudUserId();
        WriteOldValues(c.folder, c.content);
        const std::string id = TavloEngine::PlatformWrapper::GetCloudUserId();
        if (c.expected != nullptr)
            EXPECT_EQ(c.expected, id);
        else
            EXPECT_TRUE(IsNewIdentifier(id)) << id;
        EXPECT_EQ(id, PlayerPrefs::GetString("tavlo.cloud_userid"));
    }
}

TEST_F(CloudUserIdTest, TheIdentifierIsMadeOnceAndTheZeroIdentifierCountsAsAbsent)
{
    PlayerPrefs::SetString("tavlo.cloud_userid", "00000000000000000000000000000000");
    const std::string made = TavloEngine::Connect::GetCloudUserId();
    EXPECT_TRUE(IsNewIdentifier(made)) << made;
    EXPECT_EQ(made, PlayerPrefs::GetString("tavlo.cloud_userid"));
    // Kept for the process, and read back by the next one.
    PlayerPrefs::SetString("tavlo.cloud_userid", "changed-behind");
    EXPECT_EQ(made, TavloEngine::Connect::GetCloudUserId());
    TavloEngine::Connect::ForgetCloudUserId();
    // The stored text comes back as it is, although IsNewIdentifier would refuse it.
    EXPECT_EQ("changed-behind", TavloEngine::Connect::GetCloudUserId());
}

// An older installation's values file was read whole into memory, whatever its size.
TEST_F(CloudUserIdTest, AnOversizedOldValuesFileCountsAsAbsent)
{
    // The identifier stands at the front, so a read cut off at the bound would still find it.
    // Getting from-b shows that the whole file is passed over and the next folder tried.
    std::string huge = R"({"userid":"from-huge","pad":")";
    huge.append(TavloEngine::Connect::kMaxOldValuesFileSize, 'x');
    huge += "\"}";
    WriteOldValues("Analytics", huge);
    WriteOldValues("Cloud/Analytics", R"({"userid":"from-b"})");
    EXPECT_EQ("from-b", TavloEngine::Connect::GetOldUserId(s_UserIdPersistentPath, "proj"));
    // At the bound the file is still read.
    std::string atBound = R"({"userid":"at-bound","pad":")";
    // The prefix has 28 characters and the ending 2, so for a bound of N the padding is N - 30 and
    // the file exactly N bytes.
    atBound.append(TavloEngine::Connect::kMaxOldValuesFileSize - atBound.size() - 2, 'x');
    atBound += "\"}";
    ASSERT_EQ(TavloEngine::Connect::kMaxOldValuesFileSize, atBound.size());
    WriteOldValues("Analytics", atBound);
    EXPECT_EQ("at-bound", TavloEngine::Connect::GetOldUserId(s_UserIdPersistentPath, "proj"));
}
