// The Terrain module's registration: TerrainData, Terrain and Tree register themselves; the module
// registers their script calls and publishes its TerrainManager as the terrain-manager interface
// that cameras cull terrains through.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainManager.h"

void RegisterModuleICalls_Terrain()
{
    ExportTerrainDataBindings();
    ExportTerrainsBindings();
}

void InitializeModule_Terrain()
{
    SetITerrainManager(TAVLO_NEW(TerrainManager, kMemTerrain)());
}

void CleanupModule_Terrain()
{
    if (ITerrainManager* manager = GetITerrainManager())
        TAVLO_DELETE(manager, kMemTerrain);
    SetITerrainManager(nullptr);
}

void RegisterModule_Terrain()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Terrain, &InitializeModule_Terrain, &CleanupModule_Terrain);
}
