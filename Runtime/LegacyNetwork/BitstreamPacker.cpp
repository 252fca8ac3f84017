/*
 * Moves values between variables and a bit stream, with the same Serialize calls serving both
 * directions, so writer and reader must make them in the same order. Plain values go through
 * PlainBits to WriteBits or ReadBits, and raw bytes and text go through Move. With delta
 * compression, each value first takes its predecessor from the previous record, then crosses the
 * stream, then is appended to the new record. Both records advance by the same field sizes on
 * either side, which keeps later values lined up. Running out of input is sticky: once it happens,
 * further reads fail too.
 */
#include "Runtime/LegacyNetwork/BitstreamPacker.h"

#include <cmath>
#include <cstring>

// Writing starts on a byte boundary after the existing content. WriteBits fills the vector's last
// byte, so nothing else may append to it while this packer is writing.
BitstreamPacker::BitstreamPacker(std::vector<uint8_t>& out) : m_Out(&out), m_OutBits(out.size() * 8) {}

// The previous record must not lie inside newState: it is still being read while newState grows,
// and growth may move its storage.
BitstreamPacker::BitstreamPacker(std::vector<uint8_t>& out, std::vector<uint8_t>* newState, const uint8_t* previous,
                                 size_t previousSize)
    : BitstreamPacker(out)
{
    m_NewState = newState;
    m_Previous = previous;
    // A null record gets size 0 whatever the caller passed, so ReadPackState never copies from it.
    m_PreviousSize = previous != nullptr ? previousSize : 0;
}

BitstreamPacker::BitstreamPacker(const uint8_t* data, size_t size, std::vector<uint8_t>* newState,
                                 const uint8_t* previous, size_t previousSize)
    : BitstreamPacker(data, size)
{
    m_NewState = newState;
    m_Previous = previous;
    m_PreviousSize = previous != nullptr ? previousSize : 0;
}

// Both move as many bits at a time as the current byte holds: a state of many values is mostly
// whole bytes at one bit's offset.
void BitstreamPacker::WriteBits(uint32_t value, int count)
{
    // Writing the 10 bits of 0x2A5 with 6 bits already used takes the top two bits (10) into the
    // current byte, then 0xA5 as a new byte. A step takes at most 8 bits, so a count of 32 never
    // shifts by 32.
    while (count > 0)
    {
        const int used = int(m_OutBits % 8);
        if (used == 0)
            m_Out->push_back(0);
        const int room = 8 - used;
        const int take = count < room ? count : room;
        const uint32_t bits = (value >> (count - take)) & ((1u << take) - 1u);
        m_Out->back() |= uint8_t(bits << (room - take));
        m_OutBits += size_t(take);
        count -= take;
    }
}

bool BitstreamPacker::ReadBits(uint32_t& value, int count)
{
    // Cleared before the check, which is what makes a failed read give 0. Callers that must keep
    // their old value test the result instead.
    value = 0;
    if (m_ReadPastEnd || size_t(count) > m_InSize * 8 - m_ReadBit)
    {
        m_ReadPastEnd = true;
        return false;
    }
    while (count > 0)
    {
        const int left = 8 - int(m_ReadBit % 8);
        const int take = count < left ? count : left;
        // With byte 0xB4 (10110100), 3 bits already read and 3 wanted, 5 are left: shifting right
        // by 2 and masking with 7 gives 101, which is 5.
        const uint32_t bits = (uint32_t(m_In[m_ReadBit / 8]) >> (left - take)) & ((1u << take) - 1u);
        value = (value << take) | bits;
        m_ReadBit += size_t(take);
        count -= take;
    }
    return true;
}

void BitstreamPacker::Move(void* value, size_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(value);
    if (m_Out != nullptr)
    {
        if (m_OutBits % 8 == 0)
        {
            m_Out->insert(m_Out->end(), bytes, bytes + size);
            m_OutBits += size * 8;
            return;
        }
        for (size_t i = 0; i < size; ++i)
            WriteBits(bytes[i], 8);
        return;
    }
    // Compares whole bytes: with 12 bits left, a 2-byte value fails and is zeroed entirely rather
    // than partly filled.
    if (m_ReadPastEnd || size > (m_InSize * 8 - m_ReadBit) / 8)
    {
        m_ReadPastEnd = true;
        memset(value, 0, size);
        return;
    }
    if (m_ReadBit % 8 == 0)
    {
        memcpy(value, m_In + m_ReadBit / 8, size);
        m_ReadBit += size * 8;
        return;
    }
    for (size_t i = 0; i < size; ++i)
    {
        uint32_t byte = 0;
        ReadBits(byte, 8);
        bytes[i] = uint8_t(byte);
    }
}

// Integers and floats travel in network byte order (most significant bit first, unaligned); a
// read that runs out gives 0.
void BitstreamPacker::PlainBits(uint32_t& value, int count)
{
    if (IsWriting())
        WriteBits(value, count);
    else
        ReadBits(value, count);
}

