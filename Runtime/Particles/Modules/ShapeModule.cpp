#include "Runtime/Particles/Modules/ShapeModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/ParticleQuadCorners.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
typedef ParticleLaneVector<float> Vec1;
typedef ParticleLaneVector<ParticleFloat4> Vec4;
typedef uint32_t ShapeUint4 __attribute__((vector_size(16)));

const float kTwoPi = 6.2831855F;

// The four lanes' generators stepped together: lane k of every draw is what lanes[k].Get() gives.
struct LaneRandom
{
    explicit LaneRandom(const ParticleRandom4& r)
    {
        for (int k = 0; k < 4; ++k)
        {
            lanes.x[k] = r.lanes[k].x;
            lanes.y[k] = r.lanes[k].y;
            lanes.z[k] = r.lanes[k].z;
            lanes.w[k] = r.lanes[k].w;
        }
    }
    void StoreTo(ParticleRandom4& r) const
    {
        for (int k = 0; k < 4; ++k)
        {
            r.lanes[k].x = lanes.x[k];
            r.lanes[k].y = lanes.y[k];
            r.lanes[k].z = lanes.z[k];
            r.lanes[k].w = lanes.w[k];
        }
    }
    ShapeUint4 Get()
    {
        alignas(16) uint32_t words[4];
        lanes.Get(words);
        ShapeUint4 v;
        memcpy(&v, words, sizeof(v));
        return v;
    }
    RandN lanes;
};

float Unit(Rand& random)
{
    return Rand::GetFloatFromInt(random.Get());
}
// As Rand::GetFloatFromInt in each lane: the low 23 bits convert exactly either way.
ParticleFloat4 Unit(LaneRandom& random)
{
    const ParticleInt4 bits = ParticleInt4(random.Get() & 0x007FFFFFU);
    return __builtin_convertvector(bits, ParticleFloat4) * (1.0F / 8388607.0F);
}

// The one-particle paths keep the library's sine and cosine; four lanes take the polynomial ones
// (within 1e-7 of them over the angles sampled here).
void Trig(float angle, float& sine, float& cosine)
{
    sine = std::sin(angle);
    cosine = std::cos(angle);
}
void Trig(ParticleFloat4 angle, ParticleFloat4& sine, ParticleFloat4& cosine)
{
    using namespace ParticleQuadLanes;
    SinCos(angle, sine, cosine);
}
ParticleFloat4 Abs(ParticleFloat4 v)
{
    return ParticleFloat4(ParticleInt4(v) & 0x7FFFFFFF);
}
// The cube root of positive lanes: a third of the bits as an estimate (within 3.3 %), then two Halley
// steps (each cubes the relative error), which leave about two units in the last place.
ParticleFloat4 Cbrt(ParticleFloat4 v)
{
    const ParticleFloat4 bits = __builtin_convertvector(ParticleInt4(v), ParticleFloat4);
    ParticleFloat4 y = ParticleFloat4(__builtin_convertvector(bits * (1.0F / 3.0F), ParticleInt4) + 709958130);
    for (int step = 0; step < 2; ++step)
    {
        const ParticleFloat4 y3 = y * y * y;
        y = y * (y3 + 2.0F * v) / (2.0F * y3 + v);
    }
    return y;
}

