/*
 * Takes a bundle archive from an opened reader to a registered AssetBundle.
 * InitializeAssetBundleStorage opens and checks the archive, and TryToLoadAndInitializeAssetBundle
 * later mounts it, opens its serialized files and calls InitializeAssetBundle to find or make the
 * bundle object. Ownership of the reader and the output folder passes to the bundle in that last
 * call; up to then each failure has to undo the mount and the open files. Failures are reported
 * through SetResult, which keeps the first code.
 */
#include "Runtime/Player/AssetBundleLoadFromAsyncOperation.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/Archive/AssetBundleFileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/UnloadAssetBundle.h"

namespace
{
// Tested as a bit, so other flags may be set too: 5 passes, 3 does not.
const uint32_t kSerializedFileNodeFlag = 4;
// What the bundle's files are opened with: read as part of an archive, no slice.
const uint32_t kBundleFileTransferFlags = 256;
const AwakeFromLoadMode kBundleCreatedAwakeMode = 4;

// Each text holds exactly one %s, which GetResultStr fills with the source; a new text must keep
// to that.
const char* ResultFormat(int32_t code)
{
    switch (code)
    {
        case AssetBundleLoadFromAsyncOperation::kCancelled: return "Cancelled loading AssetBundle '%s'.";
        case AssetBundleLoadFromAsyncOperation::kCrcMismatch: return "AssetBundle '%s' has invalid crc!";
        case AssetBundleLoadFromAsyncOperation::kCacheFailed:
            return "Failed to initialize cache for the AssetBundle '%s'.";
        case AssetBundleLoadFromAsyncOperation::kNotValidAssetBundle: return "The '%s' file is not a valid AssetBundle.";
        case AssetBundleLoadFromAsyncOperation::kNoSerializedData:
            return "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
        case AssetBundleLoadFromAsyncOperation::kNotCompatible:
            return "The AssetBundle '%s' can't be loaded because it was not built with the right version or build "
                   "target.";
        case AssetBundleLoadFromAsyncOperation::kFilesAlreadyLoaded:
            return "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already "
                   "loaded.";
        case AssetBundleLoadFromAsyncOperation::kReadFailed: return "Failed to read data for the AssetBundle '%s'.";
        case AssetBundleLoadFromAsyncOperation::kDecompressFailed:
            return "Failed to decompress data for the AssetBundle '%s'.";
        default: return "The AssetBundle '%s' can't be loaded because of internal error.";
    }
}

// Holds the persistent manager's lock until released or out of scope.
class PersistentManagerLock
{
public:
    PersistentManagerLock() { GetPersistentManager().Lock(); }
    ~PersistentManagerLock() { Unlock(); }
    // May be called more than once: m_Held makes the destructor skip a lock that was released
    // early.
    void Unlock()
    {
        if (m_Held)
            GetPersistentManager().Unlock();
        m_Held = false;
    }

private:
    bool m_Held = true;
};
} // namespace

AssetBundleLoadFromAsyncOperation::AssetBundleLoadFromAsyncOperation(const std::string& source) : m_Source(source)
{
    Retain(); // the work in flight
}

AssetBundleLoadFromAsyncOperation::~AssetBundleLoadFromAsyncOperation()
{
    // Releases the reader only if no bundle took it over, since the handover sets the pointer to
    // null.
    DeleteStorage();
    ReleaseAssetBundleArchiveFolder(m_ArchiveFolder, m_ArchiveFolderIsCached);
}

bool AssetBundleLoadFromAsyncOperation::IsDone()
{
    // A failure or a cancel counts as done at once, even while a worker is still busy or the final
    // step is waiting in the queue.
    return GetResult() != kSuccess || PreloadManagerOperation::IsDone();
}

