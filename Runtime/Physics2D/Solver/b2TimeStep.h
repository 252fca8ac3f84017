#pragma once
// What one step hands to the island, the contact solver and the joints.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

struct b2Profile
{
    float step;
    float collide;
    float solve;
    float solveInit;
    float solveVelocity;
    float solvePosition;
    float broadphase;
    float solveTOI;
};

struct b2TimeStep
{
    float dt;
    float inv_dt;  // 0 when dt is 0
    float dtRatio; // dt times the previous step's inverse dt
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

struct b2Position
{
    b2Vec2 c;
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    float w;
};

struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
