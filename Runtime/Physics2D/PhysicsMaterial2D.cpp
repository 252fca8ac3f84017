#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include <cmath>

#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(PhysicsMaterial2D, "PhysicsMaterial2D", "", 62, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

namespace
{
// A stored NaN takes the default; the solver would carry it into every contact.
float ClampMaterialValue(float value, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < 0.0f ? 0.0f : (value > 100000.0f ? 100000.0f : value);
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    Reset();
}

PhysicsMaterial2D::~PhysicsMaterial2D() = default;

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction, 0.4f);
    m_Bounciness = ClampMaterialValue(m_Bounciness, 0.0f);
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

void PhysicsMaterial2D::SetFriction(float friction)
{
    m_Friction = ClampMaterialValue(friction, 0.4f);
}

void PhysicsMaterial2D::SetBounciness(float bounciness)
{
    m_Bounciness = ClampMaterialValue(bounciness, 0.0f);
}
