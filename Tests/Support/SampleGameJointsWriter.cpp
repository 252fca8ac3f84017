/*
 * Builds a small game of jointed physics bodies in memory and writes it to a folder. Bodies are
 * made first, then given joints or forces and queued scripts, then activated, and only after that
 * gathered into a scene and written. The list of roots decides what the scene holds, so an object
 * left out of it is not written. A box, joint or force that cannot be made stops the writer with a
 * message in error.
 */
#include "Tests/Support/SampleGameJointsWriter.h"

#include <map>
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
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// A root with a box collider of that size and a body of 1 kg.
GameObject* JointsGameBox(MadeObjects& made, const char* name, const Vector3f& position, float size)
{
    GameObject& go = made.Root(name);
    go.QueryComponentTransform()->SetPosition(position);
    auto* box = static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"));
    auto* body = static_cast<Rigidbody*>(AddComponent(go, "Rigidbody"));
    // Both components are checked before either is set up, so callers get a finished box or null
    // and need only one test.
    if (box == nullptr || body == nullptr)
        return nullptr;
    box->SetSize(Vector3f(size, size, size));
    body->SetMass(1.0f);
    return &go;
}

// The cast is unchecked: kind must name the component class that T stands for. A null connected
// leaves the joint's connected body unset, which ties it to the world.
template<class T>
T* JointsGameJoint(GameObject& go, const char* kind, GameObject* connected)
{
    auto* joint = static_cast<T*>(AddComponent(go, kind));
    if (joint != nullptr && connected != nullptr)
        joint->SetConnectedBody(PPtr<Rigidbody>(connected->QueryComponent<Rigidbody>()));
    return joint;
}
} // namespace

bool WriteJointsGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(2.0F, 5.0F, -14.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash. Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole string is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    std::map<std::string, MonoScript*> scripts;
    const auto script = [&](GameObject& go, const char* className)
    {
        // The reference is to the map's own slot, which starts null for a new class name. Filling
        // it makes a second use of the same class share one MonoScript.
        MonoScript*& stored = scripts[className];
        if (stored == nullptr)
            stored = &MakeScript(made, manager, className, "PlayerScripts", scriptAssembly.c_str());
        made.ScriptLater(go, *stored);
    };
    std::vector<GameObject*> roots = {&cameraObject};

    // The chain, each link's joint at its top.
    GameObject* above = JointsGameBox(made, "Anchor", Vector3f(-4.0F, 8.0F, 0.0F), 0.8F);
    if (above == nullptr)
        return Fail(error, "cannot make the chain's anchor");
    // A kinematic body ignores gravity and joint forces, so the chain hangs from it instead of
    // falling.
    above->QueryComponent<Rigidbody>()->SetIsKinematic(true);
    roots.push_back(above);
    const char* const links[] = {"Link1", "Link2", "Link3"};
    for (int i = 0; i < 3; ++i)
    {
        GameObject* link = JointsGameBox(made, links[i], Vector3f(-4.0F, 7.0F - float(i), 0.0F), 0.8F);
        auto* joint =
            link != nullptr ? JointsGameJoint<Tavlo::CharacterJoint>(*link, "CharacterJoint", above) : nullptr;
        if (joint == nullptr)
            return Fail(error, std::string("cannot make the chain's ") + links[i]);
        // Link1's centre is at y 7, so its joint sits at 7.5, halfway between the anchor's
        // underside (8 - 0.4 = 7.6) and the link's top (7.4).
        joint->SetAnchor(Vector3f(0.0F, 0.5F, 0.0F));
        roots.push_back(link);
        // The next link hangs from this one. After the loop above is Link3, which is why the probe
        // script goes there.
        above = link;
    }
    script(*above, "ChainProbe");

    GameObject* pendulum = JointsGameBox(made, "Pendulum", Vector3f(0.0F, 5.0F, 0.0F), 0.2F);
    auto* hinge = pendulum != nullptr ? JointsGameJoint<Tavlo::HingeJoint>(*pendulum, "HingeJoint", nullptr) : nullptr;
    if (hinge == nullptr)
        return Fail(error, "cannot make the pendulum");
    // The pivot is at (-1, 5, 0) in the world, so the box starts level with it and swings on a
    // radius of 1.
    hinge->SetAnchor(Vector3f(-1.0F, 0.0F, 0.0F));
    hinge->SetAxis(Vector3f(0.0F, 0.0F, 1.0F));
    JointLimits limits;
    limits.min = -30.0F;
    limits.max = 30.0F;
    hinge->SetLimits(limits);
    hinge->SetUseLimits(true);
    script(*pendulum, "PendulumProbe");
    roots.push_back(pendulum);

    GameObject* crate = JointsGameBox(made, "Crate", Vector3f(4.0F, 5.0F, 0.0F), 1.0F);
    auto* force = crate != nullptr ? static_cast<ConstantForce*>(AddComponent(*crate, "ConstantForce")) : nullptr;
    if (force == nullptr)
        return Fail(error, "cannot make the crate");
    // With no gravity the constant force acts alone: 2 on 1 kg accelerates the crate by 2 units
    // per second squared along x.
    crate->QueryComponent<Rigidbody>()->SetUseGravity(false);
    force->SetForce(Vector3f(2.0F, 0.0F, 0.0F));
    script(*crate, "CrateProbe");
    roots.push_back(crate);

    GameObject* puller = JointsGameBox(made, "Puller", Vector3f(8.0F, 5.0F, 0.0F), 1.0F);
    auto* holder = puller != nullptr ? JointsGameJoint<Tavlo::FixedJoint>(*puller, "FixedJoint", nullptr) : nullptr;
    if (holder == nullptr)
        return Fail(error, "cannot make the puller");
    holder->SetBreakForce(30.0F);
    script(*puller, "BreakPuller");
    roots.push_back(puller);

    // Has to come before AddHierarchy, so that the queued scripts are on the objects when the
    // scene is gathered.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    std::vector<MonoScript*> ordered;
    // The map iterates in name order, so the scripts come out as BreakPuller, ChainProbe,
    // CrateProbe, PendulumProbe, whatever order they were made in.
    for (const auto& [className, stored] : scripts)
        ordered.push_back(stored);
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, ordered, scriptAssemblyPath, error, files);
}
