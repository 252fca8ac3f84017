// Writers of the lit games: cubes under lights of every kind and layer, a lens flare, a light's halo,
// and a projector with a GUI overlay.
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
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/Projector.h"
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
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// Centres the grid on x = 0, y = 0 at z = 5: with 5 columns, say, x would run from -2 to 2 in
// steps of 1. The lit game's cubes and its lights both take their places from here, so a change to
// the layout moves them together.
LitGameCube GetLitGameCube(int column, int row)
{
    LitGameCube cube;
    cube.position =
        Vector3f(float(column) - 0.5F * float(kLitGameColumns - 1), float(row) - 0.5F * float(kLitGameRows - 1), 5.0F);
    // The hidden test comes first and wins where both conditions hold. Column 2, row 1 sums to 3
    // and is hidden although 2 % 3 == 2; column 2, row 0 sums to 2 and falls through to the unlit
    // layer; column 0, row 0 gets layer 0. Swapping the two tests would turn some hidden cubes
    // into visible ones.
    if ((column + row) % 7 == 3)
        cube.layer = kLitGameHiddenLayer;
    else if (column % 3 == 2)
        cube.layer = kLitGameUnlitLayer;
    else
        cube.layer = 0;
    return cube;
}

// Builds the objects in memory first, then sorts them into three writers: sceneAssets for the
// mesh, material, cookie and shader, scene for the hierarchies, and managers with scriptAssets for
// the global files. References from one file to another work because AddExternal is told the file
// and the ID under which the target was stored. On failure it returns false with the reason in
// error, and the folder may already hold part of the game.
bool WriteLitGame(const std::string& folder, const LitGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload table takes ID 1 explicitly, before anything else is added to this file.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    Texture2D* cookie = made.Keep(SampleScene::MakeSoftSpotTexture(32));
    if (lit == nullptr || cube == nullptr || cookie == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetName("White");
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    cookie->SetName("Cookie");
    // Anything the scene refers to later has to be added here, since GetLocalID is asked for these
    // same three objects when the scene's external references are made.
    for (Object* asset : std::initializer_list<Object*>{cube, white, cookie})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.05F, 0.05F, 0.1F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    // Clears one bit of the mask, so this camera skips the hidden layer's cubes. The mask is set
    // on this camera and not on the optional second one.
    camera.SetCullingMask(~(1u << kLitGameHiddenLayer));
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    std::vector<GameObject*> roots = {&cameraObject};
    if (options.secondCamera)
    {
        GameObject& second = made.Root("Second Camera");
        Camera& corner = *static_cast<Camera*>(AddComponent(second, "Camera"));
        corner.SetClearFlags(kClearSolidColor);
        corner.SetBackgroundColor(ColorRGBAf(0.1F, 0.0F, 0.0F, 1.0F));
        corner.SetRenderingPath(kRenderPathForward);
        corner.SetFov(60.0F);
        corner.SetNear(0.3F);
        corner.SetFar(100.0F);
        // The main camera's depth is not set in this function. The second camera's depth of 1 is
        // what places it in the drawing order, and its rectangle covers half the width and half
        // the height of the view, starting at the rectangle's origin, so a quarter of the area.
        corner.SetDepth(1.0F);
        corner.SetNormalizedViewportRect(Rectf(0.0F, 0.0F, 0.5F, 0.5F));
        second.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
        roots.push_back(&second);
    }

    // Makes a root object with a light at intensity 1 and records it in roots, which is what gets
    // it activated and written later. The light is returned so that callers can add what is
    // particular to its type, such as range, angle, mask or cookie. No rotation is set, so
    // directional and spot lights keep the direction a new transform has.
    const auto addLight = [&](const char* name, int type, const ColorRGBAf& color, const Vector3f& position)
    {
        GameObject& go = made.Root(name);
        Light& light = *static_cast<Light*>(AddComponent(go, "Light"));
        light.SetLightType(type);
        light.SetColor(color);
        light.SetIntensity(1.0F);
        go.QueryComponent<Transform>()->SetLocalPosition(position);
        roots.push_back(&go);
        return &light;
    };
    // Places a light straight in front of a cube on the camera's side, since the camera stands at
    // z = -10 and the cubes at z = 5. A distance of 1 gives z = 4, and the spot light's 4 gives z
    // = 1, with the cube's x and y unchanged.
    const auto before = [](LitGameLightSpot spot, float distance)
    { return GetLitGameCube(spot.column, spot.row).position - Vector3f(0.0F, 0.0F, distance); };
    Light* sun = addLight("Directional Light", kLightDirectional, ColorRGBAf(0.35F, 0.35F, 0.35F, 1.0F),
                          Vector3f(0.0F, 0.0F, 0.0F));
    sun->SetIntensity(1.0F);
    addLight("Red Light", kLightPoint, ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F), before(kLitGameRedLight, 1.0F))
        ->SetRange(kLitGamePointRange);
    Light* green =
        addLight("Green Light", kLightPoint, ColorRGBAf(0.0F, 1.0F, 0.0F, 1.0F), before(kLitGameGreenLight, 1.0F));
    green->SetRange(kLitGamePointRange);
    // The mask leaves out the unlit layer for this light alone. A cube of that layer within
    // green's range gets no green, while the other lights can still reach it, so per-light culling
    // shows apart from the camera's culling.
    green->SetCullingMask(~(1u << kLitGameUnlitLayer));
    addLight("Blue Light", kLightPoint, ColorRGBAf(0.0F, 0.0F, 1.0F, 1.0F), before(kLitGameBlueLight, 1.0F))
        ->SetRange(kLitGamePointRange);
    Light* spot =
        addLight("Spot Light", kLightSpot, ColorRGBAf(1.0F, 1.0F, 0.0F, 1.0F), before(kLitGameSpotLight, 4.0F));
    // The range of 10 reaches well past the target cube, whose centre is 4 away.
    spot->SetRange(10.0F);
    spot->SetSpotAngle(20.0F);
    spot->SetCookie(cookie);

    for (int row = 0; row < kLitGameRows; ++row)
        for (int column = 0; column < kLitGameColumns; ++column)
        {
            const LitGameCube placed = GetLitGameCube(column, row);
            const std::string name = "Cube " + std::to_string(column) + " " + std::to_string(row);
            GameObject& go = MakeDrawn(made, name.c_str(), *cube, *white, placed.position, 0.6F);
            // The layer decides both whether the main camera draws the cube and whether the green
            // light touches it.
            go.SetLayer(placed.layer);
            // With shadow casting off, a cube cannot darken its neighbours, so its colour depends
            // on the lights' range, mask and shape.
            go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
            roots.push_back(&go);
        }

    // The scripts, one asset per class, in the shared assets after the preload table.
    MonoManager& manager = *made.Asset<MonoManager>();
    // Keeps the file name after the last slash: "build/Scripts.dll" gives "Scripts.dll". Without a
    // slash, rfind returns npos, and npos + 1 wraps to 0, so the whole string is kept. An empty
    // path gives an empty name, which below means that no assembly is listed or copied.
    const std::string assembly = options.scriptAssemblyPath.substr(options.scriptAssemblyPath.rfind('/') + 1);
    // The first two entries are fixed, so a script assembly lands at index 2, the same place it
    // has in the overlay game.
    std::vector<std::string> assemblies = {"TavloEngine.dll", ""};
    if (!assembly.empty())
        assemblies.push_back(assembly);
    manager.SetAssemblyNames(assemblies);
    std::map<std::string, MonoScript*> scripts;
    for (const LitGameOptions::ScriptedCube& scripted : options.scriptedCubes)
    {
        GameObject& go = MakeDrawn(made, scripted.name.c_str(), *cube, *white, scripted.position, 0.6F);
        go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
        go.QueryComponent<MeshRenderer>()->SetEnabled(scripted.rendererEnabled);
        for (const std::string& className : scripted.classNames)
        {
            // A reference to the map's own slot: operator[] inserts a null pointer for a class not
            // met before, and the assignment below fills that slot. If two cubes both name
            // "Mover", the second finds the first's script, so there is one asset and two
            // components. The class name alone can be the key because the namespace and assembly
            // are the same for all of them.
            MonoScript*& script = scripts[className];
            if (script == nullptr)
                script =
                    &MakeScript(made, manager, className.c_str(), options.scriptNamespace.c_str(), assembly.c_str());
            // The component is just noted here; ActivateAndAddScripts makes the noted ones once
            // the hierarchy is complete, so this has to come before that call.
            made.ScriptLater(go, *script);
        }
        roots.push_back(&go);
    }
    // Runs after the last root has been pushed, and before the scene writer collects the
    // hierarchies, so that the script components are part of what is written.
    made.ActivateAndAddScripts(roots);
    // No ambient: what a cube shows is its lights' alone.
    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The scene's renderers and lights point at these objects, which live in the scene's assets
    // file. The shader needs no entry, as the scene reaches it through the material.
    for (Object* asset : std::initializer_list<Object*>{cube, white, cookie})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    // A manager's path ID is its ManagerContext index plus one, as path IDs here start at 1.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    SceneWriter scriptAssets;
    int64_t nextScriptID = 2; // after the preload table
    // The map iterates in order of class name, not in the order the cubes list them, so IDs are
    // repeatable: "Spin" and "Move" become Move = 2 and Spin = 3. The scene and the managers must
    // name the same ID under which the script is stored, which is why the counter advances only in
    // the last of the three calls.
    for (const auto& [className, script] : scripts)
    {
        scene.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        managers.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        scriptAssets.Add(*script, nextScriptID++);
    }
    // The writers' objects are appended to the settings files in memory; WriteGameFiles then takes
    // the result, so this has to come first.
    if (!managers.AppendTo(files.managers, error) || !scriptAssets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The copy keeps the file name given to the MonoManager and to the scripts, as that name is
    // how they refer to the assembly. A file of that name already in place is overwritten if the
    // last argument has its usual meaning.
    if (!assembly.empty() && !CopyFile(options.scriptAssemblyPath, folder + "/Managed/" + assembly, true))
        return Fail(error, "cannot copy " + options.scriptAssemblyPath);
    return true;
}

namespace
{
// How a one-pass GLSL shader of these games blends: its source and destination factors, whether it
// draws in the transparent queue, a depth test other than the default (0 keeps it), and whether it
// draws both faces. None writes depth.
struct BlendedShaderState
{
    // The defaults give plain addition, source plus destination. The factors and the depth test
    // are floats because the serialized shader state stores its values that way. The shaders below
    // fill this struct by position, so reordering or inserting a field changes their meaning
    // without a compile error wherever the types still convert.
    float sourceBlend = 1.0F, destinationBlend = 1.0F;
    bool transparentQueue = false;
    float depthTest = 0.0F;
    bool bothFaces = false;
};

// Builds a shader of one subshader with one pass. The GLSL text holds both stages, divided by its
// VERTEX and FRAGMENT blocks, and is the first entry of the program table.
SampleScene::StoredShader MakeBlendedGlslShader(const char* name, const char* glsl, const BlendedShaderState& state)
{
    SampleScene::StoredShader stored;
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    Lumivex::SerializedSubShader subShader;
    // Tags are stored as IDs on both sides, key and value, so both strings go through
    // GetShaderTagID. Without the tag the shader stays in the default queue.
    if (state.transparentQueue)
        subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID("Transparent");
    Lumivex::SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
    SampleScene::SetBlend(pass, state.sourceBlend, state.destinationBlend);
    pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0f);
    // Since 0 means "leave it alone", a depth test whose value is 0 cannot be asked for through
    // this struct.
    if (state.depthTest != 0.0F)
        pass.m_State.zTest = Lumivex::SerializedShaderFloatValue(state.depthTest);
    if (state.bothFaces)
        pass.m_State.culling = Lumivex::SerializedShaderFloatValue(0.0f);
    // push_back stores a copy, so the pass must have its blend, depth and culling state by now,
    // and the subshader must have its pass before it is pushed in turn. Later edits to the locals
    // would not reach the stored shader.
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(stored,
                                 SampleScene::ProgramTable({SampleScene::GlslBlob(glsl), SampleScene::GlslBlob("")}));
    return stored;
}
} // namespace

