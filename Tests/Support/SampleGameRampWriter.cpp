/*
 * Builds a ramp and three boxes as live objects, then saves them as a game folder.
 * WriteMaterialRampGame works out the slope's rotation and axes once and places the ramp and the
 * boxes by them, each with its own physic material from MakeMaterial. Scripts are queued while the
 * objects are made and added on activation, and the hierarchies are written after that. The
 * materials go to the assets file, where the scene refers to them.
 */
#include "Tests/Support/SampleGameRampWriter.h"

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace SampleGameRamp
{
namespace
{
// Gives static and dynamic friction the same value, so a box meets the same limit at rest and in
// motion. Returns null when the asset cannot be made, which the caller must check.
PhysicMaterial* MakeMaterial(MadeObjects& made, const char* name, float friction, int scriptCombine)
{
    auto* material = made.Asset<PhysicMaterial>();
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->SetName(name);
    material->SetDynamicFriction(friction);
    material->SetStaticFriction(friction);
    material->SetFrictionCombine(scriptCombine);
    return material;
}
} // namespace

bool WriteMaterialRampGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 2.0F, -20.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& reporter = MakeScript(made, manager, "SlopeSlideReporter", "PlayerScripts", scriptAssembly.c_str());

    // Turned by the slope about z: the ramp's x axis rises towards +x, its up axis leans towards -x.
    const float half = 0.5F * kSlopeDegrees * 3.14159265F / 180.0F;
    // The quaternion takes half the angle while the axes take the whole: at 30 degrees turn is (0,
    // 0, 0.259, 0.966), along is (0.866, 0.5, 0) and up is (-0.5, 0.866, 0).
    const Quaternionf turn(0.0F, 0.0F, std::sin(half), std::cos(half));
    const Vector3f along(std::cos(2.0F * half), std::sin(2.0F * half), 0.0F);
    const Vector3f up(-std::sin(2.0F * half), std::cos(2.0F * half), 0.0F);

    PhysicMaterial* rampMaterial = MakeMaterial(made, "Ramp", 1.0F, 0);
    if (rampMaterial == nullptr)
        return Fail(error, "cannot make the ramp's material");
    std::vector<PhysicMaterial*> materials = {rampMaterial};
    GameObject& ramp = made.Root("Ramp");
    // Half the box's thickness of 1 down its own up axis, which brings the top face through the
    // origin.
    ramp.QueryComponentTransform()->SetPosition(up * -0.5F);
    ramp.QueryComponentTransform()->SetRotation(turn);
    auto* rampBox = static_cast<BoxCollider*>(AddComponent(ramp, "BoxCollider"));
    if (rampBox == nullptr)
        return Fail(error, "cannot add the ramp's collider");
    rampBox->SetSize(Vector3f(kRampLength, 1.0F, 6.0F));
    rampBox->SetMaterial(rampMaterial->GetInstanceID());
    std::vector<GameObject*> roots = {&cameraObject, &ramp};

    struct Lane
    {
        const char* name;
        float friction, z;
    };
    // A box slides where its friction is below the slope's tangent, tan 30 = 0.577: 0 and 0.3 are
    // below it, while 1 is above, so Rubber holds.
    for (const Lane& lane : {Lane{"Ice", 0.0F, -2.0F}, Lane{"Wood", kWoodFriction, 0.0F}, Lane{"Rubber", 1.0F, 2.0F}})
    {
        PhysicMaterial* material = MakeMaterial(made, lane.name, lane.friction, 2); // minimum
        GameObject& go = made.Root(lane.name);
        auto* box = static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"));
        auto* body = static_cast<Rigidbody*>(AddComponent(go, "Rigidbody"));
        if (material == nullptr || box == nullptr || body == nullptr)
            return Fail(error, std::string("cannot make the box ") + lane.name);
        // Pushed after the null check, since the writing loop dereferences each entry.
        materials.push_back(material);
        // The 0.5 is half a unit box, which rests its face on the ramp: the centre starts at 5 *
        // along + 0.5 * up, about (4.08, 2.93), with z from the lane.
        go.QueryComponentTransform()->SetPosition(along * kStartAlongSlope + up * 0.5F + Vector3f(0.0F, 0.0F, lane.z));
        go.QueryComponentTransform()->SetRotation(turn);
        box->SetMaterial(material->GetInstanceID());
        body->SetMass(1.0F);
        made.ScriptLater(go, reporter);
        roots.push_back(&go);
    }
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (PhysicMaterial* material : materials)
    {
        // Added to the assets file before the scene refers to it, because GetLocalID looks up the
        // ID given there.
        sceneAssets.Add(*material);
        scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    }
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&reporter}, scriptAssemblyPath, error);
}
} // namespace SampleGameRamp
