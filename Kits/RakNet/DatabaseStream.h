#pragma once
// The byte forms the lightweight database's messages are made of: big-endian integers, doubles as
// their eight big-endian bytes, texts and blocks with their length first. The reader checks every
// length against the bytes that are left before it copies or sizes anything, and once a read has
// failed every later one fails too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DatabaseWriter
{
public:
    void U8(uint8_t value) { m_Bytes.push_back(value); }
    void U16(uint16_t value)
    {
        U8(uint8_t(value >> 8));
        U8(uint8_t(value));
    }
    void U32(uint32_t value)
    {
        U16(uint16_t(value >> 16));
        U16(uint16_t(value));
    }
    void Double(double value)
    {
        uint64_t bits = 0;
        memcpy(&bits, &value, sizeof(bits));
        U32(uint32_t(bits >> 32));
        U32(uint32_t(bits));
    }
    void Bytes(const void* data, size_t length)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + length);
    }
    // A short text: one length byte (the text is cut at 255 bytes).
    void ShortText(const std::string& text)
    {
        const size_t length = text.size() < 255 ? text.size() : 255;
        U8(uint8_t(length));
        Bytes(text.data(), length);
    }
    std::vector<uint8_t>& Get() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

class DatabaseReader
{
public:
    DatabaseReader(const uint8_t* data, size_t size) : m_Data(data), m_Left(data != nullptr ? size : 0) {}

    size_t Left() const { return m_Left; }
    bool Failed() const { return m_Failed; }
    bool U8(uint8_t& value)
    {
        if (!Need(1))
            return false;
        value = m_Data[0];
        Skip(1);
        return true;
    }
    bool U16(uint16_t& value)
    {
        if (!Need(2))
            return false;
        value = uint16_t((m_Data[0] << 8) | m_Data[1]);
        Skip(2);
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (!Need(4))
            return false;
        value = (uint32_t(m_Data[0]) << 24) | (uint32_t(m_Data[1]) << 16) | (uint32_t(m_Data[2]) << 8) | m_Data[3];
        Skip(4);
        return true;
    }
    bool Double(double& value)
    {
        uint32_t high = 0, low = 0;
        if (!U32(high) || !U32(low))
            return false;
        const uint64_t bits = (uint64_t(high) << 32) | low;
        memcpy(&value, &bits, sizeof(value));
        return true;
    }
    bool Bytes(void* out, size_t length)
    {
        if (!Need(length))
            return false;
        memcpy(out, m_Data, length);
        Skip(length);
        return true;
    }
    // A block whose length has already been read: checked against what is left before anything
    // is sized.
    bool Block(size_t length, std::vector<char>& out)
    {
        if (!Need(length))
            return false;
        out.assign(m_Data, m_Data + length);
        Skip(length);
        return true;
    }
    bool ShortText(std::string& text)
    {
        uint8_t length = 0;
        if (!U8(length) || !Need(length))
            return false;
        text.assign(reinterpret_cast<const char*>(m_Data), length);
        Skip(length);
        return true;
    }

private:
    bool Need(size_t count)
    {
        if (m_Failed || count > m_Left)
        {
            m_Failed = true;
            return false;
        }
        return true;
    }
    void Skip(size_t count)
    {
        m_Data += count;
        m_Left -= count;
    }

    const uint8_t* m_Data;
    size_t m_Left;
    bool m_Failed = false;
};
