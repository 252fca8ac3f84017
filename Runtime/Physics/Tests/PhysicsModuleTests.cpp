// The physics module's IPhysics: the shapes of sphere, box, capsule and mesh colliders under scale
// and rotation, rigid body state, the colliders of a hierarchy, the mesh cooking entries, and the
// module's registration and installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The module's interface, installed for the test (or the one already installed).
class PhysicsModuleTest : public PhysicsObjectsTest
{
protected:
    // The base fixture goes first. Whether an interface was already there is noted before anything
    // is installed, so TearDown removes only what this fixture put in and leaves one installed by
    // others alone.
    void SetUp() override
    {
        PhysicsObjectsTest::SetUp();
        m_Installed = GetIPhysics() == nullptr;
        if (m_Installed)
            InitializePhysicsModule();
        m_Physics = GetIPhysics();
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_Physics
        // without checking it again.
        ASSERT_NE(m_Physics, nullptr);
    }
    // Undoes SetUp in reverse order. The meshes go last, after the base's own teardown, so a mesh
    // collider that is still around during it keeps a live mesh to point at.
    void TearDown() override
    {
        if (m_Installed)
            CleanupPhysicsModule();
        PhysicsObjectsTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    // The component is added by its class name but looked up by its type, so name and T have to
    // stand for the same class.
    template<class T>
    T& Add(GameObject& go, const char* name)
    {
        EXPECT_NE(AddComponent(go, name), nullptr);
        return *go.QueryComponent<T>();
    }
    // Makes a cube of edge 1 centred on the origin. The fixture owns it through m_Meshes and
    // destroys it in TearDown, so a test must not destroy it itself.
    Mesh& Cube()
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(&mesh);
        mesh.SetName("Cube");
        std::vector<Vector3f> points;
        // The bits of i choose the corner: bit 0 the sign of x, bit 1 of y, bit 2 of z. Corner 5
        // (binary 101) is (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            points.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        // Two triangles a face, in the order -z, +z, -y, +y, -x, +x. The winding is the same
        // throughout: for a triangle a, b, c the cross product of b - a and c - a points out of
        // the cube. For 0, 2, 1 that is y cross x, which is -z. Reordering the corners above
        // breaks this table.
        const uint16_t triangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh.SetVertices(points.data(), 8);
        EXPECT_TRUE(mesh.SetIndices(triangles, 36, 0, kPrimitiveTriangles));
        return mesh;
    }
    // Compares each axis on its own with an absolute tolerance; the checks are not fatal, so one
    // call can report all the axes that are off.
    static void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }

    IPhysics* m_Physics = nullptr;
    // True when SetUp installed the interface, which makes its removal this fixture's task.
    bool m_Installed = false;
    std::vector<Mesh*> m_Meshes;
};

