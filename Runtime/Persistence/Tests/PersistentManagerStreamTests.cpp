/*
 * Checks how the manager maps paths, file indices and local identifiers to instance identifiers,
 * and when it opens, keeps and closes the files behind them. Registering a path gives it an index,
 * and the index with a local identifier gives an instance identifier; neither opens the file,
 * while a type query or a read does. Files opened through LoadFileStream follow rules of their own
 * for unloading and for the references they may reach. The tests call the manager's Internal
 * functions between Lock and Unlock.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Tests/PersistentManagerTestSupport.h"

namespace
{
using PersistentManagerStreams = PersistentManagerTest;

// The second argument of InsertPathNameInternal decides what happens to an unknown path: true
// registers it, false only looks it up and returns -1.
TEST_F(PersistentManagerStreams, PathsMatchWithoutASCIICaseAndKeepTheFirstSpelling)
{
    PersistentManager& manager = Manager();
    manager.Lock();
    const int index = manager.InsertPathNameInternal("Data/Level0", true);
    EXPECT_EQ(index, manager.InsertPathNameInternal("data/level0", true));
    EXPECT_EQ(index, manager.InsertPathNameInternal("DATA/LEVEL0", false));
    // Later spellings find the same index but do not replace the stored name.
    EXPECT_EQ("Data/Level0", manager.PathIDToPathNameInternal(index));
    // Only A-Z fold: other bytes name other files.
    EXPECT_EQ(-1, manager.InsertPathNameInternal("Data/Level\xC3\x84", false));
    // Indices are consecutive, and the failed lookup before this call did not use one up, hence
    // index + 1.
    EXPECT_EQ(index + 1, manager.InsertPathNameInternal("Data/Level\xC3\x84", true));
    manager.Unlock();

    // Queries of a path never seen leave it unregistered; the identifier queries register it.
    std::set<int> loaded;
    EXPECT_FALSE(manager.IsStreamLoaded("never/seen"));
    manager.UnloadStream("never/seen", true);
    EXPECT_FALSE(manager.RemoveObjectsFromPath("never/seen"));
    manager.GetLoadedInstanceIDsAtPath("never/seen", &loaded);
    manager.Lock();
    EXPECT_EQ(-1, manager.InsertPathNameInternal("never/seen", false));
    manager.Unlock();
    EXPECT_EQ("", manager.GetLoadErrorMessageFromPath("never/seen")); // no file there: no error
    // The spelling differs from the earlier queries, yet GetPathName below gives back never/seen,
    // the form used before.
    const int instanceID = manager.GetInstanceIDFromPathAndFileID("Never/Seen", 5);
    EXPECT_GT(instanceID, 0);
    // Identifiers that belong to files are even; an odd one is never handed out.
    EXPECT_EQ(instanceID % 2, 0);
    EXPECT_EQ("never/seen", manager.GetPathName(instanceID));
    EXPECT_EQ(5, manager.GetLocalFileID(instanceID));
}

TEST_F(PersistentManagerStreams, ReferencesResolveAcrossFilesAndBackOnlyWithAWritingFile)
{
    const std::string b = WriteFile("B.assets", WritePersistentTestFile({{7, kTestPersistentObjectClassID, 70}}));
    // B is listed twice, so it has file index 1 as well as 2 in A. Reading resolves either one to
    // B, and the way back has to settle for one of them.
    const std::string a =
        WriteFile("A.assets", WritePersistentTestFile({{1, kTestPersistentObjectClassID, 10, {1, 7}}, {2}}, {b, b}));
    PersistentManager& manager = Manager();
    const int referenced = InstanceID(b, 7);
    EXPECT_EQ(manager.GetTypeFromPathAndFileID(a, 1), TypeOf<TestPersistentObject>());
    manager.Lock();
    const int indexA = manager.InsertPathNameInternal(a, false);
    const int indexB = manager.InsertPathNameInternal(b, false);
    int instanceID = -1;
    manager.LocalSerializedObjectIdentifierToInstanceIDInternal(indexA, {1, 7}, instanceID);
    EXPECT_EQ(referenced, instanceID);
    manager.LocalSerializedObjectIdentifierToInstanceIDInternal(indexA, {2, 7}, instanceID); // same file twice
    EXPECT_EQ(referenced, instanceID);
    // A has two external references, so index 3 names nothing and the result is identifier 0, a
    // null reference, in place of the value left from the call before.
    manager.LocalSerializedObjectIdentifierToInstanceIDInternal(indexA, {3, 7}, instanceID); // no such reference
    EXPECT_EQ(0, instanceID);
    // File index 0 stands for A itself.
    manager.LocalSerializedObjectIdentifierToInstanceIDInternal(indexA, {0, 2}, instanceID);
    EXPECT_EQ(InstanceID(a, 2), instanceID);

    // The player writes no files: without a writing name space the answer is (0, 0), not an index
    // into nothing.
    LocalSerializedObjectIdentifier local{9, 9};
    manager.InstanceIDToLocalSerializedObjectIdentifierInternal(referenced, local);
    EXPECT_EQ(0, local.localSerializedFileIndex);
    EXPECT_EQ(0, local.localIdentifierInFile);
    // Local file indices have meaning only relative to a file. This makes A the file being
    // written, so the same query now gives an answer in A's terms.
    manager.SetActiveNameSpace(indexA, kWritingNameSpace);
    manager.InstanceIDToLocalSerializedObjectIdentifierInternal(referenced, local);
    EXPECT_EQ(2, local.localSerializedFileIndex); // the last registration of B wins
    EXPECT_EQ(7, local.localIdentifierInFile);
    // A file A does not reference yet becomes its next external reference.
    const int other = manager.GetInstanceIDFromPathAndFileID("some/other", 4);
    // The conversion changes A: it appends the unknown path to the two existing references, which
    // makes its index 3.
    manager.InstanceIDToLocalSerializedObjectIdentifierInternal(other, local);
    EXPECT_EQ(3, local.localSerializedFileIndex);
    EXPECT_EQ(4, local.localIdentifierInFile);
    EXPECT_EQ(3u, manager.GetSerializedFileInternal(indexA)->GetExternalRefs().size());
    // The writing name space is state of the manager, so it is cleared before the lock is given
    // up.
    manager.ClearActiveNameSpace(kWritingNameSpace);
    manager.Unlock();
    EXPECT_NE(-1, indexB);
    EXPECT_FALSE(manager.IsStreamLoaded(b)) << "B is opened only when needed";
}

TEST_F(PersistentManagerStreams, DestroyedObjectsStayHiddenAcrossUnloadsAndReopens)
{
    const std::string path = WriteFile("level.assets", WritePersistentTestFile({{1}, {2}, {3}}));
    const std::string other = WriteFile("other.assets", WritePersistentTestFile({{1}}));
    PersistentManager& manager = Manager();
    Object* object = ReadObjectFromPersistentManager(InstanceID(path, 2));
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(object->IsPersistent());
    // Destroying a persistent object also makes the manager hide its entry in the file. The file
    // on disk is unchanged.
    DestroySingleObject(object);
    EXPECT_NE(nullptr, manager.GetTypeFromPathAndFileID(other, 1)); // opens the second file

    // The first pass sees the file as the read left it. UnloadStreams then closes it, so the
    // second pass works on a newly opened file and shows that the hidden entry is remembered
    // outside the open file.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        dynamic_array<long long> ids(kMemTempAlloc);
        manager.GetAllFileIDs(path, ids);
        EXPECT_EQ((std::vector<long long>{1, 3}), std::vector<long long>(ids.begin(), ids.end()));
        EXPECT_EQ(nullptr, manager.GetTypeFromPathAndFileID(path, 2));
        EXPECT_FALSE(manager.IsObjectAvailable(InstanceID(path, 2)));
        EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(InstanceID(path, 2)));
        manager.UnloadStreams();
        EXPECT_FALSE(manager.IsStreamLoaded(path));
    }

    // The file with a destroyed object stays open; the clean one goes.
    EXPECT_NE(nullptr, manager.GetTypeFromPathAndFileID(other, 1));
    // UnloadStreams closed both files in the loop, so each is opened again before the unused ones
    // are unloaded.
    manager.GetTypeFromPathAndFileID(path, 1);
    LogCapture log;
    manager.UnloadNonDirtyStreams();
    // Of the two open files the one without destroyed objects is unloaded, which leaves one
    // loaded.
    EXPECT_EQ("Unloading 1 Unused Serialized files (Serialized files now loaded: 1)\n", log.Text());
    EXPECT_TRUE(manager.IsStreamLoaded(path));
    EXPECT_FALSE(manager.IsStreamLoaded(other));

    // Forgetting the destroyed objects brings the object back.
    manager.UnloadStream(path, true);
    EXPECT_NE(nullptr, manager.GetTypeFromPathAndFileID(path, 2));
}

TEST_F(PersistentManagerStreams, LoadFileStreamOpensOncePerPathUntilUnloaded)
{
    const std::string location =
        WriteFile("bundle.bin", WritePersistentTestFile({{1, kTestPersistentObjectClassID, 5}}));
    PersistentManager& manager = Manager();
    // A failed open does not occupy the name, and the next call can use it with a location that
    // exists.
    EXPECT_FALSE(manager.LoadFileStream("archive:/CAB-1/CAB-1", m_Folder.PathOf("missing"), 0));
    EXPECT_TRUE(manager.LoadFileStream("archive:/CAB-1/CAB-1", location, 0));
    // This query compares names byte for byte, while LoadFileStream matches paths without regard
    // to case. That is why the differently spelled name is unknown here but already loaded a few
    // lines below.
    EXPECT_TRUE(manager.HasMemoryOrCachedSerializedFile("archive:/CAB-1/CAB-1"));
    EXPECT_FALSE(manager.HasMemoryOrCachedSerializedFile("archive:/cab-1/cab-1")); // byte for byte
    {
        LogCapture log;
        EXPECT_FALSE(manager.LoadFileStream("Archive:/cab-1/CAB-1", location, 0));
        EXPECT_EQ("Tryng to load a stream which is already loaded.", MessagesOf(log));
    }
    EXPECT_EQ(manager.GetTypeFromPathAndFileID("archive:/CAB-1/CAB-1", 1), TypeOf<TestPersistentObject>());

    // Stream files survive the unloading of unused files, and go with the memory streams.
    {
        LogCapture log;
        manager.UnloadNonDirtyStreams();
        EXPECT_EQ("Unloading 0 Unused Serialized files (Serialized files now loaded: 1)\n", log.Text());
    }
    EXPECT_TRUE(manager.IsStreamLoaded("archive:/CAB-1/CAB-1"));
    manager.UnloadStream("archive:/CAB-1/CAB-1", false);
    EXPECT_FALSE(manager.HasMemoryOrCachedSerializedFile("archive:/CAB-1/CAB-1"));
    // Unloading frees the name, so the same path can be loaded again without the message about a
    // loaded stream.
    EXPECT_TRUE(manager.LoadFileStream("archive:/CAB-1/CAB-1", location, 0));
    EXPECT_TRUE(manager.HasMemoryOrCachedSerializedFile("archive:/CAB-1/CAB-1"));
    manager.UnloadMemoryStreams();
    EXPECT_FALSE(manager.IsStreamLoaded("archive:/CAB-1/CAB-1"));
    EXPECT_FALSE(manager.HasMemoryOrCachedSerializedFile("archive:/CAB-1/CAB-1"));
}

// Fault: a downloaded file's reference list made the player parse any local file named in it.
TEST_F(PersistentManagerStreams, AStreamFileReachesOnlyRemappedArchiveOrRelativeReferences)
{
    const std::string local = WriteFile("x.assets", WritePersistentTestFile({{3, kTestPersistentObjectClassID, 33}}));
    const std::string remapped =
        WriteFile("y.assets", WritePersistentTestFile({{4, kTestPersistentObjectClassID, 44}}));
    PersistentManager& manager = Manager();
    // Set before the bundle is loaded, because its references are judged during the load and the
    // remap is what makes remapped/y acceptable.
    manager.SetPathRemap("remapped/y", remapped);
    // The first three entries, an absolute path, one that climbs to the parent folder and one that
    // starts at the home folder, are refused with one message each, hence the count of 3. The
    // remapped, archive and plain relative paths pass.
    const std::vector<std::string> references = {local,        "../x.assets",          "~/x.assets",
                                                 "remapped/y", "archive:/CAB-2/CAB-2", "sub/z.assets"};
    const std::string bundle = WriteFile("bundle.bin", WritePersistentTestFile({{1}}, references));
    LogCapture log;
    ASSERT_TRUE(manager.LoadFileStream("archive:/CAB-1/CAB-1", bundle, 0));
    const std::string messages = MessagesOf(log);
    EXPECT_EQ(3u, log.Count()) << messages;
    EXPECT_NE(std::string::npos, messages.find("'archive:/CAB-1/CAB-1' references '" + local + "'")) << messages;

    // Refused references still have indices, so the bundle's references resolve to identifiers...
    manager.Lock();
    const int bundleIndex = manager.InsertPathNameInternal("archive:/CAB-1/CAB-1", false);
    int instanceID = 0;
    // File index 1 is the refused absolute path. It keeps its place in the list, because dropping
    // it would shift the indices of all later references.
    manager.LocalSerializedObjectIdentifierToInstanceIDInternal(bundleIndex, {1, 3}, instanceID);
    EXPECT_EQ(InstanceID(local, 3), instanceID);
    manager.Unlock();
    // ...but the file behind them is never opened; the remapped one is.
    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(instanceID));
    EXPECT_FALSE(manager.IsStreamLoaded(local));
    // Goes through the remap to y.assets, so the object with value 44 is reached under the name
    // the bundle uses.
    TestPersistentObject* reached =
        dynamic_pptr_cast<TestPersistentObject>(ReadObjectFromPersistentManager(InstanceID("remapped/y", 4)));
    ASSERT_NE(nullptr, reached);
    Track(reached->GetInstanceID());
    EXPECT_EQ(44, reached->m_Value);

    // Files of the data folder name what they like.
    const std::string trusted = WriteFile("level.assets", WritePersistentTestFile({{1}}, {local}));
    // This file is opened by its path and not through LoadFileStream, so its absolute reference is
    // accepted. The local file that stayed closed above can now be opened.
    EXPECT_NE(nullptr, manager.GetTypeFromPathAndFileID(trusted, 1));
    EXPECT_NE(nullptr, manager.GetTypeFromPathAndFileID(local, 3));
}

// Remaps match without regard to case, like paths, and a second target for the same path is
// ignored.
TEST_F(PersistentManagerStreams, RemapsKeepTheFirstTargetAndLoadErrorsBecomeText)
{
    PersistentManager& manager = Manager();
    manager.SetPathRemap("Library/Builtin", "/first");
    manager.SetPathRemap("library/builtin", "/second");
    EXPECT_EQ("/first", manager.RemapToAbsolutePath("LIBRARY/BUILTIN"));
    // An empty target removes the remap, after which the path resolves as an ordinary one.
    manager.SetPathRemap("library/BUILTIN", "");
    EXPECT_EQ(PathToAbsolutePath("library/builtin"), manager.RemapToAbsolutePath("library/builtin"));

    // 64 zero bytes do not form a readable file, and the failure has no more specific text than
    // the unknown error.
    const std::string broken = m_Folder.WriteFile("broken.assets", std::string(64, '\0'));
    EXPECT_EQ("Unknown error occurred while loading '" + broken + "'.", manager.GetLoadErrorMessageFromPath(broken));
    std::vector<uint8_t> newer = WritePersistentTestFile({{1}});
    // Byte 11 is the lowest of the four version bytes, so this raises the version while the rest
    // of the file stays well formed. The error is then about the version and not about damaged
    // data.
    newer[11] = 200; // the stored format version (big-endian, bytes 8-11)
    const std::string tooNew = WriteFile("new.assets", newer);
    EXPECT_EQ("Failed to load '" + tooNew +
                  "' because its serialized file version is higher than what this "
                  "version of Tavlo supports.",
              manager.GetLoadErrorMessageFromPath(tooNew));
    // An unmodified file gives an empty text, the same answer as for a path where no file exists.
    const std::string good = WriteFile("good.assets", WritePersistentTestFile({{1}}));
    EXPECT_EQ("", manager.GetLoadErrorMessageFromPath(good));
}
} // namespace
