/*
 * Gathers the values, textures and buffers a GPU program reads and packs them into the parameter
 * buffer used for its draws; it also decides whether a program type can run and creates the OpenGL
 * programs. The Add calls fill the lists, then UpdateParamBufferSize sorts them by shape and
 * stores run counts that every later write depends on. PrepareValues writes a complete part
 * through PartWriter, while FullParameterPreparer looks each value up and notes the ones a replay
 * must refresh. PrepareOverridingValues writes a sparse part of the same layout from one sheet.
 * CreateGpuProgram replaces the stored lists with those reported by the linked program.
 */
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

using Lumivex::FastPropertyName;
namespace shaderprops = Lumivex::shaderprops;

// The output owns both objects, so a caller that wants to keep one must take the pointer out and
// null the field first. The label must match the one used by CreateParams and
// CreateChannelAssigns.
CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    if (params != nullptr)
        TAVLO_DELETE(params, kMemShader);
    if (channelAssigns != nullptr)
        TAVLO_DELETE(channelAssigns, kMemShader);
}

GpuProgramParameters* CreateGpuProgramOutput::CreateParams()
{
    // A second call throws away the earlier record, so a pointer returned before it dangles. The
    // output keeps ownership of the new one.
    if (params != nullptr)
        TAVLO_DELETE(params, kMemShader);
    params = TAVLO_NEW(GpuProgramParameters, kMemShader)();
    return params;
}

ChannelAssigns* CreateGpuProgramOutput::CreateChannelAssigns()
{
    // Same replacement rule as CreateParams: the previous assignments are freed and the returned
    // pointer stays owned by the output.
    if (channelAssigns != nullptr)
        TAVLO_DELETE(channelAssigns, kMemShader);
    channelAssigns = TAVLO_NEW(ChannelAssigns, kMemShader)();
    return channelAssigns;
}

namespace
{
// Built-in ids are never recorded: they are not the shader's own properties.
void RecordName(FastPropertyName name, Lumivex::PropertyNamesSet* names)
{
    // An index of -1 is accepted before IsBuiltin is asked, so such a name is recorded whatever
    // that test would say.
    if (names != nullptr && (name.index == -1 || !name.IsBuiltin()))
        names->Insert(name.index);
}

FastPropertyName NameOf(const char* name)
{
    FastPropertyName id;
    id.Init(name);
    return id;
}

// A strict ordering, as std::sort requires: two entries of the same shape and kind are never less
// than each other. Rows decide first, then columns.
bool ShapeLess(const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b)
{
    if (a.m_RowCount != b.m_RowCount)
        return a.m_RowCount < b.m_RowCount;
    if (a.m_ColCount != b.m_ColCount)
        return a.m_ColCount < b.m_ColCount;
    // With equal rows and columns the plain vector goes first, so a 1x4 matrix lands behind the
    // four-wide vectors.
    return !a.IsMatrix() && b.IsMatrix();
}

struct Runs
{
    // Lengths of the three consecutive runs in the sorted list; together they add up to its size.
    uint32_t floats = 0, vectors = 0, matrices = 0;
};

// Sorts by shape and splits into the scalar, vector and matrix runs.
Runs SortAndCount(GpuProgramParameters::ValueParameterArray& list)
{
    // The sort is not stable, so entries of one shape may change places. Headers in the parameter
    // buffer name entries by position, so a list must not be sorted again while buffers written
    // from it are still to be read.
    if (list.size() > 1)
        std::sort(list.begin(), list.end(), ShapeLess);
    Runs runs;
    size_t i = 0;
    // The walk counts on the sorted order: it stops at the first entry that does not belong to the
    // run. Two floats, one four-wide vector and one 4x4 matrix give floats 2, vectors 1 and
    // matrices 1.
    while (i < list.size() && list[i].m_ColCount == 1)
        ++i;
    runs.floats = uint32_t(i);
    while (i < list.size() && !list[i].IsMatrix())
        ++i;
    runs.vectors = uint32_t(i) - runs.floats;
    runs.matrices = uint32_t(list.size() - i);
    return runs;
}

uint32_t ElementBytes(size_t position, uint32_t floats, uint32_t vectors)
{
    // The size follows from the position alone, so the counts must come from the current order of
    // the list. With 2 floats and 3 vectors, positions 0 and 1 take 4 bytes, 2 to 4 take 16, and 5
    // onwards take 64. The sum is made in size_t so that it cannot wrap at 32 bits on a 64-bit
    // build.
    return position < floats ? 4u : position < size_t(floats) + vectors ? 16u : 64u;
}

uint32_t SectionBytes(const GpuProgramParameters::ValueParameterArray& list, uint32_t floats, uint32_t vectors)
{
    // Starts at 4 for the end marker; each entry then adds a 4-byte header and its elements. One
    // float and a vector array of 3 give 4 + (4 + 4) + (4 + 48) = 64 bytes.
    uint32_t bytes = 4;
    for (size_t p = 0; p < list.size(); ++p)
        bytes += 4 + ElementBytes(p, floats, vectors) * uint32_t(std::max(list[p].m_ArraySize, 1));
    return bytes;
}

void Append32(dynamic_array<uint8_t>& buffer, uint32_t word)
{
    // The old size is read before the resize, and data() after it, because growing may move the
    // block. The copy also works at an unaligned address.
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + 4);
    std::memcpy(buffer.data() + at, &word, 4);
}

