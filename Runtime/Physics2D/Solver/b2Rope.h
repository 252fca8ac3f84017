#pragma once
// A standalone rope of point masses, stepped by position projection: segment lengths (stretch) and
// the turns between segments (bend). It belongs to no world.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

class b2Draw;

struct b2RopeDef
{
    const b2Vec2* vertices = nullptr;
    int32_t count = 0;
    // A mass of 0 or less pins its particle.
    const float* masses = nullptr;
    b2Vec2 gravity = b2Vec2(0.0f, 0.0f);
    float damping = 0.0f;
    // The fractions of a length and of an angle error removed per projection.
    float k2 = 1.0f;
    float k3 = 0.1f;
};

class b2Rope
{
public:
    b2Rope() = default;
    ~b2Rope();
    b2Rope(const b2Rope&) = delete;
    b2Rope& operator=(const b2Rope&) = delete;

    // Fewer than two vertices, or arrays that cannot be had, leave the rope empty (count 0); an
    // empty rope steps and draws nothing.
    void Initialize(const b2RopeDef* def);
    void Step(float timeStep, int32_t iterations);
    // Every rest angle becomes angle (radians); nothing without an interior particle.
    void SetAngle(float angle);
    void Draw(b2Draw* draw) const;

    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2* GetVertices() const { return m_ps; }
    const b2Vec2* GetVelocities() const { return m_vs; }
    const float* GetRestAngles() const { return m_as; }

    // One stretch pass over the segments and one bend pass over the interior particles.
    void SolveC2();
    void SolveC3();

private:
    void Release();

    int32_t m_count = 0;
    b2Vec2* m_ps = nullptr;
    b2Vec2* m_p0s = nullptr;
    b2Vec2* m_vs = nullptr;
    float* m_ims = nullptr;
    float* m_Ls = nullptr;
    float* m_as = nullptr;
    b2Vec2 m_gravity = b2Vec2(0.0f, 0.0f);
    float m_damping = 0.0f;
    float m_k2 = 1.0f;
    float m_k3 = 0.1f;
};
