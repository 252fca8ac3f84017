#pragma once
// An effector that makes its colliders platforms: with one way on, a body whose contact normal lies
// outside the surface arc around the platform's up direction passes through for the whole life of
// that contact; a contact along the platform's surface (within the side arc) can lose its friction
// and bounce. Everything is decided once, when a contact begins; nothing runs per step, and the
// platform records no contacts. Main thread only; the decisions run inside the world step.
#include "Runtime/Physics2D/Effector2D.h"

class PlatformEffector2D : public Effector2D
{
    TAVLO_DECLARE_OBJECT(PlatformEffector2D, Effector2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlatformEffector2D() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    // A non-finite angle becomes 0, then every angle is clamped.
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void BeginContactCallback(EffectorContact& contact) override { CalculateContactState(contact); }
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float) override {}
    bool UseContactUpdate() const override { return false; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }
    // Existing contacts keep the state they began with; new settings apply to contacts that begin.
    void RecalculateContacts() override;

    // The decision for a beginning contact: pass through (disabled for its life), side (friction
    // and bounce as set) or hold.
    void CalculateContactState(EffectorContact& contact) const;
    // Whether the other body already passes through a part of this platform: then this contact is
    // disabled too. True when it disabled the contact.
    bool GroupOneWayContact(EffectorContact& contact) const;

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool use);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool use);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool use);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool use);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float arc);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float arc);
    float GetRotationalOffset() const { return m_RotationalOffset; }
    void SetRotationalOffset(float offset);

private:
    void ClampStoredValues();

    float m_RotationalOffset;
    bool m_UseOneWay;
    bool m_UseOneWayGrouping;
    float m_SurfaceArc;
    bool m_UseSideFriction;
    bool m_UseSideBounce;
    float m_SideArc;
};