Vec1 Lane(const Vec4& v, int k)
{
    return {v.x[k], v.y[k], v.z[k]};
}
Vector3f ToVector(const Vec1& v)
{
    return Vector3f(v.x, v.y, v.z);
}
Vec1 FromVector(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
template<class T>
ParticleLaneVector<T> Times(const ParticleLaneVector<T>& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

template<class T>
T Phi(T u)
{
    return (1.0F - u) * kTwoPi;
}
// Disc and ball samples keep clear of the centre: the blend ends at 0.005, not 0.
template<class T>
T DiscRadius(T u)
{
    using namespace ParticleQuadLanes;
    return Sqrt(u * 0.005F + (1.0F - u));
}
template<class T>
T BallRadius(T u)
{
    return Cbrt(u * 0.005F + (1.0F - u));
}
// v over its length, or the fallback when it has next to none.
template<class T>
ParticleLaneVector<T> Normalize3(const ParticleLaneVector<T>& v, const Vector3f& fallback)
{
    using namespace ParticleQuadLanes;
    const T squared = v.x * v.x + v.y * v.y + v.z * v.z;
    const auto some = squared > 0.00001F;
    const T length = Sqrt(squared);
    return {Select(some, v.x / length, Splat(fallback.x, squared)),
            Select(some, v.y / length, Splat(fallback.y, squared)),
            Select(some, v.z / length, Splat(fallback.z, squared))};
}
Vector3f Normalize3(const Vector3f& v, const Vector3f& fallback)
{
    return ToVector(Normalize3(FromVector(v), fallback));
}
template<class T>
void Normalize2(T& x, T& y)
{
    using namespace ParticleQuadLanes;
    const T squared = x * x + y * y;
    const auto some = squared > 0.00001F;
    const T length = Sqrt(squared);
    const T zero = Splat(0.0F, squared);
    x = Select(some, x / length, zero);
    y = Select(some, y / length, zero);
}
// A point of the unit disc (a draw for the angle, one for the radius) or of its rim (the angle's
// draw only).
template<class T, class R>
void DiscSample(R& random, bool rim, T& x, T& y)
{
    const T phi = Phi(Unit(random));
    T sine, cosine;
    Trig(phi, sine, cosine);
    if (rim)
    {
        x = cosine, y = sine;
        Normalize2(x, y);
        return;
    }
    const T rho = DiscRadius(Unit(random));
    x = rho * cosine, y = rho * sine;
}
Vector2f DiscSample(Rand& random, bool rim)
{
    float x, y;
    DiscSample(random, rim, x, y);
    return Vector2f(x, y);
}

template<class T>
ParticleLaneVector<T> SpherePoint(T z, T phi)
{
    using namespace ParticleQuadLanes;
    const T ring = Sqrt(Max(1.0F - z * z, Splat(0.0F, z)));
    T sine, cosine;
    Trig(phi, sine, cosine);
    return {ring * cosine, ring * sine, z};
}
float Radians(float degrees)
{
    return degrees / 360.0F * 2.0F * 3.14159265F;
}
// The half extent h with the sign of the sampled coordinate v.
float Face(float h, float v)
{
    return std::signbit(v) ? -h : h;
}

// Normalised direction, the random and spherical blends, then the shape's scale.
template<class T, class R>
void StoreLanes(const ShapeModule& shape, R& r, ParticleLaneVector<T>& p, ParticleLaneVector<T>& d,
                float storeRandom, const Vector3f& scale)
{
    d = Normalize3(d, Vector3f(1, 0, 0));
    if (storeRandom > 0.0F)
    {
        const T z = 1.0F - 2.0F * Unit(r);
        const ParticleLaneVector<T> q = SpherePoint(z, Phi(Unit(r)));
        d = d + Times(q - d, storeRandom);
    }
    if (shape.sphericalDirectionAmount > 0.0F)
        d = d + Times(Normalize3(p, Vector3f(1, 0, 0)) - d, shape.sphericalDirectionAmount);
    p = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
}

// The sphere, hemisphere, cone and circle kinds for four particles at once (lane k from lanes[k],
// each lane drawing as the one-particle form would).
void SampleLanes(const ShapeModule& shape, LaneRandom& r, float sinA, float cosA, float arcRad, Vec4& p, Vec4& d)
{
    typedef ParticleFloat4 T;
    const T zero = SplatLanes(0.0F);
    const float radius = shape.radius;
    switch (shape.type)
    {
    case kShapeSphere:
    case kShapeHemisphere:
    case kShapeSphereSurface:
    case kShapeHemisphereSurface:
    {
        const bool surface = shape.type == kShapeSphereSurface || shape.type == kShapeHemisphereSurface;
        const T z = 1.0F - 2.0F * Unit(r);
        p = SpherePoint(z, Phi(Unit(r)));
        const T s = surface ? SplatLanes(radius) : radius * BallRadius(Unit(r));
        p = {p.x * s, p.y * s, p.z * s};
        if (shape.type == kShapeHemisphere || shape.type == kShapeHemisphereSurface)
            p.z = Abs(p.z);
        d = p;
        break;
    }
    case kShapeCone:
    case kShapeConeRim:
    {
        T hx, hy;
        DiscSample(r, shape.type == kShapeConeRim, hx, hy);
        p = {radius * hx, radius * hy, zero};
        if (shape.randomDirectionAmount > 0.0F)
        {
            T ox, oy;
            DiscSample(r, false, ox, oy);
            hx = hx + (ox - hx) * shape.randomDirectionAmount;
            hy = hy + (oy - hy) * shape.randomDirectionAmount;
        }
        d = {hx * sinA, hy * sinA, SplatLanes(cosA)};
        break;
    }
    default: // the circle and its rim
    {
        const T theta = (1.0F - Unit(r)) * arcRad;
        T rr = SplatLanes(radius);
        if (shape.type == kShapeCircle)
        {
            const T u2 = Unit(r);
            rr = (1.0F - u2) * radius + u2 * 0.005F;
        }
        T sine, cosine;
        Trig(theta, sine, cosine);
        p = {rr * cosine, rr * sine, zero};
        d = p;
        break;
    }
    }
}

bool SampledInLanes(int type)
{
    return type == kShapeSphere || type == kShapeSphereSurface || type == kShapeHemisphere ||
           type == kShapeHemisphereSurface || type == kShapeCone || type == kShapeConeRim || type == kShapeCircle ||
           type == kShapeCircleRim;
}

ParticleFloat4 LoadAt(const float* p)
{
    ParticleFloat4 v;
    memcpy(&v, p, sizeof(v));
    return v;
}
void StoreAt(float* p, ParticleFloat4 v)
{
    memcpy(p, &v, sizeof(v));
}
} // namespace

void ShapeModule::Reset()
{
    // A reset while an update holds the mesh lets the held data go rather than leak it.
    ReleaseMeshData();
    cachedMesh = nullptr;
    cachedMeshBounds = AABB::zero;
    totalArea = 0.0F;
    enabled = true;
    type = kShapeCone;
    radius = 1.0F;
    angle = 25.0F;
    length = 5.0F;
    boxX = boxY = boxZ = 1.0F;
    arc = 360.0F;
    placementMode = 0;
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0F;
    meshScale = 1.0F;
    randomDirectionAmount = 0.0F;
    sphericalDirectionAmount = 0.0F;
    alignToDirection = false;
    useMeshMaterialIndex = false;
    useMeshColors = true;
}

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    random.SetSeed(ro.randomSeed);
}

