#pragma once
// The engine's UTF-16 text where it meets managed strings and the text renderer: either an owned
// buffer charged to a memory label or characters borrowed from a managed string (valid only while
// that string lives). The text is not terminated. Not thread-safe.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"

// Managed strings belong to the scripting runtime, which provides these.
struct MonoString;
int mono_string_length(MonoString* string);
UTF16* scripting_string_chars(MonoString* string);
MonoString* MonoStringNewUTF16(const UTF16* units);

struct UTF16String
{
    UTF16* text = nullptr; // null when empty
    int32_t length = 0;    // in code units
    bool owns = false;     // text was allocated for this object and is freed by it
    MemLabelIdentifier label;

    explicit UTF16String(MemLabelIdentifier memLabel = kMemUTF16String) : label(memLabel) {}
    // Lenient conversion of UTF-8; an ill-formed text leaves length 0 (the buffer stays owned).
    explicit UTF16String(const char* utf8, MemLabelIdentifier memLabel = kMemUTF16String);
    // Borrows the characters: no copy.
    explicit UTF16String(MonoString* string, MemLabelIdentifier memLabel = kMemUTF16String) : label(memLabel)
    {
        BorrowString(string);
    }
    // An owned copy of other's units charged to memLabel.
    UTF16String(const UTF16String& other, MemLabelIdentifier memLabel = kMemUTF16String);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    void CopyString(const UTF16String& other);
    inline void BorrowString(MonoString* string);
    // Owns units from now on; they must come from AllocateUTF16Memory with this object's label.
    void TakeOverPreAllocatedUTF16Bytes(UTF16* units, int32_t count);
    // A new managed string with the same units; null when empty.
    inline MonoString* GetScriptingString() const;

    bool empty() const { return length == 0; }

private:
    void FreeOwned();
};

inline void UTF16String::BorrowString(MonoString* string)
{
    FreeOwned();
    const int count = string != nullptr ? mono_string_length(string) : 0;
    if (count <= 0)
        return;
    text = scripting_string_chars(string);
    length = count;
}

// The runtime wants terminated text, so the units go through a temporary terminated copy.
inline MonoString* UTF16String::GetScriptingString() const
{
    if (text == nullptr || length <= 0)
        return nullptr;
    UTF16* terminated = static_cast<UTF16*>(TAVLO_MALLOC(kMemTempAlloc, (size_t(length) + 1) * sizeof(UTF16)));
    if (terminated == nullptr)
        return nullptr;
    memcpy(terminated, text, size_t(length) * sizeof(UTF16));
    terminated[length] = 0;
    MonoString* result = MonoStringNewUTF16(terminated);
    TAVLO_FREE(kMemTempAlloc, terminated);
    return result;
}

// Converts utf8 into a new buffer charged to the UTF16String label that target owns afterwards.
void UTF8ToUTF16String(const char* utf8, UTF16String& target);

// Unmangled entry points for code outside the engine's classes.
extern "C"
{
    void* AllocateUTF16Memory(size_t bytes, MemLabelIdentifier label);
    void UTF16String_TakeOverPreAllocatedUTF16Bytes(UTF16String* string, UTF16* units, int32_t count);
}
