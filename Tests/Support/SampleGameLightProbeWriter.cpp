// Writers of the indirect-light games: real-time GI systems and probes, baked light probes and their
// volume, and a real-time reflection probe.
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SkyAndFilterAssets.h"

using namespace SampleGameObjects;

namespace
{
// The player finds a scene's GI folder from the scene's path in the build ("level0"), relative to
// its current directory: the data folder.
// lamp: a renderer of the system whose object owns the system's one material.
bool AddRealtimeGIGameSystem(const std::string& dataFolder, LightmapSettings& lighting, const Renderer* lamp,
                             std::string* error)
{
    // The same guid goes into the mapping's input hash, the system core and the material data.
    // They have to agree, or the files no longer describe the system the scene maps.
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(0x6A11, 0x5E57);
    // Used both in the scene mapping and for writing the system's files, so the hash the scene
    // asks for is the one the files carry.
    const Hash128 systemHash(0x5157E3, 0x9A3E);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8;
    atlas.atlasHash = Hash128(0xA71A5, 1);
    EnlightenSystemInformation system;
    system.inputSystemHash = Hash128(guid.A, guid.B);
    system.radiositySystemHash = systemHash;
    // The system does not start at the atlas origin: its texel (0, 0) lands at (2, 3) of the
    // 8-texel atlas, so a reader that ignored the offset would sample the wrong place.
    system.atlasOffsetX = 2;
    system.atlasOffsetY = 3;
    const Hash128 lampHash(0x1A4B, 0x9);
    std::vector<EnlightenRendererInformation> renderers;
    // Without a lamp the renderer list stays empty and the system claims no renderers.
    if (lamp != nullptr)
    {
        EnlightenRendererInformation info;
        info.renderer = PPtr<Object>(lamp->GetInstanceID());
        info.instanceHash = lampHash;
        renderers.push_back(info);
        // The system's range in the renderer list is one entry long, matching the single one just
        // pushed.
        system.rendererSize = 1;
    }
    EnlightenSceneMapping mapping;
    if (!mapping.SetData(renderers, {system}, {}, {atlas}, {}))
        return Fail(error, "cannot make the GI scene mapping");
    // The mapping is set on the settings before any file is written. The caller adds those
    // settings to its scene only after this function has succeeded.
    lighting.SetEnlightenSceneMapping(mapping);
    const std::string giFolder = dataFolder + "/GI/level0";
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(guid, {2.0F, 1.0F, 0.5F}, 0.8F, 0.5F);
    if (!WriteEnlightenSystemFiles(giFolder, systemHash, core))
        return Fail(error, "cannot write the GI system file in " + giFolder);
    if (lamp != nullptr)
    {
        // The system's one material is the lamp's.
        Enlighten::ClusterAlbedoWorkspaceMaterialData materials;
        materials.m_Guid = guid;
        materials.m_MaterialCount = 1;
        // The guid is made from the two 64-bit halves of the lamp's instance hash. That same hash
        // is on the renderer entry above, which is how the material is tied to the lamp.
        materials.m_MaterialGuids = {Geo::GeoGuid::Create(lampHash.hashData.u64[0], lampHash.hashData.u64[1])};
        // Every cluster gets a single entry: material index 0 with the full weight of 1. The list
        // is sized from the core, so it must be built after the core.
        materials.m_Clusters.assign(core.m_Clusters.size(), {{0, 1.0F}});
        if (!WriteEnlightenGIFile(giFolder, systemHash, "caw", WriteEnlightenClusterMaterials(materials)))
            return Fail(error, "cannot write the GI materials in " + giFolder);
    }
    return true;
}
} // namespace

