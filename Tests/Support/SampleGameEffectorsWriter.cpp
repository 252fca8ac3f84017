/*
 * Builds a 2D scene of two force fields and three weightless balls in memory and writes it out as
 * a game folder. Each field is a trigger collider paired with an effector on the same object, and
 * the balls are placed inside the fields so that forces act on them from the start. Only the balls
 * carry the reporter script. As with the other roots, the fields must be in the shared list to be
 * activated and written.
 */
#include "Tests/Support/SampleGameEffectorsWriter.h"

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

namespace
{
// A trigger collider used by the effector of the class that follows it on the object.
template<class Shape>
Shape* AddEffectorTrigger(GameObject& go)
{
    // The component is looked up by the name of Shape itself, so the cast fits the type that was
    // asked for.
    auto* shape = static_cast<Shape*>(AddComponent(go, TypeOf<Shape>()->GetName()));
    if (shape == nullptr)
        return nullptr;
    shape->SetIsTrigger(true);
    shape->SetUsedByEffector(true);
    return shape;
}

bool MakeEffectorGameObjects(MadeObjects& made, MonoScript& reporter, std::vector<GameObject*>& roots)
{
    GameObject& tunnel = made.Root("Tunnel");
    roots.push_back(&tunnel);
    // The turn swaps the box's sides: its 40 units run from x -20 to 20, so balls at x -15 start 5
    // units inside the left end.
    tunnel.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0.0F, 0.0F, 90.0F));
    auto* box = AddEffectorTrigger<BoxCollider2D>(tunnel);
    auto* area = static_cast<AreaEffector2D*>(AddComponent(tunnel, "AreaEffector2D"));
    if (box == nullptr || area == nullptr)
        return false;
    box->SetSize(Vector2f(4.0F, 40.0F));
    // The angle has to be local: the object's 90 degrees plus -90 gives 0, along +x. Taken as a
    // global angle, -90 would point down.
    area->SetUseGlobalAngle(false);
    area->SetForceAngle(-90.0F);
    // The same force acts on both masses: with a magnitude of 2, mass 1 accelerates at 2 and mass
    // 2 at 1, before drag.
    area->SetForceMagnitude(kEffectorGameWind);
    area->SetDrag(kEffectorGameDrag);

    GameObject& magnet = made.Root("Magnet");
    roots.push_back(&magnet);
    magnet.QueryComponentTransform()->SetPosition(Vector3f(0.0F, 20.0F, 0.0F));
    auto* field = AddEffectorTrigger<CircleCollider2D>(magnet);
    auto* point = static_cast<PointEffector2D*>(AddComponent(magnet, "PointEffector2D"));
    if (field == nullptr || point == nullptr)
        return false;
    // The circle reaches down to y 12, well above the tunnel's top at y 2, so no ball starts in
    // both fields. Iron starts 5 units from the centre, inside the radius.
    field->SetRadius(8.0F);
    point->SetForceMagnitude(kEffectorGamePull);
    point->SetForceMode(kEffectorForceInverseLinear);

    // Light and Heavy are 2 apart in y with radii of 0.5, which leaves a gap of 1 between them as
    // they travel side by side.
    const struct
    {
        const char* name;
        Vector3f position;
        float mass;
    } balls[] = {{"Light", Vector3f(-15.0F, 1.0F, 0.0F), 1.0F},
                 {"Heavy", Vector3f(-15.0F, -1.0F, 0.0F), 2.0F},
                 {"Iron", Vector3f(5.0F, 20.0F, 0.0F), 1.0F}};
    for (const auto& ball : balls)
    {
        GameObject& go = made.Root(ball.name);
        roots.push_back(&go);
        go.QueryComponentTransform()->SetPosition(ball.position);
        auto* body = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D"));
        auto* circle = static_cast<CircleCollider2D*>(AddComponent(go, "CircleCollider2D"));
        if (body == nullptr || circle == nullptr)
            return false;
        // Without gravity, the balls' motion comes from the effectors.
        body->SetGravityScale(0.0F);
        body->SetMass(ball.mass);
        circle->SetRadius(0.5F);
        made.ScriptLater(go, reporter);
    }
    return true;
}
} // namespace

bool WritePhysics2DEffectorsGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& reporter = MakeScript(made, manager, "Effector2DReporter", "PlayerScripts", scriptAssembly.c_str());
    std::vector<GameObject*> roots{&cameraObject};
    if (!MakeEffectorGameObjects(made, reporter, roots))
        return Fail(error, "cannot make the effector game's objects");
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, reporter, scriptAssemblyPath, error);
}
