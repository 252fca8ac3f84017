// What lights the real-time GI systems: real-time and point lights, the scene's ambient, probe sets,
// emissive renderers and lights sent again under a new hash.
#include "Runtime/GI/Tests/GIRuntimeTest.h"

namespace gitests
{
int g_LightProbesUpdated = 0;

void CountLightProbesUpdated()
{
    ++g_LightProbesUpdated;
}

// The facing patches (patch 0 at the origin facing up, patch 1 a unit above facing down, half of
// patch 0's light reaching patch 1 at albedo 0.8) with their own workspace, and a probe set of two
// probes: one halfway between the patches, one far off to the side.
struct LitScene
{
    MappedSystem system{Geo::GeoGuid::Create(0x66, 1), Hash128(0x5656, 6), 0, 0};
    Hash128 probeSetHash{0x9191, 9};
    Geo::GeoGuid probeSetGuid = Geo::GeoGuid::Create(0x99, 1);
    std::vector<std::array<float, 4>> positions{{0, 0, 0.5F, 1}, {100, 0, 0.5F, 1}};

    bool Write(const std::string& folder) const
    {
        Enlighten::RadProbeSetCore core;
        core.m_Guid = probeSetGuid;
        core.m_NumProbes = uint32_t(positions.size());
        return WriteEnlightenSystemFiles(folder, system.systemHash,
                                         MakeFacingPatchesSystem(system.guid, {0, 0, 0}, 0.8F, 0.5F)) &&
               WriteEnlightenGIFile(folder, system.systemHash, "iws.sse",
                                    WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(system.guid))) &&
               WriteEnlightenGIFile(folder, probeSetHash, "rpc.sse", WriteEnlightenProbeSetData(core)) &&
               WriteEnlightenGIFile(folder, probeSetHash, "pos", WriteProbeSetPositionsData(positions));
    }
    LightProbes* MakeProbes() const
    {
        auto* probes =
            static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
        LightProbes::LightProbeData data;
        for (const std::array<float, 4>& p : positions)
            data.positions.push_back(Vector3f(p[0], p[1], p[2]));
        ProbeSetIndex set;
        set.m_Hash = probeSetHash;
        set.m_Offset = 0;
        set.m_Size = int32_t(positions.size());
        data.probeSets.push_back(set);
        probes->SetData(data);
        return probes;
    }
};

