/*
 * Builds the 2D car and bullet game in memory and writes it to a folder.
 * WritePhysics2DCapsuleCarGame begins the folder, makes the camera and the one script, then hands
 * over to MakeCapsuleCarObjects, which appends its objects to the shared roots list and stops at
 * the first component it cannot add. Scripts are only queued while the objects are built;
 * ActivateAndAddScripts attaches them once the list is complete, and after that the hierarchies go
 * into the scene.
 */
#include "Tests/Support/SampleGameCapsuleCarWriter.h"

#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

namespace
{
// Makes the wheel a root of its own, not a child of the car, with its centre one radius up so that
// it starts resting on the track at y 0. On null the root is already in roots, so the caller has
// to give up the whole build.
GameObject* CapsuleCarWheel(MadeObjects& made, std::vector<GameObject*>& roots, const char* name, float x)
{
    GameObject& go = made.Root(name);
    roots.push_back(&go);
    go.QueryComponentTransform()->SetPosition(Vector3f(x, kCapsuleCarWheelRadius, 0.0F));
    auto* shape = AddComponent(go, "Rigidbody2D") ? static_cast<CircleCollider2D*>(AddComponent(go, "CircleCollider2D"))
                                                  : nullptr;
    if (shape == nullptr)
        return nullptr;
    shape->SetRadius(kCapsuleCarWheelRadius);
    return &go;
}

bool MakeCapsuleCarObjects(MadeObjects& made, MonoScript& reporter, std::vector<GameObject*>& roots)
{
    GameObject& track = made.Root("Track");
    roots.push_back(&track);
    auto* edge = static_cast<EdgeCollider2D*>(AddComponent(track, "EdgeCollider2D"));
    if (edge == nullptr)
        return false;
    std::vector<Vector2f> points;
    // The start, the step and the end are whole numbers that a float holds exactly, so rounding
    // cannot drop the last vertex: 90 / 2 + 1 = 46 points.
    for (float x = -30.0F; x <= 60.0F; x += 2.0F)
        points.push_back(Vector2f(x, 0.0F));
    if (!edge->SetPoints(points.data(), points.size()))
        return false;

    GameObject& car = made.Root("Car");
    roots.push_back(&car);
    car.QueryComponentTransform()->SetPosition(Vector3f(0.0F, 1.0F, 0.0F));
    auto* driver = AddComponent(car, "Rigidbody2D")
                       ? static_cast<CapsuleCollider2D*>(AddComponent(car, "CapsuleCollider2D"))
                       : nullptr;
    if (driver == nullptr)
        return false;
    driver->SetDirection(CapsuleCollider2D::kHorizontal);
    driver->SetSize(Vector2f(2.0F, 0.4F));
    for (const float x : {-0.7F, 0.7F})
    {
        GameObject* wheel = CapsuleCarWheel(made, roots, x < 0.0F ? "Rear" : "Front", x);
        auto* joint = wheel ? static_cast<WheelJoint2D*>(AddComponent(car, "WheelJoint2D")) : nullptr;
        if (joint == nullptr)
            return false;
        joint->SetConnectedBody(wheel->QueryComponent<Rigidbody2D>());
        // The anchor is in the car's own space and the car stands at y 1, so 0.4 - 1 = -0.6 lands
        // on the wheel's centre at height 0.4. A new start height for the car has to be changed
        // here too.
        joint->SetAnchor(Vector2f(x, kCapsuleCarWheelRadius - 1.0F));
        JointMotor2D motor;
        motor.m_MotorSpeed = kCapsuleCarMotorDegrees;
        motor.m_MaximumMotorForce = 1000.0F;
        joint->SetMotor(motor);
        joint->SetUseMotor(true);
    }
    made.ScriptLater(car, reporter);

    GameObject& wall = made.Root("Wall");
    roots.push_back(&wall);
    wall.QueryComponentTransform()->SetPosition(Vector3f(kCapsuleCarWallX, 5.0F, 0.0F));
    auto* slab = static_cast<BoxCollider2D*>(AddComponent(wall, "BoxCollider2D"));
    if (slab == nullptr)
        return false;
    slab->SetSize(Vector2f(2.0F * kCapsuleCarWallHalfWidth, 2.0F));

    GameObject& bullet = made.Root("Bullet");
    roots.push_back(&bullet);
    bullet.QueryComponentTransform()->SetPosition(Vector3f(kCapsuleCarWallX - 4.0F, 5.0F, 0.0F));
    auto* body = static_cast<Rigidbody2D*>(AddComponent(bullet, "Rigidbody2D"));
    auto* ball = body ? static_cast<CircleCollider2D*>(AddComponent(bullet, "CircleCollider2D")) : nullptr;
    if (ball == nullptr)
        return false;
    ball->SetRadius(kCapsuleCarBulletRadius);
    // At 200 m a second the bullet crosses the wall's 0.1 m in 0.0005 s, far less than a usual
    // physics step, so testing only where it stands after each step could miss the wall.
    body->SetCollisionDetectionMode(Rigidbody2D::kContinuous);
    made.ScriptLater(bullet, reporter);
    return true;
}
} // namespace

bool WritePhysics2DCapsuleCarGame(const std::string& folder, std::string* error)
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
    // Keeps what follows the last slash. With no slash rfind gives npos, and npos + 1 wraps round
    // to 0, so the whole path is taken as the name.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& reporter = MakeScript(made, manager, "CapsuleCarReporter", "PlayerScripts", scriptAssembly.c_str());
    std::vector<GameObject*> roots{&cameraObject};
    if (!MakeCapsuleCarObjects(made, reporter, roots))
        return Fail(error, "cannot make the capsule car game's objects");
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, reporter, scriptAssemblyPath, error);
}
