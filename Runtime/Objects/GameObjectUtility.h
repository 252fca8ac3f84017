#pragma once
// Free functions around game objects shared by the engine and the script bindings: creation with a
// list of components, a message to every active game object, look-ups by tag, the main camera,
// components in a hierarchy, descriptions of objects, and the start-up hook for attaching a
// debugger. Main thread only; nothing here locks.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"

class GameObject;
class ICallString;
struct MessageIdentifier;
struct MessageData;
class Object;
class Transform;
namespace Tavlo
{
class Component;
class Type;
} // namespace Tavlo

// ---- creation
// A new active game object with the named components (a null-terminated list; a name that cannot be
// added is logged and skipped).
GameObject& CreateGameObject(const char* name, const char* firstComponent, ...);
GameObject& CreateGameObjectWithVAList(const char* name, const char* firstComponent, va_list components);
// The hide flags are set first; activated only when active is set.
GameObject& CreateGameObjectWithHideFlags(const char* name, bool active, int hideFlags, const char* firstComponent,
                                          ...);
// Reset, name and awake (as created at run time), then activate; the second does not activate.
void ActivateGameObject(GameObject& gameObject, const char* name);
void SetNameAndResetGameObject(GameObject& gameObject, const char* name);
void SmartResetObject(Object& object);

// What building a primitive asks of the renderer, resource and physics modules; each installs its
// part. A missing service leaves that step out (no mesh, no material, the collider as added).
struct PrimitiveServices
{
    Object* (*getBuiltinMesh)(const char* name) = nullptr;
    void (*setSharedMesh)(Tavlo::Component& meshFilter, Object* mesh) = nullptr;
    void (*setCapsuleColliderHeight)(Tavlo::Component& capsule, float height) = nullptr;
    Object* (*getDefaultDiffuseMaterial)() = nullptr;
    void (*setMaterial)(Tavlo::Component& renderer, Object* material, int slot) = nullptr;
};
void SetPrimitiveServices(const PrimitiveServices& services);
// The installed services, for a module that fills in only its own part.
const PrimitiveServices& GetPrimitiveServices();
// Kinds 0-5: "Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad", each with a mesh filter, its
// collider and a mesh renderer; any other kind gives null.
GameObject* CreatePrimitive(int kind);
GameObject* CreatePrimitive(const char* name, int kind);

// ---- queries
void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data);
// Only active, tagged game objects are found (tag 0 never is), in the order they entered the list.
GameObject* FindGameObjectWithTag(unsigned tag);
void FindGameObjectsWithTag(unsigned tag, std::vector<GameObject*>& result);
// The first enabled camera of the game objects tagged "MainCamera" (tag 5); null without one.
Tavlo::Component* FindMainCamera();
// A native class's first component; for class 114, the first script component whose script class
// is the script's class or derives from it (through the scripting runtime).
Tavlo::Component* GetComponentWithScript(GameObject& gameObject, int classID, Object* script);
// Depth-first pre-order; inactive game objects add nothing unless includeInactive.
void GetComponentsInChildren(const GameObject& gameObject, bool includeInactive, const Tavlo::Type* type,
                             std::vector<Tavlo::Component*>& result);
// The same walk without the activity test; exactType matches the class only, not derived ones.
template<bool exactType>
void GetComponentsInChildrenImpl(const GameObject& gameObject, int classID, std::vector<Tavlo::Component*>& result);
// The game object, its components and its child hierarchies, leaving out whatever has a hide flag of
// the mask (a game object with one takes its subtree along).
void CollectObjectHierarchyWithHideFlagFilter(GameObject& gameObject, int hideFlagMask, std::vector<Object*>& result);
Tavlo::Component* FindAncestorComponentImpl(GameObject& gameObject, int classID);
Tavlo::Component* FindAncestorComponentExactTypeImpl(GameObject& gameObject, int classID);
// GetTransformFromComponentOrGameObject is in TransformUtility.h.

// ---- text
// "null", or "<name> (<class>)" with "TavloEngine.<class name>" or a script's full class name.
std::string TavloObjectToString(Object* object);
// "A/B/C" from the root down; empty for objects that are neither game objects nor components.
std::string GetSceneHierarchyPath(const Object* object);
// Scene hierarchy path "A/B/C" (with the quotes), or empty.
std::string GetSceneHierarchyPathDescriptive(const Object* object);
// The tag number of a script string; a null or undefined name raises the script exception (does not
// return).
int ExtractTagThrowing(ICallString& name);
// The shader property index of a script string (-1 for null); short ASCII names convert on the stack.
int ScriptingStringToProperty(ICallString& name);

// ---- start-up
// Acts once per process, and only while TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER is set; this platform
// shows nothing.
void GiveDebuggerChanceToAttachIfRequired();
bool HasGivenDebuggerChanceToAttach();
