#pragma once
// The fixture of the scripted object-API tests: the managed runtime over the engine's objects, with a
// tag manager and a delayed-call manager in the context and the world playing. A scenario is a static
// method of a fixture script class that returns what it saw as one string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"

class ObjectApiScriptTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        if (GetManagerPtrFromContext(ManagerContext::kTagManager) == nullptr)
        {
            Object* tags = Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            tags->Reset();
            SetManagerPtrInContext(ManagerContext::kTagManager, tags);
        }
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        SetIsWorldPlaying(true);
    }

    // A script added to go, of the fixture class (none for null) through a script asset appended
    // to assets (the caller destroys them after the objects), so that copies keep their script.
    MonoBehaviour& AddFixtureScript(GameObject& go, const char* className, std::vector<MonoScript*>& assets)
    {
        MonoBehaviour* script =
            static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        script->Reset();
        GameObject::AddComponentInternal(go, *script);
        if (className != nullptr)
        {
            MonoScript* asset = CreateMonoScriptFromScriptingType(FixtureClass(className));
            assets.push_back(asset);
            script->SetScript(PPtr<MonoScript>(asset));
        }
        script->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *script;
    }

    std::string RunScenario(const char* fixtureClass, const char* name, MonoObject* argument = nullptr)
    {
        ScriptingInvocation invocation(FixtureClass(fixtureClass), name);
        if (argument != nullptr)
            invocation.AddObject(argument);
        MonoObject* exception = nullptr;
        MonoString* result = invocation.Invoke<MonoString*>(&exception);
        EXPECT_EQ(nullptr, exception) << name;
        return result != nullptr ? MonoStringToCpp(result) : std::string();
    }
};
