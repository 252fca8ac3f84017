/*
 * Builds, rewires, walks and destroys the nodes of a playable graph. Each link is stored twice, in
 * the source's output and in the target's input slot, and Connect and Disconnect keep the two
 * sides in step. The slots live in a list from the director manager's pool, which can be swapped
 * for a larger one, so a node also keeps a span over its inputs that has to be refreshed whenever
 * the list or its size changes. The traverser goes from a root down through these spans and calls
 * PrepareFrame or Process, which reach managed callbacks through a cached method record.
 */
#include "Runtime/Animation/Director/Playable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// The managed frame record: int frame number at 0, doubles at 8 and 16, float time scale at 24.
struct ManagedFrameData
{
    int32_t frameID;
    // Fills bytes 4 to 7, so that time starts at offset 8.
    int32_t unused;
    double time;
    double lastTime;
    float timeScale;
};
static_assert(offsetof(ManagedFrameData, time) == 8 && offsetof(ManagedFrameData, lastTime) == 16 &&
                  offsetof(ManagedFrameData, timeScale) == 24,
              "the managed frame record's layout");

ManagedFrameData ToManaged(const FrameData& frame)
{
    return ManagedFrameData{frame.m_FrameID, 0, frame.m_Time, frame.m_LastTime, frame.m_TimeScale};
}

constexpr uint64_t kTopologyHashMultiplier = 1181783497276652981ull;

uint64_t RotateLeft(uint64_t value, unsigned bits)
{
    bits &= 63u;
    // Zero is returned early because the right shift would then be by 64, which C++ leaves
    // undefined for a 64-bit value.
    return bits == 0 ? value : (value << bits) | (value >> (64u - bits));
}
} // namespace

Playable::Playable(DirectorPlayerType type)
    : m_Type(type), m_Connections(GetDirectorManager().GetConnectionPool().Allocate(0))
{
    m_Connections->m_Outputs.push_back(nullptr); // a playable feeds at most one output
    RefreshInputPorts();
}

Playable::Playable(MonoObject* instance, DirectorPlayerType type)
    : m_Type(type), m_Connections(GetDirectorManager().GetConnectionPool().Allocate(0))
{
    m_Connections->m_Outputs.push_back(nullptr);
    RefreshInputPorts();
    BindInstance(instance);
}

Playable::~Playable()
{
    // Disconnect also schedules sources marked delete-on-disconnect. It and DisconnectOutputs
    // still read the slots, so the pooled list is given back last.
    for (size_t i = 0; i < m_Connections->m_Inputs.size(); ++i)
        Disconnect(this, int(i));
    DisconnectOutputs();
    if (m_Instance != kInvalidScriptingGCHandle)
        scripting_gchandle_free(m_Instance);
    if (m_Node != nullptr)
        GetDirectorManager().FreeNode(m_Node);
    GetDirectorManager().GetConnectionPool().Free(m_Connections);
}

void Playable::Delete(Playable* playable)
{
    if (playable == nullptr)
        return;
    // Read before the destructor runs, since the member is gone afterwards.
    velkran::memory::Allocator* const allocator = playable->m_Allocator;
    if (allocator == nullptr)
    {
        TAVLO_DELETE(playable, kMemDirector);
        return;
    }
    // The block starts at the whole object, which a second base may place elsewhere.
    void* const block = dynamic_cast<void*>(playable);
    // The destructor is virtual, so this call also destroys the derived parts; it does not free
    // the memory.
    playable->~Playable();
    allocator->Deallocate(block);
}

void Playable::ReserveSlots(size_t inputs, size_t outputs)
{
    ConnectionPool& pool = GetDirectorManager().GetConnectionPool();
    // Each switch gives a larger list, repeated until both counts are below capacity: 4 inputs
    // need room for at least 5.
    while (inputs >= m_Connections->m_Inputs.capacity() || outputs >= m_Connections->m_Outputs.capacity())
        m_Connections = pool.SwitchBucket(m_Connections);
    // The span may still point into the old list after a switch.
    RefreshInputPorts();
}

