#pragma once
// A node of a playable graph: inputs with weights, outputs, play state, time and duration, three
// lock bits and the delete-on-disconnect flag, and optionally the script object that stands for it.
//
// Least real so far: playing a graph evaluates nothing; the state, time and duration are stored
// values. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

enum DirectorPlayerType
{
    kDirectorPlayerTypeGeneric = 3
};

class Playable
{
public:
    enum LockBits : uint32_t
    {
        kLockInputs = 1u << 0,
        kLockWeights = 1u << 1,
        kLockDestroy = 1u << 2
    };
    struct InputPort
    {
        float weight = 0.0f;
        Playable* input = nullptr;
    };

    explicit Playable(DirectorPlayerType type);
    Playable(MonoObject* instance, DirectorPlayerType type);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // The playable's handle; its node is taken from the pool on the first request.
    HPlayable Handle();
    HNode* GetNode() const { return m_Node; }

    bool IsLocked(uint32_t bits) const { return (m_Locks & bits) != 0; }
    void SetLocks(uint32_t bits) { m_Locks = bits; }
    bool GetDeleteOnDisconnect() const { return m_DeleteOnDisconnect; }
    void SetDeleteOnDisconnect(bool value) { m_DeleteOnDisconnect = value; }

    virtual int GetPlayState() const { return m_PlayState; }
    virtual void SetPlayState(int state) { m_PlayState = state; }
    virtual double GetTime() const { return m_Time; }
    virtual void SetTime(double time) { m_Time = time; }
    virtual double GetDuration() const { return m_Duration; }
    virtual void SetDuration(double duration) { m_Duration = duration; }

    const std::vector<InputPort>& GetInputs() const { return m_Inputs; }
    const std::vector<Playable*>& GetOutputs() const { return m_Outputs; }
    // Ignores a negative weight and an index outside the inputs.
    void SetInputWeight(int index, float weight);
    // The first input port holding input; -1 when none does.
    int IndexOfInput(const Playable* input) const;

    // Connects source's output port to target's input port, growing either port list as needed;
    // a null source leaves an empty input. False when either port is negative or already taken.
    static bool Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    // Empties the input port and the source's matching output; a source marked delete-on-disconnect
    // is scheduled for destruction (its node's version goes up).
    static void Disconnect(Playable* target, int targetInputPort);

    // Cut from the graph now, deleted by the director manager later.
    void ScheduleForDestruction();
    bool IsScheduledForDestruction() const { return m_Scheduled; }

    // The script object, or null for a playable made without one.
    MonoObject* GetInstance() const;
    // The managed class the playable stands for: its object's class, else the generic mixer's.
    MonoClass* GetPlayableClass() const;
    // The System.Type of GetPlayableClass, or null.
    MonoObject* GetTypeInstance() const;
    // A new object of klass bound to this playable when the playable's class is klass or derives
    // from it; null otherwise.
    MonoObject* CastTo(MonoClass* klass);
    void BindInstance(MonoObject* instance);

    static void BeginIgnoreAllocationTracker() {}
    static void EndIgnoreAllocationTracker() {}

private:
    void DisconnectAll();

    DirectorPlayerType m_Type;
    HNode* m_Node = nullptr;
    ScriptingGCHandle m_Instance = kInvalidScriptingGCHandle;
    uint32_t m_Locks = 0;
    bool m_DeleteOnDisconnect = false;
    bool m_Scheduled = false;
    int m_PlayState = 1; // playing
    double m_Time = 0.0;
    double m_Duration = 0.0;
    std::vector<InputPort> m_Inputs;
    std::vector<Playable*> m_Outputs;
};