TEST_F(GIRuntimeTest, ARealtimeLightLightsTheSystemAndTheProbesBesideItAndLeavesTheKitWhenChangedOrDisabled)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}, {scene.probeSetHash}));
    LightProbes* probes = scene.MakeProbes();
    m_Settings->SetLightProbes(probes);
    // Placed shining straight down (-z), then lit.
    GameObject& go = CreateGameObject("Sun", "Transform", nullptr);
    go.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(180.0F, 0.0F, 0.0F));
    ASSERT_NE(nullptr, AddComponent(go, "Light"));
    Light& sun = *go.QueryComponent<Light>();
    sun.SetLightType(kLightDirectional);
    sun.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sun.SetIntensity(1.0F);
    ASSERT_NEAR(-1.0F, sun.GetLightData().GetForward().z, 1e-5F);
    g_LightProbesUpdated = 0;
    ASSERT_TRUE(GlobalCallbacks::Get().lightProbesUpdated.Register(&CountLightProbesUpdated));

    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        EXPECT_TRUE(MessagesWith(m_Log, "").empty()) << m_Log.Text();
        ASSERT_TRUE(manager.GetLoadedProbeSets().find(scene.probeSetHash) != manager.GetLoadedProbeSets().end());
        EXPECT_EQ(scene.probeSetHash, manager.GetSystemHash(scene.probeSetGuid));
        const Enlighten::InputWorkspace* workspace = nullptr;
        Enlighten::InputLightingBuffer* lighting = nullptr;
        EXPECT_FALSE(manager.GetInputLightingData(scene.system.systemHash, &workspace, &lighting)) << "not solved";
        EXPECT_EQ(nullptr, lighting);
        manager.SetSynchronousMode(true);
        // The first frame sends the light and solves; the next hands texels and probes over.
        Frame(manager);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        EXPECT_GT(g_LightProbesUpdated, 0);
        // Inputs forgotten are sent again, and the kit still holds the light once.
        manager.ClearInputs();
        EXPECT_TRUE(manager.GetLights().empty());
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());

        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        const Enlighten::Rgb lit = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        const Enlighten::Rgb bounced = Enlighten::DecodeRgbm(texture->GetRawImageData() + 4, Enlighten::kRgbmRange);
        EXPECT_NEAR(1.0F, lit[0], 2.0F * Enlighten::kRgbmRange / 255.0F) << "patch 0 faces the sun";
        EXPECT_NEAR(0.4F, bounced[0], 2.0F * Enlighten::kRgbmRange / 255.0F) << "patch 1 gets its bounce";

        // The direct light that solve took, copied out of the kit: patch 0 the sun's, patch 1 none.
        ASSERT_TRUE(manager.GetInputLightingData(scene.system.systemHash, &workspace, &lighting));
        EXPECT_EQ(manager.GetDataManager().GetSystemData(scene.system.systemHash)->m_InputWorkspace, workspace);
        ASSERT_NE(nullptr, lighting);
        EXPECT_EQ(scene.system.guid, lighting->m_SystemId);
        ASSERT_EQ(2u, lighting->m_NumClusters);
        const float* received = lighting->GetValues();
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(1.0F, received[c], 1e-5F) << c;
            EXPECT_EQ(0.0F, received[4 + c]) << c;
        }
        Geo::AlignedFree(lighting, "InputLightingBuffer");
        EXPECT_FALSE(manager.GetInputLightingData(Hash128(0x77, 7), &workspace, &lighting)) << "not in the kit";

        // The debug views: the two lit points (patch 0 white at the origin, patch 1 dark a unit
        // above), their 1 x 3 texture, the output's texels, and nothing for unknown types or images
        // never made.
        const Hash128 input = GuidToHash128(scene.system.guid);
        EXPECT_EQ(2, manager.GetNumLitDusterPoints(input));
        EXPECT_EQ(-1, manager.GetNumLitDusterPoints(Hash128(0x77, 7)));
        std::vector<EnlightenRuntimeManager::EnlightenDebugPoint> points;
        ASSERT_TRUE(manager.GetLitDusterPoints(input, points));
        ASSERT_EQ(2u, points.size());
        EXPECT_EQ((1u << 24) | 1u, points[1].m_Id);
        EXPECT_NEAR(1.0F, points[0].m_Colour[0], 1e-5F);
        EXPECT_EQ(0.0F, points[1].m_Colour[0]);
        EXPECT_EQ((std::array<float, 4>{0, 0, 1, 1}),
                  (std::array<float, 4>{points[1].m_Position[0], points[1].m_Position[1], points[1].m_Position[2],
                                        points[1].m_Position[3]}));
        const auto pixelsOf = [](Texture2D* made, int width, int height)
        {
            std::vector<ColorRGBA32> pixels(size_t(width * height));
            EXPECT_NE(nullptr, made);
            if (made != nullptr)
            {
                EXPECT_EQ(width, made->GetDataWidth());
                EXPECT_EQ(height, made->GetDataHeight());
                EXPECT_TRUE(made->GetPixels(0, 0, width, height, 0, pixels.data(), 0));
                DestroySingleObject(made);
            }
            return pixels;
        };
        const std::vector<ColorRGBA32> litPoints = pixelsOf(manager.CreateRuntimeTexture(input, 7), 1, 3);
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255).GetPacked(), litPoints[0].GetPacked());
        EXPECT_EQ(ColorRGBA32(0, 0, 0, 255).GetPacked(), litPoints[1].GetPacked());
        EXPECT_EQ(0u, litPoints[2].GetPacked());
        const std::vector<ColorRGBA32> output = pixelsOf(manager.CreateRuntimeTexture(input, 3), 2, 1);
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0, std::memcmp(&output[size_t(x)], texture->GetRawImageData() + x * 4, 4)) << x;
        EXPECT_EQ(nullptr, manager.CreateRuntimeTexture(input, 5));
        EXPECT_EQ(nullptr, manager.CreateRuntimeTexture(input, 2)) << "no emission image made";
        EXPECT_NE(manager.GetRuntimeTextureHash(input, 3), manager.GetRuntimeTextureHash(input, 7));
        EXPECT_EQ(manager.GetRuntimeTextureHash(input, 3), manager.GetRuntimeTextureHash(input, 3));

        // The probe between the patches sees more light from below (z coefficient negative); the
        // far one sees next to nothing.
        const dynamic_array<SphericalHarmonicsL2>& coefficients = manager.GetRealtimeProbeCoefficients();
        ASSERT_EQ(2u, coefficients.size());
        EXPECT_EQ(&coefficients, probes->GetRealtimeCoefficients());
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_GT(coefficients[0].GetPtr(channel)[0], 0.2F) << "channel " << channel;
            EXPECT_LT(coefficients[0].GetPtr(channel)[2], -0.05F) << "channel " << channel;
            EXPECT_LT(coefficients[1].GetPtr(channel)[0], 1e-4F) << "channel " << channel;
        }

        // The probes gain one (outside the set): the coefficients are made anew and zeroed, and
        // the set, taken out of the kit and back in at the new array, lights them again.
        LightProbes::LightProbeData grown = probes->GetData();
        grown.positions.push_back(Vector3f(0, 50, 0));
        probes->SetData(grown);
        manager.SyncRuntimeData(folder.Path());
        ASSERT_EQ(3u, manager.GetRealtimeProbeCoefficients().size());
        EXPECT_EQ(0.0F, manager.GetRealtimeProbeCoefficients()[0].sh[0]);
        ASSERT_EQ(1u, manager.GetLoadedProbeSets().size());
        Frame(manager);
        Frame(manager);
        EXPECT_GT(manager.GetRealtimeProbeCoefficients()[0].sh[0], 0.2F);

        // A changed light leaves under its old hash and comes back under its new one.
        const Hash128 before = manager.GetLights().begin()->hash;
        sun.SetColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F));
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_NE(before, manager.GetLights().begin()->hash);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());

        // Disabled: gone from the kit, and the probes go dark.
        sun.SetEnabled(false);
        Frame(manager);
        Frame(manager);
        EXPECT_TRUE(manager.GetLights().empty());
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumLights());
        for (const float value : coefficients[0].sh)
            EXPECT_EQ(0.0F, value);

        // A scene without the probe set: it leaves the kit and its data goes.
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
        manager.SyncRuntimeData(folder.Path());
        EXPECT_TRUE(manager.GetLoadedProbeSets().empty());
        EXPECT_EQ(0u, manager.GetDataManager().GetProbeSetRecordCount());
        manager.PeekUpdateManager()->FlushCommands();
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumProbeSets());
    }
    GlobalCallbacks::Get().lightProbesUpdated.Unregister(&CountLightProbesUpdated);
    DestroyObjectHighLevel(&go);
    m_Settings->SetLightProbes(nullptr);
    DestroySingleObject(probes);
}

