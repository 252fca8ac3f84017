/*
 * Writes a game of two still particle emitters by extending the shared particle game. The options
 * describe the first emitter, and WriteParticleGameWith receives a callback that adjusts it and
 * adds the second. Both take their count, lifetime and size from the same values, so they differ
 * in shape, colour and place.
 */
#include "Tests/Support/SampleGameShapesWriter.h"

#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

bool WriteShapeEmittersGame(const std::string& folder, std::string* error)
{
    ParticleGameOptions game;
    game.burst = kShapeGameParticles;
    game.lifetime = 30.0F;
    game.size = kShapeGameParticleSize;
    game.speed = 0.0F;
    game.cone = true;
    game.scriptClass = "ShapeBoundsReporter";
    // Captures by reference, which holds because game outlives the call to WriteParticleGameWith.
    // Returning false reports that a component could not be made.
    const auto edges = [&](MadeObjects& made, ParticleSystem& cone, Material& material, std::vector<GameObject*>& roots)
    {
        cone.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(kShapeGameCone);
        cone.GetShapeModule().type = kShapeCone;
        // The cap matches the burst; a lower one would cut the 1000 particles short.
        cone.GetInitialModule().maxNumParticles = kShapeGameParticles;
        GameObject& other = made.Root("Edges");
        other.QueryComponent<Transform>()->SetLocalPosition(kShapeGameEdges);
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(other, "ParticleSystem"));
        ParticleSystemRenderer* renderer = other.QueryComponent<ParticleSystemRenderer>();
        if (system == nullptr || renderer == nullptr)
            return false;
        ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
        ro.looping = false;
        ro.lengthInSec = 1.0F;
        ro.playOnAwake = true;
        InitialModule& initial = system->GetInitialModule();
        initial.startLifetime.scalar = game.lifetime;
        initial.startSpeed.scalar = 0.0F;
        initial.startSize.scalar = game.size;
        initial.startColor.maxColor = ColorRGBA32(0, 255, 0, 255);
        initial.gravityModifier.scalar = 0.0F;
        initial.maxNumParticles = kShapeGameParticles;
        ShapeModule& shape = system->GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeBoxEdges;
        // With no depth the box's edges fall onto a square outline, from -1 to 1 about the emitter
        // in x and y.
        shape.boxX = shape.boxY = 2.0F;
        shape.boxZ = 0.0F;
        ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
        emission.rateOverTime.scalar = 0.0F;
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0F;
        // Equal bounds make the burst exactly 1000 rather than a random count.
        emission.burstMinCount[0] = emission.burstMaxCount[0] = kShapeGameParticles;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&material), 0);
        // Listing the new object as a root hands it to the writer along with the cone.
        roots.push_back(&other);
        return true;
    };
    return WriteParticleGameWith(folder, game, edges, error, nullptr, nullptr);
}
