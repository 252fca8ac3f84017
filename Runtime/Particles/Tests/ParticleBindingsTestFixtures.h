// The fixtures of the particle script-call tests: a system on a game object with its wrapper,
// calls on its module views, on its renderer and on the component itself.
#pragma once

#include <gtest/gtest.h>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/Tests/ManagedListTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include <climits>
#include <cstring>

namespace
{
// Each test gets its own game object and system; the fixtures below derive from this one and hide
// its Call with their own forms.
class ParticleModuleBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since the wrapper made below needs the managed runtime it sets up.
        ManagedObjectsRuntimeTest::SetUp();
        m_Object = &CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        m_System = m_Object->QueryComponent<ParticleSystem>();
        m_Wrapper = Scripting::ScriptingWrapperFor(m_System);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        // Destroys the object while the runtime is still up, the reverse of SetUp; m_System is a
        // component of it and needs no release of its own.
        DestroyObjectHighLevel(m_Object);
        ManagedObjectsRuntimeTest::TearDown();
    }
    // A view's call as its property would make it; owner null stands for a view a script made.
    StaticCallResult Call(const char* view, const char* method, MonoObject* owner, std::vector<void*> rest = {})
    {
        const std::string klass = std::string("ParticleSystem/") + view;
        // The owner travels as the first argument of a call without a self, so a call with rest
        // {&v} passes {owner, &v}.
        rest.insert(rest.begin(), owner);
        return CallEngineMember(m_EngineImage, klass.c_str(), nullptr, method, std::move(rest));
    }

    GameObject* m_Object = nullptr;
    ParticleSystem* m_System = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

// Gives null when the wrapper's native object is not a ParticleSystem, as the cast checks the
// type.
inline ParticleSystem* SystemOf(MonoObject* wrapper)
{
    return dynamic_pptr_cast<ParticleSystem>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
}

// Holds the exception's type, a colon and its text, to be compared whole with a call result's
// exception.
const char kNoOwnerMessage[] =
    "NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance";
} // namespace

namespace
{
class ParticleRendererBindingsTest : public ParticleModuleBindingsTest
{
protected:
    void SetUp() override
    {
        ParticleModuleBindingsTest::SetUp();
        // Only a Transform and a ParticleSystem were asked for by name; the renderer is expected
        // to come along with the system.
        m_Renderer = m_Object->QueryComponent<ParticleSystemRenderer>();
        ASSERT_NE(nullptr, m_Renderer);
        m_RendererWrapper = Scripting::ScriptingWrapperFor(m_Renderer);
    }
    // An instance call: self is handed over separately and does not take a place among the
    // arguments, unlike the owner of a view's call.
    StaticCallResult Call(const char* method, MonoObject* self, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "ParticleSystemRenderer", self, method, std::move(arguments));
    }
    // The mesh belongs to no game object, so the fixture keeps it and destroys it in TearDown; a
    // test must not destroy it itself.
    Mesh* MakeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        return mesh;
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObjectHighLevel(mesh);
        ParticleModuleBindingsTest::TearDown();
    }
    // Keeps length and order, null entries included: {a, nullptr, b} gives three elements with a
    // null in the middle.
    MonoArray* MeshArray(const std::vector<Mesh*>& meshes)
    {
        MonoArray* array = scripting_array_new(EngineClass("Mesh"), sizeof(void*), meshes.size());
        for (size_t i = 0; i < meshes.size(); ++i)
            Scripting::SetScriptingArrayObjectElementImpl(
                array, int(i), meshes[i] != nullptr ? Scripting::ScriptingWrapperFor(meshes[i]) : nullptr);
        return array;
    }

    ParticleSystemRenderer* m_Renderer = nullptr;
    MonoObject* m_RendererWrapper = nullptr;
    std::vector<Mesh*> m_Meshes;
};
} // namespace

namespace
{
// Calls here go to the component's own class, with m_Wrapper as the self or as the first argument.
class ParticleComponentCallsTest : public ParticleModuleBindingsTest
{
protected:
    StaticCallResult Call(const char* method, std::vector<void*> rest = {})
    {
        return CallEngineMember(m_EngineImage, "ParticleSystem", m_Wrapper, method, std::move(rest));
    }
    // Static calls take the system first.
    StaticCallResult CallStatic(const char* method, std::vector<void*> rest = {})
    {
        rest.insert(rest.begin(), m_Wrapper);
        return CallEngineMember(m_EngineImage, "ParticleSystem", nullptr, method, std::move(rest));
    }
    // Needs a system without particles, because the final check compares the total count with this
    // call's count. The rate of zero keeps emission over time from adding to it, and both settings
    // stay changed for the rest of the test.
    void EmitNow(int count)
    {
        m_System->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
        m_System->GetInitialModule().startLifetime.scalar = 5.0F;
        // The int is passed by its address, which stays valid for the length of the call.
        ASSERT_EQ("", CallStatic("INTERNAL_CALL_Emit", {&count}).exception);
        ASSERT_EQ(size_t(count), m_System->GetParticleCount());
    }
    MonoArray* Records(size_t n)
    {
        // The elements are structs stored inline, so the native record's size must match that of
        // the managed Particle.
        MonoArray* array =
            scripting_array_new(EngineClass("ParticleSystem/Particle"), sizeof(ParticleSystemParticle), n);
        return array;
    }
    // Points into the array's own storage: element i is at [i], and writes through it change what
    // a script sees. An array of length 0 has nothing to read here.
    static ParticleSystemParticle* RecordsOf(MonoArray* array)
    {
        return static_cast<ParticleSystemParticle*>(
            scripting_array_element_ptr(array, 0, sizeof(ParticleSystemParticle)));
    }
};
} // namespace
