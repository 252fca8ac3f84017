// Setting a float on a material nobody else holds: Material::SetFloat (saved entry, copy-on-write
// check, recorded passes dropped, hash check, runtime sheet) beside the runtime sheet's own
// SetFloat and absl::flat_hash_map<int, float>::insert_or_assign.
// Applying a material's pass on a client with a render thread (over the null device): a replay of
// the pass's recorded list beside the pass applied in full (variant choice, parameter values, render
// states, all written into the queue). The set-up checks that the first application recorded a
// list and that the timed one replays it.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#if HAVE_ABSL_FLAT_HASH_MAP
#include <absl/container/flat_hash_map.h>
#endif

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"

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
        services.getDefaultProperties = [](const Lumivex::IntShader&) -> const ShaderPropertySheet*
        { return s_BenchDefaults; };
        SetMaterialShaderServices(services);
        material = Material::CreateMaterial(*shader, 0);
    }
    MaterialShaderServices services;
    static Scene& Get()
    {
        static Scene scene;
        return scene;
    }
};

void BM_MaterialSetFloat_Engine(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    SetMaterialShaderServices(scene.services);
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

// A threaded client over the null device and a material of a shader whose pass has a vertex and a
// fragment program reading eight declared vectors, with the runtime shader's own pass code.
struct PassScene
{
    static constexpr int kVectors = 8;
    GfxDeviceClient* client = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    ShaderPassContext context;
    bool ready = false;

    PassScene()
    {
        Scene::Get(); // the runtime and the type registry
        InstallMaterialShaderServices();
        client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, size_t(4 * 1024 * 1024));
        NullGfxDevice* real = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
        if (client->GetGfxDeviceWorker()->StartupWithDevice(real, true) != real)
            return;
        client->SetRealGfxDevice(real);
        // As the start-up does: the render thread has taken the device before the client is used.
        client->FinishRendering();
        SetGfxDevice(client);

        shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Lumivex::SerializedShader& stored = *shader->GetParsedForm();
        stored.m_Name = "Bench/MaterialPass";
        Lumivex::SerializedPass pass;
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        for (int i = 0; i < kVectors; ++i)
        {
            Lumivex::SerializedProperty property;
            property.m_Name = "_BenchVector" + std::to_string(i);
            property.m_Type = Lumivex::SerializedProperty::kVector;
            property.m_DefValue[0] = float(i);
            stored.m_PropInfo.m_Props.push_back(property);
            Lumivex::VectorParameter parameter;
            parameter.m_Name = property.m_Name;
            parameter.m_Index = 16 * i;
            parameter.m_Dim = 4;
            pass.m_Programs[2].m_SubPrograms[0].m_VectorParams.push_back(parameter);
        }
        Lumivex::SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        stored.m_SubShaders.push_back(subShader);
        shader->AwakeFromLoadThreaded();
        shader->CreateAndPostLoad();
        if (shader->GetLumivexShader() == nullptr || shader->GetLumivexShader()->GetSubShaderCount() == 0)
            return;
        material = Material::CreateMaterial(*shader, 0);

        // The first application records; the second must replay the recording.
        Lumivex::Pass& first = Pass();
        material->SetPassFast(first, context, shader, 0, true);
        const SharedMaterialData* data = material->GetSharedMaterialData();
        if (data == nullptr || data->displayLists.passes.size() != 1)
            return;
        const MaterialDisplayListCache::CachedShaderPass& cached = data->displayLists.cachedPasses[0];
        ready = cached.entries[cached.mru[0] & MaterialDisplayListCache::CachedShaderPass::kSlotMask].displayList !=
                nullptr;
        client->FinishRendering();
    }
    ~PassScene()
    {
        // The render thread stops before the process goes on to end.
        if (client != nullptr)
        {
            SetGfxDevice(nullptr);
            TAVLO_DELETE(client, kMemGfxDevice);
            SetRealGfxDevice(nullptr);
        }
    }
    Lumivex::Pass& Pass()
    {
        Lumivex::IntShader& runtime = *shader->GetLumivexShader();
        return *runtime.GetSubShader(runtime.GetActiveSubShaderIndex()).GetPass(0);
    }
    static PassScene& Get()
    {
        static PassScene scene;
        return scene;
    }
};

void RunMaterialPass(benchmark::State& state, bool useCache)
{
    PassScene& scene = PassScene::Get();
    if (!scene.ready)
    {
        state.SkipWithError("the pass was not recorded on the threaded client");
        return;
    }
    InstallMaterialShaderServices();
    Lumivex::Pass& pass = scene.Pass();
    const size_t lists = scene.material->GetSharedMaterialData()->displayLists.passes.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.material->SetPassFast(pass, scene.context, scene.shader, 0, useCache));
    scene.client->FinishRendering();
    if (scene.material->GetSharedMaterialData()->displayLists.passes.size() != lists)
        state.SkipWithError("the recorded passes changed while timing");
}

void BM_MaterialPass_CacheHit(benchmark::State& state)
{
    RunMaterialPass(state, true);
}
BENCHMARK(BM_MaterialPass_CacheHit);

void BM_MaterialPass_ApplyPass(benchmark::State& state)
{
    RunMaterialPass(state, false);
}
BENCHMARK(BM_MaterialPass_ApplyPass);
BENCHMARK_COMPARE("BM_MaterialPass_CacheHit", "BM_MaterialPass_ApplyPass", "<=0.5");
} // namespace
