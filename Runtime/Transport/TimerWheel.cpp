/*
 * Sorts timeouts into a ring of slots holding circular lists of nodes, which the wheels link but
 * never allocate or free. A timeout becomes a number of ticks ahead of m_Current, and the node
 * joins the tail of that slot's list. Timer keeps separate lists per kind and refuses a linked
 * node; WsTimer has one list per slot and moves the node instead.
 */
#include "Runtime/Transport/TimerWheel.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace SKIV
{
void TimerListNode::Unlink()
{
    // A null next marks a node that is in no list, so unlinking twice does nothing.
    if (!next)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

// A tick of 0 counts as 1, which also avoids dividing by zero. Tick 10 and span 100 give 11 slots,
// so delays of 1 to 10 ticks fit.
Timer::Timer(uint32_t tick, uint32_t span, uint32_t now)
    : m_SlotCount((tick ? span / tick : span) + 1), m_Tick(tick ? tick : 1), m_NextTick(now)
{
    // The slots get their final size before the sentinels point at themselves; moving them later
    // would leave links to old addresses.
    m_Slots.resize(m_SlotCount);
    for (Slot& slot : m_Slots)
        for (TimerListNode& sentinel : slot.lists)
            sentinel.previous = sentinel.next = &sentinel;
}

Timer::~Timer()
{
    for (Slot& slot : m_Slots)
    {
        for (TimerListNode& sentinel : slot.lists)
        {
            // Nodes may outlive the wheel, so they are detached rather than left pointing at
            // destroyed sentinels.
            while (sentinel.next != &sentinel)
                sentinel.next->Unlink();
        }
    }
}

void Timer::Append(TimerListNode& sentinel, TimerListNode* node)
{
    node->previous = sentinel.previous;
    node->next = &sentinel;
    sentinel.previous->next = node;
    sentinel.previous = node;
}

bool Timer::Place(List list, TimerListNode* node, uint32_t timeout)
{
    // Division rounds down: 35 at tick 10 is 3 ticks. At least 1 is used, so a short timeout
    // doesn't land in the current slot when the ring has others.
    uint32_t ticks = timeout / m_Tick;
    if (ticks == 0)
        ticks = 1;
    const bool fits = ticks < m_SlotCount;
    // A timeout that is too long is still queued, in the farthest slot, and reported by false.
    const uint32_t slot = fits ? (m_Current + ticks) % m_SlotCount : (m_Current + m_SlotCount - 1) % m_SlotCount;
    Append(m_Slots[slot].lists[list], node);
    return fits;
}

// False has two meanings: an already linked node is left untouched and deadline unwritten, while
// an oversized timeout is queued and deadline still gets the full requested time.
bool Timer::AddPingTimer(TimerListNode* node, uint16_t id, uint32_t timeout, uint32_t now, uint32_t* deadline)
{
    if (node->IsLinked())
    {
        ErrorString(Format("AddPing: Connection {%d} has already in the list", int(id)).c_str());
        return false;
    }
    const bool fits = Place(kPing, node, timeout);
    if (!fits)
        ErrorString(Format("Requested timeout for ping is to big: {%d}", int(timeout)).c_str());
    if (deadline)
        *deadline = now + timeout;
    return fits;
}

bool Timer::AddConnectingTimer(TimerListNode* node, uint16_t id, uint32_t timeout, uint32_t now, uint32_t* deadline)
{
    if (node->IsLinked())
    {
        ErrorString(Format("AddConnection: Connection {%d} has already in the list", int(id)).c_str());
        return false;
    }
    const bool fits = Place(kConnecting, node, timeout);
    if (!fits)
        ErrorString(Format("Requested timeout for connecting request is to big: {%d}", int(timeout)).c_str());
    if (deadline)
        *deadline = now + timeout;
    return fits;
}

bool Timer::AddRTOTimer(TimerListNode* node, uint32_t timeout)
{
    if (node->IsLinked())
    {
        ErrorString("Event has already in the list");
        return false;
    }
    const bool fits = Place(kResend, node, timeout);
    if (!fits)
        ErrorString(Format("Requested timeout for RTO timer is too big: {%d}", int(timeout)).c_str());
    return fits;
}

// Walks every list comparing addresses, so the cost grows with the number of queued nodes; -1
// means the node is not in this wheel.
int Timer::FindSlot(const TimerListNode* node) const
{
    for (uint32_t s = 0; s < m_SlotCount; ++s)
        for (const TimerListNode& sentinel : m_Slots[s].lists)
            for (const TimerListNode* n = sentinel.next; n != &sentinel; n = n->next)
                if (n == node)
                    return int(s);
    return -1;
}

WsTimer::WsTimer(uint32_t pingTimeout, uint32_t disconnectTimeout, uint32_t now)
    // A ping interval of 0 is refused when the topology is checked; the tick never drops below 1.
    : m_Tick(pingTimeout <= 1 ? 1 : pingTimeout / 2), m_NextTick(now)
{
    // Ping 30 and disconnect 100 give a tick of 15 and 100 / 15 + 1 = 7 slots, so up to 6 ticks
    // fit.
    m_SlotCount = disconnectTimeout / m_Tick + 1;
    m_Slots.resize(m_SlotCount);
    for (TimerListNode& sentinel : m_Slots)
        sentinel.previous = sentinel.next = &sentinel;
}

WsTimer::~WsTimer()
{
    for (TimerListNode& sentinel : m_Slots)
        while (sentinel.next != &sentinel)
            sentinel.next->Unlink();
}

bool WsTimer::AddPingTimer(TimerListNode* node, uint32_t timeout)
{
    // Unlinking first lets a caller re-arm a running timer with a single call.
    node->Unlink();
    uint32_t ticks = timeout / m_Tick;
    if (ticks == 0)
        ticks = 1;
    const bool fits = ticks < m_SlotCount;
    if (!fits)
        ErrorString(Format("Requested timeout for ping is to big: {%d}", int(timeout)).c_str());
    TimerListNode& sentinel =
        m_Slots[fits ? (m_Current + ticks) % m_SlotCount : (m_Current + m_SlotCount - 1) % m_SlotCount];
    node->previous = sentinel.previous;
    node->next = &sentinel;
    sentinel.previous->next = node;
    sentinel.previous = node;
    return fits;
}
} // namespace SKIV
