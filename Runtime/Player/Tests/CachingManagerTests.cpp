/*
 * Checks the manager that sits above the caches: which cache it selects, what it sweeps away at
 * start-up, how it makes and moves temporary folders, and how it answers whether a bundle is
 * cached. Most tests build a manager of their own over a temporary root, with a callback supplying
 * the application's cache name. The static clean-up and the list of caches belong to process-wide
 * state, so the fixture and some tests undo their changes to it. The last tests cover the shared
 * manager, which must be the same reset instance for all threads in a run of the runtime.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The cache name reaches the manager through a plain function pointer, which cannot carry a
// fixture object, so it is kept at file scope where a test can change it.
std::string s_Identifier;
std::string IdentifierOfTest()
{
    return s_Identifier;
}

std::string MessageOf(const LogCapture::Line& line)
{
    // Drops the file name section the log adds after a message. Without that marker find returns
    // npos and the whole text is kept.
    return line.text.substr(0, line.text.find("\n \n(Filename:"));
}

// A temporary per-user cache folder; the application's cache is "Game".
class CachingManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.Path());
        // The name is set before the callback is registered, so the callback cannot return one
        // left over from an earlier test.
        s_Identifier = "Game";
        SetDefaultApplicationIdentifierForCacheFunction(&IdentifierOfTest);
    }
    void TearDown() override
    {
        // The callback is process-wide like the cache root, so it is removed here and tests
        // outside this fixture do not see "Game".
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot);
    }

    // An entry folder holding a "__data" of size bytes and, unless time is negative, an "__info".
    std::string MakeEntry(const std::string& relative, size_t size, int64_t time)
    {
        m_Folder.WriteFile(relative + "/__data", std::string(size, 'x'));
        const std::string folder = m_Folder.PathOf(relative);
        if (time >= 0)
        {
            EXPECT_NE(0u, CachingManager::WriteInfoFile(folder, {"__data"}, time));
        }
        return folder;
    }
    void MakeCacheInfo(const std::string& cache, int64_t expiration)
    {
        // These are the three lines of a cache's own "__info": the expiration, the marker 1, and 0
        // as the oldest stamp. An entry's "__info" has another layout, written by WriteInfoFile.
        m_Folder.WriteFile(cache + "/__info", std::to_string(expiration) + "\n1\n0\n");
    }
    // Another player's exclusive lock on folder/"__lock", through a handle of its own.
    std::unique_ptr<File> LockAsAnotherPlayer(const std::string& folder)
    {
        // The caller must keep the returned handle, as destroying it gives up the lock.
        auto file = std::make_unique<File>();
        EXPECT_TRUE(file->Open(folder + "/__lock", kWritePermission));
        EXPECT_TRUE(file->Lock(kFileLockExclusive, false));
        return file;
    }
    static void WaitUntilReady(const CachingManager& manager)
    {
        // Bounded: the index thread always ends by marking the cache ready.
        while (!manager.GetIsReady())
            Thread::YieldProcessor();
    }

    TemporaryFolder m_Folder;
    LogCapture m_Log;
    std::string m_PreviousRoot;
};

TEST_F(CachingManagerTest, ResetChoosesTheApplicationCacheWithItsDefaults)
{
    // The file makes the "Game" folder exist before Reset, which then has a place to store the
    // cache info checked below.
    m_Folder.WriteFile("Game/keep", "");
    CachingManager manager;
    // Before Reset a manager is disabled and has no current cache, so GetCurrentCache has to be
    // checked for null at that stage.
    EXPECT_FALSE(manager.GetEnabled());
    EXPECT_TRUE(manager.GetCompressionEnabled());
    EXPECT_EQ(nullptr, manager.GetCurrentCache());

    manager.Reset();
    ASSERT_NE(nullptr, manager.GetCurrentCache());
    EXPECT_EQ("Game", manager.GetCurrentCache()->GetName());
    EXPECT_TRUE(manager.GetEnabled());
    EXPECT_TRUE(manager.GetCompressionEnabled());
    // The default limit is the largest signed 64-bit number, in effect no limit. The delay of
    // 12960000 seconds is 150 days.
    EXPECT_EQ(9223372036854775807LL, manager.GetMaximumDiskSpaceAvailable());
    EXPECT_EQ(12960000, manager.GetExpirationDelay());
    // Reset may still be indexing on a thread, so the space used is read only once the cache is
    // ready.
    WaitUntilReady(manager);
    // The file "keep" lies directly in the cache folder and is not an entry, so it adds nothing to
    // the space used.
    EXPECT_EQ(0, manager.GetCachingDiskSpaceUsed());
    EXPECT_EQ(9223372036854775807LL, manager.GetCachingDiskSpaceFree());
    // The existing folder's "__info" now names an expiration 150 days ahead.
    int64_t expiration = 0;
    ASSERT_TRUE(Cache::ReadCacheInfoFile(m_Folder.PathOf("Game"), &expiration, nullptr));
    EXPECT_GE(expiration, CachingManager::GenerateTimeStamp() + 12960000 - 5);
    // The absolute URL is not part of the default cache's keys.
    EXPECT_EQ("705c2e8fff2dba71a085e36beca7fdee8ff41f9e",
              manager.GetCurrentCache()->URLToPath("http://h/hero.bundle", Hash128()));

    manager.SetMaximumDiskSpaceAvailable(100);
    MakeEntry("Game/e", 150, CachingManager::GenerateTimeStamp());
    manager.GetCurrentCache()->AddToCache(m_Folder.PathOf("Game/e"), 150);
    EXPECT_EQ(100, manager.GetMaximumDiskSpaceAvailable());
    EXPECT_EQ(150, manager.GetCachingDiskSpaceUsed());
    // 150 bytes under a limit of 100 would leave -50; the free space stops at 0 instead.
    EXPECT_EQ(0, manager.GetCachingDiskSpaceFree());
    EXPECT_TRUE(IsDirectoryCreated(m_Folder.PathOf("Game/e"))); // nothing is evicted at once
}

TEST_F(CachingManagerTest, StartUpDeletesExpiredCachesAndStaleTemporaryFoldersOnly)
{
    const int64_t now = CachingManager::GenerateTimeStamp();
    // Five kinds of cache folder and temporary folder follow, differing in expiry and lock. The
    // entries inside the expired caches are fresh, so it is the cache's own expiration that
    // decides.
    MakeCacheInfo("Expired", now - 10);
    MakeEntry("Expired/e", 1, now);
    MakeCacheInfo("ExpiredInUse", now - 10);
    const std::string inUse = MakeEntry("ExpiredInUse/e", 1, now);
    MakeCacheInfo("Fresh", now + 1000);
    // This cache has entries but no "__info" of its own, and without a stored expiration it does
    // not count as expired.
    MakeEntry("NoInfo/e", 1, now);
    const std::string writing = MakeEntry("Temp/writing", 1, -1);
    const std::string abandoned = MakeEntry("Temp/abandoned", 1, -1);
    // A "__lock" file that nobody holds does not protect a temporary folder. It is the held lock
    // that counts, so this folder goes just like "partial", which has no lock file.
    m_Folder.WriteFile("Temp/abandoned/__lock", "");
    const std::string partial = MakeEntry("Temp/partial", 1, -1);
    // Both handles must stay alive across Reset, where the sweep takes place.
    const auto otherPlayer = LockAsAnotherPlayer(inUse);
    const auto otherWriter = LockAsAnotherPlayer(writing);

    CachingManager manager;
    manager.Reset();

    EXPECT_FALSE(IsDirectoryCreated(m_Folder.PathOf("Expired")));
    EXPECT_TRUE(IsFileCreated(inUse + "/__data"));
    EXPECT_TRUE(IsDirectoryCreated(m_Folder.PathOf("Fresh")));
    EXPECT_TRUE(IsDirectoryCreated(m_Folder.PathOf("NoInfo/e")));
    EXPECT_TRUE(IsFileCreated(writing + "/__data"));
    EXPECT_FALSE(IsDirectoryCreated(abandoned));
    EXPECT_FALSE(IsDirectoryCreated(partial));

    // The list of caches: first-level folders but "Temp", the locked expired one still there.
    std::vector<std::string> names;
    // The list comes from the process-wide manager and not from the local one above. The names are
    // expected in alphabetical order, and "Game" is absent because nothing has made its folder.
    for (Cache* cache : GetGlobalCachingManager().GetCacheIndices())
        names.push_back(cache->GetName());
    EXPECT_EQ((std::vector<std::string>{"ExpiredInUse", "Fresh", "NoInfo"}), names);
    // Cleaning a cache by name forgets the list; the next query reads the folders again.
    EXPECT_TRUE(CachingManager::CleanCache("NoInfo"));
    names.clear();
    for (Cache* cache : GetGlobalCachingManager().GetCacheIndices())
        names.push_back(cache->GetName());
    EXPECT_EQ((std::vector<std::string>{"ExpiredInUse", "Fresh"}), names);
    // The process-wide manager outlives this test, so its list is dropped before the temporary
    // folders it describes disappear.
    GetGlobalCachingManager().Dispose();
}

TEST_F(CachingManagerTest, CacheNamesOutsideTheRootLeaveTheManagerWithoutADiskCache)
{
    m_Folder.WriteFile("outside/keep", "");
    CachingManager manager;
    // These names are empty, absolute or climb out of the root; "Game/../../outside" starts with a
    // valid name and still ends beside the root.
    for (const char* name : {"", "/tmp/x", "..", "../outside", "Game/../../outside"})
    {
        EXPECT_FALSE(manager.SetCurrentCache(name, 1000, false)) << name;
        // A refused name still leaves a cache object in place, ready at once but with no folder
        // behind it. Callers can therefore use the current cache without a null check and get "not
        // cached" as the answer.
        ASSERT_NE(nullptr, manager.GetCurrentCache()) << name;
        EXPECT_TRUE(manager.GetIsReady()) << name;
        // Even with true passed, the path is empty and no folder "entry" is made.
        EXPECT_EQ("", manager.GetCurrentCache()->GetFolder("entry", true)) << name;
        EXPECT_FALSE(manager.IsCached("http://h/hero.bundle", Hash128())) << name;
    }
    EXPECT_TRUE(IsFileCreated(m_Folder.PathOf("outside/keep")));
    EXPECT_FALSE(IsDirectoryCreated(m_Folder.PathOf("entry")));

    // A name with a subfolder is fine as long as it stays below the root.
    EXPECT_TRUE(manager.SetCurrentCache("Game/Sub", 1000, true));
    EXPECT_EQ(m_Folder.PathOf("Game/Sub/entry"), manager.GetCurrentCache()->GetFolder("entry", true));
    EXPECT_EQ(1000, manager.GetMaximumDiskSpaceAvailable());

    // An empty application name leads Reset to the same state as a refused name: a cache without a
    // folder.
    s_Identifier = "";
    manager.Reset();
    EXPECT_EQ("", manager.GetCurrentCache()->GetFolder("entry", false));
}

TEST_F(CachingManagerTest, TemporaryFoldersAreUniqueAndNeedAPerUserFolder)
{
    CachingManager manager;
    // No cache has been selected at this point; temporary folders depend on the root alone.
    const std::string first = manager.GetTempFolder();
    const std::string second = manager.GetTempFolder();
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second})
    {
        // All temporary folders lie directly under "Temp", the folder the start-up sweep looks
        // through and the list of caches leaves out.
        EXPECT_EQ(m_Folder.PathOf("Temp"), DeleteLastPathNameComponent(folder));
        EXPECT_TRUE(IsDirectoryCreated(folder));
    }
    EXPECT_EQ(0u, m_Log.Count());

    // Without a root there is nowhere to put the folder, so the result is an empty path and one
    // error. TearDown restores the root.
    GetFileSystem().SetUserAppCacheFolder("");
    EXPECT_EQ("", manager.GetTempFolder());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_EQ("Failed to get Caching Temp directory!", MessageOf(m_Log.Lines()[0]));
}

TEST_F(CachingManagerTest, MovingATemporaryFolderNeverReplacesAnEntry)
{
    m_Folder.WriteFile("Temp/a/__data", "new");
    m_Folder.WriteFile("Game/e/__data", "old");
    // The entry already there wins. Source and destination keep their content, so the caller still
    // has the temporary folder to deal with after a false.
    EXPECT_FALSE(CachingManager::MoveTempFolder(m_Folder.PathOf("Temp/a"), m_Folder.PathOf("Game/e")));
    EXPECT_EQ("new", TemporaryFolder::ReadFile(m_Folder.PathOf("Temp/a/__data")));
    EXPECT_EQ("old", TemporaryFolder::ReadFile(m_Folder.PathOf("Game/e/__data")));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_EQ("Unable to move cache folder '" + m_Folder.PathOf("Temp/a") + "' to '" + m_Folder.PathOf("Game/e") +
                  "': destination exists",
              MessageOf(m_Log.Lines()[0]));

    // The same folder moves once the destination is free. The move takes it away from "Temp" and
    // leaves no copy.
    EXPECT_TRUE(CachingManager::MoveTempFolder(m_Folder.PathOf("Temp/a"), m_Folder.PathOf("Game/f")));
    EXPECT_EQ("new", TemporaryFolder::ReadFile(m_Folder.PathOf("Game/f/__data")));
    EXPECT_FALSE(IsDirectoryCreated(m_Folder.PathOf("Temp/a")));

    m_Log.Clear();
    EXPECT_FALSE(CachingManager::MoveTempFolder(m_Folder.PathOf("Temp/missing"), m_Folder.PathOf("Game/g")));
    ASSERT_EQ(1u, m_Log.Count());
    // The error code differs between platforms, so only the text before it is compared; a find
    // result of 0 means the message starts with it.
    EXPECT_EQ(0u, MessageOf(m_Log.Lines()[0])
                      .find("Unable to move cache folder '" + m_Folder.PathOf("Temp/missing") + "' to '" +
                            m_Folder.PathOf("Game/g") + "': error code - "));
}

TEST_F(CachingManagerTest, CachedEntriesAnswerAndMoveToTheNewestEndWhenMarked)
{
    const int64_t now = CachingManager::GenerateTimeStamp();
    // This cache never reads an index. It serves to work out the entry folder names that the
    // manager will look for.
    Cache keys;
    const std::string heroKey = keys.URLToPath("http://h/hero.bundle", Hash128());
    const std::string hero = MakeEntry("Game/" + heroKey, 10, now - 100);
    const std::string other = MakeEntry("Game/other", 10, now - 50);
    // The time -1 keeps MakeEntry from writing a valid "__info", since a malformed one that
    // promises two files and names one is written by hand next.
    MakeEntry("Game/" + keys.URLToPath("http://h/broken.bundle", Hash128()), 10, -1);
    m_Folder.WriteFile("Game/" + keys.URLToPath("http://h/broken.bundle", Hash128()) + "/__info",
                       "-1\n" + std::to_string(now) + "\n2\n__data\n"); // two files, one named

    CachingManager manager;
    // The entries are all on disk before the cache is selected, so its first scan finds them.
    ASSERT_TRUE(manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false));
    WaitUntilReady(manager);
    // The host, folder and query differ from the URL used to make the entry, but the file name is
    // the same, and so is the key.
    EXPECT_TRUE(manager.IsCached("https://elsewhere/x/hero.bundle?v=2", Hash128()));
    // The data file is there, but an "__info" that cannot be read makes the entry count as not
    // cached.
    EXPECT_FALSE(manager.IsCached("http://h/broken.bundle", Hash128()));
    EXPECT_FALSE(manager.IsCached("http://h/missing.bundle", Hash128()));
    EXPECT_FALSE(manager.MarkAsUsed("http://h/missing.bundle", Hash128()));
    // With now - 100 the hero entry is the oldest, which gives the later move to the newest end
    // something to change.
    EXPECT_EQ(hero, manager.GetCurrentCache()->GetCachedFiles().front().path);

    ASSERT_TRUE(manager.MarkAsUsed("http://h/hero.bundle", Hash128()));
    int64_t time = 0;
    std::vector<std::string> files;
    ASSERT_TRUE(CachingManager::ReadInfoFile(hero, &time, &files));
    // Marking rewrites the stamp on disk as well as in memory, so the order holds for the next
    // start too. The list of files in the entry must come through the rewrite unchanged.
    EXPECT_GE(time, now);
    EXPECT_EQ(std::vector<std::string>{"__data"}, files);
    const std::vector<Cache::CachedFile> index = manager.GetCurrentCache()->GetCachedFiles();
    // The broken entry is still indexed, so the order is now other, broken, hero.
    ASSERT_EQ(3u, index.size());
    EXPECT_EQ(hero, index.back().path);
    EXPECT_EQ(other, index.front().path);

    // A loaded bundle holds its entry locked through the manager until it is unloaded.
    manager.DidLoadAssetBundle(hero);
    EXPECT_TRUE(IsFileOrDirectoryInUse(hero + "/__lock"));
    // The static clean-up knows nothing of this manager object and is stopped by the lock on disk,
    // just as another player would be.
    EXPECT_FALSE(CachingManager::CleanCache("Game"));
    manager.DidUnloadAssetBundle(hero);
    EXPECT_FALSE(IsFileCreated(hero + "/__lock"));
}

// No per-user folder is set in this program, so the manager touches no disk.
void ExpectOneResetManagerWhenManyThreadsAskFirst()
{
    // Each thread writes a slot of its own and the vector does not change size, so no lock is
    // needed.
    std::vector<CachingManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GetCachingManager(); });
    // The slots may be read only after all threads are joined.
    for (std::thread& thread : threads)
        thread.join();
    for (CachingManager* manager : seen)
    {
        EXPECT_EQ(seen[0], manager);
    }
    // Every caller sees it reset.
    EXPECT_TRUE(seen[0]->GetEnabled());
    // A thread that got the manager before Reset had finished could have found a null cache here.
    EXPECT_NE(nullptr, seen[0]->GetCurrentCache());
    EXPECT_EQ(&GetGlobalCachingManager(), &GetGlobalCachingManager());
}

TEST(CachingManagerSingleton, IsMadeOnceWhenManyThreadsAskFirst)
{
    ExpectOneResetManagerWhenManyThreadsAskFirst();
}

// Made once per process, the manager was gone after the runtime's clean-up: the threads of the next
// run met the destroyed instance or each made one of their own.
TEST_F(RuntimeStartupTest, TheCachingManagerIsMadeOnceInEveryRunOfTheRuntime)
{
    // The second pass is the one that matters: the shared manager of the first run has been
    // cleaned up by then and must be made anew, once.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // Clean-up comes first in each pass, so the test ends with the runtime initialized.
        RuntimeCleanup();
        RuntimeInitialize();
        ExpectOneResetManagerWhenManyThreadsAskFirst();
    }
}
} // namespace
