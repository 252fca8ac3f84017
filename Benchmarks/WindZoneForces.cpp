// The wind of a forest: the wind manager's summed force at 4096 tree boxes on a grid, from eight
// listed zones (one directional, seven spherical, some out of reach of most boxes), and each zone's
// wind vector at the same boxes as the tree wind asks for it; beside the same arithmetic in a plain
// loop over an array of zone records, once with each zone's place read from its transform at every
// box as the engine reads it (zones move without telling anyone), once with the places read before
// the loop. All sides compute the same values bit for bit, checked before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/HeadlessEngine.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// Evaluates a fixed set of wind zones at a grid of boxes through the engine and through a plain
// reimplementation, then times each. Forest creates the engine's zones and, in the same order,
// plain records of their settings; both sides read the same boxes and the same fixed time.
// Benchmarks get the forest through CheckedForest, which compares the outputs byte for byte once
// and aborts on a difference. The kReadTransforms flag selects whether the plain code asks the
// transform for a zone's place or uses the stored copy. Because the match is exact, even
// regrouping a sum in the plain code can make the check fail.
constexpr int kGrid = 64;
constexpr float kTime = 37.25F;

// Holds both the transform, which it does not own, and a copy of the place taken at set-up. The
// two agree only while no zone moves after Forest is built.
struct PlainZone
{
    const Transform* transform;
    int mode;
    Vector3f position;
    Vector3f forward;
    float radius, main, turbulence, pulseMagnitude, pulseFrequency;
};

struct Forest
{
    std::vector<WindZone*> zones;
    std::vector<PlainZone> plain;
    std::vector<AABB> boxes;
    // Stays false on each early return of the constructor; CheckedForest turns that into an abort.
    bool ready = false;

    Forest()
    {
        if (!StartHeadlessEngine())
            return;
        struct Setting
        {
            int mode;
            Vector3f position;
            float yaw;
            float radius;
        };
        // The yaw is in degrees. The plain code never consults the radius of the directional
        // entry.
        const Setting settings[] = {
            {kWindZoneDirectional, Vector3f(0, 0, 0), 30.0F, 20.0F},
            {kWindZoneSpherical, Vector3f(20, 0, 20), 0, 40.0F},
            {kWindZoneSpherical, Vector3f(-60, 5, 10), 0, 25.0F},
            {kWindZoneSpherical, Vector3f(100, 0, -90), 0, 60.0F},
            {kWindZoneSpherical, Vector3f(0, 40, 0), 0, 15.0F},
            {kWindZoneSpherical, Vector3f(-120, 0, -120), 0, 90.0F},
            {kWindZoneSpherical, Vector3f(64, 2, 64), 0, 10.0F},
            {kWindZoneSpherical, Vector3f(-10, 0, 80), 0, 200.0F},
        };
        int index = 0;
        for (const Setting& s : settings)
        {
            GameObject& go = CreateGameObject("Wind", "Transform", "WindZone", nullptr);
            Transform& transform = *go.QueryComponentTransform();
            transform.SetPosition(s.position);
            // Degrees to radians: 30 becomes about 0.5236.
            transform.SetRotation(EulerToQuaternion(Vector3f(0, s.yaw * 3.1415927F / 180.0F, 0)));
            WindZone& zone = *go.QueryComponent<WindZone>();
            zone.SetMode(s.mode);
            zone.SetRadius(s.radius);
            // Strengths differ from zone to zone, 1.0 for the first up to 2.75 for the eighth, so
            // exchanging two zones' records changes the sums.
            zone.SetWindMain(1.0F + 0.25F * float(index));
            zone.SetWindTurbulence(0.5F + 0.1F * float(index));
            zone.SetWindPulseMagnitude(0.5F);
            zone.SetWindPulseFrequency(0.01F * float(index + 1));
            zones.push_back(&zone);
            // Runs after the setters, so the copied place and the values read through getters are
            // those the zone now holds.
            plain.push_back({&transform, s.mode, transform.GetPosition(),
                             transform.TransformDirection(Vector3f(0, 0, 1)), s.radius, zone.GetWindMain(),
                             zone.GetWindTurbulence(), zone.GetWindPulseMagnitude(), zone.GetWindPulseFrequency()});
            ++index;
        }
        // The listed zones are these eight, in this order.
        const WindZoneNode& head = WindManager::GetInstance().GetList();
        size_t listed = 0;
        // The list is circular with the head as its end mark. The count is tested before zones is
        // indexed, so a longer list returns instead of reading past the end. Order matters as well
        // as membership, because float sums depend on the order of the terms.
        for (const WindZoneNode* node = head.m_Next; node != &head; node = node->m_Next, ++listed)
            if (listed >= zones.size() || node->m_Zone != zones[listed])
                return;
        // Catches a list shorter than the zones created, which the walk alone would let through.
        if (listed != zones.size())
            return;
        // 64 by 64 gives the 4096 boxes, x running fastest. Centres go from -128 to 63 * 4 - 128 =
        // 124 on both axes, and each box spans heights 0 to 6.
        for (int z = 0; z < kGrid; ++z)
            for (int x = 0; x < kGrid; ++x)
                boxes.push_back(AABB(Vector3f(float(x) * 4.0F - 128.0F, 3.0F, float(z) * 4.0F - 128.0F),
                                     Vector3f(1.5F, 3.0F, 1.5F)));
        ready = true;
    }
};

