/*
 * Writes the data folders of small VR test games whose scenes hold flat-coloured cubes. Each
 * public function fills one VRCubeGame and passes it to WriteVRCubeGame, which makes the objects
 * in memory, sorts them into several serialized files and writes these near its end. An object
 * that refers to one in another file needs an external entry with that file and the object's local
 * ID, so assets are added before their IDs are asked for. Native libraries are copied in last.
 */
#include "Tests/Support/SampleGameVRWriter.h"

#include <initializer_list>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerSettingsSplashScreen.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SkyAndFilterAssets.h"

using namespace SampleGameObjects;

namespace
{
// Runs the object's own virtual transfer against a binary writer and returns the bytes, the form
// in which a TestSerializedFile::Object holds its data. CompleteWriting comes before Bytes, so
// that what the cached writer still holds is in the block when it is read.
std::vector<uint8_t> Streamed(Object& object)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// The game's settings files with the build settings written again as they are made there (this
// engine's version, the one scene) and the VR devices enabled; with splash, the player's splash
// screen on (no logos, nothing drawn over it), else off.
bool MakeVRSettingsFiles(GlobalGameManagersTestFiles& files, const std::vector<std::string>& devices,
                         const std::vector<std::string>& plugins, bool splash, std::string* error)
{
    files = MakeGameSettingsFiles();
    // The splash variant replaces the files made above as a whole, so a change made to them before
    // this point would be lost; the build settings are rewritten below, on whichever set was
    // chosen.
    if (splash)
        files = MakeDefaultGlobalGameManagersTestFiles({"Assets/Scenes/Main.scene"},
                                                       [](PlayerSettings& player)
                                                       {
                                                           PlayerSettingsSplashScreen& settings =
                                                               player.GetSplashScreenSettings();
                                                           settings.m_ShowTavloSplashScreen = true;
                                                           settings.m_ShowTavloSplashLogo = false;
                                                           settings.m_SplashScreenOverlayOpacity = 0.0F;
                                                           player.displayResolutionDialog = 0;
                                                       });
    for (TestSerializedFile::Object& object : files.managers.objects)
    {
        // Path IDs in the managers file are the manager's index plus one: index 0 would sit at
        // path ID 1. The script mapper and the Mono manager are stored by the same rule further
        // down.
        if (object.pathID != ManagerContext::kBuildSettings + 1)
            continue;
        // A fresh object, not an edit of the stored one: whatever the old build settings held is
        // dropped, so the version and the scene have to be set again next to the VR lists.
        BuildSettings build(kMemBaseObject, kCreateObjectDefault);
        build.m_Version = kTavloBuildVersion;
        build.scenes.push_back("Assets/Scenes/Main.scene");
        for (const std::string& device : devices)
            build.enabledVRDevices.push_back(device.c_str());
        for (const std::string& plugin : plugins)
            build.preloadedPlugins.push_back(plugin.c_str());
        object.data = Streamed(build);
        return true;
    }
    return Fail(error, "the settings files hold no build settings");
}

// What differs between the games. The flags default to off, and an empty scriptClass means that no
// probe object is made and no script or Mono manager is added. The positions and the background
// are given no value here, so each game's function sets them.
struct VRCubeGame
{
    std::vector<std::string> devices;
    // Library names without prefix and suffix: VRHeadset goes with the copied file
    // libVRHeadset.so.
    std::vector<std::string> plugins;
    Vector3f cameraPosition;
    Vector3f cubePosition;
    float cubeSize = 0.5F;
    ColorRGBAf background;
    // The built-in screen-clear shader, whose pass 7 the lens mask draws with: here eight passes of
    // the vertex colour shader, so the mask's transparent black lands as it is.
    bool clearShader = false;
    // A behaviour of the player scripts' fixture assembly on a root of its own ("Probe").
    std::string scriptClass;
    // The player's splash screen on, with what the VR splash draws: the built-in splash texture (a
    // flat kVRSplashTextureColor of kVRSplashTextureWidth x kVRSplashTextureHeight), the built-in
    // quad and the GUI texture shader.
    bool splash = false;
    // The blue, yellow and magenta cubes of the head-turn game besides the red one.
    bool sideCube = false;
};

// A readable RGBA32 texture of one colour; null when it cannot be made. The caller destroys it.
Texture2D* MakeFlatTexture(const char* name, int width, int height, ColorRGBA32 color)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    // A texture that cannot be initialised is destroyed here, so the caller gets either a filled
    // texture to own or null with nothing to release.
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    // One entry for each pixel: 64 x 32 = 2048 for the splash texture.
    const std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height), color);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    return texture;
}

const int64_t kSplashTextureResourceID = 10403;
const int64_t kQuadMeshResourceID = 10210;

const int64_t kScreenClearShaderResourceID = 68;

