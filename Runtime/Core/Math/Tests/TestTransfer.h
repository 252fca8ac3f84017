#pragma once
// Streamed binary write and read of the math types' Transfer functions, over the test byte vectors:
// values in machine byte order, arrays as an int32 count and the elements, Align() to four bytes.
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Tests/Support/ByteStream.h"

template<typename T>
struct IsDynamicArray : std::false_type
{
};
template<typename T, size_t A>
struct IsDynamicArray<dynamic_array<T, A>> : std::true_type
{
};

class TestStreamWriter
{
public:
    bool IsReading() const { return false; }
    void SetVersion(int) {}
    void Align() { m_Writer.Align4(); }

    template<typename T>
    void Transfer(T& value, const char*)
    {
        if constexpr (IsDynamicArray<T>::value)
        {
            m_Writer.Write(int32_t(value.size()));
            for (auto& element : value)
                Transfer(element, "data");
        }
        else if constexpr (std::is_arithmetic_v<T>)
            m_Writer.Write(value);
        else
            value.Transfer(*this);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Writer.Bytes(); }

private:
    ByteVectorWriter m_Writer;
};

class TestStreamReader
{
public:
    explicit TestStreamReader(std::vector<uint8_t> bytes) : m_Reader(std::move(bytes)) {}
    bool IsReading() const { return true; }
    void SetVersion(int) {}
    void Align() { m_Reader.Align4(); }

    template<typename T>
    void Transfer(T& value, const char*)
    {
        if constexpr (IsDynamicArray<T>::value)
        {
            int32_t count = 0;
            m_Ok = m_Ok && m_Reader.Read(count);
            // Checked against what remains before anything is allocated.
            if (count < 0 || size_t(count) * sizeof(typename T::value_type) > m_Reader.BytesLeft())
            {
                m_Ok = false;
                count = 0;
            }
            value.resize_initialized(size_t(count));
            for (auto& element : value)
                Transfer(element, "data");
        }
        else if constexpr (std::is_arithmetic_v<T>)
            m_Ok = m_Ok && m_Reader.Read(value);
        else
            value.Transfer(*this);
    }
    bool Ok() const { return m_Ok; }
    size_t BytesLeft() const { return m_Reader.BytesLeft(); }

private:
    ByteVectorReader m_Reader;
    bool m_Ok = true;
};
