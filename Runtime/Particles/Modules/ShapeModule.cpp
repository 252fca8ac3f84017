#include "Runtime/Particles/Modules/ShapeModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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

// The four lanes' generators stepped together, held in registers over a run: lane k of every draw is
// what lanes[k].Get() gives.
struct LaneRandom
{
    explicit LaneRandom(const ParticleRandom4& r)
    {
        for (int k = 0; k < 4; ++k)
        {
            x[k] = r.lanes[k].x;
            y[k] = r.lanes[k].y;
            z[k] = r.lanes[k].z;
            w[k] = r.lanes[k].w;
        }
    }
    void StoreTo(ParticleRandom4& r) const
    {
        for (int k = 0; k < 4; ++k)
        {
            r.lanes[k].x = x[k];
            r.lanes[k].y = y[k];
            r.lanes[k].z = z[k];
            r.lanes[k].w = w[k];
        }
    }
    ShapeUint4 Get()
    {
        const ShapeUint4 t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    ShapeUint4 x, y, z, w;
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
// The half extent h with the sign of the sampled coordinate v: h with its sign bit flipped where v's
// is set (as v < 0 ? -h : h, with -0 counting as negative).
ParticleFloat4 Face(float h, ParticleFloat4 v)
{
    const ParticleInt4 sign = ParticleInt4(v) & INT32_MIN;
    return ParticleFloat4(ParticleInt4(SplatLanes(h)) ^ sign);
}

// Normalised direction, the random and spherical blends, then the shape's scale.
template<bool kUnitDirection = false, class T, class R>
void StoreLanes(R& r, ParticleLaneVector<T>& p, ParticleLaneVector<T>& d, float storeRandom, float spherical,
                const Vector3f& scale)
{
    if (!kUnitDirection)
        d = Normalize3(d, Vector3f(1, 0, 0));
    if (storeRandom > 0.0F)
    {
        const T z = 1.0F - 2.0F * Unit(r);
        const ParticleLaneVector<T> q = SpherePoint(z, Phi(Unit(r)));
        d = d + Times(q - d, storeRandom);
    }
    if (spherical > 0.0F)
        d = d + Times(Normalize3(p, Vector3f(1, 0, 0)) - d, spherical);
    p = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
}

// What one Start call samples with, copied out of the module so that the particle stores do not
// make each block read the settings again.
struct ShapeConstants
{
    float radius, length;
    float sinA, cosA, arcRad;
    float halfX, halfY, halfZ;
    // The cones blend their random direction inside the cone; the other kinds in the store step.
    float coneRandom, storeRandom;
    float spherical;
    Vector3f scale;
};

// One block's offsets and directions of one kind: lane k draws from its own generator what the
// kind's formulas for one particle draw, in the same order.
template<int kType>
inline void SampleKind(const ShapeConstants& c, LaneRandom& r, Vec4& p, Vec4& d)
{
    typedef ParticleFloat4 T;
    using ParticleQuadLanes::Select;
    const T zero = SplatLanes(0.0F);
    if constexpr (kType == kShapeSphere || kType == kShapeHemisphere || kType == kShapeSphereSurface ||
                  kType == kShapeHemisphereSurface)
    {
        const bool surface = kType == kShapeSphereSurface || kType == kShapeHemisphereSurface;
        const T z = 1.0F - 2.0F * Unit(r);
        p = SpherePoint(z, Phi(Unit(r)));
        const T s = surface ? SplatLanes(c.radius) : c.radius * BallRadius(Unit(r));
        p = {p.x * s, p.y * s, p.z * s};
        if (kType == kShapeHemisphere || kType == kShapeHemisphereSurface)
            p.z = Abs(p.z);
        d = p;
    }
    else if constexpr (kType == kShapeCone || kType == kShapeConeRim)
    {
        T hx, hy;
        DiscSample(r, kType == kShapeConeRim, hx, hy);
        p = {c.radius * hx, c.radius * hy, zero};
        if (c.coneRandom > 0.0F)
        {
            T ox, oy;
            DiscSample(r, false, ox, oy);
            hx = hx + (ox - hx) * c.coneRandom;
            hy = hy + (oy - hy) * c.coneRandom;
        }
        d = {hx * c.sinA, hy * c.sinA, SplatLanes(c.cosA)};
    }
    else if constexpr (kType == kShapeConeVolume || kType == kShapeConeSurface)
    {
        // From a point of the base (the rim for the surface) out along the cone's side through it.
        T ex, ey;
        DiscSample(r, kType == kShapeConeSurface, ex, ey);
        const Vec4 v = {c.sinA * ex, c.sinA * ey, SplatLanes(c.cosA)};
        const Vec4 n = Normalize3(v, Vector3f(0, 0, 0));
        const T along = Unit(r) * c.length;
        p = {c.radius * ex + n.x * along, c.radius * ey + n.y * along, zero + n.z * along};
        d = v;
    }
    else if constexpr (kType == kShapeBox || kType == kShapeBoxSurface || kType == kShapeBoxEdges)
    {
        const T u1 = Unit(r);
        const T u2 = Unit(r);
        const T u3 = Unit(r);
        p = {c.halfX * (1.0F - u1) - c.halfX * u1, c.halfY * (1.0F - u2) - c.halfY * u2,
             c.halfZ * (1.0F - u3) - c.halfZ * u3};
        if constexpr (kType != kShapeBox)
        {
            // The surface pushes the drawn axis out to its face, the edges the two others.
            const ShapeUint4 axis = r.Get() % 3U;
            const auto place = [&](T& coordinate, float half, uint32_t k)
            {
                const ParticleInt4 drawn = ParticleInt4(axis == ShapeUint4{k, k, k, k});
                const ParticleInt4 moved = kType == kShapeBoxSurface ? drawn : ~drawn;
                coordinate = Select(moved, Face(half, coordinate), coordinate);
            };
            place(p.x, c.halfX, 0);
            place(p.y, c.halfY, 1);
            place(p.z, c.halfZ, 2);
        }
        d = {zero, zero, SplatLanes(1.0F)};
    }
    else if constexpr (kType == kShapeLine)
    {
        const T u = Unit(r);
        p = {c.radius * (1.0F - u) - c.radius * u, zero, zero};
        d = {zero, SplatLanes(1.0F), zero};
    }
    else // the circle and its rim
    {
        const T theta = (1.0F - Unit(r)) * c.arcRad;
        T rr = SplatLanes(c.radius);
        if (kType == kShapeCircle)
        {
            const T u2 = Unit(r);
            rr = (1.0F - u2) * c.radius + u2 * 0.005F;
        }
        T sine, cosine;
        Trig(theta, sine, cosine);
        p = {rr * cosine, rr * sine, zero};
        d = p;
    }
}

// A run may begin inside a group: its blocks load and store unaligned. As float vectors, which the
// compiler knows can touch only float data (not the run's settings or its stream pointers).
typedef float UnalignedFloat4 __attribute__((vector_size(16), aligned(4)));
ParticleFloat4 LoadAt(const float* p)
{
    return *reinterpret_cast<const UnalignedFloat4*>(p);
}
void StoreAt(float* p, ParticleFloat4 v)
{
    *reinterpret_cast<UnalignedFloat4*>(p) = v;
}

// WriteStart for four particles at once, with what a run keeps the same read once: the position and
// velocity streams, the emitter's turn and whether there is a facing or an axis to write.
struct LaneWriter
{
    LaneWriter(const ShapeModule& s, ParticleSystemParticles& ps, const Matrix4x4f& m)
        : shape(s), particles(ps), emitter(m)
    {
        for (int k = 0; k < 3; ++k)
        {
            pos[k] = particles.Float(kParticlePositionX + k);
            vel[k] = particles.Float(kParticleVelocityX + k);
        }
        facing = (shape.alignToDirection && particles.Uses3DRotation()) ||
                 (shape.setAxisOfRotation && particles.UsesAxisOfRotation());
    }
    void Write(size_t i, const Vec4& p, const Vec4& d) const
    {
        using namespace ParticleQuadLanes;
        const Vec4 before = {LoadAt(vel[0] + i), LoadAt(vel[1] + i), LoadAt(vel[2] + i)};
        const ParticleFloat4 speed = Sqrt(before.x * before.x + before.y * before.y + before.z * before.z);
        const Vec4 v = Direction(emitter, Vec4{d.x * speed, d.y * speed, d.z * speed});
        const Vec4 offset = Direction(emitter, p);
        StoreAt(vel[0] + i, v.x);
        StoreAt(vel[1] + i, v.y);
        StoreAt(vel[2] + i, v.z);
        StoreAt(pos[0] + i, LoadAt(pos[0] + i) + offset.x);
        StoreAt(pos[1] + i, LoadAt(pos[1] + i) + offset.y);
        StoreAt(pos[2] + i, LoadAt(pos[2] + i) + offset.z);
        if (facing)
            for (int k = 0; k < 4; ++k)
                shape.WriteFacing(particles, i + size_t(k), ToVector(Lane(d, k)), ToVector(Lane(offset, k)));
    }

    const ShapeModule& shape;
    ParticleSystemParticles& particles;
    const Matrix4x4f emitter;
    float* pos[3];
    float* vel[3];
    bool facing;
};

// The box and line kinds give a unit direction already; normalising it again changes no bit.
constexpr bool HasUnitDirection(int type)
{
    return type == kShapeBox || type == kShapeBoxSurface || type == kShapeBoxEdges || type == kShapeLine;
}

// The blocks [from, end) of one kind. Lane k of a block is particle block + k, whatever the first
// index (as the main module's groups are). Every lane draws, so a particle's samples do not depend
// on how many share its group; a last partial group is written one particle at a time.
template<int kType>
void StartKind(const ShapeModule& shape, const ShapeConstants& constants, ParticleRandom4& random,
               ParticleSystemParticles& particles, const Matrix4x4f& emitter, size_t from, size_t end)
{
    const ShapeConstants c = constants;
    const LaneWriter writer(shape, particles, emitter);
    LaneRandom r(random);
    for (size_t block = from; block < end; block += 4)
    {
        Vec4 p, d;
        SampleKind<kType>(c, r, p, d);
        StoreLanes<HasUnitDirection(kType)>(r, p, d, c.storeRandom, c.spherical, c.scale);
        if (block + 4 <= end)
            writer.Write(block, p, d);
        else
            for (size_t i = block; i < end; ++i)
            {
                const int k = int(i - block);
                shape.WriteStart(particles, i, ToVector(Lane(p, k)), ToVector(Lane(d, k)), emitter);
            }
    }
    r.StoreTo(random);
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
    ShapeConstants c;
    c.radius = radius;
    c.length = length;
    const float a = Radians(angle);
    c.sinA = std::sin(a);
    c.cosA = std::cos(a);
    c.arcRad = Radians(arc);
    c.halfX = 0.5F * boxX;
    c.halfY = 0.5F * boxY;
    c.halfZ = 0.5F * boxZ;
    // Cones keep a random direction inside the cone: they blend it themselves.
    const bool cone = type == kShapeCone || type == kShapeConeRim;
    c.coneRandom = randomDirectionAmount;
    c.storeRandom = cone ? 0.0F : randomDirectionAmount;
    c.spherical = sphericalDirectionAmount;
    c.scale = state.shapeScale;
    const auto run = [&](auto kind)
    { StartKind<decltype(kind)::value>(*this, c, random, particles, emitter, from, end); };
    switch (type)
    {
    case kShapeSphere:
        run(std::integral_constant<int, kShapeSphere>());
        break;
    case kShapeSphereSurface:
        run(std::integral_constant<int, kShapeSphereSurface>());
        break;
    case kShapeHemisphere:
        run(std::integral_constant<int, kShapeHemisphere>());
        break;
    case kShapeHemisphereSurface:
        run(std::integral_constant<int, kShapeHemisphereSurface>());
        break;
    case kShapeCone:
        run(std::integral_constant<int, kShapeCone>());
        break;
    case kShapeConeRim:
        run(std::integral_constant<int, kShapeConeRim>());
        break;
    case kShapeConeVolume:
        run(std::integral_constant<int, kShapeConeVolume>());
        break;
    case kShapeConeSurface:
        run(std::integral_constant<int, kShapeConeSurface>());
        break;
    case kShapeBox:
        run(std::integral_constant<int, kShapeBox>());
        break;
    case kShapeBoxSurface:
        run(std::integral_constant<int, kShapeBoxSurface>());
        break;
    case kShapeBoxEdges:
        run(std::integral_constant<int, kShapeBoxEdges>());
        break;
    case kShapeCircle:
        run(std::integral_constant<int, kShapeCircle>());
        break;
    case kShapeCircleRim:
        run(std::integral_constant<int, kShapeCircleRim>());
        break;
    case kShapeLine:
        run(std::integral_constant<int, kShapeLine>());
        break;
    default:
        break;
    }
}

void ShapeModule::StoreSample(Rand& r, Vector3f& p, Vector3f& d, float storeRandom, const Vector3f& scale) const
{
    Vec1 p1 = FromVector(p), d1 = FromVector(d);
    StoreLanes(r, p1, d1, storeRandom, sphericalDirectionAmount, scale);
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
    LaneWriter(*this, particles, emitter).Write(i, p, d);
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
