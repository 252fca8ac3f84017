/*
 * Writes game folders that exercise text and canvas drawing: labels on an overlay canvas, three
 * scripted canvas elements, and a text mesh with a GUI text. Each writer builds its objects
 * inactive, queues scripts on them, activates the roots, and then hands the hierarchies to a scene
 * writer. Scripts are stored in the shared assets file and referred to by ID from both the scene
 * and the managers. The overlay canvas is destroyed by hand once the files are written, whether
 * that worked or not. Copying the script assembly is the final step of the canvas writers.
 */
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// Every label runs the same script class, and the canvas can carry a second one. With no labels
// the label script is still stored. The script assembly path is used twice: its file name goes
// into the assembly list, and the file itself is copied at the end.
bool WriteTextGame(const std::string& folder, const TextGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    MonoManager& manager = *made.Asset<MonoManager>();
    // "a/b/Game.dll" gives "Game.dll"; a path without a slash is kept whole, because npos plus 1
    // wraps to 0.
    const std::string assembly = options.scriptAssemblyPath.substr(options.scriptAssemblyPath.rfind('/') + 1);
    manager.SetAssemblyNames({"TavloEngine.dll", "", assembly});
    MonoScript& labelScript =
        MakeScript(made, manager, options.labelClass.c_str(), options.scriptNamespace.c_str(), assembly.c_str());

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.2F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));
    GameObject* overlay = MakeOverlayCanvas();
    if (overlay == nullptr)
        return Fail(error, "cannot make the canvas");
    GameObject& canvasObject = *overlay;
    for (const TextGameOptions::Label& label : options.labels)
        AddCanvasLabel(made, canvasObject, label.name.c_str(), label.topLeft, label.size, labelScript);
    // An empty class name means no canvas script, and the null pointer carries that choice through
    // to the storing loop below. MakeScript returns a reference, so taking its address refers to
    // the made script and not to a temporary.
    MonoScript* canvasScript = options.canvasClass.empty()
                                   ? nullptr
                                   : &MakeScript(made, manager, options.canvasClass.c_str(),
                                                 options.scriptNamespace.c_str(), assembly.c_str());
    if (canvasScript != nullptr)
        made.ScriptLater(canvasObject, *canvasScript);
    // Comes after the labels and scripts are queued, so that the canvas becomes active only when
    // it is complete.
    made.ActivateAndAddScripts({&cameraObject, &canvasObject});

    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(canvasObject);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    SceneWriter assets;
    // The label script takes this ID and the canvas script, if there is one, the next.
    int64_t scriptID = kTurnerScriptID;
    for (MonoScript* script : {&labelScript, canvasScript})
        if (script != nullptr)
        {
            // The three calls have to use one ID, so that both references lead to the stored
            // script. The counter therefore moves on only in the last of them.
            scene.AddExternal(*script, kSharedAssetsFile, scriptID);
            managers.AddExternal(*script, kSharedAssetsFile, scriptID);
            assets.Add(*script, scriptID++);
        }
    // Captures by reference, so it may only be called while this function runs, as it is inside
    // WriteGameFiles below. It adds the font to the built-in resources, with the UI shader it is
    // handed.
    const auto font = [&](SceneWriter& resources, Shader& uiShader)
    { return AddBuiltinFont(made, resources, uiShader, options.fontPath); };
    // The steps run from left to right and stop at the first failure, which leaves that step's
    // reason in error.
    const bool written = managers.AppendTo(files.managers, error) && assets.AppendTo(files.assets, error) &&
                         WriteGameFiles(made, folder, scene, sceneAssets, files, true, error, font);
    // The canvas was not made through the MadeObjects holder. There is no return between its null
    // check and this line, so a failed write also gets here; a new early return in between would
    // have to destroy it too.
    DestroyObjectHighLevel(&canvasObject);
    if (!written)
        return false;
    if (!CopyFile(options.scriptAssemblyPath, folder + "/Managed/" + assembly, true))
        return Fail(error, "cannot copy " + options.scriptAssemblyPath);
    return true;
}

