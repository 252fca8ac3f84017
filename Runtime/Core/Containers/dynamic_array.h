#pragma once
// The engine's growable array. It charges its block to a memory label, aligns it as asked, grows by
// doubling and may refer to memory it does not own (the external flag, the top bit of the capacity
// word). Not thread-safe. A growth that cannot get memory leaves the array as it was (block, size
// and elements) and the growing call reports false or null; the memory manager has logged why.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Memory/MemoryMacros.h"

// Growth rule of resize_initialized / resize_uninitialized: geometric doubling or the exact size.
enum ResizePolicy
{
    kDoubleOnResize = 0,
    kExactResize = 1
};

template<typename T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    static constexpr size_t kExternalFlag = size_t(1) << (sizeof(size_t) * 8 - 1);
    static constexpr int kAlignment = int(Align);

    explicit dynamic_array(MemLabelId label = kMemDynamicArray) : m_Label(label) {}

    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray) : m_Label(label)
    {
        resize_initialized(count, value, kExactResize);
    }

    // A list of values. A lone label in braces (`dynamic_array<int> a{kMemFoo}`) is not a list of one
    // value: the label's enumerators convert to every arithmetic type, so a plain list constructor
    // would take it for the array's first element. Deducing the element type leaves the label out.
    template<class U, typename std::enable_if<std::is_convertible<U, T>::value &&
                                                  !std::is_same<typename std::decay<U>::type, MemLabelId>::value,
                                              int>::type = 0>
    dynamic_array(std::initializer_list<U> values, MemLabelId label = kMemDynamicArray) : m_Label(label)
    {
        if (reserve(values.size()))
        {
            for (const U& v : values)
                new (m_Data + m_Size++) T(v);
        }
    }

    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { assign(other.begin(), other.end()); }

    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }

    ~dynamic_array() { clear_dealloc(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            clear_dealloc();
            m_Label = other.m_Label;
            std::swap(m_Data, other.m_Data);
            std::swap(m_Size, other.m_Size);
            std::swap(m_Capacity, other.m_Capacity);
        }
        return *this;
    }

    // Queries.
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kExternalFlag; }
    bool owns_data() const { return (m_Capacity & kExternalFlag) == 0; }
    MemLabelId get_memory_label() const { return m_Label; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    // The label may change only while the array holds no block of its own.
    void set_memory_label(MemLabelId label)
    {
        if (m_Data == nullptr || !owns_data())
            m_Label = label;
    }

    // Appends one element; false (array unchanged) when the block could not grow.
    bool push_back(const T& value)
    {
        if (m_Size + 1 > capacity())
        {
            // Copy first: value may live in the block that is about to move.
            T copy(value);
            if (!grow_to(m_Capacity == 0 ? 1 : m_Capacity * 2))
                return false;
            new (m_Data + m_Size) T(std::move(copy));
        }
        else
            new (m_Data + m_Size) T(value);
        ++m_Size;
        return true;
    }

    template<typename... Args>
    T* emplace_back(Args&&... args)
    {
        if (m_Size + 1 > capacity() && !grow_to(m_Capacity == 0 ? 1 : m_Capacity * 2))
            return nullptr;
        T* slot = new (m_Data + m_Size) T(std::forward<Args>(args)...);
        ++m_Size;
        return slot;
    }

    void pop_back()
    {
        --m_Size;
        m_Data[m_Size].~T();
    }

    // Inserts count copies of value before position; the address of the first one, or null (array
    // unchanged) when the block could not grow.
    T* insert(const T* position, size_t count, const T& value)
    {
        const size_t index = size_t(position - m_Data);
        if (count == 0)
            return m_Data + index;
        if (count > max_size() - m_Size)
            return nullptr;
        const T copy(value);
        const size_t needed = m_Size + count;
        if (needed > capacity())
        {
            const size_t doubled = m_Capacity * 2;
            if (!grow_to(needed > doubled ? needed : doubled))
                return nullptr;
        }
        shift_up(index, count);
        for (size_t i = 0; i < count; ++i)
            new (m_Data + index + i) T(copy);
        m_Size = needed;
        return m_Data + index;
    }

    T* insert(const T* position, const T& value) { return insert(position, 1, value); }

    T* erase(T* position) { return erase(position, position + 1); }

    T* erase(T* first, T* last)
    {
        const size_t index = size_t(first - m_Data);
        const size_t count = size_t(last - first);
        if (count == 0)
            return first;
        for (size_t i = index; i + count < m_Size; ++i)
            m_Data[i] = std::move(m_Data[i + count]);
        for (size_t i = m_Size - count; i < m_Size; ++i)
            m_Data[i].~T();
        m_Size -= count;
        return m_Data + index;
    }

    // Changes the size; new elements are copies of value. False (array unchanged) on failure.
    bool resize_initialized(size_t newSize, const T& value = T(), ResizePolicy policy = kDoubleOnResize)
    {
        if (newSize <= m_Size)
        {
            destroy_range(newSize, m_Size);
            m_Size = newSize;
            return true;
        }
        const T copy(value);
        if (newSize > capacity() && !grow_to(growth_for(newSize, policy)))
            return false;
        for (size_t i = m_Size; i < newSize; ++i)
            new (m_Data + i) T(copy);
        m_Size = newSize;
        return true;
    }

    // As resize_initialized, leaving new elements default-initialised (no value for scalars).
    bool resize_uninitialized(size_t newSize, ResizePolicy policy = kDoubleOnResize)
    {
        if (newSize <= m_Size)
        {
            destroy_range(newSize, m_Size);
            m_Size = newSize;
            return true;
        }
        if (newSize > capacity() && !grow_to(growth_for(newSize, policy)))
            return false;
        for (size_t i = m_Size; i < newSize; ++i)
            new (m_Data + i) T;
        m_Size = newSize;
        return true;
    }

    // As resize_uninitialized, constructing none of the new elements: the caller makes each one in
    // place before anything reads it, possibly on other threads. Only for element types without
    // construction or destruction the array must run (trivially copyable and destructible).
    bool resize_for_overwrite(size_t newSize, ResizePolicy policy = kDoubleOnResize)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                      "elements left unmade must need no destruction");
        if (newSize > capacity() && !grow_to(growth_for(newSize, policy)))
            return false;
        m_Size = newSize;
        return true;
    }

    // Makes room for at least count elements, exactly count when it grows.
    bool reserve(size_t count) { return count <= capacity() || grow_to(count); }

    // Drops the elements, keeps the block.
    void clear()
    {
        destroy_range(0, m_Size);
        m_Size = 0;
    }

    // Drops the elements and releases an owned block; external memory is only forgotten.
    void clear_dealloc()
    {
        destroy_range(0, m_Size);
        if (m_Data != nullptr && owns_data())
            free_alloc_internal(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Points the array at memory it does not own, holding size elements with room for capacity.
    void assign_external(T* begin, size_t size, size_t capacityProper)
    {
        clear_dealloc();
        m_Data = begin;
        m_Size = size;
        m_Capacity = capacityProper | kExternalFlag;
    }
    void assign_external(T* begin, T* end) { assign_external(begin, size_t(end - begin), size_t(end - begin)); }

    bool assign(const T* first, const T* last)
    {
        const size_t count = size_t(last - first);
        clear();
        if (!reserve(count))
            return false;
        for (size_t i = 0; i < count; ++i)
            new (m_Data + i) T(first[i]);
        m_Size = count;
        return true;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

    static constexpr size_t max_size() { return (~kExternalFlag) / sizeof(T); }

private:
    size_t growth_for(size_t needed, ResizePolicy policy) const
    {
        if (policy != kDoubleOnResize)
            return needed;
        const size_t doubled = m_Capacity * 2;
        return needed > doubled ? needed : doubled;
    }

    void destroy_range(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            if (!owns_data())
                return;
            for (size_t i = from; i < to; ++i)
                m_Data[i].~T();
        }
    }

    void shift_up(size_t index, size_t count)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (m_Size > index)
                memmove(static_cast<void*>(m_Data + index + count), m_Data + index, (m_Size - index) * sizeof(T));
        }
        else
        {
            for (size_t i = m_Size; i > index; --i)
            {
                new (m_Data + i - 1 + count) T(std::move(m_Data[i - 1]));
                m_Data[i - 1].~T();
            }
        }
    }

    // Moves the elements into a block of newCapacity elements. Doubling the stored word drops the
    // external flag, so a non-owning array grows to twice its external capacity.
    bool grow_to(size_t newCapacity)
    {
        newCapacity &= ~kExternalFlag;
        if (newCapacity > max_size())
            return false;
        const size_t bytes = newCapacity * sizeof(T);
        T* block = nullptr;
        if (owns_data() && std::is_trivially_copyable_v<T>)
        {
            block = static_cast<T*>(realloc_internal(m_Data, bytes, kAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
            if (block == nullptr)
                return false;  // the old block and its elements stay as they were
        }
        else
        {
            block = static_cast<T*>(malloc_internal(bytes, kAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
            if (block == nullptr)
                return false;
            if constexpr (std::is_trivially_copyable_v<T>)
            {
                if (m_Size != 0)
                    memcpy(static_cast<void*>(block), m_Data, m_Size * sizeof(T));
            }
            else if (owns_data())
            {
                for (size_t i = 0; i < m_Size; ++i)
                {
                    new (block + i) T(std::move(m_Data[i]));
                    m_Data[i].~T();
                }
            }
            else
            {
                // External elements belong to their owner: copy them and leave them as they are.
                for (size_t i = 0; i < m_Size; ++i)
                    new (block + i) T(m_Data[i]);
            }
            if (m_Data != nullptr && owns_data())
                free_alloc_internal(m_Data, m_Label);
        }
        m_Data = block;
        m_Capacity = newCapacity;
        return true;
    }

    T* m_Data = nullptr;
    MemLabelId m_Label;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
