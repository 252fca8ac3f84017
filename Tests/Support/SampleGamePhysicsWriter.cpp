/*
 * Writes small playable games into a folder for the physics tests, in 3D and in 2D. Each writer
 * starts the folder, makes its objects in a MadeObjects, registers scripts through ScriptLater,
 * activates all roots in one call, and then gathers the scene and writes it beside the shared
 * assets. The 3D games and WritePhysics2DGame build what the caller describes. The other 2D games
 * hand a build callback to WriteScripted2DGame, which does the common steps around it. A step that
 * fails ends the write with false.
 */
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// Declared ahead because WritePhysicsJointGame calls it before its definition further down.
// Unnamed namespaces in one translation unit are the same namespace, so this declaration and that
// definition are one function.
bool AddPhysicsGameJoints(const std::vector<PhysicsGameJoint>& joints, const std::map<std::string, GameObject*>& made,
                          std::string* error);

// The sample quad turned to face up under the scale, as a mesh collider of the object; the mesh.
Mesh* AddFlatQuadMeshCollider(MadeObjects& made, SceneWriter& sceneAssets, GameObject& go, float scale)
{
    // The mesh and the component are both requested before either is tested, so one null result
    // covers both failures and the caller reports them with one message.
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    auto* collider = static_cast<MeshCollider*>(AddComponent(go, "MeshCollider"));
    if (quad == nullptr || collider == nullptr)
        return nullptr;
    // The mesh has to be in the shared assets before the scene is gathered: WritePhysicsJointGame
    // later asks sceneAssets for its local ID to refer to it from the scene.
    sceneAssets.Add(*quad);
    Transform& transform = *go.QueryComponentTransform();
    // A quarter turn about x: the half angle is 45 degrees, whose sine and cosine are both
    // sqrt(0.5). It replaces the local rotation, so the object's own rotation has to be applied
    // after this call, as the caller does.
    transform.SetLocalRotation(Quaternionf(std::sqrt(0.5F), 0.0F, 0.0F, std::sqrt(0.5F)));
    transform.SetLocalScale(Vector3f(scale, scale, scale));
    collider->SetSharedMesh(PPtr<Mesh>(quad));
    return quad;
}
} // namespace

bool WritePhysicsGame(const std::string& folder, const std::vector<PhysicsGameObject>& objects, std::string* error,
                      bool guiTextureShader)
{
    // With an empty joint list AddPhysicsGameJoints has nothing to loop over and returns true, so
    // this is the same game without joints.
    return WritePhysicsJointGame(folder, objects, {}, error, guiTextureShader);
}

