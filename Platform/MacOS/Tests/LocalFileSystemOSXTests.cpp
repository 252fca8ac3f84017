// Marrowyn's local handler on the real disk, the platform's parts from the stand-in: the folder
// table, the hidden flag among the other BSD flags, link resolution (loops included), creating only
// new files, copies through links, deletion in place of a trash, and a move over an existing file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Platform/MacOS/Shell/LocalFileSystemOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class LocalFileSystemOSXTest : public RuntimeStartupTest
{
protected:
    // Fetches the running file system's handler rather than building one. The pointer form of
    // dynamic_cast yields null on a wrong type, and EXPECT_NE records that without ending the
    // test. The spare then gives the caller a valid object to refer to.
    LocalFileSystemOSX& Local()
    {
        auto* local = dynamic_cast<LocalFileSystemOSX*>(&GetFileSystem().LocalFileSystem());
        EXPECT_NE(nullptr, local);
        return local != nullptr ? *local : m_Spare;
    }
    static bool IsRegularFile(const std::string& path)
    {
        struct stat st;
        // lstat looks at the link itself, so a symbolic link to a regular file gives false here.
        // The copy test relies on that.
        return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        // Also true for a link whose target is gone, because the link is not followed.
        return lstat(path.c_str(), &st) == 0;
    }

    StandInMacPlatform m_Platform;
    TemporaryFolder m_Folder;
    LocalFileSystemOSX m_Spare;
};

TEST_F(LocalFileSystemOSXTest, TheFoldersFollowTheBundleAndTheHomeFolder)
{
    // Both paths are in place before the handler is built and before any getter runs. The table
    // copies the results at once, so the later change of bundle path cannot alter its rows.
    m_Platform.bundlePath = "/Applications/Game.app";
    m_Platform.homeDirectory = "/Users/someone";
    LocalFileSystemOSX local;
    const struct
    {
        std::string got, expected;
    } kTable[] = {
        {local.GetApplicationPath(), "/Applications/Game.app"},
        {local.GetApplicationFolder(), "/Applications"},
        {local.GetApplicationContentsPath(), "/Applications/Game.app/Contents"},
        {local.GetApplicationManagedPath(), "/Applications/Game.app/Contents/Managed"},
        {local.GetUserAppDataFolder(), "/Users/someone/Library/Tavlo"},
        {local.GetUserAppCacheFolder(), "/Users/someone/Library/Caches/com.tavlo3d.TavloEditor"},
    };
    for (const auto& row : kTable)
        EXPECT_EQ(row.expected, row.got);
    // The bundle path is read once.
    m_Platform.bundlePath = "/Elsewhere/Other.app";
    EXPECT_EQ("/Applications/Game.app", local.GetApplicationPath());
    // Even a path in the colon-separated form is not taken for an HFS path.
    EXPECT_FALSE(LocalFileSystemOSX::IsHFSPath("Macintosh HD:Applications"));

    // The file system started with this handler, and the shell publishes its folders.
    Local();
    // The started handler is a different object from the local one above and gives the folders of
    // the new bundle, so the remembered path belongs to each handler, not to the process. The home
    // folder did not change, so the user folders match the table.
    PublishLocalFileSystemFoldersOSX();
    FileSystem& fileSystem = GetFileSystem();
    EXPECT_EQ("/Elsewhere", fileSystem.GetApplicationFolder());
    EXPECT_EQ("/Elsewhere/Other.app/Contents/Managed", fileSystem.GetApplicationManagedPath());
    EXPECT_EQ("/Users/someone/Library/Caches/com.tavlo3d.TavloEditor", fileSystem.GetUserAppCacheFolder());
    EXPECT_EQ("/Users/someone/Library/Tavlo", fileSystem.GetUserAppDataFolder());
}

