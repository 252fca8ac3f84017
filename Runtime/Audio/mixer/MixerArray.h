#pragma once
// An array of a live mixer, its storage from the allocator the mixer is created with (the engine
// heap under the audio label until one is given). Elements are value-initialised; an array is
// sized once and then only refilled: Assign with the size it has allocates nothing. Not copyable.
#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/VelkranAllocator.h"

namespace audio
{
namespace mixer
{
velkran::memory::Allocator& DefaultMixerAllocator();

template<class T>
class MixerArray
{
public:
    MixerArray() = default;
    ~MixerArray() { Release(); }
    MixerArray(const MixerArray&) = delete;
    MixerArray& operator=(const MixerArray&) = delete;

    // Where later storage comes from; the array must be empty.
    void SetAllocator(velkran::memory::Allocator& allocator) { m_Allocator = &allocator; }

    // count value-initialised elements; false, and empty, when the allocator had no block.
    bool Resize(size_t count)
    {
        if (count == m_Size)
        {
            for (size_t i = 0; i < m_Size; ++i)
            {
                m_Data[i].~T();
                new (&m_Data[i]) T();
            }
            return true;
        }
        Release();
        if (count == 0)
            return true;
        void* block = Allocator().Allocate(count * sizeof(T), alignof(T));
        if (block == nullptr)
            return false;
        m_Data = static_cast<T*>(block);
        for (size_t i = 0; i < count; ++i)
            new (&m_Data[i]) T();
        m_Size = count;
        return true;
    }
    bool Assign(size_t count, const T& value)
    {
        if (!Resize(count))
            return false;
        for (size_t i = 0; i < count; ++i)
            m_Data[i] = value;
        return true;
    }
    bool Assign(const T* first, const T* last)
    {
        if (!Resize(size_t(last - first)))
            return false;
        for (size_t i = 0; i < m_Size; ++i)
            m_Data[i] = first[i];
        return true;
    }
    void Release()
    {
        for (size_t i = 0; i < m_Size; ++i)
            m_Data[i].~T();
        if (m_Data != nullptr)
            Allocator().Deallocate(m_Data);
        m_Data = nullptr;
        m_Size = 0;
    }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }

private:
    velkran::memory::Allocator& Allocator() const
    {
        return m_Allocator != nullptr ? *m_Allocator : DefaultMixerAllocator();
    }

    T* m_Data = nullptr;
    size_t m_Size = 0;
    velkran::memory::Allocator* m_Allocator = nullptr;
};
} // namespace mixer
} // namespace audio
