#pragma once
// Destroying the scene world: what a single scene load does to the world it replaces. Scene game
// objects are the live, non-persistent game objects without the hide flag 4 (a single load puts
// that flag on the objects it keeps). Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"

// The hide flag that keeps a game object out of the world unload (bit 15 of the flag word).
const int kWorldUnloadProtectedHideFlag = 4;

// Appends the scene game objects' identifiers in the order the object search returns them.
void CollectSceneGameObjects(dynamic_array<int>& instanceIDs);
void CollectWorldObjects(dynamic_array<int>& instanceIDs);
// Destroys the roots among the objects, then every one still alive, then runs didDestroyWorld.
void DestroyWorldObjects(const dynamic_array<int>& instanceIDs);
// The scene game objects destroyed, then every scene dropped without destroying objects. The flag
// is not used.
void DestroyWorld(bool);
// As DestroyWorld, with didDestroyWorld after the scenes are dropped; prints the time it took.
void UnloadGameScene();
