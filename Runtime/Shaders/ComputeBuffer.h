#pragma once
// A GPU data buffer of count elements of stride bytes, known to the graphics device by its
// identifier. Owned by whoever created it (a script's buffer object); not an engine object. Every
// live buffer is in one list, in creation order, so that all can be dropped and recreated with the
// device. Main thread (the list has no lock).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ComputeBuffer
{
public:
    // Makes the device buffer; without a device the buffer has identifier 0 and moves no data.
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferHandle() const { return m_ID; }

    // Copies at most the buffer's size, in whole elements; returns the bytes moved.
    size_t SetData(const void* data, size_t bytes);
    size_t GetData(void* destination, size_t bytes);
    // Only for the kinds that carry a hidden counter (type bits 2 or 4).
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    // Drops the device buffer (the identifier becomes 0) or makes a new one under a new identifier;
    // the contents are not kept. The "All" forms walk every live buffer, oldest first.
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice();
    static void UnloadAllFromGfxDevice();
    static void ReloadAllToGfxDevice();
    // The oldest live buffer and the next one after a buffer; null at the end.
    static ComputeBuffer* GetFirst() { return s_First; }
    ComputeBuffer* GetNext() const { return m_Next; }

private:
    size_t BytesToMove(size_t bytes) const;
    bool HasCounter() const { return (m_Type & (kCounterType2 | kCounterType4)) != 0; }

    static constexpr uint32_t kCounterType2 = 2;
    static constexpr uint32_t kCounterType4 = 4;
    static ComputeBuffer* s_First;
    static ComputeBuffer* s_Last;
    ComputeBuffer* m_Previous = nullptr;
    ComputeBuffer* m_Next = nullptr;

    uint64_t m_Count = 0;
    uint64_t m_Stride = 0;
    uint32_t m_Type = 0;
    ComputeBufferID m_ID = 0;
};
