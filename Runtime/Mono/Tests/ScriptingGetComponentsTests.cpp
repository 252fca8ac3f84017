// Component queries of scripts on the real managed runtime: by engine type, script class and
// interface, down the children and up the parents, into arrays and into a caller's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingGetComponents.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/LODGroup.h"

namespace
{
// Bound in SetUp to the managed method of the same name in MessageCalls. The arguments keep their
// defaults, so the search is entered with no type set, and what it raises has to travel through
// this native frame back to the managed caller.
MonoObject* QueryWithoutType()
{
    ScriptingGetComponentsArgs args;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

// Builds small hierarchies of scripted objects and runs queries on them. Results are compared by
// the address of the managed object, so a test proves which component was found and in which
// order, not merely that one of the right class came back.
class ScriptingGetComponentsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A failed ASSERT in the base class leaves only the base class's SetUp, so the failure has
        // to be asked for here before the runtime is used.
        if (HasFatalFailure())
            return;
        // The name joins class and method with two colons. The binding has to stand before a
        // script first calls the method.
        scripting_add_internal_call("MessageCalls::QueryWithoutType", reinterpret_cast<const void*>(&QueryWithoutType));
        SetIsWorldPlaying(true);
    }

    // Attaches a script of the named fixture class and returns its managed instance. The behaviour
    // is added to the object first and given its class second; the instance is read last, because
    // the class decides what is instantiated.
    MonoObject* Script(GameObject& gameObject, const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(gameObject, *behaviour);
        behaviour->SetClass(FixtureClass(className));
        return behaviour->GetInstance();
    }

    // The hierarchy hangs on the transforms, so parenting goes through them and not through the
    // game objects. The order of the calls fixes the order of siblings, which the expected list of
    // a downward search relies on.
    static GameObject& Child(GameObject& parent, const char* name)
    {
        GameObject* child = MonoCreateGameObject(name);
        child->QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
        return *child;
    }

    // A query names its type by the System.Type object, as typeof gives it to a script, and not by
    // the class pointer.
    MonoObject* TypeOfFixture(const char* name) const
    {
        return scripting_class_get_system_type_object(FixtureClass(name));
    }

    // Copies the references out of a result array, so that whole lists can be compared in one
    // expectation, order and length included.
    static std::vector<MonoObject*> Elements(MonoObject* result)
    {
        std::vector<MonoObject*> elements;
        MonoArray* array = reinterpret_cast<MonoArray*>(result);
        for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
            elements.push_back(Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i)));
        return elements;
    }

    // firstOnly keeps its default here, which makes the search answer with an array. The tests
    // pass 0 in towardsParents for the object and its children, and 1 for the object and its
    // parents; with recursive false the object alone is searched.
    static std::vector<MonoObject*> All(GameObject& gameObject, MonoObject* type, bool recursive, bool includeInactive,
                                        int towardsParents)
    {
        ScriptingGetComponentsArgs args;
        args.gameObject = &gameObject;
        args.type = type;
        args.recursive = recursive;
        args.includeInactive = includeInactive;
        args.towardsParents = towardsParents;
        return Elements(ScriptingGetComponentsOfTypeFromGameObject(args));
    }

    // With firstOnly set the search returns the component's managed object itself, or null when
    // nothing matches, so the result must not go through Elements.
    static MonoObject* First(GameObject& gameObject, MonoObject* type, bool recursive, bool includeInactive,
                             int towardsParents)
    {
        ScriptingGetComponentsArgs args;
        args.gameObject = &gameObject;
        args.type = type;
        args.recursive = recursive;
        args.firstOnly = true;
        args.includeInactive = includeInactive;
        args.towardsParents = towardsParents;
        return ScriptingGetComponentsOfTypeFromGameObject(args);
    }
};