void Overwrite32(dynamic_array<uint8_t>& buffer, size_t at, uint32_t word)
{
    // Replaces four bytes that already exist; at + 4 must lie within the buffer's size.
    std::memcpy(buffer.data() + at, &word, 4);
}

// Appends count elements of elementBytes from source, then zeroes up to total elements.
void AppendElements(dynamic_array<uint8_t>& buffer, const void* source, uint32_t count, uint32_t total,
                    uint32_t elementBytes)
{
    // count must not exceed total: the subtraction for the zero fill is unsigned and would wrap to
    // a huge length.
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + size_t(total) * elementBytes);
    std::memcpy(buffer.data() + at, source, size_t(count) * elementBytes);
    std::memset(buffer.data() + at + size_t(count) * elementBytes, 0, size_t(total - count) * elementBytes);
}

// Looks values up in both sheets and the built-ins, and records every one that a replay must
// refresh: those not taken from the local sheet.
class FullParameterPreparer
{
public:
    // Keeps references to both sheets and the bare patch pointer, so all three must outlive the
    // preparer. A null patches turns recording off.
    FullParameterPreparer(const ShaderPropertySheet& local, const ShaderPropertySheet& global, GfxPatchInfo* patches,
                          size_t baseOffset)
        : m_Local(local), m_Global(global), m_Patches(patches), m_BaseOffset(baseOffset)
    {
    }

    // The source of a value entry and how many of its elements exist (at least 1).
    const void* OnPrepareValue(const GpuProgramParameters::ValueParameter& param, uint32_t elementBytes,
                               uint32_t arraySize, size_t patchOffset, uint32_t& available)
    {
        // Filled by the lookup with the place the value came from; Record uses it to decide
        // whether a patch is needed.
        shaderprops::PropertyLocation location;
        const void* source;
        int count;
        GfxPatchInfo::Type kind;
        // The element size stands for the kind of value here: 4 is a float, 16 a vector, and
        // anything else a matrix. It must therefore come from ElementBytes.
        if (elementBytes == 4)
        {
            const auto found = shaderprops::GetFloat(m_Local, m_Global, param.m_Name, location);
            source = found.value, count = found.count, kind = GfxPatchInfo::kFloat;
        }
        else if (elementBytes == 16)
        {
            const auto found = shaderprops::GetVector(m_Local, m_Global, param.m_Name, location);
            source = found.value, count = found.count, kind = GfxPatchInfo::kVector;
        }
        else
        {
            const auto found = shaderprops::GetMatrix(m_Local, m_Global, param.m_Name, location);
            source = found.value, count = found.count, kind = GfxPatchInfo::kMatrix;
        }
        // A count of zero or less still means one readable element, since the caller copies at
        // least one from source.
        available = count <= 0 ? 1u : uint32_t(count);
        // The patch carries the declared array size, not the number of elements found, so it
        // covers the whole space reserved for the entry, including the zeroed tail.
        Record(kind, location, param.m_Name.index, patchOffset, 0, arraySize, 0);
        return source;
    }