TEST_F(GIRuntimeTest, PointLightsReachTheKitFadingAsTheEnginesLightsDo)
{
    // The table holds the engine's attenuation at the kit's sample distances.
    Enlighten::InputLightFalloffTable table;
    table.m_Reserved = 7;
    ComputeFalloffTable(table);
    EXPECT_EQ(0u, table.m_Reserved);
    const float squared[] = {13.0F / 28, 2.0F / 7,  11.0F / 56, 1.0F / 7,  3.0F / 28, 4.0F / 49, 1.0F / 16,
                             1.0F / 21,  1.0F / 28, 2.0F / 77,  1.0F / 56, 1.0F / 91, 1.0F / 196};
    for (int i = 0; i < Enlighten::InputLightFalloffTable::kNumSamples; ++i)
        EXPECT_NEAR(LightAttenuateNormalized(squared[i]), table.m_Values[i], 1e-6F) << i;

    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
    // Above both patches: only patch 0 (facing up) sees it, 1.5 away at range 6, where the engine's
    // lights keep 1 / (1 + 25 / 16) of their light; the kit's own fade would give 0.343.
    GameObject& go = CreateGameObject("Lamp", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(0.0F, 0.0F, 1.5F));
    ASSERT_NE(nullptr, AddComponent(go, "Light"));
    Light& lamp = *go.QueryComponent<Light>();
    lamp.SetLightType(kLightPoint);
    lamp.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    lamp.SetIntensity(1.0F);
    lamp.SetRange(6.0F);
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        Frame(manager);
        Frame(manager);
        ASSERT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        const Enlighten::Rgb lit = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        EXPECT_NEAR(16.0F / 41.0F, lit[0], 0.01F);
    }
    DestroyObjectHighLevel(&go);
}

