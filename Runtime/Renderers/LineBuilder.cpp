// The per-point emitters (the plain form every build must match byte for byte), the build's
// four-lane forms and their eight-lane forms for processors with AVX2 live side by side here: each
// vector form repeats the operations of the one before it in the same order, and keeping them
// together keeps those copies easy to hold against each other. The tests compare both widths with
// the emitters. The line's per-point data has its forms side by side in LineBuilderData.cpp.
#include "Runtime/Renderers/LineBuilder.h"
#include "Runtime/Renderers/LineBuilderInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "Runtime/Core/Math/PolynomialTrig.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
const float kPi = 3.14159265358979323846F;

// a + ((b - a) f + 128) >> 8 in signed 16 bits, per byte; f in 0 ... 255.
inline uint32_t BlendPacked(uint32_t a, uint32_t b, int f)
{
#if defined(__SSE2__)
    // The four bytes in four 16-bit lanes at once: the lanes wrap and shift as int16_t does.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ca = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), zero);
    const __m128i cb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(b)), zero);
    const __m128i product =
        _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(cb, ca), _mm_set1_epi16(int16_t(f))), _mm_set1_epi16(128));
    const __m128i value = _mm_and_si128(_mm_add_epi16(ca, _mm_srai_epi16(product, 8)), _mm_set1_epi16(0xFF));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
#else
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int16_t ca = int16_t((a >> shift) & 0xFF);
        const int16_t cb = int16_t((b >> shift) & 0xFF);
        const int16_t product = int16_t(int16_t(cb - ca) * int16_t(f) + 128);
        const uint32_t value = uint32_t(ca + (product >> 8)) & 0xFF;
        out |= value << shift;
    }
    return out;
#endif
}

// The packed result over one key list (colour or alpha times); count is at least 2.
inline uint32_t EvaluateKeys(const Gradient& gradient, const uint16_t* times, int count, float tau)
{
    tau = std::clamp(tau, float(times[0]), float(times[count - 1]));
    if (gradient.m_Mode == kGradientModeBlend)
    {
        int d = 1;
        while (d < count - 1 && float(times[d]) < tau)
            ++d;
        const float t0 = float(times[d - 1]);
        const float t1 = float(times[d]);
        const int f = int(std::min((tau - t0) / std::max(t1 - t0, 1e-5F), 1.0F) * 255.0F);
        return BlendPacked(gradient.m_Keys[d - 1].GetPacked(), gradient.m_Keys[d].GetPacked(), f);
    }
    int d = 0;
    while (d < count - 1 && float(times[d]) < tau)
        ++d;
    return gradient.m_Keys[d].GetPacked();
}

// The gradient as the ribbons colour it, its key counts read once for a whole line. The counts are
// bytes; only eight keys exist.
class LineGradientEvaluator
{
public:
    explicit LineGradientEvaluator(const Gradient& gradient)
        : m_Gradient(gradient), m_ColorKeys(std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxNumKeys)),
          m_AlphaKeys(std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxNumKeys))
    {
        // A blend of two equal bytes gives that byte, whatever the factor, and a fixed gradient picks
        // one of its keys: when every key in use agrees, the colour is the same all along the line.
        // The colour takes all four bytes of the colour keys, the alpha only the alpha keys' byte.
        bool sameColor = true, sameAlpha = true;
        for (int k = 1; k < m_ColorKeys; ++k)
            sameColor = sameColor && gradient.m_Keys[k].GetPacked() == gradient.m_Keys[0].GetPacked();
        for (int k = 1; k < m_AlphaKeys; ++k)
            sameAlpha = sameAlpha && (gradient.m_Keys[k].GetPacked() >> 24) == (gradient.m_Keys[0].GetPacked() >> 24);
        m_Uniform = sameColor && sameAlpha;
        if (m_Uniform)
        {
            uint32_t color = m_ColorKeys >= 2 ? gradient.m_Keys[0].GetPacked() : 0xFFFFFFFFu;
            if (m_AlphaKeys >= 2)
                color = (gradient.m_Keys[0].GetPacked() & 0xFF000000u) | (color & 0x00FFFFFFu);
            m_UniformColor = color;
        }
    }

    ColorRGBA32 Evaluate(float t) const
    {
        if (m_Uniform)
            return ColorRGBA32(m_UniformColor);
        const float tau = t * 65535.0F + 0.5F;
        uint32_t color = 0xFFFFFFFFu;
        if (m_ColorKeys >= 2)
            color = EvaluateKeys(m_Gradient, m_Gradient.m_ColorTimes, m_ColorKeys, tau);
        if (m_AlphaKeys >= 2)
        {
            const uint32_t alpha = EvaluateKeys(m_Gradient, m_Gradient.m_AlphaTimes, m_AlphaKeys, tau);
            color = (alpha & 0xFF000000u) | (color & 0x00FFFFFFu);
        }
        return ColorRGBA32(color);
    }
#if defined(__SSE2__)
    // Four of Evaluate at once: the key search, the blend factor's division and the byte blends run
    // in lanes, each as Evaluate performs them.
    void Evaluate4(const float* t, ColorRGBA32* out) const;

private:
    __m128i EvaluateKeys4(const uint16_t* times, int count, __m128 tau) const;
#endif

private:
    const Gradient& m_Gradient;
    const int m_ColorKeys;
    const int m_AlphaKeys;
    bool m_Uniform = false;
    uint32_t m_UniformColor = 0;
};
} // namespace

uint64_t GetLineVertexCount(uint64_t pointCount, int cornerVertices, int capVertices)
{
    const uint64_t corners = uint64_t(ClampCount(cornerVertices));
    const uint64_t caps = uint64_t(ClampCount(capVertices));
    const uint64_t interior = pointCount >= 2 ? pointCount - 2 : 0;
    return 2 * pointCount + 2 * corners * interior + (caps > 0 ? 4 * caps + 8 : 0);
}

Vector2f rotate2D(const Vector2f& v, float angle)
{
    float s, c;
    PolynomialSinCos(angle, s, c);
    return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
}
namespace
{

#if defined(__SSE2__)
// BlendPacked of four pairs of packed colours, each with its own factor.
inline __m128i BlendPacked4(__m128i a, __m128i b, __m128i f)
{
    const __m128i zero = _mm_setzero_si128();
    // int16_t(f) of each lane, repeated over the four 16-bit lanes of its bytes.
    const __m128i f16 = _mm_srai_epi32(_mm_slli_epi32(f, 16), 16);
    const __m128i packed = _mm_packs_epi32(f16, f16);
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);
    const __m128i lowFactors = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i highFactors = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i round = _mm_set1_epi16(128);
    const __m128i byteMask = _mm_set1_epi16(0xFF);
    const __m128i lowA = _mm_unpacklo_epi8(a, zero), highA = _mm_unpackhi_epi8(a, zero);
    const __m128i lowB = _mm_unpacklo_epi8(b, zero), highB = _mm_unpackhi_epi8(b, zero);
    const __m128i lowProduct = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(lowB, lowA), lowFactors), round);
    const __m128i highProduct = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(highB, highA), highFactors), round);
    const __m128i low = _mm_and_si128(_mm_add_epi16(lowA, _mm_srai_epi16(lowProduct, 8)), byteMask);
    const __m128i high = _mm_and_si128(_mm_add_epi16(highA, _mm_srai_epi16(highProduct, 8)), byteMask);
    return _mm_packus_epi16(low, high);
}