HPlayable Playable::Handle()
{
    if (m_Node == nullptr)
        m_Node = GetDirectorManager().AcquireNode(this);
    return HPlayable{m_Node, m_Node->m_Version};
}

// A null argument finds the first empty slot.
int Playable::IndexOfInput(const Playable* input) const
{
    for (size_t i = 0; i < m_InputPorts.size(); ++i)
    {
        if (m_InputPorts[i].input == input)
            return int(i);
    }
    return -1;
}

bool Playable::Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    if (target == nullptr)
        return true;
    // The traversals recurse through inputs: a loop would never end them.
    if (source != nullptr && (source == target || Feeds(target, source)))
    {
        ErrorString("Cannot connect a playable to an input of itself or of a playable it feeds: the graph would "
                    "hold a loop");
        return false;
    }
    // The source's output is claimed first. If it already feeds a playable, the call fails here,
    // before any slot of the target has changed.
    if (source != nullptr && !source->SetOutputConnection(target, sourceOutputPort))
        return false;
    std::vector<InputPort>& inputs = target->m_Connections->m_Inputs;
    if (targetInputPort >= 0 && size_t(targetInputPort) >= inputs.size())
    {
        // Engine code names the ports of the nodes it builds: the empty ports before it come first.
        target->ReserveSlots(size_t(targetInputPort) + 1, target->m_Connections->m_Outputs.size());
        // Port 4 on a node with two inputs adds slots 2, 3 and 4, and slot 4 then takes the
        // source. The list is reached through m_Connections again because ReserveSlots may have
        // replaced the one that inputs refers to.
        target->m_Connections->m_Inputs.resize(size_t(targetInputPort) + 1);
        target->RefreshInputPorts();
    }
    else if (targetInputPort >= 0)
    {
        // A source taken out of the slot no longer feeds the target.
        Playable* previous = inputs[size_t(targetInputPort)].input;
        if (previous != nullptr && previous != source && !previous->m_Connections->m_Outputs.empty() &&
            previous->m_Connections->m_Outputs[0] == target)
            previous->m_Connections->m_Outputs[0] = nullptr;
    }
    if (!target->SetInputConnection(source, targetInputPort))
    {
        // The source's output already points at the target, so a refusal, as for port -2, has to
        // empty it again or the two sides would disagree.
        if (source != nullptr)
            source->SetOutputConnection(nullptr, sourceOutputPort);
        return false;
    }
    return true;
}

bool Playable::SetInputConnection(Playable* input, int port)
{
    std::vector<InputPort>& inputs = m_Connections->m_Inputs;
    if (port == -1)
    {
        // The list is switched before it fills up: with capacity 4 and 3 inputs held, 3 + 1 >= 4
        // moves it first, while 2 held stay where they are. After a switch the push must go
        // through m_Connections, not through the earlier reference.
        if (inputs.size() + 1 >= inputs.capacity())
            m_Connections = GetDirectorManager().GetConnectionPool().SwitchBucket(m_Connections);
        m_Connections->m_Inputs.push_back(InputPort{1.0f, input});
        RefreshInputPorts();
        return true;
    }
    if (port < 0 || size_t(port) >= inputs.size())
        return false;
    inputs[size_t(port)].input = input;
    return true;
}

bool Playable::SetOutputConnection(Playable* output, int port)
{
    if (port == -1)
        port = 0;
    std::vector<Playable*>& outputs = m_Connections->m_Outputs;
    if (port < 0 || size_t(port) >= outputs.size())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    if (output == nullptr)
    {
        outputs[size_t(port)] = nullptr;
        return true;
    }
    // Even the target it already feeds is refused, so a link must be taken apart before it is made
    // again.
    if (outputs[size_t(port)] != nullptr)
    {
        ErrorString(Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                           "Disconnect it first",
                           port)
                        .c_str());
        return false;
    }
    outputs[size_t(port)] = output;
    return true;
}

