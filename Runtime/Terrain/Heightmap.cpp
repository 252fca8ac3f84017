/*
 * Keeps a square grid of 16-bit height samples and derives from it the physics height field, the
 * error and height range of each patch, interpolated heights and normals, and patch vertices. The
 * grid has 16 * 2^levels + 1 samples a side, stored with x major, so a column along z is
 * contiguous. Patches form a quadtree of levels, each 16 cells wide at a step of 2^level samples.
 * An edit writes the samples first, then refreshes patch data and physics, and tells physics users
 * and the owner afterwards. Reads through Sample clamp to the border, while the fast vertex path
 * reads the array directly and therefore needs a consistent grid.
 */
#include "Runtime/Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
// Each level has a quarter of the patches of the one below, down to a single patch at the top: for
// levels = 2 that is 16 + 4 + 1 = 21.
int PatchCountForLevels(int levels)
{
    int count = 0;
    for (int level = 0; level <= levels; ++level)
        count += 1 << (2 * (levels - level));
    return count;
}

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

#if defined(__SSE2__)
// Sign-extends four of eight 16-bit samples.
__m128i WidenLow(__m128i v)
{
    // Doubling a sample puts it in the upper half of a 32-bit lane, and the arithmetic shift
    // brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}
__m128i WidenHigh(__m128i v)
{
    return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}
__m128i Load8(const int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// The integer Sobel gradients of eight consecutive samples c[0..7] of a column, between its left and
// right columns; reads c[-1] ... c[8] of each, as the scalar form does.
void SobelGradients8(const int16_t* l, const int16_t* c, const int16_t* r, int32_t* dx, int32_t* dz)
{
    // Neighbours along z are one element apart, so offset loads fetch them for eight samples at
    // once. c itself has no weight in either gradient and is not loaded.
    const __m128i lm = Load8(l - 1), l0 = Load8(l), lp = Load8(l + 1);
    const __m128i cm = Load8(c - 1), cp = Load8(c + 1);
    const __m128i rm = Load8(r - 1), r0 = Load8(r), rp = Load8(r + 1);
    // The samples are widened before adding: a side's weights 1, 2, 1 can reach 4 * 32767 =
    // 131068, far past 16 bits. Eight samples therefore take two rounds of four.
    for (int half = 0; half < 2; ++half)
    {
        auto w = [half](__m128i v) { return half == 0 ? WidenLow(v) : WidenHigh(v); };
        const __m128i left = _mm_add_epi32(_mm_add_epi32(w(lm), w(lp)), _mm_slli_epi32(w(l0), 1));
        const __m128i right = _mm_add_epi32(_mm_add_epi32(w(rm), w(rp)), _mm_slli_epi32(w(r0), 1));
        const __m128i above = _mm_add_epi32(_mm_add_epi32(w(lp), w(rp)), _mm_slli_epi32(w(cp), 1));
        const __m128i below = _mm_add_epi32(_mm_add_epi32(w(lm), w(rm)), _mm_slli_epi32(w(cm), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dx + 4 * half), _mm_sub_epi32(right, left));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dz + 4 * half), _mm_sub_epi32(above, below));
    }
}
#endif

// Three floats of position, three of normal and two of texture coordinate: 8 * 4 bytes. The field
// offsets 0, 12 and 24 are checked in FillPatchVertices before this layout is assumed.
constexpr int kInterleavedStride = 32;

#if defined(__SSE2__)
// Four consecutive 32-byte vertices (position, normal, texture coordinate) from their fields.
void StoreInterleaved4(uint8_t* out, float px, const float* py, const float* pz, const float* nx, const float* ny,
                       const float* nz, float u, const float* v)
{
    // Each register holds one field of four vertices, and the transposes turn them into vertices:
    // a0 becomes x, y, z, nx of the first and b0 its ny, nz, u, v. px and u are single values
    // because x is fixed along a patch row.
    __m128 a0 = _mm_set1_ps(px), a1 = _mm_loadu_ps(py), a2 = _mm_loadu_ps(pz), a3 = _mm_loadu_ps(nx);
    __m128 b0 = _mm_loadu_ps(ny), b1 = _mm_loadu_ps(nz), b2 = _mm_set1_ps(u), b3 = _mm_loadu_ps(v);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    float* f = reinterpret_cast<float*>(out);
    _mm_storeu_ps(f, a0);
    _mm_storeu_ps(f + 4, b0);
    _mm_storeu_ps(f + 8, a1);
    _mm_storeu_ps(f + 12, b1);
    _mm_storeu_ps(f + 16, a2);
    _mm_storeu_ps(f + 20, b2);
    _mm_storeu_ps(f + 24, a3);
    _mm_storeu_ps(f + 28, b3);
}
#endif

// A patch's values, vertex i * 17 + j, padded to whole vectors of eight.
constexpr int kPatchValues = 17 * 17;
// Rounds 289 up to 296, so the vector loops need no scalar tail. The caller zeroes the padding of
// its gradient arrays, which makes the surplus lanes compute harmless up normals.
constexpr int kPaddedPatchValues = (kPatchValues + 7) & ~7;

#if defined(__x86_64__)
// SobelPatchNormals eight at a time, where the processor has the wide registers: the same operations
// lane by lane, so the same bits.
[[gnu::target("avx")]] void SobelPatchNormals8(const int32_t* dx, const int32_t* dz, float xScale, float zScale,
                                               float* nx, float* ny, float* nz)
{
    const __m256 one = _mm256_set1_ps(1.0F);
    const __m256 up = _mm256_set1_ps(8.0F);
    const __m256 upSquared = _mm256_set1_ps(64.0F);
    const __m256 sx = _mm256_set1_ps(xScale);
    const __m256 sz = _mm256_set1_ps(zScale);
    for (int j = 0; j < kPaddedPatchValues; j += 8)
    {
        const __m256 a =
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dx + j))), sx);
        const __m256 c =
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dz + j))), sz);
        // The grouping (a * a + 64) + c * c must match the other two forms, because floating-point
        // addition is not associative. The constant 64 keeps the root at 8 or more, so the
        // division cannot hit zero.
        const __m256 m =
            _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, a), upSquared), _mm256_mul_ps(c, c)));
        const __m256 inverse = _mm256_div_ps(one, m);
        _mm256_storeu_ps(nx + j, _mm256_mul_ps(a, inverse));
        _mm256_storeu_ps(ny + j, _mm256_mul_ps(up, inverse));
        _mm256_storeu_ps(nz + j, _mm256_mul_ps(c, inverse));
    }
}
#endif

