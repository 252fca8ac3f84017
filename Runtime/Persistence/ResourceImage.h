#pragma once
// A whole resource companion file in memory. An image that could not be loaded has no data.
#include <cstddef>
#include <cstdint>
#include <string>

class ResourceImage
{
public:
    explicit ResourceImage(const std::string& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

    // Images are limited to 32-bit sizes.
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFull;

private:
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};