// Each collider kind reports its kind, world centre, rotation and full size under its object's
// scale: a sphere by its largest scaled axis, a box by its scaled size, a capsule along its
// direction's axis, a mesh by the world scale with its mesh.
TEST_F(PhysicsModuleTest, CollisionShapesOfEachColliderKindUnderScaleAndRotation)
{
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.3f, 0.7f, -0.2f));

    GameObject& ball = Object("Ball", Vector3f(1, 2, 3));
    // The negative axis is deliberate input: it has the largest magnitude, so it decides the
    // sphere's size, and its sign shows in the centre.
    ball.QueryComponentTransform()->SetLocalScale(Vector3f(1, -3, 2));
    SphereCollider& sphere = Add<SphereCollider>(ball, "SphereCollider");
    sphere.SetRadius(0.5f);
    sphere.SetCenter(Vector3f(0, 1, 0));
    IPhysics::ColliderShape shape;
    ASSERT_TRUE(m_Physics->GetCollisionShapeForCollider(&sphere, shape));
    EXPECT_EQ(shape.collider, &sphere);
    EXPECT_EQ(shape.type, IPhysics::ColliderShape::kSphere);
    // The size is a diameter: 2 * 0.5 times the largest absolute scale, 3, gives 3 on each axis.
    ExpectNear(shape.size, Vector3f(3, 3, 3), 1e-5f);
    // The centre keeps the sign of the scale: y is 2 + 1 * -3 = -1.
    ExpectNear(shape.position, Vector3f(1, -1, 3), 1e-5f);
    EXPECT_EQ(shape.mesh, nullptr);

    GameObject& crate = Object("Crate", Vector3f(-2, 0, 0));
    crate.QueryComponentTransform()->SetLocalScale(Vector3f(2, 1, 1));
    crate.QueryComponentTransform()->SetRotation(turned);
    BoxCollider& box = Box(crate, Vector3f(1, 2, 3));
    box.SetCenter(Vector3f(1, 0, 0));
    ASSERT_TRUE(m_Physics->GetCollisionShapeForCollider(&box, shape));
    EXPECT_EQ(shape.type, IPhysics::ColliderShape::kBox);
    // The box's own size times the scale, axis by axis: (1 * 2, 2 * 1, 3 * 1). The object's
    // rotation does not enter into it.
    ExpectNear(shape.size, Vector3f(2, 2, 3), 1e-5f);
    // The local centre (1, 0, 0) is scaled to (2, 0, 0), then turned, then moved by the object's
    // position.
    ExpectNear(shape.position, crate.QueryComponentTransform()->TransformPoint(Vector3f(1, 0, 0)), 1e-5f);
    // A quaternion and its negation are the same rotation, so the dot product may be 1 or -1; only
    // its magnitude is checked.
    EXPECT_NEAR(std::fabs(Dot(shape.rotation, turned)), 1.0f, 1e-5f);

    // A capsule of radius 0.5 and height 3 along x, on an object turned and scaled (1, 2, 1).
    for (int direction : {0, 1, 2})
    {
        SCOPED_TRACE(direction);
        GameObject& pill = Object("Pill", Vector3f(0, 5, 0));
        pill.QueryComponentTransform()->SetRotation(turned);
        CapsuleCollider& capsule = Add<CapsuleCollider>(pill, "CapsuleCollider");
        capsule.SetRadius(0.5f);
        capsule.SetHeight(3);
        capsule.SetDirection(direction);
        ASSERT_TRUE(m_Physics->GetCollisionShapeForCollider(&capsule, shape));
        EXPECT_EQ(shape.type, IPhysics::ColliderShape::kCapsule);
        // The diameter, 2 * 0.5, lies on x and z and the full height on y, whatever the direction.
        // The shape is described upright, and its rotation alone carries the direction.
        ExpectNear(shape.size, Vector3f(1, 3, 1), 1e-5f);
        const Vector3f axes[3] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis};
        // The shape's y axis has to land on the object's chosen axis in world space. Only this
        // axis is compared, since a spin about it leaves a capsule unchanged.
        ExpectNear(RotateVectorByQuat(shape.rotation, Vector3f::yAxis),
                   pill.QueryComponentTransform()->TransformDirection(axes[direction]), 1e-5f);
    }

    GameObject& rock = Object("Rock", Vector3f(0, 0, 9));
    rock.QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 4));
    Mesh& cube = Cube();
    MeshCollider& meshCollider = Add<MeshCollider>(rock, "MeshCollider");
    meshCollider.SetSharedMesh(&cube);
    ASSERT_TRUE(m_Physics->GetCollisionShapeForCollider(&meshCollider, shape));
    EXPECT_EQ(shape.type, IPhysics::ColliderShape::kMesh);
    EXPECT_EQ(shape.mesh, &cube);
    // For a mesh the size is the scale to apply to its vertices.
    ExpectNear(shape.size, Vector3f(2, 3, 4), 1e-5f);
    ExpectNear(shape.position, Vector3f(0, 0, 9), 1e-6f);
    EXPECT_EQ(m_Physics->GetColliderSharedMeshInstanceID(meshCollider), cube.GetInstanceID());
}

