#include "Runtime/Renderers/LineBuilder.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
const float kPi = 3.14159265358979323846F;

AnimationCurve::Keyframe WidthKey(float time, float value)
{
    return AnimationCurve::Keyframe(time, value);
}

int ClampCount(int count)
{
    return std::clamp(count, 0, kMaxLineCornerOrCapVertices);
}

Vector2f Sub2(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
Vector2f Add2(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
Vector2f Scale2(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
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

// a + ((b - a) f + 128) >> 8 in signed 16 bits, per byte; f in 0 ... 255.
uint32_t BlendPacked(uint32_t a, uint32_t b, int f)
{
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
}

// The packed result over one key list (colour or alpha times); count is at least 2.
uint32_t EvaluateKeys(const Gradient& gradient, const uint16_t* times, int count, float tau)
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
} // namespace

// ---- parameters

LineParameters::LineParameters(MemLabelIdentifier label) : ThreadSharedObject(label)
{
    const AnimationCurve::Keyframe key = WidthKey(0.0F, 1.0F);
    widthCurve.Assign(&key, &key + 1);
    widthCurve.SetPreInfinityInternal(kWrapClamp);
    widthCurve.SetPostInfinityInternal(kWrapClamp);
    widthCurve.SetRotationOrder(4);
}

LineParameters* LineParameters::Unshare(LineParameters* parameters)
{
    if (parameters->GetRefCount() == 1)
        return parameters;
    LineParameters* copy = TAVLO_NEW(LineParameters, parameters->GetMemoryLabel())(parameters->GetMemoryLabel());
    copy->widthMultiplier = parameters->widthMultiplier;
    copy->widthCurve.Assign(parameters->widthCurve.GetKeys().begin(), parameters->widthCurve.GetKeys().end());
    copy->widthCurve.SetPreInfinityInternal(parameters->widthCurve.GetPreInfinityInternal());
    copy->widthCurve.SetPostInfinityInternal(parameters->widthCurve.GetPostInfinityInternal());
    copy->widthCurve.SetRotationOrder(parameters->widthCurve.GetRotationOrder());
    copy->colorGradient = parameters->colorGradient;
    copy->numCornerVertices = parameters->numCornerVertices;
    copy->numCapVertices = parameters->numCapVertices;
    copy->alignment = parameters->alignment;
    copy->textureMode = parameters->textureMode;
    parameters->Release();
    return copy;
}

void LineParameters::ResetToDefaults()
{
    widthMultiplier = 1.0F;
    const AnimationCurve::Keyframe key = WidthKey(0.0F, 1.0F);
    widthCurve.Assign(&key, &key + 1);
    const GradientMode mode = colorGradient.m_Mode;
    colorGradient = Gradient();
    colorGradient.m_Mode = mode;
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignView;
    textureMode = kLineTextureStretch;
}

void LineParameters::ClampToValidRange()
{
    widthMultiplier = widthMultiplier > 0.0F ? widthMultiplier : 0.0F;
    numCornerVertices = ClampCount(numCornerVertices);
    numCapVertices = ClampCount(numCapVertices);
}

void LineParameters::ConvertFromVersion1(float startWidth, float endWidth, ColorRGBA32 startColor, ColorRGBA32 endColor)
{
    const float widest = std::max(startWidth, endWidth);
    widthMultiplier = widest > 1.0F ? widest : 1.0F;
    const AnimationCurve::Keyframe keys[2] = {WidthKey(0.0F, startWidth / widthMultiplier),
                                              WidthKey(1.0F, endWidth / widthMultiplier)};
    widthCurve.Assign(keys, keys + 2);
    colorGradient.m_Keys[0] = startColor;
    colorGradient.m_Keys[1] = endColor;
    colorGradient.m_ColorTimes[0] = colorGradient.m_AlphaTimes[0] = 0;
    colorGradient.m_ColorTimes[1] = colorGradient.m_AlphaTimes[1] = 65535;
    colorGradient.m_NumColorKeys = colorGradient.m_NumAlphaKeys = 2;
}

// ---- geometry

uint64_t GetLineVertexCount(uint64_t pointCount, int cornerVertices, int capVertices)
{
    const uint64_t corners = uint64_t(ClampCount(cornerVertices));
    const uint64_t caps = uint64_t(ClampCount(capVertices));
    const uint64_t interior = pointCount >= 2 ? pointCount - 2 : 0;
    return 2 * pointCount + 2 * corners * interior + (caps > 0 ? 4 * caps + 8 : 0);
}

Vector2f rotate2D(const Vector2f& v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
}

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
    float total = 0.0F;
    for (uint64_t j = 0; j < n; ++j)
        data.positions[j] = toLineSpace.MultiplyPoint3(points[j]);
    for (uint64_t j = 0; j < n; ++j)
    {
        const uint64_t m = std::max<uint64_t>(j, 1);
        Vector3f d = data.positions[m - 1] - data.positions[m];
        if (j >= 1)
        {
            data.segmentLengths[j] = Magnitude(d);
            total += data.segmentLengths[j];
        }
        else
            data.segmentLengths[0] = 0.0F;
        if (SqrMagnitude(d) < 1e-6F)
        {
            if (m < n - 1)
                d = data.positions[m] - data.positions[m + 1];
            else if (j > 0)
            {
                data.normals[j] = data.normals[j - 1];
                continue;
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
    for (uint64_t c = 1; n > 2 && c + 1 < n; ++c)
    {
        const Vector2f a = Scale2(data.normals[c], -1.0F);
        const Vector2f b = Scale2(data.normals[c + 1], -1.0F);
        Vector2f miter = lineIntersection(a, b);
        const float lengthSq = Dot2(miter, miter);
        if (lengthSq > 16.0F)
            miter = Scale2(miter, 4.0F / std::sqrt(lengthSq));
        data.miters[c - 1] = miter;
    }
    return total;
}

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
    float delta = std::atan2(n1.y, n1.x) - std::atan2(n0.y, n0.x);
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
    for (int j = 0; j <= k; ++j)
    {
        const Vector2f rim = Add2(pivot, Scale2(rotate2D(n0, float(j) * delta / float(k)), radius));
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
    uint8_t* block =
        static_cast<uint8_t*>(TAVLO_MALLOC(kMemTempAlloc, positionBytes + lengthBytes + normalBytes + miterBytes));
    if (block == nullptr)
        return;
    LineBuilderData data;
    data.positions = reinterpret_cast<Vector3f*>(block);
    data.segmentLengths = reinterpret_cast<float*>(block + positionBytes);
    data.normals = reinterpret_cast<Vector2f*>(block + positionBytes + lengthBytes);
    data.miters = reinterpret_cast<Vector2f*>(block + positionBytes + lengthBytes + normalBytes);
    data.pointCount = pointCount;
    // Clamped as the vertex count the caller reserved was.
    data.cornerVertices = ClampCount(parameters.numCornerVertices);
    data.capVertices = ClampCount(parameters.numCapVertices);

    const float total = StoreLineData(data, toLineSpace, points);
    const float uScale = parameters.textureMode == kLineTextureTile ? total : 1.0F;
    const float inverseTotal = 1.0F / total;
    LineVertex* cursor = out;
    float along = 0.0F;
    for (uint64_t i = 0; i < pointCount; ++i)
    {
        along += data.segmentLengths[i];
        // A line of length 0 (all points on one spot) has no position along it: start colour and width.
        const float t = total > 0.0F ? std::clamp(along * inverseTotal, 0.0F, 1.0F) : 0.0F;
        const ColorRGBA32 color = EvaluateLineGradient(parameters.colorGradient, t);
        const float width = parameters.widthCurve.EvaluateWithoutCache(t) * parameters.widthMultiplier;
        BuildLineSegment(i, cursor, fromLineSpace, data, width, t * uScale, color);
    }
    TAVLO_FREE(kMemTempAlloc, block);
}

ColorRGBA32 EvaluateLineGradient(const Gradient& gradient, float t)
{
    // The counts are bytes; only eight keys exist.
    const int colorKeys = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxNumKeys);
    const int alphaKeys = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxNumKeys);
    const float tau = t * 65535.0F + 0.5F;
    uint32_t color = 0xFFFFFFFFu;
    if (colorKeys >= 2)
        color = EvaluateKeys(gradient, gradient.m_ColorTimes, colorKeys, tau);
    if (alphaKeys >= 2)
    {
        const uint32_t alpha = EvaluateKeys(gradient, gradient.m_AlphaTimes, alphaKeys, tau);
        color = (alpha & 0xFF000000u) | (color & 0x00FFFFFFu);
    }
    return ColorRGBA32(color);
}
