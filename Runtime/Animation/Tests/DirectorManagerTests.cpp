// The director on real frames of the player loop: each clock advances its controllers in its own
// slot, additions made during a stage wait for the next stage, destroyed playables go with their
// subtree at the next stage start, graphs are walked by weight and play state with a topology hash
// that tells the player when the shape changed, and graphs prepared on 1, 2 or 8 workers give the
// same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

// A player whose prepare stage and stage callback the test picks; it records every callback call.
class DirectorTestPlayer : public DirectorPlayer
{
    TAVLO_DECLARE_OBJECT(DirectorTestPlayer, DirectorPlayer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    DirectorTestPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    ~DirectorTestPlayer() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    // One job seen by a recording callback. The frame id is copied while the callback runs, so
    // later ticks of the controller cannot change an entry, and the player pointer is used for
    // comparison by address, not to reach the player.
    struct Call
    {
        DirectorStage stage;
        const DirectorPlayer* player;
        int frameID;
    };
    // Static because a stage callback is a plain function pointer and carries no player object.
    // The list outlives a single test, so SetUp empties it.
    static std::vector<Call> s_Calls;
    // Optional hook that runs at the end of a recording callback, while the director's stage is
    // still executing. That is the moment a test needs to change the graph lists mid-stage. Null
    // means no hook, and SetUp resets it.
    static void (*s_DuringCallback)();

    // Stage in which the graph is prepared. GetStages and SetPrepareStage both read it, so it has
    // to hold its final value before the player is played; NewPlayer sets it together with
    // m_BaseStages before handing the player out.
    DirectorStage m_Stage = kDirectorUpdate;
    bool m_BaseStages = true;
    // Atomic because the topology callback may run on several workers at once, as when 1,000
    // graphs share one player. Relaxed increments are enough: the tests read the total after
    // PlayerLoop has returned, and no other data is published through it.
    std::atomic<int> m_TopologyChanges{0};

    void GetStages(std::vector<StageDesc>& stages) override
    {
        // With the base stages neither recording callback is registered, so s_Calls stays empty
        // for such a player. A test that reads s_Calls must pass baseStages = false to NewPlayer.
        // In the other branch any stage but the fixed one is recorded as an update.
        if (m_BaseStages)
            DirectorPlayer::GetStages(stages);
        else
            stages.push_back(StageDesc{m_Stage == kDirectorFixedUpdate ? &RecordFixed : &RecordUpdate, m_Stage});
    }
    void SetPrepareStage() override
    {
        // The player has no controller until something has been played on it, so the null check
        // lets this be called earlier without effect.
        if (GetPlayableController() != nullptr)
            GetPlayableController()->SetPrepareStage(m_Stage);
    }
    void PostProcessTopologyChangeMultithreaded(const FrameData&, Playable*, int) override
    {
        m_TopologyChanges.fetch_add(1, std::memory_order_relaxed);
    }

private:
    static void Record(DirectorStage stage, std::vector<DirectorJob>& jobs)
    {
        // A stage callback receives its jobs in one list, so one call here can add several
        // entries. In the second frame of the late-join test it adds two, the first player's and
        // then the late one's.
        for (const DirectorJob& job : jobs)
            s_Calls.push_back(Call{stage, job.m_Player, job.m_PlayableController->GetFrameData().m_FrameID});
        // Called after the loop, so a hook that plays another graph neither adds to the entries of
        // this run nor disturbs the iteration over the jobs.
        if (s_DuringCallback != nullptr)
            s_DuringCallback();
    }
    static void RecordFixed(std::vector<DirectorJob>& jobs) { Record(kDirectorFixedUpdate, jobs); }
    static void RecordUpdate(std::vector<DirectorJob>& jobs) { Record(kDirectorUpdate, jobs); }
};
TAVLO_IMPLEMENT_CLASS(DirectorTestPlayer, "DirectorTestPlayer", "", 1542, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(DirectorTestPlayer)
std::vector<DirectorTestPlayer::Call> DirectorTestPlayer::s_Calls;
void (*DirectorTestPlayer::s_DuringCallback)() = nullptr;

namespace
{
// A native playable that remembers what the director called on it.
class RecordingPlayable : public Playable
{
public:
    // The flag is the node's fixed answer to the walk's multithreadable question. It defaults to
    // false, so a graph meant for the workers must pass true for its nodes.
    explicit RecordingPlayable(bool multithreadable = false)
        : Playable(kDirectorPlayerTypeGeneric), m_Multithreadable(multithreadable)
    {
    }
    bool IsMultithreadable() const override { return m_Multithreadable; }
    void PrepareFrame(const FrameData& frame, Playable*) override
    {
        // Plain, unsynchronised fields: one graph's nodes are expected to be prepared by one
        // thread at a time, and tests read the results between frames.
        ++m_Prepares;
        m_LastFrame = frame.m_FrameID;
        m_LastTime = frame.m_Time;
        m_LastStep = frame.m_Time - frame.m_LastTime;
    }
    void Process(int, const FrameData& frame, DirectorPlayer*, void*) override
    {
        ++m_Processes;
        m_LastProcessedFrame = frame.m_FrameID;
    }

    bool m_Multithreadable;
    int m_Prepares = 0;
    int m_Processes = 0;
    // Starts at -1 because 0 is a real value: the preparation done at binding carries frame id 0,
    // and the first tick carries 1. A node that was never prepared can therefore be told from one
    // that was only bound.
    int m_LastFrame = -1;
    int m_LastProcessedFrame = -1;
    double m_LastTime = -1.0;
    double m_LastStep = 0.0;
};

// Counts fixed steps through the callback set in SetUp. It lives outside the fixture because that
// callback captures nothing and so cannot reach the test object.
int s_FixedSteps = 0;

class DirectorFrameTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Frame time from a fake clock: game time by the frame step (scaled), unscaled by the clock.
        m_Clock.Install(0.1);
        m_Time = &m_Clock.Time();
        s_FixedSteps = 0;
        // Must follow Install, which replaces gPlayerLoopCallbacks with an empty set; a callback
        // set before it would be lost. Remove restores the saved set, which also drops this one.
        gPlayerLoopCallbacks.FixedUpdateScriptRunBehaviourFixedUpdate = [] { ++s_FixedSteps; };
        DirectorTestPlayer::s_Calls.clear();
        DirectorTestPlayer::s_DuringCallback = nullptr;
        // Baseline for the leak check in TearDown. Counting the difference rather than expecting
        // zero keeps controllers that already existed out of the result.
        m_LiveControllers = PlayableController::GetLiveCount();
    }
    void TearDown() override
    {
        // The order matters: players go first, then the playables are scheduled, and then one
        // stage runs, since scheduled objects are deleted at a stage's start and not by the
        // scheduling call. The counts are checked after that stage, and the fake clock is removed
        // last, while the engine is still up.
        for (DirectorTestPlayer* player : m_Players)
            DestroySingleObject(player);
        DirectorManager& director = GetDirectorManager();
        // The fixture keeps handles, not raw pointers, because a test may already have had a
        // playable deleted; a handle can tell that its node is gone, where a pointer would dangle.
        for (const HPlayable& handle : m_Made)
            director.ScheduleForDestruction(handle.GetPlayable());
        director.ExecuteStage(kDirectorLateUpdate);
        EXPECT_EQ(m_LiveControllers, PlayableController::GetLiveCount()) << "every controller freed";
        EXPECT_EQ(0u, director.GetAdvanceTimeControllerCount() + director.GetFixedAdvanceTimeControllerCount());
        m_Clock.Remove();
        RuntimeStartupTest::TearDown();
    }

    // Players are appended to m_Players in the order made, and the clock test relies on this by
    // reading m_Players[i] for its case i. Ownership stays with the fixture, which destroys them
    // in TearDown.
    DirectorTestPlayer* NewPlayer(DirectorUpdateMode mode, DirectorStage stage = kDirectorUpdate,
                                  bool baseStages = true)
    {
        auto* player = static_cast<DirectorTestPlayer*>(
            Object::Produce(TypeOf<DirectorTestPlayer>(), 0, kMemBaseObject, kCreateObjectDefault));
        player->SetTimeUpdateMode(mode);
        player->m_Stage = stage;
        player->m_BaseStages = baseStages;
        m_Players.push_back(player);
        return player;
    }
    // Destroyed at the end unless the test destroyed it.
    RecordingPlayable* NewPlayable(bool multithreadable = false)
    {
        // Made on the heap with the director's memory label because the director deletes it in the
        // end. A test must not delete the result itself.
        auto* playable = TAVLO_NEW(RecordingPlayable, kMemDirector)(multithreadable);
        m_Made.push_back(playable->Handle());
        return playable;
    }

    DirectorFrameClock m_Clock;
    TimeManager* m_Time = nullptr;
    std::vector<DirectorTestPlayer*> m_Players;
    std::vector<HPlayable> m_Made;
    int m_LiveControllers = 0;
};

TEST_F(DirectorFrameTest, EachClockAdvancesItsControllersInItsOwnSlot)
{
    // With the frame step of 0.1 the game clock advances 0.05 a frame and the unscaled one 0.1, so
    // four frames give about 0.2 against 0.4. A controller that read the wrong clock would show up
    // as a wrong time.
    m_Time->SetTimeScale(0.5f); // the game clock runs at half the unscaled one
    const float fixedDelta = m_Time->GetFixedDeltaTime();
    const struct
    {
        const char* name;
        DirectorUpdateMode mode;
        DirectorStage stage;
        bool managed; // in the manager's lists at all
    } cases[] = {
        {"game time", kDirectorUpdateModeGameTime, kDirectorUpdate, true},
        {"sound clock", kDirectorUpdateModeDSPClock, kDirectorUpdate, true},
        {"unscaled", kDirectorUpdateModeUnscaledGameTime, kDirectorUpdate, true},
        {"manual", kDirectorUpdateModeManual, kDirectorUpdate, false},
        {"fixed stage, game time", kDirectorUpdateModeGameTime, kDirectorFixedUpdate, true},
        {"fixed stage, unscaled", kDirectorUpdateModeUnscaledGameTime, kDirectorFixedUpdate, true},
    };
    std::vector<RecordingPlayable*> roots;
    for (const auto& c : cases)
    {
        // Player, root and case share one index through the whole test; the expected arrays
        // further down follow the same order.
        DirectorTestPlayer* player = NewPlayer(c.mode, c.stage);
        roots.push_back(NewPlayable());
        player->Play(roots.back()->Handle(), nullptr);
        EXPECT_EQ(1, roots.back()->m_Prepares) << c.name << ": binding prepares once";
        EXPECT_EQ(0, roots.back()->m_LastFrame) << c.name;
    }
    // Of the six cases, three are managed in the update stage and two in the fixed stage. The
    // manual one is in neither list, which is why the counts add up to five.
    EXPECT_EQ(3u, GetDirectorManager().GetAdvanceTimeControllerCount()) << "played outside a stage: in at once";
    EXPECT_EQ(2u, GetDirectorManager().GetFixedAdvanceTimeControllerCount());

    const int frames = 4;
    double game = 0.0, unscaled = 0.0;
    for (int frame = 0; frame < frames; ++frame)
    {
        PlayerLoop();
        game += double(m_Time->GetDeltaTime());
        // Narrowed to float before it is summed, as the expected time has to carry the same
        // rounding as the controller's. The float nearest 0.1 is about 1.5e-9 too large, so four
        // frames drift by about 6e-9, more than the 1e-9 allowed below.
        unscaled += double(float(m_Time->GetUnscaledDeltaTime()));
    }
    // If the two rates were equal, a fixed-stage controller wrongly ticked once a frame would
    // still give the expected numbers. The same holds for the next check: equal clocks would hide
    // a mix-up between them.
    ASSERT_GT(s_FixedSteps, frames) << "the fixed clock steps more often than the frame";
    ASSERT_NE(game, unscaled);
    double fixed = 0.0;
    for (int step = 0; step < s_FixedSteps; ++step)
        fixed += double(fixedDelta);

    // Both fixed-stage cases expect the sum of fixed steps, including the one in unscaled mode: in
    // that slot the fixed delta drives the controller whatever its mode. The manual case stays at
    // 0.
    const double expectedTime[] = {game, game, unscaled, 0.0, fixed, fixed};
    const int expectedFrame[] = {frames, frames, frames, 0, s_FixedSteps, s_FixedSteps};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_NEAR(expectedTime[i], m_Players[i]->GetTime(), 1e-9) << cases[i].name;
        // Prepared in its stage after every tick (and once at binding); processed in the update stage.
        EXPECT_EQ(expectedFrame[i], roots[i]->m_LastFrame) << cases[i].name;
        // Over four frames a managed update-stage root is prepared 4 + 1 = 5 times, a fixed-stage
        // root s_FixedSteps + 1 times, and the manual root just once, at binding.
        EXPECT_EQ(cases[i].managed ? expectedFrame[i] + 1 : 1, roots[i]->m_Prepares) << cases[i].name;
        // Processing follows frames, not fixed steps, so the fixed-stage roots are also processed
        // four times although they were prepared more often.
        EXPECT_EQ(cases[i].managed ? frames : 0, roots[i]->m_Processes) << cases[i].name;
    }
    // No fixed step while the world is not playing: the fixed-stage controllers stand still.
    SetIsWorldPlaying(false);
    const double before = m_Players[4]->GetTime();
    PlayerLoop();
    EXPECT_EQ(before, m_Players[4]->GetTime());
    // The sum in game covers four frames. This fifth frame ticks player 0 once more, so its time
    // must have moved past that sum even though the fixed-stage player stood still.
    EXPECT_NE(game, m_Players[0]->GetTime()) << "the frame clock still runs";
}

