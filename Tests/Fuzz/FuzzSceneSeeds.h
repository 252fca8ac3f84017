#pragma once
// The seeds of the scene harnesses: one small scene per component class the player registers and
// can add to a game object (a game object with its transform, that component and what it requires),
// written by the test scene writer. Transforms and scripts get none of their own.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PlatformEffector2D.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Tests/Fuzz/FuzzClothSeeds.h"
#include "Tests/Fuzz/FuzzPhysicsSeeds.h"
#include "Tests/Fuzz/FuzzSceneAgentSeeds.h"
#include "Tests/Fuzz/FuzzSceneCanvasGroupSeeds.h"
#include "Tests/Fuzz/FuzzSceneCanvasMoveSeeds.h"
#include "Tests/Fuzz/FuzzSceneCapsuleTrackSeeds.h"
#include "Tests/Fuzz/FuzzSceneJointSeeds.h"
#include "Tests/Fuzz/FuzzSceneObstacleSeeds.h"
#include "Tests/Fuzz/FuzzScenePhysics2DPairSeeds.h"
#include "Tests/Fuzz/FuzzSceneTerrainColliderSeeds.h"
#include "Tests/Fuzz/FuzzSceneWindSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzTextSceneSeeds.h"
#include "Tests/Fuzz/FuzzVehicleSeeds.h"
#include "Tests/Support/LightProbesWriter.h"
#include "Tests/Support/NavMeshObstacleForms.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// Canvases that lean on others: an overlay root with a nested canvas that overrides sorting (an
// element with a group below it), and a root drawn in front of a camera of the same scene.
inline void WriteCanvasSceneSeeds(const std::string& folder)
{
    std::string error;
    GameObject& root = CreateGameObject("root", "RectTransform", "Canvas", nullptr);
    root.QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    GameObject& nested = CreateGameObject("nested", "RectTransform", "Canvas", nullptr);
    nested.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
    nested.QueryComponent<UI::Canvas>()->SetOverrideSorting(true);
    nested.QueryComponent<UI::Canvas>()->SetSortingOrder(-3);
    GameObject& element = CreateGameObject("element", "RectTransform", "CanvasRenderer", "CanvasGroup", nullptr);
    element.QueryComponentTransform()->SetParent(nested.QueryComponentTransform());
    SceneWriter nestedWriter;
    nestedWriter.AddHierarchy(root);
    std::vector<uint8_t> bytes = nestedWriter.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "CanvasNested", bytes);

    GameObject& camera = CreateGameObject("camera", "Transform", "Camera", nullptr);
    UI::Canvas& inFront = *root.QueryComponent<UI::Canvas>();
    inFront.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    inFront.SetCamera(camera.QueryComponent<Camera>()->GetInstanceID());
    SceneWriter cameraWriter;
    cameraWriter.AddHierarchy(camera);
    cameraWriter.AddHierarchy(root);
    bytes = cameraWriter.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "CanvasCamera", bytes);
    DestroyObjectHighLevel(&camera);
    DestroyObjectHighLevel(&root);
}

// A spot light with a cookie of the same file, so that the light's texture reference is read and
// resolved as a scene's would be.
inline void WriteLightWithCookieSeed(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("lit", "Transform", "Light", nullptr);
    Light* light = gameObject.QueryComponent<Light>();
    Texture2D* cookie =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (light != nullptr && cookie != nullptr && cookie->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1))
    {
        light->SetLightType(kLightSpot);
        light->SetCookie(cookie);
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        writer.Add(*cookie);
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, "Light-cookie", bytes);
    }
    DestroyObjectHighLevel(&gameObject);
    if (cookie != nullptr)
        DestroySingleObject(cookie);
}

// A box on a body above a flat ground box, so that a loaded scene has something to step.
inline void WriteBodyOnGroundSeed(const std::string& folder)
{
    GameObject& ground = CreateGameObject("ground", "Transform", "BoxCollider", nullptr);
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    GameObject& box = CreateGameObject("box", "Transform", nullptr);
    box.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 1.2f, 0.0f));
    AddComponent(box, "BoxCollider");
    AddComponent(box, "Rigidbody");
    SceneWriter writer;
    writer.AddHierarchy(ground);
    writer.AddHierarchy(box);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Rigidbody-on-ground", bytes);
    DestroyObjectHighLevel(&box);
    DestroyObjectHighLevel(&ground);
}

// A ball on a body inside a trigger box, so that a loaded scene steps a sphere and a trigger pair.
inline void WriteBallInTriggerSeed(const std::string& folder)
{
    GameObject& zone = CreateGameObject("zone", "Transform", "BoxCollider", nullptr);
    zone.QueryComponent<BoxCollider>()->SetSize(Vector3f(4.0f, 4.0f, 4.0f));
    zone.QueryComponent<BoxCollider>()->SetIsTrigger(true);
    GameObject& ball = CreateGameObject("ball", "Transform", nullptr);
    ball.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.5f, 0.0f));
    AddComponent(ball, "SphereCollider");
    AddComponent(ball, "Rigidbody");
    SceneWriter writer;
    writer.AddHierarchy(zone);
    writer.AddHierarchy(ball);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "SphereCollider-in-trigger", bytes);
    DestroyObjectHighLevel(&ball);
    DestroyObjectHighLevel(&zone);
}

// Loaded bodies and colliders are stepped as the player's fixed update would: a few steps of the
// physics scene with their poses written back (the physics and time managers and the jobs are made
// once when the runtime lacks them).
inline void StepLoadedPhysics()
{
    if (!JobQueueCreated())
        CreateJobSystem();
    if (GetManagerPtrFromContext(ManagerContext::kTimeManager) == nullptr)
        SetManagerPtrInContext(ManagerContext::kTimeManager,
                               Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (GetPhysicsManagerPtr() == nullptr)
        SetManagerPtrInContext(ManagerContext::kPhysicsManager,
                               Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    GetTimeManager().SetFixedDeltaTime(0.02f);
    // Long enough for joints to meet their limits, drives and break thresholds; the behaviours'
    // fixed updates first (constant forces push), as the player loop runs them.
    for (int step = 0; step < 20; ++step)
    {
        if (FixedBehaviourManager* behaviours = GetFixedBehaviourManager())
            behaviours->Update();
        manager->FixedUpdate();
    }
    QueryLoadedPhysics(*manager);
}

// A light whose flare reference leads to an object of the file that is not a flare (no flare
// asset loads yet), so that the reference is read and resolved against the wrong class.
inline void WriteLightWithForeignFlareSeed(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("flared", "Transform", "Light", nullptr);
    Light* light = gameObject.QueryComponent<Light>();
    Texture2D* other =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (light != nullptr && other != nullptr && other->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1))
    {
        light->SetFlare(other->GetInstanceID());
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        writer.Add(*other);
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, "Light-flare", bytes);
    }
    DestroyObjectHighLevel(&gameObject);
    if (other != nullptr)
        DestroySingleObject(other);
}

