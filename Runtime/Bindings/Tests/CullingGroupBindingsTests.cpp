// The culling group calls on the real runtime: the native group's life behind the managed object,
// index and first-index checks before and after self, pinned sphere arrays, events reaching the
// script's handler after a cull, and the finaliser's release handed to the main thread.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Lighting/CullingGroup.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Runs the script-side CullingGroup calls and compares their results with the native object behind
// the wrapper. SetUp creates one managed group and holds it with a GC handle. Group and Query go
// through Call, which finds a method by name and argument count and turns an escaped exception
// into text. CullAlternating gives several tests the same known cull for one camera id. The
// manager's enabled count and release queue outlive a test, so TearDown disposes the group and
// then drains the queue.
class CullingGroupBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would run with no usable runtime.
        if (HasFatalFailure())
            return;
        m_Group = NewGroup();
        ASSERT_NE(nullptr, m_Group);
        // m_Group is a plain pointer inside the fixture, so the handle is what keeps the managed
        // object reachable between calls. The finaliser test also fetches the object through it.
        m_GroupHandle = scripting_gchandle_new(m_Group);
    }
    void TearDown() override
    {
        // m_Group is null when SetUp stopped early. Tests that have already disposed the group can
        // share this path, because a second Dispose raises nothing.
        if (m_Group != nullptr)
            Group("Dispose");
        scripting_gchandle_free(m_GroupHandle);
        // A group released by the finaliser waits in the manager's queue; draining it here keeps
        // it out of the next test's counts.
        CullingGroupManager::ReleaseQueued();
    }
    MonoObject* NewGroup()
    {
        MonoObject* exception = nullptr;
        MonoObject* group =
            scripting_object_new_and_invoke_default_constructor(EngineClass("CullingGroup"), &exception);
        EXPECT_EQ(nullptr, exception);
        return group;
    }
    // Arguments follow the runtime's invoke convention: a value type is passed as a pointer to its
    // value, a reference type as the object pointer itself. self is null for static methods. The
    // lookup goes by name and count, so two overloads with the same number of parameters can't be
    // told apart here.
    StaticCallResult Call(MonoClass* klass, MonoObject* self, const char* method, std::vector<void*> arguments)
    {
        StaticCallResult result;
        const ScriptingMethodMono found =
            klass != nullptr ? scripting_class_get_method_from_name(klass, method, int(arguments.size()))
                             : ScriptingMethodMono();
        // A null class and an unknown method both end here. The returned result then has an empty
        // exception text, which looks like success to the caller, so this expectation is what
        // marks the test as failed.
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, self, arguments.data(), &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    StaticCallResult Group(const char* method, std::vector<void*> arguments = {})
    {
        return Call(EngineClass("CullingGroup"), m_Group, method, std::move(arguments));
    }
    // Reads the pointer from the wrapper on each call. Dispose and the finaliser's release set it
    // to null, so don't keep the result across either of them.
    CullingGroup* Native() const { return GetNativeValue<CullingGroup>(m_Group); }
    // Writes each managed BoundingSphere as four floats, the centre and then the radius, so both
    // types must keep the same 16-byte layout. With an empty list the loop doesn't run and no
    // element address is taken.
    MonoArray* Spheres(const std::vector<Vector4f>& spheres)
    {
        MonoArray* array = scripting_array_new(EngineClass("BoundingSphere"), sizeof(Vector4f), spheres.size());
        for (size_t i = 0; i < spheres.size(); ++i)
            static_cast<Vector4f*>(scripting_array_element_ptr(array, 0, sizeof(Vector4f)))[i] = spheres[i];
        return array;
    }
    MonoArray* Ints(uint32_t length)
    {
        return scripting_array_new(scripting_class_from_name(scripting_get_corlib(), "System", "Int32"), sizeof(int),
                                   length);
    }
    static int* IntElements(MonoArray* array) { return static_cast<int*>(scripting_array_element_ptr(array, 0, 4)); }
    // The scalars are passed by the address of these parameters, which live until the call
    // returns; result goes in as the object itself and may be null. In options, 1 drops the
    // visibility condition, as the query cases below show.
    StaticCallResult Query(uint8_t visible, int distance, int options, MonoArray* result, int first)
    {
        return Group("QueryIndices", {&visible, &distance, &options, result, &first});
    }
    // Spheres at x = 5, -5, 5, -5, ...: the even ones are inside the one plane x > 0.
    void CullAlternating(int count)
    {
        std::vector<Vector4f> spheres;
        for (int i = 0; i < count; ++i)
            spheres.push_back(Vector4f(i % 2 == 0 ? 5.0F : -5.0F, 0, 0, 1));
        EXPECT_EQ("", Group("SetBoundingSpheres", {Spheres(spheres)}).exception);
        // The cull below is for one camera id, so the group must be aimed at the same id before
        // it.
        Native()->SetTargetCamera(kCamera);
        // Normal (1, 0, 0) with distance 0: a centre at x = 5 lies 5 in front of the plane, and
        // one at x = -5 lies 5 behind it, well past the radius of 1.
        const Plane plane(1, 0, 0, 0);
        CullingGroupManager::CullAndSendEvents(kCamera, &plane, 1);
    }

    // A bare number; the fixture creates no camera for it.
    static constexpr int32_t kCamera = 77;
    MonoObject* m_Group = nullptr;
    ScriptingGCHandle m_GroupHandle = kInvalidScriptingGCHandle;
};

