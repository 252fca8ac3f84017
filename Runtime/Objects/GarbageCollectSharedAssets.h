#pragma once
// Unloads every object that nothing live refers to: a stop-the-main-thread mark and sweep over the
// instance-identifier table. Roots are the scene's components, the global managers, objects whose
// hide flags keep them (32), preload objects of running bundle loads, what the registered marking
// callbacks mark and, with script references, what managed code can still reach. One pass over the
// instance table sorts the objects and gathers each one's references through its reference-remapping
// transfer (for materials, mesh renderers, mesh filters and box and mesh colliders only the
// references of some stored fields, by class rule); marking then walks those gathered references,
// and the objects only for game objects, transforms and script components with script references.
// Unmarked objects go to the batch-delete thread. Main thread only, with no loading in progress.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
struct MonoObject;
struct GarbageCollectorState;
struct GarbageCollectorThreadState;
namespace Tavlo
{
class Component;
}

void GarbageCollectSharedAssets(bool includeScriptReferences);

// Marking during root collection (shared roots) and during marking (the thread's pending stack):
// what other subsystems call from their marking callbacks. Identifier 0, identifiers of objects
// that are not candidates and objects already marked are ignored.
void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorState& state);
void MarkInstanceIDAsRoot(int instanceID, GarbageCollectorThreadState& state);
void MarkObjectAsRoot(const Object& object, GarbageCollectorThreadState& state);
void MarkObjectAsRoot(const Object* object, GarbageCollectorThreadState& state);
// Follows the references of one marked entry.
void MarkDependencies(GarbageCollectorThreadState& state, uint32_t entryIndex);

// The callbacks the scripting runtime's liveness calculation is given.
void RegisterFilteredObjectCallback(MonoObject** objects, int count, void* userData);
void OnWorldStarted();
void OnWorldStopped();

// What the collection asks of the scripting runtime when script references are included; the
// runtime installs it. Without one, script references keep nothing alive beyond the native roots.
class GarbageCollectorScripting
{
public:
    virtual ~GarbageCollectorScripting() = default;
    // A liveness calculation over managed objects of the engine's base class; null when none can run.
    virtual void* BeginLiveness(int maxObjects, void (*reportObjects)(MonoObject**, int, void*), void* userData,
                                void (*onWorldStarted)(), void (*onWorldStopped)()) = 0;
    virtual void LivenessFromStatics(void* handle) = 0;
    virtual void LivenessFromRoot(void* handle, MonoObject* root) = 0;
    virtual void EndLiveness(void* handle) = 0;
    // The engine object a managed object stands for (0 for none).
    virtual int GetInstanceIDFor(MonoObject* object) = 0;
    // A script component's script reference, and the managed objects of its running coroutines.
    virtual int GetScriptInstanceID(Tavlo::Component& behaviour) = 0;
    virtual void GetCoroutineObjects(Tavlo::Component& behaviour, dynamic_array<MonoObject*>& result) = 0;
    // Told before a script object without a game object is unloaded.
    virtual void WillUnloadScriptableObject(Tavlo::Component& behaviour) = 0;
};
void SetGarbageCollectorScripting(GarbageCollectorScripting* scripting);

// Appends the identifiers that running bundle loads are about to return; installed by the loader.
using CollectPreloadObjectsFunction = void (*)(dynamic_array<int>& instanceIDs);
void SetCollectPreloadObjectsFunction(CollectPreloadObjectsFunction function);

// Not available in this program: logs that the memory profiler is needed and returns nothing.
void CalculateAllObjectReferences(dynamic_array<Object*>& objects, dynamic_array<int>& referenceCounts,
                                  dynamic_array<int>& references, bool collectNames);
