// A stream of reliable message identifiers, acknowledgements, packet identifiers and sequence
// numbers from a peer, run through a connection's receive window, send window, replay protector
// and a sequenced channel's reorder buffer, with the windows' invariants checked after every step. Input: a selector
// byte (acknowledgement mode), then three-byte steps: an operation byte and a 16-bit value (the low bits of the
// operation give a distance or a mask; an operation of 0xE0 and above gives the reorder buffer a sequence number, the
// value's low byte).
#include <cstdlib>
#include <vector>

#include "Runtime/Transport/AckWindow.h"
#include "Runtime/Transport/NetConnection.h"
#include "Runtime/Transport/ReplayProtector.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
struct Message
{
    uint16_t id;
    bool acknowledged;
    bool inWindow;
};

void WriteSeeds(const std::string& folder)
{
    fuzz::Bytes inOrder{2};
    for (uint16_t i = 1; i < 40; ++i)
    {
        inOrder.push_back(uint8_t(i % 4 << 6)); // receive, send, acknowledge, packet in turn
        inOrder.push_back(uint8_t(i >> 8));
        inOrder.push_back(uint8_t(i));
    }
    fuzz::WriteSeed(folder, "in_order", inOrder);
    fuzz::Bytes jumps{1, 0xC0, 0x01, 0x00, 0xC0, 0x00, 0x10, 0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF};
    fuzz::WriteSeed(folder, "jumps", jumps);
    // Sequence numbers out of order, a gap, a copy, one past the window and a wrap through 255.
    fuzz::Bytes reorder{2};
    for (uint16_t sequence : {2, 1, 4, 4, 3, 71, 70, 5, 200, 255, 0, 6})
    {
        reorder.push_back(0xE0);
        reorder.push_back(0);
        reorder.push_back(uint8_t(sequence));
    }
    fuzz::WriteSeed(folder, "reorder", reorder);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t ackMode = uint8_t(1 + input.Byte() % 2);
    const uint8_t windowSize = ackMode == 2 ? 64 : 32;

    SKIV::ReliableReceiveWindow receive;
    receive.ackMode = ackMode;
    SKIV::AckWindowArray<Message> send(windowSize);
    std::vector<Message> messages(windowSize, Message{0, false, false});
    uint16_t newestSent = 0;
    SKIV::ReplayProtector replay;
    replay.InitPacketId(0);
    // The events stand for themselves: event k is held for sequence k.
    static char s_Events[256];
    auto event = [](uint8_t k) { return reinterpret_cast<SKIV::UserMessageEvent*>(&s_Events[k]); };
    SKIV::ReorderBuffer reorder;
    bool held[256] = {};

    while (input.Remaining() >= 3)
    {
        const uint8_t op = input.Byte();
        const uint16_t value = uint16_t(input.Byte() << 8 | input.Byte());
        switch (op >> 6)
        {
        case 0:
        {
            const uint16_t before = receive.newest;
            const bool deliverable = SKIV::update_connection_remote_acks(receive, value, false);
            const bool taken = SKIV::update_connection_remote_acks(receive, value, true);
            if (deliverable != taken)
                abort();
            // Taken again, it is refused; the newest only moves forward, by at most a window.
            if (taken && SKIV::update_connection_remote_acks(receive, value, false))
                abort();
            if (uint16_t(receive.newest - before) > windowSize)
                abort();
            break;
        }
        case 1:
        {
            if (send.IsFull())
                break;
            Message* slot = nullptr;
            for (Message& m : messages)
                if (!m.inWindow)
                {
                    slot = &m;
                    break;
                }
            if (!slot)
                break;
            *slot = Message{++newestSent, false, true};
            if (!send.Push(slot))
                abort();
            break;
        }
        case 2:
        {
            const uint64_t mask = uint64_t(value) | uint64_t(op & 0x3F) << 16;
            const uint16_t ackId = uint16_t(newestSent - (op & 0x3F));
            SKIV::update_connection_acks(
                send, newestSent, 1, ackId, mask,
                [](Message* m)
                {
                    if (m->acknowledged)
                        abort();
                    m->acknowledged = true;
                },
                [](Message* m)
                {
                    if (!m->acknowledged || !m->inWindow)
                        abort();
                    m->inWindow = false;
                });
            break;
        }
        default:
        {
            if (op >= 0xE0)
            {
                const uint8_t sequence = uint8_t(value);
                const uint8_t offset = uint8_t(sequence - reorder.base);
                const bool fits = offset < reorder.size && !held[sequence];
                if (reorder.Hold(sequence, event(sequence)) != fits)
                    abort();
                held[sequence] = held[sequence] || fits;
                // Whatever waits at the start comes out in order, each once.
                while (SKIV::UserMessageEvent* next = reorder.TakeNext())
                {
                    const uint8_t expected = uint8_t(reorder.base - 1);
                    if (next != event(expected) || !held[expected])
                        abort();
                    held[expected] = false;
                }
                if (held[reorder.base])
                    abort();
                break;
            }
            uint32_t lost = 0;
            const uint16_t before = replay.last;
            const bool replayed = replay.IsPacketReplayed(value, &lost);
            if (replayed && replay.last != before)
                abort();
            if (lost >= 32767)
                abort();
            break;
        }
        }
        if (send.count > send.size)
            abort();
    }
    return 0;
}