TEST_F(LocalFileSystemOSXTest, TheHiddenFlagIsTheBSDFlagAndNoOtherFlagChanges)
{
    const std::string file = m_Folder.WriteFile("save.dat", "x");
    const uint32_t kImmutable = 0x2;
    m_Platform.fileFlags[file] = kImmutable;
    // The rows run in order on one file, each starting from the flags the row before left. The
    // first sets the hidden bit, the next two must leave it alone because their masks do not name
    // it, the fourth clears it and the last sets it again. Reordering them changes the expected
    // flags.
    const struct
    {
        uint32_t mask, values;
        uint32_t flags;
    } kCases[] = {
        {kFileFlagHidden, kFileFlagHidden, kImmutable | kMacHiddenFileFlag},
        {0, 0, kImmutable | kMacHiddenFileFlag},
        {kFileFlagReadOnly, 0, kImmutable | kMacHiddenFileFlag},
        {kFileFlagHidden, 0, kImmutable},
        {0, kFileFlagHidden, kImmutable | kMacHiddenFileFlag}, // the value alone sets it
    };
    for (const auto& c : kCases)
    {
        EXPECT_TRUE(Local().SetFlags(file.c_str(), c.mask, c.values));
        EXPECT_EQ(c.flags, m_Platform.fileFlags[file]) << c.mask << " " << c.values;
        EXPECT_EQ((c.flags & kMacHiddenFileFlag) != 0, Local().IsHidden(file.c_str()));
    }
    // A leading '.' is no hidden flag here.
    EXPECT_FALSE(Local().IsHidden(m_Folder.WriteFile(".dotted", "").c_str()));
    EXPECT_FALSE(Local().SetFlags(m_Folder.PathOf("missing").c_str(), kFileFlagHidden, kFileFlagHidden));
    EXPECT_FALSE(Local().IsHidden(m_Folder.PathOf("missing").c_str()));
    // Nothing resets this switch, so the failing case has to stay last. A refusal by the platform
    // must come back as false.
    m_Platform.flagsFail = true;
    EXPECT_FALSE(Local().SetFlags(file.c_str(), kFileFlagHidden, kFileFlagHidden));
}

TEST_F(LocalFileSystemOSXTest, TargetResolvesEveryLinkAndGivesALoopBackAsItIs)
{
    // Resolving "link" takes two steps: it leads to alias/level.dat, where the folder "alias" is
    // itself a link to "real". Following only the last path component would stop at
    // alias/level.dat.
    const std::string file = m_Folder.WriteFile("real/level.dat", "x");
    ASSERT_EQ(0, symlink(m_Folder.PathOf("real").c_str(), m_Folder.PathOf("alias").c_str()));
    ASSERT_EQ(0, symlink(m_Folder.PathOf("alias/level.dat").c_str(), m_Folder.PathOf("link").c_str()));
    std::string target;
    EXPECT_TRUE(Local().Target(m_Folder.PathOf("link").c_str(), target));
    // The expected path comes from realpath because the temporary folder may itself lie behind a
    // link, as /var does on macOS. With a null buffer realpath allocates the result, which the
    // caller frees.
    char* real = realpath(file.c_str(), nullptr);
    EXPECT_EQ(std::string(real), target);
    free(real);

    // symlink does not check its target, so "a" can be made before "b" exists. Each then leads to
    // the other.
    ASSERT_EQ(0, symlink(m_Folder.PathOf("b").c_str(), m_Folder.PathOf("a").c_str()));
    ASSERT_EQ(0, symlink(m_Folder.PathOf("a").c_str(), m_Folder.PathOf("b").c_str()));
    // A loop has no final target, yet the call succeeds and replaces the earlier value of target
    // with the path it was given.
    EXPECT_TRUE(Local().Target(m_Folder.PathOf("a").c_str(), target));
    EXPECT_EQ(m_Folder.PathOf("a"), target);
}