    const Lumivex::TexEnv& OnPrepareTexture(const GpuProgramParameters::TextureParameter& param, size_t patchOffset)
    {
        shaderprops::PropertyLocation location;
        const Lumivex::TexEnv* env = shaderprops::GetTexEnv(m_Local, m_Global, param.m_Name, param.m_Dim, location);
        // Textures need the binding slot and sampler in their patch, so they do not go through
        // Record. A local texture yields no patch, and one that fell back to the default sets the
        // flag instead. Both the patches and the flag are only tracked when a patch list was
        // given.
        if (m_Patches != nullptr)
        {
            if (location.kind == shaderprops::PropertyLocation::kGlobal ||
                location.kind == shaderprops::PropertyLocation::kBuiltin)
            {
                GfxPatch patch;
                // A built-in texture is named by its number with the top two bits set, so number 5
                // becomes 0xC0000005; a global one keeps its property name.
                patch.sheetReference = location.index; // a global's value offset or a built-in number
                patch.name = location.kind == shaderprops::PropertyLocation::kGlobal
                                 ? param.m_Name.index
                                 : int32_t(uint32_t(location.index) | 0xC0000000u);
                patch.dataOffset = uint64_t(patchOffset + m_BaseOffset);
                patch.textureArg1 = param.m_Index;
                patch.arraySize = 1;
                // Narrowed to 16 bits, so a sampler index of -1 is stored as 65535.
                patch.textureArg2 = uint16_t(param.m_SamplerIndex);
                m_Patches->AddPatch(GfxPatchInfo::kTexture, patch);
            }
            else if (location.kind == shaderprops::PropertyLocation::kDefault)
                m_UsedDefaultTexture = true;
        }
        return *env;
    }

    ComputeBufferID OnPrepareComputeBuffer(const GpuProgramParameters::BufferParameter& param, size_t patchOffset)
    {
        shaderprops::PropertyLocation location;
        // The result is dereferenced at once, so the lookup has to yield a valid address even for
        // a buffer found nowhere. patchOffset is that of the id word, not of the pair.
        const ComputeBufferID id = *shaderprops::GetComputeBuffer(m_Local, m_Global, param.m_Name, location);
        Record(GfxPatchInfo::kBuffer, location, param.m_Name.index, patchOffset, 0, 1, 0);
        return id;
    }

    bool UsedDefaultTexture() const { return m_UsedDefaultTexture; }

private:
    void Record(GfxPatchInfo::Type kind, const shaderprops::PropertyLocation& location, int32_t id, size_t patchOffset,
                int32_t unit, uint32_t count, uint16_t sampler)
    {
        // A local value is fixed for this part and an unnamed one cannot be looked up again, so
        // neither needs a patch.
        if (m_Patches == nullptr || location.kind == shaderprops::PropertyLocation::kLocal ||
            location.kind == shaderprops::PropertyLocation::kNoName)
            return;
        GfxPatch patch;
        // A value that fell back to its default is recorded too, with -1 in place of a sheet
        // position.
        patch.sheetReference = location.kind == shaderprops::PropertyLocation::kDefault ? -1 : location.index;
        patch.name = id;
        // The writer's offset counts from the start of its own buffer; the base offset moves it to
        // where that buffer's bytes sit for the replay.
        patch.dataOffset = uint64_t(patchOffset + m_BaseOffset);
        patch.textureArg1 = unit;
        // Fits in 16 bits for entries added through AddValue, which refuses more than
        // kMaxArraySize elements.
        patch.arraySize = uint16_t(count);
        patch.textureArg2 = sampler;
        m_Patches->AddPatch(kind, patch);
    }

    const ShaderPropertySheet& m_Local;
    const ShaderPropertySheet& m_Global;
    GfxPatchInfo* m_Patches;
    size_t m_BaseOffset;
    bool m_UsedDefaultTexture = false;
};

// Writes one program's part straight into the buffer's block through a cursor kept in locals, with
// one room check per entry (the part's size is reserved up front, so the block rarely grows); the
// buffer's size is set once, at the end. Nothing here is stored through the array itself: a cursor
// held in the array would be reloaded after every byte store.
class PartWriter
{
public:
    // Starts behind the bytes already in the buffer, so a part is appended. From here until Finish
    // the buffer must not be changed by anyone else, because its address and capacity are cached
    // and its size lags behind the cursor.
    explicit PartWriter(dynamic_array<uint8_t>& buffer)
        : m_Buffer(buffer), m_Base(buffer.data()), m_At(buffer.data() + buffer.size()),
          m_End(buffer.data() + buffer.capacity())
    {
    }

    // Room for bytes more; false when the block cannot grow (nothing more is written then).
    __attribute__((always_inline)) bool Room(size_t bytes)
    {
        // Word and Elements check nothing themselves, so each write must be covered by an earlier
        // successful Room. One call may cover several writes, as in the texture loop of WritePart.
        if (size_t(m_End - m_At) >= bytes)
            return true;
        const size_t used = size_t(m_At - m_Base);
        uint8_t* base = Grow(m_Buffer, used, bytes);
        if (base == nullptr)
            return false;
        // All three pointers are rebuilt, since the block may have moved. Offsets taken earlier
        // stay valid, which is why patches store offsets and not addresses.
        m_Base = base, m_At = base + used, m_End = base + m_Buffer.capacity();
        return true;
    }
    // Byte offset of the next write from the buffer's start.
    size_t Offset() const { return size_t(m_At - m_Base); }

