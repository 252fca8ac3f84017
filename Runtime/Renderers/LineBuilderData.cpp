// A line's points in line space, its segment lengths, normals, miters and distances: the plain
// per-point form every build must match byte for byte, its four-lane form and its eight-lane form for
// processors with AVX2 side by side, each vector form repeating the operations of the one before it
// in the same order. The tests compare both widths with the plain form.
#include "Runtime/Renderers/LineBuilder.h"
#include "Runtime/Renderers/LineBuilderInternal.h"

#include <algorithm>
#include <cmath>

namespace
{
float Dot2(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}

// Reciprocal square root refined once, as the vector path computes it.
float ReciprocalSqrt(float x)
{
    const float estimate = 1.0F / std::sqrt(x);
    return estimate * (1.5F - 0.5F * x * estimate * estimate);
}

// Keeps the sign, raises the magnitude to 0.01 (0 becomes +0.01), so that a point at the eye still
// gives a normal.
float RaiseMagnitude(float value)
{
    if (std::fabs(value) >= 0.01F)
        return value;
    return value < 0.0F ? -0.01F : 0.01F;
}

// Normal j (and segment length j) one point at a time; the four-lane form below hands the points
// it cannot finish, and the ends, to this.
void StoreLineNormal(LineBuilderData& data, uint64_t j)
{
    const uint64_t n = data.pointCount;
    const uint64_t m = std::max<uint64_t>(j, 1);
    Vector3f d = data.positions[m - 1] - data.positions[m];
    data.segmentLengths[j] = j >= 1 ? Magnitude(d) : 0.0F;
    if (SqrMagnitude(d) < 1e-6F)
    {
        if (m < n - 1)
            d = data.positions[m] - data.positions[m + 1];
        else if (j > 0)
        {
            data.normals[j] = data.normals[j - 1];
            return;
        }
        else
            d = Vector3f(1, 0, 0);
    }
    const Vector3f& p = data.positions[j];
    const Vector3f v(RaiseMagnitude(p.x), RaiseMagnitude(p.y), RaiseMagnitude(p.z));
    const Vector3f c = Cross(v, d);
    const float lengthSq = c.x * c.x + c.y * c.y;
    // A segment along the ray to the eye has no screen direction: keep a finite normal.
    if (!(lengthSq > 0.0F) || !std::isfinite(lengthSq))
        data.normals[j] = j > 0 ? data.normals[j - 1] : Vector2f(0, 1);
    else
        data.normals[j] = Scale2(Vector2f(c.x, c.y), ReciprocalSqrt(lengthSq));
}

// Miter c - 1 of interior point c.
void StoreLineMiter(LineBuilderData& data, uint64_t c)
{
    const Vector2f a = Scale2(data.normals[c], -1.0F);
    const Vector2f b = Scale2(data.normals[c + 1], -1.0F);
    Vector2f miter = lineIntersection(a, b);
    const float lengthSq = Dot2(miter, miter);
    if (lengthSq > 16.0F)
        miter = Scale2(miter, 4.0F / std::sqrt(lengthSq));
    data.miters[c - 1] = miter;
}

#if defined(__SSE2__)
// Four points a step: the square roots and divisions dominate, and four lanes cost what one does.
// Every lane performs the scalar form's operations in its order (std::clamp, min and max are the
// min/max instructions with the operands placed so that NaN and signed zeros come out alike).
inline __m128 RaiseMagnitudeLanes(__m128 v)
{
    const __m128 sign = _mm_set1_ps(-0.0F);
    const __m128 keep = _mm_cmpge_ps(_mm_andnot_ps(sign, v), _mm_set1_ps(0.01F));
    const __m128 raised = SelectLanes(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_set1_ps(-0.01F), _mm_set1_ps(0.01F));
    return SelectLanes(keep, v, raised);
}

// Normals j ... j + 3 (all with j >= 1 and j + 3 < n); returns the lanes left to StoreLineNormal
// (a segment too short for a direction, or no finite normal).
int StoreLineNormals4(LineBuilderData& data, uint64_t j)
{
    const Vector3f* p = data.positions + j;
    const __m128 px = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
    const __m128 py = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
    const __m128 pz = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
    const __m128 dx = _mm_sub_ps(_mm_setr_ps(p[-1].x, p[0].x, p[1].x, p[2].x), px);
    const __m128 dy = _mm_sub_ps(_mm_setr_ps(p[-1].y, p[0].y, p[1].y, p[2].y), py);
    const __m128 dz = _mm_sub_ps(_mm_setr_ps(p[-1].z, p[0].z, p[1].z, p[2].z), pz);
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    _mm_storeu_ps(data.segmentLengths + j, _mm_sqrt_ps(squared));
    const __m128 vx = RaiseMagnitudeLanes(px);
    const __m128 vy = RaiseMagnitudeLanes(py);
    const __m128 vz = RaiseMagnitudeLanes(pz);
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(vy, dz), _mm_mul_ps(vz, dy));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(vz, dx), _mm_mul_ps(vx, dz));
    const __m128 lengthSq = _mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy));
    const __m128 estimate = _mm_div_ps(_mm_set1_ps(1.0F), _mm_sqrt_ps(lengthSq));
    const __m128 scale = _mm_mul_ps(
        estimate, _mm_sub_ps(_mm_set1_ps(1.5F),
                             _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5F), lengthSq), estimate), estimate)));
    const __m128 nx = _mm_mul_ps(cx, scale);
    const __m128 ny = _mm_mul_ps(cy, scale);
    float* normals = reinterpret_cast<float*>(data.normals + j);
    _mm_storeu_ps(normals, _mm_unpacklo_ps(nx, ny));
    _mm_storeu_ps(normals + 4, _mm_unpackhi_ps(nx, ny));
    const __m128 finite =
        _mm_and_ps(_mm_cmpgt_ps(lengthSq, _mm_setzero_ps()), _mm_cmplt_ps(lengthSq, _mm_set1_ps(INFINITY)));
    return _mm_movemask_ps(_mm_cmplt_ps(squared, _mm_set1_ps(1e-6F))) | (~_mm_movemask_ps(finite) & 0xF);
}