TEST_F(DirectorFrameTest, AGraphPlayedDuringAStageJoinsAtTheNextStage)
{
    // Passing false for the base stages registers the recording callback, without which neither
    // s_Calls nor the hook would come into play.
    DirectorTestPlayer* first = NewPlayer(kDirectorUpdateModeGameTime, kDirectorUpdate, false);
    first->Play(NewPlayable()->Handle(), nullptr);
    // Static because the hook is a plain function pointer, so the lambda may not capture. The
    // three variables are assigned or overwritten before their values are checked, so nothing
    // carries over from an earlier run.
    static DirectorTestPlayer* s_Late;
    static Playable* s_LateRoot;
    static size_t s_CountDuring;
    s_Late = NewPlayer(kDirectorUpdateModeGameTime, kDirectorUpdate, false);
    s_LateRoot = NewPlayable();
    DirectorTestPlayer::s_DuringCallback = []
    {
        // Clears itself first so that it runs for the first frame alone. Left in place, it would
        // play the late graph again in the second frame and upset the count of calls.
        DirectorTestPlayer::s_DuringCallback = nullptr;
        s_Late->Play(s_LateRoot->Handle(), nullptr);
        s_CountDuring = GetDirectorManager().GetAdvanceTimeControllerCount();
    };
    PlayerLoop();
    EXPECT_EQ(1u, s_CountDuring) << "not in the lists while the stage runs";
    // The update stage is not the last of the frame: a later stage in the same PlayerLoop takes
    // the waiting controller in. It has then missed this frame's update tick, so its first one
    // comes in the second frame with frame id 1.
    EXPECT_EQ(2u, GetDirectorManager().GetAdvanceTimeControllerCount()) << "added at the next stage's start";
    PlayerLoop();
    // Frame 1: the first player only; frame 2: both, the late one at its first tick.
    ASSERT_EQ(3u, DirectorTestPlayer::s_Calls.size());
    EXPECT_EQ(first, DirectorTestPlayer::s_Calls[0].player);
    EXPECT_EQ(1, DirectorTestPlayer::s_Calls[0].frameID);
    EXPECT_EQ(first, DirectorTestPlayer::s_Calls[1].player);
    EXPECT_EQ(2, DirectorTestPlayer::s_Calls[1].frameID);
    EXPECT_EQ(s_Late, DirectorTestPlayer::s_Calls[2].player);
    EXPECT_EQ(1, DirectorTestPlayer::s_Calls[2].frameID);
}

