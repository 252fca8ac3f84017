#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const int kSlopeBits = 6;

// Hundredths of a second since the origin; times past the 32-bit range saturate instead of
// overflowing the conversion.
int32_t Hundredths(float time, float origin)
{
    const float scaled = std::trunc((time - origin) * 100.0F);
    if (!(scaled > -2147483648.0F))
        return INT32_MIN;
    if (!(scaled < 2147483648.0F))
        return INT32_MAX;
    return int32_t(scaled);
}

// Whether count values of bitSize bits each fit in the bytes held.
bool BitsFit(int bitSize, uint64_t count, size_t bytes)
{
    return bitSize <= 32 && (count * uint64_t(bitSize) + 7) / 8 <= bytes;
}
} // namespace

bool CompressedAnimationCurve::HasSoundCounts() const
{
    // Times of bit size 0 take no bytes, so only the values' 4 bytes per key bound the key count.
    const uint64_t keys = m_Times.m_NumItems;
    if (m_Values.m_NumItems != keys || keys * 4 > m_Values.m_Data.size())
        return false;
    if (!BitsFit(m_Times.m_BitSize, keys, m_Times.m_Data.size()))
        return false;
    // A key has at most eight slope values (in and out apart); slopes of bit size 0 take no bytes.
    return m_Slopes.m_NumItems <= keys * 8 && BitsFit(m_Slopes.m_BitSize, m_Slopes.m_NumItems, m_Slopes.m_Data.size());
}

template<class T>
void CompressedAnimationCurve::CompressTimeKeys(AnimationCurveTpl<T>& curve)
{
    const int n = curve.GetKeyCount();
    float origin = 0.0F;
    for (int i = 0; i < n; ++i)
        origin = std::min(origin, curve.GetKey(i).time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_uninitialized(size_t(n));
    int32_t previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const int32_t t = Hundredths(curve.GetKey(i).time, origin);
        deltas[size_t(i)] = uint32_t(t) - uint32_t(previous);
        previous = t;
    }
    m_Times.PackInts(deltas.data(), n);
}

template<class T>
bool CompressedAnimationCurve::DecompressTimeKeys(AnimationCurveTpl<T>& curve)
{
    if (!HasSoundCounts())
    {
        curve.GetKeys().clear();
        return false;
    }
    const uint32_t n = m_Times.m_NumItems;
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_uninitialized(n);
    if (!m_Times.UnpackInts(deltas.data()))
    {
        curve.GetKeys().clear();
        return false;
    }
    // Fresh keys, so that keys a short slope vector leaves out keep zero slopes.
    curve.GetKeys().clear();
    curve.GetKeys().resize_initialized(n, typename AnimationCurveTpl<T>::Keyframe(), kExactResize);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        sum += deltas[i];
        curve.GetKey(int(i)).time = float(double(sum) * 0.01);
    }
    return true;
}

template void CompressedAnimationCurve::CompressTimeKeys<Quaternionf>(AnimationCurveTpl<Quaternionf>&);
template bool CompressedAnimationCurve::DecompressTimeKeys<Quaternionf>(AnimationCurveTpl<Quaternionf>&);

void CompressedAnimationCurve::CompressQuatCurve(QuaternionCurve& src)
{
    AnimationCurveQuat& curve = src.curve;
    CompressTimeKeys(curve);
    const int n = curve.GetKeyCount();

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(n));
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(size_t(n) * 8);
    bool sameSlopes = true;
    for (int i = 0; i < n; ++i)
    {
        const AnimationCurveQuat::Keyframe& key = curve.GetKey(i);
        values[size_t(i)] = key.value;
        for (int c = 0; c < 4; ++c)
        {
            slopes[size_t(i) * 4 + c] = key.inSlope[c];
            slopes[size_t(n + i) * 4 + c] = key.outSlope[c];
            sameSlopes = sameSlopes && key.inSlope[c] == key.outSlope[c];
        }
    }
    m_Values.PackQuats(values.data(), n);
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), sameSlopes ? n * 4 : n * 8, kSlopeBits, false);

    m_PreInfinity = curve.GetPreInfinityInternal();
    m_PostInfinity = curve.GetPostInfinityInternal();
    m_Path = src.path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& dst)
{
    AnimationCurveQuat& curve = dst.curve;
    // Every buffer below is sized by a stored count, so the record is refused whole before any is.
    const bool ok = HasSoundCounts() && DecompressTimeKeys(curve) && DecompressValuesAndSlopes(curve);
    if (!ok)
        curve.GetKeys().clear();
    curve.SetPreInfinityInternal(m_PreInfinity);
    curve.SetPostInfinityInternal(m_PostInfinity);
    dst.path = m_Path;
    if (!ok)
        ErrorString("Corrupt compressed animation curve");
    return ok;
}

bool CompressedAnimationCurve::DecompressValuesAndSlopes(AnimationCurveQuat& curve) const
{
    const size_t n = size_t(curve.GetKeyCount());
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(m_Values.m_NumItems);
    if (!m_Values.UnpackQuats(values.data()))
        return false;
    for (size_t i = 0; i < std::min(n, values.size()); ++i)
        curve.GetKey(int(i)).value = values[i];

    const size_t count = m_Slopes.m_NumItems;
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(count);
    if (!m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float)))
        return false;
    // In-slopes of all keys, then out-slopes when there are 8 per key; keys the slopes fall short
    // of keep zero slopes.
    const size_t outOffset = count == n * 8 ? n * 4 : 0;
    for (size_t i = 0; i < n; ++i)
    {
        AnimationCurveQuat::Keyframe& key = curve.GetKey(int(i));
        if (i * 4 + 4 <= count)
            key.inSlope = Quaternionf(slopes[i * 4], slopes[i * 4 + 1], slopes[i * 4 + 2], slopes[i * 4 + 3]);
        const size_t out = outOffset + i * 4;
        if (out + 4 <= count)
            key.outSlope = Quaternionf(slopes[out], slopes[out + 1], slopes[out + 2], slopes[out + 3]);
    }
    return true;
}