// An object can have its own flag set and still be inactive because a parent is off. Shown and
// deep are in that state until root is activated again, which is what separates a test of the own
// flag from a test of the whole chain of parents.
TEST_F(ScriptingGetComponentsTest, SearchesFollowTheActivityRulesOfTheirDirection)
{
    // root (inactive) -> shown (own flag set) -> deep; root -> hidden (own flag clear)
    GameObject& root = *MonoCreateGameObject("Root");
    GameObject& shown = Child(root, "Shown");
    GameObject& deep = Child(shown, "Deep");
    GameObject& hidden = Child(root, "Hidden");
    MonoObject* atRoot = Script(root, "QueriedScript");
    // A derived script, which a query for QueriedScript has to find as well.
    MonoObject* atShown = Script(shown, "QueriedDerived");
    MonoObject* atDeep = Script(deep, "QueriedScript");
    MonoObject* atHidden = Script(hidden, "QueriedScript");
    // A script of another class on a searched object. Its instance is dropped, because no expected
    // list may contain it.
    Script(shown, "UnqueriedScript");
    // Hidden loses its own flag, while the deactivation of root reaches shown and deep without
    // clearing theirs.
    hidden.Deactivate(kNormalDeactivate);
    root.Deactivate(kNormalDeactivate);
    MonoObject* queried = TypeOfFixture("QueriedScript");

    using List = std::vector<MonoObject*>;
    // Downwards the start object is not tested, children by their own flag.
    EXPECT_EQ((List{atRoot, atShown, atDeep}), All(root, queried, true, false, 0));
    // The order is depth first: deep, a grandchild, comes before hidden, a direct child. Level by
    // level it would be root, shown, hidden, deep.
    EXPECT_EQ((List{atRoot, atShown, atDeep, atHidden}), All(root, queried, true, true, 0));
    EXPECT_EQ(atRoot, First(root, queried, true, false, 0));
    // Alone, an object inactive in the hierarchy is searched only when inactive ones are included.
    EXPECT_EQ(List{}, All(shown, queried, false, false, 0));
    EXPECT_EQ(List{atShown}, All(shown, queried, false, true, 0));

    // Upwards, objects inactive in the hierarchy are skipped and the walk goes on.
    root.Activate();
    // Root is active again, but hidden still has its own flag clear, so the start object is passed
    // over and its parent answers. A walk that stopped at the first inactive object would give an
    // empty list.
    EXPECT_EQ((List{atRoot}), All(hidden, queried, true, false, 1));
    EXPECT_EQ(atRoot, First(hidden, queried, true, false, 1));
    EXPECT_EQ((List{atHidden, atRoot}), All(hidden, queried, true, true, 1));
    // Upwards the nearest object comes first, the reverse of the downward order.
    EXPECT_EQ((List{atDeep, atShown, atRoot}), All(deep, queried, true, false, 1));
    // No object here carries this class, so the walk runs past the root and ends with null.
    EXPECT_EQ(nullptr, First(deep, TypeOfFixture("Empty"), true, true, 1));
}

