#include "Runtime/Objects/DelayedCallManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"

TAVLO_IMPLEMENT_CLASS(DelayedCallManager, "DelayedCallManager", "", 98, kClassNone);

// One cache line per queued record: a pass walks the queue front to back.
static_assert(sizeof(DelayedCallManager::Callback) <= 64, "a delayed-call record outgrew a cache line");

namespace
{
class ZeroClocks : public DelayedCallClocks
{
public:
    double GetFixedTime() const override { return 0.0; }
    double GetDynamicTime() const override { return 0.0; }
    double GetActiveTime() const override { return 0.0; }
    int GetFrameCount() const override { return 0; }
};

const ZeroClocks s_ZeroClocks;
const DelayedCallClocks* s_Clocks = &s_ZeroClocks;
DestroyObjectHighLevelFunction s_DestroyObjectHighLevel = &DestroyObjectHighLevel;

// Objects are only looked up, never loaded, for a due call.
Object* FindAliveObject(PPtr<Object> object)
{
    return object.GetInstanceID() != 0 ? Object::IDToPointer(object.GetInstanceID()) : nullptr;
}
} // namespace

void SetDelayedCallClocks(const DelayedCallClocks* clocks)
{
    s_Clocks = clocks != nullptr ? clocks : &s_ZeroClocks;
}

const DelayedCallClocks& GetDelayedCallClocks()
{
    return *s_Clocks;
}

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextIterator(m_CallObjects.end())
{
}

DelayedCallManager::~DelayedCallManager()
{
    m_CallObjects.clear();
    ThreadedCleanup();
}

void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    GlobalGameManager::MainThreadCleanup();
}

