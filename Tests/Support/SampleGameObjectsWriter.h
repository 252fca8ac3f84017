#pragma once

// The pieces that the test games' writers share: the made objects that a writer destroys however it
// returns, the scene's roots and scripts, the settings files and managers, the built-in resources and
// the writing of a game's data folder. A further game's writer includes this and makes its own scene.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"

// The vertex stage of the sample shaders that draw coloured, textured quads: position by the
// model-view-projection matrix, colour and texture coordinate passed on.
#define SAMPLE_COLOR_TEXCOORD_VERTEX_GLSL                                                                              \
    "#version 150\n"                                                                                                   \
    "#ifdef VERTEX\n"                                                                                                  \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                               \
    "in vec4 in_POSITION0;\n"                                                                                          \
    "in vec4 in_COLOR0;\n"                                                                                             \
    "in vec2 in_TEXCOORD0;\n"                                                                                          \
    "out vec4 vs_COLOR0;\n"                                                                                            \
    "out vec2 vs_TEXCOORD0;\n"                                                                                         \
    "void main() {\n"                                                                                                  \
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"                                                           \
    "    vs_COLOR0 = in_COLOR0; vs_TEXCOORD0 = in_TEXCOORD0;\n"                                                        \
    "}\n"                                                                                                              \
    "#endif\n"

class ParticleSystem;
class Texture2D;

