/*
 * Writes a game in which two overlapping translucent quads show the order they were drawn in. The
 * shader, material and quad mesh go into the assets writer, while the camera and the particle
 * system go into the scene writer, which points back to the assets by local id. Blending without
 * depth makes the order visible, and the colour, birth times and spin are chosen so that each can
 * be worked out for a given moment. The sort mode comes from the caller and goes straight to the
 * renderer.
 */
#include "Tests/Support/SampleGameMeshParticlesWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// The stored blend factors: source alpha, one minus source alpha.
constexpr float kSourceAlpha = 5.0F;
constexpr float kOneMinusSourceAlpha = 10.0F;
} // namespace

bool WriteMeshParticlesGame(const std::string& folder, int sortMode, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // The vertex colour shader blended over by the colour's alpha, depth neither tested nor written:
    // what is drawn last shows strongest.
    SampleScene::StoredShader translucent = SampleScene::MakeVertexColorShader();
    // The name is held in two places, the stored shader and its parsed form, and both are changed
    // to match. These edits have to come before AddStoredShader, which takes the finished
    // description.
    translucent.m_Name = "Sample/Vertex Color Blended";
    translucent.parsed.m_Name = "Sample/Vertex Color Blended";
    Lumivex::SerializedPass& pass = translucent.parsed.m_SubShaders[0].m_Passes[0];
    SampleScene::SetBlend(pass, kSourceAlpha, kOneMinusSourceAlpha);
    pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0F);
    pass.m_State.zTest = Lumivex::SerializedShaderFloatValue(float(kFuncAlways));
    Shader* blended = AddStoredShader(made, sceneAssets, translucent);
    if (blended == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* material = made.Keep(Material::CreateMaterial(*blended, 0));
    material->SetName("MeshParticles");
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*material);
    Mesh* mesh = made.Asset<Mesh>();
    mesh->SetName("Quad");
    // Centred on the origin, so the spin turns each quad about its own middle.
    const Vector3f corners[4] = {Vector3f(-0.5F, -0.5F, 0.0F), Vector3f(0.5F, -0.5F, 0.0F), Vector3f(0.5F, 0.5F, 0.0F),
                                 Vector3f(-0.5F, 0.5F, 0.0F)};
    const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh->SetVertices(corners, 4);
    mesh->SetUv(0, uv, 4);
    // The submesh count is set before SetIndices fills submesh 0.
    mesh->SetSubMeshCount(1);
    // One face: the shader draws both, and each pixel must be blended once.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    if (!mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles))
        return Fail(error, "cannot make the quad mesh");
    sceneAssets.Add(*mesh);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    // Particles travel at most 1.5 units in their life, from z = 0 to z = -1.5. They stay at least
    // 3.5 units from the camera, well beyond the near plane.
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(kMeshParticlesGameCamera);

    GameObject& go = made.Root("MeshParticles");
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return Fail(error, "cannot make the particle system");
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = false;
    // The later burst, at 0.5 s, falls inside this one second of emission. The system does not
    // loop, so the bursts are not repeated; the second particle ends at 0.5 + 1.5 = 2 s.
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = 1.5F;
    // Without a shape the particles fly along +z: a negative speed brings them to the camera.
    initial.startSpeed.scalar = -kMeshParticlesGameSpeed;
    initial.startSize.scalar = 1.0F;
    initial.gravityModifier.scalar = 0.0F;
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    emission.burstCount = 2;
    emission.burstTime[0] = 0.0F;
    emission.burstTime[1] = kMeshParticlesGameSecondBirth;
    // Equal minimum and maximum leave no random choice: each burst gives exactly one particle.
    emission.burstMinCount[0] = emission.burstMaxCount[0] = 1;
    emission.burstMinCount[1] = emission.burstMaxCount[1] = 1;
    ColorModule& colour = system->GetColorModule();
    colour.enabled = true;
    // The first particle is fully green from age 0.6 s and the second stays red until age 0.45 s,
    // which is 0.95 s on the clock. Between 0.6 s and 0.95 s the near quad is green and the far
    // one red. At alpha 0.5 over black, green drawn last gives (0.25, 0.5, 0) where they overlap,
    // and red drawn last gives (0.5, 0.25, 0).
    const Gradient::ColorKey keys[4] = {{ColorRGBAf(1, 0, 0, 1), 0.0F},
                                        {ColorRGBAf(1, 0, 0, 1), 0.3F},
                                        {ColorRGBAf(0, 1, 0, 1), 0.4F},
                                        {ColorRGBAf(0, 1, 0, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{0.5F, 0.0F}, {0.5F, 1.0F}};
    colour.gradient.minMaxState = kMMGGradient;
    colour.gradient.maxGradient.SetKeys(keys, 4, alphas, 2);
    // The turn by speed: the speed mapped through (0, 2) into a line from 0 to twice the spin.
    RotationBySpeedModule& spin = system->GetRotationBySpeedModule();
    spin.enabled = true;
    // Speed 1 in the range 0 to 2 reads the curve at 0.5, and half of twice the spin is the spin
    // itself, about 0.98 rad/s.
    spin.range = Vector2f(0.0F, 2.0F * kMeshParticlesGameSpeed);
    spin.curve.minMaxState = kMMCCurve;
    spin.curve.scalar = 1.0F;
    Keyframe line[2] = {Keyframe(0.0F, 0.0F), Keyframe(1.0F, 2.0F * kMeshParticlesGameSpin)};
    // The slope is the rise over a run of 1. With the same slope at both ends the curve between
    // the keys is a straight line, so the middle is exactly half the end value.
    line[0].inSlope = line[0].outSlope = line[1].inSlope = line[1].outSlope = 2.0F * kMeshParticlesGameSpin;
    spin.curve.maxCurve.Assign(line, line + 2);
    // The keys were assigned directly to maxCurve, so the optimized form has to be rebuilt from
    // them afterwards.
    spin.curve.RebuildOptimizedCurves();
    ParticleSystemRendererData& data = renderer->GetDataForWrite();
    data.renderMode = kParticleRenderMesh;
    data.sortMode = uint16_t(sortMode);
    renderer->SetMesh(0, PPtr<Mesh>(mesh));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);

    const std::vector<GameObject*> roots = {&cameraObject, &go};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    scene.AddExternal(*mesh, kSceneAssetsFile, sceneAssets.GetLocalID(*mesh));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}