#if defined(LINE_BUILDER_WIDE_LANES)
// PolynomialAtan2x4 in eight lanes.
LINE_BUILDER_WIDE inline __m256 PolynomialAtan2x8(__m256 y, __m256 x)
{
    using namespace PolynomialTrig;
    const __m256 sign = _mm256_set1_ps(-0.0F);
    const __m256 ax = _mm256_andnot_ps(sign, x);
    const __m256 ay = _mm256_andnot_ps(sign, y);
    const __m256 largest = _mm256_max_ps(ax, ay);
    const __m256 smallest = _mm256_min_ps(ax, ay);
    const __m256 upper = _mm256_cmp_ps(smallest, _mm256_mul_ps(_mm256_set1_ps(kTanEighthPi), largest), _CMP_GT_OS);
    const __m256 numerator = SelectLanes8(upper, _mm256_sub_ps(smallest, largest), smallest);
    const __m256 denominator = SelectLanes8(upper, _mm256_add_ps(smallest, largest), largest);
    const __m256 quotient = _mm256_div_ps(numerator, denominator);
    const __m256 t = _mm256_and_ps(_mm256_cmp_ps(denominator, _mm256_setzero_ps(), _CMP_GT_OS), quotient);
    const __m256 z = _mm256_mul_ps(t, t);
    __m256 polynomial = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kAtan0), z), _mm256_set1_ps(kAtan1));
    polynomial = _mm256_add_ps(_mm256_mul_ps(polynomial, z), _mm256_set1_ps(kAtan2));
    polynomial = _mm256_add_ps(_mm256_mul_ps(polynomial, z), _mm256_set1_ps(kAtan3));
    const __m256 offset = _mm256_and_ps(upper, _mm256_set1_ps(kQuarterPi));
    __m256 r = _mm256_add_ps(offset, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(polynomial, z), t), t));
    r = SelectLanes8(_mm256_cmp_ps(ay, ax, _CMP_GT_OS), _mm256_sub_ps(_mm256_set1_ps(kHalfPi), r), r);
    const __m256 negativeX = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(x), 31));
    r = SelectLanes8(negativeX, _mm256_sub_ps(_mm256_set1_ps(kPi), r), r);
    r = _mm256_xor_ps(r, _mm256_and_ps(sign, y));
    return SelectLanes8(_mm256_cmp_ps(x, y, _CMP_UNORD_Q), _mm256_castsi256_ps(_mm256_set1_epi32(int(kQuietNaNBits))),
                        r);
}

// AnglesOfNormals' eight-lane loop; returns how many angles it took (a multiple of 8).
LINE_BUILDER_WIDE uint64_t AnglesOfNormals8(const Vector2f* normals, float* angles, uint64_t count)
{
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256 x, y;
        LoadPairs8(reinterpret_cast<const float*>(normals + i), x, y);
        _mm256_storeu_ps(angles + i, PolynomialAtan2x8(y, x));
    }
    return i;
}
#endif

__m128i LineGradientEvaluator::EvaluateKeys4(const uint16_t* times, int count, __m128 tau) const
{
    tau = ClampLanes(tau, float(times[0]), float(times[count - 1]));
    const bool blend = m_Gradient.m_Mode == kGradientModeBlend;
    // The first key not below tau, from key 1 when blending; a lane stops at its first such key.
    __m128i found = _mm_set1_epi32(blend ? 1 : 0);
    __m128 searching = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int k = blend ? 1 : 0; k < count - 1; ++k)
    {
        searching = _mm_and_ps(searching, _mm_cmplt_ps(_mm_set1_ps(float(times[k])), tau));
        if (_mm_movemask_ps(searching) == 0)
            break;
        found = _mm_sub_epi32(found, _mm_castps_si128(searching));
    }
    alignas(16) int d[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(d), found);
    const ColorRGBA32* keys = m_Gradient.m_Keys;
    if (!blend)
        return _mm_setr_epi32(int(keys[d[0]].GetPacked()), int(keys[d[1]].GetPacked()), int(keys[d[2]].GetPacked()),
                              int(keys[d[3]].GetPacked()));
    const __m128 t0 =
        _mm_setr_ps(float(times[d[0] - 1]), float(times[d[1] - 1]), float(times[d[2] - 1]), float(times[d[3] - 1]));
    const __m128 t1 = _mm_setr_ps(float(times[d[0]]), float(times[d[1]]), float(times[d[2]]), float(times[d[3]]));
    const __m128 fraction = _mm_min_ps(
        _mm_set1_ps(1.0F), _mm_div_ps(_mm_sub_ps(tau, t0), _mm_max_ps(_mm_set1_ps(1e-5F), _mm_sub_ps(t1, t0))));
    const __m128i f = _mm_cvttps_epi32(_mm_mul_ps(fraction, _mm_set1_ps(255.0F)));
    const __m128i a = _mm_setr_epi32(int(keys[d[0] - 1].GetPacked()), int(keys[d[1] - 1].GetPacked()),
                                     int(keys[d[2] - 1].GetPacked()), int(keys[d[3] - 1].GetPacked()));
    const __m128i b = _mm_setr_epi32(int(keys[d[0]].GetPacked()), int(keys[d[1]].GetPacked()),
                                     int(keys[d[2]].GetPacked()), int(keys[d[3]].GetPacked()));
    return BlendPacked4(a, b, f);
}

void LineGradientEvaluator::Evaluate4(const float* t, ColorRGBA32* out) const
{
    if (m_Uniform)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi32(int(m_UniformColor)));
        return;
    }
    const __m128 tau = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t), _mm_set1_ps(65535.0F)), _mm_set1_ps(0.5F));
    __m128i color = _mm_set1_epi32(-1);
    if (m_ColorKeys >= 2)
        color = EvaluateKeys4(m_Gradient.m_ColorTimes, m_ColorKeys, tau);
    if (m_AlphaKeys >= 2)
    {
        const __m128i alpha = EvaluateKeys4(m_Gradient.m_AlphaTimes, m_AlphaKeys, tau);
        color = _mm_or_si128(_mm_and_si128(alpha, _mm_set1_epi32(int(0xFF000000u))),
                             _mm_and_si128(color, _mm_set1_epi32(0x00FFFFFF)));
    }
    static_assert(sizeof(ColorRGBA32) == 4, "packed colours");
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), color);
}
#endif
} // namespace

void WriteLineVertex(LineVertex*& cursor, const Matrix4x4f& fromLineSpace, const Vector3f& position, ColorRGBA32 color,
                     float u, float v)
{
    cursor->position = fromLineSpace.MultiplyPoint3(position);
    cursor->color = color;
    cursor->uv = Vector2f(u, v);
    ++cursor;
}

namespace
{
void Emit(LineVertex*& cursor, const Matrix4x4f& fromLineSpace, const Vector2f& q, float z, ColorRGBA32 color, float u,
          float v)
{
    WriteLineVertex(cursor, fromLineSpace, Vector3f(q.x, q.y, z), color, u, v);
}
} // namespace

void BuildSmoothCorner(uint64_t index, LineVertex*& cursor, const Matrix4x4f& fromLineSpace,
                       const LineBuilderData& data, float halfWidth, float u, ColorRGBA32 color)
{
    const Vector2f& n0 = data.normals[index];
    const Vector2f& n1 = data.normals[index + 1];
    float delta = PolynomialAtan2(n1.y, n1.x) - PolynomialAtan2(n0.y, n0.x);
    if (delta < -kPi)
        delta += 2.0F * kPi;
    if (delta > kPi)
        delta -= 2.0F * kPi;
    const Vector3f& p = data.positions[index];
    float s = delta >= 0.0F ? -1.0F : 1.0F;
    if (p.z > 0.0F)
        s = -s;
    const Vector2f pivot = Add2(Vector2f(p.x, p.y), Scale2(data.miters[index - 1], s * halfWidth));
    const float radius = 2.0F * halfWidth * s;
    const int k = data.cornerVertices;
    const float step = delta / float(k);
    for (int j = 0; j <= k; ++j)
    {
        const Vector2f rim = Add2(pivot, Scale2(rotate2D(n0, float(j) * step), radius));
        if (radius < 0.0F)
        {
            Emit(cursor, fromLineSpace, rim, p.z, color, u, 1.0F);
            Emit(cursor, fromLineSpace, pivot, p.z, color, u, 0.0F);
        }
        else
        {
            Emit(cursor, fromLineSpace, pivot, p.z, color, u, 1.0F);
            Emit(cursor, fromLineSpace, rim, p.z, color, u, 0.0F);
        }
    }
}

