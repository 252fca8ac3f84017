#pragma once
// The internal calls of the managed 3D physics classes, registered by the physics module: one table
// of kDynamicsIcallCount entries in a fixed order (ExportDynamicsBindings), then the controller's
// smallest-move pair (RegisterPhysicsInternalCalls registers both).
#include <cstddef>

constexpr size_t kDynamicsIcallCount = 328;
void ExportDynamicsBindings();
// The table's names in order, null-terminated.
const char* const* GetDynamicsIcallNames();
void RegisterPhysicsInternalCalls();