// The normals of a patch from its integer Sobel gradients (kPaddedPatchValues of each):
// (dx × xScale, 8, dz × zScale) scaled by one over its length, a vector at a time where the machine
// has them, with the same operations in the same order as the scalar form (the same bits either
// way). The whole patch in one pass, so that the square roots and divisions follow one another
// without waiting on a row's other work.
void SobelPatchNormals(const int32_t* dx, const int32_t* dz, float xScale, float zScale, float* nx, float* ny,
                       float* nz)
{
#if defined(__x86_64__)
    // The processor is asked once, on the first call, and the answer is kept for later patches.
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide)
        return SobelPatchNormals8(dx, dz, xScale, zScale, nx, ny, nz);
#endif
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0F);
    const __m128 up = _mm_set1_ps(8.0F);
    const __m128 upSquared = _mm_set1_ps(64.0F);
    const __m128 sx = _mm_set1_ps(xScale);
    const __m128 sz = _mm_set1_ps(zScale);
    for (int j = 0; j < kPaddedPatchValues; j += 4)
    {
        // These loads and the stores below need 16-byte alignment and would fault on other
        // addresses; FillPatchVertices declares its arrays with alignas(32).
        const __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(dx + j))), sx);
        const __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(dz + j))), sz);
        const __m128 m = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, a), upSquared), _mm_mul_ps(c, c)));
        const __m128 inverse = _mm_div_ps(one, m);
        _mm_store_ps(nx + j, _mm_mul_ps(a, inverse));
        _mm_store_ps(ny + j, _mm_mul_ps(up, inverse));
        _mm_store_ps(nz + j, _mm_mul_ps(c, inverse));
    }
#else
    for (int j = 0; j < kPaddedPatchValues; ++j)
    {
        const float a = float(dx[j]) * xScale;
        const float c = float(dz[j]) * zScale;
        // For a = 6 and c = 0 the length is sqrt(36 + 64) = 10, and the normal is (0.6, 0.8, 0).
        const float inverse = 1.0F / std::sqrt(a * a + 8.0F * 8.0F + c * c);
        nx[j] = a * inverse;
        ny[j] = 8.0F * inverse;
        nz[j] = c * inverse;
    }
#endif
}
} // namespace

Heightmap::Heightmap(TerrainData* owner) : m_Owner(owner)
{
}

Heightmap::~Heightmap()
{
    // Users are unlinked first: none keeps the address of a heightmap that is gone.
    dynamic_array<HeightmapPhysicsUser*> users(m_PhysicsUsers);
    // Emptied before the callbacks, so a user that removes itself during HeightmapDestroyed finds
    // no entry and cannot disturb the walk over the copy.
    m_PhysicsUsers.clear();
    for (HeightmapPhysicsUser* user : users)
        user->HeightmapDestroyed();
    ReleaseHeightField();
}

void Heightmap::ReleaseHeightField()
{
    if (m_PxHeightField == nullptr)
        return;
    if (IPhysics* physics = GetIPhysics())
        physics->ReleaseHeightField(*m_PxHeightField);
    // Cleared even when the physics module is gone, so that the pointer is never used or released
    // a second time.
    m_PxHeightField = nullptr;
}

void Heightmap::InitPxHeightFieldDesc(physx::PxHeightFieldDesc& desc, int rows, int columns,
                                      physx::PxHeightFieldSample* samples) const
{
    desc.nbRows = uint32_t(rows);
    desc.nbColumns = uint32_t(columns);
    // The description only points at the samples: they must stay alive until the call that
    // consumes the description has returned.
    desc.samples.data = samples;
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = 4.0F;
}

// On success the caller owns the sample buffer behind desc.samples.data and must free it under
// m_PhysicsScratchLabel. On failure nothing is left allocated and desc is untouched.
bool Heightmap::BuildDesc(physx::PxHeightFieldDesc& desc)
{
    // Negative sizes count as 0; converted directly to size_t they would ask for an enormous
    // buffer.
    const size_t count = size_t(std::max(m_Width, 0)) * size_t(std::max(m_Height, 0));
    const size_t bytes = count * sizeof(physx::PxHeightFieldSample);
    auto* samples = static_cast<physx::PxHeightFieldSample*>(
        malloc_internal(bytes, 16, m_PhysicsScratchLabel, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (samples == nullptr)
    {
        char message[128];
        snprintf(message, sizeof(message), "Insufficient memory for allocating terrain physics data of %lld bytes",
                 (long long)bytes);
        ErrorStringObject(message, OwnerInstanceID());
        return false;
    }
    // The grid is stored X-major, as the kit's rows are. Each sample is one little-endian word:
    // the height, then the first material byte with the tessellation bit, then 0.
    static_assert(sizeof(physx::PxHeightFieldSample) == 4, "a physics sample is one word");
    // Limits reading to the samples that exist. If the grid names more than are stored, the last
    // loop fills the rest with height 0.
    const size_t stored = std::min(count, m_Heights.size());
    const int16_t* heights = m_Heights.data();
    uint8_t* out = reinterpret_cast<uint8_t*>(samples);
    const uint32_t material = uint32_t(kTessellationFlag) << 16;
    size_t i = 0;
#if defined(__SSE2__)
    // Eight samples a step: held to 0 ... 32766, then interleaved with the material half-words.
    const __m128i low = _mm_setzero_si128(), high = _mm_set1_epi16(32766);
    const __m128i materials = _mm_set1_epi16(int16_t(kTessellationFlag));
    for (; i + 8 <= stored; i += 8)
    {
        __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heights + i));
        // Gives the same range as the scalar loop below: -5 becomes 0 and 32767 becomes 32766. The
        // two must agree, or a height would depend on whether its sample fell into a block of
        // eight.
        h = _mm_min_epi16(_mm_max_epi16(h, low), high);
        // Pairs each height with a material half-word, which yields four finished 4-byte samples
        // per register: the lower four samples go first, the upper four 16 bytes on.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_unpacklo_epi16(h, materials));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4 + 16), _mm_unpackhi_epi16(h, materials));
    }
#endif
    for (; i < stored; ++i)
    {
        const int h = heights[i];
        const uint32_t word = uint32_t(h < 0 ? 0 : (h > 32766 ? 32766 : h)) | material;
        memcpy(out + i * 4, &word, 4);
    }
    for (; i < count; ++i)
        memcpy(out + i * 4, &material, 4);
    InitPxHeightFieldDesc(desc, m_Width, m_Height, samples);
    return true;
}

