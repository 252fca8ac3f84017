/*
 * Grows a byte store by chaining heap blocks instead of reallocating. Appends go to the tail cell,
 * and a tail too short for a whole piece stays partly filled and is followed by a larger cell.
 * Collapse walks from the head and copies just the used bytes, so those gaps do not reach the
 * result.
 */
#include "Runtime/Meshes/CustomArray.h"

#include <cstring>

CustomArray::CustomArray(size_t startSize)
{
    NewBlock(startSize == 0 ? 4 : startSize);
}

CustomArray::~CustomArray()
{
    for (Cell* cell = m_Head; cell != nullptr;)
    {
        Cell* next = cell->next;
        delete[] cell->data;
        delete cell;
        cell = next;
    }
    delete[] m_Collapsed;
}

void CustomArray::NewBlock(size_t capacity)
{
    Cell* cell = new Cell{nullptr, new uint8_t[capacity], 0, capacity};
    if (m_Tail != nullptr)
        m_Tail->next = cell;
    else
        m_Head = cell;
    m_Tail = cell;
}

void CustomArray::CheckArray(size_t bytes)
{
    if (m_Tail->capacity - m_Tail->used < bytes)
    {
        size_t capacity = m_Tail->capacity * 2;
        // A tail of 4 bytes asked for 20 tries 8, 16, then 32. Zero would double forever, hence
        // the constructor's 4.
        while (capacity < bytes)
            capacity *= 2;
        NewBlock(capacity);
    }
}

size_t CustomArray::GetOffset() const
{
    size_t total = 0;
    for (const Cell* cell = m_Head; cell != nullptr; cell = cell->next)
        total += cell->used;
    return total;
}

void* CustomArray::Collapse(void* destination)
{
    const size_t total = GetOffset();
    if (destination == nullptr)
    {
        delete[] m_Collapsed;
        m_Collapsed = nullptr;
        if (total == 0)
            return nullptr;
        m_Collapsed = new uint8_t[total];
        destination = m_Collapsed;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (const Cell* cell = m_Head; cell != nullptr; cell = cell->next)
    {
        if (cell->used != 0)
            std::memcpy(out, cell->data, cell->used);
        out += cell->used;
    }
    return destination;
}