// Lays out the managers and shared assets by hand, because up to three scripts each need a fixed
// ID there. The lit system, its texel probe and the lamp are optional, so later steps test the
// pointers made here instead of the options again.
bool WriteRealtimeGIGame(const std::string& folder, const RealtimeGIGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "DynamicGIProbe", "PlayerScripts", scriptAssembly.c_str());
    GameObject& probe = made.Root("GI Probe");
    made.ScriptLater(probe, script);
    MonoScript* texelScript =
        options.litSystem ? &MakeScript(made, manager, "RealtimeGITexelProbe", "PlayerScripts", scriptAssembly.c_str())
                          : nullptr;
    if (texelScript != nullptr)
        made.ScriptLater(probe, *texelScript);
    // The lamp option counts only together with the lit system, since the lamp exists as a
    // renderer of that system.
    const bool withLamp = options.litSystem && options.emissiveLamp;
    GameObject* lamp = withLamp ? &made.Root("Lamp") : nullptr;
    MonoScript* lampScript =
        withLamp ? &MakeScript(made, manager, "EmissiveLamp", "PlayerScripts", scriptAssembly.c_str()) : nullptr;
    Renderer* lampRenderer = nullptr;
    if (lamp != nullptr)
    {
        // The error pointer is handed to AddComponent, so the failure path just returns without
        // composing a message.
        lampRenderer = static_cast<Renderer*>(AddComponent(*lamp, "MeshRenderer", error));
        if (lampRenderer == nullptr)
            return false;
        made.ScriptLater(*lamp, *lampScript);
    }
    // The lamp joins the roots only when it was made. The list is used for activation alone; the
    // scene below names the same objects one by one.
    std::vector<GameObject*> roots = {&cameraObject, &probe};
    if (lamp != nullptr)
        roots.push_back(lamp);
    made.ActivateAndAddScripts(roots);

    LightmapSettings& lighting = *made.Asset<LightmapSettings>();
    lighting.GetGISettings().m_EnableRealtimeLightmaps = options.realtimeLightmaps;
    lighting.SetRuntimeCPUUsage(options.runtimeCPUUsage);
    RenderSettings& render = made.FlatAmbient(options.flatAmbient);
    // Comes after the lamp's renderer exists, because the mapping stores its instance ID, and
    // before the lightmap settings are added to the scene.
    if (options.litSystem && !AddRealtimeGIGameSystem(folder, lighting, lampRenderer, error))
        return false;

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lighting);
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(probe);
    if (lamp != nullptr)
        scene.AddHierarchy(*lamp);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    // A manager's ID in the managers file is its ManagerContext index plus one.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // The script's ID has to be the same in all three places: the references from the scene and
    // from the managers, and the entry in the shared assets. A mismatch would make a reference
    // point at another object or at none. The same holds for IDs 3 and 4 below.
    scene.AddExternal(script, kSharedAssetsFile, 2);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    assets.Add(script, 2);
    if (texelScript != nullptr)
    {
        scene.AddExternal(*texelScript, kSharedAssetsFile, 3);
        managers.AddExternal(*texelScript, kSharedAssetsFile, 3);
        assets.Add(*texelScript, 3);
    }
    // A lamp implies the lit system and so the texel script, so ID 4 is never used while 3 is
    // free.
    if (lampScript != nullptr)
    {
        scene.AddExternal(*lampScript, kSharedAssetsFile, 4);
        managers.AddExternal(*lampScript, kSharedAssetsFile, 4);
        assets.Add(*lampScript, 4);
    }
    AddDefaultManagers(made, files, managers);
    // The checks stop at the first failure, so the game files are written only once both the
    // managers and the shared assets have been appended.
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The copy keeps the file name that was given to the assembly list and to each script, so the
    // name the scripts carry matches a file in Managed.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

namespace
{
// What a variant of the probe game adds to its scene before it is written: roots, render and
// lightmap settings, assets the scene refers to, files in the data folder.
struct ProbeGameParts
{
    // All members refer to locals of WriteLightProbeGameWith, so the struct is good only during
    // the call to the extra step and must not be kept.
    MadeObjects& made;
    RenderSettings& render;
    LightmapSettings& lightmaps;
    SceneWriter& sceneAssets;
    // Objects pushed here are activated and written along with the cubes; they need no activation
    // of their own.
    std::vector<GameObject*>& roots;
    // The scene gets an external reference to each of these by its local ID in sceneAssets, so an
    // object must be added to that writer as well as to this list.
    std::vector<Object*>& assets;
};
using ProbeGameExtra = std::function<bool(ProbeGameParts&, std::string*)>;
// Declared ahead of its definition because the public writer just below calls it.
bool WriteLightProbeGameWith(const std::string& folder, const LightProbes::LightProbeData& cells,
                             const std::vector<SphericalHarmonicsL2>& lighting, const ProbeGameExtra& extra,
                             std::string* error);
} // namespace