TEST_F(GIRuntimeTest, TheScenesAmbientIsTheKitsEnvironmentWhileEnvironmentLightingIsRealtime)
{
    auto* render = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, render);
    render->Reset();
    Object* saved = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, render);
    const int r = 4;
    std::vector<float> faces(size_t(6 * r * r * 4), -1.0F);
    auto texel = [&](int face, int t)
    {
        return std::array<float, 4>{faces[size_t((face * r * r + t) * 4)], faces[size_t((face * r * r + t) * 4 + 1)],
                                    faces[size_t((face * r * r + t) * 4 + 2)],
                                    faces[size_t((face * r * r + t) * 4 + 3)]};
    };

    // Gradient: +Y the sky, -Y the ground, the others the equator, each as 8-bit gamma made linear.
    render->SetAmbientMode(RenderSettings::kAmbientModeTrilight);
    render->SetAmbientSkyColor(ColorRGBAf(1.0F, 0.5F, 0.0F, 0.3F));
    render->SetAmbientEquatorColor(ColorRGBAf(0.2F, 0.2F, 0.2F, 1.0F));
    render->SetAmbientGroundColor(ColorRGBAf(0.0F, -1.0F, 1.5F, 1.0F));
    ASSERT_TRUE(GenerateEnvironmentData(r, faces.data()));
    const float half = GammaToLinearSpace(128.0F / 255.0F), fifth = GammaToLinearSpace(51.0F / 255.0F);
    for (int t : {0, r * r - 1})
    {
        EXPECT_EQ((std::array<float, 4>{1.0F, half, 0.0F, 1.0F}), texel(2, t));
        EXPECT_EQ((std::array<float, 4>{0.0F, 0.0F, 1.0F, 1.0F}), texel(3, t)) << "clamped";
        for (int face : {0, 1, 4, 5})
            EXPECT_EQ((std::array<float, 4>{fifth, fifth, fifth, 1.0F}), texel(face, t)) << face;
    }
    EXPECT_FALSE(GenerateEnvironmentData(r, nullptr));
    const Hash128 gradient = ComputeEnvironmentLightingHash();
    render->SetAmbientEquatorColor(ColorRGBAf(0.2F, 0.2F, 0.2F, 0.5F));
    EXPECT_NE(gradient, ComputeEnvironmentLightingHash()) << "the equator's alpha counts";

    // Flat: the sky colour made linear, its alpha kept. A black sky still hashes its mode.
    render->SetAmbientMode(RenderSettings::kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 0.25F));
    ASSERT_TRUE(GenerateEnvironmentData(r, faces.data()));
    const float grey = GammaToLinearSpace(0.5F);
    EXPECT_EQ((std::array<float, 4>{grey, grey, grey, 0.25F}), texel(5, r * r - 1));
    render->SetAmbientSkyColor(ColorRGBAf(0.0F, 0.0F, 0.0F, 0.5F));
    const Hash128 flatBlack = ComputeEnvironmentLightingHash();
    EXPECT_NE(Hash128(), flatBlack);
    render->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
    EXPECT_NE(flatBlack, ComputeEnvironmentLightingHash());

    // In the kit: a flat grey lights the up-facing patch by its linear value; with the environment
    // lighting baked it leaves the kit and the patch goes dark.
    render->SetAmbientMode(RenderSettings::kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F));
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        Frame(manager);
        Frame(manager);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumEnvironments());
        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        EXPECT_NEAR(grey, Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange)[0], 0.006F);

        GetGISettings().m_EnvironmentLightingMode = 1;
        Frame(manager);
        Frame(manager);
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumEnvironments());
        EXPECT_EQ(0.0F, Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange)[0]);
        GetGISettings().m_EnvironmentLightingMode = 0;
    }
    SetManagerPtrInContext(ManagerContext::kRenderSettings, saved);
    DestroySingleObject(render);
}

