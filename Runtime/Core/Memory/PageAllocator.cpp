/*
 * Supplies memory pages to several threads without a lock. AtomicPageAllocator claims a table slot
 * for each page through an atomic counter and keeps the page until Clear, while
 * PerThreadPageAllocator holds one current page drawn from that shared source and the count of
 * bytes used in it.
 */
#include "Runtime/Core/Memory/PageAllocator.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

AtomicPageAllocator::AtomicPageAllocator(const char* name, MemLabelIdentifier label)
    : m_Label(label), m_Name(name), m_Pages(), m_PageCount(0)
{
}

AtomicPageAllocator::~AtomicPageAllocator()
{
    Clear();
}

void* AtomicPageAllocator::AllocatePage(size_t size)
{
    // Each caller gets a different slot, so the table write needs no lock. Refused requests also
    // raise the counter, which is why readers clamp it to kMaxPages.
    const uint32_t slot = m_PageCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < kMaxPages)
    {
        void* page = malloc_internal(size, kPageAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        m_Pages[slot] = page;
        return page;
    }
    // Only the first refused request speaks: every later one fails the same way, and a queue of
    // thousands of renderers would otherwise log once per renderer.
    if (slot != kMaxPages)
        return nullptr;
    // The limit is the table size times the default page.
    char message[256];
    const core::string limit = FormatBytes(268435456LL);
    snprintf(message, sizeof(message), "%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
    DebugStringToFile(message, 0, "", __LINE__, kLogModeFailedCheck);
    return nullptr;
}

// No thread may be allocating or still using a page here, since the pages are freed and slot
// numbering restarts at 0.
void AtomicPageAllocator::Clear()
{
    const uint32_t count = m_PageCount.load(std::memory_order_relaxed);
    const uint32_t used = count < kMaxPages ? count : uint32_t(kMaxPages);
    for (uint32_t i = 0; i < used; ++i)
    {
        free_alloc_internal(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_relaxed);
}

int AtomicPageAllocator::GetPageCount() const
{
    const uint32_t count = m_PageCount.load(std::memory_order_relaxed);
    return int(count < kMaxPages ? count : uint32_t(kMaxPages));
}

void PerThreadPageAllocator::Initialize(AtomicPageAllocator& source)
{
    m_Source = &source;
    AcquireNewPage(kDefaultPageSize);
}

void PerThreadPageAllocator::AcquireNewPage(size_t size)
{
    m_UsedInPage = 0;
    m_CurrentPage = m_Source ? static_cast<char*>(m_Source->AllocatePage(size)) : nullptr;
    // Without a page the size is 0, so no room is reported.
    m_PageSize = m_CurrentPage ? uint32_t(size) : 0;
}
