#pragma once
// Keyframed curves: time-sorted keys joined by cubic Hermite segments, with wrap modes before the
// first and after the last key, for float, Vector3f and Quaternionf values (quaternion coordinates
// are interpolated independently and never normalised).
//
// Each curve carries two one-segment caches (for Evaluate and for EvaluateClamp). Evaluation writes
// the cache it uses, so threads that evaluate one curve at the same time must each pass their own
// Cache; EvaluateWithoutCache only reads the curve. A slope of +infinity marks a stepped segment.
#include <cmath>
#include <limits>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

// Generic per-coordinate access, so that code can treat the three value types as float arrays.
namespace TToArray
{
inline int CoordinateCount(float)
{
    return 1;
}
inline int CoordinateCount(const Vector3f&)
{
    return 3;
}
inline int CoordinateCount(const Quaternionf&)
{
    return 4;
}
inline float& Index(float& v, int)
{
    return v;
}
inline float Index(const float& v, int)
{
    return v;
}
inline float& Index(Vector3f& v, int i)
{
    return v[i];
}
inline float Index(const Vector3f& v, int i)
{
    return v[i];
}
inline float& Index(Quaternionf& v, int i)
{
    return v[i];
}
inline float Index(const Quaternionf& v, int i)
{
    return v[i];
}
// Inline: an explicit specialisation of a variable template is otherwise one definition per file.
template<class T>
inline constexpr int kCoordinateCount = 1;
template<>
inline constexpr int kCoordinateCount<Vector3f> = 3;
template<>
inline constexpr int kCoordinateCount<Quaternionf> = 4;
} // namespace TToArray

// All coordinates zero (for quaternions too, unlike Quaternionf's identity default).
template<class T>
inline T ZeroValue()
{
    T v;
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
        TToArray::Index(v, i) = 0.0F;
    return v;
}
template<>
inline float ZeroValue<float>()
{
    return 0.0F;
}

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() : time(0.0F), value(ZeroValue<T>()), inSlope(ZeroValue<T>()), outSlope(ZeroValue<T>()) {}
    KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope(ZeroValue<T>()), outSlope(ZeroValue<T>()) {}

    // Stored as "Keyframe" (version 2): time, value, inSlope, outSlope. Vector and quaternion value
    // nodes carry the vector meta flag 0x200000.
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const auto valueFlags = std::is_same_v<T, float> ? decltype(TransferFunction::kVectorValueFlags)(0)
                                                         : TransferFunction::kVectorValueFlags;
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value", valueFlags);
        transfer.Transfer(inSlope, "inSlope", valueFlags);
        transfer.Transfer(outSlope, "outSlope", valueFlags);
    }
};

// Internal (stored) wrap values.
enum CurveWrapMode
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2,
    kWrapUnspecified = 3 // evaluated like repeat, never cached
};

