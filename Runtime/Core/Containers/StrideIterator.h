#pragma once
// A pointer that steps by a byte stride: one channel of an interleaved vertex buffer read as an
// array. A null pointer stands for an absent channel. Reads and writes go through memcpy, so the
// channel need not be aligned for T.
#include <cstdint>
#include <cstring>

template<class T>
class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(const void* data, int stride) : m_Data(static_cast<const uint8_t*>(data)), m_Stride(stride) {}

    bool IsNull() const { return m_Data == nullptr; }
    const void* GetPointer() const { return m_Data; }
    int GetStride() const { return m_Stride; }
    T Read() const
    {
        T value;
        memcpy(&value, m_Data, sizeof(T));
        return value;
    }
    StrideIterator& operator++()
    {
        m_Data += m_Stride;
        return *this;
    }

private:
    const uint8_t* m_Data = nullptr;
    int m_Stride = 0;
};