void BuildCap(uint64_t index, LineVertex*& cursor, const Matrix4x4f& fromLineSpace, const LineBuilderData& data,
              float halfWidth, const Vector3f& position, ColorRGBA32 color, float u, bool isEnd)
{
    const Vector2f& n = data.normals[index];
    const bool flip = (data.positions[index].z > 0.0F) != isEnd;
    const int c = data.capVertices;
    const float step = 1.0F / float(c + 1);
    const float increment = flip ? -kPi * step : kPi * step;
    const Vector2f centre(position.x, position.y);
    for (int j = 0; j <= c + 1; ++j)
    {
        const Vector2f rim = Add2(centre, Scale2(rotate2D(n, float(j) * increment), halfWidth));
        const float v = float(j) * step;
        if (flip)
        {
            Emit(cursor, fromLineSpace, centre, position.z, color, u, 0.5F);
            Emit(cursor, fromLineSpace, rim, position.z, color, u, v);
        }
        else
        {
            Emit(cursor, fromLineSpace, rim, position.z, color, u, v);
            Emit(cursor, fromLineSpace, centre, position.z, color, u, 0.5F);
        }
    }
}

void BuildLineSegment(uint64_t index, LineVertex*& cursor, const Matrix4x4f& fromLineSpace, const LineBuilderData& data,
                      float width, float u, ColorRGBA32 color)
{
    const float h = width * 0.5F;
    const uint64_t n = data.pointCount;
    const Vector3f& p = data.positions[index];
    const Vector2f centre(p.x, p.y);
    if (index > 0 && index + 1 < n)
    {
        if (data.cornerVertices > 0)
        {
            BuildSmoothCorner(index, cursor, fromLineSpace, data, h, u, color);
            return;
        }
        Vector2f m = data.miters[index - 1];
        // A segment shorter than the half width would fold the strip: average the neighbouring miters.
        if (data.segmentLengths[index + 1] < h && index + 2 < n)
            m = Scale2(Add2(data.miters[index - 1], data.miters[index]), 0.5F);
        else if (data.segmentLengths[index] < h && index >= 2)
            m = Scale2(Add2(data.miters[index - 2], data.miters[index - 1]), 0.5F);
        m = Scale2(m, h);
        Emit(cursor, fromLineSpace, Add2(centre, m), p.z, color, u, 1.0F);
        Emit(cursor, fromLineSpace, Sub2(centre, m), p.z, color, u, 0.0F);
        return;
    }
    if (index == 0 && data.capVertices > 0)
        BuildCap(0, cursor, fromLineSpace, data, h, p, color, u, false);
    const Vector2f normal = Scale2(data.normals[std::min(index + 1, n - 1)], h);
    Emit(cursor, fromLineSpace, Sub2(centre, normal), p.z, color, u, 1.0F);
    Emit(cursor, fromLineSpace, Add2(centre, normal), p.z, color, u, 0.0F);
    if (index + 1 == n && data.capVertices > 0)
        BuildCap(n - 1, cursor, fromLineSpace, data, h, p, color, u, true);
}

namespace
{
// The build's own vertex writer. The per-point emitters above go through WriteLineVertex, one call
// and one full matrix product a vertex; here the matrix columns are held once and the z terms once
// a point, and the sums run in MultiplyPoint3's order, so the bytes written are the same.
// n rotated by a step's angle, as rotate2D computes it.
inline Vector2f RotateByStep(const Vector2f& n, float c, float s)
{
    return Vector2f(n.x * c - n.y * s, n.x * s + n.y * c);
}

// Where up to four successive rounded corners take their inputs: the working set, the first
// corner's point, and the run's half widths, turns, u and colours from that point's place on.
struct CornerInputs
{
    const LineBuilderData* data;
    uint64_t point;
    const float* halfWidths;
    const float* turns;
    const float* us;
    const ColorRGBA32* colors;
    // The cosines and sines of the group's step angles 1 ... steps, four lanes a step.
    const float* cosines;
    const float* sines;
};

#if defined(__SSE2__)
// A group of corners prepared for its steps (RibbonWriter::EmitCorners): the lanes' normals, pivots,
// radii and z terms, the matrix elements broadcast, the pivots' vertices and the parts of the pairs
// that do not change from step to step, and where the lanes' vertices go.
struct CornerSteps
{
    const __m128* rows;
    __m128 nx, ny, pivotX, pivotY, radius, zx, zy, zz, colors;
    __m128 pivots[4], uvHigh[4], uvLow[4];
    // A pair's second and third stores where the rim comes first: the pivot's parts.
    struct
    {
        __m128 second, third;
    } pivotParts[4];
    int rimFirstLanes;
    int count;
    int cornerSteps;
    int laneFloats;
    float* out;
    const float* cosines;
    const float* sines;
};

// Four points through the matrix as RibbonWriter::Vertex does it, transposed into one vertex a lane
// with the lane's colour bits in the fourth float.
inline void TransformCornerPoints(const CornerSteps& g, __m128 qx, __m128 qy, __m128* vertices)
{
    const __m128* rows = g.rows;
    __m128 x = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[0], qx), _mm_mul_ps(rows[1], qy)), g.zx), rows[2]);
    __m128 y = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[3], qx), _mm_mul_ps(rows[4], qy)), g.zy), rows[5]);
    __m128 z = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[6], qx), _mm_mul_ps(rows[7], qy)), g.zz), rows[8]);
    __m128 c = g.colors;
    _MM_TRANSPOSE4_PS(x, y, z, c);
    vertices[0] = x;
    vertices[1] = y;
    vertices[2] = z;
    vertices[3] = c;
}

// Step j of every lane: the rim pivot + radius (n rotated by the step's cosine and sine), paired
// with the pivot in three stores, the rim first where the radius is negative.
inline void EmitCornerStep(const CornerSteps& g, int j, __m128 cosine, __m128 sine)
{
    const __m128 rx = _mm_sub_ps(_mm_mul_ps(g.nx, cosine), _mm_mul_ps(g.ny, sine));
    const __m128 ry = _mm_add_ps(_mm_mul_ps(g.nx, sine), _mm_mul_ps(g.ny, cosine));
    __m128 rims[4];
    TransformCornerPoints(g, _mm_add_ps(g.pivotX, _mm_mul_ps(rx, g.radius)), _mm_add_ps(g.pivotY, _mm_mul_ps(ry, g.radius)),
                          rims);
    // Held in locals: with strict aliasing off, fields would be read again after every store.
    const int count = g.count, laneFloats = g.laneFloats, rimFirstLanes = g.rimFirstLanes;
    float* at = g.out + 12 * j;
    for (int l = 0; l < count; ++l, at += laneFloats)
    {
        if ((rimFirstLanes >> l) & 1)
        {
            _mm_storeu_ps(at, rims[l]);
            _mm_storeu_ps(at + 4, g.pivotParts[l].second);
            _mm_storeu_ps(at + 8, g.pivotParts[l].third);
        }
        else
        {
            _mm_storeu_ps(at, g.pivots[l]);
            _mm_storeu_ps(at + 4, _mm_movelh_ps(g.uvHigh[l], rims[l]));
            _mm_storeu_ps(at + 8, _mm_shuffle_ps(rims[l], g.uvLow[l], _MM_SHUFFLE(1, 0, 3, 2)));
        }
    }
}

#if defined(LINE_BUILDER_WIDE_LANES)
LINE_BUILDER_WIDE int EmitCornerStepPairs(const CornerSteps& g);
#endif