bool WritePhysicsJointGame(const std::string& folder, const std::vector<PhysicsGameObject>& objects,
                           const std::vector<PhysicsGameJoint>& joints, std::string* error, bool guiTextureShader)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload table goes into the assets first, ahead of the shader, mesh and script assets.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // guiShader is null both when no shader was asked for and when making it failed. The flag
    // tells the two apart in the next test; after that, a non-null pointer alone means that the
    // shader is wanted.
    Shader* guiShader = guiTextureShader ? AddGUITextureShader(made, sceneAssets) : nullptr;
    if (guiTextureShader && guiShader == nullptr)
        return Fail(error, "cannot make the GUI textures' shader");
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 2.0F, -10.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash: "/a/b/X.dll" gives "X.dll". Without a slash rfind returns
    // npos, and npos + 1 wraps to 0, so the whole path is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    // One MonoScript per class name, shared by the objects that use the class. Being a map, it
    // also fixes the order in which the scripts are written.
    std::map<std::string, MonoScript*> scripts;
    // The camera is the first root; the described objects follow in the caller's order.
    std::vector<GameObject*> roots = {&cameraObject};
    // Lets joints find their objects by name. If two objects share a name, the later one takes the
    // entry and joints reach only that one.
    std::map<std::string, GameObject*> byName;
    std::vector<Mesh*> meshes;
    for (const PhysicsGameObject& object : objects)
    {
        GameObject& go = made.Root(object.name.c_str());
        go.QueryComponentTransform()->SetPosition(object.position);
        // One non-zero component is enough to ask for a box. The box wins over the sphere: size
        // (1, 1, 1) with radius 0.5 gives only a box, while size (0, 0, 0) with radius 0.5 gives
        // the sphere.
        const bool box = object.boxSize.x != 0.0F || object.boxSize.y != 0.0F || object.boxSize.z != 0.0F;
        Collider* collider = nullptr;
        if (box)
        {
            collider = static_cast<Collider*>(AddComponent(go, "BoxCollider"));
            if (collider != nullptr)
                static_cast<BoxCollider*>(collider)->SetSize(object.boxSize);
        }
        else if (object.sphereRadius != 0.0F)
        {
            collider = static_cast<Collider*>(AddComponent(go, "SphereCollider"));
            if (collider != nullptr)
                static_cast<SphereCollider*>(collider)->SetRadius(object.sphereRadius);
        }
        // A null collider is also the normal result when no shape was asked for, so the request is
        // tested again before this counts as a failure.
        if (collider == nullptr && (box || object.sphereRadius != 0.0F))
            return Fail(error, "cannot add a collider to " + object.name);
        // Separate from the choice above: an object may have the flat quad's mesh collider alone
        // or beside a box or sphere.
        if (object.flatQuadMeshScale != 0.0F)
        {
            Mesh* quad = AddFlatQuadMeshCollider(made, sceneAssets, go, object.flatQuadMeshScale);
            if (quad == nullptr)
                return Fail(error, "cannot add a mesh collider to " + object.name);
            meshes.push_back(quad);
        }
        // Runs after the quad was turned to face up. Multiplying on the left applies the object's
        // rotation on top of that turn, so an identity rotation leaves the quad facing up. With
        // the factors swapped, the object would turn about the quad's already tilted axes.
        Transform& turned = *go.QueryComponentTransform();
        turned.SetLocalRotation(object.rotation * turned.GetLocalRotation());
        // collider holds only the box or sphere, so the flag is not passed to the flat quad's mesh
        // collider.
        if (collider != nullptr)
            collider->SetIsTrigger(object.isTrigger);
        if (object.characterController && AddComponent(go, "CharacterController") == nullptr)
            return Fail(error, "cannot add a character controller to " + object.name);
        // useGravity and isKinematic are read only here; without a rigid body they have no effect.
        if (object.rigidbody)
        {
            auto* body = static_cast<Rigidbody*>(AddComponent(go, "Rigidbody"));
            if (body == nullptr)
                return Fail(error, "cannot add a rigid body to " + object.name);
            body->SetUseGravity(object.useGravity);
            body->SetIsKinematic(object.isKinematic);
        }
        for (const std::string& className : object.classNames)
        {
            // A reference to the map's slot: operator[] inserts a null pointer for a class not met
            // before, and the assignment below then fills the slot itself. The next object with
            // this class finds the script and reuses it.
            MonoScript*& script = scripts[className];
            if (script == nullptr)
                script = &MakeScript(made, manager, className.c_str(), "PlayerScripts", scriptAssembly.c_str());
            // Only registers the pair; the scripts are added by ActivateAndAddScripts, once the
            // joints exist too.
            made.ScriptLater(go, *script);
        }
        roots.push_back(&go);
        byName[object.name] = &go;
    }
    // Runs after the loop so that a joint may name an object that stands later in the list than
    // its owner.
    if (!AddPhysicsGameJoints(joints, byName, error))
        return false;
    // Has to come after the last ScriptLater call and before the scene is filled, so that the
    // roots are gathered with their scripts on them.
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The quads live in the shared assets file, not in the scene. The scene gets a reference made
    // of that file and the mesh's local ID there.
    for (Mesh* mesh : meshes)
        scene.AddExternal(*mesh, kSceneAssetsFile, sceneAssets.GetLocalID(*mesh));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The mapper is appended to the settings files, so this has to happen between making them and
    // passing them to the final write.
    if (guiShader != nullptr && !AppendGUITextureShaderMapper(made, sceneAssets, *guiShader, files, error))
        return false;
    // The map is walked in key order, so the scripts go out sorted by class name whatever order
    // the objects used them in: "Mover" before "Blinker" in the objects still gives Blinker,
    // Mover.
    std::vector<MonoScript*> ordered;
    for (const auto& [className, script] : scripts)
        ordered.push_back(script);
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, ordered, scriptAssemblyPath, error, files);
}