void Heightmap::CreateHeightField()
{
    // A grid read but not yet checked may name sizes its samples do not fill: no field for it.
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr || m_Width < 2 || m_Height < 2 || m_Heights.size() != size_t(m_Width) * size_t(m_Height))
        return;
    physx::PxHeightFieldDesc desc;
    if (!BuildDesc(desc))
        return;
    // The scratch buffer is freed right after this call, also when no field was created. The
    // pointer then stays null and GetPxHeightField tries again on the next request.
    m_PxHeightField = physics->CreateNxHeightField(desc);
    TAVLO_FREE(m_PhysicsScratchLabel, const_cast<void*>(desc.samples.data));
}

physx::PxHeightField* Heightmap::GetPxHeightField()
{
    if (m_PxHeightField == nullptr)
        CreateHeightField();
    return m_PxHeightField;
}

void Heightmap::CreatePhysics()
{
    if (GetIPhysics() == nullptr)
        return;
    ReleaseHeightField();
    CreateHeightField();
}

// Refreshes a field that already exists and never creates the first one; that is left to
// CreatePhysics, AwakeFromLoad or the first GetPxHeightField. Unused terrains thus pay nothing for
// an edit.
void Heightmap::UpdatePhysics()
{
    if (m_PxHeightField == nullptr)
        return;
    ReleaseHeightField();
    CreateHeightField();
}

void Heightmap::CleanupPhysics()
{
    ReleaseHeightField();
}

void Heightmap::RecreateShapes()
{
    // A user's rebuild unlinks and links it again: walk a copy.
    dynamic_array<HeightmapPhysicsUser*> users(m_PhysicsUsers);
    // An earlier callback may have removed a user that is still in the copy, perhaps because it
    // was destroyed. Checking the live list before each call avoids calling through a dead
    // pointer.
    for (HeightmapPhysicsUser* user : users)
        if (HasPhysicsUser(user))
            user->HeightFieldRebuilt();
}

void Heightmap::AwakeFromLoad()
{
    if (GetIPhysics() != nullptr)
    {
        ReleaseHeightField();
        CreateHeightField();
    }
    RecreateShapes();
}

void Heightmap::SetThickness(float thickness)
{
    // Setting the same value again would rebuild the field and every user's shape for nothing.
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    // The field is replaced before the users are told, so that a shape rebuilt by RecreateShapes
    // finds the new field and not the released one.
    UpdatePhysics();
    RecreateShapes();
}

void Heightmap::AddPhysicsUser(HeightmapPhysicsUser* user)
{
    // Duplicates are refused, so one RemovePhysicsUser is enough and a rebuild reaches each user
    // once.
    if (user != nullptr && !HasPhysicsUser(user))
        m_PhysicsUsers.push_back(user);
}

void Heightmap::RemovePhysicsUser(HeightmapPhysicsUser* user)
{
    for (size_t i = 0; i < m_PhysicsUsers.size(); ++i)
        if (m_PhysicsUsers[i] == user)
        {
            m_PhysicsUsers.erase(m_PhysicsUsers.begin() + i);
            return;
        }
}

bool Heightmap::HasPhysicsUser(const HeightmapPhysicsUser* user) const
{
    return std::find(m_PhysicsUsers.begin(), m_PhysicsUsers.end(), user) != m_PhysicsUsers.end();
}

int Heightmap::OwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// Coordinates outside the grid read the nearest border sample, which lets callers ask for x + 1 or
// y - 1 freely. In a 33-wide grid (2, 5) is element 2 * 33 + 5 = 71. The final index check covers
// an array shorter than the sizes claim; such samples read as 0.
int Heightmap::Sample(int x, int y) const
{
    if (m_Width <= 0 || m_Height <= 0)
        return 0;
    x = ClampInt(x, 0, m_Width - 1);
    y = ClampInt(y, 0, m_Height - 1);
    const size_t index = size_t(x) * size_t(m_Height) + size_t(y);
    return index < m_Heights.size() ? m_Heights[index] : 0;
}

// Produces a flat terrain and discards the old heights. An error of 0 is correct for flat patches,
// so nothing is computed. Physics and owner are not told here; SetResolution does that afterwards.
// For levels = 3 the side is 129 and there are 85 patches.
void Heightmap::Rebuild(int levels)
{
    m_Levels = levels;
    m_Width = m_Height = 16 * (1 << levels) + 1;
    m_Heights.clear();
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), int16_t(0));
    const int patches = PatchCountForLevels(levels);
    m_PrecomputedError.clear();
    m_PrecomputedError.resize_initialized(size_t(patches), 0.0F);
    m_MinMaxPatchHeights.clear();
    m_MinMaxPatchHeights.resize_initialized(size_t(patches) * 2, 0.0F);
}

void Heightmap::CheckConsistency()
{
    // The request is taken and cleared before any return, so it applies to this check alone.
    const bool recompute = m_RecomputeErrorsAfterRead;
    m_RecomputeErrorsAfterRead = false;
    // Tested before anything shifts by m_Levels: a stored value that is negative or too large
    // would make the shifts undefined or the sizes enormous.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
    {
        char message[160];
        snprintf(message, sizeof(message),
                 "Terrain heightmap of '%s' names %d levels (0 ... %d allowed): it is left empty",
                 m_Owner != nullptr ? m_Owner->GetName() : "", int(m_Levels), kMaxLevels);
        ErrorStringObject(message, OwnerInstanceID());
        m_Levels = 0;
        m_Width = m_Height = 0;
        m_Heights.clear();
        m_PrecomputedError.clear();
        m_MinMaxPatchHeights.clear();
        // The old field goes first, so that users rebuilding their shapes cannot pick up one that
        // belongs to the discarded grid.
        CleanupPhysics();
        RecreateShapes();
        return;
    }
    // Width and height are derived from the level count and not taken from stored values. Samples
    // that do not fill that square are replaced by a flat grid, since their arrangement is
    // unknown.
    m_Width = m_Height = 16 * (1 << m_Levels) + 1;
    const size_t samples = size_t(m_Width) * size_t(m_Height);
    if (m_Heights.size() != samples)
    {
        m_Heights.clear();
        m_Heights.resize_initialized(samples, int16_t(0));
    }
    const size_t patches = size_t(PatchCountForLevels(m_Levels));
    // Stored errors are kept when their number fits, which spares the costly computation. Both
    // arrays get their sizes before PrecomputeError, which returns at once if the error array does
    // not match the patch count.
    if (m_PrecomputedError.size() != patches || m_MinMaxPatchHeights.size() != patches * 2 || recompute)
    {
        m_PrecomputedError.resize_initialized(patches, 0.0F);
        m_MinMaxPatchHeights.resize_initialized(patches * 2, 0.0F);
        PrecomputeError(0, 0, m_Width, m_Height, false);
    }
    UpdatePhysics();
    RecreateShapes();
}

