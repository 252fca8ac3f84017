// The renderer, mesh-filter and skinned-mesh calls on the real runtime: packed settings kept to
// their bits, the sorting order's sixteen bits, material slots from script arrays and blend-shape
// indices out of range on either side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
class RendererBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Renderer = static_cast<MeshRenderer*>(Produce(TypeOf<MeshRenderer>()));
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Renderer);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroySingleObject(*it);
    }
    Object* Produce(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    void Destroy(Object* object)
    {
        for (Object*& held : m_Objects)
            if (held == object)
                held = nullptr;
        DestroySingleObject(object);
    }

    StaticCallResult Call(MonoObject* self, const char* className, const char* method,
                          std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = EngineClass(className);
        EXPECT_NE(nullptr, klass) << className;
        const ScriptingMethodMono found =
            klass != nullptr ? scripting_class_get_method_from_name(klass, method, int(arguments.size()))
                             : ScriptingMethodMono();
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
    StaticCallResult Renderer(const char* method, std::vector<void*> arguments = {})
    {
        return Call(m_Wrapper, "Renderer", method, std::move(arguments));
    }
    int RendererInt(const char* method) { return UnboxedResult<int>(Renderer(method)); }

    MeshRenderer* m_Renderer = nullptr;
    MonoObject* m_Wrapper = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(RendererBindingsTest, PackedSettingsKeepTheirLowTwoBits)
{
    struct Case
    {
        const char* property;
        int set;
        int stored;
    };
    for (const Case& c :
         {Case{"shadowCastingMode", 6, 2}, Case{"shadowCastingMode", 3, 3}, Case{"lightProbeUsage", 5, 1},
          Case{"reflectionProbeUsage", 7, 3}, Case{"reflectionProbeUsage", -4, 0}})
    {
        int value = c.set;
        EXPECT_EQ("", Renderer((std::string("set_") + c.property).c_str(), {&value}).exception);
        EXPECT_EQ(c.stored, RendererInt((std::string("get_") + c.property).c_str())) << c.property << " " << c.set;
    }
    // Neighbouring fields of the same word are untouched.
    EXPECT_EQ(3, m_Renderer->GetCastShadows());
    EXPECT_EQ(1, m_Renderer->GetLightProbeUsage());
}

TEST_F(RendererBindingsTest, FlagFormsOfPackedSettingsWriteOneOrZero)
{
    for (int mode : {0, 1, 2, 3})
    {
        m_Renderer->SetCastShadows(mode);
        EXPECT_EQ(mode != 0, UnboxedResult<bool>(Renderer("get_castShadows"))) << mode;
    }
    m_Renderer->SetCastShadows(2);
    uint8_t on = 1, off = 0;
    Renderer("set_castShadows", {&on});
    EXPECT_EQ(1, m_Renderer->GetCastShadows());
    Renderer("set_castShadows", {&off});
    EXPECT_EQ(0, m_Renderer->GetCastShadows());
    m_Renderer->SetLightProbeUsage(2);
    Renderer("set_useLightProbes", {&on});
    EXPECT_EQ(1, m_Renderer->GetLightProbeUsage());
    uint8_t receive = 0x40;
    Renderer("set_receiveShadows", {&receive});
    EXPECT_TRUE(m_Renderer->GetReceiveShadows());
}

TEST_F(RendererBindingsTest, TheSortingOrderIsCutToSixteenBitsAndReadBackSigned)
{
    struct Case
    {
        int set;
        int read;
    };
    for (const Case& c : {Case{40000, -25536}, Case{-40000, 25536}, Case{-5, -5}, Case{65536 + 7, 7}})
    {
        int value = c.set;
        Renderer("set_sortingOrder", {&value});
        EXPECT_EQ(c.read, RendererInt("get_sortingOrder")) << c.set;
    }
}

TEST_F(RendererBindingsTest, SharedMaterialsComeFromTheScriptsArray)
{
    EXPECT_EQ(nullptr, Renderer("get_sharedMaterial").value);
    Object* material = Produce(TypeOf<Material>());
    MonoObject* materialWrapper = Scripting::ScriptingWrapperFor(material);
    ASSERT_NE(nullptr, materialWrapper);
    EXPECT_EQ("", Renderer("set_sharedMaterial", {materialWrapper}).exception);
    ASSERT_EQ(1, m_Renderer->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), m_Renderer->GetMaterial(0));
    EXPECT_EQ(materialWrapper, Renderer("get_sharedMaterial").value);

    MonoClass* materialClass = EngineClass("Material");
    MonoArray* three = scripting_array_new(materialClass, sizeof(void*), 3);
    *Scripting::GetScriptingArrayObjectElementImpl(three, 2) = materialWrapper;
    EXPECT_EQ("", Renderer("set_sharedMaterials", {three}).exception);
    ASSERT_EQ(3, m_Renderer->GetMaterialCount());
    EXPECT_EQ(0, m_Renderer->GetMaterial(0));
    EXPECT_EQ(material->GetInstanceID(), m_Renderer->GetMaterial(2));
    MonoArray* read = reinterpret_cast<MonoArray*>(Renderer("get_sharedMaterials").value);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(3u, scripting_array_length(read));
    EXPECT_EQ(materialWrapper, *Scripting::GetScriptingArrayObjectElementImpl(read, 2));

    EXPECT_EQ("", Renderer("set_sharedMaterials", {scripting_array_new(materialClass, sizeof(void*), 0)}).exception);
    EXPECT_EQ(0, m_Renderer->GetMaterialCount());

    Destroy(m_Renderer);
    EXPECT_EQ("NullReferenceException: material array is null", Renderer("set_sharedMaterials", {nullptr}).exception);
    EXPECT_EQ("NullReferenceException: material array is null", Renderer("set_materials", {nullptr}).exception);
    EXPECT_EQ("NullReferenceException", Renderer("set_sharedMaterials", {three}).exception);
}

TEST_F(RendererBindingsTest, RendererCallsOnAComponentThatIsNoRendererRaise)
{
    Object* skinned = Produce(TypeOf<SkinnedMeshRenderer>());
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(skinned);
    ASSERT_NE(nullptr, wrapper);
    if (dynamic_pptr_cast<::Renderer>(skinned) != nullptr)
        GTEST_SKIP() << "skinned mesh renderers are renderers";
    EXPECT_EQ("NullReferenceException", Call(wrapper, "Renderer", "get_sortingOrder").exception);
}

// A blend-shape index of -1 passed the "not below the count" test and reached before the weights.
TEST_F(RendererBindingsTest, BlendShapeIndicesOutsideTheWeightsOnEitherSideAreRefused)
{
    Object* skinned = Produce(TypeOf<SkinnedMeshRenderer>());
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(skinned);
    ASSERT_NE(nullptr, wrapper);
    for (int index : {-1, 0, 1 << 30})
    {
        int given = index;
        float weight = 40.0f;
        LogCapture log;
        EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "SetBlendShapeWeight", {&given, &weight}).exception);
        EXPECT_NE(std::string::npos,
                  log.Text().find("Array index (" + std::to_string(index) + ") is out of bounds (size=0)"))
            << log.Text();
        EXPECT_EQ(0.0f, UnboxedResult<float>(Call(wrapper, "SkinnedMeshRenderer", "GetBlendShapeWeight", {&given})));
    }
    EXPECT_EQ(0u, static_cast<SkinnedMeshRenderer*>(skinned)->GetBlendShapeWeightCount());
}