// Miters c - 1 ... c + 2 of interior points c ... c + 3 (c + 4 < n).
void StoreLineMiters4(LineBuilderData& data, uint64_t c)
{
    const float* normals = reinterpret_cast<const float*>(data.normals + c);
    const __m128 lowA = _mm_loadu_ps(normals), highA = _mm_loadu_ps(normals + 4);
    const __m128 lowB = _mm_loadu_ps(normals + 2), highB = _mm_loadu_ps(normals + 6);
    const __m128 minusOne = _mm_set1_ps(-1.0F);
    const __m128 sign = _mm_set1_ps(-0.0F);
    const __m128 ax = _mm_mul_ps(_mm_shuffle_ps(lowA, highA, _MM_SHUFFLE(2, 0, 2, 0)), minusOne);
    const __m128 ay = _mm_mul_ps(_mm_shuffle_ps(lowA, highA, _MM_SHUFFLE(3, 1, 3, 1)), minusOne);
    const __m128 bx = _mm_mul_ps(_mm_shuffle_ps(lowB, highB, _MM_SHUFFLE(2, 0, 2, 0)), minusOne);
    const __m128 by = _mm_mul_ps(_mm_shuffle_ps(lowB, highB, _MM_SHUFFLE(3, 1, 3, 1)), minusOne);
    // lineIntersection, lane by lane.
    const __m128 sa = ClampLanes(_mm_div_ps(ax, _mm_xor_ps(ay, sign)), -100000.0F, 100000.0F);
    const __m128 sb = ClampLanes(_mm_div_ps(bx, _mm_xor_ps(by, sign)), -100000.0F, 100000.0F);
    const __m128 slopeDifference = _mm_sub_ps(sa, sb);
    const __m128 parallel = _mm_cmplt_ps(_mm_andnot_ps(sign, slopeDifference), _mm_set1_ps(1e-5F));
    const __m128 ca = _mm_sub_ps(ay, _mm_mul_ps(ax, sa));
    const __m128 cb = _mm_sub_ps(by, _mm_mul_ps(bx, sb));
    const __m128 meetX = _mm_div_ps(_mm_sub_ps(cb, ca), slopeDifference);
    const __m128 meetY = _mm_add_ps(_mm_mul_ps(meetX, sa), ca);
    const __m128 differenceX = _mm_sub_ps(ax, bx), differenceY = _mm_sub_ps(ay, by);
    const __m128 sumX = _mm_add_ps(ax, bx), sumY = _mm_add_ps(ay, by);
    const __m128 fold = ClampLanes(_mm_mul_ps(_mm_set1_ps(50.0F), _mm_add_ps(_mm_mul_ps(differenceX, differenceX),
                                                                             _mm_mul_ps(differenceY, differenceY))),
                                   0.0F, 1.0F);
    const __m128 reverse = ClampLanes(
        _mm_mul_ps(_mm_set1_ps(50.0F), _mm_add_ps(_mm_mul_ps(sumX, sumX), _mm_mul_ps(sumY, sumY))), 0.0F, 1.0F);
    const __m128 f = _mm_min_ps(reverse, fold);
    __m128 mx = SelectLanes(parallel, ax, _mm_add_ps(ax, _mm_mul_ps(_mm_sub_ps(meetX, ax), f)));
    __m128 my = SelectLanes(parallel, ay, _mm_add_ps(ay, _mm_mul_ps(_mm_sub_ps(meetY, ay), f)));
    // The length clamp.
    const __m128 lengthSq = _mm_add_ps(_mm_mul_ps(mx, mx), _mm_mul_ps(my, my));
    const __m128 tooLong = _mm_cmpgt_ps(lengthSq, _mm_set1_ps(16.0F));
    const __m128 shorten = _mm_div_ps(_mm_set1_ps(4.0F), _mm_sqrt_ps(lengthSq));
    mx = SelectLanes(tooLong, _mm_mul_ps(mx, shorten), mx);
    my = SelectLanes(tooLong, _mm_mul_ps(my, shorten), my);
    float* miters = reinterpret_cast<float*>(data.miters + (c - 1));
    _mm_storeu_ps(miters, _mm_unpacklo_ps(mx, my));
    _mm_storeu_ps(miters + 4, _mm_unpackhi_ps(mx, my));
}