// Turns a requested side into an allowed one. For 100, 100 / 17 = 5 rounds up to the power of two
// 8, which is level 3 and a side of 129, as long as kMaxLevels permits it. Zero and negative
// requests end at level 1, a side of 33.
int Heightmap::GetAdjustedSize(int requested)
{
    uint32_t n = requested > 0 ? uint32_t(requested / 17) : 0;
    uint32_t p = 0;
    if (n != 0)
    {
        // Starting from n - 1 keeps an exact power of two as it is. For n = 5, 4 is 100 in binary,
        // the shifts fill it to 111, and adding 1 gives 8; for n = 8 the result is 8 again.
        p = n - 1;
        p |= p >> 1;
        p |= p >> 2;
        p |= p >> 4;
        p |= p >> 8;
        p |= p >> 16;
        ++p;
    }
    int level = -1;
    while (p != 0)
    {
        ++level;
        p >>= 1;
    }
    const int levels = std::min(std::max(level, 1), kMaxLevels);
    return 16 * (1 << levels) + 1;
}

void Heightmap::SetResolution(int requested)
{
    const int resolution = GetAdjustedSize(requested);
    int levels = 0;
    // Recovers the level count from the adjusted side: 129 stops at levels = 3, since 16 * 8 + 1
    // is no longer smaller. The heights are lost in the Rebuild that follows.
    while (16 * (1 << levels) + 1 < resolution)
        ++levels;
    Rebuild(levels);
    UpdatePhysics();
    RecreateShapes();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(TerrainData::kHeightsChanged);
}

void Heightmap::KeepStoredFloatsFinite()
{
    const bool scaleFinite = std::isfinite(m_Scale.x) && std::isfinite(m_Scale.y) && std::isfinite(m_Scale.z);
    const bool thicknessFinite = std::isfinite(m_Thickness);
    if (scaleFinite && thicknessFinite)
        return;
    // One bad component replaces the whole scale, because the remaining ones say nothing about the
    // intended size.
    if (!scaleFinite)
        m_Scale = Vector3f(1, 1, 1);
    if (!thicknessFinite)
        m_Thickness = 1.0F;
    ErrorStringObject("Terrain heightmap with a scale or thickness that is not finite: the defaults are used",
                      OwnerInstanceID());
}

Vector3f Heightmap::GetSize() const
{
    // x and z of the scale are per cell, y is the height range as a whole. With 33 samples and
    // m_Scale.x = 2 there are 32 cells, so the terrain is 64 wide.
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // The inverse of GetSize. A grid without cells keeps its scale, as the division would be by
    // zero or by a negative count. Stored samples and patch errors are independent of the scale
    // and need no update.
    if (m_Width > 1 && m_Height > 1)
        m_Scale = Vector3f(size.x / float(m_Width - 1), size.y, size.z / float(m_Height - 1));
    UpdatePhysics();
    RecreateShapes();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(TerrainData::kHeightsChanged);
}

float Heightmap::GetHeight(int x, int y) const
{
    return float(Sample(x, y)) * m_Scale.y * kNormalizeScale;
}

// Returns normalised heights without m_Scale.y. The output runs row by row with x fastest, the
// transpose of the grid's own order.
void Heightmap::GetHeights(int xBase, int yBase, int width, int height, float* out) const
{
    if (width < 1 || height < 1 || m_Heights.empty())
        return;
    const size_t last = m_Heights.size() - 1;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            size_t index = size_t(int64_t(xBase + i) * int64_t(m_Height) + int64_t(yBase + j));
            index = std::min(index, last);
            out[j * width + i] = float(m_Heights[index]) * kNormalizeScale;
        }
}

// Expects normalised heights, x fastest. With delayLodUpdate the costly errors are put off until
// RecomputeInvalidPatches; samples, height ranges and physics are current on return either way.
void Heightmap::SetHeights(int xBase, int yBase, int width, int height, const float* values, bool delayLodUpdate)
{
    if (width < 1 || height < 1 || m_Heights.empty())
        return;
    const size_t last = m_Heights.size() - 1;
    // The kit's height field is patched in place from the same samples, first index major.
    dynamic_array<physx::PxHeightFieldSample> patch(kMemTempAlloc);
    if (m_PxHeightField != nullptr)
        patch.resize_uninitialized(size_t(width) * size_t(height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            const float v = values[j * width + i];
            // A value that is not a number writes the lowest sample rather than reaching the conversion.
            const float scaled = std::isnan(v) ? 0.0F : std::clamp(v * 32766.0F + 0.5F, 0.0F, 32766.0F);
            // Together with the 0.5 added above, this rounds to the nearest sample: 0.5 gives
            // 16383.5 and so 16383, while 1 gives 32766.5, which was clamped to 32766.
            const int sample = ClampInt(int(std::floor(scaled)), 0, 32766);
            size_t index = size_t(int64_t(xBase + i) * int64_t(m_Height) + int64_t(yBase + j));
            m_Heights[std::min(index, last)] = int16_t(sample);
            if (!patch.empty())
            {
                // The values come with x fastest, the physics patch wants z fastest, so i and j
                // trade places here. Copying in input order would transpose the edited area in the
                // collision shape.
                physx::PxHeightFieldSample& s = patch[size_t(i) * size_t(height) + size_t(j)];
                s.height = int16_t(sample);
                s.materialIndex0 = kTessellationFlag;
                s.materialIndex1 = 0;
            }
        }
    if (m_PxHeightField != nullptr)
    {
        physx::PxHeightFieldDesc desc;
        InitPxHeightFieldDesc(desc, width, height, patch.data());
        // The column start comes first in this call. Rows run along x and columns along z, hence
        // yBase before xBase. The final false leaves the field's bounds from shrinking around the
        // new samples.
        m_PxHeightField->modifySamples(yBase, xBase, desc, false);
        RecreateShapes();
    }
    // Runs after the samples are written, since it reads them, and before the owner's
    // notification, so that listeners find up-to-date ranges and errors.
    PrecomputeError(xBase, yBase, width, height, delayLodUpdate);
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(delayLodUpdate ? TerrainData::kHeightsChangedDelayLod : TerrainData::kHeightsChanged);
}

// Copies raw, unscaled samples in the grid's own x-major order. An area reaching outside repeats
// the border samples, and one without extent leaves out empty.
void Heightmap::ExtractRawHeightData(dynamic_array<int16_t>& out, int xBase, int yBase, int width, int height) const
{
    out.clear();
    if (width < 1 || height < 1)
        return;
    out.resize_uninitialized(size_t(width) * size_t(height));
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j)
            out[size_t(i) * size_t(height) + size_t(j)] = int16_t(Sample(xBase + i, yBase + j));
}

