// One frame of 16250 legacy particles: the animator's pass (ageing, colour keys, forces, damping,
// the turn, growth, bounds), beside the same arithmetic in a plain loop over an array of structs;
// and the animator with the world collider over a floor of the physics scene, beside the same loop
// casting the same rays one by one through the physics manager. Both sides start each iteration
// from the same particles and draw the same random numbers; their positions are checked equal
// before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/HeadlessEngine.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/RaycastHit.h"

namespace
{
constexpr float kDt = 1.0F / 60.0F;

// The scene and the starting particles that all four benchmarks share. If the engine or physics is
// unavailable, the constructor returns early and ready stays false, which CheckedFrame turns into
// an abort.
struct Frame
{
    ParticleAnimator* animator = nullptr;
    WorldParticleCollider* collider = nullptr;
    ParticleArray start;
    PrivateParticleInfo info;
    bool ready = false;

    Frame()
    {
        if (!StartHeadlessEngine() || GetPhysicsManagerPtr() == nullptr)
            return;
        if (GetRaycastInterface() == nullptr)
            PhysicsRaycast::InitializeClass();
        GameObject& floor = CreateGameObject("Floor", "Transform", "BoxCollider", nullptr);
        floor.QueryComponent<BoxCollider>()->SetSize(Vector3f(200, 1, 200));
        GameObject& go = CreateGameObject("Particles", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator",
                                          "WorldParticleCollider", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(0, 2, 0));
        EllipsoidParticleEmitter& emitter = *go.QueryComponent<EllipsoidParticleEmitter>();
        emitter.m_Ellipsoid = Vector3f(50, 1.4F, 50);
        // A vertical speed of 30 covers 0.5 units in one step of 1/60, so particles close to the
        // floor can reach it within the single frame that is run.
        emitter.m_RndVelocity = Vector3f(2, 30, 2);
        // With at least 2 units of energy and 1/60 lost to ageing, no particle runs out in the
        // animator's pass. The plain loop depends on this, as it has no removal step.
        emitter.m_MinEnergy = 2.0F;
        emitter.m_MaxEnergy = 4.0F;
        emitter.ResetEmitterPos();
        emitter.Emit(ParticleEmitter::kMaxParticles, 0.0F);
        // Kept as the template that each frame copies from. Neither side writes to it, so every
        // iteration does the same work.
        start = emitter.GetParticles();
        animator = go.QueryComponent<ParticleAnimator>();
        animator->m_Force = Vector3f(0, -9.81F, 0);
        animator->m_RndForce = Vector3f(1, 1, 1);
        animator->m_Damping = 0.9F;
        animator->m_SizeGrow = 0.1F;
        animator->m_WorldRotationAxis = Vector3f(0, 0.5F, 0);
        collider = go.QueryComponent<WorldParticleCollider>();
        info.useWorldSpace = true;
        info.maxEmitterParticleSize = 0.1F;
        info.maxEnergy = 4.0F;
        // A partial emission also counts as a failed set-up, because the benchmarks report
        // kMaxParticles items per iteration.
        ready = start.size() == ParticleEmitter::kMaxParticles;
    }
};

Frame& GetFrame()
{
    static Frame frame;
    return frame;
}

// The animator's pass written out over a plain array (no particle dies in one frame here).
void PlainAnimate(std::vector<Particle>& particles, const ParticleAnimator& a, Rand& rand, MinMaxAABB& box)
{
    const Vector3f force = a.m_Force * kDt;
    const Vector3f axis = a.m_WorldRotationAxis * kDt;
    // Damping and growth are rates per second, so they are raised to the step's length: 0.9
    // becomes about 0.99825 a frame, and a growth of 0.1 becomes a factor of about 1.00159.
    const float damping = std::pow(a.m_Damping, kDt);
    const Vector3f extent = a.m_RndForce * kDt;
    const float growth = std::pow(a.m_SizeGrow + 1.0F, kDt);
    // The keys are reversed because energy counts down: index 4 is the start of a particle's life
    // and index 0 its end.
    const ColorRGBA32 keys[5] = {a.m_ColorAnimation[4], a.m_ColorAnimation[3], a.m_ColorAnimation[2],
                                 a.m_ColorAnimation[1], a.m_ColorAnimation[0]};
    box.Init();
    for (Particle& p : particles)
    {
        p.energy -= kDt;
        // The cap just below 4 keeps j at 3 or less, so keys[j + 1] stays inside the array. With
        // startEnergy 4 and energy 2.5, t is 2.5, j is 2 and w is 128, a blend of
        // m_ColorAnimation[2] and m_ColorAnimation[1].
        const float t = std::min(4.0F - 1e-5F, p.energy * 4.0F / p.startEnergy);
        const int j = int(t);
        const uint32_t w = uint32_t((t - float(j)) * 255.0F + 0.5F);
        p.color = BlendLegacyParticleColor(keys[j], keys[j + 1], w);
        Vector3f v = p.velocity * damping + force;
        // Three separate statements fix the order of the draws as x, y, z. Another order would
        // hand the same random numbers to different components and break the bytewise check.
        v.x += LegacyRanged(LegacyRandomUnit(rand.Get()), -extent.x, extent.x);
        v.y += LegacyRanged(LegacyRandomUnit(rand.Get()), -extent.y, extent.y);
        v.z += LegacyRanged(LegacyRandomUnit(rand.Get()), -extent.z, extent.z);
        // Adds the cross product of axis and v to v, a small-angle turn. All three components read
        // the old v, and the grouping of the sums matters because it decides the rounding.
        const Vector3f turned((axis.y * v.z - axis.z * v.y) + v.x, (axis.z * v.x - axis.x * v.z) + v.y,
                              (axis.x * v.y - axis.y * v.x) + v.z);
        p.velocity = turned;
        // The move uses the new velocity, so position minus velocity times kDt gives back the
        // previous position. PlainCollide relies on that to find where its ray starts.
        p.position += turned * kDt;
        p.size *= growth;
        box.Encapsulate(p.position);
        p.rotation += p.angularVelocity * kDt;
    }
}

// The collider's response with the same rays, cast one by one through the physics manager.
void PlainCollide(std::vector<Particle>& particles, const WorldParticleCollider& c, MinMaxAABB& box)
{
    const PhysicsManager& physics = *GetPhysicsManagerPtr();
    for (Particle& p : particles)
    {
        const Vector3f step = p.velocity * kDt;
        const float length = Magnitude(step);
        // Skips particles that barely move, before the division by length below. Written as a
        // negation, it also skips a NaN length.
        if (!(length >= 1e-5F))
            continue;
        RaycastHit hit;
        // The ray runs from the previous position along the step and half a size further, so the
        // particle's edge can hit and not just its centre: size 0.2 and a step of 0.5 give a reach
        // of 0.6.
        if (!physics.Raycast(Ray(p.position - step, step / length), 0.5F * p.size + length, hit,
                             c.m_CollidesWith.m_Bits, QueryTriggerInteraction(0)))
            continue;
        const Vector3f u = p.velocity * c.m_BounceFactor;
        // Mirrors the scaled velocity about the surface: u = (1, -2, 0) on an upward normal
        // becomes (1, 2, 0).
        p.velocity = u - hit.normal * (2.0F * Dot(u, hit.normal));
        // Slightly more than half the size, so the particle rests just clear of the surface: size
        // 0.2 puts its centre 0.102 away.
        p.position = hit.point + hit.normal * (0.51F * p.size);
        p.energy -= c.m_CollisionEnergyLoss;
        // The box only grows here. It still includes the position from before the collision, which
        // PlainAnimate added.
        box.Encapsulate(p.position);
    }
}

void EngineFrame(Frame& frame, ParticleArray& particles, bool collide)
{
    particles = frame.start;
    // The seed is reset for each frame so that the draws repeat. They must match those of Rand(2)
    // in PlainFrame.
    ParticleAnimator::ResetRandSeed();
    frame.animator->UpdateAnimator(particles, frame.info, kDt);
    if (collide)
        frame.collider->UpdateParticleCollider(particles, frame.info, kDt);
}

void PlainFrame(Frame& frame, std::vector<Particle>& particles, bool collide)
{
    // The copy is timed on both sides. Reusing the caller's vector means that only the first frame
    // has to allocate.
    particles.assign(frame.start.begin(), frame.start.end());
    Rand rand(2);
    MinMaxAABB box;
    PlainAnimate(particles, *frame.animator, rand, box);
    if (collide)
        PlainCollide(particles, *frame.collider, box);
    // Nothing else reads the box, so without this the compiler could remove the bounds work that
    // the engine side also does.
    benchmark::DoNotOptimize(box);
}

Frame& CheckedFrame()
{
    Frame& frame = GetFrame();
    // The lambda runs once, when the first benchmark asks for the frame, and later calls skip it.
    // Either failure aborts the program, so no timing is reported for sides that differ.
    static const bool checked = [&frame]
    {
        if (!frame.ready)
        {
            fprintf(stderr, "the legacy particle frame could not be set up\n");
            abort();
        }
        for (const bool collide : {false, true})
        {
            ParticleArray engine;
            std::vector<Particle> plain;
            EngineFrame(frame, engine, collide);
            PlainFrame(frame, plain, collide);
            // Equality is by bytes, with no tolerance, so a change in the order of floating-point
            // operations on either side can fail it.
            if (engine.size() != plain.size() ||
                std::memcmp(engine.data(), plain.data(), plain.size() * sizeof(Particle)) != 0)
            {
                fprintf(stderr, "the animator%s and the plain loop disagree\n", collide ? " with collisions" : "");
                abort();
            }
        }
        return true;
    }();
    (void)checked;
    return frame;
}

void BM_LegacyParticles_Animator(benchmark::State& state)
{
    Frame& frame = CheckedFrame();
    ParticleArray particles;
    for (auto _ : state)
    {
        EngineFrame(frame, particles, false);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleEmitter::kMaxParticles);
}
BENCHMARK(BM_LegacyParticles_Animator);

void BM_LegacyParticles_PlainLoop(benchmark::State& state)
{
    Frame& frame = CheckedFrame();
    std::vector<Particle> particles;
    for (auto _ : state)
    {
        PlainFrame(frame, particles, false);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleEmitter::kMaxParticles);
}
BENCHMARK(BM_LegacyParticles_PlainLoop);

void BM_LegacyParticles_AnimatorAndCollider(benchmark::State& state)
{
    Frame& frame = CheckedFrame();
    ParticleArray particles;
    for (auto _ : state)
    {
        EngineFrame(frame, particles, true);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleEmitter::kMaxParticles);
}
BENCHMARK(BM_LegacyParticles_AnimatorAndCollider);

void BM_LegacyParticles_PlainLoopAndRaycasts(benchmark::State& state)
{
    Frame& frame = CheckedFrame();
    std::vector<Particle> particles;
    for (auto _ : state)
    {
        PlainFrame(frame, particles, true);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleEmitter::kMaxParticles);
}
BENCHMARK(BM_LegacyParticles_PlainLoopAndRaycasts);

BENCHMARK_COMPARE("BM_LegacyParticles_Animator", "BM_LegacyParticles_PlainLoop", "<=1.3");
// Both runs include the copy and the animator's pass, so this ratio is for the whole frame and not
// for the collisions alone.
BENCHMARK_COMPARE("BM_LegacyParticles_AnimatorAndCollider", "BM_LegacyParticles_PlainLoopAndRaycasts", "<=1.2");
} // namespace
