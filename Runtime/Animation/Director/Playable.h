#pragma once
// A node of a playable graph: inputs with weights, outputs, play state, time and duration, three
// lock bits and the delete-on-disconnect flag, and optionally the script object that stands for it.
// A script playable reaches its class's managed callbacks ("PrepareFrame", "ProcessFrame",
// "OnSetTime", "OnSetPlayState", "OnDestroy") through the director manager's per-class cache; a
// playable whose class has none of them may be prepared on a worker thread.
//
// Connections run on the main thread; the prepare traversal of a multithreadable graph runs on a
// worker, and touches nothing but the nodes it walks.
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "Runtime/Animation/Director/ConnectionPool.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

enum DirectorPlayerType
{
    kDirectorPlayerTypeAnimation = 0,
    kDirectorPlayerTypeGeneric = 3
};

struct FrameData;
struct ScriptingMethodMono;

class AnimationPlayable;
class DirectorPlayer;

enum PlayState
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1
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
    using InputPort = PlayableInputPort;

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

    // The playable as an animation node (null for any other): a virtual call, not a cast, since
    // the evaluation asks it of every input it walks.
    virtual AnimationPlayable* AsAnimationPlayable() { return nullptr; }
    // The same, read from the node itself (no call): what a walk over a graph's inputs asks.
    AnimationPlayable* GetAnimationNode() const { return m_AnimationNode; }
    // True only for a playable whose class was looked up and has none of the managed callbacks.
    virtual bool IsMultithreadable() const { return m_ScriptMethodsIndex == -1; }
    // Calls the class's "PrepareFrame" with the frame record.
    virtual void PrepareFrame(const FrameData& frame, Playable* output);
    // Calls the class's "ProcessFrame" with the frame record and the frame's player data.
    virtual void Process(int port, const FrameData& frame, DirectorPlayer* player, void* userData);
    // Passed on to every input.
    virtual void SetData(uint64_t value, void* data);
    // Calls "OnDestroy" and lets the script object go; the director manager calls it before deleting.
    virtual void DeallocateResources();
    // Calls "OnDestroy" only.
    void Destroy();

    virtual int GetPlayState() const { return m_PlayState; }
    // Stores the state, calls "OnSetPlayState" and passes the state on to the inputs; a script
    // playable whose class does not override "OnSetPlayState" keeps it from its inputs.
    virtual void SetPlayState(int state);
    virtual double GetTime() const { return m_Time; }
    // As SetPlayState, with "OnSetTime".
    virtual void SetTime(double time);
    virtual double GetDuration() const { return m_Duration; }
    virtual void SetDuration(double duration) { m_Duration = duration; }

    const std::vector<InputPort>& GetInputs() const { return m_Connections->m_Inputs; }
    // The same slots read from the node itself: the walks over a graph skip the pooled list.
    std::span<const InputPort> InputPorts() const { return m_InputPorts; }
    const std::vector<Playable*>& GetOutputs() const { return m_Connections->m_Outputs; }
    // Ignores a negative weight and an index outside the inputs.
    void SetInputWeight(int index, float weight)
    {
        if (weight < 0.0f || index < 0 || size_t(index) >= m_InputPorts.size())
            return;
        m_InputPorts[size_t(index)].weight = weight;
    }
    // The weight of an input; -1 for an index outside the inputs.
    float GetInputWeight(int index) const
    {
        if (index < 0 || size_t(index) >= m_InputPorts.size())
            return -1.0f;
        return m_InputPorts[size_t(index)].weight;
    }
    // The first input port holding input; -1 when none does.
    int IndexOfInput(const Playable* input) const;

    // Points source's output port at target, then target's input port at source; when the input
    // side refuses, source's output is emptied again. A null target succeeds and changes nothing; a
    // null source with port -1 appends an empty input, with port k empties input k. An input port
    // at or past the end is reached by empty inputs at weight 0 first (engine code names the ports
    // of the nodes it builds); a port below -1 fails. Refused (logged) when source is target or is
    // fed by target: the graph stays a tree.
    static bool Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    // Empties the input port and the source's output; a source marked delete-on-disconnect is
    // scheduled for destruction (its node's version goes up). The slot and its weight stay.
    static void Disconnect(Playable* target, int targetInputPort);
    // The input side of Connect and Disconnect, the one step that changes what the target reads, so
    // that a kind of node can tell it happened. Port -1 appends the source at weight 1 (moving to a
    // larger pooled list first when the inputs would fill this one); an existing port takes the
    // source, keeping its weight; any other port fails.
    virtual bool SetInputConnection(Playable* input, int port);
    // The output side of Connect: port -1 is port 0. Fails (logged) for a port outside the outputs
    // and for one that already feeds a playable; a null target empties the port.
    virtual bool SetOutputConnection(Playable* output, int port);
    // Disconnects every input and leaves none. With destroyInputs, each input's own inputs are
    // cleared the same way first and the input is scheduled for destruction.
    void ClearInputs(bool destroyInputs);
    // Exchanges two input ports of target, their sources included, each left at weight 0 as a port
    // connected anew is; the graph stays what it was, only the order of the inputs changes. Takes
    // nothing from the pool, so a node may rewire its own subtree off the main thread. False
    // (nothing changed) for a port outside the inputs.
    static bool SwapInputs(Playable* target, int first, int second);

    // Cut from the graph now with its whole input subtree, all deleted by the director manager at
    // its next stage.
    void ScheduleForDestruction();
    bool IsScheduledForDestruction() const { return m_Scheduled; }
    int16_t GetScriptMethodsIndex() const { return m_ScriptMethodsIndex; }

    // The script object, or null for a playable made without one.
    MonoObject* GetInstance() const;
    // The managed class the playable stands for: its object's class, else the core Playable class
    // (null when the engine assembly lacks it). Kinds of nodes name their own.
    virtual MonoClass* GetType() const;
    // Whether the playable stands for exactly klass; kinds of nodes add the classes they also are.
    virtual bool DerivesFrom(MonoClass* klass) const;
    // The System.Type of GetType, or null.
    MonoObject* GetTypeInstance() const;
    // A new object of klass bound to this playable when DerivesFrom answers true for klass, or when
    // the playable's script object is of a subclass of klass; null otherwise.
    MonoObject* CastTo(MonoClass* klass);
    void BindInstance(MonoObject* instance);

    // Makes a T in the allocator's memory (null when it gives none); Delete gives it back there.
    template<class T, class... Arguments>
    static T* NewIn(velkran::memory::Allocator& allocator, Arguments&&... arguments);
    // Destroys a playable and frees its memory where it came from (the director's label for one
    // made with TAVLO_NEW).
    static void Delete(Playable* playable);
    velkran::memory::Allocator* GetOwnAllocator() const { return m_Allocator; }

    static void BeginIgnoreAllocationTracker() {}
    static void EndIgnoreAllocationTracker() {}

