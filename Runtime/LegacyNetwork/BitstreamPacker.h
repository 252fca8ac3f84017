#pragma once
// The packer of the legacy network's messages: it either writes values into a bit stream or reads
// them back from one received from a peer, each Serialize call moving one value in the packer's
// direction. Bits are packed most significant first, without alignment: a bool is one bit, a short
// 16 bits, an unsigned int and a float (its IEEE pattern) 32 bits, in network byte order; raw bytes
// are their bytes. Reading never goes past the received bytes: a value
// that is not all there reads as zero (empty for a text), and the packer remembers that it ran out.
//
// With delta compression (a new-state record given), every value is compared with the value at the
// same place of the previous state record: an unchanged one (floats within their maximum delta)
// costs one 0 bit and the record keeps the previous value, so that the record always holds what
// the receivers hold; a changed one is a 1 bit and the value. A bool is always its one bit. The
// reader does the same against its own previous record; a record that is missing, or shorter than
// a value, reads as zeros there.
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
    // A writing packer appending to out (after what it holds).
    explicit BitstreamPacker(std::vector<uint8_t>& out);
    // A reading packer over received bytes, which must outlive it.
    BitstreamPacker(const uint8_t* data, size_t size) : m_In(data), m_InSize(size) {}
    // The same with delta compression against the previous record (null or empty for none); the
    // record of what was packed or read is appended to newState.
    BitstreamPacker(std::vector<uint8_t>& out, std::vector<uint8_t>* newState, const uint8_t* previous,
                    size_t previousSize);
    BitstreamPacker(const uint8_t* data, size_t size, std::vector<uint8_t>* newState, const uint8_t* previous,
                    size_t previousSize);

    bool IsReading() const { return m_Out == nullptr; }
    bool IsWriting() const { return m_Out != nullptr; }
    bool IsDeltaCompressed() const { return m_NewState != nullptr; }
    // True once a read wanted more bits than were left.
    bool HasReadPastEnd() const { return m_ReadPastEnd; }
    // Writing: whether anything was packed (without delta compression) or changed (with it).
    bool HasChanged() const { return m_Changed; }
    // A view identifier outside the range of its compact form was not written.
    bool HasWriteFailed() const { return m_WriteFailed; }

    void Serialize(bool& value);
    void Serialize(unsigned char& value);
    void Serialize(short& value);
    void Serialize(unsigned int& value);
    // The maximum delta is the largest change that counts as none (with delta compression).
    void Serialize(float& value, float maxDelta);
    void Serialize(Quaternionf& value, float maxDelta);
    void Serialize(Vector3f& value, float maxDelta);
    // The compact form: 16 or 32 bits.
    void Serialize(NetworkViewID& value);
    // A 32-bit length (network byte order), then the bytes.
    void Serialize(std::string& value);
    // Raw bytes, as many as given (never delta compressed).
    void SerializeBytes(void* data, size_t size);

    // Single bits and fields of up to 32 bits (the low count bits of value, most significant first).
    void WriteBits(uint32_t value, int count);
    // False (and the packer marked as run out) when fewer bits are left.
    bool ReadBits(uint32_t& value, int count);
    // The size of the stream being written, in bytes (0 for a reading packer).
    size_t GetWrittenSize() const { return m_Out != nullptr ? m_Out->size() : 0; }
    // The bytes a reading packer has started to read.
    size_t GetReadBytes() const { return (m_ReadBit + 7) / 8; }
    size_t GetRemainingBits() const { return m_ReadPastEnd ? 0 : m_InSize * 8 - m_ReadBit; }
    // What is left to read, in whole bytes.
    size_t GetRemainingBytes() const { return GetRemainingBits() / 8; }

private:
    void Move(void* value, size_t size);
    void PlainBits(uint32_t& value, int count);
    void PlainValue(unsigned char& value);
    void PlainValue(short& value);
    void PlainValue(unsigned int& value);
    void PlainValue(float& value);
    void ReadPackState(void* value, size_t size);
    void WritePackState(const void* value, size_t size);
    std::string ReadPackStateString();
    void WritePackStateString(const std::string& value);
    // One marker bit; false (run out) when none is left.
    bool ReadMarker(bool& changed);
    // One value against its previous one: a 0 bit when unchanged, else a 1 bit and its plain form;
    // the value the record takes.
    template<class T, class Unchanged, class Plain>
    T DeltaValue(T& value, const T& previous, Unchanged unchanged, Plain plain);
    template<class T>
    void DeltaInteger(T& value);
    void DeltaFloat(float& value, float maxDelta);
    void PlainString(std::string& value);

    std::vector<uint8_t>* m_Out = nullptr;
    size_t m_OutBits = 0;
    const uint8_t* m_In = nullptr;
    size_t m_InSize = 0;
    size_t m_ReadBit = 0;
    bool m_ReadPastEnd = false;
    bool m_Changed = false;
    bool m_WriteFailed = false;
    std::vector<uint8_t>* m_NewState = nullptr;
    const uint8_t* m_Previous = nullptr;
    size_t m_PreviousSize = 0;
    size_t m_PreviousRead = 0;
};
