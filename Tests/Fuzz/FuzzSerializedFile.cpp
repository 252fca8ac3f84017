// Serialized files (the data folder's "globalgamemanagers", levels and ".assets", a bundle's
// files): the input is the file, opened from the memory file system through the real file reader
// (header, metadata, types with their trees, object table, script types, externals). Every listed
// object is then looked up, and the objects of the settings classes are produced and read from
// their stored bytes as the loader reads them (streamed, or safely through their stored tree).
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
// One fixed path serves all inputs: a run creates the file here and deletes it before returning,
// so the next run can create it again.
const char kPath[] = "mem:/fuzz/level0";
// Set once in LLVMFuzzerInitialize, after seed writing has been handled; WriteSeeds must not use
// it.
MemoryFileSystem* s_Files = nullptr;

// Build settings are left out: a record older than 5.0 ends the player by design (their own
// harness reads them, leaving those out).
bool IsReadClass(int classID)
{
    // Compares the persistent type IDs, which is the form GetProduceData reports for a stored
    // object.
    return classID == TypeOf<PlayerSettings>()->GetPersistentTypeID() ||
           classID == TypeOf<AssetBundleManifest>()->GetPersistentTypeID();
}

// The fields in native byte order, or swapped when kSwap is true. The writer works through a
// cache, so writing is completed before the bytes are taken.
template<bool kSwap>
std::vector<uint8_t> Streamed(PlayerSettings& settings)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    settings.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

void WriteSeeds(const std::string& folder)
{
    // LLVMFuzzerInitialize handles seed writing before its own StartRuntime call, so the runtime
    // has to be started here before any object is produced.
    fuzz::StartRuntime();
    const GlobalGameManagersFiles managers = MakeDefaultGlobalGameManagers({"Assets/Main.tavlo"});
    fuzz::WriteSeed(folder, "globalgamemanagers", managers.managers);
    fuzz::WriteSeed(folder, "globalgamemanagers.assets", managers.assets);

    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    settings->productName = core::string("Product");
    // Generated once: both byte orders and every format version below store this same tree, and
    // only the file around it changes.
    TypeTree tree;
    GenerateTypeTree(*settings, tree, kNoTransferInstructionFlags);
    // Runs across both loops, so the names go v17le0, v17be1, v16le2 and so on to v5be25: 13
    // versions in two byte orders, 26 files.
    int n = 0;
    for (uint32_t version : {17u, 16u, 15u, 14u, 13u, 12u, 11u, 10u, 9u, 8u, 7u, 6u, 5u})
        for (bool bigEndian : {false, true})
        {
            TestSerializedFile file;
            file.version = version;
            file.bigEndian = bigEndian;
            TestSerializedFile::Type type;
            type.classID = TypeOf<PlayerSettings>()->GetPersistentTypeID();
            type.tree = tree;
            file.types = {type};
            TestSerializedFile::Object object;
            object.pathID = 1;
            // The object's bytes must agree with the file's bigEndian flag. Swapping yields
            // big-endian data because the host is little-endian.
            object.data = bigEndian ? Streamed<true>(*settings) : Streamed<false>(*settings);
            file.objects = {object};
            file.scriptTypes = {{0, 11}};
            file.externals = {{"", TavloGUID(), 0, "library/shared.assets"}};
            file.userInformation = "fuzz";
            fuzz::WriteSeed(folder, "v" + std::to_string(version) + (bigEndian ? "be" : "le") + std::to_string(n++),
                            WriteTestSerializedFile(file));
        }
    DestroySingleObject(settings);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_Files = GetFileSystem().MountMemoryFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A failure here lies in the harness and not in the input, so it aborts instead of skipping
    // the run.
    if (!s_Files->CreateFileFromData(kPath, const_cast<uint8_t*>(data), size, false))
        abort();
    SerializedFile* file = TAVLO_NEW(SerializedFile, kMemSerialization)();
    ResourceImageGroup images;
    // An input the reader rejects skips the lookups but still reaches the Release and Delete
    // below, so nothing carries over to the next run.
    if (file->InitializeRead(kPath, images, 4096, 2, 0) == kSerializedFileRead)
    {
        dynamic_array<int64_t> ids(kMemTempAlloc);
        file->GetAllFileIDs(ids);
        for (const auto& entry : file->GetObjects())
        {
            // The lookups run for their own sake and their results are dropped; what matters is
            // that they cope with whatever offsets, sizes and types the input gave this ID.
            const int64_t id = entry.first;
            file->IsAvailable(id);
            file->GetType(id);
            file->GetByteStart(id);
            file->GetByteSize(id);
            file->GetTypeTree(id);
            int classID = 0;
            LocalSerializedObjectIdentifier script;
            MemLabelId label = kMemBaseObject;
            // classID is tested only once GetProduceData has succeeded; until then it holds just
            // the initial 0.
            if (!file->GetProduceData(id, classID, script, label) || !IsReadClass(classID))
                continue;
            Object* object = Object::Produce(Tavlo::Type::FindTypeByPersistentTypeID(classID), 0, kMemBaseObject,
                                             kCreateObjectDefault);
            if (object == nullptr)
                continue;
            const TypeTree* tree = nullptr;
            bool didSafeRead = false;
            // The outcome is not examined: an object whose read fails is destroyed like any other,
            // within the same pass.
            file->ReadObject(id, kCreateObjectDefault, false, &tree, &didSafeRead, *object);
            DestroySingleObject(object);
        }
        for (const SerializedFile::Type& type : file->GetTypes())
            if (type.GetOldType() != nullptr)
                type.GetOldType()->GetNodeCount();
    }
    // The reader goes first, since it was opened on the path that is deleted next.
    file->Release();
    s_Files->Delete(kPath, false);
    return 0;
}