// A light in the layouts of versions 5 and 6, which stored whether it was lightmapped in place of
// its baked index (and, in 5, half of today's intensity): the same record under the older tree.
// The writer's scene once per version, its objects of the class stored under their layout at that
// version with the fields renamed to what the version called them (the same record under an older
// tree); each seed is named name + "-version" + the version.
struct OlderName
{
    int upToVersion; // renamed in this version and older ones
    const char* name;
    const char* older;
};
inline void WriteOlderLayoutSeeds(const std::string& folder, const std::string& name, const SceneWriter& writer,
                                  const Tavlo::Type* type, std::initializer_list<int> versions,
                                  std::initializer_list<OlderName> names)
{
    for (const int version : versions)
    {
        TestSerializedFile file;
        std::string error;
        if (!writer.AppendTo(file, &error))
            return;
        for (TestSerializedFile::Type& stored : file.types)
        {
            if (stored.classID != type->GetPersistentTypeID() || !stored.tree)
                continue;
            TypeTree& tree = *stored.tree;
            tree.NodeOf(tree.Root()).m_Version = int16_t(version);
            for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
                for (const OlderName& older : names)
                    if (version <= older.upToVersion && field.Name() != nullptr &&
                        std::string(field.Name()) == older.name)
                        tree.AssignNameString(field, older.older);
        }
        WriteSeed(folder, name + "-version" + std::to_string(version), WriteTestSerializedFile(file));
    }
}

inline void WriteOlderLightSeeds(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("older", "Transform", "Light", nullptr);
    SceneWriter writer;
    writer.AddHierarchy(gameObject);
    WriteOlderLayoutSeeds(folder, "Light", writer, TypeOf<Light>(), {5, 6},
                          {{6, "m_BakedIndex", "m_ActuallyLightmapped"}});
    DestroyObjectHighLevel(&gameObject);
}

// An Animator in the layouts of versions 1 and 2, which stored whether it animated physics in
// place of its update mode: the same record under the older tree.
inline void WriteOlderAnimatorSeeds(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("older", "Transform", "Animator", nullptr);
    if (Animator* animator = gameObject.QueryComponent<Animator>())
        animator->SetUpdateMode(Animator::kUpdateWithPhysics);
    SceneWriter writer;
    writer.AddHierarchy(gameObject);
    WriteOlderLayoutSeeds(folder, "Animator", writer, TypeOf<Animator>(), {1, 2},
                          {{2, "m_UpdateMode", "m_AnimatePhysics"}});
    DestroyObjectHighLevel(&gameObject);
}

// Boxes and capsules to step: a ground box on a material (in its older layout the bounciness was
// "bouncyness"), capsules along each axis, a trigger, and a body with a box and a capsule on its
// children; the boxes also in their first layout, which kept half sizes as m_Extents.
inline void WriteColliderSceneSeeds(const std::string& folder)
{
    auto* material =
        static_cast<PhysicMaterial*>(Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
        return;
    material->Reset();
    material->SetName("Rubber");
    material->SetBounciness(0.8f);
    material->SetFrictionCombine(2);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject& ground = CreateGameObject("ground", "Transform", "BoxCollider", nullptr);
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    ground.QueryComponent<BoxCollider>()->SetMaterial(material->GetInstanceID());
    std::vector<GameObject*> roots = {&ground};
    for (int direction = 0; direction < 3; ++direction)
    {
        GameObject& go = CreateGameObject("capsule", "Transform", "CapsuleCollider", "Rigidbody", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(float(direction) * 2.0f - 2.0f, 2.0f, 0.0f));
        go.QueryComponentTransform()->SetLocalScale(Vector3f(1.0f, 2.0f, 0.5f));
        go.QueryComponent<CapsuleCollider>()->SetDirection(direction);
        go.QueryComponent<CapsuleCollider>()->SetHeight(1.5f);
        roots.push_back(&go);
    }
    GameObject& zone = CreateGameObject("zone", "Transform", "BoxCollider", nullptr);
    zone.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    zone.QueryComponent<BoxCollider>()->SetSize(Vector3f(6.0f, 3.0f, 3.0f));
    zone.QueryComponent<BoxCollider>()->SetIsTrigger(true);
    roots.push_back(&zone);
    GameObject& body = CreateGameObject("body", "Transform", "Rigidbody", nullptr);
    body.QueryComponentTransform()->SetPosition(Vector3f(4.0f, 3.0f, 0.0f));
    for (const char* shape : {"BoxCollider", "CapsuleCollider"})
    {
        GameObject& child = CreateGameObject("part", "Transform", shape, nullptr);
        child.QueryComponentTransform()->SetParent(body.QueryComponentTransform());
        child.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, shape[0] == 'B' ? 0.6f : -0.6f));
    }
    roots.push_back(&body);
    SceneWriter writer;
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    writer.Add(*material);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Colliders-stepped", bytes);
    WriteOlderLayoutSeeds(folder, "Colliders-BoxCollider", writer, TypeOf<BoxCollider>(), {1, 2},
                          {{1, "m_Size", "m_Extents"}});
    WriteOlderLayoutSeeds(folder, "Colliders-PhysicMaterial", writer, TypeOf<PhysicMaterial>(), {1},
                          {{1, "bounciness", "bouncyness"}});
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
    DestroySingleObject(material);
}

// 2D bodies and colliders that touch: a dynamic body with a box, a circle and a turned child
// capsule resting on a ground box without a body, a kinematic body with a horizontal capsule and
// a static one with a circle trigger beside them.
inline void WritePhysics2DSceneSeed(const std::string& folder)
{
    GameObject& ground = CreateGameObject("ground", "Transform", "BoxCollider2D", nullptr);
    ground.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(10.0f, 1.0f));
    GameObject& body =
        CreateGameObject("body", "Transform", "Rigidbody2D", "BoxCollider2D", "CircleCollider2D", nullptr);
    body.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    body.QueryComponent<Rigidbody2D>()->SetUseAutoMass(true);
    body.QueryComponent<CircleCollider2D>()->SetOffset(Vector2f(0.0f, 0.5f));
    GameObject& child = CreateGameObject("child", "Transform", "CapsuleCollider2D", nullptr);
    child.QueryComponentTransform()->SetParent(body.QueryComponentTransform());
    child.QueryComponentTransform()->SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    child.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0.0f, 0.0f, 30.0f));
    GameObject& kinematic = CreateGameObject("kinematic", "Transform", "Rigidbody2D", "CapsuleCollider2D", nullptr);
    kinematic.QueryComponentTransform()->SetPosition(Vector3f(2.0f, 0.9f, 0.0f));
    kinematic.QueryComponent<Rigidbody2D>()->SetBodyType(Rigidbody2D::kKinematic);
    kinematic.QueryComponent<CapsuleCollider2D>()->SetDirection(CapsuleCollider2D::kHorizontal);
    GameObject& trigger = CreateGameObject("trigger", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
    trigger.QueryComponentTransform()->SetPosition(Vector3f(-1.0f, 1.0f, 0.0f));
    trigger.QueryComponent<Rigidbody2D>()->SetBodyType(Rigidbody2D::kStatic);
    trigger.QueryComponent<CircleCollider2D>()->SetIsTrigger(true);
    SceneWriter writer;
    for (GameObject* root : {&ground, &body, &kinematic, &trigger})
        writer.AddHierarchy(*root);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Physics2D-touching", bytes);
    for (GameObject* root : {&trigger, &kinematic, &body, &ground})
        DestroyObjectHighLevel(root);
}

// The persistent type identifiers of the concrete 2D joint classes.
inline std::vector<int> Joint2DClassIDs()
{
    std::vector<int> ids;
    for (const Tavlo::Type* type : {TypeOf<DistanceJoint2D>(), TypeOf<SpringJoint2D>(), TypeOf<HingeJoint2D>(),
                                    TypeOf<FixedJoint2D>(), TypeOf<SliderJoint2D>(), TypeOf<WheelJoint2D>(),
                                    TypeOf<FrictionJoint2D>(), TypeOf<RelativeJoint2D>(), TypeOf<TargetJoint2D>()})
        ids.push_back(int(type->GetPersistentTypeID()));
    return ids;
}

