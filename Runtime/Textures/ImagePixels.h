#pragma once
// ImagePixels: the pixel block of a decoded image. Taken with a may-fail allocation, so an image
// that the memory cannot hold fails to decode instead of ending the process. Not copyable.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class ImagePixels
{
public:
    ImagePixels() = default;
    ~ImagePixels() { clear(); }
    ImagePixels(const ImagePixels&) = delete;
    ImagePixels& operator=(const ImagePixels&) = delete;

    // A block of size bytes, contents undefined; false (and empty) when it cannot be had.
    bool allocate(size_t size);
    void clear();
    void swap(ImagePixels& other)
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Size, other.m_Size);
    }

    uint8_t* data() { return m_Data; }
    const uint8_t* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const uint8_t& operator[](size_t i) const { return m_Data[i]; }
    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(m_Data, m_Data + m_Size); }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};