TEST_F(DirectorFrameTest, ADestroyedRootTakesItsSubtreeAndItsControllerAtTheNextStage)
{
    DirectorTestPlayer* player = NewPlayer(kDirectorUpdateModeGameTime);
    RecordingPlayable* root = NewPlayable();
    RecordingPlayable* mixer = NewPlayable();
    RecordingPlayable* leaf = NewPlayable();
    RecordingPlayable* other = NewPlayable(); // another graph, outside the destroyed tree
    RecordingPlayable* outside = NewPlayable();
    // Connect takes the source first and the target second, so data flows leaf to mixer to root.
    // The second graph, outside to other, is there to show that destruction follows inputs of the
    // scheduled node and does not spread further.
    ASSERT_TRUE(Playable::Connect(mixer, root, 0, 0));
    ASSERT_TRUE(Playable::Connect(leaf, mixer, 0, 0));
    ASSERT_TRUE(Playable::Connect(outside, other, 0, 0));
    // Handles are taken before the destruction because the raw pointers must not be used once the
    // stage below has run.
    const HPlayable handles[] = {root->Handle(), mixer->Handle(), leaf->Handle()};
    player->Play(handles[0], nullptr);
    PlayerLoop();

    DirectorManager& director = GetDirectorManager();
    director.ScheduleForDestruction(root);
    EXPECT_EQ(3u, director.GetPendingDestructionCount()) << "the whole input subtree";
    for (const HPlayable& handle : handles)
        EXPECT_TRUE(handle.IsValid()) << "deleted only at the next stage";
    // Scheduling cuts the links at once while the nodes are still alive. A walk that came between
    // the scheduling and the next stage would find empty slots instead of nodes waiting for
    // deletion.
    EXPECT_TRUE(root->GetInputs()[0].input == nullptr && mixer->GetInputs()[0].input == nullptr);
    director.ExecuteStage(kDirectorLateUpdate);
    for (const HPlayable& handle : handles)
        EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(0u, director.GetAdvanceTimeControllerCount()) << "its controller left first";
    EXPECT_EQ(outside, other->GetInputs()[0].input) << "other graphs keep their nodes";
    PlayerLoop(); // nothing walks the deleted graph (the sanitizer builds see a stray read)
}

TEST_F(DirectorFrameTest, ADestroyedControllerIsFreedWhetherOrNotItPlayed)
{
    // A controller destroyed while stopped was never queued for removal, so nothing freed it.
    const int before = PlayableController::GetLiveCount();
    // Bound by hand and not through a player's Play, so the test controls each step of the
    // controller's life and must call Destroy itself.
    auto* stopped = TAVLO_NEW(PlayableController, kMemDirector)();
    stopped->Bind(NewPlayable(), NewPlayer(kDirectorUpdateModeGameTime), -1, nullptr);
    stopped->Destroy();
    auto* played = TAVLO_NEW(PlayableController, kMemDirector)();
    played->Bind(NewPlayable(), NewPlayer(kDirectorUpdateModeGameTime), -1, nullptr);
    played->Play();
    played->Stop();
    played->Destroy();
    // Destroy does not free on the spot: both controllers still count until a stage starts,
    // whether they were queued by a stop or not.
    EXPECT_EQ(before + 2, PlayableController::GetLiveCount());
    GetDirectorManager().ExecuteStage(kDirectorUpdate);
    EXPECT_EQ(before, PlayableController::GetLiveCount());
}

