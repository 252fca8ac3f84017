// The GI debug overlay's shaders and the game that shows the overlay over the player's view.
#include "Tests/Support/SampleGameGIOverlayWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace Lumivex;
using namespace SampleGameObjects;

namespace
{
// State values are floats because they are handed to SerializedShaderFloatValue and SetBlend,
// which store them in the pass.
constexpr float kCompareAlways = 8.0F;
constexpr float kBlendSourceAlpha = 5.0F;
constexpr float kBlendOneMinusSourceAlpha = 10.0F;

// Both stages sit in one string and are told apart by VERTEX and FRAGMENT. MakeTerrainMetaShader
// uses this program as well, for the ordinary pass of the terrain's shaders, so a change here
// reaches both games.
const char* const kOverlayUnlitColorGlsl = "#version 150\n"
                                           "#ifdef VERTEX\n"
                                           "uniform mat4 glstate_matrix_mvp;\n"
                                           "in vec4 in_POSITION0;\n"
                                           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                                           "#endif\n"
                                           "#ifdef FRAGMENT\n"
                                           "uniform vec4 _Color;\n"
                                           "out vec4 SV_Target0;\n"
                                           "void main() { SV_Target0 = _Color; }\n"
                                           "#endif\n";

// A _Decode_HDR.x above zero scales the colour by x * alpha^y: with x = 2, y = 1 and alpha 0.5 the
// factor is 1. At zero or below the texel is shown as it was read. _ConvertToLinearSpace above one
// half then raises each channel to 1 / 2.2, so that 0.218 becomes about 0.5; the max with zero
// comes first because GLSL leaves pow undefined for a negative base. Output alpha is fixed at 1,
// so the alpha used for decoding never reaches the target.
const char* const kTextureUVGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\n"
    "out vec2 vs_TEXCOORD0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vs_TEXCOORD0 = in_TEXCOORD0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 _Decode_HDR;\n"
    "uniform float _ConvertToLinearSpace;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec4 c = texture(_MainTex, vs_TEXCOORD0);\n"
    "    vec3 rgb = _Decode_HDR.x > 0.0 ? c.rgb * (_Decode_HDR.x * pow(c.a, _Decode_HDR.y)) : c.rgb;\n"
    "    if (_ConvertToLinearSpace > 0.5) rgb = pow(max(rgb, vec3(0.0)), vec3(1.0 / 2.2));\n"
    "    SV_Target0 = vec4(rgb, 1.0);\n"
    "}\n"
    "#endif\n";

// The colour comes from the mesh alone and passes through with its alpha, so this shader has no
// uniform but the matrix and its maker adds no properties.
const char* const kVertexColorsGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vs_COLOR0 = in_COLOR0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

// The view and projection alone: the renderer's own transform has no part in where its UVs lie.
const char* const kUV1sAsPositionsGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 tavlo_MatrixVP;\n"
    "uniform vec4 tavlo_LightmapST;\n"
    "uniform vec4 tavlo_DynamicLightmapST;\n"
    "uniform float _StaticUV1;\n"
    "in vec4 in_TEXCOORD0;\n"
    "in vec4 in_TEXCOORD1;\n"
    "void main() {\n"
    "    vec2 uv = _StaticUV1 > 0.5 ? in_TEXCOORD1.xy * tavlo_LightmapST.xy + tavlo_LightmapST.zw\n"
    "                               : in_TEXCOORD0.xy * tavlo_DynamicLightmapST.xy + tavlo_DynamicLightmapST.zw;\n"
    "    gl_Position = tavlo_MatrixVP * vec4(uv, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

// A sky of one colour, a global property no material holds.
const char* const kGlobalSkyGlsl = "#version 150\n"
                                   "#ifdef VERTEX\n"
                                   "uniform mat4 glstate_matrix_mvp;\n"
                                   "in vec4 in_POSITION0;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "uniform vec4 _GIOverlaySky;\n"
                                   "out vec4 SV_Target0;\n"
                                   "void main() { SV_Target0 = vec4(_GIOverlaySky.rgb, 1.0); }\n"
                                   "#endif\n";

// One pass of the program, both faces; over everything (no depth test or write) unless depth is asked.
SampleScene::StoredShader OnePassShader(const char* name, const char* glsl, bool depthTested)
{
    // The name is stored twice, on the stored shader and on its parsed form, and both must be set
    // alike.
    SampleScene::StoredShader stored;
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    // The numbers are places in the program table packed below: 0 is the GLSL text with both
    // stages, 1 the empty program beside it. Reordering that table means changing these too.
    SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
    // Culling is off because a mesh laid out by its UVs can have triangles that wind either way.
    pass.m_State.culling = SerializedShaderFloatValue(0.0F);
    // With depthTested the pass keeps the depth state GlslPass gave it; nothing is set for that
    // case here.
    if (!depthTested)
    {
        pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
        pass.m_State.zWrite = SerializedShaderFloatValue(0.0F);
    }
    // The pass is copied into the subshader, and the subshader into the shader, so state set on
    // the local pass after this line would be lost. A caller that wants to change the pass must
    // reach it through stored.parsed, as MakeUV1sAsPositionsShader does.
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(stored,
                                 SampleScene::ProgramTable({SampleScene::GlslBlob(glsl), SampleScene::GlslBlob("")}));
    return stored;
}

// Only the name of the default texture is stored; no texture object is made or has to be kept for
// it.
SerializedTextureProperty WhiteTexture()
{
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    return white;
}
} // namespace