TEST_F(CullingGroupBindingsTest, ANewGroupIsEnabledAndDisposingTwiceIsHarmless)
{
    ASSERT_NE(nullptr, Native());
    EXPECT_TRUE(UnboxedResult<bool>(Group("get_enabled")));
    // A managed bool argument is read as one byte.
    uint8_t off = 0;
    Group("set_enabled", {&off});
    EXPECT_FALSE(UnboxedResult<bool>(Group("get_enabled")));
    EXPECT_EQ("", Group("Dispose").exception);
    EXPECT_EQ(nullptr, Native());
    EXPECT_EQ("", Group("Dispose").exception);
    EXPECT_EQ("NullReferenceException: GetRef", Group("get_enabled").exception);
}

// A negative index is refused without looking at the group, but the upper bound needs the group's
// sphere count. After Dispose, -1 therefore still gives the range error, while 0 gets as far as
// self and raises the null reference.
TEST_F(CullingGroupBindingsTest, IndicesAreCheckedBeforeAndAfterSelf)
{
    CullAlternating(3);
    MonoArray* result = Ints(4);
    struct Case
    {
        const char* method;
        int index;
        const char* exception;
    };
    const char* const kRange = "IndexOutOfRangeException: Sphere index is out of range.";
    // With three spheres, 2 is the last valid index and 3 the first refused. 1 << 30 times four
    // bytes is 2^32, which wraps to 0 in 32 bits, so the check has to be on the index and not on a
    // scaled offset.
    for (const Case& c :
         {Case{"IsVisible", 0, ""}, Case{"IsVisible", 2, ""}, Case{"IsVisible", 3, kRange},
          Case{"IsVisible", -1, kRange}, Case{"GetDistance", 1 << 30, kRange}, Case{"GetDistance", 2, ""}})
    {
        int index = c.index;
        EXPECT_EQ(c.exception, Group(c.method, {&index}).exception) << c.method << " " << c.index;
    }
    int zero = 0;
    EXPECT_TRUE(UnboxedResult<bool>(Group("IsVisible", {&zero})));

    Group("Dispose");
    for (const Case& c : {Case{"IsVisible", -1, kRange}, Case{"GetDistance", -1, kRange},
                          Case{"IsVisible", 0, "NullReferenceException: GetRef"}})
    {
        int index = c.index;
        EXPECT_EQ(c.exception, Group(c.method, {&index}).exception) << c.method << " disposed";
    }
    EXPECT_EQ("IndexOutOfRangeException: firstIndex must not be negative.", Query(1, 0, 0, result, -1).exception);
    EXPECT_EQ("NullReferenceException: GetRef", Query(1, 0, 0, result, 0).exception);
}

