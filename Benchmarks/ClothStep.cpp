// The kit's cloth stepped through its scene: a 64 x 64 sheet pinned at two corners falling onto
// four spheres, 300 frames of 1/60 s at 120 Hz, beside a plain loop of the same position-based
// steps written directly over flat arrays (the floor). Both give the same positions first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "Kits/PhysX/PxCloth.h"

using namespace physx;

namespace
{
// Steps one cloth scene twice, once through the PhysX scene in KitRun and once through the flat
// arrays in PlainRun, and times each. Both read the sheet and spheres from GetSheet and use the
// constants below, so a change to either reaches both runs. Each run builds its state in its
// constructor, and Run then advances it by kFrames frames. CheckAgreement has to pass before
// either benchmark's loop starts. The two constraint lists, damping and gravity must stay matched
// between the classes, or that check aborts the program.
const int kSide = 64;
const int kFrames = 300;
const float kDt = 1.0f / 60.0f;
const float kFrequency = 120.0f;
const float kDamping = 0.1f;

struct Allocator : PxAllocatorCallback
{
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 16: a request for 20 bytes takes 32. PhysX requires 16-byte alignment from its allocator.
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { free(ptr); }
};

struct Errors : PxErrorCallback
{
    void reportError(PxErrorCode, const char* message, const char*, int) override { fprintf(stderr, "%s\n", message); }
};

// Runs each task at once on the thread that submits it, so the kit's time is single-threaded work
// like the plain loop's.
struct Inline : PxCpuDispatcher
{
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        // Releasing after the run tells the task system that this task is finished, which lets
        // tasks that depend on it start.
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

PxFilterFlags Shader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData, PxPairFlags&,
                     const void*, uint32_t)
{
    return PxFilterFlag::eDEFAULT;
}

struct Sheet
{
    std::vector<PxClothParticle> particles;
    std::vector<uint16_t> triangles;
    std::vector<PxClothCollisionSphere> spheres;
    Sheet()
    {
        // 63 gaps span the 2-unit side, so x and z run from -1 to 1.
        const float spacing = 2.0f / float(kSide - 1);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                particles.emplace_back(PxVec3(float(c) * spacing - 1.0f, 0.0f, float(r) * spacing - 1.0f), 1.0f);
        // An inverse weight of zero makes a particle immovable. These are the two ends of row 0,
        // indices 0 and 63.
        particles[0].invWeight = particles[kSide - 1].invWeight = 0.0f;
        for (int r = 0; r + 1 < kSide; ++r)
            for (int c = 0; c + 1 < kSide; ++c)
            {
                // Particles are stored row by row, so the one below is kSide further on. The first
                // cell has a = 0, b = 1, d = 64, e = 65 and gives triangles 0-1-65 and 0-65-64,
                // which share the diagonal 0-65. The highest index, 4095, fits 16 bits.
                const uint16_t a = uint16_t(r * kSide + c), b = uint16_t(a + 1), d = uint16_t(a + kSide),
                               e = uint16_t(d + 1);
                triangles.insert(triangles.end(), {a, b, e, a, e, d});
            }
        spheres = {{PxVec3(-0.5f, -0.6f, -0.4f), 0.35f},
                   {PxVec3(0.5f, -0.7f, -0.3f), 0.3f},
                   {PxVec3(0.0f, -0.9f, 0.5f), 0.4f},
                   {PxVec3(0.6f, -1.2f, 0.6f), 0.25f}};
    }
};

const Sheet& GetSheet()
{
    static const Sheet sheet;
    return sheet;
}

// The kit: a scene with one cloth, stepped frame by frame.
class KitRun
{
public:
    KitRun()
    {
        const Sheet& sheet = GetSheet();
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        // The base physics object comes without the optional modules, so cloth must be registered
        // before a scene or a cloth is created.
        PxRegisterCloth(*m_Physics);
        PxSceneDesc desc;
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = Shader;
        desc.cpuDispatcher = &m_Dispatcher;
        m_Scene = m_Physics->createScene(desc);
        PxClothMeshDesc mesh;
        // Points and inverse masses are read in place from the particle array, with the particle
        // size as the stride. A triangle's stride of 6 is three 16-bit indices, which the mesh
        // flag has to announce.
        mesh.points = {uint32_t(sheet.particles.size()), sizeof(PxClothParticle), &sheet.particles[0].pos};
        mesh.invMasses = {uint32_t(sheet.particles.size()), sizeof(PxClothParticle), &sheet.particles[0].invWeight};
        mesh.triangles = {uint32_t(sheet.triangles.size() / 3), 6, sheet.triangles.data()};
        mesh.flags = PxMeshFlag::e16_BIT_INDICES;
        PxClothFabric* fabric = PxClothFabricCreate(*m_Physics, mesh, PxVec3(0, -1, 0), true);
        m_Cloth = m_Physics->createCloth(PxTransform(), *fabric, sheet.particles.data(), 0);
        // Drops only the creator's reference; the cloth holds its own.
        fabric->release();
        m_Cloth->setSolverFrequency(kFrequency);
        m_Cloth->setDampingCoefficient(PxVec3(kDamping, kDamping, kDamping));
        // Zero stiffness turns the tethers off. PlainRun has no tether pass, so active tethers
        // would drive the two results apart.
        m_Cloth->setTetherConfig(PxClothTetherConfig{0.0f, 1.0f});
        m_Cloth->setCollisionSpheres(sheet.spheres.data(), uint32_t(sheet.spheres.size()));
        m_Scene->addActor(*m_Cloth);
    }
    ~KitRun()
    {
        // Released from the inside out: the foundation goes last because the other objects were
        // made from it. The allocator, error callback and dispatcher are members, so they outlive
        // all four releases.
        m_Cloth->release();
        m_Scene->release();
        m_Physics->release();
        m_Foundation->release();
    }
    void Run()
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            m_Scene->simulate(kDt);
            // Blocks until the step is done; the next simulate may not start before its results
            // are fetched.
            m_Scene->fetchResults(true);
        }
    }
    std::vector<PxVec3> Positions()
    {
        // The particle data may be read only between lock and unlock, so the positions are copied
        // out.
        PxClothParticleData* data = m_Cloth->lockParticleData();
        std::vector<PxVec3> out;
        for (uint32_t i = 0; i < m_Cloth->getNbParticles(); ++i)
            out.push_back(data->particles[i].pos);
        data->unlock();
        return out;
    }

