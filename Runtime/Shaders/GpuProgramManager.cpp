/*
 * Decodes a compiled GPU program blob into a SerializedSubProgram. LoadGpuProgramFromData creates
 * the object and has ReadBlob fill it through one BlobCursor, in the fixed order of the format:
 * header, keywords, program bytes, channel bindings, parameter blocks, resources. No section has a
 * stored offset, so each must be consumed fully for the next to be found. Any failed read ends the
 * decoding, and the half-filled object is deleted, not returned. GetGpuProgramTypeFromData only
 * peeks at the header and builds nothing.
 */
#include "Runtime/Shaders/GpuProgramManager.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/SerializedSubProgram.h"

namespace Lumivex
{
namespace
{
// A forward cursor over the blob: every read checks what really remains first, and the first
// failure sticks, so a caller checks once per step.
class BlobCursor
{
public:
    BlobCursor(const uint8_t* begin, const uint8_t* end) : m_At(begin), m_End(end) {}

    bool Failed() const { return m_Failed; }
    // Zero after a failure, which makes each later read of one byte or more fail too, even if the
    // blob still has bytes.
    size_t Remaining() const { return m_Failed ? 0 : size_t(m_End - m_At); }

    uint32_t Word()
    {
        if (Remaining() < 4)
            return Fail();
        uint32_t value;
        // Copied rather than read through a cast pointer, because the blob may start at any
        // address.
        memcpy(&value, m_At, 4);
        m_At += 4;
        return value;
    }
    int32_t Int() { return int32_t(Word()); }

    void Skip(size_t bytes)
    {
        if (Remaining() < bytes)
            Fail();
        else
            m_At += bytes;
    }

    // Length-prefixed text padded to 4; the text points into the blob.
    bool String(const char*& text, size_t& length)
    {
        const uint32_t n = Word();
        if (m_Failed)
            return false;
        // Widened to 64 bits before rounding: in 32 bits a length of 0xFFFFFFFF would wrap to a
        // padded size of 0 and pass the check below. Here it becomes 0x100000000 and is refused.
        // An ordinary length of 5 takes 8 bytes.
        const uint64_t padded = (uint64_t(n) + 3) & ~uint64_t(3);
        if (padded > 0xFFFFFFFFull || padded > Remaining())
        {
            Fail();
            return false;
        }
        text = reinterpret_cast<const char*>(m_At);
        length = n;
        m_At += padded;
        return true;
    }

    // The program bytes: exactly n must remain; the cursor then moves past their padding, which a
    // blob ending right after the bytes may lack.
    const uint8_t* Bytes(uint32_t n)
    {
        if (Remaining() < n)
        {
            Fail();
            return nullptr;
        }
        const uint8_t* bytes = m_At;
        const size_t padded = (size_t(n) + 3) & ~size_t(3);
        // With n = 5 and 6 bytes left the padded size 8 does not fit, so the cursor stops at the
        // end instead of running past it.
        m_At = padded <= Remaining() ? m_At + padded : m_End;
        return bytes;
    }

private:
    // The 0 lets Word return the failure directly; since 0 is also a legal stored value, callers
    // have to ask Failed() to tell them apart.
    uint32_t Fail()
    {
        m_Failed = true;
        return 0;
    }

    const uint8_t* m_At;
    const uint8_t* m_End;
    bool m_Failed = false;
};

// Names in the records are zero-terminated copies.
struct NameBuffer
{
    // Reused for name after name: a pointer from Set holds only until the next Set, so two names
    // cannot be passed to one call.
    TavloStr text;
    const char* Set(const char* chars, size_t length)
    {
        text.assign(chars, length);
        return text.c_str();
    }
};

bool ReadBlob(BlobCursor& cursor, SerializedSubProgram& program)
{
    // Failed() is asked as well, so a blob too short for the word is refused whatever the magic's
    // value.
    if (cursor.Word() != kGpuProgramDataMagic || cursor.Failed())
        return false;
    program.m_GpuProgramType = cursor.Int();
    cursor.Skip(16); // written by the compiler, not interpreted here
    const uint32_t keywordCount = cursor.Word();
    if (cursor.Failed())
        return false;
    NameBuffer name;
    // Counts are never trusted for sizing: each element is read (and bounds-checked) as it comes.
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        // A keyword takes at least its 4-byte length, so a huge false count ends at the blob's
        // end, not after billions of rounds.
        const char* text;
        size_t length;
        if (!cursor.String(text, length))
            return false;
        program.m_KeywordSet.Enable(keywords::Create(name.Set(text, length)));
    }

