// The common part of bundle loads: archives opened where they lie and checked by CRC, the final
// step that opens their files and registers the bundle, the result codes with their exact texts,
// cancelling, the first result winning across threads, and the hand-over to the preload manager.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/Tests/AssetBundleLoadTestSupport.h"
#include "Tests/Support/LogCapture.h"

using archivetest::BlockKind;

namespace
{
using Op = AssetBundleLoadFromAsyncOperation;

// Both values print as bare lowercase hex without prefix or leading zeros, so a provided CRC of 1
// reads "Provided 1".
std::string CrcText(uint32_t provided, uint32_t calculated, const std::string& source)
{
    return Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", provided,
                  calculated, source.c_str());
}
} // namespace

class AssetBundleLoadFromTest : public AssetBundleLoadTest
{
protected:
    // Opens the archive in place as the file source does, then runs the final step on this thread.
    // The creator's reference is the caller's.
    Op* OpenAndIntegrate(const std::string& path, uint32_t crc, int expectedStorage, uint64_t offset = 0)
    {
        // A new operation starts with two references. IntegrateImmediately uses up the work's, so
        // one Release by the caller ends the operation.
        Op* op = new Op(path);
        // Must come before the storage is opened, because the checksum is compared there: a
        // mismatch already shows as kStorageFailed, not first at integration. With 0 nothing is
        // compared.
        op->SetCrc(crc);
        // EXPECT, not ASSERT: the function returns a value, and integration has to run after a
        // failed open too, since that is where a mismatch is logged.
        EXPECT_EQ(expectedStorage, op->InitializeAssetBundleStorage(path, offset)) << path;
        op->IntegrateImmediately();
        return op;
    }
};

TEST_F(AssetBundleLoadFromTest, InPlaceArchivesOpenWhereTheyLieAndAreCheckedWholeByCrc)
{
    // The expected storage result of a row also picks the branch of checks below. A wrong checksum
    // fails the open, and an archive of one LZMA stream asks for conversion even though its
    // checksum is right.
    const struct
    {
        const char* name;
        BlockKind kind;
        int crc; // 0 none, 1 right, 2 wrong
        // Bytes ahead of the archive in its file, given to both the writer and the open. The 4097
        // is one more than 4096, so that archive starts at an odd position, not on a page
        // boundary.
        size_t offset;
        int storage;
    } cases[] = {
        {"lz4.bundle", BlockKind::Lz4Chunk, 0, 0, Op::kStorageInPlace},
        {"stored.bundle", BlockKind::Stored, 1, 0, Op::kStorageInPlace},
        {"lzma-chunks.bundle", BlockKind::LzmaChunk, 1, 0, Op::kStorageInPlace},
        {"offset.bundle", BlockKind::Lz4Chunk, 1, 4097, Op::kStorageInPlace},
        {"wrong.bundle", BlockKind::Lz4Chunk, 2, 0, Op::kStorageFailed},
        {"stream.bundle", BlockKind::LzmaStream, 1, 0, Op::kStorageMustConvert},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBundleArchive archive;
        archive.kind = c.kind;
        archive.resourceSize = 100000; // the checksum reads several pieces
        const std::string path = WriteArchive(c.name, Archive(archive), c.offset);
        // Flipping one bit gives a value that surely differs from the right one, so the mismatch
        // never depends on the archive's content.
        const uint32_t crc = c.crc == 0 ? 0 : c.crc == 1 ? CrcOf(archive) : CrcOf(archive) ^ 0x10u;
        LogCapture log;
        Op* op = OpenAndIntegrate(path, crc, c.storage, c.offset);
        if (c.storage == Op::kStorageInPlace)
        {
            EXPECT_EQ(Op::kSuccess, op->GetResult());
            EXPECT_TRUE(log.Lines().empty()) << log.Text();
            AssetBundle* bundle = ExpectLoadedBundle(op->GetAssetBundleInstanceID());
            EXPECT_TRUE(op->IsDone());
            // The rows' archives hold files of the same names. A bundle left loaded would make the
            // next row fail with kFilesAlreadyLoaded.
            if (bundle != nullptr)
                Unload(bundle);
            EXPECT_FALSE(IsRegistered()) << "unloaded";
        }
        else
        {
            EXPECT_EQ(0, op->GetAssetBundleInstanceID());
            EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-hero/CAB-hero"));
            EXPECT_FALSE(IsRegistered());
        }
        if (c.crc == 2)
        {
            const std::string text = CrcText(crc, CrcOf(archive), path);
            EXPECT_EQ(Op::kCrcMismatch, op->GetResult());
            EXPECT_EQ(text, op->GetResultStr());
            EXPECT_EQ(std::vector<std::string>{text}, Errors(log)) << "logged once, at integration";
        }
        if (c.storage == Op::kStorageMustConvert)
        {
            // kSuccess is also the state before a code is set, so it does not prove a load; the
            // instance ID of 0 is what tells that there is no bundle.
            EXPECT_EQ(Op::kSuccess, op->GetResult()) << "nothing is decided before the conversion";
            EXPECT_TRUE(Errors(log).empty());
        }
        op->Release();
    }
}

