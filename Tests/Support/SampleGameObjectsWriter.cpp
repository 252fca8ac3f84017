#include "Tests/Support/SampleGameObjectsWriter.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Text/Font.h"
#include "Runtime/UI/Canvas.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameGIOverlayWriter.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SkyAndFilterAssets.h"
namespace SampleGameObjects
{
void AddScript(GameObject& go, MonoScript& script)
{
    MonoBehaviour& behaviour = *NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(go, behaviour);
    behaviour.SetScript(&script);
    behaviour.SetEnabled(true);
}

MonoScript& MakeScript(MadeObjects& made, MonoManager& manager, const char* className, const char* nameSpace,
                       const char* assembly)
{
    MonoScript& script = *made.Asset<MonoScript>();
    script.SetName(className);
    script.InitializeAndRegisterScript(core::string(), className, nameSpace, assembly, false);
    manager.GetScriptManager().RegisterRuntimeScript(script);
    return script;
}

// A root drawing the mesh with the material, at position, scaled evenly by size.
GameObject& MakeDrawn(MadeObjects& made, const char* name, Mesh& mesh, Material& material, const Vector3f& position,
                      float size)
{
    GameObject& go = made.Root(name);
    AddComponent(go, "MeshFilter");
    AddComponent(go, "MeshRenderer");
    Transform& transform = *go.QueryComponent<Transform>();
    transform.SetLocalPosition(position);
    transform.SetLocalScale(Vector3f(size, size, size));
    go.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
    go.QueryComponent<MeshRenderer>()->SetMaterial(&material, 0);
    return go;
}

GameObject& MakeCube(MadeObjects& made, const char* name, Mesh& mesh, Material& material, const Vector3f& position,
                     float size, MonoScript& script)
{
    GameObject& go = MakeDrawn(made, name, mesh, material, position, size);
    made.ScriptLater(go, script);
    return go;
}

bool MakeFolder(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool CopyFile(const std::string& from, const std::string& to, bool link)
{
    unlink(to.c_str());
    if (link)
        return symlink(from.c_str(), to.c_str()) == 0;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return out.good();
}

bool Fail(std::string* error, const std::string& text)
{
    if (error != nullptr && error->empty())
        *error = text;
    return false;
}

// Clears the error and makes the data folder; false, with the reason, when it cannot be made.
bool BeginGameFolder(const std::string& folder, std::string* error)
{
    if (error != nullptr)
        error->clear();
    return MakeFolder(folder) || Fail(error, "cannot make " + folder);
}

// The scene's main camera on a root of its own, clearing to the background colour.
Camera& MakeMainCamera(MadeObjects& made, const ColorRGBAf& background)
{
    GameObject& cameraObject = made.Root("Main Camera");
    cameraObject.SetTag(TagManager::kMainCameraTag);
    Camera& camera = *static_cast<Camera*>(AddComponent(cameraObject, "Camera"));
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(background);
    // Forward lighting whatever the graphics settings' tiers say (their stored default is vertex lit).
    camera.SetRenderingPath(kRenderPathForward);
    return camera;
}

// The settings files of a game whose one scene is "level0", shipping neither a splash screen nor a
// launcher dialog: its settings switch both off. Gamma colour space unless linear is asked for.
GlobalGameManagersTestFiles MakeGameSettingsFiles(const std::vector<std::string>& preloadedPlugins,
                                                  bool linearColorSpace, const std::vector<std::string>& moreScenes)
{
    std::vector<std::string> scenes = {"Assets/Scenes/Main.scene"};
    scenes.insert(scenes.end(), moreScenes.begin(), moreScenes.end());
    return MakeDefaultGlobalGameManagersTestFiles(
        scenes,
        [linearColorSpace](PlayerSettings& player)
        {
            player.GetSplashScreenSettings().m_ShowTavloSplashScreen = false;
            player.displayResolutionDialog = 0;
            if (linearColorSpace)
                player.SetColorSpace(PlayerSettings::kLinearColorSpace);
        },
        preloadedPlugins);
}

// A stored shader as an object of a file (at localID, the next free identifier when 0): made from
// its record, kept with the made objects, laid out as stored. Null when the shader cannot be made.
Shader* AddStoredShader(MadeObjects& made, SceneWriter& file, SampleScene::StoredShader stored, int64_t localID)
{
    std::vector<uint8_t> bytes = SampleScene::WriteStoredShader(stored);
    TypeTree layout;
    GenerateTypeTree(stored, layout, TransferInstructionFlags(kTransferReadingSerializedFileOptions));
    Shader* shader = made.Keep(SampleScene::LoadStoredShader(bytes));
    if (shader == nullptr)
        return nullptr;
    file.Add(*shader, localID);
    file.SetStoredForm(*shader, std::move(bytes), layout);
    return shader;
}

SampleScene::StoredShader WithGlsl(SampleScene::StoredShader stored, const char* name, const char* glsl)
{
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    SampleScene::PackGLCoreTable(stored,
                                 SampleScene::ProgramTable({SampleScene::GlslBlob(glsl), SampleScene::GlslBlob("")}));
    return stored;
}

SampleScene::StoredShader WithBatchingDisabled(SampleScene::StoredShader stored)
{
    for (Lumivex::SerializedSubShader& subShader : stored.parsed.m_SubShaders)
        subShader.m_Tags.tags[shadertag::GetShaderTagID("DisableBatching")] = shadertag::GetShaderTagID("True");
    return stored;
}

// A built game stores every global manager (the time manager the scripts' clock reads among
// them): those the default settings file lacks (and the mono manager, which the caller writes), with
// their defaults, at their slots.
// The audio settings name a spatializer plug-in when one is given.
void AddDefaultManagers(MadeObjects& made, const GlobalGameManagersTestFiles& files, SceneWriter& managers,
                        bool disableAudio, const std::vector<SampleGameOptions::ClusterInputEntry>& clusterInputs,
                        const char* spatializerPlugin)
{
    std::set<int64_t> stored;
    for (const TestSerializedFile::Object& object : files.managers.objects)
        stored.insert(object.pathID);
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const Tavlo::Type* type = GetManagerContext().m_ManagerTypes[slot];
        if (type == nullptr || slot == ManagerContext::kMonoManager || stored.count(slot + 1) != 0)
            continue;
        Object* defaults = made.Asset(type);
        if (defaults == nullptr)
            continue;
        defaults->Reset();
        if (disableAudio && slot == ManagerContext::kAudioManager)
            static_cast<AudioManager*>(defaults)->m_DisableAudio = true;
        if (spatializerPlugin != nullptr && slot == ManagerContext::kAudioManager)
            static_cast<AudioManager*>(defaults)->m_SpatializerPlugin = spatializerPlugin;
        if (slot == ManagerContext::kClusterInputManager)
            for (const SampleGameOptions::ClusterInputEntry& entry : clusterInputs)
                static_cast<ClusterInputManager*>(defaults)->m_Inputs.emplace_back(
                    entry.name.c_str(), entry.deviceName.c_str(), entry.serverUrl.c_str(), entry.index,
                    ClusterInputType(entry.type));
        managers.Add(*defaults, slot + 1);
    }
}

// The shader that GUI textures (and the software cursor) draw with, found by its name
// "Hidden/Internal-GUITexture" through the script mapper: the blit copy shader under that name,
// stored with the scene's assets; null when it cannot be made.
Shader* AddGUITextureShader(MadeObjects& made, SceneWriter& sceneAssets)
{
    SampleScene::StoredShader stored = SkyAndFilter::MakeBlitCopyShader();
    stored.m_Name = "Hidden/Internal-GUITexture";
    Shader* shader = AddStoredShader(made, sceneAssets, stored);
    if (shader != nullptr)
        shader->SetName(stored.m_Name.c_str());
    return shader;
}

namespace
{
const char* const kGUIClipTextBlendGlsl = "#version 150\n"
                                          "#ifdef VERTEX\n"
                                          "uniform mat4 glstate_matrix_mvp;\n"
                                          "in vec4 in_POSITION0;\n"
                                          "in vec4 in_COLOR0;\n"
                                          "in vec2 in_TEXCOORD0;\n"
                                          "out vec4 vs_COLOR0;\n"
                                          "out vec2 vs_TEXCOORD0;\n"
                                          "void main() {\n"
                                          "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                          "    vs_COLOR0 = in_COLOR0; vs_TEXCOORD0 = in_TEXCOORD0;\n"
                                          "}\n"
                                          "#endif\n"
                                          "#ifdef FRAGMENT\n"
                                          "uniform sampler2D _MainTex;\n"
                                          "in vec4 vs_COLOR0;\n"
                                          "in vec2 vs_TEXCOORD0;\n"
                                          "out vec4 SV_Target0;\n"
                                          "void main() {\n"
                                          "    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * "
                                          "texture(_MainTex, vs_TEXCOORD0).a);\n"
                                          "}\n"
                                          "#endif\n";
} // namespace

bool AddGUIClipShaders(MadeObjects& made, SceneWriter& sceneAssets, Shader*& texture, Shader*& text)
{
    SampleScene::StoredShader blit = SkyAndFilter::MakeBlitCopyShader();
    blit.m_Name = "Hidden/Internal-GUITextureClip";
    texture = AddStoredShader(made, sceneAssets, blit);
    SampleScene::StoredShader glyphs = SampleScene::MakeUIDefaultShader();
    glyphs.m_Name = "Hidden/Internal-GUITextureClipText";
    glyphs.parsed.m_Name = "Hidden/Internal-GUITextureClipText";
    glyphs.platforms.clear();
    glyphs.offsets.clear();
    glyphs.compressedLengths.clear();
    glyphs.decompressedLengths.clear();
    glyphs.compressedBlob.clear();
    SampleScene::PackGLCoreTable(
        glyphs, SampleScene::ProgramTable({SampleScene::GlslBlob(kGUIClipTextBlendGlsl), SampleScene::GlslBlob("")}));
    text = AddStoredShader(made, sceneAssets, glyphs);
    if (texture == nullptr || text == nullptr)
        return false;
    texture->SetName("Hidden/Internal-GUITextureClip");
    text->SetName("Hidden/Internal-GUITextureClipText");
    return true;
}

// The script mapper listing that shader, appended to the settings files' managers.
bool AppendGUITextureShaderMapper(MadeObjects& made, const SceneWriter& sceneAssets, Shader& shader,
                                  GlobalGameManagersTestFiles& files, std::string* error)
{
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    mapper.AddShader(shader);
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    mapperFile.AddExternal(shader, kSceneAssetsFile, sceneAssets.GetLocalID(shader));
    return mapperFile.AppendTo(files.managers, error);
}

bool AppendNamedShaderMapper(MadeObjects& made, const SceneWriter& sceneAssets, const std::vector<Shader*>& shaders,
                             Shader& diffuse, GlobalGameManagersTestFiles& files, std::string* error)
{
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    for (Shader* shader : shaders)
        mapper.AddShader(*shader);
    mapper.AddBuiltinShader("Diffuse", PPtr<Shader>(&diffuse));
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    for (Shader* shader : shaders)
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    mapperFile.AddExternal(diffuse, kSceneAssetsFile, sceneAssets.GetLocalID(diffuse));
    return mapperFile.AppendTo(files.managers, error);
}

// Writes the scene, its assets, the built-in resources that the player asks for by name (at their
// fixed identifiers: the shader that draws in place of one that cannot run, the soft spot that
// lights take as their cookie, and the canvas elements' shader), the settings files and the managed runtime into the
// data folder.
bool WriteGameFiles(MadeObjects& made, const std::string& folder, const SceneWriter& scene,
                    const SceneWriter& sceneAssets, const GlobalGameManagersTestFiles& files, bool linkRuntime,
                    std::string* error, const ExtraResources& extraResources)
{
    SceneWriter resources;
    const Shader* errorShader =
        AddStoredShader(made, resources, SampleScene::MakeErrorShader(), kErrorShaderResourceID);
    Texture2D* softSpot = made.Keep(SampleScene::MakeSoftSpotTexture(64));
    Shader* uiShader = AddStoredShader(made, resources, SampleScene::MakeUIDefaultShader(), kUIDefaultShaderResourceID);
    if (errorShader == nullptr || softSpot == nullptr || uiShader == nullptr)
        return Fail(error, "cannot make the built-in resources");
    resources.Add(*softSpot, kSoftSpotResourceID);
    // The GI debug overlay's shaders, as the player's own built-in resources ship them.
    if (!AddGIOverlayShaders(made, resources))
        return Fail(error, "cannot make the GI overlay's shaders");
    if (extraResources && !extraResources(resources, *uiShader))
        return Fail(error, "cannot make the further built-in resources");
    if (!scene.WriteToFile(folder + "/level0", error))
        return Fail(error, "cannot write the scene");
    if (!sceneAssets.WriteToFile(folder + "/" + kSceneAssetsFile, error))
        return Fail(error, "cannot write the scene's assets");
    if (!MakeFolder(folder + "/Resources") ||
        !resources.WriteToFile(folder + "/Resources/tavlo default resources", error))
        return Fail(error, "cannot write the built-in resources into " + folder);
    if (!WriteBytes(folder + "/globalgamemanagers", WriteTestSerializedFile(files.managers)) ||
        !WriteBytes(folder + "/globalgamemanagers.assets", WriteTestSerializedFile(files.assets)))
        return Fail(error, "cannot write the settings files into " + folder);
    if (!InstallManagedRuntime(folder, linkRuntime))
        return Fail(error, "cannot install the managed runtime into " + folder);
    return true;
}

// A game of the default settings files and managers (no scripts of its own), the runtime linked.
bool WriteGameWithDefaultManagers(MadeObjects& made, const std::string& folder, const SceneWriter& scene,
                                  const SceneWriter& sceneAssets, std::string* error,
                                  const std::vector<std::string>& preloadedPlugins, const char* spatializerPlugin)
{
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles(preloadedPlugins);
    SceneWriter managers;
    AddDefaultManagers(made, files, managers, false, {}, spatializerPlugin);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

// The same for a game of one fixture script class: the scripting manager among the managers, the
// script among the shared assets (local identifier 2), and the fixture assembly beside the game.
bool WriteGameWithOneScript(MadeObjects& made, const std::string& folder, SceneWriter& scene,
                            const SceneWriter& sceneAssets, MonoManager& manager, MonoScript& script,
                            const std::string& scriptAssemblyPath, std::string* error)
{
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&script}, scriptAssemblyPath, error);
}

