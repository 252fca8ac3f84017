#pragma once
// DelayedCallManager: calls to run on an object later, after a delay in seconds, possibly not before
// the next frame, possibly repeating, and only in the player-loop passes their mode selects. A call
// is bound to its object by instance identifier: when the object is gone by the time the call is
// due, the call is dropped and only its cleanup runs. Records run in due-time order, equal times in
// scheduling order. Calls run from inside Update and may schedule or cancel calls: a call scheduled
// during a pass never runs in that pass, and cancelling keeps the pass's walk valid.
// Records due at once (no positive delay, most often a coroutine resumed next frame) are appended
// to a queue kept in the same order while their times do not fall below its last; every other
// record goes to an ordered tree. A pass merges the two by (due time, scheduling number).
// Main thread only.
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

// What the manager reads of the time manager: the current times of the fixed-step, per-frame and
// active clocks, and the frame count. Until the time manager installs itself every value is 0.
class DelayedCallClocks
{
public:
    virtual ~DelayedCallClocks() = default;
    virtual double GetFixedTime() const = 0;
    virtual double GetDynamicTime() const = 0;
    // The fixed-step clock while fixed steps run, the per-frame clock otherwise.
    virtual double GetActiveTime() const = 0;
    virtual int GetFrameCount() const = 0;
};
// Null restores the zero clocks. The object must outlive its installation.
void SetDelayedCallClocks(const DelayedCallClocks* clocks);
const DelayedCallClocks& GetDelayedCallClocks();

// The result of a call function: kCallObjectFinished lets a one-shot call's cleanup release the
// user data; anything else leaves it alone.
enum CallObjectState : int
{
    kCallObjectKeepUserData = 0,
    kCallObjectFinished = 1
};

class DelayedCallManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(DelayedCallManager, GlobalGameManager)
public:
    enum DelayedCallMode : int
    {
        kRunFixedFrameRate = 1,
        kRunDynamicFrameRate = 2,
        kRunStartupFrame = 4,
        kNotBeforeNextFrame = 8,
        kRunAfterLevelLoad = 16,
        kRunEndOfFrame = 32,
        kRunOnClear = 64
    };

    using DelayedCall = CallObjectState (*)(Object* object, void* userData);
    using CleanupUserData = CallObjectState (*)(void* userData);
    using MatchFunction = bool (*)(void* callUserData, void* matchData);

    struct Callback
    {
        double time;
        // Scheduling number: breaks ties of equal times between the tree and the queue.
        uint64_t order;
        void* userData;
        DelayedCall call;
        CleanupUserData cleanup;
        int frame;
        float repeatRate;
        PPtr<Object> object;
        int mode;
        uint32_t timeStamp;
        bool repeat;
        // Queue slots only: false once the record has run or been cancelled.
        bool live;

        bool operator<(const Callback& other) const
        {
            return time < other.time || (time == other.time && order < other.order);
        }
    };
    using Container = std::multiset<Callback, std::less<Callback>, stl_allocator<Callback, kMemManager>>;

    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // Removes the records without calling anything.
    ~DelayedCallManager() override;

    // ClearAll, then the base class's clean-up.
    void MainThreadCleanup() override;

    // A delay or repeat rate that is not finite is refused: an error is logged, the cleanup runs at
    // once and nothing is scheduled.
    void CallDelayed(DelayedCall call, PPtr<Object> object, float delay, void* userData, float repeatRate,
                     CleanupUserData cleanup, int mode);
    // Runs the due calls whose mode shares a bit with modeMask.
    virtual void Update(int modeMask);

    // A null match function matches every call of the object with that call function. Each removed
    // record's cleanup runs once the matching records are out.
    void CancelCallDelayed(PPtr<Object> object, DelayedCall call, MatchFunction match, void* matchData);
    void CancelCallDelayed2(PPtr<Object> object, DelayedCall callA, DelayedCall callB);
    void CancelAllCallDelayed(PPtr<Object> object);
    bool HasDelayedCall(PPtr<Object> object, DelayedCall call, MatchFunction match, void* matchData) const;
    // Runs the clear-time calls (bit 64, object alive) and every cleanup once, leaving no record.
    void ClearAll();

    size_t GetCallCount() const { return m_CallObjects.size() + m_QueueLive; }
    // Tests: how many records wait in the queue of calls due at once.
    size_t GetQueuedCallCountForTests() const { return m_QueueLive; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    // Tests: where the counter stands (it wraps as unsigned).
    void SetUpdateCountForTests(uint32_t count) { m_UpdateCount = count; }

protected:
    void ThreadedCleanup() {}

private:
    // A queued record that has run or been cancelled stays in place, dead, until the head passes
    // it or the queue is compacted.
    using Queue = std::vector<Callback, stl_allocator<Callback, kMemManager>>;

    template<class Predicate>
    void RemoveMatching(Predicate&& predicate);
    // Moves the walk's next position off it when it names it, then erases it.
    void Erase(Container::iterator it);
    // Into the tree, reusing the spare node when there is one.
    void InsertIntoTree(const Callback& record);
    // The queue is a ring: positions only grow, a slot is a position modulo the capacity.
    Callback& QueueSlot(uint64_t position) { return m_Queue[position & (m_Queue.size() - 1)]; }
    const Callback& QueueSlot(uint64_t position) const { return m_Queue[position & (m_Queue.size() - 1)]; }
    // A new live slot at the tail (the ring grows when full), for the caller to fill.
    Callback& NewQueueSlot();
    void KillQueued(uint64_t position);
    // Outside passes only: closes the gaps the dead records leave.
    void CompactQueue();
    // Moves every live queued record into the tree (their order keys keep their places).
    void MoveQueueIntoTree();

    Container m_CallObjects;
    Container::iterator m_NextIterator;
    // A node taken out by a pass, reused by the next insertion; empty or holding a stale record.
    Container::node_type m_SpareNode;
    Queue m_Queue; // capacity a power of two, or empty
    uint64_t m_QueueHead = 0;
    uint64_t m_QueueTail = 0;
    size_t m_QueueLive = 0;
    double m_QueueLastTime = 0.0; // of the last record appended; meaningful while one is live
    uint64_t m_NextOrder = 0;
    int m_PassDepth = 0;
    bool m_Clearing = false;
    uint32_t m_UpdateCount = 0;
};

// Runs at the head of every pass, before any due call (the scripting runtime releases there what
// its finaliser thread handed over). Null removes it.
using DelayedCallPassHook = void (*)();
void SetDelayedCallPassHook(DelayedCallPassHook hook);

DelayedCallManager& GetDelayedCallManager();
// Schedules on the manager of context slot 8; without one the cleanup runs at once.
void CallDelayed(DelayedCallManager::DelayedCall call, PPtr<Object> object, float delay, void* userData,
                 float repeatRate, DelayedCallManager::CleanupUserData cleanup, int mode);

// The high-level destruction of a game object or object: DestroyObjectHighLevel unless a test
// installs another (null puts DestroyObjectHighLevel back).
using DestroyObjectHighLevelFunction = void (*)(Object* object, bool forceDestroy);
void SetDestroyObjectHighLevelFunction(DestroyObjectHighLevelFunction function);
// Destroys the object through the high-level destruction; returns kCallObjectKeepUserData.
CallObjectState DelayedDestroyCallback(Object* object, void* userData);
// Destroys the object in the first fixed-step or per-frame pass after the delay, or when the manager
// is cleared, provided it still exists.
void DestroyObjectDelayed(Object* object, float delay);