TEST_F(CullingGroupBindingsTest, QueriesFillTheScriptsArrayWithinItsLength)
{
    CullAlternating(6);
    struct Case
    {
        uint8_t visible;
        int options;
        int first;
        int length; // -1: null array
        // The returned count: every match from first onwards when the array is null, otherwise no
        // more than the array can hold.
        int found;
        std::vector<int> indices;
    };
    // Six spheres, the even ones visible. Visible from 0 gives 0, 2 and 4, so 3; hidden from 1
    // gives 1, 3 and 5. Options 3 from 1 matches five spheres, but the array of two stops it at
    // {1, 2}. A first index of 6, 9 or 0x7FFFFFFF is at or past the end and finds nothing without
    // an error.
    for (const Case& c :
         {Case{1, 0, 0, -1, 3, {}}, Case{0, 0, 1, -1, 3, {}}, Case{1, 3, 1, 2, 2, {1, 2}}, Case{0, 1, 4, 8, 2, {4, 5}},
          Case{1, 0, 6, 4, 0, {}}, Case{1, 3, 9, 4, 0, {}}, Case{1, 0, 0, 0, 0, {}}, Case{1, 3, 0x7FFFFFFF, 4, 0, {}}})
    {
        MonoArray* result = c.length < 0 ? nullptr : Ints(uint32_t(c.length));
        const StaticCallResult found = Query(c.visible, 0, c.options, result, c.first);
        EXPECT_EQ("", found.exception);
        EXPECT_EQ(c.found, UnboxedResult<int>(found)) << c.options << " from " << c.first;
        // Cases without listed indices skip this loop, so the null array is not read.
        for (size_t i = 0; i < c.indices.size(); ++i)
        {
            EXPECT_EQ(c.indices[i], IntElements(result)[i]) << c.options << " from " << c.first;
        }
    }
}

TEST_F(CullingGroupBindingsTest, TheSphereArrayStaysPinnedOnceAndItsPinIsReleasedWhenReplaced)
{
    MonoArray* a = Spheres({Vector4f(1, 0, 0, 1), Vector4f(2, 0, 0, 1)});
    MonoArray* b = Spheres({Vector4f(3, 0, 0, 1)});
    Group("SetBoundingSpheres", {a});
    const ScriptingGCHandle pinA = Native()->GetBoundingSpheresHandle();
    EXPECT_EQ(reinterpret_cast<MonoObject*>(a), scripting_gchandle_get_target(pinA));
    EXPECT_EQ(2u, Native()->GetBoundingSphereCount());
    // Setting the same array again must keep the existing handle instead of taking a second pin.
    Group("SetBoundingSpheres", {a});
    EXPECT_EQ(pinA, Native()->GetBoundingSpheresHandle());
    Group("SetBoundingSpheres", {b});
    EXPECT_NE(pinA, Native()->GetBoundingSpheresHandle());
    EXPECT_EQ(reinterpret_cast<MonoObject*>(b), scripting_gchandle_get_target(Native()->GetBoundingSpheresHandle()));
    EXPECT_EQ(1u, Native()->GetBoundingSphereCount());
    // The current array holds one sphere, so 2 is too many and -1 is below zero. Both are refused
    // with a logged message and the count stays 1.
    int count = 2, negative = -1;
    LogCapture log;
    Group("SetBoundingSphereCount", {&count});
    Group("SetBoundingSphereCount", {&negative});
    EXPECT_EQ(1u, Native()->GetBoundingSphereCount());
    EXPECT_NE(std::string::npos, log.Text().find("Bounding sphere count must be less or equal"));
    Group("SetBoundingSpheres", {nullptr});
    EXPECT_EQ(CullingGroup::kNoHandle, Native()->GetBoundingSpheresHandle());
    EXPECT_EQ(0u, Native()->GetBoundingSphereCount());
}

TEST_F(CullingGroupBindingsTest, EventsReachTheScriptsHandlerAfterACullOfTheTarget)
{
    MonoClass* recorder = FixtureClass("CullingGroupRecorder");
    ASSERT_NE(nullptr, recorder);
    EXPECT_EQ("", Call(recorder, nullptr, "Attach", {m_Group}).exception);
    CullAlternating(3);
    auto Take = [&]
    {
        // Taking also empties the record, so the second Take shows the second cull's events alone.
        // Each entry is the sphere index, + for in view or - for out of view, and the distance
        // band.
        MonoString* text = reinterpret_cast<MonoString*>(Call(recorder, nullptr, "Take", {}).value);
        return text != nullptr ? scripting_cpp_string_for(text) : std::string("<null>");
    };
    // Became visible first, then the other changes; spheres 0 and 2 are visible, 1 is not but is
    // new, so it changed too (from state 0 it keeps its invisibility and band 0: no change).
    EXPECT_EQ("0+0;2+0;", Take());
    int two = 2, zero = 0;
    EXPECT_TRUE(UnboxedResult<bool>(Group("IsVisible", {&two})));

    // Move sphere 0 out of view: the second list carries it.
    MonoArray* spheres = Spheres({Vector4f(-5, 0, 0, 1), Vector4f(-5, 0, 0, 1), Vector4f(5, 0, 0, 1)});
    // A new array of the same length keeps the earlier visibility state. Sphere 1 stays out and
    // sphere 2 stays in, so sphere 0 is the one change to report.
    Group("SetBoundingSpheres", {spheres});
    const Plane plane(1, 0, 0, 0);
    CullingGroupManager::CullAndSendEvents(kCamera, &plane, 1);
    EXPECT_EQ("0-0;", Take());
    EXPECT_FALSE(UnboxedResult<bool>(Group("IsVisible", {&zero})));
}