private:
    friend class DirectorManager;
    friend class AnimationPlayable; // names itself the node's animation node
    void DisconnectOutputs();
    // Moves the slots to a larger pooled list until inputs and outputs fit with one to spare.
    void ReserveSlots(size_t inputs, size_t outputs);
    // Whether following outputs from `from` reaches `to`.
    static bool Feeds(const Playable* from, const Playable* to);
    // The class's managed callback of that slot (PlayableScriptMethods order), or null.
    const ScriptingMethodMono* ScriptMethod(int slot) const;
    void InvokeScriptMethod(int slot, void** arguments);

    // Where the pooled list keeps the input slots (set whenever their count or list changes).
    void RefreshInputPorts() { m_InputPorts = std::span<InputPort>(m_Connections->m_Inputs); }

    DirectorPlayerType m_Type;
    AnimationPlayable* m_AnimationNode = nullptr; // set by the animation node's constructor
    std::span<InputPort> m_InputPorts;
    HNode* m_Node = nullptr;
    ScriptingGCHandle m_Instance = kInvalidScriptingGCHandle;
    int16_t m_ScriptMethodsIndex = 0; // 0 not looked up, -1 no callbacks, else the manager's record + 1
    uint32_t m_Locks = 0;
    bool m_DeleteOnDisconnect = false;
    bool m_Scheduled = false;
    int m_PlayState = 1; // playing
    double m_Time = 0.0;
    double m_Duration = 0.0;
    ConnectionList* m_Connections;                     // from the director's pool
    velkran::memory::Allocator* m_Allocator = nullptr; // where the playable's memory came from
};

template<class T, class... Arguments>
T* Playable::NewIn(velkran::memory::Allocator& allocator, Arguments&&... arguments)
{
    void* const memory = allocator.Allocate(sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* const playable = new (memory) T(std::forward<Arguments>(arguments)...);
    playable->Playable::m_Allocator = &allocator;
    return playable;
}

// The weighted walk of a graph from a root: the visitor sees every node reached through a positive
// accumulated weight; with followPlayingInputs a playing input is walked even at weight 0 (its
// subtree counts in the hash and in the multithreadable answer but is not visited). The topology
// hash mixes every input slot of every node walked, empty ones too, so it names the graph's shape
// and membership by node identity.
class RecursivePlayableTraverser
{
public:
    using Visitor = void (*)(const FrameData& frame, Playable* node, Playable* output, DirectorPlayer* player, int port,
                             void* userData);
    RecursivePlayableTraverser(Visitor visitor, bool followPlayingInputs)
        : m_Visitor(visitor), m_FollowPlayingInputs(followPlayingInputs)
    {
    }
    void Traverse(const FrameData& frame, Playable* node, Playable* output, DirectorPlayer* player, int port,
                  void* userData, float weight);
    uint64_t GetTopologyHash() const { return m_TopologyHash; }
    bool IsMultithreadable() const { return m_Multithreadable; }
    // The frame's walk wants only the hash: it leaves the nodes unasked (IsMultithreadable then
    // answers true).
    void SkipMultithreadableQuestion() { m_AskMultithreadable = false; }

    static void PrepareFrameVisitor(const FrameData& frame, Playable* node, Playable* output, DirectorPlayer* player,
                                    int port, void* userData);
    static void ProcessVisitor(const FrameData& frame, Playable* node, Playable* output, DirectorPlayer* player,
                               int port, void* userData);

private:
    // What every visit of one walk passes on unchanged.
    struct Call
    {
        const FrameData& frame;
        DirectorPlayer* player;
        int port;
        void* userData;
    };
    // The multithreadable question and the visit of one node reached at weight.
    template<bool Prepare>
    void Visit(const Call& call, Playable* node, Playable* output, float weight);
    // Gives back hash with the slots of node's walked subtree mixed in: carried in a register
    // rather than in the traverser across the visits. Hidden, so that its nested walk of a deep
    // graph is a direct call.
    template<bool Prepare>
    __attribute__((visibility("hidden"))) uint64_t Walk(const Call& call, Playable* node, Playable* output,
                                                        float weight, uint64_t hash);

    Visitor m_Visitor;
    bool m_FollowPlayingInputs;
    bool m_AskMultithreadable = true;
    bool m_Multithreadable = true;
    uint64_t m_TopologyHash = 0;
};