bool WriteLightProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                         const std::vector<SphericalHarmonicsL2>& lighting, std::string* error)
{
    // The null extra becomes an empty function, which the callee tests for: the plain game is the
    // shared one with nothing added.
    return WriteLightProbeGameWith(folder, cells, lighting, nullptr, error);
}

namespace
{
// The assets of the probe games: the cube mesh, a white material of the given shader, and the probe
// field with its baked light.
struct ProbeFieldAssets
{
    // Plain pointers to objects that made holds. They stay null until MakeProbeFieldAssets fills
    // them, and after a failure only some may be set, so use them only when it returned true.
    Mesh* cube = nullptr;
    Material* white = nullptr;
    LightProbes* probes = nullptr;
};

// Fills field and adds every asset to sceneAssets, so that callers can later ask that writer for
// their local IDs. The shader is a parameter because the cube game and the volume game light their
// objects differently.
bool MakeProbeFieldAssets(MadeObjects& made, SceneWriter& sceneAssets, const SampleScene::StoredShader& shader,
                          const LightProbes::LightProbeData& cells, const std::vector<SphericalHarmonicsL2>& lighting,
                          ProbeFieldAssets& field, std::string* error)
{
    Shader* lit = AddStoredShader(made, sceneAssets, shader);
    field.cube = made.Keep(SampleScene::MakeCubeMesh());
    // The shader is tested here, ahead of the material that dereferences it.
    if (lit == nullptr || field.cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    field.white = made.Keep(Material::CreateMaterial(*lit, 0));
    field.white->SetName("White");
    field.white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*field.cube);
    sceneAssets.Add(*field.white);
    field.probes = made.Asset<LightProbes>();
    field.probes->SetName("Probe Field");
    field.probes->SetData(cells);
    // SetData's outcome is read back from the asset: if it does not hold as many tetrahedra as
    // were passed in, the cells were not taken and the game would have no usable field.
    if (field.probes->GetData().tetrahedra.size() != cells.tetrahedra.size())
        return Fail(error, "the probe asset refuses the cells");
    // The coefficients follow the cells, in the order of the probes. The real-time game passes one
    // zeroed entry per probe position here.
    field.probes->SetBakedCoefficients(lighting.data(), uint32_t(lighting.size()));
    sceneAssets.Add(*field.probes);
    return true;
}

// The probe games' camera: 10 units in front of the field, looking at it, on black.
GameObject& MakeProbeGameCamera(MadeObjects& made)
{
    // At 10 units a 60 degree view reaches 10 x tan 30, about 5.8 units, to each side of the
    // centre in the plane z = 0, measured along the axis of that angle.
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    return cameraObject;
}
} // namespace

namespace
{
// The shared body of the cube games. It makes the assets, camera and cubes, lets extra change or
// add to them, then activates the roots and gathers the scene. That order lets a variant add
// objects and assets without writing anything itself.
bool WriteLightProbeGameWith(const std::string& folder, const LightProbes::LightProbeData& cells,
                             const std::vector<SphericalHarmonicsL2>& lighting, const ProbeGameExtra& extra,
                             std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    ProbeFieldAssets field;
    if (!MakeProbeFieldAssets(made, sceneAssets, SampleScene::MakeLitShadowedShader(), cells, lighting, field, error))
        return false;
    Mesh* cube = field.cube;
    Material* white = field.white;
    LightProbes* probes = field.probes;
    GameObject& cameraObject = MakeProbeGameCamera(made);
    std::vector<GameObject*> roots = {&cameraObject};
    // All cubes share one mesh and one white material, so a difference in their colour comes from
    // the light at their positions.
    for (const ProbeGameCube& placed : kProbeGameCubes)
        roots.push_back(&MakeDrawn(made, placed.name, *cube, *white, placed.position, 1.5F));
    // No ambient: what a cube shows is its probes' light alone.
    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    LightmapSettings& lightmaps = *made.Asset<LightmapSettings>();
    // Off for the baked game. The extra step runs later and may turn it on again.
    lightmaps.GetGISettings().m_EnableRealtimeLightmaps = false;
    lightmaps.SetLightProbes(probes);
    // What the scene refers to in the scene assets file. Variants append to this list through
    // parts.
    std::vector<Object*> assets = {cube, white, probes};
    ProbeGameParts parts{made, render, lightmaps, sceneAssets, roots, assets};
    // Calling an empty std::function would throw, hence the test. The step has to run before
    // activation and before the loops below, or its roots would not be activated and its assets
    // would get no reference.
    if (extra && !extra(parts, error))
        return false;
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lightmaps);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // GetLocalID is asked per asset, so each one must have been added to sceneAssets by now.
    for (Object* asset : assets)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}
} // namespace

