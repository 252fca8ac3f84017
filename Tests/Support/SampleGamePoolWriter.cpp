/*
 * Builds and writes a 2D game that puts three effectors, for buoyancy, platforms and surfaces, to
 * work on waiting bodies. Two templates make the objects: one pairs a box collider with an
 * effector, the other makes a kinematic body with a shape. MakePoolGameObjects calls them, sets
 * sizes and effector values, and adds one object with the only script. WritePhysics2DPoolGame puts
 * the camera, assets and script assembly around this, activates the roots and writes the game.
 */
#include "Tests/Support/SampleGamePoolWriter.h"

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/PlatformEffector2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

namespace
{
// A box collider used by the effector of class T that follows it on a new root object.
template<class T>
T* MakeEffectorBox(MadeObjects& made, std::vector<GameObject*>& roots, const char* name, const Vector3f& position,
                   const Vector2f& size, bool trigger)
{
    GameObject& go = made.Root(name);
    roots.push_back(&go);
    go.QueryComponentTransform()->SetPosition(position);
    auto* box = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D"));
    // The class name comes from T itself, so the component that is added and the type it is cast
    // to cannot drift apart.
    auto* effector = static_cast<T*>(AddComponent(go, TypeOf<T>()->GetName()));
    if (box == nullptr || effector == nullptr)
        return nullptr;
    box->SetSize(size);
    box->SetIsTrigger(trigger);
    // Hands the box's contacts to the effector on the same object; without this flag the box would
    // act as a plain collider or trigger.
    box->SetUsedByEffector(true);
    return effector;
}

// A kinematic body that waits for the script to drop it.
template<class Shape>
Shape* MakeWaitingBody(MadeObjects& made, std::vector<GameObject*>& roots, const char* name, const Vector3f& position)
{
    GameObject& go = made.Root(name);
    roots.push_back(&go);
    go.QueryComponentTransform()->SetPosition(position);
    auto* body = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D"));
    auto* shape = static_cast<Shape*>(AddComponent(go, TypeOf<Shape>()->GetName()));
    if (body == nullptr || shape == nullptr)
        return nullptr;
    // A kinematic body is not moved by gravity, so it stays where it was placed until its type is
    // changed.
    body->SetBodyType(Rigidbody2D::kKinematic);
    // The mass follows from the shape's area and density, so the sizes that MakePoolGameObjects
    // sets later count: a 1 by 1 box of density 1 weighs 1.
    body->SetUseAutoMass(true);
    // With no linear or angular drag on the body, damping of its own does not blur what gravity
    // and the effectors do to it.
    body->SetDrag(0.0F);
    body->SetAngularDrag(0.0F);
    return shape;
}

bool MakePoolGameObjects(MadeObjects& made, MonoScript& driver, std::vector<GameObject*>& roots)
{
    // The box reaches from y -3 to 3, so the surface level of 3 set below lies exactly at its top.
    // It is a trigger, so bodies can sink into it.
    auto* pool = MakeEffectorBox<BuoyancyEffector2D>(made, roots, "Pool", Vector3f(0.0F, 0.0F, 0.0F),
                                                     Vector2f(20.0F, 6.0F), true);
    // Half its height of 0.5 above y 8 puts the top at 8.25, the value of kPoolGameLedgeTop; the
    // two must change together.
    auto* ledge = MakeEffectorBox<PlatformEffector2D>(made, roots, "Ledge", Vector3f(0.0F, 8.0F, 0.0F),
                                                      Vector2f(6.0F, 0.5F), false);
    // Covers x 30 to 230 with its top at y -19.5. The rider's 1 by 1 box at (40, -19) has its
    // bottom at that height, so it starts on the belt, 10 from its left end.
    auto* belt = MakeEffectorBox<SurfaceEffector2D>(made, roots, "Belt", Vector3f(130.0F, -20.0F, 0.0F),
                                                    Vector2f(200.0F, 1.0F), false);
    // The ledge is only tested for null; its effector keeps its default settings.
    if (pool == nullptr || ledge == nullptr || belt == nullptr)
        return false;
    pool->SetSurfaceLevel(kPoolGameSurface);
    pool->SetDensity(kPoolGameDensity);
    pool->SetFlowAngle(90.0F);
    pool->SetFlowMagnitude(1.0F);
    belt->SetSpeed(1.0F);
    belt->SetUseFriction(false);

    auto* floater = MakeWaitingBody<BoxCollider2D>(made, roots, "Floater", Vector3f(0.0F, 5.0F, 0.0F));
    // Between the pool and the ledge: the circle's top is at y 6.25 and the ledge's underside at
    // 7.75, and x 2 lies within the ledge's -3 to 3.
    auto* jumper = MakeWaitingBody<CircleCollider2D>(made, roots, "Jumper", Vector3f(2.0F, 6.0F, 0.0F));
    auto* rider = MakeWaitingBody<BoxCollider2D>(made, roots, "Rider", Vector3f(40.0F, -19.0F, 0.0F));
    if (floater == nullptr || jumper == nullptr || rider == nullptr)
        return false;
    floater->SetSize(Vector2f(1.0F, 1.0F));
    // Upright: a square of half the fluid's density would rather float turned on a corner.
    floater->GetGameObject().QueryComponent<Rigidbody2D>()->SetFreezeRotation(true);
    jumper->SetRadius(0.25F);
    rider->SetSize(Vector2f(1.0F, 1.0F));

    // Has no body or collider and serves only to carry the script, which keeps the driver apart
    // from the bodies.
    GameObject& go = made.Root("Driver");
    roots.push_back(&go);
    made.ScriptLater(go, driver);
    return true;
}
} // namespace

bool WritePhysics2DPoolGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 5.0F, -20.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& driver = MakeScript(made, manager, "PoolDriver", "PlayerScripts", scriptAssembly.c_str());
    std::vector<GameObject*> roots{&cameraObject};
    // The camera is already in roots and the script already made; the builder appends to the first
    // and registers the second.
    if (!MakePoolGameObjects(made, driver, roots))
        return Fail(error, "cannot make the pool game's objects");
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, driver, scriptAssemblyPath, error);
}
