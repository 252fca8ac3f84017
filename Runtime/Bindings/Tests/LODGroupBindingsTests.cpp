// LOD group calls on the real runtime: the script's levels judged and clamped before the group is
// looked at (a refused list keeps the old levels, even on a destroyed group), renderer references
// both ways, forced levels and the global cross-fade duration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
// What a test writes down for one level; Levels turns it into managed memory. With nullArray set,
// the managed level gets a null renderer array instead of an empty one, and the renderers listed
// here are ignored.
struct LODBindingsLevel
{
    float height, width;
    std::vector<MonoObject*> renderers;
    bool nullArray = false;
};

// Laid directly over the elements of a managed LOD array, so field order, types and size must
// match the managed structure. Its sizeof is also the element size used to create and index the
// array.
struct LODBindingsManagedLevel
{
    float height, width;
    MonoArray* renderers;
};

class LODGroupBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it creates objects on a runtime that failed to start.
        if (HasFatalFailure())
            return;
        m_Group = NewObject("Group", "LODGroup").QueryComponent<LODGroup>();
        ASSERT_NE(nullptr, m_Group);
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Group);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        // Tests that destroy an object themselves set its entry to null, which keeps it from being
        // destroyed a second time here.
        for (GameObject* go : m_GameObjects)
            if (go != nullptr)
                DestroyObjectHighLevel(go);
    }
    // Records the object for TearDown. When second is left out, its null ends the component list
    // after first.
    GameObject& NewObject(const char* name, const char* first, const char* second = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", first, second, nullptr);
        m_GameObjects.push_back(&go);
        return go;
    }
    MonoObject* NewRendererWrapper(const char* name)
    {
        return Scripting::ScriptingWrapperFor(
            NewObject(name, "MeshFilter", "MeshRenderer").QueryComponent<MeshRenderer>());
    }
    // Builds the managed array that SetLODs receives: one structure per level, stored inline, with
    // a separate renderer array referenced from it.
    MonoArray* Levels(const std::vector<LODBindingsLevel>& levels)
    {
        MonoArray* array = scripting_array_new(EngineClass("LOD"), int(sizeof(LODBindingsManagedLevel)), levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
        {
            MonoArray* renderers = nullptr;
            if (!levels[i].nullArray)
            {
                renderers =
                    scripting_array_new(EngineClass("Renderer"), int(sizeof(void*)), levels[i].renderers.size());
                for (size_t r = 0; r < levels[i].renderers.size(); ++r)
                    Scripting::SetScriptingArrayObjectElementImpl(renderers, int(r), levels[i].renderers[r]);
            }
            // Points into the array's own storage, so the writes below change the element in
            // place.
            auto* element = static_cast<LODBindingsManagedLevel*>(
                scripting_array_element_ptr(array, uint32_t(i), int(sizeof(LODBindingsManagedLevel))));
            element->height = levels[i].height;
            element->width = levels[i].width;
            // The floats can be stored directly, but this is a managed reference written from
            // native code, so it goes through the write barrier to let the garbage collector know
            // of it.
            scripting_gc_wbarrier_generic_store(&element->renderers, reinterpret_cast<MonoObject*>(renderers));
        }
        return array;
    }
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "LODGroup", m_Wrapper, method, std::move(arguments));
    }
    // A refused list does not show up as an exception: the result is empty and the refusal is in
    // the log, so tests check both.
    StaticCallResult SetLODs(const std::vector<LODBindingsLevel>& levels) { return Call("SetLODs", {Levels(levels)}); }
    // Reads the native group instead of calling GetLODs, so the SetLODs checks do not depend on
    // another binding.
    std::vector<float> Heights() const
    {
        std::vector<float> heights;
        for (const LODGroup::LOD& lod : m_Group->GetLODs())
            heights.push_back(lod.screenRelativeHeight);
        return heights;
    }

    // Entry 0 owns the group, because SetUp creates it first. A test that destroys an object must
    // null its entry.
    std::vector<GameObject*> m_GameObjects;
    // Owned by the object in entry 0 and not usable once that is destroyed; m_Wrapper can still be
    // passed to calls after that.
    LODGroup* m_Group = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

