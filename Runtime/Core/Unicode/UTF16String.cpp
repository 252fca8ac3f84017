#include "Runtime/Core/Unicode/UTF16String.h"

#include <cstring>

namespace
{
// Converts utf8 into a fresh buffer of one unit per byte; null for an empty text.
UTF16* ConvertToNewBuffer(const char* utf8, MemLabelIdentifier label, int32_t& count)
{
    count = 0;
    const size_t bytes = utf8 != nullptr ? strlen(utf8) : 0;
    if (bytes == 0 || bytes > size_t(INT32_MAX))
        return nullptr;
    UTF16* buffer = static_cast<UTF16*>(AllocateUTF16Memory(bytes * sizeof(UTF16), label));
    if (buffer == nullptr)
        return nullptr;
    int produced = 0;
    if (ConvertUTF8toUTF16(utf8, int(bytes), buffer, produced))
        count = produced;
    return buffer;
}
} // namespace

UTF16String::UTF16String(const char* utf8, MemLabelIdentifier memLabel) : label(memLabel)
{
    text = ConvertToNewBuffer(utf8, label, length);
    owns = text != nullptr;
}

UTF16String::UTF16String(const UTF16String& other, MemLabelIdentifier memLabel) : label(memLabel)
{
    CopyString(other);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
        CopyString(other);
    return *this;
}

UTF16String::~UTF16String()
{
    FreeOwned();
}

void UTF16String::FreeOwned()
{
    if (owns)
        TAVLO_FREE(label, text);
    text = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::CopyString(const UTF16String& other)
{
    if (&other == this)
        return;
    FreeOwned();
    if (other.text == nullptr || other.length <= 0)
        return;
    UTF16* copy = static_cast<UTF16*>(AllocateUTF16Memory(size_t(other.length) * sizeof(UTF16), label));
    if (copy == nullptr)
        return;
    memcpy(copy, other.text, size_t(other.length) * sizeof(UTF16));
    text = copy;
    length = other.length;
    owns = true;
}

void UTF16String::TakeOverPreAllocatedUTF16Bytes(UTF16* units, int32_t count)
{
    if (units == text && owns)
    {
        length = units != nullptr && count > 0 ? count : 0;
        return;
    }
    FreeOwned();
    text = units;
    owns = units != nullptr;
    length = owns && count > 0 ? count : 0;
}

void UTF8ToUTF16String(const char* utf8, UTF16String& target)
{
    int32_t count = 0;
    UTF16* buffer = ConvertToNewBuffer(utf8, kMemUTF16String, count);
    // The buffer is charged to the UTF16String label, so the target frees it with that label.
    target.TakeOverPreAllocatedUTF16Bytes(nullptr, 0);
    target.label = kMemUTF16String;
    target.TakeOverPreAllocatedUTF16Bytes(buffer, count);
}

extern "C" void* AllocateUTF16Memory(size_t bytes, MemLabelIdentifier label)
{
    return TAVLO_MALLOC(label, bytes);
}

extern "C" void UTF16String_TakeOverPreAllocatedUTF16Bytes(UTF16String* string, UTF16* units, int32_t count)
{
    if (string != nullptr)
        string->TakeOverPreAllocatedUTF16Bytes(units, count);
}
