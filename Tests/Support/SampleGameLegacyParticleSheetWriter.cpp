/*
 * Writes a game that shows a legacy particle renderer picking frames from a 2 x 2 texture sheet.
 * The sheet is encoded to PNG and loaded back as a texture, then bound to a material whose shader
 * has its depth state overridden. The emitter is left idle, because the driver script does the
 * emitting while the game runs. Shader, texture and material go to the scene assets file, and the
 * scene reaches them through an external reference to the material.
 */
#include "Tests/Support/SampleGameLegacyParticleSheetWriter.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// The sheet's PNG: frames run along the rows from the top, so frame 0 is the top-left texel.
std::vector<uint8_t> SheetPng()
{
    // Stays empty when the texture cannot be produced, initialised or encoded, so an empty result
    // means failure.
    std::vector<uint8_t> png;
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return png;
    if (texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1))
    {
        // Rows bottom-up.
        const ColorRGBA32 pixels[4] = {LegacySheetFrameColour(2), LegacySheetFrameColour(3), LegacySheetFrameColour(0),
                                       LegacySheetFrameColour(1)};
        // Index 0 is the bottom-left texel, so it holds frame 2 (blue), and index 2, the top-left
        // one, holds frame 0 (red).
        texture->SetPixels32(0, pixels, 4);
        dynamic_array<uint8_t> encoded(kMemTempAlloc);
        if (texture->EncodeToPNG(encoded))
            png.assign(encoded.begin(), encoded.end());
    }
    // This texture is not handed to a MadeObjects, so it has to be destroyed here, also when
    // initialising or encoding it failed.
    DestroySingleObject(texture);
    return png;
}
} // namespace

bool WriteLegacyParticleSheetGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // The unlit texture drawn whatever the depth: overlapping quads show the order they are drawn in.
    SampleScene::StoredShader stored = SampleScene::MakeUnlitTextureShader();
    // The parsed state is changed before AddStoredShader takes it, in every pass of every
    // subshader, so no pass is left with a depth test.
    for (Lumivex::SerializedSubShader& subShader : stored.parsed.m_SubShaders)
        for (Lumivex::SerializedPass& pass : subShader.m_Passes)
        {
            // Zero turns depth writes off. Together with the always-passing test, a later quad
            // covers an earlier one even when it lies farther away.
            pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0F);
            pass.m_State.zTest = Lumivex::SerializedShaderFloatValue(float(kFuncAlways));
        }
    Shader* shader = AddStoredShader(made, sceneAssets, stored);
    Texture2D* sheet = made.Keep(SampleScene::MakeTextureFromPng(SheetPng()));
    if (shader == nullptr || sheet == nullptr)
        return Fail(error, "cannot make the scene's assets");
    sheet->SetName("Sheet");
    Material* material = made.Keep(Material::CreateMaterial(*shader, 0));
    material->SetName("Legacy Sheet");
    material->SetTexture("_MainTex", sheet);
    // Texture and material are added here so that the material has a local ID in this file when
    // the scene's external reference asks for it below.
    sceneAssets.Add(*sheet);
    sceneAssets.Add(*material);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(kLegacySheetCamera);

    GameObject& go = made.Root("Sheet");
    auto* emitter = static_cast<EllipsoidParticleEmitter*>(AddComponent(go, "EllipsoidParticleEmitter"));
    auto* animator = static_cast<ParticleAnimator*>(AddComponent(go, "ParticleAnimator"));
    auto* renderer = static_cast<ParticleRenderer*>(AddComponent(go, "ParticleRenderer"));
    if (emitter == nullptr || animator == nullptr || renderer == nullptr)
        return Fail(error, "cannot make the legacy particle objects");
    // Automatic emission would mix extra particles with those the script emits and upset its
    // count.
    emitter->m_Emit = false;
    // Emitted positions are taken as world positions, so they do not depend on the object's
    // transform.
    emitter->m_UseWorldSpace = true;
    animator->m_DoesAnimateColor = false;
    // The slot must exist before a material can be put into it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script =
        MakeScript(made, manager, "LegacyParticleSheetDriver", "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(go, script);

    const std::vector<GameObject*> roots = {&cameraObject, &go};
    // The driver script queued above is attached here, so this has to precede gathering the
    // hierarchies.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The scene's renderer names only the material. The texture and shader are the material's own
    // references, within the scene assets file.
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