void AssetBundleLoadFromAsyncOperation::SetResult(int32_t code, const char* text)
{
    if (code == kSuccess)
        return;
    // The winner of the exchange stores its text under the lock it took first, so a reader that
    // takes the lock never sees a code with another code's message.
    AutoLock lock(m_ResultLock);
    int32_t expected = kSuccess;
    // Succeeds only while the code is still 0. After Cancel has stored 1, a later kReadFailed
    // finds 1 and leaves both the code and its message alone.
    if (!m_Result.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    // The overload that takes a code does not lock, so it can be called with m_ResultLock held.
    m_ResultString = text != nullptr ? std::string(text) : GetResultStr(code);
}

void AssetBundleLoadFromAsyncOperation::Cancel()
{
    SetResult(kCancelled);
}

std::string AssetBundleLoadFromAsyncOperation::GetResultStr() const
{
    AutoLock lock(m_ResultLock);
    return m_ResultString;
}

std::string AssetBundleLoadFromAsyncOperation::GetResultStr(int32_t code) const
{
    if (code == kSuccess)
        return std::string();
    return Format(ResultFormat(code), m_Source.c_str());
}

void AssetBundleLoadFromAsyncOperation::DeleteStorage()
{
    if (m_ArchiveStorage != nullptr)
        m_ArchiveStorage->Release();
    m_ArchiveStorage = nullptr;
}

// Leaves a reader in m_ArchiveStorage only for kStorageInPlace. A failed open sets no result code
// here, so the caller decides whether that is an error.
int AssetBundleLoadFromAsyncOperation::InitializeAssetBundleStorage(const std::string& path, uint64_t offset)
{
    DeleteStorage();
    m_ArchiveStorage = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    if (m_ArchiveStorage->Initialize(path.c_str(), offset) != 0)
    {
        DeleteStorage();
        return kStorageFailed;
    }
    // Such an archive cannot be used where it lies, and the checksum is not tested on this path.
    if (!m_ArchiveStorage->IsDirectoryComplete() || m_ArchiveStorage->HasStreamBlocks())
    {
        m_ArchiveStorage->MakeStorageUnused();
        DeleteStorage();
        return kStorageMustConvert;
    }
    if (!IsCrc32Valid())
    {
        m_ArchiveStorage->MakeStorageUnused();
        DeleteStorage();
        return kStorageFailed;
    }
    m_ArchiveStorage->MakeStorageUnused();
    return kStorageInPlace;
}

bool AssetBundleLoadFromAsyncOperation::IsCrc32Valid()
{
    if (m_ArchiveStorage == nullptr)
        return false;
    if (m_Crc == 0)
        return true;
    uint64_t total = 0;
    // The checksum covers the uncompressed data, so the length is the sum of the uncompressed
    // block sizes.
    for (const ArchiveStorageHeader::StorageBlock& block : m_ArchiveStorage->GetBlocksInfo().blocks)
        total += block.uncompressedSize;

    uint32_t crc = CRCBegin();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCrcChunkSize]);
    for (uint64_t position = 0; position < total;)
    {
        // A total of 70000 bytes is read as 32768, 32768 and 4464.
        const uint64_t piece = std::min<uint64_t>(kCrcChunkSize, total - position);
        uint64_t read = 0;
        // A read of zero bytes must end the loop, because position would no longer advance. The
        // checksum then covers just the bytes fed so far.
        if (!m_ArchiveStorage->Read(position, piece, buffer.get(), &read) || read == 0)
            break;
        crc = CRCFeed(crc, buffer.get(), size_t(read));
        // Advances by what was really read, so a short read continues at the right place.
        position += read;
    }
    crc = CRCDone(crc);
    if (crc == m_Crc)
        return true;
    const std::string text = Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                    m_Crc, crc, m_Source.c_str());
    SetResult(kCrcMismatch, text.c_str());
    return false;
}

bool AssetBundleLoadFromAsyncOperation::IsDirectoryInfoValid(const ArchiveStorageHeader::DirectoryInfo& directory) const
{
    for (const ArchiveStorageHeader::Node& node : directory.nodes)
        if ((node.flags & kSerializedFileNodeFlag) != 0)
            return true;
    return false;
}