TEST_F(LODGroupBindingsTest, SetLODsClampsCutsAndRefusesLevelsThatDoNotShrink)
{
    const char* const kNotSmaller = "SetLODs: Attempting to set LOD where the screen relative size is greater then or "
                                    "equal to a higher detail LOD level.";
    const char* const kTooMany = "SetLODs: Attempting to set more then the maximum number of LODS (8) clamping";
    std::vector<LODBindingsLevel> nine;
    for (float height : {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f})
        nine.push_back({height, 0.0f, {}});
    std::vector<LODBindingsLevel> nineThenBad = nine;
    nineThenBad[8].height = 0.95f; // past the eighth, so never looked at

    struct Case
    {
        const char* what;
        std::vector<LODBindingsLevel> levels;
        std::vector<std::string> messages;
        std::vector<float> heights; // empty with keepOld: the levels before
        bool keepOld;
    };
    // Heights are clamped to 0 through 1 before they are compared. So 1.5 and 1.2 shrink as
    // written but both become 1 and are refused, and -1 and -0.3 both become 0 and are refused
    // too. 1.5 followed by 0.4 passes as 1 and 0.4. An empty list is valid and removes the levels.
    const std::vector<Case> cases = {
        {"nine", nine, {kTooMany}, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, false},
        {"nine, the ninth larger", nineThenBad, {kTooMany}, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, false},
        {"equal", {{0.5f, 0.f, {}}, {0.5f, 0.f, {}}}, {kNotSmaller}, {}, true},
        {"larger", {{0.3f, 0.f, {}}, {0.6f, 0.f, {}}}, {kNotSmaller}, {}, true},
        {"both above one", {{1.5f, 0.f, {}}, {1.2f, 0.f, {}}}, {kNotSmaller}, {}, true},
        {"first above one", {{1.5f, 0.f, {}}, {0.4f, 0.f, {}}}, {}, {1.0f, 0.4f}, false},
        {"second below zero", {{0.6f, 0.f, {}}, {-0.3f, 0.f, {}}}, {}, {0.6f, 0.0f}, false},
        {"below zero twice", {{-1.0f, 0.f, {}}, {-0.3f, 0.f, {}}}, {kNotSmaller}, {}, true},
        {"empty", {}, {}, {}, false},
    };
    for (const Case& c : cases)
    {
        // Every case starts again from the same three levels, so a refused list can be told from
        // an applied one and no case depends on the one before.
        std::vector<LODGroup::LOD> old(3);
        old[0].screenRelativeHeight = 0.7f;
        old[1].screenRelativeHeight = 0.2f;
        old[2].screenRelativeHeight = 0.05f;
        m_Group->SetLODArray(old);
        // A size that no recalculation here produces: 42 left in place means the list was refused,
        // 1 means it was applied.
        m_Group->SetSize(42.0f);
        LogCapture log;
        // Neither clamping nor refusal raises; the difference is in the log and in the group's
        // state.
        EXPECT_EQ("", SetLODs(c.levels).exception) << c.what;
        EXPECT_EQ(c.messages, LoggedMessages(log)) << c.what;
        const std::vector<float> oldHeights = {0.7f, 0.2f, 0.05f};
        EXPECT_EQ(c.keepOld ? oldHeights : c.heights, Heights()) << c.what;
        // An applied list recomputes the bounds: these groups list no renderer, so size 1.
        EXPECT_EQ(c.keepOld ? 42.0f : 1.0f, m_Group->GetSize()) << c.what;
    }
}