void Playable::Disconnect(Playable* target, int targetInputPort)
{
    if (target == nullptr)
        return;
    if (targetInputPort < 0 || size_t(targetInputPort) >= target->m_Connections->m_Inputs.size())
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", targetInputPort).c_str());
        return;
    }
    // Kept before the slot is emptied, because the steps below still need the source.
    Playable* source = target->m_Connections->m_Inputs[size_t(targetInputPort)].input;
    target->SetInputConnection(nullptr, targetInputPort);
    if (source == nullptr)
        return;
    // The output is emptied only if it points at this target, so a link to another playable is
    // left alone.
    if (!source->m_Connections->m_Outputs.empty() && source->m_Connections->m_Outputs[0] == target)
        source->SetOutputConnection(nullptr, 0);
    // The scheduled test keeps a playable already waiting for deletion from having its version
    // raised and being scheduled again.
    if (source->m_DeleteOnDisconnect && !source->m_Scheduled)
    {
        // Handles made so far turn stale at once, although the playable itself is deleted later.
        if (source->m_Node != nullptr)
            ++source->m_Node->m_Version;
        source->ScheduleForDestruction();
    }
}

void Playable::ClearInputs(bool destroyInputs)
{
    if (destroyInputs)
    {
        for (size_t i = 0; i < m_Connections->m_Inputs.size(); ++i)
        {
            // The slot is read afresh on each pass and may be empty. An input's own subtree is
            // cleared before the input itself is scheduled.
            if (Playable* input = m_Connections->m_Inputs[i].input)
            {
                input->ClearInputs(true);
                input->ScheduleForDestruction();
            }
        }
    }
    // Going through Disconnect calls SetInputConnection for every port, so a node kind that
    // overrides it learns of each change.
    for (size_t i = 0; i < m_Connections->m_Inputs.size(); ++i)
        Disconnect(this, int(i));
    m_Connections->m_Inputs.clear();
    // Without this the span would still show the old number of inputs.
    RefreshInputPorts();
}

bool Playable::SwapInputs(Playable* target, int first, int second)
{
    if (target == nullptr)
        return false;
    std::vector<InputPort>& inputs = target->m_Connections->m_Inputs;
    if (first < 0 || second < 0 || size_t(first) >= inputs.size() || size_t(second) >= inputs.size())
        return false;
    // Both sources still feed the same target, so their outputs need no change. The topology hash
    // does change, since it depends on slot position: a source moved from slot 0 to slot 1 is
    // rotated by 2 bits instead of 1.
    std::swap(inputs[size_t(first)].input, inputs[size_t(second)].input);
    // With first equal to second the source stays in place, but its weight still drops to 0.
    inputs[size_t(first)].weight = inputs[size_t(second)].weight = 0.0f;
    return true;
}

bool Playable::Feeds(const Playable* from, const Playable* to)
{
    // Outputs form a tree upwards (each output port feeds one input): walk breadth-first, each
    // playable at most as often as it is reached.
    std::vector<const Playable*> pending(1, from);
    // Ends when no connected output is left to follow, which relies on Connect keeping loops out.
    // The starting playable itself is not compared with the goal, so Connect tests source ==
    // target separately.
    while (!pending.empty())
    {
        const Playable* current = pending.back();
        pending.pop_back();
        for (const Playable* output : current->m_Connections->m_Outputs)
        {
            if (output == nullptr)
                continue;
            if (output == to)
                return true;
            pending.push_back(output);
        }
    }
    return false;
}

void Playable::DisconnectOutputs()
{
    for (Playable* output : m_Connections->m_Outputs)
    {
        if (output == nullptr)
            continue;
        const int port = output->IndexOfInput(this);
        // Written directly rather than through Disconnect: the slot keeps its weight, no
        // SetInputConnection override runs, and this playable is not scheduled through its own
        // delete-on-disconnect flag.
        if (port >= 0)
            output->m_Connections->m_Inputs[size_t(port)].input = nullptr;
    }
    // The slots stay: a playable keeps its one output for life.
    for (Playable*& output : m_Connections->m_Outputs)
        output = nullptr;
}