namespace
{
// The macro and the strings after it join into one literal at compile time. The macro supplies the
// vertex stage, which must write vs_COLOR0 and vs_TEXCOORD0 under these exact names. Its text must
// also end in a newline, because a GLSL "#ifdef" has to start its own line.
const char* const kSampleLensFlareGlsl =
    SAMPLE_COLOR_TEXCOORD_VERTEX_GLSL "#ifdef FRAGMENT\n"
                                      "uniform sampler2D _FlareTexture;\n"
                                      "in vec4 vs_COLOR0;\n"
                                      "in vec2 vs_TEXCOORD0;\n"
                                      "out vec4 SV_Target0;\n"
                                      "void main() { SV_Target0 = texture(_FlareTexture, vs_TEXCOORD0) * vs_COLOR0; }\n"
                                      "#endif\n";

// "Sample/Lens Flare": the flare texture times the vertex colour, added by its alpha; no depth
// test or write, both faces (a flare's quads turn with the side of the screen it lies on).
SampleScene::StoredShader MakeSampleLensFlareShader()
{
    // In field order: source factor 5, destination factor 1, transparent queue, depth test 8, both
    // faces.
    return MakeBlendedGlslShader("Sample/Lens Flare", kSampleLensFlareGlsl, {5.0F, 1.0F, true, 8.0F, true});
}
} // namespace