private:
    Allocator m_Allocator;
    Errors m_Errors;
    Inline m_Dispatcher;
    PxFoundation* m_Foundation;
    PxPhysics* m_Physics;
    PxScene* m_Scene;
    PxCloth* m_Cloth;
};

// The floor: the same edges (rows, columns and diagonals split by their direction against
// gravity, then the bending pairs across shared edges), the same verlet step and sphere push-out.
class PlainRun
{
public:
    PlainRun()
    {
        const Sheet& sheet = GetSheet();
        for (const PxClothParticle& p : sheet.particles)
        {
            x.push_back(p.pos);
            w.push_back(p.invWeight);
        }
        // Equal current and previous positions mean the sheet starts at rest.
        previous = x;
        // Maps each edge, smaller index first, to the vertices opposite it. Diagonal 0-65 collects
        // 1 and 64, which become a bending pair; a border edge collects one vertex and gives none.
        // The separate edge list keeps first-seen order, which matters because Solve's result
        // depends on it.
        std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> far;
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        for (size_t t = 0; t < sheet.triangles.size(); t += 3)
            for (int e = 0; e < 3; ++e)
            {
                const uint32_t a = sheet.triangles[t + e], b = sheet.triangles[t + (e + 1) % 3],
                               c = sheet.triangles[t + (e + 2) % 3];
                const auto key = std::make_pair(std::min(a, b), std::max(a, b));
                auto [it, added] = far.try_emplace(key);
                if (added)
                    edges.push_back(key);
                it->second.push_back(c);
            }
        const PxVec3 down(0, -1, 0);
        for (const auto& [a, b] : edges)
        {
            // An edge counts as vertical when it lies within 45 degrees of gravity (0.7071 is the
            // cosine). The sheet starts flat, so here the dot product is 0 and the edges go to the
            // horizontal list.
            const PxVec3 d = x[b] - x[a];
            const float length = d.magnitude();
            (std::fabs(d.dot(down)) > length * 0.70710678f ? vertical : horizontal).push_back({a, b, length});
            const std::vector<uint32_t>& f = far[{a, b}];
            for (size_t i = 0; i + 1 < f.size(); ++i)
                if (f[i] != f[i + 1])
                    bending.push_back({f[i], f[i + 1], (x[f[i + 1]] - x[f[i]]).magnitude()});
        }
    }
    void Run()
    {
        // Rounding gives 2 substeps of 1/120 s per frame, even if the float product falls just
        // below 2.
        const int substeps = std::max(1, int(std::lround(kDt * kFrequency)));
        const float h = kDt / float(substeps);
        // Damping is given per 1/60 s and scaled to the substep: 0.9 to the power 0.5 is about
        // 0.949, and two substeps together keep 0.9 of the velocity.
        const float keep = std::pow(1.0f - kDamping, h * 60.0f);
        const PxVec3 a = PxVec3(0, -9.81f, 0) * (h * h);
        const size_t n = x.size();
        for (int step = 0; step < kFrames * substeps; ++step)
        {
            for (size_t i = 0; i < n; ++i)
            {
                if (w[i] == 0.0f)
                {
                    previous[i] = x[i];
                    continue;
                }
                // Velocity is implied by the last two positions, so corrections made by Solve and
                // PushOut carry into the next step. The old position must be saved before x is
                // overwritten.
                const PxVec3 v = x[i] - previous[i];
                const PxVec3 next = x[i] + PxVec3(v.x * keep, v.y * keep, v.z * keep) + a;
                previous[i] = x[i];
                x[i] = next;
            }
            // The lists are solved one after another on the same positions, so their order affects
            // the result. Spheres come last, since a later edge correction could pull a particle
            // back inside one.
            Solve(vertical);
            Solve(horizontal);
            Solve(bending);
            for (size_t i = 0; i < n; ++i)
                if (w[i] != 0.0f)
                    PushOut(x[i]);
        }
    }
    std::vector<PxVec3> x, previous;

private:
    struct Edge
    {
        uint32_t a, b;
        float rest;
    };
    void Solve(const std::vector<Edge>& edges)
    {
        for (const Edge& e : edges)
        {
            const float sum = w[e.a] + w[e.b];
            // Two pinned ends cannot move, and their zero sum would be divided by below.
            if (sum == 0.0f)
                continue;
            const PxVec3 d = x[e.b] - x[e.a];
            const float length = d.magnitude();
            if (length <= 1e-12f)
                continue;
            // Splits the length error by inverse weight. With length 1.2, rest 1.0 and weights of
            // 1, c is 0.1 long and each end moves 0.1; if one end is pinned, the other moves the
            // full 0.2.
            const PxVec3 c = d * ((length - e.rest) / length * 1.0f / sum);
            x[e.a] += c * w[e.a];
            x[e.b] += c * -w[e.b];
        }
    }
    // Moves a point to the surface of the sphere it is deepest in. All spheres are tested against
    // the original point, so their order matters only for equal depths. A point 0.25 from the
    // centre of a sphere of radius 0.35 has depth 0.1 and ends at distance 0.35.
    void PushOut(PxVec3& p) const
    {
        float depth = 0.0f;
        PxVec3 best = p;
        for (const PxClothCollisionSphere& s : GetSheet().spheres)
        {
            const PxVec3 d = p - s.pos;
            const float length = d.magnitude();
            if (length >= s.radius || s.radius - length <= depth)
                continue;
            depth = s.radius - length;
            // A point exactly at the centre has no direction, so it is pushed straight up instead
            // of dividing by zero.
            const PxVec3 normal = length > 0.0f ? d * (1.0f / length) : PxVec3(0.0f, 1.0f, 0.0f);
            best = s.pos + normal * s.radius;
        }
        p = best;
    }
    std::vector<float> w;
    std::vector<Edge> vertical, horizontal, bending;
};

