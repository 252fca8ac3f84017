#pragma once
// The four corners of particle quads, written once over a lane type: float (one particle) or
// ParticleFloat4 (four particles at once). Both perform the same single-precision operations in the
// same order, so with contraction off a lane of the four-wide form has the bits of the one-particle
// form. The quad writer runs the four-wide form; the one-particle form is its reference.
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/PolynomialTrig.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/ParticleLanes.h"

typedef int32_t ParticleInt4 __attribute__((vector_size(16)));

namespace ParticleQuadLanes
{
inline float Select(bool mask, float a, float b)
{
    return mask ? a : b;
}
inline ParticleFloat4 Select(ParticleInt4 mask, ParticleFloat4 a, ParticleFloat4 b)
{
    return mask ? a : b;
}
// What maxss and minss give: the second operand when the comparison fails.
template<class T>
inline T Max(T a, T b)
{
    return Select(a > b, a, b);
}
template<class T>
inline T Min(T a, T b)
{
    return Select(a < b, a, b);
}
inline float Sqrt(float v)
{
    return std::sqrt(v);
}
inline ParticleFloat4 Sqrt(ParticleFloat4 v)
{
#if defined(__SSE2__)
    return ParticleFloat4(_mm_sqrt_ps(__m128(v)));
#else
    return ParticleFloat4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}
inline void SinCos(float angle, float& sine, float& cosine)
{
    PolynomialSinCos(angle, sine, cosine);
}
inline void SinCos(ParticleFloat4 angle, ParticleFloat4& sine, ParticleFloat4& cosine)
{
#if defined(__SSE2__)
    __m128 s, c;
    PolynomialSinCos4(__m128(angle), s, c);
    sine = ParticleFloat4(s);
    cosine = ParticleFloat4(c);
#else
    for (int k = 0; k < 4; ++k)
    {
        float s, c;
        PolynomialSinCos(angle[k], s, c);
        sine[k] = s;
        cosine[k] = c;
    }
#endif
}
// 1 / sqrt(x) from the reciprocal square root estimate and one Newton step; the estimate is scaled
// just below 1 and capped so that x = 0 gives a large finite value, not infinity.
inline float UnitScale(float x)
{
#if defined(__SSE2__)
    float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    float r = 1.0F / std::sqrt(x);
#endif
    r = Min(r * 0.999999821F, 3.40282347e38F);
    return r * 0.5F * (3.00000024F - x * r * r);
}
inline ParticleFloat4 UnitScale(ParticleFloat4 x)
{
#if defined(__SSE2__)
    ParticleFloat4 r = ParticleFloat4(_mm_rsqrt_ps(__m128(x)));
#else
    ParticleFloat4 r =
        ParticleFloat4{1.0F / std::sqrt(x[0]), 1.0F / std::sqrt(x[1]), 1.0F / std::sqrt(x[2]), 1.0F / std::sqrt(x[3])};
#endif
    r = Min(r * 0.999999821F, SplatLanes(3.40282347e38F));
    return r * 0.5F * (3.00000024F - x * r * r);
}
inline float Splat(float value, float)
{
    return value;
}
inline ParticleFloat4 Splat(float value, ParticleFloat4)
{
    return SplatLanes(value);
}
} // namespace ParticleQuadLanes

template<class T>
struct ParticleLaneVector
{
    T x, y, z;
};