// Stores the flare and its texture with the scene's assets and the lens-flare shader with the
// global assets, then links them: the light names the flare, the flare names the texture, and the
// graphics settings name the shader. The camera needs a FlareLayer as well.
bool WriteFlareGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Texture2D* spot = made.Keep(SampleScene::MakeSoftSpotTexture(64));
    if (spot == nullptr)
        return Fail(error, "cannot make the flare's texture");
    spot->SetName("Flare Spot");
    sceneAssets.Add(*spot);
    Flare* flare = made.Asset<Flare>();
    // Reset has to leave at least one element in the flare, because front() is read below to get a
    // template.
    flare->Reset();
    flare->SetName("Three Spots");
    flare->m_FlareTexture = PPtr<Texture>(spot);
    flare->m_TextureLayout = 2;
    flare->m_UseFog = false;
    const ColorRGBAf colours[3] = {{1, 0.1F, 0.1F, 1}, {0.1F, 1, 0.1F, 1}, {0.2F, 0.3F, 1, 1}};
    const float sizes[3] = {10.0F, 6.0F, 4.0F};
    // Taken by value on purpose: a reference to front() would dangle after clear(). The copy also
    // carries over the default of any element field that the loop does not set.
    Flare::FlareElement element = flare->m_Elements.front();
    flare->m_Elements.clear();
    for (int i = 0; i < 3; ++i)
    {
        // The three elements share image 0 and differ in position, size and colour. With the
        // light's colour unused, they show the red, green and blue given here, which tells them
        // apart on screen.
        element.m_ImageIndex = 0;
        element.m_Position = kFlareGameElementPositions[i];
        element.m_Size = sizes[i];
        element.m_Color = colours[i];
        element.m_UseLightColor = false;
        element.m_Rotate = false;
        element.m_Zoom = false;
        element.m_Fade = true;
        flare->m_Elements.push_back(element);
    }
    sceneAssets.Add(*flare);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    if (AddComponent(cameraObject, "FlareLayer") == nullptr)
        return Fail(error, "cannot add the camera's flare layer");
    GameObject& lamp = made.Root("Flare Light");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    light.SetRange(1.0F);
    // The light holds the flare by instance ID rather than by pointer, so the flare must exist by
    // now.
    light.SetFlare(flare->GetInstanceID());
    // At viewport (0.25, 0.25) of a 4:3 view of 60 degrees, kFlareGameDepth away.
    const float halfHeight = std::tan(30.0F * 3.14159265F / 180.0F) * kFlareGameDepth;
    const float across = 2.0F * kFlareGameLightViewport - 1.0F;
    lamp.QueryComponent<Transform>()->SetLocalPosition(
        Vector3f(across * halfHeight * 4.0F / 3.0F, across * halfHeight, kFlareGameDepth));
    std::vector<GameObject*> roots = {&cameraObject, &lamp};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // One entry is enough: the light refers to the flare, and the flare's texture lies beside it
    // in the same file.
    scene.AddExternal(*flare, kSceneAssetsFile, sceneAssets.GetLocalID(*flare));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The graphics settings name the lens-flare shader, which the global assets hold.
    const int64_t graphicsPathID = ManagerContext::kGraphicsSettings + 1;
    std::vector<TestSerializedFile::Object>& stored = files.managers.objects;
    // Drops any graphics settings the files came with, so that the ones added below do not share a
    // path ID with them. If there are none, nothing is erased.
    stored.erase(std::remove_if(stored.begin(), stored.end(),
                                [&](const TestSerializedFile::Object& o) { return o.pathID == graphicsPathID; }),
                 stored.end());
    SceneWriter managers;
    SceneWriter assets;
    const int64_t shaderID = 2; // after the preload table
    // The ID passed here must match the one given to AddExternal below, or the graphics settings
    // would point at something else.
    Shader* flareShader = AddStoredShader(made, assets, MakeSampleLensFlareShader(), shaderID);
    if (flareShader == nullptr)
        return Fail(error, "cannot make the lens-flare shader");
    GraphicsSettings* graphics = made.Asset<GraphicsSettings>();
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Shader = PPtr<Shader>(flareShader);
    managers.Add(*graphics, graphicsPathID);
    managers.AddExternal(*flareShader, kSharedAssetsFile, shaderID);
    // Every other manager at its defaults (the graphics settings' slot counted as stored).
    GlobalGameManagersTestFiles withGraphics = files;
    TestSerializedFile::Object placeholder;
    placeholder.pathID = graphicsPathID;
    withGraphics.managers.objects.push_back(placeholder);
    AddDefaultManagers(made, withGraphics, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

namespace
{
// Takes just the alpha of the falloff texture as a weight: where it is 0.5, half of the vertex
// colour is added, and where it is 0 the screen is unchanged.
const char* const kSampleLightHaloGlsl = SAMPLE_COLOR_TEXCOORD_VERTEX_GLSL
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _HaloFalloff;\n"
    "in vec4 vs_COLOR0;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0 * texture(_HaloFalloff, vs_TEXCOORD0).a; }\n"
    "#endif\n";

// "Sample/Light Halo": the vertex colour times the falloff texture's alpha, added; no depth write,
// both faces.
SampleScene::StoredShader MakeSampleLightHaloShader()
{
    // Plain addition in the transparent queue. The depth test of 0 keeps the pass's own test,
    // unlike the flare shader, which replaces it.
    return MakeBlendedGlslShader("Sample/Light Halo", kSampleLightHaloGlsl, {1.0F, 1.0F, true, 0.0F, true});
}
} // namespace

namespace
{
// Replaces the settings files' graphics settings by ones naming "Sample/Light Halo" as the
// light-halo shader, which the global assets hold at shaderID.
bool AppendHaloGraphicsSettings(MadeObjects& made, GlobalGameManagersTestFiles& files, SceneWriter& assets,
                                int64_t shaderID, std::string* error)
{
    const int64_t graphicsPathID = ManagerContext::kGraphicsSettings + 1;
    std::vector<TestSerializedFile::Object>& stored = files.managers.objects;
    stored.erase(std::remove_if(stored.begin(), stored.end(),
                                [&](const TestSerializedFile::Object& o) { return o.pathID == graphicsPathID; }),
                 stored.end());
    Shader* haloShader = AddStoredShader(made, assets, MakeSampleLightHaloShader(), shaderID);
    if (haloShader == nullptr)
        return Fail(error, "cannot make the light-halo shader");
    GraphicsSettings* graphics = made.Asset<GraphicsSettings>();
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = PPtr<Shader>(haloShader);
    SceneWriter graphicsFile;
    graphicsFile.Add(*graphics, graphicsPathID);
    graphicsFile.AddExternal(*haloShader, kSharedAssetsFile, shaderID);
    return graphicsFile.AppendTo(files.managers, error);
}
} // namespace

// The smallest of these games: a camera and a point light with its halo turned on. Nothing in the
// scene needs a mesh, material or texture, so its assets file gets the preload table alone.
bool WriteHaloGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    GameObject& lamp = made.Root("Halo Light");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 0.6F, 0.2F, 1.0F));
    // The render settings' halo strength 0.5 times the range: the halo's radius.
    light.SetRange(2.0F * kHaloGameRadius);
    light.GetWritableLightData().m_DrawHalo = true;
    // With x and y at 0 the halo is centred in the view of a camera at the origin looking along
    // +z.
    lamp.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, kHaloGameDepth));
    std::vector<GameObject*> roots = {&cameraObject, &lamp};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    if (!AppendHaloGraphicsSettings(made, files, assets, 2 /* after the preload table */, error))
        return false;
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

