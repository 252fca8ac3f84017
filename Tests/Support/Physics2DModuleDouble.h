#pragma once
// The 2D physics module's interface with every slot doing nothing and answering nothing, no hit,
// no body motion: a test's double of the module overrides the slots its test reaches.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"

class Physics2DModuleDouble : public IPhysics2D
{
public:
    void FixedUpdate() override {}
    void DynamicUpdate() override {}
    MonoObject* ConvertCollision2DToScripting(Collision2D*) override { return nullptr; }
    bool Raycast(const Ray&, float, int, RaycastHit2D&) override { return false; }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit2D&) override { return nullptr; }
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>&, size_t, dynamic_array<BatchedRaycastResult, 16>&, int,
                        int) override
    {
    }
    int BatchOverlapInit(const PPtr<Tavlo::Component>*, Collider2D**, int) override { return 0; }
    void BatchOverlap(dynamic_array<BatchedOverlaps, 16>&, Collider2D**, int) override {}
    Vector2f GetRigidBodyVelocity(const Rigidbody2D&) const override { return Vector2f(0.0f, 0.0f); }
    bool IsRigidBodyKinematic(const Rigidbody2D&) const override { return false; }
};
