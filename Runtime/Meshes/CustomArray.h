#pragma once
// An append-only byte array made of a chain of cells, each twice the size of the one before, so
// appending never moves what is stored; Collapse copies everything once into one block.
#include <cstddef>
#include <cstdint>
#include <cstring>

class CustomArray
{
public:
    explicit CustomArray(size_t startSize = 4096);
    ~CustomArray();
    CustomArray(const CustomArray&) = delete;
    CustomArray& operator=(const CustomArray&) = delete;

    CustomArray& StoreU32(uint32_t value) { return Store(&value, sizeof(value)); }
    // Appends size bytes in one piece.
    CustomArray& Store(const void* bytes, size_t size)
    {
        if (m_Tail->capacity - m_Tail->used < size)
            CheckArray(size);
        std::memcpy(m_Tail->data + m_Tail->used, bytes, size);
        m_Tail->used += size;
        return *this;
    }
    // Copies all cells in order into destination, or into a block the array owns when destination
    // is null (null when nothing is stored); returns where the bytes are.
    void* Collapse(void* destination = nullptr);
    size_t GetOffset() const;
    // Makes sure the tail cell has room for that many bytes.
    void CheckArray(size_t bytes);
    void NewBlock(size_t capacity);

private:
    struct Cell
    {
        Cell* next;
        uint8_t* data;
        size_t used;
        size_t capacity;
    };
    Cell* m_Head = nullptr;
    Cell* m_Tail = nullptr;
    uint8_t* m_Collapsed = nullptr;
};
