#pragma once
// The physics module's raycast interface, made and freed with the module.
class IRaycast;

IRaycast* CreatePhysicsRaycast();
void DestroyPhysicsRaycast(IRaycast* raycast);
