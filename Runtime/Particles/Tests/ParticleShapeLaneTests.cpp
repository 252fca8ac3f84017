// Every primitive kind starts four particles at a time: each particle must still get what its own
// lane's generator gives through the one-particle formulas (the library's sine, cosine and cube root), with the
// direction blends, the shape's scale, the emitter's turn and the start speed applied, and the generators must be left
// where those formulas leave them.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
const float kTwoPi = 6.2831855F;

float Unit(Rand& r)
{
    return Rand::GetFloatFromInt(r.Get());
}

Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
{
    const float squared = Dot(v, v);
    return squared > 0.00001F ? v / std::sqrt(squared) : fallback;
}

Vector3f OnSphere(float z, float phi)
{
    const float ring = std::sqrt(std::max(0.0F, 1.0F - z * z));
    return Vector3f(ring * std::cos(phi), ring * std::sin(phi), z);
}

// A point of the unit disc, or of its rim, as (x, y).
Vector3f OnDisc(Rand& r, bool rim)
{
    const float phi = (1.0F - Unit(r)) * kTwoPi;
    if (rim)
    {
        const Vector3f c(std::cos(phi), std::sin(phi), 0.0F);
        return UnitOr(c, Vector3f(0, 0, 0));
    }
    const float u = Unit(r);
    const float rho = std::sqrt(u * 0.005F + (1.0F - u));
    return Vector3f(rho * std::cos(phi), rho * std::sin(phi), 0.0F);
}

// One particle's offset and direction in the shape's space, written out from the formulas.
void Reference(const ShapeModule& s, const Vector3f& scale, Rand& r, Vector3f& p, Vector3f& d)
{
    const float a = s.angle / 360.0F * 2.0F * 3.14159265F;
    const bool cone = s.type == kShapeCone || s.type == kShapeConeRim;
    if (cone)
    {
        Vector3f h = OnDisc(r, s.type == kShapeConeRim);
        p = h * s.radius;
        if (s.randomDirectionAmount > 0.0F)
            h = h + (OnDisc(r, false) - h) * s.randomDirectionAmount;
        d = Vector3f(h.x * std::sin(a), h.y * std::sin(a), std::cos(a));
    }
    else if (s.type == kShapeConeVolume || s.type == kShapeConeSurface)
    {
        const Vector3f e = OnDisc(r, s.type == kShapeConeSurface);
        const Vector3f v(e.x * std::sin(a), e.y * std::sin(a), std::cos(a));
        p = e * s.radius + UnitOr(v, Vector3f(0, 0, 0)) * (Unit(r) * s.length);
        d = v;
    }
    else if (s.type == kShapeBox || s.type == kShapeBoxSurface || s.type == kShapeBoxEdges)
    {
        const Vector3f half = Vector3f(s.boxX, s.boxY, s.boxZ) * 0.5F;
        for (int k = 0; k < 3; ++k)
        {
            const float u = Unit(r);
            p[k] = half[k] * (1.0F - u) - half[k] * u;
        }
        if (s.type != kShapeBox)
        {
            // The surface moves the drawn axis onto its face, the edges move the other two.
            const uint32_t axis = r.Get() % 3U;
            for (uint32_t k = 0; k < 3; ++k)
                if ((k == axis) == (s.type == kShapeBoxSurface))
                    p[k] = std::copysign(half[k], p[k]);
        }
        d = Vector3f(0, 0, 1);
    }
    else if (s.type == kShapeLine)
    {
        const float u = Unit(r);
        p = Vector3f(s.radius * (1.0F - u) - s.radius * u, 0, 0);
        d = Vector3f(0, 1, 0);
    }
    else if (s.type == kShapeCircle || s.type == kShapeCircleRim)
    {
        const float theta = (1.0F - Unit(r)) * (s.arc / 360.0F * 2.0F * 3.14159265F);
        float rr = s.radius;
        if (s.type == kShapeCircle)
        {
            const float u = Unit(r);
            rr = (1.0F - u) * s.radius + u * 0.005F;
        }
        p = d = Vector3f(rr * std::cos(theta), rr * std::sin(theta), 0.0F);
    }
    else
    {
        const float z = 1.0F - 2.0F * Unit(r);
        p = OnSphere(z, (1.0F - Unit(r)) * kTwoPi);
        if (s.type == kShapeSphere || s.type == kShapeHemisphere)
        {
            const float u = Unit(r);
            p = p * (s.radius * std::cbrt(u * 0.005F + (1.0F - u)));
        }
        else
            p = p * s.radius;
        if (s.type == kShapeHemisphere || s.type == kShapeHemisphereSurface)
            p.z = std::fabs(p.z);
        d = p;
    }
    d = UnitOr(d, Vector3f(1, 0, 0));
    if (!cone && s.randomDirectionAmount > 0.0F)
    {
        const float z = 1.0F - 2.0F * Unit(r);
        d = d + (OnSphere(z, (1.0F - Unit(r)) * kTwoPi) - d) * s.randomDirectionAmount;
    }
    d = d + (UnitOr(p, Vector3f(1, 0, 0)) - d) * s.sphericalDirectionAmount;
    p = Scale(p, scale);
}
} // namespace