namespace GIOverlayShaders
{
// The only one of the four overlay shaders that asks for depth: what it draws can be hidden by
// nearer geometry, while the other three draw over whatever is there.
SampleScene::StoredShader MakeUnlitColorShader()
{
    SampleScene::StoredShader stored = OnePassShader("Unlit/Color", kOverlayUnlitColorGlsl, true);
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Main Color", {}, Vector4f(1.0F, 1.0F, 1.0F, 1.0F));
    return stored;
}

SampleScene::StoredShader MakeTextureUVShader()
{
    SampleScene::StoredShader stored = OnePassShader("Hidden/GIDebug/TextureUV", kTextureUVGlsl, false);
    stored.parsed.m_PropInfo.AddTextureProperty("_MainTex", "Texture", {}, WhiteTexture());
    stored.parsed.m_PropInfo.AddFloatProperty("_StaticUV1", "Static UV1", {}, 0.0F);
    // The default x of -1 is not above zero, so until a material or script sets _Decode_HDR the
    // shader shows the texture without decoding it.
    stored.parsed.m_PropInfo.AddVectorProperty("_Decode_HDR", "Decode HDR", {}, Vector4f(-1.0F, 1.0F, 0.0F, 0.0F));
    stored.parsed.m_PropInfo.AddFloatProperty("_ConvertToLinearSpace", "Convert to linear space", {}, 0.0F);
    return stored;
}

SampleScene::StoredShader MakeVertexColorsShader()
{
    return OnePassShader("Hidden/GIDebug/VertexColors", kVertexColorsGlsl, false);
}

SampleScene::StoredShader MakeUV1sAsPositionsShader()
{
    SampleScene::StoredShader stored = OnePassShader("Hidden/GIDebug/UV1sAsPositions", kUV1sAsPositionsGlsl, false);
    // OnePassShader makes exactly one subshader with one pass, so both indices of 0 exist. The
    // blend lets the overlay lie over the view: at a _Color alpha of 0.25 the result is a quarter
    // of the overlay colour and three quarters of what was there.
    SampleScene::SetBlend(stored.parsed.m_SubShaders[0].m_Passes[0], kBlendSourceAlpha, kBlendOneMinusSourceAlpha);
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0F, 1.0F, 1.0F, 1.0F));
    // The default of 0 places vertices by TEXCOORD0 and tavlo_DynamicLightmapST; above one half it
    // is TEXCOORD1 and tavlo_LightmapST. With a scale and offset of (0.5, 0.5, 0.5, 0), the UV (1,
    // 1) is drawn at (1, 0.5).
    stored.parsed.m_PropInfo.AddFloatProperty("_StaticUV1", "Static UV1", {}, 0.0F);
    return stored;
}
} // namespace GIOverlayShaders