#if defined(LINE_BUILDER_WIDE_LANES)
// The four-lane forms above in eight lanes, operation for operation.
LINE_BUILDER_WIDE inline __m256 ClampLanes8(__m256 v, float lo, float hi)
{
    return _mm256_min_ps(_mm256_set1_ps(hi), _mm256_max_ps(_mm256_set1_ps(lo), v));
}
LINE_BUILDER_WIDE inline __m256 RaiseMagnitudeLanes8(__m256 v)
{
    const __m256 sign = _mm256_set1_ps(-0.0F);
    const __m256 keep = _mm256_cmp_ps(_mm256_andnot_ps(sign, v), _mm256_set1_ps(0.01F), _CMP_GE_OS);
    const __m256 raised = SelectLanes8(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OS), _mm256_set1_ps(-0.01F),
                                       _mm256_set1_ps(0.01F));
    return SelectLanes8(keep, v, raised);
}
// Eight floats, one from each of eight successive points (member offset 0, 1 or 2).
LINE_BUILDER_WIDE inline __m256 PointMembers8(const Vector3f* p, int member)
{
    const float* f = &p->x + member;
    return _mm256_setr_ps(f[0], f[3], f[6], f[9], f[12], f[15], f[18], f[21]);
}
// Two registers of x and y lanes stored as eight (x, y) pairs.
LINE_BUILDER_WIDE inline void StorePairs8(float* out, __m256 x, __m256 y)
{
    const __m256 low = _mm256_unpacklo_ps(x, y), high = _mm256_unpackhi_ps(x, y);
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// StoreLineData's four-point transform eight points at a time, while a next point remains; returns
// how many points it moved.
LINE_BUILDER_WIDE uint64_t TransformPoints8(Vector3f* positions, const Matrix4x4f& toLineSpace, const Vector3f* points,
                                            uint64_t n)
{
    const float* m = toLineSpace.GetPtr();
    __m256 rows[12];
    for (int e = 0; e < 12; ++e)
        rows[e] = _mm256_set1_ps(m[(e % 4) * 4 + e / 4]);
    uint64_t done = 0;
    for (; done + 8 < n; done += 8)
    {
        const Vector3f* p = points + done;
        const __m256 x = PointMembers8(p, 0), y = PointMembers8(p, 1), z = PointMembers8(p, 2);
        const __m256 lineX = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rows[0], x), _mm256_mul_ps(rows[1], y)), _mm256_mul_ps(rows[2], z)),
            rows[3]);
        const __m256 lineY = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rows[4], x), _mm256_mul_ps(rows[5], y)), _mm256_mul_ps(rows[6], z)),
            rows[7]);
        const __m256 lineZ = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rows[8], x), _mm256_mul_ps(rows[9], y)), _mm256_mul_ps(rows[10], z)),
            rows[11]);
        // _MM_TRANSPOSE4_PS in each half: point L in the low half of register L, point L + 4 in its high half.
        const __m256 zero = _mm256_setzero_ps();
        const __m256 t0 = _mm256_unpacklo_ps(lineX, lineY), t1 = _mm256_unpackhi_ps(lineX, lineY);
        const __m256 t2 = _mm256_unpacklo_ps(lineZ, zero), t3 = _mm256_unpackhi_ps(lineZ, zero);
        const __m256 v[4] = {_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)),
                             _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                             _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)),
                             _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
        // Four floats a point, each store's fourth overwritten by the next point.
        float* out = &positions[done].x;
        for (int l = 0; l < 4; ++l)
            _mm_storeu_ps(out + 3 * l, _mm256_castps256_ps128(v[l]));
        for (int l = 0; l < 4; ++l)
            _mm_storeu_ps(out + 12 + 3 * l, _mm256_extractf128_ps(v[l], 1));
    }
    return done;
}