// A probe set the kit refused was tried, and its error logged, again at every repair (twice a sync).
TEST_F(GIRuntimeTest, ProbeSetsWithoutPositionsOrOutsideTheProbesStayOutOfTheKit)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    const Hash128 noPositions(0x9292, 9);
    Enlighten::RadProbeSetCore core;
    core.m_Guid = Geo::GeoGuid::Create(0x92, 1);
    core.m_NumProbes = 2;
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), noPositions, "rpc.sse", WriteEnlightenProbeSetData(core)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}, {scene.probeSetHash, noPositions}));
    // The probes hold one probe only: the set of two would write past them.
    scene.positions.resize(1);
    LightProbes* probes = scene.MakeProbes();
    m_Settings->SetLightProbes(probes);
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        const std::vector<std::string> errors = {
            "Failed opening GI file: '" + GetRelativeHashFilePath(noPositions, "pos") + "'.\n",
            "Error adding Enlighten probeset " + Hash128ToString(noPositions) + ": Data not available.",
            "Error adding Enlighten probe set: Failed to allocate probe set " + Hash128ToString(scene.probeSetHash) +
                "."};
        std::vector<std::string> seen = MessagesWith(m_Log, "");
        std::sort(seen.begin(), seen.end());
        std::vector<std::string> expected = errors;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, seen) << m_Log.Text();
        EXPECT_TRUE(manager.GetLoadedProbeSets().empty());
        EXPECT_EQ(nullptr, manager.GetDataManager().GetProbeSetData(noPositions)) << "its core was freed again";
        manager.PeekUpdateManager()->FlushCommands();
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumProbeSets());

        // The set that does not fit is not tried again while its data and the probes stay; the
        // one without data is, as its files are read again.
        m_Log.Clear();
        for (int i = 0; i < 3; ++i)
            manager.SyncRuntimeData(folder.Path());
        EXPECT_EQ(std::vector<std::string>(), MessagesWith(m_Log, "Failed to allocate probe set")) << m_Log.Text();
        EXPECT_EQ(3u, MessagesWith(m_Log, "Data not available").size()) << m_Log.Text();
        EXPECT_TRUE(manager.GetLoadedProbeSets().empty());
    }
    m_Settings->SetLightProbes(nullptr);
    DestroySingleObject(probes);
}

