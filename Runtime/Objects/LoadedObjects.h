#pragma once
// Every loaded object at once, for callers that go through all of them (the unused-asset
// collection). Kept out of BaseObject.h, which nearly every file includes.
#include "Runtime/Core/Containers/dynamic_array.h"

class Object;

// Appends every object of the instance table, in table order, without reading the objects
// themselves (a caller that reads them all can put them in address order first). Main thread or
// under the object-creation lock.
void GetLoadedObjects(dynamic_array<Object*>& result);
