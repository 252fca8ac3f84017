// The lightmap settings with their realtime GI scene mapping through every read form and the
// awake, then the mapping's lookups, a scene handle, a second copy of the mapping appended as
// another scene, and each scene's range erased again, with the slots of both scenes likewise; and
// what the settings of one scene hand to another's when that one becomes the active scene. The
// input's first 128 bytes, read as floats, are also a light and the ambient settings, whose GI
// hashes are computed (a NaN or an infinity hashes like any value, the same each time).
#include <cstring>

#include "Kits/Enlighten/GeoVector.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GI/Enlighten/EnlightenEnvironment.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Tests/Fuzz/FuzzGILightSeeds.h"
#include "Tests/Fuzz/FuzzLightHashSeeds.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
// Two scenes made once, each with its own lightmap settings: the read settings become the first
// scene's, which hands them to the second's.
TavloScene* s_From = nullptr;
TavloScene* s_To = nullptr;

LightmapSettings* SceneSettings(TavloScene* scene)
{
    return scene != nullptr ? dynamic_pptr_cast<LightmapSettings>(scene->GetLevelGameManager(ManagerContext::kLightmapSettings))
                            : nullptr;
}

LightmapSettings* ProduceSettings()
{
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    return settings;
}

Hash128 SeedHash(uint8_t tag)
{
    Hash128 h;
    h.hashData.bytes[0] = tag;
    return h;
}

// The light and the ambient settings from the input's floats (the layout of FuzzLightHashSeeds.h).
void HashLightAndAmbient(const uint8_t* data, size_t size)
{
    float f[33] = {};
    std::memcpy(f, data, size < sizeof f ? size : sizeof f);
    const auto small = [](float v, int count)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return int(bits % uint32_t(count));
    };
    auto* light = static_cast<Light*>(Object::Produce(TypeOf<Light>(), 0, kMemBaseObject, kCreateObjectDefault));
    light->Reset();
    SharedLightData& shared = light->GetWritableLightData();
    shared.m_Type = small(f[0], 4);
    shared.m_Color = ColorRGBAf(f[1], f[2], f[3], f[4]);
    shared.m_Range = f[5];
    shared.m_SpotAngle = f[6];
    shared.m_Intensity = f[7];
    shared.m_AreaSize = Vector2f(f[8], f[9]);
    shared.m_Shadows.m_Type = small(f[31], 3);
    for (int i = 0; i < 16; ++i)
        shared.m_WorldToLocal[i] = f[10 + i];
    shared.Precalc();
    light->SetBounceIntensity(f[30]);
    light->SetLightmapping(small(f[32], 8));
    if (ComputeHashForLight(*light) != ComputeHashForLight(*light))
        __builtin_trap();
    // Its description in the kit's terms takes any value too.
    Quaternionf rotation;
    GetRectangleLightRotation(*light, &rotation);
    const Matrix4x4f transformation = GetLightTransformationMatrix(*light);
    if (transformation.Get(3, 3) != 1.0F || GetEnlightenLightPosition(*light).w != 1.0F ||
        GetEnlightenLightDirection(*light).w != 0.0F || GetEnlightenLightUsage(*light) < -1)
        __builtin_trap();
    IsValidLightForBaking(*light);
    // The kit's worker takes the light of any value, or refuses it as having no bounce or no kind.
    {
        Enlighten::MultithreadCpuUpdateManager worker(Enlighten::UpdateManagerProperties(), nullptr);
        const bool sent = SetEnlightenLight(SeedHash(1), *light, &worker);
        worker.FlushCommands();
        if (sent != (light->GetBounceIntensity() != 0.0F && shared.m_Type != kLightArea) ||
            worker.GetNumLights() != (sent ? 1 : 0))
            __builtin_trap();
    }
    DestroySingleObject(light);

    auto* render = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    render->Reset();
    Object* saved = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, render);
    render->SetAmbientMode(small(f[26], 5));
    render->SetAmbientSkyColor(ColorRGBAf(f[27], f[28], f[29], f[4]));
    render->SetAmbientEquatorColor(ColorRGBAf(f[28], f[1], f[5], f[6]));
    render->SetAmbientGroundColor(ColorRGBAf(f[29], f[2], f[7], f[30]));
    render->SetAmbientIntensity(f[30]);
    const Hash128 environment = ComputeEnvironmentLightingHash();
    if (environment == Hash128() || environment != ComputeEnvironmentLightingHash() ||
        ComputeAmbientProbeHash() != ComputeAmbientProbeHash() || ComputeSkyboxProbeHash() != Hash128())
        __builtin_trap();
    SetManagerPtrInContext(ManagerContext::kRenderSettings, saved);
    DestroySingleObject(render);
}