Forest& GetForest()
{
    static Forest forest;
    return forest;
}

// Gives the unit vector, or zero and false when there is no direction. The negated comparison also
// catches NaN, which a test for length <= 0 would miss.
bool PlainUnit(const Vector3f& d, Vector3f& out)
{
    const float length = Magnitude(d);
    if (!(length > 0.0F) || !std::isfinite(length))
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    out = d / length;
    return true;
}

// The point a spherical zone blows towards: the box centre raised by a quarter of the box's
// height. With centre 3 and extent 3 that is 3 + (6 - 0) * 0.25 = 4.5. Shortening the difference
// to twice the extent may round differently and break the exact match.
Vector3f PlainTarget(const AABB& b)
{
    const Vector3f& c = b.m_Center;
    const Vector3f& e = b.m_Extent;
    return Vector3f(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25F, c.z);
}

bool PlainReaches(const PlainZone& zone, const Vector3f& position, const AABB& b, float& falloff)
{
    // A zero, negative or NaN radius reaches nothing, and falloff is left as the caller set it.
    if (!(zone.radius > 0.0F))
        return false;
    // Falls with the squared distance to the box, not to its centre: a squared distance of 400
    // with radius 40 gives 1 - 400 / 1600 = 0.75. At exactly the radius it is 0, which counts as
    // out of reach.
    falloff = 1.0F - CalculateSqrDistance(position, b) / (zone.radius * zone.radius);
    return falloff > 0.0F;
}

// The zone's place read from its transform at each box, or the one read before the loop.
template<bool kReadTransforms>
void Place(const PlainZone& zone, Vector3f& position, Vector3f& forward)
{
    // Decided at compile time, so neither variant pays for a branch inside the timed loops.
    if constexpr (kReadTransforms)
    {
        position = zone.transform->GetPosition();
        forward = zone.transform->TransformDirection(Vector3f(0, 0, 1));
    }
    else
    {
        position = zone.position;
        forward = zone.forward;
    }
}

// One zone's share of the force: direction times strength in x, y and z, turbulence in w, all
// scaled by the pulse and, for spherical zones, by the falloff.
template<bool kReadTransforms>
Vector4f PlainForce(const PlainZone& zone, const AABB& b, float time)
{
    Vector3f position, forward;
    Place<kReadTransforms>(zone, position, forward);
    const Vector3f& c = b.m_Center;
    // The phase depends on the box's place as well as on time, so boxes 4 units apart along x
    // differ by 0.4 radians.
    const float phase = (c.x * 0.1F + time * 3.1415927F * zone.pulseFrequency) + 0.1F * c.z;
    // The three cosines add up to between -3 and 3, so with the pulse magnitude of 0.5 used here
    // the pulse stays between about 0.5 and 1.5 and never reaches zero.
    const float pulse =
        ((std::cos(phase) + std::cos(0.375F * phase)) + std::cos(0.05F * phase)) * 0.333F * zone.pulseMagnitude + 1.0F;
    Vector3f n;
    float scale = pulse;
    if (zone.mode != kWindZoneDirectional)
    {
        float falloff = 0.0F;
        if (!PlainReaches(zone, position, b, falloff))
            return Vector4f(0, 0, 0, 0);
        // The result is ignored on purpose of the zero vector: a target exactly at the zone's
        // position adds no force, yet its turbulence still counts.
        PlainUnit(PlainTarget(b) - position, n);
        scale = pulse * falloff;
    }
    else
        PlainUnit(forward, n);
    return Vector4f(n.x * zone.main * scale, n.y * zone.main * scale, n.z * zone.main * scale, zone.turbulence * scale);
}

