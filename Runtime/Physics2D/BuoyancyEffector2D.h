#pragma once
// An effector that makes its trigger colliders a body of fluid below a horizontal surface: every
// recorded contact (one per pair of a touching fixture and one of the effector's colliders) gives
// the other body a buoyancy force from the fixture's submerged area, a flow force along a world
// angle, and linear and angular drag relative to the effector's body. Boxes, polygons, circles and
// capsules float; edges and chains do not. Main thread only.
#include "Runtime/Physics2D/Effector2D.h"

struct b2MassData;
struct b2Transform;
struct b2Vec2;

class BuoyancyEffector2D : public Effector2D
{
    TAVLO_DECLARE_OBJECT(BuoyancyEffector2D, Effector2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuoyancyEffector2D() override;

    void Reset() override;
    // Values out of range are clamped; one that is not a number becomes the field's default.
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void BeginContactCallback(EffectorContact&) override {}
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float dt) override;
    bool UseContactUpdate() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float level);
    float GetDensity() const { return m_Density; }
    // Wakes the recorded bodies, so that resting ones feel the new density.
    void SetDensity(float density);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float angle);
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float magnitude);
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float variation);

    // The world height of the fluid's surface.
    float SurfaceHeight() const;

private:
    void ClampStoredValues();

    float m_SurfaceLevel;
    float m_Density;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_FlowAngle;
    float m_FlowMagnitude;
    float m_FlowVariation;
    Rand m_Random{0};
};

// The area of the part of a convex polygon (vertices in the transform's local frame) below the world
// line y = surfaceY, and that part's world centroid. A polygon wholly below answers its mass data's
// area and centre; one wholly above answers 0 and leaves the centroid as it was.
float CalculatePolygonSubmergedArea(const b2Transform& transform, int count, const b2Vec2* vertices,
                                    const b2MassData& massData, float surfaceY, b2Vec2& centroid);
// The same for a circle of the world centre and radius; false when it lies above the surface.
bool CalculateCircleSubmergedArea(const b2Vec2& centre, float radius, float surfaceY, float& area, b2Vec2& centroid);