void ShapeModule::CheckConsistency()
{
    auto atLeastZero = [](float v) { return v > 0.0F ? v : 0.0F; };
    auto within = [](float v, float low, float high) { return std::isnan(v) ? low : std::clamp(v, low, high); };
    type = std::clamp(type, 0, int(kShapeBoxEdges));
    placementMode = std::clamp(placementMode, 0, 2);
    angle = within(angle, 0.0F, 90.0F);
    radius = radius > 0.01F ? radius : 0.01F;
    length = atLeastZero(length);
    boxX = atLeastZero(boxX);
    boxY = atLeastZero(boxY);
    boxZ = atLeastZero(boxZ);
    arc = within(arc, 0.0F, 360.0F);
    randomDirectionAmount = within(randomDirectionAmount, 0.0F, 1.0F);
    sphericalDirectionAmount = within(sphericalDirectionAmount, 0.0F, 1.0F);
    // Only a cached mesh says how many sub-meshes there are; without one the index is kept.
    if (cachedMesh != nullptr)
        meshMaterialIndex = std::clamp(meshMaterialIndex, 0, std::max(0, int(cachedMesh->GetSubMeshCount()) - 1));
}

void ShapeModule::Start(const ParticleSystemState& state, ParticleSystemParticles& particles, const Matrix4x4f& emitter,
                        size_t from, bool setAxis)
{
    setAxisOfRotation = setAxis;
    if (IsMeshKind())
    {
        StartMesh(state, particles, emitter, from);
        return;
    }
    if (type < 0 || type > kShapeBoxEdges)
        return;
    const size_t end = particles.array_size();
    const float a = Radians(angle);
    const float sinA = std::sin(a), cosA = std::cos(a);
    const float arcRad = Radians(arc);
    const Vector3f& scale = state.shapeScale;
    // Cones keep a random direction inside the cone: they blend it themselves.
    const bool cone = type == kShapeCone || type == kShapeConeRim;
    const float storeRandom = cone ? 0.0F : randomDirectionAmount;
    // Lane k of a block is particle block + k, whatever the first index (as the main module's
    // groups are). Every lane draws, so a particle's samples do not depend on how many share its
    // group.
    if (SampledInLanes(type))
    {
        LaneRandom r(random);
        for (size_t block = from; block < end; block += 4)
        {
            Vec4 p, d;
            SampleLanes(*this, r, sinA, cosA, arcRad, p, d);
            StoreLanes(*this, r, p, d, storeRandom, scale);
            if (block + 4 <= end)
                WriteLanes(particles, block, p, d, emitter);
            else
                for (size_t i = block; i < end; ++i)
                {
                    const int k = int(i - block);
                    WriteStart(particles, i, ToVector(Lane(p, k)), ToVector(Lane(d, k)), emitter);
                }
        }
        r.StoreTo(random);
        return;
    }
    for (size_t block = from; block < end; block += 4)
    {
        for (size_t lane = 0; lane < 4; ++lane)
        {
            Rand& r = random.lanes[lane];
            Vector3f p(0, 0, 0), d(0, 0, 1);
            switch (type)
            {
            case kShapeConeVolume:
            case kShapeConeSurface:
            {
                const Vector2f e = DiscSample(r, type == kShapeConeSurface);
                const Vector3f v(sinA * e.x, sinA * e.y, cosA);
                p = Vector3f(radius * e.x, radius * e.y, 0.0F) + Normalize3(v, Vector3f(0, 0, 0)) * (Unit(r) * length);
                d = v;
                break;
            }
            case kShapeBox:
            case kShapeBoxSurface:
            case kShapeBoxEdges:
            {
                const float hx = 0.5F * boxX, hy = 0.5F * boxY, hz = 0.5F * boxZ;
                const float u1 = Unit(r), u2 = Unit(r), u3 = Unit(r);
                p = Vector3f(hx * (1.0F - u1) - hx * u1, hy * (1.0F - u2) - hy * u2, hz * (1.0F - u3) - hz * u3);
                if (type != kShapeBox)
                {
                    const uint32_t axis = r.Get() % 3u;
                    float* c[3] = {&p.x, &p.y, &p.z};
                    const float half[3] = {hx, hy, hz};
                    for (uint32_t k = 0; k < 3; ++k)
                        if ((k == axis) == (type == kShapeBoxSurface))
                            *c[k] = Face(half[k], *c[k]);
                }
                d = Vector3f(0, 0, 1);
                break;
            }
            case kShapeLine:
            {
                const float u = Unit(r);
                p = Vector3f(radius * (1.0F - u) - radius * u, 0.0F, 0.0F);
                d = Vector3f(0, 1, 0);
                break;
            }
            default:
                break;
            }
            StoreSample(r, p, d, storeRandom, scale);
            const size_t i = block + lane;
            if (i < end)
                WriteStart(particles, i, p, d, emitter);
        }
    }
}

