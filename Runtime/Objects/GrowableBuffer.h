#pragma once
// A byte buffer that grows in fixed steps, 64-byte aligned for the command data written into it.
// Writers align their position, call EnlargeBuffer when the needed end passes the capacity, write,
// and set the bytes in use themselves. Not thread-safe.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

class GrowableBuffer
{
public:
    enum
    {
        kAlignment = 64
    };

    GrowableBuffer(MemLabelIdentifier label, size_t initialCapacity, size_t growthStep);
    GrowableBuffer(const GrowableBuffer& other);
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer();

    // Grows by the larger of (neededEnd - writePosition) and the step, and never to less than
    // neededEnd. False (buffer unchanged) when the memory cannot be had.
    bool EnlargeBuffer(size_t writePosition, size_t neededEnd);

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetUsed() const { return m_Used; }
    void SetUsed(size_t used) { m_Used = used; }
    size_t GetGrowthStep() const { return m_GrowthStep; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Used;
    size_t m_GrowthStep;
};