TEST_F(GIRuntimeTest, ALyingProbeCountInAPositionsFileIsRefusedWithoutReservingWhatItClaims)
{
    TemporaryFolder folder;
    const Hash128 hash(0x9393, 9);
    std::vector<uint8_t> positions = WriteProbeSetPositionsData({{1, 2, 3, 1}, {4, 5, 6, 1}});
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), hash, "pos", positions));
    ProbeSetPositions* read = nullptr;
    ASSERT_TRUE(ReadHashedData(&read, folder.Path(), hash, -1, false));
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(2u, read->m_ProbePositions.size());
    EXPECT_EQ(6.0F, read->m_ProbePositions[1][2]);
    const Hash128 hashOfTwo = read->GetHash();
    read->m_ProbePositions[1][3] = 0.0F;
    EXPECT_NE(hashOfTwo, read->GetHash()) << "w takes part in the hash";
    read->Release();

    for (const uint32_t count : {3U, 0x7FFFFFFFU, 0xFFFFFFFFU})
    {
        std::memcpy(positions.data(), &count, sizeof count);
        ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), hash, "pos", positions));
        const std::string path = folder.Path();
        const int result = RunUnderAddressSpaceCeiling(32u << 20,
                                                       [&path, &hash]
                                                       {
                                                           ProbeSetPositions* lying = nullptr;
                                                           const bool ok = ReadHashedData(&lying, path, hash, -1, true);
                                                           return ok && lying == nullptr ? 0 : 1;
                                                       });
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result) << "count " << count;
    }
}

TEST_F(GIRuntimeTest, ARenderersEmissiveColourLightsItsMaterialsClustersWithoutRenderingAndReachesTheKitNextFrame)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x77, 1), Hash128(0x5777, 7), 0, 0};
    // Patch 0 wholly of material 0, patch 1 half of it: material 0 belongs to the lamp.
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {0, 0, 0}, 0.8F, 0.5F)));
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), lit.systemHash, "caw",
                                     WriteEnlightenClusterMaterials(MakeFacingPatchesMaterials(lit.guid))));
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), lit.systemHash, "iws.sse",
                                     WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(lit.guid))));
    GameObject& lamp = CreateGameObject("Lamp", "Transform", "MeshRenderer", nullptr);
    GameObject& stranger = CreateGameObject("Stranger", "Transform", "MeshRenderer", nullptr);
    GameObject& unmapped = CreateGameObject("Unmapped", "Transform", "MeshRenderer", nullptr);
    Renderer* lampRenderer = lamp.QueryComponent<MeshRenderer>();
    TestSceneMapping stored;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    EnlightenSystemInformation system;
    system.inputSystemHash = GuidToHash128(lit.guid);
    system.radiositySystemHash = lit.systemHash;
    system.rendererSize = 2;
    stored.systems.push_back(system);
    for (const auto& [object, instance] :
         {std::pair{&lamp, kFacingPatchesMaterialGuids[0]}, std::pair{&stranger, Geo::GeoGuid::Create(0, 0x9999)}})
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(object->QueryComponent<MeshRenderer>()->GetInstanceID());
        renderer.instanceHash = GuidToHash128(instance);
        stored.renderers.push_back(renderer);
    }
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
    m_Settings->SetEnlightenSceneMapping(mapping);

    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        EXPECT_FALSE(manager.FastUpdateEmissive(unmapped.QueryComponent<MeshRenderer>(), ColorRGBAf(1, 1, 1, 1)));
        EXPECT_FALSE(manager.FastUpdateEmissive(stranger.QueryComponent<MeshRenderer>(), ColorRGBAf(1, 1, 1, 1)))
            << "no material of the system is the stranger's";
        EXPECT_FALSE(manager.FastUpdateEmissive(nullptr, ColorRGBAf(1, 1, 1, 1)));

        // A colour above 1 is made linear by the power 2.2.
        const float red = std::pow(2.0F, 2.2F);
        ASSERT_TRUE(manager.FastUpdateEmissive(lampRenderer, ColorRGBAf(2.0F, 0.0F, 0.0F, 1.0F)));
        EXPECT_EQ(Guids{lit.guid},
                  Guids(manager.GetPendingAlbedoUpdates().begin(), manager.GetPendingAlbedoUpdates().end()));
        Frame(manager);
        Frame(manager);
        EXPECT_TRUE(manager.GetPendingAlbedoUpdates().empty());
        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        const Enlighten::Rgb lampPatch = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        const Enlighten::Rgb halfPatch = Enlighten::DecodeRgbm(texture->GetRawImageData() + 4, Enlighten::kRgbmRange);
        EXPECT_NEAR(red, lampPatch[0], 2.0F * Enlighten::kRgbmRange / 255.0F);
        EXPECT_NEAR(0.0F, lampPatch[1], 2.0F * Enlighten::kRgbmRange / 255.0F);
        EXPECT_GT(halfPatch[0], 0.5F * red) << "half its own emission, and the bounce";

        // Another colour replaces it; the inputs cleared, the system goes dark again once told.
        ASSERT_TRUE(manager.FastUpdateEmissive(lampRenderer, ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F)));
        Frame(manager);
        Frame(manager);
        const Enlighten::Rgb white = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(1.0F, white[c], 2.0F * Enlighten::kRgbmRange / 255.0F) << c;
        manager.ClearAlbedoAndEmissiveInputs();
        EXPECT_EQ(nullptr, manager.GetDataManager().GetSystemData(lit.systemHash)->m_EmissiveBuffer);
    }
    for (GameObject* object : {&lamp, &stranger, &unmapped})
        DestroyObjectHighLevel(object);
}