TEST(DirectorNodes, StartUpNodesComeFirstAndAFreedNodeReturnsOneVersionOn)
{
    // A manager of its own starts with a full, untouched pool, so the counts and versions below do
    // not depend on what other tests did with the shared one.
    DirectorManager manager;
    EXPECT_EQ(size_t(DirectorManager::kPooledNodeCount), manager.GetFreeNodeCount());
    std::vector<HNode*> nodes;
    // One node more than the pool holds, so the last request finds it empty and has to make a new
    // node. The two kinds are told apart by their starting version.
    for (int i = 0; i < DirectorManager::kPooledNodeCount + 1; ++i)
        nodes.push_back(manager.AcquireNode(nullptr));
    for (int i = 0; i < DirectorManager::kPooledNodeCount; ++i)
        EXPECT_EQ(DirectorManager::kPooledNodeVersion, nodes[size_t(i)]->m_Version) << i;
    EXPECT_EQ(HPlayable::kFirstNodeVersion, nodes.back()->m_Version) << "made when the pool ran dry";
    // A handle is a node together with the version it was issued for. Freeing the node makes this
    // pair stale although the node's memory is reused, and the next user of the same node gets a
    // version one higher, so the old handle cannot come back to life.
    const HPlayable stale{nodes.back(), nodes.back()->m_Version};
    manager.FreeNode(nodes.back());
    EXPECT_FALSE(stale.IsValid());
    EXPECT_EQ(nodes.back(), manager.AcquireNode(nullptr)) << "the last freed serves next";
    EXPECT_EQ(HPlayable::kFirstNodeVersion + 1, nodes.back()->m_Version);
    EXPECT_FALSE(HPlayable::Null.IsValid());
    EXPECT_EQ(HPlayable::kFirstNodeVersion, HPlayable::Null.m_Version);
}

TEST(PlayableGraph, ConnectRefusesALoop)
{
    // Connect checked only the two ports, so a script could close a loop and the recursive walks
    // of the graph never ended.
    const char kLoop[] =
        "Cannot connect a playable to an input of itself or of a playable it feeds: the graph would hold a loop";
    RecordingPlayable a, b, c;
    ASSERT_TRUE(Playable::Connect(&b, &a, 0, 0)); // a <- b
    ASSERT_TRUE(Playable::Connect(&c, &b, 0, 0)); // b <- c
    const struct
    {
        const char* name;
        Playable* source;
        Playable* target;
    } loops[] = {{"itself", &a, &a}, {"its direct input", &a, &b}, {"an input two steps down", &a, &c}};
    for (const auto& loop : loops)
    {
        // The sizes are taken before the attempt because the loops table reuses nodes that are
        // already linked; the test compares against them, not against fixed numbers.
        const size_t inputs = loop.target->GetInputs().size(), outputs = loop.source->GetOutputs().size();
        LogCapture log;
        // Output port 1 does not exist on a fresh node, which has port 0 alone. Getting the loop
        // message and not the one about a missing port shows that the loop check comes before the
        // port checks.
        EXPECT_FALSE(Playable::Connect(loop.source, loop.target, 1, 1)) << loop.name;
        EXPECT_EQ(kLoop, log.Text().substr(0, log.Text().find('\n'))) << loop.name;
        EXPECT_EQ(inputs, loop.target->GetInputs().size()) << loop.name << ": nothing changed";
        EXPECT_EQ(outputs, loop.source->GetOutputs().size()) << loop.name;
    }
    RecordingPlayable d;
    EXPECT_TRUE(Playable::Connect(&d, &c, 0, 0)) << "a new leaf is no loop";
    // The nodes live on the stack, so the three links are cut before they leave scope and none is
    // destroyed while another still refers to it.
    Playable::Disconnect(&c, 0);
    Playable::Disconnect(&b, 0);
    Playable::Disconnect(&a, 0);
}

namespace
{
std::string FirstLogLine(const LogCapture& log)
{
    const std::string text = log.Text();
    // If the log holds no line break, find returns npos and substr gives back the whole text, so
    // an empty log yields an empty string.
    return text.substr(0, text.find('\n'));
}
} // namespace

