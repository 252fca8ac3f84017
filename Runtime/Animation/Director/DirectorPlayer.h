#pragma once
// The component that plays a playable graph (the animator derives from it). Playing makes a new
// controller that owns the graph's clock and frame data and hands it to the director manager; the
// player's stage callbacks (by default one that processes the graph in the update stage) then run
// with its bindings every frame. Main thread, except PostProcessTopologyChangeMultithreaded, which
// runs on the thread that prepared the binding.
#include <vector>

#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/Behaviour.h"

class DirectorPlayer : public Behaviour
{
    TAVLO_DECLARE_OBJECT(DirectorPlayer, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~DirectorPlayer() override { ThreadedCleanup(); }

    // Appends the player's stage callbacks: by default OnProcessStage in the update stage.
    virtual void GetStages(std::vector<StageDesc>& stages);
    // A binding's graph changed shape since its last prepare step.
    virtual void PostProcessTopologyChangeMultithreaded(const FrameData&, Playable*, int) {}
    // The clock the next Play's controller follows (manual: the manager never advances it).
    virtual void SetTimeUpdateMode(DirectorUpdateMode mode) { m_TimeUpdateMode = mode; }
    virtual DirectorUpdateMode GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    // The controller's time; nothing, and 0, without one.
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Destroys any previous controller, then binds the graph to a new one (its clock at 0) and plays it.
    virtual void Play(const HPlayable& playable, MonoObject* playerData);
    virtual void Stop();
    // Picks the new controller's prepare stage before it plays.
    virtual void SetPrepareStage();
    const HPlayable& GetPlaying() const { return m_Playing; }
    PlayableController* GetPlayableController() const { return m_PlayableController; }

    // The base process callback: the process traversal of every job's graph.
    static void OnProcessStage(std::vector<DirectorJob>& jobs);

    void MainThreadCleanup() override;

    void AddToManager() override {}
    void RemoveFromManager() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}

private:
    PlayableController* m_PlayableController = nullptr;
    DirectorUpdateMode m_TimeUpdateMode = kDirectorUpdateModeGameTime;
    HPlayable m_Playing;
};
