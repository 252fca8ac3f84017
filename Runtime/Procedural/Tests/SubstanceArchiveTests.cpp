/*
 * Loads archives from stored bytes built in memory and checks the package bytes, the log and the
 * data object that result. Load produces an archive, transfers the bytes into it and awakes it,
 * keeping the pointer in m_Archive for TearDown to destroy. The tests cover a sound package,
 * damaged lengths and contents, linked binary data saved under a key, and the lifetime of the
 * reference-counted data. A test that destroys its archive early has to null m_Archive, or
 * TearDown would destroy it a second time.
 */
#include <gtest/gtest.h>

#include "Kits/Substance/SubstancePackage.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SubstancePackageWriter.h"

namespace
{
class SubstanceArchiveTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    // The pointer is null when a test has already destroyed its archive.
    void TearDown() override
    {
        if (m_Archive)
            DestroySingleObject(m_Archive);
    }
    // Loads an archive from its stored form, as the persistent manager does: transfer, then awake.
    SubstanceArchive* Load(const std::vector<uint8_t>& stored)
    {
        m_Archive = static_cast<SubstanceArchive*>(
            Object::Produce(TypeOf<SubstanceArchive>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (m_Archive == nullptr)
            ADD_FAILURE() << "no SubstanceArchive produced";
        // The reader pulls its bytes through this object's cacher, so the blocks have to stay
        // alive until End() has run.
        BlockedBytes blocks(stored);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        m_Archive->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        m_Archive->AwakeFromLoad(kDefaultAwakeFromLoad);
        return m_Archive;
    }

    // Load overwrites this without destroying the previous archive, so a test that loads in a loop
    // destroys the old one first.
    SubstanceArchive* m_Archive = nullptr;
};

TEST_F(SubstanceArchiveTest, LoadsItsPackageBytesAndRecordsItsInstanceID)
{
    const std::vector<uint8_t> package = SubstancePackageBytes(MakeCheckerSubstancePackage(5, 4));
    SubstanceArchive* archive = Load(WriteSubstanceArchiveStoredForm("Bricks", package));
    EXPECT_STREQ("Bricks", archive->GetName());
    EXPECT_EQ(package, archive->GetPackageData());
    // The data object carries the instance ID of the archive that owns it.
    EXPECT_EQ(archive->GetInstanceID(), archive->GetData()->m_ArchiveInstanceID);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// A stored package length past the end of the archive, or a package whose own counts do not hold,
// was trusted: each now gives one error naming the archive and leaves no bytes to link.
TEST_F(SubstanceArchiveTest, DamagedPackageDataGivesOneErrorNamingTheArchive)
{
    const std::vector<uint8_t> package = SubstancePackageBytes(MakeEveryNodeSubstancePackage(5));
    // The size stays the same and just the content is spoiled, so the stored length still holds
    // and the failure comes from reading the package itself.
    std::vector<uint8_t> inner = package;
    inner[8] = inner[9] = inner[10] = 0xff; // graph count
    const std::string past = "SubstanceArchive Broken: its stored package length is past the end of its data";
    const std::string unreadable = "SubstanceArchive Broken: its package data cannot be read (2)";
    struct Case
    {
        const char* what;
        std::vector<uint8_t> stored;
        std::string message;
    };
    std::vector<uint8_t> endless = WriteSubstanceArchiveStoredForm("Broken", package, 0x7fffffff);
    // The first three rows lie about the length and expect the "past the end" message; 0x80000000
    // is the negative one when read as a signed 32-bit value. The last two store a length that
    // matches their bytes, so they pass that check and fail when the package is read.
    const Case cases[] = {
        {"count past the end", endless, past},
        {"count one past the end", WriteSubstanceArchiveStoredForm("Broken", package, int64_t(package.size()) + 4),
         past},
        {"negative count", WriteSubstanceArchiveStoredForm("Broken", package, 0x80000000), past},
        {"package's graph count", WriteSubstanceArchiveStoredForm("Broken", inner), unreadable},
        {"package cut short",
         WriteSubstanceArchiveStoredForm("Broken", std::vector<uint8_t>(package.begin(), package.end() - 9)),
         unreadable},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Log.Clear();
        SubstanceArchive* archive = Load(c.stored);
        ASSERT_EQ(1u, m_Log.Count()) << m_Log.Text();
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
        // Comparing one character more than the message, the newline, proves that the first line
        // ends there and has nothing appended.
        EXPECT_EQ(c.message + "\n", m_Log.Lines()[0].text.substr(0, c.message.size() + 1));
        EXPECT_TRUE(archive->GetPackageData().empty());
        // Destroyed here because the next Load replaces the pointer, and nulled so that TearDown
        // does not destroy the last one again.
        DestroySingleObject(m_Archive);
        m_Archive = nullptr;
    }
}

TEST_F(SubstanceArchiveTest, LinkedDataSavedTwiceKeepsTheFirstCopyAndLogs)
{
    SubstanceArchive* archive =
        Load(WriteSubstanceArchiveStoredForm("Bricks", SubstancePackageBytes(MakeCheckerSubstancePackage(5, 4))));
    SubstanceArchiveData* data = archive->GetData();
    // The two buffers differ in length and content, so the read-back below shows which one was
    // kept.
    const uint8_t first[] = {1, 2, 3}, second[] = {9, 9};
    EXPECT_FALSE(data->IsCloneDataAvailable("bricks_a"));
    ASSERT_TRUE(data->SaveLinkedBinaryData("bricks_a", first, sizeof(first)));
    EXPECT_FALSE(data->SaveLinkedBinaryData("bricks_a", second, sizeof(second)));
    ASSERT_EQ(1u, m_Log.Count());
    // rfind with position 0 can match at the start alone, which makes this a "starts with" test.
    EXPECT_EQ(
        0u, m_Log.Lines()[0].text.rfind("Trying to save linked substance data to a package that already has it\n", 0));
    size_t size = 0;
    const uint8_t* stored = data->GetLinkedBinaryData("bricks_a", &size);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 3), std::vector<uint8_t>(stored, stored + size));
    // The stored copy begins at an address that is a multiple of 32, whatever the alignment of the
    // bytes passed in.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stored) % 32);
    EXPECT_EQ(nullptr, data->GetLinkedBinaryData("bricks_b"));
}

TEST_F(SubstanceArchiveTest, ARetainedDataKeepsThePackageAfterTheArchiveIsGone)
{
    const std::vector<uint8_t> package = SubstancePackageBytes(MakeCheckerSubstancePackage(5, 4));
    SubstanceArchiveData* data = Load(WriteSubstanceArchiveStoredForm("Bricks", package))->GetData();
    // The test's own reference, taken while the archive still holds its one, keeps the data alive
    // past the archive's destruction.
    data->Retain();
    DestroySingleObject(m_Archive);
    m_Archive = nullptr;
    // The archive's reference is gone and the test's is the one left.
    ASSERT_EQ(1, data->GetReferenceCount());
    EXPECT_EQ(package, data->m_PackageData);
    // Gives up the last reference, so the data must not be used after this.
    data->Release();
}
} // namespace