template<class T>
inline ParticleLaneVector<T> operator+(const ParticleLaneVector<T>& a, const ParticleLaneVector<T>& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template<class T>
inline ParticleLaneVector<T> operator-(const ParticleLaneVector<T>& a, const ParticleLaneVector<T>& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template<class T>
inline ParticleLaneVector<T> operator*(const ParticleLaneVector<T>& a, T s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// The values the corners of one system's quads are made from, the same for every particle.
struct ParticleQuadSystem
{
    Matrix4x4f localToWorld;
    Matrix4x4f viewMatrix;
    Matrix4x4f invViewMatrix;
    // Turns quad-space offsets into world-space ones, scaled by the emitter's scale: the camera's
    // rotation, or for billboards the world's axes or the emitter's as the renderer aligns them.
    Matrix4x4f scaledCameraRotation;
    // The rotation part turns simulation-space velocities into view space.
    Matrix4x4f modelView;
    Vector3f cameraVelocityTerm;
    Vector3f axisA, axisB;
    Vector3f normalBase;
    Vector3f pivot;
    float normalBend = 1.0F;
    float viewDepthRow[4] = {};
    float lowLimit[2] = {};  // perspective and orthographic parts of the lower size limit
    float highLimit[2] = {}; // and of the upper one
    float lengthFactor = 0.0F;
    float speedFactor = 0.0F;
    uint16_t mode = 0;
    // Billboards face the camera's position, each in its own frame (the emitter's scale unused).
    bool facing = false;
    Vector3f cameraPosition, cameraUp;
    // The particles are turned about three axes (else about z alone).
    bool threeAxes = false;
    // Every particle has the angles of the first: the sines and cosines of the negated angles
    // about x, y and z, made once.
    bool sharedRotation = false;
    float sharedSine[3] = {}, sharedCosine[3] = {};
};

// One lane (or four) of particles in and their corners out.
template<class T>
struct ParticleQuadLanesData
{
    // In: the simulation-space position, total velocity, drawn sizes, rotation and age.
    ParticleLaneVector<T> position, velocity;
    T sizeX, sizeY, rotation, agePercent;
    // The rotations about x and y of particles turned about three axes (zero otherwise).
    T rotationX, rotationY;
    // Out: the world centre, half extents and the corners' positions and normals.
    ParticleLaneVector<T> centre;
    T halfWidth, halfHeight;
    ParticleLaneVector<T> corner[4];
    ParticleLaneVector<T> normal[4];
};

namespace ParticleQuadLanes
{
template<class T>
inline ParticleLaneVector<T> Point(const Matrix4x4f& m, const ParticleLaneVector<T>& v)
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]};
}
template<class T>
inline ParticleLaneVector<T> Direction(const Matrix4x4f& m, const ParticleLaneVector<T>& v)
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}
template<class T>
inline ParticleLaneVector<T> Splat(const Vector3f& v, T like)
{
    return {Splat(v.x, like), Splat(v.y, like), Splat(v.z, like)};
}
// v over its length, or zero when it has next to none.
template<class T>
inline ParticleLaneVector<T> SafeNormalize(const ParticleLaneVector<T>& v)
{
    const T length = Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const auto some = length > 1e-12F;
    const T zero = Splat(0.0F, length);
    return {Select(some, v.x / length, zero), Select(some, v.y / length, zero), Select(some, v.z / length, zero)};
}
} // namespace ParticleQuadLanes