// Builds and writes one game, stopping with false at the first step that fails. The settings files
// come first because the script mapper and the managers are appended to them, and WriteGameFiles
// comes after every append.
bool WriteVRCubeGame(const std::string& folder, const VRCubeGame& game, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    GlobalGameManagersTestFiles files;
    if (!MakeVRSettingsFiles(files, game.devices, game.plugins, game.splash, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* flat = AddStoredShader(made, sceneAssets, SampleScene::MakeShadowCasterColorShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (flat == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* red = made.Keep(Material::CreateMaterial(*flat, 0));
    red->SetName("Red");
    red->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    // The mesh and materials the cubes are drawn with. The list is walked twice, to store them in
    // the scene asset file and to enter them as externals of the scene, so an asset used by a cube
    // must be in it.
    std::vector<Object*> sceneAssetList = {cube, red};
    // The head-turn game's cubes round the head, each with its own flat colour.
    struct SideCube
    {
        const char* name;
        Vector3f position;
        ColorRGBAf color;
        // Null unless game.sideCube is set; the loop that draws these cubes tests the same flag
        // before it dereferences the pointer.
        Material* material;
    } sideCubes[] = {{"Blue", kVRHeadsetSideCubePosition, ColorRGBAf(0.0F, 0.0F, 1.0F, 1.0F), nullptr},
                     {"Yellow", kVRHeadsetLeftCubePosition, ColorRGBAf(1.0F, 1.0F, 0.0F, 1.0F), nullptr},
                     {"Magenta", kVRHeadsetBehindCubePosition, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F), nullptr}};
    if (game.sideCube)
        for (SideCube& side : sideCubes)
        {
            side.material = made.Keep(Material::CreateMaterial(*flat, 0));
            side.material->SetName(side.name);
            side.material->SetColor(Lumivex::FastPropertyName("_Color"), side.color);
            sceneAssetList.push_back(side.material);
        }
    for (Object* asset : sceneAssetList)
        sceneAssets.Add(*asset);
    // The eye textures reach the window through the blit copy shader, found by name.
    Shader* blit = AddStoredShader(made, sceneAssets, SkyAndFilter::MakeBlitCopyShader());
    if (blit == nullptr)
        return Fail(error, "cannot make the blit shader");
    blit->SetName("Hidden/BlitCopy");
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    mapper.AddShader(*blit);
    Shader* guiTexture = game.splash ? AddGUITextureShader(made, sceneAssets) : nullptr;
    // A null guiTexture has two meanings: not wanted without splash, failed with it. Only the
    // second is an error; the later tests for null skip the first.
    if (game.splash && guiTexture == nullptr)
        return Fail(error, "cannot make the GUI texture shader");
    if (guiTexture != nullptr)
        mapper.AddShader(*guiTexture);
    SceneWriter mapperFile;
    // The mapper lives in the managers file but its shaders in the scene asset file, so each
    // shader it lists needs an external entry, with the local ID that sceneAssets gave it.
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    mapperFile.AddExternal(*blit, kSceneAssetsFile, sceneAssets.GetLocalID(*blit));
    if (guiTexture != nullptr)
        mapperFile.AddExternal(*guiTexture, kSceneAssetsFile, sceneAssets.GetLocalID(*guiTexture));
    if (!mapperFile.AppendTo(files.managers, error))
        return false;

    Camera& camera = MakeMainCamera(made, game.background);
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(kVRSplitFieldOfView);
    // In the split game the cube's near face is at z = -0.25, 2.75 from the camera at z = -3, so
    // it lies between the near and far planes.
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.SetStereoSeparation(kVRSplitSeparation);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(game.cameraPosition);

    // An object has to be in this list, or under one that is, to be activated and written into the
    // scene; creating it is not enough.
    std::vector<GameObject*> roots = {&cameraObject};
    roots.push_back(&MakeDrawn(made, "Cube", *cube, *red, game.cubePosition, game.cubeSize));
    if (game.sideCube)
        for (const SideCube& side : sideCubes)
            roots.push_back(&MakeDrawn(made, (std::string(side.name) + "Cube").c_str(), *cube, *side.material,
                                       side.position, game.cubeSize));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // The file name after the last slash. Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole path is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    MonoScript* script = nullptr;
    if (!game.scriptClass.empty())
    {
        // The manager, the script and the file later copied into Managed all use this one assembly
        // name and have to agree on it.
        manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
        script = &MakeScript(made, manager, game.scriptClass.c_str(), "PlayerScripts", scriptAssembly.c_str());
        GameObject& probe = made.Root("Probe");
        made.ScriptLater(probe, *script);
        roots.push_back(&probe);
    }
    // Comes after ScriptLater has queued the probe's script and before the hierarchies are added
    // to the scene, so that the script component is among what is written.
    made.ActivateAndAddScripts(roots);

    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : sceneAssetList)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    if (script != nullptr)
    {
        SceneWriter managers;
        SceneWriter assets;
        managers.Add(manager, ManagerContext::kMonoManager + 1);
        // The script is stored once, in the shared assets under local ID 2, and the scene and the
        // managers file both point at it there. The ID in both AddExternal calls and in assets.Add
        // must stay the same.
        scene.AddExternal(*script, kSharedAssetsFile, 2);
        managers.AddExternal(*script, kSharedAssetsFile, 2);
        assets.Add(*script, 2);
        AddDefaultManagers(made, files, managers);
        if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
            return false;
    }
    // Adds the built-in resources a game asks for; false means that one could not be made. It
    // holds made and game by reference, which works because both outlive the WriteGameFiles call
    // it is handed to.
    ExtraResources extra = [&made, &game](SceneWriter& resources, Shader&)
    {
        if (game.clearShader)
        {
            SampleScene::StoredShader stored = SampleScene::MakeVertexColorShader();
            auto& passes = stored.parsed.m_SubShaders[0].m_Passes;
            // Passes are counted from 0, so pass 7 needs eight of them: a shader that starts with
            // one gets seven copies of it. There must be a first pass to copy.
            while (passes.size() < 8)
                passes.push_back(passes[0]);
            stored.m_Name = "Hidden/Internal-Clear";
            stored.parsed.m_Name = "Hidden/Internal-Clear";
            if (AddStoredShader(made, resources, stored, kScreenClearShaderResourceID) == nullptr)
                return false;
        }
        if (game.splash)
        {
            Texture2D* texture = made.Keep(MakeFlatTexture("TavloSplash-cube", kVRSplashTextureWidth,
                                                           kVRSplashTextureHeight, kVRSplashTextureColor));
            Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
            if (texture == nullptr || quad == nullptr)
                return false;
            quad->SetName("Quad");
            resources.Add(*texture, kSplashTextureResourceID);
            resources.Add(*quad, kQuadMeshResourceID);
        }
        return true;
    };
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error, extra))
        return false;
    // Done after WriteGameFiles, because Managed is not made here and must already exist.
    if (script != nullptr && !CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
} // namespace

bool WriteVRSplitGame(const std::string& folder, std::string* error)
{
    VRCubeGame game;
    game.devices = {"split"};
    game.cameraPosition = kVRSplitCameraPosition;
    game.cubePosition = Vector3f(0.0F, 0.0F, 0.0F);
    game.cubeSize = kVRSplitCubeSize;
    game.background = ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F);
    return WriteVRCubeGame(folder, game, error);
}

