#pragma once
// Lights: a share of the particles (the ratio, decided at birth in the storage's light bits) carry
// a copy of a template light, placed at the particle and, for lights other than point lights,
// turned along its motion; range and intensity follow two curves of its age and, as asked, its
// size, colour and alpha. The copies are pooled in the module: the update job rebuilds the list of
// those in use from the particles; light culling (main thread, after the jobs) takes the visible
// ones, at most maxLights a request. No light components are made.
#include <cstddef>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ActiveLights;
class ParticleSystem;
class ParticleSystemParticles;
struct CullResults;
struct LocalLightCullingParameters;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

struct LightsModule : ParticleSystemModule
{
    LightsModule() { Reset(); }
    ~LightsModule() { DeleteLightsCache(); }
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;
    static const char* GetTypeString() { return "LightsModule"; }

    // The settings' defaults; the copies in use go back to the pool.
    void Reset();
    // ratio into 0 ... 1, curve scalars and maxLights at least 0.
    void CheckConsistency();
    void ResetSeed(const ParticleSystemReadOnlyState& ro);

    // Decides the light bit of the particles [first, end of the live range): the first count by the
    // ratio (evenly through the accumulator, or at random), the rest without a light.
    void Start(ParticleSystemParticles& particles, size_t first, size_t count);
    // Main thread, around the update job: one reference on the template's light record in the state.
    void Cache(ParticleSystemState& state) const;
    static void FreeCache(ParticleSystemState& state);
    // Update job: the copies in use, one per particle with its light bit, in index order; colour and
    // size are the particle's as drawn (the system's colour and size modules applied).
    // sizeByCubeRoot: 3D sizes combine by cube root (mesh particles), else by square root.
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                const ParticleSystemParticles& particles, ParticleSystem& system, bool sizeByCubeRoot);
    // Light culling: appends the visible copies (at most maxLights) when the template is of the
    // asked type and takes part in real-time lighting; counter grows by each one. maxLights 0 adds none.
    void AddCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                         ActiveLights& active, int& counter, int lightType) const;
    // Every copy in use goes back to the pool.
    void ResetUsedLightsCache();
    // Main thread: the copies are released (the culling results may hold them a little longer).
    void DeleteLightsCache();

    const std::vector<SharedLightData*>& GetUsedLights() const { return m_UsedLights; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(light, "light");
        transfer.Transfer(randomDistribution, "randomDistribution");
        transfer.Transfer(color, "color");
        transfer.Transfer(range, "range");
        transfer.Transfer(intensity, "intensity");
        transfer.Align();
        transfer.Transfer(rangeCurve, "rangeCurve");
        transfer.Transfer(intensityCurve, "intensityCurve");
        transfer.Transfer(maxLights, "maxLights");
    }

    float ratio = 0.0F;
    bool randomDistribution = true;
    PPtr<Light> light;
    bool color = true;
    bool range = true;
    bool intensity = true;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int maxLights = 20;

private:
    Rand m_Random;
    float m_RatioAccumulator = 0.0F;
    std::vector<SharedLightData*> m_UsedLights;
    std::vector<SharedLightData*> m_FreeLights;
};