// The corners of the quads in q (render modes 0 to 3), with the pivot applied when kPivot.
template<bool kPivot, class T>
void ComputeParticleQuadCorners(const ParticleQuadSystem& s, ParticleQuadLanesData<T>& q)
{
    using namespace ParticleQuadLanes;
    const T zero = Splat(0.0F, q.sizeX);
    const ParticleLaneVector<T> position = q.position;
    q.centre = Point(s.localToWorld, position);
    const T depth = position.x * s.viewDepthRow[0] + position.y * s.viewDepthRow[1] + position.z * s.viewDepthRow[2] +
                    s.viewDepthRow[3];
    // The size limits; a negative lower limit (behind a perspective camera) gives no size.
    const T size = Max(q.sizeX, q.sizeY);
    const T low = depth * s.lowLimit[0] + s.lowLimit[1];
    const T high = depth * s.highLimit[0] + s.highLimit[1];
    T h = Select(low >= 0.0F, Max(size, low) * 0.5F, zero);
    h = Select(high >= 0.0F, Min(h, high * 0.5F), h);
    // A size of 0 (or one not finite) has zero extent: 0 / 0 would make every corner NaN.
    const T f = Select((size != 0.0F) & (size - size == 0.0F), h / size, zero);
    const auto alive = q.agePercent < 100.0F;
    const T hx = Select(alive, q.sizeX * f, zero), hy = Select(alive, q.sizeY * f, zero);
    q.halfWidth = hx;
    q.halfHeight = hy;
    const Matrix4x4f& m = s.scaledCameraRotation;
    const ParticleLaneVector<T> normalBase = Splat(s.normalBase, zero);
    if (s.mode == 1)
    {
        // Stretched along the velocity relative to the camera: u runs from the head to the tail.
        const ParticleLaneVector<T> w = Direction(s.modelView, q.velocity) - Splat(s.cameraVelocityTerm, zero);
        const T w2 = w.x * w.x + w.y * w.y + w.z * w.z;
        const T inv = Select(w2 <= 1e-5F, zero, 1.0F / Sqrt(w2));
        ParticleLaneVector<T> head = Point(s.viewMatrix, q.centre);
        if (kPivot)
            head = head + w * (q.sizeY * s.pivot.y * inv);
        const T k = q.sizeY * s.lengthFactor * inv + s.speedFactor;
        ParticleLaneVector<T> tail = head - w * k;
        const T a = head.z * tail.y - head.y * tail.z, b = head.x * tail.z - head.z * tail.x;
        const T ab = Sqrt(a * a + b * b);
        // No relative velocity: head and tail coincide and there is no side, so no width.
        const auto some = (ab > 0.0F) & (ab - ab == 0.0F);
        const ParticleLaneVector<T> unitSide = {Select(some, a / ab, zero), Select(some, b / ab, zero), zero};
        if (kPivot)
        {
            // The sideways shift is in units of size along the unit side, like the one along w.
            const ParticleLaneVector<T> shift = unitSide * (q.sizeX * s.pivot.x);
            head = head + shift;
            tail = tail + shift;
        }
        const ParticleLaneVector<T> ms = Direction(m, unitSide * hx);
        const ParticleLaneVector<T> worldHead = Point(s.invViewMatrix, head);
        const ParticleLaneVector<T> worldTail = Point(s.invViewMatrix, tail);
        const ParticleLaneVector<T> bend = SafeNormalize(ms) * Splat(s.normalBend, zero);
        q.corner[0] = worldHead + ms;
        q.corner[1] = worldTail + ms;
        q.corner[2] = worldTail - ms;
        q.corner[3] = worldHead - ms;
        q.normal[0] = q.normal[1] = normalBase + bend;
        q.normal[2] = q.normal[3] = normalBase - bend;
        return;
    }
    ParticleLaneVector<T> e1, e2, pivotOffset = {zero, zero, zero};
    const T theta = q.rotation;
    if (s.mode == 0)
    {
        // Aligned as the renderer asks, turned by R = Ry(b) Rx(a) Rz(c) of the negated rotations (a = b = 0 about z
        // alone); corner 0 is the upper left of the unturned quad, corner 1 the upper right.
        T sc, cc;
        if (s.sharedRotation)
        {
            sc = Splat(s.sharedSine[2], zero);
            cc = Splat(s.sharedCosine[2], zero);
        }
        else
            SinCos(zero - theta, sc, cc);
        if (!s.threeAxes)
        {
            // About z alone R is the plane turn (cc, -sc; sc, cc).
            e1 = {zero - hx * cc - hy * sc, zero - hx * sc + hy * cc, zero};
            e2 = {hx * cc - hy * sc, hx * sc + hy * cc, zero};
            if (kPivot || s.facing)
            {
                // The pivot's depth is in units of the width.
                const T px = q.sizeX * s.pivot.x, py = q.sizeY * s.pivot.y;
                pivotOffset = {px * cc - py * sc, px * sc + py * cc, q.sizeX * s.pivot.z};
            }
        }
        else
        {
            T sa, ca, sb, cb;
            if (s.sharedRotation)
            {
                sa = Splat(s.sharedSine[0], zero);
                ca = Splat(s.sharedCosine[0], zero);
                sb = Splat(s.sharedSine[1], zero);
                cb = Splat(s.sharedCosine[1], zero);
            }
            else
            {
                SinCos(zero - q.rotationX, sa, ca);
                SinCos(zero - q.rotationY, sb, cb);
            }
            const ParticleLaneVector<T> r0 = {cb * cc + sa * sb * sc, sa * sb * cc - cb * sc, ca * sb};
            const ParticleLaneVector<T> r1 = {ca * sc, ca * cc, zero - sa};
            const ParticleLaneVector<T> r2 = {sa * cb * sc - sb * cc, sb * sc + sa * cb * cc, ca * cb};
            const auto turn = [&](T x, T y) {
                return ParticleLaneVector<T>{r0.x * x + r0.y * y, r1.x * x + r1.y * y, r2.x * x + r2.y * y};
            };
            e1 = turn(zero - hx, hy);
            e2 = turn(hx, hy);
            if (kPivot || s.facing)
            {
                const T px = q.sizeX * s.pivot.x, py = q.sizeY * s.pivot.y, pz = q.sizeX * s.pivot.z;
                pivotOffset = turn(px, py) + ParticleLaneVector<T>{r0.z * pz, r1.z * pz, r2.z * pz};
            }
        }
    }
    else
    {
        // Horizontal and vertical quads lie along the two axes the record names.
        T sn, cs;
        SinCos(theta + 0.7853981F, sn, cs);
        const ParticleLaneVector<T> a = Splat(s.axisA, zero), b = Splat(s.axisB, zero);
        e1 = a * (hx * cs) + b * (hy * sn);
        e2 = b * (hy * cs) - a * (hx * sn);
        if (kPivot)
        {
            T sr, cr;
            SinCos(zero - theta, sr, cr);
            pivotOffset = {q.sizeX * s.pivot.x, q.sizeX * s.pivot.z * cr - q.sizeY * s.pivot.y * sr,
                           q.sizeY * s.pivot.y * cr + q.sizeX * s.pivot.z * sr};
        }
    }
    ParticleLaneVector<T> shift, w1, w2;
    if (s.mode == 0 && s.facing)
    {
        // The frame of a quad facing the camera's position: x = up × forward, y = forward × x, z
        // forward; next to the camera forward is +z, along the up direction x is +x.
        const ParticleLaneVector<T> d = q.centre - Splat(s.cameraPosition, zero);
        const T d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const auto far = d2 > 1e-5F;
        const ParticleLaneVector<T> unitD = d * UnitScale(d2);
        const T one = Splat(1.0F, zero);
        const ParticleLaneVector<T> f = {Select(far, unitD.x, zero), Select(far, unitD.y, zero),
                                         Select(far, unitD.z, one)};
        const ParticleLaneVector<T> u = Splat(s.cameraUp, zero);
        const ParticleLaneVector<T> r = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        const T r2 = r.x * r.x + r.y * r.y + r.z * r.z;
        const auto across = r2 > 1e-5F;
        const ParticleLaneVector<T> unitR = r * UnitScale(r2);
        const ParticleLaneVector<T> x = {Select(across, unitR.x, one), Select(across, unitR.y, zero),
                                         Select(across, unitR.z, zero)};
        const ParticleLaneVector<T> y = {f.y * x.z - f.z * x.y, f.z * x.x - f.x * x.z, f.x * x.y - f.y * x.x};
        const auto frame = [&](const ParticleLaneVector<T>& v) { return x * v.x + y * v.y + f * v.z; };
        shift = frame(pivotOffset);
        w1 = frame(e1);
        w2 = frame(e2);
    }
    else
    {
        shift = Direction(m, pivotOffset);
        w1 = Direction(m, e1);
        w2 = Direction(m, e2);
    }
    const T bendScale = Splat(s.normalBend, zero);
    const ParticleLaneVector<T> n1 = SafeNormalize(w1) * bendScale, n2 = SafeNormalize(w2) * bendScale;
    q.corner[0] = q.centre + w1 + shift;
    q.corner[1] = q.centre + w2 + shift;
    q.corner[2] = q.centre - w1 + shift;
    q.corner[3] = q.centre - w2 + shift;
    q.normal[0] = normalBase + n1;
    q.normal[1] = normalBase + n2;
    q.normal[2] = normalBase - n1;
    q.normal[3] = normalBase - n2;
}