namespace SampleGameObjects
{
const char kGameAssembly[] = "SampleGame.dll";
const char kSharedAssetsFile[] = "globalgamemanagers.assets";
// The first scene's own assets.
const char kSceneAssetsFile[] = "sharedassets0.assets";
// The script assets' identifiers in "globalgamemanagers.assets" (1 is the preload table).
const int64_t kTurnerScriptID = 2;
const int64_t kMoverScriptID = 3;
// Identifiers of the built-in resource file's objects that the player looks up by name.
const int64_t kErrorShaderResourceID = 17;
const int64_t kSoftSpotResourceID = 10001;
const int64_t kUIDefaultShaderResourceID = 10770;
const int64_t kUIDefaultETC1ShaderResourceID = 10771;

template<class T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void AddScript(GameObject& go, MonoScript& script);

// Destroys what the maker made, whichever way it returns.
class MadeObjects
{
public:
    ~MadeObjects()
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    template<class T>
    T* Asset()
    {
        return static_cast<T*>(Asset(TypeOf<T>()));
    }
    template<class T>
    T* Keep(T* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    Object* Asset(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    GameObject& Root(const char* name)
    {
        // Made inactive and activated once complete (stored active: the scene's load activates it).
        GameObject& go = CreateGameObjectWithHideFlags(name, false, 0, "Transform", nullptr);
        m_Roots.push_back(&go);
        return go;
    }

    void ScriptLater(GameObject& go, MonoScript& script) { m_Scripts.emplace_back(&go, &script); }
    // Activates the roots, then adds the scripts asked for. The scene is made as in an editor, not
    // played: its script components, without the runtime here, are not told their classes are
    // missing.
    void ActivateAndAddScripts(const std::vector<GameObject*>& roots)
    {
        for (GameObject* root : roots)
            root->Activate();
        const bool playing = IsWorldPlaying();
        SetIsWorldPlaying(false);
        for (const auto& [go, script] : m_Scripts)
            AddScript(*go, *script);
        SetIsWorldPlaying(playing);
    }
    // The scene's render settings, with a flat ambient of the colour.
    RenderSettings& FlatAmbient(const ColorRGBAf& colour)
    {
        RenderSettings& settings = *Asset<RenderSettings>();
        settings.SetAmbientMode(RenderSettings::kAmbientModeFlat);
        settings.SetAmbientSkyColor(colour);
        return settings;
    }

private:
    std::vector<std::pair<GameObject*, MonoScript*>> m_Scripts;
    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Objects;
};

MonoScript& MakeScript(MadeObjects& made, MonoManager& manager, const char* className,
                       const char* nameSpace = "SampleGame", const char* assembly = kGameAssembly);

// A root drawing the mesh with the material, at position, scaled evenly by size.
GameObject& MakeDrawn(MadeObjects& made, const char* name, Mesh& mesh, Material& material, const Vector3f& position,
                      float size);

GameObject& MakeCube(MadeObjects& made, const char* name, Mesh& mesh, Material& material, const Vector3f& position,
                     float size, MonoScript& script);

bool MakeFolder(const std::string& path);

bool CopyFile(const std::string& from, const std::string& to, bool link);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

bool Fail(std::string* error, const std::string& text);

// Clears the error and makes the data folder; false, with the reason, when it cannot be made.
bool BeginGameFolder(const std::string& folder, std::string* error);

// The scene's main camera on a root of its own, clearing to the background colour.
Camera& MakeMainCamera(MadeObjects& made, const ColorRGBAf& background);

// The settings files of a game whose first scene is "level0" ("Assets/Scenes/Main.scene"; moreScenes
// are listed after it, "level1" on), shipping neither a splash screen nor a launcher dialog: its
// settings switch both off. Gamma colour space unless linear is asked for.
GlobalGameManagersTestFiles MakeGameSettingsFiles(const std::vector<std::string>& preloadedPlugins = {},
                                                  bool linearColorSpace = false,
                                                  const std::vector<std::string>& moreScenes = {});

// A stored shader as an object of a file (at localID, the next free identifier when 0): made from
// its record, kept with the made objects, laid out as stored. Null when the shader cannot be made.
Shader* AddStoredShader(MadeObjects& made, SceneWriter& file, SampleScene::StoredShader stored, int64_t localID = 0);

// The stored shader with its programs replaced by one GLSL text (vertex and fragment stages under
// VERTEX and FRAGMENT), named name; the rest of the record (properties, passes, tags) kept.
SampleScene::StoredShader WithGlsl(SampleScene::StoredShader stored, const char* name, const char* glsl);

// The stored shader with every sub-shader tagged "DisableBatching" "True": for programs that read
// their vertices in object space (a batched draw hands them over in world space).
SampleScene::StoredShader WithBatchingDisabled(SampleScene::StoredShader stored);

// A built game stores every global manager (the time manager the scripts' clock reads among
// them): those the default settings file lacks (and the mono manager, which the caller writes), with
// their defaults, at their slots.
// The audio settings name a spatializer plug-in when one is given.
void AddDefaultManagers(MadeObjects& made, const GlobalGameManagersTestFiles& files, SceneWriter& managers,
                        bool disableAudio = false,
                        const std::vector<SampleGameOptions::ClusterInputEntry>& clusterInputs = {},
                        const char* spatializerPlugin = nullptr);

// The shader that GUI textures (and the software cursor) draw with, found by its name
// "Hidden/Internal-GUITexture" through the script mapper: the blit copy shader under that name,
// stored with the scene's assets; null when it cannot be made.
Shader* AddGUITextureShader(MadeObjects& made, SceneWriter& sceneAssets);

// The two shaders the immediate-mode GUI draws its controls with, found by their names: textures
// ("Hidden/Internal-GUITextureClip", the blit copy shader: backgrounds as they are) and text
// ("Hidden/Internal-GUITextureClipText": the text's colour where the font's atlas covers, blended
// over), stored with the scene's assets. False when either cannot be made.
bool AddGUIClipShaders(MadeObjects& made, SceneWriter& sceneAssets, Shader*& texture, Shader*& text);

// The script mapper finding each of the shaders (stored with the scene's assets) by its name and
// the diffuse one as the built-in "Diffuse", appended to the settings files' managers; ahead of
// the default managers, so that they leave the mapper's slot alone.
bool AppendNamedShaderMapper(MadeObjects& made, const SceneWriter& sceneAssets, const std::vector<Shader*>& shaders,
                             Shader& diffuse, GlobalGameManagersTestFiles& files, std::string* error);

// The script mapper listing that shader, appended to the settings files' managers.
bool AppendGUITextureShaderMapper(MadeObjects& made, const SceneWriter& sceneAssets, Shader& shader,
                                  GlobalGameManagersTestFiles& files, std::string* error);

// Writes the scene, its assets, the built-in resources that the player asks for by name (at their
// fixed identifiers: the shader that draws in place of one that cannot run, the soft spot that
// lights take as their cookie, and the canvas elements' shader), the settings files and the managed runtime into the
// data folder.
using ExtraResources = std::function<bool(SceneWriter& resources, Shader& uiShader)>;
bool WriteGameFiles(MadeObjects& made, const std::string& folder, const SceneWriter& scene,
                    const SceneWriter& sceneAssets, const GlobalGameManagersTestFiles& files, bool linkRuntime,
                    std::string* error, const ExtraResources& extraResources = nullptr);

// A game of the default settings files and managers (no scripts of its own), the runtime linked.
bool WriteGameWithDefaultManagers(MadeObjects& made, const std::string& folder, const SceneWriter& scene,
                                  const SceneWriter& sceneAssets, std::string* error,
                                  const std::vector<std::string>& preloadedPlugins = {},
                                  const char* spatializerPlugin = nullptr);

// The same for a game of one fixture script class: the scripting manager among the managers, the
// script among the shared assets (local identifier 2), and the fixture assembly beside the game.
bool WriteGameWithOneScript(MadeObjects& made, const std::string& folder, SceneWriter& scene,
                            const SceneWriter& sceneAssets, MonoManager& manager, MonoScript& script,
                            const std::string& scriptAssemblyPath, std::string* error);
// And for several: their assets take the identifiers 2, 3, ... in the order given; files are the
// game's settings files (the defaults unless a game adds to them).
bool WriteGameWithScripts(MadeObjects& made, const std::string& folder, SceneWriter& scene,
                          const SceneWriter& sceneAssets, MonoManager& manager, const std::vector<MonoScript*>& scripts,
                          const std::string& scriptAssemblyPath, std::string* error,
                          GlobalGameManagersTestFiles files = MakeGameSettingsFiles());

// Further objects of a particle game, made beside its emitter before the scene is activated.
using ParticleGameExtra = std::function<bool(MadeObjects&, ParticleSystem&, Material&, std::vector<GameObject*>&)>;
// The particle game of the options with the extra's objects; the assets the extra lists in
// sharedAssets (which may be null) go into the scene's assets. With a texture, the particles are
// drawn with it instead of their vertex colours.
bool WriteParticleGameWith(const std::string& folder, const ParticleGameOptions& options,
                           const ParticleGameExtra& extra, std::string* error, const std::vector<Object*>* sharedAssets,
                           Texture2D* texture);

// ---- Text on canvases: the built-in font and labels (before the games, which may show labels).
// The built-in resources' "Arial.ttf": a dynamic font holding the font file at fontPath, at 16
// pixels, with its atlas texture and a material drawing it (UI/Default with the texture).
const int64_t kBuiltinFontMaterialID = 10100;
const int64_t kBuiltinFontID = 10102;
const int64_t kBuiltinFontTextureID = 10103;
// The built-in "Font.shader" the fonts scripts make draw with: the UI shader's program.
const int64_t kBuiltinFontShaderID = 10101;
bool AddBuiltinFont(MadeObjects& made, SceneWriter& resources, Shader& uiShader, const std::string& fontPath);

// A label element (or another element its script draws) under the canvas: its rectangle's top left
// at topLeft (pixels from the canvas's centre, y up), size wide and high, with the script that draws
// on it. Made active; the script is added with the made roots'.
GameObject& AddCanvasLabel(MadeObjects& made, GameObject& canvas, const char* name, const Vector2f& topLeft,
                           const Vector2f& size, MonoScript& script);

// A canvas element anchored to a corner of the canvas (corner (0, 0) its lower left, (1, 1) its upper
// right), so that it keeps its place there at any screen size: its rectangle's nearest corner inset
// pixels in from the canvas's, size wide and high. The pivot stays in the middle, where the scripts
// draw around. As AddCanvasLabel otherwise.
GameObject& AddCornerCanvasLabel(MadeObjects& made, GameObject& canvas, const char* name, const Vector2f& corner,
                                 const Vector2f& inset, const Vector2f& size, MonoScript& script);

// A screen-space overlay canvas, inactive until its scene's roots are activated; null when it cannot
// be made. Not one of the made objects (it needs a rect transform): the caller destroys it.
GameObject* MakeOverlayCanvas();

} // namespace SampleGameObjects
