/*
 * Adds components to a game object in two stages: a collecting pass works out what is needed and
 * refuses the whole addition at the first failed check, then a creating pass makes the components
 * one by one. The two collecting functions call each other as native and script requirements lead
 * on, sharing a visit list of pending components and an add list in creation order.
 * AddComponentUnchecked skips the collecting and makes a single component. The Can functions
 * answer from the components already attached. Script knowledge comes through s_Scripting, which
 * may be null.
 */
#include "Runtime/Objects/ComponentAddition.h"

#include <cstdarg>
#include <cstring>
#include <strings.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Borrowed, not owned. While it is null, script classes come out as null, script checks are
// skipped and native components can still be added.
ComponentScripting* s_Scripting = nullptr;

enum : int
{
    kComponentClassID = 2,
    kTransformClassID = 4,
    kMonoBehaviourClassID = 114,
    kRectTransformClassID = 224
};

// One pending component of an addition.
struct AddComponentData
{
    int classID;
    // Null for a native class; ScriptClassOf then looks the script class up from classID.
    ScriptingClassPtr scriptClass;
};
using AddComponentList = std::vector<AddComponentData>;

const Tavlo::Type* TypeOfID(int classID)
{
    return Tavlo::Type::FindTypeByPersistentTypeID(classID);
}

// False for an unknown class identifier. Code that has passed this test may therefore use the
// result of TypeOfID without checking it for null.
bool DerivesFrom(int classID, int baseID)
{
    const Tavlo::Type* type = TypeOfID(classID);
    return type != nullptr && type->IsDerivedFrom(TypeOfID(baseID));
}

int ClassIDOf(const Tavlo::Component& component)
{
    return component.GetType()->GetPersistentTypeID();
}

const char* ClassName(int classID)
{
    const char* name = Object::ClassIDToString(classID);
    return name != nullptr ? name : "";
}

// Returns false so that a check can fail and leave in one statement. The text replaces whatever
// error held before; with a null error only the text is lost, not the failure.
bool Fail(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move(text);
    return false;
}

bool IsScriptComponent(const Tavlo::Component& component)
{
    return DerivesFrom(ClassIDOf(component), kMonoBehaviourClassID);
}

ScriptingClassPtr ScriptClassOf(Tavlo::Component& component)
{
    return s_Scripting != nullptr ? s_Scripting->GetComponentScriptClass(component) : nullptr;
}

// A pending entry has no component to ask yet, so its class must come from the entry itself or
// from its native type.
ScriptingClassPtr ScriptClassOf(const AddComponentData& entry)
{
    if (entry.scriptClass != nullptr)
        return entry.scriptClass;
    return s_Scripting != nullptr ? s_Scripting->GetNativeTypeScriptClass(entry.classID) : nullptr;
}

// A null on either side means no match, so callers can pass on a failed class look-up without
// testing it first.
bool IsSubclass(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass != nullptr && parent != nullptr && s_Scripting != nullptr && s_Scripting->IsSubclassOf(klass, parent);
}

// The two exceptions let a caller ask whether the requirement would still be met with those
// components gone. Null exceptions leave nothing out, as empty slots are skipped before the
// comparison.
bool HoldsScriptClass(GameObject& gameObject, ScriptingClassPtr parent, const Tavlo::Component* exceptA,
                      const Tavlo::Component* exceptB)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Tavlo::Component* c = gameObject.GetComponentPtrAtIndex(i);
        if (c != nullptr && c != exceptA && c != exceptB && IsSubclass(ScriptClassOf(*c), parent))
            return true;
    }
    return false;
}

bool CollectComponentsWithoutAdding(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                    AddComponentList& add, AddComponentList& visit, std::string* error);

