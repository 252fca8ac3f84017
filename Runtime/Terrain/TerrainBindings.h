#pragma once
// Internal calls of TavloEngine.TerrainData, TavloEngine.Terrain and TavloEngine.Tree, and the
// managed classes the terrain code makes arrays and objects of.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct TerrainScriptingClasses
{
    MonoClass* detailPrototype = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* terrain = nullptr;
    ScriptingMethodMono createTerrainGameObject;
    MonoClass* treeInstance = nullptr;
    MonoClass* treePrototype = nullptr;
};

// Looked up on first use and again whenever the script assemblies load; every entry may be null.
const TerrainScriptingClasses& GetTerrainScriptingClasses();
void InitializeTerrainScriptingClasses();
void CleanupTerrainScriptingClasses();

void ExportTerrainDataBindings();
void ExportTerrainsBindings();
