#pragma once
// The 2D physics module as code outside it reaches it (GetIPhysics2D; null without the module).
// Least real so far: the module is not in the player yet, so only the stepping and picking
// operations are declared; its collision conversion, batch queries and body queries join them with
// the module.
class GameObject;
struct Ray;
struct RaycastHit2D;

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    virtual void FixedUpdate() = 0;
    virtual void DynamicUpdate() = 0;
    // The nearest hit of the 3D ray crossing the 2D world within the distance, on the mask's layers.
    virtual bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit2D& hit) = 0;
    virtual GameObject* GetGameObjectForRaycastHit(const RaycastHit2D& hit) = 0;
};