// Goes through the same steps as the 3D writer, but joints are made inside the object loop,
// because none of them refers to another object. So there is no lookup by name and no second pass.
bool WritePhysics2DGame(const std::string& folder, const Physics2DGameOptions& options, std::string* error)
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
    std::map<std::string, MonoScript*> scripts;
    std::vector<GameObject*> roots{&cameraObject};
    for (const Physics2DGameOptions::Object& object : options.objects)
    {
        GameObject& go = made.Root(object.name.c_str());
        roots.push_back(&go);
        go.QueryComponentTransform()->SetPosition(object.position);
        // A negative body type means no rigid body, and gravity scale and collision detection are
        // then ignored. Values from 0 up are cast to the enum.
        if (object.bodyType >= 0)
        {
            auto* body = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D"));
            if (body == nullptr)
                return Fail(error, "cannot add a 2D rigid body");
            body->SetBodyType(Rigidbody2D::BodyType(object.bodyType));
            body->SetGravityScale(object.gravityScale);
            body->SetCollisionDetectionMode(Rigidbody2D::CollisionDetectionMode(object.collisionDetection));
        }
        // Both sides must be positive: 1 by 0 adds no box. This test and the circle's are
        // independent, so one object can have both colliders.
        if (object.boxWidth > 0.0F && object.boxHeight > 0.0F)
        {
            auto* box = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D"));
            if (box == nullptr)
                return Fail(error, "cannot add a 2D box collider");
            box->SetSize(Vector2f(object.boxWidth, object.boxHeight));
        }
        if (object.circleRadius > 0.0F)
        {
            auto* circle = static_cast<CircleCollider2D*>(AddComponent(go, "CircleCollider2D"));
            if (circle == nullptr)
                return Fail(error, "cannot add a 2D circle collider");
            circle->SetRadius(object.circleRadius);
        }
        // 1 makes a distance joint and 2 a hinge; other values add none. Neither joint is given a
        // connected body.
        if (object.jointType == 1)
        {
            auto* joint = static_cast<DistanceJoint2D*>(AddComponent(go, "DistanceJoint2D"));
            if (joint == nullptr)
                return Fail(error, "cannot add a distance joint");
            joint->SetAnchor(object.anchor);
            joint->SetConnectedAnchor(object.connectedAnchor);
        }
        else if (object.jointType == 2)
        {
            // The hinge takes only its own anchor from the options; connectedAnchor is used by the
            // distance joint alone.
            auto* joint = static_cast<HingeJoint2D*>(AddComponent(go, "HingeJoint2D"));
            if (joint == nullptr)
                return Fail(error, "cannot add a hinge joint");
            joint->SetAnchor(object.anchor);
            // A speed of 0 leaves the hinge's motor untouched. Otherwise only the speed is set,
            // and the motor's other fields keep the defaults of JointMotor2D.
            if (object.hingeMotorSpeed != 0.0F)
            {
                JointMotor2D motor;
                motor.m_MotorSpeed = object.hingeMotorSpeed;
                joint->SetMotor(motor);
            }
        }
        for (const std::string& className : object.scriptClasses)
        {
            MonoScript*& script = scripts[className];
            if (script == nullptr)
                script = &MakeScript(made, manager, className.c_str(), "PlayerScripts", scriptAssembly.c_str());
            made.ScriptLater(go, *script);
        }
    }
    // The roots hold the camera and every object of the loop, including those without a body,
    // collider or script.
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // Script assets after the preload table, by class name.
    std::vector<MonoScript*> ordered;
    for (const auto& [name, script] : scripts)
        ordered.push_back(script);
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, ordered, scriptAssemblyPath, error, files);
}

namespace
{
// A 2D game of one scene: a camera at (0, 0, -10) and the roots that build makes, each object it
// scripts given the player scripts' class of the name; the scripts' assembly is linked.
bool WriteScripted2DGame(const std::string& folder, const char* scriptClass,
                         const std::function<bool(MadeObjects&, MonoScript&, std::vector<GameObject*>&)>& build,
                         std::string* error)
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
    // Made before build runs, since build passes this script to ScriptLater for its objects.
    MonoScript& driver = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    // Starts with the camera; build appends its own roots. An object left out of this list would
    // be neither activated nor written to the scene.
    std::vector<GameObject*> roots{&cameraObject};
    // build gives no reason when it fails, so the message names the script class to show which
    // game it was.
    if (!build(made, driver, roots))
        return Fail(error, std::string("cannot make the objects of ") + scriptClass);
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, driver, scriptAssemblyPath, error);
}