TEST_F(LocalFileSystemOSXTest, CreateAsFileMakesOnlyANewFileInAnExistingFolder)
{
    const std::string made = m_Folder.PathOf("new.txt");
    EXPECT_TRUE(Local().CreateAsFile(made.c_str()));
    EXPECT_TRUE(IsRegularFile(made));
    const std::string kept = m_Folder.WriteFile("kept.txt", "contents");
    EXPECT_FALSE(Local().CreateAsFile(kept.c_str()));
    // The unchanged contents show that the refused call did not truncate the file.
    EXPECT_EQ("contents", TemporaryFolder::ReadFile(kept));
    EXPECT_FALSE(Local().CreateAsFile(m_Folder.PathOf("no/such/folder/x").c_str()));
    // The first missing folder is checked, so a partly created chain of parents would be noticed
    // too.
    EXPECT_FALSE(Exists(m_Folder.PathOf("no")));
    EXPECT_FALSE(Local().CreateAsFile(m_Folder.PathOf("sub/..").c_str()));

    // The name's length counts UTF-16 units: 254 fit, 255 do not, and a character beyond the basic
    // plane counts two.
    EXPECT_TRUE(Local().CreateAsFile(m_Folder.PathOf(std::string(254, 'n')).c_str()));
    // Each of these characters takes four bytes in UTF-8 and a surrogate pair in UTF-16. The name
    // has only 128 characters but 256 units, so a limit that counted characters would let it
    // through.
    std::string astral;
    for (int i = 0; i < 128; ++i)
        astral += "\xF0\x9F\x8E\xB2"; // 512 bytes, 256 units
    const struct
    {
        std::string name;
    } kRefused[] = {{std::string(255, 'n')}, {astral}};
    for (const auto& c : kRefused)
    {
        // A new capture for each name keeps the first refusal's message from satisfying the second
        // check. The message shows that the length check refused the name, not the disk.
        LogCapture log;
        EXPECT_FALSE(Local().CreateAsFile(m_Folder.PathOf(c.name).c_str()));
        EXPECT_NE(std::string::npos, log.Text().find("str.length >= 255")) << log.Text();
    }
}

TEST_F(LocalFileSystemOSXTest, CopyTakesWhatALinkPointsToAndNeverReplaces)
{
    const std::string file = m_Folder.WriteFile("data/a.txt", "alpha");
    m_Folder.WriteFile("data/deep/b.txt", "beta");
    ASSERT_EQ(0, symlink(file.c_str(), m_Folder.PathOf("link").c_str()));
    EXPECT_TRUE(Local().Copy(m_Folder.PathOf("link").c_str(), m_Folder.PathOf("copy.txt").c_str()));
    // The copy has to be a file of its own; a duplicated link would read the same text but fail
    // this check.
    EXPECT_TRUE(IsRegularFile(m_Folder.PathOf("copy.txt")));
    EXPECT_EQ("alpha", TemporaryFolder::ReadFile(m_Folder.PathOf("copy.txt")));

    // A folder is copied with its subfolders, so the nested file must arrive as well.
    EXPECT_TRUE(Local().Copy(m_Folder.PathOf("data").c_str(), m_Folder.PathOf("data2").c_str()));
    EXPECT_EQ("beta", TemporaryFolder::ReadFile(m_Folder.PathOf("data2/deep/b.txt")));

    const std::string existing = m_Folder.WriteFile("existing.txt", "old");
    EXPECT_FALSE(Local().Copy(file.c_str(), existing.c_str()));
    EXPECT_EQ("old", TemporaryFolder::ReadFile(existing));
}

TEST_F(LocalFileSystemOSXTest, MoveToTrashDeletesInPlaceAndNeverAFullFolder)
{
    const std::string file = m_Folder.WriteFile("folder/a.txt", "a");
    // The order matters: the folder is refused while it holds a file, and the same call succeeds
    // below once that file is gone.
    EXPECT_FALSE(Local().MoveToTrash(m_Folder.PathOf("folder").c_str()));
    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(Local().MoveToTrash(file.c_str()));
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Local().MoveToTrash(m_Folder.PathOf("folder").c_str()));
    EXPECT_FALSE(Exists(m_Folder.PathOf("folder")));
}

TEST_F(LocalFileSystemOSXTest, AMoveOverAnExistingFileReplacesItInOneStep)
{
    const std::string from = m_Folder.WriteFile("save.tmp", "new save");
    const std::string to = m_Folder.WriteFile("save.dat", "old save");
    // Called only for its check that the running handler is the Mac one, since the move below goes
    // through FileSystemEntry and not through the fixture's reference.
    Local();
    EXPECT_TRUE(FileSystemEntry(from.c_str()).Move(FileSystemEntry(to.c_str()), kCopyMoveReplaceExisting));
    EXPECT_EQ("new save", TemporaryFolder::ReadFile(to));
    EXPECT_FALSE(Exists(from));
    // The replaced file must not be left behind under a backup name.
    EXPECT_FALSE(Exists(to + ".bak"));
}
} // namespace
