#pragma once
// The clock and frame state of one played graph, and the records the director manager hands its
// players: a controller owns the local time and the frame data of its graph and lists the root
// playables it drives for which players; the manager advances it and prepares its graphs in the
// controller's prepare stage, then calls each player's stage callbacks with its bindings.
//
// Bind, Play, Stop, Destroy, SetTime and the settings run on the main thread; Tick runs on a
// worker (one controller per job) and PrepareFrame on a worker for a multithreadable binding.
#include <cstdint>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

class DirectorPlayer;
class Playable;
class PlayableController;

enum DirectorStage
{
    kDirectorFixedUpdate = 0,
    kDirectorFixedUpdatePostPhysics = 1,
    kDirectorUpdate = 2,
    kDirectorUpdateAnimationBegin = 3,
    kDirectorUpdateAnimationEnd = 4,
    kDirectorLateUpdate = 5,
    kDirectorRenderImage = 6,
    kDirectorStageCount = 7
};

enum DirectorUpdateMode
{
    kDirectorUpdateModeDSPClock = 0,
    kDirectorUpdateModeGameTime = 1,
    kDirectorUpdateModeUnscaledGameTime = 2,
    kDirectorUpdateModeManual = 3
};

// Handed to every playable call of a frame.
struct FrameData
{
    enum Flags : uint32_t
    {
        kTopologyChanged = 1u << 0
    };
    int32_t m_FrameID = 0;    // ticks since the graph was bound
    double m_Time = 0.0;      // local time, seconds
    double m_LastTime = 0.0;  // m_Time before the last tick
    float m_TimeScale = 0.0f; // the engine's time scale at the last tick
    bool m_IsMultithreadable = true;
    uint32_t m_Flags = 0; // cleared by every tick
    MonoObject* m_PlayerData = nullptr;
};

// One binding as the manager's stages see it.
struct DirectorJob
{
    PlayableController* m_PlayableController = nullptr;
    DirectorPlayer* m_Player = nullptr;
    int m_OutputPort = 0;
    Playable* m_Playable = nullptr;
    uint64_t m_TopologyHash = 0; // the hash of the last prepare step (prepare arrays only)
};

using DirectorStageCallback = void (*)(std::vector<DirectorJob>& jobs);

// One stage registration of a player: the callback is called once per stage with every binding
// that registered it.
struct StageDesc
{
    DirectorStageCallback m_Callback = nullptr;
    DirectorStage m_Stage = kDirectorUpdate;
};

class PlayableController
{
public:
    PlayableController();
    ~PlayableController();
    // Controllers alive in the process: a destroyed one must not outlive its removal.
    static int GetLiveCount();
    PlayableController(const PlayableController&) = delete;
    PlayableController& operator=(const PlayableController&) = delete;

    // Adds a binding and prepares its graph once at frame 0 (a null playable or player is refused
    // with a logged error). A negative port binds output port 0.
    void Bind(Playable* playable, DirectorPlayer* player, int outputPort, MonoObject* playerData);
    // Hands the controller to the director manager (unless manual) and marks it playing.
    void Play();
    void Stop();
    // Marks it destroyed and queues its removal: the manager frees it when it processes the removal.
    void Destroy();

    void Tick(float step);
    void SetTime(double time) { m_FrameData.m_Time = time; }
    double GetTime() const { return m_FrameData.m_Time; }
    // The prepare traversal from playable; hash receives its topology hash.
    void PrepareFrame(Playable* playable, uint64_t& hash);

    void GetBindingInfo(std::vector<DirectorPlayer*>& players, std::vector<Playable*>& playables,
                        std::vector<int>& ports) const;
    const std::vector<uint64_t>& GetTopologyHashes() const { return m_TopologyHashes; }
    const std::vector<DirectorPlayer*>& GetPlayers() const { return m_Players; }
    FrameData& GetFrameData() { return m_FrameData; }
    const FrameData& GetFrameData() const { return m_FrameData; }

    // Ignored while playing: the manager files a controller under its stage when it is added.
    void SetPrepareStage(DirectorStage stage);
    DirectorStage GetPrepareStage() const { return m_PrepareStage; }
    // Manual takes the controller out of the manager at once.
    void SetTimeUpdateMode(DirectorUpdateMode mode);
    DirectorUpdateMode GetTimeUpdateMode() const { return m_TimeUpdateMode; }

    bool DoesPlayableExists(const Playable* playable) const;
    bool IsPlaying() const { return m_IsPlaying; }
    bool IsDestroyed() const { return m_IsDestroyed; }

private:
    DirectorUpdateMode m_TimeUpdateMode = kDirectorUpdateModeDSPClock;
    std::vector<DirectorPlayer*> m_Players;
    std::vector<Playable*> m_Playables;
    std::vector<uint64_t> m_TopologyHashes;
    std::vector<int> m_OutputPorts;
    FrameData m_FrameData;
    DirectorStage m_PrepareStage = kDirectorUpdate;
    bool m_IsPlaying = false;
    bool m_IsDestroyed = false;
    ScriptingGCHandle m_PlayerDataHandle = kInvalidScriptingGCHandle;
};