// StoreLineNormals4 for normals j ... j + 7 (j >= 1, j + 7 < n).
LINE_BUILDER_WIDE int StoreLineNormals8(LineBuilderData& data, uint64_t j)
{
    const Vector3f* p = data.positions + j;
    const __m256 px = PointMembers8(p, 0), py = PointMembers8(p, 1), pz = PointMembers8(p, 2);
    const __m256 dx = _mm256_sub_ps(PointMembers8(p - 1, 0), px);
    const __m256 dy = _mm256_sub_ps(PointMembers8(p - 1, 1), py);
    const __m256 dz = _mm256_sub_ps(PointMembers8(p - 1, 2), pz);
    const __m256 squared =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
    _mm256_storeu_ps(data.segmentLengths + j, _mm256_sqrt_ps(squared));
    const __m256 vx = RaiseMagnitudeLanes8(px);
    const __m256 vy = RaiseMagnitudeLanes8(py);
    const __m256 vz = RaiseMagnitudeLanes8(pz);
    const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(vy, dz), _mm256_mul_ps(vz, dy));
    const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(vz, dx), _mm256_mul_ps(vx, dz));
    const __m256 lengthSq = _mm256_add_ps(_mm256_mul_ps(cx, cx), _mm256_mul_ps(cy, cy));
    const __m256 estimate = _mm256_div_ps(_mm256_set1_ps(1.0F), _mm256_sqrt_ps(lengthSq));
    const __m256 scale = _mm256_mul_ps(
        estimate,
        _mm256_sub_ps(_mm256_set1_ps(1.5F),
                      _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5F), lengthSq), estimate), estimate)));
    StorePairs8(reinterpret_cast<float*>(data.normals + j), _mm256_mul_ps(cx, scale), _mm256_mul_ps(cy, scale));
    const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(lengthSq, _mm256_setzero_ps(), _CMP_GT_OS),
                                        _mm256_cmp_ps(lengthSq, _mm256_set1_ps(INFINITY), _CMP_LT_OS));
    return _mm256_movemask_ps(_mm256_cmp_ps(squared, _mm256_set1_ps(1e-6F), _CMP_LT_OS)) |
           (~_mm256_movemask_ps(finite) & 0xFF);
}

