// One frame of the player loop with the player's 48 forwarders filled (trivial bodies) beside a
// plain loop over the same 87 frame slots as an array of function pointers with the same null
// tests. No time manager exists, so no fixed step runs in either.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
// Both loops raise this one counter through Forwarder, so the constructor of Scene can compare
// them by zeroing it before each run. Nothing resets it once timing starts; there it only gives
// the calls a visible effect.
long g_Calls = 0;

// Stands in for every filled slot on both sides, so the two loops differ in how they reach the
// call and not in what the call does.
void Forwarder()
{
    ++g_Calls;
}

using Slot = PlayerLoopCallbacks::Callback PlayerLoopCallbacks::*;

// The player's own rows of the frame table.
const Slot kPlayerSlots[] = {&PlayerLoopCallbacks::InitializationPlayerUpdateTime,
                             &PlayerLoopCallbacks::InitializationAsyncUploadTimeSlicedUpdate,
                             &PlayerLoopCallbacks::EarlyUpdateGpuTimestamp,
                             &PlayerLoopCallbacks::EarlyUpdateExecuteMainThreadJobs,
                             &PlayerLoopCallbacks::EarlyUpdateProcessMouseInWindow,
                             &PlayerLoopCallbacks::EarlyUpdateClearLines,
                             &PlayerLoopCallbacks::EarlyUpdatePresentBeforeUpdate,
                             &PlayerLoopCallbacks::EarlyUpdateResetFrameStatsAfterPresent,
                             &PlayerLoopCallbacks::EarlyUpdateUpdateAllTavloWebStreams,
                             &PlayerLoopCallbacks::EarlyUpdateUpdatePreloading,
                             &PlayerLoopCallbacks::EarlyUpdateRendererNotifyInvisible,
                             &PlayerLoopCallbacks::EarlyUpdatePlayerCleanupCachedData,
                             &PlayerLoopCallbacks::EarlyUpdateUpdateInputManager,
                             &PlayerLoopCallbacks::EarlyUpdateScriptRunDelayedStartupFrame,
                             &PlayerLoopCallbacks::FixedUpdateClearLines,
                             &PlayerLoopCallbacks::FixedUpdateScriptRunBehaviourFixedUpdate,
                             &PlayerLoopCallbacks::FixedUpdateScriptRunDelayedFixedFrameRate,
                             &PlayerLoopCallbacks::PreUpdateCheckTexFieldInput,
                             &PlayerLoopCallbacks::PreUpdateSendMouseEvents,
                             &PlayerLoopCallbacks::UpdateScriptRunBehaviourUpdate,
                             &PlayerLoopCallbacks::UpdateScriptRunDelayedDynamicFrameRate,
                             &PlayerLoopCallbacks::PreLateUpdateUpdateNetwortManager,
                             &PlayerLoopCallbacks::PreLateUpdateUpdateMasterServerInterface,
                             &PlayerLoopCallbacks::PreLateUpdateScriptRunBehaviourLateUpdate,
                             &PlayerLoopCallbacks::PostLateUpdatePlayerSendFrameStarted,
                             &PlayerLoopCallbacks::PostLateUpdateScriptRunDelayedDynamicFrameRate,
                             &PlayerLoopCallbacks::PostLateUpdatePlayerUpdateCanvases,
                             &PlayerLoopCallbacks::PostLateUpdateUpdateSubstance,
                             &PlayerLoopCallbacks::PostLateUpdateUpdateAllRenderers,
                             &PlayerLoopCallbacks::PostLateUpdateUpdateAllSkinnedMeshes,
                             &PlayerLoopCallbacks::PostLateUpdateExecuteOneJobInMainThread,
                             &PlayerLoopCallbacks::PostLateUpdatePlayerEmitCanvasGeometry,
                             &PlayerLoopCallbacks::PostLateUpdateFinishFrameRendering,
                             &PlayerLoopCallbacks::PostLateUpdateBatchModeUpdate,
                             &PlayerLoopCallbacks::PostLateUpdatePlayerSendFrameComplete,
                             &PlayerLoopCallbacks::PostLateUpdateUpdateCaptureScreenshot,
                             &PlayerLoopCallbacks::PostLateUpdatePresentAfterDraw,
                             &PlayerLoopCallbacks::PostLateUpdateClearImmediateRenderers,
                             &PlayerLoopCallbacks::PostLateUpdatePlayerSendFramePostPresent,
                             &PlayerLoopCallbacks::PostLateUpdateUpdateResolution,
                             &PlayerLoopCallbacks::PostLateUpdateInputEndFrame,
                             &PlayerLoopCallbacks::PostLateUpdateGUIClearEvents,
                             &PlayerLoopCallbacks::PostLateUpdateShaderHandleErrors,
                             &PlayerLoopCallbacks::PostLateUpdateResetInputAxis,
                             &PlayerLoopCallbacks::PostLateUpdateMemoryFrameMaintenance,
                             &PlayerLoopCallbacks::PostLateUpdateExecuteGameCenterCallbacks,
                             &PlayerLoopCallbacks::PostLateUpdateSwapDynamicVBOBuffers,
                             &PlayerLoopCallbacks::PostLateUpdateProfilerEndFrame};