namespace
{
using ShaderMaker = SampleScene::StoredShader (*)();
// The order is a contract: the shader at place n gets resource ID kFirstGIOverlayShaderResourceID
// + n, both where AddGIOverlayShaders stores it and where each game's script mapper refers to it.
// All three loops walk this array, so a shader added or moved here stays in step.
const ShaderMaker kOverlayShaderMakers[] = {
    &GIOverlayShaders::MakeUnlitColorShader, &GIOverlayShaders::MakeTextureUVShader,
    &GIOverlayShaders::MakeVertexColorsShader, &GIOverlayShaders::MakeUV1sAsPositionsShader};
} // namespace

// Stores a newly made copy of each overlay shader under consecutive IDs, the third one at
// kFirstGIOverlayShaderResourceID + 2. It stops at the first that cannot be made; those added
// before it stay in resources, so a caller that gets false should not write that file.
bool AddGIOverlayShaders(SampleGameObjects::MadeObjects& made, SceneWriter& resources)
{
    int64_t at = kFirstGIOverlayShaderResourceID;
    for (const ShaderMaker make : kOverlayShaderMakers)
        if (AddStoredShader(made, resources, make(), at++) == nullptr)
            return false;
    return true;
}

namespace
{
// Where the player finds the built-in resources that other files refer to.
const char kBuiltinResourcesPath[] = "library/tavlo default resources";

// The system of the one renderer: kGIOverlayGameSystemTexels squared texels, one cluster each, laid
// out in a plane facing +z from (clusterX, clusterY), its files in the scene's GI folder.
bool WriteOverlaySystem(const std::string& dataFolder, const Geo::GeoGuid& guid, const Hash128& systemHash,
                        std::string* error, float clusterX = 0.0F, float clusterY = 0.0F)
{
    // The core and the input workspace must carry the same GUID. The caller also builds the
    // system's inputSystemHash from its two halves, which ties the scene mapping to these files.
    Enlighten::RadSystemCore core;
    core.m_Guid = guid;
    core.m_OutputWidth = kGIOverlayGameSystemTexels;
    core.m_OutputHeight = kGIOverlayGameSystemTexels;
    Enlighten::InputWorkspace workspace;
    workspace.m_Guid = guid;
    // Texels are counted row by row: with 4 texels a side, t = 6 is column 6 % 4 = 2 and row 6 / 4
    // = 1.
    for (uint32_t t = 0; t < uint32_t(kGIOverlayGameSystemTexels * kGIOverlayGameSystemTexels); ++t)
    {
        // Texel t takes its light from cluster t alone, at full weight, so a colour in the output
        // can be traced back to one cluster. The three lists grow together, one entry each per
        // turn, and must stay equally long because the indices are shared.
        core.m_TexelWeights.push_back({{t, 1.0F}});
        core.m_Clusters.emplace_back();
        // One texel step is one world unit. The depth is the same for every caller and equals the
        // red wall's; only x and y move with clusterX and clusterY.
        workspace.m_Clusters.push_back({{clusterX + float(t % kGIOverlayGameSystemTexels),
                                         clusterY + float(t / kGIOverlayGameSystemTexels), -30.0F},
                                        {0, 0, 1}});
    }
    // The files are written under systemHash, the value the caller also stores as
    // radiositySystemHash in the scene mapping. Several systems can share this folder as long as
    // their hashes differ.
    const std::string giFolder = dataFolder + "/GI/level0";
    // The writes run in order and stop at the first failure, so files already written stay in the
    // folder when this returns false.
    if (!WriteEnlightenSystemFiles(giFolder, systemHash, core) ||
        !WriteEnlightenGIFile(giFolder, systemHash, "iws.sse", WriteEnlightenInputWorkspace(workspace)) ||
        !WriteEnlightenGIFile(giFolder, systemHash, "vis", WriteEnlightenVisibilityFile(MakeOpenVisibility(core))))
        return Fail(error, "cannot write the GI files in " + giFolder);
    return true;
}
} // namespace

