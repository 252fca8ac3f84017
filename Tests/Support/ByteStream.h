#pragma once
// A byte-vector writer and reader for tests that build or read the engine's streamed binary
// forms in memory. Values are written in the machine's byte order, as the player reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

class ByteVectorWriter
{
public:
    void WriteBytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    template<typename T>
    void Write(const T& value)
    {
        WriteBytes(&value, sizeof(T));
    }
    // Pads with zeros to a multiple of four bytes.
    void Align4()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

class ByteVectorReader
{
public:
    explicit ByteVectorReader(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    // False, reading nothing, when fewer than size bytes are left.
    bool ReadBytes(void* data, size_t size)
    {
        if (size > BytesLeft())
            return false;
        if (size != 0)
            memcpy(data, m_Bytes.data() + m_Position, size);
        m_Position += size;
        return true;
    }
    template<typename T>
    bool Read(T& value)
    {
        return ReadBytes(&value, sizeof(T));
    }
    // Skips the padding to the next multiple of four bytes (never past the end).
    void Align4()
    {
        const size_t aligned = (m_Position + 3) & ~size_t(3);
        m_Position = aligned < m_Bytes.size() ? aligned : m_Bytes.size();
    }
    size_t BytesLeft() const { return m_Bytes.size() - m_Position; }
    size_t Position() const { return m_Position; }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
};

// Appends values in stored order, each one's bytes reversed when swap is set (the byte-swapped
// streamed form), with the stream's alignment to four bytes.
struct SwappableByteBuilder
{
    bool swap = false;
    std::vector<uint8_t> bytes;

    template<class T>
    SwappableByteBuilder& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        memcpy(raw, &value, sizeof(T));
        if (swap)
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    SwappableByteBuilder& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};