// Builds the same field as the cube game but draws stretched bars, some lit through a proxy
// volume. A bar is long enough to pass through differing probe light, which a single blended
// sample cannot show.
bool WriteLightProbeVolumeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                               const std::vector<SphericalHarmonicsL2>& lighting, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    ProbeFieldAssets field;
    // Uses the shader that can read a probe volume, in place of the cube game's shadowed one.
    if (!MakeProbeFieldAssets(made, sceneAssets, SampleScene::MakeProbeVolumeLitShader(), cells, lighting, field,
                              error))
        return false;
    Mesh* cube = field.cube;
    Material* white = field.white;
    LightProbes* probes = field.probes;
    GameObject& cameraObject = MakeProbeGameCamera(made);
    std::vector<GameObject*> roots = {&cameraObject};
    for (const ProbeVolumeGameBar& placed : kProbeVolumeGameBars)
    {
        GameObject& bar = MakeDrawn(made, placed.name, *cube, *white, placed.position, 1.0F);
        // Only x is stretched, so the unit cube becomes a bar of the given length, 1 high and 1
        // deep.
        bar.QueryComponent<Transform>()->SetLocalScale(Vector3f(kProbeVolumeGameBarLength, 1.0F, 1.0F));
        bar.QueryComponent<MeshRenderer>()->SetLightProbeUsage(placed.lightProbeUsage);
        // A proxy volume is added just for usage 2; the other bars have only their usage value to
        // tell how probes light them.
        if (placed.lightProbeUsage == 2)
        {
            auto* volume = static_cast<LightProbeProxyVolume*>(AddComponent(bar, "LightProbeProxyVolume", error));
            if (volume == nullptr)
                return false;
            // One probe per unit ties the volume's grid to the bar's size, so a longer bar gets
            // more samples along its length.
            volume->SetResolutionProbesPerUnit(1.0F);
        }
        roots.push_back(&bar);
    }
    // Activation follows the loop, so the volumes are already on their bars when the objects wake.
    made.ActivateAndAddScripts(roots);

    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    LightmapSettings& lightmaps = *made.Asset<LightmapSettings>();
    lightmaps.GetGISettings().m_EnableRealtimeLightmaps = false;
    lightmaps.SetLightProbes(probes);

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lightmaps);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, white, probes})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}

