#pragma once
// The physics module's entry points. RegisterModule_Physics appends the three callbacks below to
// the module manager's lists (a full list logs and takes nothing); the classes register themselves.
// InitializePhysicsModule installs the module's IPhysics (unless another is installed) and
// CleanupPhysicsModule removes it again. Main thread only.
void RegisterModule_Physics();
void RegisterModuleICalls_Physics();
void InitializeModule_Physics();
void CleanupModule_Physics();

void InitializePhysicsModule();
void CleanupPhysicsModule();
