/*
 * Appends properties in two stages: QueueProperty reserves value bytes and records a descriptor,
 * and FlushQueue later opens gaps in the name and descriptor arrays and fills them from the queue.
 * Values stay where they were first placed; only names and descriptors move.
 */
#include "Runtime/GfxDevice/DynamicPropertySheet.h"

#include <algorithm>
#include <cstring>

DynamicPropertySheet::DynamicPropertySheet(MemLabelIdentifier label) : ShaderPropertySheet(label), m_Queue(label)
{
}

uint8_t* DynamicPropertySheet::QueueProperty(FastPropertyName name, PropertyType kind, uint32_t valueBytes,
                                             int arraySize)
{
    const uint64_t newSize = uint64_t(m_Values.size) + valueBytes;
    if (newSize > kMaxValueBytes || uint32_t(kind) >= kTypeCount || arraySize < 0 || arraySize > int(kMaxArraySize))
        return nullptr;
    // An offset, not a pointer, is kept across the reservation, because growing may move the
    // buffer. The size limit above keeps it clear of the array length packed over it.
    const uint32_t offset = uint32_t(m_Values.size);
    if (newSize > m_Values.capacity || !m_Values.owned)
        ReserveValueBuffer(std::max<size_t>(size_t(newSize), m_Values.capacity * 2));
    m_Values.size = size_t(newSize);
    m_Queue.push_back({uint32_t(kind), name, (uint32_t(arraySize) << kArraySizeShift) | offset});
    return m_Values.data + offset;
}

void DynamicPropertySheet::FlushQueue()
{
    if (m_Queue.empty())
        return;
    int32_t counts[kTypeCount] = {};
    for (const QueuedProperty& entry : m_Queue)
        ++counts[entry.kind];
    const size_t oldCount = size_t(m_Runs[kTypeCount]);
    const size_t newCount = oldCount + m_Queue.size();
    ReservePropertyCount(newCount);

    // Entries queued for the runs before each run: how far that run moves.
    int32_t before[kTypeCount + 1] = {};
    for (int t = 0; t < kTypeCount; ++t)
        before[t + 1] = before[t] + counts[t];
    // Going from the last run down, each run moves into space already vacated; upwards, it would
    // overwrite the next one. Run 0 never moves.
    for (int t = kTypeCount - 1; t > 0; --t)
    {
        const int32_t start = m_Runs[t];
        const int32_t length = m_Runs[t + 1] - start;
        if (before[t] == 0 || length == 0)
            continue;
        std::memmove(static_cast<void*>(m_Names.data + start + before[t]), m_Names.data + start,
                     size_t(length) * sizeof(FastPropertyName));
        std::memmove(m_Descs.data + start + before[t], m_Descs.data + start, size_t(length) * sizeof(uint32_t));
    }
    // The next free place of each run: after its old entries at its new start.
    int32_t next[kTypeCount];
    // Read before m_Runs is shifted. With runs A B and C and one entry queued for each, before is
    // 0, 1: the free places are 2 and 4, the second run starts at 3, and the result is A B a C c.
    for (int t = 0; t < kTypeCount; ++t)
        next[t] = m_Runs[t + 1] + before[t];
    for (int t = 1; t <= kTypeCount; ++t)
        m_Runs[t] += before[t];
    for (const QueuedProperty& entry : m_Queue)
    {
        const int32_t position = next[entry.kind]++;
        m_Names.data[position] = entry.name;
        m_Descs.data[position] = entry.descriptor;
    }
    m_Names.size = m_Descs.size = newCount;
    m_Queue.resize_uninitialized(0);
}