bool WriteCanvasGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    MonoManager& manager = *made.Asset<MonoManager>();
    // The name listed here must be the one the assembly is copied under at the end, whatever the
    // source file is called.
    manager.SetAssemblyNames({"TavloEngine.dll", "", kGameAssembly});
    MonoScript& quadScript = MakeScript(made, manager, "CanvasQuad");

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));

    // Made inactive and activated once complete, as the made roots are; a canvas needs a rect
    // transform.
    GameObject* overlay = MakeOverlayCanvas();
    if (overlay == nullptr)
        return Fail(error, "cannot make the canvas");
    GameObject& canvasObject = *overlay;
    // Offsets from the middle of the canvas. With squares of 80 centred on them, Red covers x -60
    // to 20 and Blue -20 to 60, so they overlap from -20 to 20. Alpha covers y -120 to -40 and
    // only touches their lower edge at -40.
    const struct
    {
        const char* name;
        Vector3f position;
    } elements[] = {{"Red", Vector3f(-20.0F, 0.0F, 0.0F)},
                    {"Blue", Vector3f(20.0F, 0.0F, 0.0F)},
                    {"Alpha", Vector3f(0.0F, -80.0F, 0.0F)}};
    for (const auto& element : elements)
    {
        // Made directly and not through the holder; as a child of the canvas, it goes away when
        // the canvas is destroyed.
        GameObject& go =
            CreateGameObjectWithHideFlags(element.name, true, 0, "RectTransform", "CanvasRenderer", nullptr);
        Transform& transform = *go.QueryComponentTransform();
        // Attached first, so that the position set next is relative to the canvas.
        transform.SetParent(canvasObject.QueryComponentTransform(), 0);
        transform.SetLocalPosition(element.position);
        // The layout places an element by its anchored position (from the middle of the canvas).
        if (auto* rect = dynamic_pptr_cast<UI::RectTransform>(&transform))
        {
            rect->SetAnchoredPositionWithoutNotification(Vector2f(element.position.x, element.position.y));
            // The rectangle clicks are tested against: the square the script draws.
            rect->SetSizeDelta(Vector2f(80.0F, 80.0F));
        }
        // The elements share one script asset, so a single stored script serves all three.
        made.ScriptLater(go, quadScript);
    }
    made.ActivateAndAddScripts({&cameraObject, &canvasObject});

    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(canvasObject);
    // Uses the same ID as the managers' reference and the stored script below.
    scene.AddExternal(quadScript, kSharedAssetsFile, kTurnerScriptID);

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    managers.AddExternal(quadScript, kSharedAssetsFile, kTurnerScriptID);
    SceneWriter assets;
    assets.Add(quadScript, kTurnerScriptID);
    // The callback adds one more built-in shader under a fixed resource ID and reports false if it
    // cannot be made. It has no use for the UI shader it is handed.
    const bool written =
        managers.AppendTo(files.managers, error) && assets.AppendTo(files.assets, error) &&
        WriteGameFiles(made, folder, scene, sceneAssets, files, true, error,
                       [&made](SceneWriter& resources, Shader&)
                       {
                           // The alpha element's material, which the player finds
                           // among its built-in shaders.
                           return AddStoredShader(made, resources, SampleScene::MakeUIDefaultETC1Shader(),
                                                  kUIDefaultETC1ShaderResourceID) != nullptr;
                       });
    // Waits until the writers have finished with the canvas hierarchy, and runs before the result
    // is looked at so that both outcomes clean up.
    DestroyObjectHighLevel(&canvasObject);
    if (!written)
        return false;
    if (!CopyFile(TAVLO_SAMPLE_GAME_ASSEMBLY, folder + "/Managed/" + kGameAssembly, true))
        return Fail(error, std::string("cannot copy ") + TAVLO_SAMPLE_GAME_ASSEMBLY);
    return true;
}

// Fills in the options for the fixture assembly's "MarkupLabel" and lets WriteTextGame do the
// work. The canvas class is not set here and keeps its default.
bool WriteRichTextGame(const std::string& folder, const std::vector<TextGameOptions::Label>& labels, std::string* error)
{
    TextGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.labelClass = "MarkupLabel";
    options.labels = labels;
    options.fontPath = TestFontPath();
    return WriteTextGame(folder, options, error);
}

namespace
{
// "Sample/Font Text": the vertex colour with the atlas's coverage as its alpha, blended, both faces,
// drawn over whatever is there.
const char* const kSampleFontTextGlsl = SAMPLE_COLOR_TEXCOORD_VERTEX_GLSL
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "in vec4 vs_COLOR0;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a);\n"
    "}\n"
    "#endif\n";

// Builds the shader's stored form by hand. The pass is copied into the subshader and the subshader
// into the parsed shader, so each must be complete before it is pushed.
SampleScene::StoredShader MakeSampleFontTextShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Sample/Font Text";
    stored.parsed.m_Name = "Sample/Font Text";
    // With no texture set, the default white has an alpha of 1, and glyph quads show as solid
    // blocks of the vertex colour.
    Lumivex::SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    stored.parsed.m_PropInfo.AddTextureProperty("_MainTex", "Font Texture", {}, white);
    Lumivex::SerializedSubShader subShader;
    // Tags are stored as IDs on both sides, so names and values go through the same lookup. The
    // Transparent queue draws the text after opaque geometry, which blending needs.
    subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID("Transparent");
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Transparent");
    Lumivex::SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
    // A texel with coverage 0.5 under an opaque vertex colour gives half text colour and half
    // background.
    SampleScene::SetBlend(pass, 5.0F, 10.0F); // source alpha, one minus source alpha
    pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = Lumivex::SerializedShaderFloatValue(0.0f);
    pass.m_State.zTest = Lumivex::SerializedShaderFloatValue(8.0f);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(
        stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kSampleFontTextGlsl), SampleScene::GlslBlob("")}));
    return stored;
}
} // namespace