// StoreLineMiters4 for miters c - 1 ... c + 6 of interior points c ... c + 7 (c + 8 < n).
LINE_BUILDER_WIDE void StoreLineMiters8(LineBuilderData& data, uint64_t c)
{
    const float* normals = reinterpret_cast<const float*>(data.normals + c);
    __m256 ax, ay, bx, by;
    LoadPairs8(normals, ax, ay);
    LoadPairs8(normals + 2, bx, by);
    const __m256 minusOne = _mm256_set1_ps(-1.0F);
    const __m256 sign = _mm256_set1_ps(-0.0F);
    ax = _mm256_mul_ps(ax, minusOne);
    ay = _mm256_mul_ps(ay, minusOne);
    bx = _mm256_mul_ps(bx, minusOne);
    by = _mm256_mul_ps(by, minusOne);
    const __m256 sa = ClampLanes8(_mm256_div_ps(ax, _mm256_xor_ps(ay, sign)), -100000.0F, 100000.0F);
    const __m256 sb = ClampLanes8(_mm256_div_ps(bx, _mm256_xor_ps(by, sign)), -100000.0F, 100000.0F);
    const __m256 slopeDifference = _mm256_sub_ps(sa, sb);
    const __m256 parallel = _mm256_cmp_ps(_mm256_andnot_ps(sign, slopeDifference), _mm256_set1_ps(1e-5F), _CMP_LT_OS);
    const __m256 ca = _mm256_sub_ps(ay, _mm256_mul_ps(ax, sa));
    const __m256 cb = _mm256_sub_ps(by, _mm256_mul_ps(bx, sb));
    const __m256 meetX = _mm256_div_ps(_mm256_sub_ps(cb, ca), slopeDifference);
    const __m256 meetY = _mm256_add_ps(_mm256_mul_ps(meetX, sa), ca);
    const __m256 differenceX = _mm256_sub_ps(ax, bx), differenceY = _mm256_sub_ps(ay, by);
    const __m256 sumX = _mm256_add_ps(ax, bx), sumY = _mm256_add_ps(ay, by);
    const __m256 fold = ClampLanes8(
        _mm256_mul_ps(_mm256_set1_ps(50.0F),
                      _mm256_add_ps(_mm256_mul_ps(differenceX, differenceX), _mm256_mul_ps(differenceY, differenceY))),
        0.0F, 1.0F);
    const __m256 reverse = ClampLanes8(
        _mm256_mul_ps(_mm256_set1_ps(50.0F), _mm256_add_ps(_mm256_mul_ps(sumX, sumX), _mm256_mul_ps(sumY, sumY))),
        0.0F, 1.0F);
    const __m256 f = _mm256_min_ps(reverse, fold);
    __m256 mx = SelectLanes8(parallel, ax, _mm256_add_ps(ax, _mm256_mul_ps(_mm256_sub_ps(meetX, ax), f)));
    __m256 my = SelectLanes8(parallel, ay, _mm256_add_ps(ay, _mm256_mul_ps(_mm256_sub_ps(meetY, ay), f)));
    const __m256 lengthSq = _mm256_add_ps(_mm256_mul_ps(mx, mx), _mm256_mul_ps(my, my));
    const __m256 tooLong = _mm256_cmp_ps(lengthSq, _mm256_set1_ps(16.0F), _CMP_GT_OS);
    const __m256 shorten = _mm256_div_ps(_mm256_set1_ps(4.0F), _mm256_sqrt_ps(lengthSq));
    mx = SelectLanes8(tooLong, _mm256_mul_ps(mx, shorten), mx);
    my = SelectLanes8(tooLong, _mm256_mul_ps(my, shorten), my);
    StorePairs8(reinterpret_cast<float*>(data.miters + (c - 1)), mx, my);
}
#endif
#endif
} // namespace

Vector2f lineIntersection(const Vector2f& a, const Vector2f& b)
{
    // The slopes of the edge lines through a and b, each perpendicular to its normal.
    const float sa = std::clamp(a.x / -a.y, -100000.0F, 100000.0F);
    const float sb = std::clamp(b.x / -b.y, -100000.0F, 100000.0F);
    if (std::fabs(sa - sb) < 1e-5F)
        return a;
    const float ca = a.y - a.x * sa;
    const float cb = b.y - b.x * sb;
    Vector2f meet;
    meet.x = (cb - ca) / (sa - sb);
    meet.y = meet.x * sa + ca;
    // Nearly straight and nearly reversed corners fall back to a.
    const Vector2f difference = Sub2(a, b);
    const Vector2f sum = Add2(a, b);
    const float f = std::min(std::clamp(50.0F * Dot2(difference, difference), 0.0F, 1.0F),
                             std::clamp(50.0F * Dot2(sum, sum), 0.0F, 1.0F));
    return Add2(a, Scale2(Sub2(meet, a), f));
}