namespace
{
// A normalised place along one side as a place on the grid, held on the grid (not a number at 0):
// outside the terrain the border is read, neither extrapolated from the border cell nor cut to an
// integer past the int range, which landed on the far border.
float GridPlace(float normalized, int samples)
{
    // The lower limit of 0 matters for an empty grid: std::clamp requires its upper bound not to
    // lie below the lower one.
    const float last = float(std::max(samples - 1, 0));
    const float f = normalized * last;
    return f == f ? std::clamp(f, 0.0F, last) : 0.0F;
}
} // namespace

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    const float fx = GridPlace(u, m_Width);
    const float fy = GridPlace(v, m_Height);
    // GridPlace never returns a negative value, so the cast is a floor. On the far border x0 is
    // the last sample and tx is 0; the read at x0 + 1 is then clamped by Sample and has no weight.
    const int x0 = int(fx);
    const int y0 = int(fy);
    const float tx = fx - float(x0);
    const float ty = fy - float(y0);
    const float h00 = GetHeight(x0, y0);
    const float h10 = GetHeight(x0 + 1, y0);
    const float h01 = GetHeight(x0, y0 + 1);
    const float h11 = GetHeight(x0 + 1, y0 + 1);
    // Each cell is two triangles split along the diagonal from (0, 0) to (1, 1), and this picks
    // the one holding the point. With h00 = 0, h10 = 4, h11 = 6, tx = 0.5 and ty = 0.25 the height
    // is 0 + 2 + 0.5 = 2.5. On the diagonal both formulas agree.
    if (tx > ty)
        return h00 + tx * (h10 - h00) + ty * (h11 - h10);
    return h00 + ty * (h01 - h00) + tx * (h11 - h01);
}

namespace
{
// The height source is a parameter, so one kernel serves both the clamped reads and those that
// continue into neighbouring terrains.
template<class HeightAt>
Vector3f SobelNormal(const HeightAt& h, int x, int y, const Vector3f& scale)
{
    const float dx =
        (h(x + 1, y - 1) + 2 * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x - 1, y) - h(x - 1, y + 1)) /
        scale.x;
    const float dz =
        (h(x - 1, y + 1) + 2 * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x, y - 1) - h(x + 1, y - 1)) /
        scale.z;
    // Each side weighs 1 + 2 + 1 = 4 over a distance of two cells, so the sums are 8 times the
    // slope; an up component of 8 balances that. A rise of 1 per unit along x gives dx = 8 and the
    // direction (-1, 1, 0).
    return Normalize(Vector3f(-dx, 8.0F, -dz));
}
} // namespace

Vector3f Heightmap::CalculateNormalSobel(int x, int y) const
{
    return SobelNormal([this](int i, int j) { return GetHeight(i, j); }, x, y, m_Scale);
}

Vector3f Heightmap::CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    return SobelNormal([this, renderer](int i, int j) { return GetHeightRespectingNeighbors(i, j, renderer); }, x, y,
                       m_Scale);
}

float Heightmap::GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    const Heightmap* map = this;
    // Steps into the neighbour on that side when it has data, shifting the coordinate by the
    // neighbour's side length (entering below 0) or the one being left (leaving past the end).
    auto cross = [&](TerrainRenderer::Side side, int& coordinate, bool entering, bool alongX)
    {
        // Without a renderer, a neighbour or its heightmap the coordinate stays outside, and the
        // final GetHeight clamps it to the border of the map reached so far.
        const TerrainRenderer* neighbor = renderer != nullptr ? renderer->GetNeighbor(side) : nullptr;
        const Heightmap* next = neighbor != nullptr ? neighbor->GetHeightmap() : nullptr;
        if (next == nullptr)
            return;
        const Heightmap* measured = entering ? next : map;
        // One less than the sample count, because adjoining terrains share their border samples.
        // With 33 samples, x = -1 becomes 31 in the left neighbour, whose sample 32 is this
        // terrain's 0; x = 33 becomes 1 in the right one.
        const int span = (alongX ? measured->m_Width : measured->m_Height) - 1;
        coordinate += entering ? span : -span;
        // map and renderer are captured by reference, so the step along z starts from the terrain
        // reached along x and a corner arrives at the diagonal neighbour.
        map = next;
        renderer = neighbor;
    };
    // A diagonal sample is reached through two borders: X first, then Z from the renderer reached.
    if (x < 0)
        cross(TerrainRenderer::kLeft, x, true, true);
    if (x >= map->m_Width)
        cross(TerrainRenderer::kRight, x, false, true);
    if (y < 0)
        cross(TerrainRenderer::kBottom, y, true, false);
    if (y >= map->m_Height)
        cross(TerrainRenderer::kTop, y, false, false);
    // The height is scaled by the map that was reached, which may differ in scale from the one
    // where the read began.
    return map->GetHeight(x, y);
}

// Blends the four corner normals of the cell bilinearly, then normalises again because a mix of
// unit vectors is shorter than 1. Border normals here use clamped samples and ignore neighbouring
// terrains, unlike those of FillPatchVertices.
Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    const float fx = GridPlace(u, m_Width);
    const float fy = GridPlace(v, m_Height);
    const int x0 = int(fx);
    const int y0 = int(fy);
    const float tx = fx - float(x0);
    const float ty = fy - float(y0);
    const int x1 = ClampInt(x0 + 1, 0, std::max(m_Width - 1, 0));
    const int y1 = ClampInt(y0 + 1, 0, std::max(m_Height - 1, 0));
    const Vector3f a = CalculateNormalSobel(x0, y0);
    const Vector3f b = CalculateNormalSobel(x1, y0);
    const Vector3f c = CalculateNormalSobel(x0, y1);
    const Vector3f d = CalculateNormalSobel(x1, y1);
    return Normalize((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty);
}

