/*
 * Builds settings objects in memory, streams each one through its own transfer and packs the
 * results into two serialized files. The three public functions are layers: the first assembles
 * the file descriptions, the second turns them into bytes and the third puts those bytes on disk,
 * so a caller can stop at the stage it needs. Neither file carries type trees, so a reader has to
 * know the layouts of the classes itself.
 */
#include "Tests/Support/GlobalGameManagersWriter.h"

#include <cstdio>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
// Through the object's own virtual transfer: the classes' templates are built inside the engine.
std::vector<uint8_t> Streamed(Object& object)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    // Must come before Bytes, or data still in the writer's cache would be left out.
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// Appends one type and one object that refers to it. Types are not shared: a second object of the
// same class gets a type entry of its own.
void Add(TestSerializedFile& file, int32_t classID, int64_t pathID, std::vector<uint8_t> data)
{
    TestSerializedFile::Type type;
    type.classID = classID;
    file.types.push_back(type);
    TestSerializedFile::Object object;
    object.pathID = pathID;
    // The index of the type just pushed, so the first object added has type 0 and the second type
    // 1.
    object.type = int32_t(file.types.size() - 1);
    object.data = std::move(data);
    file.objects.push_back(object);
}

// Replaces an existing file. An empty vector succeeds and leaves an empty file.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, since buffered data may fail to reach the disk only at that point.
    return fclose(file) == 0 && written;
}
} // namespace

GlobalGameManagersTestFiles MakeDefaultGlobalGameManagersTestFiles(const std::vector<std::string>& scenes,
                                                                   const PlayerSettingsEdit& editPlayerSettings,
                                                                   const std::vector<std::string>& preloadedPlugins)
{
    // A manager of slot s is the object of file identifier s + 1.
    TestSerializedFile managers;
    managers.hasTypeTrees = false;
    PlayerSettings player(kMemBaseObject, kCreateObjectDefault);
    player.Reset();
    // An empty std::function throws when called, so the default argument has to be skipped here.
    if (editPlayerSettings)
        editPlayerSettings(player);
    // The names the player files its preferences and logs under.
    player.companyName = "unknown";
    // Both names are set after the edit, so whatever the callback gave them is overwritten.
    player.productName = "unknown";
    Add(managers, 129, ManagerContext::kPlayerSettings + 1, Streamed(player));
    // In file identifier order; the input manager with its default axes.
    InputManager input(kMemBaseObject, kCreateObjectDefault);
    Add(managers, 13, ManagerContext::kInputManager + 1, Streamed(input));
    GraphicsSettings graphics(kMemBaseObject, kCreateObjectDefault);
    Add(managers, 30, ManagerContext::kGraphicsSettings + 1, Streamed(graphics));
    BuildSettings build(kMemBaseObject, kCreateObjectDefault);
    build.m_Version = kTavloBuildVersion;
    for (const std::string& scene : scenes)
        build.scenes.push_back(scene.c_str());
    for (const std::string& plugin : preloadedPlugins)
        build.preloadedPlugins.push_back(plugin.c_str());
    Add(managers, 141, ManagerContext::kBuildSettings + 1, Streamed(build));
    QualitySettings quality(kMemBaseObject, kCreateObjectDefault);
    quality.Reset();
    Add(managers, 47, ManagerContext::kQualitySettings + 1, Streamed(quality));
    // No start-up methods: an empty manager.
    RuntimeInitializeOnLoadManager initializers(kMemBaseObject, kCreateObjectDefault);
    Add(managers, 300, ManagerContext::kRuntimeInitializeOnLoadManager + 1, Streamed(initializers));

    TestSerializedFile assets;
    assets.hasTypeTrees = false;
    PreloadData preload(kMemBaseObject, kCreateObjectDefault);
    // The only object of the second file, with file identifier 1; it belongs to no manager slot.
    Add(assets, 150, 1, Streamed(preload));
    return {managers, assets};
}

GlobalGameManagersFiles MakeDefaultGlobalGameManagers(const std::vector<std::string>& scenes,
                                                      const PlayerSettingsEdit& editPlayerSettings)
{
    // The plug-in list is left at its default here, so callers who need plug-ins start from the
    // function above.
    const GlobalGameManagersTestFiles files = MakeDefaultGlobalGameManagersTestFiles(scenes, editPlayerSettings);
    return {WriteTestSerializedFile(files.managers), WriteTestSerializedFile(files.assets)};
}

bool WriteDefaultGlobalGameManagers(const std::string& folder, const std::vector<std::string>& scenes,
                                    const PlayerSettingsEdit& editPlayerSettings)
{
    const GlobalGameManagersFiles files = MakeDefaultGlobalGameManagers(scenes, editPlayerSettings);
    // The folder must already exist, as fopen does not create it. If the first file fails the
    // second is not tried; if the second fails the first stays on disk.
    return WriteBytes(folder + "/globalgamemanagers", files.managers) &&
           WriteBytes(folder + "/globalgamemanagers.assets", files.assets);
}
