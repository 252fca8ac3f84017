#pragma once
// Scene seeds of 3D physics with values no setter lets through (character controllers with sizes
// that are not finite or far out of range, a body whose mass and drags are not finite, a mesh
// collider whose mesh has a vertex that is not a number or a strip sub-mesh), and the queries a
// loaded scene is asked after its steps: a ray, a sphere cast, overlaps and a sweep of every loaded
// body.
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// The writer's scene with every stored float of the class that equals marks[i] replaced by lies[i].
inline void WriteScenePatched(const std::string& folder, const std::string& name, const SceneWriter& writer,
                              const Tavlo::Type* type, const std::vector<float>& marks, const std::vector<float>& lies)
{
    TestSerializedFile file;
    std::string error;
    if (!writer.AppendTo(file, &error))
        return;
    for (TestSerializedFile::Object& object : file.objects)
    {
        if (object.type < 0 || size_t(object.type) >= file.types.size() ||
            file.types[size_t(object.type)].classID != type->GetPersistentTypeID())
            continue;
        for (size_t at = 0; at + sizeof(float) <= object.data.size(); ++at)
            for (size_t i = 0; i < marks.size() && i < lies.size(); ++i)
                if (std::memcmp(object.data.data() + at, &marks[i], sizeof(float)) == 0)
                    std::memcpy(object.data.data() + at, &lies[i], sizeof(float));
    }
    WriteSeed(folder, name, WriteTestSerializedFile(file));
}

// A character controller above a ground box, its height, radius, slope limit, step offset, skin
// width, minimum move distance and centre stored as values that are not finite, and as values at
// the ends of the float range.
inline void WriteCharacterControllerSeeds(const std::string& folder)
{
    GameObject& ground = CreateGameObject("ground", "Transform", "BoxCollider", nullptr);
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
    GameObject& walker = CreateGameObject("walker", "Transform", "CharacterController", nullptr);
    walker.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 1.5f, 0.0f));
    const std::vector<float> marks = {1.2345f, 0.23456f, 34.567f, 0.45678f, 0.0567f, 0.00678f, 0.789f};
    if (CharacterController* controller = walker.QueryComponent<CharacterController>())
    {
        controller->SetHeight(marks[0]);
        controller->SetRadius(marks[1]);
        controller->SetSlopeLimit(marks[2]);
        controller->SetStepOffset(marks[3]);
        controller->SetSkinWidth(marks[4]);
        controller->SetMinMoveDistance(marks[5]);
        controller->SetCenter(Vector3f(0.0f, marks[6], 0.0f));
    }
    SceneWriter writer;
    writer.AddHierarchy(ground);
    writer.AddHierarchy(walker);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    WriteScenePatched(folder, "CharacterController-not-finite", writer, TypeOf<CharacterController>(), marks,
                      {nan, inf, nan, -inf, nan, inf, nan});
    WriteScenePatched(folder, "CharacterController-extreme", writer, TypeOf<CharacterController>(), marks,
                      {big, big, -big, big, tiny, -big, -big});
    WriteScenePatched(folder, "CharacterController-tiny", writer, TypeOf<CharacterController>(), marks,
                      {tiny, tiny, 90.0f, 0.0f, tiny, 0.0f, big});
    DestroyObjectHighLevel(&walker);
    DestroyObjectHighLevel(&ground);
}

// A falling box on a body whose mass and drags are stored as values that are not finite.
inline void WriteNonFiniteBodySeed(const std::string& folder)
{
    GameObject& box = CreateGameObject("box", "Transform", "BoxCollider", "Rigidbody", nullptr);
    box.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    const std::vector<float> marks = {1.2345f, 2.3456f, 3.4567f};
    if (Rigidbody* body = box.QueryComponent<Rigidbody>())
    {
        body->SetMass(marks[0]);
        body->SetDrag(marks[1]);
        body->SetAngularDrag(marks[2]);
    }
    SceneWriter writer;
    writer.AddHierarchy(box);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    WriteScenePatched(folder, "Rigidbody-not-finite", writer, TypeOf<Rigidbody>(), marks, {nan, inf, -inf});
    DestroyObjectHighLevel(&box);
}