float StoreLineData(LineBuilderData& data, const Matrix4x4f& toLineSpace, const Vector3f* points)
{
    const uint64_t n = data.pointCount;
    uint64_t transformed = 0;
#if defined(LINE_BUILDER_WIDE_LANES)
    if (HasWideLanes())
        transformed = TransformPoints8(data.positions, toLineSpace, points, n);
#endif
#if defined(__SSE2__)
    // Four points a step with MultiplyPoint3's products and sums. Each point is stored as four
    // floats, the fourth overwritten by the next point, so the loop stops while a next point remains.
    const float* m = toLineSpace.GetPtr();
    __m128 rows[12];
    for (int e = 0; e < 12; ++e)
        rows[e] = _mm_set1_ps(m[(e % 4) * 4 + e / 4]);
    for (; transformed + 4 < n; transformed += 4)
    {
        const Vector3f* p = points + transformed;
        const __m128 x = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
        const __m128 y = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
        const __m128 z = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
        __m128 lineX = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[0], x), _mm_mul_ps(rows[1], y)), _mm_mul_ps(rows[2], z)), rows[3]);
        __m128 lineY = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[4], x), _mm_mul_ps(rows[5], y)), _mm_mul_ps(rows[6], z)), rows[7]);
        __m128 lineZ = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[8], x), _mm_mul_ps(rows[9], y)), _mm_mul_ps(rows[10], z)), rows[11]);
        __m128 unused = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(lineX, lineY, lineZ, unused);
        float* out = &data.positions[transformed].x;
        _mm_storeu_ps(out, lineX);
        _mm_storeu_ps(out + 3, lineY);
        _mm_storeu_ps(out + 6, lineZ);
        _mm_storeu_ps(out + 9, unused);
    }
#endif
    for (; transformed < n; ++transformed)
        data.positions[transformed] = toLineSpace.MultiplyPoint3(points[transformed]);
    uint64_t j = 0;
    if (n > 0)
        StoreLineNormal(data, j++);
    // Lanes the vector forms cannot finish are redone in order, after the lanes before them.
#if defined(LINE_BUILDER_WIDE_LANES)
    if (HasWideLanes())
        for (; j + 8 < n; j += 8)
        {
            const int left = StoreLineNormals8(data, j);
            for (int lane = 0; left != 0 && lane < 8; ++lane)
                if ((left >> lane) & 1)
                    StoreLineNormal(data, j + uint64_t(lane));
        }
#endif
#if defined(__SSE2__)
    for (; j + 4 < n; j += 4)
    {
        const int left = StoreLineNormals4(data, j);
        for (int lane = 0; left != 0 && lane < 4; ++lane)
            if ((left >> lane) & 1)
                StoreLineNormal(data, j + uint64_t(lane));
    }
#endif
    for (; j < n; ++j)
        StoreLineNormal(data, j);
    // The total is one chain of additions in point order; it runs beside the miters' divisions.
    // Segment 0 has length +0, so the distance to point 0 is 0 + 0 and the chain is the same.
    float total = 0.0F;
    float* const distances = data.distances;
    if (distances != nullptr && n > 0)
        distances[0] = 0.0F + data.segmentLengths[0];
    uint64_t summed = 1;
    const auto sumTo = [&](uint64_t end)
    {
        for (; summed < end; ++summed)
        {
            total += data.segmentLengths[summed];
            if (distances != nullptr)
                distances[summed] = total;
        }
    };
    uint64_t c = 1;
#if defined(LINE_BUILDER_WIDE_LANES)
    if (HasWideLanes())
        for (; c + 8 < n; c += 8)
        {
            StoreLineMiters8(data, c);
            sumTo(c + 8);
        }
#endif
#if defined(__SSE2__)
    for (; c + 4 < n; c += 4)
    {
        StoreLineMiters4(data, c);
        sumTo(c + 4);
    }
#endif
    for (; n > 2 && c + 1 < n; ++c)
        StoreLineMiter(data, c);
    sumTo(n);
    return total;
}