    void Word(uint32_t word)
    {
        // Copied bytewise because the cursor may not be aligned for a 32-bit store.
        std::memcpy(m_At, &word, 4);
        m_At += 4;
    }
    // count elements of elementBytes from source, then zeroes up to total elements.
    void Elements(const void* source, uint32_t count, uint32_t total, uint32_t elementBytes)
    {
        // A fixed-size copy can be compiled to a few moves, while the general path below needs
        // variable-length memcpy and memset calls. Any size other than 4 or 16 is taken as 64
        // here.
        if (count == 1 && total == 1)
        {
            // The common single value, copied at its fixed size.
            if (elementBytes == 4)
                std::memcpy(m_At, source, 4);
            else if (elementBytes == 16)
                std::memcpy(m_At, source, 16);
            else
                std::memcpy(m_At, source, 64);
            m_At += elementBytes;
            return;
        }
        // Needs count to be no larger than total. A vector array declared with 3 elements of which
        // 2 exist copies 32 bytes and zeroes 16.
        std::memcpy(m_At, source, size_t(count) * elementBytes);
        std::memset(m_At + size_t(count) * elementBytes, 0, size_t(total - count) * elementBytes);
        m_At += size_t(total) * elementBytes;
    }
    void Finish() { m_Buffer.resize_for_overwrite(Offset()); } // within the room made: bytes need no making

private:
    // The block grown to hold bytes more after used (the used bytes kept), or null.
    __attribute__((noinline)) static uint8_t* Grow(dynamic_array<uint8_t>& buffer, size_t used, size_t bytes)
    {
        // The array does not yet count the bytes written through the cursor, so its size is
        // brought up to date first; otherwise the reserve would not carry them into a new block.
        if (!buffer.resize_uninitialized(used))
            return nullptr;
        // Doubling keeps repeated growth cheap, and the larger of the two sizes covers an entry
        // that needs more than double.
        const size_t doubled = buffer.capacity() * 2;
        if (!buffer.reserve(std::max(doubled, used + bytes)))
            return nullptr;
        return buffer.data();
    }

    // m_Base <= m_At <= m_End holds throughout; m_End marks the capacity of the block, not the
    // size of the array.
    dynamic_array<uint8_t>& m_Buffer;
    uint8_t* m_Base;
    uint8_t* m_At;
    uint8_t* m_End;
};

__attribute__((always_inline)) inline bool WriteValueSection(const GpuProgramParameters::ValueParameterArray& list,
                                                             uint32_t floats, uint32_t vectors,
                                                             FullParameterPreparer& preparer, PartWriter& writer)
{
    for (size_t p = 0; p < list.size(); ++p)
    {
        const GpuProgramParameters::ValueParameter& param = list[p];
        const uint32_t elementBytes = ElementBytes(p, floats, vectors);
        // An array size of 0 means a single value, so every entry has at least one element.
        const uint32_t size = uint32_t(std::max(param.m_ArraySize, 1));
        if (!writer.Room(4 + size_t(size) * elementBytes))
            return false;
        uint32_t available = 1;
        // The header is not written yet, so the first element will sit 4 bytes after the current
        // offset; that is where a patch has to point.
        const void* source = preparer.OnPrepareValue(param, elementBytes, size, writer.Offset() + 4, available);
        // A 3-element array at position 2 gets 0x00030002. As the element count is at least 1, the
        // upper half is never zero and no entry header can be mistaken for kSectionEnd.
        writer.Word((size << 16) | uint32_t(p & 0xFFFF));
        // Elements the sheet lacks are zeroed, and any it holds beyond the declared size are
        // ignored.
        writer.Elements(source, std::min(size, available), size, elementBytes);
    }
    if (!writer.Room(4))
        return false;
    writer.Word(GpuProgramParameters::kSectionEnd);
    return true;
}

// Only what the sheet holds of the parameter's own type, as many elements as both have.
void WriteOverridingSection(const GpuProgramParameters::ValueParameterArray& list, uint32_t floats, uint32_t vectors,
                            const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    for (size_t p = 0; p < list.size(); ++p)
    {
        const GpuProgramParameters::ValueParameter& param = list[p];
        const uint32_t elementBytes = ElementBytes(p, floats, vectors);
        // The lookup is by name and type, so a float property does not override a vector parameter
        // of the same name.
        const ShaderPropertySheet::PropertyType type = elementBytes == 4    ? ShaderPropertySheet::kFloat
                                                       : elementBytes == 16 ? ShaderPropertySheet::kVector
                                                                            : ShaderPropertySheet::kMatrix;
        const int position = sheet.FindProperty(param.m_Name, type);
        if (position < 0)
            continue;
        // Unlike WriteValueSection, nothing is padded: elements the sheet lacks are left out, and
        // the header carries the smaller count. If 4 vectors are declared and the sheet holds 2,
        // the header says 2 and 32 bytes follow.
        const uint32_t held = uint32_t(std::max(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(position)), 1));
        const uint32_t count = std::min(held, uint32_t(std::max(param.m_ArraySize, 1)));
        Append32(buffer, (count << 16) | uint32_t(p & 0xFFFF));
        AppendElements(buffer, sheet.GetFloatValue(position), count, count, elementBytes);
    }
    Append32(buffer, GpuProgramParameters::kSectionEnd);
}