float Heightmap::GetSteepness(float u, float v) const
{
    const Vector3f n = GetInterpolatedNormal(u, v);
    // The y of a unit normal is the cosine of the slope. Rounding can push it slightly past 1,
    // where acos returns NaN, hence the clamp. The factors convert radians to degrees: n.y =
    // 0.7071 gives 45.
    return std::acos(std::min(std::max(n.y, -1.0F), 1.0F)) * 0.5F / 3.14159265358979F * 360.0F;
}

// Patches of all levels lie in one array, finest level first. With 2 levels, level 1 starts at 16,
// so patch (1, 1) there is 1 + 16 + 1 * 2 = 19. A bad level gives -1, but x and y are not checked
// and must lie inside the level.
int Heightmap::GetPatchIndex(int x, int y, int level) const
{
    if (m_Levels < 0 || m_Levels > kMaxLevels || level < 0 || level > m_Levels)
        return -1;
    int offset = 0;
    for (int k = 0; k < level; ++k)
        offset += 1 << (2 * (m_Levels - k));
    return x + offset + y * (1 << (m_Levels - level));
}

// The inverse of GetPatchIndex, subtracting whole levels until the rest fits. With 2 levels, 19 -
// 16 = 3 falls into the 2 by 2 level and gives x = 1, y = 1, count = 2. For an index outside, the
// outputs keep their former values.
void Heightmap::GetPatchRegion(int index, int& x, int& y, int& count) const
{
    if (m_Levels < 0 || m_Levels > kMaxLevels || index < 0)
        return;
    int rest = index;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = 1 << (m_Levels - level);
        if (rest < n * n)
        {
            x = rest % n;
            y = rest / n;
            count = n;
            return;
        }
        rest -= n * n;
    }
}

// FillPatchVertices depends on this before it reads the sample array without range checks. All
// sizes must follow from the level count; a grid that merely has enough samples is not accepted.
bool Heightmap::IsConsistent() const
{
    if (m_Levels < 0 || m_Levels > kMaxLevels)
        return false;
    const int side = 16 * (1 << m_Levels) + 1;
    const size_t patches = size_t(PatchCountForLevels(m_Levels));
    return m_Width == side && m_Height == side && m_Heights.size() == size_t(side) * size_t(side) &&
           m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == patches * 2;
}

float Heightmap::GetMaximumHeightError(int x, int y, int level) const
{
    const int index = GetPatchIndex(x, y, level);
    if (index < 0 || size_t(index) >= m_PrecomputedError.size())
        return 0.0F;
    // Errors are stored for normalised heights and scaled on reading, so a new terrain height
    // needs no recomputation. A patch waiting after a delayed edit still holds infinity.
    return m_PrecomputedError[size_t(index)] * m_Scale.y;
}

// Finds how far the real samples lie from the coarse surface that this level draws. Level 0 draws
// each sample, so its error is 0; at level 2 only every fourth sample is a vertex, and those
// between are compared.
float Heightmap::ComputeMaximumHeightError(int x, int y, int level) const
{
    if (level == 0)
        return 0.0F;
    const int s = 1 << level;
    const int x0 = x * 16 * s;
    const int y0 = y * 16 * s;
    float largest = 0.0F;
    for (int cx = 0; cx < 16; ++cx)
        for (int cy = 0; cy < 16; ++cy)
        {
            const int bx = x0 + cx * s;
            const int by = y0 + cy * s;
            const float h00 = float(Sample(bx, by));
            const float h10 = float(Sample(bx + s, by));
            const float h01 = float(Sample(bx, by + s));
            const float h11 = float(Sample(bx + s, by + s));
            // The far row and column of the patch are measured in the cell before them.
            const int endX = cx == 15 ? s : s - 1;
            const int endY = cy == 15 ? s : s - 1;
            for (int fx = 0; fx <= endX; ++fx)
                for (int fy = 0; fy <= endY; ++fy)
                {
                    // The cell's corners are vertices of the coarse surface, where the difference
                    // is zero by construction.
                    if ((fx == 0 || fx == s) && (fy == 0 || fy == s))
                        continue;
                    const float sx = float(fx) / float(s);
                    const float sy = float(fy) / float(s);
                    // Bilinear surface through the four corners. With h00 = 0 and the others 4,
                    // the middle is 0 + 2 + 2 - 4 * 0.25 = 3; a real sample of 5 there means an
                    // error of 2.
                    const float surface = h00 + (h10 - h00) * sx + (h01 - h00) * sy + (h11 - h01 - h10 + h00) * sx * sy;
                    largest = std::max(largest, std::fabs(float(Sample(bx + fx, by + fy)) - surface));
                }
        }
    return largest * kNormalizeScale;
}

// Level 0 scans its 17 by 17 samples, the shared borders included. Higher levels merge four stored
// child ranges instead, so the children have to be current first; callers must go from level 0
// upwards.
void Heightmap::RecalculateMinMaxHeight(int x, int y, int level)
{
    const int index = GetPatchIndex(x, y, level);
    if (index < 0 || size_t(index) * 2 + 1 >= m_MinMaxPatchHeights.size())
        return;
    float lo, hi;
    if (level == 0)
    {
        int mn = 32767, mx = -32768;
        for (int i = 0; i <= 16; ++i)
            for (int j = 0; j <= 16; ++j)
            {
                const int h = Sample(x * 16 + i, y * 16 + j);
                mn = std::min(mn, h);
                mx = std::max(mx, h);
            }
        lo = float(mn) * kNormalizeScale;
        hi = float(mx) * kNormalizeScale;
    }
    else
    {
        // Starting from the opposite infinities lets the first child replace both limits.
        lo = std::numeric_limits<float>::infinity();
        hi = -std::numeric_limits<float>::infinity();
        for (int c = 0; c < 4; ++c)
        {
            // The low bit of c selects the child along x and the high bit along y, so c = 3 is (2x
            // + 1, 2y + 1) one level down.
            const int child = GetPatchIndex(2 * x + (c & 1), 2 * y + (c >> 1), level - 1);
            lo = std::min(lo, m_MinMaxPatchHeights[size_t(child) * 2]);
            hi = std::max(hi, m_MinMaxPatchHeights[size_t(child) * 2 + 1]);
        }
    }
    m_MinMaxPatchHeights[size_t(index) * 2] = lo;
    m_MinMaxPatchHeights[size_t(index) * 2 + 1] = hi;
}