// The script's own refusals, then what its attributes ask for.
bool CollectScriptRequirements(GameObject& gameObject, ScriptingClassPtr scriptClass, AddComponentList& add,
                               AddComponentList& visit, std::string* error)
{
    ComponentScripting* s = s_Scripting;
    if (s == nullptr || scriptClass == nullptr)
        return true;
    // A class without a runtime script is not refused here: only the tests on the script are
    // skipped, and the attribute checks below still run.
    if (Object* script = s->FindRuntimeScript(scriptClass))
    {
        const int type = s->GetScriptType(*script);
        const char* name = s->GetScriptName(*script);
        // The order decides which text the user sees. A name mismatch is reported even for an
        // editor script, while the editor test comes before the remaining kinds. Type 0 passes all
        // of them, and the last test catches every value not named earlier.
        if (type == -3)
            return Fail(error, Format("Can't add script behaviour %s. The scripts file name does not match the name of "
                                      "the class defined in the script!",
                                      name));
        if (type != 0 && s->IsEditorScript(*script))
            return Fail(error, Format("Can't add script behaviour %s because it is an editor script. To attach a "
                                      "script it needs to be outside the 'Editor' folder.",
                                      name));
        if (type == -5)
            return Fail(error, Format("Can't add script behaviour %s. The script can't be an interface!", name));
        if (type == -4)
            return Fail(error, Format("Can't add script behaviour %s. The script class can't be abstract!", name));
        if (type == -1)
            return Fail(error, Format("Script %s has not finished compilation yet. Please wait until compilation of "
                                      "the script has finished and try again.",
                                      name));
        if (type == -6)
            return Fail(error,
                        Format("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name));
        if (type != 0)
            return Fail(error,
                        Format("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
    }

    if (ScriptingClassPtr parent = s->GetDisallowMultipleParent(scriptClass))
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Tavlo::Component* c = gameObject.GetComponentPtrAtIndex(i);
            if (c == nullptr || !IsScriptComponent(*c))
                continue;
            ScriptingClassPtr existing = ScriptClassOf(*c);
            if (!IsSubclass(existing, parent))
                continue;
            std::string text = Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                      s->GetClassName(scriptClass), gameObject.GetName(), s->GetClassName(existing));
            // If A and B both derive from Base, which allows one only, adding A beside B names B
            // first and then Base in a second line. When the existing component is a Base itself,
            // the second line would repeat the first and is left out.
            if (parent != existing)
                text += Format("\nA GameObject can only contain one '%s' component.", s->GetClassName(parent));
            return Fail(error, std::move(text));
        }
    }

    std::vector<ScriptingClassPtr> required;
    s->GetRequiredComponents(scriptClass, required);
    for (ScriptingClassPtr wanted : required)
    {
        if (wanted == nullptr)
            continue;
        bool satisfied = HoldsScriptClass(gameObject, wanted, nullptr, nullptr);
        // Pending components count as present although they are not attached yet. Without this,
        // two scripts that require each other would be collected without end.
        for (const AddComponentData& entry : visit)
            satisfied = satisfied || IsSubclass(ScriptClassOf(entry), wanted);
        if (satisfied)
            continue;
        int chosen = -1;
        ScriptingClassPtr chosenScript = nullptr;
        const char* ns = s->GetClassNamespace(wanted);
        // The engine's own classes, those of its sub-namespaces too (TavloEngine.AI's agent).
        if (ns != nullptr && (strcasecmp(ns, "TavloEngine") == 0 || strncasecmp(ns, "TavloEngine.", 12) == 0))
        {
            const int native = Object::StringToClassID(s->GetClassName(wanted));
            if (native != -1 && DerivesFrom(native, kComponentClassID))
                chosen = native;
        }
        // Reached for a script class outside the engine's namespaces, and also for an engine class
        // with no native component of that name.
        if (chosen == -1)
        {
            if (Object* script = s->FindRuntimeScript(wanted))
            {
                chosen = kMonoBehaviourClassID;
                chosenScript = s->GetScriptClass(*script);
            }
        }
        // Neither a native component nor a script answers to the class, so this requirement is
        // passed over and the addition goes on.
        if (chosen == -1)
            continue;
        // An abstract requirement cannot be created on the user's behalf, since nothing tells
        // which derived class is wanted. The addition stops with a text listing the choices.
        if (!CheckForAbstractClass(gameObject, chosen, error))
            return false;
        if (!CollectComponentsWithoutAdding(gameObject, chosen, chosenScript, add, visit, error))
            return false;
    }
    return true;
}

// The first failing check ends the whole addition. On success add holds every requirement before
// the component that needs it.
bool CollectComponentsWithoutAdding(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                    AddComponentList& add, AddComponentList& visit, std::string* error)
{
    const char* name = ClassName(classID);
    const char* goName = gameObject.GetName();
    if (gameObject.IsDestroying())
        return Fail(error, "Can't add component to object that is being destroyed.");
    // This test must come before the TypeOfID(classID)->IsAbstract() call below, because it also
    // turns away identifiers that have no type.
    if (!DerivesFrom(classID, kComponentClassID))
        return Fail(error, Format("Can't add component because '%s' is not derived from Component.", name));
    if (Tavlo::Component* existing = gameObject.FindConflictingComponentPtr(classID))
        return Fail(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived "
                                  "component!",
                                  name, goName, existing->GetClassName()));
    // The check above sees attached components only. This one compares with those still pending,
    // so that two requirements of the same addition cannot conflict with each other.
    if (!visit.empty())
    {
        const ComponentClassSet conflicts = FindConflictingComponents(classID);
        for (const AddComponentData& entry : visit)
            for (int conflicting : conflicts)
                if (DerivesFrom(entry.classID, conflicting))
                    return Fail(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' "
                                              "derived component!",
                                              name, goName, ClassName(conflicting)));
    }
    if (gameObject.CountDerivedComponents(classID) != 0 && !DoesComponentAllowMultipleInclusion(classID))
        return Fail(error, Format("Can't add component '%s' to %s because such a component is already added to the "
                                  "game object!",
                                  name, goName));
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8) != 0)
        return Fail(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and "
                                  "can only be modified through an AssetPostprocessor.",
                                  name, goName));
    if (TypeOfID(classID)->IsAbstract())
        return Fail(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type "
                                  "that is derived from '%s' instead.",
                                  name, name));
    // Entered before the requirements are followed, so that a requirement leading back to this
    // class finds it pending and the recursion ends.
    visit.push_back({classID, scriptClass});

    // A copy: the look-ups below may add entries to the tables.
    const ComponentClassSet required = FindRequiredComponentsForComponent(classID);
    for (int r : required)
    {
        // Any derived class will do, whether attached or pending, so a requirement for a base
        // class does not bring in a second component beside a derived one.
        bool satisfied = gameObject.CountDerivedComponents(r) != 0;
        for (const AddComponentData& entry : visit)
            satisfied = satisfied || DerivesFrom(entry.classID, r);
        if (satisfied)
            continue;
        if (!CheckForAbstractClass(gameObject, r, error))
            return false;
        if (!CollectComponentsWithoutAdding(gameObject, r, nullptr, add, visit, error))
            return false;
    }
    // The native requirements of the behaviour class are settled first, so the script's own wishes
    // are compared with a visit list that already holds them.
    if (classID == kMonoBehaviourClassID && !CollectScriptRequirements(gameObject, scriptClass, add, visit, error))
        return false;
    // Added only after its requirements. If A needs B and B needs C, visit fills as A, B, C but
    // add as C, B, A, which is the order of creation.
    add.push_back({classID, scriptClass});
    return true;
}