// Builds a mirrored cube, a wall that the camera cannot see and a probe that can. If the wall's
// yellow appears on the cube, it came through the probe's capture. Besides the scene, the game
// needs the hidden shaders in the script mapper and quality levels that allow real-time probes, so
// both managers are replaced or added before writing.
bool WriteReflectionProbeGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* sky = AddStoredShader(made, sceneAssets, SkyAndFilter::MakeSixSidedSkyShader(kReflectionGameSky));
    Shader* reflected = AddStoredShader(made, sceneAssets, SkyAndFilter::MakeReflectedNormalShader());
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    std::vector<Shader*> hidden;
    // Each of these is tested inside the loop so that the message can name the one that failed.
    for (SampleScene::StoredShader stored : {SkyAndFilter::MakeBlitCopyShader(), SkyAndFilter::MakeCubeBlendShader(),
                                             SkyAndFilter::MakeCubeCopyShader(), SkyAndFilter::MakeCubeBlurShader()})
    {
        Shader* shader = AddStoredShader(made, sceneAssets, stored);
        if (shader == nullptr)
            return Fail(error, std::string("cannot make ") + stored.m_Name.c_str());
        shader->SetName(stored.m_Name.c_str());
        // Kept for the script mapper below. The scene itself makes no reference to these shaders.
        hidden.push_back(shader);
    }
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    // Covers the three shaders made before the loop too; nothing uses them until this test has
    // passed.
    if (sky == nullptr || reflected == nullptr || unlit == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* yellow = made.Keep(Material::CreateMaterial(*unlit, 0));
    yellow->SetName("Wall Yellow");
    yellow->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 0.0F, 1.0F));
    Material* skyMaterial = made.Keep(Material::CreateMaterial(*sky, 0));
    skyMaterial->SetName("Six Sided Sky");
    Material* mirror = made.Keep(Material::CreateMaterial(*reflected, 0));
    mirror->SetName("Reflected Normal");
    for (Object* asset : std::initializer_list<Object*>{cube, skyMaterial, mirror, yellow})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    // Replaces clearing to the colour given above, so the sky material fills the background.
    camera.SetClearFlags(kClearSkybox);
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(kReflectionGameCamera);
    // All bits but the wall's layer. For a layer 8, for example, 1 << 8 is 0x100 and the mask
    // 0xFFFFFEFF.
    camera.SetCullingMask(~(1u << kReflectionGameWallLayer));

    // Seen by the probe only: a yellow wall on the cube's +x side.
    GameObject& wall = MakeDrawn(made, "Hidden Wall", *cube, *yellow, Vector3f(kReflectionGameWallX, 0.0F, 0.0F), 1.0F);
    // A thin slab, 0.2 along x and 20 x 20 across, so that it covers a large part of the probe's
    // view towards +x.
    wall.QueryComponent<Transform>()->SetLocalScale(Vector3f(0.2F, 20.0F, 20.0F));
    wall.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    wall.SetLayer(kReflectionGameWallLayer);

    GameObject& mirrored =
        MakeDrawn(made, "Mirrored Cube", *cube, *mirror, Vector3f(0.0F, 0.0F, 0.0F), kReflectionGameCubeSize);
    mirrored.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0.0F, kReflectionGameCubeTurn, 0.0F));
    mirrored.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    // The probe's culling mask leaves this layer out, which keeps the cube that surrounds the
    // probe from blocking the capture.
    mirrored.SetLayer(kReflectionGameCubeLayer);

    // A real-time probe at the cube's centre that captures the sky once, as it awakes, all at once,
    // leaving the cube out.
    GameObject& probeObject = made.Root("Reflection Probe");
    // The object keeps the default position of a new root, which is where the mirrored cube is
    // placed.
    auto* probe = static_cast<ReflectionProbe*>(AddComponent(probeObject, "ReflectionProbe", error));
    if (probe == nullptr)
        return false;
    probe->SetMode(ReflectionProbe::kModeRealtime);
    probe->SetRefreshMode(ReflectionProbe::kRefreshOnAwake);
    probe->SetTimeSlicingMode(ReflectionProbe::kTimeSlicingNone);
    probe->SetResolution(kReflectionGameProbeResolution);
    probe->m_HDR = false;
    // The counterpart of the camera's mask: the camera misses the wall and sees the cube, while
    // the probe misses the cube and sees the wall.
    probe->m_CullingMask = ~(1u << kReflectionGameCubeLayer);

    std::vector<GameObject*> roots = {&cameraObject, &wall, &mirrored, &probeObject};
    made.ActivateAndAddScripts(roots);

    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    render.SetSkyboxMaterial(skyMaterial);
    SceneWriter scene;
    scene.Add(render);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, skyMaterial, mirror, yellow})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The probe's capture copies, blends and blurs its mip chain through the script mapper's hidden
    // shaders.
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    // Emptied first, so the mapper ends up with exactly the shaders added in the loop below.
    mapper.Reset();
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    // Each shader is entered in the mapper and also given an external reference, since the mapper
    // lives in the managers file and the shaders in the scene assets. AppendTo waits until the
    // loop has finished, when the mapper is complete.
    for (Shader* shader : hidden)
    {
        mapper.AddShader(*shader);
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    }
    if (!mapperFile.AppendTo(files.managers, error))
        return false;
    // Every quality level renders real-time probes.
    const int64_t qualitySlot = ManagerContext::kQualitySettings + 1;
    std::vector<TestSerializedFile::Object>& objects = files.managers.objects;
    // Drops any quality settings already in the file. Otherwise two objects would share one ID
    // once the changed settings are appended. The remove and erase pair keeps the other objects in
    // their order.
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const TestSerializedFile::Object& object)
                                 { return object.pathID == qualitySlot; }),
                  objects.end());
    QualitySettings& quality = *made.Asset<QualitySettings>();
    // Starts from the defaults, so the probe flag is the one setting that is changed on purpose.
    quality.Reset();
    for (QualitySetting& level : quality.GetQualitySettingsTable())
        level.realtimeReflectionProbes = true;
    SceneWriter managers;
    // Goes into the slot emptied above, under the same ID.
    managers.Add(quality, qualitySlot);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

