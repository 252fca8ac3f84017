/*
 * Checks how several file system handlers joined in a chain answer as one. RootedHandler narrows
 * the local disk to a single folder and adds itself to a shared list, so the tests can see which
 * link was asked and in what order. Links and list live on the test's stack and are declared
 * before the chain, so they outlive it.
 */
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/HandlerChain.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The local disk, but only for paths below its root; it records the order in which links are asked.
class RootedHandler : public LocalFileSystemHandler
{
public:
    RootedHandler(std::string root, std::vector<const RootedHandler*>* asked) : m_Root(std::move(root)), m_Asked(asked) {}

    bool Exists(const char* path) override
    {
        // Recorded before the path is checked, so a link that refuses also shows up in the order.
        m_Asked->push_back(this);
        return Mine(path) && LocalFileSystemHandler::Exists(path);
    }
    bool IsDir(const char* path) override { return Mine(path) && LocalFileSystemHandler::IsDir(path); }
    uint64_t Size(const char* path) override { return Mine(path) ? LocalFileSystemHandler::Size(path) : 0; }
    bool Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive, FileEnumerationFlag flags) override
    {
        return Mine(path) && LocalFileSystemHandler::Enumerate(path, out, recursive, flags);
    }
    intptr_t Open(const char* path, FilePermission permission) override
    {
        m_Asked->push_back(this);
        return Mine(path) ? LocalFileSystemHandler::Open(path, permission) : -1;
    }

private:
    // A plain prefix comparison: the root /t/a would also claim /t/ab, so the roots used together
    // must not begin one another.
    bool Mine(const char* path) const { return std::string(path).compare(0, m_Root.size(), m_Root) == 0; }

    std::string m_Root;
    std::vector<const RootedHandler*>* m_Asked;
};

using HandlerChainTest = TemporaryFolderTest;
} // namespace

TEST(HandlerChain, EmptyChainAnswersNothing)
{
    HandlerChain chain;
    EXPECT_STREQ("Chain", chain.Name());
    // Starts at 0 so that the -1 checked below must have been written by the chain.
    intptr_t handle = 0;
    EXPECT_EQ(nullptr, chain.OpenFile("/tmp", kReadPermission, handle));
    EXPECT_EQ(-1, handle);
    EXPECT_FALSE(chain.Exists("/"));
    EXPECT_FALSE(chain.CanHandle("/"));
    EXPECT_EQ(0u, chain.Size("/etc/passwd"));
    EXPECT_EQ(FileSystemHandler::kRenameNotPossibleHere, chain.Rename("/a", "/b"));
    std::vector<FileEntryInfo> out;
    EXPECT_FALSE(chain.Enumerate("/", out, false, kFileEnumerationAll));
}

TEST_F(HandlerChainTest, LastLinkIsAskedFirstAndTheOpeningLinkServesTheFile)
{
    const std::string a = m_Folder.WriteFile("a/file", "from a");
    m_Folder.WriteFile("b/file", "from b too");
    std::vector<const RootedHandler*> asked;
    RootedHandler linkA(m_Folder.PathOf("a"), &asked), linkB(m_Folder.PathOf("b"), &asked);
    HandlerChain chain;
    chain.First(&linkA)->Then(&linkB);
    ASSERT_EQ(2u, chain.Links().size());

    // Only a holds the file: b is asked first and refuses, a answers.
    EXPECT_TRUE(chain.Exists(a.c_str()));
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(&linkB, asked[0]);
    EXPECT_EQ(&linkA, asked[1]);
    // "from a" has six bytes. Link b answers 0 for a path outside its root, so the size has to
    // come from link a.
    EXPECT_EQ(6u, chain.Size(a.c_str()));

    // Read through an entry bound to the chain: the accessor ends up on link a.
    const FileSystemEntry entry(a.c_str(), chain);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kReadPermission, kNormalBehavior));
    EXPECT_EQ(6u, file.Size());
    char text[16] = {};
    uint64_t got = 0;
    EXPECT_TRUE(file.Read(sizeof(text), text, &got));
    EXPECT_EQ(std::string("from a"), std::string(text, got));
    EXPECT_TRUE(file.Close());

    // Both links list into one result, the last link first.
    std::vector<FileEntryInfo> out;
    // Link a refuses this path, so the single entry comes from b, and one link that answers is
    // enough for true.
    EXPECT_TRUE(chain.Enumerate(m_Folder.PathOf("b").c_str(), out, false, kFileEnumerationAll));
    EXPECT_EQ(1u, out.size());

    // The chain now holds a, b, a. Removing a takes out both, which leaves b alone.
    chain.PushHandler(&linkA);
    chain.PopHandler(&linkA); // every occurrence
    ASSERT_EQ(1u, chain.Links().size());
    EXPECT_EQ(&linkB, chain.Links()[0]);
    EXPECT_FALSE(chain.Exists(a.c_str()));
    // The entry is still bound to the chain, but no remaining link accepts its path, so the open
    // that worked before now fails.
    EXPECT_FALSE(file.Open(entry, kReadPermission, kNormalBehavior));
}
