#pragma once
// The network thread's deadlines: a wheel of slots one tick apart spanning the longest timeout,
// each slot holding intrusive lists of what is due then (messages to resend, connections to ping,
// connections to ask again), so the thread finds due work without scanning every connection. A
// timeout shorter than a tick waits one tick; a longer one than the wheel spans is clamped to the
// farthest slot (and reported), so everything is found again within one turn.
#include <cstdint>
#include <vector>

namespace SKIV
{
// Embedded in whatever waits on the wheel; both links are null while it is in no list.
struct TimerListNode
{
    TimerListNode* previous = nullptr;
    TimerListNode* next = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

class Timer
{
public:
    enum List
    {
        kResend = 0,
        kPing = 1,
        kConnecting = 2,
        kListCount = 3,
    };

    Timer(uint32_t tick, uint32_t span, uint32_t now);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // False when the node already waits (refused, logged with id) or the timeout is beyond the
    // span (placed in the farthest slot, logged). deadline, when given, becomes now + timeout.
    bool AddPingTimer(TimerListNode* node, uint16_t id, uint32_t timeout, uint32_t now, uint32_t* deadline);
    bool AddConnectingTimer(TimerListNode* node, uint16_t id, uint32_t timeout, uint32_t now, uint32_t* deadline);
    bool AddRTOTimer(TimerListNode* node, uint32_t timeout);

    // Moves past every tick that now is newer than, calling due(list, node) for each element of the
    // slots left behind, in the order placed; due unlinks the node before it handles it.
    template<class Due>
    void Advance(uint32_t now, Due due);

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetCurrentSlot() const { return m_Current; }
    // The slot the node waits in, or -1.
    int FindSlot(const TimerListNode* node) const;

private:
    struct Slot
    {
        TimerListNode lists[kListCount];
    };

    bool Place(List list, TimerListNode* node, uint32_t timeout);
    void Append(TimerListNode& sentinel, TimerListNode* node);

    std::vector<Slot> m_Slots;
    uint32_t m_SlotCount;
    uint32_t m_Tick;
    uint32_t m_Current = 0;
    uint32_t m_NextTick;
};

template<class Due>
void Timer::Advance(uint32_t now, Due due)
{
    while ((now > m_NextTick && now - m_NextTick < 0x80000000u) ||
           (now < m_NextTick && m_NextTick - now >= 0x80000000u))
    {
        Slot& slot = m_Slots[m_Current];
        m_Current = (m_Current + 1) % m_SlotCount;
        m_NextTick += m_Tick;
        for (int list = 0; list < kListCount; ++list)
        {
            TimerListNode& sentinel = slot.lists[list];
            while (sentinel.next != &sentinel)
                due(List(list), sentinel.next);
        }
    }
}

// The WebSocket host's wheel: one list per slot (connections waiting for their ping), ticking at
// half the ping interval and spanning the disconnect timeout.
class WsTimer
{
public:
    WsTimer(uint32_t pingTimeout, uint32_t disconnectTimeout, uint32_t now);
    ~WsTimer();
    WsTimer(const WsTimer&) = delete;
    WsTimer& operator=(const WsTimer&) = delete;

    // Moves the node from wherever it waits; false (logged, farthest slot) beyond the span.
    bool AddPingTimer(TimerListNode* node, uint32_t timeout);
    template<class Due>
    void Advance(uint32_t now, Due due);

    uint32_t GetTick() const { return m_Tick; }
    uint32_t GetSlotCount() const { return m_SlotCount; }

private:
    std::vector<TimerListNode> m_Slots;
    uint32_t m_SlotCount;
    uint32_t m_Tick;
    uint32_t m_Current = 0;
    uint32_t m_NextTick;
};

template<class Due>
void WsTimer::Advance(uint32_t now, Due due)
{
    while ((now > m_NextTick && now - m_NextTick < 0x80000000u) ||
           (now < m_NextTick && m_NextTick - now >= 0x80000000u))
    {
        TimerListNode& sentinel = m_Slots[m_Current];
        m_Current = (m_Current + 1) % m_SlotCount;
        m_NextTick += m_Tick;
        while (sentinel.next != &sentinel)
            due(sentinel.next);
    }
}
} // namespace SKIV
