#include "Runtime/Animation/Director/DirectorManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

const HPlayable HPlayable::Null = {nullptr, HPlayable::kFirstNodeVersion};

DirectorManager::~DirectorManager()
{
    ExecutePendingDestruction();
    for (HNode* node : m_AllNodes)
        TAVLO_DELETE(node, kMemDirector);
}

HNode* DirectorManager::AcquireNode(Playable* playable)
{
    HNode* node = nullptr;
    if (!m_FreeNodes.empty())
    {
        node = m_FreeNodes.back();
        m_FreeNodes.pop_back();
    }
    else
    {
        node = TAVLO_NEW(HNode, kMemDirector);
        node->m_Version = HPlayable::kFirstNodeVersion;
        m_AllNodes.push_back(node);
    }
    node->m_Playable = playable;
    return node;
}

void DirectorManager::ReleaseNode(HNode* node)
{
    if (node == nullptr)
        return;
    node->m_Playable = nullptr;
    m_FreeNodes.push_back(node);
}

void DirectorManager::ScheduleForDestruction(Playable* playable)
{
    if (std::find(m_PendingDestruction.begin(), m_PendingDestruction.end(), playable) == m_PendingDestruction.end())
        m_PendingDestruction.push_back(playable);
}

void DirectorManager::ExecutePendingDestruction()
{
    // A playable's destructor may schedule others (delete-on-disconnect): take the list first.
    while (!m_PendingDestruction.empty())
    {
        std::vector<Playable*> pending;
        pending.swap(m_PendingDestruction);
        for (Playable* playable : pending)
            TAVLO_DELETE(playable, kMemDirector);
    }
}

bool DirectorManager::FinishConstruction(MonoObject* object, const HPlayable& handle)
{
    if (object == nullptr)
        return false;
    MonoClass* klass = scripting_object_get_class(object);
    MonoClassField* field = scripting_class_get_field_from_name(klass, "handle");
    if (field == nullptr)
        return false;
    std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &handle, sizeof(handle));
    if (Playable* playable = handle.GetPlayable())
        playable->BindInstance(object);
    const ScriptingMethodMono constructor = scripting_class_get_method_from_name(klass, ".ctor", 0);
    if (constructor.method != nullptr)
    {
        MonoObject* exception = nullptr;
        scripting_method_invoke(constructor, object, nullptr, &exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }
    return true;
}

DirectorManager& GetDirectorManager()
{
    static DirectorManager s_Manager;
    return s_Manager;
}
