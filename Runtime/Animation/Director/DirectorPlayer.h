#pragma once
// The component that plays a playable graph (the animator derives from it): its clock mode, its
// time and the graph it plays.
//
// Least real so far: the clock does not advance and playing evaluates nothing; the calls keep
// what they were given. Main thread.
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/Behaviour.h"

enum DirectorUpdateMode
{
    kDirectorUpdateModeDSPClock = 0,
    kDirectorUpdateModeGameTime = 1,
    kDirectorUpdateModeUnscaledGameTime = 2,
    kDirectorUpdateModeManual = 3
};

class DirectorPlayer : public Behaviour
{
    TAVLO_DECLARE_OBJECT(DirectorPlayer, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~DirectorPlayer() override { ThreadedCleanup(); }

    virtual void SetTimeUpdateMode(DirectorUpdateMode mode) { m_TimeUpdateMode = mode; }
    virtual DirectorUpdateMode GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    virtual void SetTime(double time) { m_Time = time; }
    virtual double GetTime() const { return m_Time; }
    virtual void Play(const HPlayable& playable, MonoObject*) { m_Playing = playable; }
    virtual void Stop() { m_Playing = HPlayable{}; }
    const HPlayable& GetPlaying() const { return m_Playing; }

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
    DirectorUpdateMode m_TimeUpdateMode = kDirectorUpdateModeGameTime;
    double m_Time = 0.0;
    HPlayable m_Playing;
};