TEST_F(RendererBindingsTest, SkinnedRenderersTakeBonesRootBoneSettingsAndBoundsFromScripts)
{
    Object* skinned = Produce(TypeOf<SkinnedMeshRenderer>());
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(skinned);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(skinned);
    ASSERT_NE(nullptr, wrapper);
    Object* first = Produce(TypeOf<Transform>());
    Object* second = Produce(TypeOf<Transform>());
    MonoArray* bones = scripting_array_new(EngineClass("Transform"), sizeof(void*), 3);
    *Scripting::GetScriptingArrayObjectElementImpl(bones, 0) = Scripting::ScriptingWrapperFor(first);
    *Scripting::GetScriptingArrayObjectElementImpl(bones, 2) = Scripting::ScriptingWrapperFor(second);
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_bones", {bones}).exception);
    ASSERT_EQ(3u, renderer.GetBones().size());
    EXPECT_EQ(first->GetInstanceID(), renderer.GetBones()[0].GetInstanceID());
    EXPECT_EQ(0, renderer.GetBones()[1].GetInstanceID());
    const StaticCallResult read = Call(wrapper, "SkinnedMeshRenderer", "get_bones");
    ASSERT_NE(nullptr, read.value);
    MonoArray* readBones = reinterpret_cast<MonoArray*>(read.value);
    ASSERT_EQ(3u, scripting_array_length(readBones));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(second), *Scripting::GetScriptingArrayObjectElementImpl(readBones, 2));
    EXPECT_EQ("NullReferenceException: bones array is null",
              Call(wrapper, "SkinnedMeshRenderer", "set_bones", {nullptr}).exception);

    EXPECT_EQ("",
              Call(wrapper, "SkinnedMeshRenderer", "set_rootBone", {Scripting::ScriptingWrapperFor(second)}).exception);
    EXPECT_EQ(second, renderer.GetRootBone());
    // The bare transforms have no hierarchy to read bounds in: the renderer's own space is used below.
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_rootBone", {nullptr}).exception);
    EXPECT_EQ(nullptr, renderer.GetRootBone());
    int quality = 3;
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_quality", {&quality}).exception);
    EXPECT_EQ(3, UnboxedResult<int>(Call(wrapper, "SkinnedMeshRenderer", "get_quality")));
    uint8_t on = 1, off = 0;
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_updateWhenOffscreen", {&on}).exception);
    EXPECT_TRUE(renderer.GetUpdateWhenOffscreen());
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_updateWhenOffscreen", {&off}).exception);
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_skinnedMotionVectors", {&off}).exception);
    EXPECT_FALSE(UnboxedResult<bool>(Call(wrapper, "SkinnedMeshRenderer", "get_skinnedMotionVectors")));

    AABB bounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_localBounds", {&bounds}).exception);
    EXPECT_EQ(bounds, renderer.GetStoredAABB());
    EXPECT_EQ(bounds, UnboxedResult<AABB>(Call(wrapper, "SkinnedMeshRenderer", "get_localBounds")));
    EXPECT_EQ("NullReferenceException", Call(wrapper, "SkinnedMeshRenderer", "BakeMesh", {nullptr}).exception);
}

TEST_F(RendererBindingsTest, CallsWhoseEngineSideIsMissingRaiseTheEngineException)
{
    EXPECT_EQ("TavloException: TavloEngine.Renderer::get_material is not supported by this player.",
              Renderer("get_material").exception);
    int none = 0;
    EXPECT_EQ(nullptr, CallEngineStatic(m_EngineImage, "TavloEngine", "CombineInstance", "InternalGetMesh", 1,
                                        std::vector<void*>{&none}.data())
                           .value);
}
} // namespace