TEST_F(LODGroupBindingsTest, WidthsAreClampedAndRendererReferencesGoBothWays)
{
    MonoObject* first = NewRendererWrapper("First");
    MonoObject* second = NewRendererWrapper("Second");
    GameObject* doomed = &NewObject("Doomed", "MeshFilter", "MeshRenderer");
    // The wrapper is fetched before the destruction, which leaves a managed object whose native
    // renderer is gone.
    MonoObject* destroyed = Scripting::ScriptingWrapperFor(doomed->QueryComponent<MeshRenderer>());
    DestroyObjectHighLevel(doomed);
    // The doomed object was the last one added, so this is its entry; clearing it keeps TearDown
    // away from it.
    m_GameObjects[m_GameObjects.size() - 1] = nullptr;

    // Three levels with separate purposes: width -0.5 becomes 0 beside a null and a destroyed
    // renderer, width 2 becomes 1 with a null renderer array, and 0.25 passes unchanged with the
    // live renderers in reverse order.
    ASSERT_EQ(
        "",
        SetLODs({{0.8f, -0.5f, {first, nullptr, destroyed}}, {0.4f, 2.0f, {}, true}, {0.1f, 0.25f, {second, first}}})
            .exception);
    const std::vector<LODGroup::LOD>& lods = m_Group->GetLODs();
    ASSERT_EQ(3u, lods.size());
    EXPECT_EQ(0.0f, lods[0].fadeTransitionWidth);
    EXPECT_EQ(1.0f, lods[1].fadeTransitionWidth);
    EXPECT_EQ(0.25f, lods[2].fadeTransitionWidth);
    ASSERT_EQ(3u, lods[0].renderers.size());
    EXPECT_EQ(Scripting::GetInstanceIDFor(first), lods[0].renderers[0].renderer.GetInstanceID());
    // Null and destroyed renderers are not dropped. They keep their positions with instance ID 0,
    // so the level still has three entries.
    EXPECT_EQ(0, lods[0].renderers[1].renderer.GetInstanceID());
    EXPECT_EQ(0, lods[0].renderers[2].renderer.GetInstanceID());
    // A null renderer array is taken as a level without renderers and does not raise.
    EXPECT_TRUE(lods[1].renderers.empty());
    EXPECT_EQ(3, UnboxedResult<int>(Call("get_lodCount")));

    const StaticCallResult result = Call("GetLODs");
    ASSERT_EQ("", result.exception);
    MonoArray* levels = reinterpret_cast<MonoArray*>(result.value);
    ASSERT_EQ(3u, scripting_array_length_safe(levels));
    std::vector<std::vector<MonoObject*>> got;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const auto* level = static_cast<const LODBindingsManagedLevel*>(
            scripting_array_element_ptr(levels, i, int(sizeof(LODBindingsManagedLevel))));
        EXPECT_EQ(lods[i].screenRelativeHeight, level->height);
        EXPECT_EQ(lods[i].fadeTransitionWidth, level->width);
        std::vector<MonoObject*> renderers;
        for (uint32_t r = 0; r < scripting_array_length_safe(level->renderers); ++r)
            renderers.push_back(Scripting::GetScriptingArrayObjectElementNoRefImpl(level->renderers, int(r)));
        got.push_back(renderers);
    }
    // Compared by pointer, so the live renderers must come back as the very same managed objects.
    // The destroyed one returns as null, not as its old wrapper.
    EXPECT_EQ((std::vector<MonoObject*>{first, nullptr, nullptr}), got[0]);
    EXPECT_EQ(std::vector<MonoObject*>{}, got[1]);
    // The order within a level survives the round trip.
    EXPECT_EQ((std::vector<MonoObject*>{second, first}), got[2]);
}

TEST_F(LODGroupBindingsTest, ADestroyedGroupIsJudgedOnlyAfterTheList)
{
    GameObject* owner = m_GameObjects[0];
    // Destroying the owner takes the group with it, but m_Wrapper remains and is what the calls
    // below are made on.
    DestroyObjectHighLevel(owner);
    m_GameObjects[0] = nullptr;
    {
        LogCapture log;
        // Equal heights are refused from the list alone, so the missing group goes unnoticed: one
        // message and no exception. The block gives this call a capture of its own.
        EXPECT_EQ("", SetLODs({{0.5f, 0.f, {}}, {0.5f, 0.f, {}}}).exception);
        ASSERT_EQ(1u, log.Count());
    }
    LogCapture log;
    // This list is valid, so the call goes on to the group and raises. Position 0 in the check
    // means that the text starts with the exception's name.
    const std::string raised = SetLODs({{0.5f, 0.f, {}}}).exception;
    EXPECT_EQ(0u, raised.find("NullReferenceException")) << raised;
    for (const char* method : {"get_lodCount", "GetLODs", "RecalculateBounds", "get_size"})
        EXPECT_EQ(0u, Call(method).exception.find("NullReferenceException")) << method;
    // Called apart from the loop because it takes an argument, passed by address.
    int level = 0;
    EXPECT_EQ(0u, Call("ForceLOD", {&level}).exception.find("NullReferenceException"));
}