// The holder ends up with four components in the order transform, base, derived, unqueried script.
// The expected lists follow that order.
TEST_F(ScriptingGetComponentsTest, EngineTypesScriptClassesAndInterfacesMatch)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    MonoObject* base = Script(holder, "QueriedScript");
    MonoObject* derived = Script(holder, "QueriedDerived");
    Script(holder, "UnqueriedScript");
    Transform* transform = holder.QueryComponent<Transform>();

    // The interface is implemented by a script and by the class standing for the engine's transform.
    Scripting::RegisterScriptingClassForType(TypeOf<Transform>(), FixtureClass("QueriedTransform"));
    // The registration comes before the wrapper is asked for, since the wrapper's class is what
    // the interface query looks at.
    MonoObject* transformWrapper = Scripting::ScriptingWrapperFor(transform);
    ASSERT_NE(nullptr, transformWrapper);
    MonoObject* queriedInterface = TypeOfFixture("IQueried");
    using List = std::vector<MonoObject*>;
    EXPECT_EQ((List{transformWrapper, base, derived}), All(holder, queriedInterface, false, false, 0));
    // A derived script matches its base class but not the other way round, so the QueriedScript
    // instance is left out.
    EXPECT_EQ((List{derived}), All(holder, TypeOfFixture("QueriedDerived"), false, false, 0));

    // By engine type: the transform and every behaviour (MonoBehaviour derives from Component).
    MonoClass* component = EngineClass("Component");
    MonoClass* behaviourClass = EngineClass("MonoBehaviour");
    // Ties the managed class to the engine's type, so that a query naming the class can be
    // answered from engine types, which also cover components without a script.
    scripting_class_set_tavloclassinformation(component, TypeOf<Tavlo::Component>());
    scripting_class_set_tavloclassinformation(behaviourClass, TypeOf<MonoBehaviour>());
    // One transform and three scripts make 4.
    EXPECT_EQ(4u, All(holder, scripting_class_get_system_type_object(component), false, false, 0).size());
    // The instance of the unqueried script was not kept when it was added, so a query by its own
    // class supplies it.
    EXPECT_EQ((List{base, derived, All(holder, TypeOfFixture("UnqueriedScript"), false, false, 0)[0]}),
              All(holder, scripting_class_get_system_type_object(behaviourClass), false, false, 0));
    // The fast path gives the first match in component order. For Component that is the transform,
    // which stands before the scripts.
    EXPECT_EQ(transformWrapper, ScriptingGetComponentsOfTypeFromGameObjectFastPath(
                                    holder, scripting_class_get_system_type_object(component)));
    // Both base and derived match QueriedScript; base was added first and wins.
    EXPECT_EQ(base, ScriptingGetComponentsOfTypeFromGameObjectFastPath(holder, TypeOfFixture("QueriedScript")));

    // The element class is Component unless the search type is asked for.
    ScriptingGetComponentsArgs args;
    // Both queries find the same single script; what changes is the class of the array around it,
    // Component[] first and QueriedDerived[] after the flag is set. A managed caller that casts
    // the array to its own element type depends on that flag.
    args.gameObject = &holder;
    args.type = TypeOfFixture("QueriedDerived");
    MonoClass* arrayClass = scripting_object_get_class(ScriptingGetComponentsOfTypeFromGameObject(args));
    EXPECT_EQ(scripting_array_class_get(component, 1), arrayClass);
    args.useSearchTypeAsArrayReturnType = true;
    arrayClass = scripting_object_get_class(ScriptingGetComponentsOfTypeFromGameObject(args));
    EXPECT_EQ(scripting_array_class_get(FixtureClass("QueriedDerived"), 1), arrayClass);
    // Null takes back the registration made at the start, so that the fixture class does not stay
    // bound to the engine's transform.
    Scripting::RegisterScriptingClassForType(TypeOf<Transform>(), nullptr);
}

