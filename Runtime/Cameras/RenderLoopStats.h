#pragma once
// What a render loop's recording did: passes applied, nodes drawn alone, dynamic-batching runs and
// instanced runs handed to the nodes' render-multiple functions with the instances they held,
// built-in value changes between draws, and the loop's own state changes and projector draws.
// A batch renderer and the caches over it count into one record owned by the recording thread;
// a loop whose jobs record on several threads gives each job its own record and adds it into the
// shared one when the job ends.
#include <atomic>
#include <cstdint>

struct RenderLoopStats
{
    uint32_t passesApplied = 0;      // ApplyShaderPass and RenderSingleWithPass
    uint32_t singleDraws = 0;        // nodes drawn alone through their render (or single-draw override) function
    uint32_t batches = 0;            // runs of two or more handed to a render-multiple function, not instanced
    uint32_t batchedInstances = 0;   // the instances of those runs
    uint32_t instancedBatches = 0;   // instanced runs handed to a render-multiple function
    uint32_t instancedInstances = 0; // the instances of those runs
    uint32_t builtinChanges = 0;     // per-draw built-in values that changed between draws
    uint32_t stateChanges = 0;       // the loop's own draw-state changes (a new pass set-up)
    uint32_t projectorDraws = 0;     // projector nodes drawn between the objects

    // Every instance added that reached a draw.
    uint32_t DrawnInstances() const { return singleDraws + batchedInstances + instancedInstances; }

    // Adds this record into one that other threads add into as well.
    void AddAtomicallyTo(RenderLoopStats& shared) const
    {
        Add(shared.passesApplied, passesApplied);
        Add(shared.singleDraws, singleDraws);
        Add(shared.batches, batches);
        Add(shared.batchedInstances, batchedInstances);
        Add(shared.instancedBatches, instancedBatches);
        Add(shared.instancedInstances, instancedInstances);
        Add(shared.builtinChanges, builtinChanges);
        Add(shared.stateChanges, stateChanges);
        Add(shared.projectorDraws, projectorDraws);
    }

private:
    static void Add(uint32_t& to, uint32_t value)
    {
        if (value != 0)
            std::atomic_ref<uint32_t>(to).fetch_add(value, std::memory_order_relaxed);
    }
};