// Every 2D joint class on one object, its stored floats set to marks that the non-finite seed
// replaces: anchors, distances, frequencies, angles, limits, offsets, targets and break limits.
inline GameObject& MakeMarkedJoints2D(const float (&marks)[5])
{
    GameObject& go = CreateGameObject("marked", "Transform", "Rigidbody2D", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(-3.0f, 1.0f, 0.0f));
    const auto anchored = [&](AnchoredJoint2D* joint)
    {
        if (joint == nullptr)
            return;
        joint->SetAutoConfigureConnectedAnchor(false);
        joint->SetAnchor(Vector2f(marks[0], marks[1]));
        joint->SetConnectedAnchor(Vector2f(marks[2], marks[3]));
        joint->SetBreakForce(marks[1]);
        joint->SetBreakTorque(marks[0]);
    };
    for (const char* joint : {"HingeJoint2D", "DistanceJoint2D", "SpringJoint2D", "SliderJoint2D", "WheelJoint2D",
                              "FrictionJoint2D", "FixedJoint2D"})
        anchored(static_cast<AnchoredJoint2D*>(AddComponent(go, joint)));
    if (auto* hinge = go.QueryComponent<HingeJoint2D>())
    {
        JointAngleLimits2D limits;
        limits.m_LowerAngle = marks[2];
        limits.m_UpperAngle = marks[3];
        hinge->SetLimits(limits);
    }
    if (auto* distance = go.QueryComponent<DistanceJoint2D>())
    {
        distance->SetAutoConfigureDistance(false);
        distance->SetDistance(marks[1]);
    }
    if (auto* spring = go.QueryComponent<SpringJoint2D>())
    {
        spring->SetAutoConfigureDistance(false);
        spring->SetDistance(marks[2]);
        spring->SetFrequency(marks[3]);
        spring->SetDampingRatio(marks[4]);
    }
    if (auto* slider = go.QueryComponent<SliderJoint2D>())
    {
        slider->SetAutoConfigureAngle(false);
        slider->SetAngle(marks[3]);
        JointTranslationLimits2D limits;
        limits.m_LowerTranslation = marks[0];
        limits.m_UpperTranslation = marks[1];
        slider->SetLimits(limits);
    }
    if (auto* wheel = go.QueryComponent<WheelJoint2D>())
    {
        JointSuspension2D suspension;
        suspension.m_DampingRatio = marks[4];
        suspension.m_Frequency = marks[1];
        suspension.m_Angle = marks[2];
        wheel->SetSuspension(suspension);
    }
    if (auto* fixed = go.QueryComponent<FixedJoint2D>())
    {
        fixed->SetFrequency(marks[3]);
        fixed->SetDampingRatio(marks[4]);
    }
    if (auto* relative = static_cast<RelativeJoint2D*>(AddComponent(go, "RelativeJoint2D")))
    {
        relative->SetAutoConfigureOffset(false);
        relative->SetLinearOffset(Vector2f(marks[0], marks[1]));
        relative->SetAngularOffset(marks[2]);
        relative->SetMaxForce(marks[3]);
        relative->SetCorrectionScale(marks[4]);
    }
    if (auto* target = static_cast<TargetJoint2D*>(AddComponent(go, "TargetJoint2D")))
    {
        target->SetAutoConfigureTarget(false);
        target->SetTarget(Vector2f(marks[0], marks[1]));
        target->SetAnchor(Vector2f(marks[2], marks[3]));
        target->SetFrequency(marks[1]);
        target->SetDampingRatio(marks[4]);
        target->SetBreakForce(marks[2]);
    }
    return go;
}

