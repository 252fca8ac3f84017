/*
 * Builds a scene bundle's bytes in memory by filling one bundle record from all the scenes,
 * wrapping it in a serialized file, and passing the archive writer a shared-assets node and a
 * level node for each scene.
 */
#include "Tests/Support/SceneBundleWriter.h"

#include <map>

#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
const int32_t kAssetBundleClassID = 142;

// Null gives a file with no types and no objects, which still has a valid header and empty tables.
std::vector<uint8_t> SharedAssetsFile(const StoredAssetBundle* bundle)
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
    // An index into file.types, where the bundle's type is the sole entry.
    object.type = 0;
    StoredAssetBundle copy = *bundle;
    object.data = WriteStreamed<false>(copy);
    file.objects = {object};
    return WriteTestSerializedFile(file);
}
} // namespace

std::vector<uint8_t> WriteSceneBundleArchive(const std::string& bundleName, const std::vector<SceneBundleScene>& scenes)
{
    if (scenes.empty())
        return {};
    // The bundle object of a streamed-scene bundle: no assets and no preload table, a container
    // entry for each scene with no asset.
    StoredAssetBundle bundle;
    bundle.streamedScenes = true;
    bundle.name = core::string(bundleName.c_str());
    bundle.bundleName = bundle.name;
    // Keyed by path, so two scenes with the same path share one entry although each still gets its
    // own nodes.
    for (const SceneBundleScene& scene : scenes)
        bundle.container[core::string(scene.path.c_str())] = StoredAssetInfo();
    std::vector<archivetest::NodeData> nodes;
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        const std::string level = "BuildPlayer-" + scenes[i].name;
        // Scenes A and B give BuildPlayer-A.sharedAssets (with the bundle object), BuildPlayer-A,
        // BuildPlayer-B.sharedAssets (empty), BuildPlayer-B.
        nodes.push_back({level + ".sharedAssets", SharedAssetsFile(i == 0 ? &bundle : nullptr), 4});
        nodes.push_back({level, scenes[i].file, 4});
    }
    return archivetest::WriteCurrentArchive(nodes, archivetest::CurrentOptions());
}
