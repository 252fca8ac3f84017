/*
 * Implements the storage behind core::string: moving text between the embedded buffer, an owned
 * heap block and borrowed memory, and editing it in place. Nearly all edits that change the length
 * come down to replace, which relies on reallocate for room and for turning borrowed text into a
 * private copy. The capacity and the embedded characters share the same bytes, so the order in
 * which they are read and written matters throughout. When an allocation fails, reallocate and
 * replace leave the text as it was, while assigning new text leaves the string empty. The
 * concatenation operators at the end build on the same primitives.
 */
#include "Runtime/Core/Strings/CoreString.h"

#include <ostream>

namespace core
{
namespace
{
// Overlapping replacements copy their source first; short ones stay on the stack.
constexpr size_t kStackCopyLimit = 2000;
// Smallest capacity given a heap block by reallocate. For char, 15 characters still fit the
// embedded buffer and 16 do not.
constexpr size_t kFirstHeapCapacity = 16;

template<typename T>
inline void CopyChars(T* dst, const T* src, size_t count)
{
    if (count != 0)
        memcpy(dst, src, count * sizeof(T));
}

template<typename T>
inline void MoveChars(T* dst, const T* src, size_t count)
{
    if (count != 0)
        memmove(dst, src, count * sizeof(T));
}
} // namespace

template<typename T>
StringStorageDefault<T>::~StringStorageDefault()
{
    free_block();
}

// n counts characters without the terminator; the extra element is for the zero.
template<typename T>
T* StringStorageDefault<T>::allocate_block(size_type n)
{
    return static_cast<T*>(malloc_internal((n + 1) * sizeof(T), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

// Leaves the string embedded but does not touch m_Size, so callers that go on using the string
// must set it. Borrowed text is merely forgotten.
template<typename T>
void StringStorageDefault<T>::free_block()
{
    if (owns_data())
        free_alloc_internal(m_Data, m_Label);
    m_Data = nullptr;
    m_Embedded[0] = 0;
}

template<typename T>
void StringStorageDefault<T>::assign_general(const StringStorageDefault& other)
{
    if (this == &other)
        return;
    if (other.is_external())
    {
        // The copy borrows the same memory, so that memory must outlive both strings.
        assign_external(other.m_Data, other.m_Size);
        return;
    }
    assign(other.data(), other.m_Size);
}

template<typename T>
void StringStorageDefault<T>::assign_external(const T* text, size_type len)
{
    // An owned block is released before the new pointer is stored, so text must not point into
    // that block.
    free_block();
    if (text == nullptr)
    {
        m_Size = 0;
        return;
    }
    m_Data = const_cast<T*>(text);
    m_Capacity = 0;
    m_Size = len;
}

template<typename T>
void StringStorageDefault<T>::assign_general(const T* text, size_type len)
{
    if (text == nullptr)
        len = 0;
    const T* current = data();
    // Handles assigning a string a part of itself. With "hello world" and text at offset 6, a len
    // of 5 gives count 5, and a len of 20 is cut to 5 as well.
    if (len != 0 && text >= current && text <= current + m_Size)
    {
        // The source is part of this string's text: keep that part.
        const size_type count = len < m_Size - size_type(text - current) ? len : m_Size - size_type(text - current);
        if (is_external())
        {
            // Borrowed text is narrowed by moving the pointer; nothing is copied or written.
            m_Data = const_cast<T*>(text);
            m_Size = count;
            return;
        }
        T* buffer = writable_data();
        MoveChars(buffer, text, count);
        m_Size = count;
        buffer[count] = 0;
        return;
    }
    // An owned block is kept when the new text is shorter, so repeated assignments do not allocate
    // again.
    if (!is_external() && len <= capacity())
    {
        T* buffer = writable_data();
        CopyChars(buffer, text, len);
        buffer[len] = 0;
        m_Size = len;
        return;
    }
    free_block();
    m_Size = 0;
    // Reached with a short text only when the string was borrowing.
    if (len <= kEmbeddedCapacity)
    {
        CopyChars(m_Embedded, text, len);
        m_Embedded[len] = 0;
        m_Size = len;
        return;
    }
    T* block = allocate_block(len);
    if (block == nullptr)
        return;
    CopyChars(block, text, len);
    block[len] = 0;
    m_Data = block;
    m_Capacity = len;
    m_Size = len;
}

template<typename T>
void StringStorageDefault<T>::reallocate(size_type n)
{
    if (n < m_Size)
        n = m_Size;
    if (is_embedded())
    {
        if (n < kFirstHeapCapacity)
            return;
        T* block = allocate_block(n);
        if (block == nullptr)
            return;
        // The characters, with their terminator, must leave the embedded buffer before m_Capacity
        // is written, because both occupy the same bytes.
        CopyChars(block, m_Embedded, m_Size + 1);
        m_Data = block;
        m_Capacity = n;
        return;
    }
    if (owns_data())
    {
        if (n >= kFirstHeapCapacity)
        {
            T* block = static_cast<T*>(
                realloc_internal(m_Data, (n + 1) * sizeof(T), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
            // On failure m_Data still refers to the old block and the string is unchanged.
            if (block == nullptr)
                return;
            m_Data = block;
            m_Capacity = n;
            return;
        }
        // Moves a short text back into the embedded buffer. The block pointer is kept aside
        // because writing m_Embedded overwrites m_Capacity, and the block is freed only after the
        // copy.
        T* block = m_Data;
        const size_type size = m_Size;
        m_Data = nullptr;
        CopyChars(m_Embedded, block, size);
        m_Embedded[size] = 0;
        free_alloc_internal(block, m_Label);
        return;
    }
    // Borrowed: copy, never free.
    const T* text = m_Data;
    if (n >= kFirstHeapCapacity)
    {
        T* block = allocate_block(n);
        if (block == nullptr)
            return;
        CopyChars(block, text, m_Size);
        block[m_Size] = 0;
        m_Data = block;
        m_Capacity = n;
        return;
    }
    m_Data = nullptr;
    CopyChars(m_Embedded, text, m_Size);
    m_Embedded[m_Size] = 0;
}

template<typename T>
void StringStorageDefault<T>::replace(size_type position, size_type count, const T* text, size_type len)
{
    // Borrowed memory is never written to. A text argument that points into it stays valid, as
    // taking the copy does not free it.
    if (is_external())
        reallocate(m_Size);
    if (is_external())
        return; // the copy could not be made
    if (position > m_Size)
        position = m_Size;
    if (count > m_Size - position)
        count = m_Size - position;
    const size_type tail = m_Size - position - count;

    T localBuffer[kStackCopyLimit];
    T* heapCopy = nullptr;
    const T* current = data();
    // text may be part of this string, and the moves or the reallocation below would overwrite or
    // free it, so it is copied out first. Up to 1999 characters fit the stack buffer.
    if (text != nullptr && len != 0 && text >= current && text <= current + m_Size)
    {
        T* copy = localBuffer;
        if (len >= kStackCopyLimit)
        {
            heapCopy = static_cast<T*>(
                malloc_internal(len * sizeof(T), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
            if (heapCopy == nullptr)
                return;
            copy = heapCopy;
        }
        CopyChars(copy, text, len);
        text = copy;
    }

    // When the text shrinks, the tail moves left at once. Replacing 3 characters at 1 of "abcdef"
    // by "X" moves "ef" from 4 to 2 and gives "aXef".
    if (count > len)
    {
        T* buffer = writable_data();
        MoveChars(buffer + position + len, buffer + position + count, tail);
    }
    const size_type newSize = m_Size - count + len;
    if (newSize > capacity())
    {
        // Doubling keeps repeated appends cheap: one character added to 15 embedded ones asks for
        // 30, not 16.
        const size_type doubled = 2 * capacity();
        reallocate(doubled > newSize ? doubled : newSize);
        if (newSize > capacity())
        {
            if (heapCopy != nullptr)
                free_alloc_internal(heapCopy, kMemTempAlloc);
            return;
        }
    }
    T* buffer = writable_data();
    // When the text grows, the tail can move right only after the room exists.
    if (count < len)
        MoveChars(buffer + position + len, buffer + position + count, tail);
    m_Size = newSize;
    buffer[newSize] = 0;
    // Null text leaves the gap unset; append, insert and resize fill it themselves.
    if (text != nullptr)
        CopyChars(buffer + position, text, len);
    if (heapCopy != nullptr)
        free_alloc_internal(heapCopy, kMemTempAlloc);
}

template<typename T>
void StringStorageDefault<T>::resize_uninitialized(size_type n)
{
    // Emptying a borrowed string just drops the reference, without first copying text that is
    // about to go.
    if (n == 0 && is_external())
    {
        m_Data = nullptr;
        m_Embedded[0] = 0;
        m_Size = 0;
        return;
    }
    if (n > m_Size)
    {
        replace(m_Size, 0, nullptr, n - m_Size);
        return;
    }
    // The terminator has to be written at n, which needs a private copy.
    if (is_external())
        reallocate(m_Size);
    if (is_external())
        return;
    m_Size = n;
    writable_data()[n] = 0;
}

template<typename T>
void StringStorageDefault<T>::move_from(StringStorageDefault& other)
{
    if (this == &other)
        return;
    free_block();
    // The label goes with the block, because the block is later freed with it.
    m_Label = other.m_Label;
    if (other.is_embedded())
        CopyChars(m_Embedded, other.m_Embedded, other.m_Size + 1);
    else
    {
        m_Data = other.m_Data;
        m_Capacity = other.m_Capacity;
    }
    m_Size = other.m_Size;
    other.m_Data = nullptr;
    other.m_Embedded[0] = 0;
    other.m_Size = 0;
}

template<typename T>
void StringStorageDefault<T>::swap_storage(StringStorageDefault& other)
{
    T* data = m_Data;
    m_Data = other.m_Data;
    other.m_Data = data;
    T embedded[16 / sizeof(T)];
    // Swapping the raw 16 bytes covers either union member, whichever state each string is in.
    memcpy(embedded, m_Embedded, sizeof(embedded));
    memcpy(m_Embedded, other.m_Embedded, sizeof(embedded));
    memcpy(other.m_Embedded, embedded, sizeof(embedded));
    const size_type size = m_Size;
    m_Size = other.m_Size;
    other.m_Size = size;
    const MemLabelIdentifier label = m_Label;
    m_Label = other.m_Label;
    other.m_Label = label;
}

// The member definitions live here, so only char is available to other source files.
template class StringStorageDefault<char>;
template class basic_string<char, StringStorageDefault<char>>;

namespace
{
// Reserving the total first lets both parts go into one block. The result keeps kMemTempAlloc: a
// string constructed from it takes that label over, whereas assigning it to an existing string
// with another label copies the text.
string Concatenate(const char* left, size_t leftLen, const char* right, size_t rightLen)
{
    string result(kMemTempAlloc);
    const size_t total = leftLen + rightLen;
    if (total >= 15)
        result.reallocate(total);
    result.assign(left, leftLen);
    result.append(right, rightLen);
    return result;
}
} // namespace

// A null C string counts as empty.
string operator+(const char* left, const string& right)
{
    return Concatenate(left, left != nullptr ? strlen(left) : 0, right.c_str(), right.size());
}

string operator+(const string& left, const string& right)
{
    return Concatenate(left.c_str(), left.size(), right.c_str(), right.size());
}

string operator+(const string& left, const char* right)
{
    return Concatenate(left.c_str(), left.size(), right, right != nullptr ? strlen(right) : 0);
}

string operator+(const string& left, char right)
{
    return Concatenate(left.c_str(), left.size(), &right, 1);
}

string operator+(char left, const string& right)
{
    return Concatenate(&left, 1, right.c_str(), right.size());
}

// Writes exactly size() characters, so embedded zeros are kept and borrowed text needs no
// terminator.
std::ostream& operator<<(std::ostream& stream, const string& text)
{
    return stream.write(text.c_str(), std::streamsize(text.size()));
}
} // namespace core
