// Curves bound to a script's fields on the managed runtime: its bool and nested float fields by
// dotted path, its top-level engine-object field as a reference slot that stores wrappers of objects
// of the field's class only, and the field list made again after a domain reload; an Animator that
// animates a field follows the instance a reload leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/AnimatorControllerWriter.h"

namespace
{
class ScriptFieldBindingTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Holder = &CreateGameObject("Holder", "Transform", nullptr);
        m_Script = CreateMonoScriptFromScriptingType(FixtureClass("Values"));
        ASSERT_NE(nullptr, m_Script);
        m_Behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Behaviour->Reset();
        GameObject::AddComponentInternal(*m_Holder, *m_Behaviour);
        m_Behaviour->SetScript(PPtr<MonoScript>(m_Script));
        ASSERT_NE(nullptr, m_Behaviour->GetInstance());
    }
    GenericBinding ScriptBinding(const char* attribute, bool pptr = false) const
    {
        GenericBinding binding;
        binding.attribute = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(attribute), uInt(std::strlen(attribute))));
        binding.classID = 114;
        binding.script = m_Script->GetInstanceID();
        binding.isPPtrCurve = pptr ? 1 : 0;
        return binding;
    }
    template<class T>
    T& Field(const char* name)
    {
        MonoClassField* field = scripting_class_get_field_from_name(m_Behaviour->GetClass(), name);
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(m_Behaviour->GetInstance()) +
                                     scripting_field_get_offset(field));
    }
    Transform& Root() { return *m_Holder->QueryComponent<Transform>(); }

    GameObject* m_Holder = nullptr;
    MonoScript* m_Script = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
};

TEST_F(ScriptFieldBindingTest, BoolAndNestedFloatFieldsBindInTheInstance)
{
    namespace anim = TavloEngine::Animation;
    BoundCurve flag, y, missing;
    ASSERT_EQ(anim::kBoundBoolValue, anim::BindGeneric(ScriptBinding("flag"), Root(), flag));
    ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(ScriptBinding("vector.y"), Root(), y));
    EXPECT_EQ(m_Behaviour, flag.targetObject);
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(flag, 1.0f));
    EXPECT_TRUE(Field<uint8_t>("flag") != 0);
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(y, 2.5f));
    EXPECT_EQ(2.5f, (&Field<float>("vector"))[1]); // x, then y
    EXPECT_EQ(-1, anim::BindGeneric(ScriptBinding("letter"), Root(), missing)) << "a char is no animatable value";
    EXPECT_EQ(-1, anim::BindGeneric(ScriptBinding("flag", true), Root(), missing));
    // Without the script on the object nothing binds.
    GenericBinding other = ScriptBinding("flag");
    other.script = 0;
    EXPECT_EQ(-1, anim::BindGeneric(other, Root(), missing));
}

TEST_F(ScriptFieldBindingTest, AReferenceFieldStoresWrappersOfItsClassOnlyAndTheListComesBackAfterAReload)
{
    namespace anim = TavloEngine::Animation;
    BoundCurve target;
    ASSERT_EQ(1, anim::BindPPtrGeneric(ScriptBinding("target", true), Root(), target)) << "a GameObject field";
    EXPECT_EQ(-1, anim::BindGeneric(ScriptBinding("target"), Root(), target)) << "not as a float curve";
    ASSERT_EQ(1, anim::BindPPtrGeneric(ScriptBinding("target", true), Root(), target));
    GameObject& other = CreateGameObject("Other", "Transform", nullptr);
    EXPECT_TRUE(anim::SetBoundCurveInstanceIDValue(target, other.GetInstanceID()));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&other), Field<MonoObject*>("target"));
    EXPECT_EQ(other.GetInstanceID(), anim::GetBoundCurveInstanceIDValue(target));
    EXPECT_FALSE(anim::SetBoundCurveInstanceIDValue(target, other.GetInstanceID()));
    // A Transform is no GameObject: the field holds none.
    EXPECT_TRUE(anim::SetBoundCurveInstanceIDValue(target, other.QueryComponent<Transform>()->GetInstanceID()));
    EXPECT_EQ(nullptr, Field<MonoObject*>("target"));
    EXPECT_FALSE(anim::SetBoundCurveInstanceIDValue(target, 0));
    EXPECT_EQ(0, anim::GetBoundCurveInstanceIDValue(target));

    anim::GenericAnimationBindingCache& cache = anim::GenericAnimationBindingCache::Get();
    const size_t before = cache.GetScriptBindingCount();
    EXPECT_GE(before, 1u);
    cache.DidReloadDomain();
    EXPECT_EQ(0u, cache.GetScriptBindingCount());
    BoundCurve again;
    EXPECT_EQ(1, anim::BindPPtrGeneric(ScriptBinding("target", true), Root(), again));
    EXPECT_EQ(1u, cache.GetScriptBindingCount());
    DestroyObjectHighLevel(&other);
}

// The reload frees the script instances (the behaviour gets a new one): the Animator lets go of the
// fields it bound and binds the new instance's at its next step. A rebind that writes defaults
// gives the field what the last step made of it.
TEST_F(ScriptFieldBindingTest, AnAnimatorAnimatingAFieldWritesTheInstanceADomainReloadLeaves)
{
    MessageHandler::Get().ResolveCallbacks();
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillFieldClip(*clip, {ScriptBinding("vector.y")}, 1.0f, [](float, float* out) { out[0] = 2.5f; });
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetAnimationClips({clip});
    auto* animator = static_cast<Animator*>(AddComponent(*m_Holder, "Animator"));
    ASSERT_NE(nullptr, animator);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    const auto y = [this] { return (&Field<float>("vector"))[1]; };
    animator->UpdateWithDelta(0.1f);
    EXPECT_EQ(2.5f, y());

    MonoObject* const before = m_Behaviour->GetInstance();
    m_Behaviour->RebuildMonoInstance();
    ASSERT_NE(nullptr, m_Behaviour->GetInstance());
    ASSERT_NE(before, m_Behaviour->GetInstance());
    ASSERT_EQ(0.0f, y()) << "a new instance";
    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    EXPECT_FALSE(animator->IsInitialized()) << "the bindings go with the reload";
    animator->UpdateWithDelta(0.1f);
    EXPECT_TRUE(animator->IsInitialized());
    EXPECT_EQ(2.5f, y()) << "written into the instance the reload left";

    // The field bound when it read 0; the last step made it 2.5, which the rebind writes again.
    (&Field<float>("vector"))[1] = 7.0f;
    animator->Rebind(true);
    EXPECT_EQ(2.5f, y());

    DestroyObjectHighLevel(animator);
    DestroySingleObject(controller);
    DestroySingleObject(clip);
}
} // namespace