void BitstreamPacker::PlainValue(unsigned char& value)
{
    uint32_t bits = value;
    PlainBits(bits, 8);
    value = static_cast<unsigned char>(bits);
}

void BitstreamPacker::PlainValue(short& value)
{
    // Passing through uint16_t keeps the sign out of the upper bits: -2 travels as 0xFFFE and
    // comes back as -2.
    uint32_t bits = uint16_t(value);
    PlainBits(bits, 16);
    value = static_cast<short>(uint16_t(bits));
}

void BitstreamPacker::PlainValue(unsigned int& value)
{
    uint32_t bits = value;
    PlainBits(bits, 32);
    value = bits;
}

void BitstreamPacker::PlainValue(float& value)
{
    // The bit pattern is copied, not converted, so infinities and negative zero survive the trip.
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    PlainBits(bits, 32);
    memcpy(&value, &bits, sizeof(bits));
}

// ---- the state record

void BitstreamPacker::ReadPackState(void* value, size_t size)
{
    // The offset may already lie past the end, so it is compared first; otherwise the subtraction
    // would wrap around and let the copy run outside the record.
    if (m_PreviousRead <= m_PreviousSize && size <= m_PreviousSize - m_PreviousRead)
        memcpy(value, m_Previous + m_PreviousRead, size);
    else
        memset(value, 0, size);
    // Advances even when nothing was copied. In a 6-byte record, a second 4-byte value finds only
    // 2 bytes and reads as zero, and the offset moves to 8, so the values after it read as zero
    // too instead of picking up leftover bytes.
    m_PreviousRead += size;
}

void BitstreamPacker::WritePackState(const void* value, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    m_NewState->insert(m_NewState->end(), bytes, bytes + size);
}

std::string BitstreamPacker::ReadPackStateString()
{
    int32_t length = 0;
    ReadPackState(&length, sizeof(length));
    std::string text;
    // A length that is zero, negative or larger than the rest of the record gives an empty text.
    if (length > 0 && m_PreviousRead <= m_PreviousSize && size_t(length) <= m_PreviousSize - m_PreviousRead)
        text.assign(reinterpret_cast<const char*>(m_Previous + m_PreviousRead), size_t(length));
    if (length > 0)
        m_PreviousRead += size_t(length);
    return text;
}

void BitstreamPacker::WritePackStateString(const std::string& value)
{
    // The record keeps the length in the machine's own byte order, unlike the stream, as
    // ReadPackStateString copies it straight back.
    const int32_t length = int32_t(value.size());
    WritePackState(&length, sizeof(length));
    WritePackState(value.data(), value.size());
}

bool BitstreamPacker::ReadMarker(bool& changed)
{
    uint32_t bit = 0;
    if (!ReadBits(bit, 1))
        return false;
    changed = bit != 0;
    return true;
}

// Returns what goes into the new record, which on the writing side can differ from value: an
// unchanged value leaves the caller's variable alone but records the previous one.
template<class T, class Unchanged, class Plain>
T BitstreamPacker::DeltaValue(T& value, const T& previous, Unchanged unchanged, Plain plain)
{
    if (IsWriting())
    {
        if (unchanged(value, previous))
        {
            WriteBits(0, 1);
            return previous;
        }
        WriteBits(1, 1);
        plain(value);
        m_Changed = true;
        return value;
    }
    bool changed = false;
    // A missing marker counts as unchanged. If the marker arrived but the value did not, an
    // integer or float becomes 0 and is recorded as such.
    if (!ReadMarker(changed) || !changed)
        value = previous;
    else
        plain(value);
    return value;
}

template<class T>
void BitstreamPacker::DeltaInteger(T& value)
{
    T previous{};
    ReadPackState(&previous, sizeof(previous));
    const T recorded = DeltaValue(
        value, previous, [](const T& a, const T& b) { return a == b; }, [this](T& v) { PlainValue(v); });
    WritePackState(&recorded, sizeof(recorded));
}

// Comparing with the recorded value stops slow drift from going unsent. With a maximum delta of
// 0.1 and 1.0 recorded, 1.06 costs a 0 bit and the record stays at 1.0, so 1.12 is then 0.12 away
// and is sent. Had 1.06 been recorded, 1.12 would have counted as unchanged.
void BitstreamPacker::DeltaFloat(float& value, float maxDelta)
{
    float previous = 0;
    ReadPackState(&previous, sizeof(previous));
    // A difference that is not a number counts as a change.
    const float recorded = DeltaValue(
        value, previous, [maxDelta](float a, float b) { return maxDelta >= std::fabs(a - b); },
        [this](float& v) { PlainValue(v); });
    WritePackState(&recorded, sizeof(recorded));
}

