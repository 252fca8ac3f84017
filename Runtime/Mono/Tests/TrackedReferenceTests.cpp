// Native values that scripts hold through tracked wrappers: one wrapper per value, kept alive by the
// value, told when the value goes, and replaced when its handle went stale.
#include <cstring>
#include <vector>

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/TrackedReferenceBase.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
class TrackedReferenceTest : public ManagedRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Class = EngineClass("TrackedReference");
        ASSERT_NE(nullptr, m_Class);
    }

    static void* FirstField(MonoObject* wrapper)
    {
        void* address = nullptr;
        memcpy(&address, reinterpret_cast<const char*>(wrapper) + kScriptingObjectHeaderSize, sizeof(address));
        return address;
    }
    // What a script sees: the wrapper as a condition.
    bool Exists(MonoObject* wrapper)
    {
        ScriptingInvocation test(m_Class, "op_Implicit");
        test.AddObject(wrapper);
        return test.Invoke<bool>();
    }

    MonoClass* m_Class = nullptr;
};

TEST_F(TrackedReferenceTest, AReferenceKeepsOneWrapperThatLosesItsAddressWhenTheReferenceGoes)
{
    EXPECT_EQ(nullptr, Scripting::TrackedReferenceBaseToScriptingObjectImpl(nullptr, m_Class));

    auto* reference = new TrackedReferenceBase;
    EXPECT_EQ(nullptr, Scripting::TrackedReferenceBaseToScriptingObjectImpl(reference, nullptr));
    EXPECT_EQ(kInvalidScriptingGCHandle, reference->m_MonoObjectReference);

    MonoObject* wrapper = Scripting::TrackedReferenceBaseToScriptingObjectImpl(reference, m_Class);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(m_Class, scripting_object_get_class(wrapper));
    EXPECT_EQ(reference, FirstField(wrapper));
    EXPECT_TRUE(Exists(wrapper));
    // The live wrapper is handed out again, whatever class is asked for.
    scripting_gc_collect(scripting_gc_maxgeneration());
    EXPECT_EQ(wrapper, Scripting::TrackedReferenceBaseToScriptingObjectImpl(reference, m_Class));
    EXPECT_EQ(wrapper, Scripting::TrackedReferenceBaseToScriptingObjectImpl(reference, nullptr));

    // A copy is a value of its own.
    TrackedReferenceBase copy(*reference);
    EXPECT_EQ(kInvalidScriptingGCHandle, copy.m_MonoObjectReference);

    delete reference;
    EXPECT_EQ(nullptr, FirstField(wrapper));
    EXPECT_FALSE(Exists(wrapper));
}

// Weak handles on fresh objects that nothing else holds: after a full collection most name nothing.
[[gnu::noinline]] ScriptingGCHandle HandleOfACollectedObject(MonoClass* klass)
{
    std::vector<ScriptingGCHandle> handles;
    for (int i = 0; i < 256; ++i)
        handles.push_back(scripting_gchandle_weak_new(scripting_object_new(klass)));
    scripting_gc_collect(scripting_gc_maxgeneration());
    ScriptingGCHandle stale = kInvalidScriptingGCHandle;
    for (ScriptingGCHandle handle : handles)
    {
        if (stale == kInvalidScriptingGCHandle && scripting_gchandle_get_target(handle) == nullptr)
            stale = handle;
        else
            scripting_gchandle_free(handle);
    }
    return stale;
}

TEST_F(TrackedReferenceTest, AStaleHandleIsFreedAndANewWrapperMadeInItsPlace)
{
    TrackedReferenceBase reference;
    reference.m_MonoObjectReference = HandleOfACollectedObject(m_Class);
    ASSERT_NE(kInvalidScriptingGCHandle, reference.m_MonoObjectReference);

    MonoObject* wrapper = Scripting::TrackedReferenceBaseToScriptingObjectImpl(&reference, m_Class);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(&reference, FirstField(wrapper));
    EXPECT_EQ(wrapper, scripting_gchandle_get_target(reference.m_MonoObjectReference));
    EXPECT_TRUE(Exists(wrapper));
}
} // namespace
