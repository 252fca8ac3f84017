#pragma once
// Owns the pool of playable graph nodes and the playables waiting for destruction, and binds a
// script's playable object to its native playable.
//
// Least real so far: the pool grows node by node on the heap and never shrinks; destruction runs
// when ExecutePendingDestruction is called (the player loop will call it once per frame).
// Main thread.
#include <cstddef>
#include <vector>

#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Mono/MonoTypes.h"

class DirectorManager
{
public:
    DirectorManager() = default;
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // A node for playable: the last one returned (with the version it had), else a fresh one at
    // HPlayable::kFirstNodeVersion.
    HNode* AcquireNode(Playable* playable);
    // Back to the pool; the node keeps its version and forgets its playable.
    void ReleaseNode(HNode* node);

    // The playable is deleted by the next ExecutePendingDestruction (queued once).
    void ScheduleForDestruction(Playable* playable);
    void ExecutePendingDestruction();
    size_t GetPendingDestructionCount() const { return m_PendingDestruction.size(); }

    // Writes handle into the object's "handle" field, lets the playable keep the object, then runs
    // the object's default constructor (an exception it throws is logged). False when the object's
    // class has no such field.
    bool FinishConstruction(MonoObject* object, const HPlayable& handle);

private:
    std::vector<HNode*> m_AllNodes;
    std::vector<HNode*> m_FreeNodes;
    std::vector<Playable*> m_PendingDestruction;
};

DirectorManager& GetDirectorManager();
