#pragma once
// The internal calls of the managed physics classes, registered by the physics module.
void RegisterPhysicsInternalCalls();