// The three rows run in three lanes of one register (the same single-precision products and sums
// as the scalar form); the fourth lane carries the colour's bits, so that a vertex is two stores.
class RibbonWriter
{
public:
    RibbonWriter(LineVertex* out, const Matrix4x4f& fromLineSpace) : m_Cursor(out)
    {
        const float* m = fromLineSpace.GetPtr();
        m_ColumnX = _mm_setr_ps(m[0], m[1], m[2], 0.0F);
        m_ColumnY = _mm_setr_ps(m[4], m[5], m[6], 0.0F);
        m_ColumnZ = _mm_setr_ps(m[8], m[9], m[10], 0.0F);
        m_Translation = _mm_setr_ps(m[12], m[13], m[14], 0.0F);
        m_KeepPosition = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        for (int row = 0; row < 3; ++row)
        {
            m_Rows[3 * row] = _mm_set1_ps(m[row]);
            m_Rows[3 * row + 1] = _mm_set1_ps(m[4 + row]);
            m_Rows[3 * row + 2] = _mm_set1_ps(m[12 + row]);
        }
    }

    void BeginPoint(float z, ColorRGBA32 color, float u)
    {
        m_ZTerm = _mm_mul_ps(m_ColumnZ, _mm_set1_ps(z));
        m_Color = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int(color.GetPacked())));
        m_ColorLanes = _mm_castsi128_ps(_mm_set1_epi32(int(color.GetPacked())));
        m_U = u;
    }

    void Emit(float x, float y, float v) { Store(Vertex(x, y), _mm_setr_ps(m_U, v, 0.0F, 0.0F)); }
    void Emit(const Vector2f& q, float v) { Emit(q.x, q.y, v); }

    // Up to four successive rounded corners at once, one corner a lane: BuildSmoothCorner's pivot,
    // radius, step angles, rims and pairs, with its operations and operand order lane by lane and
    // Emit's sums, so the bytes are the same. Lane L's vertices follow lane L - 1's 2 (steps + 1);
    // lanes from count on compute copies of lane 0 and store nothing. Each step's sine and cosine,
    // rims and transforms serve four corners, and the corners' chains overlap instead of running one
    // after another.
    void EmitCorners(const CornerInputs& in, int count, int cornerSteps)
    {
        const LineBuilderData& data = *in.data;
        // Lane L reads corner lane[L]: the lanes past count repeat corner 0.
        const int lane[4] = {0, count > 1 ? 1 : 0, count > 2 ? 2 : 0, count > 3 ? 3 : 0};
        const Vector3f* p = data.positions + in.point;
        __m128 px, py, pz, nx, ny, mx, my, h, turn, colors;
        if (count == 4)
        {
            px = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
            py = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
            pz = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
            const float* n = reinterpret_cast<const float*>(data.normals + in.point);
            const float* m = reinterpret_cast<const float*>(data.miters + (in.point - 1));
            const __m128 nLow = _mm_loadu_ps(n), nHigh = _mm_loadu_ps(n + 4);
            const __m128 mLow = _mm_loadu_ps(m), mHigh = _mm_loadu_ps(m + 4);
            nx = _mm_shuffle_ps(nLow, nHigh, _MM_SHUFFLE(2, 0, 2, 0));
            ny = _mm_shuffle_ps(nLow, nHigh, _MM_SHUFFLE(3, 1, 3, 1));
            mx = _mm_shuffle_ps(mLow, mHigh, _MM_SHUFFLE(2, 0, 2, 0));
            my = _mm_shuffle_ps(mLow, mHigh, _MM_SHUFFLE(3, 1, 3, 1));
            h = _mm_loadu_ps(in.halfWidths);
            turn = _mm_loadu_ps(in.turns);
            colors = _mm_loadu_ps(reinterpret_cast<const float*>(in.colors));
        }
        else
        {
            px = _mm_setr_ps(p[lane[0]].x, p[lane[1]].x, p[lane[2]].x, p[lane[3]].x);
            py = _mm_setr_ps(p[lane[0]].y, p[lane[1]].y, p[lane[2]].y, p[lane[3]].y);
            pz = _mm_setr_ps(p[lane[0]].z, p[lane[1]].z, p[lane[2]].z, p[lane[3]].z);
            const Vector2f* n = data.normals + in.point;
            const Vector2f* m = data.miters + (in.point - 1);
            nx = _mm_setr_ps(n[lane[0]].x, n[lane[1]].x, n[lane[2]].x, n[lane[3]].x);
            ny = _mm_setr_ps(n[lane[0]].y, n[lane[1]].y, n[lane[2]].y, n[lane[3]].y);
            mx = _mm_setr_ps(m[lane[0]].x, m[lane[1]].x, m[lane[2]].x, m[lane[3]].x);
            my = _mm_setr_ps(m[lane[0]].y, m[lane[1]].y, m[lane[2]].y, m[lane[3]].y);
            h = _mm_setr_ps(in.halfWidths[lane[0]], in.halfWidths[lane[1]], in.halfWidths[lane[2]],
                            in.halfWidths[lane[3]]);
            turn = _mm_setr_ps(in.turns[lane[0]], in.turns[lane[1]], in.turns[lane[2]], in.turns[lane[3]]);
            colors = _mm_castsi128_ps(
                _mm_setr_epi32(int(in.colors[lane[0]].GetPacked()), int(in.colors[lane[1]].GetPacked()),
                               int(in.colors[lane[2]].GetPacked()), int(in.colors[lane[3]].GetPacked())));
        }
        const __m128 zero = _mm_setzero_ps();
        // s = turn >= 0 ? -1 : 1, negated for z > 0.
        __m128 s = SelectLanes(_mm_cmpge_ps(turn, zero), _mm_set1_ps(-1.0F), _mm_set1_ps(1.0F));
        s = _mm_xor_ps(s, _mm_and_ps(_mm_cmpgt_ps(pz, zero), _mm_set1_ps(-0.0F)));
        const __m128 sh = _mm_mul_ps(s, h);
        const __m128 pivotX = _mm_add_ps(px, _mm_mul_ps(mx, sh));
        const __m128 pivotY = _mm_add_ps(py, _mm_mul_ps(my, sh));
        const __m128 radius = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0F), h), s);
        const __m128 rimFirst = _mm_cmplt_ps(radius, zero);
        const __m128 zColumn = m_ColumnZ;
        const __m128 zx = _mm_mul_ps(_mm_shuffle_ps(zColumn, zColumn, _MM_SHUFFLE(0, 0, 0, 0)), pz);
        const __m128 zy = _mm_mul_ps(_mm_shuffle_ps(zColumn, zColumn, _MM_SHUFFLE(1, 1, 1, 1)), pz);
        const __m128 zz = _mm_mul_ps(_mm_shuffle_ps(zColumn, zColumn, _MM_SHUFFLE(2, 2, 2, 2)), pz);
        CornerSteps steps;
        steps.rows = m_Rows;
        steps.nx = nx;
        steps.ny = ny;
        steps.pivotX = pivotX;
        steps.pivotY = pivotY;
        steps.radius = radius;
        steps.zx = zx;
        steps.zy = zy;
        steps.zz = zz;
        steps.colors = colors;
        TransformCornerPoints(steps, pivotX, pivotY, steps.pivots);
        // Per lane: the pair's order, the pivot's parts of a pair's stores and the texture
        // coordinates of the rim where it is the pair's second vertex.
        steps.rimFirstLanes = _mm_movemask_ps(rimFirst);
        const __m128 us = count == 4 ? _mm_loadu_ps(in.us)
                                     : _mm_setr_ps(in.us[lane[0]], in.us[lane[1]], in.us[lane[2]], in.us[lane[3]]);
        const __m128 firstOnly = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
        const __m128 vHigh = _mm_setr_ps(0.0F, 1.0F, 0.0F, 0.0F);
        const __m128 uLanes[4] = {_mm_shuffle_ps(us, us, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(us, us, _MM_SHUFFLE(1, 1, 1, 1)),
                                  _mm_shuffle_ps(us, us, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_ps(us, us, _MM_SHUFFLE(3, 3, 3, 3))};
        for (int l = 0; l < 4; ++l)
        {
            // (u, 0, 0, 0) and (u, 1, 0, 0).
            steps.uvLow[l] = _mm_and_ps(uLanes[l], firstOnly);
            steps.uvHigh[l] = _mm_or_ps(steps.uvLow[l], vHigh);
            steps.pivotParts[l].second = _mm_movelh_ps(steps.uvHigh[l], steps.pivots[l]);
            steps.pivotParts[l].third = _mm_shuffle_ps(steps.pivots[l], steps.uvLow[l], _MM_SHUFFLE(1, 0, 3, 2));
        }
        steps.out = reinterpret_cast<float*>(m_Cursor);
        steps.laneFloats = 12 * (cornerSteps + 1);
        steps.count = count;
        steps.cornerSteps = cornerSteps;
        steps.cosines = in.cosines;
        steps.sines = in.sines;
        // Step 0 is the angle 0, whose cosine and sine are 1 and +0.
        EmitCornerStep(steps, 0, _mm_set1_ps(1.0F), zero);
        int j = 1;
#if defined(LINE_BUILDER_WIDE_LANES)
        if (HasWideLanes())
            j = EmitCornerStepPairs(steps);
#endif
        for (; j <= cornerSteps; ++j)
            EmitCornerStep(steps, j, _mm_loadu_ps(in.cosines + 4 * (j - 1)), _mm_loadu_ps(in.sines + 4 * (j - 1)));
        m_Cursor += uint64_t(count) * 2 * uint64_t(cornerSteps + 1);
    }

private:
    // Position x, y, (z of the point) through the matrix, the colour's bits in the fourth lane.
    __m128 Vertex(float x, float y) const
    {
        const __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(m_ColumnX, _mm_set1_ps(x)), _mm_mul_ps(m_ColumnY, _mm_set1_ps(y))),
                       m_ZTerm),
            m_Translation);
        return _mm_or_ps(_mm_and_ps(sum, m_KeepPosition), m_Color);
    }
    void Store(__m128 vertex, __m128 uv)
    {
        float* out = reinterpret_cast<float*>(m_Cursor++);
        _mm_storeu_ps(out, vertex);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), uv);
    }

    LineVertex* m_Cursor;
    // Each matrix element the lanes use, broadcast: row 0's x and y factors and translation, then row 1's and row 2's.
    __m128 m_Rows[9];
    __m128 m_ColorLanes = _mm_setzero_ps();
    __m128 m_ColumnX;
    __m128 m_ColumnY;
    __m128 m_ColumnZ;
    __m128 m_Translation;
    __m128 m_KeepPosition;
    __m128 m_ZTerm = _mm_setzero_ps();
    __m128 m_Color = _mm_setzero_ps();
    float m_U = 0.0F;
};
static_assert(offsetof(LineVertex, color) == 12 && offsetof(LineVertex, uv) == 16, "the writer's vertex layout");
#else
class RibbonWriter
{
public:
    RibbonWriter(LineVertex* out, const Matrix4x4f& fromLineSpace) : m_Cursor(out)
    {
        const float* m = fromLineSpace.GetPtr();
        for (int row = 0; row < 3; ++row)
        {
            m_ColumnX[row] = m[row];
            m_ColumnY[row] = m[4 + row];
            m_ColumnZ[row] = m[8 + row];
            m_Translation[row] = m[12 + row];
        }
    }

