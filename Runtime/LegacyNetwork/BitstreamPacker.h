#pragma once
// The packer of one state synchronisation: it either writes values into a byte stream or reads them
// back from one received from a peer, each Serialize call moving one value in the packer's
// direction. Reading never goes past the received bytes: a value that is not all there reads as
// zero (empty for a text), and the packer remembers that it ran out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/LegacyNetwork/NetworkViewID.h"

class BitstreamPacker
{
public:
    // A writing packer appending to out.
    explicit BitstreamPacker(std::vector<uint8_t>& out) : m_Out(&out) {}
    // A reading packer over received bytes, which must outlive it.
    BitstreamPacker(const uint8_t* data, size_t size) : m_In(data), m_InSize(size) {}

    bool IsReading() const { return m_Out == nullptr; }
    bool IsWriting() const { return m_Out != nullptr; }
    // True once a read wanted more bytes than were left.
    bool HasReadPastEnd() const { return m_ReadPastEnd; }

    void Serialize(bool& value);
    void Serialize(unsigned char& value);
    void Serialize(short& value);
    void Serialize(unsigned int& value);
    // The maximum delta is the largest change sent as no change; this packer sends every value.
    void Serialize(float& value, float maxDelta);
    void Serialize(Quaternionf& value, float maxDelta);
    void Serialize(Vector3f& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    // A 32-bit length, then the bytes.
    void Serialize(std::string& value);
    // Raw bytes, as many as given.
    void SerializeBytes(void* data, size_t size) { Move(data, size); }
    // The size of the stream being written (0 for a reading packer).
    size_t GetWrittenSize() const { return m_Out != nullptr ? m_Out->size() : 0; }
    // What is left to read.
    size_t GetRemainingBytes() const { return m_ReadPastEnd ? 0 : m_InSize - m_ReadPosition; }

private:
    void Move(void* value, size_t size);

    std::vector<uint8_t>* m_Out = nullptr;
    const uint8_t* m_In = nullptr;
    size_t m_InSize = 0;
    size_t m_ReadPosition = 0;
    bool m_ReadPastEnd = false;
};