void Heightmap::PrecomputeError(int xBase, int yBase, int width, int height, bool delayLodUpdate)
{
    if (size_t(GetPatchCount()) != m_PrecomputedError.size())
        return;
    const int xEnd = xBase + width;
    const int yEnd = yBase + height;
    // The ascending order is required: RecalculateMinMaxHeight builds a level's range from the one
    // below.
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = 1 << (m_Levels - level);
        const int step = 16 << level;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                // The limits are inclusive and a step wider than a patch, since border samples
                // belong to two patches. Editing only sample 32 at level 0 reaches patch 1 (16 +
                // 17 = 33, not below 32) and patch 2 (32, not above 33), but neither 0 nor 3.
                const bool touched = y * step <= yEnd && y * step + (17 << level) >= yBase && x * step <= xEnd &&
                                     x * step + (17 << level) >= xBase;
                if (!touched)
                    continue;
                // Infinity marks the error as pending for RecomputeInvalidPatches. The height
                // range is refreshed at once even then, because CalculateBounds must enclose the
                // new heights.
                m_PrecomputedError[size_t(GetPatchIndex(x, y, level))] =
                    delayLodUpdate ? std::numeric_limits<float>::infinity() : ComputeMaximumHeightError(x, y, level);
                RecalculateMinMaxHeight(x, y, level);
            }
    }
}

// Completes delayed edits: it computes the errors marked infinite and lists the indices of those
// patches in out. Finite errors are skipped, so a second call without an edit in between returns
// an empty list.
void Heightmap::RecomputeInvalidPatches(dynamic_array<int>& out)
{
    out.clear();
    if (size_t(GetPatchCount()) != m_PrecomputedError.size())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = 1 << (m_Levels - level);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const int index = GetPatchIndex(x, y, level);
                if (!(m_PrecomputedError[size_t(index)] >= std::numeric_limits<float>::infinity()))
                    continue;
                m_PrecomputedError[size_t(index)] = ComputeMaximumHeightError(x, y, level);
                RecalculateMinMaxHeight(x, y, level);
                out.push_back(index);
            }
    }
}

// Box in the terrain's own space. Patch x = 1 at level 0 with 2 units per cell has its centre at
// 1.5 * 16 * 2 = 48 and extent 16, so 32 to 64. A patch with no stored range is placed at height
// 0.
AABB Heightmap::CalculateBounds(int x, int y, int level) const
{
    const float s = float(16 << level);
    const int index = GetPatchIndex(x, y, level);
    float lo = 0.0F, hi = 0.0F;
    if (index >= 0 && size_t(index) * 2 + 1 < m_MinMaxPatchHeights.size())
    {
        lo = m_MinMaxPatchHeights[size_t(index) * 2] * m_Scale.y;
        hi = m_MinMaxPatchHeights[size_t(index) * 2 + 1] * m_Scale.y;
    }
    const Vector3f center((float(x) + 0.5F) * s * m_Scale.x, (lo + hi) * 0.5F, (float(y) + 0.5F) * s * m_Scale.z);
    // The minimum thickness keeps the box of a flat patch from having no volume.
    const Vector3f extent(s * m_Scale.x * 0.5F, std::max((hi - lo) * 0.5F, 0.0001F), s * m_Scale.z * 0.5F);
    return AABB(center, extent);
}

void Heightmap::FillPatchVertices(StridedOut<Vector3f> positions, int x, int y, int level) const
{
    const int s = 1 << level;
    const float heightScale = m_Scale.y * kNormalizeScale;
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j)
        {
            // Patch vertex to grid sample: at level 2, patch 1 and i = 3 give (16 + 3) * 4 = 76.
            // Sample clamps, so a patch outside the grid repeats border heights.
            const int sx = (16 * x + i) * s;
            const int sy = (16 * y + j) * s;
            positions.Write(i * 17 + j, Vector3f(float(sx) * m_Scale.x, float(Sample(sx, sy)) * heightScale,
                                                 float(sy) * m_Scale.z));
        }
}

