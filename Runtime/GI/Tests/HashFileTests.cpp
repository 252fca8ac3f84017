/*
 * Checks how GI data is named by its hash and read back from disk. The fixture starts the runtime,
 * makes a temporary folder and captures the log; a blob written there under the file hash goes
 * through ReadHashedData, which hands back a core to release or a null pointer. Cut or altered
 * copies of the blob must be refused, with a message or quietly. The buffered stream is checked
 * directly on plain files, where a failed read leaves it bad and reaching the end sets its end
 * flag. The tables of paths, postfixes and build targets need no runtime and run outside the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/TavloGeoStream.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The sixteen bytes all differ, so a swapped byte or word order would show in the expected path.
const Hash128 kFileHash(0x0123456789ABCDEFULL, 0x1122334455667788ULL);

class GIDataFileTest : public testing::Test
{
protected:
    // The optional lets the runtime start here and stop in TearDown, while the folder and the log
    // capture still exist.
    void SetUp() override { m_Runtime.emplace(); }
    void TearDown() override
    {
        // The runtime's start made the process's GI manager; only CleanupAllObjects takes it down.
        EnlightenRuntimeManager::CleanupClass();
        // Goes last: the manager cleaned up above was made by this runtime's start.
        m_Runtime.reset();
    }
    std::string RelativePath() const { return GetRelativeHashFilePath(kFileHash, "rsc.sse"); }
    void WriteBlob(const std::vector<uint8_t>& blob) const
    {
        ASSERT_TRUE(WriteEnlightenSystemFile(m_Folder.Path(), kFileHash, blob));
    }

    std::optional<RuntimeStartupScope> m_Runtime;
    TemporaryFolder m_Folder;
    // The captured messages without the log's location suffix.
    std::string Messages() const
    {
        std::string messages;
        // A message without the suffix is kept whole, since find then gives npos and substr takes
        // the full text.
        for (const LogCapture::Line& line : m_Log.Lines())
            messages += line.text.substr(0, line.text.find("\n \n(Filename:"));
        return messages;
    }

    LogCapture m_Log;
};

// Multiplying by 7 alone repeats after 256 bytes, so i / 251 shifts the sequence: byte 0 is 0,
// byte 256 is 1 and byte 4096 is 16. Data taken from the wrong 4096-byte window therefore cannot
// match.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// The guid (5, 6) is what the read test looks for in the loaded core. The sample must keep at
// least one cluster, because the damage test overwrites that cluster's form-factor count.
std::vector<uint8_t> SampleBlob()
{
    return WriteEnlightenSystemData(MakeFacingPatchesSystem(Geo::GeoGuid::Create(5, 6), {2, 1, 0.5F}, 0.8F, 0.25F));
}
} // namespace

TEST(GIDataFileNames, HashFilesLieInTheSubfolderOfTheirFirstTwoDigitsWithTheSolversPostfix)
{
    // Bytes 0-7 of the hash are its first word, written low byte first.
    EXPECT_EQ("ef/efcdab89674523018877665544332211.rsc.sse", GetRelativeHashFilePath(kFileHash, "rsc.sse"));
    EXPECT_EQ("ef/efcdab89674523018877665544332211.vis", GetRelativeHashFilePath(kFileHash, "vis"));
    const struct
    {
        int solverType;
        const char* postfix;
        // Differs from the postfix just at -1, where no solver is named: the postfix is nil but
        // the current platform is sse. The reading tests pass -1 and so find the file ending in
        // rsc.sse.
        const char* current;
    } cases[] = {{-1, "nil", "sse"}, {0, "ref", "ref"}, {1, "sse", "sse"}, {2, "nil", "nil"},
                 {4, "nil", "nil"},  {5, "neo", "neo"}, {6, "nil", "nil"}};
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.postfix, GetEnlightenPlatformPostfix(c.solverType)) << c.solverType;
        EXPECT_STREQ(c.current, GetCurrentPlatformExtension(c.solverType)) << c.solverType;
    }
    // Pairs of build target and expected solver type, which leads to a postfix in the table above:
    // 2 gives 1 (sse), 9 gives 5 (neo), and 38 or a negative target gives 0 (ref).
    const int targets[][2] = {{1, 0}, {2, 1}, {3, 0}, {9, 5}, {33, 1}, {37, 5}, {38, 0}, {-4, 0}};
    for (const auto& target : targets)
        EXPECT_EQ(target[1], GetSolverTypeForBuildTarget(target[0])) << target[0];
}

TEST_F(GIDataFileTest, TheStreamWritesAndReadsBackAcrossItsWindowAndFailsForGoodPastTheEnd)
{
    const std::vector<uint8_t> data = Pattern(9000);
    const std::string path = m_Folder.PathOf("stream.bin");
    {
        // The stream is declared after the file it works on and so goes first; both are gone
        // before the contents are compared.
        File file;
        ASSERT_TRUE(file.Open(path, kWritePermission));
        TavloGeoStream stream(file);
        // A small write, one that crosses the window's end, a rewrite of pending bytes and one
        // larger than the window.
        EXPECT_EQ(10u, stream.Write(data.data(), 1, 10));
        // The result counts items, not bytes: 1000 items of 4 bytes give 1000, and the data then
        // ends at 10 + 4000 = 4010.
        EXPECT_EQ(1000u, stream.Write(data.data() + 10, 4, 1000));
        EXPECT_TRUE(stream.SetPosition(4));
        EXPECT_EQ(2u, stream.Write(data.data() + 4, 2, 2));
        // The rewrite of bytes 4 to 7 left the position at 8, so the last write has to be sent
        // back to 4010; its 4990 bytes end at 9000.
        EXPECT_TRUE(stream.SetPosition(4010));
        EXPECT_EQ(1u, stream.Write(data.data() + 4010, 4990, 1));
        EXPECT_TRUE(stream.FlushWriteCache());
        EXPECT_TRUE(stream.IsOk());
    }
    ASSERT_EQ(std::string(data.begin(), data.end()), TemporaryFolder::ReadFile(path));

    File file;
    ASSERT_TRUE(file.Open(path, kReadPermission));
    TavloGeoStream stream(file);
    std::vector<uint8_t> back(data.size(), 0);
    // The reads end at 3, 4096, 4097, 4102, 8200 and 9000, so one stops exactly on a window's end
    // and the last on the file's end, with the stream still good.
    const size_t pieces[] = {3, 4093, 1, 5, 4098, 800}; // inside a window, across one, past one
    size_t at = 0;
    for (const size_t piece : pieces)
    {
        ASSERT_EQ(1u, stream.Read(back.data() + at, piece, 1)) << at;
        at += piece;
        EXPECT_EQ(at, stream.GetPosition());
    }
    EXPECT_EQ(data, back);
    EXPECT_TRUE(stream.IsOk());
    EXPECT_EQ(0u, stream.Read(back.data(), 0, 5));

    // 8 bytes are left: asked for three items of 4, two whole ones were there.
    ASSERT_TRUE(stream.SetPosition(8992));
    // Twelve bytes are wanted and eight are there, so 8 / 4 = 2 items are counted. The position
    // stays at 8992 even so.
    EXPECT_EQ(2u, stream.Read(back.data(), 4, 3));
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(8992u, stream.GetPosition());
    ASSERT_TRUE(stream.SetPosition(0));
    EXPECT_EQ(1u, stream.Read(back.data(), 4, 1));
    EXPECT_FALSE(stream.IsOk()) << "a failed transfer leaves the stream bad";
}

TEST_F(GIDataFileTest, ASystemsCoreIsReadFromItsHashFileAndMissingOrDamagedFilesAreRefusedByName)
{
    const std::vector<uint8_t> blob = SampleBlob();
    Enlighten::RadSystemCore* core = nullptr;

    // Nothing has been written yet, so opening fails. The last argument is the quiet switch: false
    // logs the failure, true keeps the log empty.
    EXPECT_FALSE(ReadHashedData(&core, m_Folder.Path(), kFileHash, -1, false));
    EXPECT_EQ(nullptr, core);
    EXPECT_EQ("Failed opening GI file: '" + RelativePath() + "'.\n", Messages());
    // Messages joins everything captured since the last Clear, so the quiet call needs an empty
    // log to start from.
    m_Log.Clear();
    EXPECT_FALSE(ReadHashedData(&core, m_Folder.Path(), kFileHash, -1, true));
    EXPECT_EQ("", Messages());

    WriteBlob(blob);
    ASSERT_TRUE(ReadHashedData(&core, m_Folder.Path(), kFileHash, -1, false));
    ASSERT_NE(nullptr, core);
    EXPECT_EQ(Geo::GeoGuid::Create(5, 6), core->m_Guid);
    // Writing the loaded core out again must give the same bytes, which covers whatever the writer
    // stores and not the guid alone.
    EXPECT_EQ(blob, WriteEnlightenSystemData(*core));
    Enlighten::ReleaseRadSystemCore(core);
    EXPECT_EQ("", Messages());

    // Cut short: the reader refuses it; quiet, the file opened, so the answer is true with no core.
    WriteBlob(std::vector<uint8_t>(blob.begin(), blob.end() - 3));
    // A non-null address that is compared but not followed: the null afterwards shows that a
    // refused read resets the caller's pointer.
    core = reinterpret_cast<Enlighten::RadSystemCore*>(&m_Log);
    EXPECT_FALSE(ReadHashedData(&core, m_Folder.Path(), kFileHash, -1, false));
    EXPECT_EQ(nullptr, core);
    EXPECT_EQ("Failed reading from: '" + RelativePath() + "'.\n", Messages());
    m_Log.Clear();
    EXPECT_TRUE(ReadHashedData(&core, m_Folder.Path(), kFileHash, -1, true));
    EXPECT_EQ(nullptr, core);
    EXPECT_EQ("", Messages());
}

TEST_F(GIDataFileTest, LyingCountsAndSizesInAHashFileAreRefusedWithoutReservingWhatTheyClaim)
{
    const std::vector<uint8_t> blob = SampleBlob();
    // Little-endian fields: width at 24, height at 28, cluster count at 32, first form-factor count
    // at 48 (after the first cluster's emission).
    const struct
    {
        size_t offset;
        uint32_t value;
    } lies[] = {{24, 4096}, {28, 4096}, {32, Enlighten::kMaxSystemClusters}, {48, 0x7FFFFFFF}, {32, 0xFFFFFFFF}};
    for (const auto& lie : lies)
    {
        // A fresh copy for each lie, so that one field at a time is wrong.
        std::vector<uint8_t> damaged = blob;
        // The value goes in with the machine's own byte order, which has to be little-endian to
        // match the fields.
        std::memcpy(damaged.data() + lie.offset, &lie.value, sizeof lie.value);
        WriteBlob(damaged);
        // The ceiling is 32 MiB. A count of 0x7FFFFFFF would need about 2 GiB even at one byte an
        // entry, so a reader that reserved by the claim would run into it.
        const int result = RunUnderAddressSpaceCeiling(32u << 20,
                                                       [this]
                                                       {
                                                           Enlighten::RadSystemCore* core = nullptr;
                                                           const bool read = ReadHashedData(&core, m_Folder.Path(),
                                                                                            kFileHash, -1, true);
                                                           // A quiet read answers true once the file opens, so
                                                           // a refusal is true with a null core. The value 1
                                                           // stands for a file that did not open or a core
                                                           // built from the lie.
                                                           return read && core == nullptr ? 0 : 1;
                                                       });
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result) << "offset " << lie.offset;
    }
}

// The stream's end flag was never set, so a reader going to the end could not tell it had arrived.
TEST_F(GIDataFileTest, AReadThatReachesTheEndOfTheFileSetsTheEndFlagAndReadToEndStopsThere)
{
    // Empty, a single byte, one whole window, and two windows with 808 bytes over.
    for (const size_t size : {size_t(0), size_t(1), size_t(4096), size_t(9000)})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> data = Pattern(size);
        const std::string path = m_Folder.WriteFile("end.bin", std::string(data.begin(), data.end()));
        {
            File file;
            ASSERT_TRUE(file.Open(path, kReadPermission));
            TavloGeoStream stream(file);
            std::vector<uint8_t> out;
            EXPECT_TRUE(stream.ReadToEnd(out, 1 << 20));
            EXPECT_EQ(data, out);
            EXPECT_TRUE(stream.IsEof());
            // A file of whole windows is read to its end without a read past it.
            if (size == TavloGeoStream::kCacheSize)
            {
                // Required for the whole-window size alone; for the other sizes the test leaves
                // the state after ReadToEnd open.
                EXPECT_TRUE(stream.IsOk());
            }
        }
        // With no bytes, size - 1 below would wrap around to the largest size_t.
        if (size == 0)
            continue;
        // Reading exactly the bytes there are ends the file with the stream still good.
        File file;
        ASSERT_TRUE(file.Open(path, kReadPermission));
        TavloGeoStream stream(file);
        std::vector<uint8_t> back(size);
        // For one byte the item size would be 0, and such a read counts 0 items, not 1.
        if (size > 1)
        {
            ASSERT_EQ(1u, stream.Read(back.data(), size - 1, 1));
            EXPECT_FALSE(stream.IsEof()) << "one byte is left";
        }
        ASSERT_TRUE(stream.SetPosition(size - 1));
        ASSERT_EQ(1u, stream.Read(back.data() + size - 1, 1, 1));
        EXPECT_TRUE(stream.IsEof());
        EXPECT_TRUE(stream.IsOk());
        // Back at the start the end is no longer reached.
        ASSERT_TRUE(stream.SetPosition(0));
        // In a one-byte file this read would reach the end again and set the flag.
        if (size > 1)
        {
            ASSERT_EQ(1u, stream.Read(back.data(), 1, 1));
            EXPECT_FALSE(stream.IsEof());
        }
    }
}

TEST(GIDataFileNames, KitDataCarriesThePostfixOfTheSolverItWasMadeFor)
{
    // The type alone decides the answer here, so a null pointer will do; a probe set is asked for
    // its own solver type instead.
    EXPECT_STREQ("ref", GetPlatformSpecificExtension<Enlighten::RadSystemCore>(nullptr));
    EXPECT_STREQ("ref", GetPlatformSpecificExtension<Enlighten::InputWorkspace>(nullptr));
    Enlighten::RadProbeSetCore probes;
    EXPECT_STREQ("sse", GetPlatformSpecificExtension(&probes)) << "made by this kit";
    const struct
    {
        uint16_t solverType;
        const char* postfix;
    } cases[] = {{0, "ref"}, {1, "sse"}, {3, "nil"}, {5, "neo"}, {6, "nil"}, {0xFFFF, "nil"}};
    for (const auto& c : cases)
    {
        probes.m_SolverType = c.solverType;
        EXPECT_STREQ(c.postfix, GetPlatformSpecificExtension(&probes)) << c.solverType;
    }
}

TEST_F(GIDataFileTest, AMovedFileReplacesWhatIsAtItsNewPath)
{
    const std::string from = m_Folder.WriteFile("from.bin", "new");
    // Longer than the new contents, so writing over it without replacing it would leave a tail
    // behind "new".
    const std::string to = m_Folder.WriteFile("to.bin", "old contents");
    EXPECT_TRUE(MoveFile(from, to));
    EXPECT_EQ("new", TemporaryFolder::ReadFile(to));
    EXPECT_FALSE(std::filesystem::exists(from));
    // The source is gone by now, and the failed move must leave the target as it was.
    EXPECT_FALSE(MoveFile(from, to)) << "nothing left to move";
    EXPECT_EQ("new", TemporaryFolder::ReadFile(to));
}
