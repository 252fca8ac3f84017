// A forest's tree wind for one frame beside its natural peer: 5,000 trees of 8 wind assets among one
// directional and 20 spherical zones, the tree wind manager's frame step, each tree's wind chosen
// (its private wind where a spherical zone reaches it) and its full set of wind properties filled;
// beside a plain loop writing the same 60 floats (the chosen wind's table with the tree's clocks in
// their places) into one array per tree. Every tree's sheet is first checked equal to the loop's
// floats, after a few frames so that private winds exist.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/HeadlessEngine.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Wind/SpeedTreeWind.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// Two ways of filling the same per-tree wind data run over one shared Forest, built on first use.
// Its constructor starts the engine, lays out assets, zones and trees, runs five engine frames and
// one plain frame, and sets a ready flag only if both results match; each benchmark skips with an
// error when that flag is false. The engine frame advances time, picks each tree's wind and moves
// its clocks. The plain frame only reads what the last engine frame left in the trees, so it must
// come after one.
constexpr int kTrees = 5000;
constexpr int kAssets = 8;
constexpr int kSphericalZones = 20;
constexpr float kFrameTime = 1.0F / 60.0F;

// The order is the table's own: name v covers floats v * 4 to v * 4 + 3 of a tree's 60. Agree
// relies on this, and the first column of kClockSlots counts in the same order, so 8 there is
// _ST_WindLeaf1Ripple.
const char* const kNames[15] = {"_ST_WindVector",           "_ST_WindGlobal",      "_ST_WindBranch",
                                "_ST_WindBranchTwitch",     "_ST_WindBranchWhip",  "_ST_WindBranchAnchor",
                                "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
                                "_ST_WindLeaf1Tumble",      "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple",
                                "_ST_WindLeaf2Tumble",      "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple"};
// {table vector, component, clock}: where the shaders take each oscillator's time.
const int kClockSlots[10][3] = {{1, 0, 0},  {2, 0, 1},  {2, 2, 2},  {8, 0, 3},  {9, 0, 4},
                                {10, 2, 5}, {11, 0, 6}, {12, 0, 7}, {13, 2, 8}, {14, 0, 9}};

// What one tree carries from frame to frame. The local wind and the clocks go back into TickWind
// on each frame, so they must outlive it; the asset and both wind pointers are borrowed, and only
// the sheet is owned.
struct TreeState
{
    AABB bounds;
    SpeedTreeWindAsset* asset = nullptr;
    SpeedTreeLocalWind* local = nullptr;
    SpeedTreeWindTimes times;
    const SpeedTreeWind* wind = nullptr;
    std::unique_ptr<ShaderPropertySheet> sheet = std::make_unique<ShaderPropertySheet>();
};

// Members are filled in the constructor in a fixed order: engine, assets, zones, trees, then the
// frames that need all of them. If the engine does not start, the constructor returns early with
// ready still false and the vectors empty.
struct Forest
{
    std::vector<SpeedTreeWindAsset*> assets;
    std::vector<TreeState> trees;
    std::vector<float> plain;
    float time = 0.0F;
    bool ready = false;

