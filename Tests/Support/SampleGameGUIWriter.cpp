/*
 * Builds a game folder whose two scripted roots draw with the immediate-mode GUI, together with
 * the shaders, font and skin that the drawing needs. The shaders are derived from stored ones by
 * swapping names and programs, and go into the scene's assets, where the script mapper refers to
 * them. The skin is serialized by hand from a plain struct, and its references are patched into
 * the bytes afterwards. Scene, managers, shared assets and built-in resources are separate writers
 * tied together by fixed local identifiers, which must agree across all of them.
 */
#include "Tests/Support/SampleGameGUIWriter.h"

#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SkyAndFilterAssets.h"

using namespace SampleGameObjects;

namespace SampleGameGUI
{
namespace
{
// Each vertex carries its place in the clip texture: the clip's matrix over the vertex's GUI
// position. Outside the clip rectangle the texture is 0, and so is the drawn alpha.
#define GUI_CLIP_VERTEX                                                                                                \
    "#version 150\n"                                                                                                   \
    "#ifdef VERTEX\n"                                                                                                  \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                               \
    "uniform mat4 glstate_matrix_modelview0;\n"                                                                        \
    "uniform mat4 tavlo_GUIClipTextureMatrix;\n"                                                                       \
    "in vec4 in_POSITION0;\n"                                                                                          \
    "in vec4 in_COLOR0;\n"                                                                                             \
    "in vec2 in_TEXCOORD0;\n"                                                                                          \
    "out vec4 vs_COLOR0;\n"                                                                                            \
    "out vec2 vs_TEXCOORD0;\n"                                                                                         \
    "out vec2 vs_TEXCOORD1;\n"                                                                                         \
    "void main() {\n"                                                                                                  \
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"                                                           \
    "    vs_COLOR0 = in_COLOR0; vs_TEXCOORD0 = in_TEXCOORD0;\n"                                                        \
    "    vs_TEXCOORD1 = (tavlo_GUIClipTextureMatrix * (glstate_matrix_modelview0 * in_POSITION0)).xy;\n"               \
    "}\n"                                                                                                              \
    "#endif\n"                                                                                                         \
    "#ifdef FRAGMENT\n"                                                                                                \
    "uniform sampler2D _MainTex;\n"                                                                                    \
    "uniform sampler2D _GUIClipTexture;\n"                                                                             \
    "in vec4 vs_COLOR0;\n"                                                                                             \
    "in vec2 vs_TEXCOORD0;\n"                                                                                          \
    "in vec2 vs_TEXCOORD1;\n"                                                                                          \
    "out vec4 SV_Target0;\n"                                                                                           \
    "void main() {\n"                                                                                                  \
    "    float inside = texture(_GUIClipTexture, vs_TEXCOORD1).a;\n"

// Textures: the texture's colour tinted.
const char* const kGUIClipTextureGlsl = GUI_CLIP_VERTEX "    vec4 c = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;\n"
                                                        "    SV_Target0 = vec4(c.rgb, c.a * inside);\n"
                                                        "}\n"
                                                        "#endif\n";

// Text: the text's colour where the font's atlas covers.
const char* const kGUIClipTextGlsl =
    GUI_CLIP_VERTEX "    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a * inside);\n"
                    "}\n"
                    "#endif\n";
#undef GUI_CLIP_VERTEX

// A blended shader of the given program and name.
SampleScene::StoredShader BlendedShader(const char* name, const char* glsl)
{
    // The UI default shader supplies the render state, blending included; its name and its
    // compiled programs are what gets replaced.
    SampleScene::StoredShader stored = SampleScene::MakeUIDefaultShader();
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    // The platform list, the three tables and the blob describe the old programs together, so all
    // are emptied before the new table is packed. Anything left over would describe data that is
    // no longer there.
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    // The GLSL text holds both stages in one string, told apart by the VERTEX and FRAGMENT
    // defines.
    SampleScene::PackGLCoreTable(stored,
                                 SampleScene::ProgramTable({SampleScene::GlslBlob(glsl), SampleScene::GlslBlob("")}));
    return stored;
}

// The GUI's three shaders among the scene's assets, under the names the GUI finds them by.
bool AddGUIShaders(MadeObjects& made, SceneWriter& sceneAssets, std::vector<Shader*>& shaders)
{
    // The blit needs no clip program of its own: it is the stock blit-copy shader under another
    // name, set both on the stored shader and in its parsed form.
    SampleScene::StoredShader blit = SkyAndFilter::MakeBlitCopyShader();
    blit.m_Name = "Hidden/Internal-GUITextureBlit";
    blit.parsed.m_Name = "Hidden/Internal-GUITextureBlit";
    const std::vector<std::pair<const char*, SampleScene::StoredShader>> stored = {
        {"Hidden/Internal-GUITextureBlit", blit},
        {"Hidden/Internal-GUITextureClip", BlendedShader("Hidden/Internal-GUITextureClip", kGUIClipTextureGlsl)},
        {"Hidden/Internal-GUITextureClipText", BlendedShader("Hidden/Internal-GUITextureClipText", kGUIClipTextGlsl)}};
    // The shaders are appended in list order: blit, texture, text. If one cannot be added, those
    // before it remain in the vector, so the caller should use the vector only on success.
    for (const auto& [name, shader] : stored)
    {
        Shader* added = AddStoredShader(made, sceneAssets, shader);
        if (added == nullptr)
            return false;
        added->SetName(name);
        shaders.push_back(added);
    }
    return true;
}

// The game skin's place among the built-in resources and its box texture's; its script's among the
// game's shared assets, which the player loads (and whose scripts it binds) before any skin is read.
constexpr int64_t kGameSkinID = 11000;
// Used both to store the texture and to patch the skin's reference to it, so the two cannot drift
// apart.
constexpr int64_t kGameSkinBoxID = 11001;
// Follows the identifiers 2 and 3 of the game's own two scripts in the same shared assets.
constexpr int64_t kGameSkinScriptID = 4;

// The skin as its script class stores it: the behaviour's own fields, then the skin's font and
// styles by name (a skin field left out reads as a plain style).
struct StoredGameSkin
{
    // Stays null, as the skin is stored as an asset of its own and sits on no game object.
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    PPtr<MonoScript> script;
    core::string name = "GameSkin";
    PPtr<TextRendering::Font> font;
    GUIStyle box, label, textField;

