/*
 * Builds a particle game through WriteParticleGameWith, passing it the particle options and a
 * callback that turns on world collision and adds a flat terrain collider as the floor. The
 * callback receives the half-built game and returns false if the terrain data or the collider
 * cannot be made. It also records the terrain data in a list owned by the function, which is
 * passed on by address because it stays empty until the callback runs.
 */
#include "Tests/Support/SampleGameTerrainFloorWriter.h"

#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

bool WriteTerrainFloorCollisionGame(const std::string& folder, std::string* error)
{
    ParticleGameOptions game;
    game.lifetime = 3.0F;
    game.size = 0.5F;
    game.gravity = 1.0F;
    game.scriptClass = "ParticleCollisionLogger";
    std::vector<Object*> assets;
    const auto ground = [&](MadeObjects& made, ParticleSystem& system, Material&, std::vector<GameObject*>& roots)
    {
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = kCollisionWorld;
        collision.quality = 0;
        collision.m_Bounce.scalar = 0.0F;
        collision.collisionMessages = true;
        TerrainData* data = made.Asset<TerrainData>();
        if (data == nullptr)
            return false;
        data->Reset();
        data->SetName("Floor");
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(17);
        heightmap.SetSize(Vector3f(10.0F, 2.0F, 10.0F));
        const std::vector<float> heights(17 * 17, 0.0F);
        // The block starts at (0, 0) and spans 17 x 17 = 289 samples, the whole heightmap, so the
        // resolution has to be set first.
        heightmap.SetHeights(0, 0, 17, 17, heights.data(), false);
        assets.push_back(data);
        GameObject& go = made.Root("Ground");
        // A terrain extends from its corner, so -5 with a width of 10 covers -5 to 5 and centres
        // the floor under the origin.
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(-5.0F, -1.5F, -5.0F));
        auto* collider = static_cast<TerrainCollider*>(AddComponent(go, "TerrainCollider"));
        if (collider == nullptr)
            return false;
        collider->SetTerrainData(PPtr<TerrainData>(data));
        roots.push_back(&go);
        return true;
    };
    return WriteParticleGameWith(folder, game, ground, error, &assets, nullptr);
}
