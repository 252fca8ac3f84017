#pragma once
// Circular byte buffer for many writers and one reader. A writer reserves a record (a 32-bit payload
// size, then the payload padded to 4 bytes), fills it and publishes it; records become readable in
// the order they were reserved. A record never fills the buffer completely, so the largest payload
// is size - 8 bytes (a record of size - 4). The bytes use the Thread label.
#include <cstdint>

using AtomicCircularBufferHandle = uint32_t*;

class MultiWriterSingleReaderAtomicCircularBuffer
{
public:
    // The size is raised to a power of two of at least 8 bytes.
    explicit MultiWriterSingleReaderAtomicCircularBuffer(uint32_t size);
    ~MultiWriterSingleReaderAtomicCircularBuffer();
    MultiWriterSingleReaderAtomicCircularBuffer(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;
    MultiWriterSingleReaderAtomicCircularBuffer& operator=(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;

    // Any writer: a handle to a record for payloadSize bytes, or null when it does not fit now
    // (or ever: records over size - 4 bytes are refused).
    AtomicCircularBufferHandle ReserveSpaceForData(uint32_t payloadSize);
    // Copies into the reserved payload at offset, wrapping at the buffer end.
    void CopyDataToBuffer(AtomicCircularBufferHandle handle, const void* data, uint32_t offset, int length);
    // Copies (when data is given) and publishes the record once all earlier records are published.
    void CopyDataAndMakeAvailableForRead(AtomicCircularBufferHandle handle, const void* data, uint32_t offset, int length);

    // The reader only: the next payload's size, 0 when nothing is readable.
    uint32_t GetNextPayloadSize() const;
    // Copies the next payload into destination and consumes it; false (nothing consumed) when
    // nothing is readable or the payload does not fit in capacity bytes.
    bool ReadNextPayload(void* destination, uint32_t capacity);

    uint32_t GetSize() const { return m_Size; }

private:
    static uint32_t RecordSize(uint32_t payloadSize) { return (payloadSize + 7) & ~3u; }
    void CopyIn(uint32_t position, const void* data, uint32_t length);
    void CopyOut(uint32_t position, void* data, uint32_t length) const;

    uint8_t* m_Start;
    uint8_t* m_End;
    uint32_t m_Size;
    uint32_t m_ReadOffset = 0;
    uint32_t m_CommittedOffset = 0;
    uint32_t m_ReservedOffset = 0;
};
