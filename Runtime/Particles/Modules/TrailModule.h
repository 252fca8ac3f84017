#pragma once
// Trails: particles chosen by ratio record where they have been, one point each time they move
// farther than the minimum distance from their newest point, and the points expire after their
// lifetime. The points live in the particle storage's rings, stamped with the module's own clock;
// the trail geometry job draws a strip through them with the appearance settings kept here.
// Update runs in the system's update job; everything else on the main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum ParticleTrailTextureMode
{
    kParticleTrailTextureStretch = 0,
    kParticleTrailTextureTile = 1
};

struct TrailModule : ParticleSystemModule
{
    // The most points a particle's ring holds (rings are shared, so this bounds every particle's):
    // a full ring at this size drops its oldest point for the new one, as if it had expired, so
    // long-lived trails with no minimum distance stop growing memory.
    static constexpr uint64_t kMaxPointsPerParticle = 4096;

    TrailModule() { Reset(); }
    static const char* GetTypeString() { return "TrailModule"; }

    void Reset();
    void CheckConsistency();

    // Records and expires the points of the particles [first, count) after a step of dt.
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, float dt);
    // The vertices the strips of all live particles need: 2 points + 4 for each particle with any.
    void UpdateStripLength(const ParticleSystemParticles& particles);
    uint64_t GetStripVertexCount() const { return stripVertexCount; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(lifetime, "lifetime");
        transfer.Transfer(minVertexDistance, "minVertexDistance");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(worldSpace, "worldSpace");
        transfer.Transfer(dieWithParticles, "dieWithParticles");
        transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
        transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
        transfer.Transfer(inheritParticleColor, "inheritParticleColor");
        transfer.Align();
        transfer.Transfer(colorOverLifetime, "colorOverLifetime");
        transfer.Transfer(widthOverTrail, "widthOverTrail");
        transfer.Transfer(colorOverTrail, "colorOverTrail");
    }

    float ratio = 1.0F;
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2F;
    int textureMode = kParticleTrailTextureStretch;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Not stored: the module's clock (seconds of updates), and the strip vertex count.
    float trailClock = 0.0F;
    uint64_t stripVertexCount = 0;
};

// Empties every particle's ring (the module is off while rings exist).
void ClearParticleTrails(ParticleSystemParticles& particles);
