#include "Runtime/LegacyNetwork/BitstreamPacker.h"

#include <cstring>

void BitstreamPacker::Move(void* value, size_t size)
{
    if (m_Out != nullptr)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(value);
        m_Out->insert(m_Out->end(), bytes, bytes + size);
        return;
    }
    if (m_ReadPastEnd || size > m_InSize - m_ReadPosition)
    {
        m_ReadPastEnd = true;
        memset(value, 0, size);
        return;
    }
    memcpy(value, m_In + m_ReadPosition, size);
    m_ReadPosition += size;
}

void BitstreamPacker::Serialize(bool& value)
{
    uint8_t byte = value ? 1 : 0;
    Move(&byte, 1);
    value = byte != 0;
}

void BitstreamPacker::Serialize(unsigned char& value)
{
    Move(&value, 1);
}

void BitstreamPacker::Serialize(short& value)
{
    Move(&value, sizeof(value));
}

void BitstreamPacker::Serialize(unsigned int& value)
{
    Move(&value, sizeof(value));
}

void BitstreamPacker::Serialize(float& value, float)
{
    Move(&value, sizeof(value));
}

void BitstreamPacker::Serialize(Quaternionf& value, float)
{
    float components[4] = {value.x, value.y, value.z, value.w};
    Move(components, sizeof(components));
    value = Quaternionf(components[0], components[1], components[2], components[3]);
}

void BitstreamPacker::Serialize(Vector3f& value, float)
{
    float components[3] = {value.x, value.y, value.z};
    Move(components, sizeof(components));
    value = Vector3f(components[0], components[1], components[2]);
}

void BitstreamPacker::Serialize(NetworkViewID& value)
{
    Move(&value.m_LevelPrefix, sizeof(value.m_LevelPrefix));
    Move(&value.m_ID, sizeof(value.m_ID));
    Move(&value.m_Type, sizeof(value.m_Type));
}

void BitstreamPacker::Serialize(std::string& value)
{
    uint32_t length = uint32_t(value.size());
    Move(&length, sizeof(length));
    if (IsWriting())
    {
        Move(value.data(), value.size());
        return;
    }
    // The stated length is checked against the bytes that really arrived before anything is sized.
    if (m_ReadPastEnd || length > m_InSize - m_ReadPosition)
    {
        m_ReadPastEnd = true;
        value.clear();
        return;
    }
    value.assign(reinterpret_cast<const char*>(m_In + m_ReadPosition), length);
    m_ReadPosition += length;
}