void ShapeModule::StoreSample(Rand& r, Vector3f& p, Vector3f& d, float storeRandom, const Vector3f& scale) const
{
    Vec1 p1 = FromVector(p), d1 = FromVector(d);
    StoreLanes(*this, r, p1, d1, storeRandom, scale);
    p = ToVector(p1);
    d = ToVector(d1);
}

void ShapeModule::WriteStart(ParticleSystemParticles& particles, size_t i, const Vector3f& p, const Vector3f& d,
                             const Matrix4x4f& emitter) const
{
    float* pos[3] = {particles.Float(kParticlePositionX), particles.Float(kParticlePositionY),
                     particles.Float(kParticlePositionZ)};
    float* vel[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                     particles.Float(kParticleVelocityZ)};
    // The direction keeps the speed the main module gave; the emitter turns both.
    const float speed = Magnitude(Vector3f(vel[0][i], vel[1][i], vel[2][i]));
    const Vector3f v = emitter.MultiplyVector3(d * speed);
    const Vector3f offset = emitter.MultiplyVector3(p);
    for (int k = 0; k < 3; ++k)
    {
        vel[k][i] = v[k];
        pos[k][i] += offset[k];
    }
    WriteFacing(particles, i, d, offset);
}

void ShapeModule::WriteLanes(ParticleSystemParticles& particles, size_t i, const ParticleLaneVector<ParticleFloat4>& p,
                             const ParticleLaneVector<ParticleFloat4>& d, const Matrix4x4f& emitter) const
{
    using namespace ParticleQuadLanes;
    float* pos[3] = {particles.Float(kParticlePositionX) + i, particles.Float(kParticlePositionY) + i,
                     particles.Float(kParticlePositionZ) + i};
    float* vel[3] = {particles.Float(kParticleVelocityX) + i, particles.Float(kParticleVelocityY) + i,
                     particles.Float(kParticleVelocityZ) + i};
    // As WriteStart, four particles at once (a run may begin inside a group: unaligned).
    const Vec4 before = {LoadAt(vel[0]), LoadAt(vel[1]), LoadAt(vel[2])};
    const ParticleFloat4 speed = Sqrt(before.x * before.x + before.y * before.y + before.z * before.z);
    const Vec4 v = Direction(emitter, Vec4{d.x * speed, d.y * speed, d.z * speed});
    const Vec4 offset = Direction(emitter, p);
    StoreAt(vel[0], v.x);
    StoreAt(vel[1], v.y);
    StoreAt(vel[2], v.z);
    StoreAt(pos[0], LoadAt(pos[0]) + offset.x);
    StoreAt(pos[1], LoadAt(pos[1]) + offset.y);
    StoreAt(pos[2], LoadAt(pos[2]) + offset.z);
    if ((alignToDirection && particles.Uses3DRotation()) || (setAxisOfRotation && particles.UsesAxisOfRotation()))
        for (int k = 0; k < 4; ++k)
            WriteFacing(particles, i + size_t(k), ToVector(Lane(d, k)), ToVector(Lane(offset, k)));
}