    Forest()
    {
        if (!StartHeadlessEngine())
            return;
        for (int a = 0; a < kAssets; ++a)
        {
            auto* asset = static_cast<SpeedTreeWindAsset*>(
                Object::Produce(TypeOf<SpeedTreeWindAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
            // Within one column the frequency rises by 1 per oscillator, and by 0.1 per asset.
            // Asset 3, oscillator 2, column 4 gets 1 + 2 + 2 + 0.3 = 5.3.
            for (int i = 0; i < SpeedTreeWind::kOscillationCount; ++i)
                for (int c = 0; c < 10; ++c)
                    asset->GetWind().GetSettings().m_sParams.m_afFrequencies[i][c] =
                        1.0F + float(i) + 0.5F * float(c) + 0.1F * float(a);
            asset->AwakeFromLoad(kDefaultAwakeFromLoad);
            assets.push_back(asset);
        }
        AddZone(kWindZoneDirectional, Vector3f(0, 0, 0), 0.0F, 1.5F);
        // Five columns 80 apart and four rows 50 apart, so with a radius of 12 the spheres never
        // overlap. Zone 7 stands at x = 2 * 80 - 160 = 0, z = 1 * 50 - 100 = -50. They cover only
        // part of the trees' area, which leaves trees without a private wind, as Agree demands.
        for (int z = 0; z < kSphericalZones; ++z)
            AddZone(kWindZoneSpherical, Vector3f(float(z % 5) * 80.0F - 160.0F, 2.0F, float(z / 5) * 50.0F - 100.0F),
                    12.0F, 2.0F + 0.1F * float(z));
        trees.resize(kTrees);
        for (int t = 0; t < kTrees; ++t)
        {
            TreeState& tree = trees[t];
            // A grid of 100 by 50 trees, 4 apart. Tree 250 has column 50 and row 2, so its centre
            // is at x = 0, z = -92, and it takes asset 250 % 8 = 2.
            tree.bounds = AABB(Vector3f(float(t % 100) * 4.0F - 200.0F, 3.0F, float(t / 100) * 4.0F - 100.0F),
                               Vector3f(1.5F, 3.0F, 1.5F));
            tree.asset = assets[t % kAssets];
            SpeedTreeWindManager::PrepareWindProperties(*tree.sheet, false);
        }
        plain.resize(size_t(kTrees) * SpeedTreeWind::kShaderTableFloats);
        // No engine frame may come between the last of these and PlainFrame: it would move the
        // clocks on, and Agree would compare two different frames.
        for (int frame = 0; frame < 5; ++frame)
            EngineFrame();
        PlainFrame();
        ready = Agree();
    }

    void AddZone(int mode, const Vector3f& position, float radius, float main)
    {
        GameObject& go = CreateGameObject("Wind", "Transform", "WindZone", nullptr);
        go.QueryComponentTransform()->SetPosition(position);
        WindZone& zone = *go.QueryComponent<WindZone>();
        zone.SetMode(mode);
        zone.SetRadius(radius);
        zone.SetWindMain(main);
        zone.SetWindPulseMagnitude(0.0F);
    }

    // Update comes before the trees are ticked, and it takes the running time, not the step. The
    // wind pointer is fetched anew on each frame, since a tree's choice between shared and private
    // wind may change.
    void EngineFrame()
    {
        SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
        time += kFrameTime;
        manager.Update(time);
        for (TreeState& tree : trees)
        {
            tree.wind = manager.TickWind(tree.times, tree.local, tree.bounds, *tree.asset);
            SpeedTreeWindManager::FillWindProperties(*tree.sheet, false, tree.wind, tree.times);
        }
    }

    // Advances nothing: called repeatedly without an engine frame between, it writes the same
    // floats again. A tree without wind gets 60 zeros and no clocks.
    void PlainFrame()
    {
        float* out = plain.data();
        for (const TreeState& tree : trees)
        {
            if (tree.wind != nullptr)
                memcpy(out, tree.wind->GetShaderTable(), sizeof(float) * SpeedTreeWind::kShaderTableFloats);
            else
                memset(out, 0, sizeof(float) * SpeedTreeWind::kShaderTableFloats);
            // Must follow the copy, which would otherwise overwrite the clocks. Slot {8, 0, 3}
            // puts clock 3 into float 8 * 4 + 0 = 32 of this tree.
            if (tree.wind != nullptr)
                for (const int* slot : kClockSlots)
                    out[slot[0] * 4 + slot[1]] = tree.times.m_OscillationTimes[slot[2]];
            out += SpeedTreeWind::kShaderTableFloats;
        }
    }

    // Compares bit by bit, with no tolerance, and stops at the first vector that differs. It then
    // checks the scene itself, so that equal but empty results cannot pass.
    bool Agree() const
    {
        size_t locals = 0, blowing = 0;
        for (size_t t = 0; t < trees.size(); ++t)
        {
            const TreeState& tree = trees[t];
            locals += tree.local != nullptr;
            blowing += tree.wind != nullptr;
            for (int v = 0; v < 15; ++v)
            {
                const int at =
                    tree.sheet->FindProperty(Lumivex::FastPropertyName(kNames[v]), ShaderPropertySheet::kVector);
                // The index is tested first, so a property missing from the sheet counts as a
                // difference and is never read. For tree 2 and vector 3 the plain floats start at
                // 2 * 60 + 12 = 132; the 60 must stay equal to kShaderTableFloats.
                if (at < 0 || memcmp(tree.sheet->GetVectorValue(at), &plain[t * 60 + size_t(v) * 4], 16) != 0)
                {
                    fprintf(stderr, "TreeWind: tree %zu's %s differs from the plain loop's\n", t, kNames[v]);
                    return false;
                }
            }
        }
        fprintf(stderr, "TreeWind: %zu of %d trees in wind, %zu with a private wind, %zu private winds\n", blowing,
                kTrees, locals, SpeedTreeWindManager::GetInstance().GetLocalWindCount());
        // Every tree must have wind, and some but not all a private one, so that both kinds of
        // choice are part of what is timed.
        if (blowing != trees.size() || locals == 0 || locals == trees.size())
        {
            fprintf(stderr, "TreeWind: the scene is not the one meant\n");
            return false;
        }
        return true;
    }
};

// The first caller pays for the whole setup and check, so both benchmarks call this before their
// timed loop.
Forest& GetForest()
{
    static Forest forest;
    return forest;
}

void BM_TreeWind_Engine(benchmark::State& state)
{
    Forest& forest = GetForest();
    if (!forest.ready)
    {
        state.SkipWithError("the manager's sheets and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        // The forest's time keeps running across iterations, so each one is a new frame and not a
        // repeat.
        forest.EngineFrame();
        benchmark::ClobberMemory();
    }
}

void BM_TreeWind_PlainLoop(benchmark::State& state)
{
    Forest& forest = GetForest();
    if (!forest.ready)
    {
        state.SkipWithError("the manager's sheets and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        forest.PlainFrame();
        benchmark::DoNotOptimize(forest.plain.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_TreeWind_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeWind_PlainLoop)->Unit(benchmark::kMicrosecond);
// The names are plain strings and must match the registered functions; renaming one means changing
// it here too.
BENCHMARK_COMPARE("BM_TreeWind_Engine", "BM_TreeWind_PlainLoop", "<=2");
