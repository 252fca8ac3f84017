#include "Runtime/Objects/ConstantString.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Runtime/Objects/CommonStringTable.h"

namespace
{
// A heap text is preceded by its count and the label it was allocated under.
struct HeapHeader
{
    int32_t refCount;
    int32_t label;
};
static_assert(sizeof(HeapHeader) == 8, "the heap text follows an 8-byte header");

HeapHeader* HeaderOf(const char* text)
{
    return reinterpret_cast<HeapHeader*>(const_cast<char*>(text) - sizeof(HeapHeader));
}

bool IsHeapText(const char* text)
{
    return text != nullptr && !Tavlo::CommonString::IsInBuffer(text);
}
} // namespace

void ConstantString::Release()
{
    if (IsHeapText(m_Buffer))
    {
        HeapHeader* header = HeaderOf(m_Buffer);
        if (std::atomic_ref<int32_t>(header->refCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
            free_alloc_internal(header, MemLabelIdentifier(header->label));
    }
    m_Buffer = nullptr;
}

void ConstantString::assign(const char* text, MemLabelIdentifier label)
{
    if (text == nullptr)
        text = "";
    const char* common = GetCommonStringTable().FindCommonString(text);
    if (common != nullptr)
    {
        // Release after the lookup: text may be this string's own characters.
        Release();
        m_Buffer = common;
        return;
    }
    const size_t length = strlen(text);
    char* block = static_cast<char*>(malloc_internal(length + 9, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
    {
        Release();
        m_Buffer = Tavlo::CommonString::gLiteralEmpty;
        return;
    }
    HeapHeader* header = reinterpret_cast<HeapHeader*>(block);
    header->refCount = 1;
    header->label = int32_t(label);
    memcpy(block + sizeof(HeapHeader), text, length + 1);
    Release();
    m_Buffer = block + sizeof(HeapHeader);
}

void ConstantString::assign(const ConstantString& other)
{
    if (this == &other)
        return;
    const char* shared = other.m_Buffer;
    if (IsHeapText(shared))
        std::atomic_ref<int32_t>(HeaderOf(shared)->refCount).fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Buffer = shared;
}

void ConstantString::create_empty()
{
    if (m_Buffer != nullptr && IsHeapText(m_Buffer))
        Release();
    m_Buffer = Tavlo::CommonString::gLiteralEmpty;
}

void ConstantString::cleanup()
{
    Release();
}

bool ConstantString::IsCommonString() const
{
    return m_Buffer != nullptr && Tavlo::CommonString::IsInBuffer(m_Buffer);
}

bool ConstantString::operator==(const char* text) const
{
    const char* mine = m_Buffer != nullptr ? m_Buffer : "";
    return strcmp(mine, text != nullptr ? text : "") == 0;
}

bool ConstantString::operator==(const ConstantString& other) const
{
    return m_Buffer == other.m_Buffer || *this == other.m_Buffer;
}

int ConstantString::GetReferenceCount() const
{
    if (!IsHeapText(m_Buffer))
        return 0;
    return std::atomic_ref<int32_t>(HeaderOf(m_Buffer)->refCount).load(std::memory_order_relaxed);
}
