/*
 * Checks the disk cache at two levels: the small text files that describe an entry or a whole
 * cache, and the in-memory index built over the entry folders. Tests put entry folders on disk by
 * hand, have a Cache index them, then compare the index, the byte count, the log and the folders
 * left behind. The cache root is a process-wide setting, so the fixture points it at a temporary
 * folder and puts the old value back afterwards. Locks held through separate file handles stand
 * for other players, and some tests read the index on a thread to check waiting, refusal and early
 * destruction.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Every cache below lives in a temporary per-user cache folder.
class CacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The old root has to be read before it is replaced, or TearDown would restore the
        // temporary folder for the tests that follow.
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.Path());
    }
    void TearDown() override { GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot); }

    // An entry folder of the cache "Game" holding a "__data" of size bytes and, when time is not
    // negative, an "__info" with that time stamp.
    std::string MakeEntry(const std::string& name, size_t size, int64_t time)
    {
        // PathOf gives the full path that the cache functions work with, while WriteFile takes the
        // path relative to the temporary folder; both must name the same entry.
        const std::string folder = m_Folder.PathOf("Game/" + name);
        m_Folder.WriteFile("Game/" + name + "/__data", std::string(size, 'x'));
        if (time >= 0)
        {
            // The data file is written first so that the entry folder exists by now. WriteInfoFile
            // returns the number of bytes written, and 0 means failure.
            EXPECT_NE(0u, CachingManager::WriteInfoFile(folder, {"__data"}, time));
        }
        return folder;
    }

    // What another player does to keep an entry: an exclusive lock on its "__lock" through a
    // handle of its own.
    std::unique_ptr<File> LockAsAnotherPlayer(const std::string& folder)
    {
        // The lock lasts as long as the returned handle, so a caller must keep it in a variable
        // for as long as the entry should count as taken. Opening for writing also makes the
        // "__lock" file, which MakeEntry does not.
        auto file = std::make_unique<File>();
        EXPECT_TRUE(file->Open(folder + "/__lock", kWritePermission));
        EXPECT_TRUE(file->Lock(kFileLockExclusive, false));
        return file;
    }

    static std::vector<std::string> IndexedPaths(Cache& cache)
    {
        // The order of the index is kept, so a comparison with this list checks the eviction order
        // as well as which entries are present.
        std::vector<std::string> paths;
        for (const Cache::CachedFile& file : cache.GetCachedFiles())
            paths.push_back(file.path);
        return paths;
    }

    TemporaryFolder m_Folder;
    LogCapture m_Log;
    std::string m_PreviousRoot;
};

TEST_F(CacheTest, EntryInfoFilesAreReadOnlyWhenWellFormed)
{
    struct Case
    {
        const char* text;
        bool ok;
        int64_t time;
        std::vector<std::string> files;
    };
    // The lines are a negative number, the time stamp, the count of files and then that many
    // names. In the second case the empty lines go, the count 2 takes "a" and "b", and "extra" is
    // ignored. A count of 0 passes when some line follows it and is refused when it ends the file.
    // A count larger than the names present, even a huge one, is refused too.
    const Case cases[] = {
        {"-1\n1700000000\n1\n__data\n", true, 1700000000, {"__data"}},
        {"-7\n\n1700000000\n\n2\na\nb\nextra\n", true, 1700000000, {"a", "b"}}, // empty lines dropped
        {"-1\n4102444800\n1\n__data\n", true, 4102444800, {"__data"}},           // past 2038
        {"-1\n5\n0\nanything\n", true, 5, {}},
        {"5\n1700000000\n1\n__data\n", false, 0, {}},
        {"-1\n1700000000\n2\n__data\n", false, 0, {}},
        {"-1\n1700000000\n0\n", false, 0, {}},
        {"-1\n1700000000\n-1\n__data\n", false, 0, {}},
        {"-1\n1700000000\n1000000000\n__data\n", false, 0, {}},
        {"-1\n1700000000\n", false, 0, {}},
        {"", false, 0, {}},
    };
    for (const Case& c : cases)
    {
        m_Folder.WriteFile("entry/__info", c.text);
        // Both outputs start afresh for each case, so nothing read from an earlier case can make a
        // later one pass. They are compared only when the read succeeds.
        int64_t time = 0;
        std::vector<std::string> files;
        EXPECT_EQ(c.ok, CachingManager::ReadInfoFile(m_Folder.PathOf("entry"), &time, &files)) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(c.time, time) << c.text;
            EXPECT_EQ(c.files, files) << c.text;
        }
    }
    // A missing folder is an ordinary false, and null is accepted for outputs the caller does not
    // want.
    EXPECT_FALSE(CachingManager::ReadInfoFile(m_Folder.PathOf("missing"), nullptr, nullptr));
}

TEST_F(CacheTest, EntryInfoFileIsWrittenAsTextAndReadsBack)
{
    const std::string folder = m_Folder.PathOf("entry");
    // The folder is made first because writing the info file is not expected to make missing
    // folders; the last check of this test gets 0 for that.
    ASSERT_TRUE(CreateDirectory(folder));
    const uint32_t written = CachingManager::WriteInfoFile(folder, {"__data", "extra"}, 4102444800);
    // The size adds up to 3 + 11 + 2 + 7 + 6 = 29 bytes, line breaks included, and the return
    // value must equal it. A platform that turned line breaks into two characters would fail both
    // checks.
    const std::string expected = "-1\n4102444800\n2\n__data\nextra\n";
    EXPECT_EQ(expected, TemporaryFolder::ReadFile(folder + "/__info"));
    EXPECT_EQ(expected.size(), written);

    int64_t time = 0;
    std::vector<std::string> files;
    ASSERT_TRUE(CachingManager::ReadInfoFile(folder, &time, &files));
    // This stamp is above 2147483647, so it survives only if writing and reading both keep 64
    // bits.
    EXPECT_EQ(4102444800, time);
    EXPECT_EQ((std::vector<std::string>{"__data", "extra"}), files);
    // Rewriting the same entry (as a later load does) must still work.
    EXPECT_NE(0u, CachingManager::WriteInfoFile(folder, {"__data"}, 10));
    EXPECT_EQ(0u, CachingManager::WriteInfoFile(m_Folder.PathOf("missing/deeper"), {"__data"}, 10));
}

TEST_F(CacheTest, CacheInfoFileGivesExpirationAndOldestStamp)
{
    struct Case
    {
        const char* text;
        bool ok;
        int64_t expiration;
        int64_t oldest;
    };
    // The first line is the expiration. It may stand alone, but once a second line is there it
    // must be 1 and be followed by the oldest time stamp: "0" before a stamp is refused, and so is
    // "1" with nothing after it.
    const Case cases[] = {
        {"1800000000\n1\n1700000000\n", true, 1800000000, 1700000000},
        {"1800000000\n", true, 1800000000, -1},
        {"1800000000\n0\n1700000000\n", false, 0, 0},
        {"1800000000\n1\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        m_Folder.WriteFile("c/__info", c.text);
        // The oldest stamp starts at -1, the value expected when the file holds an expiration
        // alone.
        int64_t expiration = 0, oldest = -1;
        EXPECT_EQ(c.ok, Cache::ReadCacheInfoFile(m_Folder.PathOf("c"), &expiration, &oldest)) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(c.expiration, expiration) << c.text;
            EXPECT_EQ(c.oldest, oldest) << c.text;
        }
    }
}

TEST_F(CacheTest, UrlKeyIgnoresHostFolderAndQueryButNotVersion)
{
    Cache cache;
    const Hash128 none;
    // Host, folder, scheme and query differ between these two URLs and only "hero.bundle" is
    // shared, so equal keys show that the file name alone decides. The literal pins the key
    // itself: entries already on disk are found by it, and a changed key would orphan them.
    EXPECT_EQ("705c2e8fff2dba71a085e36beca7fdee8ff41f9e", cache.URLToPath("http://h1/a/hero.bundle?x=1", none));
    EXPECT_EQ("705c2e8fff2dba71a085e36beca7fdee8ff41f9e", cache.URLToPath("https://h2/b/hero.bundle", none));

    const char bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Hash128 version(bytes, 16);
    // The same URL as in the first check with another version hash must give another folder, or
    // two versions of a bundle would overwrite each other.
    EXPECT_EQ("62c80d4575e9e7dacd06ee6a1cff7b199a5f6358", cache.URLToPath("http://h1/a/hero.bundle?x=1", version));
}

TEST_F(CacheTest, IndexTakesTimeStampAndVersionAndDropsExpiredUnlockedEntries)
{
    Cache cache;
    // The folder "Game" does not exist yet, so the index starts empty and the entries made below
    // enter it through AddToCache alone. Passing false reads the index within the call, with no
    // thread to wait for.
    cache.ReadCacheIndex("Game", false);
    const int64_t now = CachingManager::GenerateTimeStamp();
    const std::string versioned = MakeEntry("x@12", 10, now - 5);
    const std::string bare = MakeEntry("noinfo", 20, -1);
    // A stamp 100 seconds beyond the longest delay is expired whatever delay the cache uses, with
    // room for the clock to move during the test.
    const std::string expired = MakeEntry("old", 30, now - Cache::kMaxExpirationDelay - 100);
    const std::string expiredLocked = MakeEntry("oldlocked", 40, now - Cache::kMaxExpirationDelay - 100);
    // The lock must be taken before AddToCache, since that call is where an expired entry gets
    // deleted.
    const auto lock = LockAsAnotherPlayer(expiredLocked);

    for (const std::string& folder : {versioned, bare, expired, expiredLocked})
        cache.AddToCache(folder, GetFolderSizeRecursive(folder));

    // Adding an expired entry deletes its folder instead of indexing it. The same age under
    // another player's lock leaves the folder in place and in the index.
    EXPECT_FALSE(IsDirectoryCreated(expired));
    EXPECT_TRUE(IsDirectoryCreated(expiredLocked));
    const std::vector<Cache::CachedFile> files = cache.GetCachedFiles();
    ASSERT_EQ(3u, files.size());
    // Oldest first: no "__info" counts as time stamp 0.
    EXPECT_EQ(bare, files[0].path);
    EXPECT_EQ(0, files[0].timeStamp);
    EXPECT_EQ(expiredLocked, files[1].path);
    EXPECT_EQ(versioned, files[2].path);
    // The version is the number after "@" in the folder name; "noinfo" has no such part and gets
    // 0.
    EXPECT_EQ(12, files[2].version);
    EXPECT_EQ(0, files[0].version);
    // Sizes cover the whole folder, so the two "__info" files count beside the data. "noinfo" adds
    // just its 20 bytes, the "__lock" file is empty, and the 30 bytes of the deleted entry must
    // not appear.
    EXPECT_EQ(10 + 20 + 40 + int64_t(TemporaryFolder::ReadFile(versioned + "/__info").size()) +
                  int64_t(TemporaryFolder::ReadFile(expiredLocked + "/__info").size()),
              cache.GetBytesUsed());

    // A later use moves the entry to the newest end.
    cache.UpdateTimestamp(bare, now + 10);
    // The stamp now + 10 passes the now - 5 of the versioned entry, so the entry that was first
    // becomes last.
    EXPECT_EQ((std::vector<std::string>{expiredLocked, versioned, bare}), IndexedPaths(cache));
}

TEST_F(CacheTest, AFolderVersionOutside32BitsIsNotIndexedAndSaidSo)
{
    // The folder's version was read with atoi, so "@4294967308" was indexed as version 12.
    Cache cache;
    cache.ReadCacheIndex("Game", false);
    const int64_t now = CachingManager::GenerateTimeStamp();
    // The largest 32-bit value is still taken. 4294967308 is 2^32 + 12, which would become 12 if
    // cut to 32 bits, and -2147483649 is one below the smallest value.
    const std::string largest = MakeEntry("a@2147483647", 10, now);
    const std::string wrapping = MakeEntry("b@4294967308", 20, now);
    const std::string below = MakeEntry("c@-2147483649", 30, now);
    // The cache counts the size it is handed and does not measure the folder, which is why one
    // accepted entry makes exactly 100 bytes used.
    for (const std::string& folder : {largest, wrapping, below})
        cache.AddToCache(folder, 100);
    const std::vector<Cache::CachedFile> files = cache.GetCachedFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(largest, files[0].path);
    EXPECT_EQ(INT_MAX, files[0].version);
    EXPECT_EQ(100, cache.GetBytesUsed());
    // Left on disk: only the index refuses them.
    EXPECT_TRUE(IsDirectoryCreated(wrapping));
    EXPECT_TRUE(IsDirectoryCreated(below));
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(kLogTypeWarning, lines[i].type);
        // The log adds a file name section after the message, so the text is cut there before
        // comparing. If the marker is absent, find returns npos and substr keeps the whole text.
        // The warnings come in the order the folders were added.
        EXPECT_EQ("Cache folder '" + (i == 0 ? wrapping : below) + "' has a version out of range; it is not indexed",
                  lines[i].text.substr(0, lines[i].text.find("\n \n(Filename:")));
    }
}

TEST_F(CacheTest, FreeSpaceEvictsOldestEvictableOnlyUntilThereIsRoom)
{
    Cache cache;
    cache.ReadCacheIndex("Game", false);
    // None of the entries has an "__info", so all share time stamp 0 and are expected to stay in
    // the order a to e.
    const std::string a = MakeEntry("a", 100, -1);
    const std::string b = MakeEntry("b", 100, -1);
    const std::string c = MakeEntry("c", 100, -1);
    const std::string d = MakeEntry("d", 100, -1);
    const std::string e = MakeEntry("e", 100, -1);
    for (const std::string& folder : {a, b, c, d, e})
        cache.AddToCache(folder, 100);
    const auto otherPlayer = LockAsAnotherPlayer(a);
    cache.DidLoadAssetBundle(c);
    // With 5 * 100 = 500 bytes used, a limit of 550 leaves 50 free. That is just what the first
    // request asks for, so it must succeed without evicting anything.
    cache.SetMaximumDiskSpaceAvailable(550);

    EXPECT_TRUE(cache.FreeSpace(50));
    EXPECT_EQ(500, cache.GetBytesUsed());
    EXPECT_EQ(5u, cache.GetCachedFiles().size());

    // Needs 250 free: a (locked elsewhere) and c (loaded here) stay, b and d go, e is kept.
    EXPECT_TRUE(cache.FreeSpace(250));
    // Starting from 50 free, evicting b gives 150 and d gives 250, where eviction stops. Entries
    // in use are passed over and do not end the search.
    EXPECT_EQ((std::vector<std::string>{a, c, e}), IndexedPaths(cache));
    EXPECT_EQ(300, cache.GetBytesUsed());
    for (const std::string& kept : {a, c, e})
        EXPECT_TRUE(IsDirectoryCreated(kept)) << kept;
    for (const std::string& gone : {b, d})
        EXPECT_FALSE(IsDirectoryCreated(gone)) << gone;

    // Only e can still go.
    EXPECT_FALSE(cache.FreeSpace(450));
    EXPECT_EQ((std::vector<std::string>{a, c}), IndexedPaths(cache));
    EXPECT_TRUE(IsDirectoryCreated(a));
}

TEST_F(CacheTest, FreeUsableSpaceCountsFreedSizesAgainstTheCacheRoom)
{
    Cache cache;
    cache.ReadCacheIndex("Game", false);
    const std::string a = MakeEntry("a", 100, -1);
    const std::string b = MakeEntry("b", 100, -1);
    cache.AddToCache(a, 100);
    cache.AddToCache(b, 100);
    cache.SetMaximumDiskSpaceAvailable(250);
    // The limit of 250 less the 200 bytes in use leaves 50.
    EXPECT_EQ(50u, cache.GetCachingDiskSpaceFreeAndUsable());

    // Evicting a raises the room from 50 to 150, which covers 120, so b stays.
    EXPECT_TRUE(cache.FreeUsableSpace(120));
    EXPECT_FALSE(IsDirectoryCreated(a));
    EXPECT_TRUE(IsDirectoryCreated(b));
    // No amount of eviction can give 1000 bytes under a limit of 250. The call still empties the
    // cache before it reports failure.
    EXPECT_FALSE(cache.FreeUsableSpace(1000));
    EXPECT_TRUE(cache.GetCachedFiles().empty());
    EXPECT_EQ(0, cache.GetBytesUsed());
}

TEST_F(CacheTest, LoadedBundleHoldsItsEntryLockedUntilUnloaded)
{
    Cache cache;
    cache.ReadCacheIndex("Game", false);
    const std::string folder = MakeEntry("a", 1, -1);
    // Loads are counted per entry, so two loads need two unloads before the entry is free.
    cache.DidLoadAssetBundle(folder);
    cache.DidLoadAssetBundle(folder);
    EXPECT_TRUE(cache.IsInUse(folder));
    EXPECT_TRUE(IsFileOrDirectoryInUse(folder + "/__lock"));

    // A cache with a loaded entry cannot be cleaned, and the data the bundle reads from must still
    // be there afterwards.
    EXPECT_FALSE(cache.CleanCache());
    EXPECT_TRUE(IsFileCreated(folder + "/__data"));

    // The second load (one that failed, say) goes: the first still reads the entry.
    cache.DidUnloadAssetBundle(folder);
    EXPECT_TRUE(cache.IsInUse(folder));
    EXPECT_TRUE(IsFileOrDirectoryInUse(folder + "/__lock"));
    cache.DidUnloadAssetBundle(folder);
    EXPECT_FALSE(cache.IsInUse(folder));
    // The last unload removes the lock file as well as releasing it, so no stale "__lock" stays in
    // the entry.
    EXPECT_FALSE(IsFileCreated(folder + "/__lock"));
    // One unload more than there were loads must do nothing; the count may not drop below zero.
    cache.DidUnloadAssetBundle(folder);

    // With no entry in use, cleaning removes the cache folder itself along with its entries.
    EXPECT_TRUE(cache.CleanCache());
    EXPECT_FALSE(IsDirectoryCreated(m_Folder.PathOf("Game")));
}

TEST_F(CacheTest, DestroyingTheCacheReleasesItsLocksButKeepsEntries)
{
    const std::string folder = MakeEntry("a", 1, -1);
    {
        // The inner scope destroys the cache while its bundle is still marked as loaded, so
        // releasing the lock is left to the destructor.
        Cache cache;
        cache.ReadCacheIndex("Game", false);
        cache.DidLoadAssetBundle(folder);
        ASSERT_TRUE(IsFileCreated(folder + "/__lock"));
    }
    EXPECT_FALSE(IsFileCreated(folder + "/__lock"));
    EXPECT_TRUE(IsFileCreated(folder + "/__data"));
}

TEST_F(CacheTest, CleaningByNameKeepsLockedCachesAndRefusesNamesOutsideTheRoot)
{
    MakeEntry("a", 1, -1);
    const std::string locked = MakeEntry("b", 1, -1);
    m_Folder.WriteFile("Other/keep", "x");
    {
        // The scope ends the other player's lock, without which the later CleanCache("Game") would
        // fail for the same reason as this one.
        const auto otherPlayer = LockAsAnotherPlayer(locked);
        EXPECT_FALSE(CachingManager::CleanCache("Game"));
        EXPECT_TRUE(IsFileCreated(locked + "/__data"));
    }
    // An empty name or "/" would mean the root with all its caches. "Game/../Other" ends inside
    // the root and is still refused, so ".." is not allowed even where it would resolve to a valid
    // cache.
    for (const char* name : {"", "/", "..", "Game/../Other", "../x", "/tmp"})
        EXPECT_FALSE(CachingManager::CleanCache(name)) << name;
    EXPECT_TRUE(IsFileCreated(m_Folder.PathOf("Other/keep")));

    EXPECT_TRUE(CachingManager::CleanCache("Game"));
    EXPECT_FALSE(IsDirectoryCreated(m_Folder.PathOf("Game")));
    // A cache that does not exist counts as cleaned.
    EXPECT_TRUE(CachingManager::CleanCache("NeverMade"));
}

TEST_F(CacheTest, WithoutAnAbsoluteUserFolderThereIsNoDiskCache)
{
    // A relative root would depend on the working directory of the process, so it is treated like
    // having no root: both paths are empty and cleaning fails.
    for (const char* root : {"", "relative/cache"})
    {
        GetFileSystem().SetUserAppCacheFolder(root);
        EXPECT_EQ("", GetPlatformCachePath()) << root;
        EXPECT_EQ("", GetCachingManagerPath("Game", true)) << root;
        EXPECT_FALSE(CachingManager::CleanCache("Game")) << root;
    }
    // The path was asked for with true, yet no folder may appear in the working directory.
    EXPECT_FALSE(IsDirectoryCreated("relative"));
}

TEST_F(CacheTest, ExpirationDelayIsCappedAndRefreshesTheCacheInfo)
{
    Cache cache;
    // This puts the "Game" folder in place, so that the cache info has somewhere to be written.
    ASSERT_NE("", GetCachingManagerPath("Game", true));
    cache.ReadCacheIndex("Game", false);
    cache.SetExpirationDelay(20000000);
    // The delay asked for, 20000000 seconds, is cut to 12960000, which is 150 days of 86400
    // seconds. The call logs an error and still takes effect.
    EXPECT_EQ(Cache::kMaxExpirationDelay, cache.GetExpirationDelay());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    const std::string text = m_Log.Lines()[0].text;
    EXPECT_EQ("Cache expiration may not be higher then 12960000", text.substr(0, text.find("\n \n(Filename:")));

    int64_t expiration = 0, oldest = -1;
    ASSERT_TRUE(Cache::ReadCacheInfoFile(m_Folder.PathOf("Game"), &expiration, &oldest));
    EXPECT_EQ(cache.GetExpirationTime(), expiration);
    // The stored value is a point in time, the current time plus the delay. The 5 seconds allow
    // for the clock moving on between the two calls.
    EXPECT_GE(expiration, CachingManager::GenerateTimeStamp() + Cache::kMaxExpirationDelay - 5);
    // An index without entries stores 0 as its oldest stamp.
    EXPECT_EQ(0, oldest);

    // A fresh cache of the same name takes the stored expiration.
    Cache again;
    again.ReadCacheIndex("Game", false);
    EXPECT_EQ(expiration, again.GetExpirationTime());
}

TEST_F(CacheTest, ExpirationDelaysBelowOneSecondAreRefusedAndTheCacheSurvivesTheNextStart)
{
    // A negative expiration delay was stored and put the cache's expiry in the past, so the next
    // start deleted the whole cache, fresh entries too.
    const std::string entry = MakeEntry("fresh", 10, CachingManager::GenerateTimeStamp());
    Cache cache;
    cache.ReadCacheIndex("Game", false);
    // A valid delay comes first, so that the refused ones below have a known delay and a known
    // file content to leave unchanged.
    cache.SetExpirationDelay(3600);
    int64_t stored = 0;
    ASSERT_TRUE(Cache::ReadCacheInfoFile(m_Folder.PathOf("Game"), &stored, nullptr));
    // The log is cleared here and after each pass so that a count of 1 means one error for this
    // delay alone.
    m_Log.Clear();
    for (int seconds : {0, -1, -20000000, INT_MIN})
    {
        SCOPED_TRACE(seconds);
        cache.SetExpirationDelay(seconds);
        EXPECT_EQ(3600, cache.GetExpirationDelay());
        ASSERT_EQ(1u, m_Log.Count());
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
        const std::string text = m_Log.Lines()[0].text;
        EXPECT_EQ("Cache expiration may not be lower than 1", text.substr(0, text.find("\n \n(Filename:")));
        m_Log.Clear();
        int64_t expiration = 0;
        ASSERT_TRUE(Cache::ReadCacheInfoFile(m_Folder.PathOf("Game"), &expiration, nullptr));
        // Comparing with the stored expiration shows that a refused delay does not rewrite the
        // file, not even with a freshly computed time.
        EXPECT_EQ(stored, expiration);
    }
    // The next start's sweep of expired caches keeps it, and its fresh entry.
    GlobalCachingManager::ClearAllExpiredCaches();
    EXPECT_TRUE(IsFileCreated(entry + "/__data"));
    cache.SetExpirationDelay(1); // the smallest delay taken
    EXPECT_EQ(1, cache.GetExpirationDelay());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(CacheTest, ThreadedIndexSumsEntriesAndDropsExpiredOnes)
{
    const int64_t now = CachingManager::GenerateTimeStamp();
    int64_t expectedBytes = 0;
    for (int i = 0; i < 300; ++i)
    {
        // Every tenth entry, e0 included, gets the ancient stamp 1000, which makes 30 expired
        // entries and leaves 270 for the index.
        const bool expired = i % 10 == 0;
        const std::string folder = MakeEntry("e" + std::to_string(i), size_t(i), expired ? 1000 : now - 300 + i);
        // The size is taken after MakeEntry has written both files, so it includes the "__info"
        // that the index counts too.
        if (!expired)
            expectedBytes += GetFolderSizeRecursive(folder);
    }
    Cache cache;
    cache.ReadCacheIndex("Game", true);
    // Bounded: the destructor of a cache joins its index thread, so IsReady must turn true.
    while (!cache.IsReady())
        Thread::YieldProcessor();
    EXPECT_EQ(270u, cache.GetCachedFiles().size());
    EXPECT_EQ(expectedBytes, cache.GetBytesUsed());
    EXPECT_FALSE(IsDirectoryCreated(m_Folder.PathOf("Game/e0")));
    const std::vector<Cache::CachedFile> files = cache.GetCachedFiles();
    // e0 is expired, so the oldest entry left is e1 with now - 300 + 1.
    EXPECT_EQ(now - 299, files.front().timeStamp);
    int64_t oldest = 0;
    // The file is read as soon as the cache is ready, with no further wait, so the index thread
    // has to write it before it marks the cache ready.
    ASSERT_TRUE(Cache::ReadCacheInfoFile(m_Folder.PathOf("Game"), nullptr, &oldest));
    EXPECT_EQ(now - 299, oldest);
}

// With its index thread refused the cache was made ready with an empty index, which counted none
// of the folder's entries against its room.
TEST_F(CacheTest, WithTheIndexThreadRefusedTheIndexIsReadBeforeReadCacheIndexReturns)
{
    const int64_t now = CachingManager::GenerateTimeStamp();
    int64_t expectedBytes = 0;
    for (int i = 0; i < 5; ++i)
        expectedBytes += GetFolderSizeRecursive(MakeEntry("e" + std::to_string(i), size_t(10 + i), now - 10 + i));
    Cache cache;
    // This makes just the next thread start fail. It must come directly before ReadCacheIndex, as
    // any other thread started in between would use it up.
    RefuseNextThreadStartsForTests(1);
    EXPECT_TRUE(cache.ReadCacheIndex("Game", true));
    // No refusal left over shows that a thread start really was tried and refused, and that later
    // tests inherit none.
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    // There is no waiting loop here: the entries must have been read by the calling thread before
    // the call returned.
    EXPECT_TRUE(cache.IsReady());
    EXPECT_EQ(5u, cache.GetCachedFiles().size());
    EXPECT_EQ(expectedBytes, cache.GetBytesUsed());
    ASSERT_EQ(1u, m_Log.Count()) << m_Log.Text();
    EXPECT_EQ(0u, m_Log.Text().find("Could not create thread '"));
}

TEST_F(CacheTest, DestroyingTheCacheMidScanStopsTheIndexThread)
{
    // So many entries give the scan enough work that it is likely still running when the cache is
    // destroyed.
    for (int i = 0; i < 300; ++i)
        MakeEntry("e" + std::to_string(i), 1, -1);
    auto cache = std::make_unique<Cache>();
    cache->ReadCacheIndex("Game", true);
    cache.reset(); // joins; a thread left running would touch the freed cache
    Cache again;
    again.ReadCacheIndex("Game", true);
    // Cleaning starts without waiting for IsReady, so it has to cope with a scan in progress:
    // afterwards the folder is cleaned and the scan may not have put entries back into the index.
    EXPECT_TRUE(again.CleanCache());
    EXPECT_TRUE(again.GetCachedFiles().empty());
}
} // namespace