// Both archives open in place with their right checksum, so the failure can only come from the
// final step, which must then close what it opened.
TEST_F(AssetBundleLoadFromTest, ArchivesWithoutFilesOrWithoutABundleObjectFailWithTheirCodes)
{
    const std::string runtimeText = "could not be loaded because it is not compatible with this newer version of the "
                                    "Tavlo runtime. Rebuild the AssetBundle to fix this error.";
    const struct
    {
        const char* name;
        bool withBundleObject;
        // With 0 the load finds no serialized data, even though the row asks for a bundle object.
        uint32_t serializedFlags;
        int result;
        std::string text;
    } cases[] = {
        {"nofiles.bundle", true, 0, Op::kNoSerializedData, "The AssetBundle '%s' can't be loaded because it doesn't "
                                                           "have serialized data."},
        {"nobundle.bundle", false, 4, Op::kNotCompatible, "The AssetBundle '%s' " + runtimeText},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBundleArchive archive;
        archive.withBundleObject = c.withBundleObject;
        archive.serializedFlags = c.serializedFlags;
        const std::string path = WriteArchive(c.name, Archive(archive));
        LogCapture log;
        Op* op = OpenAndIntegrate(path, CrcOf(archive), Op::kStorageInPlace);
        const std::string text = Format(c.text.c_str(), path.c_str());
        EXPECT_EQ(c.result, op->GetResult());
        EXPECT_EQ(text, op->GetResultStr());
        EXPECT_EQ(std::vector<std::string>{text}, Errors(log));
        EXPECT_EQ(0, op->GetAssetBundleInstanceID());
        EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-hero/CAB-hero")) << "its files are closed";
        EXPECT_FALSE(IsRegistered());
        op->Release();
    }
}

// A bundle object that could not be made (a failed allocation) was used unchecked.
TEST_F(AssetBundleLoadFromTest, ABundleObjectThatCannotBeMadeFailsTheLoadAndClosesItsFiles)
{
    // The bundle type's factory fails as an allocation would, for this test only.
    struct FailingBundleFactory
    {
        // TypeOf hands out a const pointer to the type that the object system itself uses, so the
        // cast changes the factory for the whole process until it is put back.
        Tavlo::Type* type = const_cast<Tavlo::Type*>(TypeOf<AssetBundle>());
        // Initialized through type, so it has to be declared after it: members are set up in
        // declaration order.
        Tavlo::Type::FactoryFunction saved = type->factory;
        FailingBundleFactory()
        {
            type->factory = [](MemLabelIdentifier, ObjectCreationMode) -> Object* { return nullptr; };
        }
        // Restores the factory when the scope ends, also if an assertion leaves it early.
        // Otherwise later loads in this process could not make a bundle object either.
        ~FailingBundleFactory() { type->factory = saved; }
    };
    TestBundleArchive archive;
    archive.withBundleObject = false; // so the load must make one
    const std::string path = WriteArchive("unmade.bundle", Archive(archive));
    {
        FailingBundleFactory failing;
        LogCapture log;
        Op* op = OpenAndIntegrate(path, CrcOf(archive), Op::kStorageInPlace);
        const std::string text =
            "The AssetBundle '" + path + "' can't be loaded because its AssetBundle object could not be created.";
        EXPECT_EQ(Op::kNotValidAssetBundle, op->GetResult());
        EXPECT_EQ(text, op->GetResultStr());
        EXPECT_EQ(std::vector<std::string>{text}, Errors(log));
        EXPECT_EQ(0, op->GetAssetBundleInstanceID());
        EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-hero/CAB-hero")) << "its files are closed";
        EXPECT_FALSE(IsRegistered());
        op->Release();
    }
    // The same archive loads once a bundle object can be made again: nothing of the failed load
    // is left mounted or open.
    TestBundleArchive whole;
    // The second archive holds the same file names, so a mount or stream left by the failed load
    // would get in the way of this one.
    const std::string wholePath = WriteArchive("whole.bundle", Archive(whole));
    Op* op = OpenAndIntegrate(wholePath, CrcOf(whole), Op::kStorageInPlace);
    EXPECT_EQ(Op::kSuccess, op->GetResult()) << op->GetResultStr();
    Unload(ExpectLoadedBundle(op->GetAssetBundleInstanceID()));
    op->Release();
}