// A mesh of a triangle sub-mesh and a strip sub-mesh under a mesh collider and a convex one on a
// body, with a ball above: once with finite vertices (the strip is cooked as triangles) and once
// with a vertex that is not a number (nothing cooks).
inline void WriteStripAndNonFiniteMeshSeeds(const std::string& folder)
{
    for (const bool finite : {true, false})
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh.SetName("Strips");
        Vector3f points[6] = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5),
                              Vector3f(5, 0, -5),  Vector3f(0, 1, -5), Vector3f(0, 1, 5)};
        if (!finite)
            points[4].y = std::numeric_limits<float>::quiet_NaN();
        mesh.SetVertices(points, 6);
        mesh.SetSubMeshCount(2);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        const uint16_t strip[6] = {0, 1, 4, 5, 3, 2};
        mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
        mesh.SetIndices(strip, 6, 1, kPrimitiveTriangleStrip);
        GameObject& ground = CreateGameObject("ground", "Transform", "MeshCollider", nullptr);
        ground.QueryComponent<MeshCollider>()->SetSharedMesh(&mesh);
        GameObject& hull = CreateGameObject("hull", "Transform", "Rigidbody", "MeshCollider", nullptr);
        hull.QueryComponentTransform()->SetPosition(Vector3f(2.0f, 3.0f, 0.0f));
        hull.QueryComponent<MeshCollider>()->SetConvex(true);
        hull.QueryComponent<MeshCollider>()->SetSharedMesh(&mesh);
        GameObject& ball = CreateGameObject("ball", "Transform", "SphereCollider", "Rigidbody", nullptr);
        ball.QueryComponentTransform()->SetPosition(Vector3f(-2.0f, 2.0f, 0.0f));
        SceneWriter writer;
        writer.Add(mesh);
        writer.AddHierarchy(ground);
        writer.AddHierarchy(hull);
        writer.AddHierarchy(ball);
        std::string error;
        const std::vector<uint8_t> bytes = writer.Write(&error);
        if (!bytes.empty())
            WriteSeed(folder, finite ? "MeshCollider-strip" : "MeshCollider-nan-vertex", bytes);
        DestroyObjectHighLevel(&ball);
        DestroyObjectHighLevel(&hull);
        DestroyObjectHighLevel(&ground);
        DestroySingleObject(&mesh);
    }
}

inline void WritePhysicsQuerySeeds(const std::string& folder)
{
    WriteCharacterControllerSeeds(folder);
    WriteNonFiniteBodySeed(folder);
    WriteStripAndNonFiniteMeshSeeds(folder);
}

// What scripts ask of a loaded world: a ray and a sphere cast down through the middle, unbounded,
// overlaps there, and each loaded body swept down and sideways.
inline void QueryLoadedPhysics(PhysicsManager& manager)
{
    const float unbounded = std::numeric_limits<float>::infinity();
    const Vector3f down(0.0f, -1.0f, 0.0f), above(0.0f, 10.0f, 0.0f);
    RaycastHit hit;
    manager.Raycast(Ray(above, down), unbounded, hit, ~0u, kQueryTriggerInteractionCollide);
    manager.RaycastAll(Ray(above, down), unbounded, ~0u, kQueryTriggerInteractionCollide);
    manager.CapsuleCast(above, above, 0.5f, down, unbounded, hit, ~0u, kQueryTriggerInteractionUseGlobal);
    manager.BoxCastAll(above, Vector3f(1.0f, 1.0f, 1.0f), down, Quaternionf(0, 0, 0, 1), unbounded, ~0u,
                       kQueryTriggerInteractionCollide);
    manager.OverlapSphere(Vector3f(0.0f, 1.0f, 0.0f), 3.0f, ~0u, kQueryTriggerInteractionCollide);
    physx::PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    std::vector<physx::PxRigidActor*> actors(scene->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC));
    scene->getActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC, actors.data(), uint32_t(actors.size()));
    std::vector<Rigidbody*> bodies;
    for (physx::PxRigidActor* actor : actors)
        if (auto* body = static_cast<Rigidbody*>(actor->userData))
            bodies.push_back(body);
    for (Rigidbody* body : bodies)
    {
        body->SweepTest(down, unbounded, kQueryTriggerInteractionCollide, hit);
        body->SweepTestAll(Vector3f(1.0f, 0.0f, 0.0f), 10.0f, kQueryTriggerInteractionIgnore);
    }
}
} // namespace fuzz
