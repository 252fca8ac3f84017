#pragma once
// Whole pages for several threads at once, released all together; and one thread's bump
// allocator over such pages. Blocks are never released one by one.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

class AtomicPageAllocator
{
public:
    enum
    {
        kMaxPages = 8192,
        kPageAlignment = 128
    };
    // The name is borrowed; it prefixes the out-of-memory message.
    AtomicPageAllocator(const char* name, MemLabelIdentifier label);
    ~AtomicPageAllocator();
    AtomicPageAllocator(const AtomicPageAllocator&) = delete;
    AtomicPageAllocator& operator=(const AtomicPageAllocator&) = delete;

    // Any thread. Null once kMaxPages pages were handed out (logged for the first refusal after
    // a Clear), or when the label's allocator cannot serve the page.
    void* AllocatePage(size_t size);
    // Releases every page; never concurrently with AllocatePage.
    void Clear();
    int GetPageCount() const;

private:
    MemLabelIdentifier m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<uint32_t> m_PageCount;
};

class PerThreadPageAllocator
{
public:
    enum
    {
        kDefaultPageSize = 32768
    };
    PerThreadPageAllocator() = default;
    explicit PerThreadPageAllocator(AtomicPageAllocator& source) { Initialize(source); }
    // Binds to the source and takes a first page of kDefaultPageSize bytes.
    void Initialize(AtomicPageAllocator& source);
    void AcquireNewPage(size_t size);

    // Null when no page could be had; the allocator then holds no page until a later request
    // obtains one.
    void* Allocate(size_t size)
    {
        if (m_CurrentPage == nullptr || m_UsedInPage + size > m_PageSize)
        {
            AcquireNewPage(size > kDefaultPageSize ? size : size_t(kDefaultPageSize));
            if (m_CurrentPage == nullptr)
                return nullptr;
        }
        void* block = m_CurrentPage + m_UsedInPage;
        m_UsedInPage += uint32_t(size);
        return block;
    }

    // The same at an address that is a multiple of alignment (a power of two up to the pages' own
    // alignment), for records the compiler reads with aligned moves: the bytes before it in the
    // page stay unused.
    void* Allocate(size_t size, size_t alignment)
    {
        const size_t padding = (0 - size_t(m_UsedInPage)) & (alignment - 1);
        if (m_CurrentPage == nullptr || m_UsedInPage + padding + size > m_PageSize)
        {
            AcquireNewPage(size > kDefaultPageSize ? size : size_t(kDefaultPageSize));
            if (m_CurrentPage == nullptr)
                return nullptr;
        }
        else
            m_UsedInPage += uint32_t(padding);
        return Allocate(size);
    }

    char* GetCurrentPage() const { return m_CurrentPage; }
    uint32_t GetUsedInPage() const { return m_UsedInPage; }
    uint32_t GetPageSize() const { return m_PageSize; }

private:
    char* m_CurrentPage = nullptr;
    uint32_t m_UsedInPage = 0;
    uint32_t m_PageSize = 0;
    AtomicPageAllocator* m_Source = nullptr;
};