// The script class may be null. The scene then has no script and is written with the default
// managers alone.
bool WriteTextComponentsGame(const std::string& folder, std::string* error, const char* scriptClass)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* textShader = AddStoredShader(made, sceneAssets, MakeSampleFontTextShader());
    Texture2D* atlas = made.Keep(NewObject<Texture2D>());
    TextRendering::Font* font = made.Keep(NewObject<TextRendering::Font>());
    // InitTexture comes last in the condition, so it runs only when the atlas is known to exist.
    if (textShader == nullptr || atlas == nullptr || font == nullptr ||
        !atlas->InitTexture(4, 4, kTexFormatAlpha8, 0, 1, 1))
        return Fail(error, "cannot make the scene's assets");
    atlas->SetName("Text Atlas");
    Material* textMaterial = made.Keep(Material::CreateMaterial(*textShader, 0));
    textMaterial->SetName("Text");
    textMaterial->SetTexture("_MainTex", atlas);
    // The reset goes first, since it would otherwise undo the fields set below.
    font->Reset();
    font->SetName("DejaVu Sans");
    // A dynamic font draws its glyphs from the font data at run time, so the small atlas needs no
    // glyphs in it here.
    font->GetImpl().m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    font->GetImpl().m_FontSize = 16.0F;
    font->m_FontData.assign(TestFontData().begin(), TestFontData().end());
    font->m_FontNames = {"DejaVu Sans"};
    font->m_Texture = atlas;
    font->m_DefaultMaterial = textMaterial;
    // Empty data means the test font could not be read; stopping here keeps an unusable font out
    // of the files.
    if (font->m_FontData.empty())
        return Fail(error, std::string("cannot read ") + TestFontPath());
    // The pointers have different types, so the list names their common base for the loop to
    // compile.
    for (Object* asset : std::initializer_list<Object*>{atlas, textMaterial, font})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.2F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));
    // GUI text is drawn by the camera's GUI layer, so without this component only the text mesh
    // would show.
    AddComponent(cameraObject, "GUILayer");

    GameObject& meshObject = made.Root("Text Mesh");
    auto* renderer = static_cast<MeshRenderer*>(AddComponent(meshObject, "MeshRenderer"));
    auto* textMesh = static_cast<TextRenderingPrivate::TextMesh*>(AddComponent(meshObject, "TextMesh"));
    GameObject& guiObject = made.Root("GUI Text");
    auto* guiText = static_cast<TextRenderingPrivate::GUIText*>(AddComponent(guiObject, "GUIText"));
    if (renderer == nullptr || textMesh == nullptr || guiText == nullptr)
        return Fail(error, "cannot make the text components");
    renderer->SetMaterialCount(1);
    textMesh->SetFont(font);
    textMesh->SetAnchor(4);
    textMesh->SetColor(ColorRGBA32(0, 255, 0, 255));
    textMesh->SetText("MESH");
    guiObject.QueryComponent<Transform>()->SetLocalPosition(
        Vector3f(kTextComponentsGameGUITextPosition.x, kTextComponentsGameGUITextPosition.y, 0.0F));
    guiText->m_Text = "GUI";
    guiText->m_Color = ColorRGBA32(255, 255, 0, 255);
    guiText->SetFont(font);
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // The manager and the script are set together or both stay null, which is why the end of the
    // function tests only the script before it dereferences both.
    MonoManager* manager = nullptr;
    MonoScript* script = nullptr;
    if (scriptClass != nullptr)
    {
        const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
        manager = made.Asset<MonoManager>();
        manager->SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
        script = &MakeScript(made, *manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
        made.ScriptLater(guiObject, *script);
    }
    std::vector<GameObject*> roots = {&cameraObject, &meshObject, &guiObject};
    made.ActivateAndAddScripts(roots);
    // Stored as a game has it: the renderer's slot empty, its mesh made again at load.
    renderer->SetMaterial(PPtr<Material>(), 0);
    // Cleared after activation and before the hierarchy is added to the scene. No mesh is put in
    // the scene assets, so a reference left here would have no stored object to lead to.
    renderer->SetSharedMesh(PPtr<Mesh>());

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The font and the material are referred to from the scene. The atlas needs no entry, because
    // it is reached from those two inside the assets file.
    for (Object* asset : std::initializer_list<Object*>{font, textMaterial})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    // This path also needs the manager, which lists the assembly, and the path to the assembly
    // file.
    if (script != nullptr)
        return WriteGameWithOneScript(made, folder, scene, sceneAssets, *manager, *script, scriptAssemblyPath, error);
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}