// WritePart writes these fields as separate words while AppendTexture copies the whole record, so
// both forms have to agree on the layout.
static_assert(offsetof(GfxTextureParam, textureUnit) == 0 && offsetof(GfxTextureParam, samplerUnit) == 4 &&
                  offsetof(GfxTextureParam, textureID) == 8,
              "a texture record is its unit, its sampler and its texture, in that order");

GfxTextureParam TextureRecord(const Lumivex::TexEnv& env, const GpuProgramParameters::TextureParameter& param)
{
    // Resolves the binding through the texture environment, which fills in the record from the
    // given slots.
    GfxTextureParam record;
    env.PrepareData(param.m_Index, param.m_SamplerIndex, record);
    return record;
}

void AppendTexture(dynamic_array<uint8_t>& buffer, const Lumivex::TexEnv& env,
                   const GpuProgramParameters::TextureParameter& param)
{
    const GfxTextureParam record = TextureRecord(env, param);
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + sizeof(record));
    std::memcpy(buffer.data() + at, &record, sizeof(record));
}

// Every section, the textures, the buffers and the terminator of one program's part.
__attribute__((always_inline)) inline bool WritePart(const GpuProgramParameters& params,
                                                     FullParameterPreparer& preparer, PartWriter& writer)
{
    // The order of the sections is the buffer format itself: a reader has no tags to find them by.
    // On false the buffer's size has not been finished, and the caller must restore it.
    if (!WriteValueSection(params.GetValueParams(), params.GetFloatCount(), params.GetVectorCount(), preparer, writer))
        return false;
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
    {
        if (cb.m_Kind == GpuProgramParameters::kCBFromProperties)
        {
            if (!WriteValueSection(cb.m_ValueParams, cb.m_FloatCount, cb.m_VectorCount, preparer, writer))
                return false;
        }
        else
        {
            // A buffer not filled from properties still gets an empty section, so that the
            // sections stay in step with the list of constant buffers.
            if (!writer.Room(4))
                return false;
            writer.Word(GpuProgramParameters::kSectionEnd);
        }
    }

    const std::vector<GpuProgramParameters::TextureParameter>& textures = params.GetTextureParams();
    // One check covers the count and all records, so the loop below can write without checking
    // again.
    if (!writer.Room(4 + sizeof(GfxTextureParam) * textures.size()))
        return false;
    writer.Word(uint32_t(textures.size()));
    for (const GpuProgramParameters::TextureParameter& param : textures)
    {
        // The record's three words written one by one: a record made aside and copied whole would be
        // read back wider than it was stored. Only an empty binding asks for its stand-in's id.
        const Lumivex::TexEnv& env = preparer.OnPrepareTexture(param, writer.Offset());
        // The patch offset taken above is the start of the record, whereas value and buffer
        // patches point at the data itself.
        writer.Word(uint32_t(param.m_Index));
        writer.Word(uint32_t(param.m_SamplerIndex));
        writer.Word(env.m_TextureID != 0 ? uint32_t(env.m_TextureID) : TextureRecord(env, param).textureID);
    }

    const dynamic_array<GpuProgramParameters::BufferParameter>& buffers = params.GetBufferParams();
    // Eight bytes for each index and id pair, plus the terminator.
    if (!writer.Room(8 * buffers.size() + 4))
        return false;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const ComputeBufferID id = preparer.OnPrepareComputeBuffer(buffers[i], writer.Offset() + 4);
        // The position in the buffer list identifies the parameter. Here every buffer is written,
        // whereas an overriding part may skip some, so a reader must go by this number and not by
        // counting pairs.
        writer.Word(uint32_t(i));
        writer.Word(uint32_t(id));
    }
    writer.Word(GpuProgramParameters::kTerminator);
    // Only now does the array's size take in the part; everything before this lies beyond its
    // size.
    writer.Finish();
    return true;
}
} // namespace

