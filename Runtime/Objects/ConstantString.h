#pragma once
// A string that is either one of the common strings (never counted or freed) or a reference-counted
// heap copy that assignments share. Counts change atomically, so copies of one text may be released
// on different threads; one ConstantString itself is not guarded.
#include <cstddef>

#include "Runtime/Core/Memory/MemoryMacros.h"

class ConstantString
{
public:
    ConstantString() : m_Buffer(nullptr) { create_empty(); }
    ConstantString(const char* text, MemLabelIdentifier label) : m_Buffer(nullptr) { assign(text, label); }
    ConstantString(const ConstantString& other) : m_Buffer(nullptr) { assign(other); }
    ~ConstantString() { cleanup(); }

    ConstantString& operator=(const char* text)
    {
        assign(text, kMemString);
        return *this;
    }
    ConstantString& operator=(const ConstantString& other)
    {
        assign(other);
        return *this;
    }

    void assign(const char* text, MemLabelIdentifier label);
    void assign(const ConstantString& other);
    void create_empty();
    void cleanup();

    // Null only after cleanup.
    const char* c_str() const { return m_Buffer; }
    bool empty() const { return m_Buffer == nullptr || m_Buffer[0] == 0; }
    bool IsCommonString() const;
    bool operator==(const char* text) const;
    bool operator==(const ConstantString& other) const;

    // Reference count of a heap text; 0 for common strings and null (for tests and diagnostics).
    int GetReferenceCount() const;

private:
    void Release();
    const char* m_Buffer;
};
