#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include "Runtime/Animation/Playables/AnimationNodeState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/HumanPoseLayers.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace va = velkran::animation;

namespace
{
// Positions, scales and floats are rows of plain float lanes: a run of them blends lane by lane,
// which the compiler turns into vector code.
template<class T>
constexpr size_t kFloatLanes = std::is_same_v<T, float>      ? 1
                               : std::is_same_v<T, Vector3f> ? 3
                                                             : 0;
static_assert(sizeof(Vector3f) == 3 * sizeof(float) && std::is_standard_layout_v<Vector3f>);

template<class T>
float* Lanes(T* rows)
{
    return reinterpret_cast<float*>(rows);
}
template<class T>
const float* Lanes(const T* rows)
{
    return reinterpret_cast<const float*>(rows);
}

// The blends go four lanes at a time, or eight on a processor with AVX2: the same operations lane
// by lane (no fused multiply-add), so the same bits either way.
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef int32_t Int8 __attribute__((vector_size(32)));
#define ANIMATION_BLEND_WIDE __attribute__((target("avx2")))
#define ANIMATION_BLEND_INLINE __attribute__((always_inline))

std::atomic<bool> g_WideBlendLanesAllowed{true};

bool WideBlendLanes()
{
    static const bool s_Has = __builtin_cpu_supports("avx2");
    return s_Has && g_WideBlendLanesAllowed.load(std::memory_order_relaxed);
}

template<class V>
constexpr size_t kWidth = sizeof(V) / sizeof(float);

// Every lane of lanes set to value (filled in place: an eight-lane vector is not returned from a
// function built without AVX).
template<class V, class E>
ANIMATION_BLEND_INLINE inline void Broadcast(V& lanes, E value)
{
    for (size_t j = 0; j < kWidth<V>; ++j)
        lanes[j] = value;
}

// V's lanes at a time (count a multiple of its width): a = a + (b - c) * w, with c = a when c is
// null; with Add, a = a + b * w (c unread).
template<class V, bool Add = false>
ANIMATION_BLEND_INLINE inline void BlendLanes(float* a, const float* b, const float* c, size_t count, float w)
{
    V weight;
    Broadcast(weight, w);
#pragma GCC unroll 8
    for (size_t k = 0; k < count; k += kWidth<V>)
    {
        V x, y, z;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        if constexpr (Add)
            x = x + y * weight;
        else
        {
            if (c != nullptr)
                std::memcpy(&z, c + k, sizeof z);
            else
                z = x;
            x = x + (y - z) * weight;
        }
        std::memcpy(a + k, &x, sizeof x);
    }
}

// Walks count values by runs of eight: run(i) takes the run from i whole when it can (true),
// else its values go one by one, as do the last ones short of a run.
template<class Run, class One>
ANIMATION_BLEND_INLINE inline void WalkRuns(size_t count, Run run, One one)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        if (run(i))
            continue;
        for (size_t k = i; k < i + 8; ++k)
            one(k);
    }
    for (; i < count; ++i)
        one(i);
}

// The section loops run over raw rows with the blend inlined: the values of a layer are walked
// once per layer on the Animator's job, so a call per value would cost more than the blend.
template<bool OnlyWritten, class V, class T, class Lerp>
ANIMATION_BLEND_INLINE inline void FadeRows(T* __restrict values, uint8_t* __restrict mask, const T* __restrict next,
                                            const uint8_t* __restrict nextMask, const T* __restrict defaults,
                                            size_t count, float weight, Lerp lerp)
{
    const auto one = [&](size_t i) ANIMATION_BLEND_INLINE
    {
        const bool had = mask[i] != 0;
        const bool comes = nextMask[i] != 0;
        if (!comes && (OnlyWritten || !had))
            return;
        values[i] = lerp(had ? values[i] : defaults[i], comes ? next[i] : defaults[i], weight);
        mask[i] = 1;
    };
    WalkRuns(
        count,
        [&](size_t i) ANIMATION_BLEND_INLINE
        {
            // Runs both sides wrote blend without a test per value.
            if (!AllEightSet(mask + i) || !AllEightSet(nextMask + i))
                return false;
            if constexpr (kFloatLanes<T> != 0 && Lerp::kLinear)
            {
                BlendLanes<V>(Lanes(values + i), Lanes(next + i), nullptr, 8 * kFloatLanes<T>, weight);
            }
            else
            {
                for (size_t k = i; k < i + 8; ++k)
                    values[k] = lerp(values[k], next[k], weight);
            }
            return true;
        },
        one);
}