// A new node has no input and one empty output. Port -1 appends an input at weight 1, an existing
// port is filled or emptied keeping its weight, and each end refuses with its own message; a
// refusal of the input side leaves the source's output empty again.
TEST(PlayableGraph, ConnectSetsTheOutputThenTheInputAndUndoesTheOutputWhenTheInputRefuses)
{
    const char kTaken[] =
        "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first";
    const char kNoPort[] = "attempting to explicitely set an output connection to a non-existing port";
    RecordingPlayable target, other, source;
    EXPECT_EQ(0u, target.GetInputs().size());
    ASSERT_EQ(1u, target.GetOutputs().size());
    EXPECT_EQ(nullptr, target.GetOutputs()[0]);
    // A weight of -1 is the answer for a port that does not exist, on either side of the range. It
    // cannot be confused with an emptied port, which keeps its weight.
    EXPECT_EQ(-1.0f, target.GetInputWeight(0)) << "no input yet";

    EXPECT_TRUE(Playable::Connect(nullptr, &target, 0, -1));
    ASSERT_EQ(1u, target.GetInputs().size()) << "a null source appends an empty input";
    EXPECT_EQ(nullptr, target.GetInputs()[0].input);
    EXPECT_EQ(1.0f, target.GetInputWeight(0));
    EXPECT_TRUE(Playable::Connect(&source, &target, -1, -1)) << "output port -1 is port 0";
    ASSERT_EQ(2u, target.GetInputs().size());
    EXPECT_EQ(&source, target.GetInputs()[1].input);
    EXPECT_EQ(1.0f, target.GetInputWeight(1));
    EXPECT_EQ(&target, source.GetOutputs()[0]);
    EXPECT_EQ(-1.0f, target.GetInputWeight(2));
    EXPECT_EQ(-1.0f, target.GetInputWeight(-1));
    EXPECT_TRUE(Playable::Connect(nullptr, &target, 0, 0)) << "a null source empties an existing port";
    EXPECT_TRUE(Playable::Connect(nullptr, nullptr, 0, 0)) << "no target: nothing to do";

    // Only the last row reaches the input side: its output port is good, so the output is set
    // first and must be emptied again when input port -2 is refused. The row with output port -2
    // shows that -1 is the one negative value accepted there.
    const struct
    {
        const char* name;
        Playable* source;
        int sourcePort;
        int targetPort;
        const char* message;
    } refused[] = {
        {"a source that feeds another playable", &source, 0, 0, kTaken},
        {"an output port that does not exist", &other, 1, 0, kNoPort},
        {"a negative output port below -1", &other, -2, 0, kNoPort},
        {"an input port below -1", &other, 0, -2, ""},
    };
    for (const auto& r : refused)
    {
        LogCapture log;
        EXPECT_FALSE(Playable::Connect(r.source, &target, r.sourcePort, r.targetPort)) << r.name;
        EXPECT_EQ(r.message, FirstLogLine(log)) << r.name;
        ASSERT_EQ(2u, target.GetInputs().size()) << r.name << ": nothing changed";
        EXPECT_EQ(nullptr, target.GetInputs()[0].input) << r.name;
        EXPECT_EQ(&source, target.GetInputs()[1].input) << r.name;
        EXPECT_EQ(nullptr, other.GetOutputs()[0]) << r.name << ": the source's output is empty again";
        EXPECT_EQ(&target, source.GetOutputs()[0]) << r.name;
    }

    // Filling a taken port: the source it held no longer feeds the target.
    target.SetInputWeight(1, 0.5f);
    EXPECT_TRUE(Playable::Connect(&other, &target, 0, 1));
    EXPECT_EQ(&other, target.GetInputs()[1].input);
    EXPECT_EQ(0.5f, target.GetInputWeight(1)) << "the port keeps its weight";
    EXPECT_EQ(nullptr, source.GetOutputs()[0]);
    // Source was released when its port was taken over, so its output is free for a new link. The
    // link is appended as port 2, which explains the three inputs counted below.
    EXPECT_TRUE(Playable::Connect(&source, &target, 0, -1)) << "so it may be connected again";

    // Disconnecting keeps the slot and its weight.
    Playable::Disconnect(&target, 1);
    ASSERT_EQ(3u, target.GetInputs().size());
    EXPECT_EQ(nullptr, target.GetInputs()[1].input);
    EXPECT_EQ(0.5f, target.GetInputWeight(1));
    EXPECT_EQ(nullptr, other.GetOutputs()[0]);
    Playable::Disconnect(&target, 2);
}

// The fourth input appended moves the node to a bucket-1 list with its inputs and output.
TEST(PlayableGraph, AppendingTheFourthInputMovesTheNodeToALargerList)
{
    RecordingPlayable output, target;
    RecordingPlayable sources[4];
    // Linked before the inputs are added so that the output is already occupied when the node
    // moves to the larger list, and the move has something to lose.
    ASSERT_TRUE(Playable::Connect(&target, &output, 0, -1));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Playable::Connect(&sources[i], &target, 0, -1));
    // Three inputs still report a capacity of 4, yet the fourth one already raises it to 8. The
    // node changes lists one input earlier than a plain vector of that capacity would grow.
    EXPECT_EQ(4u, target.GetInputs().capacity());
    ASSERT_TRUE(Playable::Connect(&sources[3], &target, 0, -1));
    EXPECT_EQ(8u, target.GetInputs().capacity());
    ASSERT_EQ(4u, target.GetInputs().size());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(&sources[i], target.GetInputs()[size_t(i)].input) << i;
        EXPECT_EQ(1.0f, target.GetInputWeight(i)) << i;
    }
    ASSERT_EQ(1u, target.GetOutputs().size());
    EXPECT_EQ(&output, target.GetOutputs()[0]);
    // The false matters: true would schedule the sources for deletion, and they are stack objects
    // that the director must not delete.
    target.ClearInputs(false);
    Playable::Disconnect(&output, 0);
}