void DelayedCallManager::CallDelayed(DelayedCall call, PPtr<Object> object, float delay, void* userData,
                                     float repeatRate, CleanupUserData cleanup, int mode)
{
    // A NaN due time would sort first and never come due (now >= NaN is false), holding back every
    // later call; a NaN or infinite rate would make a repeat's due time so on its first run.
    if (!std::isfinite(delay) || !std::isfinite(repeatRate))
    {
        char message[160];
        snprintf(message, sizeof(message),
                 "CallDelayed: delay %g and repeat rate %g must be finite; the call is not scheduled.", double(delay),
                 double(repeatRate));
        ErrorString(message);
        // Nothing will run or release the user data.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    const DelayedCallClocks& clocks = GetDelayedCallClocks();
    double base;
    const int clockBits = mode & (kRunFixedFrameRate | kRunDynamicFrameRate);
    if (clockBits == kRunFixedFrameRate)
        base = clocks.GetFixedTime();
    else if (clockBits == kRunDynamicFrameRate)
        base = clocks.GetDynamicTime();
    else if (clockBits != 0)
        base = std::min(clocks.GetFixedTime(), clocks.GetDynamicTime());
    else
        base = clocks.GetActiveTime();

    const double time = base + double(delay);
    // Due at once and not before the queue's last record: appended to the queue, in order. While a
    // clear runs, records go to the tree, which the clear walks.
    const bool queued = delay <= 0.0F && !m_Clearing && (m_QueueLive == 0 || time >= m_QueueLastTime);
    // The record is written where it will live: in a queue slot, in the node of the call that ran
    // last when there is one (which saves an allocation per resumed call), else in a local copied
    // into a new node.
    Callback local;
    Callback& callback = queued ? NewQueueSlot() : m_SpareNode.empty() ? local : m_SpareNode.value();
    callback.time = time;
    callback.frame = (mode & kNotBeforeNextFrame) != 0 ? clocks.GetFrameCount() + 1 : -1;
    callback.repeatRate = repeatRate;
    callback.repeat = repeatRate != 0.0F;
    callback.userData = userData;
    callback.call = call;
    callback.cleanup = cleanup;
    callback.object = object;
    callback.mode = mode;
    callback.timeStamp = m_UpdateCount;
    callback.order = m_NextOrder++;
    callback.live = true;
    if (queued)
    {
        m_QueueLastTime = time;
        return;
    }
    // The scheduling number is the largest yet: a new record goes behind every equal time. Most
    // calls go last (a delay of one rate), so the end is offered as the hint: taken when the new
    // time is not below the last record's, a search from the root otherwise.
    if (&callback == &local)
        m_CallObjects.insert(m_CallObjects.end(), local);
    else
        m_CallObjects.insert(m_CallObjects.end(), std::move(m_SpareNode));
}

void DelayedCallManager::InsertIntoTree(const Callback& record)
{
    if (m_SpareNode.empty())
    {
        m_CallObjects.insert(m_CallObjects.end(), record);
        return;
    }
    m_SpareNode.value() = record;
    m_CallObjects.insert(m_CallObjects.end(), std::move(m_SpareNode));
}

DelayedCallManager::Callback& DelayedCallManager::NewQueueSlot()
{
    if (m_QueueTail - m_QueueHead == m_Queue.size())
    {
        // Positions stay as they are; only their slots move.
        Queue grown(std::max<size_t>(64, m_Queue.size() * 2));
        for (uint64_t position = m_QueueHead; position < m_QueueTail; ++position)
            grown[position & (grown.size() - 1)] = QueueSlot(position);
        m_Queue.swap(grown);
    }
    ++m_QueueLive;
    Callback& slot = QueueSlot(m_QueueTail++);
    slot.live = true;
    return slot;
}

void DelayedCallManager::KillQueued(uint64_t position)
{
    QueueSlot(position).live = false;
    --m_QueueLive;
    while (m_QueueHead < m_QueueTail && !QueueSlot(m_QueueHead).live)
        ++m_QueueHead;
}

void DelayedCallManager::CompactQueue()
{
    const uint64_t used = m_QueueTail - m_QueueHead;
    if (m_PassDepth != 0 || used <= 2 * uint64_t(m_QueueLive) + 64)
        return;
    // Forward, so a live record only ever moves to a slot already read.
    uint64_t write = m_QueueHead;
    for (uint64_t read = m_QueueHead; read < m_QueueTail; ++read)
    {
        if (!QueueSlot(read).live)
            continue;
        if (read != write)
            QueueSlot(write) = QueueSlot(read);
        ++write;
    }
    m_QueueTail = write;
}

void DelayedCallManager::MoveQueueIntoTree()
{
    for (uint64_t position = m_QueueHead; position < m_QueueTail; ++position)
        if (QueueSlot(position).live)
            InsertIntoTree(QueueSlot(position));
    m_QueueHead = m_QueueTail;
    m_QueueLive = 0;
}

void DelayedCallManager::Erase(Container::iterator it)
{
    if (m_NextIterator == it)
        ++m_NextIterator;
    m_CallObjects.erase(it);
}

namespace
{
DelayedCallPassHook s_PassHook = nullptr;
}

void SetDelayedCallPassHook(DelayedCallPassHook hook)
{
    s_PassHook = hook;
}

void DelayedCallManager::Update(int modeMask)
{
    if (s_PassHook != nullptr)
        s_PassHook();
    const DelayedCallClocks& clocks = GetDelayedCallClocks();
    const double now = clocks.GetActiveTime();
    const int frame = clocks.GetFrameCount();
    // Several passes a frame: the counter is only compared for equality, so it may wrap.
    ++m_UpdateCount;
    ++m_PassDepth;

    // Most due records of a pass share an owner (one behaviour's coroutines): the last owner found
    // is the answer for its identifier until any object leaves the instance-ID table.
    int lastID = 0;
    Object* lastObject = nullptr;
    uint32_t lastUnmapped = 0;
    // Records queued from here on carry this pass's stamp and are not run by it: the queue's walk
    // ends where the tail stands now. The tree's walk keeps its next position in m_NextIterator,
    // which cancelling moves off a removed record.
    const uint64_t queueEnd = m_QueueTail;
    uint64_t position = m_QueueHead;
    m_NextIterator = m_CallObjects.begin();
    for (;;)
    {
        // A clear during a call may have emptied the queue past the walk's position.
        if (position < m_QueueHead)
            position = m_QueueHead;
        while (position < queueEnd && !QueueSlot(position).live)
            ++position;
        const bool queueDue = position < queueEnd && now >= QueueSlot(position).time;
        const Container::iterator it = m_NextIterator;
        const bool treeDue = it != m_CallObjects.end() && now >= it->time;
        if (!queueDue && !treeDue)
            break;
        // The earlier of the two heads by (time, scheduling number).
        const bool fromQueue = queueDue && (!treeDue || QueueSlot(position) < *it);
        const Callback& record = fromQueue ? QueueSlot(position) : *it;
        if ((record.mode & modeMask) == 0 || record.timeStamp == m_UpdateCount || record.frame > frame)
        {
            if (fromQueue)
                ++position;
            else
                ++m_NextIterator;
            continue;
        }
        const DelayedCall call = record.call;
        const CleanupUserData cleanup = record.cleanup;
        void* const userData = record.userData;
        const int id = record.object.GetInstanceID();
        const uint32_t unmapped = Object::GetUnmappedObjectCount();
        Object* object;
        if (id != 0 && id == lastID && unmapped == lastUnmapped)
        {
            object = lastObject;
        }
        else
        {
            object = FindAliveObject(record.object);
            lastID = object != nullptr ? id : 0;
            lastObject = object;
            lastUnmapped = unmapped;
        }
        if (fromQueue)
        {
            // Taken out before the call, which may schedule into the queue (and grow it).
            const uint64_t taken = position++;
            if (object == nullptr)
            {
                KillQueued(taken);
                if (cleanup != nullptr)
                    cleanup(userData);
            }
            else if (record.repeat)
            {
                // Into the tree behind every record with an equal or earlier time, before the call.
                Callback again = record;
                KillQueued(taken);
                again.time += double(again.repeatRate);
                if ((again.mode & kNotBeforeNextFrame) != 0)
                    again.frame = frame + 1;
                again.order = m_NextOrder++;
                InsertIntoTree(again);
                call(object, userData);
            }
            else
            {
                KillQueued(taken);
                if (call(object, userData) == kCallObjectFinished && cleanup != nullptr)
                    cleanup(userData);
            }
            continue;
        }
        m_NextIterator = std::next(it);
        if (object == nullptr)
        {
            m_CallObjects.erase(it);
            if (cleanup != nullptr)
                cleanup(userData);
        }
        else if (record.repeat)
        {
            // Re-inserted before the call, behind every record with an equal or earlier time; the
            // node moves as it is, so nothing is allocated. A repeat most often goes last (calls of
            // one rate keep their order), so the end is offered as the hint: taken when the new time
            // is not below the last record's, a search from the root otherwise.
            Container::node_type node = m_CallObjects.extract(it);
            Callback& moved = node.value();
            moved.time += double(moved.repeatRate);
            if ((moved.mode & kNotBeforeNextFrame) != 0)
                moved.frame = frame + 1;
            moved.order = m_NextOrder++;
            m_CallObjects.insert(m_CallObjects.end(), std::move(node));
            call(object, userData);
        }
        else
        {
            // Kept for the next call to be scheduled (a coroutine schedules its next step from
            // this very call).
            m_SpareNode = m_CallObjects.extract(it);
            if (call(object, userData) == kCallObjectFinished && cleanup != nullptr)
                cleanup(userData);
        }
    }
    m_NextIterator = m_CallObjects.end();
    --m_PassDepth;
    CompactQueue();
}

template<class Predicate>
void DelayedCallManager::RemoveMatching(Predicate&& predicate)
{
    // Every match is taken out before any cleanup runs, so a cleanup that cancels or schedules
    // calls cannot invalidate this walk. The cleanups run in the order the records would have.
    std::vector<Callback> removed;
    for (Container::iterator it = m_CallObjects.begin(); it != m_CallObjects.end();)
    {
        if (!predicate(*it))
        {
            ++it;
            continue;
        }
        removed.push_back(*it);
        const Container::iterator next = std::next(it);
        Erase(it);
        it = next;
    }
    std::vector<Callback> removedQueued;
    for (uint64_t position = m_QueueHead; position < m_QueueTail; ++position)
    {
        if (!QueueSlot(position).live || !predicate(QueueSlot(position)))
            continue;
        removedQueued.push_back(QueueSlot(position));
        KillQueued(position);
    }
    if (!removedQueued.empty())
    {
        std::vector<Callback> merged;
        merged.reserve(removed.size() + removedQueued.size());
        std::merge(removed.begin(), removed.end(), removedQueued.begin(), removedQueued.end(),
                   std::back_inserter(merged));
        removed.swap(merged);
    }
    CompactQueue();
    for (const Callback& record : removed)
        if (record.cleanup != nullptr)
            record.cleanup(record.userData);
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCall call, MatchFunction match, void* matchData)
{
    RemoveMatching(
        [&](const Callback& record) {
            return record.object == object && record.call == call &&
                   (match == nullptr || match(record.userData, matchData));
        });
}

void DelayedCallManager::CancelCallDelayed2(PPtr<Object> object, DelayedCall callA, DelayedCall callB)
{
    RemoveMatching([&](const Callback& record)
                   { return record.object == object && (record.call == callA || record.call == callB); });
}

void DelayedCallManager::CancelAllCallDelayed(PPtr<Object> object)
{
    RemoveMatching([&](const Callback& record) { return record.object == object; });
}

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCall call, MatchFunction match,
                                        void* matchData) const
{
    auto matches = [&](const Callback& record) {
        return record.object == object && record.call == call &&
               (match == nullptr || match(record.userData, matchData));
    };
    for (const Callback& record : m_CallObjects)
        if (matches(record))
            return true;
    for (uint64_t position = m_QueueHead; position < m_QueueTail; ++position)
        if (QueueSlot(position).live && matches(QueueSlot(position)))
            return true;
    return false;
}