template<bool OnlyWritten, class T, class Lerp>
ANIMATION_BLEND_WIDE void FadeRowsWide(T* __restrict values, uint8_t* __restrict mask, const T* __restrict next,
                                       const uint8_t* __restrict nextMask, const T* __restrict defaults, size_t count,
                                       float weight, Lerp lerp)
{
    FadeRows<OnlyWritten, Float8>(values, mask, next, nextMask, defaults, count, weight, lerp);
}

template<bool OnlyWritten, class T, class Lerp>
void FadeRowsOf(T* __restrict values, uint8_t* __restrict mask, const T* __restrict next,
                const uint8_t* __restrict nextMask, const T* __restrict defaults, size_t count, float weight, Lerp lerp)
{
    if constexpr (kFloatLanes<T> != 0 && Lerp::kLinear)
    {
        if (WideBlendLanes())
        {
            FadeRowsWide<OnlyWritten>(values, mask, next, nextMask, defaults, count, weight, lerp);
            return;
        }
    }
    FadeRows<OnlyWritten, Float4>(values, mask, next, nextMask, defaults, count, weight, lerp);
}

template<class T, class Lerp>
void FadeSection(velkran::ValueSection<T>& values, velkran::ValueSection<uint8_t>& mask,
                 const velkran::ValueSection<T>& next, const velkran::ValueSection<uint8_t>& nextMask,
                 const velkran::ValueSection<T>& defaults, float weight, Lerp lerp, bool onlyWritten)
{
    const size_t count = std::min({values.size(), mask.size(), next.size(), nextMask.size(), defaults.size()});
    if (onlyWritten && weight >= 1.0f)
    {
        // A layer laid at full weight replaces what it wrote: a blend by 1 would round it.
        for (size_t i = 0; i < count; ++i)
        {
            if (nextMask[i] == 0)
                continue;
            values[i] = next[i];
            mask[i] = 1;
        }
        return;
    }
    if (onlyWritten)
        FadeRowsOf<true>(values.data(), mask.data(), next.data(), nextMask.data(), defaults.data(), count, weight,
                         lerp);
    else
        FadeRowsOf<false>(values.data(), mask.data(), next.data(), nextMask.data(), defaults.data(), count, weight,
                          lerp);
}

template<class T, class Lerp>
void FadeSectionToDefaults(velkran::ValueSection<T>& values, const velkran::ValueSection<uint8_t>& mask,
                           const velkran::ValueSection<T>& defaults, float weight, Lerp lerp)
{
    const size_t count = std::min({values.size(), mask.size(), defaults.size()});
    T* rows = values.data();
    const uint8_t* written = mask.data();
    const T* base = defaults.data();
    for (size_t i = 0; i < count; ++i)
    {
        if (written[i] != 0)
            rows[i] = lerp(rows[i], base[i], weight);
    }
}

// Adds weight times a layer's values (differences from its reference poses) to the values it wrote.
template<class V, class T>
ANIMATION_BLEND_INLINE inline void AddRows(T* __restrict rows, uint8_t* __restrict written, const T* __restrict from,
                                           const uint8_t* __restrict comes, const T* __restrict base, size_t count,
                                           float weight)
{
    const auto one = [&](size_t i) ANIMATION_BLEND_INLINE
    {
        if (comes[i] == 0)
            return;
        rows[i] = (written[i] != 0 ? rows[i] : base[i]) + from[i] * weight;
        written[i] = 1;
    };
    WalkRuns(
        count,
        [&](size_t i) ANIMATION_BLEND_INLINE
        {
            if (!AllEightSet(written + i) || !AllEightSet(comes + i))
                return false;
            BlendLanes<V, true>(Lanes(rows + i), Lanes(from + i), nullptr, 8 * kFloatLanes<T>, weight);
            return true;
        },
        one);
}

template<class T>
ANIMATION_BLEND_WIDE void AddRowsWide(T* __restrict rows, uint8_t* __restrict written, const T* __restrict from,
                                      const uint8_t* __restrict comes, const T* __restrict base, size_t count,
                                      float weight)
{
    AddRows<Float8>(rows, written, from, comes, base, count, weight);
}

template<class T>
void AddSection(velkran::ValueSection<T>& values, velkran::ValueSection<uint8_t>& mask,
                const velkran::ValueSection<T>& layer, const velkran::ValueSection<uint8_t>& layerMask,
                const velkran::ValueSection<T>& defaults, float weight)
{
    const size_t count = std::min({values.size(), mask.size(), layer.size(), layerMask.size(), defaults.size()});
    if (WideBlendLanes())
        AddRowsWide(values.data(), mask.data(), layer.data(), layerMask.data(), defaults.data(), count, weight);
    else
        AddRows<Float4>(values.data(), mask.data(), layer.data(), layerMask.data(), defaults.data(), count, weight);
}

