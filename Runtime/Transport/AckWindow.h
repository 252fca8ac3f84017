#pragma once
// The reliable-message windows of a connection: the sender's window of messages awaiting their
// acknowledgement, and the receiver's record of which recent reliable messages it took. Both
// belong to the network thread.
#include <cstdint>
#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace SKIV
{
template<class T>
struct AckWindowArray
{
    static constexpr uint8_t kSlots = 64;

    uint8_t count = 0;
    uint8_t newest = 0;
    uint8_t spare = 0;
    uint8_t size = kSlots;
    T* items[kSlots] = {};
    uint8_t acknowledged[kSlots];

    explicit AckWindowArray(uint8_t windowSize = kSlots) { Init(windowSize); }

    void Init(uint8_t windowSize)
    {
        count = 0;
        size = windowSize > kSlots ? kSlots : windowSize;
        newest = uint8_t(size - 1);
        for (uint8_t i = 0; i < kSlots; ++i)
        {
            items[i] = nullptr;
            acknowledged[i] = 1;
        }
    }

    bool IsFull() const { return count >= size; }

    // Places a message sent as the newest; false when the window is full.
    bool Push(T* item)
    {
        if (IsFull())
            return false;
        newest = uint8_t((newest + 1) % size);
        items[newest] = item;
        acknowledged[newest] = 0;
        ++count;
        return true;
    }

    // The message distance places behind the newest, marked acknowledged; null when out of the
    // window or acknowledged already.
    T* AcknowledgeElem(uint8_t distance)
    {
        if (distance >= size)
            return nullptr;
        const uint8_t slot = uint8_t((newest + size - distance) % size);
        if (acknowledged[slot])
            return nullptr;
        acknowledged[slot] = 1;
        return items[slot];
    }

    // Removes and returns the oldest message once it is acknowledged.
    T* AdjustSize()
    {
        if (count == 0)
            return nullptr;
        const uint8_t oldest = uint8_t((newest + size - (count - 1)) % size);
        if (!acknowledged[oldest])
            return nullptr;
        T* item = items[oldest];
        items[oldest] = nullptr;
        --count;
        return item;
    }
};

// What a connection keeps of the reliable messages it received: the newest identifier and a mask
// (bit k: message newest - k taken). The short mode keeps 32 of them, in the mask's upper half.
struct ReliableReceiveWindow
{
    uint16_t newest = 0;
    uint64_t mask = ~0ull;
    uint8_t ackMode = 0;
    // Acknowledgement-only packets still owed.
    uint8_t ackCounter = 0;
};

// Whether a reliable message may be delivered; with commit, records it as taken. A message is
// refused when it lies outside the window or when taking it would push an untaken one out.
bool update_connection_remote_acks(ReliableReceiveWindow& window, uint16_t id, bool commit);

// Applies a peer's acknowledgement of message ackId and the mask of those before it to the send
// window. onAcknowledged(item) runs for each message newly acknowledged, onLeft(item) for each that
// leaves the window, oldest first.
template<class T, class Acknowledged, class Left>
void update_connection_acks(AckWindowArray<T>& window, uint16_t newestSent, uint16_t slot, uint16_t ackId,
                            uint64_t mask, Acknowledged onAcknowledged, Left onLeft)
{
    const uint16_t d = uint16_t(newestSent - ackId);
    if (d >= 513)
    {
        printf_console("Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} "
                       "out Id {%d}\n",
                       int(slot), int(ackId), int(newestSent));
        return;
    }
    for (uint32_t position = d; mask != 0 && position < window.count; ++position, mask >>= 1)
    {
        if (!(mask & 1))
            continue;
        if (T* item = window.AcknowledgeElem(uint8_t(position)))
            onAcknowledged(item);
    }
    while (T* item = window.AdjustSize())
        onLeft(item);
}
} // namespace SKIV