// GetCollisionShapeForCollider answers false, and leaves the record as it was, for a mesh collider
// without a mesh, a component that is no collider and none at all.
TEST_F(PhysicsModuleTest, AnIncompleteOrUnsupportedColliderHasNoShape)
{
    GameObject& rock = Object("Rock", Vector3f(0, 0, 0));
    MeshCollider& meshCollider = Add<MeshCollider>(rock, "MeshCollider");
    GameObject& body = Object("Body", Vector3f(0, 0, 0));
    Rigidbody& rigidbody = Add<Rigidbody>(body, "Rigidbody");
    IPhysics::ColliderShape shape;
    // Marks put in beforehand: if a refused call wrote to the record, the checks in the loop would
    // find them changed. The collider field keeps its initial null for the same purpose.
    shape.type = 7;
    shape.size = Vector3f(9, 9, 9);
    // One record serves all four refusals, so a write by an earlier one would also show in the
    // later rounds.
    Tavlo::Component* const refused[] = {&meshCollider, &rigidbody, rock.QueryComponentTransform(), nullptr};
    for (Tavlo::Component* component : refused)
    {
        EXPECT_FALSE(m_Physics->GetCollisionShapeForCollider(component, shape));
        EXPECT_EQ(shape.type, 7);
        EXPECT_EQ(shape.collider, nullptr);
        EXPECT_EQ(shape.size, Vector3f(9, 9, 9));
    }
    // Without a mesh the answer is the ID 0, not a failure.
    EXPECT_EQ(m_Physics->GetColliderSharedMeshInstanceID(meshCollider), 0);
}

