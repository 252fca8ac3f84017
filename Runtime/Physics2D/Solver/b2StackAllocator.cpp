/*
 * Hands out temporaries by advancing an index through the built-in buffer, and takes them back by
 * popping the newest entry of a table that records each block's size and origin.
 */
#include "Runtime/Physics2D/Solver/b2StackAllocator.h"

#include "Runtime/Physics2D/Solver/b2Settings.h"

b2StackAllocator::b2StackAllocator() : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0)
{
}

b2StackAllocator::~b2StackAllocator()
{
}

void* b2StackAllocator::Allocate(int32_t size)
{
    // A 33rd live block would write past the entry table: a broken invariant in the checked
    // builds, a refusal (null, nothing recorded) elsewhere.
    if (m_entryCount >= b2_maxStackEntries)
    {
        b2Assert(false, "2D physics step needs more than 32 live stack blocks.");
        return nullptr;
    }
    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    // A block that does not fit goes to the heap without moving m_index, so a smaller one may
    // still fit later: at 102000 of 102400 bytes, 500 goes out and 300 stays in.
    if (m_index + size > b2_stackSize)
    {
        entry->data = static_cast<char*>(b2Alloc(size));
        entry->usedMalloc = true;
    }
    else
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        m_index += size;
    }
    m_allocation += size;
    m_maxAllocation = m_maxAllocation > m_allocation ? m_maxAllocation : m_allocation;
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    b2Assert(m_entryCount > 0, "2D physics stack block freed with none live.");
    if (m_entryCount <= 0)
        return;
    // The newest entry decides what is released; for an arena block p is not looked at.
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    if (entry->usedMalloc)
        b2Free(p);
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
}