// 2D bodies joined by every joint class: a hanging body with a hinge (limits, motor, a break
// torque), a rope, a spring, a slider with limits, a wheel, friction, relative and target joints,
// a fixed joint to a second body, a hinge to its own body and one to an inactive body; joints to
// bodies scaled to nothing on one axis and on both; a hinge with break force 0 that breaks in the
// first step, taking its component along, and a weld with break torque 0 beside it. Then the same
// scene with every joint class's tree of versions 1, 2 and 3 (the old name of the collision flag
// among them), and one whose joints store values that are not finite.
inline void WritePhysics2DJointsSeed(const std::string& folder)
{
    GameObject& hanging = CreateGameObject("hanging", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
    hanging.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    GameObject& other = CreateGameObject("other", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
    other.QueryComponentTransform()->SetPosition(Vector3f(1.5f, 2.0f, 0.0f));
    GameObject& asleep = CreateGameObject("asleep", "Transform", "Rigidbody2D", nullptr);
    Rigidbody2D* otherBody = other.QueryComponent<Rigidbody2D>();
    for (const char* joint : {"HingeJoint2D", "DistanceJoint2D", "SpringJoint2D", "SliderJoint2D", "WheelJoint2D",
                              "FrictionJoint2D", "RelativeJoint2D", "TargetJoint2D", "FixedJoint2D"})
        AddComponent(hanging, joint);
    if (auto* hinge = hanging.QueryComponent<HingeJoint2D>())
    {
        JointAngleLimits2D limits;
        limits.m_LowerAngle = 45.0f;
        limits.m_UpperAngle = -45.0f;
        hinge->SetLimits(limits);
        hinge->SetMotor(JointMotor2D());
        hinge->SetBreakTorque(50.0f);
    }
    if (auto* rope = hanging.QueryComponent<DistanceJoint2D>())
        rope->SetMaxDistanceOnly(true);
    if (auto* slider = hanging.QueryComponent<SliderJoint2D>())
    {
        JointTranslationLimits2D limits;
        limits.m_LowerTranslation = -1.0f;
        limits.m_UpperTranslation = 1.0f;
        slider->SetLimits(limits);
    }
    for (const Tavlo::Type* connected : {TypeOf<WheelJoint2D>(), TypeOf<FixedJoint2D>()})
        if (auto* joint = static_cast<Joint2D*>(hanging.QueryComponentByType(connected)))
        {
            joint->SetConnectedBody(otherBody);
            joint->SetBreakForce(1000.0f);
        }
    GameObject& self = CreateGameObject("self", "Transform", "Rigidbody2D", "HingeJoint2D", nullptr);
    if (auto* hinge = self.QueryComponent<HingeJoint2D>())
        hinge->SetConnectedBody(self.QueryComponent<Rigidbody2D>());
    if (auto* hinge = static_cast<HingeJoint2D*>(AddComponent(other, "HingeJoint2D")))
        hinge->SetConnectedBody(asleep.QueryComponent<Rigidbody2D>());
    asleep.Deactivate(kNormalDeactivate);
    // Connected bodies scaled to nothing: automatic anchors divide by their scale.
    GameObject& flat = CreateGameObject("flat", "Transform", "Rigidbody2D", nullptr);
    flat.QueryComponentTransform()->SetPosition(Vector3f(4.0f, 2.0f, 0.0f));
    flat.QueryComponentTransform()->SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    GameObject& gone = CreateGameObject("gone", "Transform", "Rigidbody2D", nullptr);
    gone.QueryComponentTransform()->SetPosition(Vector3f(5.0f, 2.0f, 0.0f));
    gone.QueryComponentTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    GameObject& onFlat = CreateGameObject("onflat", "Transform", "Rigidbody2D", "HingeJoint2D", "SliderJoint2D",
                                          "WheelJoint2D", "SpringJoint2D", nullptr);
    onFlat.QueryComponentTransform()->SetPosition(Vector3f(4.5f, 3.0f, 0.0f));
    for (const Tavlo::Type* type : {TypeOf<HingeJoint2D>(), TypeOf<SliderJoint2D>(), TypeOf<WheelJoint2D>()})
        if (auto* joint = static_cast<AnchoredJoint2D*>(onFlat.QueryComponentByType(type)))
        {
            joint->SetAutoConfigureConnectedAnchor(true);
            joint->SetAnchor(Vector2f(0.5f, -0.5f));
            joint->SetConnectedBody(flat.QueryComponent<Rigidbody2D>());
        }
    if (auto* spring = onFlat.QueryComponent<SpringJoint2D>())
    {
        spring->SetAutoConfigureConnectedAnchor(true);
        spring->SetConnectedBody(gone.QueryComponent<Rigidbody2D>());
    }
    // Broken in the first step: the hinge carries a falling body with nothing allowed.
    GameObject& breaking =
        CreateGameObject("breaking", "Transform", "Rigidbody2D", "HingeJoint2D", "FixedJoint2D", nullptr);
    breaking.QueryComponentTransform()->SetPosition(Vector3f(-2.0f, 4.0f, 0.0f));
    if (auto* hinge = breaking.QueryComponent<HingeJoint2D>())
        hinge->SetBreakForce(0.0f);
    if (auto* weld = breaking.QueryComponent<FixedJoint2D>())
    {
        weld->SetConnectedBody(otherBody);
        weld->SetBreakTorque(0.0f);
    }
    const float marks[] = {1.2345f, 2.3456f, 3.4567f, 4.5678f, 0.6789f};
    GameObject& marked = MakeMarkedJoints2D(marks);
    SceneWriter writer;
    std::vector<GameObject*> roots = {&hanging, &other, &asleep, &self, &flat, &gone, &onFlat, &breaking};
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Physics2D-joints", bytes);
    const std::vector<int> jointIDs = Joint2DClassIDs();
    const auto isJoint = [&](const TestSerializedFile& file, int type)
    {
        return type >= 0 && size_t(type) < file.types.size() &&
               std::find(jointIDs.begin(), jointIDs.end(), file.types[type].classID) != jointIDs.end();
    };
    // Every joint class in the layouts of its older versions.
    for (const int version : {1, 2, 3})
    {
        TestSerializedFile file;
        if (!writer.AppendTo(file, &error))
            break;
        for (TestSerializedFile::Type& stored : file.types)
        {
            if (!stored.tree || std::find(jointIDs.begin(), jointIDs.end(), stored.classID) == jointIDs.end())
                continue;
            TypeTree& tree = *stored.tree;
            tree.NodeOf(tree.Root()).m_Version = int16_t(version);
            for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
                if (field.Name() != nullptr && std::string(field.Name()) == "m_EnableCollision")
                    tree.AssignNameString(field, "m_CollideConnected");
        }
        WriteSeed(folder, "Physics2D-joints-version" + std::to_string(version), WriteTestSerializedFile(file));
    }
    // Stored values no setter lets through, in place of the marks.
    const float lies[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()};
    SceneWriter markedWriter;
    markedWriter.AddHierarchy(marked);
    TestSerializedFile file;
    if (markedWriter.AppendTo(file, &error))
    {
        for (TestSerializedFile::Object& object : file.objects)
        {
            if (!isJoint(file, object.type))
                continue;
            for (size_t at = 0; at + sizeof(float) <= object.data.size(); ++at)
                for (size_t i = 0; i < std::size(marks); ++i)
                    if (std::memcmp(object.data.data() + at, &marks[i], sizeof(float)) == 0)
                        std::memcpy(object.data.data() + at, &lies[i], sizeof(float));
        }
        WriteSeed(folder, "Physics2D-joints-not-finite", WriteTestSerializedFile(file));
    }
    roots.push_back(&marked);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        DestroyObjectHighLevel(*it);
}

// A kinematic 2D body in the layouts of versions 3 (kinematic as a flag) and 1 (also the frozen
// rotation as a flag), and a dynamic one whose mass, drags and gravity scale are not finite.
inline void WriteOlderAndNonFiniteBody2DSeeds(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("body2d", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
    gameObject.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    Rigidbody2D* body = gameObject.QueryComponent<Rigidbody2D>();
    body->SetBodyType(Rigidbody2D::kKinematic);
    {
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        WriteOlderLayoutSeeds(folder, "Rigidbody2D", writer, TypeOf<Rigidbody2D>(), {3, 1},
                              {{3, "m_BodyType", "m_IsKinematic"}, {1, "m_Constraints", "m_FixedAngle"}});
    }
    // Values no setter lets through, put into the stored bytes in place of ones that stand out.
    body->SetBodyType(Rigidbody2D::kDynamic);
    const float marks[] = {1.2345f, 2.3456f, 3.4567f, 4.5678f};
    const float lies[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    body->SetMass(marks[0]);
    body->SetDrag(marks[1]);
    body->SetAngularDrag(marks[2]);
    body->SetGravityScale(marks[3]);
    SceneWriter writer;
    writer.AddHierarchy(gameObject);
    TestSerializedFile file;
    std::string error;
    if (writer.AppendTo(file, &error))
    {
        for (TestSerializedFile::Object& object : file.objects)
        {
            if (object.type < 0 || size_t(object.type) >= file.types.size() ||
                file.types[object.type].classID != TypeOf<Rigidbody2D>()->GetPersistentTypeID())
                continue;
            for (size_t at = 0; at + sizeof(float) <= object.data.size(); ++at)
                for (size_t i = 0; i < std::size(marks); ++i)
                    if (std::memcmp(object.data.data() + at, &marks[i], sizeof(float)) == 0)
                        std::memcpy(object.data.data() + at, &lies[i], sizeof(float));
        }
        WriteSeed(folder, "Rigidbody2D-not-finite", WriteTestSerializedFile(file));
    }
    DestroyObjectHighLevel(&gameObject);
}

// Edge and polygon colliders of every awkward shape beside bodies that fall onto them and one that a
// constant force pushes: chains of 2 and 1,000 points, outlines with a first path of 2 points, of
// 3 collinear points, of 9 points, with a hole, with a point that is not a number and under a
// scale of (0, 0); edges with repeated points and with points that are not numbers, stored as the
// setter keeps them and as raw bytes.
inline void WritePhysics2DOutlinesSeed(const std::string& folder)
{
    std::vector<GameObject*> roots;
    auto edge = [&](const char* name, const std::vector<Vector2f>& points, const Vector3f& scale)
    {
        GameObject& go = CreateGameObject(name, "Transform", "EdgeCollider2D", nullptr);
        go.QueryComponentTransform()->SetLocalScale(scale);
        go.QueryComponent<EdgeCollider2D>()->SetPoints(points.data(), points.size());
        roots.push_back(&go);
    };
    auto polygon = [&](const char* name, const std::vector<std::vector<Vector2f>>& paths, const Vector3f& scale)
    {
        GameObject& go = CreateGameObject(name, "Transform", "PolygonCollider2D", nullptr);
        go.QueryComponentTransform()->SetLocalScale(scale);
        Polygon2D& outline = go.QueryComponent<PolygonCollider2D>()->GetPoly();
        outline.SetPathCount(int(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            Polygon2D::TPath path;
            for (const Vector2f& p : paths[i])
                path.push_back(p);
            outline.SetPath(int(i), path);
        }
        roots.push_back(&go);
    };
    std::vector<Vector2f> chain;
    for (int i = 0; i < 1000; ++i)
        chain.push_back(Vector2f(float(i) * 0.05f - 25.0f, std::sin(float(i) * 0.1f)));
    std::vector<Vector2f> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(Vector2f(std::cos(float(i) * 0.6981317f), std::sin(float(i) * 0.6981317f)));
    const std::vector<Vector2f> square = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    const std::vector<Vector2f> hole = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    edge("edge-two", {{-5, -3}, {5, -3}}, Vector3f(1, 1, 1));
    edge("edge-long", chain, Vector3f(1, 1, 1));
    edge("edge-flat", {{-1, 0}, {1, 0}}, Vector3f(0, 0, 1));
    edge("edge-repeated", {{-2, -1}, {-2, -1}, {0, -1}, {0, -1}, {0, -1}, {2, -1}}, Vector3f(1, 1, 1));
    edge("edge-nan", {{-3, -2}, {nan, -2}, {1, nan}, {3, -2}}, Vector3f(1, 1, 1));
    polygon("polygon-two", {{{0, 0}, {1, 0}}, square}, Vector3f(1, 1, 1));
    polygon("polygon-collinear", {{{0, 0}, {1, 0}, {2, 0}}}, Vector3f(1, 1, 1));
    polygon("polygon-nine", {nine}, Vector3f(1, 1, 1));
    polygon("polygon-hole", {square, hole}, Vector3f(1, 1, 1));
    polygon("polygon-nan", {{{nan, 0}, {1, 0}, {0, nan}, {0, 1}}}, Vector3f(1, 1, 1));
    polygon("polygon-flat", {square}, Vector3f(0, 0, 1));
    GameObject& faller = CreateGameObject("faller", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
    faller.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    roots.push_back(&faller);
    // A box falls onto the edges too, so their contacts with polygons run.
    GameObject& box = CreateGameObject("box", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
    box.QueryComponentTransform()->SetPosition(Vector3f(-1.0f, 2.0f, 0.0f));
    roots.push_back(&box);
    GameObject& pushed =
        CreateGameObject("pushed", "Transform", "Rigidbody2D", "PolygonCollider2D", "ConstantForce2D", nullptr);
    pushed.QueryComponentTransform()->SetPosition(Vector3f(3.0f, 3.0f, 0.0f));
    pushed.QueryComponent<PolygonCollider2D>()->CreatePrimitive(6, Vector2f(0.5f, 0.5f), Vector2f(0, 0), true);
    if (auto* force = pushed.QueryComponent<ConstantForce2D>())
    {
        force->SetForce(Vector2f(10.0f, 0.0f));
        force->SetRelativeForce(Vector2f(0.0f, 2.0f));
        force->SetTorque(90.0f);
    }
    roots.push_back(&pushed);
    SceneWriter writer;
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Physics2D-outlines", bytes);
    // Stored edge points that no setter keeps: marker coordinates turned into NaN in the bytes.
    {
        const float mark = 7.8125f;
        const float lie = std::numeric_limits<float>::quiet_NaN();
        GameObject& marked = CreateGameObject("edge-marked", "Transform", "EdgeCollider2D", nullptr);
        const std::vector<Vector2f> points = {{-4, -1}, {mark, -1}, {0, mark}, {4, -1}};
        marked.QueryComponent<EdgeCollider2D>()->SetPoints(points.data(), points.size());
        SceneWriter markedWriter;
        markedWriter.AddHierarchy(marked);
        markedWriter.AddHierarchy(box);
        TestSerializedFile file;
        if (markedWriter.AppendTo(file, &error))
        {
            for (TestSerializedFile::Object& object : file.objects)
                for (size_t at = 0; at + sizeof(float) <= object.data.size(); ++at)
                    if (std::memcmp(object.data.data() + at, &mark, sizeof(float)) == 0)
                        std::memcpy(object.data.data() + at, &lie, sizeof(float));
            WriteSeed(folder, "EdgeCollider2D-not-finite", WriteTestSerializedFile(file));
        }
        DestroyObjectHighLevel(&marked);
    }
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        DestroyObjectHighLevel(*it);
}

// Area and point effectors of every force mode, source and target, rotated, on a body and on none,
// with one effector's modes stored out of range (7 and -1) and a magnitude that is not a number,
// over bodies touching them (dynamic, kinematic, several colliders on one body); and the area
// effector in the layout of version 1 (the angle stored as its former name).
inline void WritePhysics2DEffectorsSeed(const std::string& folder)
{
    std::vector<GameObject*> roots;
    auto effector = [&](const char* name, const char* klass, const Vector3f& position, float degrees)
    {
        GameObject& go = CreateGameObject(name, "Transform", "BoxCollider2D", klass, nullptr);
        go.QueryComponentTransform()->SetPosition(position);
        go.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0.0f, 0.0f, degrees));
        BoxCollider2D* box = go.QueryComponent<BoxCollider2D>();
        box->SetSize(Vector2f(3.0f, 3.0f));
        box->SetIsTrigger(true);
        box->SetUsedByEffector(true);
        roots.push_back(&go);
        return &go;
    };
    const float mark = 1.2345f;
    for (int target = 0; target < 2; ++target)
    {
        GameObject* go = effector(target == 0 ? "area-body" : "area-collider", "AreaEffector2D",
                                  Vector3f(float(target) * 4.0f, 0.0f, 0.0f), 90.0f);
        if (auto* area = go->QueryComponent<AreaEffector2D>())
        {
            area->SetUseGlobalAngle(target == 1);
            area->SetForceAngle(45.0f);
            area->SetForceVariation(3.0f);
            area->SetDrag(1.0f);
            area->SetAngularDrag(2.0f);
            area->SetForceTarget(EffectorSelection2D(target));
        }
    }
    for (int mode = 0; mode < 4; ++mode)
    {
        GameObject* go = effector("point", "PointEffector2D", Vector3f(float(mode) * 4.0f, 4.0f, 0.0f), 0.0f);
        if (auto* point = go->QueryComponent<PointEffector2D>())
        {
            // The last one's modes and magnitude lie.
            point->SetForceMode(EffectorForceMode2D(mode < 3 ? mode : 7));
            point->SetForceSource(EffectorSelection2D(mode < 3 ? mode % 2 : -1));
            point->SetForceTarget(EffectorSelection2D(mode < 3 ? (mode + 1) % 2 : 7));
            point->SetForceMagnitude(mode < 3 ? 50.0f : mark);
            point->SetDistanceScale(0.5f);
            point->SetForceVariation(-2.0f);
            point->SetDrag(0.5f);
        }
        if (mode == 1)
            AddComponent(*go, "Rigidbody2D");
    }
    GameObject& twin =
        CreateGameObject("twin", "Transform", "Rigidbody2D", "CircleCollider2D", "BoxCollider2D", nullptr);
    twin.QueryComponentTransform()->SetPosition(Vector3f(4.0f, 0.5f, 0.0f));
    roots.push_back(&twin);
    for (int i = 0; i < 4; ++i)
    {
        GameObject& ball = CreateGameObject("ball", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
        ball.QueryComponentTransform()->SetPosition(Vector3f(float(i) * 4.0f + 0.5f, 4.0f, 0.0f));
        if (i == 2)
            ball.QueryComponent<Rigidbody2D>()->SetBodyType(Rigidbody2D::kKinematic);
        roots.push_back(&ball);
    }
    SceneWriter writer;
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    TestSerializedFile file;
    std::string error;
    if (writer.AppendTo(file, &error))
    {
        const float lie = std::numeric_limits<float>::quiet_NaN();
        for (TestSerializedFile::Object& object : file.objects)
            for (size_t at = 0; at + sizeof(float) <= object.data.size(); ++at)
                if (std::memcmp(object.data.data() + at, &mark, sizeof(float)) == 0)
                    std::memcpy(object.data.data() + at, &lie, sizeof(float));
        WriteSeed(folder, "Physics2D-effectors", WriteTestSerializedFile(file));
    }
    WriteOlderLayoutSeeds(folder, "AreaEffector2D", writer, TypeOf<AreaEffector2D>(), {1},
                          {{1, "m_ForceAngle", "m_ForceDirection"}});
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        DestroyObjectHighLevel(*it);
}

// A pool (buoyancy), a one-way platform and a conveyor, one of each with its collider mask off and
// one with a mask that refuses every layer, over bodies of every shape touching them (box, circle,
// capsule, polygon, edge, a kinematic one and a trigger); their fields are stored out of range,
// infinite or not a number in place of values that stand out.
inline void WritePhysics2DFluidPlatformBeltSeed(const std::string& folder)
{
    std::vector<GameObject*> roots;
    const float marks[] = {1.2345f, 2.3456f, 3.4567f, 0.4321f};
    const float lies[] = {std::numeric_limits<float>::quiet_NaN(), 3e38f, -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
    auto effector = [&](const char* name, const char* klass, const Vector3f& position, bool trigger, bool useMask)
    {
        GameObject& go = CreateGameObject(name, "Transform", "BoxCollider2D", klass, nullptr);
        go.QueryComponentTransform()->SetPosition(position);
        BoxCollider2D* box = go.QueryComponent<BoxCollider2D>();
        box->SetSize(Vector2f(6.0f, trigger ? 4.0f : 1.0f));
        box->SetIsTrigger(trigger);
        box->SetUsedByEffector(true);
        if (auto* base = go.QueryComponent<Effector2D>())
        {
            base->SetUseColliderMask(useMask);
            base->SetColliderMask(useMask && position.y > 0.0f ? 0 : -1);
        }
        roots.push_back(&go);
        return &go;
    };
    const char* shapes[] = {"BoxCollider2D", "CircleCollider2D", "CapsuleCollider2D", "PolygonCollider2D",
                            "EdgeCollider2D"};
    for (int row = 0; row < 2; ++row)
    {
        const float y = float(row) * 20.0f;
        const bool useMask = row == 1;
        if (auto* pool = effector("pool", "BuoyancyEffector2D", Vector3f(0.0f, y, 0.0f), true, useMask)
                             ->QueryComponent<BuoyancyEffector2D>())
        {
            pool->SetSurfaceLevel(marks[row]);
            pool->SetDensity(marks[(row + 1) % 3]);
            pool->SetFlowAngle(marks[2]);
            pool->SetFlowMagnitude(3.0f);
            pool->SetFlowVariation(-1.0f);
        }
        if (auto* platform = effector("platform", "PlatformEffector2D", Vector3f(10.0f, y, 0.0f), false, useMask)
                                 ->QueryComponent<PlatformEffector2D>())
        {
            platform->SetSurfaceArc(marks[row]);
            platform->SetSideArc(marks[(row + 1) % 3]);
            platform->SetRotationalOffset(marks[2]);
            platform->SetUseOneWayGrouping(row == 1);
        }
        if (auto* belt = effector("belt", "SurfaceEffector2D", Vector3f(20.0f, y, 0.0f), row == 1, useMask)
                             ->QueryComponent<SurfaceEffector2D>())
        {
            belt->SetSpeed(marks[row]);
            belt->SetForceScale(row == 0 ? marks[3] : 0.5f);
            belt->SetSpeedVariation(marks[2]);
            belt->SetUseContactForce(row == 0);
            belt->SetUseFriction(row == 1);
        }
        for (int column = 0; column < 3; ++column)
            for (int shape = 0; shape < 5; ++shape)
            {
                GameObject& body = CreateGameObject("touching", "Transform", "Rigidbody2D", shapes[shape], nullptr);
                body.QueryComponentTransform()->SetPosition(
                    Vector3f(float(column) * 10.0f + float(shape) - 2.0f, y + (shape % 2 == 0 ? 0.6f : -0.6f), 0.0f));
                body.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0.0f, 0.0f, float(shape) * 30.0f));
                if (shape == 3)
                    body.QueryComponent<PolygonCollider2D>()->CreatePrimitive(5, Vector2f(0.4f, 0.4f), Vector2f(0, 0),
                                                                              true);
                if (shape == 1 && column == 1)
                    body.QueryComponent<Rigidbody2D>()->SetBodyType(Rigidbody2D::kKinematic);
                if (shape == 0 && column == 2)
                    body.QueryComponent<Collider2D>()->SetIsTrigger(true);
                roots.push_back(&body);
            }
    }
    SceneWriter writer;
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    TestSerializedFile file;
    std::string error;
    if (writer.AppendTo(file, &error))
    {
        for (TestSerializedFile::Object& object : file.objects)
            for (size_t at = 0; at + sizeof(float) <= object.data.size(); ++at)
                for (size_t i = 0; i < std::size(marks); ++i)
                    if (std::memcmp(object.data.data() + at, &marks[i], sizeof(float)) == 0)
                        std::memcpy(object.data.data() + at, &lies[i], sizeof(float));
        WriteSeed(folder, "Physics2D-fluid-platform-belt", WriteTestSerializedFile(file));
    }
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        DestroyObjectHighLevel(*it);
}

// The time manager and the 2D settings (which make the 2D world), as a game without stored ones
// gets them, so that a loaded scene's bodies and colliders enter a world.
inline void StartPhysics2D()
{
    if (GetTimeManagerPtr() == nullptr || GetPhysics2DSettingsPtr() == nullptr)
        CreateMissingGlobalGameManagers();
}

// What a loaded scene put into the 2D world steps, so that its bodies move and its contacts report.
inline void StepPhysics2D(int steps)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr || GetTimeManagerPtr() == nullptr)
        return;
    // Behaviours' fixed updates first (constant forces push), as the player loop runs them.
    for (int i = 0; i < steps; ++i)
    {
        if (FixedBehaviourManager* behaviours = GetFixedBehaviourManager())
            behaviours->Update();
        manager->FixedUpdate();
    }
}

// A terrain drawing an asset of the same file, of 1 and of 4 levels, so that the asset's heightmap
// is read, checked and awoken with the terrain as a scene's would be.
inline void WriteTerrainSceneSeeds(const std::string& folder)
{
    for (const int levels : {1, 4})
    {
        GameObject& gameObject = CreateGameObject("ground", "Transform", "Terrain", nullptr);
        auto* data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        Terrain* terrain = gameObject.QueryComponent<Terrain>();
        if (terrain != nullptr && data != nullptr)
        {
            Heightmap& heightmap = data->GetHeightmap();
            heightmap.SetResolution(16 * (1 << levels) + 1);
            heightmap.SetSize(Vector3f(100, 20, 100));
            const float bump = 0.5F;
            heightmap.SetHeights(3, 5, 1, 1, &bump, false);
            terrain->SetTerrainData(PPtr<TerrainData>(data));
            SceneWriter writer;
            writer.AddHierarchy(gameObject);
            writer.Add(*data);
            std::string error;
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                WriteSeed(folder, "Terrain-levels" + std::to_string(levels), bytes);
        }
        DestroyObjectHighLevel(&gameObject);
        if (data != nullptr)
            DestroySingleObject(data);
    }
}

// An Animator whose avatar and controller are objects of the same file, so that both references
// are read and resolved as a scene's would be.
inline void WriteAnimatorWithReferencesSeed(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("animated", "Transform", "Animator", nullptr);
    Animator* animator = gameObject.QueryComponent<Animator>();
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (animator != nullptr && controller != nullptr && avatar != nullptr)
    {
        animator->SetRuntimeAnimatorController(controller);
        animator->SetAvatar(avatar);
        animator->SetUpdateMode(Animator::kUpdateWithPhysics);
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        writer.Add(*controller);
        writer.Add(*avatar);
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, "Animator-references", bytes);
    }
    DestroyObjectHighLevel(&gameObject);
    if (controller != nullptr)
        DestroySingleObject(controller);
    if (avatar != nullptr)
        DestroySingleObject(avatar);
}

// A scene whose navigation settings name its navigation data (one tile, or two side by side), an
// agent standing on it, a carving obstacle beside it and an off-mesh link between the two.
inline void WriteNavMeshSceneSeeds(const std::string& folder)
{
    for (const int tiles : {1, 2})
    {
        GameObject& gameObject = CreateGameObject("walker", "Transform", "NavMeshAgent", nullptr);
        GameObject& post = CreateGameObject("post", "Transform", "NavMeshObstacle", nullptr);
        post.QueryComponentTransform()->SetPosition(Vector3f(2.0F, 0.5F, 2.0F));
        if (auto* obstacle = post.QueryComponent<NavMeshObstacle>())
            obstacle->SetCarving(true);
        GameObject& ledge = CreateGameObject("ledge", "Transform", "OffMeshLink", nullptr);
        if (auto* link = ledge.QueryComponent<OffMeshLink>())
        {
            link->SetStartTransform(gameObject.QueryComponentTransform());
            link->SetEndTransform(post.QueryComponentTransform());
        }
        auto* data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        auto* settings = static_cast<NavMeshSettings*>(
            Object::Produce(TypeOf<NavMeshSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (data != nullptr && settings != nullptr)
        {
            NavMeshGridTile grid;
            grid.cellsX = 4;
            grid.cellsZ = 4;
            std::vector<std::vector<uint8_t>> blocks = {WriteNavMeshGridTile(grid)};
            if (tiles == 2)
            {
                grid.tileX = 1;
                grid.originX = 4.0F;
                blocks.push_back(WriteNavMeshGridTile(grid));
            }
            const NavMeshParams params = GridTileParams(4.0F);
            data->SetData(blocks, params);
            settings->SetNavMeshData(data);
            SceneWriter writer;
            writer.Add(*settings);
            writer.AddHierarchy(gameObject);
            writer.AddHierarchy(post);
            writer.AddHierarchy(ledge);
            writer.Add(*data);
            std::string error;
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                WriteSeed(folder, "NavMesh-tiles" + std::to_string(tiles), bytes);
            // The obstacle as each older version stored it.
            auto* obstacle = post.QueryComponent<NavMeshObstacle>();
            for (const int version : {1, 2})
            {
                if (tiles != 1 || obstacle == nullptr)
                    break;
                StoredOlderObstacle older;
                older.version = version;
                older.carve = true;
                TypeTree layout;
                GenerateTypeTree(older, layout, TransferInstructionFlags(kTransferReadingSerializedFileOptions));
                writer.SetStoredForm(*obstacle, older.Bytes(writer.GetLocalID(post)), layout);
                const std::vector<uint8_t> olderBytes = writer.Write(&error);
                if (!olderBytes.empty())
                    WriteSeed(folder, "NavMesh-obstacle-version" + std::to_string(version), olderBytes);
            }
        }
        DestroyObjectHighLevel(&ledge);
        DestroyObjectHighLevel(&post);
        DestroyObjectHighLevel(&gameObject);
        if (settings != nullptr)
            DestroySingleObject(settings);
        if (data != nullptr)
            DestroySingleObject(data);
    }
}

// A probe-lit renderer in lightmap slot 0 and realtime system 0 of the scene's lightmap settings,
// which name a light probe asset of one cell.
inline void WriteLightmapSettingsSeed(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("lightmapped", "Transform", "MeshRenderer", nullptr);
    Renderer& renderer = *gameObject.QueryComponent<Renderer>();
    renderer.SetLightmapIndexInt(0, kStaticLightmap);
    renderer.SetLightmapIndexInt(0, kDynamicLightmap);
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, kCreateObjectDefault));
    LightProbes::LightProbeData data;
    data.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    data.tetrahedra = {MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3)};
    probes->SetData(data);
    std::vector<SphericalHarmonicsL2> lighting(4);
    for (SphericalHarmonicsL2& sh : lighting)
        sh.SetZero();
    probes->SetBakedCoefficients(lighting.data(), uint32_t(lighting.size()));
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    settings->SetLightmaps({LightmapData()});
    settings->SetLightProbes(probes);
    std::vector<EnlightenRendererInformation> renderers(1);
    renderers[0].renderer = PPtr<Object>(renderer.GetInstanceID());
    std::vector<EnlightenSystemInformation> systems(1);
    systems[0].rendererSize = 1;
    EnlightenSceneMapping mapping;
    if (mapping.SetData(renderers, systems, {}, std::vector<EnlightenSystemAtlasInformation>(1), {}))
        settings->SetEnlightenSceneMapping(mapping);
    SceneWriter writer;
    writer.AddHierarchy(gameObject);
    writer.Add(*probes);
    writer.Add(*settings);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "LightmapSettings-with-probes", bytes);
    DestroySingleObject(settings);
    DestroySingleObject(probes);
    DestroyObjectHighLevel(&gameObject);
}