// Clearing disconnects every input and leaves none; destroying clears the whole subtree and
// schedules it, while the cleared node itself stays.
TEST(PlayableGraph, ClearInputsLeavesNoInputAndDestroysTheSubtreeWhenAsked)
{
    DirectorManager& manager = GetDirectorManager();
    // The manager is shared, so anything still waiting from earlier is flushed first. The later
    // expectations of 0 and 3 pending playables count from an empty list.
    manager.DestroyPendingPlayables();
    RecordingPlayable root, kept;
    ASSERT_TRUE(Playable::Connect(&kept, &root, 0, -1));
    // An empty slot beside the real input, to show that clearing removes slots and does not merely
    // disconnect them as Disconnect does.
    ASSERT_TRUE(Playable::Connect(nullptr, &root, 0, -1));
    root.ClearInputs(false);
    EXPECT_EQ(0u, root.GetInputs().size());
    EXPECT_EQ(nullptr, kept.GetOutputs()[0]) << "the input no longer feeds the root";
    EXPECT_FALSE(kept.IsScheduledForDestruction());
    EXPECT_EQ(0u, manager.GetPendingDestructionCount());

    // These three come from the heap because the manager deletes them once they are scheduled,
    // unlike root and kept, which stay owned by the test.
    auto* child = TAVLO_NEW(RecordingPlayable, kMemDirector)();
    auto* grandchild = TAVLO_NEW(RecordingPlayable, kMemDirector)();
    auto* leaf = TAVLO_NEW(RecordingPlayable, kMemDirector)();
    ASSERT_TRUE(Playable::Connect(child, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(grandchild, child, 0, -1));
    ASSERT_TRUE(Playable::Connect(leaf, grandchild, 0, -1));
    const HPlayable handles[] = {child->Handle(), grandchild->Handle(), leaf->Handle()};
    // The clearing goes down all levels: child, grandchild and leaf are each scheduled once, which
    // makes 3, and the links between them are gone before any of them is deleted.
    root.ClearInputs(true);
    EXPECT_EQ(0u, root.GetInputs().size());
    EXPECT_EQ(0u, child->GetInputs().size());
    EXPECT_EQ(0u, grandchild->GetInputs().size());
    EXPECT_TRUE(child->IsScheduledForDestruction());
    EXPECT_TRUE(grandchild->IsScheduledForDestruction());
    EXPECT_TRUE(leaf->IsScheduledForDestruction());
    EXPECT_FALSE(root.IsScheduledForDestruction());
    EXPECT_EQ(3u, manager.GetPendingDestructionCount());
    manager.DestroyPendingPlayables();
    for (const HPlayable& handle : handles)
        EXPECT_FALSE(handle.IsValid());
}

// A generic playable made by the manager has a handle and no script object; ids count up across
// threads without a repeat.
TEST(DirectorNodes, GenericPlayablesComeWithAHandleAndUniqueIdsNeverRepeat)
{
    DirectorManager& manager = GetDirectorManager();
    const HPlayable handle = manager.ConstructPlayableOfClass(nullptr);
    ASSERT_TRUE(handle.IsValid());
    Playable* playable = handle.GetPlayable();
    ASSERT_NE(nullptr, playable);
    EXPECT_EQ(nullptr, playable->GetInstance());
    EXPECT_EQ(0u, playable->GetInputs().size());
    EXPECT_EQ(1u, playable->GetOutputs().size());
    EXPECT_EQ(handle.m_Node, playable->GetNode());
    playable->ScheduleForDestruction();
    manager.DestroyPendingPlayables();
    EXPECT_FALSE(handle.IsValid());

    const uint32_t first = DirectorManager::GenerateUniqueId();
    EXPECT_EQ(first + 1, DirectorManager::GenerateUniqueId());
    constexpr int kThreads = 4, kEach = 2000;
    // One list for each thread, sized before the threads start, so the threads need no lock and
    // the outer vector does not move while they write.
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&ids, t]
            {
                for (int i = 0; i < kEach; ++i)
                    ids[size_t(t)].push_back(DirectorManager::GenerateUniqueId());
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<uint32_t> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
    // Two ids were drawn before the threads, first and first + 1. The 4 * 2000 = 8000 drawn by the
    // threads therefore run from first + 2 to first + 8001, and with no repeats among them those
    // bounds leave no gap either.
    EXPECT_EQ(first + 2, all.front());
    EXPECT_EQ(first + 1 + uint32_t(kThreads * kEach), all.back());
}

// The prepare walk: playing inputs are followed at weight 0 without being prepared, paused ones
// only through a positive weight; every slot counts in the hash.
TEST(PlayableGraph, ThePrepareWalkFollowsWeightsAndPlayStateAndHashesEverySlot)
{
    const struct
    {
        const char* name;
        float weight;
        int childState;
        bool childPrepared;
        bool grandchildPrepared;
        bool grandchildWalked; // its multithreadable answer counts
    } cases[] = {
        {"playing, weight 0", 0.0f, kPlayStatePlaying, false, false, true},
        {"paused, weight 0", 0.0f, kPlayStatePaused, false, false, false},
        {"paused, weight 0.5", 0.5f, kPlayStatePaused, true, true, true},
        {"playing, weight 1", 1.0f, kPlayStatePlaying, true, true, true},
    };
    for (const auto& c : cases)
    {
        // The grandchild is the one node that refuses to be multithreadable, so the walk's final
        // answer reveals whether it was visited at all, even in the case where it is walked but
        // not prepared.
        RecordingPlayable root(true), child(true), grandchild(false);
        ASSERT_TRUE(Playable::Connect(&child, &root, 0, 0));
        ASSERT_TRUE(Playable::Connect(&grandchild, &child, 0, 0));
        child.SetInputWeight(0, 1.0f);
        root.SetInputWeight(0, c.weight);
        child.SetPlayState(c.childState);
        // Set after the child's state because a node's play state is passed on to its inputs. In
        // the other order a paused child would pause the grandchild as well.
        grandchild.SetPlayState(kPlayStatePlaying);
        FrameData frame;
        RecursivePlayableTraverser walk(&RecursivePlayableTraverser::PrepareFrameVisitor, true);
        walk.Traverse(frame, &root, nullptr, nullptr, 0, nullptr, 1.0f);
        EXPECT_EQ(1, root.m_Prepares) << c.name;
        EXPECT_EQ(c.childPrepared ? 1 : 0, child.m_Prepares) << c.name;
        EXPECT_EQ(c.grandchildPrepared ? 1 : 0, grandchild.m_Prepares) << c.name;
        EXPECT_EQ(!c.grandchildWalked, walk.IsMultithreadable()) << c.name;

        // Each slot mixes the pointer it holds (0 when empty) at its own rotation.
        auto rotl = [](uint64_t v, unsigned r) { return r == 0 ? v : (v << r) | (v >> (64 - r)); };
        const uint64_t k = 1181783497276652981ull;
        // Slot i is rotated by i + 1, so slot 0 turns by 1. Both links here sit in slot 0 of their
        // target and are combined with xor.
        uint64_t expected = rotl(uint64_t(reinterpret_cast<uintptr_t>(&child)) * k, 1);
        // The child's slot counts even when the child is not entered, but the child's own slots
        // are hashed only if the walk goes into it. For the paused child at weight 0 the hash is
        // the first term alone.
        if (c.grandchildWalked)
            expected ^= rotl(uint64_t(reinterpret_cast<uintptr_t>(&grandchild)) * k, 1);
        EXPECT_EQ(expected, walk.GetTopologyHash()) << c.name;
        ASSERT_TRUE(Playable::Connect(nullptr, &root, 0, 1)); // an empty slot still counts
        // The same traverser walks a second time and must start its hash afresh. Had it gone on
        // from the first result, the equal terms would cancel under xor and leave 0.
        walk.Traverse(frame, &root, nullptr, nullptr, 0, nullptr, 1.0f);
        EXPECT_EQ(expected, walk.GetTopologyHash()) << c.name << ": an empty slot mixes 0";
        Playable::Disconnect(&child, 0);
        Playable::Disconnect(&root, 0);
    }
}

// A node that writes each question it is asked and each preparation into one shared log.
class LoggingPlayable : public Playable
{
public:
    struct Event
    {
        const Playable* node;
        const Playable* output; // null for a question
        bool operator==(const Event&) const = default;
    };
    // The log is held by reference, so it must outlive the nodes; the test declares it before
    // them.
    LoggingPlayable(std::vector<Event>& log, bool multithreadable)
        : Playable(kDirectorPlayerTypeGeneric), m_Log(log), m_Multithreadable(multithreadable)
    {
    }
    bool IsMultithreadable() const override
    {
        // Writing from a const method is allowed because m_Log is a reference and the constness of
        // the node does not extend to the vector it refers to.
        m_Log.push_back(Event{this, nullptr});
        return m_Multithreadable;
    }
    void PrepareFrame(const FrameData&, Playable* output) override { m_Log.push_back(Event{this, output}); }
    std::vector<Event>& m_Log;
    bool m_Multithreadable;
};

// What the walk must do, written as the plain recursion over the graph.
void ExpectedWalk(Playable* node, Playable* output, float weight, bool& multithreadable, uint64_t& hash,
                  std::vector<LoggingPlayable::Event>& log, int depth, int& deepestPrepared)
{
    // Once a node has refused, the answer is settled and no later node is asked, so the log holds
    // no more questions after that point. The field is read directly because calling
    // IsMultithreadable would write into the log under test.
    if (multithreadable)
    {
        log.push_back({node, nullptr});
        multithreadable = static_cast<LoggingPlayable*>(node)->m_Multithreadable;
    }
    // The weight here is the product of all slot weights from the root down. One zero on the path
    // stops the preparation of everything below it, though not the walk itself.
    if (weight > 0.0f)
    {
        log.push_back({node, output});
        deepestPrepared = std::max(deepestPrepared, depth);
    }
    const std::vector<Playable::InputPort>& inputs = node->GetInputs();
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        Playable* input = inputs[i].input;
        const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(input)) * 1181783497276652981ull;
        // Slot 0 turns by 1, slot 62 by 63, slot 63 by 0 and slot 64 by 1 again. The modulo keeps
        // both shifts below 64, with the zero turn handled apart.
        const unsigned r = unsigned((i + 1) % 64);
        hash ^= r == 0 ? mixed : (mixed << r) | (mixed >> (64 - r));
        // Whether an input is entered depends on its own slot weight or play state, not on the
        // product. Below a playing input at weight 0, an input weighted 1 is thus still walked
        // with 0 * 1 = 0 and not prepared.
        if (input != nullptr && (inputs[i].weight > 0.0f || input->GetPlayState() == kPlayStatePlaying))
            ExpectedWalk(input, node, weight * inputs[i].weight, multithreadable, hash, log, depth + 1,
                         deepestPrepared);
    }
}

