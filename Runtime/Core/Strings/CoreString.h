/*
 * Provides a string in two layers: a storage base that decides where the characters live, and a
 * class on top that offers an interface close to std::string. Reading goes straight to the current
 * characters, while modifying goes through the storage, which replaces borrowed text by a private
 * copy first. Small assignments and appends are handled inline and fall back to the out-of-line
 * general routines when the text does not fit, overlaps or is borrowed. Searching is passed to
 * std::string_view, and comparison and hashing look only at the characters, never at label or
 * storage state.
 */
#pragma once
// core::string: the engine's byte string. It carries its own memory label, keeps up to 15
// characters in an embedded buffer, longer text in a heap block allocated with that label, or
// refers to text it does not own ("borrowed") until it is first modified.
//
// Storage states: embedded (data pointer null), owned (pointer and non-zero capacity), borrowed
// (pointer and capacity 0). Embedded and owned text is always zero-terminated; borrowed text is
// terminated only when the memory it refers to is, so c_str() of a borrowed string is only a C
// string when it was borrowed from one. A string is not synchronised.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string_view>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace core
{
// Owns the characters and the label. The data pointer together with the capacity encodes the
// state, so both must be kept consistent by every routine that changes one of them.
template<typename T>
class StringStorageDefault
{
public:
    using value_type = T;
    using size_type = size_t;
    // One element of the 16 bytes is set aside for the terminator: 16 / 1 - 1 = 15 for char.
    static constexpr size_type kEmbeddedCapacity = 16 / sizeof(T) - 1;

    explicit StringStorageDefault(MemLabelIdentifier label = kMemString) : m_Data(nullptr), m_Size(0), m_Label(label)
    {
        m_Embedded[0] = 0;
    }
    ~StringStorageDefault();
    // A memberwise copy would give one heap block two owners. basic_string defines copying through
    // assign instead.
    StringStorageDefault(const StringStorageDefault&) = delete;
    StringStorageDefault& operator=(const StringStorageDefault&) = delete;

    // Copy assignment of another string's storage (borrowed text stays borrowed, nothing copied).
    void assign(const StringStorageDefault& other)
    {
        // Short embedded texts are copied inline; everything else follows the general rules.
        if (m_Data == nullptr && other.m_Data == nullptr && this != &other)
        {
            // Copies the whole fixed-size buffer, terminator included, whatever the length. The
            // label stays as it was.
            memcpy(m_Embedded, other.m_Embedded, sizeof(m_Embedded));
            m_Size = other.m_Size;
            return;
        }
        assign_general(other);
    }
    // Copies len characters; allocates exactly when the text does not fit.
    void assign(const T* text, size_type len)
    {
        // The inline path needs text entirely outside the embedded buffer, since memcpy must not
        // overlap. Null text, a part of this string, or a string that is not embedded goes to
        // assign_general.
        if (m_Data == nullptr && len <= kEmbeddedCapacity && text != nullptr &&
            (text + len <= m_Embedded || text > m_Embedded + kEmbeddedCapacity))
        {
            if (len != 0)
                memcpy(m_Embedded, text, len * sizeof(T));
            m_Embedded[len] = 0;
            m_Size = len;
            return;
        }
        assign_general(text, len);
    }
    // Refers to text without copying it; the caller keeps it alive while the string borrows it.
    void assign_external(const T* text, size_type len);
    // Changes the storage to hold n characters; n is at least the current size.
    void reallocate(size_type n);
    // Replaces count characters at position by len characters of text (null text writes nothing).
    void replace(size_type position, size_type count, const T* text, size_type len);
    // Changes the size, leaving new characters unset (the caller fills them).
    void resize_uninitialized(size_type n);
    // Takes over other's storage; other becomes empty and embedded.
    void move_from(StringStorageDefault& other);
    // Exchanges labels too, so each heap block stays paired with the label it was allocated with.
    void swap_storage(StringStorageDefault& other);

    const T* data() const { return m_Data != nullptr ? m_Data : m_Embedded; }
    size_type size() const { return m_Size; }
    // Characters that fit without the terminator. Borrowed text reports its own size, so it never
    // seems to have spare room.
    size_type capacity() const
    {
        if (m_Data == nullptr)
            return kEmbeddedCapacity;
        return m_Capacity != 0 ? m_Capacity : m_Size;
    }
    bool is_embedded() const { return m_Data == nullptr; }
    bool is_external() const { return m_Data != nullptr && m_Capacity == 0; }
    bool owns_data() const { return m_Data != nullptr && m_Capacity != 0; }
    MemLabelIdentifier get_memory_label() const { return m_Label; }
    // Does not move existing text. An owned block is freed with whatever label is current, so
    // change the label only while the string owns no block.
    void set_memory_label(MemLabelIdentifier label) { m_Label = label; }

protected:
    // Appending that fits the storage in place: the common case, kept inline. False when the
    // general replace must run (a borrowed string, or growth).
    bool try_append_in_place(const T* text, size_type len)
    {
        T* buffer;
        if (m_Data == nullptr)
        {
            // Comparing with the remaining room avoids an overflow in m_Size + len. With 12
            // embedded characters, 3 more fit and 4 do not.
            if (len > kEmbeddedCapacity - m_Size)
                return false;
            buffer = m_Embedded;
        }
        else
        {
            if (m_Capacity == 0 || len > m_Capacity - m_Size)
                return false;
            buffer = m_Data;
        }
        // memmove, because text may be part of this very string, as when a string is appended to
        // itself.
        if (len != 0)
            memmove(buffer + m_Size, text, len * sizeof(T));
        m_Size += len;
        buffer[m_Size] = 0;
        return true;
    }

    // Writable text: a borrowed string first takes a copy of its text.
    T* writable_data()
    {
        if (is_external())
            reallocate(m_Size);
        return m_Data != nullptr ? m_Data : m_Embedded;
    }
    void set_size_and_terminate(size_type n)
    {
        m_Size = n;
        writable_data()[n] = 0;
    }

private:
    void assign_general(const StringStorageDefault& other);
    void assign_general(const T* text, size_type len);
    T* allocate_block(size_type n);
    void free_block();

    // Null means the text is in m_Embedded; otherwise it points to an owned block or to borrowed
    // memory, and m_Capacity tells which.
    T* m_Data;
    // Only one member is meaningful at a time: m_Capacity while m_Data is set, m_Embedded while it
    // is null. Read what is needed from one before writing the other.
    union
    {
        // Without the terminator. Zero marks borrowed text, which is unambiguous because owned
        // blocks are made only for lengths beyond the embedded buffer.
        size_type m_Capacity;
        T m_Embedded[16 / sizeof(T)];
    };
    size_type m_Size;
    MemLabelIdentifier m_Label;
};

// Adds the familiar string interface on top of the storage. Positions past the end are clamped
// rather than reported by an exception, and null C strings count as empty wherever length_of
// measures them.
template<typename T, typename Storage = StringStorageDefault<T>>
class basic_string : public Storage
{
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;
    // The same value as std::string_view::npos, so search results are passed on unchanged.
    static constexpr size_type npos = size_type(-1);

    basic_string() : Storage(kMemString) {}
    explicit basic_string(MemLabelIdentifier label) : Storage(label) {}
    basic_string(const T* text, MemLabelIdentifier label = kMemString) : Storage(label) { assign(text); }
    basic_string(const T* text, size_type len, MemLabelIdentifier label = kMemString) : Storage(label)
    {
        Storage::assign(text, len);
    }
    basic_string(size_type count, T ch, MemLabelIdentifier label = kMemString) : Storage(label) { append(count, ch); }
    explicit basic_string(std::basic_string_view<T> text, MemLabelIdentifier label = kMemString) : Storage(label)
    {
        Storage::assign(text.data(), text.size());
    }
    // Takes over the label as well. A copy of a borrowed string borrows the same memory and must
    // not outlive it.
    basic_string(const basic_string& other) : Storage(other.get_memory_label()) { Storage::assign(other); }
    basic_string(const basic_string& other, MemLabelIdentifier label) : Storage(label) { Storage::assign(other); }
    basic_string(basic_string&& other) noexcept : Storage(other.get_memory_label()) { Storage::move_from(other); }
    // The second template parameter drops types that cannot be dereferenced, so two integers
    // select the constructor taking a count and a character.
    template<typename InputIt, typename = decltype(*InputIt())>
    basic_string(InputIt first, InputIt last, MemLabelIdentifier label = kMemString) : Storage(label)
    {
        for (; first != last; ++first)
            push_back(*first);
    }

    // Assignment keeps this string's label.
    basic_string& operator=(const basic_string& other)
    {
        Storage::assign(other);
        return *this;
    }
    basic_string& operator=(basic_string&& other) noexcept
    {
        if (this != &other)
        {
            // A block can be taken over only when both labels agree, as moving would replace this
            // string's label. Otherwise the contents are assigned and other keeps its text.
            if (other.get_memory_label() == this->get_memory_label())
                Storage::move_from(other);
            else
                Storage::assign(other);
        }
        return *this;
    }
    basic_string& operator=(const T* text) { return assign(text); }
    basic_string& operator=(T ch) { return assign(&ch, 1); }

    // text may point into this string: with "abcdef", assigning c_str() + 2 leaves "cdef".
    basic_string& assign(const T* text) { return assign(text, length_of(text)); }
    basic_string& assign(const T* text, size_type len)
    {
        Storage::assign(text, len);
        return *this;
    }
    basic_string& assign(const basic_string& other)
    {
        Storage::assign(other);
        return *this;
    }
    // Copies the characters even when other is borrowed, unlike assigning the whole string. With 6
    // characters and pos 4, an open count is clipped to 2.
    basic_string& assign(const basic_string& other, size_type pos, size_type count = npos)
    {
        const size_type start = pos < other.size() ? pos : other.size();
        return assign(other.data() + start, clip(other.size(), start, count));
    }
    basic_string& assign(size_type count, T ch)
    {
        clear();
        return append(count, ch);
    }
    // Borrows text without copying it (see the header comment).
    basic_string& assign_external(const T* text, size_type len)
    {
        Storage::assign_external(text, len);
        return *this;
    }
    // Borrowing a whole C string keeps the terminator within reach, so c_str() stays usable as
    // one.
    basic_string& assign_external(const T* text) { return assign_external(text, length_of(text)); }

    // Access.
    using Storage::data;
    // Any non-const access makes borrowed text private, even if the caller only reads. Use c_str()
    // or a const reference to avoid the copy.
    T* data() { return this->writable_data(); }
    const T* c_str() const { return Storage::data(); }
    using Storage::capacity;
    using Storage::size;
    size_type length() const { return size(); }
    bool empty() const { return size() == 0; }
    size_type max_size() const { return npos / 2 - 1; }
    const T& operator[](size_type i) const { return Storage::data()[i]; }
    T& operator[](size_type i) { return data()[i]; }
    // Performs no range check and throws nothing, unlike the std::string member of that name; i
    // must be below size().
    const T& at(size_type i) const { return Storage::data()[i]; }
    T& at(size_type i) { return data()[i]; }
    const T& front() const { return Storage::data()[0]; }
    T& front() { return data()[0]; }
    // The string must not be empty, since size() - 1 would wrap around.
    const T& back() const { return Storage::data()[size() - 1]; }
    T& back() { return data()[size() - 1]; }
    const_iterator begin() const { return Storage::data(); }
    const_iterator end() const { return Storage::data() + size(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    // Both ends go through data(), so borrowed text is copied by whichever is called first and the
    // two iterators refer to the same storage.
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }

    // Size and capacity.
    void clear() { Storage::resize_uninitialized(0); }
    void reserve(size_type n)
    {
        // Requests below the present capacity are ignored, except that a borrowed string takes its
        // own copy even for reserve(0).
        if (n > capacity() || this->is_external())
            Storage::reallocate(n > size() ? n : size());
    }
    // Cuts an owned block down to the text, or moves the text back into the embedded buffer when
    // it is short enough. A borrowed string takes a copy.
    void shrink_to_fit() { Storage::reallocate(size()); }
    void resize(size_type n, T ch = T())
    {
        // The old size is needed after the change to know where the unset characters begin: "ab"
        // resized to 5 with 'x' fills 3 from index 2.
        const size_type old = size();
        Storage::resize_uninitialized(n);
        if (n > old)
            fill(data() + old, n - old, ch);
    }

    // Appending and inserting.
    basic_string& append(const T* text, size_type len)
    {
        // try_append_in_place passes text on to memmove, so null is sent to replace, which accepts
        // it.
        if (text == nullptr || !this->try_append_in_place(text, len))
            Storage::replace(size(), 0, text, len);
        return *this;
    }
    basic_string& append(const T* text) { return append(text, length_of(text)); }
    // Appending a string to itself works: the in-place path uses memmove, and the growing path
    // copies the source before moving anything.
    basic_string& append(const basic_string& other) { return append(other.Storage::data(), other.size()); }
    basic_string& append(const basic_string& other, size_type pos, size_type count = npos)
    {
        const size_type start = pos < other.size() ? pos : other.size();
        return append(other.Storage::data() + start, clip(other.size(), start, count));
    }
    basic_string& append(size_type count, T ch)
    {
        const size_type old = size();
        // Opens a gap of count characters at the end, which fill then sets.
        Storage::replace(old, 0, nullptr, count);
        fill(data() + old, count, ch);
        return *this;
    }
    template<typename InputIt, typename = decltype(*InputIt())>
    basic_string& append(InputIt first, InputIt last)
    {
        for (; first != last; ++first)
            push_back(*first);
        return *this;
    }
    basic_string& append(std::basic_string_view<T> text) { return append(text.data(), text.size()); }
    basic_string& operator+=(const basic_string& other) { return append(other); }
    basic_string& operator+=(const T* text) { return append(text); }
    basic_string& operator+=(T ch)
    {
        push_back(ch);
        return *this;
    }
    basic_string& operator+=(std::basic_string_view<T> text) { return append(text); }
    // ch is taken by value, so pushing one of the string's own characters works even when the
    // block moves.
    void push_back(T ch)
    {
        if (!this->try_append_in_place(&ch, 1))
            Storage::replace(size(), 0, &ch, 1);
    }
    // The string must not be empty, because the new size is size() - 1.
    void pop_back() { Storage::resize_uninitialized(size() - 1); }

    basic_string& insert(size_type pos, const T* text, size_type len)
    {
        Storage::replace(pos > size() ? size() : pos, 0, text, len);
        return *this;
    }
    basic_string& insert(size_type pos, const T* text) { return insert(pos, text, length_of(text)); }
    basic_string& insert(size_type pos, const basic_string& other)
    {
        return insert(pos, other.Storage::data(), other.size());
    }
    basic_string& insert(size_type pos, size_type count, T ch)
    {
        // Clamped here although replace clamps too, because fill needs the position really used.
        if (pos > size())
            pos = size();
        Storage::replace(pos, 0, nullptr, count);
        fill(data() + pos, count, ch);
        return *this;
    }
    iterator insert(const_iterator where, T ch)
    {
        // The iterator becomes an index before the insertion, which may move the text, and a fresh
        // iterator is built afterwards.
        const size_type pos = size_type(where - cbegin());
        insert(pos, 1, ch);
        return begin() + pos;
    }

    // Removing and replacing.
    basic_string& erase(size_type pos = 0, size_type count = npos)
    {
        // Erasing from the end onwards does nothing and leaves borrowed text borrowed. For
        // "abcdef", erase(2) clips the count to 4 and leaves "ab".
        if (pos < size())
            Storage::replace(pos, clip(size(), pos, count), nullptr, 0);
        return *this;
    }
    iterator erase(const_iterator where)
    {
        const size_type pos = size_type(where - cbegin());
        erase(pos, 1);
        return begin() + pos;
    }
    // Offsets are measured from cbegin(), so both iterators must refer to the present storage;
    // those taken before a change that moved the text are no longer valid.
    iterator erase(const_iterator first, const_iterator last)
    {
        const size_type pos = size_type(first - cbegin());
        erase(pos, size_type(last - first));
        return begin() + pos;
    }
    basic_string& replace(size_type pos, size_type count, const T* text, size_type len)
    {
        if (pos > size())
            pos = size();
        Storage::replace(pos, count, text, len);
        return *this;
    }
    basic_string& replace(size_type pos, size_type count, const T* text)
    {
        return replace(pos, count, text, length_of(text));
    }
    basic_string& replace(size_type pos, size_type count, const basic_string& other)
    {
        return replace(pos, count, other.Storage::data(), other.size());
    }
    // The labels change places along with the text, whereas assignment keeps each string's own.
    void swap(basic_string& other) { Storage::swap_storage(other); }

    // Substrings and searching. Positions past the end find nothing.
    basic_string substr(size_type pos = 0, size_type count = npos) const
    {
        // A start past the end gives an empty result. The characters are always copied, so a part
        // of borrowed text does not depend on the borrowed memory.
        const size_type start = pos < size() ? pos : size();
        return basic_string(Storage::data() + start, clip(size(), start, count), this->get_memory_label());
    }
    size_type find(const T* text, size_type pos, size_type len) const { return view().find(view_type(text, len), pos); }
    // text goes directly to string_view and must not be null here, whereas assign, append and
    // compare treat null as empty.
    size_type find(const T* text, size_type pos = 0) const { return view().find(text, pos); }
    size_type find(const basic_string& s, size_type pos = 0) const { return view().find(s.view(), pos); }
    size_type find(T ch, size_type pos = 0) const { return view().find(ch, pos); }
    size_type rfind(const T* text, size_type pos, size_type len) const
    {
        return view().rfind(view_type(text, len), pos);
    }
    size_type rfind(const T* text, size_type pos = npos) const { return view().rfind(text, pos); }
    size_type rfind(const basic_string& s, size_type pos = npos) const { return view().rfind(s.view(), pos); }
    size_type rfind(T ch, size_type pos = npos) const { return view().rfind(ch, pos); }
    size_type find_first_of(const T* set, size_type pos = 0) const { return view().find_first_of(set, pos); }
    size_type find_first_of(const basic_string& s, size_type pos = 0) const
    {
        return view().find_first_of(s.view(), pos);
    }
    size_type find_first_of(T ch, size_type pos = 0) const { return view().find_first_of(ch, pos); }
    size_type find_last_of(const T* set, size_type pos = npos) const { return view().find_last_of(set, pos); }
    size_type find_last_of(const basic_string& s, size_type pos = npos) const
    {
        return view().find_last_of(s.view(), pos);
    }
    size_type find_last_of(T ch, size_type pos = npos) const { return view().find_last_of(ch, pos); }
    size_type find_first_not_of(const T* set, size_type pos = 0) const { return view().find_first_not_of(set, pos); }
    size_type find_first_not_of(T ch, size_type pos = 0) const { return view().find_first_not_of(ch, pos); }
    size_type find_last_not_of(const T* set, size_type pos = npos) const { return view().find_last_not_of(set, pos); }
    size_type find_last_not_of(T ch, size_type pos = npos) const { return view().find_last_not_of(ch, pos); }
    bool starts_with(std::basic_string_view<T> prefix) const { return view().starts_with(prefix); }
    bool ends_with(std::basic_string_view<T> suffix) const { return view().ends_with(suffix); }
    // Empty text is contained in every string, as string_view finds it at position 0.
    bool contains(std::basic_string_view<T> text) const { return view().find(text) != npos; }

    // Byte-wise comparison of unsigned values; a prefix orders first.
    int compare(const T* text, size_type len) const { return compare_bytes(Storage::data(), size(), text, len); }
    int compare(const basic_string& other) const { return compare(other.Storage::data(), other.size()); }
    int compare(const T* text) const { return compare(text, length_of(text)); }
    // Compares only a part of this string with all of other: for "hello world", position 6 and
    // count 5 against "world" give 0.
    int compare(size_type pos, size_type count, const basic_string& other) const
    {
        const size_type start = pos < size() ? pos : size();
        return compare_bytes(Storage::data() + start, clip(size(), start, count), other.Storage::data(), other.size());
    }

    // Refers to the current characters without copying; it becomes invalid when the string is
    // changed or destroyed.
    std::basic_string_view<T> view() const { return std::basic_string_view<T>(Storage::data(), size()); }

    // Returns -1, 0 or 1. Lengths are explicit, so embedded zeros take part and borrowed text
    // needs no terminator. "ab" against "abc" gives -1 because the common part is equal.
    static int compare_bytes(const T* a, size_type aLen, const T* b, size_type bLen)
    {
        const size_type common = aLen < bLen ? aLen : bLen;
        for (size_type i = 0; i < common; ++i)
        {
            using U = std::make_unsigned_t<T>;
            // Unsigned values make the order independent of whether char is signed: byte 0xE9
            // (233) sorts after 'z' (122), while as a signed char it would be -23 and sort before.
            const U ca = U(a[i]), cb = U(b[i]);
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        return aLen < bLen ? -1 : (aLen > bLen ? 1 : 0);
    }

private:
    using view_type = std::basic_string_view<T>;
    // Turns null into length 0, which is what lets the C string overloads accept it.
    static size_type length_of(const T* text)
    {
        if (text == nullptr)
            return 0;
        return std::char_traits<T>::length(text);
    }
    // start must not exceed total, which callers ensure by clamping first. Comparing count with
    // the remainder avoids start + count, which would overflow for npos.
    static size_type clip(size_type total, size_type start, size_type count)
    {
        const size_type left = total - start;
        return count < left ? count : left;
    }
    static void fill(T* where, size_type count, T ch)
    {
        for (size_type i = 0; i < count; ++i)
            where[i] = ch;
    }
};

using string = basic_string<char, StringStorageDefault<char>>;

// Concatenation results are temporaries: they carry the TempAlloc label.
string operator+(const char* left, const string& right);
string operator+(const string& left, const string& right);
string operator+(const string& left, const char* right);
string operator+(const string& left, char right);
string operator+(char left, const string& right);

// C++20 derives != and the reversed operand order from the equality operators, and the relational
// operators from <=>, so these few overloads are enough.
inline bool operator==(const string& a, const string& b)
{
    return a.compare(b) == 0;
}
// Compares with the C string directly, without building a temporary string. Null equals the empty
// string.
inline bool operator==(const string& a, const char* b)
{
    return a.compare(b) == 0;
}
// Comparing the int result with 0 yields a std::strong_ordering, so the order is exactly that of
// compare.
inline std::strong_ordering operator<=>(const string& a, const string& b)
{
    return a.compare(b) <=> 0;
}
inline std::strong_ordering operator<=>(const string& a, const char* b)
{
    return a.compare(b) <=> 0;
}

std::ostream& operator<<(std::ostream& stream, const string& text);

// Keeps including files from instantiating the templates themselves; the one instantiation is in
// CoreString.cpp.
extern template class StringStorageDefault<char>;
extern template class basic_string<char, StringStorageDefault<char>>;
} // namespace core

// Lets core::string be a key in the unordered containers. Strings that compare equal hash equally,
// whether embedded, owned or borrowed, because only the characters are hashed.
template<>
struct std::hash<core::string>
{
    size_t operator()(const core::string& text) const noexcept { return std::hash<std::string_view>()(text.view()); }
};
