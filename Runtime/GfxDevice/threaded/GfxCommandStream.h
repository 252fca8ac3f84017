#pragma once
// The writer's half of the threaded command stream's item layout; the worker reads with the same
// rules. A command is its 32-bit identifier and then its items:
// - 4-byte values at the current position (always a multiple of 4);
// - pointers and 64-bit values at the next multiple of 8 (the skipped word is padding, never read);
// - a bool of its own in a 4-byte slot: bool32 stores 0 or 1, bool8 only the slot's first byte;
// - records as plain structures (GfxCommandRecords.h), aligned to their largest field;
// - byte arrays rounded up to 4 bytes.
// Bulk data takes one of three forms, chosen by the writer and mirrored by the reader: a pointer to
// the caller's bytes, the bytes inline (up to half the stream's capacity, and always while a display
// list is recorded), or streamed in 4096-byte chunks through the ring.
// One writer thread per stream; nothing here locks.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

enum : uint32_t
{
    kGfxStreamingAlignment = 4,
    kGfxStreamingChunkSize = 4096
};

class GfxCommandWriter
{
public:
    // recording: the stream is a display list's recording, whose bulk data never streams.
    explicit GfxCommandWriter(ThreadedStreamBuffer& stream, bool recording = false)
        : m_Stream(stream), m_Recording(recording)
    {
    }

    ThreadedStreamBuffer& GetStream() { return m_Stream; }

    void Command(GfxCommand command) { Value<uint32_t>(command); }
    // A 4-byte value or a record, at its natural alignment, padding bytes zeroed.
    template<class T>
    void Value(const T& value)
    {
        static_assert(alignof(T) <= 8, "stream items align to 4 or 8 bytes");
        if (void* target = m_Stream.GetWriteDataPointer(sizeof(T), alignof(T) < 4 ? 4 : alignof(T)))
        {
            if constexpr (sizeof(T) % 4 == 0 && sizeof(T) <= kWordCopyLimit)
                CopyWords<sizeof(T)>(target, &value);
            else
            {
                if (sizeof(T) % 4 != 0)
                    memset(static_cast<uint8_t*>(target) + sizeof(T) / 4 * 4, 0, 4);
                memcpy(target, &value, sizeof(T));
            }
        }
    }
    // 64 bytes at 4-byte alignment, copied in wide pieces: a matrix is most often read from memory
    // written whole (a cached transform, a product), and four stores per ring line in place of
    // sixteen leave room in the store queue for the misses on the next lines.
    void Matrix(const float* sixteenFloats)
    {
        if (void* target = m_Stream.GetWriteDataPointer(64, 4))
            memcpy(target, sixteenFloats, 64);
    }
    void Pointer(const void* pointer) { Value<uint64_t>(uint64_t(uintptr_t(pointer))); }
    void Bool32(bool value) { Value<uint32_t>(value ? 1u : 0u); }
    void Bool8(bool value)
    {
        if (uint8_t* slot = static_cast<uint8_t*>(m_Stream.GetWriteDataPointer(4, 4)))
        {
            memset(slot, 0, 4);
            slot[0] = value ? 1 : 0;
        }
    }
    void Bytes(const void* bytes, uint32_t size) { m_Stream.WriteData(bytes, size); }
    // The name's bytes with their terminating NUL; returns the length that precedes them.
    static uint32_t NameLength(const char* name) { return uint32_t(strlen(name ? name : "") + 1); }
    void NameBytes(const char* name) { Bytes(name ? name : "", NameLength(name)); }

    // Bulk data in the form the reader expects for this size and pointer flag.
    void BufferData(const void* data, uint32_t size, bool pointerForm)
    {
        if (pointerForm)
            Pointer(data);
        else if (size > m_Stream.GetMaxNonStreamSize() && !m_Recording)
            Streamed(data, size);
        else
        {
            m_Stream.WriteSubmitData();
            Bytes(data, size);
            m_Stream.WriteSubmitData();
        }
    }
    void Streamed(const void* data, uint32_t size)
    {
        m_Stream.WriteStreamingData(data, size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
    }
    void Submit() { m_Stream.WriteSubmitData(); }

private:
    // Records are most often built by the caller just before they are written, field by field.
    // Copied in wider pieces than they were stored, each piece would wait for those stores to land;
    // copied a 32-bit word at a time, every load takes its word from the store that made it. The
    // empty asm keeps the compiler from merging the words back into wider moves.
    static constexpr size_t kWordCopyLimit = 64;
    template<size_t Size>
    static void CopyWords(void* target, const void* source)
    {
        const uint8_t* from = static_cast<const uint8_t*>(source);
        uint8_t* to = static_cast<uint8_t*>(target);
        for (size_t at = 0; at < Size; at += 4)
        {
            uint32_t word;
            memcpy(&word, from + at, 4);
            asm("" : "+r"(word));
            memcpy(to + at, &word, 4);
        }
    }

    ThreadedStreamBuffer& m_Stream;
    bool m_Recording;
};