void DelayedCallManager::ClearAll()
{
    // A clear-time call (a delayed destruction) may cancel other records through the destroyed
    // object's clean-up, and may schedule new ones. The walk is guarded by the next position as in
    // Update, each record is taken out before its call, and records added during the clear (their
    // stamp is this clear's; they go to the tree) get only their cleanup.
    ++m_UpdateCount;
    const uint32_t stamp = m_UpdateCount;
    const bool wasClearing = m_Clearing;
    m_Clearing = true;
    MoveQueueIntoTree();
    while (!m_CallObjects.empty())
    {
        for (Container::iterator it = m_CallObjects.begin(); it != m_CallObjects.end(); it = m_NextIterator)
        {
            m_NextIterator = std::next(it);
            const Callback record = *it;
            m_CallObjects.erase(it);
            if ((record.mode & kRunOnClear) != 0 && record.timeStamp != stamp)
                if (Object* object = FindAliveObject(record.object))
                    record.call(object, record.userData);
            if (record.cleanup != nullptr)
                record.cleanup(record.userData);
        }
    }
    m_Clearing = wasClearing;
    m_NextIterator = m_CallObjects.end();
    m_SpareNode = Container::node_type();
    CompactQueue();
}

DelayedCallManager& GetDelayedCallManager()
{
    return static_cast<DelayedCallManager&>(GetManagerFromContext(ManagerContext::kDelayedCallManager));
}

void CallDelayed(DelayedCallManager::DelayedCall call, PPtr<Object> object, float delay, void* userData,
                 float repeatRate, DelayedCallManager::CleanupUserData cleanup, int mode)
{
    DelayedCallManager* manager =
        dynamic_pptr_cast<DelayedCallManager>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
    if (manager == nullptr)
    {
        // Nothing would ever run or release the user data.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    manager->CallDelayed(call, object, delay, userData, repeatRate, cleanup, mode);
}

void SetDestroyObjectHighLevelFunction(DestroyObjectHighLevelFunction function)
{
    s_DestroyObjectHighLevel = function != nullptr ? function : &DestroyObjectHighLevel;
}

CallObjectState DelayedDestroyCallback(Object* object, void*)
{
    s_DestroyObjectHighLevel(object, false);
    return kCallObjectKeepUserData;
}

void DestroyObjectDelayed(Object* object, float delay)
{
    const PPtr<Object> target(object != nullptr ? object->GetInstanceID() : 0);
    CallDelayed(DelayedDestroyCallback, target, delay, nullptr, 0.0F, nullptr,
                DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate |
                    DelayedCallManager::kRunOnClear);
}