// What may be remembered is the meaning of a type, not the answer for an object. The same types
// are asked of an active holder and an inactive child under different activity rules, and have to
// give different answers in each round.
TEST_F(ScriptingGetComponentsTest, QueriesAnswerTheSameOnceTheirTypesAreRemembered)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    GameObject& hidden = Child(holder, "Hidden");
    MonoObject* script = Script(holder, "QueriedScript");
    MonoObject* hiddenScript = Script(hidden, "QueriedDerived");
    hidden.Deactivate(kNormalDeactivate);
    MonoClass* component = EngineClass("Component");
    scripting_class_set_tavloclassinformation(component, TypeOf<Tavlo::Component>());
    MonoObject* componentType = scripting_class_get_system_type_object(component);
    MonoObject* scriptType = TypeOfFixture("QueriedScript");
    MonoObject* holderTransform = Scripting::ScriptingWrapperFor(holder.QueryComponent<Transform>());
    MonoObject* hiddenTransform = Scripting::ScriptingWrapperFor(hidden.QueryComponent<Transform>());

    // The first round finds the types, the later ones are answered from what was remembered; the
    // types alternate, so that each one's answer is told from the others'.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(holderTransform, First(holder, componentType, false, false, 0));
        EXPECT_EQ(script, First(holder, scriptType, false, false, 0));
        // Hidden is inactive and inactive objects are not asked for, hence null. Further down the
        // same transform is reached by including inactive objects, or by a recursive search, which
        // does not test its start object.
        EXPECT_EQ(nullptr, First(hidden, componentType, false, false, 0));
        EXPECT_EQ(hiddenTransform, First(hidden, componentType, false, true, 0));
        EXPECT_EQ(hiddenScript, First(hidden, scriptType, false, true, 0));
        EXPECT_EQ(hiddenTransform, First(hidden, componentType, true, false, 0));
        EXPECT_EQ(holderTransform, ScriptingGetComponentsOfTypeFromGameObjectFastPath(holder, componentType));
        // The fast path has no activity argument and finds components on the inactive object too.
        EXPECT_EQ(hiddenTransform, ScriptingGetComponentsOfTypeFromGameObjectFastPath(hidden, componentType));
        EXPECT_EQ(hiddenScript, ScriptingGetComponentsOfTypeFromGameObjectFastPath(hidden, scriptType));
        // The script on the holder and the derived one on the hidden child.
        EXPECT_EQ(2u, All(holder, scriptType, true, true, 0).size());
    }

    // A slot that names the script's System.Type but holds another runtime type (what the slot of
    // an object that moved, or of another object now at its address, looks like) and the engine
    // type Component: neither the inline queries nor the search may answer from it.
    const ScriptingTypeClassCache::Entry remembered = ScriptingTypeClassCache::SlotOf(componentType);
    // The entry was copied before anything overwrites the slot. The assertion makes sure that it
    // really describes Component; with an empty entry the checks below would prove nothing.
    ASSERT_EQ(componentType, remembered.engineTypeObject);
    // Both object fields are set to the script's type, while the rest of the entry goes on
    // describing Component. An answer taken from such a slot would be the holder's transform, its
    // first component, instead of the script.
    const auto makeStale = [&]()
    {
        ScriptingTypeClassCache::Entry& stale = ScriptingTypeClassCache::SlotOf(scriptType);
        stale = remembered;
        stale.object = scriptType;
        stale.engineTypeObject = scriptType;
    };
    makeStale();
    EXPECT_EQ(script, ScriptingGetComponentsOfTypeFromGameObjectFastPath(holder, scriptType));
    // Made stale once more, since the inline query may already have changed the slot.
    makeStale();
    EXPECT_EQ(script, First(holder, scriptType, false, true, 0));
    // The search has to replace the entry. QueriedScript is a script class, so the field for
    // engine types holds null afterwards, and the next query runs on the replaced slot.
    EXPECT_EQ(nullptr, ScriptingTypeClassCache::SlotOf(scriptType).engineTypeObject);
    EXPECT_EQ(script, First(holder, scriptType, false, true, 0));
}