void ShapeModule::WriteFacing(ParticleSystemParticles& particles, size_t i, const Vector3f& d,
                              const Vector3f& offset) const
{
    if (alignToDirection && particles.Uses3DRotation())
    {
        // Pitch and yaw that face the particle along d (in the shape's space). A blend that
        // cancelled d leaves no direction to face: the rotation is left as it is.
        const float s = d.x * d.x + d.z * d.z;
        if (s > 0.00001F || d.y != 0.0F)
        {
            float c = 0.0F, w = d.y;
            if (s > 0.00001F)
            {
                const float inv = 1.0F / std::sqrt(s);
                c = d.z * inv;
                w = -d.x * inv;
            }
            particles.Float(kParticleRotationX)[i] += std::atan2(-d.y, d.z * c - d.x * w);
            particles.Float(kParticleRotationY)[i] += std::atan2(-w, -c);
        }
    }
    if (setAxisOfRotation && particles.UsesAxisOfRotation())
    {
        // Perpendicular to the direction; along it (or without one) perpendicular to the offset.
        Vector3f axis(-d.y, d.x, 0.0F);
        if (SqrMagnitude(axis) <= 0.01F)
            axis = Vector3f(offset.z, 0.0F, -offset.x);
        axis = SqrMagnitude(axis) <= 0.01F ? Vector3f(0, 1, 0) : Normalize(axis);
        for (int k = 0; k < 3; ++k)
            particles.Float(kParticleAxisOfRotationX + k)[i] = axis[k];
    }
}

void ShapeModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& scale, const Vector2f& travel) const
{
    const float r = radius;
    const float a = Radians(angle);
    const float sinA = std::sin(a), cosA = std::cos(a);
    Vector3f lo, hi;
    switch (type)
    {
    case kShapeSphere:
    case kShapeSphereSurface:
        lo = Vector3f(-r, -r, -r), hi = Vector3f(r, r, r);
        break;
    case kShapeHemisphere:
    case kShapeHemisphereSurface:
        lo = Vector3f(-r, -r, 0), hi = Vector3f(r, r, r);
        break;
    case kShapeCone:
    case kShapeConeRim:
        lo = Vector3f(-r, -r, 0), hi = Vector3f(r, r, 0);
        break;
    case kShapeConeVolume:
    case kShapeConeSurface:
    {
        const float wide = r + sinA * length;
        lo = Vector3f(-wide, -wide, 0), hi = Vector3f(wide, wide, cosA * length);
        break;
    }
    case kShapeCircle:
    case kShapeCircleRim:
        lo = Vector3f(-r, -r, -0.1F), hi = Vector3f(r, r, 0.1F);
        break;
    case kShapeLine:
        lo = Vector3f(-r, -0.1F, -0.1F), hi = Vector3f(r, 0.1F, 0.1F);
        break;
    case kShapeBox:
    case kShapeBoxSurface:
    case kShapeBoxEdges:
        hi = Vector3f(boxX, boxY, boxZ) * 0.5F, lo = -hi;
        break;
    case kShapeMesh:
    case kShapeMeshRenderer:
    case kShapeSkinnedMeshRenderer:
        lo = cachedMeshBounds.m_Center - cachedMeshBounds.m_Extent;
        hi = cachedMeshBounds.m_Center + cachedMeshBounds.m_Extent;
        break;
    default:
        return;
    }
    lo = Scale(lo, scale);
    hi = Scale(hi, scale);
    float nearest = travel.x, farthest = travel.y;
    Vector3f dlo, dhi;
    const bool cone = type == kShapeCone || type == kShapeConeRim;
    if (randomDirectionAmount > 0.0F && !cone)
    {
        dlo = Vector3f(-1, -1, -1), dhi = Vector3f(1, 1, 1);
        nearest = std::fabs(nearest), farthest = std::fabs(farthest);
    }
    else
        switch (type)
        {
        case kShapeHemisphere:
        case kShapeHemisphereSurface:
            dlo = Vector3f(-1, -1, 0), dhi = Vector3f(1, 1, 1);
            break;
        case kShapeCone:
        case kShapeConeRim:
        case kShapeConeVolume:
        case kShapeConeSurface:
            dlo = Vector3f(-sinA, -sinA, 0), dhi = Vector3f(sinA, sinA, 1);
            break;
        case kShapeBox:
        case kShapeBoxSurface:
        case kShapeBoxEdges:
            dlo = Vector3f(0, 0, 0), dhi = Vector3f(0, 0, 1);
            break;
        case kShapeLine:
            dlo = Vector3f(0, 0, 0), dhi = Vector3f(0, 1, 0);
            break;
        default:
            dlo = Vector3f(-1, -1, -1), dhi = Vector3f(1, 1, 1);
            break;
        }
    for (int k = 0; k < 3; ++k)
    {
        lo[k] = std::min(lo[k], lo[k] + dlo[k] * farthest);
        hi[k] = std::max(hi[k], hi[k] + dhi[k] * farthest);
        lo[k] = std::min({lo[k], dlo[k] * nearest, dhi[k] * nearest});
        hi[k] = std::max({hi[k], dlo[k] * nearest, dhi[k] * nearest});
    }
    bounds.m_Min = lo;
    bounds.m_Max = hi;
}