// Script wrap-mode numbers to and from the stored values.
int ToInternalInfinity(int scriptValue);
int FromInternalInfinity(int internalValue);

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;
    typedef T value_type;

    static const char* GetTypeString() { return "AnimationCurve"; }

    // One evaluated segment: value = ((a u + b) u + c) u + d with u = t - time, for time <= t < timeEnd.
    struct Cache
    {
        int index;
        float time;
        float timeEnd;
        T coeff[4];

        Cache() : index(0), time(std::numeric_limits<float>::infinity()), timeEnd(0.0F)
        {
            for (T& c : coeff)
                c = ZeroValue<T>();
        }
        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
        }
    };

    AnimationCurveTpl() : m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp), m_RotationOrder(math::kOrderZXY) {}

    // Value at time with the wrap modes; fills cache (m_Cache when none is given).
    T Evaluate(float t, Cache* cache = nullptr) const
    {
        Cache& c = cache != nullptr ? *cache : m_Cache;
        if (m_Curve.size() != 1 && t >= c.time && t < c.timeEnd) [[likely]]
            return EvaluateCache(c, t);
        return EvaluateSlow(t, c);
    }
    // Value at time held to the key range; fills cache (m_ClampCache when none is given). A curve
    // without keys gives 0.
    [[gnu::always_inline]] T EvaluateClamp(float t, Cache* cache = nullptr) const
    {
        Cache& c = cache != nullptr ? *cache : m_ClampCache;
        if (m_Curve.size() != 1 && t >= c.time && t < c.timeEnd) [[likely]]
            return EvaluateCache(c, t);
        return EvaluateClampSlow(t, c);
    }
    // Value at time with the wrap modes; writes no cache.
    T EvaluateWithoutCache(float t) const;

    float WrapTime(float t) const;
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;
    // Left key of the segment holding t; -1 unless first < t < last.
    int FindIndex(float t) const;
    // The same search with a hint; the result is held to 0 ... count - 2.
    int FindIndex(const Cache& cache, float t) const;

    // Inserts in time order and returns the index, or -1 (nothing inserted) when a key has exactly that time.
    int AddKey(const Keyframe& key);
    void RemoveKeys(const Keyframe* first, const Keyframe* last);
    void RemoveKeys(int first, int last) { RemoveKeys(m_Curve.begin() + first, m_Curve.begin() + last); }
    // Erases every key whose time or value has an infinite or NaN coordinate.
    void StripInvalidKeys();
    void Assign(const Keyframe* first, const Keyframe* last);
    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    // (first key time, last key time); (+inf, -inf) when empty.
    std::pair<float, float> GetRange() const;
    // At least one key, and finite first and last key times.
    bool IsValid() const;

    int GetKeyCount() const { return int(m_Curve.size()); }
    Keyframe& GetKey(int i) { return m_Curve[i]; }
    const Keyframe& GetKey(int i) const { return m_Curve[i]; }
    KeyframeContainer& GetKeys() { return m_Curve; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    // Script wrap values (converted on the way in and out).
    void SetPreInfinity(int scriptValue);
    void SetPostInfinity(int scriptValue);
    int GetPreInfinity() const { return FromInternalInfinity(m_PreInfinity); }
    int GetPostInfinity() const { return FromInternalInfinity(m_PostInfinity); }
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetPreInfinityInternal(int v)
    {
        m_PreInfinity = v;
        InvalidateCache();
    }
    void SetPostInfinityInternal(int v)
    {
        m_PostInfinity = v;
        InvalidateCache();
    }
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    // Stored form (version 2): m_Curve, m_PreInfinity, m_PostInfinity, m_RotationOrder; wrap values
    // as stored (internal). Both caches are invalidated after every read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The four fields are stored with meta flag 1 (the keyframes' own fields with none).
        transfer.Transfer(m_Curve, "m_Curve", TransferFunction::kHideInEditorFlags);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", TransferFunction::kHideInEditorFlags);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", TransferFunction::kHideInEditorFlags);
        transfer.Transfer(m_RotationOrder, "m_RotationOrder", TransferFunction::kHideInEditorFlags);
        if (transfer.IsReading())
            InvalidateCache();
    }

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int m_PreInfinity;
    int m_PostInfinity;
    int m_RotationOrder;

private:
    [[gnu::always_inline]] static T EvaluateCache(const Cache& c, float t)
    {
        const float u = t - c.time;
        return ((c.coeff[0] * u + c.coeff[1]) * u + c.coeff[2]) * u + c.coeff[3];
    }
    T EvaluateSlow(float t, Cache& cache) const;
    T EvaluateClampSlow(float t, Cache& cache) const;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;
typedef KeyframeTpl<float> Keyframe;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// Stepped segments (from key l to key r). A coordinate is stepped when l's outSlope or r's inSlope
// is +infinity; for quaternions the whole value is stepped as soon as one coordinate is.
template<class T>
void SetupStepped(T* coefficients, const KeyframeTpl<T>& l, const KeyframeTpl<T>& r);
template<class T>
void HandleSteppedCurve(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, T& value);
template<class T>
void HandleSteppedTangent(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, T& slope);

// Hermite value of the segment l -> r at absolute time t (no stepped rule).
template<class T>
T InterpolateKeyframe(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, float t);
// The basis weights 2s^3 - 3s^2 + 1, s^3 - 2s^2 + s, s^3 - s^2 and 3s^2 - 2s^3.
void HermiteCooficients(double s, double& h00, double& h10, double& h11, double& h01);

void ScaleCurveValue(AnimationCurve& curve, float scale);
void OffsetCurveValue(AnimationCurve& curve, float offset);
void ScaleCurveTime(AnimationCurve& curve, float scale);
void OffsetCurveTime(AnimationCurve& curve, float offset);