// A reflection probe in each mode, in the layouts of versions 1 and 2.
inline void WriteReflectionProbeSeeds(const std::string& folder)
{
    for (const int mode : {0, 1, 2})
        for (const int version : {1, 2})
        {
            const std::vector<uint8_t> bytes = WriteReflectionProbeScene(mode, version);
            if (!bytes.empty())
                WriteSeed(folder, "ReflectionProbe-mode" + std::to_string(mode) + "-version" + std::to_string(version),
                          bytes);
        }
}

// A halo and a halo layer on one game object, in a little-endian file and (the two components
// alone) in a big-endian one: the colour's "rgba" word keeps its bytes red, green, blue, alpha in
// both, while the other fields are swapped.
inline void WriteHaloSeeds(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("glow", "Transform", "Halo", "HaloLayer", nullptr);
    TestSerializedFile file;
    std::string error;
    SceneWriter writer;
    writer.AddHierarchy(gameObject);
    if (writer.AppendTo(file, &error))
    {
        WriteSeed(folder, "Halo-rgba", WriteTestSerializedFile(file));
        // Behaviour: the game object's reference (int, SInt64), the enabled byte and its padding;
        // then the halo's "rgba" (left as it is) and its radius.
        const auto swapRange = [](std::vector<uint8_t>& data, size_t at, size_t size)
        {
            if (at + size <= data.size())
                std::reverse(data.begin() + long(at), data.begin() + long(at + size));
        };
        TestSerializedFile swapped = file;
        swapped.bigEndian = true;
        swapped.objects.clear();
        for (TestSerializedFile::Object object : file.objects)
        {
            const int32_t classID = file.types[size_t(object.type)].classID;
            if (classID != 122 && classID != 125) // Halo, HaloLayer
                continue;
            swapRange(object.data, 0, 4);
            swapRange(object.data, 4, 8);
            swapRange(object.data, 20, 4);
            swapped.objects.push_back(object);
        }
        WriteSeed(folder, "Halo-rgba-big-endian", WriteTestSerializedFile(swapped));
    }
    DestroyObjectHighLevel(&gameObject);
}