// Deep and wide graphs, far deeper than any walk keeps on its own: every node is asked and
// prepared in the order of the recursion, each with its own output, and the hash is the same.
TEST(PlayableGraph, ThePrepareWalkOfDeepAndWideGraphsKeepsTheOrderOfTheRecursion)
{
    const struct
    {
        const char* name;
        int nodes;
        int (*parentOf)(int node);
        int refusingNode; // the first node that answers not multithreadable (-1: none)
        int deepestPrepared;
    } cases[] = {
        {"a chain of 200", 200, [](int i) { return i - 1; }, -1, 99},
        {"a chain with a leaf beside every link", 160, [](int i) { return i % 2 == 1 ? std::max(0, i - 2) : i - 1; },
         150, 79},
        {"a tree of four inputs a node", 300, [](int i) { return (i - 1) / 4; }, 40, 4},
        {"three chains of 70 below one root", 211, [](int i) { return std::max(0, i - 3); }, 5, 69},
    };
    for (const auto& c : cases)
    {
        std::vector<LoggingPlayable::Event> log;
        std::vector<std::unique_ptr<LoggingPlayable>> nodes;
        for (int i = 0; i < c.nodes; ++i)
            nodes.push_back(std::make_unique<LoggingPlayable>(log, i != c.refusingNode));
        // Node i feeds the next port of its parent, made before it, an empty slot now and then; the
        // slots weigh 0.5 or 1, but leaves at weight 0 (paused, or playing: walked, not prepared)
        // and one subtree at weight 0 (walked, not prepared).
        struct Slot
        {
            Playable* parent;
            int port;
        };
        std::vector<Slot> slots(size_t(c.nodes), Slot{nullptr, 0});
        std::vector<int> ports(size_t(c.nodes), 0);
        for (int i = 1; i < c.nodes; ++i)
        {
            // Each parentOf gives an index below i, so the parent already exists and the graph
            // cannot contain a loop. In the chain with side leaves, node 4 and node 5 both hang on
            // node 3, and the odd nodes form the spine.
            const int target = c.parentOf(i);
            Playable* parent = nodes[size_t(target)].get();
            // The empty slot goes in just before the node's own and shifts it by one. In the plain
            // chain, node 3 lands on port 1 of node 2, so its hash term turns by 2 and not by 1.
            if (i % 7 == 3)
            {
                ASSERT_TRUE(Playable::Connect(nullptr, parent, 0, ports[size_t(target)]++)) << c.name;
            }
            slots[size_t(i)] = Slot{parent, ports[size_t(target)]++};
            ASSERT_TRUE(Playable::Connect(nodes[size_t(i)].get(), parent, 0, slots[size_t(i)].port)) << c.name;
        }
        // In the order made: a node's play state reaches its inputs, all made after it.
        for (int i = 1; i < c.nodes; ++i)
        {
            const bool leaf = nodes[size_t(i)]->GetInputs().empty();
            // The node halfway through loses its weight whether it is a leaf or not. In the chain
            // of 200 that is node 100, so nodes 100 to 199 are walked without being prepared and
            // the deepest prepared node is at depth 99.
            const bool unweighted = (leaf && i % 5 == 0) || i == c.nodes / 2;
            slots[size_t(i)].parent->SetInputWeight(slots[size_t(i)].port,
                                                    unweighted ? 0.0f : (i % 3 == 0 ? 0.5f : 1.0f));
            // Paused nodes with inputs, such as 11 in the chain, keep a positive weight and must
            // still be followed. Leaves whose index is a multiple of 10 are paused at weight 0, so
            // the walk must leave them out.
            nodes[size_t(i)]->SetPlayState((leaf && i % 10 == 0) || i % 10 == 1 ? kPlayStatePaused
                                                                                  : kPlayStatePlaying);
        }
        bool multithreadable = true;
        uint64_t hash = 0;
        std::vector<LoggingPlayable::Event> expected;
        int deepestPrepared = 0;
        ExpectedWalk(nodes[0].get(), nullptr, 1.0f, multithreadable, hash, expected, 0, deepestPrepared);
        // These two checks keep the comparison from being empty: a graph that is barely walked, or
        // prepared just near the root, would make both logs agree without testing depth.
        ASSERT_GT(expected.size(), size_t(c.nodes / 2)) << c.name;
        ASSERT_GE(deepestPrepared, c.deepestPrepared) << c.name;

        FrameData frame;
        RecursivePlayableTraverser walk(&RecursivePlayableTraverser::PrepareFrameVisitor, true);
        walk.Traverse(frame, nodes[0].get(), nullptr, nullptr, 0, nullptr, 1.0f);
        EXPECT_EQ(hash, walk.GetTopologyHash()) << c.name;
        EXPECT_EQ(multithreadable, walk.IsMultithreadable()) << c.name;
        // Has to be fatal, since the loop below indexes both logs by the same position.
        ASSERT_EQ(expected.size(), log.size()) << c.name;
        for (size_t e = 0; e < log.size(); ++e)
            ASSERT_TRUE(expected[e] == log[e]) << c.name << ": event " << e;
        // All links are cut before the owning pointers release the nodes, from the last made back
        // to the root.
        for (int i = c.nodes - 1; i >= 0; --i)
            for (int port = int(nodes[size_t(i)]->GetInputs().size()) - 1; port >= 0; --port)
                Playable::Disconnect(nodes[size_t(i)].get(), port);
    }
}