// A script constructor may destroy its own object.
bool IsStillAlive(int instanceID)
{
    // Asks by identifier and not by pointer, because the pointer may refer to freed memory by
    // then. The identifier must be read before the call that could destroy the object.
    return instanceID != 0 && Object::IDToPointer(instanceID) != nullptr;
}
} // namespace

void SetComponentScripting(ComponentScripting* scripting)
{
    s_Scripting = scripting;
}

ComponentScripting* GetComponentScripting()
{
    return s_Scripting;
}

// True means the addition may go on. An unknown class also gives true and is refused later, by the
// derivation test in CollectComponentsWithoutAdding.
bool CheckForAbstractClass(GameObject& gameObject, int classID, std::string* error)
{
    const Tavlo::Type* type = TypeOfID(classID);
    if (type == nullptr || !type->IsAbstract())
        return true;
    // The search through all derived classes serves the text alone, so it is skipped when nobody
    // asked for one. Two concrete classes A and B are listed as 'A' or 'B'.
    if (error != nullptr)
    {
        dynamic_array<const Tavlo::Type*> concrete(kMemTempAlloc);
        type->FindAllDerivedClasses(concrete, Tavlo::Type::kOnlyNonAbstract);
        std::string list;
        for (const Tavlo::Type* derived : concrete)
            list += (list.empty() ? "'" : " or '") + std::string(derived->GetName()) + "'";
        *error = Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                        list.c_str(), gameObject.GetName());
    }
    return false;
}

