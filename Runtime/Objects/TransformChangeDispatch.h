#pragma once
// TransformChangeDispatch: up to 32 systems, one bit each, that want to learn which transforms
// changed. Pose setters set the changed bit of every interested system on the affected nodes and
// queue the block; a system later gathers and clears its bits in parallel jobs and receives the
// handles of the changed nodes. Registration, queueing and marking run on the main thread; during a
// gather each job owns a disjoint range of queued blocks and the caller waits for all of them, so no
// lock is taken. A handle of -1 (a refused registration) makes every operation do nothing.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/TransformHierarchy.h"

// The system's bit number, 0 to 31; -1 (all bits set) means no system.
using TransformChangeSystemHandle = uint32_t;
enum : uint32_t
{
    kInvalidTransformChangeSystemHandle = 0xFFFFFFFFu
};

class TransformChangeDispatch
{
public:
    enum InterestType : uint32_t
    {
        kPositionInterest = 0x1,
        kRotationInterest = 0x2,
        kScaleInterest = 0x4,
        kHierarchyMoveInterest = 0x8,
        kChildrenInterest = 0x10,
        kAuxInterest = 0x20,
        kInterestCount = 6,
        kMaxSystems = 32
    };

    // Called with at most 128 handles at a time, possibly from several workers at once.
    using JobFunction = void (*)(void* userData, const TransformAccessReadOnly* handles, uint32_t count);
    using CompletionFunction = void (*)(void* userData);

    TransformChangeDispatch();
    ~TransformChangeDispatch();

    static void InitializeClass();
    static void CleanupClass();

    // Takes the lowest free bit; logs and returns -1 when all 32 are in use.
    TransformChangeSystemHandle RegisterSystem(uint32_t interests);
    // Node masks keep the bit until Transform::RemoveDeregisteredChangeSystemsFromAllTransforms.
    void UnregisterSystem(TransformChangeSystemHandle& handle);
    uint32_t GetChangeMaskForInterest(uint32_t interests) const;
    void InitTransformHierarchyTRSChangedMasks(TransformHierarchy& hierarchy) const;
    bool GetSubSystemInterested(TransformAccessReadOnly access, TransformChangeSystemHandle handle) const;
    void SetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle, bool interested);

    // Pose setters call this at every change: a block that is queued already costs no call.
    void QueueTransformChangeIfHasChanged(TransformHierarchy& hierarchy)
    {
        if (WouldQueue(hierarchy))
            Enqueue(hierarchy);
    }
    // Whether the call above would add the block; reads the block and the settings only.
    bool WouldQueue(const TransformHierarchy& hierarchy) const
    {
        return hierarchy.changeDispatchIndex == -1 && (hierarchy.combinedSystemChanged & ~m_UnqueuedSystems) != 0;
    }
    void QueueTransformChangeIfHasChanged(TransformAccess access)
    {
        QueueTransformChangeIfHasChanged(*access.hierarchy);
    }
    void RemoveTransformHierarchy(TransformHierarchy& hierarchy);

    // Completion is called (when given) even when nothing is queued.
    void GetAndClearChangedAsBatchedJobs_Internal(TransformChangeSystemHandle handle, JobFunction job, void* userData,
                                                  CompletionFunction completion);
    // Every node that had the system's changed bit, cleared; the order across blocks is not fixed.
    void GetAndClearChangedTransforms(TransformChangeSystemHandle handle, dynamic_array<TransformAccessReadOnly>& out);
    bool CheckAndClearChanged(TransformChangeSystemHandle handle);

    uint32_t GetRegisteredSystems() const { return m_RegisteredSystems; }
    uint32_t GetUnqueuedSystems() const { return m_UnqueuedSystems; }
    void SetUnqueuedSystems(uint32_t systems) { m_UnqueuedSystems = systems; }
    const dynamic_array<TransformHierarchy*>& GetChangedHierarchies() const { return m_ChangedHierarchies; }

private:
    void Enqueue(TransformHierarchy& hierarchy);

    dynamic_array<TransformHierarchy*> m_ChangedHierarchies;
    uint32_t m_InterestSystems[kInterestCount];
    uint32_t m_RegisteredSystems;
    uint32_t m_UnqueuedSystems;
};

extern TransformChangeDispatch* gTransformChangeDispatch;