// Writes by index, so out must already have one element per box.
void EngineForces(const Forest& forest, std::vector<Vector4f>& out)
{
    const WindManager& manager = WindManager::GetInstance();
    for (size_t i = 0; i < forest.boxes.size(); ++i)
        out[i] = manager.ComputeWindForce(forest.boxes[i], kTime);
}

template<bool kReadTransforms>
void PlainForces(const Forest& forest, std::vector<Vector4f>& out)
{
    for (size_t i = 0; i < forest.boxes.size(); ++i)
    {
        Vector4f sum(0, 0, 0, 0);
        // Follows the order of the manager's list, checked at set-up, so the rounding of the
        // running sum is the same.
        for (const PlainZone& zone : forest.plain)
        {
            const Vector4f f = PlainForce<kReadTransforms>(zone, forest.boxes[i], kTime);
            sum = Vector4f(sum.x + f.x, sum.y + f.y, sum.z + f.z, sum.w + f.w);
        }
        out[i] = sum;
    }
}

// Each zone's vector at each box, the untouched output left at its previous value as the tree wind's is.
void EngineVectors(const Forest& forest, std::vector<Vector4f>& out)
{
    for (size_t i = 0; i < forest.boxes.size(); ++i)
    {
        // v lives across the zones of a box and may hold an earlier zone's vector; it is added
        // only when the call returns true.
        Vector4f v(0, 0, 0, 0), sum(0, 0, 0, 0);
        for (const WindZone* zone : forest.zones)
            if (zone->ComputeWindVector(forest.boxes[i], v))
                sum = Vector4f(sum.x + v.x, sum.y + v.y, sum.z + v.z, sum.w + v.w);
        out[i] = sum;
    }
}

// Unlike the forces, this adds unit directions with the zone's strength in w, and uses neither
// pulse nor turbulence. The falloff only decides whether a zone takes part: at 0.75 or at 0.01 the
// vector has full length.
template<bool kReadTransforms>
void PlainVectors(const Forest& forest, std::vector<Vector4f>& out)
{
    for (size_t i = 0; i < forest.boxes.size(); ++i)
    {
        const AABB& b = forest.boxes[i];
        Vector4f sum(0, 0, 0, 0);
        for (const PlainZone& zone : forest.plain)
        {
            Vector3f position, forward;
            Place<kReadTransforms>(zone, position, forward);
            Vector3f n;
            bool directed;
            if (zone.mode != kWindZoneDirectional)
            {
                float falloff = 0.0F;
                if (!PlainReaches(zone, position, b, falloff))
                    continue;
                directed = PlainUnit(PlainTarget(b) - position, n);
            }
            else
                directed = PlainUnit(forward, n);
            // A zone without a usable direction is left out entirely, its strength in w included.
            if (directed)
                sum = Vector4f(sum.x + n.x, sum.y + n.y, sum.z + n.z, sum.w + zone.main);
        }
        out[i] = sum;
    }
}

Forest& CheckedForest()
{
    Forest& forest = GetForest();
    // The initialiser of a static runs once per process, so later benchmarks get the forest
    // without repeating the comparisons.
    static const bool checked = [&forest]
    {
        if (!forest.ready)
        {
            fprintf(stderr, "the wind zones could not be set up\n");
            abort();
        }
        const size_t n = forest.boxes.size();
        std::vector<Vector4f> engine(n), plain(n);
        EngineForces(forest, engine);
        for (const bool read : {false, true})
        {
            // Overwrites the previous variant's results with a value no box can produce, since w
            // is positive at each box; a box the loop skipped would then show up.
            std::fill(plain.begin(), plain.end(), Vector4f(-1, -1, -1, -1));
            read ? PlainForces<true>(forest, plain) : PlainForces<false>(forest, plain);
            // Compares bytes without tolerance, so even 0 and -0 count as different.
            if (std::memcmp(engine.data(), plain.data(), n * sizeof(Vector4f)) != 0)
            {
                fprintf(stderr, "the wind manager's forces and the plain loop's disagree\n");
                abort();
            }
        }
        // The directional zone blows at every box, whatever the spherical ones add.
        size_t calm = 0;
        // Each zone's turbulence is positive and its scale is positive wherever it reaches, so w
        // can be zero only where no zone blows, the directional one included.
        for (const Vector4f& f : engine)
            calm += f.w == 0.0F ? 1 : 0;
        if (calm != 0)
        {
            fprintf(stderr, "the directional zone should reach every box\n");
            abort();
        }
        // Reuses the engine buffer, which is possible because the forces are no longer needed and
        // each element is overwritten.
        EngineVectors(forest, engine);
        for (const bool read : {false, true})
        {
            std::fill(plain.begin(), plain.end(), Vector4f(-1, -1, -1, -1));
            read ? PlainVectors<true>(forest, plain) : PlainVectors<false>(forest, plain);
            if (std::memcmp(engine.data(), plain.data(), n * sizeof(Vector4f)) != 0)
            {
                fprintf(stderr, "the zones' wind vectors and the plain loop's disagree\n");
                abort();
            }
        }
        return true;
    }();
    (void)checked;
    return forest;
}