void Playable::ScheduleForDestruction()
{
    GetDirectorManager().ScheduleForDestruction(this);
}

const ScriptingMethodMono* Playable::ScriptMethod(int slot) const
{
    // Covers both 0, not looked up yet, and -1, no callbacks.
    if (m_ScriptMethodsIndex < 1)
        return nullptr;
    const ScriptingMethodMono& method = GetDirectorManager().GetScriptMethods(m_ScriptMethodsIndex).methods[slot];
    // A class can have a record and still lack this one callback.
    return method.method != nullptr ? &method : nullptr;
}

// Does nothing when the callback or the script object is missing. A managed exception is logged
// here and not passed on, so a walk over the graph continues with its next node.
void Playable::InvokeScriptMethod(int slot, void** arguments)
{
    const ScriptingMethodMono* method = ScriptMethod(slot);
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    MonoObject* exception = nullptr;
    scripting_method_invoke(*method, instance, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

void Playable::PrepareFrame(const FrameData& frame, Playable*)
{
    if (ScriptMethod(PlayableScriptMethods::kPrepareFrame) == nullptr)
        return;
    ManagedFrameData record = ToManaged(frame);
    void* arguments[] = {&record};
    InvokeScriptMethod(PlayableScriptMethods::kPrepareFrame, arguments);
}

void Playable::Process(int, const FrameData& frame, DirectorPlayer*, void*)
{
    // A playable with a script object but no lookup yet gets it here. The stored answer, -1 or a
    // record's index, spares later frames the question.
    if (m_ScriptMethodsIndex == 0 && GetInstance() != nullptr)
        m_ScriptMethodsIndex = GetDirectorManager().CacheScriptingMethodsForClass(GetType());
    if (ScriptMethod(PlayableScriptMethods::kProcessFrame) == nullptr)
        return;
    ManagedFrameData record = ToManaged(frame);
    // The frame record is passed by its address, the player data as the object pointer itself.
    void* arguments[] = {&record, frame.m_PlayerData};
    InvokeScriptMethod(PlayableScriptMethods::kProcessFrame, arguments);
}

void Playable::SetTime(double time)
{
    m_Time = time;
    // Three cases: a class with OnSetTime gets the call and the inputs follow; a class with other
    // callbacks but not this one stops here, and its inputs keep their time; a playable at index 0
    // or -1 goes straight on to its inputs.
    if (m_ScriptMethodsIndex >= 1)
    {
        if (ScriptMethod(PlayableScriptMethods::kOnSetTime) == nullptr)
            return;
        // The callback takes a float, while m_Time and the inputs keep the full double: 16777217.0
        // reaches the script as 16777216.
        float narrowed = float(time);
        void* arguments[] = {&narrowed};
        InvokeScriptMethod(PlayableScriptMethods::kOnSetTime, arguments);
    }
    for (const InputPort& port : m_InputPorts)
    {
        if (port.input != nullptr)
            port.input->SetTime(time);
    }
}

void Playable::SetPlayState(int state)
{
    // Stored before the callback runs, so m_PlayState already holds the new state during it.
    m_PlayState = state;
    if (m_ScriptMethodsIndex >= 1)
    {
        // As in SetTime, a script class with a record but without this callback keeps the change
        // from its inputs.
        if (ScriptMethod(PlayableScriptMethods::kOnSetPlayState) == nullptr)
            return;
        void* arguments[] = {&state};
        InvokeScriptMethod(PlayableScriptMethods::kOnSetPlayState, arguments);
    }
    for (const InputPort& port : m_InputPorts)
    {
        if (port.input != nullptr)
            port.input->SetPlayState(state);
    }
}

// The base stores nothing and hands both values down; a node kind that uses them has to override
// this.
void Playable::SetData(uint64_t value, void* data)
{
    for (const InputPort& port : m_InputPorts)
    {
        if (port.input != nullptr)
            port.input->SetData(value, data);
    }
}

void Playable::Destroy()
{
    InvokeScriptMethod(PlayableScriptMethods::kOnDestroy, nullptr);
}

void Playable::DeallocateResources()
{
    // OnDestroy needs the script object, so it is called while the handle still holds it.
    Destroy();
    if (m_Instance != kInvalidScriptingGCHandle)
        scripting_gchandle_free(m_Instance);
    // Marks the handle as gone, so that the destructor does not free it a second time and a later
    // Destroy finds no object to call.
    m_Instance = kInvalidScriptingGCHandle;
}

void RecursivePlayableTraverser::Traverse(const FrameData& frame, Playable* node, Playable* output,
                                          DirectorPlayer* player, int port, void* userData, float weight)
{
    if (node == nullptr)
        return;
    // No output means a root, where a new result starts. A call with an output carries on from the
    // hash and the multithreadable answer of the call before.
    if (output == nullptr)
    {
        m_TopologyHash = 0;
        m_Multithreadable = true;
    }
    const Call call{frame, player, port, userData};
    // The prepare walk runs every frame over every graph: its visit is called directly.
    if (m_Visitor == &PrepareFrameVisitor)
        m_TopologyHash = Walk<true>(call, node, output, weight, m_TopologyHash);
    else
        m_TopologyHash = Walk<false>(call, node, output, weight, m_TopologyHash);
}

namespace
{
// Starts the loads of the input nodes together, so that the walk does not wait for each in turn
// at its first touch (an empty slot's null is never read).
inline void FetchInputs(std::span<const Playable::InputPort> inputs)
{
    for (const Playable::InputPort& port : inputs)
        __builtin_prefetch(port.input);
}
} // namespace

template<bool Prepare>
inline void RecursivePlayableTraverser::Visit(const Call& call, Playable* node, Playable* output, float weight)
{
    // After the first node that says no, the remaining nodes are not asked.
    if (m_AskMultithreadable && m_Multithreadable && !node->IsMultithreadable())
        m_Multithreadable = false;
    // A node at accumulated weight 0 has been asked the question above but gets no callback.
    if (weight > 0.0f)
    {
        if (Prepare)
            node->PrepareFrame(call.frame, output);
        else
            m_Visitor(call.frame, node, output, call.player, call.port, call.userData);
    }
}

template<bool Prepare>
uint64_t RecursivePlayableTraverser::Walk(const Call& call, Playable* node, Playable* output, float weight,
                                          uint64_t hash)
{
    // The walk keeps its own stack of the nodes whose inputs it is going through, in place of a
    // call per node; a graph deeper than the stack goes on in a nested walk of the same kind.
    struct Level
    {
        Playable* node;
        const Playable::InputPort* ports;
        size_t count;
        size_t next;
        float weight;
    };
    constexpr size_t kLevels = 32;
    Level levels[kLevels];
    // A node is visited before its inputs are read, so it runs ahead of them, and a change it
    // makes to its own inputs is seen by the walk.
    Visit<Prepare>(call, node, output, weight);
    std::span<const Playable::InputPort> inputs = node->InputPorts();
    if (inputs.empty())
        return hash;
    FetchInputs(inputs);
    // The level holds a raw pointer and a count. A visit must therefore not add, clear or move the
    // input slots of a node that is already on the stack.
    levels[0] = Level{node, inputs.data(), inputs.size(), 0, weight};
    size_t depth = 1;
    while (depth != 0)
    {
        Level& level = levels[depth - 1];
        if (level.next == level.count)
        {
            --depth;
            continue;
        }
        // Advanced before the input is handled, so each way out of this pass moves on to the next
        // slot.
        const size_t i = level.next++;
        const Playable::InputPort& port = level.ports[i];
        Playable* input = port.input;
        const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(input)) * kTopologyHashMultiplier;
        // The rotation makes the slot's position count: slot 0 turns by 1 bit, slot 62 by 63 and
        // slot 63 by 0. An empty slot mixes in 0 and leaves the hash as it is, but it still shifts
        // the positions of the slots behind it.
        hash ^= RotateLeft(mixed, unsigned((i + 1) % 64));
        if (input == nullptr)
            continue;
        // Either way the input is walked at the same weight: a weighted slot asks no play state.
        if (!(port.weight > 0.0f || (m_FollowPlayingInputs && input->GetPlayState() == kPlayStatePlaying)))
            continue;
        // Weights multiply on the way down: 0.5 under 0.5 gives 0.25. Below a slot at weight 0
        // everything stays at 0, so a playing subtree followed there is hashed but not visited.
        const float inputWeight = level.weight * port.weight;
        if (depth == kLevels)
        {
            // With all 32 levels in use, the nested walk visits this input and its subtree with a
            // stack of its own. The hash is passed in and taken back, so it comes out as if a
            // single stack had gone on.
            hash = Walk<Prepare>(call, input, level.node, inputWeight, hash);
            continue;
        }
        // The node whose slot led here is passed as the output.
        Visit<Prepare>(call, input, level.node, inputWeight);
        inputs = input->InputPorts();
        if (inputs.empty())
            continue;
        FetchInputs(inputs);
        levels[depth++] = Level{input, inputs.data(), inputs.size(), 0, inputWeight};
    }
    return hash;
}

// Traverse compares against this function's address to choose the direct path, so the body must do
// the same as the direct call in Visit.
void RecursivePlayableTraverser::PrepareFrameVisitor(const FrameData& frame, Playable* node, Playable* output,
                                                     DirectorPlayer*, int, void*)
{
    node->PrepareFrame(frame, output);
}

void RecursivePlayableTraverser::ProcessVisitor(const FrameData& frame, Playable* node, Playable*,
                                                DirectorPlayer* player, int port, void* userData)
{
    node->Process(port, frame, player, userData);
}

MonoObject* Playable::GetInstance() const
{
    return m_Instance != kInvalidScriptingGCHandle ? scripting_gchandle_get_target(m_Instance) : nullptr;
}

void Playable::BindInstance(MonoObject* instance)
{
    // The first object bound stays: a null or a second one is ignored, which also keeps the
    // existing handle from being overwritten and lost.
    if (instance == nullptr || m_Instance != kInvalidScriptingGCHandle)
        return;
    m_Instance = scripting_gchandle_new(instance);
    if (m_ScriptMethodsIndex == 0)
        m_ScriptMethodsIndex = GetDirectorManager().CacheScriptingMethodsForClass(scripting_object_get_class(instance));
}

MonoClass* Playable::GetType() const
{
    if (MonoObject* instance = GetInstance())
        return scripting_object_get_class(instance);
    return GetCoreScriptingClasses().playable;
}

bool Playable::DerivesFrom(MonoClass* klass) const
{
    // The null test matters because GetType can itself be null, and two nulls would otherwise
    // count as a match.
    return klass != nullptr && klass == GetType();
}

MonoObject* Playable::GetTypeInstance() const
{
    MonoClass* klass = GetType();
    return klass != nullptr ? scripting_class_get_object(klass) : nullptr;
}

MonoObject* Playable::CastTo(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    // A script playable may also be cast to a class its own derives from.
    MonoObject* instance = GetInstance();
    // The object's parent classes are checked only when DerivesFrom says no, and a playable
    // without a script object then fails.
    if (!DerivesFrom(klass) &&
        (instance == nullptr || !scripting_class_has_parent(scripting_object_get_class(instance), klass)))
        return nullptr;
    MonoObject* object = scripting_object_new(klass);
    // Handle takes a node from the pool if the playable has none yet. A successful cast gives a
    // new object each time, not the script object already bound.
    if (object == nullptr || !GetDirectorManager().FinishConstruction(object, Handle()))
        return nullptr;
    return object;
}
