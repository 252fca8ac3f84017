#pragma once
// The component tables: which classes a component class requires on its game object, which it
// cannot share a game object with, and which may appear more than once. Built once, on first query,
// from a fixed list of class names (classes absent from this build take no part); a declaration for
// a class applies to it and to every class registered below it at that moment. Main thread only.
#include <set>

using ComponentClassSet = std::set<int>;

namespace ComponentRequirements
{
void StaticInitialize();
void StaticDestroy();
} // namespace ComponentRequirements

// Builds the tables once; later calls return at once.
void InitComponentRequirements();
// Sorted; empty for a class without entries.
const ComponentClassSet& FindRequiredComponentsForComponent(int classID);
const ComponentClassSet& FindConflictingComponents(int classID);
// Exactly this class, no walk through its bases.
bool DoesComponentAllowMultipleInclusion(int classID);
// Inserts the class and, when it was new, everything it requires, recursively.
void FindAllRequiredComponentsRecursive(int classID, ComponentClassSet& result);
// The first class up the base chain that allows replacement; -1 (no class does).
int GetAllowComponentReplacementClass(int classID);

// Table writers: b joins the set of a and of every class registered below a; nothing for -1.
void AddRequiredClassIMPL(int a, int b);
void AddConflictingClassIMPL(int a, int b);
void AddAllowsMultipleInclusionIMPL(int classID);
void AddAllowComponentReplacementIMPL(int classID);