    void BeginPoint(float z, ColorRGBA32 color, float u)
    {
        for (int row = 0; row < 3; ++row)
            m_ZTerm[row] = m_ColumnZ[row] * z;
        m_Color = color;
        m_U = u;
    }

    void Emit(float x, float y, float v)
    {
        LineVertex& out = *m_Cursor++;
        out.position.x = ((m_ColumnX[0] * x + m_ColumnY[0] * y) + m_ZTerm[0]) + m_Translation[0];
        out.position.y = ((m_ColumnX[1] * x + m_ColumnY[1] * y) + m_ZTerm[1]) + m_Translation[1];
        out.position.z = ((m_ColumnX[2] * x + m_ColumnY[2] * y) + m_ZTerm[2]) + m_Translation[2];
        out.color = m_Color;
        out.uv.x = m_U;
        out.uv.y = v;
    }
    void Emit(const Vector2f& q, float v) { Emit(q.x, q.y, v); }

    // RibbonWriter::EmitCorners of the vector form, one corner after another.
    void EmitCorners(const CornerInputs& in, int count, int cornerSteps)
    {
        for (int c = 0; c < count; ++c)
        {
            const LineBuilderData& data = *in.data;
            const Vector3f& p = data.positions[in.point + uint64_t(c)];
            const Vector2f& miter = data.miters[in.point + uint64_t(c) - 1];
            const Vector2f& n = data.normals[in.point + uint64_t(c)];
            const float delta = in.turns[c];
            float s = delta >= 0.0F ? -1.0F : 1.0F;
            if (p.z > 0.0F)
                s = -s;
            const float halfWidth = in.halfWidths[c];
            const Vector2f pivot = Add2(Vector2f(p.x, p.y), Scale2(miter, s * halfWidth));
            const float radius = 2.0F * halfWidth * s;
            BeginPoint(p.z, in.colors[c], in.us[c]);
            for (int j = 0; j <= cornerSteps; ++j)
            {
                // Step 0 is the angle 0, whose cosine and sine are 1 and +0.
                float sine = 0.0F, cosine = 1.0F;
                if (j > 0)
                {
                    cosine = in.cosines[4 * (j - 1) + c];
                    sine = in.sines[4 * (j - 1) + c];
                }
                const Vector2f rim = Add2(pivot, Scale2(RotateByStep(n, cosine, sine), radius));
                if (radius < 0.0F)
                {
                    Emit(rim, 1.0F);
                    Emit(pivot, 0.0F);
                }
                else
                {
                    Emit(pivot, 1.0F);
                    Emit(rim, 0.0F);
                }
            }
        }
    }

private:
    LineVertex* m_Cursor;
    float m_ColumnX[3];
    float m_ColumnY[3];
    float m_ColumnZ[3];
    float m_Translation[3];
    float m_ZTerm[3];
    ColorRGBA32 m_Color;
    float m_U = 0.0F;
};
#endif

// The sweeps of caps: the cosines and sines of their step angles are taken in
// runs, four lanes at a time, before any vertex is written. The lanes give the bits of the scalar
// calls that rotate2D makes.
#if defined(__SSE2__)
// A group's four turns; a last group of fewer repeats its first corner in the empty lanes.
inline __m128 GroupTurns(const float* t, uint64_t left)
{
    return left >= 4 ? _mm_loadu_ps(t) : _mm_setr_ps(t[0], t[left > 1 ? 1 : 0], t[left > 2 ? 2 : 0], t[0]);
}
#endif