// A root with a rigid body of the type and a box or circle collider.
Rigidbody2D* MakeRoot2DBody(MadeObjects& made, std::vector<GameObject*>& roots, const char* name,
                            const Vector3f& position, int bodyType, bool circle)
{
    GameObject& go = made.Root(name);
    // Listed before its components are added, so after a null result the object is still in roots.
    // The builders here return false on null, and the game is then not written.
    roots.push_back(&go);
    go.QueryComponentTransform()->SetPosition(position);
    auto* rigidbody = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D"));
    // If the body is missing, the second half of the test is skipped and no collider is tried. The
    // collider keeps its default size; a caller that needs another one sets it afterwards.
    if (rigidbody == nullptr || AddComponent(go, circle ? "CircleCollider2D" : "BoxCollider2D") == nullptr)
        return nullptr;
    rigidbody->SetBodyType(Rigidbody2D::BodyType(bodyType));
    return rigidbody;
}
} // namespace

bool WritePhysics2DJointsGame(const std::string& folder, std::string* error)
{
    // Captures nothing, as all it needs comes in through its parameters. WriteScripted2DGame calls
    // it once, after the camera and the script exist.
    auto build = [](MadeObjects& made, MonoScript& driver, std::vector<GameObject*>& roots)
    {
        // Shortens the calls below. It holds references to made and roots, which is fine because
        // it is used only within this call of build.
        auto body = [&](const char* name, const Vector3f& position, int bodyType, bool circle)
        { return MakeRoot2DBody(made, roots, name, position, bodyType, circle); };
        Rigidbody2D* breaker = body("Breaker", Vector3f(-6.0F, 5.0F, 0.0F), 0, true);
        Rigidbody2D* rope = body("Rope", Vector3f(-3.0F, 4.0F, 0.0F), 0, true);
        Rigidbody2D* slider = body("Slider", Vector3f(0.0F, 3.0F, 0.0F), 0, false);
        Rigidbody2D* car = body("Car", Vector3f(3.0F, 3.0F, 0.0F), 2, false);
        Rigidbody2D* tyre = body("Tyre", Vector3f(3.0F, 1.5F, 0.0F), 0, true);
        Rigidbody2D* target = body("Target", Vector3f(6.0F, 3.0F, 0.0F), 0, false);
        // Unlike the others in this row with a script, Welded gets no joint from this builder.
        Rigidbody2D* welded = body("Welded", Vector3f(9.0F, 3.0F, 0.0F), 0, false);
        if (breaker == nullptr || rope == nullptr || slider == nullptr || car == nullptr || tyre == nullptr ||
            target == nullptr || welded == nullptr)
            return false;
        // The breaker's hinge keeps its default anchors and limits; it is kept in a variable only
        // for the null test.
        auto* hinge = static_cast<HingeJoint2D*>(AddComponent(breaker->GetGameObject(), "HingeJoint2D"));
        auto* ropeJoint = static_cast<DistanceJoint2D*>(AddComponent(rope->GetGameObject(), "DistanceJoint2D"));
        auto* sliderJoint = static_cast<SliderJoint2D*>(AddComponent(slider->GetGameObject(), "SliderJoint2D"));
        auto* wheel = static_cast<WheelJoint2D*>(AddComponent(car->GetGameObject(), "WheelJoint2D"));
        if (hinge == nullptr || ropeJoint == nullptr || sliderJoint == nullptr || wheel == nullptr ||
            AddComponent(target->GetGameObject(), "TargetJoint2D") == nullptr)
            return false;
        // Automatic distance is switched off so that the 3 set below stands. The rope is tied at
        // (-3, 5), 1 above the body at (-3, 4). As only the maximum is enforced, it starts slack,
        // and the body can drop 2, to y 2, before the rope is taut.
        ropeJoint->SetAutoConfigureDistance(false);
        ropeJoint->SetConnectedAnchor(Vector2f(-3.0F, 5.0F));
        ropeJoint->SetDistance(3.0F);
        ropeJoint->SetMaxDistanceOnly(true);
        sliderJoint->SetConnectedAnchor(Vector2f(0.0F, 5.0F)); // straight above: a vertical slide
        // Puts the axle on the tyre: the car's centre (3, 3) plus (0, -1.5) is (3, 1.5), where
        // Tyre was made. Moving either body means changing this anchor too.
        wheel->SetAnchor(Vector2f(0.0F, -1.5F));
        wheel->SetConnectedBody(tyre);
        // The timeline's objects, below: two wheels hinged at their centres to the ground within
        // (-45, 45) degrees and a break torque of 100, a box on a vertical slide up to its limit, a
        // box held by a target joint where it stands.
        Rigidbody2D* spinner = body("Spinner", Vector3f(-6.0F, -2.0F, 0.0F), 0, true);
        Rigidbody2D* snapper = body("Snapper", Vector3f(-3.0F, -2.0F, 0.0F), 0, true);
        Rigidbody2D* lift = body("Lift", Vector3f(0.0F, -2.0F, 0.0F), 0, false);
        Rigidbody2D* seeker = body("Seeker", Vector3f(6.0F, -2.0F, 0.0F), 0, false);
        if (spinner == nullptr || snapper == nullptr || lift == nullptr || seeker == nullptr ||
            AddComponent(seeker->GetGameObject(), "TargetJoint2D") == nullptr)
            return false;
        // Both wheels get the same hinge, limits and break torque; here they differ only in name
        // and x position.
        for (Rigidbody2D* turned : {spinner, snapper})
        {
            auto* axle = static_cast<HingeJoint2D*>(AddComponent(turned->GetGameObject(), "HingeJoint2D"));
            if (axle == nullptr)
                return false;
            JointAngleLimits2D limits;
            limits.m_LowerAngle = -45.0F;
            limits.m_UpperAngle = 45.0F;
            axle->SetLimits(limits);
            axle->SetBreakTorque(100.0F);
        }
        auto* liftJoint = static_cast<SliderJoint2D*>(AddComponent(lift->GetGameObject(), "SliderJoint2D"));
        if (liftJoint == nullptr)
            return false;
        liftJoint->SetConnectedAnchor(Vector2f(0.0F, 0.0F)); // 2 above: the translation starts at 2
        JointMotor2D up;
        // The translation shrinks as the box rises towards its anchor, so a negative speed lifts
        // it. From 2 at y -2 it reaches the lower limit of 1.5 when the box is at y -1.5.
        up.m_MotorSpeed = -1.0F;
        up.m_MaximumMotorForce = 1000.0F;
        liftJoint->SetMotor(up);
        JointTranslationLimits2D range;
        range.m_LowerTranslation = 1.5F;
        range.m_UpperTranslation = 2.5F;
        liftJoint->SetLimits(range);
        // Ten of the eleven bodies are scripted. Tyre is left out; it is tied to the game through
        // the car's wheel joint.
        for (Rigidbody2D* driven : {breaker, rope, slider, car, target, welded, spinner, snapper, lift, seeker})
            made.ScriptLater(driven->GetGameObject(), driver);
        return true;
    };
    return WriteScripted2DGame(folder, "JointDriver2D", build, error);
}