// An additive layer's rotations over what is there (the default where nothing is): each it wrote
// turns the value by the layer's rotation weighted (its vector part times the weight, normalised),
// the product not normalised.
void AddRotationSection(velkran::ValueSection<Quaternionf>& values, velkran::ValueSection<uint8_t>& mask,
                        const velkran::ValueSection<Quaternionf>& layer,
                        const velkran::ValueSection<uint8_t>& layerMask,
                        const velkran::ValueSection<Quaternionf>& defaults, float weight)
{
    const size_t count = std::min({values.size(), mask.size(), layer.size(), layerMask.size(), defaults.size()});
    for (size_t i = 0; i < count; ++i)
    {
        if (layerMask[i] == 0)
            continue;
        const Quaternionf& q = layer[i];
        const Quaternionf turn = va::NormalizeFast(Quaternionf(q.x * weight, q.y * weight, q.z * weight, q.w));
        values[i] = (mask[i] != 0 ? values[i] : defaults[i]) * turn;
        mask[i] = 1;
    }
}

// An additive layer's integers: the layer's where its weight passes one half, else what is there
// (the default where nothing is).
void AddIntSection(velkran::ValueSection<int32_t>& values, velkran::ValueSection<uint8_t>& mask,
                   const velkran::ValueSection<int32_t>& layer, const velkran::ValueSection<uint8_t>& layerMask,
                   const velkran::ValueSection<int32_t>& defaults, float weight)
{
    const size_t count = std::min({values.size(), mask.size(), layer.size(), layerMask.size(), defaults.size()});
    for (size_t i = 0; i < count; ++i)
    {
        if (layerMask[i] == 0)
            continue;
        values[i] = weight > 0.5f ? layer[i] : mask[i] != 0 ? values[i] : defaults[i];
        mask[i] = 1;
    }
}

// 0x01 in each byte of eight that is not 0, else 0.
uint64_t NonZeroBytes(uint64_t bytes)
{
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    return ((((bytes & kLow7) + kLow7) | bytes) >> 7) & 0x0101010101010101ULL;
}
constexpr uint64_t kAllEight = 0x0101010101010101ULL;

// mask = mask AND allowed, eight bytes a step (bytes past allowed's end stay as they are).
void AndSection(velkran::ValueSection<uint8_t>& mask, const velkran::ValueSection<uint8_t>& allowed)
{
    const size_t count = std::min(mask.size(), allowed.size());
    uint8_t* written = mask.data();
    const uint8_t* kept = allowed.data();
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t a, b;
        std::memcpy(&a, written + i, sizeof a);
        std::memcpy(&b, kept + i, sizeof b);
        const uint64_t both = NonZeroBytes(a) & NonZeroBytes(b);
        std::memcpy(written + i, &both, sizeof both);
    }
    for (; i < count; ++i)
        written[i] = uint8_t((written[i] != 0) & (kept[i] != 0));
}

// Bit v of the index set: value v of four taken (all ones), else 0.
struct ValueSelections
{
    int32_t of[16][4];
    constexpr ValueSelections() : of()
    {
        for (uint32_t pattern = 0; pattern < 16; ++pattern)
            for (uint32_t value = 0; value < 4; ++value)
                of[pattern][value] = ((pattern >> value) & 1u) != 0 ? -1 : 0;
    }
};
constexpr ValueSelections kValueSelections{};

// Eight lanes at a time: lane j of vector k of a run of eight values of L lanes is value (8k + j) / L's.
template<size_t L>
struct ValueBits
{
    int32_t of[L][8];
    constexpr ValueBits() : of()
    {
        for (size_t k = 0; k < L; ++k)
            for (size_t j = 0; j < 8; ++j)
                of[k][j] = int32_t(1u << ((8 * k + j) / L));
    }
};
template<size_t L>
constexpr ValueBits<L> kValueBits{};

// How a masked layer's values go over the output's: blended from what is there towards them,
// added (by the weight: they are differences from reference poses), or copied (an override at
// full weight).
enum class LayMode
{
    kOverride,
    kAdditive,
    kCopy
};