TEST_F(DirectorFrameTest, APlayerHearsOfAChangedGraphOncePerChange)
{
    DirectorTestPlayer* player = NewPlayer(kDirectorUpdateModeGameTime);
    RecordingPlayable* root = NewPlayable();
    RecordingPlayable* input = NewPlayable();
    player->Play(root->Handle(), nullptr);
    PlayerLoop();
    // The shape a graph has when it is first played is the starting point and is not reported as a
    // change.
    EXPECT_EQ(0, player->m_TopologyChanges.load());
    ASSERT_TRUE(Playable::Connect(input, root, 0, 0));
    PlayerLoop();
    EXPECT_EQ(1, player->m_TopologyChanges.load());
    PlayerLoop();
    EXPECT_EQ(1, player->m_TopologyChanges.load()) << "the same shape again";
    EXPECT_EQ(0u, player->GetPlayableController()->GetFrameData().m_Flags) << "the tick clears the flag";
    // Losing the input empties the root's slot, which brings the hash back to what it was before
    // the connection. It is still reported, because the comparison is with the shape of the
    // previous walk, not with the first one.
    GetDirectorManager().ScheduleForDestruction(input);
    PlayerLoop();
    EXPECT_EQ(2, player->m_TopologyChanges.load());
}

// 1,000 ten-node graphs prepared on the workers: the same frames, times and shape changes
// whatever the number of workers.
TEST_F(DirectorFrameTest, GraphsPreparedOnWorkersGiveTheSameResultsWithOneTwoAndEightWorkers)
{
    const int kGraphs = 1000, kNodes = 10, kFrames = 3;
    auto run = [&](int workers)
    {
        // The old job system has to go before a queue with another number of workers is made, so
        // that the run uses exactly that many.
        DestroyJobSystem();
        CreateJobQueue("Job", "Worker", workers);
        // All 1,000 controllers share this one player, so its topology counter receives increments
        // from several workers.
        DirectorTestPlayer* player = NewPlayer(kDirectorUpdateModeGameTime);
        std::vector<PlayableController*> controllers;
        std::vector<std::vector<RecordingPlayable*>> graphs(kGraphs);
        for (int g = 0; g < kGraphs; ++g)
        {
            std::vector<RecordingPlayable*>& nodes = graphs[size_t(g)];
            for (int n = 0; n < kNodes; ++n)
                nodes.push_back(n == 0 ? NewPlayable(true) : NewPlayable(true));
            // A chain with a side branch every third node, weights by position.
            for (int n = 1; n < kNodes; ++n)
            {
                // Node 1 carries nodes 2 and 3, node 4 hangs on 3 and carries 5 and 6, and node 7
                // hangs on 6 and carries 8 and 9.
                Playable* parent = nodes[size_t(n % 3 == 0 ? n - 2 : n - 1)];
                const int port = int(parent->GetInputs().size());
                EXPECT_TRUE(Playable::Connect(nodes[size_t(n)], parent, 0, port));
                // The weights cycle through 0, 0.25, 0.5 and 0.75, shifted by the graph's number.
                // Neighbouring graphs therefore have their zero slots in different places and
                // prepare different sets of nodes.
                parent->SetInputWeight(port, float((n + g) % 4) * 0.25f);
            }
            auto* controller = TAVLO_NEW(PlayableController, kMemDirector)();
            controller->SetTimeUpdateMode(kDirectorUpdateModeGameTime);
            controller->Bind(nodes[0], player, -1, nullptr);
            controller->Play();
            controllers.push_back(controller);
        }
        // Guards the purpose of the test: all nodes answer multithreadable, so each graph must
        // count as a job here. Graphs that fell out of this list would make the comparison between
        // worker counts meaningless.
        EXPECT_EQ(size_t(kGraphs), GetDirectorManager().GetPrepareJobCount(kDirectorUpdate, true));
        uint64_t hash = 1469598103934665603ull;
        // The multiplication after each xor makes the result depend on order. The values are mixed
        // on the main thread in a fixed order of graphs and nodes, so the order in which workers
        // finish has no influence.
        auto mix = [&](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Some graphs change shape between frames.
            for (int g = frame; g < kGraphs; g += 7)
                Playable::Disconnect(graphs[size_t(g)][1], 0);
            PlayerLoop();
            for (const auto& nodes : graphs)
                for (const RecordingPlayable* node : nodes)
                {
                    mix(uint64_t(node->m_Prepares));
                    mix(uint64_t(int64_t(node->m_LastFrame)));
                    mix(uint64_t(node->m_LastTime * 1e6));
                }
        }
        // A plain total of changes, not the topology hashes themselves: those are built from node
        // addresses, which may differ between runs.
        mix(uint64_t(player->m_TopologyChanges.load()));
        for (PlayableController* controller : controllers)
            controller->Destroy();
        // Runs the removals now, so that this run's controllers are gone before the next run
        // counts its prepare jobs and replaces the workers.
        GetDirectorManager().ExecuteStage(kDirectorUpdate);
        return hash;
    };
    const uint64_t one = run(1);
    EXPECT_EQ(one, run(2));
    EXPECT_EQ(one, run(8));
    // Puts the default job system back, so later tests do not inherit the eight workers.
    DestroyJobSystem();
    CreateJobSystem();
}
} // namespace