GpuProgramParameters::ValueParameterArray* GpuProgramParameters::ListFor(int cbIndex)
{
    // The pointer returned is into a member or an element of m_ConstantBuffers, so it is good only
    // until that vector changes. With 2 buffers, indices 0 and 1 are valid and 2 is reported and
    // gives null.
    if (cbIndex < 0)
        return &m_ValueParams;
    if (size_t(cbIndex) >= m_ConstantBuffers.size())
    {
        ErrorString(
            Format("GPU program parameter names constant buffer %d of %d", cbIndex, int(m_ConstantBuffers.size()))
                .c_str());
        return nullptr;
    }
    return &m_ConstantBuffers[size_t(cbIndex)].m_ValueParams;
}

void GpuProgramParameters::AddValue(const char* name, int index, int arraySize, int type, int rowCount, int colCount,
                                    uint8_t flags, int cbIndex, Lumivex::PropertyNamesSet* names)
{
    // Both refusals come before anything is stored, so a rejected parameter leaves neither an
    // entry nor a recorded name.
    ValueParameterArray* list = ListFor(cbIndex);
    if (list == nullptr)
        return;
    // An entry's header holds 16 bits of element count; a larger stored size must not size a buffer.
    if (arraySize > kMaxArraySize)
    {
        ErrorString(Format("GPU program parameter '%s' has %d elements, more than the %d a parameter holds",
                           name != nullptr ? name : "", arraySize, int(kMaxArraySize))
                        .c_str());
        return;
    }
    ValueParameter param;
    param.m_Name = NameOf(name);
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = uint8_t(rowCount);
    param.m_ColCount = uint8_t(colCount);
    param.m_Flags = flags;
    // Appended unsorted: the run counts and sizes are out of date until UpdateParamBufferSize
    // runs.
    list->push_back(param);
    RecordName(param.m_Name, names);
}

void GpuProgramParameters::AddVectorParam(const char* name, int index, int arraySize, int type, int dimension,
                                          int cbIndex, Lumivex::PropertyNamesSet* names)
{
    // A vector is one row of dimension columns without the matrix flag; dimension 1 makes it a
    // scalar and puts it in the float run.
    AddValue(name, index, arraySize, type, 1, dimension, 0, cbIndex, names);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount,
                                          int colCount, int cbIndex, Lumivex::PropertyNamesSet* names)
{
    AddMatrixParamWithFlags(name, index, arraySize, type, rowCount, colCount, cbIndex, kValueMatrix, names);
}

void GpuProgramParameters::AddMatrixParamWithFlags(const char* name, int index, int arraySize, int type, int rowCount,
                                                   int colCount, int cbIndex, uint8_t flags,
                                                   Lumivex::PropertyNamesSet* names)
{
    int cbInfo = 0;
    if (cbIndex >= 0 && size_t(cbIndex) < m_ConstantBuffers.size())
    {
        // The constant buffer's size and name go into the built-in check, so both must be set
        // before its matrices are added.
        const ConstantBuffer& cb = m_ConstantBuffers[size_t(cbIndex)];
        // The size takes the upper 16 bits and the name index is merged in below: size 256 with
        // index 5 gives 0x01000005. A top-level matrix passes 0.
        cbInfo = int(uint32_t(cb.m_Size) << 16 | uint32_t(cb.m_Name.index));
    }
    // When the built-in check claims the matrix, it is neither listed as a value nor recorded as a
    // name, so PrepareValues will not look it up.
    if (m_BuiltinParams.CheckMatrixParam(name != nullptr ? name : "", index, rowCount, colCount, cbInfo,
                                         (flags & kValueVectorized) != 0))
        return;
    AddValue(name, index, arraySize, type, rowCount, colCount, flags, cbIndex, names);
}

void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, int dimension,
                                           Lumivex::PropertyNamesSet* names)
{
    TextureParameter param;
    param.m_Name = NameOf(name);
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_Dim = dimension;
    // Textures keep the order in which they were added; UpdateParamBufferSize does not sort them.
    m_TextureParams.push_back(param);
    RecordName(param.m_Name, names);
}

void GpuProgramParameters::AddUAVParam(const char* name, int index, int originalIndex, Lumivex::PropertyNamesSet* names)
{
    UAVParameter param;
    param.m_Name = NameOf(name);
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
    // UAVs take no part in the parameter buffer: neither PrepareValues nor PrepareOverridingValues
    // writes them, and they add nothing to its size.
    m_UAVParams.push_back(param);
    RecordName(param.m_Name, names);
}

