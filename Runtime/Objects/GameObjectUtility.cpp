/*
 * Builds, searches and describes game objects through free functions that share two pieces of
 * state: the installed primitive services and a once-set debugger flag. Creation runs in a fixed
 * order: produce the object, reset, name and awaken it, optionally activate it, then add
 * components by class name. Searches follow one of three paths: the manager's list of tagged
 * nodes, a walk down through child transforms, or a walk up through parents. Most failures come
 * back as null, an empty string or an untouched result vector; a component that cannot be added is
 * logged, and a bad tag name raises a script exception.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include <cstdlib>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// Mode handed to AwakeFromLoad for objects made here; SmartResetObject uses the default mode
// instead.
const int kRuntimeCreatedAwake = 4;
const unsigned kMainCameraTag = 5;
const int kCameraClassID = 20;
const int kMonoBehaviourClassID = 114;
// Filter masks are cut to these seven bits, so a mask of 0x81 filters on 0x01 alone.
const int kHideFlagsLowBits = 0x7F;
bool s_DebuggerChanceGiven = false;
PrimitiveServices s_PrimitiveServices;

// What CreatePrimitive does to the collider once the mesh filter has been handled.
enum ColliderSetup
{
    kNoColliderSetup,
    kCapsuleHeight,
    kSmartReset
};
struct PrimitiveKind
{
    const char* name;
    const char* collider;
    const char* mesh;
    ColliderSetup setup;
};
// The position in this table is the public kind number, so reordering rows changes what callers
// get. Kind 2, for example, is the cylinder, which shares the capsule collider and its height step
// with kind 1.
const PrimitiveKind kPrimitives[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx", kNoColliderSetup},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx", kCapsuleHeight},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx", kCapsuleHeight},
    {"Cube", "BoxCollider", "Cube.fbx", kSmartReset},
    {"Plane", "MeshCollider", "New-Plane.fbx", kSmartReset},
    {"Quad", "MeshCollider", "Quad.fbx", kSmartReset},
};
const int kPrimitiveKinds = int(sizeof(kPrimitives) / sizeof(kPrimitives[0]));

// Matches derived classes too, so a base name such as "Renderer" finds a MeshRenderer. A class
// name that is not registered gives null, the same as a missing component.
Tavlo::Component* QueryByName(const GameObject& gameObject, const char* className)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByName(className);
    return type != nullptr ? gameObject.QueryComponentByType(type) : nullptr;
}

// The object returned has not been reset, named or awakened; each caller must pass it through
// ResetNameAndAwake before adding components.
GameObject& NewGameObject()
{
    GameObject* go =
        static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    return *go;
}

// The first name arrives as an ordinary argument and the rest are read from the list, so a null
// first name means no components and nothing is read. The list is consumed here: the caller still
// owns the va_end and must not read further from it.
void AddComponentsFromList(GameObject& gameObject, const char* firstName, va_list names)
{
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        std::string error;
        if (AddComponent(gameObject, name, &error) == nullptr)
            ErrorString(error.c_str());
    }
}

// The name is set after Reset and before AwakeFromLoad, so the awake step already sees the final
// name. Activation is left to the caller.
void ResetNameAndAwake(GameObject& gameObject, const char* name)
{
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.AwakeFromLoad(AwakeFromLoadMode(kRuntimeCreatedAwake));
}

// An exact match compares type pointers, which leaves derived classes out.
bool DerivesFrom(const Tavlo::Component& component, const Tavlo::Type* type, bool exact)
{
    return exact ? component.GetType() == type : component.GetType()->IsDerivedFrom(type);
}

// Visits direct children only; depth comes from the visitor calling back in, as CollectInChildren
// does. The child count is read again on each step, and a child transform without a game object is
// passed over.
template<class Visit>
void ForEachChild(const GameObject& gameObject, Visit visit)
{
    const Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            visit(*child);
}

// Appends to the result without clearing it, parent before children. The activity test guards only
// this object's own components: the walk still goes down through an inactive object, and each
// child is tested for itself.
void CollectInChildren(const GameObject& gameObject, bool includeInactive, const Tavlo::Type* type, bool exact,
                       std::vector<Tavlo::Component*>& result)
{
    if (includeInactive || gameObject.IsActive())
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Tavlo::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && DerivesFrom(*component, type, exact))
                result.push_back(component);
        }
    ForEachChild(gameObject,
                 [&](GameObject& child) { CollectInChildren(child, includeInactive, type, exact, result); });
}

// The search begins at the game object itself, so its own component wins over one on a parent. An
// object without a transform gives null even if it carries a matching component, because the walk
// goes by transforms.
Tavlo::Component* FindAncestor(GameObject& gameObject, int classID, bool exact)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(classID);
    if (type == nullptr)
        return nullptr;
    for (Transform* transform = gameObject.QueryComponentTransform(); transform != nullptr;
         transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        // The loop step still moves on to the parent, so a transform without a game object does
        // not end the search.
        if (owner == nullptr)
            continue;
        Tavlo::Component* found = exact ? owner->QueryComponentByExactType(type) : owner->QueryComponentByType(type);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// Reduces either kind of object to its game object; a component that is attached to none gives
// null.
const GameObject* GameObjectOf(const Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<const GameObject*>(object);
    if (object->Is<Tavlo::Component>())
        return static_cast<const Tavlo::Component*>(object)->GetGameObjectPtr();
    return nullptr;
}
} // namespace

// Activation comes before the components, so each one is added to an object that is already
// active.
GameObject& CreateGameObjectWithVAList(const char* name, const char* firstComponent, va_list components)
{
    GameObject& go = NewGameObject();
    ActivateGameObject(go, name);
    AddComponentsFromList(go, firstComponent, components);
    return go;
}

// The list must end in a null pointer, as in the nullptr that CreatePrimitive passes; a plain 0 is
// an int and may not be read back as a pointer.
GameObject& CreateGameObject(const char* name, const char* firstComponent, ...)
{
    va_list components;
    va_start(components, firstComponent);
    GameObject& go = CreateGameObjectWithVAList(name, firstComponent, components);
    va_end(components);
    return go;
}

GameObject& CreateGameObjectWithHideFlags(const char* name, bool active, int hideFlags, const char* firstComponent, ...)
{
    GameObject& go = NewGameObject();
    // Set ahead of the awake step and of Activate, so both run with the flags in place.
    go.SetHideFlags(hideFlags);
    ResetNameAndAwake(go, name);
    if (active)
        go.Activate();
    va_list components;
    va_start(components, firstComponent);
    AddComponentsFromList(go, firstComponent, components);
    va_end(components);
    return go;
}

void ActivateGameObject(GameObject& gameObject, const char* name)
{
    ResetNameAndAwake(gameObject, name);
    gameObject.Activate();
}

void SetNameAndResetGameObject(GameObject& gameObject, const char* name)
{
    ResetNameAndAwake(gameObject, name);
}

// Order matters: Reset runs first so that SmartReset works on top of it, and AwakeFromLoad comes
// last so that it sees the final values.
void SmartResetObject(Object& object)
{
    object.Reset();
    object.SmartReset();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Replaces the whole set. A module that supplies one part has to copy the current set, change its
// own members and pass the copy back, or it wipes what others installed.
void SetPrimitiveServices(const PrimitiveServices& services)
{
    s_PrimitiveServices = services;
}

const PrimitiveServices& GetPrimitiveServices()
{
    return s_PrimitiveServices;
}

GameObject* CreatePrimitive(int kind)
{
    if (kind < 0 || kind >= kPrimitiveKinds)
        return nullptr;
    return CreatePrimitive(kPrimitives[kind].name, kind);
}

// An invalid kind is rejected before anything is created, so null leaves no half-built object
// behind. For kind 1, the object gets a MeshFilter, a CapsuleCollider and a MeshRenderer, then the
// mesh "New-Capsule.fbx", a collider height of 2 and the default material in slot 0.
GameObject* CreatePrimitive(const char* name, int kind)
{
    if (kind < 0 || kind >= kPrimitiveKinds)
        return nullptr;
    const PrimitiveKind& primitive = kPrimitives[kind];
    GameObject& go = CreateGameObject(name, "MeshFilter", primitive.collider, "MeshRenderer", nullptr);
    const PrimitiveServices& services = s_PrimitiveServices;
    // The mesh is assigned before the collider is reset below, so a reset that looks at the mesh
    // filter finds it filled. With a setter but no mesh source, the setter is still called, with
    // null.
    if (Tavlo::Component* filter = QueryByName(go, "MeshFilter"))
        if (services.setSharedMesh != nullptr)
            services.setSharedMesh(*filter, services.getBuiltinMesh != nullptr ? services.getBuiltinMesh(primitive.mesh)
                                                                               : nullptr);
    if (primitive.setup == kSmartReset)
    {
        // Looked up by the base name, which covers both the box and the mesh colliders that use
        // this setup.
        if (Tavlo::Component* collider = QueryByName(go, "Collider"))
            SmartResetObject(*collider);
    }
    else if (primitive.setup == kCapsuleHeight)
    {
        Tavlo::Component* capsule = QueryByName(go, "CapsuleCollider");
        if (capsule != nullptr && services.setCapsuleColliderHeight != nullptr)
            services.setCapsuleColliderHeight(*capsule, 2.0F);
    }
    if (Tavlo::Component* renderer = QueryByName(go, "Renderer"))
        if (services.setMaterial != nullptr)
            services.setMaterial(
                *renderer,
                services.getDefaultDiffuseMaterial != nullptr ? services.getDefaultDiffuseMaterial() : nullptr, 0);
    return &go;
}

// The identifiers are gathered before the first message goes out, so objects created by a receiver
// are not reached in this round. Activity is tested when an object's turn comes: one that an
// earlier receiver switched off is skipped.
void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids, false);
    for (int id : ids)
    {
        // Only what is alive now: a receiver may destroy others.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        GameObject& go = *static_cast<GameObject*>(object);
        if (go.IsActive())
            go.SendMessageAny(message, data);
    }
}

GameObject* FindGameObjectWithTag(unsigned tag)
{
    // The instance is tested first because the accessor below is used as a reference, with no null
    // to check.
    if (GameObjectManager::s_Instance == nullptr)
        return nullptr;
    GameObjectNode& head = GetGameObjectManager().m_TaggedNodes;
    // The list is a ring closed by the manager's own head node, so coming back to the head ends
    // the walk. The null test also ends it when the links do not form a ring.
    for (GameObjectNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            return node->owner;
    return nullptr;
}

// Matches are appended and the vector is not cleared, so a caller can gather several tags into
// one.
void FindGameObjectsWithTag(unsigned tag, std::vector<GameObject*>& result)
{
    if (GameObjectManager::s_Instance == nullptr)
        return;
    GameObjectNode& head = GetGameObjectManager().m_TaggedNodes;
    for (GameObjectNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            result.push_back(node->owner);
}

// One camera is looked at per tagged object. If the first object's camera is disabled, the search
// goes on to the next tagged object.
Tavlo::Component* FindMainCamera()
{
    const Tavlo::Type* camera = Tavlo::Type::FindTypeByPersistentTypeID(kCameraClassID);
    if (camera == nullptr)
        return nullptr;
    std::vector<GameObject*> tagged;
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* go : tagged)
    {
        Tavlo::Component* component = go->QueryComponentByType(camera);
        if (component != nullptr && component->GetEnabled())
            return component;
    }
    return nullptr;
}

// The script argument matters only for class 114; for other classes it is ignored and the look-up
// goes by type alone.
Tavlo::Component* GetComponentWithScript(GameObject& gameObject, int classID, Object* script)
{
    if (classID != kMonoBehaviourClassID)
        return gameObject.QueryComponentByType(Tavlo::Type::FindTypeByPersistentTypeID(classID));
    ComponentScripting* scripting = GetComponentScripting();
    const Tavlo::Type* behaviour = Tavlo::Type::FindTypeByPersistentTypeID(kMonoBehaviourClassID);
    if (scripting == nullptr || script == nullptr || behaviour == nullptr)
        return nullptr;
    const ScriptingClassPtr wanted = scripting->GetScriptClass(*script);
    if (wanted == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Tavlo::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // Components that have no scripting object yet are passed over, so they are never matched
        // by script class.
        if (component == nullptr || !component->GetType()->IsDerivedFrom(behaviour) ||
            component->GetCachedScriptingObject() == nullptr)
            continue;
        const ScriptingClassPtr own = scripting->GetComponentScriptClass(*component);
        // The component's class goes first and the wanted class second; swapped, the test would
        // accept base classes of the wanted one.
        if (own != nullptr && scripting->IsSubclassOf(own, wanted))
            return component;
    }
    return nullptr;
}

void GetComponentsInChildren(const GameObject& gameObject, bool includeInactive, const Tavlo::Type* type,
                             std::vector<Tavlo::Component*>& result)
{
    if (type != nullptr)
        CollectInChildren(gameObject, includeInactive, type, false, result);
}

template<bool exactType>
void GetComponentsInChildrenImpl(const GameObject& gameObject, int classID, std::vector<Tavlo::Component*>& result)
{
    // An unknown class number leaves the result untouched.
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(classID);
    if (type != nullptr)
        CollectInChildren(gameObject, true, type, exactType, result);
}
// The template body lives in this source file, so these two instantiations are what other
// translation units link against.
template void GetComponentsInChildrenImpl<false>(const GameObject&, int, std::vector<Tavlo::Component*>&);
template void GetComponentsInChildrenImpl<true>(const GameObject&, int, std::vector<Tavlo::Component*>&);

// Appends each game object before its components, and those before its children. A mask of 0 in
// the low seven bits filters nothing out.
void CollectObjectHierarchyWithHideFlagFilter(GameObject& gameObject, int hideFlagMask, std::vector<Object*>& result)
{
    const int mask = hideFlagMask & kHideFlagsLowBits;
    if ((gameObject.GetHideFlags() & mask) != 0)
        return;
    result.push_back(&gameObject);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Tavlo::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // A filtered component is left out on its own. If that is this object's transform, the
        // children are still walked below.
        if (component != nullptr && (component->GetHideFlags() & mask) == 0)
            result.push_back(component);
    }
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform& child = transform->GetChild(i);
        // A flag on the child's transform drops the whole child subtree, just as a flag on its
        // game object does in the recursive call.
        if ((child.GetHideFlags() & mask) == 0 && child.GetGameObjectPtr() != nullptr)
            CollectObjectHierarchyWithHideFlagFilter(*child.GetGameObjectPtr(), mask, result);
    }
}

Tavlo::Component* FindAncestorComponentImpl(GameObject& gameObject, int classID)
{
    return FindAncestor(gameObject, classID, false);
}

Tavlo::Component* FindAncestorComponentExactTypeImpl(GameObject& gameObject, int classID)
{
    return FindAncestor(gameObject, classID, true);
}

// A native object named "Player" reads "Player (TavloEngine.GameObject)". A script class Enemy in
// namespace Game gives "Game.Enemy", and without a namespace just "Enemy". When the script class
// cannot be found, the parentheses stay empty.
std::string TavloObjectToString(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string className;
    ComponentScripting* scripting = GetComponentScripting();
    if (object->GetType()->GetPersistentTypeID() == kMonoBehaviourClassID)
    {
        // The script's full class name, namespace included.
        ScriptingClassPtr klass = scripting != nullptr && object->Is<Tavlo::Component>()
                                      ? scripting->GetComponentScriptClass(*static_cast<Tavlo::Component*>(object))
                                      : nullptr;
        if (klass != nullptr)
        {
            const char* space = scripting->GetClassNamespace(klass);
            className = space != nullptr && *space != '\0' ? std::string(space) + "." : std::string();
            className += scripting->GetClassName(klass);
        }
    }
    else
        className = std::string("TavloEngine.") + object->GetType()->GetName();
    return std::string(object->GetName()) + " (" + className + ")";
}

// Built from the leaf upwards by putting each parent in front: "C", then "B/C", then "A/B/C". A
// game object without a transform gives an empty path.
std::string GetSceneHierarchyPath(const Object* object)
{
    const GameObject* go = GameObjectOf(object);
    if (go == nullptr)
        return std::string();
    std::string path;
    for (const Transform* transform = go->QueryComponentTransform(); transform != nullptr;
         transform = transform->GetParent())
        path = path.empty() ? std::string(transform->GetName()) : std::string(transform->GetName()) + "/" + path;
    return path;
}

std::string GetSceneHierarchyPathDescriptive(const Object* object)
{
    const std::string path = GetSceneHierarchyPath(object);
    return path.empty() ? path : "Scene hierarchy path \"" + path + "\"";
}

// Raising does not return, so the lines after each check can rely on a non-null name and a known
// tag. "MainCamera", for example, comes back as 5.
int ExtractTagThrowing(ICallString& name)
{
    if (name.IsNull())
        Scripting::RaiseNullException("Tag: tag name is null.");
    const std::string text = name.ToUTF8();
    const uint32_t tag = GetTagManager().StringToTag(core::string(text.c_str()));
    if (tag == TagManager::kUnknown)
        Scripting::RaiseMonoException("Tag: %s is not defined.", text.c_str());
    return int(tag);
}

int ScriptingStringToProperty(ICallString& name)
{
    if (name.IsNull())
        return -1;
    Lumivex::FastPropertyName property;
    const int length = name.Length();
    // Strictly below 256 leaves room for the terminator: 255 characters put it in buffer[255].
    // Longer names, and short ones holding a non-ASCII character, fall through to the UTF-8
    // conversion.
    if (length < 256)
    {
        char buffer[256];
        if (FastTestAndConvertUtf16ToAscii(buffer, scripting_string_chars(name.GetScriptingString()), length))
        {
            buffer[length] = '\0';
            property.Init(buffer);
            return property.index;
        }
    }
    const std::string utf8 = name.ToUTF8();
    property.Init(utf8.c_str());
    return property.index;
}

void GiveDebuggerChanceToAttachIfRequired()
{
    // Only the variable's presence counts, so an empty value enables it too. Once the flag is set,
    // the environment is not read again.
    if (s_DebuggerChanceGiven || getenv("TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr)
        return;
    // Another platform shows a modal alert here; this one has nothing to show.
    s_DebuggerChanceGiven = true;
}

// Stays false for as long as the call above has found the variable unset.
bool HasGivenDebuggerChanceToAttach()
{
    return s_DebuggerChanceGiven;
}