    // Run twice over the same skin, once to generate the type tree and once to write the bytes.
    // Having one function for both keeps layout and data in step. The order of the calls is the
    // stored order, so a new field has to be added here at its proper place.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The enabled flag is a single byte, so padding is needed before the reference that
        // follows.
        transfer.Align();
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(name, "m_Name", TransferMetaFlags(1));
        transfer.Align();
        transfer.Transfer(font, "font");
        transfer.Transfer(box, "box");
        transfer.Transfer(label, "label");
        transfer.Transfer(textField, "textField");
    }
};

// Stand-in instance identifiers that the skin's references carry while its bytes are written
// outside a file; each is then replaced by the file's form of the reference: (0, local identifier)
// for an object of the built-in resources, (1, local identifier) for the script in their one
// external file.
constexpr int32_t kSkinScriptMark = 0x5a5a0001;
// The marks differ from each other so that each reference can be found and replaced on its own.
// They must not occur in the skin's other data, because the replacement searches raw bytes.
constexpr int32_t kSkinFontMark = 0x5a5a0002;
constexpr int32_t kSkinBoxMark = 0x5a5a0003;

// Overwrites every occurrence of a marked reference in place, leaving the length unchanged. A
// reference takes 12 bytes: a 4-byte file index, then an 8-byte local identifier. For the box
// texture, the mark 0x5a5a0003 followed by eight zero bytes becomes file 0, object 11001. A mark
// that is not found changes nothing and is not reported.
void ReplaceReference(std::vector<uint8_t>& bytes, int32_t mark, int32_t fileIndex, int64_t localID)
{
    // Zero filling matters for the pattern: just its first four bytes are set below, and the other
    // eight must match the zero identifier written after a mark.
    uint8_t from[12] = {}, to[12] = {};
    std::memcpy(from, &mark, sizeof(mark));
    std::memcpy(to, &fileIndex, sizeof(fileIndex));
    std::memcpy(to + 4, &localID, sizeof(localID));
    // Adding on the left instead of subtracting from the size keeps the unsigned comparison right
    // for data shorter than 12 bytes, where the loop then does not run. The step is one byte, so
    // the search does not depend on alignment.
    for (size_t at = 0; at + sizeof(from) <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, from, sizeof(from)) == 0)
            std::memcpy(bytes.data() + at, to, sizeof(to));
}

