/*
 * Gives some particles a light of their own, modelled on a template light. Start decides per new
 * particle whether it is lit and stores that as a bit beside the particle; Cache takes the
 * template's shared data into the system state. Update then turns each lit particle into a light
 * node, and AddCustomLights hands the nodes on screen to the renderer, so it shows what the last
 * Update built. Nodes move between a used and a free list and are released only by
 * DeleteLightsCache.
 */
#include "Runtime/Particles/Modules/LightsModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Each curve has its own salt, so one particle seed gives unrelated random values for range and
// intensity.
const uint32_t kRangeCurveSalt = uint32_t(-1432315862);
const uint32_t kIntensityCurveSalt = 1532700938u;

// The settings the copies take from the template on every update.
void CopyTemplateFields(const SharedLightData& from, SharedLightData& to)
{
    to.m_Type = from.m_Type;
    to.m_CullingMask = from.m_CullingMask;
    to.m_SpotAngle = from.m_SpotAngle;
    to.m_Shadows = from.m_Shadows;
    to.m_Cookie = from.m_Cookie;
    to.m_DrawHalo = from.m_DrawHalo;
}
} // namespace

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0F;
    randomDistribution = true;
    light = PPtr<Light>();
    color = range = intensity = true;
    rangeCurve.SetConstant(1.0F);
    intensityCurve.SetConstant(1.0F);
    maxLights = 20;
    ResetUsedLightsCache();
}

void LightsModule::CheckConsistency()
{
    // Written as a >= test so that a NaN ratio fails it and becomes 0.
    ratio = ratio >= 0.0F ? std::min(ratio, 1.0F) : 0.0F;
    rangeCurve.scalar = std::max(rangeCurve.scalar, 0.0F);
    intensityCurve.scalar = std::max(intensityCurve.scalar, 0.0F);
    maxLights = std::max(maxLights, 0);
}

void LightsModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    // Generator and accumulator restart together, so the same seed and the same emissions light
    // the same particles again.
    m_Random.SetSeed(ro.randomSeed);
    m_RatioAccumulator = 0.0F;
}

void LightsModule::Start(ParticleSystemParticles& particles, size_t first, size_t count)
{
    if (!particles.UsesLights())
        return;
    ParticleBitSet& bits = particles.HasLight();
    // The bit set may differ in length from the particle arrays, so the shorter one bounds the
    // loop.
    const size_t end = std::min(particles.array_size(), bits.size());
    for (size_t i = first; i < end; ++i)
    {
        bool lit = false;
        if (!randomDistribution)
        {
            // Slots from first + count on are marked unlit and leave the accumulator alone.
            if (i - first < count)
            {
                // Spreads lights evenly and carries the remainder into the next call. With ratio
                // 0.375 the sum runs 0.375, 0.75, 1.125: the third particle is lit and 0.125 stays
                // for the fourth.
                m_RatioAccumulator += ratio;
                lit = m_RatioAccumulator >= 1.0F;
                if (lit)
                    m_RatioAccumulator -= 1.0F;
            }
        }
        else if (ratio != 0.0F)
            lit = ratio >= m_Random.GetFloat();
        // Written for unlit particles too, since the slot may still hold an earlier particle's
        // bit.
        bits.Set(i, lit);
    }
}

void LightsModule::Cache(ParticleSystemState& state) const
{
    // Releasing first keeps repeated calls from piling up references to template data.
    FreeCache(state);
    const Light* templateLight = light;
    if (templateLight == nullptr)
        return;
    state.lightTemplate = templateLight->AcquireLightData();
}

void LightsModule::FreeCache(ParticleSystemState& state)
{
    state.ReleaseLightTemplate();
}

void LightsModule::ResetUsedLightsCache()
{
    // The pointers only change lists, so reference counts stay as they are and each node remains
    // in exactly one list.
    m_FreeLights.insert(m_FreeLights.end(), m_UsedLights.begin(), m_UsedLights.end());
    m_UsedLights.clear();
}

void LightsModule::DeleteLightsCache()
{
    for (SharedLightData* node : m_UsedLights)
        node->Release();
    for (SharedLightData* node : m_FreeLights)
        node->Release();
    m_UsedLights.clear();
    m_FreeLights.clear();
}

void LightsModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                          const ParticleSystemParticles& particles, ParticleSystem& system, bool sizeByCubeRoot)
{
    // Runs before the early return, so that without a template or a light stream no lights from
    // the previous update remain to be drawn.
    ResetUsedLightsCache();
    const SharedLightData* base = state.lightTemplate;
    if (base == nullptr || !particles.UsesLights())
        return;
    // World-simulated particles already have world positions; the others go through the emitter's
    // matrix.
    const Matrix4x4f& m = ro.moveWithTransform == kSimWorld ? Matrix4x4f::identity : state.localToWorld;
    const bool oriented = base->m_Type != kLightPoint;
    const Vector3f& v = state.emitterScale;
    // One scale factor for the range: the cube root of the scale's volume, so (2, 4, 1) gives 2.
    // The absolute value accepts mirrored axes, and the floor keeps a flattened emitter from
    // giving 0.
    const float k = std::max(std::cbrt(std::fabs(v.x * v.y * v.z)), 1e-5F);
    const float baseRange = base->m_Type == kLightArea ? base->m_AreaRange : base->m_Range;
    const ParticleBitSet& bits = const_cast<ParticleSystemParticles&>(particles).HasLight();
    const size_t n = std::min(particles.array_size(), bits.size());
    const float* pos[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                           particles.Float(kParticlePositionZ)};
    const float* vel[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                           particles.Float(kParticleVelocityZ)};
    const float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                                particles.Float(kParticleModuleVelocityZ)};
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    const ColorRGBA32* colors = particles.Colors();
    ParticleDrawModules draw;
    draw.From(system);
    // The sizes the particles are drawn with, when the range follows them.
    const ParticleDrawnSizes drawn(draw, particles, range ? n : 0);
    // With range off these sizes cover 0 particles, so they may be indexed only under the range
    // test below.
    const float* const* size = drawn.axis;
    for (size_t i = 0; i < n; ++i)
    {
        if (!bits.Get(i))
            continue;
        SharedLightData* node;
        // A node is allocated only when the free list is empty, so the pool grows to the largest
        // number of lit particles met so far.
        if (!m_FreeLights.empty())
        {
            node = m_FreeLights.back();
            m_FreeLights.pop_back();
        }
        else
        {
            // A copy without the template's command buffers: the template stays as it is.
            node = TAVLO_NEW(SharedLightData, kMemParticles)(kMemParticles);
            node->CopySettings(*base);
        }
        m_UsedLights.push_back(node);

        const Vector3f p = m.MultiplyPoint3(Vector3f(pos[0][i], pos[1][i], pos[2][i]));
        if (oriented)
        {
            Vector3f direction(vel[0][i] + animated[0][i], vel[1][i] + animated[1][i], vel[2][i] + animated[2][i]);
            const float length = Magnitude(direction);
            // A particle almost at rest has no usable direction, and dividing by its length would
            // blow up, so it takes the x axis.
            direction = length > 1e-5F ? direction / length : Vector3f(1, 0, 0);
            direction = m.MultiplyVector3(direction);
            Quaternionf q;
            // A direction along the up vector defines no rotation, so x is tried as up after y,
            // and identity is the last resort.
            if (!LookRotationToQuaternion(direction, Vector3f(0, 1, 0), &q) &&
                !LookRotationToQuaternion(direction, Vector3f(1, 0, 0), &q))
                q = Quaternionf::identity();
            node->m_LocalToWorld.SetTRS(p, q, Vector3f(1, 1, 1));
        }
        else
            node->m_LocalToWorld.SetTranslate(p);
        InvertMatrix4x4_General3D(node->m_LocalToWorld.GetPtr(), node->m_WorldToLocal.GetPtr());

        // Age is kept in percent, the curves take 0 to 1: 25 becomes 0.25.
        const float t = age[i] * 0.01F;
        // The random value depends only on seed and salt, so a particle keeps its place between
        // the curve's bounds from update to update.
        const float d = rangeCurve.Evaluate(t, ParticleRandomValue(seeds[i], kRangeCurveSalt));
        const float f = intensityCurve.Evaluate(t, ParticleRandomValue(seeds[i], kIntensityCurveSalt));
        // The colour and size the particle is drawn with, as one record's products round.
        ColorRGBA32 c = colors[i];
        // Needed for intensity alone as well, because the tinted alpha scales it below.
        if ((color || intensity) && draw.colorOverLifetime.enabled)
            c = draw.colorOverLifetime.TintSingle(c, age[i], seeds[i]);
        if ((color || intensity) && draw.colorBySpeed.enabled)
            c = draw.colorBySpeed.TintSingle(c, ParticleSpeed(particles, i), seeds[i]);
        node->m_Color = color ? ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F) : base->m_Color;
        node->m_Intensity = f * base->m_Intensity * (intensity ? c.a / 255.0F : 1.0F);
        float r = d * k;
        if (range)
        {
            float q = size[0][i];
            if (particles.Uses3DSize())
            {
                // With separate axes the size is a mean: sizes (2, 8, 0.5) give 4 as the square
                // root of x times y, or 2 as the cube root of all three.
                q *= size[1][i];
                q = sizeByCubeRoot ? std::cbrt(q * size[2][i]) : std::sqrt(q);
            }
            r *= q;
        }
        if (base->m_Type == kLightArea)
            node->m_AreaRange = r * baseRange;
        else
            node->m_Range = r * baseRange;
        // Repeated for reused nodes, which otherwise would keep these settings from an earlier
        // update.
        CopyTemplateFields(*base, *node);
    }
}

void LightsModule::AddCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                                   ActiveLights& active, int& counter, int lightType) const
{
    // The nodes share the template's type, so one test of the template rejects them all.
    const Light* templateLight = light;
    if (templateLight == nullptr || templateLight->GetType() != lightType ||
        !IsValidRenderingLight(*templateLight, lightType, parameters.cullingMask))
        return;
    // Counts only lights that reach the screen, so particles out of view use up none of maxLights;
    // among visible ones the earlier particles win.
    int added = 0;
    for (SharedLightData* node : m_UsedLights)
    {
        // Tested before each append, so that a limit of 0 adds none.
        if (added >= maxLights)
            break;
        // Update wrote the node's fields directly, so derived values are refreshed before the
        // bounds and effective range are read.
        node->Precalc();
        Rectf rects[2];
        if (CalculateLightScreenBounds(results.shadowCullData, *node, rects) == 0)
            continue;
        const Vector3f position = node->GetWorldPosition();
        AppendVisibleLocalLight(results.shadowCullData, *node,
                                Vector4f(position.x, position.y, position.z, node->GetEffectiveRange()), rects, active);
        ++counter;
        ++added;
    }
}