bool WriteGameWithScripts(MadeObjects& made, const std::string& folder, SceneWriter& scene,
                          const SceneWriter& sceneAssets, MonoManager& manager, const std::vector<MonoScript*>& scripts,
                          const std::string& scriptAssemblyPath, std::string* error, GlobalGameManagersTestFiles files)
{
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    int64_t scriptID = 2;
    for (MonoScript* script : scripts)
    {
        scene.AddExternal(*script, kSharedAssetsFile, scriptID);
        managers.AddExternal(*script, kSharedAssetsFile, scriptID);
        assets.Add(*script, scriptID);
        ++scriptID;
    }
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

// ---- Text on canvases: the built-in font and labels (before the games, which may show labels).
bool AddBuiltinFont(MadeObjects& made, SceneWriter& resources, Shader& uiShader, const std::string& fontPath)
{
    std::ifstream in(fontPath, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty())
        return false;
    Texture2D* texture = made.Keep(NewObject<Texture2D>());
    if (texture == nullptr || !texture->InitTexture(4, 4, kTexFormatAlpha8, 0, 1, 1))
        return false;
    texture->SetName("Arial.ttf");
    Material* material = made.Keep(Material::CreateMaterial(uiShader, 0));
    TextRendering::Font* font = made.Keep(NewObject<TextRendering::Font>());
    if (material == nullptr || font == nullptr)
        return false;
    material->SetName("Arial.ttf");
    material->SetTexture("_MainTex", texture);
    font->Reset();
    font->SetName("Arial.ttf");
    font->GetImpl().m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    font->GetImpl().m_FontSize = 16.0F;
    font->m_FontData = data;
    font->m_FontNames = {"DejaVu Sans"};
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    resources.Add(*material, kBuiltinFontMaterialID);
    resources.Add(*font, kBuiltinFontID);
    resources.Add(*texture, kBuiltinFontTextureID);
    SampleScene::StoredShader text = SampleScene::MakeUIDefaultShader();
    text.m_Name = "GUI/Text Shader";
    text.parsed.m_Name = "GUI/Text Shader";
    return AddStoredShader(made, resources, text, kBuiltinFontShaderID) != nullptr;
}

// A label element (or another element its script draws) under the canvas: its rectangle's top left
// at topLeft (pixels from the canvas's centre, y up), size wide and high, with the script that draws
// on it. Made active; the script is added with the made roots'.
GameObject& AddCanvasLabel(MadeObjects& made, GameObject& canvas, const char* name, const Vector2f& topLeft,
                           const Vector2f& size, MonoScript& script)
{
    GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", "CanvasRenderer", nullptr);
    Transform& transform = *go.QueryComponentTransform();
    transform.SetParent(canvas.QueryComponentTransform(), 0);
    const Vector2f middle(topLeft.x + size.x * 0.5F, topLeft.y - size.y * 0.5F);
    transform.SetLocalPosition(Vector3f(middle.x, middle.y, 0.0F));
    if (auto* rect = dynamic_pptr_cast<UI::RectTransform>(&transform))
    {
        rect->SetAnchoredPositionWithoutNotification(middle);
        rect->SetSizeDelta(size);
    }
    made.ScriptLater(go, script);
    return go;
}

// A canvas element anchored to a corner of the canvas (corner (0, 0) its lower left, (1, 1) its upper
// right), so that it keeps its place there at any screen size: its rectangle's nearest corner inset
// pixels in from the canvas's, size wide and high. The pivot stays in the middle, where the scripts
// draw around. As AddCanvasLabel otherwise.
GameObject& AddCornerCanvasLabel(MadeObjects& made, GameObject& canvas, const char* name, const Vector2f& corner,
                                 const Vector2f& inset, const Vector2f& size, MonoScript& script)
{
    GameObject& go = AddCanvasLabel(made, canvas, name, Vector2f(0.0F, 0.0F), size, script);
    const Vector2f inwards(corner.x > 0.5F ? -1.0F : 1.0F, corner.y > 0.5F ? -1.0F : 1.0F);
    const Vector2f middle(inwards.x * (inset.x + size.x * 0.5F), inwards.y * (inset.y + size.y * 0.5F));
    if (auto* rect = dynamic_pptr_cast<UI::RectTransform>(go.QueryComponentTransform()))
    {
        rect->SetAnchorMin(corner);
        rect->SetAnchorMax(corner);
        rect->SetPivot(Vector2f(0.5F, 0.5F));
        rect->SetAnchoredPositionWithoutNotification(middle);
    }
    return go;
}

// A screen-space overlay canvas, inactive until its scene's roots are activated; null when it cannot
// be made. Not one of the made objects (it needs a rect transform): the caller destroys it.
GameObject* MakeOverlayCanvas()
{
    GameObject& canvasObject = CreateGameObjectWithHideFlags("Canvas", false, 0, "RectTransform", nullptr);
    UI::Canvas* canvas = static_cast<UI::Canvas*>(AddComponent(canvasObject, "Canvas"));
    if (canvas == nullptr)
    {
        DestroyObjectHighLevel(&canvasObject);
        return nullptr;
    }
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas->SetEnabled(true);
    return &canvasObject;
}
} // namespace SampleGameObjects
