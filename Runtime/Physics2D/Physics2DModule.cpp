// The Physics2D module's registration: its manager is the engine's IPhysics2D. The classes register
// themselves (Physics2DSettings, Rigidbody2D); the world is made by the settings class's hook.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DManager.h"

void RegisterModuleICalls_Physics2D()
{
    ExportPhysics2DBindings();
}

void InitializeModule_Physics2D()
{
    if (GetIPhysics2D() == nullptr)
        SetIPhysics2D(TAVLO_NEW(Physics2DManager, kMemPhysics2D)());
}

void CleanupModule_Physics2D()
{
    IPhysics2D* manager = GetIPhysics2D();
    SetIPhysics2D(nullptr);
    if (manager != nullptr)
        TAVLO_DELETE(static_cast<Physics2DManager*>(manager), kMemPhysics2D);
}

void RegisterModule_Physics2D()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Physics2D, &InitializeModule_Physics2D, &CleanupModule_Physics2D);
}