// A shorthand for the two plain cases: true selects kSun, false selects kNone.
bool WriteRealtimeGIProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells, bool sunOn,
                              std::string* error)
{
    return WriteRealtimeGIProbeGame(folder, cells,
                                    sunOn ? RealtimeGIProbeGameLight::kSun : RealtimeGIProbeGameLight::kNone, error);
}

// Makes the probe game with black baked light and adds a real-time GI system through the extra
// step: a wall of clusters, a probe set and a sun. The light the cubes show therefore arrives at
// run time. The lighting choice is first split into flags, which the extra step then reads.
bool WriteRealtimeGIProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                              RealtimeGIProbeGameLight lighting, std::string* error)
{
    // The emissive wall counts as a red wall but not as a sunlit one, so its only light is its own
    // emission. The white sun on the red wall sets both redWall and sunOn, and the two sky cases
    // set neither.
    const bool emissiveWall = lighting == RealtimeGIProbeGameLight::kEmissiveRedWall;
    const bool redWall = lighting == RealtimeGIProbeGameLight::kWhiteSunOnRedWall || emissiveWall;
    const bool sunOn = lighting == RealtimeGIProbeGameLight::kSun ||
                       lighting == RealtimeGIProbeGameLight::kShadowedSun ||
                       lighting == RealtimeGIProbeGameLight::kWhiteSunOnRedWall;
    const bool sky =
        lighting == RealtimeGIProbeGameLight::kSkybox || lighting == RealtimeGIProbeGameLight::kBakedSkybox;
    // One probe set of every probe, with the probes' own positions.
    LightProbes::LightProbeData withSet = cells;
    // Goes into the probe set, the scene mapping and the names of the probe files, which have to
    // agree for the set to be found.
    const Hash128 probeSetHash(0x9205E7, 0x1);
    ProbeSetIndex set;
    set.m_Hash = probeSetHash;
    set.m_Offset = 0;
    // The set spans the whole field: for 12 positions it is offset 0 and size 12.
    set.m_Size = int32_t(cells.positions.size());
    withSet.probeSets = {set};
    std::vector<SphericalHarmonicsL2> dark(cells.positions.size());
    // Zeroed explicitly, so the baked light adds nothing to what the cubes show, whatever the
    // constructor leaves in the coefficients.
    for (SphericalHarmonicsL2& sh : dark)
        sh.SetZero();
    const std::string dataFolder = folder;
    // Captures by reference, which holds because WriteLightProbeGameWith calls it before returning
    // and the captured locals outlive that call.
    const auto extra = [&](ProbeGameParts& parts, std::string* failure)
    {
        MadeObjects& made = parts.made;
        LightmapSettings& lightmaps = parts.lightmaps;
        std::vector<GameObject*>& roots = parts.roots;
        // Undoes the false that the shared body sets just before this step runs.
        lightmaps.GetGISettings().m_EnableRealtimeLightmaps = true;
        if (sky)
        {
            // The sky lights the GI alone: the ambient sky colour, which a sky left undrawn would
            // give, is red.
            Shader* skyShader =
                AddStoredShader(made, parts.sceneAssets, SkyAndFilter::MakeSixSidedSkyShader(kRealtimeGIProbeGameSky));
            if (skyShader == nullptr)
                return Fail(failure, "cannot make the sky shader");
            Material* skyMaterial = made.Keep(Material::CreateMaterial(*skyShader, 0));
            skyMaterial->SetName("Green Sky");
            parts.sceneAssets.Add(*skyMaterial);
            // The material goes both to the writer and to this list, because the render settings
            // in the scene refer to it and need an external reference.
            parts.assets.push_back(skyMaterial);
            parts.render.SetAmbientMode(RenderSettings::kAmbientModeSkybox);
            parts.render.SetAmbientSkyColor(ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
            parts.render.SetSkyboxMaterial(skyMaterial);
            // Baked environment lighting leaves the sky out of the real-time GI.
            if (lighting == RealtimeGIProbeGameLight::kBakedSkybox)
            {
                lightmaps.GetGISettings().m_EnableBakedLightmaps = true;
                lightmaps.GetGISettings().m_EnvironmentLightingMode = 1;
            }
        }
        lightmaps.SetRuntimeCPUUsage(50);
        // Shared by the mapping, the wall and the input workspace, which all describe one system.
        const Geo::GeoGuid guid = Geo::GeoGuid::Create(0x6A12, 0x5E58);
        const Hash128 systemHash(0x5157E4, 0x9A3F);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 8;
        atlas.atlasHash = Hash128(0xA71A6, 1);
        EnlightenSystemInformation system;
        system.inputSystemHash = Hash128(guid.A, guid.B);
        system.radiositySystemHash = systemHash;
        std::vector<EnlightenRendererInformation> renderers;
        // Only with a red wall does the system own a renderer, whose material supplies the colour.
        // Otherwise the renderer list stays empty.
        if (redWall)
        {
            // Drawn behind the camera: the wall shows only through its albedo.
            Shader* metaShader = AddStoredShader(made, parts.sceneAssets, SampleScene::MakeMetaColorShader());
            Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
            if (metaShader == nullptr || quad == nullptr)
                return Fail(failure, "cannot make the red wall's assets");
            Material* red = made.Keep(Material::CreateMaterial(*metaShader, 0));
            red->SetName("Red Albedo");
            red->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
            // The sunlit red wall leaves emission and GI flags as they were, so there its red can
            // come from reflected light alone.
            if (emissiveWall)
            {
                red->SetColor(Lumivex::FastPropertyName("_EmissionColor"), kRealtimeGIProbeGameWallEmission);
                red->SetGlobalIlluminationFlags(1);
            }
            parts.sceneAssets.Add(*quad);
            parts.sceneAssets.Add(*red);
            parts.assets.push_back(quad);
            parts.assets.push_back(red);
            // The camera stands at z -10 and looks along +z, so at z -30 the quad is 20 units
            // behind it.
            GameObject& wallObject = MakeDrawn(made, "Red Wall", *quad, *red, Vector3f(0.0F, 0.0F, -30.0F), 1.0F);
            roots.push_back(&wallObject);
            EnlightenRendererInformation info;
            info.renderer = PPtr<Object>(wallObject.QueryComponent<MeshRenderer>());
            // A scale of 1 and an offset of 0 let the quad cover the system's whole texture, all 5
            // x 5 texels.
            info.dynamicLightmapSTInSystem = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);
            // The index of the only system in the list handed to SetData below.
            info.systemId = 0;
            info.instanceHash = Hash128(0x3EDA11, 1);
            renderers.push_back(info);
            // The system's renderers are a range in the renderer list: start 0, length 1, the
            // entry just pushed.
            system.rendererIndex = 0;
            system.rendererSize = 1;
        }
        EnlightenSceneMapping mapping;
        // Unlike the system without probes, this mapping also lists the probe set's hash.
        if (!mapping.SetData(renderers, {system}, {probeSetHash}, {atlas}, {}))
            return Fail(failure, "cannot make the GI scene mapping");
        lightmaps.SetEnlightenSceneMapping(mapping);
        // The wall: 5 x 5 clusters two apart, left of the field (x = -8) facing it, lit by the sun
        // from the right; one texel shows the first.
        Enlighten::RadSystemCore wall;
        wall.m_Guid = guid;
        wall.m_OutputWidth = 1;
        wall.m_OutputHeight = 1;
        // The single texel takes cluster 0 with the full weight of 1.
        wall.m_TexelWeights = {{{0, 1.0F}}};
        // With a renderer on the wall, each texel stands for one cluster: 5 x 5 = 25 texels, texel
        // t taking cluster t alone. The default entry is cleared first, or the list would be one
        // longer than the texture.
        if (redWall)
        {
            wall.m_OutputWidth = 5;
            wall.m_OutputHeight = 5;
            wall.m_TexelWeights.clear();
            for (uint32_t t = 0; t < 25; ++t)
                wall.m_TexelWeights.push_back({{t, 1.0F}});
        }
        Enlighten::InputWorkspace workspace;
        workspace.m_Guid = guid;
        // With z running fastest, cluster (y + 2) x 5 + (z + 2) sits at (-8, 2y, 2z): number 0 at
        // (-8, -4, -4), number 12 at (-8, 0, 0) and number 24 at (-8, 4, 4).
        for (int y = -2; y <= 2; ++y)
            for (int z = -2; z <= 2; ++z)
            {
                // Both lists grow by one per step, so a cluster and its position share an index.
                // The normal (1, 0, 0) faces the field.
                wall.m_Clusters.emplace_back();
                workspace.m_Clusters.push_back({{-8.0F, 2.0F * float(y), 2.0F * float(z)}, {1, 0, 0}});
            }
        Enlighten::RadProbeSetCore core;
        core.m_Guid = Geo::GeoGuid::Create(0x9205E7, 2);
        // The same count as the probe set's size and the positions file below.
        core.m_NumProbes = uint32_t(cells.positions.size());
        std::vector<std::array<float, 4>> positions;
        // Keeps the order of the cells, so a probe's index means the same probe in the asset and
        // in the GI data.
        for (const Vector3f& p : cells.positions)
            positions.push_back({p.x, p.y, p.z, 1.0F});
        const std::string giFolder = dataFolder + "/GI/level0";
        // Shadowed: every wall cluster shut towards +x, where the sun shines from.
        Enlighten::PrecomputedVisibilityData visibility = MakeOpenVisibility(wall);
        // Slot 0 of a cluster's six values is the one towards +x. The other five stay open, so
        // only light from the sun's side is cut off.
        if (lighting == RealtimeGIProbeGameLight::kShadowedSun)
            for (std::array<float, 6>& cluster : visibility.m_Clusters)
                cluster[0] = 0.0F;
        // Three writes go under the system's hash and two under the probe set's. The first failure
        // skips the rest and reports the folder.
        if (!WriteEnlightenSystemFiles(giFolder, systemHash, wall) ||
            !WriteEnlightenGIFile(giFolder, systemHash, "iws.sse", WriteEnlightenInputWorkspace(workspace)) ||
            !WriteEnlightenGIFile(giFolder, systemHash, "vis", WriteEnlightenVisibilityFile(visibility)) ||
            !WriteEnlightenGIFile(giFolder, probeSetHash, "rpc.sse", WriteEnlightenProbeSetData(core)) ||
            !WriteEnlightenGIFile(giFolder, probeSetHash, "pos", WriteProbeSetPositionsData(positions)))
            return Fail(failure, "cannot write the GI files in " + giFolder);
        // A real-time red sun shining along -x that lights nothing drawn directly (culling mask 0):
        // what the cubes show of it comes through the GI system and the probes.
        GameObject& sun = made.Root("GI Sun");
        Light& light = *static_cast<Light*>(AddComponent(sun, "Light"));
        light.SetLightType(kLightDirectional);
        // The sun is white before the red wall, so that red on the cubes must have come from the
        // wall's albedo. In the other cases the sun itself is red.
        light.SetColor(redWall ? ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F) : ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
        light.SetIntensity(4.0F);
        light.SetCullingMask(0);
        light.SetLightmapping(kLightmappingRealtimeOnly);
        // A directional light shines along its forward axis, +z when unturned. A turn of -90
        // degrees about y carries that to (sin -90, 0, cos -90) = (-1, 0, 0), towards the wall.
        sun.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0.0F, -90.0F, 0.0F));
        // The sun object is in the scene in every case; the dark, sky and emissive ones only have
        // its light disabled.
        light.SetEnabled(sunOn);
        roots.push_back(&sun);
        return true;
    };
    // Passes the copy that carries the probe set, not the caller's cells, together with the zeroed
    // coefficients.
    return WriteLightProbeGameWith(folder, withSet, dark, extra, error);
}