// A ball on a body above a mesh collider whose floor mesh (two triangles, a vertex shared by a
// degenerate third) is stored in the same file, so that a loaded scene cooks the mesh and steps a
// sphere against it; and a convex one of the same mesh on a body, which cannot cook.
inline void WriteMeshColliderSeed(const std::string& folder)
{
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh.SetName("Floor");
    const Vector3f points[4] = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5)};
    const uint16_t triangles[9] = {0, 1, 2, 0, 0, 2, 0, 2, 3};
    mesh.SetVertices(points, 4);
    mesh.SetIndices(triangles, 9, 0, kPrimitiveTriangles);
    GameObject& ground = CreateGameObject("ground", "Transform", "MeshCollider", nullptr);
    ground.QueryComponent<MeshCollider>()->SetSharedMesh(&mesh);
    GameObject& ball = CreateGameObject("ball", "Transform", nullptr);
    ball.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.6f, 0.0f));
    AddComponent(ball, "SphereCollider");
    AddComponent(ball, "Rigidbody");
    GameObject& hull = CreateGameObject("hull", "Transform", "Rigidbody", "MeshCollider", nullptr);
    hull.QueryComponent<MeshCollider>()->SetConvex(true);
    hull.QueryComponent<MeshCollider>()->SetSharedMesh(&mesh);
    SceneWriter writer;
    writer.Add(mesh);
    writer.AddHierarchy(ground);
    writer.AddHierarchy(ball);
    writer.AddHierarchy(hull);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "MeshCollider-under-ball", bytes);
    DestroyObjectHighLevel(&hull);
    DestroyObjectHighLevel(&ball);
    DestroyObjectHighLevel(&ground);
    DestroySingleObject(&mesh);
}