TEST_F(AssetBundleLoadFromTest, UnreadableFilesEndWithoutBundleAndWithoutCodeInTheCommonPart)
{
    const std::string garbage = m_Folder.WriteFile("garbage.bundle", std::string(200, 'g'));
    for (const std::string& path : {m_Folder.PathOf("missing.bundle"), garbage})
    {
        LogCapture log;
        Op* op = OpenAndIntegrate(path, 0, Op::kStorageFailed);
        // The common part sets no code when an archive cannot be opened, so the result still reads
        // success. A caller must go by kStorageFailed, which comes with a code for a CRC mismatch
        // and without one here.
        EXPECT_EQ(Op::kSuccess, op->GetResult()) << path;
        EXPECT_EQ(0, op->GetAssetBundleInstanceID());
        ASSERT_EQ(1u, Errors(log).size()) << "only the reader's own error: " << log.Text();
        op->Release();
    }
}

TEST_F(AssetBundleLoadFromTest, ASecondBundleWithTheSameFilesFailsAndLeavesTheFirstAlone)
{
    TestBundleArchive archive;
    const std::string first = WriteArchive("first.bundle", Archive(archive));
    const std::string second = WriteArchive("second.bundle", Archive(archive));
    Op* loaded = OpenAndIntegrate(first, 0, Op::kStorageInPlace);
    AssetBundle* bundle = ExpectLoadedBundle(loaded->GetAssetBundleInstanceID());
    loaded->Release();
    ASSERT_NE(nullptr, bundle);

    LogCapture log;
    // Opening the second archive works. The clash is found only by the final step, which then must
    // not close the stream the first bundle uses.
    Op* op = OpenAndIntegrate(second, 0, Op::kStorageInPlace);
    const std::string text = "The AssetBundle '" + second +
                             "' can't be loaded because another AssetBundle with the same files is already loaded.";
    EXPECT_EQ(Op::kFilesAlreadyLoaded, op->GetResult());
    EXPECT_EQ(std::vector<std::string>{text}, Errors(log));
    op->Release();
    EXPECT_TRUE(IsRegistered());
    EXPECT_TRUE(GetPersistentManager().IsStreamLoaded("archive:/CAB-hero/CAB-hero"));
    // The range is a pair of iterators, and equal ones mean that the path is unknown. Resolving
    // the entry's object goes further than the registration check, as it needs the first bundle's
    // data.
    const AssetBundle::range entries = bundle->GetPathRange("assets/hero.asset");
    ASSERT_TRUE(entries.first != entries.second);
    EXPECT_NE(nullptr, ResolveAssetBundleObject(entries.first->second.asset.GetInstanceID()))
        << "the first bundle still reads its archive";
}

TEST_F(AssetBundleLoadFromTest, ACancelledLoadIsDoneAtOnceKeepsItsCodeAndLogsNothing)
{
    TestBundleArchive archive;
    const std::string path = WriteArchive("cancel.bundle", Archive(archive));
    Op* op = new Op(path);
    EXPECT_EQ(2, op->GetRefCount()) << "the creator's and the work's";
    EXPECT_EQ(Op::kStorageInPlace, op->InitializeAssetBundleStorage(path, 0));
    EXPECT_FALSE(op->IsDone());
    op->Cancel();
    EXPECT_TRUE(op->IsDone()) << "done as soon as a code is set";
    op->SetResult(Op::kDecompressFailed);
    EXPECT_EQ(Op::kCancelled, op->GetResult()) << "the first code wins";
    EXPECT_EQ("Cancelled loading AssetBundle '" + path + "'.", op->GetResultStr());
    LogCapture log;
    // A cancelled operation still has to be integrated: that step drops the work's reference, 2 to
    // 1, and leaves the opened files unregistered.
    op->IntegrateImmediately();
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(0, op->GetAssetBundleInstanceID());
    EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-hero/CAB-hero"));
    EXPECT_EQ(1, op->GetRefCount());
    op->Release();
}

