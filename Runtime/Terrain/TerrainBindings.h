#pragma once
// Internal calls of TavloEngine.TerrainData, TavloEngine.Terrain and TavloEngine.Tree, and the
// managed classes the terrain code makes arrays and objects of.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct TreePrototype;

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

// A tree prototype and its managed record (TavloEngine.TreePrototype: the prefab's wrapper, then the
// bend factor), both ways. To the record: the prefab's wrapper, its object loaded when it is not in
// memory, null when the prefab names nothing. From the record: the identifier of the object behind
// the wrapper, none for a null wrapper or one whose object is gone. Main thread; record is not null.
void TreePrototypeToMono(const TreePrototype& prototype, MonoObject* record);
void TreePrototypeToCpp(MonoObject* record, TreePrototype& prototype);

void ExportTerrainDataBindings();
void ExportTerrainsBindings();