// A culling group released by the finaliser was destroyed on the finaliser thread while the main
// thread's culling read it.
TEST_F(CullingGroupBindingsTest, TheFinalisersReleaseIsLoggedAndHandedToTheMainThread)
{
    CullAlternating(2);
    const int enabled = CullingGroupManager::GetEnabledCount();
    MonoClass* klass = EngineClass("CullingGroup");
    MonoDomain* domain = scripting_domain_get();
    LogCapture log;
    // If the thread can't attach, this text stays and the check after the join fails instead of
    // passing on an empty string.
    std::string exception = "not run";
    std::thread finaliser(
        [&]
        {
            const ThreadId attached = AttachScriptingThread(domain);
            if (attached == 0)
                return;
            // Calls the failure method directly, so the test doesn't depend on when the collector
            // would run a finaliser.
            exception = Call(klass, scripting_gchandle_get_target(m_GroupHandle), "FinalizerFailure", {}).exception;
            DetachScriptingThread(attached);
        });
    // Joining first makes the exception text and the log complete before they are read here.
    finaliser.join();
    EXPECT_EQ("", exception);
    EXPECT_NE(std::string::npos,
              log.Text().find("Culling group was not disposed. You have to call Dispose explicitly from the main "
                              "thread. This will likely result in a crash."))
        << log.Text();
    // The wrapper lets go of the native group at once, while the group itself stays queued and is
    // still counted as enabled until the main thread releases it.
    EXPECT_EQ(nullptr, Native());
    EXPECT_EQ(1u, CullingGroupManager::GetQueuedReleaseCount());
    EXPECT_EQ(enabled, CullingGroupManager::GetEnabledCount());

    // The main thread's next cull releases it first.
    const Plane plane(1, 0, 0, 0);
    CullingGroupManager::CullAndSendEvents(kCamera, &plane, 1);
    EXPECT_EQ(0u, CullingGroupManager::GetQueuedReleaseCount());
    EXPECT_EQ(enabled - 1, CullingGroupManager::GetEnabledCount());
    EXPECT_EQ("", Group("Dispose").exception);
}
} // namespace

// A handler that disposes its own group while the visible list is delivered: the other list is
// not sent to the destroyed group, and the next cull finds no trace of it.
TEST_F(CullingGroupBindingsTest, AHandlerThatDisposesItsGroupEndsItsEvents)
{
    MonoClass* disposer = FixtureClass("CullingGroupDisposer");
    ASSERT_NE(nullptr, disposer);
    // Spheres at x = 5 and x = -5 both lie beyond 3, so they fall in band 1. Sphere 1 then has a
    // band change to report although it stays out of view.
    const float distances[] = {3.0F, std::numeric_limits<float>::infinity()};
    Native()->SetBoundingDistances(distances, 2);
    EXPECT_EQ("", Call(disposer, nullptr, "Attach", {m_Group}).exception);
    const int enabled = CullingGroupManager::GetEnabledCount();
    // The handler disposes the group inside this call, so Native() is already null when it
    // returns.
    CullAlternating(3);
    MonoString* text = reinterpret_cast<MonoString*>(Call(disposer, nullptr, "Take", {}).value);
    // Spheres 0 and 2 in view, band 1; sphere 1 (out of view, band 1) would have come next.
    EXPECT_EQ("0+1;2+1;", text != nullptr ? scripting_cpp_string_for(text) : std::string("<null>"));
    EXPECT_EQ(nullptr, Native());
    EXPECT_EQ(enabled - 1, CullingGroupManager::GetEnabledCount());
    const Plane plane(1, 0, 0, 0);
    CullingGroupManager::CullAndSendEvents(kCamera, &plane, 1);
}
