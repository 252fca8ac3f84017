/*
 * Writes and reads the relay's small packets field by field; a writer that runs out of room
 * returns 0 instead of a partial length.
 */
#include "Runtime/Transport/RelayRecords.h"

#include "Runtime/Transport/TransportPacket.h"

namespace SKIV
{
size_t WriteRelayConnectRequest(uint8_t* out, size_t capacity, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                uint16_t slot)
{
    // The full request takes 2 + 1 + 4 + 8 + 8 + 2 + 2 = 27 bytes.
    PacketWriter w(out, capacity);
    w.U16(0);
    w.U8(kRelayConnect);
    const uint8_t constant[4] = {0x00, 0x01, 0x01, 0x00};
    w.Bytes(constant, 4);
    w.U64LittleEndian(networkId);
    w.U64LittleEndian(sourceId);
    w.U16(nodeId);
    w.U16(slot);
    return w.Ok() ? w.Position() : 0;
}

size_t WriteRelayHostPacket(uint8_t* out, size_t capacity, uint8_t type, uint16_t nodeId)
{
    PacketWriter w(out, capacity);
    w.U16(0);
    w.U8(type);
    w.U16(nodeId);
    return w.Ok() ? w.Position() : 0;
}

bool ParseRelayConnectReply(const uint8_t* data, size_t size, RelayConnectReply* reply)
{
    // With the size fixed at 2 + 1 + 1 + 2 + 2 + 2 = 10, the reads below cannot run out. On a
    // mismatch reply stays untouched.
    if (size != kRelayConnectReplySize)
        return false;
    PacketReader r(data, size);
    if (r.U16() != 0 || r.U8() != kRelayConnect)
        return false;
    reply->error = r.U8();
    reply->slot = r.U16();
    reply->a = r.U16();
    reply->b = r.U16();
    return r.Ok();
}
} // namespace SKIV