// The array takes its size from its initializer, while Scene spells out 48 in its own arithmetic.
// A row added or dropped stops the build here instead of skewing the spread of the peer's slots.
static_assert(sizeof(kPlayerSlots) / sizeof(kPlayerSlots[0]) == 48, "the player fills 48 slots");
// The fixed-step rows are left out of the peer: no fixed step runs here.
constexpr int kFixedForwarders = 3;
// 87 - 11 = 76 entries, of which 48 - 3 = 45 receive Forwarder and 31 stay null, so the peer's
// null test goes both ways.
constexpr int kFrameSlots = 87 - 11;

// Construction order matters: the global callback table and the peer array are both filled before
// either loop is run and counted.
struct Scene
{
    // The empty initializer makes every entry null; the constructor then fills only some, and
    // RunPeer skips the rest.
    PlayerLoopCallbacks::Callback peer[kFrameSlots] = {};
    Scene()
    {
        // The whole global table is replaced first, so callbacks registered earlier do not add
        // work to the timed frame.
        gPlayerLoopCallbacks = PlayerLoopCallbacks();
        for (Slot slot : kPlayerSlots)
            gPlayerLoopCallbacks.*slot = Forwarder;
        // Spreads the 45 forwarders evenly over the 76 entries by integer division: i = 0, 1, 2
        // gives 0, 1, 3, and the last, i = 44, gives 3344 / 45 = 74. As there are more entries
        // than forwarders, no two values of i share an index, and none passes the end.
        for (int i = 0; i < 48 - kFixedForwarders; ++i)
            peer[i * kFrameSlots / (48 - kFixedForwarders)] = Forwarder;
        g_Calls = 0;
        PlayerLoop();
        const long loopCalls = g_Calls;
        g_Calls = 0;
        RunPeer();
        // Comparing the two counts alone would accept two loops that both called nothing, so the
        // count must also be exactly 45. A fixed step running inside PlayerLoop would call the
        // three FixedUpdate forwarders too and fail here.
        if (loopCalls != g_Calls || loopCalls != 48 - kFixedForwarders)
        {
            fprintf(stderr, "call counts differ: loop %ld, peer %ld\n", loopCalls, g_Calls);
            // Ends the whole program, so no time is reported for loops that do different work.
            abort();
        }
    }
    void RunPeer()
    {
        for (PlayerLoopCallbacks::Callback callback : peer)
        {
            // The volatile copy makes the compiler load the pointer for the test and again for the
            // call, so it cannot use what it knows of the array to drop the test or inline
            // Forwarder.
            PlayerLoopCallbacks::Callback volatile target = callback;
            if (target != nullptr)
                target();
        }
    }
};

// The scene is built on the first call, by whichever benchmark runs first, and the other reuses
// it.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_PlayerLoop(benchmark::State& state)
{
    // Called for its side effect: the constructor fills the global table that PlayerLoop reads. It
    // stays outside the loop so that setup and the count check are not timed.
    GetScene();
    for (auto _ : state)
        PlayerLoop();
    benchmark::DoNotOptimize(g_Calls);
}
BENCHMARK(BM_PlayerLoop);

void BM_FunctionPointerLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        scene.RunPeer();
        // A compiler barrier after each pass, which keeps the counter's updates from being merged
        // across iterations.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(g_Calls);
}
BENCHMARK(BM_FunctionPointerLoop);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same 87 slots with the same null tests: at or better than the plain loop.
BENCHMARK_COMPARE("BM_PlayerLoop", "BM_FunctionPointerLoop", "<=1.0");