TEST_F(AssetBundleLoadFromTest, TheTableMessagesNameTheSource)
{
    Op* op = new Op("src");
    // The position in the table is the code. Entry 2 is the general CRC text; a mismatch found by
    // the open carries its own text with both values instead.
    const char* expected[] = {"",
                              "Cancelled loading AssetBundle 'src'.",
                              "AssetBundle 'src' has invalid crc!",
                              "Failed to initialize cache for the AssetBundle 'src'.",
                              "The 'src' file is not a valid AssetBundle.",
                              "The AssetBundle 'src' can't be loaded because it doesn't have serialized data.",
                              "The AssetBundle 'src' can't be loaded because it was not built with the right version "
                              "or build target.",
                              "The AssetBundle 'src' can't be loaded because another AssetBundle with the same files "
                              "is already loaded.",
                              "Failed to read data for the AssetBundle 'src'.",
                              "Failed to decompress data for the AssetBundle 'src'.",
                              "The AssetBundle 'src' can't be loaded because of internal error."};
    for (int code = 0; code <= 10; ++code)
        EXPECT_EQ(expected[code], op->GetResultStr(code)) << code;
    // A code outside the table falls back to the text of internal error, code 10.
    EXPECT_EQ(expected[10], op->GetResultStr(-3));
    op->Release();
    op->Release();
}

TEST_F(AssetBundleLoadFromTest, ConcurrentResultsKeepOneCodeWithItsOwnText)
{
    for (int round = 0; round < 50; ++round)
    {
        Op* op = new Op("race");
        std::vector<std::thread> threads;
        // Eight threads offer codes 2 to 9, each with its code as text, so a mix shows at once:
        // code 5 with the text "7" means that two threads both got in. The text is a temporary
        // that dies with the call, so SetResult must keep a copy. The code is captured by value
        // because the loop changes it.
        for (int code = 2; code <= 9; ++code)
            threads.emplace_back([op, code] { op->SetResult(code, std::to_string(code).c_str()); });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_GE(op->GetResult(), 2);
        EXPECT_EQ(std::to_string(op->GetResult()), op->GetResultStr()) << "round " << round;
        op->Release();
        op->Release();
    }
}

TEST_F(AssetBundleLoadFromTest, BackgroundLoadsReachTheMainThreadThroughThePreloadManagerOnce)
{
    TestBundleArchive archive;
    const std::string good = WriteArchive("good.bundle", Archive(archive));
    // Same files as the good one, yet no clash: the bad load fails its check and never registers.
    const std::string bad = WriteArchive("bad.bundle", Archive(archive));
    Op* loads[2] = {new Op(good), new Op(bad)};
    loads[1]->SetCrc(1);
    EXPECT_EQ(Op::kStorageInPlace, loads[0]->InitializeAssetBundleStorage(good, 0));
    EXPECT_EQ(Op::kStorageFailed, loads[1]->InitializeAssetBundleStorage(bad, 0));
    EXPECT_TRUE(loads[1]->IsDone()) << "failed before integration";
    // Started after both opens, so the mismatch found above can only be in this log if it is
    // written at integration.
    LogCapture log;
    for (Op* op : loads)
    {
        // The failed load is handed over as well, since its error is logged on this way. The
        // work's reference ends and the preload manager holds one, so the count stays 2.
        op->IntegrateWithPreloadManager();
        EXPECT_EQ(2, op->GetRefCount()) << "the creator's and the preload manager's";
    }
    EXPECT_FALSE(loads[0]->IsDone()) << "a success waits for its integration";
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(loads[0]->IsDone());
    ExpectLoadedBundle(loads[0]->GetAssetBundleInstanceID());
    EXPECT_EQ(std::vector<std::string>{CrcText(1, CrcOf(archive), bad)}, Errors(log));
    for (Op* op : loads)
    {
        EXPECT_EQ(1, op->GetRefCount()) << "only the creator's is left";
        op->Release();
    }
}