// A listener's object with a 3D source on it (curves over distance, custom rolloff) and two
// filters in its chain, stored whole.
inline void WriteHeardSourceSeed(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("heard", "Transform", "AudioListener", "AudioSource",
                                              "AudioLowPassFilter", "AudioEchoFilter", nullptr);
    if (AudioSource* source = gameObject.QueryComponent<AudioSource>())
    {
        source->SetSpatialBlendMix(1.0F);
        source->m_RolloffMode = 2;
        source->m_MaxDistance = 40;
        AudioSource::Curve spread;
        spread.AddKey(AudioSource::Curve::Keyframe(0, 0));
        spread.AddKey(AudioSource::Curve::Keyframe(1, 0.5F));
        source->SetCustomCurve(AudioSource::kSpread, spread);
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, "AudioSource-heard-with-filters", bytes);
    }
    DestroyObjectHighLevel(&gameObject);
}

// A legacy Animation whose clips are objects of the same file (one with an event), animating
// physics and culled by renderers; and the same record under the version-2 layout, whose
// "m_AnimateOnlyIfVisible" stands where the physics flag is today.
inline void WriteLegacyAnimationSeeds(const std::string& folder)
{
    GameObject& gameObject = CreateGameObject("legacy", "Transform", "Animation", nullptr);
    Animation* animation = gameObject.QueryComponent<Animation>();
    std::vector<AnimationClip*> clips;
    for (const char* name : {"Walk", "Run"})
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0F, Vector3f(0.0F, 0.0F, 0.0F)));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0F, Vector3f(1.0F, 2.0F, 3.0F)));
        clip->AddPositionCurve(curve, "");
        AnimationEvent event;
        event.time = 0.5F;
        event.functionName = "Step";
        clip->GetEvents().push_back(event);
        clips.push_back(clip);
    }
    if (animation != nullptr)
    {
        animation->SetClip(clips[0]);
        animation->SetClips({PPtr<AnimationClip>(clips[0]), PPtr<AnimationClip>(clips[1])});
        animation->SetAnimatePhysics(true);
        animation->SetCullingType(1);
        SceneWriter writer;
        writer.AddHierarchy(gameObject);
        for (AnimationClip* clip : clips)
            writer.Add(*clip);
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, "Animation-clips", bytes);
        TestSerializedFile file;
        if (writer.AppendTo(file, &error))
        {
            for (TestSerializedFile::Type& type : file.types)
            {
                if (type.classID != TypeOf<Animation>()->GetPersistentTypeID() || !type.tree)
                    continue;
                TypeTree& tree = *type.tree;
                tree.NodeOf(tree.Root()).m_Version = 2;
                for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
                    if (field.Name() != nullptr && std::string(field.Name()) == "m_AnimatePhysics")
                        tree.AssignNameString(field, "m_AnimateOnlyIfVisible");
            }
            WriteSeed(folder, "Animation-version2", WriteTestSerializedFile(file));
        }
    }
    DestroyObjectHighLevel(&gameObject);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

