#pragma once
// The scene seeds of the navigation obstacle: obstacles beside an agent on a small mesh with every
// setting at a value no caller of the setters would pick (extents and centres not a number,
// negative, zero or huge; shapes other than 0 and 1; thresholds and times negative or not a number;
// a zero or huge scale), and the frames a loaded scene's navigation runs, after each load. Whatever
// an obstacle was loaded with, the crowd must hold a finite shape for it, never inside out.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
struct ObstacleSeedSettings
{
    const char* name;
    int shape;
    Vector3f extents, center, scale;
    float moveThreshold, timeToStationary;
    bool carve;
};

inline void WriteHostileObstacleSceneSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3f one(1.0F, 1.0F, 1.0F), zero(0.0F, 0.0F, 0.0F);
    const ObstacleSeedSettings cases[] = {
        {"nan-extents", 1, Vector3f(nan, nan, nan), zero, one, 0.1F, 0.5F, false},
        {"negative-extents", 1, Vector3f(-1.0F, -2.0F, -3.0F), zero, one, 0.1F, 0.5F, true},
        {"huge-extents", 0, Vector3f(1e30F, 1e30F, 1e30F), zero, one, 0.1F, 0.5F, true},
        {"nan-centre", 1, Vector3f(0.5F, 0.5F, 0.5F), Vector3f(nan, 0.0F, inf), one, 0.1F, 0.5F, false},
        {"unknown-shape", 7, Vector3f(0.5F, 0.5F, 0.5F), zero, one, 0.1F, 0.5F, false},
        {"negative-shape", -3, Vector3f(0.5F, 1.0F, 0.5F), zero, one, 0.1F, 0.5F, true},
        {"zero-scale", 1, Vector3f(0.5F, 0.5F, 0.5F), zero, zero, 0.1F, 0.5F, true},
        {"huge-scale", 0, Vector3f(0.5F, 1.0F, 0.5F), zero, Vector3f(1e30F, 1.0F, -1e30F), 0.1F, 0.5F, false},
        {"nan-times", 1, Vector3f(0.5F, 0.5F, 0.5F), zero, one, nan, -1.0F, true},
    };
    for (const ObstacleSeedSettings& c : cases)
    {
        GameObject& walker = CreateGameObject("walker", "Transform", "NavMeshAgent", nullptr);
        walker.QueryComponentTransform()->SetPosition(Vector3f(1.0F, 0.0F, 1.0F));
        GameObject& post = CreateGameObject("post", "Transform", "NavMeshObstacle", nullptr);
        post.QueryComponentTransform()->SetPosition(Vector3f(2.0F, 0.5F, 2.0F));
        post.QueryComponentTransform()->SetLocalScale(c.scale);
        if (auto* obstacle = post.QueryComponent<NavMeshObstacle>())
        {
            obstacle->SetCarving(c.carve);
            obstacle->SetShape(c.shape);
            obstacle->SetExtents(c.extents);
            obstacle->SetCenter(c.center);
            obstacle->SetMoveThreshold(c.moveThreshold);
            obstacle->SetTimeToStationary(c.timeToStationary);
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
            data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(4.0F));
            settings->SetNavMeshData(data);
            SceneWriter writer;
            writer.Add(*settings);
            writer.AddHierarchy(walker);
            writer.AddHierarchy(post);
            writer.Add(*data);
            std::string error;
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                WriteSeed(folder, std::string("NavMeshObstacle-") + c.name, bytes);
        }
        DestroyObjectHighLevel(&post);
        DestroyObjectHighLevel(&walker);
        if (settings != nullptr)
            DestroySingleObject(settings);
        if (data != nullptr)
            DestroySingleObject(data);
    }
}

// A few frames of the loaded scene's navigation: obstacles into the crowd and carving, the crowd
// stepped; every obstacle the crowd holds then has a finite shape, never inside out (one that never
// had a finite shape keeps the empty one it was added with).
inline void StepLoadedNavigation()
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (manager == nullptr)
        return;
    // A level's settings hand their data to the manager as the level loads; should that not have
    // happened, it is loaded here under a scene handle of its own.
    const int kSceneHandle = 4711;
    dynamic_array<Object*> found(kMemTempAlloc);
    if (manager->GetInternalNavMesh() == nullptr)
        Object::FindObjectsOfType(TypeOf<NavMeshSettings>(), found, false);
    bool loaded = false;
    for (Object* object : found)
        if (const NavMeshData* data = static_cast<NavMeshSettings*>(object)->GetNavMeshData())
        {
            loaded = manager->LoadNavMeshData(kSceneHandle, data);
            break;
        }
    for (int frame = 0; frame < 5; ++frame)
    {
        manager->UpdateObstacles(0.02F);
        manager->ApplyCarving();
        manager->UpdateCrowdSystem(0.02F);
    }
    if (const dtCrowd* crowd = manager->GetCrowd())
        for (int handle = 0; handle < crowd->getObstacleCapacity(); ++handle)
        {
            if (!crowd->IsObstacleHandleLive(handle))
                continue;
            const dtCrowdObstacle& o = *crowd->GetObstacle(handle);
            for (int i = 0; i < 3; ++i)
                if (!std::isfinite(o.position[i]) || !std::isfinite(o.velocity[i]) || !std::isfinite(o.extents[i]) ||
                    !(o.extents[i] >= 0.0F))
                    abort();
        }
    if (loaded)
        manager->UnloadNavMeshData(kSceneHandle);
}
} // namespace fuzz