// A body's state set through the interface reads back the same, and reaches the body itself.
TEST_F(PhysicsModuleTest, RigidBodyStateRoundTripsAndKinematicAndGravityAreTheBodysAndWorlds)
{
    GameObject& go = Object("Body", Vector3f(0, 0, 0));
    Box(go, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(go, "Rigidbody");
    body.SetUseGravity(false);
    IPhysics::RigidBodyState state;
    state.position = Vector3f(1, 2, 3);
    // The raw components have a squared length of 0.95, so they are normalized first; otherwise
    // the dot product with the rotation read back could not be expected to be 1.
    state.rotation = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    state.velocity = Vector3f(-4, 5, 0.5f);
    state.angularVelocity = Vector3f(0.25f, -1, 2);
    m_Physics->SetRigidBodyState(body, state);
    IPhysics::RigidBodyState read;
    m_Physics->GetRigidBodyState(body, read);
    ExpectNear(read.position, state.position, 1e-5f);
    EXPECT_NEAR(std::fabs(Dot(read.rotation, state.rotation)), 1.0f, 1e-5f);
    ExpectNear(read.velocity, state.velocity, 1e-5f);
    ExpectNear(read.angularVelocity, state.angularVelocity, 1e-5f);
    // Read from the body as well as through the interface, so a state merely remembered by the
    // interface would not pass.
    ExpectNear(body.GetVelocity(), state.velocity, 1e-5f);
    ExpectNear(m_Physics->GetRigidBodyVelocity(body), state.velocity, 1e-5f);
    EXPECT_FALSE(m_Physics->IsRigidBodyKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(m_Physics->IsRigidBodyKinematic(body));
    m_Manager->SetGravity(Vector3f(0, -3, 1));
    EXPECT_EQ(m_Physics->GetGravity(), Vector3f(0, -3, 1));
}

// The colliders of a hierarchy: inactive children only when asked, disabled colliders only when
// asked (the others then in any order); what the array held stays.
TEST_F(PhysicsModuleTest, CollidersInChildrenWithAndWithoutInactiveAndDisabledOnes)
{
    GameObject& root = Object("Root", Vector3f(0, 0, 0));
    BoxCollider& rootBox = Box(root, Vector3f(1, 1, 1));
    GameObject& child = Object("Child", Vector3f(0, 1, 0), &root);
    SphereCollider& off = Add<SphereCollider>(child, "SphereCollider");
    // Disabled is a property of the collider while its object stays active; the sleeper below is
    // the opposite, an enabled collider on an inactive object. This keeps the two filters apart.
    off.SetEnabled(false);
    GameObject& grandchild = Object("Grandchild", Vector3f(0, 2, 0), &child);
    BoxCollider& deep = Box(grandchild, Vector3f(1, 1, 1));
    GameObject& sleeper = Object("Sleeper", Vector3f(0, 3, 0), &root);
    CapsuleCollider& asleep = Add<CapsuleCollider>(sleeper, "CapsuleCollider");
    sleeper.Deactivate(kNormalDeactivate);
    GameObject& last = Object("Last", Vector3f(0, 4, 0), &root);
    // Comes after the inactive sibling, so a walk that stopped there would miss it.
    BoxCollider& lastBox = Box(last, Vector3f(1, 1, 1));
    // The expected colliders are listed depth first: the root, the child and its grandchild, then
    // the root's other children in the order they were made.
    struct Case
    {
        bool inactive, disabled;
        std::vector<Tavlo::Component*> colliders;
    } const cases[] = {
        {false, true, {&rootBox, &off, &deep, &lastBox}},
        {true, true, {&rootBox, &off, &deep, &asleep, &lastBox}},
        {false, false, {&rootBox, &deep, &lastBox}},
        {true, false, {&rootBox, &deep, &asleep, &lastBox}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.inactive ? "inactive" : "active") + (c.disabled ? " disabled" : " enabled"));
        dynamic_array<Tavlo::Component*> found;
        // An entry already in the array, to show that the call appends after it instead of
        // clearing it.
        ASSERT_TRUE(found.push_back(nullptr));
        m_Physics->GetColliderComponentsInChildren(root, c.inactive, c.disabled, found);
        // Fatal, because the copy below starts at the second entry and relies on the array having
        // its expected length.
        ASSERT_EQ(found.size(), c.colliders.size() + 1);
        EXPECT_EQ(found[0], nullptr);
        std::vector<Tavlo::Component*> got(found.begin() + 1, found.end());
        if (c.disabled)
        {
            EXPECT_EQ(got, c.colliders) << "the walk's order";
        }
        // Both sides are sorted by address, so this comparison checks the contents alone and holds
        // for either order of the walk.
        std::vector<Tavlo::Component*> want = c.colliders;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// The interface's setters and the material reference reach the collider.
TEST_F(PhysicsModuleTest, CapsuleHeightAndColliderMaterialThroughTheInterface)
{
    GameObject& pill = Object("Pill", Vector3f(0, 0, 0));
    CapsuleCollider& capsule = Add<CapsuleCollider>(pill, "CapsuleCollider");
    m_Physics->CapsuleColliderSetHeight(capsule, 4.5f);
    EXPECT_EQ(capsule.GetHeight(), 4.5f);
    EXPECT_EQ(m_Physics->GetColliderMaterialInstanceID(capsule), 0);
    PhysicMaterial* material = static_cast<PhysicMaterial*>(
        ::Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    capsule.SetMaterial(material->GetInstanceID());
    EXPECT_EQ(m_Physics->GetColliderMaterialInstanceID(capsule), material->GetInstanceID());
    // The collider refers to its material by ID, so the reference is cleared before the material
    // is destroyed.
    capsule.SetMaterial(0);
    DestroySingleObject(material);
}

// A mesh baked through the interface loads again from its bytes, and a mesh cooked directly is a
// kit mesh; both are released through the interface.
TEST_F(PhysicsModuleTest, MeshesBakeIntoBytesThatLoadAgainAndCookDirectly)
{
    // The count covers the whole process, so the checks below compare with this starting value
    // rather than with zero.
    const uint32_t live = physx::PxPhysics::getLiveMeshCount();
    Mesh& cube = Cube();
    for (bool convex : {false, true})
    {
        SCOPED_TRACE(convex ? "convex" : "triangles");
        dynamic_array<uint8_t> bytes;
        m_Physics->BakeNxMeshStreamFromTavloMesh(cube, convex, false, false, bytes);
        ASSERT_FALSE(bytes.empty());
        void* loaded = m_Physics->CreateNxMeshFromNxStream(convex, bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(loaded, nullptr);
        void* cooked = m_Physics->CreateNxMeshFromTavloMesh(cube, convex, false, Matrix4x4f::identity, 0, 0.01f);
        ASSERT_NE(cooked, nullptr);
        // Exactly the loaded and the cooked mesh are alive: neither the cube nor the baked bytes
        // count as one.
        EXPECT_EQ(physx::PxPhysics::getLiveMeshCount(), live + 2);
        // The meshes come back as untyped pointers, so the caller has to remember the kind and
        // pick the matching release.
        for (void* mesh : {loaded, cooked})
            if (convex)
                m_Physics->ReleaseNxConvexMesh(mesh);
            else
                m_Physics->ReleaseNxTriangleMesh(mesh);
        EXPECT_EQ(physx::PxPhysics::getLiveMeshCount(), live);
        // The wrong kind of bytes makes nothing.
        EXPECT_EQ(m_Physics->CreateNxMeshFromNxStream(!convex, bytes.data(), uint32_t(bytes.size())), nullptr);
    }
    // A stream of cooked bytes is freed with the buffer it owns: the address sanitizer build's leak
    // check of engine blocks fails this program otherwise.
    MemoryStream* stream = TAVLO_NEW(MemoryStream, kMemPhysics)(nullptr, 64);
    const uint8_t some[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream->write(some, 4), 4u);
    m_Physics->DeleteMemoryStream(stream);
    // Null is accepted and does nothing.
    m_Physics->DeleteMemoryStream(nullptr);
}

// The module's registration appends its three entry points; into full lists it logs and appends
// nothing. Its interface is installed once and only its own is removed.
TEST(PhysicsModuleRegistration, EntryPointsGoToTheListsAndAFullListTakesNone)
{
    ModuleManager& manager = *ModuleManager::Get();
    // The lists and the entries below share their order, so index i pairs each list with the
    // function expected in it.
    ModuleManager::CallbackArray* lists[3] = {&manager.GetRegisterICallsCallbacks(), &manager.GetInitializeCallbacks(),
                                              &manager.GetCleanupCallbacks()};
    const void* entries[3] = {reinterpret_cast<void*>(&RegisterModuleICalls_Physics),
                              reinterpret_cast<void*>(&InitializeModule_Physics),
                              reinterpret_cast<void*>(&CleanupModule_Physics)};
    // Whole copies of the manager's shared lists, put back after the registration checks so that
    // other tests find them as they were.
    ModuleManager::CallbackArray saved[3] = {*lists[0], *lists[1], *lists[2]};
    for (ModuleManager::CallbackArray* list : lists)
        list->count = 0;
    {
        // The capture lives only for this block, so its count covers this one registration.
        LogCapture log;
        RegisterModule_Physics();
        EXPECT_EQ(log.Count(), 0u) << log.Text();
    }
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(lists[i]->Count(), 1) << i;
        EXPECT_EQ((*lists[i])[0].function, entries[i]) << i;
    }
    const auto filler = [] {};
    // Each list already holds the module's entry, so filling adds kMaxCallbacks - 1 fillers. The
    // unary plus turns the captureless lambda into a plain function pointer.
    for (ModuleManager::CallbackArray* list : lists)
        while (list->Count() < ModuleManager::kMaxCallbacks)
            ASSERT_TRUE(list->Register(+filler));
    {
        LogCapture log;
        RegisterModule_Physics();
        // One message for each full list: a failure at the first does not stop the attempts at the
        // others.
        EXPECT_EQ(log.Count(), 3u) << log.Text();
        for (const LogCapture::Line& line : log.Lines())
            EXPECT_NE(line.text.find("Callback registration failed. Increase kMaxCallback."), std::string::npos)
                << line.text;
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(lists[i]->Count(), int(ModuleManager::kMaxCallbacks)) << i;
        // The last slot still holds a filler, so the refused entry did not overwrite it.
        EXPECT_NE((*lists[i])[ModuleManager::kMaxCallbacks - 1].function, entries[i]) << i;
    }
    for (int i = 0; i < 3; ++i)
        *lists[i] = saved[i];

    // Installation: the module's own interface, once; one installed in its place stays.
    IPhysics* before = GetIPhysics();
    // Starts from no interface, whatever an earlier test left; the previous one is put back at the
    // end.
    SetIPhysics(nullptr);
    InitializePhysicsModule();
    IPhysics* own = GetIPhysics();
    ASSERT_NE(own, nullptr);
    InitializePhysicsModule();
    EXPECT_EQ(GetIPhysics(), own);
    CleanupPhysicsModule();
    EXPECT_EQ(GetIPhysics(), nullptr);
    struct Other : IPhysics
    {
        void* CreateNxMeshFromNxStream(bool, const uint8_t*, uint32_t) override { return nullptr; }
    } other;
    // Installs the module's own interface again, since the cleanup above removed it; the cleanup
    // below then meets a different one in its place.
    InitializePhysicsModule();
    SetIPhysics(&other);
    CleanupPhysicsModule();
    EXPECT_EQ(GetIPhysics(), &other);
    // Must come before the function returns: other is a local, and the global pointer would
    // outlive it.
    SetIPhysics(before);
}
} // namespace