TEST(ShapeLanes, FourAtATimeGiveEachParticleItsOwnLanesSamples)
{
    const struct
    {
        int type;
        float randomAmount;
    } cases[] = {{kShapeSphere, 0.0F},
                 {kShapeSphere, 0.4F},
                 {kShapeSphereSurface, 0.0F},
                 {kShapeHemisphere, 0.0F},
                 {kShapeHemisphereSurface, 0.4F},
                 {kShapeCone, 0.0F},
                 {kShapeCone, 0.6F},
                 {kShapeConeRim, 0.6F},
                 {kShapeCircle, 0.4F},
                 {kShapeCircleRim, 0.0F},
                 {kShapeConeVolume, 0.0F},
                 {kShapeConeVolume, 0.4F},
                 {kShapeConeSurface, 0.0F},
                 {kShapeBox, 0.0F},
                 {kShapeBox, 0.4F},
                 {kShapeBoxSurface, 0.0F},
                 {kShapeBoxEdges, 0.4F},
                 {kShapeLine, 0.0F},
                 {kShapeLine, 0.4F}};
    // A run from inside a group to a partial group at the end.
    const size_t from = 3, end = 14;
    Matrix4x4f emitter;
    emitter.SetTRS(Vector3f(4, 5, 6), EulerToQuaternion(Vector3f(0.3F, 0.7F, -0.4F)), Vector3f(1, 2, 0.5F));
    ParticleSystemState state;
    state.shapeScale = Vector3f(1.5F, 0.5F, 2.0F);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " random " << c.randomAmount);
        ShapeModule shape;
        shape.type = c.type;
        shape.radius = 2.0F;
        shape.angle = 30.0F;
        shape.arc = 300.0F;
        shape.length = 1.5F;
        // Unequal sides, so that a face or an edge on the wrong axis shows.
        shape.boxX = 1.0F;
        shape.boxY = 2.0F;
        shape.boxZ = 3.0F;
        shape.randomDirectionAmount = c.randomAmount;
        shape.sphericalDirectionAmount = 0.25F;
        shape.random.SetSeed(99);
        ParticleRandom4 lanes = shape.random;
        ParticleSystemParticles p;
        ASSERT_TRUE(p.array_reserve(16) && p.array_resize(end));
        for (size_t i = 0; i < end; ++i)
            for (int k = 0; k < 3; ++k)
            {
                p.Float(kParticlePositionX + k)[i] = float(i) - float(k);
                p.Float(kParticleVelocityX + k)[i] = k == 1 ? 0.5F + float(i) : 0.0F;
            }
        shape.Start(state, p, emitter, from);
        for (size_t i = 0; i < end; ++i)
        {
            Vector3f offset(0, 0, 0), velocity(0, 0.5F + float(i), 0);
            if (i >= from)
            {
                Vector3f sp, sd;
                Reference(shape, state.shapeScale, lanes.lanes[(i - from) % 4], sp, sd);
                offset = emitter.MultiplyVector3(sp);
                velocity = emitter.MultiplyVector3(sd * (0.5F + float(i)));
            }
            // A few units in the last place of the values' sizes (the polynomial sine and cosine
            // differ from the library's by about one).
            const float positionTolerance = 1e-6F * (1.0F + float(i)), velocityTolerance = 1e-6F * (0.5F + float(i));
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(float(i) - float(k) + offset[k], p.Float(kParticlePositionX + k)[i], positionTolerance)
                    << i;
                EXPECT_NEAR(velocity[k], p.Float(kParticleVelocityX + k)[i], velocityTolerance) << i;
            }
        }
        // Every lane drew for the last group's missing particles too.
        for (size_t i = end; i < from + 12; ++i)
        {
            Vector3f sp, sd;
            Reference(shape, state.shapeScale, lanes.lanes[(i - from) % 4], sp, sd);
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(lanes.lanes[k].Get(), shape.random.lanes[k].Get()) << "lane " << k;
    }
}