void Heightmap::FillPatchVertices(StridedOut<Vector3f> positions, StridedOut<Vector3f> normals,
                                  StridedOut<Vector2f> uvs, int x, int y, int level,
                                  const TerrainRenderer* renderer) const
{
    // One of the grid's own patches: every sample it and its normals read lies in the grid.
    const bool direct = IsConsistent() && level >= 0 && level <= m_Levels && x >= 0 && y >= 0 &&
                        x < (1 << (m_Levels - level)) && y < (1 << (m_Levels - level));
    // The fast path below indexes m_Heights directly. Any doubt about the grid or the patch goes
    // to the slower version, whose reads are all clamped.
    if (!direct)
    {
        FillPatchVerticesChecked(positions, normals, uvs, x, y, level, renderer);
        return;
    }
    const int s = 1 << level;
    const float heightScale = m_Scale.y * kNormalizeScale;
    const float invW = m_Width > 1 ? 1.0F / float(m_Width - 1) : 0.0F;
    const float invH = m_Height > 1 ? 1.0F / float(m_Height - 1) : 0.0F;
    // Gradients are summed from integer samples, so the height scale and the cell size are applied
    // here in one factor. This corresponds to SobelNormal, which scales the heights first and then
    // divides by the cell size.
    const float dxScale = m_Scale.y * kNormalizeScale / m_Scale.x;
    const float dzScale = m_Scale.y * kNormalizeScale / m_Scale.z;
    // The values along Z are the same in every row.
    int rowSample[17];
    alignas(16) float rowZ[20] = {};
    alignas(16) float rowV[20] = {};
    for (int j = 0; j <= 16; ++j)
    {
        rowSample[j] = (16 * y + j) * s;
        rowZ[j] = float(rowSample[j]) * m_Scale.z;
        rowV[j] = float(rowSample[j]) * invH;
    }
    // The layout of a patch vertex buffer: position, normal and texture coordinate side by side.
    [[maybe_unused]] const bool interleaved =
        positions.stride == kInterleavedStride && normals.stride == kInterleavedStride &&
        uvs.stride == kInterleavedStride && normals.data == positions.data + 12 && uvs.data == positions.data + 24;
    // Interior normals need one more sample on each side. These flags keep the first and last
    // vertex along z out of the direct reads when no such sample exists in this column.
    const bool firstOnBorder = rowSample[0] == 0;
    const bool lastOnBorder = rowSample[16] == m_Height - 1;
    // First the heights and the gradients of the whole patch, then its normals in one pass, then
    // the border's normals and the vertices row by row.
    alignas(32) float py[kPaddedPatchValues] = {};
    alignas(32) int32_t dx[kPaddedPatchValues] = {};
    alignas(32) int32_t dz[kPaddedPatchValues] = {};
    for (int i = 0; i <= 16; ++i)
    {
        const int sx = (16 * x + i) * s;
        const int16_t* column = m_Heights.data() + size_t(sx) * size_t(m_Height);
        float* rowHeights = py + i * 17;
        int h = 0;
#if defined(__SSE2__)
        // Only at level 0 are a row's samples adjacent in memory; coarser levels skip samples and
        // use the scalar loop. That loop also always handles vertex 16, which is left after two
        // blocks of eight.
        if (s == 1)
            for (; h + 8 <= 16; h += 8)
            {
                const __m128i samples = Load8(column + rowSample[h]);
                const __m128 scale = _mm_set1_ps(heightScale);
                _mm_storeu_ps(rowHeights + h, _mm_mul_ps(_mm_cvtepi32_ps(WidenLow(samples)), scale));
                _mm_storeu_ps(rowHeights + h + 4, _mm_mul_ps(_mm_cvtepi32_ps(WidenHigh(samples)), scale));
            }
#endif
        for (; h <= 16; ++h)
            rowHeights[h] = float(column[rowSample[h]]) * heightScale;
        // Inside the grid the eight samples are read directly; the border (shared with a neighbour)
        // goes through the neighbour-aware reads on both sides alike, below.
        if (sx == 0 || sx == m_Width - 1)
            continue;
        // Columns are m_Height samples apart. The skip above ensures that both neighbouring
        // columns exist; rows it skips keep zero gradients and get their normals from
        // borderNormal.
        const int16_t* l = column - m_Height;
        const int16_t* r = column + m_Height;
        int32_t* rowDx = dx + i * 17;
        int32_t* rowDz = dz + i * 17;
        int j = firstOnBorder ? 1 : 0;
#if defined(__SSE2__)
        // At full resolution a row's samples are consecutive: eight at a time, reading no
        // further than the patch's last sample.
        if (s == 1)
            for (; j + 8 <= 16; j += 8)
                SobelGradients8(l + rowSample[j], column + rowSample[j], r + rowSample[j], rowDx + j, rowDz + j);
#endif
        // Continues where the blocks of eight stopped: from 9 if the row began at 1, or else from
        // 16. On the last border it ends at 15, because c + 1 would already be the first sample of
        // the next column.
        for (; j <= (lastOnBorder ? 15 : 16); ++j)
        {
            const int c = rowSample[j];
            rowDx[j] = r[c - 1] + 2 * r[c] + r[c + 1] - l[c - 1] - 2 * l[c] - l[c + 1];
            rowDz[j] = l[c + 1] + 2 * column[c + 1] + r[c + 1] - l[c - 1] - 2 * column[c - 1] - r[c - 1];
        }
    }
    alignas(32) float nx[kPaddedPatchValues];
    alignas(32) float ny[kPaddedPatchValues];
    alignas(32) float nz[kPaddedPatchValues];
    // The scales are negated because a normal leans away from rising ground, as with the -dx and
    // -dz in SobelNormal.
    SobelPatchNormals(dx, dz, -dxScale, -dzScale, nx, ny, nz);
    // Overwrites what the pass computed for a border vertex. Adjoining terrains read across the
    // shared edge in the same way, so that their lighting can meet without a visible seam.
    const auto borderNormal = [&](int k, int sx, int sy)
    {
        const Vector3f n = CalculateNormalSobelRespectingNeighbors(sx, sy, renderer);
        nx[k] = n.x;
        ny[k] = n.y;
        nz[k] = n.z;
    };
    for (int i = 0; i <= 16; ++i)
    {
        const int sx = (16 * x + i) * s;
        const float px = float(sx) * m_Scale.x;
        const float u = float(sx) * invW;
        const int row = i * 17;
        // The first and last columns lie on the border for their whole length. In the other
        // columns at most the two end vertices do.
        if (sx == 0 || sx == m_Width - 1)
            for (int j = 0; j <= 16; ++j)
                borderNormal(row + j, sx, rowSample[j]);
        else
        {
            if (firstOnBorder)
                borderNormal(row, sx, rowSample[0]);
            if (lastOnBorder)
                borderNormal(row + 16, sx, rowSample[16]);
        }
        // Each vertex written whole, its fields usually side by side.
        int j = 0;
#if defined(__SSE2__)
        // Covers vertices 0 to 15 in four steps. The last vertex is left to the loop below, so no
        // vector store goes past the end of the patch buffer; with another layout that loop writes
        // the whole row.
        if (interleaved)
            for (; j + 4 <= 16; j += 4)
                StoreInterleaved4(positions.data + size_t(row + j) * kInterleavedStride, px, py + row + j, rowZ + j,
                                  nx + row + j, ny + row + j, nz + row + j, u, rowV + j);
#endif
        for (; j <= 16; ++j)
        {
            positions.Write(row + j, Vector3f(px, py[row + j], rowZ[j]));
            normals.Write(row + j, Vector3f(nx[row + j], ny[row + j], nz[row + j]));
            uvs.Write(row + j, Vector2f(u, rowV[j]));
        }
    }
}

// Slower counterpart for grids that are not consistent or patches outside them. Every sample goes
// through Sample or the neighbour-aware read, so no index can leave the array.
void Heightmap::FillPatchVerticesChecked(StridedOut<Vector3f> positions, StridedOut<Vector3f> normals,
                                         StridedOut<Vector2f> uvs, int x, int y, int level,
                                         const TerrainRenderer* renderer) const
{
    // Selects the overload that writes positions only; the one with normals would lead straight
    // back here.
    FillPatchVertices(positions, x, y, level);
    const int s = 1 << level;
    // A grid without cells gets a factor of 0, so its texture coordinates are 0 and not the result
    // of a division by zero.
    const float invW = m_Width > 1 ? 1.0F / float(m_Width - 1) : 0.0F;
    const float invH = m_Height > 1 ? 1.0F / float(m_Height - 1) : 0.0F;
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j)
        {
            const int sx = (16 * x + i) * s;
            const int sy = (16 * y + j) * s;
            uvs.Write(i * 17 + j, Vector2f(float(sx) * invW, float(sy) * invH));
            normals.Write(i * 17 + j, CalculateNormalSobelRespectingNeighbors(sx, sy, renderer));
        }
}