bool AssetBundleLoadFromAsyncOperation::TryToLoadAndInitializeAssetBundle()
{
    // A cancel or an earlier failure may have come in before this step, so the reader is dropped
    // without being mounted.
    if (GetResult() != kSuccess)
    {
        DeleteStorage();
        return false;
    }
    // No reader and no code means there was nothing to load. The result stays 0 and PrintError
    // logs nothing.
    if (m_ArchiveStorage == nullptr)
        return false;

    std::vector<std::string> files;
    const std::vector<ArchiveStorageHeader::Node>& nodes = m_ArchiveStorage->GetDirectoryInfo().nodes;
    if (!nodes.empty())
    {
        // The first node's path gives the prefix for the whole archive. It is set before
        // AddArchive, and the file paths below are built from the same node so that they lead into
        // the mount.
        m_ArchiveStorage->SetMountPrefix(GetAssetBundlePrefix(nodes.front().path));
        const std::string prefix = GetAbsoluteAssetBundlePrefix(nodes.front().path);
        for (const ArchiveStorageHeader::Node& node : nodes)
            if ((node.flags & kSerializedFileNodeFlag) != 0)
                files.push_back(AppendPathName(prefix, node.path));
    }
    if (files.empty())
    {
        SetResult(kNoSerializedData);
        return false;
    }

    PersistentManager& manager = GetPersistentManager();
    // Held from the test for open files through the compatibility tests: no other load can open
    // the same files in between.
    PersistentManagerLock lock;
    for (const std::string& path : files)
    {
        // Nothing is mounted or opened yet, so this exit has nothing to undo.
        if (manager.IsStreamLoaded(path))
        {
            lock.Unlock();
            SetResult(kFilesAlreadyLoaded);
            return false;
        }
    }

    AssetBundleFileSystem* bundleFileSystem = GetAssetBundleFileSystem();
    // The mount must come before LoadFileStream, whose paths point into the archive.
    bundleFileSystem->AddArchive(m_ArchiveStorage);
    // Undoes the steps in reverse: the streams are closed before the archive they read from is
    // removed. The reader itself stays in m_ArchiveStorage for the destructor to release.
    const auto giveUp = [&](int32_t code, const char* text) {
        lock.Unlock();
        SetResult(code, text);
        UnloadAssetBundleFileStreams(files);
        bundleFileSystem->RemoveArchive(m_ArchiveStorage);
        return false;
    };
    for (const std::string& path : files)
        if (!manager.LoadFileStream(path, path, kBundleFileTransferFlags, 0, 0xFFFFFFFFu))
            return giveUp(kNotCompatible, nullptr);
    // These tests look at the opened files; InitializeAssetBundle tests the bundle object itself
    // later.
    if (m_TestCompatibility)
    {
        std::string error;
        for (const std::string& path : files)
            if (!TestAssetBundleCompatibility(path, m_Source, error))
                return giveUp(kNotCompatible, error.c_str());
    }
    lock.Unlock();
    // The files are known not to be empty here, so front() is valid.
    if (InitializeAssetBundle(files.front()))
        return true;
    // A bundle that took the archive unloaded it with itself; one that never came to be leaves
    // the files and the mount to close here.
    if (m_ArchiveStorage != nullptr)
    {
        UnloadAssetBundleFileStreams(files);
        bundleFileSystem->RemoveArchive(m_ArchiveStorage);
    }
    return false;
}

