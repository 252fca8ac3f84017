// The two-system real-time GI game: two systems in one atlas, solved by the kit in the player.
#include "Tests/Support/SampleGameGITwoSystemWriter.h"

#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// The player finds the scene's GI folder from the scene's path in the build ("level0").
const char kTwoSystemGIFolder[] = "GI/level0";

// The index is added to the first half alone: system 0 gets 0x7B20 and system 1 gets 0x7B21, both
// with 0x2515 as the second half.
Geo::GeoGuid TwoSystemGuid(int system)
{
    return Geo::GeoGuid::Create(0x7B20 + uint64_t(system), 0x2515);
}

// Names the system's files on disk and its entry in the scene mapping, and gives
// GITwoSystemGameHash its text. All of these must come from here, or the mapping would refer to
// files of another name.
Hash128 TwoSystemHash(int system)
{
    return Hash128(0x25157E30 + uint64_t(system), 0xB0D1);
}

// Writes both systems' files first and hands the mapping to the lighting settings last, so a
// failure returns with the settings unchanged, though files already written stay in the folder.
bool AddTwoSystems(const std::string& dataFolder, LightmapSettings& lighting, std::string* error)
{
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8;
    atlas.atlasHash = Hash128(0xA7A5, 2);
    std::vector<EnlightenSystemInformation> systems;
    // Red and blue are swapped between the two, so a texel's colour tells which system lit it.
    const Enlighten::Rgb emissions[2] = {{1.0F, 0.5F, 0.25F}, {0.25F, 0.5F, 1.0F}};
    const std::string giFolder = dataFolder + "/" + kTwoSystemGIFolder;
    for (int i = 0; i < 2; ++i)
    {
        // The same guid goes into the written system and, as its two halves, into the input hash
        // of the mapping's entry.
        const Geo::GeoGuid guid = TwoSystemGuid(i);
        EnlightenSystemInformation system;
        system.inputSystemHash = Hash128(guid.A, guid.B);
        system.radiositySystemHash = TwoSystemHash(i);
        system.atlasOffsetX = 2;
        // Both systems start at column 2, in rows 3 and 5, so row 4 lies between them and belongs
        // to neither.
        system.atlasOffsetY = kGITwoSystemGameRows[i];
        systems.push_back(system);
        if (!WriteEnlightenSystemFiles(giFolder, system.radiositySystemHash,
                                       MakeFacingPatchesSystem(guid, emissions[i], 0.8F, 0.5F)))
            return Fail(error, "cannot write the GI system files in " + giFolder);
    }
    EnlightenSceneMapping mapping;
    // Of the lists passed here, the systems and the single atlas are the ones with entries.
    if (!mapping.SetData({}, systems, {}, {atlas}, {}))
        return Fail(error, "cannot make the GI scene mapping");
    lighting.SetEnlightenSceneMapping(mapping);
    return true;
}
} // namespace

std::string GITwoSystemGameHash(int system)
{
    return Hash128ToString(TwoSystemHash(system));
}

// The first two characters of the hash name the subfolder: a hash starting "ab" with extension
// "ecm" gives "ab/ab....ecm". The extension comes without its leading dot.
std::string GITwoSystemGameRelativeFile(int system, const std::string& extension)
{
    const std::string hash = GITwoSystemGameHash(system);
    return hash.substr(0, 2) + "/" + hash + "." + extension;
}

std::string GITwoSystemGameFile(const std::string& folder, int system, const std::string& extension)
{
    return folder + "/" + kTwoSystemGIFolder + "/" + GITwoSystemGameRelativeFile(system, extension);
}

bool WriteGITwoSystemGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // A path without a slash is kept whole, since npos + 1 wraps to 0.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "GITwoSystemTexels", "PlayerScripts", scriptAssembly.c_str());
    GameObject& probe = made.Root("GI Texels");
    made.ScriptLater(probe, script);
    made.ActivateAndAddScripts({&cameraObject, &probe});

    LightmapSettings& lighting = *made.Asset<LightmapSettings>();
    lighting.GetGISettings().m_EnableRealtimeLightmaps = true;
    // The ambient light is flat black, as is the camera's background, so neither adds light to
    // that of the emitting patches.
    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    // The mapping has to be in the lighting settings before they are written with the scene.
    if (!AddTwoSystems(folder, lighting, error))
        return false;

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lighting);
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(probe);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    // A manager's identifier is its context index plus one.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // Scene and managers both refer to the script as object 2 of the shared assets, so these two
    // numbers and the one it is added under must change together.
    scene.AddExternal(script, kSharedAssetsFile, 2);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    assets.Add(script, 2);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The copy keeps the name given to SetAssemblyNames and to the script, by which the assembly
    // is referred to.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