TEST_F(GIRuntimeTest, ALightIsSentAgainOnlyWhenWhatItLightsChangesAndThenOnceUnderItsNewHash)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
    GameObject& go = CreateGameObject("Lamp", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(0.0F, 0.0F, 1.5F));
    ASSERT_NE(nullptr, AddComponent(go, "Light"));
    Light& lamp = *go.QueryComponent<Light>();
    lamp.SetLightType(kLightPoint);
    lamp.SetRange(6.0F);
    Texture2D* cookie = SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(4, 2, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 255)));
    ASSERT_NE(nullptr, cookie);
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        const Hash128 first = manager.GetLights().begin()->hash;
        EXPECT_EQ(ComputeHashForLight(lamp), first);

        // A cookie changes nothing the kit is given: the light keeps its hash and is not sent again.
        lamp.SetCookie(cookie);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_EQ(first, manager.GetLights().begin()->hash);

        // A range 0.0001 longer is another light: the old one leaves, the new one comes, once.
        lamp.SetRange(6.0001F);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        const Hash128 second = manager.GetLights().begin()->hash;
        EXPECT_NE(first, second);
        EXPECT_EQ(ComputeHashForLight(lamp), second);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        Frame(manager);
        EXPECT_EQ(second, manager.GetLights().begin()->hash);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        lamp.SetCookie(nullptr);
    }
    DestroyObjectHighLevel(&go);
    DestroySingleObject(cookie);
}

