// Setting a float on a material nobody else holds: Material::SetFloat (saved entry, copy-on-write
// check, recorded passes dropped, hash check, runtime sheet) beside the runtime sheet's own
// SetFloat and absl::flat_hash_map<int, float>::insert_or_assign.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#if HAVE_ABSL_FLAT_HASH_MAP
#include <absl/container/flat_hash_map.h>
#endif

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
constexpr int kPropertyCount = 16;
const ShaderPropertySheet* s_BenchDefaults = nullptr;

// One built shader declaring kPropertyCount floats, and a material of it.
struct Scene
{
    ShaderPropertySheet defaults{kMemShader};
    Shader* shader = nullptr;
    Material* material = nullptr;
    Lumivex::FastPropertyName names[kPropertyCount];

    Scene()
    {
        RuntimeInitialize();
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        TypeManager::Get().CallInitializeTypes();
        keywords::Initialize();
        shadertag::Initialize();
        for (int i = 0; i < kPropertyCount; ++i)
        {
            names[i] = Lumivex::FastPropertyName(("_BenchFloat" + std::to_string(i)).c_str());
            defaults.SetFloat(names[i], float(i));
        }

        shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Lumivex::SerializedPass pass;
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        Lumivex::SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        shader->GetParsedForm()->m_Name = "Bench/Material";
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->AwakeFromLoadThreaded();
        shader->CreateAndPostLoad();

        s_BenchDefaults = &defaults;
        MaterialShaderServices services;
        services.getDefaultProperties = [](const Lumivex::IntShader&) -> const ShaderPropertySheet*
        { return s_BenchDefaults; };
        SetMaterialShaderServices(services);
        material = Material::CreateMaterial(*shader, 0);
    }
    static Scene& Get()
    {
        static Scene scene;
        return scene;
    }
};

void BM_MaterialSetFloat_Engine(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    Material& material = *scene.material;
    if (!material.HasProperty(scene.names[0]))
    {
        state.SkipWithError("the material did not build its properties");
        return;
    }
    float value = 0.0f;
    int i = 0;
    for (auto _ : state)
    {
        material.SetFloat(scene.names[i], value);
        i = (i + 1) % kPropertyCount;
        value += 1.0f;
    }
    benchmark::DoNotOptimize(material.GetFloat(scene.names[0]));
}
BENCHMARK(BM_MaterialSetFloat_Engine);

void BM_MaterialSetFloat_Sheet(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    ShaderPropertySheet sheet(kMemShader);
    sheet.CopyFrom(scene.defaults);
    float value = 0.0f;
    int i = 0;
    for (auto _ : state)
    {
        sheet.SetFloat(scene.names[i], value);
        i = (i + 1) % kPropertyCount;
        value += 1.0f;
    }
    benchmark::DoNotOptimize(sheet.GetFloatValue(0));
}
BENCHMARK(BM_MaterialSetFloat_Sheet);
BENCHMARK_COMPARE("BM_MaterialSetFloat_Engine", "BM_MaterialSetFloat_Sheet", "<=1.5");

#if HAVE_ABSL_FLAT_HASH_MAP
void BM_MaterialSetFloat_AbslMap(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    absl::flat_hash_map<int, float> map;
    for (int i = 0; i < kPropertyCount; ++i)
        map.insert_or_assign(scene.names[i].index, float(i));
    float value = 0.0f;
    int i = 0;
    for (auto _ : state)
    {
        map.insert_or_assign(scene.names[i].index, value);
        i = (i + 1) % kPropertyCount;
        value += 1.0f;
    }
    benchmark::DoNotOptimize(map.size());
}
BENCHMARK(BM_MaterialSetFloat_AbslMap);
BENCHMARK_COMPARE("BM_MaterialSetFloat_Engine", "BM_MaterialSetFloat_AbslMap", "<=1.5");
#endif
} // namespace
