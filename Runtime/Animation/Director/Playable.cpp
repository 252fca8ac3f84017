#include "Runtime/Animation/Director/Playable.h"

#include <algorithm>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"

Playable::Playable(DirectorPlayerType type) : m_Type(type)
{
}

Playable::Playable(MonoObject* instance, DirectorPlayerType type) : m_Type(type)
{
    BindInstance(instance);
}

Playable::~Playable()
{
    DisconnectAll();
    if (m_Instance != kInvalidScriptingGCHandle)
        scripting_gchandle_free(m_Instance);
    GetDirectorManager().ReleaseNode(m_Node);
}

HPlayable Playable::Handle()
{
    if (m_Node == nullptr)
        m_Node = GetDirectorManager().AcquireNode(this);
    return HPlayable{m_Node, m_Node->m_Version};
}

void Playable::SetInputWeight(int index, float weight)
{
    if (weight < 0.0f || index < 0 || size_t(index) >= m_Inputs.size())
        return;
    m_Inputs[size_t(index)].weight = weight;
}

int Playable::IndexOfInput(const Playable* input) const
{
    for (size_t i = 0; i < m_Inputs.size(); ++i)
    {
        if (m_Inputs[i].input == input)
            return int(i);
    }
    return -1;
}

bool Playable::Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    if (target == nullptr || targetInputPort < 0 || (source != nullptr && sourceOutputPort < 0))
        return false;
    if (size_t(targetInputPort) < target->m_Inputs.size() && target->m_Inputs[size_t(targetInputPort)].input != nullptr)
        return false;
    if (source != nullptr && size_t(sourceOutputPort) < source->m_Outputs.size() &&
        source->m_Outputs[size_t(sourceOutputPort)] != nullptr)
        return false;
    if (size_t(targetInputPort) >= target->m_Inputs.size())
        target->m_Inputs.resize(size_t(targetInputPort) + 1);
    target->m_Inputs[size_t(targetInputPort)].input = source;
    if (source != nullptr)
    {
        if (size_t(sourceOutputPort) >= source->m_Outputs.size())
            source->m_Outputs.resize(size_t(sourceOutputPort) + 1, nullptr);
        source->m_Outputs[size_t(sourceOutputPort)] = target;
    }
    return true;
}

void Playable::Disconnect(Playable* target, int targetInputPort)
{
    if (target == nullptr)
        return;
    if (targetInputPort < 0 || size_t(targetInputPort) >= target->m_Inputs.size())
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", targetInputPort).c_str());
        return;
    }
    Playable* source = target->m_Inputs[size_t(targetInputPort)].input;
    target->m_Inputs[size_t(targetInputPort)].input = nullptr;
    if (source == nullptr)
        return;
    auto output = std::find(source->m_Outputs.begin(), source->m_Outputs.end(), target);
    if (output != source->m_Outputs.end())
        *output = nullptr;
    if (source->m_DeleteOnDisconnect && !source->m_Scheduled)
    {
        if (source->m_Node != nullptr)
            ++source->m_Node->m_Version;
        source->ScheduleForDestruction();
    }
}

void Playable::DisconnectAll()
{
    for (size_t i = 0; i < m_Inputs.size(); ++i)
        Disconnect(this, int(i));
    for (Playable* output : m_Outputs)
    {
        if (output == nullptr)
            continue;
        const int port = output->IndexOfInput(this);
        if (port >= 0)
            output->m_Inputs[size_t(port)].input = nullptr;
    }
    m_Outputs.clear();
}

void Playable::ScheduleForDestruction()
{
    if (m_Scheduled)
        return;
    m_Scheduled = true;
    DisconnectAll();
    GetDirectorManager().ScheduleForDestruction(this);
}

MonoObject* Playable::GetInstance() const
{
    return m_Instance != kInvalidScriptingGCHandle ? scripting_gchandle_get_target(m_Instance) : nullptr;
}

void Playable::BindInstance(MonoObject* instance)
{
    if (instance == nullptr || m_Instance != kInvalidScriptingGCHandle)
        return;
    m_Instance = scripting_gchandle_new(instance);
}

MonoClass* Playable::GetPlayableClass() const
{
    if (MonoObject* instance = GetInstance())
        return scripting_object_get_class(instance);
    return GetCoreScriptingClasses().genericMixerPlayable;
}

MonoObject* Playable::GetTypeInstance() const
{
    MonoClass* klass = GetPlayableClass();
    return klass != nullptr ? scripting_class_get_object(klass) : nullptr;
}

MonoObject* Playable::CastTo(MonoClass* klass)
{
    MonoClass* own = GetPlayableClass();
    if (klass == nullptr || own == nullptr || !scripting_class_has_parent(own, klass))
        return nullptr;
    MonoObject* object = scripting_object_new(klass);
    if (object == nullptr || !GetDirectorManager().FinishConstruction(object, Handle()))
        return nullptr;
    return object;
}