namespace
{
bool AddPhysicsGameJoints(const std::vector<PhysicsGameJoint>& joints, const std::map<std::string, GameObject*>& made,
                          std::string* error)
{
    for (const PhysicsGameJoint& joint : joints)
    {
        // Looked up with find, not operator[], since the map is const and an unknown name has to
        // be reported rather than inserted.
        const auto owner = made.find(joint.object);
        if (owner == made.end())
            return Fail(error, "no object " + joint.object + " for a joint");
        // kind is used directly as the component's class name and the result is cast to Joint, so
        // it has to name a class derived from Joint.
        auto* component = static_cast<Tavlo::Joint*>(AddComponent(*owner->second, joint.kind.c_str()));
        if (component == nullptr)
            return Fail(error, "cannot add a " + joint.kind + " to " + joint.object);
        // An empty connectedTo leaves the joint without a connected body, which is not an error.
        if (!joint.connectedTo.empty())
        {
            const auto other = made.find(joint.connectedTo);
            // An unknown name and an object without a Rigidbody both end as null here and share
            // one message.
            Rigidbody* body = other != made.end() ? other->second->QueryComponent<Rigidbody>() : nullptr;
            if (body == nullptr)
                return Fail(error, "no body " + joint.connectedTo + " to connect to");
            component->SetConnectedBody(PPtr<Rigidbody>(body));
        }
        component->SetBreakForce(joint.breakForce);
        component->SetAnchor(joint.anchor);
        component->SetAxis(joint.axis);
        // Limits concern hinges only. For another kind the dynamic_cast gives null and the limits
        // are passed over without an error.
        if (joint.useLimits)
            if (auto* hinge = dynamic_cast<Tavlo::HingeJoint*>(component))
            {
                JointLimits limits;
                limits.min = joint.min;
                limits.max = joint.max;
                hinge->SetLimits(limits);
                hinge->SetUseLimits(true);
            }
        // The damper depends on the spring: spring 0 with damper 5 sets neither, and the component
        // keeps its defaults. Joints of other kinds ignore both values.
        if (joint.spring > 0.0F)
            if (auto* spring = dynamic_cast<Tavlo::SpringJoint*>(component))
            {
                spring->SetSpring(joint.spring);
                spring->SetDamper(joint.damper);
            }
    }
    return true;
}
} // namespace

