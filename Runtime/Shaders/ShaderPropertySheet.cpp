/*
 * Keeps shader properties in three parallel stores (names, 32-bit descriptors and packed value
 * bytes), with one run of entries per value type. Setters look a name up in its run or append it;
 * appending shifts the positions of later types and may move the value buffer, but never changes a
 * value's byte offset, so the texture code passes offsets around instead of pointers. Texture
 * records link to companion vectors such as "_ST", which live in the vector run like any other
 * vector. A whole sheet can be written as one flat block, checked, and then viewed in place by
 * another sheet until an addition makes that sheet copy it.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#endif

#include "Runtime/Core/Hashing/MurmurHash.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Shaders/SerializedShaderProperties.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

using Lumivex::FastPropertyName;

namespace
{
const char* TextureDimensionName(int dimension)
{
    // Seven names, indexed directly by dimension: 2 gives "2D" and 4 gives "cubemap". The range
    // test must stay in step with the table, since a negative or larger number would read outside
    // it.
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return dimension >= 0 && dimension < 7 ? kNames[dimension] : "unknown";
}

bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

void SnapScaleOffset(Vector4f& st)
{
    // Scale and offset snap as pairs, so a pair changes only when both of its numbers are within
    // 1e-6 of identity. For example (1.0000005, 1, 0.5, 0) becomes (1, 1, 0.5, 0): the scale
    // snaps, the offset stays because 0.5 is not near zero. The value bytes feed the sheet's hash,
    // so near-identity placements end up with the same bytes.
    if (std::fabs(st.x - 1.0f) <= 1e-6f && std::fabs(st.y - 1.0f) <= 1e-6f)
        st.x = st.y = 1.0f;
    if (std::fabs(st.z) <= 1e-6f && std::fabs(st.w) <= 1e-6f)
        st.z = st.w = 0.0f;
}

Vector4f HDRDecodeFor(const Texture* texture)
{
    if (texture == nullptr)
        return GetTextureDecodeValues(0, 0);
    // The texture's stored color space matters only under linear rendering; otherwise 0 is passed,
    // as it is for a missing texture.
    return GetTextureDecodeValues(texture->GetUsageMode(), IsLinear() ? texture->GetStoredColorSpace() : 0);
}

// log2 of the element sizes of the five value types: 4, 16, 64, 32 and 4 bytes.
constexpr int kElementShifts[ShaderPropertySheet::kTypeCount] = {2, 4, 6, 5, 2};

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define SHEET_WIDE_CHECK 1
// Where each of eight descriptors' values end: offset plus the element size (1 << Shift) times the
// array size, a plain value counting as one element. The array size is masked in place and shifted
// down to bytes in one step.
template<int Shift>
[[gnu::target("avx2")]] inline __attribute__((always_inline)) __m256i WideReach(__m256i desc)
{
    // The shift in the next steps is kArraySizeShift - Shift, which must not go below zero.
    static_assert(Shift <= int(ShaderPropertySheet::kArraySizeShift));
    const __m256i sizeMask =
        _mm256_set1_epi32(int(ShaderPropertySheet::kArraySizeMask << ShaderPropertySheet::kArraySizeShift));
    // With the count left in its high bits, shifting down by kArraySizeShift - Shift yields count
    // << Shift directly. A count of 3 with Shift 4 gives 48 bytes.
    const __m256i bytes =
        _mm256_srli_epi32(_mm256_and_si256(desc, sizeMask), ShaderPropertySheet::kArraySizeShift - Shift);
    const __m256i offset = _mm256_and_si256(desc, _mm256_set1_epi32(int(ShaderPropertySheet::kOffsetMask)));
    // A plain value has count 0 and so 0 bytes here; taking the maximum with one element size
    // turns that into one element without a branch. A plain vector at offset 32 reaches 32 + 16 =
    // 48, an array of three reaches 80.
    return _mm256_add_epi32(offset, _mm256_max_epu32(bytes, _mm256_set1_epi32(1 << Shift)));
}

// The furthest end of a run's values, folded into furthest eight descriptors at a time. A run's last
// partial group is loaded under a mask, so lanes past the run are not read and count as a plain
// value at offset 0, which ends no further than the run's real values.
template<int Shift>
[[gnu::target("avx2")]] inline __attribute__((always_inline)) __m256i
FurthestReachWide(const uint8_t* descs, int32_t begin, int32_t end, __m256i furthest)
{
    // An empty run skips both the loop and the tail, so furthest comes back unchanged.
    int32_t i = begin;
    for (; i + 8 <= end; i += 8)
    {
        const __m256i desc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(descs + 4 * size_t(i)));
        furthest = _mm256_max_epu32(furthest, WideReach<Shift>(desc));
    }
    if (i < end)
    {
        // Lane k is kept when k is below the number of descriptors left. For a run of 11, the loop
        // takes eight and the tail keeps lanes 0, 1 and 2. The masked load matters because the run
        // may be followed by fewer than 32 readable bytes.
        const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i desc = _mm256_maskload_epi32(reinterpret_cast<const int*>(descs + 4 * size_t(i)), keep);
        furthest = _mm256_max_epu32(furthest, WideReach<Shift>(desc));
    }
    return furthest;
}

// ValuesFitWithin (below) for every run in one call: no descriptor reaches past limit exactly when
// the furthest one does not.
[[gnu::target("avx2")]] bool RunsFitWithinWide(const uint8_t* descs, const int32_t* runs, uint32_t limit)
{
    // The calls below are written out by hand, since the shift is a template argument. Another
    // value type needs another call, and this assertion stops the build until it is added.
    static_assert(ShaderPropertySheet::kTypeCount == 5);
    __m256i furthest = _mm256_setzero_si256();
    furthest = FurthestReachWide<kElementShifts[0]>(descs, runs[0], runs[1], furthest);
    furthest = FurthestReachWide<kElementShifts[1]>(descs, runs[1], runs[2], furthest);
    furthest = FurthestReachWide<kElementShifts[2]>(descs, runs[2], runs[3], furthest);
    furthest = FurthestReachWide<kElementShifts[3]>(descs, runs[3], runs[4], furthest);
    furthest = FurthestReachWide<kElementShifts[4]>(descs, runs[4], runs[5], furthest);
    // The compare that follows is signed, so a limit above 0x7FFFFFFF is capped first; uncapped it
    // would turn negative and every block would be refused.
    const __m256i wall = _mm256_set1_epi32(int(std::min<uint32_t>(limit, 0x7FFFFFFF)));
    const __m256i past = _mm256_cmpgt_epi32(furthest, wall);
    // The test gives 1 when no bit of past is set. A value ending exactly at the limit fits,
    // because the compare is strictly greater.
    return _mm256_testz_si256(past, past) != 0;
}

bool WideCheck()
{
    // The processor is asked once, on the first call; C++ makes the initialization of a function's
    // static variable safe across threads. The AVX2 functions above must not be called unless this
    // returned true.
    static const bool s_Has = __builtin_cpu_supports("avx2");
    return s_Has;
}
#endif

// Whether every descriptor [begin, end) of one run reaches no further than limit bytes into the
// values. Every block a render job views is checked: four descriptors at a time where the
// processor can, each element size a power of two (a shift). An end is below 2^21 (a 20-bit
// offset plus at most 1023 elements of 64 bytes), so signed 32-bit compares hold it.
bool ValuesFitWithin(const uint8_t* descs, int32_t begin, int32_t end, int elementShift, uint32_t limit)
{
    int32_t i = begin;
#if defined(__SSE2__)
    const __m128i offsetMask = _mm_set1_epi32(int(ShaderPropertySheet::kOffsetMask));
    const __m128i sizeMask = _mm_set1_epi32(int(ShaderPropertySheet::kArraySizeMask));
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_cvtsi32_si128(elementShift);
    // Capped for the signed compare, as in the wide version.
    const __m128i wall = _mm_set1_epi32(int(std::min<uint32_t>(limit, 0x7FFFFFFF)));
    __m128i past = zero;
    for (; i + 4 <= end; i += 4)
    {
        const __m128i desc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(descs + 4 * size_t(i)));
        const __m128i count = _mm_and_si128(_mm_srli_epi32(desc, ShaderPropertySheet::kArraySizeShift), sizeMask);
        // A plain value counts as one element: subtracting the all-ones of "is zero" adds one.
        const __m128i elements = _mm_sub_epi32(count, _mm_cmpeq_epi32(count, zero));
        const __m128i reach = _mm_add_epi32(_mm_and_si128(desc, offsetMask), _mm_sll_epi32(elements, shift));
        // Failures are gathered across the whole run and tested once after the loop, so the loop
        // itself has no early exit.
        past = _mm_or_si128(past, _mm_cmpgt_epi32(reach, wall));
    }
    if (_mm_movemask_epi8(past) != 0)
        return false;
#endif
    // Finishes the up to three descriptors left over by the groups of four, or handles the whole
    // run where SSE2 is not available.
    for (; i < end; ++i)
    {
        uint32_t desc;
        // Copied out byte by byte because descs is a plain byte pointer with no promised
        // alignment.
        std::memcpy(&desc, descs + 4 * size_t(i), 4);
        const uint32_t count = uint32_t(ShaderPropertySheet::GetArraySize(desc));
        // Adding (count == 0) makes a plain value count as one element. With shift 4, offset 32
        // and count 0 the end is 32 + 16 = 48, so a limit of 48 passes and 47 fails.
        if (ShaderPropertySheet::GetOffset(desc) + ((count + (count == 0)) << elementShift) > limit)
            return false;
    }
    return true;
}
} // namespace

namespace Lumivex
{
TexEnv::TexEnv(const SerializedTextureProperty& declaration) : m_RequiredTexDim(declaration.m_TexDim)
{
    // The declaration's default name is turned into a property name and kept as its index, so the
    // record holds a number and no string.
    FastPropertyName name;
    name.Init(declaration.m_DefaultName.c_str());
    m_DefaultName = name.index;
}

void TexEnv::SetTextureInfo(TextureID id, int dimension, int vrUsage, FastPropertyName name)
{
    m_TextureID = int32_t(id.m_ID);
    m_TexDim = dimension;
    // Unbinding, with both id and dimension zero, is exempt from the check, as is a property that
    // accepts any dimension. A mismatch is reported, but the new binding is stored all the same.
    if ((id.m_ID != 0 || dimension != 0) && m_RequiredTexDim != kTexDimAny && dimension != m_RequiredTexDim)
    {
        ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                           TextureDimensionName(dimension), TextureDimensionName(m_RequiredTexDim), name.GetName())
                        .c_str());
    }
    m_VRUsage = vrUsage;
}

void TexEnv::PrepareData(int textureUnit, int samplerUnit, GfxTextureParam& out) const
{
    out.textureUnit = textureUnit;
    out.samplerUnit = samplerUnit;
    out.textureID = uint32_t(m_TextureID);
    // A property with nothing bound samples the built-in default of its dimension, never a stale unit.
    if (m_TextureID == 0 && m_TexDim > kTexDimNone && m_TexDim <= kTexDimCubeArray)
        out.textureID = builtintex::GetDefaultTexture(m_TexDim).m_ID;
}
} // namespace Lumivex

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source) : m_Label(label)
{
    // The label has to be set before this call, because CopyFrom allocates under it.
    CopyFrom(source);
}

ShaderPropertySheet::~ShaderPropertySheet()
{
    // Memory that the sheet merely views is left alone by Release; only owned buffers are freed.
    Release(m_Names);
    Release(m_Descs);
    Release(m_Values);
}

// Ensures the storage is owned and holds at least capacity elements, keeping its current contents.
// Borrowed storage is always copied into fresh memory, even when it is large enough, and this is
// what detaches a sheet from the external block it views. Any pointer into the old buffer is
// invalid afterwards.
template<class T>
void ShaderPropertySheet::Reserve(Storage<T>& storage, size_t capacity)
{
    if (storage.owned && capacity <= storage.capacity)
        return;
    // A request below the current size is raised to it, or the copy below would write past the new
    // buffer.
    if (capacity < storage.size)
        capacity = storage.size;
    // A zero capacity still asks for four bytes, so the allocator is never called with a size of
    // zero.
    T* data = static_cast<T*>(TAVLO_MALLOC(m_Label, capacity * sizeof(T) + (capacity == 0 ? 4 : 0)));
    if (storage.size != 0)
        std::memcpy(static_cast<void*>(data), storage.data, storage.size * sizeof(T));
    // Must come after the copy, which reads from the buffer this frees. Release leaves size alone,
    // so the element count carries over to the new buffer.
    Release(storage);
    storage.data = data;
    storage.capacity = capacity;
    storage.owned = true;
}

// Frees an owned buffer or lets go of a borrowed one, ending as owned, null and with capacity 0,
// so a second call does nothing. The size field is not reset: Reserve relies on that, while other
// callers that go on using the sheet must set it themselves.
template<class T>
void ShaderPropertySheet::Release(Storage<T>& storage)
{
    if (storage.owned && storage.data != nullptr)
        TAVLO_FREE(m_Label, storage.data);
    storage.data = nullptr;
    storage.capacity = 0;
    storage.owned = true;
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& source)
{
    // Copying onto itself has to stop here, since the sizes are set to zero below before anything
    // is read from the source.
    if (&source == this)
        return;
    std::memcpy(m_Runs, source.m_Runs, sizeof(m_Runs));
    // With the sizes at zero, Reserve has no old contents to carry over when it reallocates. The
    // copy ends up with its own memory even when the source views an external block.
    m_Names.size = m_Descs.size = m_Values.size = 0;
    Reserve(m_Names, source.m_Names.size);
    Reserve(m_Descs, source.m_Descs.size);
    Reserve(m_Values, source.m_Values.size);
    // Names and descriptors have one entry each per property, so one test covers both copies.
    if (source.m_Names.size != 0)
    {
        std::memcpy(static_cast<void*>(m_Names.data), source.m_Names.data,
                    source.m_Names.size * sizeof(FastPropertyName));
        std::memcpy(m_Descs.data, source.m_Descs.data, source.m_Descs.size * sizeof(uint32_t));
    }
    if (source.m_Values.size != 0)
        std::memcpy(m_Values.data, source.m_Values.data, source.m_Values.size);
    m_Names.size = source.m_Names.size;
    m_Descs.size = source.m_Descs.size;
    m_Values.size = source.m_Values.size;
    m_Hash = source.m_Hash;
    m_LayoutHash = source.m_LayoutHash;
}

// Empties the sheet. With keepMemory the buffers stay for reuse; a borrowed buffer kept this way
// is not written by later additions, since those test ownership as well as capacity.
void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_Runs, 0, sizeof(m_Runs));
    m_Hash = m_LayoutHash = 0;
    m_Names.size = m_Descs.size = m_Values.size = 0;
    if (!keepMemory)
    {
        Release(m_Names);
        Release(m_Descs);
        Release(m_Values);
    }
}

void ShaderPropertySheet::ReservePropertyCount(size_t count)
{
    Reserve(m_Names, count);
    Reserve(m_Descs, count);
}

void ShaderPropertySheet::ReserveValueBuffer(size_t bytes)
{
    // Worth calling before a batch of additions: the value buffer grows to exactly the size
    // needed, not by doubling, so without a reservation each addition past the capacity allocates
    // and copies again.
    Reserve(m_Values, bytes);
}

bool ShaderPropertySheet::AddNewPropertyUninitialized(FastPropertyName name, PropertyType type, uint32_t valueBytes,
                                                      int arraySize, uint32_t descFlags, int& outPosition,
                                                      uint32_t& outOffset)
{
    // The descriptor holds 20 bits of offset: a value that would start or end past them is refused
    // rather than stored where another property's value lies.
    const uint64_t newSize = uint64_t(m_Values.size) + valueBytes;
    // The sum is formed in 64 bits, so it cannot wrap around and slip under the limit. A refusal
    // happens before any change, and the sheet stays as it was.
    if (newSize > kMaxValueBytes)
    {
        ErrorString(Format("Shader property '%s' does not fit into its property sheet: the values would take %llu "
                           "bytes, more than the %u a sheet can address.",
                           name.GetName(), (unsigned long long)newSize, unsigned(kMaxValueBytes))
                        .c_str());
        outPosition = -1;
        outOffset = kInvalidOffset;
        return false;
    }
    // A new property goes to the end of its type's run. With runs {0, 2, 3, 3, 3, 3}, a new float
    // lands at position 2, the one vector moves from 2 to 3, and the runs become {0, 3, 4, 4, 4,
    // 4}. Positions found earlier for later types are stale after this; offsets are not. No search
    // for an existing name is made here, so the caller must have done it.
    const int position = m_Runs[type + 1];
    const size_t count = size_t(m_Runs[kTypeCount]);
    // The ownership test is as important as the capacity: a sheet viewing an external block must
    // get its own copy before the entries below are shifted. Capacity doubles, with count + 1
    // covering the first addition to an empty sheet.
    if (count + 1 > m_Names.capacity || !m_Names.owned)
    {
        const size_t capacity = std::max(count + 1, m_Names.capacity * 2);
        Reserve(m_Names, capacity);
    }
    if (count + 1 > m_Descs.capacity || !m_Descs.owned)
    {
        const size_t capacity = std::max(count + 1, m_Descs.capacity * 2);
        Reserve(m_Descs, capacity);
    }
    // Source and destination overlap, hence memmove. The lengths use the old count, so both moves
    // come before the runs are updated.
    std::memmove(static_cast<void*>(m_Names.data + position + 1), m_Names.data + position,
                 (count - size_t(position)) * sizeof(FastPropertyName));
    std::memmove(m_Descs.data + position + 1, m_Descs.data + position, (count - size_t(position)) * sizeof(uint32_t));
    // Moves the end of this run and both bounds of every later one. The last entry,
    // m_Runs[kTypeCount], is the total number of properties.
    for (int t = type + 1; t <= kTypeCount; ++t)
        ++m_Runs[t];
    m_Names.size = m_Descs.size = count + 1;

    // Values are appended in order of addition with no padding and regardless of type, so the
    // order in the value buffer differs from the order of the runs.
    const uint32_t offset = uint32_t(m_Values.size);
    m_Names.data[position] = name;
    // An arraySize of 0 marks a plain value, whereas an array of one element stores 1.
    m_Descs.data[position] = (uint32_t(arraySize) << kArraySizeShift) | offset | descFlags;
    if (newSize > m_Values.capacity || !m_Values.owned)
        Reserve(m_Values, size_t(newSize));
    // The value bytes themselves are not written. The caller has to fill them, or hashing and
    // serializing would read undefined contents.
    m_Values.size = size_t(newSize);
    outPosition = position;
    outOffset = offset;
    return true;
}

// Only this file calls it: inlined into each setter.
inline __attribute__((always_inline)) int ShaderPropertySheet::FindOrAdd(FastPropertyName name, PropertyType type,
                                                                         uint32_t bytes, uint32_t flags)
{
    // kSetFlagIsNew skips the search and goes straight to adding. The caller vouches that the name
    // is not in this run yet; otherwise the sheet would hold the name twice.
    int position = (flags & kSetFlagIsNew)
                       ? -1
                       : Lumivex::FindPropertyNameInRange(m_Names.data, m_Runs[type], m_Runs[type + 1], name);
    if (position >= 0)
    {
        // The gamma mark is added but never removed here, so a property once marked keeps being
        // converted even when a later set leaves the flag out.
        if (flags & kSetFlagGammaSpace)
            m_Descs.data[position] |= kGammaSpaceBit;
        return position;
    }
    uint32_t offset;
    // A refused addition sets position to -1, and the setters test for that before they write.
    AddNewPropertyUninitialized(name, type, bytes, 0, (flags & kSetFlagGammaSpace) ? uint32_t(kGammaSpaceBit) : 0u,
                                position, offset);
    return position;
}

// Where a source that lay in the values before an addition lies after it: growing the buffer keeps
// every value at its offset, so a caller may pass a value of this very sheet.
const void* ShaderPropertySheet::Relocated(const void* source, const uint8_t* before, size_t beforeSize) const
{
    // The old buffer may already be freed, so its address is used purely as a number and never
    // read through. A source 48 bytes into the old buffer is found 48 bytes into the new one.
    // Testing at < start first keeps the subtraction from wrapping.
    const uintptr_t at = reinterpret_cast<uintptr_t>(source);
    const uintptr_t start = reinterpret_cast<uintptr_t>(before);
    if (before == m_Values.data || at < start || at - start >= beforeSize)
        return source;
    return m_Values.data + (at - start);
}

// Converts without looking at the descriptor, so it is meant for a position already known to carry
// the gamma mark.
void ShaderPropertySheet::StoreGammaMarkedFloat(int position, float value)
{
    *WritableValueAt<float>(position) = IsLinear() ? GammaToLinearSpace(value) : value;
}

void ShaderPropertySheet::SetFloatSearched(FastPropertyName name, float value, uint32_t flags)
{
    const int position = FindOrAdd(name, kFloat, 4, flags);
    if (position < 0)
        return;
    // The descriptor decides, not the flags of this call, because the mark may come from an
    // earlier set.
    if ((m_Descs.data[position] & kGammaSpaceBit) && IsLinear())
        value = GammaToLinearSpace(value);
    *WritableValueAt<float>(position) = value;
}

// Only this file calls it: inlined into the setters. The components are read one by one: a caller
// that has just written one of them (a script's vector, a loop's counter) forwards it to a read of
// its own size, where a wider read waits for the store to land.
inline __attribute__((always_inline)) void ShaderPropertySheet::StoreVector(int position, const Vector4f& value)
{
    StoreVector(position, value.x, value.y, value.z, value.w);
}

inline __attribute__((always_inline)) void ShaderPropertySheet::StoreVector(int position, float x, float y, float z,
                                                                            float w)
{
    // Only x, y and z are converted; w is stored as given, as alpha is not gamma encoded.
    if ((m_Descs.data[position] & kGammaSpaceBit) && IsLinear())
    {
        x = GammaToLinearSpace(x);
        y = GammaToLinearSpace(y);
        z = GammaToLinearSpace(z);
    }
    float* stored = reinterpret_cast<float*>(WritableValueAt<Vector4f>(position));
    stored[0] = x;
    stored[1] = y;
    stored[2] = z;
    stored[3] = w;
}

void ShaderPropertySheet::StoreGammaMarkedVector(int position, const Vector4f& value)
{
    StoreVector(position, value);
}

void ShaderPropertySheet::SetVectorSearched(FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    // Read before the addition, which may move the buffer the value lies in.
    const float x = value.x, y = value.y, z = value.z, w = value.w;
    const int position = FindOrAdd(name, kVector, 16, flags);
    if (position >= 0)
        StoreVector(position, x, y, z, w);
}

// Changes one component of a vector. A missing property is first created from fallback: setting
// component 1 to 0.5 with fallback (0, 0, 0, 1) stores (0, 0.5, 0, 1) when no gamma conversion
// applies. A component outside 0 to 3 is ignored and creates nothing.
void ShaderPropertySheet::SetVectorIndexed(FastPropertyName name, int component, float value, const Vector4f& fallback,
                                           uint32_t flags)
{
    if (component < 0 || component > 3)
        return;
    int position = (flags & kSetFlagIsNew) ? -1 : FindProperty(name, kVector);
    if (position >= 0)
    {
        if (flags & kSetFlagGammaSpace)
            m_Descs.data[position] |= kGammaSpaceBit;
    }
    else
    {
        // Taken out first, because fallback may refer to a value in this sheet and the addition
        // can move the buffer.
        const float x = fallback.x, y = fallback.y, z = fallback.z, w = fallback.w;
        // The search above already failed, so the new flag spares a second one.
        position = FindOrAdd(name, kVector, 16, flags | kSetFlagIsNew);
        if (position < 0)
            return;
        StoreVector(position, x, y, z, w);
    }
    // The other three components are already in stored form; converting the new one alone avoids
    // applying the conversion to them twice. Component 3 is w and stays as it is.
    if ((m_Descs.data[position] & kGammaSpaceBit) && IsLinear() && component < 3)
        value = GammaToLinearSpace(value);
    float* stored = reinterpret_cast<float*>(WritableValueAt<Vector4f>(position));
    stored[component] = value;
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags)
{
    // The buffer's address and size are noted before the addition so that Relocated can tell
    // whether value lay inside it and follow it to the new buffer.
    const uint8_t* before = m_Values.data;
    const size_t beforeSize = m_Values.size;
    // Every flag but the new one is dropped, so a matrix never receives the gamma mark here.
    // Buffers are treated the same way.
    const int position = FindOrAdd(name, kMatrix, 64, flags & kSetFlagIsNew);
    if (position >= 0)
        std::memcpy(static_cast<void*>(WritableValueAt<Matrix4x4f>(position)), Relocated(&value, before, beforeSize),
                    64);
}

void ShaderPropertySheet::SetComputeBuffer(FastPropertyName name, ComputeBufferID value, uint32_t flags)
{
    const int position = FindOrAdd(name, kBuffer, 4, flags & kSetFlagIsNew);
    if (position >= 0)
        *WritableValueAt<ComputeBufferID>(position) = value;
}

void ShaderPropertySheet::CopyVectorPropertyFrom(const ShaderPropertySheet& source, int sourcePosition)
{
    const FastPropertyName name = source.m_Names.data[sourcePosition];
    Vector4f value;
    // Copied to a local first, so the addition below cannot disturb it.
    std::memcpy(&value, source.GetVectorValue(sourcePosition), sizeof(value));
    SetVector(name, value, kSetFlagNone);
    const int position = FindProperty(name, kVector);
    // The marks are joined on after the value is set. The source's number is already in stored
    // form, and a property first added here is still unmarked at that moment, so it is not
    // converted a second time.
    if (position >= 0)
        m_Descs.data[position] |= source.m_Descs.data[sourcePosition] & (kGammaSpaceBit | kCompanionBit);
}

float ShaderPropertySheet::GetFloatValueInsRGBSpace(int position) const
{
    const float value = *GetFloatValue(position);
    // Undoes the conversion made when a marked float was stored. Without the mark, or outside
    // linear rendering, the stored number is already what the caller set.
    return (m_Descs.data[position] & kGammaSpaceBit) && IsLinear() ? LinearToGammaSpace(value) : value;
}

Vector4f ShaderPropertySheet::GetVectorValueInsRGBSpace(int position) const
{
    Vector4f value;
    std::memcpy(&value, GetVectorValue(position), sizeof(value));
    if ((m_Descs.data[position] & kGammaSpaceBit) && IsLinear())
    {
        value.x = LinearToGammaSpace(value.x);
        value.y = LinearToGammaSpace(value.y);
        value.z = LinearToGammaSpace(value.z);
    }
    return value;
}

// Stores count elements and returns the property's position, or -1 if nothing was stored. The
// first set fixes an array's length. With 8 elements present, a set of 10 warns and copies 8,
// while a set of 3 replaces the first three and leaves the other five. Null data fills with zeros.
// The elements are copied raw, with no gamma conversion.
int ShaderPropertySheet::SetArrayProperty(FastPropertyName name, PropertyType type, const void* data,
                                          size_t elementBytes, size_t count)
{
    // Types after kMatrix, the textures and buffers, cannot be arrays, and an empty array is
    // refused.
    if (count == 0 || type > kMatrix)
        return -1;
    int position = FindProperty(name, type);
    size_t copyCount = count;
    if (position >= 0)
    {
        const size_t previous = size_t(GetArraySize(m_Descs.data[position]));
        if (previous < count)
        {
            WarningString(Format("Property (%s) exceeds previous array size (%zu vs %zu). Cap to previous size.",
                                 name.GetName(), count, previous)
                              .c_str());
            copyCount = previous;
        }
    }
    else
    {
        if (count > kMaxArraySize)
        {
            WarningString(Format("Property (%s) exceeds maximum allowed array size (%zu). Cap to (%d).", name.GetName(),
                                 count, int(kMaxArraySize))
                              .c_str());
            copyCount = kMaxArraySize;
        }
        uint32_t offset;
        const uint64_t bytes = uint64_t(copyCount) * elementBytes;
        const uint8_t* before = m_Values.data;
        const size_t beforeSize = m_Values.size;
        // The size is compared while still 64 bits wide, before it is narrowed for the call.
        if (bytes > kMaxValueBytes ||
            !AddNewPropertyUninitialized(name, type, uint32_t(bytes), int(copyCount), 0, position, offset))
        {
            // AddNewPropertyUninitialized reports its own refusals, so a message is needed here
            // only when it was not called.
            if (bytes > kMaxValueBytes)
                ErrorString(
                    Format("Shader property '%s' does not fit into its property sheet.", name.GetName()).c_str());
            return -1;
        }
        // The data may be a value of this same sheet, whose buffer may just have moved.
        if (data != nullptr)
            data = Relocated(data, before, beforeSize);
    }
    uint8_t* destination = m_Values.data + GetOffset(m_Descs.data[position]);
    if (data != nullptr)
        std::memcpy(destination, data, copyCount * elementBytes);
    else
        std::memset(destination, 0, copyCount * elementBytes);
    return position;
}

// Reserves room for an array without writing its elements, which stay undefined until they are
// set, for instance through SetArrayProperty. An existing property of that name and type is left
// untouched, whatever its length.
void ShaderPropertySheet::PreallocateArrayUninitialized(FastPropertyName name, PropertyType type, size_t count)
{
    if (count == 0 || type > kMatrix || FindProperty(name, type) >= 0)
        return;
    if (count > kMaxArraySize)
    {
        WarningString(Format("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(),
                             int(count), int(kMaxArraySize))
                          .c_str());
        count = kMaxArraySize;
    }
    const uint32_t element = type == kFloat ? 4 : type == kVector ? 16 : 64;
    int position;
    uint32_t offset;
    AddNewPropertyUninitialized(name, type, uint32_t(count) * element, int(count), 0, position, offset);
}

// Textures ---------------------------------------------------------------------------------------

int ShaderPropertySheet::CreateTextureAuxPropertyUninitialized(FastPropertyName textureName, const char* suffix)
{
    // The companion is found by name: "_MainTex" with "_ST" gives "_MainTex_ST". A vector already
    // set under that name is adopted with its value and gains the companion mark.
    const std::string text = std::string(textureName.GetName()) + suffix;
    FastPropertyName name;
    name.Init(text.c_str());
    int position = FindProperty(name, kVector);
    if (position >= 0)
    {
        m_Descs.data[position] |= kCompanionBit;
    }
    else
    {
        uint32_t offset;
        if (!AddNewPropertyUninitialized(name, kVector, 16, 0, kCompanionBit, position, offset))
            return -1;
    }
    // The result counts from the start of the vector run, not of the sheet. New floats move the
    // whole run and new vectors join its end, so the number stays valid. Position 5 with the run
    // starting at 2 gives 3; after another float the run starts at 3, and 3 + 3 = 6 is the same
    // vector.
    return position - m_Runs[kVector];
}

// Returns the companion selected by the member pointer, creating and linking it on first use, when
// the record still holds -1. The returned pointer lasts until the next addition to the sheet, and
// is null if the companion did not fit.
Vector4f* ShaderPropertySheet::CompanionVector(uint32_t offset, FastPropertyName name, int TextureProperty::*reference,
                                               const char* suffix)
{
    if (TextureAtOffset(offset)->*reference == -1)
    {
        const int companion = CreateTextureAuxPropertyUninitialized(name, suffix);
        if (companion < 0)
            return nullptr;
        // Adding the companion may have moved the value buffer, never the record's offset.
        TextureAtOffset(offset)->*reference = companion;
    }
    const int position = m_Runs[kVector] + TextureAtOffset(offset)->*reference;
    return WritableValueAt<Vector4f>(position);
}

void ShaderPropertySheet::SetCompanion(uint32_t offset, FastPropertyName name, int TextureProperty::*reference,
                                       const char* suffix, const Vector4f& value)
{
    // A failed texture addition hands on kInvalidOffset, which is dropped quietly here so callers
    // can chain companion updates without testing each one.
    if (offset == kInvalidOffset)
        return;
    // Copied before the companion is added, which may move the buffer the value lies in.
    Vector4f copy;
    std::memcpy(&copy, &value, sizeof(copy));
    if (Vector4f* stored = CompanionVector(offset, name, reference, suffix))
        std::memcpy(stored, &copy, sizeof(copy));
}

uint32_t ShaderPropertySheet::AddTextureFromInfo(FastPropertyName name,
                                                 const Lumivex::SerializedTextureProperty* declaration)
{
    int position;
    uint32_t offset;
    if (!AddNewPropertyUninitialized(name, kTexture, 32, 0, 0, position, offset))
        return kInvalidOffset;
    // The 32 bytes are still undefined, so the record is constructed in place. This pointer must
    // not be used past the first SetCompanion below, which may move the buffer; from there on the
    // offset stands in for it.
    TextureProperty* record = new (TextureAtOffset(offset)) TextureProperty();
    if (declaration != nullptr)
    {
        // A temporary turns the declaration into its required dimension and default name. The
        // bound dimension is set to none, because declaring a property binds no texture.
        const Lumivex::TexEnv declared(*declaration);
        record->texEnv.m_TexDim = kTexDimNone;
        record->texEnv.m_RequiredTexDim = declared.m_RequiredTexDim;
        record->texEnv.m_DefaultName = declared.m_DefaultName;
    }
    // Starting values: scale 1 with offset 0, a texel size of all ones, and the decode values used
    // for a missing texture.
    SetCompanion(offset, name, &TextureProperty::scaleOffsetValue, "_ST", Vector4f(1, 1, 0, 0));
    SetCompanion(offset, name, &TextureProperty::texelSizeValue, "_TexelSize", Vector4f(1, 1, 1, 1));
    SetCompanion(offset, name, &TextureProperty::hdrDecodeValue, "_HDR", GetTextureDecodeValues(0, 0));
    return offset;
}

// Returns an offset and not a position, since adding companions afterwards can shift the texture's
// position.
uint32_t ShaderPropertySheet::GetOrCreateTextureProperty(FastPropertyName name)
{
    const int position = FindProperty(name, kTexture);
    if (position >= 0)
        return GetOffset(m_Descs.data[position]);
    return AddTextureFromInfo(name);
}

void ShaderPropertySheet::UpdateTextureInfo(uint32_t offset, FastPropertyName name, const Texture* texture, bool scaled)
{
    if (offset == kInvalidOffset)
        return;
    if (texture == nullptr)
    {
        // Unbinding also resets the texel size and decode values, so nothing of the previous
        // texture remains in them. Scale and offset are kept.
        TextureAtOffset(offset)->texEnv.SetTextureInfo(TextureID(), 0, 0, name);
        SetTextureTexelSizeValue(offset, name, Vector4f(1, 1, 1, 1));
        SetTextureHDRDecodeValue(offset, name, GetTextureDecodeValues(0, 0));
        return;
    }
    // The scaled form pairs the regular texture ID with the size on the GPU, the unscaled form
    // pairs its own ID with the size of the data. The two choices must agree, or the shader would
    // get dimensions of the wrong image.
    const TextureID id = scaled ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    TextureAtOffset(offset)->texEnv.SetTextureInfo(id, texture->GetDimension(), texture->GetVRUsage(), name);
    const float width = float(scaled ? texture->GetGPUWidth() : texture->GetDataWidth());
    const float height = float(scaled ? texture->GetGPUHeight() : texture->GetDataHeight());
    SetTextureTexelSizeValue(offset, name, Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), width, height));
    SetTextureHDRDecodeValue(offset, name, HDRDecodeFor(texture));
}

void ShaderPropertySheet::UpdateTextureInfo(uint32_t offset, FastPropertyName name, const TextureRef* ref)
{
    if (offset == kInvalidOffset)
        return;
    // A null reference and one with ID 0 both take the unbinding path above. Otherwise all values
    // come from the reference itself and no Texture object is consulted.
    if (ref == nullptr || ref->textureID.m_ID == 0)
    {
        UpdateTextureInfo(offset, name, static_cast<const Texture*>(nullptr), true);
        return;
    }
    TextureAtOffset(offset)->texEnv.SetTextureInfo(ref->textureID, ref->dimension, ref->vrUsage, name);
    SetTextureTexelSizeValue(offset, name, ref->texelSize);
    SetTextureHDRDecodeValue(offset, name, ref->hdrDecode);
}

void ShaderPropertySheet::UpdateTextureST(uint32_t offset, FastPropertyName name, float sx, float sy, float ox,
                                          float oy)
{
    Vector4f st(sx, sy, ox, oy);
    // Every placement set through here is snapped before it is stored, while a direct call to
    // SetTextureScaleOffsetValue keeps the numbers exactly as given.
    SnapScaleOffset(st);
    SetTextureScaleOffsetValue(offset, name, st);
}

void ShaderPropertySheet::SetTextureScaleOffsetValue(uint32_t offset, FastPropertyName name, const Vector4f& value)
{
    SetCompanion(offset, name, &TextureProperty::scaleOffsetValue, "_ST", value);
}

void ShaderPropertySheet::SetTextureTexelSizeValue(uint32_t offset, FastPropertyName name, const Vector4f& value)
{
    SetCompanion(offset, name, &TextureProperty::texelSizeValue, "_TexelSize", value);
}

void ShaderPropertySheet::SetTextureHDRDecodeValue(uint32_t offset, FastPropertyName name, const Vector4f& value)
{
    SetCompanion(offset, name, &TextureProperty::hdrDecodeValue, "_HDR", value);
}

void ShaderPropertySheet::SetTexture(FastPropertyName name, const Texture* texture)
{
    UpdateTextureInfo(GetOrCreateTextureProperty(name), name, texture, true);
}

void ShaderPropertySheet::SetTextureWithPlacement(FastPropertyName name, const Texture* texture, const Vector2f& scale,
                                                  const Vector2f& offset)
{
    // The placement is read before the record and its companions are added.
    const float sx = scale.x, sy = scale.y, ox = offset.x, oy = offset.y;
    const uint32_t record = GetOrCreateTextureProperty(name);
    UpdateTextureInfo(record, name, texture, true);
    UpdateTextureST(record, name, sx, sy, ox, oy);
}

void ShaderPropertySheet::SetTextureUnscaled(FastPropertyName name, const Texture* texture, const Vector2f& scale,
                                             const Vector2f& offset)
{
    // Read up front for the same reason as in SetTextureWithPlacement: the vectors might lie in
    // this sheet's own buffer.
    const float sx = scale.x, sy = scale.y, ox = offset.x, oy = offset.y;
    const uint32_t record = GetOrCreateTextureProperty(name);
    UpdateTextureInfo(record, name, texture, false);
    UpdateTextureST(record, name, sx, sy, ox, oy);
}

namespace
{
// A texture record without companions, for the setters that must not create "_ST".
uint32_t AddBareTexture(ShaderPropertySheet& sheet, FastPropertyName name)
{
    int position;
    uint32_t offset;
    // The record's bytes are left unset, so the caller must construct a TextureProperty there
    // before reading it.
    if (!sheet.AddNewPropertyUninitialized(name, ShaderPropertySheet::kTexture, 32, 0, 0, position, offset))
        return ShaderPropertySheet::kInvalidOffset;
    return offset;
}
} // namespace

void ShaderPropertySheet::SetTextureWithNoScaleAndOffset(FastPropertyName name, const Texture* texture)
{
    const int position = FindProperty(name, kTexture);
    uint32_t record = position >= 0 ? GetOffset(m_Descs.data[position]) : AddBareTexture(*this, name);
    if (record == kInvalidOffset)
        return;
    // Only a new record is constructed. Doing so on an existing one would wipe its companion links
    // and its required dimension.
    if (position < 0)
        new (TextureAtOffset(record)) TextureProperty();
    // Texel size and decode companions are still created here; "_ST" alone is not.
    UpdateTextureInfo(record, name, texture, true);
}

void ShaderPropertySheet::SetTextureWithNoAuxiliaryProperties(FastPropertyName name, TextureID id, int dimension,
                                                              int vrUsage)
{
    const int position = FindProperty(name, kTexture);
    uint32_t record = position >= 0 ? GetOffset(m_Descs.data[position]) : AddBareTexture(*this, name);
    if (record == kInvalidOffset)
        return;
    if (position < 0)
        new (TextureAtOffset(record)) TextureProperty();
    // Touches nothing but the binding. Companions that an existing record already has keep their
    // previous values.
    TextureAtOffset(record)->texEnv.SetTextureInfo(id, dimension, vrUsage, name);
}

void ShaderPropertySheet::SetTextureFromTextureRef(FastPropertyName name, const TextureRef* ref)
{
    UpdateTextureInfo(GetOrCreateTextureProperty(name), name, ref);
}

// Binds a texture known by ID alone, taking it as 2D with no VR usage and its size from the
// caller. A 256 by 128 texture with matching texel sizes stores (0.00390625, 0.0078125, 256, 128).
// An ID of 0 unbinds and resets the texel size to ones.
void ShaderPropertySheet::SetTextureWithExplicitSize(FastPropertyName name, TextureID id, int width, int height,
                                                     float texelWidth, float texelHeight)
{
    const uint32_t record = GetOrCreateTextureProperty(name);
    if (record == kInvalidOffset)
        return;
    if (id.m_ID != 0)
    {
        TextureAtOffset(record)->texEnv.SetTextureInfo(id, kTexDim2D, 0, name);
        SetTextureTexelSizeValue(record, name, Vector4f(texelWidth, texelHeight, float(width), float(height)));
    }
    else
    {
        TextureAtOffset(record)->texEnv.SetTextureInfo(id, 0, 0, name);
        SetTextureTexelSizeValue(record, name, Vector4f(1, 1, 1, 1));
    }
    SetTextureHDRDecodeValue(record, name, GetTextureDecodeValues(0, 0));
}

void ShaderPropertySheet::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    const float sx = scale.x, sy = scale.y, ox = offset.x, oy = offset.y;
    UpdateTextureST(GetOrCreateTextureProperty(name), name, sx, sy, ox, oy);
}

// Components 0 and 1 are the scale, 2 and 3 the offset; any other number is ignored. The stored
// vector is read, changed and written back whole: (2, 2, 0, 0) with component 2 set to 0.5 becomes
// (2, 2, 0.5, 0).
void ShaderPropertySheet::SetTextureScaleAndOffsetIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const uint32_t record = GetOrCreateTextureProperty(name);
    if (record == kInvalidOffset)
        return;
    // Identity stands in when the record has no linked "_ST", as can happen for one made without
    // scale and offset.
    Vector4f st(1, 1, 0, 0);
    const int reference = TextureAtOffset(record)->scaleOffsetValue;
    if (reference >= 0)
        std::memcpy(&st, GetVectorValue(m_Runs[kVector] + reference), sizeof(st));
    st[component] = value;
    UpdateTextureST(record, name, st.x, st.y, st.z, st.w);
}

void ShaderPropertySheet::SetTextureProperty(FastPropertyName name, const TextureProperty& property)
{
    const TextureProperty copy = property; // before the record is added, which may move the buffer
    const uint32_t record = GetOrCreateTextureProperty(name);
    // The whole record is replaced, companion references included. They are not translated, so
    // from here on they are read as indices into this sheet's vector run.
    if (record != kInvalidOffset)
        std::memcpy(TextureAtOffset(record), &copy, sizeof(copy));
}

void ShaderPropertySheet::CopyTextureWithAuxiliaryPropertiesFrom(FastPropertyName name,
                                                                 const ShaderPropertySheet& source)
{
    const int sourcePosition = source.FindProperty(name, kTexture);
    if (sourcePosition < 0)
    {
        ErrorString(
            Format("Cannot copy texture property '%s': the source property sheet has no such texture.", name.GetName())
                .c_str());
        return;
    }
    // Held by value, so it does not depend on the source's buffer staying in place.
    const TextureProperty sourceRecord = *source.GetTextureProperty(sourcePosition);
    const uint32_t record = GetOrCreateTextureProperty(name);
    if (record == kInvalidOffset)
        return;
    TextureProperty* target = TextureAtOffset(record);
    target->texEnv = sourceRecord.texEnv;
    // The source's references count within its own vector run and mean nothing here. With -1, the
    // next companion write looks the vector up by name and links it again. The target pointer is
    // not used after this, since copying the vectors may move the buffer.
    target->scaleOffsetValue = target->texelSizeValue = target->hdrDecodeValue = -1;
    const int references[3] = {sourceRecord.scaleOffsetValue, sourceRecord.texelSizeValue, sourceRecord.hdrDecodeValue};
    for (int reference : references)
    {
        if (reference < 0)
            continue;
        const int position = source.m_Runs[kVector] + reference;
        CopyVectorPropertyFrom(source, position);
    }
}

// Hash, block form, interpolation -----------------------------------------------------------------

uint32_t ShaderPropertySheet::ComputeHash()
{
    // An empty sheet hashes to 0 for both values, without reading its buffers.
    if (m_Runs[kTypeCount] == 0)
    {
        m_Hash = m_LayoutHash = 0;
        return 0;
    }
    const int count = m_Runs[kTypeCount];
    // Each hash seeds the next: names, then descriptors, then values. m_LayoutHash therefore
    // depends on names, offsets, array sizes and marks, and m_Hash on all of that plus the values.
    // Offsets follow the order of addition, so the same properties added in another order can hash
    // differently.
    const uint32_t names = MurmurHash2A(m_Names.data, count * 4, 0x9747B28Cu);
    m_LayoutHash = MurmurHash2A(m_Descs.data, count * 4, names);
    m_Hash = MurmurHash2A(m_Values.data, int(m_Values.size), m_LayoutHash);
    return m_Hash;
}

uint32_t ShaderPropertySheet::ComputeHashOfValues()
{
    if (m_Runs[kTypeCount] == 0)
        return ComputeHash();
    // Reuses the stored layout hash, so it is valid only if no name or descriptor changed since
    // the last ComputeHash. After adding a property or changing a mark, ComputeHash has to run
    // first.
    m_Hash = MurmurHash2A(m_Values.data, int(m_Values.size), m_LayoutHash);
    return m_Hash;
}

void ShaderPropertySheet::SerializeTo(uint8_t* destination) const
{
    // The block is 24 bytes of runs, 4 per name, 4 per descriptor, the values, then two 4-byte
    // hashes: 32 + 8 * count + value bytes. A float, a vector and a buffer take 32 + 24 + 24 = 80
    // bytes, and destination must have that much room. The hashes are written as last computed, so
    // changes made since need a hash call first.
    const size_t count = size_t(m_Runs[kTypeCount]);
    std::memcpy(destination, m_Runs, 24);
    if (count != 0)
    {
        std::memcpy(destination + 24, m_Names.data, 4 * count);
        std::memcpy(destination + 24 + 4 * count, m_Descs.data, 4 * count);
    }
    if (m_Values.size != 0)
        std::memcpy(destination + 24 + 8 * count, m_Values.data, m_Values.size);
    std::memcpy(destination + 24 + 8 * count + m_Values.size, &m_Hash, 4);
    std::memcpy(destination + 28 + 8 * count + m_Values.size, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::SerializeFromExternal(const uint8_t* bytes, size_t size)
{
    // Whatever the sheet held goes first; a block that is taken overwrites every other field, a
    // refused one leaves the sheet cleared.
    Release(m_Names);
    Release(m_Descs);
    Release(m_Values);
    int32_t runs[kTypeCount + 1];
    // 32 bytes is the size of an empty block: six run bounds and two hashes. Clear is still needed
    // after the releases above, as they do not reset sizes, runs or hashes.
    if (bytes == nullptr || size < 32)
    {
        Clear(false);
        ErrorString("Property sheet block is too small.");
        return false;
    }
    std::memcpy(runs, bytes, sizeof(runs));
    // The block comes from another thread's sheet, but its counts are still checked against the
    // bytes that really follow before any descriptor is trusted.
    bool valid = runs[0] == 0;
    // Bounds that start at 0 and never fall also rule out negative numbers, so the count below is
    // sound and each run lies within the descriptors.
    for (int t = 0; t < kTypeCount && valid; ++t)
        valid = runs[t] <= runs[t + 1];
    const uint64_t count = valid ? uint64_t(uint32_t(runs[kTypeCount])) : 0;
    // The count is 64 bits wide, so 8 * count cannot overflow. This has to hold before the
    // subtraction below, and before any descriptor is read. An 80-byte block with three properties
    // leaves 80 - 24 - 32 = 24 bytes of values.
    valid = valid && 8 * count + 32 <= size;
    const size_t valueBytes = valid ? size - size_t(8 * count) - 32 : 0;
    if (valid)
    {
        const uint8_t* descs = bytes + 24 + 4 * count;
        const uint32_t limit = uint32_t(std::min<size_t>(valueBytes, 0xFFFFFFFFu));
#if defined(SHEET_WIDE_CHECK)
        // Both paths give the same answer: the wide one takes all runs in a single call, the other
        // goes run by run and stops at the first that does not fit.
        if (WideCheck())
            valid = RunsFitWithinWide(descs, runs, limit);
        else
#endif
            for (int type = 0; type < kTypeCount && valid; ++type)
                valid = ValuesFitWithin(descs, runs[type], runs[type + 1], kElementShifts[type], limit);
    }
    if (!valid)
    {
        Clear(false);
        ErrorString("Property sheet block is damaged: its counts do not fit its size.");
        return false;
    }
    std::memcpy(m_Runs, runs, sizeof(runs));
    // The sheet views the block in place and copies none of these three parts, so the block must
    // outlive the sheet or stay until the storage is replaced. With owned false, Release never
    // frees it, and an addition first copies the data into the sheet's own memory.
    m_Names = {reinterpret_cast<FastPropertyName*>(const_cast<uint8_t*>(bytes + 24)), size_t(count), size_t(count),
               false};
    m_Descs = {reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(bytes + 24 + 4 * count)), size_t(count), size_t(count),
               false};
    m_Values = {const_cast<uint8_t*>(bytes + 24 + 8 * count), valueBytes, valueBytes, false};
    // The hashes close the block and are taken over as they are, not computed again.
    std::memcpy(&m_Hash, bytes + size - 8, 4);
    std::memcpy(&m_LayoutHash, bytes + size - 4, 4);
    return true;
}

// Blends the floats and vectors of a towards those of b by t and sets the results in this sheet.
// The names come from a alone: a property found only in b is passed over, as are matrices,
// textures and buffers. t is not clamped, so values outside 0 to 1 extrapolate.
void ShaderPropertySheet::LerpProperties(const ShaderPropertySheet& a, const ShaderPropertySheet& b, float t)
{
    const bool linear = IsLinear();
    for (int i = a.m_Runs[kFloat]; i < a.m_Runs[kFloat + 1]; ++i)
    {
        const FastPropertyName name = a.m_Names.data[i];
        const int other = b.FindProperty(name, kFloat);
        // A float missing from b counts as 0, so it fades out as t rises.
        const float bv = other >= 0 ? *b.GetFloatValue(other) : 0.0f;
        // With 2 in a, 6 in b and t = 0.25 the result is 1.5 + 1.5 = 3.
        float r = *a.GetFloatValue(i) * (1.0f - t) + bv * t;
        const bool gamma = (a.m_Descs.data[i] & kGammaSpaceBit) != 0;
        // Marked values are stored in linear form and blended that way. The setter converts a
        // marked value to linear again, so the result goes back to gamma space first; without this
        // step the conversion would be applied twice.
        if (gamma && linear)
            r = LinearToGammaSpace(r);
        SetFloat(name, r, gamma ? kSetFlagGammaSpace : kSetFlagNone);
    }
    for (int i = a.m_Runs[kVector]; i < a.m_Runs[kVector + 1]; ++i)
    {
        const FastPropertyName name = a.m_Names.data[i];
        const int other = b.FindProperty(name, kVector);
        Vector4f av, bv;
        std::memcpy(&av, a.GetVectorValue(i), sizeof(av));
        if (other >= 0)
            std::memcpy(&bv, b.GetVectorValue(other), sizeof(bv));
        const bool gamma = (a.m_Descs.data[i] & kGammaSpaceBit) != 0;
        Vector4f r;
        for (int c = 0; c < 4; ++c)
        {
            r[c] = av[c] * (1.0f - t) + bv[c] * t;
            // As in StoreVector, w takes no part in the conversion, so only the first three
            // components are turned back.
            if (gamma && linear && c < 3)
                r[c] = LinearToGammaSpace(r[c]);
        }
        SetVector(name, r, gamma ? kSetFlagGammaSpace : kSetFlagNone);
    }
}