bool AssetBundleLoadFromAsyncOperation::InitializeAssetBundle(const std::string& path)
{
    PersistentManager& manager = GetPersistentManager();
    const Tavlo::Type* bundleType = TypeOf<AssetBundle>();
    // Used only before the handover, so m_ArchiveStorage is still set and the caller closes the
    // files and the mount.
    const auto cannotCreate = [this] {
        SetResult(kNotValidAssetBundle,
                  Format("The AssetBundle '%s' can't be loaded because its AssetBundle object could not be created.",
                         m_Source.c_str())
                      .c_str());
        return false;
    };
    // A runtime without its classes has no bundle type to look for or make.
    if (bundleType == nullptr)
        return cannotCreate();
    AssetBundle* bundle = nullptr;
    // The bundle object is looked for under local identifiers 1 and 2, in that order. The first
    // one whose type derives from AssetBundle ends the search, even if reading it yields no
    // object; a new bundle is then made below.
    for (const long long local : {1LL, 2LL})
    {
        const Tavlo::Type* type = manager.GetTypeFromPathAndFileID(path, local);
        if (type == nullptr || !type->IsDerivedFrom(bundleType))
            continue;
        const int instanceID = manager.GetInstanceIDFromPathAndFileID(path, local);
        Object* object = Object::IDToPointer(instanceID);
        // An object already in memory is used as it is and not read a second time.
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(instanceID);
        bundle = dynamic_pptr_cast<AssetBundle>(object);
        break;
    }
    if (bundle == nullptr)
    {
        // Produced with identifier 0, the bundle gets a runtime instance identifier.
        bundle = static_cast<AssetBundle*>(Object::Produce(bundleType, 0, kMemBaseObject, kCreateObjectDefault));
        if (bundle == nullptr)
            return cannotCreate();
        bundle->Reset();
        bundle->AwakeFromLoad(kBundleCreatedAwakeMode);
        bundle->m_RuntimeCompatibility = 0;
    }

    // The one reference moves to the bundle without a Retain, so the pointer must be cleared here.
    // The null also tells TryToLoadAndInitializeAssetBundle that the bundle now answers for the
    // files and the mount.
    bundle->m_ArchiveStorage = m_ArchiveStorage;
    m_ArchiveStorage = nullptr;
    bundle->m_ArchiveFolder = m_ArchiveFolder;
    bundle->m_ArchiveFolderIsCached = m_ArchiveFolderIsCached;
    // Cleared so that the destructor does not give up a folder the bundle now holds.
    m_ArchiveFolder.clear();

    if (m_TestCompatibility)
    {
        std::string error;
        if (!TestAssetBundleCompatibility(*bundle, m_Source, error))
        {
            // The code is set before the unload, which also disposes of the archive that was just
            // handed over; the bundle must not be used afterwards.
            SetResult(kNotCompatible, error.c_str());
            UnloadAssetBundle(*bundle, true);
            return false;
        }
    }
    // Registered before the identifier is stored, so a thread that reads a non-zero identifier can
    // rely on the bundle having been registered.
    GetAssetBundleManager().RegisterAssetBundle(bundle);
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}

void AssetBundleLoadFromAsyncOperation::PrintError() const
{
    // Keeps the code and its message together while logging; GetResult reads only the atomic and
    // does not lock again.
    AutoLock lock(m_ResultLock);
    const int32_t result = GetResult();
    if (result != kSuccess && result != kCancelled)
        ErrorString(m_ResultString.c_str());
}

void AssetBundleLoadFromAsyncOperation::IntegrateMainThread()
{
    if (!TryToLoadAndInitializeAssetBundle())
        PrintError();
}

void AssetBundleLoadFromAsyncOperation::IntegrateWithPreloadManager()
{
    GetPreloadManager().AddToQueue(this);
    // Must stay the last statement: once the work's reference is gone, the operation may be
    // destroyed.
    Release();
}

void AssetBundleLoadFromAsyncOperation::IntegrateImmediately()
{
    if (!TryToLoadAndInitializeAssetBundle())
        PrintError();
    // Never queued, so nothing else marks it finished for a handle that polls it.
    SetStatus(kStatusDone);
    // Comes after SetStatus because the operation may die here if the creator has already let go.
    Release();
}