bool WriteVRHeadsetGame(const std::string& folder, const std::string& pluginPath, std::string* error, bool splash,
                        bool headTurn)
{
    VRCubeGame game;
    game.splash = splash;
    // For the choice of probe headTurn wins over splash: with both set, VRPoseLogger runs while
    // the splash screen and its assets are still there.
    game.scriptClass = headTurn ? "VRPoseLogger" : splash ? "VRSplashProbe" : "VRFrameLogger";
    game.sideCube = headTurn;
    game.devices = {"VRHeadset"};
    game.plugins = {"VRHeadset"};
    game.cameraPosition = Vector3f(0.0F, 0.0F, 0.0F);
    game.cubePosition = kVRHeadsetCubePosition;
    game.cubeSize = kVRHeadsetCubeSize;
    game.background = ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F);
    game.clearShader = true;
    // The game comes first, as WriteVRCubeGame begins the folder; Plugins is made in it
    // afterwards.
    if (!WriteVRCubeGame(folder, game, error))
        return false;
    if (!MakeFolder(folder + "/Plugins") || !CopyFile(pluginPath, folder + "/Plugins/libVRHeadset.so", false))
        return Fail(error, "cannot place the headset plug-in from " + pluginPath);
    return true;
}

bool WriteVRRuntimeGame(const std::string& folder, const std::string& runtimePath, const std::string& runtimeFileName,
                        std::string* error)
{
    VRCubeGame game;
    game.scriptClass = "VRRuntimeProbe";
    // Two devices are enabled but plugins stays empty, so unlike in the headset game no library is
    // listed for preloading.
    game.devices = {"Oculus", "OpenVR"};
    game.cameraPosition = Vector3f(0.0F, 0.0F, 0.0F);
    game.cubePosition = kVRHeadsetCubePosition;
    game.cubeSize = kVRHeadsetCubeSize;
    game.background = ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F);
    if (!WriteVRCubeGame(folder, game, error))
        return false;
    // Without a runtime the game is complete as it is: the result is success, and no Plugins
    // folder is made.
    if (runtimePath.empty())
        return true;
    if (!MakeFolder(folder + "/Plugins") || !CopyFile(runtimePath, folder + "/Plugins/" + runtimeFileName, false))
        return Fail(error, "cannot place the VR runtime from " + runtimePath);
    return true;
}
