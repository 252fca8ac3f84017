#pragma once
// The streamed binary form of a core::string: a signed 32-bit length, then that many bytes
// without a terminator. The surrounding transfer pads the stream to 4 bytes after each string.
//
// Writer: void WriteBytes(const void* data, size_t size).
// Reader: bool ReadBytes(void* data, size_t size) and size_t BytesLeft() const.
#include <cstdint>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/CoreString.h"

template<class Writer>
void WriteCoreString(Writer& writer, const core::string& text)
{
    const int32_t length = int32_t(text.size());
    writer.WriteBytes(&length, sizeof(length));
    writer.WriteBytes(text.data(), text.size());
}

// A stored length below zero or past the bytes left fails the read and leaves text empty.
template<class Reader>
bool ReadCoreString(Reader& reader, core::string& text)
{
    int32_t length = 0;
    if (!reader.ReadBytes(&length, sizeof(length)))
    {
        text.clear();
        ErrorString("Reading a string failed: the stream ends before its length.");
        return false;
    }
    if (length < 0 || uint64_t(length) > uint64_t(reader.BytesLeft()))
    {
        text.clear();
        ErrorString("Reading a string failed: its stored length does not fit the stream.");
        return false;
    }
    text.resize(size_t(length));
    if (length != 0 && !reader.ReadBytes(text.data(), size_t(length)))
    {
        text.clear();
        return false;
    }
    return true;
}
