/*
 * Makes a particle game with a floor to fall on by filling in the particle options and handing a
 * callback to WriteParticleGameWith. The callback gets the system under construction, sets its
 * collision module and adds the ground object to the roots.
 */
#include "Tests/Support/SampleGameMeshFloorWriter.h"

#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

bool WriteMeshFloorCollisionGame(const std::string& folder, int quality, std::string* error)
{
    ParticleGameOptions game;
    game.lifetime = 3.0F;
    game.size = 0.5F;
    game.gravity = 1.0F;
    game.scriptClass = "ParticleCollisionLogger";
    std::vector<Object*> assets;
    // Captures by reference, so assets and quality must outlive the call that runs it. It returns
    // false when the mesh, its indices or the collider cannot be made.
    const auto ground = [&](MadeObjects& made, ParticleSystem& system, Material&, std::vector<GameObject*>& roots)
    {
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = kCollisionWorld;
        collision.quality = quality;
        collision.m_Bounce.scalar = 0.0F;
        collision.collisionMessages = true;
        Mesh* floor = made.Asset<Mesh>();
        if (floor == nullptr)
            return false;
        floor->SetName("Floor");
        const Vector3f points[4] = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5)};
        // Both triangles wind so that their normal is +y: for 0, 1, 2 the edges (0, 0, 10) and
        // (10, 0, 10) have the cross product (0, 100, 0).
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        floor->SetVertices(points, 4);
        if (!floor->SetIndices(triangles, 6, 0, kPrimitiveTriangles))
            return false;
        floor->SetIsReadable(true);
        assets.push_back(floor);
        GameObject& go = made.Root("Ground");
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, -1.5F, 0.0F));
        MeshCollider* collider = static_cast<MeshCollider*>(AddComponent(go, "MeshCollider"));
        if (collider == nullptr)
            return false;
        collider->SetSharedMesh(floor);
        roots.push_back(&go);
        return true;
    };
    // The list is passed by address because it is still empty here; the callback puts the floor
    // into it.
    return WriteParticleGameWith(folder, game, ground, error, &assets, nullptr);
}