void BM_WindZones_ManagerForces(benchmark::State& state)
{
    const Forest& forest = CheckedForest();
    // Allocated before the loop, so the timing covers the evaluation alone.
    std::vector<Vector4f> out(forest.boxes.size());
    for (auto _ : state)
    {
        EngineForces(forest, out);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one box with all eight zones summed, 4096 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(forest.boxes.size()));
}
BENCHMARK(BM_WindZones_ManagerForces);

template<bool kReadTransforms>
void PlainForcesBenchmark(benchmark::State& state)
{
    // Fetched before the loop, so the one-time set-up and comparison are not timed.
    const Forest& forest = CheckedForest();
    std::vector<Vector4f> out(forest.boxes.size());
    for (auto _ : state)
    {
        PlainForces<kReadTransforms>(forest, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(forest.boxes.size()));
}
// A plain function around the template gives the run a registered name without template arguments,
// which the comparisons at the end refer to as a string; renaming it means changing that string
// too.
void BM_WindZones_PlainForcesReadingTransforms(benchmark::State& state)
{
    PlainForcesBenchmark<true>(state);
}
BENCHMARK(BM_WindZones_PlainForcesReadingTransforms);
void BM_WindZones_PlainForcesPlacedOnce(benchmark::State& state)
{
    PlainForcesBenchmark<false>(state);
}
BENCHMARK(BM_WindZones_PlainForcesPlacedOnce);

void BM_WindZones_ZoneVectors(benchmark::State& state)
{
    const Forest& forest = CheckedForest();
    std::vector<Vector4f> out(forest.boxes.size());
    for (auto _ : state)
    {
        EngineVectors(forest, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(forest.boxes.size()));
}
BENCHMARK(BM_WindZones_ZoneVectors);

template<bool kReadTransforms>
void PlainVectorsBenchmark(benchmark::State& state)
{
    // Passes through the same check as the engine's run, so either can be run alone through a
    // filter and still be verified first.
    const Forest& forest = CheckedForest();
    std::vector<Vector4f> out(forest.boxes.size());
    for (auto _ : state)
    {
        PlainVectors<kReadTransforms>(forest, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(forest.boxes.size()));
}
void BM_WindZones_PlainVectorsReadingTransforms(benchmark::State& state)
{
    PlainVectorsBenchmark<true>(state);
}
BENCHMARK(BM_WindZones_PlainVectorsReadingTransforms);
void BM_WindZones_PlainVectorsPlacedOnce(benchmark::State& state)
{
    PlainVectorsBenchmark<false>(state);
}
BENCHMARK(BM_WindZones_PlainVectorsPlacedOnce);

// Beside the loop that reads what the engine must read; beside the one that reads the places once
// no aim is stated (what a cache of the zones' places, kept up to date, would save).
BENCHMARK_COMPARE("BM_WindZones_ManagerForces", "BM_WindZones_PlainForcesReadingTransforms", "<=1.2");
// Both names must match registered benchmarks; the vectors are held to the same ratio as the
// forces.
BENCHMARK_COMPARE("BM_WindZones_ZoneVectors", "BM_WindZones_PlainVectorsReadingTransforms", "<=1.2");
BENCHMARK_COMPARE("BM_WindZones_ManagerForces", "BM_WindZones_PlainForcesPlacedOnce", "");
BENCHMARK_COMPARE("BM_WindZones_ZoneVectors", "BM_WindZones_PlainVectorsPlacedOnce", "");
} // namespace