void GpuProgramParameters::AddBufferParam(const char* name, int index, Lumivex::PropertyNamesSet* names, int counter0,
                                          int counter1)
{
    BufferParameter param;
    param.m_Name = NameOf(name);
    param.m_Index = index;
    param.m_Counter[0] = counter0;
    param.m_Counter[1] = counter1;
    // The place in this list becomes the index written into the parameter buffer, so the order
    // must stay as it is once parts have been written.
    m_BufferParams.push_back(param);
    RecordName(param.m_Name, names);
}

void GpuProgramParameters::UpdateParamBufferSize()
{
    // Must run after the last Add and before any Prepare call. With counts still at zero,
    // ElementBytes would take every entry for a 64-byte matrix.
    const Runs top = SortAndCount(m_ValueParams);
    m_FloatCount = top.floats, m_VectorCount = top.vectors, m_MatrixCount = top.matrices;
    uint32_t size = SectionBytes(m_ValueParams, top.floats, top.vectors);
    for (ConstantBuffer& cb : m_ConstantBuffers)
    {
        const Runs runs = SortAndCount(cb.m_ValueParams);
        cb.m_FloatCount = runs.floats, cb.m_VectorCount = runs.vectors, cb.m_MatrixCount = runs.matrices;
        // Every constant buffer is counted in full, even one for which only the end marker is
        // written, so the sum can exceed what is used.
        size += SectionBytes(cb.m_ValueParams, runs.floats, runs.vectors);
    }
    // The final 8 bytes are the texture count and the terminator. One top-level float and one
    // texture give 12 + 12 + 8 = 32. The total only sizes the reservation; PartWriter still checks
    // its room.
    size += 12 * uint32_t(m_TextureParams.size()) + 20 * uint32_t(m_BufferParams.size()) + 8;
    m_ValuesSize = size;
}

const GpuProgramParameters::TextureParameter* GpuProgramParameters::FindTextureParam(FastPropertyName name,
                                                                                     int dimension) const
{
    // Name and dimension must both match, and the first hit wins. The pointer is into the vector
    // and lasts until that vector changes.
    for (const TextureParameter& param : m_TextureParams)
        if (param.m_Name == name && param.m_Dim == dimension)
            return &param;
    return nullptr;
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet& local, const ShaderPropertySheet& global,
                                         dynamic_array<uint8_t>& buffer, size_t baseOffset, GfxPatchInfo* patches,
                                         bool* usedDefaultTexture) const
{
    FullParameterPreparer preparer(local, global, patches, baseOffset);
    const size_t start = buffer.size();
    // The reservation has to come before the PartWriter is made, because the writer caches the
    // block's address and capacity. If it fails, Room tries to grow the block again.
    if (buffer.capacity() < start + m_ValuesSize)
        buffer.reserve(start + m_ValuesSize);
    PartWriter writer(buffer);
    if (!WritePart(*this, preparer, writer))
        buffer.resize_uninitialized(start); // no memory for the part: the buffer is left as it was
    // Set on both outcomes, so the caller's flag is overwritten with false when no default texture
    // was noted.
    if (usedDefaultTexture != nullptr)
        *usedDefaultTexture = preparer.UsedDefaultTexture();
}

void GpuProgramParameters::PrepareOverridingValues(const ShaderPropertySheet& sheet,
                                                   dynamic_array<uint8_t>& buffer) const
{
    // Uses the run counts from UpdateParamBufferSize, so positions and element sizes match those
    // in the full part.
    WriteOverridingSection(m_ValueParams, m_FloatCount, m_VectorCount, sheet, buffer);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
    {
        // The end marker is still needed here, as the reader expects one section for each constant
        // buffer.
        if (cb.m_Kind == kCBFilledByDevice)
            Append32(buffer, kSectionEnd);
        else
            WriteOverridingSection(cb.m_ValueParams, cb.m_FloatCount, cb.m_VectorCount, sheet, buffer);
    }

    // The number of textures is known only after the loop, so a zero is written as a placeholder.
    // Its place is kept as an offset because appending may move the block.
    const size_t countAt = buffer.size();
    Append32(buffer, 0);
    uint32_t textures = 0;
    for (const TextureParameter& param : m_TextureParams)
    {
        const int position = sheet.FindProperty(param.m_Name, ShaderPropertySheet::kTexture);
        if (position < 0)
            continue;
        const Lumivex::TexEnv& env = sheet.GetTextureProperty(position)->texEnv;
        // An empty binding or one of another dimension does not count as an override and is left
        // out; kTexDimAny accepts any dimension.
        if (env.m_TextureID == 0 || (param.m_Dim != kTexDimAny && param.m_Dim != env.m_TexDim))
            continue;
        AppendTexture(buffer, env, param);
        ++textures;
    }
    // With no texture found the placeholder already holds the right count. If 1 of 3 textures is
    // found, the 0 becomes 1.
    if (textures != 0)
        Overwrite32(buffer, countAt, textures);

    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        // Only buffers the sheet holds are written, so the indices may have gaps.
        const int position = sheet.FindProperty(m_BufferParams[i].m_Name, ShaderPropertySheet::kBuffer);
        if (position < 0)
            continue;
        Append32(buffer, uint32_t(i));
        Append32(buffer, uint32_t(*sheet.GetBufferValue(position)));
    }
    Append32(buffer, kTerminator);
}