bool WriteGIOverlayGame(const std::string& folder, std::string* error, GIOverlayGameScript scripted)
{
    // Every script but kAlbedo is a sky variant. The flag decides both the driver class and
    // whether the scene gets a skybox in place of its flat black ambient.
    const bool sky = scripted != GIOverlayGameScript::kAlbedo;
    if (!BeginGameFolder(folder, error))
        return false;
    // Declared before the writers, so it is destroyed after them; the raw pointers and references
    // below are to objects made through it.
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload data takes ID 1 explicitly and goes in first; the assets added after it get
    // their IDs from the writer and are looked up later with GetLocalID.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();

    Shader* metaShader = AddStoredShader(made, sceneAssets, SampleScene::MakeMetaColorShader());
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    // Both are checked before use, since the material is created from *metaShader and the wall
    // from *quad.
    if (metaShader == nullptr || quad == nullptr)
        return Fail(error, "cannot make the red wall's assets");
    Material* red = made.Keep(Material::CreateMaterial(*metaShader, 0));
    red->SetName("Red Albedo");
    red->SetColor(FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    // The quad and the material must be in sceneAssets before the scene is put together, because
    // the scene refers to them by the local IDs they get here.
    sceneAssets.Add(*quad);
    sceneAssets.Add(*red);
    // Behind the camera: the view shows nothing of it but what the overlay draws.
    GameObject& wall = MakeDrawn(made, "Red Wall", *quad, *red, Vector3f(0.0F, 0.0F, -30.0F), 1.0F);

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash: "a/b/Scripts.dll" gives "Scripts.dll". With no slash
    // rfind returns npos, and npos + 1 wraps to 0, so the whole string is kept. The same name goes
    // into the assembly list, the script and the copy in Managed, and the three must agree.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, sky ? "GIOverlaySkyDriver" : "GIOverlayDriver", "PlayerScripts",
                                    scriptAssembly.c_str());
    // The kSkyAnnounced variant runs the same driver class as the other sky scripts; the name of
    // its object is all that sets it apart in the written game.
    GameObject& driver = made.Root(scripted == GIOverlayGameScript::kSkyAnnounced ? "Announced" : "GI Overlay");
    // The script is only noted here. ActivateAndAddScripts adds it once the roots are active, so
    // the driver has to be among the roots passed to it.
    made.ScriptLater(driver, script);
    const std::vector<GameObject*> roots = {&cameraObject, &wall, &driver};
    made.ActivateAndAddScripts(roots);

    LightmapSettings& lighting = *made.Asset<LightmapSettings>();
    lighting.GetGISettings().m_EnableRealtimeLightmaps = true;
    lighting.SetRuntimeCPUUsage(50);
    // The GUID and systemHash are each used twice, in the mapping below and in the GI files
    // WriteOverlaySystem writes. Changing one side alone would leave the mapping naming a system
    // that has no files.
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(0x60E4, 0x1A7);
    const Hash128 systemHash(0x60E45E, 0x7);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8;
    atlas.atlasHash = Hash128(0x60E4A7, 1);
    EnlightenSystemInformation system;
    system.inputSystemHash = Hash128(guid.A, guid.B);
    system.radiositySystemHash = systemHash;
    // The system names its renderers as a run in the renderer list, here one entry from place 0,
    // and that entry names the system back through systemId. The two directions must agree.
    system.rendererIndex = 0;
    system.rendererSize = 1;
    EnlightenRendererInformation info;
    info.renderer = PPtr<Object>(wall.QueryComponent<MeshRenderer>());
    // A scale of 1 and no offset: the wall's UVs cover the whole of its system.
    info.dynamicLightmapSTInSystem = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);
    info.systemId = 0;
    info.instanceHash = Hash128(0x60E4DA11, 1);
    EnlightenSceneMapping mapping;
    if (!mapping.SetData({info}, {system}, {}, {atlas}, {}))
        return Fail(error, "cannot make the GI scene mapping");
    lighting.SetEnlightenSceneMapping(mapping);
    // WriteOverlaySystem has already filled in the error, so it is passed on as it is.
    if (!WriteOverlaySystem(folder, guid, systemHash, error))
        return false;
    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    // These are the assets the scene's objects refer to directly. The wall's shader is not listed
    // because only the material refers to it, and both lie in the same file.
    std::vector<Object*> sceneObjects = {quad, red};
    if (sky)
    {
        Shader* skyShader = AddStoredShader(made, sceneAssets, OnePassShader("Test/Global Sky", kGlobalSkyGlsl, false));
        if (skyShader == nullptr)
            return Fail(error, "cannot make the sky shader");
        Material* skyMaterial = made.Keep(Material::CreateMaterial(*skyShader, 0));
        skyMaterial->SetName("Global Sky");
        sceneAssets.Add(*skyMaterial);
        sceneObjects.push_back(skyMaterial);
        // Replaces the flat mode FlatAmbient set above; without this the skybox material would not
        // be the source of the ambient light.
        render.SetAmbientMode(RenderSettings::kAmbientModeSkybox);
        render.SetSkyboxMaterial(skyMaterial);
    }

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lighting);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The scene holds only references to these: the file's name and the ID each object has there.
    // An asset never added to sceneAssets would have no ID to give.
    for (Object* asset : sceneObjects)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    // A manager's ID in its file is its ManagerContext index plus one; the script mapper below
    // follows the same rule.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // The script is stored once, as ID 2 of the shared assets, and both the scene and the managers
    // refer to it there. The number in these two references and in the Add that follows must be
    // the same.
    scene.AddExternal(script, kSharedAssetsFile, 2);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    assets.Add(script, 2);
    // The script mapper lists the overlay's shaders where the built-in resources hold them. The
    // objects it refers to only name them; the resources get shaders of their own, made alike.
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    // This writer is never appended to a file. It serves only to let AddStoredShader build shader
    // objects the mapper can hold.
    SceneWriter named;
    // Starts from the same ID as AddGIOverlayShaders and walks the same array, so each reference
    // written here lands on the shader of the same name in the built-in resources.
    int64_t id = kFirstGIOverlayShaderResourceID;
    for (const ShaderMaker make : kOverlayShaderMakers)
    {
        const SampleScene::StoredShader stored = make();
        Shader* shader = AddStoredShader(made, named, stored, id);
        if (shader == nullptr)
            return Fail(error, std::string("cannot make ") + stored.m_Name.c_str());
        shader->SetName(stored.m_Name.c_str());
        mapper.AddShader(*shader);
        // The ID moves on only here, after it has served both the named copy and the reference, so
        // the two match.
        mapperFile.AddExternal(*shader, kBuiltinResourcesPath, id++);
    }
    if (!mapperFile.AppendTo(files.managers, error))
        return false;
    // The managers writer is handed over here and appended only afterwards, so that anything added
    // to it is still written.
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    // The built-in resources every game gets hold the overlay's shaders.
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // Copied under the bare file name the mono manager lists, which is the name the script was
    // made with.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

