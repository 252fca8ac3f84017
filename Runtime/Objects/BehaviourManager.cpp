/*
 * Owns the four manager instances and the per-order lists behind them. AddBehaviour puts a node in
 * the pending list of its execution order, and IntegrateLists later moves the pending nodes behind
 * the running ones, which is when they start to be called. The getters return null before creation
 * and after release.
 */
#include "Runtime/Objects/BehaviourManager.h"

namespace
{
BehaviourManager* s_instanceBehaviourManager = nullptr;
FixedBehaviourManager* s_instanceFixedBehaviourManager = nullptr;
LateBehaviourManager* s_instanceLateBehaviourManager = nullptr;
UpdateManager* s_instanceUpdateManager = nullptr;

template<typename T>
void CreateInstance(T*& instance)
{
    if (instance == nullptr)
        instance = TAVLO_NEW(T, kMemBaseObject)();
}

template<typename T>
void ReleaseInstance(T*& instance)
{
    if (instance != nullptr)
        TAVLO_DELETE(instance, kMemBaseObject);
    instance = nullptr;
}
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    // Deleting a Lists detaches its nodes, so a behaviour that outlives the manager can still call
    // RemoveFromList, which then does nothing.
    for (auto& entry : m_Lists)
        TAVLO_DELETE(entry.second, kMemBaseObject);
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    auto found = m_Lists.find(executionOrder);
    if (found == m_Lists.end())
        found = m_Lists.emplace(executionOrder, TAVLO_NEW(Lists, kMemBaseObject)()).first;
    // Append first takes the node out of its current list, so adding a node twice moves it and
    // never duplicates it.
    found->second->pending.Append(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
    {
        // Gaps close before the append: running A, gap, C with pending D becomes A, C, D at
        // indices 0, 1, 2.
        entry.second->running.Compact();
        entry.second->running.AppendAllFrom(entry.second->pending);
    }
}

BehaviourManager* GetBehaviourManager() { return s_instanceBehaviourManager; }
FixedBehaviourManager* GetFixedBehaviourManager() { return s_instanceFixedBehaviourManager; }
LateBehaviourManager* GetLateBehaviourManager() { return s_instanceLateBehaviourManager; }
UpdateManager* GetUpdateManager() { return s_instanceUpdateManager; }
void CreateInstanceBehaviourManager() { CreateInstance(s_instanceBehaviourManager); }
void CreateInstanceFixedBehaviourManager() { CreateInstance(s_instanceFixedBehaviourManager); }
void CreateInstanceLateBehaviourManager() { CreateInstance(s_instanceLateBehaviourManager); }
void CreateInstanceUpdateManager() { CreateInstance(s_instanceUpdateManager); }
void ReleaseInstanceBehaviourManager() { ReleaseInstance(s_instanceBehaviourManager); }
void ReleaseInstanceFixedBehaviourManager() { ReleaseInstance(s_instanceFixedBehaviourManager); }
void ReleaseInstanceLateBehaviourManager() { ReleaseInstance(s_instanceLateBehaviourManager); }
void ReleaseInstanceUpdateManager() { ReleaseInstance(s_instanceUpdateManager); }