inline void WriteOneSceneSeedPerComponentClass(const std::string& folder)
{
    StartRuntimeWithNullGraphics();
    const Tavlo::Type* component = TypeOf<Tavlo::Component>();
    for (uint32_t i = 0; i < RTTI::ms_runtimeTypes.Count; ++i)
    {
        const Tavlo::Type* type = Tavlo::Type::FromRTTI(RTTI::ms_runtimeTypes.Types[i]);
        if (type == nullptr || type->IsAbstract() || type->factory == nullptr || !type->IsDerivedFrom(component) ||
            type->IsDerivedFrom(TypeOf<Transform>()) || type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
            continue;
        GameObject& gameObject = CreateGameObject("probe", "Transform", nullptr);
        std::string error;
        if (AddComponent(gameObject, type->GetName(), &error) != nullptr)
        {
            SceneWriter writer;
            writer.AddHierarchy(gameObject);
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                WriteSeed(folder, type->GetName(), bytes);
        }
        DestroyObjectHighLevel(&gameObject);
    }
    WriteCanvasSceneSeeds(folder);
    WriteCanvasGroupSceneSeeds(folder);
    WriteCanvasMoveSceneSeeds(folder);
    WriteLightWithCookieSeed(folder);
    WriteAnimatorWithReferencesSeed(folder);
    WriteOlderAnimatorSeeds(folder);
    WriteTerrainSceneSeeds(folder);
    WriteBodyOnGroundSeed(folder);
    WriteBallInTriggerSeed(folder);
    WriteColliderSceneSeeds(folder);
    WriteWheelColliderSeeds(folder);
    WriteLightWithForeignFlareSeed(folder);
    WriteOlderLightSeeds(folder);
    WritePhysics2DSceneSeed(folder);
    WriteOlderAndNonFiniteBody2DSeeds(folder);
    WriteNavMeshSceneSeeds(folder);
    WritePhysics2DJointsSeed(folder);
    WritePhysics2DOutlinesSeed(folder);
    WritePhysics2DPairsSeed(folder);
    WriteCapsuleTrackSeed(folder);
    WritePhysics2DEffectorsSeed(folder);
    WritePhysics2DFluidPlatformBeltSeed(folder);
    WriteLightmapSettingsSeed(folder);
    WriteReflectionProbeSeeds(folder);
    WriteHaloSeeds(folder);
    WriteMeshColliderSeed(folder);
    WriteHeardSourceSeed(folder);
    WriteLegacyAnimationSeeds(folder);
    WritePhysicsQuerySeeds(folder);
    WriteJointSceneSeeds(folder);
    WriteTextComponentSeeds(folder);
    WriteTerrainColliderSceneSeeds(folder);
    WriteClothSceneSeeds(folder);
    WriteWindZoneSceneSeeds(folder);
    WriteHostileObstacleSceneSeeds(folder);
    WriteHostileAgentSceneSeeds(folder);
}
} // namespace fuzz