namespace
{
// The terrain's meta pass: the albedo is the global "_GITerrainAlbedo" once a script has set it
// (alpha above one half), red before. A global colour: no material hash sees it change.
const char* const kTerrainMetaGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 tavlo_DynamicLightmapST;\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "void main() {\n"
    "    vec2 uv = in_TEXCOORD0 * tavlo_DynamicLightmapST.xy + tavlo_DynamicLightmapST.zw;\n"
    "    gl_Position = glstate_matrix_mvp * vec4(uv, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _GITerrainAlbedo;\n"
    "uniform vec4 tavlo_MetaFragmentControl;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 albedo = _GITerrainAlbedo.a > 0.5 ? _GITerrainAlbedo.rgb : vec3(1.0, 0.0, 0.0);\n"
    "    SV_Target0 = tavlo_MetaFragmentControl.x > 0.5 ? vec4(albedo, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n";

// The terrain's first-pass, add-pass and base-map shaders: all three the meta shader above, so
// that the base material the GI draws has its meta pass.
const char* const kTerrainShaderNames[3] = {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
                                            "Test/GI Terrain Base"};

// Two passes over a table of three programs: the ordinary pass uses places 0 and 1, the pass named
// "META" places 2 and 1, sharing the empty program. As in OnePassShader, the table's order and
// these numbers must change together.
SampleScene::StoredShader MakeTerrainMetaShader(const char* name)
{
    SampleScene::StoredShader stored;
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(SampleScene::GlslPass(0, 1, nullptr));
    SerializedPass meta = SampleScene::GlslPass(2, 1, "META");
    // The meta pass draws the terrain flat at its lightmap UVs, where the winding need not match
    // that seen by a camera, so neither face is culled.
    meta.m_State.culling = SerializedShaderFloatValue(0.0F);
    subShader.m_Passes.push_back(meta);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(
        stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kOverlayUnlitColorGlsl), SampleScene::GlslBlob(""),
                                           SampleScene::GlslBlob(kTerrainMetaGlsl)}));
    return stored;
}
} // namespace