// A run of eight values of L lanes each, on the lanes of the values taken (bit v of taken: value
// v), a kept elsewhere: a = a + (b - a) * w, a = a + b * w or a = b, by mode.
template<LayMode Mode, size_t L, class V>
ANIMATION_BLEND_INLINE inline void BlendTakenRun(float* a, const float* b, uint32_t taken, float w)
{
    using Lanes = std::conditional_t<sizeof(V) == sizeof(Float4), Int4, Int8>;
    constexpr size_t kVectors = 8 * L / kWidth<V>;
    Lanes lanes[kVectors];
    if constexpr (sizeof(V) == sizeof(Float8))
    {
        Lanes run;
        Broadcast(run, int32_t(taken));
#pragma GCC unroll 3
        for (size_t k = 0; k < L; ++k)
        {
            Lanes bits;
            std::memcpy(&bits, kValueBits<L>.of[k], sizeof bits);
            lanes[k] = (run & bits) != 0;
        }
    }
    else
    {
#pragma GCC unroll 2
        for (size_t half = 0; half < 2; ++half)
        {
            Int4 values;
            std::memcpy(&values, kValueSelections.of[(taken >> (4 * half)) & 15u], sizeof values);
            if constexpr (L == 1)
                lanes[half] = values;
            else
            {
                lanes[3 * half] = __builtin_shufflevector(values, values, 0, 0, 0, 1);
                lanes[3 * half + 1] = __builtin_shufflevector(values, values, 1, 1, 2, 2);
                lanes[3 * half + 2] = __builtin_shufflevector(values, values, 2, 3, 3, 3);
            }
        }
    }
    V negative;
    Broadcast(negative, -w);
    constexpr size_t kStep = kWidth<V>;
#pragma GCC unroll 6
    for (size_t k = 0; k < kVectors; ++k)
    {
        V x, y;
        std::memcpy(&x, a + kStep * k, sizeof x);
        std::memcpy(&y, b + kStep * k, sizeof y);
        if constexpr (Mode == LayMode::kCopy)
            x = lanes[k] != 0 ? y : x;
        else
        {
            // a - (b - a) * -w is a + (b - a) * w bit for bit, as a - b * -w is a + b * w; a lane not
            // taken subtracts +0, which leaves every value as it was (-0 and NaN too), so no select
            // is needed.
            V moved = y;
            if constexpr (Mode != LayMode::kAdditive)
                moved = y - x;
            const Lanes step = reinterpret_cast<Lanes>(moved * negative) & lanes[k];
            x = x - reinterpret_cast<V>(step);
        }
        std::memcpy(a + kStep * k, &x, sizeof x);
    }
}

// A masked layer's rows laid over the output's: the layer's mask ANDed with the allowed values in
// place, then each value both allow blended as FadeRows<true> (override) or AddRows (additive) do,
// or copied as FadeSection does at full weight. Where the output wrote a whole run of eight (or
// the values are copied), the run's taken values go lane-wise, V's lanes at a time.
template<LayMode Mode, class V, class T>
ANIMATION_BLEND_INLINE inline void
LayMaskedRows(T* __restrict rows, uint8_t* __restrict written, const T* __restrict from, uint8_t* __restrict comes,
              const uint8_t* __restrict allowed, const T* __restrict base, size_t count, float weight)
{
    constexpr size_t kLanes = kFloatLanes<T>;
    static_assert(kLanes != 0);
    const auto one = [&](size_t i) ANIMATION_BLEND_INLINE
    {
        comes[i] = uint8_t((comes[i] != 0) & (allowed[i] != 0));
        if (comes[i] == 0)
            return;
        if constexpr (Mode == LayMode::kCopy)
            rows[i] = from[i];
        else if constexpr (Mode == LayMode::kAdditive)
            rows[i] = (written[i] != 0 ? rows[i] : base[i]) + from[i] * weight;
        else
        {
            const T was = written[i] != 0 ? rows[i] : base[i];
            rows[i] = was + (from[i] - was) * weight;
        }
        written[i] = 1;
    };
    WalkRuns(
        count,
        [&](size_t i) ANIMATION_BLEND_INLINE
        {
            uint64_t wrote, may;
            std::memcpy(&wrote, comes + i, sizeof wrote);
            std::memcpy(&may, allowed + i, sizeof may);
            const uint64_t both = NonZeroBytes(wrote) & NonZeroBytes(may);
            std::memcpy(comes + i, &both, sizeof both);
            if (both == 0)
                return true;
            const uint32_t taken = uint32_t((both * 0x0102040810204080ULL) >> 56);
            if constexpr (Mode == LayMode::kCopy)
            {
                BlendTakenRun<Mode, kLanes, V>(Lanes(rows + i), Lanes(from + i), taken, weight);
                // The bytes taken become 1, the others stay.
                uint64_t had;
                std::memcpy(&had, written + i, sizeof had);
                had = (had & ~(both * 0xffu)) | both;
                std::memcpy(written + i, &had, sizeof had);
                return true;
            }
            if (!AllEightSet(written + i))
                return false;
            BlendTakenRun<Mode, kLanes, V>(Lanes(rows + i), Lanes(from + i), taken, weight);
            return true;
        },
        one);
}