// "GameSkin/GameSkin.guiskin" among the built-in resources: the engine assembly's skin whose box
// draws the skin's magenta box texture and whose labels are yellow, in the built-in font.
bool AddGameSkin(MadeObjects& made, SceneWriter& resources, MonoScript& script)
{
    // The texture is 2 x 2 with four bytes a texel, 16 bytes in all. The loop below fills them
    // texel by texel, the last one (i = 3) at bytes 12 to 15.
    Texture2D* boxTexture = made.Keep(NewObject<Texture2D>());
    if (boxTexture == nullptr || !boxTexture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1))
        return false;
    boxTexture->SetName("GameSkin/box.png");
    uint8_t* texels = boxTexture->GetRawImageData();
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t magenta[4] = {255, 0, 255, 255};
        std::memcpy(texels + 4 * i, magenta, sizeof(magenta));
    }
    resources.Add(*boxTexture, kGameSkinBoxID);
    // The skin's bytes name the script's file by index 1, which relies on the shared assets being
    // the first external file of these resources.
    resources.AddExternal(script, kSharedAssetsFile, kGameSkinScriptID);

    StoredGameSkin skin;
    // The marks go in as if they were instance identifiers. They refer to no real object and must
    // all be replaced before the bytes are stored.
    skin.script = PPtr<MonoScript>(kSkinScriptMark);
    skin.font = PPtr<TextRendering::Font>(kSkinFontMark);
    skin.box.m_Normal.m_Background = PPtr<Texture2D>(kSkinBoxMark);
    skin.box.m_Normal.m_TextColor = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    // Red and green without blue give the yellow of the labels; the text field keeps its default
    // style.
    skin.label.m_Normal.m_TextColor = ColorRGBAf(1.0F, 1.0F, 0.0F, 1.0F);
    TypeTree tree(kMemTypeTree);
    {
        // The first pass records the fields' names and types in the tree. The explicit begin and
        // end put them under a root node of type MonoBehaviour, since the struct's own Transfer
        // lists just the fields.
        GenerateTypeTreeTransfer layout(tree, kNoTransferInstructionFlags, nullptr, 0);
        layout.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
        skin.Transfer(layout);
        layout.EndTransfer();
    }
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    skin.Transfer(writer);
    // The writer is cached, so writing has to be completed before the bytes are taken; otherwise
    // the end of the skin could still be in the cache.
    writer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes = cacher.Bytes();
    // The script is object 4 of external file 1. Font and box texture lie in the same resources as
    // the skin, hence file index 0 for both.
    ReplaceReference(bytes, kSkinScriptMark, 1, kGameSkinScriptID);
    ReplaceReference(bytes, kSkinFontMark, 0, kBuiltinFontID);
    ReplaceReference(bytes, kSkinBoxMark, 0, kGameSkinBoxID);
    // A blank behaviour stands for the skin in the writer. Its content comes from the bytes and
    // type tree attached to it below, once it has been added under its identifier.
    MonoBehaviour* stored = made.Keep(NewObject<MonoBehaviour>());
    if (stored == nullptr)
        return false;
    resources.Add(*stored, kGameSkinID);
    resources.SetStoredForm(*stored, std::move(bytes), tree);
    return true;
}
} // namespace

// Returns false at the first failing step, with whatever was written until then left in the
// folder. The shaders are made before the mapper that lists them, and the scripts before the skin
// that refers to one of them.
bool WriteGUICoreGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    std::vector<Shader*> shaders;
    if (!AddGUIShaders(made, sceneAssets, shaders))
        return Fail(error, "cannot make the GUI's shaders");
    Camera& camera = MakeMainCamera(made, kGUICoreBackground);
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // With no slash in the path, npos + 1 is 0 and the whole string is the name.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    // The box behind comes first, so that only its depth puts it behind.
    MonoScript& back = MakeScript(made, manager, "IMGUICoreGameBack", "PlayerScripts", scriptAssembly.c_str());
    // The front script draws over the back one although its root comes later, so the picture shows
    // whether depth or creation order decides.
    MonoScript& front = MakeScript(made, manager, "IMGUICoreGame", "PlayerScripts", scriptAssembly.c_str());
    // The skin's script is listed with the game's, so that its class is found once the engine's
    // assembly loads.
    MonoScript& skinScript = MakeScript(made, manager, "GUISkin", "TavloEngine", "TavloEngine.dll");
    GameObject& backObject = made.Root("GUIBack");
    made.ScriptLater(backObject, back);
    GameObject& game = made.Root("GUIGame");
    made.ScriptLater(game, front);
    const std::vector<GameObject*> roots = {&cameraObject, &backObject, &game};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The scene's roots use the two game scripts; the skin's script is referred to from the
    // managers and the built-in resources instead.
    scene.AddExternal(back, kSharedAssetsFile, 2);
    scene.AddExternal(front, kSharedAssetsFile, 3);

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    for (Shader* shader : shaders)
        mapper.AddShader(*shader);
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    // The mapper's shaders live in the scene assets file under identifiers that its writer
    // assigned, so they are looked up here and not written as constants.
    for (Shader* shader : shaders)
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    SceneWriter managers, assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    managers.AddExternal(back, kSharedAssetsFile, 2);
    managers.AddExternal(front, kSharedAssetsFile, 3);
    managers.AddExternal(skinScript, kSharedAssetsFile, kGameSkinScriptID);
    // These identifiers must equal the ones in the external references above: 2 for the back
    // script, 3 for the front one and 4 for the skin's.
    assets.Add(back, 2);
    assets.Add(front, 3);
    assets.Add(skinScript, kGameSkinScriptID);
    AddDefaultManagers(made, files, managers);
    // The skin refers to the font by its fixed identifier, so both go into the same resources; if
    // the font cannot be added, the skin is not tried. The captures are references to locals, so
    // the callback is valid only during this function.
    const auto font = [&](SceneWriter& resources, Shader& uiShader)
    { return AddBuiltinFont(made, resources, uiShader, TestFontPath()) && AddGameSkin(made, resources, skinScript); };
    // The mapper and the other managers are appended to one file, one after the other, and
    // WriteGameFiles runs once everything has been collected in files.
    if (!mapperFile.AppendTo(files.managers, error) || !managers.AppendTo(files.managers, error) ||
        !assets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error, font))
        return false;
    // The target name is the one registered with SetAssemblyNames and given to the two game
    // scripts, so the three have to stay equal.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
} // namespace SampleGameGUI
