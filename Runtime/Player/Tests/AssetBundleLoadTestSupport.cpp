#include "Runtime/Player/Tests/AssetBundleLoadTestSupport.h"

#include <algorithm>
#include <map>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
const int32_t kAssetBundleClassID = 142;

// The bundle object's stored record: the asset at local identifier 2, and a probe entry naming
// local identifier 3 (never read) whose preload names local identifier 4, so that a dependency
// walk through the registry shows whether the bundle is registered.
StoredAssetBundle StoredBundle()
{
    StoredAssetBundle bundle;
    bundle.name = bundle.bundleName = core::string("hero");
    bundle.preloadTable = {{0, 2}, {0, 4}};
    bundle.container = {{core::string("assets/hero.asset"), {0, 1, {0, 2}}},
                        {core::string("assets/probe.asset"), {1, 1, {0, 3}}}};
    return bundle;
}

struct StoredAsset
{
    int32_t value = 7;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
    }
};
} // namespace

void AssetBundleLoadTest::TearDown()
{
    for (AssetBundle* bundle : m_Loaded)
        UnloadAssetBundle(*bundle, true);
    m_Loaded.clear();
    AssetBundleFileTest::TearDown();
}

std::vector<archivetest::NodeData> AssetBundleLoadTest::Nodes(const TestBundleArchive& archive)
{
    TestSerializedFile file;
    file.hasTypeTrees = false;
    TestSerializedFile::Type bundleType;
    bundleType.classID = kAssetBundleClassID;
    TestSerializedFile::Type assetType;
    assetType.classID = kTestBundleAssetClassID;
    file.types = {bundleType, assetType};
    StoredAsset asset;
    if (archive.withBundleObject)
    {
        StoredAssetBundle bundle = StoredBundle();
        TestSerializedFile::Object object;
        object.pathID = 1;
        object.type = 0;
        object.data = WriteStreamed<false>(bundle);
        file.objects.push_back(object);
    }
    TestSerializedFile::Object object;
    object.pathID = 2;
    object.type = 1;
    object.data = WriteStreamed<false>(asset);
    file.objects.push_back(object);
    return {{archive.cab, WriteTestSerializedFile(file), archive.serializedFlags},
            {archive.cab + ".resource", archivetest::MakeRandom(archive.resourceSize), 0}};
}

archivetest::Bytes AssetBundleLoadTest::Archive(const TestBundleArchive& archive)
{
    archivetest::CurrentOptions options;
    options.kind = archive.kind;
    options.lzmaLevel = 1;
    return archivetest::WriteCurrentArchive(Nodes(archive), options);
}

uint32_t AssetBundleLoadTest::CrcOf(const TestBundleArchive& archive)
{
    const archivetest::Bytes data = archivetest::ConcatenateNodes(Nodes(archive));
    return CRC32(data.data(), data.size());
}

std::string AssetBundleLoadTest::WriteArchive(const std::string& name, const archivetest::Bytes& bytes, size_t prefix)
{
    std::string contents(prefix, 'x');
    contents.append(bytes.begin(), bytes.end());
    return m_Folder.WriteFile(name, contents);
}

AssetBundle* AssetBundleLoadTest::ExpectLoadedBundle(int instanceID, const std::string& cab)
{
    AssetBundle* bundle = dynamic_pptr_cast<AssetBundle>(Object::IDToPointer(instanceID));
    EXPECT_NE(nullptr, bundle) << instanceID;
    if (bundle == nullptr)
        return nullptr;
    m_Loaded.push_back(bundle);
    EXPECT_NE(nullptr, bundle->m_ArchiveStorage) << "the bundle owns the archive";
    EXPECT_TRUE(IsRegistered(cab));
    const AssetBundle::range entries = bundle->GetPathRange("assets/hero.asset");
    EXPECT_TRUE(entries.first != entries.second) << "the stored container was read";
    if (entries.first != entries.second)
    {
        Object* asset = ResolveAssetBundleObject(entries.first->second.asset.GetInstanceID());
        EXPECT_NE(nullptr, asset) << "the asset is read out of the archive";
        EXPECT_EQ("archive:/" + cab + "/" + cab, GetPersistentManager().GetPathName(asset ? asset->GetInstanceID() : 0));
    }
    return bundle;
}

bool AssetBundleLoadTest::IsRegistered(const std::string& cab)
{
    const std::string path = "archive:/" + cab + "/" + cab;
    dynamic_array<int> list(kMemTempAlloc);
    list.push_back(GetPersistentManager().GetInstanceIDFromPathAndFileID(path, 3));
    const int needed = GetPersistentManager().GetInstanceIDFromPathAndFileID(path, 4);
    GetAssetBundleManager().CollectPreloadDataDependencies(nullptr, {ConstantString("hero", kMemString)}, false, list);
    return std::find(list.begin(), list.end(), needed) != list.end();
}

void AssetBundleLoadTest::Unload(AssetBundle* bundle)
{
    m_Loaded.erase(std::remove(m_Loaded.begin(), m_Loaded.end(), bundle), m_Loaded.end());
    UnloadAssetBundle(*bundle, true);
}

std::vector<std::string> AssetBundleLoadTest::Errors(const LogCapture& log)
{
    std::vector<std::string> errors;
    for (const LogCapture::Line& line : log.Lines())
        if (line.type == kLogTypeError)
            errors.push_back(line.text.substr(0, line.text.find('\n')));
    return errors;
}