template<LayMode Mode, class T>
ANIMATION_BLEND_WIDE void LayMaskedRowsWide(T* __restrict rows, uint8_t* __restrict written, const T* __restrict from,
                                            uint8_t* __restrict comes, const uint8_t* __restrict allowed,
                                            const T* __restrict base, size_t count, float weight)
{
    LayMaskedRows<Mode, Float8>(rows, written, from, comes, allowed, base, count, weight);
}

template<LayMode Mode, class T>
void LayMaskedRowsOf(T* rows, uint8_t* written, const T* from, uint8_t* comes, const uint8_t* allowed, const T* base,
                     size_t count, float weight)
{
    if (WideBlendLanes())
        LayMaskedRowsWide<Mode>(rows, written, from, comes, allowed, base, count, weight);
    else
        LayMaskedRows<Mode, Float4>(rows, written, from, comes, allowed, base, count, weight);
}

template<class T>
bool LayMaskedSection(velkran::ValueSection<T>& values, velkran::ValueSection<uint8_t>& mask,
                      const velkran::ValueSection<T>& layer, velkran::ValueSection<uint8_t>& layerMask,
                      const velkran::ValueSection<uint8_t>& allowed, const velkran::ValueSection<T>& defaults,
                      float weight, bool additive)
{
    const size_t count = values.size();
    // Sections of another length go the value-by-value way.
    if (mask.size() != count || layer.size() != count || layerMask.size() != count || allowed.size() != count ||
        defaults.size() != count)
        return false;
    if (additive)
        LayMaskedRowsOf<LayMode::kAdditive>(values.data(), mask.data(), layer.data(), layerMask.data(), allowed.data(),
                                            defaults.data(), count, weight);
    else if (weight >= 1.0f)
        LayMaskedRowsOf<LayMode::kCopy>(values.data(), mask.data(), layer.data(), layerMask.data(), allowed.data(),
                                        defaults.data(), count, weight);
    else
        LayMaskedRowsOf<LayMode::kOverride>(values.data(), mask.data(), layer.data(), layerMask.data(), allowed.data(),
                                            defaults.data(), count, weight);
    return true;
}

struct LerpVector
{
    static constexpr bool kLinear = true;
    Vector3f operator()(const Vector3f& a, const Vector3f& b, float t) const
    {
        return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    }
};

struct LerpRotation
{
    static constexpr bool kLinear = false;
    Quaternionf operator()(const Quaternionf& a, Quaternionf b, float t) const
    {
        // The shorter way round, then normalised.
        if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
            b = Quaternionf(-b.x, -b.y, -b.z, -b.w);
        Quaternionf q(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return length > 0.0f ? Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length) : a;
    }
};

struct LerpFloat
{
    static constexpr bool kLinear = true;
    float operator()(float a, float b, float t) const { return a + (b - a) * t; }
};

struct LerpInt
{
    static constexpr bool kLinear = false;
    int32_t operator()(int32_t a, int32_t b, float t) const { return t < 0.5f ? a : b; }
};
} // namespace

void AllowWideBlendLanes(bool allowed)
{
    g_WideBlendLanesAllowed.store(allowed, std::memory_order_relaxed);
}

void FadeNodeValues(AnimationNodeState& output, const velkran::ValueArray& next,
                    const velkran::ValueArrayMask& nextMask, const velkran::ValueArray& defaults, float weight,
                    bool onlyWritten)
{
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    FadeSection(values.m_PositionValues, mask.m_PositionValues, next.m_PositionValues, nextMask.m_PositionValues,
                defaults.m_PositionValues, weight, LerpVector{}, onlyWritten);
    FadeSection(values.m_QuaternionValues, mask.m_QuaternionValues, next.m_QuaternionValues,
                nextMask.m_QuaternionValues, defaults.m_QuaternionValues, weight, LerpRotation{}, onlyWritten);
    FadeSection(values.m_ScaleValues, mask.m_ScaleValues, next.m_ScaleValues, nextMask.m_ScaleValues,
                defaults.m_ScaleValues, weight, LerpVector{}, onlyWritten);
    FadeSection(values.m_FloatValues, mask.m_FloatValues, next.m_FloatValues, nextMask.m_FloatValues,
                defaults.m_FloatValues, weight, LerpFloat{}, onlyWritten);
    FadeSection(values.m_IntValues, mask.m_IntValues, next.m_IntValues, nextMask.m_IntValues, defaults.m_IntValues,
                weight, LerpInt{}, onlyWritten);
}