namespace Lumivex
{
namespace
{
bool IsGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

bool IsGLProgramType(int type)
{
    // Relies on the OpenGL types being numbered without a break from kGpuProgramGLES31AEP (2) to
    // kGpuProgramGLCore43 (8); a new type must stay inside that range to be recognised.
    return type >= kGpuProgramGLES31AEP && type <= kGpuProgramGLCore43;
}

bool IsUnknownProgramType(int type)
{
    // Values from 1 to 25 count as known, even those that belong to neither the OpenGL nor the
    // Metal types here.
    return type <= kGpuProgramUnknown || type > kGpuProgramLastKnown;
}

bool GLContextRuns(int type)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The count is capped at the array's length, so the loop cannot read past the table.
    const int count = std::min(caps.gles.supportedProgramTypeCount, int(std::size(caps.gles.supportedProgramTypes)));
    for (int i = 0; i < count; ++i)
        if (caps.gles.supportedProgramTypes[i] == type)
            return true;
    return false;
}
} // namespace

int CheckGpuProgramUsable(int programType)
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    // Must come first: a missing device is treated as the Null renderer, and an unknown type such
    // as 26 gives 0 here instead of falling through to the final 1.
    if (renderer == kGfxRendererNull || IsUnknownProgramType(programType))
        return 0;
    // The context's list is consulted only on an OpenGL renderer. Type 5 on Metal gives 1 without
    // looking at it.
    if (IsGLProgramType(programType))
        return IsGLRenderer(renderer) && GLContextRuns(programType) ? 0 : 1;
    if (programType == kGpuProgramMetalVS || programType == kGpuProgramMetalFS)
        return renderer == kGfxRendererMetal ? 0 : 1;
    // A known type outside both groups, such as 1, runs on no real renderer.
    return 1;
}

GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& blob, CreateGpuProgramOutput& output)
{
    // Asks for the real device, while CheckGpuProgramUsable goes by the current one, so the two
    // can see different renderers. With no device, nothing is created.
    const GfxDevice* device = GetUncheckedRealGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    if (IsGLProgramType(programType) && IsGLRenderer(renderer) && GLContextRuns(programType))
    {
        const char* name = output.name != nullptr ? *output.name : nullptr;
        GlslGpuProgramGLES* program = TAVLO_NEW(GlslGpuProgramGLES, kMemGfxDevice)(programType, blob, name);
        // Parameters are read only from a program that is supported and has a linked object.
        // Otherwise the output keeps whatever lists it already had.
        if (program->IsSupported() && program->GetProgram() != 0)
        {
            // What the linked program really reads replaces the stored lists.
            Lumivex::PropertyNamesSet names;
            // CreateParams drops any earlier record first, so the program fills an empty one. The
            // names are gathered in a local set and then appended to the caller's list, which
            // keeps its earlier entries.
            program->SetUpParameters(*output.CreateParams(), &names, name);
            *output.CreateChannelAssigns() = program->GetChannels();
            if (output.propertyNames != nullptr)
                output.propertyNames->insert(output.propertyNames->end(), names.names.begin(), names.names.end());
        }
        // Returned even when it is unsupported or did not link, so a non-null result does not
        // prove that the program is usable. The caller has to check it.
        return program;
    }
    // No Metal backend is built on this platform: its program types make nothing here.
    if (IsUnknownProgramType(programType))
        WarningString("GpuProgram creation error: shader program type is unrecognised. You might have a "
                      "precompiled shader asset from an old Tavlo version.");
    // A known type that the device cannot run ends here without a message; only an unrecognised
    // one is reported.
    return nullptr;
}

void InstallGpuProgramFactory()
{
    SetGpuProgramFactory(&CreateGpuProgram);
}

namespace
{
// The factory is in place before any device exists.
struct GpuProgramFactoryRegistration
{
    // Runs during static initialisation, whose order across source files is not fixed, so the
    // installation must not depend on other files' static objects having been built.
    GpuProgramFactoryRegistration() { InstallGpuProgramFactory(); }
} s_GpuProgramFactoryRegistration;
} // namespace
} // namespace Lumivex
