/*
 * Sets up a 2D physics scene of a box stack and a dropped ball over fixed ground, and saves it as
 * a game. MakeStackAndBall creates the objects, queues one shared reporter script on the moving
 * ones and lists them all as roots. WritePhysics2DStackBounceGame then activates the roots, which
 * adds the scripts, and writes them to the scene.
 */
#include "Tests/Support/SampleGameStackBounceWriter.h"

#include <cstdio>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

namespace
{
// Appends to roots as it goes, so after false the list holds a partial scene; the caller stops
// there and writes nothing from it.
bool MakeStackAndBall(MadeObjects& made, MonoScript& reporter, std::vector<GameObject*>& roots)
{
    GameObject& ground = made.Root("Ground");
    roots.push_back(&ground);
    // The slab is 1 high, so a centre at -0.5 puts its top at y = 0, from which the heights below
    // count. Without a Rigidbody2D it stays fixed.
    ground.QueryComponentTransform()->SetPosition(Vector3f(0.0F, -0.5F, 0.0F));
    auto* slab = static_cast<BoxCollider2D*>(AddComponent(ground, "BoxCollider2D"));
    if (slab == nullptr)
        return false;
    slab->SetSize(Vector2f(40.0F, 1.0F));

    for (int i = 0; i < kStackGameBoxCount; ++i)
    {
        // Room for "Stack", the ten digits of the largest 32-bit int and the terminator: 5 + 10 +
        // 1 = 16.
        char name[16];
        std::snprintf(name, sizeof(name), "Stack%d", i);
        GameObject& box = made.Root(name);
        roots.push_back(&box);
        // Unit boxes centred here touch without gap or overlap: box 0 spans 0 to 1 in height, box
        // 1 spans 1 to 2.
        box.QueryComponentTransform()->SetPosition(Vector3f(kStackGameX, 0.5F + float(i), 0.0F));
        if (AddComponent(box, "Rigidbody2D") == nullptr)
            return false;
        auto* square = static_cast<BoxCollider2D*>(AddComponent(box, "BoxCollider2D"));
        if (square == nullptr)
            return false;
        square->SetSize(Vector2f(1.0F, 1.0F));
        made.ScriptLater(box, reporter);
    }

    GameObject& ball = made.Root("Ball");
    roots.push_back(&ball);
    // Adding the radius makes the drop the distance from the ball's lowest point to the ground,
    // not from its centre.
    ball.QueryComponentTransform()->SetPosition(Vector3f(kBounceGameX, kBounceGameDrop + kBounceGameRadius, 0.0F));
    if (AddComponent(ball, "Rigidbody2D") == nullptr)
        return false;
    auto* circle = static_cast<CircleCollider2D*>(AddComponent(ball, "CircleCollider2D"));
    if (circle == nullptr)
        return false;
    circle->SetRadius(kBounceGameRadius);
    made.ScriptLater(ball, reporter);
    return true;
}
} // namespace

bool WritePhysics2DStackBounceGame(const std::string& folder, std::string* error)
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
    MonoScript& reporter = MakeScript(made, manager, "StackBounceReporter", "PlayerScripts", scriptAssembly.c_str());
    std::vector<GameObject*> roots{&cameraObject};
    if (!MakeStackAndBall(made, reporter, roots))
        return Fail(error, "cannot make the stack and bounce game's objects");
    // The queued scripts join their objects here, so this has to come before AddHierarchy writes
    // them.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, reporter, scriptAssemblyPath, error);
}