#if defined(LINE_BUILDER_WIDE_LANES)
// PolynomialSinCos4 in eight lanes: the same operations in the same order, so the same bits.
LINE_BUILDER_WIDE inline void PolynomialSinCos8(__m256 angle, __m256& sine, __m256& cosine)
{
    using namespace PolynomialTrig;
    __m256 quotient = _mm256_mul_ps(angle, _mm256_set1_ps(kTwoOverPi));
    quotient = _mm256_min_ps(_mm256_max_ps(quotient, _mm256_set1_ps(-kQuotientLimit)), _mm256_set1_ps(kQuotientLimit));
    const __m256 half = SelectLanes8(_mm256_cmp_ps(quotient, _mm256_setzero_ps(), _CMP_GE_OS),
                                     _mm256_set1_ps(0.5F), _mm256_set1_ps(-0.5F));
    const __m256i k = _mm256_cvttps_epi32(_mm256_add_ps(quotient, half));
    const __m256 kf = _mm256_cvtepi32_ps(k);
    const __m256 r =
        _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(angle, _mm256_mul_ps(kf, _mm256_set1_ps(kHalfPiPart1))),
                                    _mm256_mul_ps(kf, _mm256_set1_ps(kHalfPiPart2))),
                      _mm256_mul_ps(kf, _mm256_set1_ps(kHalfPiPart3)));
    const __m256 z = _mm256_mul_ps(r, r);
    __m256 s = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kSin0), z), _mm256_set1_ps(kSin1));
    s = _mm256_add_ps(_mm256_mul_ps(s, z), _mm256_set1_ps(kSin2));
    s = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(s, z), r), r);
    __m256 c = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kCos0), z), _mm256_set1_ps(kCos1));
    c = _mm256_add_ps(_mm256_mul_ps(c, z), _mm256_set1_ps(kCos2));
    c = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(c, z), z), _mm256_mul_ps(_mm256_set1_ps(0.5F), z)),
                      _mm256_set1_ps(1.0F));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 odd = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(k, one), one));
    const __m256 sineSign = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(k, _mm256_set1_epi32(2)), 30));
    const __m256 cosineSign = _mm256_castsi256_ps(
        _mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(k, one), _mm256_set1_epi32(2)), 30));
    sine = _mm256_xor_ps(SelectLanes8(odd, c, s), sineSign);
    cosine = _mm256_xor_ps(SelectLanes8(odd, s, c), cosineSign);
}

// SinCosOfAngles' eight-lane loop; returns how many angles it took (a multiple of 8).
LINE_BUILDER_WIDE uint64_t SinCosOfAngles8(const float* angles, float* cosines, float* sines, uint64_t count)
{
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256 s, c;
        PolynomialSinCos8(_mm256_loadu_ps(angles + i), s, c);
        _mm256_storeu_ps(sines + i, s);
        _mm256_storeu_ps(cosines + i, c);
    }
    return i;
}

// FillCornerSweeps two steps a register (the high half the second step), a lone last step in four lanes.
LINE_BUILDER_WIDE void FillCornerSweeps8(const float* turns, uint64_t corners, int steps, float* cosines,
                                         float* sines)
{
    for (uint64_t g = 0; 4 * g < corners; ++g)
    {
        const __m128 step = _mm_div_ps(GroupTurns(turns + 4 * g, corners - 4 * g), _mm_set1_ps(float(steps)));
        const __m256 twoSteps = _mm256_set_m128(step, step);
        float* const groupCosines = cosines + 4 * g * uint64_t(steps);
        float* const groupSines = sines + 4 * g * uint64_t(steps);
        int j = 1;
        for (; j + 1 <= steps; j += 2)
        {
            const float first = float(j), second = float(j + 1);
            const __m256 factors = _mm256_setr_ps(first, first, first, first, second, second, second, second);
            __m256 s, c;
            PolynomialSinCos8(_mm256_mul_ps(factors, twoSteps), s, c);
            _mm256_storeu_ps(groupSines + 4 * (j - 1), s);
            _mm256_storeu_ps(groupCosines + 4 * (j - 1), c);
        }
        if (j == steps)
        {
            __m128 s, c;
            PolynomialSinCos4(_mm_mul_ps(_mm_set1_ps(float(j)), step), s, c);
            _mm_storeu_ps(groupSines + 4 * (j - 1), s);
            _mm_storeu_ps(groupCosines + 4 * (j - 1), c);
        }
    }
}

LINE_BUILDER_WIDE inline __m256 Twice(const __m128& v)
{
    return _mm256_broadcast_ps(&v);
}