bool CheckAgreement()
{
    KitRun kit;
    kit.Run();
    PlainRun plain;
    plain.Run();
    const std::vector<PxVec3> a = kit.Positions();
    float worst = 0.0f, lowest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        worst = std::max(worst, (a[i] - plain.x[i]).magnitude());
        // The lowest height guards against two runs that agree only because nothing fell.
        lowest = std::min(lowest, a[i].y);
    }
    // The sheet fell onto the spheres, and both runs put every particle at the same place.
    if (worst > 1e-4f || lowest > -0.5f)
    {
        fprintf(stderr, "the kit's cloth and the plain loop disagree: %g apart, lowest %g\n", worst, lowest);
        abort();
    }
    return true;
}

void BM_ClothStep_Kit(benchmark::State& state)
{
    // A function-local static, so the check runs once however often the library calls this
    // function.
    static const bool agreed = CheckAgreement();
    (void)agreed;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Run leaves the sheet draped, so each iteration needs a new one; building it is kept off
        // the clock.
        KitRun run;
        state.ResumeTiming();
        run.Run();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_ClothStep_Kit)->Unit(benchmark::kMillisecond);

void BM_ClothStep_PlainLoop(benchmark::State& state)
{
    static const bool agreed = CheckAgreement();
    (void)agreed;
    for (auto _ : state)
    {
        state.PauseTiming();
        PlainRun run;
        state.ResumeTiming();
        run.Run();
        benchmark::DoNotOptimize(run.x.data());
        benchmark::ClobberMemory();
    }
    // Counts frames as items, so the reported rate is simulated frames per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_ClothStep_PlainLoop)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_COMPARE("BM_ClothStep_Kit", "BM_ClothStep_PlainLoop", "<=1.3");