namespace
{
// "Sample/Projected Red": adds red where the projector's matrix puts a fragment inside its frame,
// in front of the projector; elsewhere draws nothing.
const char* const kSampleProjectedRedGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 tavlo_Projector;\n"
    "in vec4 in_POSITION0;\n"
    "out vec4 vs_TEXCOORD0;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_TEXCOORD0 = tavlo_Projector * in_POSITION0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;\n"
    "    if (vs_TEXCOORD0.w <= 0.0 || uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) discard;\n"
    "    SV_Target0 = vec4(0.75, 0.0, 0.0, 0.0);\n"
    "}\n"
    "#endif\n";

// Projective lookup: the position is divided by w and kept if both coordinates lie within 0 to 1.
// (1, 1) with w = 2 gives (0.5, 0.5) and is drawn; (3, 1) with w = 2 gives 1.5 and is discarded,
// as is anything with w of 0 or less, behind the projector. The 0.75 red is added to what is
// there, so a wall of 0.25 grey becomes (1.0, 0.25, 0.25) inside the frame.
SampleScene::StoredShader MakeSampleProjectedRedShader()
{
    return MakeBlendedGlslShader("Sample/Projected Red", kSampleProjectedRedGlsl, {1.0F, 1.0F, false, 0.0F, false});
}
} // namespace