TEST_F(GIRuntimeTest, ATerrainsDebugTexturesJoinItsChunksByTheirPlaceInTheTerrain)
{
    // Fault seen here under the thread sanitizer: the two chunks' rectangles share their edge column,
    // which two workers wrote at once; now the later chunk writes after the first.
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    // A terrain cut into 2 x 1 chunks, each the facing patches (2 x 1 texels) with its workspace;
    // in the atlas the second chunk starts on the first one's last column, as chunks share edges.
    const MappedSystem chunks[2] = {{Geo::GeoGuid::Create(0x71, 1), Hash128(0x7171, 1), 0, 0},
                                    {Geo::GeoGuid::Create(0x72, 1), Hash128(0x7272, 1), 1, 0}};
    std::vector<EnlightenRendererInformation> renderers(2);
    std::vector<EnlightenSystemInformation> systems(2);
    for (int s = 0; s < 2; ++s)
    {
        const MappedSystem& chunk = chunks[s];
        ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), chunk.systemHash,
                                              MakeFacingPatchesSystem(chunk.guid, {0, 0, 0}, 0.8F, 0.5F)));
        ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), chunk.systemHash, "iws.sse",
                                         WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(chunk.guid))));
        renderers[size_t(s)].renderer = PPtr<Object>(424242);
        renderers[size_t(s)].systemId = s;
        systems[size_t(s)].rendererIndex = uint32_t(s);
        systems[size_t(s)].rendererSize = 1;
        systems[size_t(s)].inputSystemHash = GuidToHash128(chunk.guid);
        systems[size_t(s)].radiositySystemHash = chunk.systemHash;
        systems[size_t(s)].atlasOffsetX = chunk.offsetX;
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(mapping.SetData(renderers, systems, {}, {atlas}, {{0, 2, 1}}));
    m_Settings->SetEnlightenSceneMapping(mapping);
    GameObject& go = CreateGameObject("Sun", "Transform", nullptr);
    go.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(180.0F, 0.0F, 0.0F));
    ASSERT_NE(nullptr, AddComponent(go, "Light"));
    Light& sun = *go.QueryComponent<Light>();
    sun.SetLightType(kLightDirectional);
    sun.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sun.SetIntensity(1.0F);
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        EXPECT_TRUE(MessagesWith(m_Log, "").empty()) << m_Log.Text();
        manager.SetSynchronousMode(true);
        ASSERT_NE(nullptr, manager.PeekUpdateManager());
        // The second chunk's lit patch shut away from the kit's lights: its points are dark.
        manager.PeekUpdateManager()->EnqueueSetVisibilityBits(chunks[1].guid, {0x00});
        Frame(manager);
        Frame(manager);
        const Texture2D* atlasTexture = AtlasTexture(manager);
        ASSERT_NE(nullptr, atlasTexture);
        const auto pixelsOf = [](Texture2D* made, int width, int height)
        {
            std::vector<ColorRGBA32> pixels(size_t(width * height));
            EXPECT_NE(nullptr, made);
            if (made != nullptr)
            {
                EXPECT_EQ(width, made->GetDataWidth());
                EXPECT_EQ(height, made->GetDataHeight());
                EXPECT_TRUE(made->GetPixels(0, 0, width, height, 0, pixels.data(), 0));
                DestroySingleObject(made);
            }
            return pixels;
        };
        const Hash128 first = GuidToHash128(chunks[0].guid);
        // The output: the block of both chunks, three texels wide.
        const std::vector<ColorRGBA32> output = pixelsOf(manager.CreateRuntimeTexture(first, 3), 3, 1);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0, std::memcmp(&output[size_t(x)], atlasTexture->GetRawImageData() + x * 4, 4)) << x;
        // The lit points (1 x 3 a chunk): the first chunk's in the left column, the second's in the
        // right.
        const std::vector<ColorRGBA32> points = pixelsOf(manager.CreateRuntimeTexture(first, 7), 2, 3);
        const uint32_t white = ColorRGBA32(255, 255, 255, 255).GetPacked();
        const uint32_t dark = ColorRGBA32(0, 0, 0, 255).GetPacked();
        const uint32_t expected[6] = {white, dark, dark, dark, 0, 0};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(expected[k], points[size_t(k)].GetPacked()) << "pixel " << k;
        // Asked for by the second chunk alone: its own points.
        const std::vector<ColorRGBA32> second =
            pixelsOf(manager.CreateRuntimeTexture(GuidToHash128(chunks[1].guid), 7), 1, 3);
        EXPECT_EQ(dark, second[0].GetPacked());
        // A chunk the kit has no system of makes the whole texture fail.
        systems[1].inputSystemHash = Hash128(0x7373, 1);
        EnlightenSceneMapping unknownChunk;
        ASSERT_TRUE(unknownChunk.SetData(renderers, systems, {}, {atlas}, {{0, 2, 1}}));
        m_Settings->SetEnlightenSceneMapping(unknownChunk);
        EXPECT_EQ(nullptr, manager.CreateRuntimeTexture(first, 7));
        m_Settings->SetEnlightenSceneMapping(mapping);
    }
    DestroyObjectHighLevel(&go);
}
} // namespace gitests
