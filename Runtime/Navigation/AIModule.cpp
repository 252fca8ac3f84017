// The AI module's registration: its classes register themselves (the navigation settings' class
// hook makes the manager); the module registers the navigation internal calls.
#include "Runtime/Core/Modules/ModuleRegistration.h"

void ExportNavMeshBindings();
void ExportNavMeshPathBindings();
void ExportNavMeshAgentBindings();
void ExportNavMeshObstacleBindings();
void ExportOffMeshLinkBindings();

void RegisterModuleICalls_AI()
{
    ExportNavMeshBindings();
    ExportNavMeshPathBindings();
    ExportNavMeshAgentBindings();
    ExportNavMeshObstacleBindings();
    ExportOffMeshLinkBindings();
}

void InitializeModule_AI()
{
}

void CleanupModule_AI()
{
}

void RegisterModule_AI()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_AI, &InitializeModule_AI, &CleanupModule_AI);
}