void FadeNodeRotations(AnimationNodeState& output, const velkran::ValueArray& next,
                       const velkran::ValueArrayMask& nextMask, const velkran::ValueArray& defaults, float weight)
{
    FadeSection(output.m_Values->m_QuaternionValues, output.m_Mask->m_QuaternionValues, next.m_QuaternionValues,
                nextMask.m_QuaternionValues, defaults.m_QuaternionValues, weight, LerpRotation{}, true);
}

void AddNodeValues(AnimationNodeState& output, const velkran::ValueArray& layer,
                   const velkran::ValueArrayMask& layerMask, const velkran::ValueArray& defaults, float weight)
{
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    AddSection(values.m_PositionValues, mask.m_PositionValues, layer.m_PositionValues, layerMask.m_PositionValues,
               defaults.m_PositionValues, weight);
    AddSection(values.m_ScaleValues, mask.m_ScaleValues, layer.m_ScaleValues, layerMask.m_ScaleValues,
               defaults.m_ScaleValues, weight);
    AddSection(values.m_FloatValues, mask.m_FloatValues, layer.m_FloatValues, layerMask.m_FloatValues,
               defaults.m_FloatValues, weight);
    AddRotationSection(values.m_QuaternionValues, mask.m_QuaternionValues, layer.m_QuaternionValues,
                       layerMask.m_QuaternionValues, defaults.m_QuaternionValues, weight);
    AddIntSection(values.m_IntValues, mask.m_IntValues, layer.m_IntValues, layerMask.m_IntValues, defaults.m_IntValues,
                  weight);
}

void LayMaskedNodeValues(AnimationNodeState& output, const velkran::ValueArray& layer,
                         velkran::ValueArrayMask& layerMask, const velkran::ValueArrayMask& allowed,
                         const velkran::ValueArray& defaults, float weight, bool additive)
{
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    const auto section =
        [&](auto& rows, auto& written, const auto& from, auto& comes, const auto& may, const auto& base, auto lerp)
    {
        if (LayMaskedSection(rows, written, from, comes, may, base, weight, additive))
            return;
        AndSection(comes, may);
        if (additive)
            AddSection(rows, written, from, comes, base, weight);
        else
            FadeSection(rows, written, from, comes, base, weight, lerp, true);
    };
    section(values.m_PositionValues, mask.m_PositionValues, layer.m_PositionValues, layerMask.m_PositionValues,
            allowed.m_PositionValues, defaults.m_PositionValues, LerpVector{});
    section(values.m_ScaleValues, mask.m_ScaleValues, layer.m_ScaleValues, layerMask.m_ScaleValues,
            allowed.m_ScaleValues, defaults.m_ScaleValues, LerpVector{});
    section(values.m_FloatValues, mask.m_FloatValues, layer.m_FloatValues, layerMask.m_FloatValues,
            allowed.m_FloatValues, defaults.m_FloatValues, LerpFloat{});
    // Rotations and integers go one by one whatever the mask.
    AndSection(layerMask.m_QuaternionValues, allowed.m_QuaternionValues);
    AndSection(layerMask.m_IntValues, allowed.m_IntValues);
    if (additive)
    {
        AddRotationSection(values.m_QuaternionValues, mask.m_QuaternionValues, layer.m_QuaternionValues,
                           layerMask.m_QuaternionValues, defaults.m_QuaternionValues, weight);
        AddIntSection(values.m_IntValues, mask.m_IntValues, layer.m_IntValues, layerMask.m_IntValues,
                      defaults.m_IntValues, weight);
        return;
    }
    FadeSection(values.m_QuaternionValues, mask.m_QuaternionValues, layer.m_QuaternionValues,
                layerMask.m_QuaternionValues, defaults.m_QuaternionValues, weight, LerpRotation{}, true);
    FadeSection(values.m_IntValues, mask.m_IntValues, layer.m_IntValues, layerMask.m_IntValues, defaults.m_IntValues,
                weight, LerpInt{}, true);
}

