#include "Runtime/Physics2D/Solver/b2Rope.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Draw.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

namespace
{
// Bounds the particle count so that every array's byte size fits the allocator's int32 size.
constexpr int32_t kMaxRopeParticles = 1 << 24;
} // namespace

b2Rope::~b2Rope()
{
    Release();
}

void b2Rope::Release()
{
    b2Free(m_ps);
    b2Free(m_p0s);
    b2Free(m_vs);
    b2Free(m_ims);
    b2Free(m_Ls);
    b2Free(m_as);
    m_ps = m_p0s = m_vs = nullptr;
    m_ims = m_Ls = m_as = nullptr;
    m_count = 0;
}

void b2Rope::Initialize(const b2RopeDef* def)
{
    Release();
    m_gravity = def->gravity;
    m_damping = def->damping;
    m_k2 = def->k2;
    m_k3 = def->k3;
    // Below two particles the segment and angle arrays would have negative sizes.
    const int32_t count = def->count;
    if (count < 2 || count > kMaxRopeParticles || def->vertices == nullptr || def->masses == nullptr)
        return;
    m_ps = static_cast<b2Vec2*>(b2Alloc(count * int32_t(sizeof(b2Vec2))));
    m_p0s = static_cast<b2Vec2*>(b2Alloc(count * int32_t(sizeof(b2Vec2))));
    m_vs = static_cast<b2Vec2*>(b2Alloc(count * int32_t(sizeof(b2Vec2))));
    m_ims = static_cast<float*>(b2Alloc(count * int32_t(sizeof(float))));
    m_Ls = static_cast<float*>(b2Alloc((count - 1) * int32_t(sizeof(float))));
    // Two particles have no interior angle: the array still exists, with room for one.
    m_as = static_cast<float*>(b2Alloc(b2MaxT(count - 2, 1) * int32_t(sizeof(float))));
    if (!m_ps || !m_p0s || !m_vs || !m_ims || !m_Ls || !m_as)
    {
        Release();
        return;
    }
    m_count = count;
    for (int32_t i = 0; i < count; ++i)
    {
        m_ps[i] = def->vertices[i];
        m_p0s[i] = def->vertices[i];
        m_vs[i].SetZero();
        const float m = def->masses[i];
        m_ims[i] = m > 0.0f ? 1.0f / m : 0.0f;
    }
    for (int32_t i = 0; i < count - 1; ++i)
        m_Ls[i] = b2Distance(m_ps[i + 1], m_ps[i]);
    for (int32_t i = 0; i < count - 2; ++i)
    {
        const b2Vec2 d1 = m_ps[i + 1] - m_ps[i];
        const b2Vec2 d2 = m_ps[i + 2] - m_ps[i + 1];
        m_as[i] = std::atan2(b2Cross(d1, d2), b2Dot(d1, d2));
    }
}

void b2Rope::Step(float h, int32_t iterations)
{
    if (h == 0.0f || m_count == 0)
        return;
    const float d = std::exp(-h * m_damping);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_p0s[i] = m_ps[i];
        if (m_ims[i] > 0.0f)
            m_vs[i] += h * m_gravity;
        m_vs[i] *= d;
        m_ps[i] += h * m_vs[i];
    }
    for (int32_t i = 0; i < iterations; ++i)
    {
        SolveC2();
        SolveC3();
        SolveC2();
    }
    const float inv_h = 1.0f / h;
    for (int32_t i = 0; i < m_count; ++i)
        m_vs[i] = inv_h * (m_ps[i] - m_p0s[i]);
}

void b2Rope::SolveC2()
{
    for (int32_t i = 0; i + 1 < m_count; ++i)
    {
        b2Vec2 d = m_ps[i + 1] - m_ps[i];
        const float L = d.Normalize();
        const float im1 = m_ims[i];
        const float im2 = m_ims[i + 1];
        if (im1 + im2 == 0.0f)
            continue;
        const float s1 = im1 / (im1 + im2);
        const float s2 = im2 / (im1 + im2);
        const float e = m_Ls[i] - L;
        m_ps[i] -= m_k2 * s1 * e * d;
        m_ps[i + 1] += m_k2 * s2 * e * d;
    }
}

void b2Rope::SolveC3()
{
    for (int32_t i = 0; i + 2 < m_count; ++i)
    {
        b2Vec2& p1 = m_ps[i];
        b2Vec2& p2 = m_ps[i + 1];
        b2Vec2& p3 = m_ps[i + 2];
        const float m1 = m_ims[i];
        const float m2 = m_ims[i + 1];
        const float m3 = m_ims[i + 2];
        const b2Vec2 d1 = p2 - p1;
        const b2Vec2 d2 = p3 - p2;
        const float L1sqr = d1.LengthSquared();
        const float L2sqr = d2.LengthSquared();
        if (L1sqr * L2sqr == 0.0f)
            continue;
        float angle = std::atan2(b2Cross(d1, d2), b2Dot(d1, d2));
        const b2Vec2 Jd1 = (-1.0f / L1sqr) * b2Vec2(-d1.y, d1.x);
        const b2Vec2 Jd2 = (1.0f / L2sqr) * b2Vec2(-d2.y, d2.x);
        const b2Vec2 J1 = -Jd1;
        const b2Vec2 J2 = Jd1 - Jd2;
        const b2Vec2 J3 = Jd2;
        float mass = m1 * b2Dot(J1, J1) + m2 * b2Dot(J2, J2) + m3 * b2Dot(J3, J3);
        if (mass == 0.0f)
            continue;
        mass = 1.0f / mass;
        // The error is taken the short way round.
        float C = angle - m_as[i];
        while (C > b2_pi)
        {
            angle -= 2.0f * b2_pi;
            C = angle - m_as[i];
        }
        while (C < -b2_pi)
        {
            angle += 2.0f * b2_pi;
            C = angle - m_as[i];
        }
        const float impulse = -m_k3 * mass * C;
        p1 += (m1 * impulse) * J1;
        p2 += (m2 * impulse) * J2;
        p3 += (m3 * impulse) * J3;
    }
}

void b2Rope::SetAngle(float angle)
{
    for (int32_t i = 0; i + 2 < m_count; ++i)
        m_as[i] = angle;
}

void b2Rope::Draw(b2Draw* draw) const
{
    const b2Color color(0.4f, 0.5f, 0.7f);
    for (int32_t i = 0; i + 1 < m_count; ++i)
        draw->DrawLineSegment(m_ps[i], m_ps[i + 1], color);
}
