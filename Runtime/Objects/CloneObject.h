#pragma once
// Cloning: a run-time copy of an object, or of a game object with everything below it in the
// transform hierarchy. Copies get new instance identifiers (decreasing in production order: depth
// first, each game object before its components), their data is copied through an in-memory
// streamed write and read, references into the copied set are redirected to the copies, names end
// in "(Clone)", and the copies are awoken together. A class that cannot be produced (abstract or
// stripped) is logged and left out; references to its source become null. Main thread only.
#include <functional>
#include <utility>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Containers/vector_map.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ObjectDefines.h"

class Transform;
namespace Tavlo
{
class Type;
}

// Source instance identifier -> copy identifier (0 when the copy could not be produced).
using TempRemapTable = vector_map<int, int, std::less<int>, stl_allocator<std::pair<int, int>, kMemTempAlloc, 16>>;

Object* CloneObject(Object& source);
Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays);
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);
// Clones, names and places without awaking: the caller awakes the copies later with
// AwakeAndActivateClonedObjects on the same table.
Object* InstantiateObject(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                          TempRemapTable& table);

// Collect, produce and copy; no naming, placing or awaking.
Object* CloneObjectImpl(Object* source, Transform* parent, TempRemapTable& table);
void CollectAndProduceClonedIsland(Object& source, Transform* parent, TempRemapTable& table);
void CollectAndProduceGameObjectHierarchy(Transform& root, Transform* parent, TempRemapTable& table);
void AwakeAndActivateClonedObjects(const TempRemapTable& table);
// Gives the destination's transform the source's world placement (position, rotation, and the
// scale seen from its parent with the shear dropped). Nothing when either lacks a transform.
void CopyWorldSpaceTransformDataWithoutNotifications(Object* source, Object* destination);

// The scripting runtime's binding copy (a behaviour's script), run on a freshly produced copy of
// scriptType (or a class derived from it) before its data is read.
using CloneScriptingDataFunction = void (*)(Object& copy, Object& source);
void SetCloneScriptingDataFunction(const Tavlo::Type* scriptType, CloneScriptingDataFunction function);
