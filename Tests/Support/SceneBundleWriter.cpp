#include "Tests/Support/SceneBundleWriter.h"

#include <map>

#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
const int32_t kAssetBundleClassID = 142;

// The bundle object of a streamed-scene bundle: no assets and no preload table, a container
// entry for each scene with no asset.
struct StoredSceneBundle
{
    core::string name;
    std::vector<StoredReference> preloadTable;
    std::map<core::string, StoredAssetInfo> container;
    StoredAssetInfo mainAsset;
    uint32_t runtimeCompatibility = 1;
    core::string bundleName;
    std::vector<core::string> dependencies;
    bool streamedScenes = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(preloadTable, "m_PreloadTable");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        transfer.Transfer(runtimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(bundleName, "m_AssetBundleName");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(streamedScenes, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
};

std::vector<uint8_t> SharedAssetsFile(const StoredSceneBundle* bundle)
{
    TestSerializedFile file;
    file.hasTypeTrees = false;
    if (bundle == nullptr)
        return WriteTestSerializedFile(file);
    TestSerializedFile::Type type;
    type.classID = kAssetBundleClassID;
    file.types = {type};
    TestSerializedFile::Object object;
    object.pathID = 1;
    object.type = 0;
    StoredSceneBundle copy = *bundle;
    object.data = WriteStreamed<false>(copy);
    file.objects = {object};
    return WriteTestSerializedFile(file);
}
} // namespace

std::vector<uint8_t> WriteSceneBundleArchive(const std::string& bundleName, const std::vector<SceneBundleScene>& scenes)
{
    if (scenes.empty())
        return {};
    StoredSceneBundle bundle;
    bundle.name = core::string(bundleName.c_str());
    bundle.bundleName = bundle.name;
    for (const SceneBundleScene& scene : scenes)
        bundle.container[core::string(scene.path.c_str())] = StoredAssetInfo();
    std::vector<archivetest::NodeData> nodes;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const std::string level = "BuildPlayer-" + scenes[i].name;
        nodes.push_back({level + ".sharedAssets", SharedAssetsFile(i == 0 ? &bundle : nullptr), 4});
        nodes.push_back({level, scenes[i].file, 4});
    }
    return archivetest::WriteCurrentArchive(nodes, archivetest::CurrentOptions());
}
