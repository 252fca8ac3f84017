#pragma once
// The physics module's raycast interface, made and freed with the module, and how its queries
// treat trigger shapes.
#include "Runtime/Physics/RaycastHit.h"

class IRaycast;
class PhysicsManager;

// Whether a query with the interaction counts trigger shapes (the manager's setting by default).
bool HitsTriggers(QueryTriggerInteraction interaction, const PhysicsManager& manager);

IRaycast* CreatePhysicsRaycast();
void DestroyPhysicsRaycast(IRaycast* raycast);
