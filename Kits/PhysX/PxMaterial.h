#pragma once
// Materials: friction and restitution with their combine modes.
#include "Kits/PhysX/PxFiltering.h"

namespace physx
{
// Materials.
struct PxCombineMode
{
    enum Enum : int
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
    };
};

// A material lives while its maker or a shape holds it: release drops the maker's hold (and takes it
// off the SDK's list), and the last shape to let go frees it.
class PxMaterial
{
public:
    void release();
    void setStaticFriction(float value) { m_StaticFriction = value; }
    void setDynamicFriction(float value) { m_DynamicFriction = value; }
    void setRestitution(float value) { m_Restitution = value; }
    float getStaticFriction() const { return m_StaticFriction; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    float getRestitution() const { return m_Restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) { m_FrictionCombine = mode; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) { m_RestitutionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxShape;
    PxMaterial() = default;
    void acquireReference() { ++m_References; }
    void releaseReference();
    class PxPhysics* m_Physics = nullptr;
    uint32_t m_References = 1;
    float m_StaticFriction = 0.5f;
    float m_DynamicFriction = 0.5f;
    float m_Restitution = 0.0f;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
};
} // namespace physx
