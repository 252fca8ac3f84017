// Materials from scripts on the real runtime: pass activation bounds, texture placement halves,
// interpolation bounds and the order in which its materials are resolved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/MaterialBindings.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class MaterialBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroySingleObject(material);
    }
    MonoObject* NewMaterialWrapper(const char* name)
    {
        Material* material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        m_Materials.push_back(material);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(material);
        EXPECT_NE(nullptr, wrapper);
        return wrapper;
    }
    Material& NativeOf(MonoObject* wrapper)
    {
        return *static_cast<Material*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
    StaticCallResult OnMaterial(MonoObject* material, const char* method, std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine", "Material");
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, material, arguments.data(), &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }

    std::vector<Material*> m_Materials;
};

TEST_F(MaterialBindingsTest, PassesOutsideTheMaterialAreRefusedAndRecordNothing)
{
    MonoObject* material = NewMaterialWrapper("MB Passless");
    const int recordedShader = ScriptingCurrentShader();
    const void* recordedChannels = ScriptingCurrentChannels();
    for (int pass : {-1, 0, 5})
    {
        LogCapture log;
        EXPECT_FALSE(UnboxedResult<bool>(OnMaterial(material, "SetPass", {&pass}))) << pass;
        const std::string expected = "Trying to access pass " + std::to_string(pass) +
                                     ", but material 'MB Passless' subshader (0) has only 0 valid passes.";
        EXPECT_NE(std::string::npos, log.Text().find(expected)) << log.Text();
    }
    EXPECT_EQ(recordedShader, ScriptingCurrentShader());
    EXPECT_EQ(recordedChannels, ScriptingCurrentChannels());
}

TEST_F(MaterialBindingsTest, SettingOneHalfOfATexturePlacementKeepsTheOther)
{
    MonoObject* material = NewMaterialWrapper("MB Placement");
    NativeOf(material).SetTexture("_MBMainTex", nullptr);
    MonoString* name = MonoStringNew("_MBMainTex");
    Vector2f scale(2.0f, 3.0f), offset(0.25f, -0.5f);
    EXPECT_EQ("", OnMaterial(material, "SetTextureScale", {name, &scale}).exception);
    EXPECT_EQ("", OnMaterial(material, "SetTextureOffset", {name, &offset}).exception);
    EXPECT_EQ(Vector4f(2.0f, 3.0f, 0.25f, -0.5f),
              NativeOf(material).GetTextureScaleAndOffset(Lumivex::FastPropertyName("_MBMainTex")));
    Vector2f wider(4.0f, 5.0f);
    OnMaterial(material, "SetTextureScale", {name, &wider});
    EXPECT_EQ(Vector4f(4.0f, 5.0f, 0.25f, -0.5f),
              NativeOf(material).GetTextureScaleAndOffset(Lumivex::FastPropertyName("_MBMainTex")));
}

TEST_F(MaterialBindingsTest, InterpolationHoldsTToItsEndsAndNeedsAllThreeMaterials)
{
    MonoObject* start = NewMaterialWrapper("MB Start");
    MonoObject* end = NewMaterialWrapper("MB End");
    MonoObject* self = NewMaterialWrapper("MB Self");
    const Lumivex::FastPropertyName gloss("_MBGloss");
    NativeOf(start).SetFloat(gloss, 1.0f);
    NativeOf(end).SetFloat(gloss, 3.0f);
    NativeOf(self).SetFloat(gloss, 10.0f);
    struct Case
    {
        float t;
        float expected;
    };
    for (const Case& c : {Case{-1.0f, 1.0f}, Case{7.0f, 3.0f}, Case{0.5f, 2.0f}})
    {
        float t = c.t;
        EXPECT_EQ("", OnMaterial(self, "Lerp", {start, end, &t}).exception);
        EXPECT_FLOAT_EQ(c.expected, NativeOf(self).GetFloat(gloss)) << c.t;
    }
    float t = 0.0f;
    for (std::vector<void*> arguments : {std::vector<void*>{nullptr, end, &t}, std::vector<void*>{start, nullptr, &t}})
    {
        const std::string raised = OnMaterial(self, "Lerp", arguments).exception;
        EXPECT_EQ(0u, raised.rfind("NullReferenceException", 0)) << raised;
    }
    EXPECT_FLOAT_EQ(2.0f, NativeOf(self).GetFloat(gloss)) << "a refused interpolation changes nothing";
}
} // namespace