bool WritePhysics2DTeleportGame(const std::string& folder, std::string* error)
{
    auto build = [](MadeObjects& made, MonoScript& driver, std::vector<GameObject*>& roots)
    {
        Rigidbody2D* shelf = MakeRoot2DBody(made, roots, "Shelf", Vector3f(0.0F, 0.0F, 0.0F), 2, false);
        Rigidbody2D* crate = MakeRoot2DBody(made, roots, "Crate", Vector3f(0.0F, 1.0F, 0.0F), 0, false);
        Rigidbody2D* pillar = MakeRoot2DBody(made, roots, "Pillar", Vector3f(6.0F, 3.0F, 0.0F), 0, false);
        if (shelf == nullptr || crate == nullptr || pillar == nullptr)
            return false;
        // The shelf becomes 4 by 1 about the origin, so its top is at y 0.5, half a unit below the
        // crate's centre at y 1. The box is sure to exist, as MakeRoot2DBody returns null when its
        // collider cannot be added.
        shelf->GetGameObject().QueryComponent<BoxCollider2D>()->SetSize(Vector2f(4.0F, 1.0F));
        // Holds only the pillar's x position; its y position is left free.
        pillar->SetConstraints(Rigidbody2D::kFreezePositionX);
        for (Rigidbody2D* moved : {shelf, crate, pillar})
            made.ScriptLater(moved->GetGameObject(), driver);
        return true;
    };
    return WriteScripted2DGame(folder, "Teleporter2D", build, error);
}

bool WritePhysics2DBodyScriptGame(const std::string& folder, std::string* error)
{
    auto build = [](MadeObjects& made, MonoScript& driver, std::vector<GameObject*>& roots)
    {
        auto body = [&](const char* name, const Vector3f& position, int bodyType, bool circle)
        { return MakeRoot2DBody(made, roots, name, position, bodyType, circle); };
        // A braced list is evaluated from left to right, so the roots are appended in the order
        // written here, from Faller to Rester.
        Rigidbody2D* bodies[] = {body("Faller", Vector3f(0.0F, 10.0F, 0.0F), 0, false),
                                 body("Pusher", Vector3f(5.0F, 10.0F, 0.0F), 0, false),
                                 body("Lifter", Vector3f(-5.0F, 0.0F, 0.0F), 1, true),
                                 body("Ground", Vector3f(0.0F, -0.5F, 0.0F), 2, false),
                                 body("Rester", Vector3f(10.0F, 0.5F, 0.0F), 0, false)};
        for (Rigidbody2D* made2D : bodies)
        {
            // Checked before the body is used. Bodies ahead of a failed one may already be
            // registered for the script, but a false result stops the write before they are
            // activated.
            if (made2D == nullptr)
                return false;
            made.ScriptLater(made2D->GetGameObject(), driver);
        }
        return true;
    };
    return WriteScripted2DGame(folder, "BodyScript2D", build, error);
}