// Differs from the wall's game in that one renderer, the terrain, is spread over several GI
// systems, one for each chunk, and in that its script mapper must also list the terrain's own
// shaders.
bool WriteGITerrainOverlayGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();

    // Filled in the order of kTerrainShaderNames; the mapper below picks the first-pass, add-pass
    // and base-map shaders by their places 0, 1 and 2.
    std::vector<Shader*> terrainShaders;
    for (const char* name : kTerrainShaderNames)
    {
        Shader* shader = AddStoredShader(made, sceneAssets, MakeTerrainMetaShader(name));
        if (shader == nullptr)
            return Fail(error, std::string("cannot make ") + name);
        shader->SetName(name);
        terrainShaders.push_back(shader);
    }
    TerrainData* data = made.Asset<TerrainData>();
    if (data == nullptr)
        return Fail(error, "cannot make the terrain's data");
    data->Reset();
    data->SetName("GI Terrain");
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(17);
    heightmap.SetSize(Vector3f(8.0F, 1.0F, 8.0F));
    // One height for each of the 17 x 17 samples, 289 zeros, so the ground is flat. The resolution
    // is set first and must match this block's width and height; change all of the 17s together.
    const std::vector<float> heights(17 * 17, 0.0F);
    heightmap.SetHeights(0, 0, 17, 17, heights.data(), false);
    sceneAssets.Add(*data);
    // Behind the camera, as the overlay game's wall: the view shows only the overlay.
    GameObject& ground = made.Root("GI Terrain");
    // With a size of 8 by 8 the ground runs from x = -4 to 4 and from z = -40 to -32, centred
    // across the view's axis.
    ground.QueryComponent<Transform>()->SetLocalPosition(Vector3f(-4.0F, -4.0F, -40.0F));
    // The component is found by its class name. The cast leaves a null pointer null, so the check
    // after it still catches a component that could not be added.
    Terrain* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->m_MaterialType = Terrain::kMaterialDiffuse;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "GITerrainDriver", "PlayerScripts", scriptAssembly.c_str());
    // The driver sits on the terrain's own object, not on a separate root as in the wall's game,
    // so the scene has only two roots.
    made.ScriptLater(ground, script);
    const std::vector<GameObject*> roots = {&cameraObject, &ground};
    made.ActivateAndAddScripts(roots);

    // Chunk j of the 2 x 2 terrain is system j, at texels (4 (j mod 2), 4 (j div 2)) of one atlas.
    LightmapSettings& lighting = *made.Asset<LightmapSettings>();
    lighting.GetGISettings().m_EnableRealtimeLightmaps = true;
    lighting.SetRuntimeCPUUsage(50);
    EnlightenSystemAtlasInformation atlas;
    // Two systems of 4 texels on a side give 8, just enough for the 2 x 2 chunks. The factor is
    // written out, so raising the chunk counts means raising it too, or the offsets below would
    // run past the atlas.
    atlas.atlasSize = 2 * kGIOverlayGameSystemTexels;
    atlas.atlasHash = Hash128(0x7EA7A5, 1);
    std::vector<EnlightenSystemInformation> systems;
    std::vector<EnlightenRendererInformation> renderers;
    for (int j = 0; j < kGITerrainGameChunksX * kGITerrainGameChunksY; ++j)
    {
        // The GUID and both hashes vary with j. The four systems' files share one folder under
        // their hashes, so equal values would make one chunk overwrite another.
        const Geo::GeoGuid guid = Geo::GeoGuid::Create(0x7EA0 + uint32_t(j), 0x1A7);
        const Hash128 systemHash(0x7EA05E + uint64_t(j), 0x7);
        EnlightenSystemInformation system;
        system.inputSystemHash = Hash128(guid.A, guid.B);
        system.radiositySystemHash = systemHash;
        system.rendererIndex = uint32_t(j);
        system.rendererSize = 1;
        // Both the remainder and the quotient use the chunks in X, since that is the length of a
        // row. Chunk 3 gets (3 % 2, 3 / 2) = (1, 1), which is texel (4, 4); chunk 1 gets (4, 0).
        system.atlasOffsetX = (j % kGITerrainGameChunksX) * kGIOverlayGameSystemTexels;
        system.atlasOffsetY = (j / kGITerrainGameChunksX) * kGIOverlayGameSystemTexels;
        systems.push_back(system);
        EnlightenRendererInformation info;
        // All four entries name the same terrain; systemId and the instance hash are what tell the
        // chunks apart. Entry j belongs to system j, as rendererIndex above requires.
        info.renderer = PPtr<Object>(terrain);
        info.dynamicLightmapSTInSystem = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);
        info.systemId = j;
        info.instanceHash = Hash128(0x7EADA11 + uint64_t(j), 1);
        renderers.push_back(info);
        // The atlas offsets serve as world offsets too, so the chunks' clusters lie side by side
        // without overlapping: chunk 1 has x from 4 to 7, chunk 2 has y from 4 to 7.
        if (!WriteOverlaySystem(folder, guid, systemHash, error, float(system.atlasOffsetX),
                                float(system.atlasOffsetY)))
            return false;
    }
    EnlightenTerrainChunksInformation chunks;
    // The chunks' systems are found by counting from this ID along X and then Y, so the loop above
    // must add them in that order without gaps.
    chunks.firstSystemId = 0;
    chunks.numChunksInX = kGITerrainGameChunksX;
    chunks.numChunksInY = kGITerrainGameChunksY;
    EnlightenSceneMapping mapping;
    if (!mapping.SetData(renderers, systems, {}, {atlas}, {chunks}))
        return Fail(error, "cannot make the GI scene mapping");
    lighting.SetEnlightenSceneMapping(mapping);
    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lighting);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The terrain's data is the only asset the scene needs a reference to; the terrain's shaders
    // are reached through the script mapper instead.
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    scene.AddExternal(script, kSharedAssetsFile, 2);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    assets.Add(script, 2);
    // One script mapper: the overlay's shaders where the built-in resources hold them, and the
    // terrain's, the base map's under "Diffuse".
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    SceneWriter named;
    // Same numbering as in the wall's game: the IDs must follow kOverlayShaderMakers so that they
    // meet those of the built-in resources.
    int64_t id = kFirstGIOverlayShaderResourceID;
    for (const ShaderMaker make : kOverlayShaderMakers)
    {
        const SampleScene::StoredShader stored = make();
        Shader* shader = AddStoredShader(made, named, stored, id);
        if (shader == nullptr)
            return Fail(error, std::string("cannot make ") + stored.m_Name.c_str());
        shader->SetName(stored.m_Name.c_str());
        mapper.AddShader(*shader);
        mapperFile.AddExternal(*shader, kBuiltinResourcesPath, id++);
    }
    mapper.AddShader(*terrainShaders[0]);
    mapper.AddShader(*terrainShaders[1]);
    // This one is listed under a name other than its own: a lookup of the built-in "Diffuse" gives
    // "Test/GI Terrain Base", whose META pass the GI can draw.
    mapper.AddBuiltinShader("Diffuse", PPtr<Shader>(terrainShaders[2]));
    // Unlike the overlay's shaders, these are stored in the scene's own assets file, so their
    // references name that file and the IDs they got when they were added.
    for (Shader* shader : terrainShaders)
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    if (!mapperFile.AppendTo(files.managers, error))
        return false;
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