// Lane l's pairs of two steps: [first | second] of each pair in three 32-byte stores.
LINE_BUILDER_WIDE inline void StoreStepPairs(const CornerSteps& g, float* at, __m256 rim, bool rimFirst, int l)
{
    if (rimFirst)
    {
        // The pivot's parts, each read as it was stored (a 32-byte read of two fresh 16-byte stores
        // would wait for them to reach the cache).
        const __m128 second = g.pivotParts[l].second, third = g.pivotParts[l].third;
        _mm256_storeu_ps(at, _mm256_blend_ps(rim, Twice(g.pivotParts[l].second), 0xF0));
        _mm256_storeu_ps(at + 8, _mm256_blend_ps(rim, Twice(g.pivotParts[l].third), 0x0F));
        _mm256_storeu_ps(at + 16, _mm256_insertf128_ps(_mm256_castps128_ps256(second), third, 1));
    }
    else
    {
        // The second stores of both pairs from the rims swapped across the halves, so that one
        // crossing serves both: [second of step 2 | second of step 1], [third of step 1 | third of step 2].
        const __m256 pivot = Twice(g.pivots[l]);
        const __m256 swapped = _mm256_permute2f128_ps(rim, rim, 0x01);
        const __m256 seconds = _mm256_shuffle_ps(Twice(g.uvHigh[l]), swapped, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 thirds = _mm256_shuffle_ps(rim, Twice(g.uvLow[l]), _MM_SHUFFLE(1, 0, 3, 2));
        _mm256_storeu_ps(at, _mm256_blend_ps(pivot, seconds, 0xF0));
        _mm256_storeu_ps(at + 8, _mm256_blend_ps(thirds, pivot, 0xF0));
        _mm256_storeu_ps(at + 16, _mm256_blend_ps(seconds, thirds, 0xF0));
    }
}

// EmitCornerStep for steps 1 and 2, then 3 and 4 ..., two steps a register: each register's high
// half is the second step, with the same operations as the low half. The two pairs of a lane are 96
// bytes, three 32-byte stores. Returns the step after the last one done (a lone last step is left).
LINE_BUILDER_WIDE int EmitCornerStepPairs(const CornerSteps& g)
{
    const __m256 nx = Twice(g.nx), ny = Twice(g.ny);
    const __m256 pivotX = Twice(g.pivotX), pivotY = Twice(g.pivotY), radius = Twice(g.radius);
    const __m256 zx = Twice(g.zx), zy = Twice(g.zy), zz = Twice(g.zz), colors = Twice(g.colors);
    __m256 rows[9];
    for (int e = 0; e < 9; ++e)
        rows[e] = Twice(g.rows[e]);
    // Held in locals: with strict aliasing off, fields would be read again after every store.
    float* const out = g.out;
    const int count = g.count, laneFloats = g.laneFloats, rimFirstLanes = g.rimFirstLanes, cornerSteps = g.cornerSteps;
    const float* const cosines = g.cosines;
    const float* const sines = g.sines;
    int j = 1;
    for (; j + 1 <= cornerSteps; j += 2)
    {
        const __m256 cosine = _mm256_loadu_ps(cosines + 4 * (j - 1));
        const __m256 sine = _mm256_loadu_ps(sines + 4 * (j - 1));
        const __m256 rx = _mm256_sub_ps(_mm256_mul_ps(nx, cosine), _mm256_mul_ps(ny, sine));
        const __m256 ry = _mm256_add_ps(_mm256_mul_ps(nx, sine), _mm256_mul_ps(ny, cosine));
        const __m256 qx = _mm256_add_ps(pivotX, _mm256_mul_ps(rx, radius));
        const __m256 qy = _mm256_add_ps(pivotY, _mm256_mul_ps(ry, radius));
        const __m256 x = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rows[0], qx), _mm256_mul_ps(rows[1], qy)), zx), rows[2]);
        const __m256 y = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rows[3], qx), _mm256_mul_ps(rows[4], qy)), zy), rows[5]);
        const __m256 z = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rows[6], qx), _mm256_mul_ps(rows[7], qy)), zz), rows[8]);
        // _MM_TRANSPOSE4_PS in each half.
        const __m256 t0 = _mm256_unpacklo_ps(x, y), t1 = _mm256_unpackhi_ps(x, y);
        const __m256 t2 = _mm256_unpacklo_ps(z, colors), t3 = _mm256_unpackhi_ps(z, colors);
        __m256 rims[4];
        rims[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        rims[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        rims[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        rims[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        float* const at = out + 12 * j;
        if (count == 4)
        {
            StoreStepPairs(g, at, rims[0], rimFirstLanes & 1, 0);
            StoreStepPairs(g, at + laneFloats, rims[1], rimFirstLanes & 2, 1);
            StoreStepPairs(g, at + 2 * laneFloats, rims[2], rimFirstLanes & 4, 2);
            StoreStepPairs(g, at + 3 * laneFloats, rims[3], rimFirstLanes & 8, 3);
        }
        else
            for (int l = 0; l < count; ++l)
                StoreStepPairs(g, at + l * laneFloats, rims[l], (rimFirstLanes >> l) & 1, l);
    }
    return j;
}
#endif

void SinCosOfAngles(const float* angles, float* cosines, float* sines, uint64_t count)
{
    uint64_t i = 0;
#if defined(LINE_BUILDER_WIDE_LANES)
    if (HasWideLanes())
        i = SinCosOfAngles8(angles, cosines, sines, count);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
    {
        __m128 s, c;
        PolynomialSinCos4(_mm_loadu_ps(angles + i), s, c);
        _mm_storeu_ps(sines + i, s);
        _mm_storeu_ps(cosines + i, c);
    }
#endif
    for (; i < count; ++i)
        PolynomialSinCos(angles[i], sines[i], cosines[i]);
}

// The cosines and sines of the step angles float(j) * (turn / steps), j = 1 ... steps, of
// successive corners in groups of four, as BuildSmoothCorner forms them: group g's step j at lanes
// 4 (g steps + j - 1) ... + 3. The empty lanes of a last group of fewer than four repeat its first
// corner, as RibbonWriter::EmitCorners reads them. The loop's sines and cosines are independent, so
// their long chains overlap.
void FillCornerSweeps(const float* turns, uint64_t corners, int steps, float* cosines, float* sines)
{
#if defined(LINE_BUILDER_WIDE_LANES)
    if (HasWideLanes())
    {
        FillCornerSweeps8(turns, corners, steps, cosines, sines);
        return;
    }
#endif
    for (uint64_t g = 0; 4 * g < corners; ++g)
    {
        const float* t = turns + 4 * g;
        const uint64_t left = corners - 4 * g;
        const uint64_t at = 4 * g * uint64_t(steps);
#if defined(__SSE2__)
        const __m128 step = _mm_div_ps(GroupTurns(t, left), _mm_set1_ps(float(steps)));
        for (int j = 1; j <= steps; ++j)
        {
            __m128 s, c;
            PolynomialSinCos4(_mm_mul_ps(_mm_set1_ps(float(j)), step), s, c);
            _mm_storeu_ps(sines + at + 4 * uint64_t(j - 1), s);
            _mm_storeu_ps(cosines + at + 4 * uint64_t(j - 1), c);
        }
#else
        for (uint64_t lane = 0; lane < 4; ++lane)
        {
            const float step = t[lane < left ? lane : 0] / float(steps);
            for (int j = 1; j <= steps; ++j)
            {
                const uint64_t e = at + 4 * uint64_t(j - 1) + lane;
                PolynomialSinCos(float(j) * step, sines[e], cosines[e]);
            }
        }
#endif
    }
}

// The angles of count normals, as BuildSmoothCorner takes them.
void AnglesOfNormals(const Vector2f* normals, float* angles, uint64_t count)
{
    uint64_t i = 0;
#if defined(LINE_BUILDER_WIDE_LANES)
    if (HasWideLanes())
        i = AnglesOfNormals8(normals, angles, count);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
    {
        const float* n = reinterpret_cast<const float*>(normals + i);
        const __m128 low = _mm_loadu_ps(n), high = _mm_loadu_ps(n + 4);
        const __m128 x = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(angles + i, PolynomialAtan2x4(y, x));
    }
#endif
    for (; i < count; ++i)
        angles[i] = PolynomialAtan2(normals[i].y, normals[i].x);
}

// A corner's turn from the angle of its first normal to that of its second, within -pi ... pi.
inline float CornerTurn(float angle0, float angle1)
{
    float delta = angle1 - angle0;
    if (delta < -kPi)
        delta += 2.0F * kPi;
    if (delta > kPi)
        delta -= 2.0F * kPi;
    return delta;
}
#if defined(__SSE2__)
// CornerTurn of four lanes.
inline __m128 CornerTurn4(__m128 angle0, __m128 angle1)
{
    __m128 delta = _mm_sub_ps(angle1, angle0);
    delta = SelectLanes(_mm_cmplt_ps(delta, _mm_set1_ps(-kPi)), _mm_add_ps(delta, _mm_set1_ps(2.0F * kPi)), delta);
    return SelectLanes(_mm_cmpgt_ps(delta, _mm_set1_ps(kPi)), _mm_sub_ps(delta, _mm_set1_ps(2.0F * kPi)), delta);
}
#endif

void WriteCap(RibbonWriter& writer, const LineBuilderData& data, uint64_t index, float halfWidth,
              const Vector3f& position, bool isEnd)
{
    const Vector2f& n = data.normals[index];
    const bool flip = (data.positions[index].z > 0.0F) != isEnd;
    const int c = data.capVertices;
    const float step = 1.0F / float(c + 1);
    const float increment = flip ? -kPi * step : kPi * step;
    const Vector2f centre(position.x, position.y);
    // Steps float(j) * increment, as BuildCap forms them.
    float angles[kMaxLineCornerOrCapVertices + 2] = {};
    float cosines[kMaxLineCornerOrCapVertices + 2];
    float sines[kMaxLineCornerOrCapVertices + 2];
    for (int j = 0; j <= c + 1; ++j)
        angles[j] = float(j) * increment;
    SinCosOfAngles(angles, cosines, sines, uint64_t(c) + 2);
    for (int j = 0; j <= c + 1; ++j)
    {
        const Vector2f rim = Add2(centre, Scale2(RotateByStep(n, cosines[j], sines[j]), halfWidth));
        const float v = float(j) * step;
        if (flip)
        {
            writer.Emit(centre, 0.5F);
            writer.Emit(rim, v);
        }
        else
        {
            writer.Emit(rim, v);
            writer.Emit(centre, 0.5F);
        }
    }
}

// BuildLineSegment's miter for an interior point.
void WriteMiter(RibbonWriter& writer, const LineBuilderData& data, uint64_t index, float h)
{
    const uint64_t n = data.pointCount;
    const Vector3f& p = data.positions[index];
    const Vector2f centre(p.x, p.y);
    Vector2f m = data.miters[index - 1];
    if (data.segmentLengths[index + 1] < h && index + 2 < n)
        m = Scale2(Add2(data.miters[index - 1], data.miters[index]), 0.5F);
    else if (data.segmentLengths[index] < h && index >= 2)
        m = Scale2(Add2(data.miters[index - 2], data.miters[index - 1]), 0.5F);
    m = Scale2(m, h);
    writer.Emit(Add2(centre, m), 1.0F);
    writer.Emit(Sub2(centre, m), 0.0F);
}

// BuildLineSegment's end points, with their caps.
void WriteEnd(RibbonWriter& writer, const LineBuilderData& data, uint64_t index, float h)
{
    const uint64_t n = data.pointCount;
    const Vector3f& p = data.positions[index];
    const Vector2f centre(p.x, p.y);
    if (index == 0 && data.capVertices > 0)
        WriteCap(writer, data, 0, h, p, false);
    const Vector2f normal = Scale2(data.normals[std::min(index + 1, n - 1)], h);
    writer.Emit(Sub2(centre, normal), 1.0F);
    writer.Emit(Add2(centre, normal), 0.0F);
    if (index + 1 == n && data.capVertices > 0)
        WriteCap(writer, data, n - 1, h, p, true);
}
} // namespace

void Build3DLine(LineVertex* out, const LineParameters& parameters, const Matrix4x4f& toLineSpace,
                 const Matrix4x4f& fromLineSpace, const Vector3f* points, uint64_t pointCount)
{
    if (pointCount < 2)
        return;
    // One block for the whole working set.
    const size_t positionBytes = sizeof(Vector3f) * pointCount;
    const size_t lengthBytes = sizeof(float) * pointCount;
    const size_t normalBytes = sizeof(Vector2f) * pointCount;
    const size_t miterBytes = sizeof(Vector2f) * (pointCount - 2 + 1);
    uint8_t* block = static_cast<uint8_t*>(
        TAVLO_MALLOC(kMemTempAlloc, positionBytes + 2 * lengthBytes + normalBytes + miterBytes));
    if (block == nullptr)
        return;
    LineBuilderData data;
    data.positions = reinterpret_cast<Vector3f*>(block);
    data.segmentLengths = reinterpret_cast<float*>(block + positionBytes);
    data.normals = reinterpret_cast<Vector2f*>(block + positionBytes + lengthBytes);
    data.miters = reinterpret_cast<Vector2f*>(block + positionBytes + lengthBytes + normalBytes);
    data.distances = reinterpret_cast<float*>(block + positionBytes + lengthBytes + normalBytes + miterBytes);
    data.pointCount = pointCount;
    // Clamped as the vertex count the caller reserved was.
    data.cornerVertices = ClampCount(parameters.numCornerVertices);
    data.capVertices = ClampCount(parameters.numCapVertices);

    const float total = StoreLineData(data, toLineSpace, points);
    const float uScale = parameters.textureMode == kLineTextureTile ? total : 1.0F;
    const float inverseTotal = 1.0F / total;
    const LineGradientEvaluator gradient(parameters.colorGradient);
    const bool rounded = data.cornerVertices > 0;
    RibbonWriter writer(out, fromLineSpace);
    // The values of a run of points come first, then their vertices: the gradient, the width curve
    // and atan2 are chains of long latency that overlap from point to point only when nothing else
    // stands between them.
    const uint64_t kRun = 64;
    float ts[kRun];
    ColorRGBA32 colors[kRun];
    float halfWidths[kRun];
    float us[kRun];
    // angles[r + 1] is the angle of the normal after point first + r; angles[0] is the last angle
    // of the run before, which the run's first corner takes.
    float angles[kRun + 1];
    float carriedAngle = 0.0F;
    // The corners' turns of one run and the sweeps of its groups of four successive corners (the
    // last group may hold fewer). A run holds a whole number of groups, fewer when the corners have
    // many steps.
    const int k = data.cornerVertices;
    float turns[kRun];
    const uint64_t kSweepFloats = 1024;
    float sweepCosines[kSweepFloats];
    float sweepSines[kSweepFloats];
    const uint64_t run = rounded ? 4 * std::clamp<uint64_t>(kSweepFloats / 4 / uint64_t(k), 1, kRun / 4) : kRun;
    const float widthMultiplier = parameters.widthMultiplier;
    const bool constantWidth = parameters.widthCurve.GetKeyCount() == 1;
    const float constantHalfWidth = constantWidth ? parameters.widthCurve.GetKeys()[0].value * widthMultiplier * 0.5F : 0.0F;
    for (uint64_t first = 0; first < pointCount; first += run)
    {
        const uint64_t count = std::min(run, pointCount - first);
        // A line of length 0 (all points on one spot) has no position along it: start colour and width.
        uint64_t r = 0;
#if defined(__SSE2__)
        if (total > 0.0F)
            for (; r + 4 <= count; r += 4)
            {
                const __m128 t = ClampLanes(_mm_mul_ps(_mm_loadu_ps(data.distances + first + r), _mm_set1_ps(inverseTotal)),
                                            0.0F, 1.0F);
                _mm_storeu_ps(ts + r, t);
                _mm_storeu_ps(us + r, _mm_mul_ps(t, _mm_set1_ps(uScale)));
            }
#endif
        for (; r < count; ++r)
        {
            const float t = total > 0.0F ? std::clamp(data.distances[first + r] * inverseTotal, 0.0F, 1.0F) : 0.0F;
            ts[r] = t;
            us[r] = t * uScale;
        }
        // A curve of one key is that key's value everywhere, as its evaluation returns it.
        if (constantWidth)
            std::fill(halfWidths, halfWidths + count, constantHalfWidth);
        else
            for (r = 0; r < count; ++r)
                halfWidths[r] = parameters.widthCurve.EvaluateWithoutCache(ts[r]) * widthMultiplier * 0.5F;
        uint64_t evaluated = 0;
#if defined(__SSE2__)
        for (; evaluated + 4 <= count; evaluated += 4)
            gradient.Evaluate4(ts + evaluated, colors + evaluated);
#endif
        for (; evaluated < count; ++evaluated)
            colors[evaluated] = gradient.Evaluate(ts[evaluated]);
        // The run's corners are its points r = cornerBegin ... cornerEnd - 1.
        const uint64_t cornerBegin = first == 0 ? 1 : 0;
        const uint64_t cornerEnd = rounded ? std::min(count, pointCount - 1 - first) : 0;
        if (rounded)
        {
            angles[0] = carriedAngle;
            AnglesOfNormals(data.normals + first + 1, angles + 1, std::min(count, pointCount - 1 - first));
            uint64_t r = cornerBegin;
#if defined(__SSE2__)
            for (; r + 4 <= cornerEnd; r += 4)
                _mm_storeu_ps(turns + r, CornerTurn4(_mm_loadu_ps(angles + r), _mm_loadu_ps(angles + r + 1)));
#endif
            for (; r < cornerEnd; ++r)
                turns[r] = CornerTurn(angles[r], angles[r + 1]);
        }
        const uint64_t corners = cornerEnd > cornerBegin ? cornerEnd - cornerBegin : 0;
        if (corners > 0)
            FillCornerSweeps(turns + cornerBegin, corners, k, sweepCosines, sweepSines);
        uint64_t group = 0;
        for (uint64_t r = 0; r < count; ++r)
        {
            const uint64_t i = first + r;
            if (r >= cornerBegin && r < cornerEnd)
            {
                // This corner and the run's next ones, up to four.
                const uint64_t corners = std::min<uint64_t>(4, cornerEnd - r);
                const uint64_t sweep = 4 * group * uint64_t(k);
                const CornerInputs inputs{&data,      i,      halfWidths + r, turns + r, us + r, colors + r,
                                          sweepCosines + sweep, sweepSines + sweep};
                writer.EmitCorners(inputs, int(corners), k);
                ++group;
                r += corners - 1;
                continue;
            }
            writer.BeginPoint(data.positions[i].z, colors[r], us[r]);
            if (i == 0 || i + 1 == pointCount)
                WriteEnd(writer, data, i, halfWidths[r]);
            else
                WriteMiter(writer, data, i, halfWidths[r]);
        }
        if (rounded && first + count < pointCount)
            carriedAngle = angles[count];
    }
    TAVLO_FREE(kMemTempAlloc, block);
}

#if defined(LINE_BUILDER_WIDE_LANES)
namespace
{
std::atomic<bool> g_WideLanesAllowed{true};
} // namespace

bool HasWideLanes()
{
    static const bool s_Has = __builtin_cpu_supports("avx2");
    return s_Has && g_WideLanesAllowed.load(std::memory_order_relaxed);
}
#endif

bool SetLineBuilderWideLanesAllowed(bool allowed)
{
#if defined(LINE_BUILDER_WIDE_LANES)
    g_WideLanesAllowed.store(allowed, std::memory_order_relaxed);
    static const bool s_Has = __builtin_cpu_supports("avx2");
    return s_Has && allowed;
#else
    (void)allowed;
    return false;
#endif
}

ColorRGBA32 EvaluateLineGradient(const Gradient& gradient, float t)
{
    return LineGradientEvaluator(gradient).Evaluate(t);
}