void WriteSeeds(const std::string& folder)
{
    fuzz::WriteLightHashSeeds(folder);
    fuzz::WriteGILightSeeds(folder);
    fuzz::StartRuntime();
    LightmapSettings* settings = ProduceSettings();
    fuzz::WriteRecordSeeds(folder, "empty", *settings);
    // Three systems of two renderers over two atlases; the last two systems are a 2 x 1 terrain.
    std::vector<EnlightenRendererInformation> renderers(6);
    std::vector<EnlightenSystemInformation> systems(3);
    for (int s = 0; s < 3; ++s)
    {
        systems[size_t(s)].rendererIndex = uint32_t(2 * s);
        systems[size_t(s)].rendererSize = 2;
        systems[size_t(s)].atlasIndex = s == 0 ? 0 : 1;
        systems[size_t(s)].inputSystemHash = SeedHash(uint8_t(s + 1));
        systems[size_t(s)].radiositySystemHash = SeedHash(uint8_t(s + 11));
        for (int r = 0; r < 2; ++r)
        {
            renderers[size_t(2 * s + r)].systemId = s;
            renderers[size_t(2 * s + r)].instanceHash = SeedHash(uint8_t(20 + 2 * s + r));
        }
    }
    std::vector<EnlightenSystemAtlasInformation> atlases(2);
    atlases[1].firstSystemId = 1;
    EnlightenSceneMapping mapping;
    mapping.SetData(renderers, systems, {SeedHash(40)}, atlases, {{1, 2, 1}});
    settings->SetEnlightenSceneMapping(mapping);
    settings->SetLightmaps({{0, 0}, {0, 0}});
    settings->GetOrCreateSharedData().lightmapsMode = 2;
    fuzz::WriteRecordSeeds(folder, "mapped", *settings);
    DestroySingleObject(settings);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_From = GetSceneManager().CreateScene();
    s_To = GetSceneManager().CreateScene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HashLightAndAmbient(data, size);
    fuzz::Input input(data, size);
    LightmapSettings* settings = ProduceSettings();
    if (fuzz::ReadRecord(*settings, input))
    {
        settings->AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad));
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        const EnlightenSceneMapping copy = mapping;
        std::vector<Hash128> hashes;
        mapping.GetRadiositySystemHashes(hashes);
        for (const EnlightenRendererInformation& r : copy.GetRenderers())
        {
            mapping.GetInputSystemHash(r.renderer.GetInstanceID());
            mapping.GetTerrainInstanceHash(r.renderer.GetInstanceID());
            Vector4f uvST;
            mapping.GetTerrainChunkUVST(uvST, r.renderer.GetInstanceID(), r.instanceHash);
            int system = 0;
            mapping.GetTerrainMainChunkSystemId(system, r.renderer.GetInstanceID());
        }
        for (int s = -1; s <= int(copy.GetSystems().size()); ++s)
            mapping.GetRenderersSize(s);
        for (const Hash128& h : hashes)
        {
            mapping.GetSystemAtlasForInputSystemHash(h);
            int x = 0, y = 0;
            mapping.GetTerrainNumChunks(x, y, h);
        }
        settings->SetSceneHandle(1);
        if (!copy.GetSystems().empty())
            mapping.Append(2, copy);
        settings->AppendLightmaps(2, std::vector<LightmapData>(settings->GetLightmaps()));
        // Erase each range in turn, the first one first, then what is left.
        while (!mapping.GetSceneRanges().empty())
            mapping.Erase(0);
        settings->RemoveLightmaps(1);
        settings->RemoveLightmaps(2);
        if (!mapping.GetSystems().empty() || !settings->GetLightmaps().empty())
            __builtin_trap();
    }
    DestroySingleObject(settings);

    LightmapSettings* from = SceneSettings(s_From);
    LightmapSettings* to = SceneSettings(s_To);
    if (from != nullptr && to != nullptr)
    {
        fuzz::Input again(data, size);
        from->Reset();
        to->Reset();
        if (fuzz::ReadRecord(*from, again))
        {
            from->AwakeFromLoad(AwakeFromLoadMode(kDefaultAwakeFromLoad));
            LightmapSettings::DidChangeActiveScene(s_From, s_To);
            if (to->GetLightmaps().size() != from->GetLightmaps().size() ||
                to->GetEnlightenSceneMapping().GetSystems().size() != from->GetEnlightenSceneMapping().GetSystems().size())
                __builtin_trap();
        }
    }
    return 0;
}