// A type no other type derives from is matched by its index alone: the first one is found behind
// any number of other components, and none is found where there is none.
TEST_F(ScriptingGetComponentsTest, ATypeWithoutDescendantsIsFoundFirstWhereverItStands)
{
    // The count includes the type itself, so 1 means that nothing derives from it. With a derived
    // type the match by index alone would no longer be exercised, and the test stops here.
    ASSERT_EQ(1u, TypeOf<LODGroup>()->derivedFromInfo.descendantCount);
    MonoClass* lodGroupClass = EngineClass("LODGroup");
    scripting_class_set_tavloclassinformation(lodGroupClass, TypeOf<LODGroup>());
    MonoObject* lodGroupType = scripting_class_get_system_type_object(lodGroupClass);
    // Returns the wrapper, since the queries answer with managed objects.
    const auto addLODGroup = [](GameObject& gameObject)
    {
        LODGroup* group =
            static_cast<LODGroup*>(Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
        group->Reset();
        GameObject::AddComponentInternal(gameObject, *group);
        return Scripting::ScriptingWrapperFor(group);
    };

    // The scripts stand between the transform and the first group, so the group's position,
    // counted from 0, runs from 1 to 9: with 4 scripts it is component 5.
    for (int scripts = 0; scripts < 9; ++scripts)
    {
        SCOPED_TRACE(scripts);
        GameObject& holder = *MonoCreateGameObject("Holder");
        for (int i = 0; i < scripts; ++i)
            Script(holder, "QueriedScript");
        // Twice: the first query fills the slot, the second is answered from it.
        EXPECT_EQ(nullptr, First(holder, lodGroupType, false, true, 0));
        EXPECT_EQ(nullptr, First(holder, lodGroupType, false, true, 0));
        MonoObject* first = addLODGroup(holder);
        // Puts 0, 1 or 2 scripts between the two groups. A search that returned any match instead
        // of the first could give the second group here.
        for (int i = 0; i < scripts % 3; ++i)
            Script(holder, "QueriedScript");
        addLODGroup(holder);
        // The slot was filled while the holder had no group. It has to lead to one now, so the
        // earlier null must not be remembered as the answer.
        EXPECT_EQ(first, First(holder, lodGroupType, false, true, 0));
        EXPECT_EQ(first, First(holder, lodGroupType, false, true, 0));
        EXPECT_EQ(first, ScriptingGetComponentsOfTypeFromGameObjectFastPath(holder, lodGroupType));
    }
}

TEST_F(ScriptingGetComponentsTest, AResultListKeepsALongEnoughArrayAndNullsItsTail)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    MonoObject* first = Script(holder, "QueriedScript");
    MonoObject* second = Script(holder, "QueriedDerived");
    // Does not match the query, so a marker left in the array afterwards can be told from a
    // result.
    MonoObject* marker = Script(holder, "UnqueriedScript");
    MonoClass* listsClass = FixtureClass("QueryLists");

    auto filled = [&](int capacity)
    {
        ScriptingInvocation make(listsClass, "Filled");
        make.AddInt(capacity);
        make.AddObject(marker);
        return make.Invoke<MonoObject*>();
    };
    MonoClass* listClass = nullptr;
    // Finds a private field of the list by name. In a reference type the offset counts from the
    // start of the object, header included, so it is added to the object's own address.
    auto field = [&](MonoObject* list, const char* name)
    {
        listClass = scripting_object_get_class(list);
        return reinterpret_cast<char*>(list) +
               scripting_field_get_offset(scripting_class_get_field_from_name(listClass, name));
    };
    auto items = [&](MonoObject* list) { return *reinterpret_cast<MonoArray**>(field(list, "_items")); };
    auto size = [&](MonoObject* list) { return *reinterpret_cast<int32_t*>(field(list, "_size")); };
    auto version = [&](MonoObject* list) { return *reinterpret_cast<int32_t*>(field(list, "_version")); };

    ScriptingGetComponentsArgs args;
    args.gameObject = &holder;
    args.type = TypeOfFixture("QueriedScript");
    // Two results meet room for 4 and room for 1. With 4 the backing array stays and its entries 2
    // and 3 are nulled; with 1 an array of exactly 2 takes its place.
    for (int capacity : {4, 1})
    {
        MonoObject* list = filled(capacity);
        MonoArray* before = items(list);
        // Building the list may already have moved its version, so the difference is what counts.
        const int versionBefore = version(list);
        args.resultList = list;
        // With a result list set, the answer lies in the list and the return value is null.
        EXPECT_EQ(nullptr, ScriptingGetComponentsOfTypeFromGameObject(args));
        EXPECT_EQ(2, size(list));
        // List enumerators compare this number to notice a change. Without the step a running
        // foreach would go on over replaced contents.
        EXPECT_EQ(versionBefore + 1, version(list));
        MonoArray* after = items(list);
        if (capacity >= 2)
            EXPECT_EQ(before, after);
        else
            EXPECT_EQ(2u, scripting_array_length(after));
        EXPECT_EQ(first, Scripting::GetScriptingArrayObjectElementNoRefImpl(after, 0));
        EXPECT_EQ(second, Scripting::GetScriptingArrayObjectElementNoRefImpl(after, 1));
        // A reference left behind the size would be invisible to the script and still keep its
        // object alive. With capacity 1 the array has 2 entries and the loop does not run.
        for (uint32_t i = 2; i < scripting_array_length(after); ++i)
            EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementNoRefImpl(after, int(i))) << i;
    }
}

TEST_F(ScriptingGetComponentsTest, ANullTypeRaisesIntoTheScript)
{
    // The query is started from managed code because the exception needs a managed caller to catch
    // it. The method hands the exception's class and message back as text.
    ScriptingInvocation attempt(FixtureClass("MessageCalls"), "TryQueryWithoutType");
    EXPECT_EQ("ArgumentException: Type cannot be null.", MonoStringToCpp(attempt.Invoke<MonoString*>()));
}
} // namespace