TEST_F(LODGroupBindingsTest, ForcedLevelsAndTheCrossFadeDuration)
{
    ASSERT_EQ("", SetLODs({{0.6f, 0.f, {}}, {0.3f, 0.f, {}}}).exception);
    // The forced mask is stored with the manager under this index, so the index is checked before
    // it is used to read descriptions.
    const uint32_t index = uint32_t(m_Group->GetLODGroupManagerIndex());
    ASSERT_GE(index, 1u);
    struct Case
    {
        int level;
        uint32_t mask;
        bool warns;
    };
    // The mask is 1 << level, so level 1 gives 0b10. The order matters: level 2 is outside the two
    // levels, so it warns and leaves the 0b1 set by the case before it. Negative levels clear the
    // mask without a warning, and -5 shows that this is not special to -1.
    for (const Case& c :
         {Case{1, 0b10, false}, Case{-1, 0, false}, Case{0, 0b1, false}, Case{2, 0b1, true}, Case{-5, 0, false}})
    {
        LogCapture log;
        int level = c.level;
        EXPECT_EQ("", Call("ForceLOD", {&level}).exception);
        EXPECT_EQ(c.mask, GetLODGroupManager().GetDescription(index).forceMask) << c.level;
        EXPECT_EQ(c.warns ? std::vector<std::string>{"SetLODs: Attempting to force a LOD outside the number "
                                                     "available LODs"}
                          : std::vector<std::string>{},
                  LoggedMessages(log))
            << c.level;
    }

    auto duration = []() { return GetLODGroupManager().GetCrossFadeAnimationDuration(); };
    // The property is static, so no instance is passed. The argument is the address of the
    // lambda's own copy, which lives until the call returns.
    auto set = [this](float seconds)
    {
        return CallEngineMember(m_EngineImage, "LODGroup", nullptr, "set_crossFadeAnimationDuration", {&seconds})
            .exception;
    };
    EXPECT_EQ("", set(0.001f));
    EXPECT_EQ(0.001f, duration());
    EXPECT_EQ(0.001f, UnboxedResult<float>(
                          CallEngineMember(m_EngineImage, "LODGroup", nullptr, "get_crossFadeAnimationDuration")));
    // Zero is refused as well, and so is negative zero, which compares equal to it. The duration
    // read afterwards must still be 0.001, so a refused value is not stored.
    for (float refused : {0.0f, -0.0f, -2.0f, -std::numeric_limits<float>::infinity()})
    {
        EXPECT_EQ("ArgumentException: Duration must be positive.", set(refused)) << refused;
        EXPECT_EQ(0.001f, duration());
    }
    // NaN is accepted and stored, unlike the values above: a comparison such as NaN <= 0 is false.
    EXPECT_EQ("", set(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(duration()));
}

TEST_F(LODGroupBindingsTest, SettingsReachTheGroupAndReadBack)
{
    float point[3] = {1.0f, -2.0f, 3.5f};
    EXPECT_EQ("", Call("INTERNAL_set_localReferencePoint", {point}).exception);
    EXPECT_EQ(Vector3f(1.0f, -2.0f, 3.5f), m_Group->GetLocalReferencePoint());
    // Starts as zeros, all different from the expected components, so a getter that wrote nothing
    // would fail the comparison.
    float read[3] = {};
    EXPECT_EQ("", Call("INTERNAL_get_localReferencePoint", {read}).exception);
    EXPECT_EQ((std::vector<float>{1.0f, -2.0f, 3.5f}), std::vector<float>(read, read + 3));

    float size = 6.25f;
    // The size is checked on the native group and again through the getter, so a setter and getter
    // that merely agreed with each other would not pass.
    EXPECT_EQ("", Call("set_size", {&size}).exception);
    EXPECT_EQ(6.25f, m_Group->GetSize());
    EXPECT_EQ(6.25f, UnboxedResult<float>(Call("get_size")));

    // Each mode differs from the one before it, so a setter that did nothing could not pass the
    // whole loop.
    for (int mode : {2, 1, 0})
    {
        EXPECT_EQ("", Call("set_fadeMode", {&mode}).exception);
        EXPECT_EQ(mode, m_Group->GetFadeMode());
        EXPECT_EQ(mode, UnboxedResult<int>(Call("get_fadeMode")));
    }
    // Both values are set in turn, so at least one pass changes the flag whatever it was at the
    // start.
    for (bool flag : {true, false})
    {
        EXPECT_EQ("", Call("set_animateCrossFading", {&flag}).exception);
        EXPECT_EQ(flag, m_Group->GetAnimateCrossFading());
        EXPECT_EQ(flag, UnboxedResult<bool>(Call("get_animateCrossFading")));
        EXPECT_EQ("", Call("set_enabled", {&flag}).exception);
        EXPECT_EQ(flag, m_Group->GetEnabled());
        EXPECT_EQ(flag, UnboxedResult<bool>(Call("get_enabled")));
    }
}
} // namespace
