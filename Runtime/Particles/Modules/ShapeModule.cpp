#include "Runtime/Particles/Modules/ShapeModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
const float kTwoPi = 6.2831855F;

float Unit(Rand& random)
{
    return Rand::GetFloatFromInt(random.Get());
}
float Phi(float u)
{
    return (1.0F - u) * kTwoPi;
}
// Disc and ball samples keep clear of the centre: the blend ends at 0.005, not 0.
float DiscRadius(float u)
{
    return std::sqrt(u * 0.005F + (1.0F - u));
}
float BallRadius(float u)
{
    return std::cbrt(u * 0.005F + (1.0F - u));
}
Vector3f Normalize3(const Vector3f& v, const Vector3f& fallback)
{
    const float squared = SqrMagnitude(v);
    return squared > 0.00001F ? v / std::sqrt(squared) : fallback;
}
Vector2f Normalize2(float x, float y)
{
    const float squared = x * x + y * y;
    if (!(squared > 0.00001F))
        return Vector2f(0, 0);
    const float length = std::sqrt(squared);
    return Vector2f(x / length, y / length);
}
// A point of the unit disc (a draw for the angle, one for the radius) or of its rim (the angle's
// draw only).
Vector2f DiscSample(Rand& random, bool rim)
{
    const float phi = Phi(Unit(random));
    if (rim)
        return Normalize2(std::cos(phi), std::sin(phi));
    const float rho = DiscRadius(Unit(random));
    return Vector2f(rho * std::cos(phi), rho * std::sin(phi));
}

Vector3f SpherePoint(float z, float phi)
{
    const float ring = std::sqrt(std::max(0.0F, 1.0F - z * z));
    return Vector3f(ring * std::cos(phi), ring * std::sin(phi), z);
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
    // groups are).
    for (size_t block = from; block < end; block += 4)
    {
        // Every lane draws, so a particle's samples do not depend on how many share its group.
        for (size_t lane = 0; lane < 4; ++lane)
        {
            Rand& r = random.lanes[lane];
            Vector3f p(0, 0, 0), d(0, 0, 1);
            switch (type)
            {
            case kShapeSphere:
            case kShapeHemisphere:
            {
                const float z = 1.0F - 2.0F * Unit(r);
                const float phi = Phi(Unit(r));
                p = SpherePoint(z, phi) * (radius * BallRadius(Unit(r)));
                if (type == kShapeHemisphere)
                    p.z = std::fabs(p.z);
                d = p;
                break;
            }
            case kShapeSphereSurface:
            case kShapeHemisphereSurface:
            {
                const float z = 1.0F - 2.0F * Unit(r);
                p = SpherePoint(z, Phi(Unit(r))) * radius;
                if (type == kShapeHemisphereSurface)
                    p.z = std::fabs(p.z);
                d = p;
                break;
            }
            case kShapeCone:
            case kShapeConeRim:
            {
                Vector2f h = DiscSample(r, type == kShapeConeRim);
                p = Vector3f(radius * h.x, radius * h.y, 0.0F);
                if (randomDirectionAmount > 0.0F)
                {
                    const Vector2f other = DiscSample(r, false);
                    h = h + (other - h) * randomDirectionAmount;
                }
                d = Vector3f(h.x * sinA, h.y * sinA, cosA);
                break;
            }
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
            case kShapeCircle:
            {
                const float theta = (1.0F - Unit(r)) * arcRad;
                const float u2 = Unit(r);
                const float rr = (1.0F - u2) * radius + u2 * 0.005F;
                p = Vector3f(rr * std::cos(theta), rr * std::sin(theta), 0.0F);
                d = p;
                break;
            }
            case kShapeCircleRim:
            {
                const float theta = (1.0F - Unit(r)) * arcRad;
                p = Vector3f(radius * std::cos(theta), radius * std::sin(theta), 0.0F);
                d = p;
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
    // Normalised direction, the random and spherical blends, then the shape's scale.
    d = Normalize3(d, Vector3f(1, 0, 0));
    if (storeRandom > 0.0F)
    {
        const float z = 1.0F - 2.0F * Unit(r);
        const Vector3f q = SpherePoint(z, Phi(Unit(r)));
        d = d + (q - d) * storeRandom;
    }
    if (sphericalDirectionAmount > 0.0F)
        d = d + (Normalize3(p, Vector3f(1, 0, 0)) - d) * sphericalDirectionAmount;
    p = Vector3f(p.x * scale.x, p.y * scale.y, p.z * scale.z);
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