Tavlo::Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, std::string* error)
{
    AddComponentList add;
    AddComponentList visit;
    // Nothing has been attached when this fails, so a refused addition leaves the game object as
    // it was.
    if (!CollectComponentsWithoutAdding(gameObject, classID, scriptClass, add, visit, error) || add.empty())
        return nullptr;
    Tavlo::Component* created = nullptr;
    for (const AddComponentData& entry : add)
    {
        Object* script = entry.scriptClass != nullptr && s_Scripting != nullptr
                             ? s_Scripting->FindRuntimeScript(entry.scriptClass)
                             : nullptr;
        std::string text;
        // Each pass overwrites created. The requested component is last in add, so it is the one
        // returned, not one of its requirements.
        created = AddComponentUnchecked(gameObject, entry.classID, entry.scriptClass, script,
                                        error != nullptr ? &text : nullptr);
        // Appended, unlike in Fail, so that a text from one component does not wipe out that of an
        // earlier one.
        if (error != nullptr && !text.empty())
            *error += text;
        // A requirement that could not be made would leave the later components without it.
        if (created == nullptr)
            return nullptr;
    }
    return created;
}

Tavlo::Component* AddComponent(GameObject& gameObject, const char* name, std::string* error)
{
    // Both look-ups below use the name without the prefix, and so do the error texts.
    if (strncmp(name, "TavloEngine.", 12) == 0)
        name += 12;
    const int classID = Object::StringToClassID(name);
    // A native component wins over a script of the same name. A native class that is no component
    // does not end the search, as a script may still match.
    if (classID != -1 && DerivesFrom(classID, kComponentClassID))
        return AddComponent(gameObject, classID, nullptr, error);
    if (s_Scripting != nullptr)
        if (Object* script = s_Scripting->FindRuntimeScriptByName(name))
            return AddComponent(gameObject, kMonoBehaviourClassID, s_Scripting->GetScriptClass(*script), error);
    if (classID == -1)
        Fail(error, Format("Can't add component because class '%s' doesn't exist!", name));
    else
        Fail(error, Format("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

static void AddComponentsFromVAList(GameObject& gameObject, const char* firstName, va_list names)
{
    // The list must end with a null pointer of type const char*, since nothing else stops va_arg
    // from reading on. A name that fails is logged and the following ones are still tried.
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        std::string error;
        if (AddComponent(gameObject, name, &error) == nullptr)
            ErrorString(error.c_str());
    }
}

void AddComponents(GameObject& gameObject, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsFromVAList(gameObject, firstName, names);
    va_end(names);
}

Tavlo::Component* AddComponentUnchecked(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                        Object* script, std::string* error)
{
    // The collecting pass is bypassed when this function is called directly, so a second plain
    // Transform has to be refused here.
    if (classID == kTransformClassID && gameObject.QueryComponentByExactType(TypeOf<Transform>()) != nullptr)
    {
        Fail(error, Format("Can't add a %s component because one is already added.", ClassName(kTransformClassID)));
        return nullptr;
    }
    const Tavlo::Type* type = TypeOfID(classID);
    Object* produced = type != nullptr ? Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
    Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(produced);
    if (component == nullptr)
    {
        // The class could be made but is no component; nothing else refers to the object, so it is
        // destroyed here.
        if (produced != nullptr)
            DestroySingleObject(produced);
        Fail(error, Format("Failure to create component of type '%s' (0x%08X)", ClassName(classID), unsigned(classID)));
        return nullptr;
    }
    // Defaults are set before the attach, because attaching already awakes the component and
    // exposes it to the game object.
    component->Reset();
    // The member attach: hide flags, the supported-message mask (a new component may handle
    // messages the others do not, as a body its transform's changes) and the awake of an attach.
    gameObject.AddComponentInternal(component);
    if (classID == kTransformClassID || classID == kRectTransformClassID)
    {
        component->Reset();
        component->SmartReset();
        // Read now because making the transform unique may destroy the new component, after which
        // its pointer must not be used.
        const int instanceID = component->GetInstanceID();
        gameObject.EnsureUniqueTransform(classID == kTransformClassID, true);
        if (!IsStillAlive(instanceID))
            return nullptr;
    }
    else
    {
        if (IsScriptComponent(*component))
        {
            const int instanceID = component->GetInstanceID();
            // The script is bound before Reset and SmartReset, so both run on a behaviour that
            // already has its class.
            if (s_Scripting != nullptr)
                s_Scripting->BindScript(*component, script, scriptClass);
            if (!IsStillAlive(instanceID))
                return nullptr;
        }
        component->Reset();
        component->SmartReset();
    }
    MessageData data;
    data.SetData(component, TypeOf<Tavlo::Component>());
    // The game object's components hear of the newcomer after its defaults are set but before its
    // own final awake below.
    gameObject.SendMessageAny(MessageIdentifier::kDidAddComponent, data);
    component->AwakeFromLoad(4);
    return component;
}

Tavlo::Component* AddComponentUnchecked(GameObject& gameObject, int classID, Object* script, std::string* error)
{
    ScriptingClassPtr klass =
        script != nullptr && s_Scripting != nullptr ? s_Scripting->GetScriptClass(*script) : nullptr;
    // Starts from the script and derives the class; the overload below starts from the class and
    // derives the script. Both end in the full version, with null for whatever cannot be found.
    return AddComponentUnchecked(gameObject, classID, klass, script, error);
}

Tavlo::Component* AddComponentUnchecked(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                        std::string* error)
{
    Object* script =
        scriptClass != nullptr && s_Scripting != nullptr ? s_Scripting->FindRuntimeScript(scriptClass) : nullptr;
    return AddComponentUnchecked(gameObject, classID, scriptClass, script, error);
}

// Makes a behaviour that belongs to no game object: the steps are those of AddComponentUnchecked
// without the attach and without the message to other components.
Object* CreateScriptableObjectUnchecked(int classID, Object* script, std::string* error)
{
    // Any other class would be produced and awoken only to be dropped.
    if (!DerivesFrom(classID, kMonoBehaviourClassID))
    {
        Fail(error, Format("Can't create a script object of type '%s' because it is not derived from MonoBehaviour.",
                           ClassName(classID)));
        return nullptr;
    }
    Tavlo::Component* behaviour = dynamic_pptr_cast<Tavlo::Component>(
        Object::Produce(TypeOfID(classID), 0, kMemBaseObject, kCreateObjectDefault));
    if (behaviour == nullptr)
    {
        Fail(error, Format("Failure to create component of type '%s' (0x%08X)", ClassName(classID), unsigned(classID)));
        return nullptr;
    }
    const int instanceID = behaviour->GetInstanceID();
    // Binding may run script code, hence the identifier taken above and the test below before the
    // behaviour is touched again.
    if (s_Scripting != nullptr)
        s_Scripting->BindScript(*behaviour, script, script != nullptr ? s_Scripting->GetScriptClass(*script) : nullptr);
    if (!IsStillAlive(instanceID))
        return nullptr;
    behaviour->Reset();
    behaviour->SmartReset();
    behaviour->AwakeFromLoad(4);
    return behaviour;
}

// Covers multiple inclusion and conflicts with attached components only. AddComponent can still
// refuse after a true, for instance over an abstract class or a requirement that cannot be met.
bool CanAddComponent(GameObject& gameObject, int classID)
{
    if (gameObject.CountDerivedComponents(classID) != 0 && !DoesComponentAllowMultipleInclusion(classID))
        return false;
    return gameObject.FindConflictingComponentPtr(classID) == nullptr;
}

bool CanAddScript(GameObject& gameObject, ScriptingClassPtr scriptClass, ScriptingClassPtr& disallowingParent,
                  ScriptingClassPtr& existingClass)
{
    // Written on every call, while existingClass is set only when the answer is false; callers
    // should not read it after a true.
    disallowingParent = s_Scripting != nullptr ? s_Scripting->GetDisallowMultipleParent(scriptClass) : nullptr;
    if (disallowingParent == nullptr)
        return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Tavlo::Component* c = gameObject.GetComponentPtrAtIndex(i);
        if (c == nullptr || !IsScriptComponent(*c))
            continue;
        ScriptingClassPtr klass = ScriptClassOf(*c);
        if (IsSubclass(klass, disallowingParent))
        {
            existingClass = klass;
            return false;
        }
    }
    return true;
}

bool WillAddComponentChangeTransform(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass)
{
    AddComponentList add;
    AddComponentList visit;
    // Runs the collecting pass of AddComponent and throws the plan away, so a transform brought in
    // by a requirement is noticed too. An addition that would be refused changes nothing and gives
    // false.
    if (!CollectComponentsWithoutAdding(gameObject, classID, scriptClass, add, visit, nullptr))
        return false;
    for (const AddComponentData& entry : add)
        if (entry.classID == kTransformClassID || entry.classID == kRectTransformClassID)
            return true;
    return false;
}

bool CanRemoveComponent(Tavlo::Component& component, std::string* error)
{
    // The class identifier -1 stands for no replacement.
    return CanReplaceComponent(component, -1, error);
}

bool CanReplaceComponent(Tavlo::Component& component, int replacementClassID, std::string* error)
{
    GameObject* go = component.GetGameObjectPtr();
    // Here and for an unlisted component the answer is false with error left untouched, so callers
    // cannot count on a text.
    if (go == nullptr)
        return false;
    bool listed = false;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        listed = listed || go->GetComponentPtrAtIndex(i) == &component;
    if (!listed)
        return false;
    const int classID = ClassIDOf(component);
    if (classID == kTransformClassID)
        return Fail(error, Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, "
                                  "please call 'Destroy' on the game object instead. Destroying the transform "
                                  "component is not allowed.",
                                  go->GetName()));

    const ScriptingClassPtr own = ScriptClassOf(component);
    std::string dependents;
    auto addDependent = [&](const std::string& name) { dependents += (dependents.empty() ? "" : ", ") + name; };
    // Counts the component itself as well, so only a value above 1 means that another of its kind
    // would remain.
    int sameKind = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Tavlo::Component* k = go->GetComponentPtrAtIndex(i);
        if (k == nullptr)
            continue;
        const int kClassID = ClassIDOf(*k);
        const ComponentClassSet required = FindRequiredComponentsForComponent(kClassID);
        bool dependent = false;
        for (int r : required)
        {
            // An exact requirement counts as a dependence at once; whether a second component of
            // the same class would still meet it is settled at the end through sameKind.
            if (r == classID)
                dependent = true;
            // An abstract requirement is met by any class derived from it: k depends on the
            // component only when nothing else (nor the replacement) would still meet it.
            else if (TypeOfID(r) != nullptr && TypeOfID(r)->IsAbstract() && DerivesFrom(classID, r) &&
                     !(replacementClassID != -1 && DerivesFrom(replacementClassID, r)))
            {
                bool other = false;
                for (int j = 0; j < go->GetComponentCount(); ++j)
                {
                    Tavlo::Component* o = go->GetComponentPtrAtIndex(j);
                    other = other || (o != nullptr && o != &component && DerivesFrom(ClassIDOf(*o), r));
                }
                // Example: k requires an abstract R and the component is an R. If another attached
                // component also derives from R, k does not depend on this one; if none does, k is
                // listed.
                dependent = dependent || !other;
            }
        }
        if (dependent)
            addDependent(k->GetClassName());

        ScriptingClassPtr kClass = IsScriptComponent(*k) ? ScriptClassOf(*k) : nullptr;
        if (kClass != nullptr)
        {
            std::vector<ScriptingClassPtr> wanted;
            // No null test is needed for s_Scripting: kClass can only be set when ScriptClassOf
            // had it to ask.
            s_Scripting->GetRequiredComponents(kClass, wanted);
            for (ScriptingClassPtr c : wanted)
            {
                if (c == nullptr || !IsSubclass(own, c))
                    continue;
                const bool replaced = replacementClassID != -1 &&
                                      IsSubclass(s_Scripting->GetNativeTypeScriptClass(replacementClassID), c);
                // The component and k are both left out of the search, so k cannot meet its own
                // requirement.
                if (replaced || HoldsScriptClass(*go, c, &component, k))
                    continue;
                addDependent(std::string(s_Scripting->GetClassName(kClass)) + " (Script)");
                // One unmet requirement is enough to name this script; going on would list it
                // several times.
                break;
            }
            if (kClass == own)
                ++sameKind;
        }
        else if (kClassID == classID)
            ++sameKind;
    }
    // A remaining component of the same kind takes over for the dependents, so removal is allowed
    // even when the list is not empty. Success clears error, which lets a caller reuse one string
    // for several questions.
    if (dependents.empty() || sameKind > 1)
    {
        if (error != nullptr)
            error->clear();
        return true;
    }
    const std::string name = IsScriptComponent(component) && own != nullptr
                                 ? std::string(s_Scripting->GetClassName(own)) + " (Script)"
                                 : std::string(component.GetClassName());
    return Fail(error, Format("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str()));
}

bool IsComponentSubclassOfMonoClass(Tavlo::Component& component, ScriptingClassPtr scriptClass)
{
    return IsSubclass(ScriptClassOf(component), scriptClass);
}