void FadeNodeValuesToDefaults(AnimationNodeState& output, const velkran::ValueArray& defaults, float weight)
{
    velkran::ValueArray& values = *output.m_Values;
    const velkran::ValueArrayMask& mask = *output.m_Mask;
    FadeSectionToDefaults(values.m_PositionValues, mask.m_PositionValues, defaults.m_PositionValues, weight,
                          LerpVector{});
    FadeSectionToDefaults(values.m_QuaternionValues, mask.m_QuaternionValues, defaults.m_QuaternionValues, weight,
                          LerpRotation{});
    FadeSectionToDefaults(values.m_ScaleValues, mask.m_ScaleValues, defaults.m_ScaleValues, weight, LerpVector{});
    FadeSectionToDefaults(values.m_FloatValues, mask.m_FloatValues, defaults.m_FloatValues, weight, LerpFloat{});
    FadeSectionToDefaults(values.m_IntValues, mask.m_IntValues, defaults.m_IntValues, weight, LerpInt{});
}

void AnimationMixerPlayable::AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant)
{
    velkran::memory::Allocator& allocator = MemoryAllocator();
    const bool values = constant.m_DefaultValues == nullptr ||
                        velkran::AllocateValueArrayCopy(m_InputValues, *constant.m_DefaultValues, allocator);
    const bool mask = constant.m_ValuesConstant == nullptr ||
                      velkran::AllocateValueArrayMask(m_InputMask, *constant.m_ValuesConstant, allocator);
    if (constant.m_DefaultValues == nullptr)
        m_InputValues = velkran::ValueArray();
    if (constant.m_ValuesConstant == nullptr)
        m_InputMask = velkran::ValueArrayMask();
    m_WorkspaceRefused = !values || !mask;
    if (m_WorkspaceRefused)
    {
        m_InputValues = velkran::ValueArray();
        m_InputMask = velkran::ValueArrayMask();
        ReportMemoryRefused();
    }
    AnimationPlayable::AnimationPlayableAllocateRecursive(constant);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                              AnimationNodeState& output)
{
    // A human's root is blended even without a generic root.
    va::MotionOutput* motion = constant.m_GenericRootMotion || constant.m_IsHuman ? output.m_MotionOutput : nullptr;
    const bool generic = constant.m_GenericRootMotion;
    // A mixer blends every part of a human's motion: masks are the layers'.
    const va::HumanPartMask kFullBody = va::HumanPartMask::FullBody();
    if (motion != nullptr)
        va::MotionOutputBlendBegin(m_MixMotion);
    velkran::human::HumanPose* pose = constant.m_IsHuman ? output.m_HumanPose : nullptr;
    if (pose != nullptr)
        velkran::human::HumanPoseBlendBegin(m_MixHumanPose);
    velkran::human::HumanPose* base = pose != nullptr ? output.m_HumanPoseBase : nullptr;
    if (base != nullptr)
        velkran::human::HumanPoseBlendBegin(m_MixHumanPoseBase);
    float total = 0.0f;
    int blended = 0;
    const std::span<const InputPort> inputs = InputPorts();
    for (size_t port = 0; port < inputs.size(); ++port)
    {
        const float weight = inputs[port].weight;
        AnimationPlayable* input = weight > 0.0f ? AnimationInputNode(*this, port) : nullptr;
        if (input == nullptr)
            continue;
        total += weight;
        if (motion != nullptr)
            va::MotionOutputClear(m_InputMotion);
        if (total == weight)
        {
            AnimationNodeState direct = output;
            direct.m_MotionOutput = motion != nullptr ? &m_InputMotion : nullptr;
            input->ProcessAnimation(constant, direct);
            if (pose != nullptr)
                velkran::human::HumanPoseBlendNode(m_MixHumanPose, *pose, weight);
            if (base != nullptr)
                velkran::human::HumanPoseBlendNode(m_MixHumanPoseBase, *base, weight);
            ++blended;
        }
        else if (constant.m_DefaultValues != nullptr && !m_WorkspaceRefused)
        {
            AnimationNodeState later;
            later.m_Values = &m_InputValues;
            later.m_Mask = &m_InputMask;
            later.m_MotionOutput = motion != nullptr ? &m_InputMotion : nullptr;
            later.m_HumanPose = pose != nullptr ? &m_InputHumanPose : nullptr;
            later.m_HumanPoseBase = base != nullptr ? &m_InputHumanPoseBase : nullptr;
            later.m_ApplyFootIK = output.m_ApplyFootIK;
            AnimationPlayableEvaluateBegin(later);
            input->ProcessAnimation(constant, later);
            FadeNodeValues(output, m_InputValues, m_InputMask, *constant.m_DefaultValues, weight / total, false);
            if (pose != nullptr)
                velkran::human::HumanPoseBlendNode(m_MixHumanPose, m_InputHumanPose, weight);
            if (base != nullptr)
                velkran::human::HumanPoseBlendNode(m_MixHumanPoseBase, m_InputHumanPoseBase, weight);
            ++blended;
        }
        if (motion != nullptr)
            va::MotionOutputBlendNode(m_MixMotion, m_InputMotion, weight, generic, constant.m_IsHuman, kFullBody);
    }
    if (total == 0.0f)
    {
        // Nothing weighted (or no input an animation node): nothing written, no motion, no pose;
        // the output keeps nothing of what it held.
        AnimationPlayableEvaluateBegin(output);
        return;
    }
    // Weights short of 1 leave the rest to the defaults.
    if (total < 1.0f && constant.m_DefaultValues != nullptr)
        FadeNodeValuesToDefaults(output, *constant.m_DefaultValues, 1.0f - total);
    // The pose likewise towards the neutral pose; one whole input stays as it wrote itself.
    if (pose != nullptr && !(blended == 1 && total == 1.0f))
    {
        velkran::human::HumanPoseBlendEnd(m_MixHumanPose, total);
        velkran::human::HumanPoseCopyBody(*pose, m_MixHumanPose);
        if (base != nullptr)
        {
            velkran::human::HumanPoseBlendEnd(m_MixHumanPoseBase, total);
            velkran::human::HumanPoseCopyBody(*base, m_MixHumanPoseBase);
        }
    }
    if (motion == nullptr)
        return;
    va::MotionOutputBlendEnd(m_MixMotion, generic, constant.m_IsHuman, kFullBody, total);
    va::MotionOutputCopy(*motion, m_MixMotion, generic, constant.m_IsHuman, kFullBody);
}

