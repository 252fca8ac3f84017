/*
 * Keeps the clock and frame data of one played graph and passes the controller in and out of the
 * director manager. Bind records a root playable with its player and port and runs one prepare
 * traversal at once; Play and Stop then queue the controller for adding to or removal from the
 * manager. Tick moves the frame data on, and PrepareFrame hands that same data to the traversal,
 * so a frame's tick has to come before its prepare. Destroy only marks and queues the controller.
 */
#include "Runtime/Animation/Director/PlayableController.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Relaxed order is enough here because the counter orders no other memory; only its own value has
// to be exact.
std::atomic<int> s_LiveControllers{0};
}

PlayableController::PlayableController()
{
    s_LiveControllers.fetch_add(1, std::memory_order_relaxed);
}

int PlayableController::GetLiveCount()
{
    return s_LiveControllers.load(std::memory_order_relaxed);
}

PlayableController::~PlayableController()
{
    s_LiveControllers.fetch_sub(1, std::memory_order_relaxed);
    // Destroy resets the handle to invalid after freeing it, so a controller that went through
    // Destroy doesn't free it a second time here.
    if (m_PlayerDataHandle != kInvalidScriptingGCHandle)
        scripting_gchandle_free(m_PlayerDataHandle);
}

void PlayableController::Bind(Playable* playable, DirectorPlayer* player, int outputPort, MonoObject* playerData)
{
    if (playable == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (player == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    // The players, ports, playables and topology hashes are parallel arrays: index i in each
    // describes the same binding. Both null checks come before the first push, so a refused call
    // leaves them the same length.
    m_Players.push_back(player);
    // A playable has one output.
    m_OutputPorts.push_back(outputPort < 0 ? 0 : outputPort);
    m_Playables.push_back(playable);
    m_FrameData.m_FrameID = 0;
    // There is one player data handle per controller, not per binding, so the latest Bind replaces
    // the object of an earlier one.
    if (m_PlayerDataHandle != kInvalidScriptingGCHandle)
        scripting_gchandle_free(m_PlayerDataHandle);
    m_PlayerDataHandle = playerData != nullptr ? scripting_gchandle_new(playerData) : kInvalidScriptingGCHandle;

    RecursivePlayableTraverser traverser(&RecursivePlayableTraverser::PrepareFrameVisitor, true);
    traverser.Traverse(m_FrameData, playable, nullptr, nullptr, 0, nullptr, 1.0f);
    m_FrameData.m_IsMultithreadable = traverser.IsMultithreadable();
    m_TopologyHashes.push_back(traverser.GetTopologyHash());
}

void PlayableController::Play()
{
    if (m_IsPlaying)
        return;
    m_FrameData.m_PlayerData =
        m_PlayerDataHandle != kInvalidScriptingGCHandle ? scripting_gchandle_get_target(m_PlayerDataHandle) : nullptr;
    if (m_TimeUpdateMode != kDirectorUpdateModeManual)
        GetDirectorManager().ScheduleForAdd(this);
    m_IsPlaying = true;
}

void PlayableController::Stop()
{
    if (!m_IsPlaying)
        return;
    GetDirectorManager().ScheduleForRemoval(this);
    m_IsPlaying = false;
}

void PlayableController::Destroy()
{
    // The flag must be set before the removal is queued, since it is what tells a destroyed
    // controller from a merely stopped one.
    m_IsDestroyed = true;
    if (m_PlayerDataHandle != kInvalidScriptingGCHandle)
        scripting_gchandle_free(m_PlayerDataHandle);
    m_PlayerDataHandle = kInvalidScriptingGCHandle;
    m_FrameData.m_PlayerData = nullptr;
    // Queued even when stopped: the manager is the one that frees a destroyed controller, and
    // removing one that is not in its lists only frees it.
    GetDirectorManager().ScheduleForRemoval(this);
    m_IsPlaying = false;
}

// A time manager is always there in the player; without one the last time scale stays.
void PlayableController::Tick(float step)
{
    m_FrameData.m_Flags = 0;
    if (const TimeManager* time = GetTimeManagerPtr())
        m_FrameData.m_TimeScale = time->GetTimeScale();
    m_FrameData.m_FrameID += 1;
    // The old time has to be saved before the step is added: with m_Time 2.0 and a step of 0.5,
    // m_LastTime becomes 2.0 and m_Time 2.5. The step is added as given; the time scale is
    // recorded, not multiplied in.
    m_FrameData.m_LastTime = m_FrameData.m_Time;
    m_FrameData.m_Time += double(step);
}

void PlayableController::PrepareFrame(Playable* playable, uint64_t& hash)
{
    RecursivePlayableTraverser traverser(&RecursivePlayableTraverser::PrepareFrameVisitor, true);
    // Bind has already settled m_IsMultithreadable, and this traversal leaves it as it is.
    traverser.SkipMultithreadableQuestion();
    traverser.Traverse(m_FrameData, playable, nullptr, nullptr, 0, nullptr, 1.0f);
    hash = traverser.GetTopologyHash();
}

void PlayableController::GetBindingInfo(std::vector<DirectorPlayer*>& players, std::vector<Playable*>& playables,
                                        std::vector<int>& ports) const
{
    players = m_Players;
    playables = m_Playables;
    ports = m_OutputPorts;
}

void PlayableController::SetPrepareStage(DirectorStage stage)
{
    if (!m_IsPlaying)
        m_PrepareStage = stage;
}

void PlayableController::SetTimeUpdateMode(DirectorUpdateMode mode)
{
    if (mode == kDirectorUpdateModeManual)
        GetDirectorManager().RemoveFromManager(this);
    m_TimeUpdateMode = mode;
}

// Looks at the bound root playables only, not at the nodes below them.
bool PlayableController::DoesPlayableExists(const Playable* playable) const
{
    return std::find(m_Playables.begin(), m_Playables.end(), playable) != m_Playables.end();
}