    const uint32_t codeLength = cursor.Word();
    if (cursor.Failed())
        return false;
    // Checked before the resize below, so the storage requested can never exceed the blob's own
    // size.
    const uint8_t* code = cursor.Bytes(codeLength);
    if (cursor.Failed())
        return false;
    // Storage of exactly the program's size, filled in one copy.
    if (!program.m_ProgramCode.resize_uninitialized(codeLength, kExactResize))
        return false;
    // An empty program may have no storage, and memcpy must not be given a null pointer even for 0
    // bytes.
    if (codeLength != 0)
        memcpy(program.m_ProgramCode.data(), code, codeLength);

    const uint32_t sourceMap = cursor.Word();
    const uint32_t bindingCount = cursor.Word();
    if (cursor.Failed())
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        const int32_t channel = cursor.Int();
        const int32_t component = cursor.Int();
        if (cursor.Failed())
            return false;
        program.m_Channels.Bind(channel, component, false, nullptr);
    }
    // Merged with OR, after the bindings, so bits already set in the map survive.
    program.m_Channels.m_SourceMap |= sourceMap;

    const uint32_t blockCount = cursor.Word();
    if (cursor.Failed())
        return false;
    for (uint32_t block = 0; block < blockCount; ++block)
    {
        const char* text;
        size_t length;
        if (!cursor.String(text, length))
            return false;
        const int32_t size = cursor.Int();
        if (cursor.Failed())
            return false;
        // Block 0 holds the parameters outside any constant buffer; its name and size are unused.
        if (block >= 1)
            program.SetConstBuffer(name.Set(text, length), size);
        const uint32_t paramCount = cursor.Word();
        if (cursor.Failed())
            return false;
        for (uint32_t p = 0; p < paramCount; ++p)
        {
            if (!cursor.String(text, length))
                return false;
            const int32_t type = cursor.Int();
            const int32_t rows = cursor.Int();
            const int32_t columns = cursor.Int();
            // Rows and columns are both stored for every parameter; this flag picks which one is
            // passed on, rows for a matrix and columns for a vector.
            const uint32_t isMatrix = cursor.Word();
            const int32_t arraySize = cursor.Int();
            const int32_t index = cursor.Int();
            if (cursor.Failed())
                return false;
            if (isMatrix != 0)
                program.AddMatrixParam(name.Set(text, length), index, arraySize, type, rows);
            else
                program.AddVectorParam(name.Set(text, length), index, arraySize, type, columns);
        }
    }

    const uint32_t resourceCount = cursor.Word();
    if (cursor.Failed())
        return false;
    for (uint32_t r = 0; r < resourceCount; ++r)
    {
        const char* text;
        size_t length;
        if (!cursor.String(text, length))
            return false;
        // Each kind has the same three words after its name, used or not, so an unknown kind can
        // be skipped without losing the position of the next record.
        const uint32_t kind = cursor.Word();
        const int32_t index = cursor.Int();
        const uint32_t extra = cursor.Word();
        if (cursor.Failed())
            return false;
        switch (kind)
        {
        case 0:
        {
            // Two values share the word: 0x00000203 gives sampler 2 and low byte 3, while
            // 0xFFFFFF02 gives sampler -1 and low byte 2.
            const uint32_t sampler = extra >> 8;
            program.AddTextureParam(name.Set(text, length), index, sampler == 0xFFFFFFu ? -1 : int(sampler),
                                    int(extra & 0xFFu));
            break;
        }
        case 1:
            program.BindCB(name.Set(text, length), index);
            break;
        case 2:
            program.AddBufferParam(name.Set(text, length), index);
            break;
        case 3:
            program.AddUAVParam(name.Set(text, length), index, int32_t(extra));
            break;
        default:
            break; // kinds this player does not know are skipped
        }
    }
    return true;
}
} // namespace

int GetGpuProgramTypeFromData(const uint8_t* begin, const uint8_t* end)
{
    // The length is taken only after the order is checked, since a negative difference would turn
    // into a huge size_t.
    if (begin == nullptr || end < begin || size_t(end - begin) < 8)
        return 0;
    uint32_t words[2];
    memcpy(words, begin, 8);
    return words[0] == kGpuProgramDataMagic ? int(words[1]) : 0;
}

// The caller owns the result and must release it with TAVLO_DELETE under kMemShader. An empty
// range gives null, as the first word cannot be read. The program bytes and names are copied on
// this side, the names only into a buffer that dies with ReadBlob.
SerializedSubProgram* LoadGpuProgramFromData(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    SerializedSubProgram* program = TAVLO_NEW(SerializedSubProgram, kMemShader)();
    BlobCursor cursor(begin, end);
    if (!ReadBlob(cursor, *program))
    {
        TAVLO_DELETE(program, kMemShader);
        return nullptr;
    }
    return program;
}
} // namespace Lumivex