AnimationPosePlayable::~AnimationPosePlayable()
{
    DestroyAnimationNodeState(m_State, MemoryAllocator());
}

void AnimationPosePlayable::AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant)
{
    // Sized once, so that a capture copies in place; a pose already captured is kept.
    velkran::memory::Allocator& allocator = MemoryAllocator();
    AnimationNodeState* state = nullptr;
    if (constant.m_ValuesConstant != nullptr)
    {
        state = CreateAnimationNodeState(*constant.m_ValuesConstant, constant.m_GenericRootMotion, constant.m_IsHuman,
                                         false, allocator);
        if (state == nullptr)
            ReportMemoryRefused();
    }
    if (state != nullptr && m_HasPose && m_State != nullptr)
    {
        *state->m_Values = *m_State->m_Values;
        *state->m_Mask = *m_State->m_Mask;
        if (m_HasHumanPose && state->m_HumanPose != nullptr)
            *state->m_HumanPose = *m_State->m_HumanPose;
        if (m_HasHumanPoseBase && state->m_HumanPoseBase != nullptr)
            *state->m_HumanPoseBase = *m_State->m_HumanPoseBase;
    }
    if (state == nullptr || state->m_HumanPose == nullptr)
        m_HasHumanPose = m_HasHumanPoseBase = false;
    if (state == nullptr)
        m_HasPose = false;
    DestroyAnimationNodeState(m_State, allocator);
    m_State = state;
}

void AnimationPosePlayable::Capture(const velkran::ValueArray& values, const velkran::ValueArrayMask& mask,
                                    const velkran::human::HumanPose* humanPose,
                                    const velkran::human::HumanPose* humanPoseBase)
{
    m_CaptureRequested = false;
    if (m_State == nullptr)
        return; // no memory for it
    *m_State->m_Values = values;
    *m_State->m_Mask = mask;
    m_HasHumanPose = humanPose != nullptr && m_State->m_HumanPose != nullptr;
    if (m_HasHumanPose)
        *m_State->m_HumanPose = *humanPose;
    m_HasHumanPoseBase = m_HasHumanPose && humanPoseBase != nullptr && m_State->m_HumanPoseBase != nullptr;
    if (m_HasHumanPoseBase)
        *m_State->m_HumanPoseBase = *humanPoseBase;
    m_HasPose = true;
}

void AnimationPosePlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output)
{
    if (m_HasPose)
    {
        *output.m_Values = *m_State->m_Values;
        *output.m_Mask = *m_State->m_Mask;
        if (output.m_HumanPose != nullptr && m_HasHumanPose)
            *output.m_HumanPose = *m_State->m_HumanPose;
        if (output.m_HumanPoseBase != nullptr && m_HasHumanPoseBase)
            *output.m_HumanPoseBase = *m_State->m_HumanPoseBase;
    }
    if (output.m_MotionOutput != nullptr)
        va::MotionOutputClear(*output.m_MotionOutput);
}