// ---- values

void BitstreamPacker::Serialize(bool& value)
{
    if (!IsDeltaCompressed())
    {
        // One bit; out of bits, the value stays as it was.
        uint32_t bit = value ? 1 : 0;
        if (IsWriting())
            WriteBits(bit, 1);
        else if (ReadBits(bit, 1))
            value = bit != 0;
        m_Changed |= IsWriting();
        return;
    }
    uint8_t previous = 0;
    ReadPackState(&previous, 1);
    if (IsWriting())
    {
        // The value itself is sent instead of a marker, which would cost as much. The previous
        // record only decides whether the packer reports a change.
        WriteBits(value ? 1 : 0, 1);
        m_Changed |= (previous != 0) != value;
    }
    else
    {
        // Out of bits, the value stays as it was.
        uint32_t bit = 0;
        if (ReadBits(bit, 1))
            value = bit != 0;
    }
    // Takes a whole byte in the record although the stream spends one bit; ReadPackState above
    // must step by the same size.
    const uint8_t recorded = value ? 1 : 0;
    WritePackState(&recorded, 1);
}

void BitstreamPacker::Serialize(unsigned char& value)
{
    if (IsDeltaCompressed())
        return DeltaInteger(value);
    PlainValue(value);
    m_Changed |= IsWriting();
}

void BitstreamPacker::Serialize(short& value)
{
    if (IsDeltaCompressed())
        return DeltaInteger(value);
    PlainValue(value);
    m_Changed |= IsWriting();
}

void BitstreamPacker::Serialize(unsigned int& value)
{
    if (IsDeltaCompressed())
        return DeltaInteger(value);
    PlainValue(value);
    m_Changed |= IsWriting();
}

void BitstreamPacker::Serialize(float& value, float maxDelta)
{
    if (IsDeltaCompressed())
        return DeltaFloat(value, maxDelta);
    PlainValue(value);
    m_Changed |= IsWriting();
}

// Each component is compared on its own: with delta compression, an unmoved rotation costs 4 bits
// and one changed component makes it 36.
void BitstreamPacker::Serialize(Quaternionf& value, float maxDelta)
{
    float components[4] = {value.x, value.y, value.z, value.w};
    for (float& component : components)
        Serialize(component, maxDelta);
    value = Quaternionf(components[0], components[1], components[2], components[3]);
}

void BitstreamPacker::Serialize(Vector3f& value, float maxDelta)
{
    float components[3] = {value.x, value.y, value.z};
    for (float& component : components)
        Serialize(component, maxDelta);
    value = Vector3f(components[0], components[1], components[2]);
}

void BitstreamPacker::Serialize(NetworkViewID& value)
{
    const auto plain = [this](NetworkViewID& id)
    {
        if (IsReading())
        {
            // A failed read marks the whole packer as run out, so the values after it are not
            // taken from a misplaced position.
            if (!id.Read(*this))
                m_ReadPastEnd = true;
            return;
        }
        if (!id.Write(*this))
            m_WriteFailed = true;
    };
    if (!IsDeltaCompressed())
    {
        plain(value);
        m_Changed |= IsWriting();
        return;
    }
    NetworkViewID previous;
    // The record holds the identifier's full in-memory form, not the compact one used in the
    // stream.
    ReadPackState(&previous, sizeof(previous));
    const NetworkViewID recorded = DeltaValue(
        value, previous, [](const NetworkViewID& x, const NetworkViewID& y) { return x == y; }, plain);
    WritePackState(&recorded, sizeof(recorded));
}

void BitstreamPacker::PlainString(std::string& value)
{
    uint32_t length = uint32_t(value.size());
    PlainValue(length);
    if (IsWriting())
    {
        Move(value.data(), value.size());
        return;
    }
    // The stated length is checked against the bits that really arrived before anything is sized.
    if (m_ReadPastEnd || length > GetRemainingBytes())
    {
        m_ReadPastEnd = true;
        value.clear();
        return;
    }
    value.resize(length);
    Move(value.data(), length);
}

void BitstreamPacker::Serialize(std::string& value)
{
    if (!IsDeltaCompressed())
    {
        PlainString(value);
        m_Changed |= IsWriting();
        return;
    }
    const std::string previous = ReadPackStateString();
    std::string recorded = DeltaValue(
        value, previous, [](const std::string& x, const std::string& y) { return x == y; },
        [this](std::string& v) { PlainString(v); });
    // A text cut short falls back to the one the record holds.
    if (IsReading() && m_ReadPastEnd)
        value = recorded = previous;
    WritePackStateString(recorded);
}

// Touches neither record, so raw bytes do not shift the delta-compressed values around them;
// writing them counts as a change in either mode.
void BitstreamPacker::SerializeBytes(void* data, size_t size)
{
    Move(data, size);
    m_Changed |= IsWriting();
}
