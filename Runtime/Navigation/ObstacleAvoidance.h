#pragma once
// The velocity sampler of crowd avoidance: for one agent at a time it scores candidate velocities
// around the desired one against what is near (other agents as moving circles, obstacle shapes as
// capsules with discs at their ends, walls as segments) and keeps the cheapest. Only x and z take
// part. Fixed capacity, no allocation: one query per job, built anew for every agent.
#include <cstdint>

struct dtObstacleAvoidanceParams
{
    float velocityBias = 0.7f;
    float desiredVelocityWeight = 0.2f;
    float currentVelocityWeight = 0.1f;
    float impactTimeWeight = 2.0f;
    uint8_t adaptiveDivisions = 7;
    uint8_t adaptiveRings = 3;
    uint8_t adaptiveDepth = 3;
};

struct dtAvoidanceCircle
{
    float position[2];
    float velocity[2];
    float radius; // the obstacle's plus the agent's
    float weight; // the obstacle's share of the relative velocity
};

struct dtAvoidanceBoundarySegment
{
    float start[2];
    float end[2];
    float timeDivisor;
    bool touch;
};

struct dtAvoidanceCapsule
{
    float start[2];
    float end[2];
    float velocity[2];
    float centre[2];
    float direction[2];
    float halfLength;
    float radius;
    float weight;
};

// What a sampling pass could leave for a debug view; nothing fills it yet, callers pass null.
struct dtCrowdAgentDebugInfo
{
    int agentIndex;
};

class dtObstacleAvoidanceQuery
{
public:
    static const int kMaxItems = 104;

    void reset(const float* position, float radius, float height);
    void addCircle(const float* position, float radius, float weight, const float* velocity, const float* desiredVelocity);
    void addBoundarySegment(const float* p, const float* q);
    // An upright capsule shape (extents.x its radius, extents.y its half height) moving with velocity.
    void addCapsule(const float* centre, const float* extents, const float* axisY, const float* velocity);
    // An oriented box: the sides that face the agent become capsules of the agent's radius.
    void addBox(const float* centre, const float* extents, const float* axisX, const float* axisY, const float* axisZ,
                const float* velocity);
    // Returns the candidates evaluated; newVelocity receives the cheapest (y 0).
    int sampleVelocityAdaptive(const float* velocity, const float* desiredVelocity, float maxSpeed, float* newVelocity,
                               float horizonTime, const dtObstacleAvoidanceParams& params,
                               dtCrowdAgentDebugInfo* debugInfo = nullptr);
    // The capsules' derived centre, direction and half length, and the scales the penalties use,
    // as the sampling sets them up; for scoring single candidates with processSample.
    void prepare(float maxSpeed, float horizonTime, const dtObstacleAvoidanceParams& params);
    // The penalty of one candidate, vectors as (x, z).
    float processSample(const float* candidate, const float* velocity, const float* desiredVelocity) const;

    const dtAvoidanceCapsule& getCapsule(int i) const { return m_Capsules[i]; }
    int getCircleCount() const { return m_CircleCount; }
    int getCapsuleCount() const { return m_CapsuleCount; }
    int getSegmentCount() const { return m_SegmentCount; }

private:
    void addCapsuleSegment(const float* a, const float* b, const float* velocity, float radius);

    dtAvoidanceCircle m_Circles[kMaxItems];
    dtAvoidanceBoundarySegment m_Segments[kMaxItems];
    dtAvoidanceCapsule m_Capsules[kMaxItems];
    dtObstacleAvoidanceParams m_Params;
    float m_Position[3] = {0, 0, 0};
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_HorizonTime = 0.0f;
    float m_InvHorizonTime = 0.0f;
    float m_InvMaxSpeed = 0.0f;
    int m_CircleCount = 0;
    int m_SegmentCount = 0;
    int m_CapsuleCount = 0;
};

// A query on the navigation heap (null when it cannot be had), and its release (null ignored).
dtObstacleAvoidanceQuery* dtAllocObstacleAvoidanceQuery();
void dtFreeObstacleAvoidanceQuery(dtObstacleAvoidanceQuery* query);