// Puts a projector, a halo light, a GUI texture and a scripted camera in one scene, so that they
// are drawn together. The global assets carry two objects after the preload table, the halo shader
// and the script, and their IDs are shared between the writers below.
bool WriteOverlayGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* projected = AddStoredShader(made, sceneAssets, MakeSampleProjectedRedShader());
    Shader* guiShader = AddGUITextureShader(made, sceneAssets);
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    const ColorRGBA32 green(0, 255, 0, 255);
    // Both checker colours are the same green, so the decoded picture is one flat colour and any
    // part of the overlay can be compared with it.
    Texture2D* overlayTexture =
        made.Keep(SampleScene::MakeTextureFromPng(SampleScene::MakeCheckerPng(2, 1, green, green)));
    if (unlit == nullptr || projected == nullptr || guiShader == nullptr || cube == nullptr ||
        overlayTexture == nullptr)
        return Fail(error, "cannot make the scene's assets");
    overlayTexture->SetName("Overlay Green");
    Material* grey = made.Keep(Material::CreateMaterial(*unlit, 0));
    grey->SetName("Wall Grey");
    // Dark enough that adding the projector's 0.75 red reaches 1.0 without being clipped.
    grey->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.25F, 0.25F, 0.25F, 1.0F));
    Material* red = made.Keep(Material::CreateMaterial(*projected, 0));
    red->SetName("Projected Red");
    for (Object* asset : std::initializer_list<Object*>{cube, grey, red, overlayTexture})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    AddComponent(cameraObject, "GUILayer");
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& tester = MakeScript(made, manager, "OverlayHitTester", "PlayerScripts", scriptAssembly.c_str());
    // The tester sits on the camera's object, beside its GUILayer, and is created by
    // ActivateAndAddScripts below.
    made.ScriptLater(cameraObject, tester);

    GameObject& wall = MakeDrawn(made, "Wall", *cube, *grey, Vector3f(0.0F, 0.0F, kOverlayGameWallDepth), 1.0F);
    // Replaces the uniform size given to MakeDrawn and turns the cube into a broad, thin slab
    // across the view, a surface for the projector to draw on.
    wall.QueryComponent<Transform>()->SetLocalScale(Vector3f(14.0F, 10.0F, 0.2F));
    wall.QueryComponent<MeshRenderer>()->SetCastShadows(0);

    GameObject& projectorObject = made.Root("Projector");
    projectorObject.QueryComponent<Transform>()->SetLocalPosition(kOverlayGameProjector);
    auto* projector = static_cast<Projector*>(AddComponent(projectorObject, "Projector"));
    if (projector == nullptr)
        return Fail(error, "cannot make the projector");
    projector->m_FieldOfView = kOverlayGameProjectorFieldOfView;
    projector->m_NearClipPlane = 0.5F;
    projector->m_FarClipPlane = 50.0F;
    // The projector's material uses the projected shader, whose tavlo_Projector matrix has to
    // carry the projector's placement and field of view for the frame test to work.
    projector->m_Material = PPtr<Material>(red);

    GameObject& lamp = made.Root("Halo Light");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 0.6F, 0.2F, 1.0F));
    light.SetRange(2.0F); // a halo of radius 1
    light.GetWritableLightData().m_DrawHalo = true;
    lamp.QueryComponent<Transform>()->SetLocalPosition(kOverlayGameHalo);

    GameObject& overlay = made.Root("Overlay");
    auto* element = static_cast<GUITexture*>(AddComponent(overlay, "GUITexture"));
    if (element == nullptr)
        return Fail(error, "cannot make the overlay");
    element->SetTexture(overlayTexture);
    Transform& overlayPlace = *overlay.QueryComponent<Transform>();
    // For this object the transform does not describe a place in the world: its x and y hold the
    // overlay's centre and its x and y scale hold the overlay's size.
    overlayPlace.SetLocalPosition(Vector3f(kOverlayGameOverlayCentre.x, kOverlayGameOverlayCentre.y, 0.0F));
    overlayPlace.SetLocalScale(Vector3f(kOverlayGameOverlaySize, kOverlayGameOverlaySize, 1.0F));

    std::vector<GameObject*> roots = {&cameraObject, &wall, &projectorObject, &lamp, &overlay};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, grey, red, overlayTexture})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The script mapper finds the GUI textures' shader by its name.
    if (!AppendGUITextureShaderMapper(made, sceneAssets, *guiShader, files, error))
        return false;
    SceneWriter managers;
    SceneWriter assets;
    const int64_t haloShaderID = 2; // after the preload table
    // The halo shader takes ID 2, which leaves haloShaderID + 1 = 3 for the script. The three
    // calls that follow for the tester must agree on that 3: the scene and the managers refer to
    // it, and assets stores it there.
    if (!AppendHaloGraphicsSettings(made, files, assets, haloShaderID, error))
        return false;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    scene.AddExternal(tester, kSharedAssetsFile, haloShaderID + 1);
    managers.AddExternal(tester, kSharedAssetsFile, haloShaderID + 1);
    assets.Add(tester, haloShaderID + 1);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The name under Managed is the one the MonoManager and the tester script were given above, so
    // the three have to change together.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
